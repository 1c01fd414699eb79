/*
 * Reads suppression rules and finds the first one that matches a creator ID or a stack. Rules are
 * kept in file order, and both lookups go through them in that order, so an earlier rule wins.
 * Patterns for modules and creators are lowered while reading, because the texts they are compared
 * with are in lower case.
 */
#include "suppressions.h"

#include <cctype>
#include <cstdio>

namespace hoardex_leaks {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& text) {
  // The greedy match with one step back to the last '*': linear in the text for each
  // star, never exponential.
  size_t p = 0;
  size_t t = 0;
  // `star` is the place of the last '*' seen and `resume` the text position up to which it has
  // swallowed. For "a*bc" and "abbc" the star first takes nothing, 'c' then fails against the
  // second 'b', and the star takes one 'b' more, after which "bc" matches.
  size_t star = std::string::npos;
  size_t resume = 0;
  while (t < text.size()) {
    // Tested before plain equality, so a '*' in the pattern is a wildcard even where the text has
    // a '*' too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern characters left over mean that the text ended too early: "ab" does not match "a".
  return p == pattern.size();
}

bool Suppressions::Read(std::istream& in, const std::string& name, std::string& error) {
  static const std::pair<const char*, Rule::Kind> kKinds[] = {
      {"function:", Rule::Kind::kFunction},
      {"file:", Rule::Kind::kFile},
      {"module:", Rule::Kind::kModule},
      {"creator:", Rule::Kind::kCreator},
  };
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const auto where = [&] { return name + " line " + std::to_string(number) + ": "; };
    bool read = false;
    for (const auto& [prefix, kind] : kKinds) {
      const std::string start = prefix;
      // The prefix must match exactly, in lower case and at the start of the trimmed line.
      if (text.compare(0, start.size(), start) != 0) continue;
      std::string pattern = Trimmed(text.substr(start.size()));
      if (pattern.empty() || pattern.size() > kLongestPattern) {
        error = where() + "a rule needs a pattern of 1 to " + std::to_string(kLongestPattern) +
                " characters";
        return false;
      }
      if (kind == Rule::Kind::kModule || kind == Rule::Kind::kCreator) pattern = Lower(pattern);
      // Keeps the line as written beside the pattern, which may have been lowered.
      rules_.push_back({kind, pattern, text});
      read = true;
      break;
    }
    if (!read) {
      error = where() + "not a rule (function:, file:, module: or creator: and a pattern): " + text;
      return false;
    }
    // Tested after the rule is added, so exactly kMostRules are accepted and the next one fails.
    if (rules_.size() > kMostRules) {
      error = where() + "more than " + std::to_string(kMostRules) + " rules";
      return false;
    }
  }
  return true;
}

const Suppressions::Rule* Suppressions::MatchCreator(uint32_t creator) const {
  char hex[16];
  // Creator 0x1001 becomes "0x00001001", so a pattern has to allow for the leading zeros.
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(creator));
  for (const Rule& rule : rules_) {
    if (rule.kind == Rule::Kind::kCreator && MatchesPattern(rule.pattern, hex)) return &rule;
  }
  return nullptr;
}

const Suppressions::Rule* Suppressions::MatchStack(const std::vector<Frame>& frames) const {
  // Rules form the outer loop: an early rule that matches the last frame beats a later rule that
  // matches the first.
  for (const Rule& rule : rules_) {
    for (const Frame& frame : frames) {
      const std::string* part = nullptr;
      // Declared outside the switch because `part` may point to it until the match below.
      std::string module;
      switch (rule.kind) {
        case Rule::Kind::kFunction: part = &frame.function; break;
        case Rule::Kind::kFile: part = &frame.file; break;
        case Rule::Kind::kModule: part = &(module = Lower(frame.module)); break;
        case Rule::Kind::kCreator: break;
      }
      // An empty part is unknown, and without this test a pattern of "*" would match it.
      if (part != nullptr && !part->empty() && MatchesPattern(rule.pattern, *part)) return &rule;
    }
  }
  return nullptr;
}

}  // namespace hoardex_leaks

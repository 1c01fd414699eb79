// Suppressions: leaks a project accepts, by patterns of the frames of their stacks or of
// their creators, read from a --suppressions file. A suppressed leak is counted and
// listed apart, and never fails the verdict.
//
// The file has one rule a line, `<kind>:<pattern>`, where the kind is `function`,
// `file`, `module` or `creator`; blank lines and lines that begin with '#' are skipped,
// and blanks around a line are dropped. A pattern matches a whole text, `*` standing for
// any run of characters (none included):
//   function:*LoadSettings*   a frame's function, as the symbolizer names it
//   file:*/third_party/*      a frame's source file, without its line
//   module:libfoo.so*         a frame's module, by the file name alone, in any case
//   creator:0x0000a0*         the creator ID, as "0x" and 8 lower-case hex digits
// A block is suppressed when its creator matches a creator rule, or when any frame of
// its stack matches a frame rule.
#pragma once

#include <stdint.h>

#include <istream>
#include <string>
#include <vector>

namespace hoardex_leaks {

// Whether `pattern` matches the whole of `text`, `*` matching any run of characters.
bool MatchesPattern(const std::string& pattern, const std::string& text);

class Suppressions {
 public:
  struct Rule {
    enum class Kind { kFunction, kFile, kModule, kCreator };
    Kind kind;
    std::string pattern;
    std::string text;  // the rule as written: "function:*LoadSettings*"
  };

  // A frame as a frame rule sees it: each part empty when not known.
  struct Frame {
    std::string function;
    std::string file;  // without its line
    std::string module;
  };

  // The rules most a file may hold, and the longest pattern.
  static constexpr size_t kMostRules = 10000;
  static constexpr size_t kLongestPattern = 4096;

  // Reads the rules of `in`, a file named `name`. False, with `error` saying which line
  // is no rule, when it is malformed.
  bool Read(std::istream& in, const std::string& name, std::string& error);

  bool Empty() const { return rules_.empty(); }
  // The first creator rule that matches, or null.
  const Rule* MatchCreator(uint32_t creator) const;
  // The first frame rule that matches a frame of `frames`, or null.
  const Rule* MatchStack(const std::vector<Frame>& frames) const;

 private:
  std::vector<Rule> rules_;
};

}  // namespace hoardex_leaks

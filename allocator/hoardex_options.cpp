#include "hoardex_options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "context/module_context.h"
#include "factory/config_file.h"
#include "log/report_texts.h"

namespace Kavro {
namespace {

constexpr int kValueSize = 1024;

// An unsigned number of 32 bits: decimal, or hexadecimal after 0x when `hex` allows it.
// Nothing else may stand in the text: no sign, no blank, no trailing character.
bool ParseNumber(const std::string& text, bool hex, uint32_t& out) {
  size_t start = 0;
  int base = 10;
  if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    start = 2;
    base = 16;
  }
  if (start == text.size()) return false;
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > UINT32_MAX) return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

bool ParseInRange(const std::string& text, uint32_t low, uint32_t high, uint32_t& out) {
  uint32_t value = 0;
  if (!ParseNumber(text, false, value) || value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseFlag(const std::string& text, bool& out) {
  uint32_t flag = 0;
  if (!ParseInRange(text, 0, 1, flag)) return false;
  out = flag != 0;
  return true;
}

bool ApplyNumbers(const std::string& value, HoardexOptions& options) {
  return ParseFlag(value, options.numbers);
}

bool ApplyGuards(const std::string& value, HoardexOptions& options) {
  return ParseInRange(value, 0, kMaxGuardSize, options.guards);
}

bool ApplyFill(const std::string& value, HoardexOptions& options) {
  return ParseFlag(value, options.fill);
}

bool ApplyQuarantine(const std::string& value, HoardexOptions& options) {
  return ParseInRange(value, 0, UINT32_MAX, options.quarantine);
}

bool ApplyCheckEvery(const std::string& value, HoardexOptions& options) {
  return ParseInRange(value, 0, UINT32_MAX, options.checkEvery);
}

bool ApplyStats(const std::string& value, HoardexOptions& options) {
  return ParseFlag(value, options.stats);
}

bool ApplyStacks(const std::string& value, HoardexOptions& options) {
  return ParseInRange(value, 0, kMaxStackDepth, options.stackDepth);
}

bool ApplySample(const std::string& value, HoardexOptions& options) {
  return ParseInRange(value, 1, UINT32_MAX, options.sample);
}

bool ApplyBreak(const std::string& value, HoardexOptions& options) {
  return ParseInRange(value, 0, UINT32_MAX, options.breakAt);
}

// A list of creator IDs, each decimal or 0x hexadecimal; none may be empty.
bool ApplyStackCreators(const std::string& value, HoardexOptions& options) {
  std::vector<uint32_t> creators;
  size_t start = 0;
  for (;;) {
    const size_t end = value.find(',', start);
    uint32_t id = 0;
    if (!ParseNumber(value.substr(start, end - start), true, id)) return false;
    creators.push_back(id);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  options.stackCreators = std::move(creators);
  return true;
}

// The keys and how each applies its value; false leaves the options unchanged.
struct OptionKey {
  const char* name;
  bool (*apply)(const std::string& value, HoardexOptions& options);
};

constexpr OptionKey kKeys[] = {
    {"numbers", ApplyNumbers},
    {"stacks", ApplyStacks},
    {"sample", ApplySample},
    {"stack_creators", ApplyStackCreators},
    {"break", ApplyBreak},
    {"guards", ApplyGuards},
    {"fill", ApplyFill},
    {"quarantine", ApplyQuarantine},
    {"check_every", ApplyCheckEvery},
    {"stats", ApplyStats},
};

const OptionKey* FindKey(const std::string& name) {
  for (const OptionKey& key : kKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

void ApplyOne(const OptionKey& key, const std::string& value, const OptionSource& source,
              HoardexOptions& options, OptionProblems& problems) {
  if (!key.apply(value, options)) problems.Report(source, key.name, &value);
}

}  // namespace

void HeldOptionProblems::Report(const OptionSource& source, const std::string& key,
                                const std::string* value) {
  held_.push_back(
      Problem{source, key, value != nullptr, value != nullptr ? *value : std::string()});
}

void HeldOptionProblems::PassOn(OptionProblems& problems) {
  std::vector<Problem> held;
  held.swap(held_);
  for (const Problem& problem : held) {
    problems.Report(problem.source, problem.key, problem.hasValue ? &problem.value : nullptr);
  }
}

void ApplyOptionText(const std::string& text, const OptionSource& source, HoardexOptions& options,
                     OptionProblems& problems) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;  // "a=1::b=2" and a trailing ':' hold no option
    const size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const OptionKey* key = FindKey(name);
    if (key == nullptr) {
      problems.Report(source, name, nullptr);
    } else {
      // A key without '=' has no value, which no key takes.
      ApplyOne(*key, equals == std::string::npos ? std::string() : item.substr(equals + 1), source,
               options, problems);
    }
  }
}

namespace {

// Whether the option text sets `key`: then the configuration file's value is not read.
bool SetsKey(const char* text, const char* key) {
  const size_t length = std::strlen(key);
  for (const char* item = text; item != nullptr; item = std::strchr(item, ':')) {
    if (*item == ':') ++item;
    if (std::strncmp(item, key, length) == 0 &&
        (item[length] == '=' || item[length] == ':' || item[length] == '\0')) {
      return true;
    }
  }
  return false;
}

// The key as the profile reader matches it: whatever the case of its letters.
const OptionKey* FindKeyAnyCase(const std::string& name) {
  for (const OptionKey& key : kKeys) {
    if (name.size() == std::strlen(key.name) &&
        std::equal(name.begin(), name.end(), key.name, [](char left, char right) {
          return std::tolower(static_cast<unsigned char>(left)) ==
                 std::tolower(static_cast<unsigned char>(right));
        })) {
      return &key;
    }
  }
  return nullptr;
}

// What section [Hoardex] of the file holds for `key`, whole, or with a null key the list
// of its keys: the buffer grows for as long as the reader may have cut the text, which
// it tells by a count of the buffer's size less one (a value) or two (a list).
std::string ReadSectionWhole(const char* configFile, const char* key) {
  const int32_t terminators = key == nullptr ? 2 : 1;
  std::vector<char> buffer(kValueSize);
  for (;;) {
    const int32_t size = static_cast<int32_t>(buffer.size());
    const int32_t count =
        ReadProfileString(configFile, ReportText::kOptionsSection, key, "", buffer.data(), size);
    if (count < size - terminators || size > INT32_MAX / 2) {
      return std::string(buffer.data(), static_cast<size_t>(count));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void ApplyConfigSection(const char* configFile, const char* overriding, HoardexOptions& options,
                        OptionProblems& problems) {
  const OptionSource source{std::string(ReportText::kOptionsSectionSource) + configFile};
  const std::string names = ReadSectionWhole(configFile, nullptr);
  // The first line of a key holds its value, as the profile reader reads it: a key
  // listed again is passed over.
  std::vector<const OptionKey*> seen;
  for (size_t start = 0; start < names.size();) {
    const size_t end = std::min(names.find('\0', start), names.size());
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    const OptionKey* key = FindKeyAnyCase(name);
    if (key == nullptr) {
      problems.Report(source, name, nullptr);
      continue;
    }
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    if (overriding != nullptr && SetsKey(overriding, key->name)) continue;
    const std::string value = ReadSectionWhole(configFile, key->name);
    if (!value.empty()) ApplyOne(*key, value, source, options, problems);
  }
}

HoardexOptions ReadHoardexOptions(OptionProblems& problems) {
  HoardexOptions options;
  // Read once, when an instance is made; the module never changes the environment.
  const char* environment =
      std::getenv(ReportText::kOptionsVariable);  // NOLINT(concurrency-mt-unsafe)
  // A host that hands the factory module over has the module read no configuration
  // file. Otherwise the file the factory module is found by, resolved as the factory
  // access resolves it: without waiting for the module lock.
  if (moduleContext.HandedOverFactoryModule() == nullptr) {
    char configFile[kPathSize] = {};
    ResolveConfigFile(moduleContext.RegistryPathForFactoryAccess(), configFile, kPathSize);
    if (configFile[0] != '\0') ApplyConfigSection(configFile, environment, options, problems);
  }
  if (environment != nullptr) {
    ApplyOptionText(environment, OptionSource{ReportText::kOptionsVariable}, options, problems);
  }
  return options;
}

}  // namespace Kavro

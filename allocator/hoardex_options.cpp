#include "hoardex_options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "context/module_context.h"
#include "factory/config_file.h"
#include "log/report_texts.h"
#include "option_declarations.h"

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

// Whether the names are the same: exactly, or whatever the case of their letters.
bool SameName(const std::string& name, const char* key, bool anyCase) {
  if (!anyCase) return name == key;
  return name.size() == std::strlen(key) &&
         std::equal(name.begin(), name.end(), key, [](char left, char right) {
           return std::tolower(static_cast<unsigned char>(left)) ==
                  std::tolower(static_cast<unsigned char>(right));
         });
}

// The declared option of that name: in the option text exactly as declared; in the
// configuration file whatever the case, as the profile reader matches names.
const OptionDeclaration* FindOption(const std::string& name, bool anyCase) {
  for (const OptionDeclaration& option : kOptionDeclarations) {
    if (SameName(name, option.key, anyCase)) return &option;
  }
  return nullptr;
}

void ApplyOne(const OptionDeclaration& option, const std::string& value, const OptionSource& source,
              HoardexOptions& options, OptionProblems& problems) {
  if (!option.apply(value, options)) problems.Report(source, option.key, &value);
}

// Calls visit(name, value) for each option of the text ("key=value:key=value"), in
// order. A key without '=' has the empty value, which no option takes; an empty item
// ("a=1::b=2", a trailing ':') holds no option and is passed over.
template <typename Visit>
void ForEachOption(const std::string& text, Visit visit) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    visit(item.substr(0, equals),
          equals == std::string::npos ? std::string() : item.substr(equals + 1));
  }
}

// Whether the option text sets `key`: then the configuration file's value is not read.
bool SetsKey(const std::string& text, const char* key) {
  bool sets = false;
  ForEachOption(text, [key, &sets](const std::string& name, const std::string&) {
    sets = sets || name == key;
  });
  return sets;
}

}  // namespace

bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, bool& out) {
  uint32_t flag = 0;
  if (!ParseOptionValue(text, low, high, flag)) return false;
  out = flag != 0;
  return true;
}

bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, uint32_t& out) {
  uint32_t value = 0;
  if (!ParseNumber(text, false, value) || value < low || value > high) return false;
  out = value;
  return true;
}

bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, CreatorIds& out) {
  CreatorIds ids;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(',', start);
    uint32_t id = 0;
    if (!ParseNumber(text.substr(start, end - start), true, id) || id < low || id > high) {
      return false;
    }
    ids.push_back(id);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out = std::move(ids);
  return true;
}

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
  ForEachOption(text, [&](const std::string& name, const std::string& value) {
    const OptionDeclaration* option = FindOption(name, false);
    if (option == nullptr) {
      problems.Report(source, name, nullptr);
    } else {
      ApplyOne(*option, value, source, options, problems);
    }
  });
}

namespace {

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
  std::vector<const OptionDeclaration*> seen;
  for (size_t start = 0; start < names.size();) {
    const size_t end = std::min(names.find('\0', start), names.size());
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    const OptionDeclaration* option = FindOption(name, true);
    if (option == nullptr) {
      problems.Report(source, name, nullptr);
      continue;
    }
    if (std::find(seen.begin(), seen.end(), option) != seen.end()) continue;
    seen.push_back(option);
    if (overriding != nullptr && SetsKey(overriding, option->key)) continue;
    const std::string value = ReadSectionWhole(configFile, option->key);
    if (!value.empty()) ApplyOne(*option, value, source, options, problems);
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

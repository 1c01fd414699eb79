// The declarations of hoardex_options.inc as a table, for the parser of the settings
// and for the check that the docs list them: each option's key, kind of value, range,
// meaning, and how its value reaches its field of HoardexOptions.
#pragma once

#include <stdint.h>

#include <string>

#include "hoardex_options.h"

namespace Kavro {

// The value of an option, by the type of its field; false, leaving `out` as it was, for
// a text that is not one of its values. Nothing else may stand in the text: no sign, no
// blank, no trailing character.
// A flag: 0 or 1.
bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, bool& out);
// A decimal number from low to high.
bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, uint32_t& out);
// IDs, each decimal or 0x hexadecimal, from low to high, ',' between; none may be empty.
bool ParseOptionValue(const std::string& text, uint32_t low, uint32_t high, CreatorIds& out);

// The kinds of value, as the docs name their values.
enum class OptionType { kFlag, kNumber, kCreatorIds };

template <typename Type>
struct OptionTypeOf;
template <>
struct OptionTypeOf<bool> {
  static constexpr OptionType value = OptionType::kFlag;
};
template <>
struct OptionTypeOf<uint32_t> {
  static constexpr OptionType value = OptionType::kNumber;
};
template <>
struct OptionTypeOf<CreatorIds> {
  static constexpr OptionType value = OptionType::kCreatorIds;
};

// One entry of hoardex_options.inc, as the parser and the docs' check read it.
struct OptionDeclaration {
  const char* key;
  OptionType type;
  uint32_t low;
  uint32_t high;
  const char* meaning;
  // Stores the value in the option's field; false, leaving the options as they were,
  // when it is not one of its values.
  bool (*apply)(const std::string& value, HoardexOptions& options);
};

// Parses the value of the option whose field is `kField` into that field.
template <typename Type, Type HoardexOptions::*kField, uint32_t kLow, uint32_t kHigh>
bool ApplyOptionValue(const std::string& value, HoardexOptions& options) {
  return ParseOptionValue(value, kLow, kHigh, options.*kField);
}

// The declaration of the option whose field is `kField`.
template <typename Type, Type HoardexOptions::*kField, uint32_t kLow, uint32_t kHigh>
constexpr OptionDeclaration Declare(const char* key, const char* meaning) {
  return {key,     OptionTypeOf<Type>::value,
          kLow,    kHigh,
          meaning, &ApplyOptionValue<Type, kField, kLow, kHigh>};
}

// Every option, in the order of hoardex_options.inc.
inline constexpr OptionDeclaration kOptionDeclarations[] = {
#define HOARDEX_OPTION(Type, field, key, low, high, initial, meaning) \
  Declare<Type, &HoardexOptions::field, low, high>(key, meaning),
#include "hoardex_options.inc"
};

}  // namespace Kavro

// The pieces the readers of the diagnostics lines take a text apart by: each advances
// `rest` past what it matched, or answers false.
#pragma once

#include <stdint.h>

#include <string_view>

#include "log/report_texts.h"

namespace hoardex_leaks {

// The value of a lower-case hex digit; -1 for any other character.
inline int LowerHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline bool Take(std::string_view& rest, std::string_view literal) {
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// Decimal digits, at most 10 and no more than 32 bits.
inline bool TakeDecimal(std::string_view& rest, uint32_t& out) {
  size_t length = 0;
  uint64_t value = 0;
  while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9') {
    if (++length > 10) return false;
    value = value * 10 + static_cast<uint64_t>(rest[length - 1] - '0');
  }
  if (length == 0 || value > UINT32_MAX) return false;
  rest.remove_prefix(length);
  out = static_cast<uint32_t>(value);
  return true;
}

// "0x" and 1 to 16 lower-case hex digits.
inline bool TakeHex(std::string_view& rest, uint64_t& out) {
  if (!Take(rest, Kavro::ReportText::kAddressPrefix)) return false;
  size_t length = 0;
  uint64_t value = 0;
  while (length < rest.size()) {
    const int digit = LowerHexDigit(rest[length]);
    if (digit < 0) break;
    if (++length > 16) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  if (length == 0) return false;
  rest.remove_prefix(length);
  out = value;
  return true;
}

// Decimal digits of a 64-bit count, at most 20.
inline bool TakeDecimal64(std::string_view& rest, uint64_t& out) {
  size_t length = 0;
  uint64_t value = 0;
  while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(rest[length] - '0');
    if (++length > 20 || value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (length == 0) return false;
  rest.remove_prefix(length);
  out = value;
  return true;
}

}  // namespace hoardex_leaks

// A 64-bit count in decimal, for the report's formats, which take no 64-bit conversion
// on every C library the module runs on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>

namespace Kavro {

struct DecimalText {
  char digits[24];
};

inline DecimalText Decimal(uint64_t value) {
  DecimalText out{};
  char* end = out.digits + sizeof out.digits - 1;
  char* start = end;
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::memmove(out.digits, start, static_cast<size_t>(end - start) + 1);
  return out;
}

}  // namespace Kavro

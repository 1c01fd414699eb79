#include "log_format.h"

#include <cstring>

namespace Kavro {
namespace {

// What may stand between a '%' and its conversion character: flags, field width,
// precision, argument positions and size prefixes, the Microsoft ones included.
constexpr char kSpecificationParts[] = "-+ #0'123456789*.$hlLqjztIw";

bool IsSpecificationPart(char c) {
  return c != '\0' && std::strchr(kSpecificationParts, c) != nullptr;
}

}  // namespace

void DropIncompleteConversion(char* format) {
  char* cursor = format;
  while (*cursor != '\0') {
    if (*cursor != '%') {
      ++cursor;
      continue;
    }
    char* const start = cursor++;
    while (IsSpecificationPart(*cursor)) ++cursor;
    if (*cursor == '\0') {
      *start = '\0';
      return;
    }
    ++cursor;  // the conversion character; a second '%' makes "%%"
  }
}

}  // namespace Kavro

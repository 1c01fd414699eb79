// Counting a text in another, for tests that check how often a line or a tag appears.
#pragma once

#include <stddef.h>

#include <string>

namespace kavro_test {

// How often `part` occurs in `text`, overlapping occurrences included. It counts
// occurrences, not lines: a line that holds `part` twice counts twice.
inline size_t CountOccurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace kavro_test

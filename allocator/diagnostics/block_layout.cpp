#include "block_layout.h"

namespace Kavro {

uint32_t CountChanged(const unsigned char* bytes, size_t count, unsigned char expected) {
  // A word at a time, as almost every word is intact; the bytes of a word that is not
  // are counted one by one.
  uint64_t pattern;
  std::memset(&pattern, expected, sizeof pattern);
  uint32_t changed = 0;
  size_t i = 0;
  for (; i + sizeof pattern <= count; i += sizeof pattern) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (word == pattern) continue;
    for (size_t j = i; j < i + sizeof pattern; ++j) changed += bytes[j] != expected ? 1 : 0;
  }
  for (; i < count; ++i) changed += bytes[i] != expected ? 1 : 0;
  return changed;
}

}  // namespace Kavro

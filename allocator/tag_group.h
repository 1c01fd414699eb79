// Sixteen tag bytes of a group-probed table, compared at once: one SSE2 comparison and
// one mask extraction tell which of sixteen bytes equal a key's tag, or are empty. Every x86-64
// processor has SSE2, and the 32-bit Windows build enables it (cmake/KavroBuildOptions.cmake);
// elsewhere a plain loop over the sixteen bytes gives the same masks.
#pragma once

#include <stdint.h>

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KAVRO_TAG_GROUP_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace Kavro {
namespace tag_group {

constexpr size_t kWidth = 16;

// A slot's tag: 0 to 127 (seven bits of its key) when it holds a record; otherwise one
// of these, both with the top bit set, so that no key's tag equals them.
constexpr int8_t kEmpty = -128;
constexpr int8_t kBeyond = -1;  // past the end of a table smaller than one group

// The index of the lowest set bit. REQUIRES: mask != 0.
inline unsigned LowestBit(uint32_t mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// The tags of one group, bit i of each mask standing for slot i of the group.
class Group {
 public:
  // REQUIRES: 16 readable bytes at `tags`.
  explicit Group(const int8_t* tags)
#if KAVRO_TAG_GROUP_SSE2
      : tags_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tags)))
#else
      : tags_(tags)
#endif
  {
  }

#if KAVRO_TAG_GROUP_SSE2
  uint32_t Match(int8_t tag) const {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tags_, _mm_set1_epi8(tag))));
  }
  // Empty or erased: kBeyond is the one special tag above both.
  uint32_t MatchFree() const {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(kBeyond), tags_)));
  }
#else
  uint32_t Match(int8_t tag) const {
    uint32_t mask = 0;
    for (size_t i = 0; i < kWidth; ++i) mask |= uint32_t{tags_[i] == tag} << i;
    return mask;
  }
#endif
  uint32_t MatchEmpty() const { return Match(kEmpty); }

 private:
#if KAVRO_TAG_GROUP_SSE2
  __m128i tags_;
#else
  const int8_t* tags_;
#endif
};

}  // namespace tag_group
}  // namespace Kavro

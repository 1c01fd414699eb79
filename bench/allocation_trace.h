// The allocation trace: the file format that trace_recorder writes and
// allocation_replay reads. A file is the 8-byte signature, then one fixed-size event a
// call, in the order the process made them, in the recording machine's byte order.
#pragma once

#include <stdint.h>

namespace kavro_trace {

constexpr char kSignature[8] = {'K', 'V', 'T', 'R', 'A', 'C', 'E', '1'};

enum class Kind : uint8_t {
  kAlloc = 1,    // malloc or calloc: `address` taken, `size` bytes
  kFree = 2,     // free: `address` given back
  kRealloc = 3,  // realloc: `previous` replaced by `address` of `size` bytes
};

struct Event {
  uint64_t kindAndSize;  // the kind in the top 8 bits, the size below
  uint64_t address;
  uint64_t previous;
};
static_assert(sizeof(Event) == 24, "the format has no padding");

constexpr unsigned kKindShift = 56;
constexpr uint64_t kSizeMask = (uint64_t{1} << kKindShift) - 1;

inline Event MakeEvent(Kind kind, uint64_t size, uint64_t address, uint64_t previous) {
  return {(uint64_t{static_cast<uint8_t>(kind)} << kKindShift) | (size & kSizeMask), address,
          previous};
}
inline Kind KindOf(const Event& event) {
  return static_cast<Kind>(event.kindAndSize >> kKindShift);
}
inline uint64_t SizeOf(const Event& event) { return event.kindAndSize & kSizeMask; }

}  // namespace kavro_trace

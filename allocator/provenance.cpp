#include "provenance.h"

#include <algorithm>

#include "platform.h"

namespace Kavro {
namespace {

// Counts down to this thread's next sampled allocation; 0: the next one.
thread_local uint32_t sampleCountdown = 0;

}  // namespace

Provenance::Provenance(const HoardexOptions& options, const void* ownCode)
    : options_(options), stacks_(kStackTableMemoryCap) {
  KavroModuleIdentity own;
  if (KavroDescribeModuleAt(ownCode, &own)) {
    ownBase_ = own.base;
    ownSize_ = own.size;
  }
}

bool Provenance::WantsStack(uint32_t creatorId) const {
  if (options_.stackDepth == 0) return false;
  const std::vector<uint32_t>& creators = options_.stackCreators;
  if (!creators.empty() &&
      std::find(creators.begin(), creators.end(), creatorId) == creators.end()) {
    return false;
  }
  if (options_.sample == 1) return true;  // every allocation: no count to keep
  if (sampleCountdown != 0) {
    --sampleCountdown;
    return false;
  }
  sampleCountdown = options_.sample - 1;
  return true;
}

BlockSideData Provenance::Begin(uint32_t creatorId) {
  // Without numbers on, a block's number stays 0 and costs no shared counter.
  const uint32_t number =
      options_.NumbersOn() ? nextNumber_.fetch_add(1, std::memory_order_relaxed) + 1 : 0;
  BlockSideData side{number, kNoStack, creatorId, 0};
  if (WantsStack(creatorId)) side.stackId = Capture(options_.stackDepth);
  return side;
}

uint32_t Provenance::CaptureNow() {
  return Capture(options_.stackDepth != 0 ? options_.stackDepth : kMaxStackDepth);
}

uint32_t Provenance::Capture(uint32_t depth) {
  // The allocator's own frames come first; room for them besides the depth asked for.
  constexpr uint32_t kOwnFrames = 8;
  void* frames[kMaxStackDepth + kOwnFrames];
  const uint32_t captured = RtlCaptureStackBackTrace(0, depth + kOwnFrames, frames, nullptr);
  uint32_t first = 0;
  while (first < captured && reinterpret_cast<uintptr_t>(frames[first]) - ownBase_ < ownSize_) {
    ++first;
  }
  // A null return address ends the walk: nothing called from there.
  uint32_t end = first;
  while (end < captured && frames[end] != nullptr) ++end;
  const uint32_t kept = std::min(end - first, depth);
  return stacks_.Intern(frames + first, kept);
}

}  // namespace Kavro

// The random-replacement workload: a live set of blocks of 16 to 256 bytes, in which
// each step gives back a block picked at random and takes a new one of a random size in
// its place. The same seed gives every free store the same sequence of requests.
#pragma once

#include <stdint.h>

#include <vector>

#include "hoardex_host.h"
#include "kavro/hoardex.h"

namespace kavro_bench {

constexpr uint32_t kSmallestBlock = 16;
constexpr uint32_t kLargestBlock = 256;

// What every host measures: the same seed, live-set sizes and thread counts.
constexpr uint64_t kSeed = 0x5EED2024u;
constexpr size_t kLiveSets[] = {1, 1000, 100000, 1000000};
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr size_t kLivePerThread = 1000;

// xorshift64*: a fast generator whose cost is the same for every free store measured.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed | 1) {}
  uint32_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  // Uniform in [0, bound), by multiplication rather than division.
  uint32_t Below(uint32_t bound) {
    return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * bound) >> 32);
  }
  uint32_t BlockSize() { return kSmallestBlock + Below(kLargestBlock - kSmallestBlock + 1); }

 private:
  uint64_t state_;
};

// The process's free store with the array forms, as the allocator itself uses it.
struct FreeStore {
  void* Take(uint32_t size) const { return new unsigned char[size]; }
  void Give(void* block) const { delete[] static_cast<unsigned char*>(block); }
};

// The tracked allocator through its component interface.
struct Tracked {
  Kavro::IHoardex* allocator;
  void* Take(uint32_t size) const { return allocator->Alloc(kBenchCreator, size); }
  void Give(void* block) const { allocator->Free(block); }
};

// A live set of `count` blocks taken from `store`, given back when it goes.
template <typename Store>
class LiveSet {
 public:
  LiveSet(const Store& store, size_t count, uint64_t seed) : store_(store), random_(seed) {
    blocks_.reserve(count);
    for (size_t i = 0; i < count; ++i) blocks_.push_back(store_.Take(random_.BlockSize()));
  }
  ~LiveSet() {
    for (void* block : blocks_) store_.Give(block);
  }
  LiveSet(const LiveSet&) = delete;
  LiveSet& operator=(const LiveSet&) = delete;

  // One step: a block at random goes back, a new one of a random size takes its place.
  void Replace() {
    void*& slot = blocks_[random_.Below(static_cast<uint32_t>(blocks_.size()))];
    store_.Give(slot);
    slot = store_.Take(random_.BlockSize());
  }

  const std::vector<void*>& blocks() const { return blocks_; }

 private:
  Store store_;
  Random random_;
  std::vector<void*> blocks_;
};

}  // namespace kavro_bench

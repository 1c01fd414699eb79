/*
 * Gives each distinct stack a compact ID that encodes its shard and its place there. Intern hashes
 * the frames, looks them up and, for a new stack, resolves the modules before Keep appends it,
 * after Grow has made the room. Entries are not removed or moved to another index, so an ID stays
 * valid for Copy and NextId while the table lives.
 */
#include "stack_table.h"

#include <cstring>
#include <new>

#include "allocator/hoardex_options.h"
#include "critical_section.h"

namespace Kavro {
namespace {

uint64_t HashOf(void* const* frames, uint32_t depth) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint32_t i = 0; i < depth; ++i) {
    hash ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frames[i]));
    hash *= 0x100000001b3ull;
  }
  // Multiplying carries differences only upward; this fold brings high bits down to the low ones,
  // which choose the slot.
  return hash ^ (hash >> 29);
}

}  // namespace

StackTable::StackTable(size_t memoryCap) : memoryCap_(memoryCap) {}

uint32_t StackTable::Shard::Find(uint64_t hash, void* const* frames, uint32_t depth) const {
  if (slots.empty()) return UINT32_MAX;
  const size_t mask = slots.size() - 1;
  // Ends because Grow keeps at least half the slots free. Equal hashes do not prove equal stacks,
  // so the frames are compared too.
  for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = slots[slot];
    if (held == 0) return UINT32_MAX;
    const Entry& entry = entries[held - 1];
    if (entry.hash == hash && entry.depth == depth &&
        std::memcmp(&addresses[entry.firstFrame], frames, depth * sizeof(uintptr_t)) == 0) {
      return held - 1;
    }
  }
}

size_t StackTable::Shard::Bytes() const {
  return entries.capacity() * sizeof(Entry) + slots.capacity() * sizeof(uint32_t) +
         addresses.capacity() * sizeof(uintptr_t) + moduleOf.capacity() * sizeof(uint16_t);
}

uint32_t StackTable::Intern(void* const* frames, uint32_t depth) {
  if (depth == 0) return kNoStack;
  // Stacks that differ only beyond this depth therefore share an ID.
  if (depth > kMaxStackDepth) depth = kMaxStackDepth;
  const uint64_t hash = HashOf(frames, depth);
  // The shard comes from the top four bits and the slot from the low ones, so stacks sharing a
  // shard still spread over its slots.
  const uint32_t shardIndex = static_cast<uint32_t>(hash >> 60) & (kShardCount - 1);
  Shard& shard = shards_[shardIndex];
  uint32_t index;
  {
    ScopedLock guard(shard.lock);
    index = shard.Find(hash, frames, depth);
  }
  if (index == UINT32_MAX) {
    // A stack seen for the first time: its modules are resolved with no lock held.
    uint16_t modules[kMaxStackDepth];
    for (uint32_t i = 0; i < depth; ++i) {
      modules[i] = modules_.Resolve(reinterpret_cast<uintptr_t>(frames[i]));
    }
    ScopedLock guard(shard.lock);
    // Looked up again, since another thread may have kept the same stack while the lock was free;
    // keeping it twice would give it two IDs.
    index = shard.Find(hash, frames, depth);
    if (index == UINT32_MAX) index = Keep(shard, hash, frames, modules, depth);
  }
  if (index == UINT32_MAX) {
    // Counts calls, not distinct stacks: a stack refused twice adds 2.
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return kNoStack;
  }
  // Index 5 in shard 3 gives (5 << 4 | 3) + 1 = 84; adding 1 leaves 0 for kNoStack.
  return ((index << kShardBits) | shardIndex) + 1;
}

bool StackTable::Grow(Shard& shard, size_t extraFrames) {
  // The capacities the new stack needs: arrays double when full, and the slots stay at
  // most half full. Their growth must stay within the cap.
  const size_t entries = shard.entries.size() == shard.entries.capacity()
                             ? (shard.entries.empty() ? 64 : 2 * shard.entries.size())
                             : shard.entries.capacity();
  const size_t wantedFrames = shard.addresses.size() + extraFrames;
  // A first stack of 20 frames reserves exactly 20; a second of 10 needs 30 and gets the doubled
  // 40.
  const size_t frames = wantedFrames <= shard.addresses.capacity() ? shard.addresses.capacity()
                        : wantedFrames > 2 * shard.addresses.capacity()
                            ? wantedFrames
                            : 2 * shard.addresses.capacity();
  // With 128 slots the 64th stack still fits, as 2 * 64 = 128; the 65th needs 130, so the slots
  // become 256.
  const size_t slots = 2 * (shard.entries.size() + 1) <= shard.slots.size()
                           ? shard.slots.size()
                           : (shard.slots.empty() ? 128 : 2 * shard.slots.size());
  const size_t before = shard.Bytes();
  const size_t after = entries * sizeof(Entry) + slots * sizeof(uint32_t) +
                       frames * (sizeof(uintptr_t) + sizeof(uint16_t));
  if (after > before &&
      memoryUsed_.load(std::memory_order_relaxed) + (after - before) > memoryCap_) {
    return false;
  }
  try {
    shard.entries.reserve(entries);
    shard.addresses.reserve(frames);
    shard.moduleOf.reserve(frames);
    if (slots != shard.slots.size()) {
      std::vector<uint32_t> table(slots, 0);
      const size_t mask = slots - 1;
      // A slot's place depends on the table's length, so each entry is placed anew from its stored
      // hash.
      for (size_t i = 0; i < shard.entries.size(); ++i) {
        size_t slot = static_cast<size_t>(shard.entries[i].hash) & mask;
        while (table[slot] != 0) slot = (slot + 1) & mask;
        table[slot] = static_cast<uint32_t>(i + 1);
      }
      shard.slots.swap(table);
    }
  } catch (const std::bad_alloc&) {
    // Reserves that succeeded before the failure stay allocated, so they are counted here too; the
    // kept stacks are unchanged.
    memoryUsed_.fetch_add(shard.Bytes() - before, std::memory_order_relaxed);
    return false;
  }
  memoryUsed_.fetch_add(shard.Bytes() - before, std::memory_order_relaxed);
  return true;
}

uint32_t StackTable::Keep(Shard& shard, uint64_t hash, void* const* frames, const uint16_t* modules,
                          uint32_t depth) {
  // Must come first: with the capacity reserved, the appends below cannot throw and leave a stack
  // half written.
  if (!Grow(shard, depth)) return UINT32_MAX;
  const uint32_t index = static_cast<uint32_t>(shard.entries.size());
  shard.entries.push_back({hash, static_cast<uint32_t>(shard.addresses.size()), depth});
  for (uint32_t i = 0; i < depth; ++i) {
    shard.addresses.push_back(reinterpret_cast<uintptr_t>(frames[i]));
    shard.moduleOf.push_back(modules[i]);
  }
  const size_t mask = shard.slots.size() - 1;
  size_t slot = static_cast<size_t>(hash) & mask;
  while (shard.slots[slot] != 0) slot = (slot + 1) & mask;
  shard.slots[slot] = index + 1;
  return index;
}

uint32_t StackTable::Copy(uint32_t id, StackFrame* out) const {
  if (id == kNoStack) return 0;
  const uint32_t key = id - 1;
  const Shard& shard = shards_[key & (kShardCount - 1)];
  const uint32_t index = key >> kShardBits;
  uint32_t depth = 0;
  {
    // The entry is read only under the lock, as another thread's Keep may reallocate the arrays.
    ScopedLock guard(shard.lock);
    if (index >= shard.entries.size()) return 0;
    const Entry& entry = shard.entries[index];
    depth = entry.depth;
    for (uint32_t i = 0; i < depth; ++i) {
      out[i] = {shard.moduleOf[entry.firstFrame + i], shard.addresses[entry.firstFrame + i]};
    }
  }
  for (uint32_t i = 0; i < depth; ++i) {
    // The shard holds absolute addresses; they become offsets here, with the shard's lock
    // released.
    if (out[i].module != kNoModule) out[i].offset -= modules_.BaseOf(out[i].module);
  }
  return depth;
}

// Goes through shard 0 by index, then shard 1, and so on. After ID 84 comes index 6 of shard 3 or,
// if there is none, index 0 of shard 4, which is ID 5. A stack added to a shard already passed is
// not visited.
uint32_t StackTable::NextId(uint32_t id) const {
  uint32_t shardIndex = 0;
  uint32_t index = 0;
  if (id != kNoStack) {
    shardIndex = (id - 1) & (kShardCount - 1);
    index = ((id - 1) >> kShardBits) + 1;
  }
  for (; shardIndex < kShardCount; ++shardIndex, index = 0) {
    const Shard& shard = shards_[shardIndex];
    ScopedLock guard(shard.lock);
    if (index < shard.entries.size()) return ((index << kShardBits) | shardIndex) + 1;
  }
  return kNoStack;
}

size_t StackTable::MemoryBytes() const {
  return memoryUsed_.load(std::memory_order_relaxed) + modules_.MemoryBytes();
}

}  // namespace Kavro

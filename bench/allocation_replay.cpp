// Replays allocation traces of real programs (recorded with trace_recorder, see
// scripts/record-traces.sh) through the process's free store and through the tracked
// allocator, their runs taken in turn in this process, and prints one CSV line a trace:
//   replay/<name>,<free store ns per call>,<tracked ns per call>,<calls>,<peak live>,
//                 <ns per call of the floor stores of floor_stores.h: locked>,<table>,<floor>
// Each figure is the median of the runs; every run starts from nothing and replays the
// whole trace, and the blocks left at its end go back untimed. A realloc becomes a new
// block, a copy and the old block's release, on both stores. With no trace named it
// replays one generated here (short lifetimes, the youngest block freed most often,
// a few blocks grown), so that the test command can run it without a recording.
// Usage: allocation_replay [repetitions] [trace file...]   (default 5 repetitions)
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocation_trace.h"
#include "floor_stores.h"
#include "hoardex_host.h"
#include "replacement_workload.h"
#include "step_timer.h"

namespace kavro_bench {
namespace {

using kavro_trace::Kind;

// One call of the trace with its block named by a slot of the replay's table.
struct Step {
  Kind kind;
  uint32_t slot;  // the block taken, or given back for kFree
  uint32_t from;  // kRealloc: the slot of the block it replaces
  uint32_t size;  // bytes taken
  uint32_t copy;  // kRealloc: bytes copied from the old block
};

struct Replay {
  std::string name;
  std::vector<Step> steps;
  uint32_t slots = 0;              // the table's size: the peak of live blocks
  std::vector<uint32_t> leftLive;  // the slots still live at the end
};

// Turns addresses into slots, reusing freed ones, and drops what a replay cannot
// repeat: frees of blocks the trace never saw taken (taken before the recorder
// started, or by calls it does not record) and sizes beyond 32 bits.
class ReplayBuilder {
 public:
  explicit ReplayBuilder(std::string name) { replay_.name = std::move(name); }

  void Add(Kind kind, uint64_t size, uint64_t address, uint64_t previous) {
    if (kind == Kind::kFree) {
      Release(address);
      return;
    }
    const auto old = kind == Kind::kRealloc ? live_.find(previous) : live_.end();
    if (size > UINT32_MAX / 2) {
      Release(previous);
      Release(address);
      return;
    }
    // A second take of a live address: its free went unseen. A realloc in place is
    // still replayed as a move.
    if (old == live_.end() || address != previous) Release(address);
    const uint32_t bytes = size == 0 ? 1 : static_cast<uint32_t>(size);
    const uint32_t slot = TakeSlot();
    if (old != live_.end()) {
      const uint32_t from = old->second;
      replay_.steps.push_back({Kind::kRealloc, slot, from, bytes, std::min(bytes, sizes_[from])});
      free_.push_back(from);
      live_.erase(old);
    } else {
      replay_.steps.push_back({Kind::kAlloc, slot, 0, bytes, 0});
    }
    sizes_[slot] = bytes;
    live_[address] = slot;
  }

  Replay Take() {
    for (const auto& entry : live_) replay_.leftLive.push_back(entry.second);
    live_.clear();
    return std::move(replay_);
  }

 private:
  void Release(uint64_t address) {
    const auto found = live_.find(address);
    if (found == live_.end()) return;
    replay_.steps.push_back({Kind::kFree, found->second, 0, 0, 0});
    free_.push_back(found->second);
    live_.erase(found);
  }
  uint32_t TakeSlot() {
    if (!free_.empty()) {
      const uint32_t slot = free_.back();
      free_.pop_back();
      return slot;
    }
    sizes_.push_back(0);
    return replay_.slots++;
  }

  Replay replay_;
  std::unordered_map<uint64_t, uint32_t> live_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> sizes_;
};

bool ReadTrace(const char* path, Replay& replay) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char signature[sizeof kavro_trace::kSignature];
  bool ok = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
            std::memcmp(signature, kavro_trace::kSignature, sizeof signature) == 0;
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 6 && name.compare(name.size() - 6, 6, ".trace") == 0)
    name.resize(name.size() - 6);
  ReplayBuilder builder(name);
  std::vector<kavro_trace::Event> events(65536);
  size_t count = 0;
  while (ok && (count = std::fread(events.data(), sizeof events[0], events.size(), file)) > 0) {
    for (size_t i = 0; i < count && ok; ++i) {
      const kavro_trace::Event& event = events[i];
      const Kind kind = kavro_trace::KindOf(event);
      ok = kind == Kind::kAlloc || kind == Kind::kFree || kind == Kind::kRealloc;
      if (ok) builder.Add(kind, kavro_trace::SizeOf(event), event.address, event.previous);
    }
  }
  ok = ok && std::ferror(file) == 0;
  std::fclose(file);
  replay = builder.Take();
  return ok && !replay.steps.empty();
}

// A program-like trace: most blocks die young and the youngest goes first; some live
// long; now and then a buffer grows by realloc.
Replay GeneratedReplay(size_t calls) {
  ReplayBuilder builder("generated");
  Random random(kSeed);
  std::vector<uint64_t> live;
  uint64_t next = 16;
  for (size_t call = 0; call < calls; ++call) {
    const uint32_t roll = random.Below(100);
    if (live.empty() || roll < 48) {
      const uint64_t size = roll < 2 ? 1024 + random.Below(8192) : random.BlockSize() / 2;
      builder.Add(Kind::kAlloc, size, next, 0);
      live.push_back(next);
      next += 16;
    } else if (roll < 90) {
      builder.Add(Kind::kFree, 0, live.back(), 0);
      live.pop_back();
    } else if (roll < 97) {
      const size_t pick = random.Below(static_cast<uint32_t>(live.size()));
      builder.Add(Kind::kFree, 0, live[pick], 0);
      live[pick] = live.back();
      live.pop_back();
    } else {
      builder.Add(Kind::kRealloc, 64 + random.Below(4096), next, live.back());
      live.back() = next;
      next += 16;
    }
  }
  return builder.Take();
}

// One run of the whole replay: nanoseconds per call.
template <typename Store>
double ReplayNanoseconds(const Store& store, const Replay& replay, std::vector<void*>& blocks) {
  blocks.assign(replay.slots, nullptr);
  void** const table = blocks.data();
  const auto start = std::chrono::steady_clock::now();
  for (const Step& step : replay.steps) {
    switch (step.kind) {
      case Kind::kAlloc: table[step.slot] = store.Take(step.size); break;
      case Kind::kFree: store.Give(table[step.slot]); break;
      case Kind::kRealloc: {
        void* const fresh = store.Take(step.size);
        std::memcpy(fresh, table[step.from], step.copy);
        store.Give(table[step.from]);
        table[step.slot] = fresh;
        break;
      }
    }
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  // What the trace left live is not the replay's work: given back untimed.
  for (uint32_t slot : replay.leftLive) store.Give(table[slot]);
  return elapsed.count() / static_cast<double>(replay.steps.size());
}

}  // namespace
}  // namespace kavro_bench

int main(int argc, char** argv) {
  using namespace kavro_bench;
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  if (repetitions < 1) {
    std::fprintf(stderr, "usage: allocation_replay [repetitions] [trace file...]\n");
    return 2;
  }
  std::vector<Replay> replays;
  for (int i = 2; i < argc; ++i) {
    Replay replay;
    if (!ReadTrace(argv[i], replay)) {
      std::fprintf(stderr, "allocation_replay: %s is not a readable allocation trace\n", argv[i]);
      return 1;
    }
    replays.push_back(std::move(replay));
  }
  if (replays.empty()) replays.push_back(GeneratedReplay(200000));

  HoardexHost& host = HoardexHost::Get();
  Tracked tracked{host.AcquireAllocator()};
  std::vector<void*> blocks;
  for (const Replay& replay : replays) {
    // Each floor store starts every run with a table of its own, as the free store does.
    const auto floorRun = [&](auto store) {
      FloorState state;
      store.state = &state;
      return ReplayNanoseconds(store, replay, blocks);
    };
    ReplayNanoseconds(FreeStore{}, replay, blocks);  // warm the caches and the stores
    ReplayNanoseconds(tracked, replay, blocks);
    std::vector<double> runs[5];
    for (int repetition = 0; repetition < repetitions; ++repetition) {
      runs[0].push_back(ReplayNanoseconds(FreeStore{}, replay, blocks));
      runs[1].push_back(ReplayNanoseconds(tracked, replay, blocks));
      runs[2].push_back(floorRun(LockedStore{}));
      runs[3].push_back(floorRun(TableStore{}));
      runs[4].push_back(floorRun(FloorStore{}));
    }
    std::printf("replay/%s,%.2f,%.2f,%zu,%u,%.2f,%.2f,%.2f\n", replay.name.c_str(), Median(runs[0]),
                Median(runs[1]), replay.steps.size(), replay.slots, Median(runs[2]),
                Median(runs[3]), Median(runs[4]));
    std::fflush(stdout);
  }
  host.ReleaseAllocator();
  return 0;
}

// The allocation map on its own: a shard's table growing and shrinking, replacement,
// erasure under churn, records crowded past their home group, the bytes a table costs
// a record, the report's order across shards, and a free store that refuses memory.
// The addresses are made up: the map never touches the memory they name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "allocator/allocation_map.h"
#include "counted_free_store.h"

namespace kavro_test {
namespace {

using Kavro::AllocationMap;
using Kavro::AllocationRecord;
using Kavro::ScopedLock;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

void* Address(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Addresses 16 bytes apart in one 1 MiB region, which the map keeps in one shard.
void* InOneRegion(uintptr_t k) { return Address(0x20000000u + 16 * k); }

struct Line {
  uint32_t creatorId;
  void* block;
  uint32_t size;
  bool operator==(const Line& other) const {
    return creatorId == other.creatorId && block == other.block && size == other.size;
  }
};

// What the map should hold: the report's lines in address order.
using Model = std::map<uintptr_t, Line>;

std::vector<Line> Lines(const Model& model) {
  std::vector<Line> lines;
  for (const auto& entry : model) lines.push_back(entry.second);
  return lines;
}

class AllocationMapTest : public ::testing::Test {
 protected:
  ~AllocationMapTest() override { refuseTables.store(false); }

  bool Record(void* block, uint32_t creatorId = 1, uint32_t size = 16) {
    Kavro::AllocationShard& shard = map.ShardOf(block);
    AllocationMap::ShardGuard guard(map, shard);
    return shard.Record({creatorId, block, size});
  }
  bool Record(const Line& line) { return Record(line.block, line.creatorId, line.size); }
  // Erases, checking that the release step runs exactly when a record goes.
  bool Erase(void* block) {
    int releases = 0;
    Kavro::AllocationShard& shard = map.ShardOf(block);
    AllocationMap::ShardGuard guard(map, shard);
    const bool erased = shard.Erase(block, [&releases] { ++releases; });
    EXPECT_EQ(releases, erased ? 1 : 0);
    return erased;
  }

  size_t Count() {
    ScopedLock whole(map);
    return map.Count();
  }
  bool IsConsistent() {
    ScopedLock whole(map);
    return map.IsConsistent();
  }
  // The report's lines, in the order the map visits them; the count it began with must
  // be theirs. `during` runs at each line, under the whole map, as the report's callers do.
  std::vector<Line> Report(const std::function<void(const AllocationRecord&)>& during = {}) {
    ScopedLock whole(map);
    std::vector<Line> lines;
    size_t begun = 0;
    const size_t count = map.ReportAscending(
        [&](size_t records) {
          ++begun;
          lines.reserve(records);
        },
        [&](const AllocationRecord& record) {
          lines.push_back({record.creatorId, record.block, record.size});
          if (during) during(record);
        });
    EXPECT_EQ(count, lines.size());
    EXPECT_EQ(begun, count != 0 ? 1u : 0u);
    return lines;
  }

  AllocationMap map;
};

TEST_F(AllocationMapTest, ARecordForAnAddressHeldReplacesIt) {
  ASSERT_TRUE(Record(InOneRegion(7), 1, 16));
  ASSERT_TRUE(Record(InOneRegion(3), 2, 24));
  ASSERT_TRUE(Record(InOneRegion(7), 0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_EQ(Count(), 2u);
  EXPECT_THAT(Report(), ElementsAreArray(std::vector<Line>{
                            {2, InOneRegion(3), 24}, {0xFFFFFFFFu, InOneRegion(7), 0xFFFFFFFFu}}));
}

TEST_F(AllocationMapTest, OnlyTheExactAddressOfARecordErasesIt) {
  auto* block = static_cast<unsigned char*>(InOneRegion(10));
  ASSERT_TRUE(Record(block, 5, 64));
  EXPECT_FALSE(Erase(block + 1));
  EXPECT_FALSE(Erase(nullptr));
  EXPECT_FALSE(Erase(InOneRegion(11)));
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(Erase(block));
  EXPECT_FALSE(Erase(block));
  EXPECT_EQ(Count(), 0u);
  EXPECT_THAT(Report(), IsEmpty());
}

// One shard through every size from 1 slot to tens of thousands and back: every record
// stays where its table finds it, each address once.
TEST_F(AllocationMapTest, AShardGrowsAndShrinksKeepingEveryRecord) {
  constexpr uintptr_t kRecords = 20000;
  std::vector<uintptr_t> keys(kRecords);
  for (uintptr_t k = 0; k < kRecords; ++k) keys[k] = k;
  std::mt19937 random(11);
  std::shuffle(keys.begin(), keys.end(), random);
  for (uintptr_t i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(Record(InOneRegion(keys[i]), static_cast<uint32_t>(keys[i])));
    if (i < 600 || i % 1000 == 0) {
      ASSERT_TRUE(IsConsistent()) << "after " << i + 1 << " records";
    }
  }
  EXPECT_EQ(Count(), kRecords);
  std::shuffle(keys.begin(), keys.end(), random);
  for (uintptr_t i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(Erase(InOneRegion(keys[i]))) << "record " << keys[i] << " lost";
    ASSERT_FALSE(Erase(InOneRegion(keys[i])));
    if (kRecords - i < 600 || i % 1000 == 0) {
      ASSERT_TRUE(IsConsistent()) << "after " << i + 1 << " erasures";
    }
  }
  EXPECT_EQ(Count(), 0u);
}

// Records, replacements and erasures at random over addresses crowded into a few
// regions, so that groups fill, probes go on past them and wrap around the end of their
// table, and erasures lower the counts of the groups passed, against a plain ordered
// map.
TEST_F(AllocationMapTest, ChurnKeepsExactlyTheRecordsOfAnOrderedMap) {
  std::mt19937 random(23);
  std::uniform_int_distribution<uintptr_t> region(0, 3);
  std::uniform_int_distribution<uintptr_t> offset(0, 2047);
  Model model;
  for (int step = 0; step < 100000; ++step) {
    void* block = Address(0x30000000u + (region(random) << 20) + 16 * offset(random));
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    if (random() % 2 == 0) {
      const Line line{static_cast<uint32_t>(random()), block, static_cast<uint32_t>(random())};
      ASSERT_TRUE(Record(line));
      model[key] = line;
    } else {
      ASSERT_EQ(Erase(block), model.erase(key) == 1) << "step " << step;
    }
    if (step % 5000 == 0) {
      ASSERT_TRUE(IsConsistent()) << "step " << step;
    }
  }
  EXPECT_EQ(Count(), model.size());
  EXPECT_THAT(Report(), ElementsAreArray(Lines(model)));
}

// clang's lock analysis takes no lock as recursive: these take the whole map again on
// purpose.
void EnterWhole(AllocationMap& map) KAVRO_NO_THREAD_SAFETY_ANALYSIS { map.Enter(); }
void LeaveWhole(AllocationMap& map) KAVRO_NO_THREAD_SAFETY_ANALYSIS { map.Leave(); }

// As the report's own calls do: the thread holding the whole map records and erases in
// any shard, while another thread waits until the map was left as often as entered.
TEST_F(AllocationMapTest, TheWholeMapsHolderGetsInWhileOthersWaitUntilItLeftAsOften) {
  ASSERT_TRUE(Record(InOneRegion(1)));
  EnterWhole(map);
  EnterWhole(map);
  EXPECT_TRUE(Record(InOneRegion(2)));
  EXPECT_TRUE(Erase(InOneRegion(1)));
  std::atomic<bool> recorded{false};
  std::thread other([&] {
    EXPECT_TRUE(Record(InOneRegion(3)));
    recorded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(recorded) << "recorded while the map was held twice";
  LeaveWhole(map);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(recorded) << "recorded while the map was still held once";
  LeaveWhole(map);
  other.join();
  EXPECT_TRUE(recorded);
  EXPECT_THAT(Report(), ElementsAreArray(
                            std::vector<Line>{{1, InOneRegion(2), 16}, {1, InOneRegion(3), 16}}));
}

// A live set swinging by one record around any size, as a program's does, rebuilds its
// table at most once: the table it grows to still costs at most 40 bytes a record with
// two records less.
TEST_F(AllocationMapTest, ALiveSetSwingingByOneRecordRebuildsItsTableAtMostOnce) {
  for (uintptr_t live = 1; live <= 2000; live += live < 40 ? 1 : 97) {
    AllocationMap fresh;
    const auto record = [&fresh](void* block) {
      Kavro::AllocationShard& shard = fresh.ShardOf(block);
      AllocationMap::ShardGuard guard(fresh, shard);
      return shard.Record({1, block, 16});
    };
    const auto erase = [&fresh](void* block) {
      Kavro::AllocationShard& shard = fresh.ShardOf(block);
      AllocationMap::ShardGuard guard(fresh, shard);
      return shard.Erase(block, [] {});
    };
    for (uintptr_t k = 0; k < live; ++k) ASSERT_TRUE(record(InOneRegion(k)));
    long before = 0;
    for (int swing = 0; swing < 4; ++swing) {
      // The first swing may grow a full table once; none after it rebuilds.
      if (swing == 1) before = allocations.load();
      ASSERT_TRUE(record(InOneRegion(live)));
      ASSERT_TRUE(erase(InOneRegion(live)));
      ASSERT_TRUE(erase(InOneRegion(live - 1)));
      ASSERT_TRUE(record(InOneRegion(live - 1)));
    }
    EXPECT_EQ(allocations.load(), before) << "around " << live << " records";
  }
}

// Addresses of one region whose keys share their top bits, so that every table puts
// them in one home group: hundreds of records live past it, more than its count holds.
TEST_F(AllocationMapTest, RecordsCrowdedOntoOneHomeGroupStayFoundPastItsCountsLimit) {
  constexpr unsigned kWordBits = sizeof(uintptr_t) * 8;
  std::vector<void*> crowd;
  for (uintptr_t offset = 0; offset < (uintptr_t{1} << 20); ++offset) {
    void* block = Address(0x20000000u + offset);
    if (Kavro::allocation_keys::MixAddress(block) >> (kWordBits - 11) == 0x4F1) {
      crowd.push_back(block);
    }
  }
  ASSERT_GT(crowd.size(), 300u);
  for (size_t i = 0; i < crowd.size(); ++i) {
    ASSERT_TRUE(Record(crowd[i], static_cast<uint32_t>(i)));
    ASSERT_TRUE(IsConsistent()) << "after " << i + 1 << " records";
  }
  std::mt19937 random(53);
  std::shuffle(crowd.begin(), crowd.end(), random);
  for (size_t i = 0; i < crowd.size(); ++i) {
    ASSERT_TRUE(Erase(crowd[i])) << "record " << i << " lost";
    ASSERT_FALSE(Erase(crowd[i]));
    ASSERT_TRUE(IsConsistent()) << "after " << i + 1 << " erasures";
  }
  EXPECT_EQ(Count(), 0u);
}

// A live set that grows to 20,000 records in one shard, churns, and shrinks back to one,
// weighed after every step: the table never costs more than 40 bytes a record, or than
// a table of 8 slots, which a few records keep.
TEST_F(AllocationMapTest, ATableNeverCostsMoreThanFortyBytesARecordBeyondEightSlots) {
  constexpr uintptr_t kMost = 20000;
  constexpr long kEightSlots = 16 + 8 * static_cast<long>(sizeof(uintptr_t) + 8);
  std::vector<uintptr_t> live;
  live.reserve(kMost);
  std::mt19937 random(41);
  const long empty = kavro_test::liveBytes.load();
  uintptr_t next = 0;
  const auto weigh = [&](const char* phase) {
    const long bytes = kavro_test::liveBytes.load() - empty;
    const long most = std::max(40 * static_cast<long>(live.size()), kEightSlots);
    ASSERT_LE(bytes, most) << phase << " at " << live.size();
  };
  const auto add = [&] {
    ASSERT_TRUE(Record(InOneRegion(next)));
    live.push_back(next++);
  };
  const auto remove = [&] {
    const size_t pick = random() % live.size();
    ASSERT_TRUE(Erase(InOneRegion(live[pick])));
    live[pick] = live.back();
    live.pop_back();
  };
  while (live.size() < kMost) {
    add();
    weigh("growing");
  }
  for (int step = 0; step < 40000; ++step) {
    remove();
    add();
    weigh("churning");
  }
  while (live.size() > 1) {
    remove();
    weigh("shrinking");
  }
  ASSERT_TRUE(IsConsistent());
}

// Addresses spread over 4,096 regions, so that every shard holds records.
Model FillEveryShard(const std::function<bool(const Line&)>& record) {
  std::mt19937 random(31);
  std::uniform_int_distribution<uintptr_t> offset(0, (uintptr_t{1} << 28) / 16 - 1);
  Model model;
  while (model.size() < 50000) {
    void* block = Address(0x40000000u + 16 * offset(random));
    const Line line{static_cast<uint32_t>(random()), block,
                    static_cast<uint32_t>(16 + random() % 241)};
    if (!record(line)) break;
    model[reinterpret_cast<uintptr_t>(block)] = line;
  }
  return model;
}

TEST_F(AllocationMapTest, TheReportIsTheRecordsHeldWhenItBeganWhateverChangesMeanwhile) {
  const Model model = FillEveryShard([this](const Line& line) { return Record(line); });
  ASSERT_EQ(model.size(), 50000u);
  // Each line records a new address and erases the one it reports, as Alloc and Free
  // re-entered from the report's own calls do: the tables grow, shrink and resize.
  uintptr_t next = 0x80000000u;
  Model after;
  const std::vector<Line> lines = Report([&](const AllocationRecord& record) {
    const Line line{7, Address(next), 32};
    next += 16;
    EXPECT_TRUE(Record(line));
    after[reinterpret_cast<uintptr_t>(line.block)] = line;
    EXPECT_TRUE(Erase(record.block));
  });
  EXPECT_THAT(lines, ElementsAreArray(Lines(model)));
  EXPECT_TRUE(IsConsistent());
  EXPECT_THAT(Report(), ElementsAreArray(Lines(after)));
}

TEST_F(AllocationMapTest, WithoutMemoryTheReportMergesTheShardsInPlaceAndFreezesThem) {
  const Model model = FillEveryShard([this](const Line& line) { return Record(line); });
  ASSERT_EQ(model.size(), 50000u);
  const std::vector<Line> expected = Lines(model);
  refuseTables.store(true);
  const long before = allocations.load();
  const std::vector<Line> lines = Report();
  EXPECT_EQ(allocations.load(), before + 1) << "the report took memory beyond its lines";
  EXPECT_THAT(lines, ElementsAreArray(expected));
  refuseTables.store(false);
  for (const Line& line : expected) {
    Kavro::AllocationShard& shard = map.ShardOf(line.block);
    AllocationMap::ShardGuard guard(map, shard);
    ASSERT_TRUE(shard.Frozen());
    EXPECT_TRUE(shard.HoldsFrozen(line.block));
    EXPECT_FALSE(shard.HoldsFrozen(static_cast<char*>(line.block) + 1));
  }
  {
    // A frozen shard takes no record and erases none, even with memory again.
    Kavro::AllocationShard& shard = map.ShardOf(expected.front().block);
    AllocationMap::ShardGuard guard(map, shard);
    EXPECT_FALSE(shard.Record({9, Address(0x40000008u), 16}));
    EXPECT_FALSE(shard.Erase(expected.front().block, [] { ADD_FAILURE() << "released"; }));
    EXPECT_TRUE(shard.HoldsFrozen(expected.front().block));
  }
  {
    Kavro::AllocationShard& empty = map.ShardOf(nullptr);
    AllocationMap::ShardGuard guard(map, empty);
    EXPECT_TRUE(empty.Frozen());
  }
  // The records stay, and a later report, with memory, reads them again.
  EXPECT_EQ(Count(), expected.size());
  EXPECT_TRUE(IsConsistent());
  EXPECT_THAT(Report(), ElementsAreArray(expected));
}

TEST_F(AllocationMapTest, WithoutMemoryOnlyARecordNeedingALargerTableIsRefused) {
  ASSERT_TRUE(Record(InOneRegion(0), 1));
  ASSERT_NE(&map.ShardOf(Address(0x50000000u)), &map.ShardOf(InOneRegion(0)));
  refuseTables.store(true);
  EXPECT_FALSE(Record(InOneRegion(1), 2));     // a second record outgrows the 1-slot table
  EXPECT_FALSE(Record(Address(0x50000000u)));  // a first record in an empty shard
  EXPECT_TRUE(Record(InOneRegion(0), 3));      // a replacement needs no room
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(IsConsistent());
  EXPECT_THAT(Report(), ElementsAreArray(std::vector<Line>{{3, InOneRegion(0), 16}}));
}

TEST_F(AllocationMapTest, WithoutMemoryErasuresStillSucceedAndTheLargerTableStays) {
  constexpr uintptr_t kRecords = 1000;
  for (uintptr_t k = 0; k < kRecords; ++k) ASSERT_TRUE(Record(InOneRegion(k)));
  refuseTables.store(true);
  // Costing more than 40 bytes a record would shrink the table; without memory it stays.
  for (uintptr_t k = 10; k < kRecords; ++k) ASSERT_TRUE(Erase(InOneRegion(k)));
  EXPECT_EQ(Count(), 10u);
  EXPECT_TRUE(IsConsistent());
  refuseTables.store(false);
  std::vector<Line> expected;
  for (uintptr_t k = 0; k < 10; ++k) expected.push_back({1, InOneRegion(k), 16});
  EXPECT_THAT(Report(), ElementsAreArray(expected));
}

}  // namespace
}  // namespace kavro_test

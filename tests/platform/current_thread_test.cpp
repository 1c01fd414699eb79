// The thread token that the shard lock records as its owner: never 0, the same for a
// thread on every call, and different for every thread alive at the same time.
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform.h"

namespace {

TEST(CurrentThreadToken, NamesEachLiveThreadByAValueOfItsOwn) {
  constexpr int kThreads = 16;
  std::vector<uintptr_t> tokens(kThreads);
  std::vector<char> steady(kThreads);  // not vector<bool>: each thread writes its own
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      tokens[t] = KavroCurrentThreadToken();
      // Every thread stays alive until all have read theirs, so no token is reused.
      started.fetch_add(1);
      while (started.load() < kThreads) std::this_thread::yield();
      steady[t] = KavroCurrentThreadToken() == tokens[t] ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::set<uintptr_t> distinct(tokens.begin(), tokens.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads});
  EXPECT_EQ(distinct.count(0), 0u);
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(steady[t]) << "thread " << t;
  EXPECT_EQ(distinct.count(KavroCurrentThreadToken()), 0u) << "the main thread's is its own too";
}

}  // namespace

/*
 * Polls a condition every 10 ms and ends the process once the deadline has passed; the condition
 * is tested before the clock, so one that already holds returns at once.
 */
#include "support/watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kavro_test {

void AwaitOrExit(const std::function<bool()>& done, int seconds,
                 const std::function<std::string()>& progress) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "FAILED: no progress after %d s: %s\n", seconds, progress().c_str());
      std::fflush(stderr);
      // _Exit runs no destructors or exit handlers, which could wait on the stuck threads.
      std::_Exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kavro_test

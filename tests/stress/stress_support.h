// What the stress tests share: their scale, a start line for racing threads, and the
// parsing of log file lines.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kavro_test {

// `full` scaled by the environment variable KAVRO_STRESS_PERCENT (100 when unset), at
// least 1: the sanitizer and valgrind runs take a share of the full counts.
int64_t StressCount(int64_t full);

// Holds threads until all of them have arrived, so that they start at once.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void Arrive() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

// A log file line: "<number>\t<hh:mm:ss>\t[P<process>]" and the message text.
struct LogLine {
  int32_t number;
  std::string message;  // from "[T" on, with its line end
};

// The lines of a log file; a line that does not have that form fails the test.
std::vector<LogLine> ParseLogLines(const std::string& text);

// How many entries of a journal start with `prefix`.
int64_t CountEntries(const std::vector<std::string>& journal, const std::string& prefix);

}  // namespace kavro_test

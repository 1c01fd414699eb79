/*
 * Scales the stress tests' repeat counts from the environment and turns the log files and journals
 * they produce into values to compare. The log parser cuts the text into lines, has the columns
 * before each message checked, and keeps the number and the message. A malformed line fails the
 * running test but is skipped, so the remaining lines are still returned.
 */
#include "stress_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kavro_test {

int64_t StressCount(int64_t full) {
  const char* percent = std::getenv("KAVRO_STRESS_PERCENT");
  const int64_t share = percent != nullptr ? std::atoll(percent) : 100;
  // Multiplying first keeps small shares: 100 at 25 percent gives 25, while 25 / 100 alone would
  // be 0. Text that is no number reads as 0 and gives 1.
  return std::max<int64_t>(1, full * share / 100);
}

namespace {

bool IsDigits(const std::string& text, size_t at, size_t count) {
  if (at + count > text.size() || count == 0) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The message's offset in a line "<number>\t<hh:mm:ss>\t[P<process>][T...", or npos.
size_t MessageOffset(const std::string& line) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos || !IsDigits(line, 0, tab)) return std::string::npos;
  // In "1\t12:34:56\t[P42][T7]" the time starts at 2, the process digits at 13, and the result is
  // 16. Each IsDigits call also proves the line long enough for the compare after it, which would
  // throw past the end.
  const size_t time = tab + 1;
  if (!IsDigits(line, time, 2) || line.compare(time + 2, 1, ":") != 0 ||
      !IsDigits(line, time + 3, 2) || line.compare(time + 5, 1, ":") != 0 ||
      !IsDigits(line, time + 6, 2) || line.compare(time + 8, 3, "\t[P") != 0) {
    return std::string::npos;
  }
  const size_t close = line.find(']', time + 11);
  if (close == std::string::npos || !IsDigits(line, time + 11, close - time - 11) ||
      line.compare(close + 1, 2, "[T") != 0) {
    return std::string::npos;
  }
  return close + 1;
}

}  // namespace

std::vector<LogLine> ParseLogLines(const std::string& text) {
  std::vector<LogLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    start = end;
    const size_t message = MessageOffset(line);
    EXPECT_NE(message, std::string::npos) << "not a log file line: " << line;
    if (message == std::string::npos) continue;
    lines.push_back({std::atoi(line.c_str()), line.substr(message)});
  }
  return lines;
}

int64_t CountEntries(const std::vector<std::string>& journal, const std::string& prefix) {
  return std::count_if(journal.begin(), journal.end(), [&prefix](const std::string& entry) {
    return entry.compare(0, prefix.size(), prefix) == 0;
  });
}

}  // namespace kavro_test

// The progress line: nothing for an input read within a second, a line on standard
// error once reading takes longer, and only when standard error is a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "input_reader.h"

namespace hoardex_leaks {
namespace {

constexpr uint64_t kMiB = 1 << 20;

TEST(ProgressLineTest, ShownOnlyAfterASecond) {
  std::ostringstream err;
  ProgressLine progress(err, true, "app.log", 400 * kMiB);
  progress.Update(100 * kMiB);
  EXPECT_EQ(err.str(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  progress.Update(200 * kMiB);
  EXPECT_EQ(err.str(), "\rhoardex-leaks: reading app.log: 200 MiB of 400 MiB (50%)");
  progress.Update(300 * kMiB);  // within a quarter second of the last: not shown
  progress.Finish();
  EXPECT_EQ(err.str(),
            "\rhoardex-leaks: reading app.log: 200 MiB of 400 MiB (50%)"
            "\rhoardex-leaks: reading app.log: 300 MiB of 400 MiB (75%)\n");
}

TEST(ProgressLineTest, NeverShownWhenNotATerminal) {
  std::ostringstream err;
  ProgressLine progress(err, false, "-", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  progress.Update(5 * kMiB);
  progress.Finish();
  EXPECT_EQ(err.str(), "");
}

TEST(ProgressLineTest, StandardInputHasNoSize) {
  std::ostringstream err;
  ProgressLine progress(err, true, "-", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  progress.Update(5 * kMiB);
  progress.Finish();
  EXPECT_EQ(err.str(), "\rhoardex-leaks: reading -: 5 MiB\rhoardex-leaks: reading -: 5 MiB\n");
}

// The name as the text output shows file names: a control sequence in it is escaped.
TEST(ProgressLineTest, NameIsEscaped) {
  std::ostringstream err;
  ProgressLine progress(err, true, "app\x1b[2J.log", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  progress.Update(5 * kMiB);
  EXPECT_EQ(err.str(), "\rhoardex-leaks: reading app\\x1B[2J.log: 5 MiB");
}

}  // namespace
}  // namespace hoardex_leaks

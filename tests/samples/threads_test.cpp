// Any host thread may query, bind, notice and rotate at the same time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "samples/sample_factory_fixture.h"
#include "support/debug_capture.h"

namespace kavro_test {
namespace {

using SampleFactoryThreads = SampleFactoryTest;

// Eight threads query, bind, register an instance and write lines through the shared log record,
// rotating the file as it fills. Each thread stores what it got in its own ThreadResult, so the
// test needs no lock for the results and reads them only after all threads are joined. The lines
// of all log files are then counted and compared with the expected counts, which shows a lost,
// doubled or torn line alike.
constexpr int kThreads = 8;
constexpr int kLinesEach = 100;
constexpr uint32_t kSizeLimit = 2048;
// The first two paths differ only in case and must give the same client; thread 1 is compared with
// thread 0, and thread 5 with thread 4.
const char* const kPaths[] = {"conf\\a.ini", "CONF\\A.INI", "conf\\b.ini", "conf\\c.ini"};

struct ThreadResult {
  Kavro::IKavroComponentFactory* client = nullptr;
  Kavro::LogFileRecord* record = nullptr;
  HelperWords words;
};

// Writes as a log helper does: under the log lock, a fresh file first when the line
// would take the file past its limit.
void WriteLine(Kavro::IKavroComponentFactory* factory, Kavro::LogFileRecord* record,
               const std::string& line) {
  EnterCriticalSection(record->lock);
  const DWORD size = SetFilePointer(record->file, 0, nullptr, FILE_END);
  // The size check, the rotation and the write stay under one hold of the lock, or another thread
  // could fill the file in between. At 2045 bytes a line of 6 would reach 2051, past 2048, so a
  // fresh file comes first; at 2042 it still fits exactly. The handle is read from the record
  // again for the write, since the rotation may have changed it.
  if (size + line.size() > record->sizeLimit) factory->RotateLogFile();
  DWORD written = 0;
  WriteFile(record->file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  LeaveCriticalSection(record->lock);
}

TEST_F(SampleFactoryThreads, EveryThreadGetsTheSameClientsAndRecordAndNoLineIsLost) {
  Configure(
      "[Quorvel]\nDebugOutput=1\nFileOutput=1\nLogFile=threads.log\nKeepLogFiles=1000\n"
      "LogSizeLimit=" +
      std::to_string(kSizeLimit) + "\n");
  DebugCapture capture;
  // Made at full size before any thread starts: the threads keep references into it, and the
  // atomics in ThreadResult cannot be moved.
  std::vector<ThreadResult> results(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([this, index, &results] {
      ThreadResult& result = results[index];
      result.client = factory_->QueryComponent(361, kPaths[index % 4]);
      result.record = Bind(result.words);
      if (result.client == nullptr || result.record == nullptr) return;
      result.client->RegisterInstance(static_cast<uint32_t>(index), nullptr);
      for (int line = 0; line < kLinesEach; ++line) {
        WriteLine(result.client, result.record,
                  "T" + std::to_string(index) + " L" + std::to_string(line) + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::map<std::string, int> expected;
  for (int index = 0; index < kThreads; ++index) {
    const ThreadResult& result = results[index];
    ASSERT_NE(result.client, nullptr);
    EXPECT_EQ(result.client, results[index % 4 == 1 ? index - 1 : index].client);
    EXPECT_EQ(factory_->IsHeldInstance(result.client), 1);
    EXPECT_EQ(result.record, results[0].record);
    EXPECT_EQ(result.words.debugOutput.load(), 1);
    EXPECT_EQ(result.words.fileOutput.load(), 1);
    const std::string notice = "Quorvel: registered component " + std::to_string(index) + " at " +
                               NoticeAddress(nullptr) + "\n";
    ++expected[notice];
    for (int line = 0; line < kLinesEach; ++line) {
      ++expected["T" + std::to_string(index) + " L" + std::to_string(line) + "\n"];
    }
  }
  EXPECT_NE(results[0].client, results[2].client);
  // Only the registrations reach the debugger output, one for each thread; the lines written
  // through the record do not.
  EXPECT_EQ(capture.Texts().size(), static_cast<size_t>(kThreads));

  // Every line, whole and once, in the current file or one of the numbered ones.
  std::map<std::string, int> found;
  int rotated = 0;
  // The number of rotations is not fixed, so the numbered files are walked until the first missing
  // one.
  for (int number = 0;; ++number) {
    const std::string name =
        number == 0 ? "threads.log" : "threads." + std::to_string(number) + ".log";
    const std::string path = Made(name);
    if (number > 0 && !FileExists(path)) break;
    rotated = number;
    const std::string text = ReadTextFile(path);
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      // A line cut off at the end of a file has no newline and fails here.
      ASSERT_NE(end, std::string::npos) << name;
      ++found[text.substr(start, end + 1 - start)];
      start = end + 1;
    }
  }
  // The threads' lines alone take 8 * (10 * 6 + 90 * 7) = 5520 bytes, too many for two files of
  // 2048, so at least two rotations must have happened.
  EXPECT_GE(rotated, 2);
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace kavro_test

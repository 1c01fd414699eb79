#include "fault_scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "context/debug_message.h"
#include "critical_section.h"
#include "kavro/hoardex.h"
#include "platform.h"
#include "support/debug_capture.h"
#include "support/factory_double_first.h"
#include "support/files.h"
#include "support/framework_exports.h"
#include "support/loaded_module.h"
#include "support/quorvel_double_client.h"
#include "unique_handle.h"

namespace kavro_test {

using ::testing::ElementsAreArray;
using ::testing::SizeIs;

namespace {
constexpr char kAnyDigit = '\x01';
}  // namespace

std::string MessageText(const std::string& text) {
  return MessageText(GetCurrentThreadId(), kAllocatorModuleId, text);
}

std::string LinePattern(int32_t number, const std::string& message) {
  const std::string field(2, kAnyDigit);
  const std::string line = std::to_string(number) + "\t" + field + ":" + field + ":" + field +
                           "\t[P" + std::to_string(static_cast<int>(GetCurrentProcessId())) + "]" +
                           message;
  return line.substr(0, 1023);
}

bool MatchesPattern(const std::string& actual, const std::string& pattern) {
  if (actual.size() != pattern.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    const bool matches =
        pattern[i] == kAnyDigit ? actual[i] >= '0' && actual[i] <= '9' : actual[i] == pattern[i];
    if (!matches) return false;
  }
  return true;
}

bool FinishesOnAnotherThread(const std::function<void()>& work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([work, done] {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

namespace {

constexpr int kBlocks = 6;
constexpr int kFreed[] = {1, 4};
constexpr uint32_t kCreatorId = 0x11;
constexpr uint32_t kLogLimit = 1 << 20;

// The steps, in order: the creation, one per block requested, one per block freed, the
// foreign pointer, the release.
constexpr int kCreateStep = 0;

uint32_t BlockCreator(int index) { return 0x100u + static_cast<uint32_t>(index); }
uint32_t BlockSize(int index) { return 16u * static_cast<uint32_t>(index + 1); }

class Session {
 public:
  explicit Session(ScratchDirectory& scratch)
      : logPath_(scratch.PathOf("log.txt")),
        logFile_(CreateFileA(logPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    modules_.factory.SetLogBinding(1, 1, 1, logLock_.Native(), logFile_.Get(), kLogLimit);
  }
  ~Session() {
    logFile_.Reset();
    DeleteFileA(logPath_.c_str());
  }

  ScenarioCounts Run(const Fault& fault, const ScenarioCounts* baseline);

 private:
  Kavro::IHoardex* Create() {
    return static_cast<Kavro::IHoardex*>(
        modules_.exports.CreateComponent(Kavro::kHoardexComponentId, kCreatorId));
  }
  // A message the allocator logs: to the debugger output and to the log file.
  void ExpectLogged(const std::string& message) {
    logged_.push_back({message, debug_.size()});
    debug_.push_back(message);
  }
  void EndStep() { counts_.allocationsByStepEnd.push_back(kavro_test::AllocationsSeen()); }
  // Whether the failing allocation came since `seenBefore` was counted. Which step it
  // falls in is counted in this run: the number of allocations a step makes depends on
  // where the free store puts the blocks (a block in a region of its own takes a new
  // table), so another run's counts cannot tell.
  bool FailedSince(int64_t seenBefore) const {
    return failAllocation_ > 0 && seenBefore < failAllocation_ &&
           kavro_test::AllocationsSeen() >= failAllocation_;
  }
  void CheckLogFile(const Fault& fault, const ScenarioCounts* baseline);

  const std::string logPath_;
  Kavro::FileHandle logFile_;
  Kavro::CriticalSection logLock_;
  FactoryDoubleFirst modules_{KAVRO_HOARDEX_MODULE, FactoryDoubleFirst::Handover::kHandOver};
  ScenarioCounts counts_;
  int64_t failAllocation_ = 0;
  // The debugger output expected, and the messages logged with their place in it.
  struct Logged {
    std::string message;
    size_t debugIndex;
  };
  std::vector<std::string> debug_;
  std::vector<Logged> logged_;
};

ScenarioCounts Session::Run(const Fault& fault, const ScenarioCounts* baseline) {
  failAllocation_ = fault.failAllocation;
  kavro_test::Arm({modules_.module.handle()}, fault.failAllocation, fault.failFileOperation,
                  fault.writeFault);

  Kavro::IHoardex* allocator = Create();
  if (FailedSince(0)) {
    // The creator runs first, then the shell records what it gave: the step's last
    // allocation is the registry record, any earlier one the creator's.
    const bool record = fault.failAllocation == baseline->allocationsByStepEnd[kCreateStep];
    EXPECT_EQ(allocator, nullptr);
    debug_.push_back(record ? "Kavro[Error]: No memory to record the component.\n"
                            : "Kavro[Error]:CreateComponent method return NULL.\n");
    debug_.push_back("Kavro[Error]: ComponentID=3 CreatorID=17");
    allocator = Create();
  }
  EndStep();
  EXPECT_NE(allocator, nullptr) << "the module does not serve after the fault";
  if (allocator == nullptr) {
    kavro_test::Disarm();
    return counts_;
  }

  std::vector<void*> blocks(kBlocks, nullptr);
  for (int i = 0; i < kBlocks; ++i) {
    const int64_t seenBefore = kavro_test::AllocationsSeen();
    blocks[i] = allocator->Alloc(BlockCreator(i), BlockSize(i));
    if (FailedSince(seenBefore)) {
      EXPECT_EQ(blocks[i], nullptr) << "block " << i;
      ExpectLogged(MessageText("Memory alloc fail!"));
    } else {
      EXPECT_NE(blocks[i], nullptr) << "block " << i;
    }
    EndStep();
  }
  for (int i : kFreed) {
    EXPECT_EQ(allocator->Free(blocks[i]), 1) << "block " << i;
    EndStep();
  }
  int foreign = 0;
  EXPECT_EQ(allocator->Free(&foreign), 0);
  ExpectLogged(MessageText(ForeignFreeText(&foreign)));
  EndStep();

  // Released from another thread, which needs every lock the session took: the
  // allocator's for the report, the log lock for its lines, the module lock for the
  // registry.
  DWORD releasingThread = 0;
  EXPECT_TRUE(FinishesOnAnotherThread([allocator, &releasingThread] {
    releasingThread = GetCurrentThreadId();
    allocator->Release(1);
  })) << "a lock is left held";
  EndStep();
  kavro_test::Disarm();
  counts_.fileOperations = kavro_test::FileOperationsSeen();
  counts_.fileOperationKinds = kavro_test::FileOperationKinds();

  // No block accepted is lost: the leak report lists exactly those not freed.
  std::vector<int> kept;
  for (int i = 0; i < kBlocks; ++i) {
    const bool freed = std::find(std::begin(kFreed), std::end(kFreed), i) != std::end(kFreed);
    if (blocks[i] != nullptr && !freed) kept.push_back(i);
  }
  std::sort(kept.begin(), kept.end(), [&blocks](int a, int b) {
    return reinterpret_cast<uintptr_t>(blocks[a]) < reinterpret_cast<uintptr_t>(blocks[b]);
  });
  std::vector<std::string> records;
  for (int i : kept) {
    records.push_back(MessageText(releasingThread, kAllocatorModuleId,
                                  RecordText(BlockCreator(i), BlockSize(i), blocks[i])));
  }
  for (const std::string& message : LeakReport(releasingThread, records)) ExpectLogged(message);

  CheckLogFile(fault, baseline);
  EXPECT_THAT(modules_.capture.Texts(), ElementsAreArray(debug_));
  std::vector<std::string> registrations;
  std::vector<std::string> idleNotices;
  for (const std::string& entry : modules_.factory.Journal()) {
    if (entry.rfind("client.RegisterInstance", 0) == 0) registrations.push_back(entry);
    if (entry.rfind("client.OnModuleIdle", 0) == 0) idleNotices.push_back(entry);
  }
  EXPECT_THAT(registrations, SizeIs(1));
  EXPECT_THAT(idleNotices, SizeIs(1));
  for (int i : kept) delete[] static_cast<unsigned char*>(blocks[i]);
  return counts_;
}

// The log file holds one line for each message logged, numbered from 0, except where a
// file operation failed: a failed seek drops its line, which takes no number (and is
// reported), a failed write drops it after it took its number, a short write keeps the
// part written.
void Session::CheckLogFile(const Fault& fault, const ScenarioCounts* baseline) {
  int64_t failedLine = -1;
  bool seekFailed = false;
  if (fault.failFileOperation > 0 && baseline != nullptr) {
    failedLine = (fault.failFileOperation - 1) / 2;
    seekFailed = baseline->fileOperationKinds[fault.failFileOperation - 1] == 's';
  }
  std::string pattern;
  int32_t number = 0;
  for (size_t i = 0; i < logged_.size(); ++i) {
    if (static_cast<int64_t>(i) == failedLine && seekFailed) continue;
    std::string line = LinePattern(number++, logged_[i].message);
    if (static_cast<int64_t>(i) == failedLine) {
      line = fault.writeFault == kavro_test::WriteFault::kShort ? line.substr(0, line.size() / 2)
                                                                : std::string();
    }
    pattern += line;
  }
  if (seekFailed) {
    debug_.insert(debug_.begin() + static_cast<std::ptrdiff_t>(logged_[failedLine].debugIndex) + 1,
                  "Set log file pointer at end fail , error id = 25 !\n");
  }
  const std::string text = ReadTextFile(logPath_);
  EXPECT_TRUE(MatchesPattern(text, pattern)) << "log file:\n" << text << "expected:\n" << pattern;
}

}  // namespace

ScenarioCounts RunScenario(const Fault& fault, const ScenarioCounts* baseline) {
  ScratchDirectory scratch("fault-scenario");
  Session session(scratch);
  return session.Run(fault, baseline);
}

}  // namespace kavro_test

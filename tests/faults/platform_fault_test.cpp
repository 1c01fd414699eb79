// Every allocation that the POSIX platform layer makes for the module fails in turn,
// each in a session of its own: the module finds its factory module through a
// configuration file and its log file rotates at every line, so that the profile
// reader and the module calls are all reached. A failing platform call must fail as the
// Windows call would, with a result, never with an exception: the module then reports
// only what such a failure reports, keeps serving, keeps every block it accepted and
// leaves no lock held.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "context/debug_message.h"
#include "critical_section.h"
#include "fault_scenario.h"
#include "kavro/hoardex.h"
#include "posix/extensions.h"
#include "support/debug_capture.h"
#include "support/expected_texts.h"
#include "support/factory_double_first.h"
#include "support/files.h"
#include "support/framework_exports.h"
#include "support/loaded_module.h"
#include "support/quorvel_double_client.h"
#include "unique_handle.h"

namespace kavro_test {
namespace {

using ::testing::AnyOfArray;
using ::testing::Each;

// What the factory access reports when a platform call it relies on fails.
const std::vector<std::string> kFailureTexts = {
    "[Kavro_Error] Load Quorvel.dll Fail.\n",
    "[Kavro_Error] Can't find CreateComponent().\n",
    "[Kavro_Error] Create ComponentFactory in Quorvel.dll Fail\n",
    "Can't find CreateComponent() in Quorvel.dll or Quorvel.dll is missed\n",
};

// Runs the session with the failAt-th platform allocation failing (0: none) and
// returns how many the platform layer made for the module.
int64_t RunSession(int64_t failAt) {
  ScratchDirectory scratch("platform-faults");
  const std::string config = scratch.Write(
      "app.ini", "[361]\nDLL=" + JoinPath(ExecutableDirectory(), "Quorvel.dll") + "\n");
  const std::string logPath = scratch.PathOf("log.txt");
  Kavro::FileHandle logFile(CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  Kavro::CriticalSection logLock;
  int64_t seen = 0;
  {
    const FactoryDoubleFirst modules(KAVRO_HOARDEX_MODULE,
                                     FactoryDoubleFirst::Handover::kLeaveToLocate);
    const QuorvelDouble& factory = modules.factory;
    const FrameworkExports& exports = modules.exports;
    // A limit of one byte: every line asks for the next file, which is the same one.
    factory.SetLogBinding(1, 1, 1, logLock.Native(), logFile.Get(), 1);
    for (int i = 0; i < 16; ++i) factory.QueueRotation(logFile.Get());
    exports.SetDLLRegistry(config.c_str());
    const HMODULE platform = KavroModuleOfAddress(reinterpret_cast<const void*>(&LoadLibraryA));
    kavro_test::Arm({platform}, failAt, 0, kavro_test::WriteFault::kFails);

    auto* allocator =
        static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 1));
    EXPECT_NE(allocator, nullptr);
    if (allocator == nullptr) {
      kavro_test::Disarm();
      return 0;
    }
    void* blocks[3];
    for (void*& block : blocks) {
      block = allocator->Alloc(2, 24);
      EXPECT_NE(block, nullptr);
    }
    EXPECT_EQ(allocator->Free(blocks[0]), 1);
    int foreign = 0;
    EXPECT_EQ(allocator->Free(&foreign), 0);
    DWORD releasingThread = 0;
    EXPECT_TRUE(FinishesOnAnotherThread([allocator, &releasingThread] {
      releasingThread = GetCurrentThreadId();
      allocator->Release(1);
    })) << "a lock is left held";
    kavro_test::Disarm();
    seen = kavro_test::AllocationsSeen();

    // The allocator's messages are all there, or none when its log helper could not be
    // bound; besides them only the factory access's failure reports.
    std::vector<std::string> messages;
    std::vector<std::string> others;
    for (const std::string& text : modules.capture.Texts()) {
      (text.rfind("[T", 0) == 0 ? messages : others).push_back(text);
    }
    EXPECT_THAT(others, Each(AnyOfArray(kFailureTexts)));
    std::sort(blocks + 1, blocks + 3);
    std::vector<std::string> expected = LeakReport(
        releasingThread,
        {MessageText(releasingThread, kAllocatorModuleId, RecordText(2, 24, blocks[1])),
         MessageText(releasingThread, kAllocatorModuleId, RecordText(2, 24, blocks[2]))});
    expected.insert(expected.begin(), MessageText(ForeignFreeText(&foreign)));
    if (!messages.empty()) {
      EXPECT_EQ(messages, expected);
      std::string pattern;
      for (size_t i = 0; i < expected.size(); ++i) {
        pattern += LinePattern(static_cast<int32_t>(i), expected[i]);
      }
      const std::string text = ReadTextFile(logPath);
      EXPECT_TRUE(MatchesPattern(text, pattern)) << "log file:\n" << text;
    }
    delete[] static_cast<unsigned char*>(blocks[1]);
    delete[] static_cast<unsigned char*>(blocks[2]);
  }
  logFile.Reset();
  DeleteFileA(logPath.c_str());
  return seen;
}

TEST(PlatformFaultTest, EveryAllocationOfThePlatformLayerForTheModuleFailsInTurn) {
  const int64_t allocations = RunSession(0);
  ASSERT_GT(allocations, 0);
  for (int64_t failAt = 1; failAt <= allocations; ++failAt) {
    SCOPED_TRACE("platform allocation " + std::to_string(failAt));
    RunSession(failAt);
  }
  std::printf("platform allocation faults injected and survived: %lld\n",
              static_cast<long long>(allocations));
}

}  // namespace
}  // namespace kavro_test

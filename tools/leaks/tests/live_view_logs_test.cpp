// The tool on the integrity and live view lines that the module itself wrote: a
// checkpoint report, a statistics table, a damaged guard and a block freed twice.
#include <gtest/gtest.h>

#include <string>

#include "kavro/hoardex_diagnostics.h"
#include "module_log_fixture.h"
#include "support/environment.h"

namespace kavro_test {
namespace {

// Each test has WriteLog drive a real allocator on the test's own thread, so that its reports land
// in app.log, then runs the tool on that file and checks its exit status and output. The first
// test takes an undamaged run and compares the whole text. The second adds an overrun and a double
// free, and looks for their traces in the text, JSON and HTML outputs of the same log. The log has
// to be complete before RunTool reads it, so WriteLog releases the allocator before it returns.
const char kFileOnly[] = "DebugOutput=0\r\nFileOutput=1\r\n";

class LiveViewLogTest : public ModuleLogTest {
 protected:
  // Runs the allocator with `options` through one of each: a checkpoint report of one
  // block, a statistics table, and, with `damage`, an overrun found at Free and a
  // second free of a quarantined block. Nothing is left for a leak report.
  void WriteLog(const char* options, bool damage) {
    // Set before the allocator is created and kept in scope until after Release, so that the
    // options hold for its whole run.
    ScopedEnvironment settings("HOARDEX_OPTIONS", options);
    Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
    // A failed ASSERT leaves WriteLog only; the calling test goes on and runs the tool on whatever
    // log there is.
    ASSERT_NE(allocator, nullptr);
    Kavro::IHoardexDiagnostics* diagnostics =
        hoardex.Export<Kavro::GetHoardexDiagnosticsFn>("GetHoardexDiagnostics")();
    ASSERT_NE(diagnostics, nullptr);
    // The mark is taken before the allocation, so the block counts as made since the mark.
    const uint32_t mark = diagnostics->Checkpoint();
    auto* block = static_cast<unsigned char*>(allocator->Alloc(0x1001, 24));
    // Both reports are made while this one block is live and before any damage, so their figures
    // are the same with and without `damage`.
    EXPECT_EQ(diagnostics->ReportSince(mark), 1);
    EXPECT_EQ(diagnostics->ReportStatistics(), 1);
    // Index 24 is the first byte behind a 24-byte block. It lies in the guard only when the
    // options ask for guards, so `damage` needs them.
    if (damage) block[24] = 0;
    allocator->Free(block);
    if (damage) {
      void* twice = allocator->Alloc(0x2002, 16);
      allocator->Free(twice);
      allocator->Free(twice);
    }
    allocator->Release(1);
  }
};

TEST_F(LiveViewLogTest, CheckpointReportsAndStatisticsAreShownAndLeakNothing) {
  WriteLog("numbers=1", false);
  const std::string log = scratch.PathOf("app.log");
  const ToolRun run = RunTool({log});
  EXPECT_EQ(run.status, 0) << run.out;
  // The thread tags and the log's path are the only parts that vary from run to run, so they are
  // built in and everything else is compared to the letter.
  EXPECT_EQ(run.out, "Verdict: pass: no leak report\n\nCheckpoint report 1 of 1 since mark 1: " +
                         ThisThread() + "; " + log +
                         " line 2\n"
                         "  Creator     Blocks  Bytes  Smallest  Largest\n"
                         "  0x00001001       1     24        24       24\n"
                         "  Total            1     24        24       24\n"
                         "\n"
                         "Statistics 1 of 1: " +
                         ThisThread() + "; " + log +
                         " line 7\n"
                         "  Creator     Blocks  Bytes\n"
                         "  0x00001001       1     24\n"
                         "\n"
                         "Input: 11 lines\n"
                         "Summary: no leak report; no refused free; 1 checkpoint report; 1 "
                         "statistics table\n");
}

TEST_F(LiveViewLogTest, DamagedBlocksFailTheRunInEveryOutput) {
  WriteLog("guards=8:quarantine=4096:stats=1", true);
  const std::string log = scratch.PathOf("app.log");
  // As wide as the cells make it: the integrity table holds the log's path.
  const ToolRun run = RunTool({"--width", "0", log});
  EXPECT_EQ(run.status, 1) << run.out;
  // rfind from position 0 asks whether the output starts with this text. The newline in it shows
  // that the verdict line names the damaged block alone, not the double free.
  EXPECT_EQ(run.out.rfind("Verdict: FAIL: 1 damaged block\n", 0), 0u) << run.out;
  // The table was written before block 0x00002002 existed and before the second free, hence a
  // single creator row and 0 refused frees, although the summary below counts 1.
  EXPECT_NE(run.out.find("  Creator     Blocks  Bytes  Peak bytes  Allocations  Allocated bytes"
                         "  Refused frees\n"
                         "  0x00001001       1     24          24            1               24"
                         "              0\n"
                         "  Refused frees of unknown blocks: 0\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Heap integrity: 1 damaged block, 1 block freed twice\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  damaged guard  0x00001001"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  freed twice    0x00002002"), std::string::npos) << run.out;
  // The second free of one block is counted twice over: as a refused free and as a block freed
  // twice.
  EXPECT_NE(run.out.find("Summary: no leak report; 1 refused free; 1 checkpoint report; 1 "
                         "statistics table; 1 damaged block; 1 block freed twice\n"),
            std::string::npos)
      << run.out;

  const ToolRun json = RunTool({"--json", log});
  EXPECT_EQ(json.status, 1);
  for (const char* field : {"\"checkpoint_reports\": [", "\"mark\": 1", "\"statistics_tables\": [",
                            "\"peak_bytes\": 24", "\"unknown_refused\": 0",
                            "\"integrity\": {\"damaged_blocks\": 1, \"freed_twice\": 1",
                            "\"kind\": \"damaged_guard\"", "\"side\": \"back\"", "\"changed\": 1",
                            "\"found\": \"Free\"", "\"kind\": \"freed_twice\""}) {
    // Each field is sought on its own, so neither the order nor the nesting of the JSON is
    // checked. Back and 1 changed byte come from the single write to block[24].
    EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;
  }
  const std::string page = scratch.PathOf("page.html");
  const ToolRun html = RunTool({"--html", page, log});
  EXPECT_EQ(html.status, 1);
  // With --html the page goes to the named file, so the checks read that file and not the tool's
  // output.
  const std::string text = scratch.Read("page.html");
  for (const char* part : {"<summary>Checkpoint report 1 since mark 1: ", "<summary>Statistics 1: ",
                           "<h2>Heap integrity: 1 damaged block, 1 block freed twice</h2>",
                           "<tr class=\"added\"><td>damaged guard</td>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace kavro_test

// The tool on logs that the module itself wrote, through the sample factory module:
// to a log file, a rotated set of them, or the debugger output.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "log/log_probe.h"
#include "module_log_fixture.h"
#include "support/debug_capture.h"
#include "support/files.h"
#include "support/framework_exports.h"
#include "support/occurrences.h"

namespace kavro_test {
namespace {

// Settings for a run that logs to a file alone. The last line ends in \r\n too, so the rotation
// tests can append LogSizeLimit and KeepLogFiles; without that ending the first key appended would
// run into FileOutput's value.
const char kFileOnly[] = "DebugOutput=0\r\nFileOutput=1\r\n";

// The smallest log that fails a run. Its six lines are the notice, a separator, the block count,
// the record, the closing separator and one line after the report; a second record would add one
// line.
TEST_F(ModuleLogTest, ReportOfOneRecord) {
  Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
  ASSERT_NE(allocator, nullptr);
  Leak(allocator, 0x1001, 48);
  // Release makes the allocator write its report, so it has to come after the leaks and before the
  // tool reads the log.
  allocator->Release(1);

  // Line 1 is the factory's notice of the registration, the report follows.
  const std::string log = scratch.PathOf("app.log");
  const ToolRun run = RunTool({log});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Verdict: FAIL: 1 leak report\n\nLeak report 1 of 1: " + ThisThread() + "; " +
                         log +
                         " line 2\n"
                         "  Creator     Blocks  Bytes  Smallest  Largest\n"
                         "  0x00001001       1     48        48       48\n"
                         "  Total            1     48        48       48\n"
                         "\n"
                         "Input: 6 lines\n"
                         "Summary: 1 leak report, 1 block, 48 bytes; no refused free\n");
  EXPECT_EQ(run.err, "");
}

// 60,000 blocks of 24 bytes, 15,000 each of 64 and 192 bytes, and 100 each of the sizes
// 1 to 100.
TEST_F(ModuleLogTest, ReportOfOneHundredThousandRecords) {
  Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
  ASSERT_NE(allocator, nullptr);
  // The expected table follows from these loops: 60,000 x 24 = 1,440,000 bytes; 15,000 x 64 +
  // 15,000 x 192 = 3,840,000; and 100 x (1 + 2 + ... + 100) = 100 x 5,050 = 505,000. Together that
  // is 5,785,000 bytes in 100,000 blocks.
  for (uint32_t i = 0; i < 60000; ++i) Leak(allocator, 0x1001, 24);
  for (uint32_t i = 0; i < 30000; ++i) Leak(allocator, 0x2002, i % 2 == 0 ? 64 : 192);
  for (uint32_t i = 0; i < 10000; ++i) Leak(allocator, 0xC0FFEE, i % 100 + 1);
  allocator->Release(1);

  const std::string log = scratch.PathOf("app.log");
  const ToolRun run = RunTool({log});
  EXPECT_EQ(run.status, 1);
  // Creators are listed by bytes, highest first, not by blocks: 0x2002 leads with half the blocks
  // of 0x1001. The columns widen with their longest number, so the spacing differs from that of
  // the one-record report.
  EXPECT_EQ(run.out, "Verdict: FAIL: 1 leak report\n\nLeak report 1 of 1: " + ThisThread() + "; " +
                         log +
                         " line 2\n"
                         "  Creator     Blocks    Bytes  Smallest  Largest\n"
                         "  0x00002002   30000  3840000        64      192\n"
                         "  0x00001001   60000  1440000        24       24\n"
                         "  0x00c0ffee   10000   505000         1      100\n"
                         "  Total       100000  5785000         1      192\n"
                         "\n"
                         "Input: 100005 lines\n"
                         "Summary: 1 leak report, 100000 blocks, 5785000 bytes; no refused free\n");
}

TEST_F(ModuleLogTest, RefusedFreesWithTheirAddresses) {
  Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
  ASSERT_NE(allocator, nullptr);
  void* once = allocator->Alloc(0x1001, 32);
  void* kept = allocator->Alloc(0x1001, 16);
  // The first free of `once` succeeds and the next two are refused. `kept` + 1 points inside a
  // live block and is refused too, while `kept` itself is then freed. That makes three refusals
  // and leaves nothing to leak.
  allocator->Free(once);
  allocator->Free(once);
  allocator->Free(once);
  allocator->Free(static_cast<char*>(kept) + 1);
  allocator->Free(kept);
  allocator->Release(1);

  // The table lists addresses in ascending order, and which block lies lower is up to the heap. So
  // the expected rows are worked out at run time: with `once` lower, it comes first with 2 times
  // and `kept` + 1 follows with 1; otherwise the rows swap together with their counts.
  const std::string first = RefusedAddress(once < kept ? once : static_cast<char*>(kept) + 1);
  const std::string second = RefusedAddress(once < kept ? static_cast<char*>(kept) + 1 : once);
  const std::string firstTimes = once < kept ? "2" : "1";
  const std::string secondTimes = once < kept ? "1" : "2";
  // The heading is padded to the width of whatever RefusedAddress gives: an address of 18
  // characters needs 11 spaces after the 7 characters of "Address".
  const std::string padding(first.size() - std::strlen("Address"), ' ');
  const ToolRun run = RunTool({scratch.PathOf("app.log")});
  EXPECT_EQ(run.status, 0) << "refused frees are no leaks";
  EXPECT_EQ(run.out, "Verdict: pass: no leak report\n\nRefused frees of process " +
                         std::to_string(static_cast<int32_t>(GetCurrentProcessId())) +
                         ", module 3: 3\n"
                         "  Address" +
                         padding +
                         "  Times\n"
                         "  " +
                         first + "      " + firstTimes +
                         "\n"
                         "  " +
                         second + "      " + secondTimes +
                         "\n"
                         "\n"
                         "Input: 5 lines\n"
                         "Summary: no leak report; 3 refused frees\n");
}

// Files of at most 4 KiB: a report of 600 records spans about a dozen of them.
TEST_F(ModuleLogTest, ReportCutByRotationsIsJoinedFromTheRotatedSet) {
  Kavro::IHoardex* allocator =
      StartAllocator(std::string(kFileOnly) + "LogSizeLimit=4096\r\nKeepLogFiles=100\r\n");
  ASSERT_NE(allocator, nullptr);
  // 400 x 32 = 12,800 bytes for 0xABC, and 100 x 8 + 100 x 4,000 = 400,800 for 0xDEF. A file left
  // out or read twice would change these sums.
  for (uint32_t i = 0; i < 400; ++i) Leak(allocator, 0xABC, 32);
  for (uint32_t i = 0; i < 200; ++i) Leak(allocator, 0xDEF, i < 100 ? 8 : 4000);
  allocator->Release(1);
  // Guards the test itself: if the log no longer rotated this far, the checks below could pass
  // with hardly a file to join.
  ASSERT_NE(scratch.Read("app.10.log"), "") << "the report spans fewer files than meant";

  const std::string base = scratch.PathOf("app.log");
  const ToolRun run = RunTool({"--rotated", base});
  EXPECT_EQ(run.status, 1);
  const std::string table =
      "  Creator     Blocks   Bytes  Smallest  Largest\n"
      "  0x00000def     200  400800         8     4000\n"
      "  0x00000abc     400   12800        32       32\n"
      "  Total          600  413600         8     4000\n";
  // rfind from position 0 tests for a prefix. The heading is compared up to "; " because the place
  // that follows depends on where the rotation cut the log.
  EXPECT_EQ(run.out.rfind(
                "Verdict: FAIL: 1 leak report\n\nLeak report 1 of 1: " + ThisThread() + "; ", 0),
            0u)
      << run.out;
  // The verdict writes "leak report" in lower case, so this search lands on the heading, and the
  // table begins on the next line. An INCOMPLETE line would stand between the two and break the
  // comparison.
  const size_t tableAt = run.out.find('\n', run.out.find("Leak report")) + 1;
  EXPECT_EQ(run.out.substr(tableAt, table.size()), table) << run.out;
  EXPECT_NE(run.out.find("Summary: 1 leak report, 600 blocks, 413600 bytes; no refused free\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("INCOMPLETE"), std::string::npos) << run.out;

  // The current file alone holds only the report's end.
  const ToolRun current = RunTool({base});
  EXPECT_EQ(current.status, 1);
  EXPECT_NE(current.out.find("  INCOMPLETE: no separator before the block count; no block "
                             "count line\n"),
            std::string::npos)
      << current.out;
}

// With two older files kept beside the current one, about 3 x 4,096 = 12,288 bytes remain, too few
// for 600 records. The opening separator and the count line are gone, so not even --rotated can
// make the report whole, and what is left still fails the run.
TEST_F(ModuleLogTest, ReportWhoseBeginningRotatedAwayIsIncomplete) {
  Kavro::IHoardex* allocator =
      StartAllocator(std::string(kFileOnly) + "LogSizeLimit=4096\r\nKeepLogFiles=2\r\n");
  ASSERT_NE(allocator, nullptr);
  for (uint32_t i = 0; i < 600; ++i) Leak(allocator, 0xABC, 32);
  allocator->Release(1);

  const ToolRun run = RunTool({"--rotated", scratch.PathOf("app.log")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  INCOMPLETE: no separator before the block count; no block count "
                         "line\n"),
            std::string::npos)
      << run.out;
}

// A second module of the process, the log test module, writes a report of its own
// (module id 12) to the same file, begun before the allocator's and ended after it.
TEST_F(ModuleLogTest, TwoModulesLoggingIntoOneFile) {
  Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
  ASSERT_NE(allocator, nullptr);
  kavro_test::LoadedModule other("LogTestModule.dll");
  const auto create = other.Export<LogProbe* (*)()>("ProbeCreateSecond");
  const auto log = other.Export<void (*)(LogProbe*, const char*, const char*)>("ProbeLogString");
  LogProbe* probe = create();
  ASSERT_NE(probe, nullptr);
  // The text goes in as an argument of "%s", so a percent sign in it would not be read as a
  // format. The calls below imitate the allocator's report line by line, in the wording the tool
  // looks for.
  const auto say = [&](const char* text) { log(probe, "%s", text); };

  say("=====================================================================");
  // The stated count of 2 has to match the two records said below, one before and one after the
  // allocator's whole report; otherwise this report would be incomplete.
  say("Detect memory leak, block count = 2");
  say("Creator:0x00000777 Size:1000 Location:0x10000000");
  Leak(allocator, 0x1001, 64);
  Leak(allocator, 0x2002, 128);
  allocator->Free(&probe);
  allocator->Release(1);
  say("Creator:0x00000777 Size:3000 Location:0x10001000");
  say("=====================================================================");
  other.Export<void (*)(LogProbe*)>("ProbeDestroy")(probe);

  const std::string path = scratch.PathOf("app.log");
  const ToolRun run = RunTool({path});
  EXPECT_EQ(run.status, 1);
  // Reports are numbered by their first line, 2 before 6, while the joint table goes by bytes:
  // 4,000, 128, 64. The summary adds both reports: 2 + 2 blocks and 4,000 + 192 = 4,192 bytes.
  EXPECT_EQ(run.out,
            "Verdict: FAIL: 2 leak reports\n"
            "\n"
            "All 2 leak reports together:\n"
            "  Module  Creator     Reports  Blocks  Bytes  Smallest  Largest\n"
            "  12      0x00000777        1       2   4000      1000     3000\n"
            "  3       0x00002002        1       1    128       128      128\n"
            "  3       0x00001001        1       1     64        64       64\n"
            "\n"
            "Leak report 1 of 2: " +
                ThisThread(12) + "; " + path +
                " line 2\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00000777       2   4000      1000     3000\n"
                "  Total            2   4000      1000     3000\n"
                "\n"
                "Leak report 2 of 2: " +
                ThisThread() + "; " + path +
                " line 6\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00002002       1    128       128      128\n"
                "  0x00001001       1     64        64       64\n"
                "  Total            2    192        64      128\n"
                "\n"
                "Refused frees of process " +
                std::to_string(static_cast<int32_t>(GetCurrentProcessId())) +
                ", module 3: 1\n"
                "  Address" +
                std::string(RefusedAddress(&probe).size() - 7, ' ') +
                "  Times\n"
                "  " +
                RefusedAddress(&probe) +
                "      1\n"
                "\n"
                "Input: 13 lines\n"
                "Summary: 2 leak reports, 4 blocks, 4192 bytes; 1 refused free\n");
}

TEST_F(ModuleLogTest, CaptureOfTheDebuggerOutput) {
  kavro_test::DebugCapture capture;
  Kavro::IHoardex* allocator = StartAllocator("DebugOutput=1\r\nFileOutput=0\r\n");
  ASSERT_NE(allocator, nullptr);
  Leak(allocator, 0x1001, 10);
  Leak(allocator, 0x1001, 30);
  allocator->Release(1);
  const std::string captured = scratch.Write("capture.txt", capture.Joined());
  // Five error lines of module 3: two separators, the count and two records. Another number would
  // point to the capture rather than to the tool.
  ASSERT_EQ(CountOccurrences(capture.Joined(), "[M3][Error]"), 5u) << capture.Joined();

  const ToolRun run = RunTool({captured});
  EXPECT_EQ(run.status, 1);
  const size_t heading = run.out.find("Leak report");
  EXPECT_EQ(run.out.substr(heading, run.out.find("; ", heading) - heading),
            "Leak report 1 of 1: debugger output (no process), module 3, thread " +
                std::to_string(static_cast<int32_t>(GetCurrentThreadId())));
  EXPECT_NE(run.out.find("\n"
                         "  Creator     Blocks  Bytes  Smallest  Largest\n"
                         "  0x00001001       2     40        10       30\n"
                         "  Total            2     40        10       30\n"
                         "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Summary: 1 leak report, 2 blocks, 40 bytes; no refused free\n"),
            std::string::npos);
}

// A log whose writer stopped in the middle of a record: the cut line is not trusted,
// and the report it belongs to is incomplete.
TEST_F(ModuleLogTest, LogCutInTheMiddleOfARecord) {
  Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
  ASSERT_NE(allocator, nullptr);
  for (int i = 0; i < 3; ++i) Leak(allocator, 0x1001, 8);
  allocator->Release(1);
  const std::string whole = scratch.Read("app.log");
  // The last "Creator:" is the third record's. Twenty characters from it keep "Creator:0x00001001
  // S": the creator can still be read, but the size is gone, and so is the closing separator.
  const size_t lastRecord = whole.rfind("Creator:");
  ASSERT_NE(lastRecord, std::string::npos);
  const std::string cut = scratch.Write("cut.log", whole.substr(0, lastRecord + 20));

  const ToolRun run = RunTool({cut});
  EXPECT_EQ(run.status, 1);
  // The count line still says 3, but two whole records are left: 2 x 8 = 16 bytes. The cut line is
  // among the 6 input lines, yet adds no block.
  EXPECT_EQ(run.out,
            "Verdict: FAIL: 1 leak report; the input is incomplete: 1 report incomplete, 1 "
            "input ends in a cut line\n"
            "\n"
            "Leak report 1 of 1: " +
                ThisThread() + "; " + cut +
                " line 2\n"
                "  INCOMPLETE: 2 records for a stated block count of 3; no closing "
                "separator\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00001001       2     16         8        8\n"
                "  Total            2     16         8        8\n"
                "\n"
                "Input: 6 lines; " +
                cut +
                " ends in a cut line, skipped\n"
                "Summary: 1 leak report (1 incomplete), 2 blocks, 16 bytes; no refused "
                "free\n");
}

// Failed allocations are counted and shown; refused frees fail the run with
// --fail-on-refused only.
TEST_F(ModuleLogTest, FailedAllocationsAndRefusedFrees) {
  Kavro::IHoardex* allocator = StartAllocator(kFileOnly);
  ASSERT_NE(allocator, nullptr);
  // A 32-bit process cannot have this block; a 64-bit one may get it, and gives it back.
  void* huge = allocator->Alloc(0x1001, 0xFFFFFFF0u);
  const bool failed = huge == nullptr;
  EXPECT_TRUE(failed || sizeof(void*) == 8);
  // A block that was granted must go back, or it would be reported as a leak and the status would
  // be 1.
  if (!failed) allocator->Free(huge);
  int foreign = 0;
  allocator->Free(&foreign);
  allocator->Release(1);

  const std::string log = scratch.PathOf("app.log");
  const ToolRun run = RunTool({log});
  EXPECT_EQ(run.status, 0);
  // The newline ends the expected text in both cases, so a failed allocation reported without
  // cause makes the search fail as well.
  EXPECT_NE(run.out.find(std::string("Summary: no leak report; 1 refused free") +
                         (failed ? "; 1 failed allocation\n" : "\n")),
            std::string::npos)
      << run.out;
  const ToolRun strict = RunTool({"--fail-on-refused", log});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out.rfind("Verdict: FAIL: 1 refused free\n", 0), 0u) << strict.out;
  EXPECT_NE(RunTool({"--json", log})
                .out.find(failed ? "\"failed_allocations\": 1" : "\"failed_allocations\": 0"),
            std::string::npos);
}

// A report rotated away whole, as with KeepLogFiles=1: the report left is complete, but
// the first line of the oldest file is numbered past 0. That is a loss, so the input
// cannot pass a baseline, not even one made from itself, which is flagged as made from an
// incomplete input.
TEST_F(ModuleLogTest, ReportLostToRotationFailsTheBaseline) {
  Kavro::IHoardex* allocator =
      StartAllocator(std::string(kFileOnly) + "LogSizeLimit=4096\r\nKeepLogFiles=1\r\n");
  ASSERT_NE(allocator, nullptr);
  for (uint32_t i = 0; i < 20; ++i) Leak(allocator, 0xABC, 32);
  allocator->Release(1);
  // Refusals enough to fill both files that are kept, and then a second report.
  const kavro_test::FrameworkExports exports(hoardex);
  int foreign = 0;
  auto* second =
      static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 0));
  ASSERT_NE(second, nullptr);
  for (int i = 0; i < 100; ++i) second->Free(&foreign);
  // One leak after the refusals gives a short report at the end of the log. It stays whole and is
  // the one leak report of the verdict.
  Leak(second, 0xDEF, 8);
  second->Release(1);

  const std::string base = scratch.PathOf("app.log");
  const ToolRun run = RunTool({"--rotated", base});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.rfind("Verdict: FAIL: 1 leak report; the input is incomplete: ", 0), 0u)
      << run.out;
  // ThisThread() names process, module and thread. Cutting it at ", module" leaves the process, as
  // lost lines are told by process and module without the thread.
  const std::string lost = "Lost lines (the log helper's line numbers show a gap):\n  " +
                           ThisThread().substr(0, ThisThread().find(", module")) + ", module 3: ";
  EXPECT_NE(run.out.find(lost), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("), before " + scratch.PathOf("app.1.log") + " line 1\n"),
            std::string::npos)
      << run.out;

  // The baseline comes from the very input it is then compared with, so no creator can have grown,
  // and the incompleteness is what remains to fail the run.
  const std::string baseline =
      scratch.Write("baseline.json", RunTool({"--json", "--rotated", base}).out);
  EXPECT_NE(scratch.Read("baseline.json").find("\"input\": {\"complete\": false"),
            std::string::npos);
  const ToolRun compared = RunTool({"--baseline", baseline, "--rotated", base});
  EXPECT_EQ(compared.status, 1);
  EXPECT_EQ(compared.out.rfind("Verdict: FAIL: the input is incomplete: ", 0), 0u) << compared.out;
  EXPECT_NE(compared.out.find("  The baseline was made from an incomplete input: it may lack "
                              "leaks.\n"),
            std::string::npos)
      << compared.out;
}

// Two runs of a host, each loading the modules anew, append to one rotated set; the
// second runs in the same process, so only its line numbers, beginning again at 0, tell
// it from the first. The CI job compares the last run with the first run's baseline.
TEST_F(ModuleLogTest, TwoRunsAppendedToOneRotatedSetComparedByTheLastRun) {
  // The fixture's own modules have to go first. While they stay loaded, loading the same file
  // again would give the same instance, and its line numbers would run on.
  hoardex.Unload();
  factoryModule.Unload();
  const std::string settings = std::string(kFileOnly) + "LogSizeLimit=4096\r\nKeepLogFiles=100\r\n";
  // `grown` is the number of extra leaks by a second creator. The modules are locals, so leaving
  // the lambda unloads them after the allocator's release and the next call starts afresh.
  const auto runHost = [&](uint32_t grown) {
    kavro_test::LoadedModule factory(
        kavro_test::JoinPath(kavro_test::ExecutableDirectory(), "sample\\Quorvel.dll"));
    kavro_test::LoadedModule module(KAVRO_HOARDEX_MODULE);
    Kavro::IHoardex* allocator = StartAllocatorIn(factory, module, settings);
    ASSERT_NE(allocator, nullptr);
    for (uint32_t i = 0; i < 200; ++i) Leak(allocator, 0xABC, 32);
    for (uint32_t i = 0; i < grown; ++i) Leak(allocator, 0xDEF, 64);
    allocator->Release(1);
  };
  const std::string base = scratch.PathOf("app.log");
  runHost(0);
  // The baseline holds 200 blocks of 0xABC. With nothing to compare them with yet, they fail this
  // run.
  const ToolRun first = RunTool({"--json", "--last-run", "--rotated", base});
  EXPECT_EQ(first.status, 1);
  const std::string baseline = scratch.Write("baseline.json", first.out);

  runHost(0);
  ASSERT_NE(scratch.Read("app.6.log"), "") << "the runs span fewer files than meant";
  // Read together, the runs hold 400 blocks of 0xABC against the baseline's 200; the last run
  // alone has 200 again and passes.
  const ToolRun both = RunTool({"--baseline", baseline, "--rotated", base});
  EXPECT_EQ(both.status, 1) << "the two runs together doubled every creator";
  const ToolRun last = RunTool({"--last-run", "--baseline", baseline, "--rotated", base});
  EXPECT_EQ(last.status, 0) << last.out;
  EXPECT_EQ(last.out.rfind("Verdict: pass: no creator grew since the baseline\n"
                           "Selected: the last run, " +
                               ThisThread().substr(0, ThisThread().find(", module")) +
                               ", run 2 (2 runs in the input)\n",
                           0),
            0u)
      << last.out;

  // The README's command for a CI job, word for word.
  runHost(10);
  const std::string page = scratch.PathOf("leaks.html");
  const ToolRun grown = RunTool(
      {"--last-run", "--baseline", baseline, "--top", "20", "--html", page, "--rotated", base});
  EXPECT_EQ(grown.status, 1);
  EXPECT_EQ(grown.out.rfind("Verdict: FAIL: 1 creator grew since the baseline\n", 0), 0u)
      << grown.out;
  // The third run is now the last: 0xDEF went from 0 to 10 blocks and from 0 to 10 x 64 = 640
  // bytes. 0xABC stays at 200, so one creator grew.
  EXPECT_NE(grown.out.find("  3       0x00000def       0      10     +10       0    640    +640\n"),
            std::string::npos)
      << grown.out;
  const std::string html = scratch.Read("leaks.html");
  const size_t verdict =
      html.find("<p class=\"verdict fail\">Verdict: FAIL: 1 creator grew since the baseline</p>");
  EXPECT_NE(verdict, std::string::npos) << html;
  // Positions in the page give the order of reading: the verdict first, then the comparison, then
  // the details.
  EXPECT_LT(verdict, html.find("<h2>Compared with "));
  EXPECT_LT(html.find("<h2>Compared with "), html.find("<details>"));
  EXPECT_NE(html.find("<td>0x00000def</td><td>0</td><td>10</td><td>+10</td>"), std::string::npos);
}

}  // namespace
}  // namespace kavro_test

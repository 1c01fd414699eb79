// The tool against hostile files and a hostile terminal: special files planted where a
// log, a names file or a baseline is expected, outputs that cannot be written, names
// that are not UTF-8 or that hold terminal control sequences.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "json.h"
#include "leak_summary.h"
#include "leaks_tool.h"
#include "log_text.h"
#include "native_path.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

class HostileInputTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  const std::string log = scratch.Write(
      "app.log",
      LogText().Separator().Count(2).Record(0x1001, 8).Record(0x2002, 4).Separator().text());
};

// Each argument that names a file: whatever it names, the tool reads it only when it is
// a regular file, and never waits on it.
TEST_F(HostileInputTest, OnlyRegularFilesAreRead) {
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  const std::string folder = scratch.PathOf("");
  const std::string device = NullDevice();
  std::vector<Case> cases = {
      {{folder}, "cannot read " + folder + ": not a regular file"},
      {{device}, "cannot read " + device + ": not a regular file"},
      {{"--names", device, log}, "cannot read " + device + ": not a regular file"},
      {{"--baseline", folder, log}, "cannot read " + folder + ": not a regular file"},
  };
  // A FIFO waits for a writer when it is opened for reading: the tool must not.
  const std::string fifo = scratch.PathOf("app.2.log");
  if (MakeFifo(fifo)) {
    scratch.Write("app.1.log", "");
    ASSERT_TRUE(MakeFifo(scratch.PathOf("names.ini")));
    const std::string names = scratch.PathOf("names.ini");
    cases.push_back({{fifo}, "cannot read " + fifo + ": not a regular file"});
    cases.push_back({{"--rotated", log}, "cannot read " + fifo + ": not a regular file"});
    cases.push_back({{"--names", names, log}, "cannot read " + names + ": not a regular file"});
    cases.push_back({{"--names", "/dev/zero", log}, "cannot read /dev/zero: not a regular file"});
    cases.push_back({{"--baseline", fifo, log}, "cannot read " + fifo + ": not a regular file"});
  }
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 2) << c.reason;
    EXPECT_EQ(run.out, "") << c.reason;
    EXPECT_EQ(run.err, "hoardex-leaks: " + c.reason + "\n");
  }
}

// A stream buffer that takes nothing, as a full disk.
class FullDisk : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(HostileInputTest, OutputThatCannotBeWrittenFailsTheRun) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--json", log}, std::vector<std::string>{log},
        std::vector<std::string>{"--help"}}) {
    FullDisk disk;
    std::ostream out(&disk);
    std::ostringstream err;
    const int status = hoardex_leaks::RunLeaksTool(arguments, {stdin, out, err, false});
    EXPECT_EQ(status, 2) << arguments.front();
    EXPECT_EQ(err.str(), "hoardex-leaks: cannot write the standard output\n") << arguments.front();
  }
}

// Bytes that are no UTF-8 (a lone continuation byte, a cut sequence, an overlong form,
// a surrogate) and control sequences that a terminal would obey.
const char kHostileName[] =
    "Bad\xff\x80 cut\xe2\x82 long\xc0\xaf sur\xed\xa0\x80 "
    "\x1b]0;owned\x07 \x1b[31mred\x9b \xc2\x9b ok\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";

TEST_F(HostileInputTest, NamesThatAreNoUtf8OrHoldControlsAreWrittenSafely) {
  const std::string names =
      scratch.Write("names.ini", std::string("[Creators]\n0x1001=") + kHostileName + "\n");

  const ToolRun json = RunTool({"--json", "--names", names, log});
  EXPECT_EQ(json.status, 1);
  hoardex_leaks::JsonValue value;
  std::string error;
  EXPECT_TRUE(hoardex_leaks::ParseJson(json.out, value, error)) << error;
  EXPECT_NE(json.out.find("\"name\": \"Bad\\ufffd\\ufffd cut\\ufffd\\ufffd long\\ufffd\\ufffd "
                          "sur\\ufffd\\ufffd\\ufffd \\u001b]0;owned\\u0007 \\u001b[31mred\\ufffd "
                          "\\u009b ok\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""),
            std::string::npos)
      << json.out;

  const ToolRun text = RunTool({"--names", names, log});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("  0x00001001 Bad\\xFF\\x80 cut\\xE2\\x82 long\\xC0\\xAF "
                          "sur\\xED\\xA0\\x80 \\x1B]0;owned\\x07 \\x1B[31mred\\x9B \\xC2\\x9B "
                          "ok\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n"),
            std::string::npos)
      << text.out;
  for (const char control : {'\x1b', '\x07', '\x9b', '\xff'}) {
    EXPECT_EQ(text.out.find(control), std::string::npos) << static_cast<int>(control);
  }
}

// A file name is shown as the text is: escaped in the text output and on the one line
// of a failure.
TEST_F(HostileInputTest, ControlsInFileNamesAreEscaped) {
  const std::string missing = scratch.PathOf("no\x1b[2Jsuch\n.log");
  const ToolRun run = RunTool({missing});
  EXPECT_EQ(run.status, 2);
  // The reason is the system's: no such file, or (on Windows) no valid name.
  const std::string shown =
      "hoardex-leaks: cannot open " + scratch.PathOf("") + "no\\x1B[2Jsuch\\x0A.log: ";
  EXPECT_EQ(run.err.rfind(shown, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// A leak site read from a baseline, or named by a symbolizer, and a module's path from
// the log are shown escaped as every other text from the inputs.
TEST_F(HostileInputTest, ControlsInLeakSitesAndModulePathsAreEscaped) {
  std::string made = RunTool({"--json", log}).out;
  made.insert(made.rfind('}'),
              ",\n  \"leak_keys\": [{\"creator\": \"0x00001001\", \"site\": "
              "\"\\u001b]0;owned\\u0007 evil\\u009b at x.cpp:1\", \"size\": 8, \"blocks\": 1}]\n");
  const std::string baseline = scratch.Write("baseline.json", made);
  const ToolRun compared = RunTool({"--baseline", baseline, log});
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_NE(
      compared.out.find("Compared by leak site (creator, function and file, size):\n"
                        "                                                              Blocks  "
                        "Blocks\n"
                        "  Creator     Site                                      Size  before  "
                        "   now\n"
                        "  0x00001001  \\x1B]0;owned\\x07 evil\\xC2\\x9B at x.cpp:1     8       "
                        "1       0\n"),
      std::string::npos)
      << compared.out;

  const std::string stacks = scratch.Write(
      "stacks.log", "[T7][M3][Error]" + std::string(kSeparator) +
                        "\n"
                        "[T7][M3][Error]Detect memory leak, block count = 1\n"
                        "[T7][M3][Error]Creator:0x00001001 Size:16 Location:0x0a000000\n"
                        "[T7][M3][Error]Number:1 Stack:1\n"
                        "[T7][M3][Error]Stack:1 Depth:1\n"
                        "[T7][M3][Error]Frame:0 Module:0 Offset:0x00001000\n"
                        "[T7][M3][Error]Module:0 Base:0x10000000 Size:0x00010000 "
                        "Link:0x10000000 Identity:- Path:Z:\\no\x1b[2Jwhere\\evil.dll\n"
                        "[T7][M3][Error]" +
                        kSeparator + "\n");
  const ToolRun symbolized = RunTool({"--symbolize", stacks});
  EXPECT_EQ(symbolized.status, 1);
  EXPECT_EQ(symbolized.err,
            "hoardex-leaks: no binary for Z:\\no\\x1B[2Jwhere\\evil.dll (give its folder with "
            "--symbol-path); its frames stay module+offset\n");
  for (const ToolRun* run : {&compared, &symbolized}) {
    for (const char control : {'\x1b', '\x07', '\x9b'}) {
      EXPECT_EQ(run->out.find(control), std::string::npos) << static_cast<int>(control);
      EXPECT_EQ(run->err.find(control), std::string::npos) << static_cast<int>(control);
    }
  }
}

// Inputs made to grow the tool's memory without bound: the tool keeps what its caps
// allow, adds up the rest, and says which caps the input reached.
// A hostile log, what the tool makes of it, and the caps it reaches.
struct CapsCase {
  const char* what;
  std::function<void(LogText&)> write;
  std::string verdict;
  std::string summary;
  size_t detailed;                // reports listed under --top 20000
  uint64_t smallestListed;        // the fewest bytes of a listed report
  std::vector<std::string> caps;  // "caps_reached"
  uint64_t otherBlocks;           // the other creators' row of the totals; 0: none
};

void ExpectCapsReached(const ScratchFolder& scratch, const std::vector<CapsCase>& cases) {
  for (const CapsCase& c : cases) {
    LogText lines;
    c.write(lines);
    const std::string file = scratch.Write("hostile.log", lines.text());
    const ToolRun run = RunTool({"--json", "--top", "20000", file});
    EXPECT_EQ(run.status, 1) << c.what;
    hoardex_leaks::JsonValue json;
    std::string error;
    ASSERT_TRUE(hoardex_leaks::ParseJson(run.out, json, error)) << c.what << ": " << error;
    EXPECT_EQ(json.Find("verdict")->Find("text")->text, c.verdict) << c.what;
    EXPECT_EQ(json.Find("summary")->text, c.summary) << c.what;
    const std::vector<hoardex_leaks::JsonValue>& reports = json.Find("reports")->items;
    EXPECT_EQ(reports.size(), c.detailed) << c.what;
    uint64_t smallest = UINT64_MAX;
    for (const hoardex_leaks::JsonValue& report : reports) {
      smallest = std::min(smallest, *report.Find("total")->Find("bytes")->Unsigned());
    }
    EXPECT_EQ(smallest, c.smallestListed) << c.what;
    std::vector<std::string> caps;
    for (const hoardex_leaks::JsonValue& cap : json.Find("caps_reached")->items) {
      caps.push_back(cap.text);
    }
    EXPECT_EQ(caps, c.caps) << c.what;
    const std::vector<hoardex_leaks::JsonValue>& totals = json.Find("totals")->items;
    const bool other = !totals.empty() && totals.back().Find("creator")->text == "other";
    EXPECT_EQ(other ? *totals.back().Find("blocks")->Unsigned() : 0, c.otherBlocks) << c.what;

    const ToolRun text = RunTool({file});
    std::string capsLine = "Caps reached:";
    for (size_t i = 0; i < c.caps.size(); ++i) capsLine += (i == 0 ? " " : "; ") + c.caps[i];
    EXPECT_NE(text.out.find("\n" + capsLine + "\n"), std::string::npos) << c.what;
    if (c.otherBlocks > 0) {
      EXPECT_NE(text.out.find("\n  other creators  "), std::string::npos) << c.what;
    }
  }
}

TEST_F(HostileInputTest, InputsPastTheCapsAreAddedUpAndCounted) {
  using hoardex_leaks::kDetailedReports;
  using hoardex_leaks::kKeptCreators;
  using hoardex_leaks::kKeptPairs;
  using hoardex_leaks::kKeptRuns;
  using hoardex_leaks::kOpenReports;
  const std::vector<CapsCase> cases = {
      {"many tiny reports",
       [](LogText& text) {
         for (uint32_t i = 0; i < kDetailedReports + 5; ++i) {
           text.Separator().Count(1).Record(0x1001, i + 1).Separator();
         }
       },
       "FAIL: 10005 leak reports",
       "10005 leak reports, 10005 blocks, 50055015 bytes; no refused free",
       kDetailedReports,
       6,
       {"5 reports not kept in detail (past the cap of 10000 reports or of 100000 creator "
        "tallies; the largest are kept)"},
       0},
      {"reports that hold many creators together",
       [](LogText& text) {
         // 2,000 reports of the same 100 creators: the smallest fold to make room.
         for (uint32_t i = 0; i < 2000; ++i) {
           text.Separator().Count(100);
           for (uint32_t creator = 0; creator < 100; ++creator)
             text.Record(0x2000 + creator, i + 1);
           text.Separator();
         }
       },
       "FAIL: 2000 leak reports",
       "2000 leak reports, 200000 blocks, 200100000 bytes; no refused free",
       999,  // the 100,000 tallies: 999 reports and the fold
       100200,
       {"1001 reports not kept in detail (past the cap of 10000 reports or of 100000 creator "
        "tallies; the largest are kept)"},
       0},
      {"many creators",
       [](LogText& text) {
         text.Separator().Count(kKeptCreators + 10);
         for (uint32_t i = 0; i < kKeptCreators + 10; ++i) text.Record(0x10000 + i, 4);
         text.Separator();
       },
       "FAIL: 1 leak report",
       "1 leak report, 100010 blocks, 400040 bytes; no refused free",
       1,
       400040,
       {"10 blocks of other creators (past the cap of 100000 creator tallies)"},
       10},
      {"many reports open at once",
       [](LogText& text) {
         // Writers that never end their reports: each is still open at the next.
         for (int32_t thread = 0; thread <= static_cast<int32_t>(kOpenReports); ++thread) {
           text.Separator(thread).Count(1, thread).Record(0x1001, 8, thread);
         }
       },
       "FAIL: 1001 leak reports; the input is incomplete: 1001 reports incomplete",
       "1001 leak reports (1001 incomplete), 1001 blocks, 8008 bytes; no refused free",
       kOpenReports + 1,
       8,
       {"1 report ended unfinished (past the cap of 1000 reports open at once)"},
       0},
      {"many runs",
       [](LogText& text) {
         for (int32_t process = 1; process <= static_cast<int32_t>(kKeptRuns) + 3; ++process) {
           std::string line = LogText(process).Line(7, 3, "started").text();
           line.pop_back();
           text.Other(line);
         }
       },
       "FAIL: the input is incomplete: 3 lines not read",
       "no leak report; no refused free",
       0,
       UINT64_MAX,
       {"3 lines not read (past the cap of 10000 runs or of 100000 runs and modules)"},
       0},
      {"many modules",
       [](LogText& text) {
         for (int32_t module = 1; module <= static_cast<int32_t>(kKeptPairs) + 3; ++module) {
           text.Line(7, module, "started");
         }
       },
       "FAIL: the input is incomplete: 3 lines not read",
       "no leak report; no refused free",
       0,
       UINT64_MAX,
       {"3 lines not read (past the cap of 10000 runs or of 100000 runs and modules)"},
       0},
  };
  ExpectCapsReached(scratch, cases);
}

// The same for what the diagnostics lines add: the reports' stacks, checkpoint reports
// and statistics tables.
TEST_F(HostileInputTest, StacksAndLiveViewPastTheCapsAreCounted) {
  using hoardex_leaks::StackCaps;
  const std::vector<CapsCase> cases = {
      {"many modules in the stacks",
       [](LogText& text) {
         text.Separator().Count(1).Record(0x1001, 16).Line(7, 3, "Number:1 Stack:1");
         for (uint32_t i = 0; i < StackCaps::kKeptModules + 3; ++i) {
           text.Line(7, 3,
                     "Module:" + std::to_string(i) +
                         " Base:0x10000000 Size:0x00010000 Link:0x10000000 Identity:- "
                         "Path:Z:\\app\\module.dll");
         }
         text.Separator();
       },
       "FAIL: 1 leak report",
       "1 leak report, 1 block, 16 bytes; no refused free",
       1,
       16,
       {"3 module lines not kept (past the cap of 10000 modules of the reports' stacks)"},
       0},
      {"many stacks",
       [](LogText& text) {
         text.Separator().Count(1).Record(0x1001, 16).Line(7, 3, "Number:1 Stack:1");
         for (uint32_t i = 1; i <= StackCaps::kKeptStacks + 2; ++i) {
           text.Line(7, 3, "Stack:" + std::to_string(i) + " Depth:1");
         }
         text.Separator();
       },
       "FAIL: 1 leak report",
       "1 leak report, 1 block, 16 bytes; no refused free",
       1,
       16,
       {"2 stacks not kept (past the cap of 100000 stacks or of 1000000 frames)"},
       0},
      {"many blocks of stacks of their own",
       [](LogText& text) {
         text.Separator().Count(StackCaps::kKeptTallies + 4);
         for (uint32_t i = 1; i <= StackCaps::kKeptTallies + 4; ++i) {
           text.Record(0x1001, 4).Line(
               7, 3, "Number:" + std::to_string(i) + " Stack:" + std::to_string(i));
         }
         text.Separator();
       },
       "FAIL: 1 leak report",
       "1 leak report, 100004 blocks, 400016 bytes; no refused free",
       1,
       400016,
       {"4 blocks not tallied by stack (past the cap of 100000 stack tallies)"},
       0},
      {"checkpoint reports of many creators",
       [](LogText& text) {
         // Their tallies are held as a leak report's: the second finds room for all but
         // 2 of its creators, and the leak report after them for none.
         for (int report = 0; report < 2; ++report) {
           text.Separator().Line(7, 3, "Checkpoint report since mark 1, block count = 50001");
           for (uint32_t i = 0; i < 50001; ++i) text.Record(0x100000 * (report + 1) + i, 4);
           text.Separator();
         }
         text.Separator().Count(1).Record(0x1001, 4).Separator();
       },
       "FAIL: 1 leak report",
       "1 leak report, 1 block, 4 bytes; no refused free; 2 checkpoint reports",
       1,
       4,
       {"3 blocks of other creators (past the cap of 100000 creator tallies)"},
       1},
      {"many statistics rows",
       [](LogText& text) {
         for (int table = 0; table < 51; ++table) {
           text.Separator().Line(7, 3, "Creator statistics, creator count = 2000");
           for (uint32_t i = 0; i < 2000; ++i) {
             char row[80];
             std::snprintf(row, sizeof row, "Statistics Creator:0x%08x Blocks:1 Bytes:4", i);
             text.Line(7, 3, row);
           }
           text.Separator();
         }
         text.Separator().Count(1).Record(0x1001, 4).Separator();
       },
       "FAIL: 1 leak report",
       "1 leak report, 1 block, 4 bytes; no refused free; 51 statistics tables",
       1,
       4,
       {"2000 statistics rows not listed (past the cap of 2000 rows of a table or of 100000 of "
        "all)"},
       0},
  };
  ExpectCapsReached(scratch, cases);
}

// Creators added up as other creators hide which of them grew: a comparison with them
// cannot pass, even against the same input.
TEST_F(HostileInputTest, OtherCreatorsKeepABaselineFromPassing) {
  LogText lines;
  lines.Separator().Count(hoardex_leaks::kKeptCreators + 1);
  for (uint32_t i = 0; i <= hoardex_leaks::kKeptCreators; ++i) lines.Record(0x10000 + i, 4);
  const std::string file = scratch.Write("many.log", lines.Separator().text());
  const ToolRun made = RunTool({"--json", file});
  EXPECT_NE(made.out.find("{\"module\": 3, \"creator\": \"other\", \"other_creators\": true, "
                          "\"reports\": 1, \"blocks\": 1, \"bytes\": 4, \"smallest\": 4, "
                          "\"largest\": 4}"),
            std::string::npos);
  const std::string baseline = scratch.Write("baseline.json", made.out);
  const ToolRun compared = RunTool({"--baseline", baseline, file});
  EXPECT_EQ(compared.status, 1) << compared.err;
  EXPECT_EQ(compared.out.substr(0, compared.out.find('\n')),
            "Verdict: FAIL: creators past the cap of 100000 are added up as other creators: "
            "their growth cannot be told");
}

// A baseline's escaped code units: read in either case and joined as surrogate pairs,
// or refused with where the fault stands.
TEST(BaselineJsonTest, EscapesReadOrSayWhereTheyFail) {
  struct Case {
    const char* json;
    const char* text;   // the string read, when it is JSON
    const char* error;  // else what is said
  };
  const Case cases[] = {
      {R"("\u0041\u00aF")", "A\xc2\xaf", ""},
      {R"("\uD83D\ude00")", "\xf0\x9f\x98\x80", ""},
      {R"("\u00G1")", "", "bad \\u escape at offset 6"},
      {R"("\u-001")", "", "bad \\u escape at offset 4"},
      {R"("\u12")", "", "cut \\u escape at offset 3"},
      {R"("\uD800")", "", "lone surrogate at offset 7"},
      {R"("\uDC00")", "", "lone surrogate at offset 7"},
  };
  for (const Case& c : cases) {
    hoardex_leaks::JsonValue value;
    std::string error;
    const bool read = hoardex_leaks::ParseJson(c.json, value, error);
    EXPECT_EQ(read, *c.error == '\0') << c.json;
    EXPECT_EQ(read ? value.text : error, read ? c.text : c.error) << c.json;
  }
}

}  // namespace
}  // namespace kavro_test

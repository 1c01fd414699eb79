// What a CI job reads: the versioned JSON it keeps as a baseline, the verdict, the
// comparison sorted by growth, --top, --fail-on-refused, the HTML page, and the bound on
// what the tool keeps in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_text.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

// Builds small allocator logs in a scratch folder, runs the leak tool on them and checks its exit
// status, text, JSON and HTML. Log text goes from LogText through the scratch folder to a path,
// and RunTool hands back status, stdout and stderr. Tests that compare make their baseline first,
// by running the tool with --json and saving its stdout, so they also check that the tool can read
// what it writes. Since googletest builds a new fixture for each test, files written by one test
// are not shared through this object with another.
class CiOutputsTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  // A report with creators 0x1..0x5 leaking 1, 2, 3, 4 and 5 blocks of 10 bytes, and
  // `extra` blocks of 1 MiB of creator 0x9.
  std::string WriteLog(const std::string& name, uint32_t extra, uint32_t factor = 1) {
    LogText log;
    // The count goes into the report header ahead of the records, so it is summed up front and
    // must match the loops below: with factor 1 and extra 0 it is 1+2+3+4+5 = 15 blocks, 150
    // bytes.
    uint32_t blocks = extra;
    for (uint32_t creator = 1; creator <= 5; ++creator) blocks += creator * factor;
    log.Separator().Count(blocks);
    for (uint32_t creator = 1; creator <= 5; ++creator) {
      for (uint32_t i = 0; i < creator * factor; ++i) log.Record(creator, 10);
    }
    for (uint32_t i = 0; i < extra; ++i) log.Record(9, 1 << 20);
    return scratch.Write(name, log.Separator().text());
  }
};

TEST_F(CiOutputsTest, BaselinesOfAnotherSchemaAreRefused) {
  const std::string log = WriteLog("app.log", 0);
  const ToolRun made = RunTool({"--json", log});
  // rfind from position 0 can match only at the start, so schema_version has to be the first key.
  // The check is an ASSERT because the replacement below needs "2.4" to be present.
  ASSERT_EQ(made.out.rfind("{\n  \"schema_version\": \"2.4\",\n", 0), 0u) << made.out;
  // The version is changed in the tail after the first 3 characters, hence the "- 3": "2.4" stands
  // at index 23 of the whole text and at index 20 of the tail.
  const std::string later =
      made.out.substr(0, 3) + made.out.substr(3).replace(made.out.find("2.4") - 3, 3, "2.9");
  struct Case {
    std::string json;
    int status;
    std::string reason;
  };
  // A later minor version, 2.9, is still read, and exits 0 because baseline and log hold the same
  // leaks. Refused are a missing version, another major version, a version that is a number and
  // not a string, and a total that lacks fields.
  const std::vector<Case> cases = {
      {later, 0, ""},
      {"{\"tool\": \"hoardex-leaks\", \"reports\": []}", 2,
       "a --json output without schema_version, of an earlier hoardex-leaks (schema 1); this one "
       "reads schema 2: make the baseline again"},
      {"{\"schema_version\": \"3.0\", \"totals\": []}", 2,
       "schema version 3.0; this hoardex-leaks reads schema 2: make the baseline again"},
      {"{\"schema_version\": 2, \"totals\": []}", 2, "schema_version is no version"},
      {"{\"schema_version\": \"2.0\", \"totals\": [{\"module\": 3}]}", 2,
       "a total without its module, creator ID, blocks or bytes"},
  };
  for (const Case& c : cases) {
    const std::string baseline = scratch.Write("baseline.json", c.json);
    const ToolRun run = RunTool({"--baseline", baseline, log});
    EXPECT_EQ(run.status, c.status) << c.json;
    // An accepted baseline must leave stderr empty; a refused one gives a single line that names
    // the baseline file.
    EXPECT_EQ(run.err,
              c.reason.empty() ? "" : "hoardex-leaks: " + baseline + ": " + c.reason + "\n");
  }
}

// The creators that grew come first, by the bytes they added; --top cuts each table and
// tells what it left out.
TEST_F(CiOutputsTest, ComparisonSortedByGrowthAndCutByTop) {
  const std::string baseline =
      scratch.Write("baseline.json", RunTool({"--json", WriteLog("before.log", 0)}).out);
  LogText now;
  now.Separator().Count(6);
  // Against the baseline, creator 1 is unchanged, 3 gains 470 bytes, 9 is new with 100, 2 is gone
  // (-20), and 4 and 5 lose 30 each. That makes five changes, of which --top 3 leaves out the two
  // of -30.
  now.Record(1, 10).Record(3, 500).Record(4, 10).Record(5, 10).Record(5, 10).Record(9, 100);
  const std::string path = scratch.Write("now.log", now.Separator().text());
  const ToolRun run = RunTool({"--top", "3", "--baseline", baseline, path});
  EXPECT_EQ(run.status, 1);
  // Growth is judged by bytes: creator 3 counts as grown although it fell from 3 blocks to 1.
  // Cutting at the first "Leak report" heading compares verdict and table exactly, with no rows
  // between them.
  EXPECT_EQ(run.out.substr(0, run.out.find("\n\nLeak report")),
            "Verdict: FAIL: 2 creators grew since the baseline\n"
            "\n"
            "Compared with " +
                baseline +
                " (all reports of a module together):\n"
                "                      Blocks  Blocks           Bytes  Bytes\n"
                "  Module  Creator     before     now  Change  before    now  Change\n"
                "  3       0x00000003       3       1      -2      30    500    +470\n"
                "  3       0x00000009       0       1      +1       0    100    +100\n"
                "  3       0x00000002       2       0      -2      20      0     -20\n"
                "  and 2 changes more (--top 3)");
  // The total still covers the creators that --top cut: 10+500+10+20+100 = 640 bytes in 6 blocks.
  EXPECT_NE(run.out.find("  Total            6    640        10      500\n"
                         "  and 2 creators more (--top 3)\n"),
            std::string::npos)
      << run.out;
}

TEST_F(CiOutputsTest, TopBoundsTheReportsListed) {
  LogText log;
  // Each size serves as creator ID too, so the three reports differ in both. The smallest comes
  // first in the log, which tells a choice by size from one by position.
  for (uint32_t size : {10u, 30u, 20u}) log.Separator().Count(1).Record(size, size).Separator();
  const std::string path = scratch.Write("app.log", log.text());
  const ToolRun run = RunTool({"--top", "2", path});
  EXPECT_NE(run.out.find("All 3 leak reports together:\n"), std::string::npos) << run.out;
  // Reports keep their number from the log: the 10 byte report, number 1, is dropped, and the
  // others stay 2 and 3.
  EXPECT_EQ(run.out.find("Leak report 1 of 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Leak report 2 of 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Leak report 3 of 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("And 1 leak report more, in the tables above but not listed (--top 2)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(RunTool({"--top", "0", path}).err,
            "hoardex-leaks: --top needs a number from 1 (--help tells more)\n");
}

TEST_F(CiOutputsTest, RefusedFreesFailTheRunOnlyWhenAsked) {
  // The same address is refused twice to show that refusals are counted, not distinct addresses.
  // The failed allocation appears in the summary but does not change either verdict.
  const std::string path = scratch.Write(
      "app.log",
      LogText().Refused("0804A011").Refused("0804A011").Line(7, 3, "Memory alloc fail!").text());
  const ToolRun plain = RunTool({path});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "Verdict: pass: no leak report");
  EXPECT_NE(plain.out.find("Summary: no leak report; 2 refused frees; 1 failed allocation\n"),
            std::string::npos)
      << plain.out;
  const ToolRun strict = RunTool({"--fail-on-refused", path});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out.substr(0, strict.out.find('\n')), "Verdict: FAIL: 2 refused frees");
}

// The page: the verdict, then the comparison with its change columns, the creators of
// all reports on a logarithmic scale, and each report folded; bounded by --top, or 20
// rows without it; no script.
TEST_F(CiOutputsTest, HtmlPageLeadsWithTheVerdictAndStaysBounded) {
  const std::string baseline =
      scratch.Write("baseline.json", RunTool({"--json", WriteLog("before.log", 0)}).out);
  LogText log;
  for (uint32_t report = 0; report < 30; ++report) {
    // Every report has a creator of its own, 0x100 to 0x11D, plus the shared creator 9, so 31
    // creators grow against a baseline that knows only 1 to 5.
    log.Separator().Count(2).Record(0x100 + report, 100).Record(0x9, 4 << 20).Separator();
  }
  const std::string path = scratch.Write("app.log", log.text());
  const std::string page = scratch.PathOf("leaks.html");
  const ToolRun run = RunTool({"--html", page, "--baseline", baseline, path});
  EXPECT_EQ(run.status, 1);
  const std::string html = scratch.Read("leaks.html");
  const size_t verdict = html.find(
      "<p class=\"verdict fail\">Verdict: FAIL: 31 creators grew "
      "since the baseline</p>");
  const size_t comparison = html.find("<h2>Compared with ");
  const size_t totals = html.find("<h2>All 30 leak reports together</h2>");
  const size_t reports = html.find("<h2>Leak reports</h2>");
  EXPECT_LT(verdict, comparison);
  EXPECT_LT(comparison, totals);
  EXPECT_LT(totals, reports);
  // A missing section gives npos, the largest size_t. The order checks above would catch that for
  // the earlier sections, but would pass if this last one were missing.
  EXPECT_NE(reports, std::string::npos);
  EXPECT_NE(html.find("<th>Blocks now</th><th>Change</th><th>Bytes before</th>"),
            std::string::npos);
  // No column of the allocator's log module, the same for every creator.
  EXPECT_NE(html.find("<tr class=\"added\"><td>0x00000009</td><td>0</td><td>30</td>"
                      "<td>+30</td><td>0</td><td>125829120</td><td>+125829120</td></tr>"),
            std::string::npos);
  // 100 bytes beside 120 MiB: a quarter of the bar space on the logarithmic scale.
  EXPECT_NE(html.find("<rect x=\"220\" y=\"0\" width=\"380\" height=\"18\"/>"), std::string::npos);
  // The largest total, 30 × 4 MiB = 125829120 bytes, fills 380 units. For 100 bytes, ln 100 / ln
  // 125829120 is about 0.247, and 0.247 × 380 rounds to 94; a linear bar would be far below one
  // unit.
  EXPECT_NE(html.find("<rect x=\"220\" y=\"24\" width=\"94\" height=\"18\"/>"), std::string::npos)
      << html;
  size_t folded = 0;
  for (size_t at = html.find("<details>"); at != std::string::npos;
       at = html.find("<details>", at + 1)) {
    ++folded;
  }
  EXPECT_EQ(folded, 20u);
  EXPECT_NE(html.find("<p>And 10 more leak reports (the largest are shown), not shown.</p>"),
            std::string::npos);
  // The 31 creators that grew and the 5 that are gone from the log make 36 changes; 20 rows are
  // shown.
  EXPECT_NE(html.find("<p>And 16 more changes, not shown.</p>"), std::string::npos);
  // The tag is left open so that a script element with attributes would be found too.
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// Refused addresses of many processes: past 100,000 kept in all, the further ones are
// only counted.
TEST_F(CiOutputsTest, RefusedAddressesKeptAreBoundedOverAll) {
  std::string text;
  // The first 100 processes fill the bound exactly, 100 × 1000 addresses, so process 101 is the
  // first to go over it. The same 1000 addresses recur in each process, which shows that the bound
  // counts them per process.
  for (int32_t process = 1; process <= 101; ++process) {
    LogText log(process);
    for (int i = 0; i < 1000; ++i) {
      char address[16];
      std::snprintf(address, sizeof address, "%08X", 0x10000000 + i);
      log.Refused(address);
    }
    text += log.text();
  }
  const ToolRun run = RunTool({"--json", "--top", "1", scratch.Write("refused.log", text)});
  EXPECT_EQ(run.status, 0);
  // Runs are numbered from 0, so process 100 is run 99. It still has nothing unlisted, which puts
  // the limit at 100,000 and no lower.
  EXPECT_NE(run.out.find("{\"run\": 99, \"process\": 100, \"module\": 3, \"count\": 1000, "
                         "\"unlisted\": 0, "),
            std::string::npos);
  // The count stays exact at 1000 past the bound; only the addresses are lost. They are reported
  // as unlisted, apart from addresses_not_listed, which stays 0 here.
  EXPECT_NE(run.out.find("{\"run\": 100, \"process\": 101, \"module\": 3, \"count\": 1000, "
                         "\"unlisted\": 1000, \"addresses\": [], \"addresses_not_listed\": 0}"),
            std::string::npos)
      << run.out.substr(run.out.size() - 2000);
}

}  // namespace
}  // namespace kavro_test

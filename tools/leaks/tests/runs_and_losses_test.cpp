// The tool on logs that several runs appended to, and on logs that lost lines: the log
// helper's line numbers, per module and process, tell runs apart and show the gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json.h"
#include "log_text.h"
#include "tool_run.h"

namespace kavro_test {

// A report of `blocks` records of creator 0x1001, of 16 bytes each.
LogText& Report(LogText& log, uint32_t blocks, int32_t thread = 7) {
  log.Separator(thread).Count(blocks, thread);
  for (uint32_t i = 0; i < blocks; ++i) log.Record(0x1001, 16, thread);
  return log.Separator(thread);
}

namespace {

class RunsAndLossesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

// Each way the numbers run, and what the tool makes of it.
TEST_F(RunsAndLossesTest, LineNumbersShowLostLines) {
  struct Case {
    const char* what;
    std::string log;
    std::string verdict;  // the first line
    std::string lost;     // the line of the loss table, empty for none
  };
  LogText gap;
  Report(gap, 2).NextNumber(3, 9);
  Report(gap, 1);
  LogText pastZero;
  Report(pastZero.NextNumber(3, 86), 1);
  // The counter wraps past 2^31 - 1 to -2^31, and is printed signed.
  LogText wrapped;
  Report(wrapped.NextNumber(3, 2147483646), 2);
  LogText modules;
  modules.Line(7, 12, "Render pass took 10 us");
  Report(modules, 1).Line(7, 12, "Render pass took 12 us").Line(8, 12, "idle");
  LogText one(100), other(200);
  Report(one, 1);
  Report(other, 1);
  std::string interleaved;
  for (size_t i = 0, j = 0; i < one.text().size() || j < other.text().size();) {
    const size_t iEnd = one.text().find('\n', i), jEnd = other.text().find('\n', j);
    if (iEnd != std::string::npos) interleaved += one.text().substr(i, iEnd + 1 - i), i = iEnd + 1;
    if (jEnd != std::string::npos)
      interleaved += other.text().substr(j, jEnd + 1 - j), j = jEnd + 1;
    if (iEnd == std::string::npos && jEnd == std::string::npos) break;
  }
  const std::vector<Case> cases = {
      {"a gap", gap.text(), "FAIL: 2 leak reports; the input is incomplete: 4 lines lost",
       "  process 100, module 3: 4 lines (numbers 5 to 8), after gap.log line 5, before gap.log "
       "line 6\n"},
      {"a first line past 0", pastZero.text(),
       "FAIL: 1 leak report; the input is incomplete: 86 lines lost",
       "  process 100, module 3: 86 lines (numbers 0 to 85), before gap.log line 1\n"},
      {"a counter that wraps", wrapped.text(),
       "FAIL: 1 leak report; the input is incomplete: 2147483646 lines lost",
       "  process 100, module 3: 2147483646 lines (numbers 0 to 2147483645), before gap.log "
       "line 1\n"},
      {"two modules, each numbering its own lines", modules.text(), "FAIL: 1 leak report", ""},
      {"two processes, each numbering its own lines", interleaved, "FAIL: 2 leak reports", ""},
  };
  for (const Case& c : cases) {
    const std::string path = scratch.Write("gap.log", c.log);
    const ToolRun run = RunTool({path});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Verdict: " + c.verdict) << c.what;
    const size_t table = run.out.find("Lost lines (the log helper's line numbers show a gap):\n");
    if (c.lost.empty()) {
      EXPECT_EQ(table, std::string::npos) << c.what << "\n" << run.out;
      continue;
    }
    std::string expected = c.lost;
    for (size_t at = expected.find("gap.log"); at != std::string::npos;
         at = expected.find("gap.log", at + path.size())) {
      expected.replace(at, 7, path);
    }
    EXPECT_NE(run.out.find(expected, table), std::string::npos) << c.what << "\n" << run.out;
  }
}

// Lines lost without a report among them: no report says so, the numbers do.
TEST_F(RunsAndLossesTest, LostLinesFailEvenWithoutAReport) {
  const std::string path =
      scratch.Write("app.log", LogText().Line(7, 3, "a").NextNumber(3, 5).Line(7, 3, "b").text());
  const ToolRun run = RunTool({path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "Verdict: FAIL: the input is incomplete: 4 lines lost");
  EXPECT_NE(run.out.find("Summary: no leak report; no refused free; 4 lines lost\n"),
            std::string::npos)
      << run.out;
}

// A rotated set with a file gone from its middle: every file that is there is read,
// oldest first, and the numbers show the lines of the missing one as lost.
TEST_F(RunsAndLossesTest, RotatedSetWithAFileMissingIsReadWhole) {
  // Five lines in each of app.5.log ... app.1.log and app.log, the oldest first.
  LogText log;
  for (int i = 0; i < 30; ++i) log.Line(7, 3, "line " + std::to_string(i));
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.text().size();) {
    const size_t end = log.text().find('\n', at) + 1;
    lines.push_back(log.text().substr(at, end - at));
    at = end;
  }
  const std::vector<std::string> names = {"app.5.log", "app.4.log", "app.3.log",
                                          "app.2.log", "app.1.log", "app.log"};
  struct Case {
    std::string missing;
    std::string lost;  // the line of the loss table
  };
  const std::vector<Case> cases = {
      {"app.1.log", "5 lines (numbers 20 to 24), after app.2.log line 5, before app.log line 1"},
      {"app.3.log", "5 lines (numbers 10 to 14), after app.4.log line 5, before app.2.log line 1"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    for (size_t file = 0; file < names.size(); ++file) {
      std::string text;
      for (size_t i = 0; i < 5; ++i) text += lines[file * 5 + i];
      if (names[file] != c.missing) folder.Write(names[file], text);
    }
    const ToolRun run = RunTool({"--rotated", folder.PathOf("app.log")});
    std::string lost = c.lost;
    for (const std::string& name : names) {
      const size_t at = lost.find(" " + name + " ");
      if (at != std::string::npos) lost.replace(at + 1, name.size(), folder.PathOf(name));
    }
    EXPECT_EQ(run.status, 1) << c.missing;
    EXPECT_EQ(run.out,
              "Verdict: FAIL: the input is incomplete: 5 lines lost\n"
              "\n"
              "Lost lines (the log helper's line numbers show a gap):\n"
              "  process 100, module 3: " +
                  lost +
                  "\n"
                  "\n"
                  "Input: 25 lines\n"
                  "Summary: no leak report; no refused free; 5 lines lost\n")
        << c.missing;
  }
}

// Three runs appended to one log: process 100, then 200, then 100 again (its id used
// again, its numbers from 0 again). --process and --last-run pick them out.
TEST_F(RunsAndLossesTest, RunsOfAnAppendedLogArePickedOut) {
  LogText first(100), second(200), third(100);
  Report(first, 1);
  Report(second, 2);
  Report(third, 3).Line(7, 3, "Memory alloc fail!");
  const std::string path = scratch.Write("app.log", first.text() + second.text() + third.text());

  const ToolRun all = RunTool({path});
  EXPECT_EQ(all.status, 1);
  // The table is wider than 80 columns even with its headings broken: a list per run.
  EXPECT_NE(
      all.out.find("Runs:\n"
                   "  Process 100: Run 1, Lines 4, Reports 1, Incomplete 0, Blocks 1, Bytes 16,\n"
                   "    Refused frees 0, Failed allocations 0, Lost lines 0\n"
                   "  Process 200: Run 1, Lines 5, Reports 1, Incomplete 0, Blocks 2, Bytes 32,\n"
                   "    Refused frees 0, Failed allocations 0, Lost lines 0\n"
                   "  Process 100: Run 2, Lines 7, Reports 1, Incomplete 0, Blocks 3, Bytes 48,\n"
                   "    Refused frees 0, Failed allocations 1, Lost lines 0\n"),
      std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("All 3 leak reports together:\n"
                         "  Module  Creator     Reports  Blocks  Bytes  Smallest  Largest\n"
                         "  3       0x00001001        3       6     96        16       16\n"),
            std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("Summary: 3 leak reports, 6 blocks, 96 bytes; no refused free; 1 failed "
                         "allocation\n"),
            std::string::npos)
      << all.out;

  struct Case {
    std::vector<std::string> options;
    std::string selected;
    std::string firstReport;
  };
  const std::vector<Case> cases = {
      {{"--last-run"},
       "the last run, process 100, run 2 (3 runs in the input)",
       "Leak report 1 of 1: process 100, run 2, module 3, thread 7; " + path + " line 10\n"},
      {{"--process", "200"},
       "process 200: 1 run (3 runs in the input)",
       "Leak report 1 of 1: process 200, module 3, thread 7; " + path + " line 5\n"},
      {{"--process", "100", "--last-run"},
       "the last run, process 100, run 2 (3 runs in the input)",
       "Leak report 1 of 1: process 100, run 2, module 3, thread 7; " + path + " line 10\n"},
      {{"--process", "100"},
       "process 100: 2 runs (3 runs in the input)",
       "Leak report 1 of 2: process 100, module 3, thread 7; " + path + " line 1\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back(path);
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 1) << c.selected;
    EXPECT_NE(run.out.find("Selected: " + c.selected + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.firstReport), std::string::npos) << run.out;
  }
  const ToolRun missing = RunTool({"--process", "300", path});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "hoardex-leaks: no line of process 300 in the input\n");
  for (const char* bad : {"x", "", "12345678901", "-"}) {
    EXPECT_EQ(RunTool({"--process", bad, path}).err,
              "hoardex-leaks: --process needs a process id (--help tells more)\n")
        << bad;
  }
}

// The baseline of the first run; the second run leaks as much, the third more. A CI job
// compares the last run with it, on the log that all of them appended to.
TEST_F(RunsAndLossesTest, LastRunComparedWithTheBaselineOfAnEarlierOne) {
  LogText first(100), second(200), third(300);
  Report(first, 2);
  Report(second, 2);
  Report(third, 3);
  const std::string path = scratch.Write("app.log", first.text());
  const std::string baseline = scratch.Write("baseline.json", RunTool({"--json", path}).out);
  scratch.Write("app.log", first.text() + second.text());
  const ToolRun same = RunTool({"--last-run", "--baseline", baseline, path});
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.out.substr(0, same.out.find('\n')),
            "Verdict: pass: no creator grew since the baseline");
  EXPECT_EQ(RunTool({"--baseline", baseline, path}).status, 1) << "both runs together doubled";

  scratch.Write("app.log", first.text() + second.text() + third.text());
  const ToolRun grown = RunTool({"--last-run", "--baseline", baseline, path});
  EXPECT_EQ(grown.status, 1);
  EXPECT_EQ(grown.out.substr(0, grown.out.find('\n')),
            "Verdict: FAIL: 1 creator grew since the baseline");

  // Lines lost in the run compared: nothing can show that no report went with them.
  LogText lossy(400);
  Report(lossy, 2).NextNumber(3, 40).Line(7, 3, "after the gap");
  scratch.Write("app.log", first.text() + lossy.text());
  const ToolRun lost = RunTool({"--last-run", "--baseline", baseline, path});
  EXPECT_EQ(lost.status, 1);
  EXPECT_EQ(lost.out.substr(0, lost.out.find('\n')),
            "Verdict: FAIL: the input is incomplete: 35 lines lost");
}

// What the live view and the heap checks wrote belongs to its run as a report does:
// --process and --last-run keep only the selected runs' checkpoint reports, statistics
// tables and integrity problems, and count again those past what is listed.
TEST_F(RunsAndLossesTest, LiveViewAndIntegrityLinesFollowTheSelection) {
  LogText first(2), second(1);
  const std::string block = "Creator:0x00001001 Size:24 Location:0x10000000";
  Report(first, 1).Line(9, 3, "Freed before: " + block);
  const size_t beyond = 1001;  // one past what is listed of each kind
  for (size_t i = 0; i < beyond; ++i) {
    second.Line(7, 3, "Damaged guard: " + block + " Side:back Changed:1 Found:Free");
    second.Separator().Line(7, 3, "Checkpoint report since mark 1, block count = 1");
    second.Record(0x1001, 24).Separator();
    second.Separator().Line(7, 3, "Creator statistics, creator count = 1");
    second.Line(7, 3, "Statistics Creator:0x00001001 Blocks:1 Bytes:24").Separator();
  }
  const std::string path = scratch.Write("app.log", first.text() + second.text());

  // As wide as the cells make it: the table holds the log's path.
  const ToolRun chosen = RunTool({"--width", "0", "--process", "2", path});
  EXPECT_EQ(chosen.status, 1);
  EXPECT_EQ(
      chosen.out,
      "Verdict: FAIL: 1 leak report\n"
      "Selected: process 2: 1 run (2 runs in the input)\n"
      "\n"
      "Leak report 1 of 1: process 2, module 3, thread 7; " +
          path +
          " line 1\n"
          "  Creator     Blocks  Bytes  Smallest  Largest\n"
          "  0x00001001       1     16        16       16\n"
          "  Total            1     16        16       16\n"
          "\n"
          "Heap integrity: 0 damaged blocks, 1 block freed twice\n"
          "  Problem      Creator     Address     Side  Found  Line" +
          std::string(path.size(), ' ') +
          "Size  Changed\n"
          "  freed twice  0x00001001  0x10000000  -     -      " +
          path +
          ":5    24        -\n"
          "\n"
          "Input: 9014 lines\n"
          "Summary: 1 leak report, 1 block, 16 bytes; no refused free; 1 block freed twice\n");

  for (const char* selected : {"--last-run", "--process=1"}) {
    const std::string option = selected;
    std::vector<std::string> arguments = {"--json", path};
    if (option == "--last-run") {
      arguments.insert(arguments.begin(), option);
    } else {
      arguments.insert(arguments.begin(), {"--process", "1"});
    }
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 1) << selected;
    hoardex_leaks::JsonValue json;
    std::string error;
    ASSERT_TRUE(hoardex_leaks::ParseJson(run.out, json, error)) << selected << ": " << error;
    EXPECT_EQ(json.Find("verdict")->Find("text")->text, "FAIL: 1001 damaged blocks") << selected;
    EXPECT_EQ(json.Find("summary")->text,
              "no leak report; no refused free; 1001 checkpoint reports; 1001 statistics "
              "tables; 1001 damaged blocks")
        << selected;
    EXPECT_EQ(json.Find("checkpoint_reports")->items.size(), 1000u) << selected;
    EXPECT_EQ(*json.Find("checkpoint_reports_not_listed")->Unsigned(), 1u) << selected;
    EXPECT_EQ(json.Find("statistics_tables")->items.size(), 1000u) << selected;
    EXPECT_EQ(*json.Find("statistics_tables_not_listed")->Unsigned(), 1u) << selected;
    const hoardex_leaks::JsonValue* integrity = json.Find("integrity");
    ASSERT_NE(integrity, nullptr) << selected;
    EXPECT_EQ(*integrity->Find("damaged_blocks")->Unsigned(), 1001u) << selected;
    EXPECT_EQ(*integrity->Find("freed_twice")->Unsigned(), 0u) << selected;
    EXPECT_EQ(*integrity->Find("unlisted")->Unsigned(), 2u) << selected;
    for (const char* kind : {"checkpoint_reports", "statistics_tables"}) {
      for (const hoardex_leaks::JsonValue& item : json.Find(kind)->items) {
        EXPECT_EQ(*item.Find("process")->Unsigned(), 1u) << kind;
      }
    }
    for (const hoardex_leaks::JsonValue& problem : integrity->Find("problems")->items) {
      EXPECT_EQ(problem.Find("kind")->text, "damaged_guard");
      EXPECT_EQ(*problem.Find("process")->Unsigned(), 1u);
    }
  }
}

}  // namespace
}  // namespace kavro_test

// Suppressions: the rules' patterns, a malformed file, and leaks that the rules take out
// of the verdict and the comparison, listed apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json.h"
#include "suppressions.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(SuppressionsTest, PatternsMatchWholeTexts) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star stands for any run of characters: none at all, as in "*" against an empty text or
  // "a**b" against "ab", or one with slashes in it, as in the path of the last case. Text outside
  // the stars must match up to both ends, so "LoadAll" does not match "LoadAll2". The pattern with
  // three stars before "b" has many ways to split the row of a's and must fail after them, since
  // no "b" follows.
  const Case cases[] = {
      {"LoadAll", "LoadAll", true},
      {"LoadAll", "LoadAll2", false},
      {"Load*", "LoadAll", true},
      {"*All", "LoadAll", true},
      {"*oad*", "LoadAll", true},
      {"*", "", true},
      {"L*d*l", "LoadAll", true},
      {"L*d*x", "LoadAll", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaa", false},
      {"a**b", "ab", true},
      {"", "x", false},
      {"*/third_party/*", "/src/third_party/z.c", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hoardex_leaks::MatchesPattern(c.pattern, c.text), c.matches)
        << c.pattern << " ~ " << c.text;
  }
}

// Leaks with stacks (a block of creator 0x1001 from first.dll, `hostBlocks` of 0x2002
// from host.exe) and one without (0x3003), as a 32-bit run writes them.
std::string Report(uint32_t hostBlocks) {
  // The whole report comes from one thread and module, which is why the tables below show module 3
  // for each creator.
  const std::string tags = "[T7][M3][Error]";
  // The stated count has to match the records, two fixed ones and the host's, or the report would
  // count as incomplete and fail whatever the rules take out. Stack 0 marks the block without a
  // stack: it can be matched by its creator but belongs to no site.
  std::vector<std::string> texts = {
      "=====================================================================",
      "Detect memory leak, block count = " + std::to_string(2 + hostBlocks),
      "Creator:0x00001001 Size:16 Location:0x0a000000",
      "Number:1 Stack:1",
      "Creator:0x00003003 Size:5 Location:0x0a000010",
      "Number:2 Stack:0",
  };
  for (uint32_t i = 0; i < hostBlocks; ++i) {
    // The index fills one hex digit of the address, 0x0a000100, 0x0a000110 and so on, which keeps
    // eight digits for up to 10 host blocks.
    texts.push_back("Creator:0x00002002 Size:100 Location:0x0a0001" + std::to_string(i) + "0");
    // Numbers 1 and 2 are taken by the fixed records, so the host's go on from 3. They share stack
    // 2 and so make one site, of 100 bytes a block.
    texts.push_back("Number:" + std::to_string(3 + i) + " Stack:2");
  }
  // Stack 1 is a frame of first.dll called from host.exe; stack 2 has a single frame in host.exe,
  // so its site has no caller and is listed as coming from nothing.
  for (const char* text :
       {"Stack:1 Depth:2", "Frame:0 Module:0 Offset:0x00001000",
        "Frame:1 Module:1 Offset:0x00002000", "Stack:2 Depth:1",
        "Frame:0 Module:1 Offset:0x00002100",
        "Module:0 Base:0x10000000 Size:0x00010000 Link:0x10000000 Identity:- "
        "Path:Z:\\nowhere\\first.dll",
        "Module:1 Base:0x20000000 Size:0x00010000 Link:0x20000000 Identity:- "
        "Path:Z:\\nowhere\\host.exe",
        "====================================================================="}) {
    texts.emplace_back(text);
  }
  std::string log;
  for (const std::string& text : texts) log += tags + text + "\n";
  return log;
}

TEST(SuppressionsTest, SuppressedLeaksAreListedApartAndNeverFail) {
  ScratchFolder scratch;
  const std::string log = scratch.Write("app.log", Report(1));
  // Comment lines, blank lines and spaces around a rule are accepted, and the module's case does
  // not matter: FIRST.dll takes the leak of first.dll. The creator pattern is matched against the
  // ID with its eight digits.
  const std::string some = scratch.Write("some.supp",
                                         "# the leaks we accept\n"
                                         "module:FIRST.dll\n"
                                         "  creator:0x00003*  \n"
                                         "\n");
  const ToolRun partly = RunTool({"--no-symbolize", "--suppressions", some, log});
  // The host's block is matched by neither rule, so the run still fails.
  EXPECT_EQ(partly.status, 1);
  EXPECT_THAT(partly.out, StartsWith("Verdict: FAIL: 1 leak report\n"));
  // 16 + 5 = 21 bytes are suppressed. No report is wholly suppressed, as the host's leak is in the
  // same one. The block of 0x00003003 counts under its creator but has no row among the sites,
  // having no stack.
  EXPECT_THAT(partly.out,
              HasSubstr("Suppressed by " + some +
                        ": 2 blocks, 21 bytes; 0 leak reports of nothing else\n"
                        "  Module  Creator     Blocks  Bytes\n"
                        "  3       0x00001001       1     16\n"
                        "  3       0x00003003       1      5\n"
                        "  Site              Rule              Creators    Blocks  Bytes\n"
                        "  first.dll+0x1000  module:FIRST.dll  0x00001001       1     16\n"));
  // The summary still counts the suppressed blocks: 16 + 5 + 100 = 121 bytes in 3 blocks.
  EXPECT_THAT(partly.out, HasSubstr("Summary: 1 leak report, 3 blocks, 121 bytes; no refused "
                                    "free; 2 blocks suppressed\n"));
  // The suppressed site is no leak site of the run's.
  EXPECT_THAT(partly.out, HasSubstr("Leak sites, by function and line, most bytes first, with "
                                    "their callers:\n"
                                    "  Site                              Creators    Blocks  "
                                    "Bytes  Stacks\n"
                                    "  host.exe+0x2100                   0x00002002       1  "
                                    "  100       1\n"
                                    "    from nothing (the stack's end)                   1  "
                                    "  100       1\n"));
  // The function rule matches nothing here and does no harm; the other three take one block each,
  // which leaves nothing to fail the run.
  const std::string all = scratch.Write("all.supp",
                                        "module:first.dll\nfunction:x\n"
                                        "creator:0x00003003\nmodule:host.*\n");
  const ToolRun whole = RunTool({"--no-symbolize", "--json", "--suppressions", all, log});
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_THAT(whole.out, HasSubstr("\"text\": \"pass: no leak report but suppressed ones\""));
  // The path goes through JsonQuoted because a Windows path has backslashes. The one report now
  // counts as suppressed whole, and the sites are ordered by bytes, 100 before 16.
  EXPECT_THAT(whole.out,
              HasSubstr("\"suppressed\": {\"file\": " + hoardex_leaks::JsonQuoted(all) +
                        ", \"blocks\": 3, \"bytes\": 121, \"reports\": 1, \"totals\": ["
                        "{\"module\": 3, \"creator\": \"0x00001001\", \"blocks\": 1, \"bytes\": "
                        "16}, {\"module\": 3, \"creator\": \"0x00002002\", \"blocks\": 1, "
                        "\"bytes\": 100}, {\"module\": 3, \"creator\": \"0x00003003\", "
                        "\"blocks\": 1, \"bytes\": 5}], \"sites\": [{\"site\": "
                        "\"host.exe+0x2100\", \"rule\": \"module:host.*\", \"blocks\": 1, "
                        "\"bytes\": 100, \"creators\": [\"0x00002002\"]}, {\"site\": "
                        "\"first.dll+0x1000\", \"rule\": \"module:first.dll\", \"blocks\": 1, "
                        "\"bytes\": 16, \"creators\": [\"0x00001001\"]}]}"));
  // A baseline without suppressions; a run with one host leak more, suppressed, adds
  // nothing to compare; unsuppressed, it grew.
  scratch.Write("baseline.json", RunTool({"--no-symbolize", "--json", log}).out);
  const std::string more = scratch.Write("more.log", Report(2));
  const std::string host = scratch.Write("host.supp", "module:host.exe\n");
  const ToolRun accepted = RunTool({"--no-symbolize", "--baseline", scratch.PathOf("baseline.json"),
                                    "--suppressions", host, more});
  // Without the host's blocks, 0x00001001 and 0x00003003 leak just what the baseline holds, so
  // nothing grew.
  EXPECT_EQ(accepted.status, 0) << accepted.out;
  const ToolRun grown =
      RunTool({"--no-symbolize", "--baseline", scratch.PathOf("baseline.json"), more});
  // The host's creator went from 1 block of 100 bytes to 2 blocks, 200 bytes. Its site grew with
  // it, so the verdict names both.
  EXPECT_THAT(grown.out, StartsWith("Verdict: FAIL: 1 creator grew since the baseline; 1 leak "
                                    "site grew since the baseline: any site, creator "
                                    "0x00002002, 100 bytes\n"));
  // A baseline made with the suppressions compares without what they took.
  scratch.Write("accepted.json",
                RunTool({"--no-symbolize", "--json", "--suppressions", host, more}).out);
  // The baseline comes from a run with two host blocks and this log has one. The difference does
  // not show because the rule takes the host's leaks out on both sides.
  const ToolRun fewer = RunTool({"--no-symbolize", "--baseline", scratch.PathOf("accepted.json"),
                                 "--suppressions", host, log});
  EXPECT_EQ(fewer.status, 0) << fewer.out;
  EXPECT_THAT(fewer.out, HasSubstr("Compared with " + scratch.PathOf("accepted.json") +
                                   " (all reports of a module together): no change\n"));
}

TEST(SuppressionsTest, AMalformedFileIsAUsageError) {
  ScratchFolder scratch;
  const std::string log = scratch.Write("app.log", Report(1));
  struct Case {
    const char* content;
    std::string reason;
  };
  // The path is needed before the file exists, since the expected messages contain it.
  const std::string supp = scratch.PathOf("bad.supp");
  // Line numbers count comments and good rules too, so the second line is blamed in the first two
  // cases. Spaces alone after "file:" are no pattern. The escape character of the bad rule is
  // printed as the four characters \x1B, so that the message cannot drive a terminal.
  const Case cases[] = {
      {"function:Load*\nfunction*Load\x1b[31m\n",
       supp + " line 2: not a rule (function:, file:, module: or creator: and a pattern): "
              "function*Load\\x1B[31m"},
      {"# nothing\nfile:   \n", supp + " line 2: a rule needs a pattern of 1 to 4096 characters"},
      {"frame:x\n", supp + " line 1: not a rule (function:, file:, module: or creator: and a "
                           "pattern): frame:x"},
  };
  for (const Case& c : cases) {
    scratch.Write("bad.supp", c.content);
    const ToolRun run = RunTool({"--suppressions", supp, log});
    EXPECT_EQ(run.status, 2);
    // A bad rule stops the tool before it prints any part of a report.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "hoardex-leaks: " + c.reason + "\n");
  }
  // The option takes the log's name as its value, so what is missing is the input and not the file
  // of rules.
  const ToolRun missing = RunTool({"--suppressions", log});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "hoardex-leaks: no input: name log files, - or --rotated BASE (--help "
            "tells more)\n");
}

}  // namespace
}  // namespace kavro_test

// The stacks that follow the allocator's fault lines, as the tool reads and shows them
// without a symbolizer: a refused free of an unknown block, a block freed twice whose
// refused call has the stack of its allocation, a break at an allocation, and a damaged
// guard that the leak report found, whose stacks are listed at the report's end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tool_run.h"

namespace kavro_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Feeds the tool hand-written fault lines and checks how it ties the stacks after them to each
// fault, in text, JSON and HTML. Lines gives each text the prefix of thread 7, module 3, and
// FaultsLog uses it to build one log with four kinds of fault. The first test expects each stack
// under the role it plays; the second expects no stack section when the log gives no frames. Both
// pass --no-symbolize, so frames appear as file name plus offset.
std::string Lines(std::initializer_list<const char*> texts) {
  std::string log;
  for (const char* text : texts) log += std::string("[T7][M3][Error]") + text + "\n";
  return log;
}

// Frames give only a module number and an offset, and this line, which follows them, supplies the
// name. Offset 0x120 in module 1 is thus shown as host.exe+0x120, without the directory or the
// base address.
const char kModule[] =
    "Module:1 Base:0x50000000 Size:0x00010000 Link:0x00000000 Identity:- Path:C:\\app\\host.exe";

// This guard damage is found by the leak report, so the log adds a "Found at" stack, which must
// not be taken for the place of the leak.
const char kDamagedAtReport[] =
    "Damaged guard: Creator:0x00003003 Size:24 Location:0x0a000300 Side:front Changed:2 "
    "Found:Report";
// Found at a free and so outside a leak report; the test without stacks uses it with "Stack:0".
const char kDamagedAtFree[] =
    "Damaged guard: Creator:0x00003003 Size:24 Location:0x0a000300 Side:back Changed:1 "
    "Found:Free";

std::string FaultsLog() {
  return Lines({"Try to free memory not alloced by me. pMemory=0x0A000100",
                "Stack:5 Depth:2",
                "Frame:0 Module:1 Offset:0x00000120",
                "Frame:1 Module:1 Offset:0x00000200",
                kModule,
                "Try to free memory not alloced by me. pMemory=0x0A000200",
                "Freed before: Creator:0x00002002 Size:48 Location:0x0a000200",
                "Number:3 Stack:4",
                "Freed at Stack:6",
                "Stack:4 Depth:1",
                "Frame:0 Module:1 Offset:0x00000300",
                "Stack:6 Depth:1",
                "Frame:0 Module:1 Offset:0x00000400",
                "Stack:4 Depth:1",
                "Frame:0 Module:1 Offset:0x00000300",
                kModule,
                "Break at allocation 9: no debugger present, Stack:7",
                "Stack:7 Depth:1",
                "Frame:0 Module:1 Offset:0x00000500",
                kModule,
                "=====================================================================",
                "Detect memory leak, block count = 1",
                "Creator:0x00003003 Size:24 Location:0x0a000300",
                "Number:9 Stack:7",
                kDamagedAtReport,
                "Found at Stack:8",
                "Stack:7 Depth:1",
                "Frame:0 Module:1 Offset:0x00000500",
                "Stack:8 Depth:2",
                "Frame:0 Module:1 Offset:0x00000600",
                "Frame:1 Module:1 Offset:0x00000700",
                kModule,
                "====================================================================="});
}

TEST(FaultStacksTest, EachFaultIsShownWithItsStacksByWhatTheyStandFor) {
  ScratchFolder scratch;
  const std::string log = scratch.Write("faults.log", FaultsLog());
  const ToolRun text = RunTool({"--no-symbolize", log});
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.out, HasSubstr("Faults with their stacks:\n"
                                  "  freed twice of creator 0x00002002, 48 bytes at 0x0a000200, "
                                  "allocation 3; " +
                                  log +
                                  " line 7\n"
                                  "    Allocated:\n"
                                  "      #0 host.exe+0x300\n"
                                  "    Freed:\n"
                                  "      #0 host.exe+0x400\n"
                                  "    Refused call:\n"
                                  "      #0 host.exe+0x300\n"
                                  "  damaged guard (front) of creator 0x00003003, 24 bytes at "
                                  "0x0a000300, allocation 9; " +
                                  log +
                                  " line 25\n"
                                  "    Allocated:\n"
                                  "      #0 host.exe+0x500\n"
                                  "    Found by Report:\n"
                                  "      #0 host.exe+0x600\n"
                                  "      #1 host.exe+0x700\n"
                                  "  refused free of 0x0A000100; " +
                                  log +
                                  " line 1\n"
                                  "    Refused call:\n"
                                  "      #0 host.exe+0x120\n"
                                  "      #1 host.exe+0x200\n"
                                  "  break at allocation 9; " +
                                  log +
                                  " line 17\n"
                                  "    Break:\n"
                                  "      #0 host.exe+0x500\n\n"));
  // The report's own stacks are the leak's, its finder's no leak site.
  EXPECT_THAT(text.out, HasSubstr("  host.exe+0x500  "));
  // The two spaces on each side restrict the match to a table column. In the fault section the
  // same frame follows "#0 " and ends its line, so it does not match.
  EXPECT_THAT(text.out, Not(HasSubstr("  host.exe+0x600  ")));

  const ToolRun json = RunTool({"--no-symbolize", "--json", log});
  // The site of a stack is its first frame: stack 8 has frames 0x600 and 0x700, and its site is
  // host.exe+0x600.
  EXPECT_THAT(json.out, HasSubstr("\"found\": \"Report\", \"stacks\": [{\"role\": \"allocation\", "
                                  "\"stack\": 7, \"site\": \"host.exe+0x500\", \"frames\": "
                                  "[\"host.exe+0x500\"]}, {\"role\": \"found\", \"stack\": 8, "
                                  "\"site\": \"host.exe+0x600\", \"frames\": [\"host.exe+0x600\", "
                                  "\"host.exe+0x700\"]}]}"));
  // The process is null because the log prefix holds only thread and module. The match stops
  // before the value of source, and the next check takes up the entry from its line number.
  EXPECT_THAT(json.out, HasSubstr("\"refused_free_stacks\": [\n    {\"run\": 0, \"process\": null, "
                                  "\"module\": 3, \"thread\": 7, \"source\": "));
  EXPECT_THAT(json.out, HasSubstr("\"line\": 1, \"address\": \"0x0A000100\", \"stacks\": "
                                  "[{\"role\": \"refused_call\", \"stack\": 5, \"site\": "
                                  "\"host.exe+0x120\", \"frames\": [\"host.exe+0x120\", "
                                  "\"host.exe+0x200\"]}]}\n  ]"));
  EXPECT_THAT(json.out, HasSubstr("\"line\": 17, \"allocation\": 9, \"stacks\": [{\"role\": "
                                  "\"break\", \"stack\": 7, \"site\": \"host.exe+0x500\", "
                                  "\"frames\": [\"host.exe+0x500\"]}]}\n  ]"));

  const std::string page = scratch.PathOf("faults.html");
  EXPECT_EQ(RunTool({"--no-symbolize", "--html", page, log}).status, 1);
  // The list starts at 0 so that the page numbers frames as the log and the text output do.
  EXPECT_THAT(scratch.Read("faults.html"),
              HasSubstr("<h3>refused free of 0x0A000100; " + log +
                        " line 1</h3>\n<p>Refused call:</p>\n<ol start=\"0\">\n"
                        "<li><code>host.exe+0x120</code></li>\n"
                        "<li><code>host.exe+0x200</code></li>\n</ol>\n"));
}

TEST(FaultStacksTest, FaultsWithoutStacksAddNoSection) {
  // Numbers alone give no stack but a refused call's; a refusal alone gives none.
  ScratchFolder scratch;
  // The refusal has no stack line after it, and the damaged guard names stack 0 with no frames, so
  // neither fault has anything to show.
  const std::string log =
      scratch.Write("plain.log", Lines({"Try to free memory not alloced by me. pMemory=0x0A000100",
                                        kDamagedAtFree, "Number:9 Stack:0"}));
  // The second round merely repeats --no-symbolize, which leaves the output as text, so both
  // formats go through the same checks.
  for (const char* format : {"--json", "--no-symbolize"}) {
    const ToolRun run = RunTool({"--no-symbolize", format, log});
    // The failing status comes from the damaged guard: there is no leak report, and refused frees
    // alone do not fail a run without --fail-on-refused.
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, Not(HasSubstr("Faults with their stacks")));
    // Leaving off the opening quote makes this match any JSON key that ends in "stacks", such as
    // refused_free_stacks, as well as the plain one.
    EXPECT_THAT(run.out, Not(HasSubstr("stacks\":")));
  }
}

}  // namespace
}  // namespace kavro_test

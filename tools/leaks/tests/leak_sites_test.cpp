// The diagnostics lines as the tool reads them, and the leak sites and keys it makes of
// them, without a symbolizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leak_sites.h"
#include "provenance_lines.h"
#include "site_comparison.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

using hoardex_leaks::ProvenanceKind;
using hoardex_leaks::ProvenanceText;
using hoardex_leaks::ReadProvenanceText;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the line reader on its own, first by the kind it gives each text, then by the values it
// takes from two of them. The accepted forms stand first in the table. The near misses after them
// each break one form in a small way, so that a reader made more lenient fails here.
TEST(ProvenanceLinesTest, EachLineAndItsNearMisses) {
  struct Case {
    const char* text;
    ProvenanceKind kind;
  };
  // Among the near misses, 99999999999 does not fit in 32 bits, the long offset has 17 hex digits
  // where the accepted one has 16, and 0x1A fails by its upper-case digit. A trailing space, a
  // minus sign, an empty number, an empty identity and an absent path are refused as well. Stack:0
  // is accepted: it is how a block without a kept stack is written.
  const Case cases[] = {
      {"Number:17 Stack:3", ProvenanceKind::kBlock},
      {"Number:17 Stack:0", ProvenanceKind::kBlock},
      {"Stack:3 Depth:16", ProvenanceKind::kStack},
      {"Frame:0 Module:2 Offset:0x0000000000001114", ProvenanceKind::kFrame},
      {"Frame:1 Module:65535 Offset:0x000014cd", ProvenanceKind::kFrame},
      {"Module:0 Base:0x6d900000 Size:0x0003f000 Link:0x6d900000 Identity:PDB:A72872BF"
       "C3624059A1AFA92F546472B241 Path:Z:\\app\\My Modules\\site.dll",
       ProvenanceKind::kModule},
      {"Stacks not kept, table full: 12", ProvenanceKind::kDropped},
      {"Break at allocation 5: no debugger present, Stack:7", ProvenanceKind::kBreak},
      {"Number:17", ProvenanceKind::kNone},
      {"Number:17 Stack:3 ", ProvenanceKind::kNone},
      {"Number:-1 Stack:3", ProvenanceKind::kNone},
      {"Number:99999999999 Stack:3", ProvenanceKind::kNone},
      {"Stack:3 Depth:", ProvenanceKind::kNone},
      {"Frame:0 Module:2 Offset:0x", ProvenanceKind::kNone},
      {"Frame:0 Module:2 Offset:0x00000000000011140", ProvenanceKind::kNone},
      {"Frame:0 Module:2 Offset:0x1A", ProvenanceKind::kNone},
      {"Module:0 Base:0x1 Size:0x2 Link:0x0 Identity: Path:x", ProvenanceKind::kNone},
      {"Module:0 Base:0x1 Size:0x2 Link:0x0 Identity:-", ProvenanceKind::kNone},
      {"Stacks not kept, table full: ", ProvenanceKind::kNone},
      {"Break at allocation 5", ProvenanceKind::kNone},
  };
  for (const Case& c : cases) {
    // Puts the row's text into a failure's message, since the kinds alone would not tell which row
    // failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadProvenanceText(c.text).kind, c.kind);
  }
  // Rows 5 and 3 are taken by position, so a row added above them must shift these indexes. This
  // row's path holds a space, which shows that the path runs to the end of the line. Its identity
  // keeps the PDB: prefix.
  const ProvenanceText module = ReadProvenanceText(cases[5].text);
  EXPECT_EQ(module.module, 0u);
  EXPECT_EQ(module.base, 0x6d900000u);
  EXPECT_EQ(module.size, 0x3f000u);
  EXPECT_EQ(module.link, 0x6d900000u);
  EXPECT_EQ(module.identity, "PDB:A72872BFC3624059A1AFA92F546472B241");
  EXPECT_EQ(module.path, "Z:\\app\\My Modules\\site.dll");
  // The offset is padded to 16 digits in the text, and the padding adds nothing to the value:
  // 0x1114.
  const ProvenanceText frame = ReadProvenanceText(cases[3].text);
  EXPECT_EQ(frame.number, 0u);
  EXPECT_EQ(frame.module, 2u);
  EXPECT_EQ(frame.offset, 0x1114u);
}

// A report of a 32-bit run: `base` and the block addresses move from run to run.
std::string ReportWithStacks(const char* base, const char* location) {
  const std::string tags = "[T7][M3][Error]";
  // `location` must be seven hex digits: each record adds the eighth, so "0a00000" gives
  // 0x0a000000, 0x0a000004 and so on. `base` must be eight: `base + 1` skips its first digit, so
  // "10000000" puts module 1 at 0x20000000 and module 2 at 0x30000000, and a base that differs
  // only in its first digit moves module 0 alone. The four blocks are two of 16 bytes on stack 1,
  // one of 100 on stack 2, and one of 5 with no stack.
  const std::vector<std::string> texts = {
      "=====================================================================",
      "Detect memory leak, block count = 4",
      std::string("Creator:0x00001001 Size:16 Location:0x") + location + "0",
      "Number:1 Stack:1",
      std::string("Creator:0x00001001 Size:16 Location:0x") + location + "4",
      "Number:2 Stack:1",
      std::string("Creator:0x00002002 Size:100 Location:0x") + location + "8",
      "Number:3 Stack:2",
      std::string("Creator:0x00003003 Size:5 Location:0x") + location + "c",
      "Number:4 Stack:0",
      "Stack:1 Depth:2",
      "Frame:0 Module:0 Offset:0x00001000",
      "Frame:1 Module:1 Offset:0x00002000",
      "Stack:2 Depth:2",
      "Frame:0 Module:2 Offset:0x00000400",  // inside the allocator: not the site
      "Frame:1 Module:1 Offset:0x00002100",
      std::string("Module:0 Base:0x") + base +
          " Size:0x00010000 Link:0x10000000 Identity:- Path:Z:\\nowhere\\first.dll",
      std::string("Module:1 Base:0x2") + (base + 1) +
          " Size:0x00010000 Link:0x20000000 Identity:- Path:Z:\\nowhere\\host.exe",
      std::string("Module:2 Base:0x3") + (base + 1) +
          " Size:0x00010000 Link:0x30000000 Identity:- Path:Z:\\nowhere\\Hoardex.dll",
      "=====================================================================",
  };
  std::string log;
  for (const std::string& text : texts) log += tags + text + "\n";
  return log;
}

// Takes one report through the JSON output, a comparison with that output as the baseline, and the
// HTML page. It then checks that a log without diagnostics lines shows no sites at all.
TEST(LeakSitesTest, SitesByStackMostBytesFirstAndKeysWithoutAddresses) {
  ScratchFolder scratch;
  const std::string first = scratch.Write("first.log", ReportWithStacks("10000000", "0a00000"));
  const ToolRun run = RunTool({"--json", first});
  EXPECT_EQ(run.status, 1);
  // Stack 2 comes first because its one block of 100 bytes outweighs the two of 16, 32 in all, on
  // stack 1. Its site is frame 1, as frame 0 lies in Hoardex.dll, but both frames stay in the
  // list.
  EXPECT_THAT(run.out, HasSubstr("\"leak_sites\": [{\"site\": \"host.exe+0x2100\""));
  EXPECT_THAT(run.out, HasSubstr("\"blocks\": 1, \"bytes\": 100, \"creators\": [\"0x00002002\"], "
                                 "\"frames\": [\"Hoardex.dll+0x400\", \"host.exe+0x2100\"]}, "
                                 "{\"site\": \"first.dll+0x1000\""));
  EXPECT_THAT(run.out, HasSubstr("\"blocks\": 2, \"bytes\": 32, \"creators\": [\"0x00001001\"]"));
  // The 5-byte block, whose line says Stack:0, belongs to no site and is counted apart.
  EXPECT_THAT(run.out, HasSubstr("\"blocks_without_stack\": 1"));
  // With no symbolizer the key names its site by a value made from the stack, not by an address.
  EXPECT_THAT(run.out,
              HasSubstr("\"leak_keys\": [{\"creator\": \"0x00001001\", \"site\": \"stack:"));
  // The tool's own JSON output serves as the baseline, so this also checks that it can read back
  // what it writes.
  scratch.Write("baseline.json", run.out);
  // The same leaks from modules loaded elsewhere, in blocks elsewhere: nothing added.
  const std::string moved = scratch.Write("moved.log", ReportWithStacks("50000000", "0b00000"));
  const ToolRun again = RunTool({"--baseline", scratch.PathOf("baseline.json"), moved});
  // The leaks are still there, but with a baseline the status tells of growth only: 0 here, where
  // the run without one gave 1.
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_THAT(again.out,
              HasSubstr("Compared by leak site (creator, function and file, size): no change"));
  // The page shows the sites, and each stack's frames in a list of their own.
  const std::string page = scratch.PathOf("sites.html");
  // Writing the page does not change the verdict: the leaks still give status 1.
  EXPECT_EQ(RunTool({"--html", page, first}).status, 1);
  const std::string html = scratch.Read("sites.html");
  EXPECT_THAT(html, HasSubstr("<h2>Leak sites</h2>"));
  EXPECT_THAT(html, HasSubstr("<tr class=\"site\"><td>host.exe+0x2100</td><td class=\"name\">"
                              "host.exe</td><td class=\"name\">0x00002002</td><td>1</td>"
                              "<td>1</td><td>100</td></tr>\n"));
  EXPECT_THAT(html, HasSubstr("<ol start=\"0\">\n<li>Hoardex.dll+0x400</li>\n"
                              "<li>host.exe+0x2100</li>\n</ol>\n"));
  // A plain report neither has nor needs sites.
  const std::string plain = scratch.Write(
      "plain.log",
      "[T7][M3][Error]=====================================================================\n"
      "[T7][M3][Error]Detect memory leak, block count = 1\n"
      "[T7][M3][Error]Creator:0x00001001 Size:16 Location:0x0a000000\n"
      "[T7][M3][Error]=====================================================================\n");
  const ToolRun text = RunTool({plain});
  EXPECT_THAT(text.out, Not(HasSubstr("Leak sites")));
  EXPECT_THAT(RunTool({"--json", plain}).out, Not(HasSubstr("leak_sites")));
}

// A Windows run's stack: its last frames, in the system's modules (the thread's start),
// are one frame; a system module in the middle of a stack stays a frame of its own.
TEST(LeakSitesTest, TheSystemFramesAStackEndsWithAreOne) {
  ScratchFolder scratch;
  const std::string tags = "[T7][M3][Error]";
  // Frames 3 to 5 lie in KERNEL32, ntdll and KERNEL32 again and end the stack, so they fold into
  // one. Frame 1 is in KERNEL32 too, but host.exe calls follow it in the list, so it must stay.
  // The two system paths spell the Windows folder in different case and use both system32 and
  // SysWOW64.
  const std::vector<std::string> texts = {
      "=====================================================================",
      "Detect memory leak, block count = 1",
      "Creator:0x00001001 Size:16 Location:0x0a000000",
      "Number:1 Stack:1",
      "Stack:1 Depth:6",
      "Frame:0 Module:0 Offset:0x00001000",
      "Frame:1 Module:1 Offset:0x00002000",
      "Frame:2 Module:0 Offset:0x00001100",
      "Frame:3 Module:1 Offset:0x00002100",
      "Frame:4 Module:2 Offset:0x00003000",
      "Frame:5 Module:1 Offset:0x00002200",
      "Module:0 Base:0x10000000 Size:0x00010000 Link:0x10000000 Identity:- Path:Z:\\app\\host.exe",
      std::string("Module:1 Base:0x7b600000 Size:0x00156000 Link:0x7b600000 Identity:- ") +
          "Path:C:\\windows\\system32\\KERNEL32.dll",
      std::string("Module:2 Base:0x7bc00000 Size:0x002ba000 Link:0x7bc00000 Identity:- ") +
          "Path:C:\\Windows\\SysWOW64\\ntdll.dll",
      "=====================================================================",
  };
  std::string log;
  for (const std::string& text : texts) log += tags + text + "\n";
  const ToolRun run = RunTool({scratch.Write("system.log", log)});
  EXPECT_EQ(run.status, 1);
  // The folded frame takes the number of the first frame it replaces, and names KERNEL32.dll once
  // although two of its frames are in it.
  EXPECT_THAT(run.out, HasSubstr(":\n"
                                 "    #0 host.exe+0x1000\n"
                                 "    #1 KERNEL32.dll+0x2000\n"
                                 "    #2 host.exe+0x1100\n"
                                 "    #3 system (KERNEL32.dll, ntdll.dll)\n\n"));
  // Only the system's own folder: a module of that name elsewhere is the host's.
  EXPECT_TRUE(hoardex_leaks::IsSystemModule("C:\\WINDOWS\\System32\\msvcrt.dll"));
  // The case of the path does not matter, but the place does: a module in the application's
  // folder, in a folder below system32, directly in the Windows folder, or under a path with no
  // drive is not the system's.
  for (const char* path : {"Z:\\app\\kernel32.dll", "C:\\windows\\system32\\sub\\a.dll",
                           "C:\\windows\\kernel32.dll", "/windows/system32/kernel32.dll"}) {
    EXPECT_FALSE(hoardex_leaks::IsSystemModule(path)) << path;
  }
}

TEST(LeakSitesTest, WhatOfASiteAComparisonGoesBy) {
  // What a rebuild or another checkout may change is cut away: the line number, the source folder
  // and the module offset. The function and the file or module name remain. A site with no
  // function name leaves an empty string, so it has nothing to be compared by. The folder "v2:x"
  // shows that a colon inside the path is not taken for the start of the line number.
  const std::pair<const char*, const char*> cases[] = {
      {"stack:2183807c4c0e29af", ""},
      {"host.exe+0x2100", ""},
      {"LoadAll at /src/app/loader.cpp:12", "LoadAll at loader.cpp"},
      {"LoadAll at C:\\src\\loader.cpp:12", "LoadAll at loader.cpp"},
      {"ns::Load(int) at host.exe+0x1a2b", "ns::Load(int) at host.exe"},
      {"LoadAll at /src/loader.cpp", "LoadAll at loader.cpp"},
      {"LoadAll at /src/v2:x/loader.cpp:7", "LoadAll at loader.cpp"},
  };
  for (const auto& [site, compared] : cases) {
    EXPECT_EQ(hoardex_leaks::ComparedSite(site), compared) << site;
  }
}

// The report of ReportWithStacks from a rebuilt binary: every offset moved.
std::string Rebuilt(std::string log) {
  // Only the offsets in first.dll and host.exe change; the 0x00000400 in Hoardex.dll stays. Each
  // replacement is as long as what it replaces and does not contain it. The search resumes at the
  // same position, so a replacement that still held the old text would loop forever.
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"0x00001000", "0x00001040"},
                                 {"0x00002000", "0x00002050"},
                                 {"0x00002100", "0x00002160"}}) {
    for (size_t at = log.find(from); at != std::string::npos; at = log.find(from, at)) {
      log.replace(at, std::string(from).size(), to);
    }
  }
  return log;
}

// A site without a source location is compared by its creator and size: a rebuild moves
// its offsets and so its stack's hash, and adds no leak.
TEST(LeakSitesTest, ARebuildAddsNoLeakAndALeakMoreIsNamed) {
  ScratchFolder scratch;
  const std::string first = scratch.Write("first.log", ReportWithStacks("10000000", "0a00000"));
  const ToolRun baseline = RunTool({"--json", first});
  scratch.Write("baseline.json", baseline.out);
  const std::string rebuilt =
      scratch.Write("rebuilt.log", Rebuilt(ReportWithStacks("50000000", "0b00000")));
  // Both the load address and the offsets differ from the baseline here, so the stack values
  // cannot match. The comparison passes because creators, sizes and block counts are the same.
  const ToolRun same = RunTool({"--baseline", scratch.PathOf("baseline.json"), rebuilt});
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_THAT(same.out,
              ::testing::StartsWith("Verdict: pass: no creator grew since the baseline\n"));
  EXPECT_THAT(same.out,
              HasSubstr("Compared by leak site (creator, function and file, size): no change"));
  // One block more of creator 0x2002 from the stack of its other block.
  std::string more = Rebuilt(ReportWithStacks("50000000", "0b00000"));
  // The 15 characters replaced are the whole of "block count = 4". The count must rise with the
  // record added below, so that the report still holds as many blocks as it announces.
  more.replace(more.find("block count = 4"), 15, "block count = 5");
  const std::string record = "[T7][M3][Error]Number:3 Stack:2\n";
  // The new record and its Number line go in together after block 3's Number line, so that each
  // Number line still directly follows the record it describes.
  more.insert(more.find(record) + record.size(),
              "[T7][M3][Error]Creator:0x00002002 Size:100 Location:0x0b00000f\n"
              "[T7][M3][Error]Number:5 Stack:2\n");
  const std::string grown = scratch.Write("grown.log", more);
  const ToolRun added = RunTool({"--baseline", scratch.PathOf("baseline.json"), grown});
  EXPECT_EQ(added.status, 1);
  // One added block fails both comparisons, by creator and by site, and the verdict gives both
  // reasons. The site reads "any site" because host.exe+0x2100 has no function name to compare by.
  EXPECT_THAT(added.out, ::testing::StartsWith(
                             "Verdict: FAIL: 1 creator grew since the baseline; 1 leak site grew "
                             "since the baseline: any site, creator 0x00002002, 100 bytes\n"));
  EXPECT_THAT(added.out, HasSubstr("Compared by leak site (creator, function and file, size):\n"
                                   "  Creator     Site      Size  Blocks before  Blocks now\n"
                                   "  0x00002002  any site   100              1           2\n"));
  // The JSON comparison says what the verdict says, and why.
  const ToolRun json = RunTool({"--json", "--baseline", scratch.PathOf("baseline.json"), grown});
  // What the text calls "any site" is null in the JSON, so a reader of it need not know that
  // wording.
  EXPECT_THAT(json.out, HasSubstr("\"added\": true, \"creators_added\": true, "
                                  "\"other_creators\": false, \"sites_compared\": true,\n"
                                  "    \"sites_added\": true, \"site_changes\": [{\"creator\": "
                                  "\"0x00002002\", \"site\": null, \"size\": 100, \"grew\": "
                                  "true, \"blocks_before\": 1, \"blocks_now\": 2}],\n"
                                  "    \"pass\": false, \"reasons\": [\"1 creator grew since the "
                                  "baseline\", \"1 leak site grew since the baseline: any site, "
                                  "creator 0x00002002, 100 bytes\"],\n    \"changes\": ["));
  const ToolRun passed =
      RunTool({"--json", "--baseline", scratch.PathOf("baseline.json"), rebuilt});
  // On a pass the lists are still written, but empty.
  EXPECT_THAT(passed.out, HasSubstr("\"site_changes\": [],\n    \"pass\": true, \"reasons\": [],\n"
                                    "    \"changes\": []\n"));
  // The page gives the reasons first, then the comparisons that failed, by creator and
  // by site, then the leak sites.
  const std::string page = scratch.PathOf("grown.html");
  EXPECT_EQ(RunTool({"--html", page, "--baseline", scratch.PathOf("baseline.json"), grown}).status,
            1);
  const std::string html = scratch.Read("grown.html");
  // The positions found here are compared in order below. A missing text gives npos, the largest
  // size_t, which is less than nothing, so it fails the comparison where it stands on the left.
  const size_t reasons =
      html.find("<ul class=\"fail\">\n<li>1 creator grew since the baseline</li>");
  const size_t byCreator = html.find("<h3>By creator</h3>");
  const size_t bySite = html.find("<h3>By leak site</h3>");
  const size_t sites = html.find("<h2>Leak sites</h2>");
  const size_t runs = html.find("<h2>Runs</h2>");
  EXPECT_NE(reasons, std::string::npos) << html;
  EXPECT_LT(reasons, byCreator);
  EXPECT_LT(byCreator, bySite);
  EXPECT_LT(bySite, sites);
  EXPECT_LT(sites, runs);
}

}  // namespace
}  // namespace kavro_test

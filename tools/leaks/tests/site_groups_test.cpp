// The leak sites by function and line with their callers, the totals per binary, and
// the text's tables within a width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "log_text.h"
#include "text_table.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

using ::testing::HasSubstr;

// One site in host.exe reached by three stacks from two callers, and one in first.dll
// below a frame of the allocator's.
std::string ReportOfTwoSites() {
  // Each line gets the same thread and module tags, so the tool reads the whole text as one report
  // of module 3, thread 7.
  const std::string tags = "[T7][M3][Error]";
  // The totals expected below follow from these records. Stacks 1 and 4 share their first two
  // frames, so the caller host.exe+0x2000 has 16 + 16 + 8 = 40 bytes in 3 blocks; stack 2 brings 3
  // blocks of 16, 48 bytes, from host.exe+0x3000. The host.exe site thus has 6 blocks and 88
  // bytes, less than the one block of 100 bytes of first.dll. A changed size or stack number here
  // moves the tables, their order and the JSON.
  const std::vector<std::string> texts = {
      "=====================================================================",
      "Detect memory leak, block count = 7",
      "Creator:0x00001001 Size:16 Location:0x0a000000",
      "Number:1 Stack:1",
      "Creator:0x00001001 Size:16 Location:0x0a000010",
      "Number:2 Stack:1",
      "Creator:0x00002002 Size:16 Location:0x0a000020",
      "Number:3 Stack:2",
      "Creator:0x00002002 Size:16 Location:0x0a000030",
      "Number:4 Stack:2",
      "Creator:0x00002002 Size:16 Location:0x0a000040",
      "Number:5 Stack:2",
      "Creator:0x00001001 Size:8 Location:0x0a000050",
      "Number:6 Stack:4",
      "Creator:0x00003003 Size:100 Location:0x0a000060",
      "Number:7 Stack:3",
      "Stack:1 Depth:2",
      "Frame:0 Module:0 Offset:0x00001000",
      "Frame:1 Module:0 Offset:0x00002000",
      "Stack:2 Depth:2",
      "Frame:0 Module:0 Offset:0x00001000",
      "Frame:1 Module:0 Offset:0x00003000",
      "Stack:3 Depth:3",
      "Frame:0 Module:2 Offset:0x00000400",
      "Frame:1 Module:1 Offset:0x00001000",
      "Frame:2 Module:0 Offset:0x00002100",
      "Stack:4 Depth:3",
      "Frame:0 Module:0 Offset:0x00001000",
      "Frame:1 Module:0 Offset:0x00002000",
      "Frame:2 Module:0 Offset:0x00005000",
      std::string("Module:0 Base:0x10000000 Size:0x00010000 Link:0x10000000 Identity:- ") +
          "Path:Z:\\nowhere\\host.exe",
      std::string("Module:1 Base:0x20000000 Size:0x00010000 Link:0x20000000 Identity:- ") +
          "Path:Z:\\nowhere\\first.dll",
      std::string("Module:2 Base:0x30000000 Size:0x00010000 Link:0x30000000 Identity:- ") +
          "Path:Z:\\nowhere\\Hoardex.dll",
      "=====================================================================",
  };
  std::string log;
  for (const std::string& text : texts) log += tags + text + "\n";
  return log;
}

// The part of `out` from `from` to the blank line after it.
std::string Section(const std::string& out, const std::string& from) {
  const size_t start = out.find(from);
  // substr would throw std::out_of_range for npos; the marker lets the failed comparison show
  // which heading is missing instead.
  if (start == std::string::npos) return "(no " + from + ")";
  // The + 1 keeps the newline that ends the section's last line and drops the blank line. When a
  // section past the start of the output has no blank line after it, find gives npos, the sum
  // wraps to 0 and subtracting start wraps to a huge count, which substr cuts at the end of the
  // string.
  return out.substr(start, out.find("\n\n", start) + 1 - start);
}

TEST(SiteGroupsTest, OneRowPerSiteWithItsCallersBiggestFirstAndATotalPerBinary) {
  ScratchFolder scratch;
  const std::string log = scratch.Write("two-sites.log", ReportOfTwoSites());
  const ToolRun text = RunTool({"--no-symbolize", log});
  EXPECT_EQ(text.status, 1);
  // Order is by bytes, not blocks: 100 bytes in 1 block come before 88 bytes in 6. The site of
  // stack 3 is its frame 1, since frame 0 lies in Hoardex.dll, but the stack printed below still
  // shows that frame. The stacks follow by their bytes as well: 100, 48, 32 and 8.
  EXPECT_EQ(Section(text.out, "Leak sites"),
            "Leak sites, by function and line, most bytes first, with their callers:\n"
            "  Site                    Creators               Blocks  Bytes  Stacks\n"
            "  first.dll+0x1000        0x00003003                  1    100       1\n"
            "    from host.exe+0x2100                              1    100       1\n"
            "  host.exe+0x1000         0x00001001 0x00002002       6     88       3\n"
            "    from host.exe+0x3000                              3     48       1\n"
            "    from host.exe+0x2000                              3     40       2\n"
            "  Per binary, the module of each site's frame:\n"
            "    Binary     Sites  Blocks  Bytes\n"
            "    first.dll      1       1    100\n"
            "    host.exe       1       6     88\n"
            "  Stack 67126e56a154ae82:\n"
            "    #0 Hoardex.dll+0x400\n"
            "    #1 first.dll+0x1000\n"
            "    #2 host.exe+0x2100\n"
            "  Stack 9d366bb7ec3bfe63:\n"
            "    #0 host.exe+0x1000\n"
            "    #1 host.exe+0x3000\n"
            "  Stack bea7cce3062e9f40:\n"
            "    #0 host.exe+0x1000\n"
            "    #1 host.exe+0x2000\n"
            "  Stack 2022b97227784171:\n"
            "    #0 host.exe+0x1000\n"
            "    #1 host.exe+0x2000\n"
            "    #2 host.exe+0x5000\n");
  // Narrower: a site too wide for what the numbers leave has them on the line below.
  const ToolRun narrow = RunTool({"--no-symbolize", "--width", "60", log});
  // What the site column gets at 60 columns: the indent of 2, four gaps of 2 and the other columns
  // of 21, 6, 5 and 6 take 48, which leaves 12. "first.dll+0x1000" has 16 characters, so it stands
  // alone and its numbers start on the next line, under their headings.
  EXPECT_THAT(narrow.out,
              HasSubstr("  Site          Creators               Blocks  Bytes  Stacks\n"
                        "  first.dll+0x1000\n"
                        "                0x00003003                  1    100       1\n"
                        "    from host.exe+0x2100\n"
                        "                                            1    100       1\n"
                        "  host.exe+0x1000\n"
                        "                0x00001001 0x00002002       6     88       3\n"
                        "    from host.exe+0x3000\n"
                        "                                            3     48       1\n"));

  const ToolRun json = RunTool({"--no-symbolize", "--json", log});
  // The same groups and the same order as in the text, with the stacks named by the hashes that
  // the text prints. The creators of a site are not in the order of bytes: 0x00001001 comes first
  // with 40 bytes, before 0x00002002 with 48.
  EXPECT_THAT(json.out,
              HasSubstr("\"sites_by_line\": [{\"site\": \"first.dll+0x1000\", \"binary\": "
                        "\"first.dll\", \"blocks\": 1, \"bytes\": 100, \"stacks\": 1, "
                        "\"creators\": [\"0x00003003\"], \"stack_hashes\": [\"67126e56a154ae82\"], "
                        "\"callers\": [{\"caller\": \"host.exe+0x2100\", \"blocks\": 1, "
                        "\"bytes\": 100, \"stacks\": 1}]}, {\"site\": \"host.exe+0x1000\", "
                        "\"binary\": \"host.exe\", \"blocks\": 6, \"bytes\": 88, \"stacks\": 3, "
                        "\"creators\": [\"0x00001001\", \"0x00002002\"], \"stack_hashes\": "
                        "[\"9d366bb7ec3bfe63\", \"bea7cce3062e9f40\", \"2022b97227784171\"], "
                        "\"callers\": [{\"caller\": \"host.exe+0x3000\", \"blocks\": 3, "
                        "\"bytes\": 48, \"stacks\": 1}, {\"caller\": \"host.exe+0x2000\", "
                        "\"blocks\": 3, \"bytes\": 40, \"stacks\": 2}]}], \"sites_by_binary\": "
                        "[{\"binary\": \"first.dll\", \"sites\": 1, \"blocks\": 1, \"bytes\": "
                        "100}, {\"binary\": \"host.exe\", \"sites\": 1, \"blocks\": 6, "
                        "\"bytes\": 88}], \"leak_keys\": ["));

  // The page: the sites and their callers, the binaries, then every stack's frames; in
  // the creator tables, the binaries of each creator's sites.
  const std::string page = scratch.PathOf("two-sites.html");
  // Writing a page leaves the status as the verdict sets it.
  EXPECT_EQ(RunTool({"--no-symbolize", "--html", page, log}).status, 1);
  const std::string html = scratch.Read("two-sites.html");
  // The numbers of the page stand in another order than in the text: stacks, blocks, bytes, so 3,
  // 6 and 88 here. The closing tag at the end of the expected text pins the host.exe site and its
  // callers as the table's last rows.
  EXPECT_THAT(html,
              HasSubstr("<tr class=\"site\"><td>host.exe+0x1000</td><td class=\"name\">host.exe"
                        "</td><td class=\"name\">0x00001001 0x00002002</td><td>3</td><td>6</td>"
                        "<td>88</td></tr>\n"
                        "<tr class=\"caller\"><td>from host.exe+0x3000</td><td></td><td></td>"
                        "<td>1</td><td>3</td><td>48</td></tr>\n"
                        "<tr class=\"caller\"><td>from host.exe+0x2000</td><td></td><td></td>"
                        "<td>2</td><td>3</td><td>40</td></tr>\n</table>\n"));
  EXPECT_THAT(html, HasSubstr("<tr><td>host.exe</td><td>1</td><td>6</td><td>88</td></tr>\n"));
  // The list starts at 0 so that its numbers are the frame numbers, as in the text's "#0".
  EXPECT_THAT(html, HasSubstr("<p>Stack 2022b97227784171: 1 blocks, 8 bytes, creators "
                              "0x00001001</p>\n<ol start=\"0\">\n<li>host.exe+0x1000</li>\n"
                              "<li>host.exe+0x2000</li>\n<li>host.exe+0x5000</li>\n</ol>\n"));
  EXPECT_THAT(html, HasSubstr("<tr><td class=\"name\">first.dll</td><td>0x00003003</td>"));
  EXPECT_THAT(html, HasSubstr("<tr><td class=\"name\">host.exe</td><td>0x00002002</td>"));
  // A page without the sites heading fails here too, because npos is the largest size_t.
  EXPECT_LT(html.find("<h2>Leak sites</h2>"), html.find("<h2>All 1 leak reports together</h2>"));
  // Creators by their IDs, and how to name them; with names, no such line.
  const std::string hint = "<p>Creators are shown by their IDs: <code>--names FILE</code> names";
  EXPECT_THAT(html, HasSubstr(hint));
  // One named creator out of three is enough to take the hint away. The ID needs no leading zeros:
  // 0x1001 names the creator shown as 0x00001001.
  const std::string names = scratch.Write("names.ini", "[Creators]\n0x1001=Loader\n");
  // This run writes over the page of the run before, so the next check reads the new one.
  EXPECT_EQ(RunTool({"--no-symbolize", "--names", names, "--html", page, log}).status, 1);
  EXPECT_EQ(scratch.Read("two-sites.html").find(hint), std::string::npos);
}

// A table within a width: as it is when it fits (or without a width); its headings in
// words over lines; its widest left-aligned column's cells too wide on lines of their
// own; a list per row when nothing else fits.
TEST(TextTableTest, WithinAWidth) {
  struct Case {
    size_t width;
    const char* expected;
  };
  // The widths are chosen around what the table needs. Unbroken it takes 2 + 13 + 2 + 4 + 2 + 13 +
  // 2 + 10 = 48 columns, the indent included, so 48 still fits. With the headings over two lines
  // the number columns shrink to 6 each and 37 columns do for 40. At 30 the name column is left 6,
  // too few for "a longer name". At 20 not even the 4 of "Name" are left, so each row becomes a
  // list, whose lines may pass the width rather than break a cell.
  const Case cases[] = {
      {0,
       "  Name           Kind  Blocks before  Blocks now\n"
       "  a              x                 1           2\n"
       "  a longer name  y                10          20\n"},
      {48,
       "  Name           Kind  Blocks before  Blocks now\n"
       "  a              x                 1           2\n"
       "  a longer name  y                10          20\n"},
      {40,
       "                       Blocks  Blocks\n"
       "  Name           Kind  before     now\n"
       "  a              x          1       2\n"
       "  a longer name  y         10      20\n"},
      {30,
       "                Blocks  Blocks\n"
       "  Name    Kind  before     now\n"
       "  a       x          1       2\n"
       "  a longer name\n"
       "          y         10      20\n"},
      {20,
       "  Name a: Kind x,\n"
       "    Blocks before 1,\n"
       "    Blocks now 2\n"
       "  Name a longer name: Kind y,\n"
       "    Blocks before 10,\n"
       "    Blocks now 20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The 2 goes with two left-aligned columns, Name and Kind; the numbers after them are aligned
    // to the right. The table is built anew for each width.
    hoardex_leaks::TextTable table({"Name", "Kind", "Blocks before", "Blocks now"}, 2);
    table.AddRow({"a", "x", "1", "2"});
    table.AddRow({"a longer name", "y", "10", "20"});
    std::ostringstream out;
    table.Write(out, "  ", c.width);
    EXPECT_EQ(out.str(), c.expected);
  }
}

// Linear bars while the most bytes are at most 100 times the fewest, so that 114 and 96
// differ as much as they are apart; a logarithmic scale past that. The bar space is 380
// pixels.
TEST(HtmlBarsTest, LinearUpToTwoOrdersOfMagnitude) {
  struct Case {
    uint32_t most;
    uint32_t other;
    const char* scale;
    int otherWidth;
  };
  // Widths are cut to whole pixels. Linear: 380 * 96 / 114 = 320, and 380 * 1 / 100 = 3.8 gives 3.
  // The logarithmic widths fit 380 * ln(1 + other) / ln(1 + most): for 1 and 101 that is 380 *
  // 0.693 / 4.625 = 56.9, so 56. With the 1 added, a creator of a single byte still has a bar. 100
  // to 1 and 101 to 1 lie on the two sides of the limit.
  const Case cases[] = {
      {114, 96, "linear", 320},
      {100, 1, "linear", 3},
      {101, 1, "logarithmic", 56},
      {4u << 20, 100, "logarithmic", 115},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    const std::string log = scratch.Write("bars.log", LogText()
                                                          .Separator()
                                                          .Count(2)
                                                          .Record(0x1001, c.most)
                                                          .Record(0x2002, c.other)
                                                          .Separator()
                                                          .text());
    EXPECT_EQ(RunTool({"--html", scratch.PathOf("bars.html"), log}).status, 1);
    const std::string html = scratch.Read("bars.html");
    EXPECT_THAT(html,
                HasSubstr(std::string("aria-label=\"Bytes per creator, ") + c.scale + " scale\""));
    // The biggest creator fills the bar space on either scale, so the second bar, one row of 24
    // pixels below, is what tells the scales apart.
    EXPECT_THAT(html, HasSubstr("<rect x=\"220\" y=\"0\" width=\"380\" height=\"18\"/>"));
    EXPECT_THAT(html, HasSubstr("<rect x=\"220\" y=\"24\" width=\"" + std::to_string(c.otherWidth) +
                                "\" height=\"18\"/>"));
  }
}

// The log helper's module id is the allocator's own: a creator table shows it only when
// the reports come from more than one.
TEST(HtmlOriginsTest, TheLogModuleOnlyWhenThereAreSeveral) {
  ScratchFolder scratch;
  LogText log;
  log.Separator().Count(1).Record(0x1001, 16).Separator();
  // The same thread with another module: the first argument of Line is the thread, the second the
  // module. The module tag alone makes this a second report, from module 5 beside the helper's
  // module 3.
  log.Line(7, 5, kSeparator)
      .Line(7, 5, "Detect memory leak, block count = 1")
      .Line(7, 5, "Creator:0x00002002 Size:8 Location:0x20000000")
      .Line(7, 5, kSeparator);
  const std::string two = scratch.Write("two.log", log.text());
  EXPECT_EQ(RunTool({"--html", scratch.PathOf("two.html"), two}).status, 1);
  const std::string html = scratch.Read("two.html");
  EXPECT_THAT(html, HasSubstr("<tr><th>Log module</th><th>Creator</th><th>Reports</th>"));
  EXPECT_THAT(html, HasSubstr("<tr><td>5</td><td>0x00002002</td><td>1</td>"));
  const std::string one = scratch.Write(
      "one.log", LogText().Separator().Count(1).Record(0x1001, 16).Separator().text());
  EXPECT_EQ(RunTool({"--html", scratch.PathOf("one.html"), one}).status, 1);
  // The expected row begins with the Creator heading, so a column put before it would break the
  // match.
  EXPECT_THAT(scratch.Read("one.html"),
              HasSubstr("<tr><th>Creator</th><th>Reports</th><th>Blocks</th>"));
}

TEST(TextWidthTest, WidthIsANumberOfColumns) {
  ScratchFolder scratch;
  const std::string log = scratch.Write("two-sites.log", ReportOfTwoSites());
  // A sign, a letter and an empty value are each refused with the same message, rather than read
  // as 0, which would mean no limit.
  for (const char* bad : {"-1", "x", ""}) {
    EXPECT_EQ(RunTool({"--width", bad, log}).err,
              "hoardex-leaks: --width needs a number of columns from 0 (--help tells more)\n")
        << bad;
  }
  // As the last argument the option has no value to take, which is a usage error, status 2.
  EXPECT_EQ(RunTool({log, "--width"}).status, 2);
  // The default is 80 columns; 0 lets a table be as wide as its cells.
  EXPECT_EQ(RunTool({log}).out, RunTool({"--width", "80", log}).out);
  // The sites table takes 70 columns in the first test, so it stays whole at 0 and is broken up at
  // 40.
  EXPECT_NE(RunTool({"--width", "0", log}).out, RunTool({"--width", "40", log}).out);
}

// The usage text keeps within 80 columns too, and says that a leak site that grew fails
// the comparison as a creator that grew does.
TEST(TextWidthTest, TheUsageWithinEightyColumns) {
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  std::istringstream lines(help.out);
  // getline drops the newline, so the size is the line's own length.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // The expected text holds the line break of the usage text, so wrapping that sentence elsewhere
  // fails this check.
  EXPECT_THAT(help.out, HasSubstr("(with --baseline: a creator or a leak site\ngrew)"));
}

}  // namespace
}  // namespace kavro_test

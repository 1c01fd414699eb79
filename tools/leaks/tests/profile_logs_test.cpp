// The heap profile and the leaks told apart, read from logs in the allocator's lines: the
// --profile view, the folded stacks by each measure, the page's flame graph, charts and
// totals per binary, and the bounds of what the page holds whatever the log says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_text.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

constexpr int32_t kThread = 7;

// A host's run in the allocator's profile lines: a loop of temporary blocks at
// host+0x1800, 1,000 blocks of 1 KiB that make the peak at host+0x1500, a tree of 4 nodes
// leaked at host+0x1600, all called from host+0x1700; the allocator's own frame first.
class ProfileLog {
 public:
  // Keeps a reference, so the LogText must outlive this object. The text gathers there, which lets
  // a test use a temporary ProfileLog and read the LogText afterwards.
  explicit ProfileLog(LogText& log) : log_(log) {}

  ProfileLog& Line(const std::string& text) {
    log_.Line(kThread, 3, text);
    return *this;
  }
  // Writes a stack's definition, innermost frame first. Depth is one more than the offsets given,
  // for the allocator's frame 0: Stack(2, {0x1500, 0x1700}) has Depth:3, with host+0x1500 as frame
  // 1 and its caller as frame 2.
  ProfileLog& Stack(uint32_t id, const std::vector<uint64_t>& hostOffsets) {
    Line("Stack:" + std::to_string(id) + " Depth:" + std::to_string(hostOffsets.size() + 1));
    Line("Frame:0 Module:0 Offset:0x0000000000001100");
    for (size_t i = 0; i < hostOffsets.size(); ++i) {
      char text[80];
      std::snprintf(text, sizeof text, "Frame:%zu Module:1 Offset:0x%016llx", i + 1,
                    static_cast<unsigned long long>(hostOffsets[i]));
      Line(text);
    }
    return *this;
  }
  // The Module numbers of the frames refer to these two lines. The tool shows a frame by the last
  // part of the path and the offset, as in host+0x1500.
  ProfileLog& Modules() {
    return Line(
               "Module:0 Base:0x00007f0000000000 Size:0x0000000000100000 "
               "Link:0x0000000000000000 Identity:- Path:/opt/app/libhoardex.so")
        .Line(
            "Module:1 Base:0x0000555555554000 Size:0x0000000000010000 "
            "Link:0x0000000000000000 Identity:- Path:/opt/app/host");
  }
  // The profile at `at`, with the sampling `sample`; `closed`: its closing separator.
  ProfileLog& Profile(const std::string& at = "Final", uint32_t sample = 1, bool closed = true) {
    log_.Separator(kThread);
    Line("Heap profile, stack count = 3");
    // The totals agree with the stack rows below: 10,000 + 1,000 + 4 = 11,004 allocations, 160,000
    // + 1,024,000 + 128 = 1,184,128 bytes, and 10,000 temporary. If a row changes, these have to
    // change with it.
    Line("Profile At:" + at + " Sample:" + std::to_string(sample) +
         " Counts:" + (sample > 1 ? "estimate" : "exact") +
         " Calls:22008 Ms:9 Blocks:4 Bytes:128 Allocations:11004 Allocated:1184128 "
         "Temporary:10000 Peak:1024128");
    // The stacks' figures belong to call 12,000 and sum to 1,024,000 bytes, 128 less than the Peak
    // of the totals. The tool prints both numbers, and the difference shows which one it took
    // where.
    Line("Profile peak Calls:12000 Ms:5 Blocks:1000 Bytes:1024000");
    // The rows come as 2, 3, 1, which is not the order of their allocations, so the tool has to
    // sort them: its hot spots read 1, 2, 3.
    Line(
        "Profile Stack:2 Allocations:1000 Allocated:1024000 Blocks:0 Bytes:0 Peak:1024000 "
        "Temporary:0");
    Line("Profile Stack:3 Allocations:4 Allocated:128 Blocks:4 Bytes:128 Peak:0 Temporary:0");
    Line(
        "Profile Stack:1 Allocations:10000 Allocated:160000 Blocks:0 Bytes:0 Peak:0 "
        "Temporary:10000");
    // Points states how many Point lines follow. Blocks and Bytes are the creator's figures when
    // the profile is written and end its curve: this creator falls back to 0 after the peak, while
    // the second one keeps its 4 blocks.
    Line("Series Creator:0x0000a001 Points:4 Interval:4000 Blocks:0 Bytes:0");
    Line("Point Calls:4000 Ms:1 Blocks:400 Bytes:409600");
    Line("Point Calls:8000 Ms:3 Blocks:800 Bytes:819200");
    Line("Point Calls:12000 Ms:5 Blocks:1000 Bytes:1024000");
    Line("Point Calls:16000 Ms:7 Blocks:400 Bytes:409600");
    Line("Series Creator:0x0000b002 Points:2 Interval:8000 Blocks:4 Bytes:128");
    Line("Point Calls:8000 Ms:3 Blocks:0 Bytes:0");
    Line("Point Calls:20000 Ms:8 Blocks:4 Bytes:128");
    Stack(2, {0x1500, 0x1700}).Stack(3, {0x1600, 0x1700}).Stack(1, {0x1800, 0x1700}).Modules();
    if (closed) log_.Separator(kThread);
    return *this;
  }
  // The final leak report of the tree: its root holds the other three.
  ProfileLog& Leaks() {
    log_.Separator(kThread).Count(4, kThread);
    const char* const addresses[] = {"0x00005555555a1000", "0x00005555555a1030",
                                     "0x00005555555a1060", "0x00005555555a1090"};
    for (size_t i = 0; i < 4; ++i) {
      Line(std::string("Creator:0x0000b002 Size:32 Location:") + addresses[i]);
      Line("Number:" + std::to_string(11001 + i) + " Stack:3");
      // The first block is the one direct leak and holds 3 x 32 = 96 bytes; the other three give
      // its address as their root. The closing lines repeat these figures, 32 bytes direct and 96
      // indirect, and have to agree with the records.
      Line(i == 0 ? "Leak:direct Holds:3 Bytes:96"
                  : std::string("Leak:indirect Root:") + addresses[0]);
    }
    Stack(3, {0x1600, 0x1700}).Modules();
    Line("Direct leak Creator:0x0000b002 Size:32 Location:0x00005555555a1000 Holds:3 Bytes:96");
    Line("Leaks Direct:1 DirectBytes:32 Indirect:3 IndirectBytes:96");
    log_.Separator(kThread);
    return *this;
  }

 private:
  LogText& log_;
};

class ProfileLogsTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;

  // The common input: the profile first, then the leak report, both from one process, module and
  // thread. The leaks in it are why the runs on it end with status 1.
  std::string WriteRun() {
    LogText log;
    ProfileLog(log).Profile().Leaks();
    return scratch.Write("app.log", log.text());
  }
  // The part of `text` from `from` up to (not with) `to`.
  static std::string Between(const std::string& text, const std::string& from,
                             const std::string& to) {
    // A missing start gives a text that names it, so a failed comparison tells what was lacking; a
    // missing end gives the rest of the text.
    const size_t start = text.find(from);
    if (start == std::string::npos) return "(no " + from + ")";
    const size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  static size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(ProfileLogsTest, TheProfileViewShowsHotSpotsThePeakTemporariesAndDirectLeaksFirst) {
  const std::string log = WriteRun();
  // --no-symbolize keeps frames as module and offset, so the expected text needs no real binaries
  // at the logged paths.
  const ToolRun run = RunTool({"--no-symbolize", "--profile", log});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.err, "");
  // The tables differ in order and in what they leave out. Hot spots go by allocations, 10,000
  // before 1,000 before 4. The peak table holds stack 2 alone and the temporaries host+0x1800
  // alone, as the other stacks have 0 there. A site is the frame next to the allocator's, so frame
  // 0 of the log does not appear and host+0x1500 is printed as #0.
  EXPECT_EQ(Between(run.out, "Heap profile of", "\nInput:"),
            "Heap profile of process 100, module 3, thread 7, at the final report; " + log +
                " line 1\n"
                "  Counts: exact\n"
                "  22008 calls in 9 ms: 11004 allocations, 1184128 bytes allocated, 10000 "
                "temporary\n"
                "  Live now: 4 blocks, 128 bytes; peak 1024128 bytes (the stacks' figures at call "
                "12000: 1024000 bytes in 1000 blocks)\n"
                "Hot spots, most allocations first:\n"
                "  Site         Allocations  Allocated  Temporary  Bytes now  At peak\n"
                "  host+0x1800        10000     160000      10000          0        0\n"
                "  host+0x1500         1000    1024000          0          0  1024000\n"
                "  host+0x1600            4        128          0        128        0\n"
                "The peak's biggest stacks, most bytes at the peak first:\n"
                "  Site         Stack  At peak  Blocks now  Bytes now  Allocations\n"
                "  host+0x1500      2  1024000           0          0         1000\n"
                "  Stack 2:\n"
                "    #0 host+0x1500\n"
                "    #1 host+0x1700\n"
                "Temporary allocations, most first:\n"
                "  Site         Allocations  Allocated  Temporary  Bytes now  At peak\n"
                "  host+0x1800        10000     160000      10000          0        0\n"
                "Totals per binary, by the site's module:\n"
                "  Binary  Stacks  Allocations  Allocated  Temporary  At peak\n"
                "  host         3        11004    1184128      10000  1024000\n"
                "Memory over time, per creator:\n"
                "  0x0000a001: 4 points, one per 4000 calls; highest 1024000 bytes in 1000 blocks "
                "at call 12000; now 0 bytes in 0 blocks\n"
                "  0x0000b002: 2 points, one per 8000 calls; highest 128 bytes in 4 blocks at call "
                "20000; now 128 bytes in 4 blocks\n"
                "\n"
                "Leaks told apart, leak report 1 (process 100, module 3, thread 7): 1 direct leak "
                "of 32 bytes, holding 3 indirect blocks of 96 bytes\n"
                "Direct leaks first, by site, most bytes with what they hold first:\n"
                "  Site         Direct leaks  Bytes  Holds blocks  Held bytes\n"
                "  host+0x1600             1     32             3          96\n"
                "Indirect leaks, by site:\n"
                "  Site         Blocks\n"
                "  host+0x1600       3\n");
  // Without --profile the text is the leak report's alone.
  const ToolRun plain = RunTool({"--no-symbolize", log});
  EXPECT_EQ(plain.out.find("Heap profile"), std::string::npos) << plain.out;
}

TEST_F(ProfileLogsTest, TheProfileViewSaysWhatTheLogLacks) {
  struct Case {
    const char* what;
    std::string log;
    std::string shown;
  };
  LogText estimate, latest, incomplete, none, noMemory, withoutNumbers;
  // A sample of 4 makes the counts estimates, where a sample of 1 leaves them exact.
  ProfileLog(estimate).Profile("Mark", 4);
  ProfileLog(latest).Profile("Statistics").Profile("Final");
  ProfileLog(incomplete).Profile("Final", 1, false);
  none.Separator().Count(0).Separator();
  noMemory.Separator().Count(1).Record(0xb002, 32).Line(7, 3, "Leaks not told apart: no memory");
  noMemory.Separator();
  // reachability=1 alone: the records carry no stack.
  withoutNumbers.Separator().Count(2).Record(0xb002, 32).Line(7, 3, "Leak:direct Holds:1 Bytes:32");
  withoutNumbers.Record(0xb002, 32).Line(7, 3, "Leak:indirect Root:0x10000020");
  withoutNumbers
      .Line(7, 3, "Direct leak Creator:0x0000b002 Size:32 Location:0x10000020 Holds:1 Bytes:32")
      .Line(7, 3, "Leaks Direct:1 DirectBytes:32 Indirect:1 IndirectBytes:32")
      .Separator();
  const std::vector<Case> cases = {
      {"sampled stacks are estimates", estimate.text(),
       "at a mark's report; app.log line 1\n"
       "  Counts: estimates: one allocation in 4 has its stack, counted 4 times\n"},
      {"only the latest profile of a writer", latest.text(),
       "at the final report; app.log line 31\n"},
      {"a profile cut short", incomplete.text(),
       "at the final report; app.log line 1; incomplete\n"},
      {"no profile", none.text(),
       "Heap profile: none in the input (the allocator writes one with "
       "profile=1)\n"},
      {"no memory for the scan", noMemory.text(),
       "Leaks told apart, leak report 1 (process 100, module 3, thread 7): not told apart, the "
       "allocator had no memory for it\n"},
      {"leaks told apart without stacks", withoutNumbers.text(),
       "  Site      Direct leaks  Bytes  Holds blocks  Held bytes\n"
       "  no stack             1     32             1          32\n"
       "Indirect leaks, by site:\n"
       "  Site      Blocks\n"
       "  no stack       1\n"},
  };
  for (const Case& c : cases) {
    const std::string log = scratch.Write("app.log", c.log);
    const ToolRun run = RunTool({"--no-symbolize", "--profile", log});
    std::string out = run.out;
    // The folder's path is not fixed, so the log's full path is cut to its name before comparing.
    // Searching again from the start comes to an end because the shorter name cannot contain the
    // full path.
    for (size_t at = out.find(log); at != std::string::npos; at = out.find(log)) {
      out.replace(at, log.size(), "app.log");
    }
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << ":\n" << out;
    // A log with a profile shows one heading, even the log that holds two; the others show none.
    const bool profiled =
        c.log == estimate.text() || c.log == latest.text() || c.log == incomplete.text();
    EXPECT_EQ(CountOf(out, "Heap profile of"), profiled ? 1u : 0u) << c.what;
  }
}

TEST_F(ProfileLogsTest, FoldedStacksCountTheMeasureAsked) {
  const std::string log = WriteRun();
  struct Case {
    std::vector<std::string> by;
    std::string folded;
  };
  // A folded line runs from the outermost frame to the site, the reverse of the log, and ends in
  // the measure. Stacks with 0 are left out, so the peak gives one line. The two longer cases keep
  // the same order, that of the allocations, even where the bytes read 160,000, 1,024,000 and 128.
  const std::vector<Case> cases = {
      {{}, "host+0x1700;host+0x1500 1024000\n"},
      {{"--folded-by", "peak"}, "host+0x1700;host+0x1500 1024000\n"},
      {{"--folded-by", "allocated"},
       "host+0x1700;host+0x1800 160000\nhost+0x1700;host+0x1500 1024000\n"
       "host+0x1700;host+0x1600 128\n"},
      {{"--folded-by", "allocations"},
       "host+0x1700;host+0x1800 10000\nhost+0x1700;host+0x1500 1000\nhost+0x1700;host+0x1600 4\n"},
  };
  for (const Case& c : cases) {
    const std::string folded = scratch.PathOf("stacks.folded");
    std::vector<std::string> arguments = {"--no-symbolize", "--folded", folded};
    arguments.insert(arguments.end(), c.by.begin(), c.by.end());
    arguments.push_back(log);
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(scratch.Read("stacks.folded"), c.folded) << (c.by.empty() ? "default" : c.by[1]);
  }
  // An unknown measure is a mistake in the command, not a finding in the log: it gives status 2,
  // apart from the 1 of a failed verdict, and the message lists the choices.
  const ToolRun bad = RunTool({"--folded", scratch.PathOf("x"), "--folded-by", "bytes", log});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(
      bad.err,
      "hoardex-leaks: --folded-by needs peak, allocated or allocations (--help tells more)\n");
}

// A frame's name may hold what would split a folded line; every line stays one stack.
TEST_F(ProfileLogsTest, FoldedNamesKeepEachStackOnOneLine) {
  LogText text;
  ProfileLog log(text);
  text.Separator(kThread);
  // The second module's name holds a semicolon, which parts the frames of a folded line, a control
  // character and a space. In the literal the space also ends the hex escape: a c right after \x01
  // would be read as another digit.
  log.Line("Heap profile, stack count = 1")
      .Line(
          "Profile At:Final Sample:1 Counts:exact Calls:2 Ms:0 Blocks:1 Bytes:8 Allocations:1 "
          "Allocated:8 Temporary:0 Peak:8")
      .Line("Profile peak Calls:1 Ms:0 Blocks:1 Bytes:8")
      .Line("Profile Stack:1 Allocations:1 Allocated:8 Blocks:1 Bytes:8 Peak:8 Temporary:0")
      .Line("Stack:1 Depth:2")
      .Line("Frame:0 Module:0 Offset:0x0000000000001100")
      .Line("Frame:1 Module:1 Offset:0x0000000000000010")
      .Line(
          "Module:0 Base:0x00007f0000000000 Size:0x0000000000100000 Link:0x0000000000000000 "
          "Identity:- Path:/opt/app/libhoardex.so")
      .Line(
          "Module:1 Base:0x0000555555554000 Size:0x0000000000010000 Link:0x0000000000000000 "
          "Identity:- Path:/opt/a;b\x01 c.so");
  text.Separator(kThread);
  const std::string folded = scratch.PathOf("stacks.folded");
  const ToolRun run =
      RunTool({"--no-symbolize", "--folded", folded, scratch.Write("app.log", text.text())});
  EXPECT_EQ(run.status, 0) << run.out;
  // The semicolon becomes a comma and the control character a question mark. The space may stay,
  // as the count stands after the last one. The allocator's frame 0 is dropped, which leaves one
  // frame with 8 bytes at the peak.
  EXPECT_EQ(scratch.Read("stacks.folded"), "a,b? c.so+0x10 8\n");
}

TEST_F(ProfileLogsTest, ThePageDrawsTheFlameGraphTheChartsAndTheTotalsPerBinary) {
  const std::string log = WriteRun();
  const std::string page = scratch.PathOf("page.html");
  const ToolRun run = RunTool({"--no-symbolize", "--html", page, log});
  EXPECT_EQ(run.status, 1);
  const std::string html = scratch.Read("page.html");
  // No script and nothing fetched: the only address is the SVG namespace's.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(CountOf(html, "https://"), 0u);
  EXPECT_EQ(CountOf(html, "http://"), CountOf(html, "xmlns=\"http://www.w3.org/2000/svg\""));
  const std::string flame = Between(html, "<figure id=\"flame-1\">", "</figure>");
  EXPECT_EQ(CountOf(flame, "<svg "), 1u) << flame;
  // The root, the caller's frame and the peak's site, each titled with its figures.
  EXPECT_EQ(CountOf(flame, "<g><title>"), 3u) << flame;
  // Rows grow upwards: the site is at y=0, the top, above its caller and the root. Stack 2 holds
  // the whole peak, so its frame takes the full width of 1200 and 100.0%; the stacks with 0 at the
  // peak get no frame.
  EXPECT_NE(flame.find("<g><title>host+0x1500\n"
                       "1024000 bytes at the peak (100.0%)\n"
                       "1000 allocations, 1024000 bytes allocated, 0 temporary\n"
                       "0 bytes live now in 0 blocks, 1024000 at the peak</title><rect x=\"0.0\" "
                       "y=\"0\" width=\"1200.0\" height=\"16\""),
            std::string::npos)
      << flame;
  // A chart per creator, the highest first, each with its line and highest point.
  EXPECT_EQ(CountOf(html, "<figure class=\"over-time\""), 2u);
  // The scale behind the points checked below: calls 4,000 to 22,008 map to x from 90 to 710, and
  // 0 to 1,024,000 bytes to y from 140 up to 8. Call 8,000 lies at 90 + 620 x 4,000 / 18,008 =
  // 227.7. Its 819,200 bytes are 80% of the height of 132, so y is 140 - 105.6 = 34.4.
  const std::string first =
      Between(html, "<figure class=\"over-time\" id=\"chart-1-0\">", "</figure>");
  EXPECT_NE(first.find("<figcaption>Live bytes of creator 0x0000a001 over time, highest 1024000 "
                       "bytes at call 12000</figcaption>"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("<title>1024000 bytes in 1000 blocks at call 12000, 5 ms</title>"),
            std::string::npos)
      << first;
  // Four points and the figures when the profile was written: the rise to the peak and the
  // fall, along the calls from 4,000 to 22,008.
  EXPECT_NE(first.find("<polyline class=\"line\" points=\"90.0,87.2 227.7,34.4 365.4,8.0 "
                       "503.1,87.2 710.0,140.0\"/>"),
            std::string::npos)
      << first;
  EXPECT_NE(html.find("<h3>Totals per binary</h3>\n<p>By the module of each stack's site.</p>\n"
                      "<table>\n<tr><th>Binary</th><th>Stacks</th><th>Allocations</th>"
                      "<th>Allocated</th><th>Temporary</th><th>Bytes now</th><th>At peak</th></tr>"
                      "\n<tr><td>host</td><td>3</td><td>11004</td><td>1184128</td><td>10000</td>"
                      "<td>128</td><td>1024000</td></tr>\n</table>"),
            std::string::npos)
      << html;
  // The page shows the profile and the leaks told apart without --profile, which the text output
  // needs.
  EXPECT_NE(html.find("<p>1 direct leaks of 32 bytes, holding 3 indirect blocks of 96 bytes.</p>"),
            std::string::npos)
      << html;
}

// A log of more writers than the page shows, each with more distinct frames than a graph
// draws, long names that need escaping, and more creators than are charted: the page
// stays within its bounds.
TEST_F(ProfileLogsTest, ThePageStaysBoundedWhateverTheLogHolds) {
  // Stacks of distinct frames, more than a graph draws; more points than a series keeps.
  constexpr uint32_t kStacks = 100;
  // Frame 0 is the allocator's, which leaves 100 x 23 = 2,300 distinct host frames in a profile,
  // well over the 1,000 that a graph may draw.
  constexpr uint32_t kDepth = 24;
  constexpr uint32_t kCreators = 10;
  constexpr uint32_t kPoints = 260;
  constexpr int32_t kWriters = 5;
  // Longer than the 300 characters of a title, and made of a character that HTML has to write as
  // four, so it strains both the shortening and the escaping.
  const std::string longName(400, '<');
  std::string all;
  for (int32_t writer = 0; writer < kWriters; ++writer) {
    // Process and thread differ per writer, so the five profiles stand side by side; of several by
    // one writer the tool would show the latest alone.
    LogText text(100 + writer);
    text.Separator(writer);
    text.Line(writer, 3, "Heap profile, stack count = " + std::to_string(kStacks));
    // The peak rises with the writer, from 1,000,000 in process 100 to 1,000,004 in process 104.
    // Four profiles fit on the page, so process 100 is the one left out.
    text.Line(writer, 3,
              "Profile At:Final Sample:1 Counts:exact Calls:9 Ms:0 Blocks:1 Bytes:8 "
              "Allocations:1 Allocated:8 Temporary:0 Peak:" +
                  std::to_string(1000000 + writer));
    text.Line(writer, 3, "Profile peak Calls:1 Ms:0 Blocks:1 Bytes:8");
    for (uint32_t stack = 1; stack <= kStacks; ++stack) {
      text.Line(writer, 3,
                "Profile Stack:" + std::to_string(stack) + " Allocations:" + std::to_string(stack) +
                    " Allocated:1 Blocks:1 Bytes:1 Peak:" + std::to_string(stack) + " Temporary:1");
    }
    for (uint32_t creator = 1; creator <= kCreators; ++creator) {
      char line[96];
      std::snprintf(line, sizeof line,
                    "Series Creator:0x%08x Points:%u Interval:1 Blocks:0 Bytes:0", creator,
                    kPoints);
      text.Line(writer, 3, line);
      for (uint32_t point = 1; point <= kPoints; ++point) {
        // The remainder is taken of the product, so the curve climbs and drops: with creator 10,
        // point 97 has 970 bytes and point 98 has 980 % 977 = 3.
        text.Line(writer, 3,
                  "Point Calls:" + std::to_string(point) +
                      " Ms:0 Blocks:1 Bytes:" + std::to_string(point * creator % 977));
      }
    }
    for (uint32_t stack = 1; stack <= kStacks; ++stack) {
      text.Line(writer, 3, "Stack:" + std::to_string(stack) + " Depth:" + std::to_string(kDepth));
      for (uint32_t frame = 0; frame < kDepth; ++frame) {
        char line[80];
        // Stacks lie 4,096 apart and frames go up to 23, so no two host offsets are equal and no
        // frames can merge. The highest, 100 x 4,096 + 23 = 409,623, still lies inside the size
        // given for module 1.
        std::snprintf(line, sizeof line, "Frame:%u Module:%u Offset:0x%016x", frame,
                      frame == 0 ? 0u : 1u, stack * 4096 + frame);
        text.Line(writer, 3, line);
      }
    }
    text.Line(writer, 3,
              "Module:0 Base:0x00007f0000000000 Size:0x0000000000100000 Link:0x0000000000000000 "
              "Identity:- Path:/opt/app/libhoardex.so");
    text.Line(writer, 3,
              "Module:1 Base:0x0000555555554000 Size:0x0000000010000000 Link:0x0000000000000000 "
              "Identity:- Path:/opt/" +
                  longName + ".so");
    text.Separator(writer);
    all += text.text();
  }
  const std::string page = scratch.PathOf("page.html");
  const ToolRun run = RunTool({"--no-symbolize", "--html", page, scratch.Write("app.log", all)});
  // No writer logs a leak report, and heap profiles alone do not fail a run.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string html = scratch.Read("page.html");
  // Four profiles of the highest peaks, each with at most 1,000 frames and 8 charts.
  EXPECT_EQ(CountOf(html, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"flame\""), 4u);
  EXPECT_LE(CountOf(html, "<g><title>"), 4u * 1000u);
  // The upper bound would hold for empty graphs as well; this lower one makes sure that the graphs
  // are filled close to their limit.
  EXPECT_GT(CountOf(html, "<g><title>"), 4u * 900u);
  EXPECT_EQ(CountOf(html, "<figure class=\"over-time\""), 4u * 8u);
  EXPECT_NE(html.find("<p>And 1 more heap profile (the highest peaks are shown), not shown.</p>"),
            std::string::npos);
  // 10 creators less the 8 charted leave 2.
  EXPECT_NE(html.find("<p>And 2 more creators, not shown.</p>"), std::string::npos);
  EXPECT_EQ(html.find("process 100, module 3"), std::string::npos)
      << "the lowest peaks are left out";
  // Titles of 300 characters, each escaped to 4: some 6 MB (1.5 MB a profile).
  EXPECT_LT(html.size(), 8u << 20) << html.size();
}

}  // namespace
}  // namespace kavro_test

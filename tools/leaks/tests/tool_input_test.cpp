// The tool on logs written by hand: malformed input, interleaved writers, the options
// and their errors, the three forms of output and the comparison with a baseline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_text.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

// A path as a JSON string holds it: Windows paths have backslashes.
std::string JsonEscaped(const std::string& path) {
  std::string escaped;
  // Only backslashes are doubled, so the path must hold no quotes or control characters. Both
  // branches have to be std::string for the conditional to have one type.
  for (const char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

class ToolInputTest : public ::testing::Test {
 protected:
  // googletest makes a new fixture object for each test, so each has its own folder and names such
  // as app.log can be used again without clashing.
  ScratchFolder scratch;
};

TEST_F(ToolInputTest, EmptyFileHoldsNoLeak) {
  const ToolRun run = RunTool({scratch.Write("empty.log", "")});
  // A file without a single line is valid input, and passes.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Verdict: pass: no leak report\n\nInput: 0 lines\nSummary: no leak report; no refused "
            "free\n");
  EXPECT_EQ(run.err, "");
}

// Binary bytes, lines of other modules and near misses of the allocator's texts.
TEST_F(ToolInputTest, GarbageIsSkipped) {
  // The length 12 is given because the text begins with a zero byte, at which a plain C string
  // would end. The near misses each lack one thing: a count line without its number, a record
  // whose location is not hexadecimal, a separator under another tag than the report's.
  const std::string garbage = std::string("\x00\xff\x01 binary\x7f\n", 12) +
                              LogText()
                                  .Other("Quorvel: module 0x10000000 is idle")
                                  .Line(7, 12, "Something else entirely")
                                  .Line(7, 3, "Detect memory leak, block count =")
                                  .Line(7, 3, "Creator:0x00001001 Size:12 Location:0xZZZZZZZZ")
                                  .Other("[T7][M3][Fatal]" + std::string(kSeparator))
                                  .text() +
                              "\n\r\n";
  const ToolRun run = RunTool({scratch.Write("garbage.log", garbage)});
  EXPECT_EQ(run.status, 0);
  // The 8 lines are the binary one, five from the helper and the two empty ones at the end.
  // Skipped lines are counted as input all the same.
  EXPECT_EQ(run.out,
            "Verdict: pass: no leak report\n\nInput: 8 lines\nSummary: no leak report; no refused "
            "free\n");
}

TEST_F(ToolInputTest, LineOfOneHundredThousandCharactersInsideAReportIsSkipped) {
  // Both stated records are there, on the two sides of the long line, so the report stays complete
  // if that line is dropped whole. Were it cut into pieces, or did it end the report, the second
  // record or the line count would come out wrong.
  const std::string log = LogText()
                              .Separator()
                              .Count(2)
                              .Record(0x1001, 8)
                              .Other(std::string(100000, 'x'))
                              .Record(0x1001, 8)
                              .Separator()
                              .text();
  const std::string path = scratch.Write("long.log", log);
  const ToolRun run = RunTool({path});
  EXPECT_EQ(run.status, 1);
  // The long line is one of the 6 input lines and is reported apart, past the limit of 4096
  // characters. It does not make the report incomplete.
  EXPECT_EQ(run.out,
            "Verdict: FAIL: 1 leak report\n\nLeak report 1 of 1: process 100, module 3, "
            "thread 7; " +
                path +
                " line 1\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00001001       2     16         8        8\n"
                "  Total            2     16         8        8\n"
                "\n"
                "Input: 6 lines; 1 line longer than 4096 characters skipped\n"
                "Summary: 1 leak report, 2 blocks, 16 bytes; no refused free\n");
}

// Each way a report loses lines, and the words for it.
TEST_F(ToolInputTest, ReportsMissingLinesAreIncomplete) {
  // problems holds the whole text after "INCOMPLETE: ", with its parts joined by semicolons; what
  // names the case when a check fails.
  struct Case {
    const char* what;
    LogText log;
    const char* problems;
  };
  std::vector<Case> cases;
  // Too few records and too many are told in the same words: the count line is the measure, not a
  // lower or upper limit.
  cases.push_back({"a record lost",
                   LogText().Separator().Count(3).Record(1, 1).Record(1, 1).Separator(),
                   "2 records for a stated block count of 3"});
  cases.push_back({"a record too many",
                   LogText().Separator().Count(1).Record(1, 1).Record(1, 1).Separator(),
                   "2 records for a stated block count of 1"});
  cases.push_back(
      {"no count line", LogText().Separator().Record(1, 1).Separator(), "no block count line"});
  cases.push_back({"no opening separator", LogText().Count(1).Record(1, 1).Separator(),
                   "no separator before the block count"});
  cases.push_back({"no closing separator", LogText().Separator().Count(1).Record(1, 1),
                   "no closing separator"});
  // With several problems the order of the words is fixed: opening separator, count line, closing
  // separator. A lone record is enough to make a report.
  cases.push_back({"records only", LogText().Record(1, 1),
                   "no separator before the block count; no block count line; no closing "
                   "separator"});
  for (const Case& c : cases) {
    const std::string path = scratch.Write("report.log", c.log.text());
    const ToolRun run = RunTool({path});
    EXPECT_EQ(run.status, 1) << c.what;
    // The line break before and the one after pin the whole line, so an extra problem that a case
    // does not expect fails the check as well.
    EXPECT_NE(run.out.find("\n  INCOMPLETE: " + std::string(c.problems) + "\n"), std::string::npos)
        << c.what << "\n"
        << run.out;
    // The summary counts the incomplete report too, so a reader of the last line alone still
    // learns of it.
    EXPECT_NE(run.out.find("(1 incomplete)"), std::string::npos) << c.what;
  }
}

// A report that lost its closing separator, and the next its opening one: two reports,
// both incomplete, neither taking the other's records.
TEST_F(ToolInputTest, ReportThatRunsIntoTheNextOne) {
  const std::string path = scratch.Write(
      "two.log",
      LogText().Separator().Count(1).Record(1, 10).Count(1).Record(2, 20).Separator().text());
  const ToolRun run = RunTool({path});
  // Each report has the one record that it states, so just the missing separators are named. In
  // the table of both together creator 2 comes first, with 20 bytes against 10, though its report
  // is the later one.
  EXPECT_EQ(run.out,
            "Verdict: FAIL: 2 leak reports; the input is incomplete: 2 reports "
            "incomplete\n"
            "\n"
            "All 2 leak reports together:\n"
            "  Module  Creator     Reports  Blocks  Bytes  Smallest  Largest\n"
            "  3       0x00000002        1       1     20        20       20\n"
            "  3       0x00000001        1       1     10        10       10\n"
            "\n"
            "Leak report 1 of 2: process 100, module 3, thread 7; " +
                path +
                " line 1\n"
                "  INCOMPLETE: no closing separator\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00000001       1     10        10       10\n"
                "  Total            1     10        10       10\n"
                "\n"
                "Leak report 2 of 2: process 100, module 3, thread 7; " +
                path +
                " line 4\n"
                "  INCOMPLETE: no separator before the block count\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00000002       1     20        20       20\n"
                "  Total            1     20        20       20\n"
                "\n"
                "Input: 6 lines\n"
                "Summary: 2 leak reports (2 incomplete), 2 blocks, 30 bytes; no refused "
                "free\n");
}

// Two threads report at once (two allocators of two processes would look alike): the
// tags keep the reports apart. A lone separator still tells of a report.
TEST_F(ToolInputTest, InterleavedReportsOfTwoThreads) {
  const std::string path = scratch.Write("mixed.log", LogText()
                                                          .Separator(1)
                                                          .Separator(2)
                                                          .Count(2, 1)
                                                          .Count(1, 2)
                                                          .Record(5, 100, 1)
                                                          .Record(6, 1, 2)
                                                          .Record(5, 300, 1)
                                                          .Separator(2)
                                                          .Separator(1)
                                                          .Separator(3)
                                                          .text());
  const ToolRun run = RunTool({path});
  EXPECT_EQ(run.status, 1);
  // The reports are numbered by the line on which they open, not by the one on which they close:
  // thread 2 closes first but stays second. The report of thread 3 has no record, so its smallest
  // and largest are dashes and the creators of the joint table come from the other two.
  EXPECT_EQ(run.out,
            "Verdict: FAIL: 3 leak reports; the input is incomplete: 1 report "
            "incomplete\n"
            "\n"
            "All 3 leak reports together:\n"
            "  Module  Creator     Reports  Blocks  Bytes  Smallest  Largest\n"
            "  3       0x00000005        1       2    400       100      300\n"
            "  3       0x00000006        1       1      1         1        1\n"
            "\n"
            "Leak report 1 of 3: process 100, module 3, thread 1; " +
                path +
                " line 1\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00000005       2    400       100      300\n"
                "  Total            2    400       100      300\n"
                "\n"
                "Leak report 2 of 3: process 100, module 3, thread 2; " +
                path +
                " line 2\n"
                "  Creator     Blocks  Bytes  Smallest  Largest\n"
                "  0x00000006       1      1         1        1\n"
                "  Total            1      1         1        1\n"
                "\n"
                "Leak report 3 of 3: process 100, module 3, thread 3; " +
                path +
                " line 10\n"
                "  INCOMPLETE: no block count line; no closing separator\n"
                "  Creator  Blocks  Bytes  Smallest  Largest\n"
                "  Total         0      0         -        -\n"
                "\n"
                "Input: 10 lines\n"
                "Summary: 3 leak reports (1 incomplete), 3 blocks, 401 bytes; no refused "
                "free\n");
}

// A report cut between two files, named oldest first, is joined as --rotated joins it.
TEST_F(ToolInputTest, ReportSpanningTwoInputsIsJoined) {
  // The older part ends after one of two stated records. Read alone, either file would give an
  // incomplete report.
  const std::string older =
      scratch.Write("app.1.log", LogText().Separator().Count(2).Record(1, 4).text());
  // The second part sets its next number before its first line, as a log that goes on from an
  // earlier file. Its path is not kept, since PathOf gives it again below.
  scratch.Write("app.log", LogText().NextNumber(3, 3).Record(1, 4).Separator().text());
  const ToolRun named = RunTool({older, scratch.PathOf("app.log")});
  const ToolRun rotated = RunTool({"--rotated", scratch.PathOf("app.log")});
  // Both ways of naming the files must give the same text. The report is placed in the older file,
  // where it opens, and --rotated finds that file from the name app.log alone.
  for (const ToolRun& run : {named, rotated}) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Verdict: FAIL: 1 leak report\n\nLeak report 1 of 1: process 100, module 3, "
              "thread 7; " +
                  older +
                  " line 1\n"
                  "  Creator     Blocks  Bytes  Smallest  Largest\n"
                  "  0x00000001       2      8         4        4\n"
                  "  Total            2      8         4        4\n"
                  "\n"
                  "Input: 5 lines\n"
                  "Summary: 1 leak report, 2 blocks, 8 bytes; no refused free\n");
  }
}

TEST_F(ToolInputTest, CrLfLinesAndACutLastLine) {
  std::string log = LogText().Separator().Count(1).Record(0x42, 5).Separator().text();
  // insert puts the carriage return where the newline was and moves the newline to at + 1. The
  // search goes on from at + 2, because from at + 1 it would find the same newline again and never
  // end.
  for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 2)) {
    log.insert(at, "\r");
  }
  // The last line stops inside its tags and has no newline, as when a writer is killed in the
  // middle of a line.
  const std::string path = scratch.Write("crlf.log", log + "9\t12:34:56\t[P100][T7][M3][Err");
  const ToolRun run = RunTool({path});
  EXPECT_EQ(run.status, 1);
  // The size reads as 5, so the carriage return does not get into the last field or spoil the
  // record.
  EXPECT_NE(run.out.find("  0x00000042       1      5         5        5\n"), std::string::npos)
      << run.out;
  // The cut line is counted as the fifth line of the input and named with its file, and then
  // skipped.
  EXPECT_NE(run.out.find("Input: 5 lines; " + path + " ends in a cut line, skipped\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ToolInputTest, NamesForCreators) {
  const std::string log = scratch.Write(
      "app.log",
      LogText().Separator().Count(2).Record(0x1001, 8).Record(0x2002, 4).Separator().text());
  // The file holds each form that the reader has to take: a comment, another section whose 0x2002
  // must not count, a section name in lower case, spaces around ID and name, a decimal ID (8194 is
  // 0x2002), a quoted name, and a second name for 0x1001, which loses to the first.
  const std::string names = scratch.Write(
      "names.ini",
      "; creators of the renderer\r\n[Other]\r\n0x2002=Not this one\r\n"
      "[creators]\r\n 0x1001 = Renderer \r\n8194=\"Audio mixer\"\r\n0x1001=Second\r\n");
  const ToolRun run = RunTool({"--names", names, log});
  // The names widen the first column, and the order stays by bytes: 8 before 4.
  EXPECT_NE(run.out.find("  Creator                 Blocks  Bytes  Smallest  Largest\n"
                         "  0x00001001 Renderer          1      8         8        8\n"
                         "  0x00002002 Audio mixer       1      4         4        4\n"
                         "  Total                        2     12         4        8\n"),
            std::string::npos)
      << run.out;

  const std::string bad = scratch.Write("bad.ini", "[Creators]\r\n0x1001=Renderer\r\nRenderer\r\n");
  const ToolRun refused = RunTool({"--names", bad, log});
  EXPECT_EQ(refused.status, 2);
  // The log itself is good, but with a bad file of names nothing of it is printed.
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "hoardex-leaks: " + bad + ":3: not a creator ID and a name: Renderer\n");
}

TEST_F(ToolInputTest, JsonOutput) {
  const std::string log = scratch.Write("app.log", LogText()
                                                       .Refused("0804A011")
                                                       .Separator()
                                                       .Count(2)
                                                       .Record(0x1001, 8)
                                                       .Record(0x1001, 24)
                                                       .Separator()
                                                       .text());
  // The quote inside the name shows whether names are escaped in the output; it must come out as
  // \" in both places where the creator is listed.
  const std::string names = scratch.Write("names.ini", "[Creators]\n0x1001=Ren\"derer\n");
  const ToolRun run = RunTool({"--json", "--names", names, log});
  EXPECT_EQ(run.status, 1);
  // The whole output is compared, so a new, renamed or moved field fails here and has to be
  // matched on purpose. The refused free is counted in the summary and has its own list, but it is
  // not among the reasons of the verdict. Its address, logged as bare digits, is printed with 0x
  // before it.
  EXPECT_EQ(
      run.out,
      "{\n"
      "  \"schema_version\": \"2.4\",\n"
      "  \"tool\": \"hoardex-leaks\",\n"
      "  \"verdict\": {\"status\": 1, \"pass\": false, \"text\": \"FAIL: 1 leak report\", "
      "\"reasons\": [\"1 leak report\"]},\n"
      "  \"summary\": \"1 leak report, 2 blocks, 32 bytes; 1 refused free\",\n"
      "  \"selection\": null,\n"
      "  \"input\": {\"complete\": true, \"gaps\": [], \"lines\": 6, \"long_lines\": 0, "
      "\"cut_last_lines\": [], \"runs\": 1},\n"
      "  \"runs\": [\n"
      "    {\"run\": 0, \"process\": 100, \"ordinal\": 1, \"first\": {\"source\": \"" +
          JsonEscaped(log) +
          "\", \"line\": 1}, \"lines\": 6, \"reports\": 1, \"incomplete_reports\": 0, "
          "\"blocks\": 2, \"bytes\": 32, \"refused_frees\": 1, \"failed_allocations\": 0, "
          "\"lost_lines\": 0}\n"
          "  ],\n"
          "  \"totals\": [\n"
          "    {\"module\": 3, \"creator\": \"0x00001001\", \"name\": \"Ren\\\"derer\", "
          "\"reports\": 1, \"blocks\": 2, \"bytes\": 32, \"smallest\": 8, \"largest\": 24}\n"
          "  ],\n"
          "  \"reports\": [\n"
          "    {\n"
          "      \"run\": 0, \"process\": 100, \"module\": 3, \"thread\": 7,\n"
          "      \"source\": \"" +
          JsonEscaped(log) +
          "\", \"line\": 2,\n"
          "      \"complete\": true, \"stated_blocks\": 2, \"records\": 2,\n"
          "      \"problems\": [],\n"
          "      \"creators\": [\n"
          "        {\"creator\": \"0x00001001\", \"name\": \"Ren\\\"derer\", \"blocks\": 2, "
          "\"bytes\": 32, \"smallest\": 8, \"largest\": 24}\n"
          "      ],\n"
          "      \"creators_not_listed\": 0,\n"
          "      \"other_creators\": {\"blocks\": 0, \"bytes\": 0, \"smallest\": null, "
          "\"largest\": null},\n"
          "      \"total\": {\"blocks\": 2, \"bytes\": 32, \"smallest\": 8, \"largest\": 24}\n"
          "    }\n"
          "  ],\n"
          "  \"reports_not_listed\": 0,\n"
          "  \"caps_reached\": [],\n"
          "  \"refused_frees\": [\n"
          "    {\"run\": 0, \"process\": 100, \"module\": 3, \"count\": 1, \"unlisted\": 0, "
          "\"addresses\": [{\"address\": \"0x0804A011\", \"times\": 1}], "
          "\"addresses_not_listed\": 0}\n"
          "  ],\n"
          "  \"lost_lines\": [],\n"
          "  \"lost_lines_not_listed\": 0\n"
          "}\n");
}

// The baseline is an earlier --json output: per creator, what was added and what went.
TEST_F(ToolInputTest, ComparisonWithABaseline) {
  const std::string before = scratch.Write("before.log", LogText()
                                                             .Separator()
                                                             .Count(3)
                                                             .Record(0x1001, 8)
                                                             .Record(0x2002, 16)
                                                             .Record(0x3003, 32)
                                                             .Separator()
                                                             .text());
  const ToolRun baselineRun = RunTool({"--json", before});
  // The baseline is what the tool itself has just written, so this test also ties the reader of
  // that format to its writer.
  const std::string baseline = scratch.Write("baseline.json", baselineRun.out);

  // The same content under another name: the comparison goes by module and creator, and the name
  // of the log plays no part.
  const std::string same = scratch.Write("same.log", scratch.Read("before.log"));
  const ToolRun unchanged = RunTool({"--baseline", baseline, same});
  // The three leaks are still there, yet the status is 0: with a baseline, known leaks do not fail
  // a run.
  EXPECT_EQ(unchanged.status, 0);
  EXPECT_NE(unchanged.out.find("Compared with " + baseline +
                               " (all reports of a module together): no change\n"),
            std::string::npos)
      << unchanged.out;

  // One creator for each kind of change: 0x1001 leaks a block more, 0x2002 the same number of
  // blocks with fewer bytes, and 0x3003 nothing any more.
  const std::string now = scratch.Write("now.log", LogText()
                                                       .Separator()
                                                       .Count(3)
                                                       .Record(0x1001, 8)
                                                       .Record(0x1001, 8)
                                                       .Record(0x2002, 4)
                                                       .Separator()
                                                       .text());
  const ToolRun changed = RunTool({"--baseline", baseline, now});
  // The run fails although its bytes fell from 8 + 16 + 32 = 56 to 8 + 8 + 4 = 20. Growth is
  // judged for each creator, so a leak that went away cannot hide one that came.
  EXPECT_EQ(changed.status, 1);
  // A creator that is gone keeps its row, with 0 in the columns for now. An unchanged number of
  // blocks is written +0.
  EXPECT_NE(
      changed.out.find("Compared with " + baseline +
                       " (all reports of a module together):\n"
                       "                      Blocks  Blocks           Bytes  Bytes\n"
                       "  Module  Creator     before     now  Change  before    now  Change\n"
                       "  3       0x00001001       1       2      +1       8     16      +8\n"
                       "  3       0x00002002       1       1      +0      16      4     -12\n"
                       "  3       0x00003003       1       0      -1      32      0     -32\n"),
      std::string::npos)
      << changed.out;

  // Fewer leaks than before pass; an incomplete report never does.
  const std::string fewer = scratch.Write(
      "fewer.log", LogText().Separator().Count(1).Record(0x1001, 8).Separator().text());
  EXPECT_EQ(RunTool({"--baseline", baseline, fewer}).status, 0);
  // The log states 2 blocks and holds 1 record. What it holds is no more than the baseline has,
  // but the lost record could be growth, so the run must not pass.
  const std::string cut =
      scratch.Write("cut.log", LogText().Separator().Count(2).Record(0x1001, 8).Separator().text());
  const ToolRun incomplete = RunTool({"--baseline", baseline, cut});
  EXPECT_EQ(incomplete.status, 1);
  // rfind with position 0 can match just at the start, so this checks a prefix without searching
  // the rest.
  EXPECT_EQ(
      incomplete.out.rfind("Verdict: FAIL: the input is incomplete: 1 report incomplete\n", 0), 0u)
      << incomplete.out;
}

TEST_F(ToolInputTest, HtmlPageStandsAlone) {
  const std::string log = scratch.Write(
      "app.log",
      LogText().Separator().Count(2).Record(0x1001, 800).Record(0x2002, 200).Separator().text());
  // The name contains markup, which would take effect on the page if it were copied as it is.
  const std::string names = scratch.Write("names.ini", "[Creators]\n0x2002=<b>Audio</b>\n");
  const std::string page = scratch.PathOf("leaks.html");
  const ToolRun run = RunTool({"--html", page, "--names", names, log});
  EXPECT_EQ(run.status, 1);
  const std::string html = scratch.Read("leaks.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  // The picture's height is one row of 24 pixels for each of the two creators.
  EXPECT_NE(html.find("<svg width=\"720\" height=\"48\""), std::string::npos) << html;
  // The verdict comes first. The largest creator's bar fills the bar space (380 pixels),
  // the other's, of a quarter of the bytes, a quarter of it: the bars are linear.
  EXPECT_NE(html.find("<body>\n<p class=\"verdict fail\">Verdict: FAIL: 1 leak report</p>\n"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<rect x=\"220\" y=\"0\" width=\"380\" height=\"18\"/>"), std::string::npos);
  // 380 * 200 / 800 = 95 pixels.
  EXPECT_NE(html.find("<rect x=\"220\" y=\"24\" width=\"95\" height=\"18\"/>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>0x00002002 &lt;b&gt;Audio&lt;/b&gt;</td><td>1</td><td>200</td>"),
            std::string::npos);
  // The name may stand in more places than the table, so the whole page is searched for the raw
  // tag.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // Each of these would let the page load something from outside or run code. "://" catches an
  // address in whatever attribute or text it stands.
  for (const char* fetch : {"<script", "src=", "href=", "url(", "@import", "://"}) {
    EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
  }
  // "</html>\n" has 8 characters, so this compares the very end: the page was written to its last
  // line.
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

TEST_F(ToolInputTest, RefusedFreesBeyondTheListedAddressesAreCounted) {
  LogText log;
  // 1002 different addresses, two more than the 1000 that are kept for one process and module. The
  // last one kept is 0x20000000 + 999 = 0x200003E7.
  for (int i = 0; i < 1002; ++i) {
    char address[16];
    // Eight digits and the final zero take 9 of the 16 bytes.
    std::snprintf(address, sizeof address, "%08X", 0x20000000 + i);
    log.Refused(address);
  }
  // The first address once more, after the list is full: an address already kept goes on being
  // counted, so it shows 2.
  log.Refused("20000000");
  const ToolRun run = RunTool({scratch.Write("refused.log", log.text())});
  // Refused frees alone do not fail a run; there is no leak report here.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Refused frees of process 100, module 3: 1003\n"
                         "  Address     Times\n"
                         "  0x20000000      2\n"
                         "  0x20000001      1\n"),
            std::string::npos);
  // The kept addresses account for 1001 of the 1003 frees, the repeated one included. The other
  // two have no row, but this line makes the sum come out right.
  EXPECT_NE(run.out.find("  0x200003E7      1\n"
                         "  and 2 more at addresses not kept (only the first 1000 addresses of "
                         "a process and module, 100000 of all, are kept)\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ToolInputTest, BadInputAndUsage) {
  // An empty log is valid and passes, so the errors below come from the arguments beside it.
  const std::string log = scratch.Write("app.log", "");
  const std::string missing = scratch.PathOf("missing.log");
  // This text is cut after 13 characters, and the message gives offset 13, the place where a value
  // should have followed.
  const std::string notJson = scratch.Write("baseline.json", "{\"reports\": [");
  // Good JSON, but without the tool's own fields, so it must be refused as a baseline instead of
  // being read as one without leaks.
  const std::string otherJson = scratch.Write("other.json", "{\"rows\": []}");
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  // In the second and third cases the words between brackets send the user to --help; a file that
  // cannot be read or written gets the path and the cause instead. For a rotated set both names
  // that were looked for are given, the base and its .1 file.
  const std::vector<Case> cases = {
      {{}, "no input: name log files, - or --rotated BASE (--help tells more)"},
      {{"--frobnicate", log}, "unknown option --frobnicate (--help tells more)"},
      {{log, "--names"}, "--names needs a file name (--help tells more)"},
      {{missing}, "cannot open " + missing + ": No such file or directory"},
      {{"--rotated", missing},
       "no file of the rotated set " + missing + " (nor " + scratch.PathOf("missing.1.log") + ")"},
      {{"--baseline", notJson, log}, notJson + ": not JSON: missing value at offset 13"},
      {{"--baseline", otherJson, log}, otherJson + ": not a hoardex-leaks --json output"},
      {{"--html", scratch.PathOf("no-such-folder/leaks.html"), log},
       "cannot write " + scratch.PathOf("no-such-folder/leaks.html") +
           ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    // Status 2 keeps a wrong call apart from status 1, a failed verdict, so a script can tell the
    // two. The reason goes to the error stream and standard output stays empty.
    EXPECT_EQ(run.status, 2) << c.reason;
    EXPECT_EQ(run.out, "") << c.reason;
    EXPECT_EQ(run.err, "hoardex-leaks: " + c.reason + "\n");
  }
  // Help that was asked for is no error: it goes to standard output, with status 0.
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: hoardex-leaks [options] FILE|-|--rotated BASE ...\n", 0), 0u);
}

}  // namespace
}  // namespace kavro_test

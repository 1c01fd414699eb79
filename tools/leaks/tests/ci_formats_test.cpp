// The outputs CI systems read natively: SARIF 2.1.0 for code-scanning views, a result for
// each leak site, damaged block and block freed twice, at the level the verdict gives it;
// and JUnit XML, a test case for each run, failed with the verdict's reasons for it.
// (The tests run from CMake validate both against their schemas.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_uri.h"
#include "json.h"
#include "log_text.h"
#include "reports.h"
#include "text_escape.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

using hoardex_leaks::FileUri;
using hoardex_leaks::XmlEscaped;

// An absolute path gets the file scheme: a drive letter follows a third slash, and the server of a
// \\server\share path becomes the URI's host. A relative path stays relative, without a scheme.
// Only the drive's own colon is kept; the one in src/a:b.cpp becomes %3A. Bytes outside ASCII are
// escaped one by one, so the two bytes of an accented e give %C3%A9.
TEST(CiFormatsTest, PathsAreUriReferences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/src/app/cache.cpp", "file:///src/app/cache.cpp"},
      {"/src/a b#1%.cpp", "file:///src/a%20b%231%25.cpp"},
      {"C:\\src\\x.cpp", "file:///C:/src/x.cpp"},
      {"Z:\\opt\\app\\host app.exe", "file:///Z:/opt/app/host%20app.exe"},
      {"\\\\server\\share\\x.cpp", "file://server/share/x.cpp"},
      {"src/a:b.cpp", "src/a%3Ab.cpp"},
      {"logs/app.log", "logs/app.log"},
      {std::string("bad\x1b[\x01\xff<&'\">.dll", 16), "bad%1B%5B%01%FF%3C%26%27%22%3E.dll"},
      {"caf\xc3\xa9.cpp", "caf%C3%A9.cpp"},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(FileUri(path), uri) << path;
}

// Markup characters become entities, and what XML cannot hold, or might change when read, becomes
// visible \xNN text, byte by byte. That covers control characters, tabs and line ends, U+FFFE and
// U+FFFF, cut or lone UTF-8 bytes and an encoded surrogate. Whole UTF-8 characters of two, three
// and four bytes pass unchanged. The explicit length 12 is needed because the text holds a NUL, at
// which a plain literal would end.
TEST(CiFormatsTest, XmlTextHoldsNothingXmlRefuses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a <b> & 'c' \"d\"", "a &lt;b&gt; &amp; &apos;c&apos; &quot;d&quot;"},
      {std::string("nul\0esc\x1b[31m", 12), "nul\\x00esc\\x1B[31m"},
      {"tab\tline\r\n", "tab\\x09line\\x0D\\x0A"},
      {"\x7f\xc2\x85", "\\x7F\\xC2\\x85"},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"},
      {"cut \xe2\x82 lone \x80 surrogate \xed\xa0\x80",
       "cut \\xE2\\x82 lone \\x80 surrogate \\xED\\xA0\\x80"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xa5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xa5"},
  };
  for (const auto& [text, xml] : cases) EXPECT_EQ(XmlEscaped(text), xml) << text;
}

// Gives each test the same small log with one fault of several kinds, so that the expected files
// below can be compared whole. A change to the log's lines, sizes or creators has to be carried
// into those texts.
class CiFormatsFileTest : public ::testing::Test {
 protected:
  // googletest makes a new fixture object for each test, so no test works through another's
  // ScratchFolder object.
  ScratchFolder scratch;

  // Process 100 leaks two blocks of creator 0xa001 from one stack through host app.exe
  // and one block of 0xb002 without a stack, and a guard of a block of 0xc003 is found
  // damaged; process 200 frees a block twice (the refusal, then what the quarantine
  // knew of the block).
  std::string WriteFaults() {
    LogText first(100);
    // The count of three is the two blocks of 0xa001 and the one of 0xb002. Stack:5 ties the first
    // two to the frames listed further down, which makes them one site of 2 blocks and 80 bytes;
    // Stack:0 leaves the third without a site.
    first.Separator().Count(3);
    first.Record(0xa001, 40).Line(7, 3, "Number:1 Stack:5");
    first.Record(0xa001, 40).Line(7, 3, "Number:2 Stack:5");
    first.Record(0xb002, 72).Line(7, 3, "Number:3 Stack:0");
    // Frame 0 lies in module 0 and is shown as host app.exe+0x1114. Module 65535 is not in the
    // table, so frame 1 is shown as the bare offset 0x14cd. The space in the module's path makes
    // the URI escaping visible in the SARIF output.
    first.Line(7, 3, "Stack:5 Depth:2")
        .Line(7, 3, "Frame:0 Module:0 Offset:0x00001114")
        .Line(7, 3, "Frame:1 Module:65535 Offset:0x000014cd")
        .Line(7, 3,
              "Module:0 Base:0x10000000 Size:0x00004000 Link:0x00000000 Identity:- "
              "Path:Z:\\opt\\app\\host app.exe")
        .Separator();
    first.Line(8, 3,
               "Damaged guard: Creator:0x0000c003 Size:24 Location:0x10000110 Side:back "
               "Changed:1 Found:Free");
    LogText second(200);
    second.Refused("10000190", 9)
        .Line(9, 3, "Freed before: Creator:0x0000d004 Size:48 Location:0x10000190");
    return scratch.Write("app.log", first.text() + second.text());
  }
};

TEST_F(CiFormatsFileTest, SarifLogOfFaults) {
  const std::string log = WriteFaults();
  const std::string sarif = scratch.PathOf("leaks.sarif");
  // With --no-symbolize the sites stay module+offset, so the expected text depends neither on a
  // symbolizer being installed nor on the binary being found.
  const ToolRun run = RunTool({"--no-symbolize", "--sarif", sarif, log});
  EXPECT_EQ(run.status, 1) << run.err;
  // Used twice below, as the leak's location and as the first frame of its stack, which must
  // agree.
  const std::string host =
      R"~({"physicalLocation": {"artifactLocation": {"uri": "file:///Z:/opt/app/host%20app.exe"}}, )~"
      R"~("logicalLocations": [{"name": "host app.exe+0x1114", "kind": "module"}], )~"
      R"~("message": {"text": "host app.exe+0x1114"}})~";
  // Stops right before the line number; each use below adds its own number and closes the braces.
  const std::string logLine = R"~({"physicalLocation": {"artifactLocation": {"uri": ")~" +
                              FileUri(log) + R"~("}, "region": {"startLine": )~";
  // Compares the whole file, so the order of keys and results and the spacing count as well. Each
  // ruleIndex is the rule's position in the rules array: 0, 1 and 3 here, since nothing was
  // written after its free. The verdict names the leak report and the damaged block but not the
  // block freed twice, whose level is only a warning. The ~ in the raw strings is needed because
  // the messages hold a parenthesis followed by a quote, which would end a plain raw string.
  EXPECT_EQ(
      scratch.Read("leaks.sarif"),
      std::string(R"~({
  "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
  "version": "2.1.0",
  "runs": [
    {
      "tool": {"driver": {"name": "hoardex-leaks", "version": ")~") +
          hoardex_leaks::kToolVersion + R"~(", "rules": [
        {"id": "leak", "name": "LeakSite", "shortDescription": {"text": "Memory leaked at this site"}, "fullDescription": {"text": "Blocks allocated here were still held when the allocator wrote its leak report."}, "defaultConfiguration": {"level": "error"}},
        {"id": "damaged_guard", "name": "DamagedGuard", "shortDescription": {"text": "A block's guard bytes were changed"}, "fullDescription": {"text": "A write before the start or past the end of the block changed the guard bytes around it."}, "defaultConfiguration": {"level": "error"}},
        {"id": "written_after_free", "name": "WrittenAfterFree", "shortDescription": {"text": "A freed block was written to"}, "fullDescription": {"text": "The block's bytes changed while it waited in the quarantine after its free."}, "defaultConfiguration": {"level": "error"}},
        {"id": "freed_twice", "name": "FreedTwice", "shortDescription": {"text": "A block was freed twice"}, "fullDescription": {"text": "A block in the quarantine was freed again; the second free was refused."}, "defaultConfiguration": {"level": "warning"}}
      ]}},
      "invocations": [{"executionSuccessful": true, "exitCode": 1, "properties": {"verdict": "FAIL: 1 leak report; 1 damaged block"}}],
      "results": [
        {"ruleId": "leak", "ruleIndex": 0, "level": "error", "message": {"text": "2 blocks, 80 bytes leaked at host app.exe+0x1114 (creator 0x0000a001)"}, "locations": [)~" +
          host +
          R"~(], "stacks": [{"message": {"text": "the allocation"}, "frames": [{"location": )~" +
          host +
          R"~(}, {"location": {"message": {"text": "0x14cd"}}}]}], "properties": {"blocks": 2, "bytes": 80, "creators": ["0x0000a001"], "stack_hash": "1f6295d5db649818"}},
        {"ruleId": "leak", "ruleIndex": 0, "level": "error", "message": {"text": "1 block leaked without a stack"}, "locations": [)~" +
          logLine + R"~(1}}, "message": {"text": "the leak report"}}], "properties": {"blocks": 1}},
        {"ruleId": "damaged_guard", "ruleIndex": 1, "level": "error", "message": {"text": "Damaged guard (back): a block of 24 bytes of creator 0x0000c003 at 0x10000110, 1 byte changed (found: Free); process 100, module 3, thread 8"}, "locations": [)~" +
          logLine +
          R"~(14}}, "message": {"text": "the log line that reported it"}}], "properties": {"creator": "0x0000c003", "size": 24, "address": "0x10000110"}},
        {"ruleId": "freed_twice", "ruleIndex": 3, "level": "warning", "message": {"text": "Freed twice: a block of 48 bytes of creator 0x0000d004 at 0x10000190; process 200, module 3, thread 9"}, "locations": [)~" +
          logLine +
          R"~(16}}, "message": {"text": "the log line that reported it"}}], "properties": {"creator": "0x0000d004", "size": 48, "address": "0x10000190"}}
      ]
    }
  ]
}
)~");
}

// The level of each result, in their order.
std::vector<std::string> Levels(const std::string& sarif) {
  hoardex_leaks::JsonValue log;
  std::string error;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a vector.
  EXPECT_TRUE(hoardex_leaks::ParseJson(sarif, log, error)) << error;
  std::vector<std::string> levels;
  const hoardex_leaks::JsonValue* runs = log.Find("runs");
  // A log of another shape gives an empty list, which then fails the caller's comparison instead
  // of reading past the end.
  if (runs == nullptr || runs->items.size() != 1) return levels;
  const hoardex_leaks::JsonValue* results = runs->items[0].Find("results");
  if (results == nullptr) return levels;
  for (const hoardex_leaks::JsonValue& result : results->items) {
    const hoardex_leaks::JsonValue* level = result.Find("level");
    // A result without a level still takes its place as an empty text, so the levels after it keep
    // their positions.
    levels.push_back(level == nullptr ? "" : level->text);
  }
  return levels;
}

// A leak fails the verdict without a baseline (error); with one only where it grew
// (error, else warning); a suppressed one never does (note); a block freed twice only
// with --fail-on-refused.
TEST_F(CiFormatsFileTest, SarifLevelsAreTheVerdicts) {
  const std::string log = WriteFaults();
  const std::string sarif = scratch.PathOf("leaks.sarif");
  ASSERT_EQ(RunTool({"--no-symbolize", "--json", log}).status, 1);
  // The tool's own JSON of this log serves as the baseline, so no creator has grown and both leak
  // results drop to warnings. The damaged guard stays an error, since a baseline excuses only
  // leaks.
  const std::string same =
      scratch.Write("same.json", RunTool({"--no-symbolize", "--json", log}).out);
  // A baseline without totals makes every leaking creator count as grown.
  const std::string none =
      scratch.Write("none.json", "{\"schema_version\": \"2.3\", \"totals\": []}");
  // The rule matches by module, so it reaches only the site with a frame in host app.exe. The
  // block without a stack has no module to match and stays an error.
  const std::string rules = scratch.Write("leaks.supp", "module:host app.exe\n");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string>
        levels;  // the stack's site, the blocks without one, the guard, the twice freed
  };
  const std::vector<Case> cases = {
      {{}, {"error", "error", "error", "warning"}},
      {{"--fail-on-refused"}, {"error", "error", "error", "error"}},
      {{"--baseline", same}, {"warning", "warning", "error", "warning"}},
      {{"--baseline", none}, {"error", "error", "error", "warning"}},
      {{"--suppressions", rules}, {"note", "error", "error", "warning"}},
  };
  for (const Case& c : cases) {
    // All the cases write to the same file, so it has to be read before the next run. The case's
    // own options start at index 3, which is why arguments[3] labels a failure; in the case
    // without options that is the log's path.
    std::vector<std::string> arguments = {"--no-symbolize", "--sarif", sarif};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back(log);
    const ToolRun run = RunTool(arguments);
    // Either verdict will do, as the levels are what is tested; 2, the status of a usage error,
    // will not.
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    EXPECT_EQ(Levels(scratch.Read("leaks.sarif")), c.levels) << arguments[3];
  }
}

TEST_F(CiFormatsFileTest, JunitHasATestCaseForEachRun) {
  const std::string log = WriteFaults();
  // Process 200 also frees what the allocator never handed out, and the input ends in a
  // cut line, a reason of no run.
  LogText refusals(200);
  // No "Freed before" line follows this refusal. It is in another file than the first one but of
  // the same process, so both are counted in one test case as "2 refused frees".
  refusals.NextNumber(3, 2).Refused("10000191", 9);
  // The last line has no line end and stops after its thread field. Process 300 therefore gets no
  // test case of its own, and the cut is reported under "the input".
  const std::string cut = scratch.Write("cut.log", refusals.text() + "0\t12:00:00\t[P300][T1]");
  const std::string junit = scratch.PathOf("leaks.xml");
  ToolRun run = RunTool({"--no-symbolize", "--fail-on-refused", "--junit", junit, log, cut});
  EXPECT_EQ(run.status, 1) << run.err;
  // The three cases are process 100, process 200 and the input, and all fail. The message
  // attribute joins a run's reasons with "; ", while the element's text gives each its own line.
  EXPECT_EQ(scratch.Read("leaks.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"hoardex-leaks\" tests=\"3\" failures=\"3\" errors=\"0\">\n"
            "  <testsuite name=\"hoardex-leaks\" tests=\"3\" failures=\"3\" errors=\"0\" "
            "skipped=\"0\">\n"
            "    <testcase classname=\"hoardex-leaks\" name=\"process 100\">\n"
            "      <failure type=\"verdict\" message=\"1 leak report; 1 damaged block\">"
            "1 leak report\n1 damaged block\n</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"hoardex-leaks\" name=\"process 200\">\n"
            "      <failure type=\"verdict\" message=\"2 refused frees\">2 refused frees\n"
            "</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"hoardex-leaks\" name=\"the input\">\n"
            "      <failure type=\"verdict\" message=\"the input is incomplete: 1 input ends in "
            "a cut line\">the input is incomplete: 1 input ends in a cut line\n</failure>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");

  // With a baseline, leaks fail only in the comparison's own test case.
  const std::string baseline =
      scratch.Write("base & 'line'.json", "{\"schema_version\": \"2.3\", \"totals\": []}");
  // This run has neither --fail-on-refused nor the cut input, so process 200 passes and its
  // element is empty.
  run = RunTool({"--no-symbolize", "--baseline", baseline, "--junit", junit, log});
  EXPECT_EQ(run.status, 1) << run.err;
  // Process 100 keeps only its damaged block; its leaks move to the comparison, where 0xa001 and
  // 0xb002 are the two creators that grew. That makes three cases with two failures. The & and the
  // quotes in the baseline's name check that an attribute is escaped.
  EXPECT_EQ(scratch.Read("leaks.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"hoardex-leaks\" tests=\"3\" failures=\"2\" errors=\"0\">\n"
            "  <testsuite name=\"hoardex-leaks\" tests=\"3\" failures=\"2\" errors=\"0\" "
            "skipped=\"0\">\n"
            "    <testcase classname=\"hoardex-leaks\" name=\"process 100\">\n"
            "      <failure type=\"verdict\" message=\"1 damaged block\">1 damaged block\n"
            "</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"hoardex-leaks\" name=\"process 200\"/>\n"
            "    <testcase classname=\"hoardex-leaks\" name=\"comparison with the baseline " +
                XmlEscaped(baseline) +
                "\">\n"
                "      <failure type=\"verdict\" message=\"2 creators grew since the baseline\">"
                "2 creators grew since the baseline\n</failure>\n"
                "    </testcase>\n"
                "  </testsuite>\n"
                "</testsuites>\n");
}

TEST(CiFormatsTest, HelpNamesBothOptions) {
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searched for as one piece, so the options must also stay next to each other in this order,
  // with --baseline right after --junit.
  EXPECT_NE(
      help.out.find("  --html FILE      also write the summary to FILE as one self-contained\n"
                    "                   HTML page\n"
                    "  --sarif FILE     also write the leak sites, damaged blocks and blocks\n"
                    "                   freed twice to FILE as SARIF 2.1.0, for code-scanning\n"
                    "                   views\n"
                    "  --junit FILE     also write to FILE as JUnit XML a test case for each\n"
                    "                   run, failed with the verdict's reasons that apply to it\n"
                    "  --baseline FILE"),
      std::string::npos)
      << help.out;
}

// The files are written as --html's is: a missing name or a file that cannot be made is
// a usage error, with its one line.
TEST_F(CiFormatsFileTest, OutputFilesThatCannotBeWritten) {
  const std::string log = WriteFaults();
  for (const char* option : {"--sarif", "--junit"}) {
    // The option comes last, so nothing is left to serve as its file name; placed before the log,
    // it would take the log's path.
    ToolRun run = RunTool({"--no-symbolize", log, option});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              std::string("hoardex-leaks: ") + option + " needs a file name (--help tells more)\n");
    // The folder is never made, so opening the file for writing fails.
    const std::string file = scratch.PathOf("no-such-folder") + "/leaks.out";
    run = RunTool({"--no-symbolize", option, file, log});
    EXPECT_EQ(run.status, 2);
    // The reason after the file name is the system's text for a missing file or folder, so the
    // test also relies on that wording.
    EXPECT_EQ(run.err, "hoardex-leaks: cannot write " + file + ": No such file or directory\n");
  }
}

}  // namespace
}  // namespace kavro_test

// The tool against hostile files and a hostile terminal: special files planted where a
// log, a names file or a baseline is expected, outputs that cannot be written, names
// that are not UTF-8 or that hold terminal control sequences.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "json.h"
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
                          "ok\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80  "),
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

}  // namespace
}  // namespace kavro_test

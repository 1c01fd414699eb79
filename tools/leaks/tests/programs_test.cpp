// Another program run on a file of this one, as the symbolizer is: it reads the very
// file this one names, from any current folder and however the folders are spelled on a
// case-sensitive drive, and its end is waited for, a failure as much as a success.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "programs.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

using hoardex_leaks::ArgumentPathOf;
using hoardex_leaks::RunProgram;

// The current folder, for the object's life.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Folders "Work" and "work", each with its own app.so.
TEST(ProgramsTest, AProgramReadsTheFileItIsNamedFromAFolderSpelledAlike) {
  const ScratchFolder scratch;
  const std::string folders = KAVRO_CASE_FOLDERS;
  const std::string file = folders + "/work/app.so";
  const std::string input = scratch.Write("input", "");
  const std::string output = scratch.PathOf("output");
  const InFolder current(folders + "/Work");
  const std::string program = KAVRO_TEST_CAT;
  const std::string argument = ArgumentPathOf(file, program);
  ASSERT_FALSE(argument.empty()) << file;
  EXPECT_TRUE(RunProgram({program, argument}, input, output));
  EXPECT_EQ(scratch.Read("output"), "the file in work\n") << argument;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(
      RunProgram({program, ArgumentPathOf(scratch.PathOf("missing"), program)}, input, output));
  EXPECT_FALSE(RunProgram({scratch.PathOf("no-such-program")}, input, output));
  EXPECT_LT(SecondsSince(start), 20.0);
}

}  // namespace
}  // namespace kavro_test

// The bounded string and path routines, on Windows-style paths.
#include "factory/path_routines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform.h"
#include "support/files.h"

namespace {

using namespace Kavro;

// Checks the bounded string and path routines, mostly through one table. A row names a routine,
// RunCase turns the row into that routine's call, and the table test prepares the buffer
// beforehand and compares result and text afterwards. What does not fit a row has its own test: a
// sweep over small sizes, case folding, the locale, and paths built from the executable's
// directory. A new routine needs an enumerator, a branch in RunCase and its rows.
enum class Routine {
  kTrimBlanks,
  kPathBesideFile,
  kJoinPath,
  kFindLastSeparator,
  kIsRelativePath,
  kIsAbsoluteFilePath,
  kIsBlankText,
  kIsSamePath,
  kCopyBounded,
  kCopyPrefix,
  kAppendBounded,
};

// Lies outside the values a routine here gives back, which are 0, 1 or a position. It must not be
// 0, because the table test takes a 0 as a refusal and then demands an untouched buffer, while
// TrimBlanks and JoinPath may well have written.
constexpr int32_t kNoResult = -100;  // the routine returns nothing
constexpr int32_t kNone = -1;        // FindLastSeparator found no separator
// Larger than the greatest size handed to a routine, 260, so that filler remains behind the
// permitted part and a write beyond it can be seen.
constexpr int kBufferSize = 300;

// One shape serves all routines, so a row fills the fields its routine takes and leaves the others
// null or 0. For AppendBounded the text to extend is not in first but in before, since it must
// already be in the buffer.
struct PathCase {
  Routine routine;
  const char* first;   // text, file, directory, path or source
  const char* second;  // name or appended text
  // Signed, so that rows can pass 0 and -1 as well; both must be refused.
  int32_t size;        // outSize or destSize
  int32_t count;       // CopyPrefix only
  const char* before;  // what the output buffer holds at the call; null: no buffer
  int32_t result;      // the result, a separator's position, or kNoResult
  // Null means that the text is not compared, as in rows without a buffer.
  const char* after;   // what the output buffer holds afterwards
};

// Runs a case on a buffer that holds `before`, followed by filler up to its end.
int32_t RunCase(const PathCase& c, char* buffer) {
  // The copying and appending routines take the buffer first, the trimming and joining ones take
  // it after their texts. The buffer may be null, which is how a row tests a missing output.
  switch (c.routine) {
    case Routine::kTrimBlanks: TrimBlanks(c.first, buffer, c.size); return kNoResult;
    case Routine::kPathBesideFile: return PathBesideFile(c.first, c.second, buffer, c.size);
    case Routine::kJoinPath: JoinPath(c.first, c.second, buffer, c.size); return kNoResult;
    // The pointer is turned into an offset so that a table can state it: for "C:\\a\\b" the last
    // backslash is at 4. A null result has no offset and becomes kNone.
    case Routine::kFindLastSeparator: {
      const char* found = FindLastSeparator(c.first);
      return found != nullptr ? static_cast<int32_t>(found - c.first) : kNone;
    }
    case Routine::kIsRelativePath: return IsRelativePath(c.first);
    case Routine::kIsAbsoluteFilePath: return IsAbsoluteFilePath(c.first);
    case Routine::kIsBlankText: return IsBlankText(c.first);
    case Routine::kIsSamePath: return IsSamePath(c.first, c.second);
    case Routine::kCopyBounded: return CopyBounded(buffer, c.size, c.first);
    case Routine::kCopyPrefix: return CopyPrefix(buffer, c.size, c.first, c.count);
    case Routine::kAppendBounded: return AppendBounded(buffer, c.size, c.second);
  }
  // No enumerator gets here; the switch has no default, and this gives the function a value on the
  // remaining path.
  return kNoResult;
}

const char* const kHost = "C:\\Apps\\Host\\Kavro.ini";
// The last backslash, at position 2, stands before both slashes, so this path tells apart a search
// that prefers backslashes from one that takes the rightmost separator.
const char* const kMixed = "D:\\cfg/sub/a.ini";
// Its ten characters already exceed the size of 4 it is used with, so the text in the buffer is
// too long before anything is appended.
const char* const kLong10 = "0123456789";

// Sizes count the terminator. In JoinPath with size 6, "abcde" just fits and leaves no room for
// the backslash or x, while "abcdef" is skipped and "\\x" remains. PathBesideFile does the same:
// "D:\\cfg\\" needs 8 bytes, so with 7 only "x" is written, and the result is still 1. A 1
// therefore means that the arguments were accepted, not that the path is complete. The pair "[a]"
// and "{a}" differs by 0x20, as the two cases of a letter do, and must stay different.
const PathCase kCases[] = {
    // Only spaces and tabs are blanks; blanks inside remain; a result must fit whole.
    {Routine::kTrimBlanks, " \t a b\t ", nullptr, 10, 0, "old", kNoResult, "a b"},
    {Routine::kTrimBlanks, " \t \t", nullptr, 10, 0, "old", kNoResult, ""},
    {Routine::kTrimBlanks, "", nullptr, 10, 0, "old", kNoResult, ""},
    {Routine::kTrimBlanks, "\r a \n", nullptr, 10, 0, "", kNoResult, "\r a \n"},
    {Routine::kTrimBlanks, "  abc ", nullptr, 4, 0, "old", kNoResult, "abc"},
    {Routine::kTrimBlanks, "  abc ", nullptr, 3, 0, "old", kNoResult, ""},

    // The directory with its separator, then the name, joined unchanged.
    {Routine::kPathBesideFile, kHost, "Quorvel.dll", 260, 0, "", 1, "C:\\Apps\\Host\\Quorvel.dll"},
    {Routine::kPathBesideFile, kMixed, "Quorvel.dll", 260, 0, "", 1, "D:\\Quorvel.dll"},
    {Routine::kPathBesideFile, "C:a.ini", "Quorvel.dll", 260, 0, "", 1, "C:a.ini\\Quorvel.dll"},
    {Routine::kPathBesideFile, "cfg/sub/a.ini", "b.ini", 260, 0, "", 1, "cfg/sub/b.ini"},
    {Routine::kPathBesideFile, "D:\\cfg\\a.ini", "..\\lib\\\\Q.dll", 260, 0, "", 1,
     "D:\\cfg\\..\\lib\\\\Q.dll"},
    {Routine::kPathBesideFile, "D:\\cfg\\a.ini", "E:\\Q.dll", 260, 0, "", 1, "D:\\cfg\\E:\\Q.dll"},
    {Routine::kPathBesideFile, "D:\\cfg\\a.ini", "", 260, 0, "old", 1, "D:\\cfg\\"},
    // A piece that does not fit is skipped, and what follows is still tried.
    {Routine::kPathBesideFile, "D:\\cfg\\a.ini", "x", 7, 0, "old", 1, "x"},
    {Routine::kPathBesideFile, "D:\\cfg\\a.ini", "Quorvel.dll", 10, 0, "", 1, "D:\\cfg\\"},
    {Routine::kPathBesideFile, "a.ini", "b", 5, 0, "", 1, "\\b"},
    {Routine::kPathBesideFile, nullptr, "Q.dll", 260, 0, "old", 0, "old"},
    {Routine::kPathBesideFile, kHost, nullptr, 260, 0, "old", 0, "old"},
    {Routine::kPathBesideFile, kHost, "Q.dll", 260, 0, nullptr, 0, nullptr},
    {Routine::kPathBesideFile, kHost, "Q.dll", 0, 0, "old", 0, "old"},

    {Routine::kJoinPath, "D:\\Shared", "Quorvel.dll", 260, 0, "", kNoResult,
     "D:\\Shared\\Quorvel.dll"},
    {Routine::kJoinPath, "D:\\Shared\\", "Quorvel.dll", 260, 0, "", kNoResult,
     "D:\\Shared\\\\Quorvel.dll"},
    {Routine::kJoinPath, "lib", "Quorvel.dll", 260, 0, "", kNoResult, "lib\\Quorvel.dll"},
    {Routine::kJoinPath, " \t", "Quorvel.dll", 260, 0, "old", kNoResult, "Quorvel.dll"},
    {Routine::kJoinPath, nullptr, "Quorvel.dll", 260, 0, "old", kNoResult, "Quorvel.dll"},
    {Routine::kJoinPath, "", nullptr, 260, 0, "old", kNoResult, ""},
    {Routine::kJoinPath, "abc", "de", 6, 0, "", kNoResult, "abc\\"},
    {Routine::kJoinPath, "abcdef", "x", 6, 0, "", kNoResult, "\\x"},
    {Routine::kJoinPath, "abcde", "x", 6, 0, "", kNoResult, "abcde"},
    {Routine::kJoinPath, "lib", "Q.dll", 0, 0, "old", kNoResult, "old"},

    // The last backslash is preferred to a later slash.
    {Routine::kFindLastSeparator, kMixed, nullptr, 0, 0, nullptr, 2, nullptr},
    {Routine::kFindLastSeparator, "C:\\a\\b", nullptr, 0, 0, nullptr, 4, nullptr},
    {Routine::kFindLastSeparator, "cfg/sub/a.ini", nullptr, 0, 0, nullptr, 7, nullptr},
    {Routine::kFindLastSeparator, "C:a.ini", nullptr, 0, 0, nullptr, kNone, nullptr},
    {Routine::kFindLastSeparator, "", nullptr, 0, 0, nullptr, kNone, nullptr},
    {Routine::kFindLastSeparator, nullptr, nullptr, 0, 0, nullptr, kNone, nullptr},

    {Routine::kIsRelativePath, "D:\\cfg\\a.ini", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsRelativePath, "C:a.ini", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsRelativePath, "cfg\\x:y", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsRelativePath, "\\cfg\\a.ini", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsRelativePath, "cfg\\a.ini", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsRelativePath, "/cfg/a.ini", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsRelativePath, "", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsRelativePath, nullptr, nullptr, 0, 0, nullptr, 1, nullptr},

    // Only a path on a drive's or a share's root that ends in a file name is loaded.
    {Routine::kIsAbsoluteFilePath, "C:\\app\\Quorvel.dll", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsAbsoluteFilePath, "d:/lib/Quorvel.dll", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsAbsoluteFilePath, "\\lib\\Quorvel.dll", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsAbsoluteFilePath, "\\\\server\\share\\Quorvel.dll", nullptr, 0, 0, nullptr, 1,
     nullptr},
    {Routine::kIsAbsoluteFilePath, "C:\\app\\", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "C:\\app/", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "\\", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "C:\\", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "C:Quorvel.dll", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "lib:Quorvel.dll", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "lib\\Quorvel.dll", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "/lib/Quorvel.dll", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "Quorvel.dll", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, "", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsAbsoluteFilePath, nullptr, nullptr, 0, 0, nullptr, 0, nullptr},

    {Routine::kIsBlankText, nullptr, nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsBlankText, "", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsBlankText, " \t ", nullptr, 0, 0, nullptr, 1, nullptr},
    {Routine::kIsBlankText, " a ", nullptr, 0, 0, nullptr, 0, nullptr},
    {Routine::kIsBlankText, "\r\n", nullptr, 0, 0, nullptr, 0, nullptr},

    // Nothing is normalised (case: SamePathComparesCaseAsTheFileSystemDoes).
    {Routine::kIsSamePath, "D:\\cfg\\a.ini", "D:\\cfg\\a.ini ", 0, 0, nullptr, 0, nullptr},
    {Routine::kIsSamePath, "D:\\cfg\\a.ini", "D:\\cfg/a.ini", 0, 0, nullptr, 0, nullptr},
    {Routine::kIsSamePath, "D:\\[a]", "D:\\{a}", 0, 0, nullptr, 0, nullptr},
    {Routine::kIsSamePath, "", "", 0, 0, nullptr, 1, nullptr},

    // Refusals leave the buffer exactly as it was (checked past the text, too).
    {Routine::kCopyBounded, "abc", nullptr, 4, 0, "old", 1, "abc"},
    {Routine::kCopyBounded, "", nullptr, 1, 0, "old", 1, ""},
    {Routine::kCopyBounded, "abcd", nullptr, 4, 0, "old", 0, "old"},
    {Routine::kCopyBounded, "abc", nullptr, 0, 0, "old", 0, "old"},
    {Routine::kCopyBounded, "abc", nullptr, -1, 0, "old", 0, "old"},
    {Routine::kCopyBounded, nullptr, nullptr, 4, 0, "old", 0, "old"},
    {Routine::kCopyBounded, "abc", nullptr, 4, 0, nullptr, 0, nullptr},

    {Routine::kCopyPrefix, "D:\\cfg\\a.ini", nullptr, 8, 7, "old", 1, "D:\\cfg\\"},
    {Routine::kCopyPrefix, "D:\\cfg\\a.ini", nullptr, 7, 7, "old", 0, "old"},
    {Routine::kCopyPrefix, "D:\\cfg\\a.ini", nullptr, 8, 0, "old", 0, "old"},
    {Routine::kCopyPrefix, "D:\\cfg\\a.ini", nullptr, 8, -1, "old", 0, "old"},
    {Routine::kCopyPrefix, "ab", nullptr, 10, 3, "old", 0, "old"},
    {Routine::kCopyPrefix, nullptr, nullptr, 10, 3, "old", 0, "old"},
    {Routine::kCopyPrefix, "abc", nullptr, 10, 3, nullptr, 0, nullptr},

    {Routine::kAppendBounded, nullptr, "de", 6, 0, "abc", 1, "abcde"},
    {Routine::kAppendBounded, nullptr, "", 1, 0, "", 1, ""},
    {Routine::kAppendBounded, nullptr, "de", 5, 0, "abc", 0, "abc"},
    {Routine::kAppendBounded, nullptr, "", 3, 0, "abc", 0, "abc"},
    {Routine::kAppendBounded, nullptr, nullptr, 6, 0, "abc", 0, "abc"},
    {Routine::kAppendBounded, nullptr, "de", 0, 0, "abc", 0, "abc"},
    {Routine::kAppendBounded, nullptr, "x", 4, 0, kLong10, 0, kLong10},
    {Routine::kAppendBounded, nullptr, "de", 6, 0, nullptr, 0, nullptr},
};

TEST(PathRoutinesTest, EachCaseGivesItsResultAndLeavesItsText) {
  // The number counts rows from 0, which finds the row again when several share their texts.
  int index = 0;
  for (const PathCase& c : kCases) {
    // Null texts are replaced before they are joined, because building a std::string from a null
    // pointer is undefined.
    SCOPED_TRACE("case " + std::to_string(index++) + ": " + (c.first ? c.first : "(null)") + " / " +
                 (c.second ? c.second : "(null)") + " size " + std::to_string(c.size));
    char buffer[kBufferSize];
    // Filled to its end with a character that is not zero, so that a stray terminator behind the
    // text shows up as well as a stray letter.
    std::memset(buffer, '#', sizeof buffer);
    // One more byte than the length copies the terminator, without which the text would run on
    // into the filler.
    if (c.before != nullptr) std::memcpy(buffer, c.before, std::strlen(c.before) + 1);
    char original[kBufferSize];
    // Taken after the buffer is prepared and before the call, so it shows what the routine found.
    std::memcpy(original, buffer, sizeof buffer);

    // A row without a starting text passes a null buffer instead of the local one, which then
    // stays all filler.
    const int32_t result = RunCase(c, c.before != nullptr ? buffer : nullptr);

    EXPECT_EQ(result, c.result);
    if (c.after != nullptr) {
      EXPECT_STREQ(buffer, c.after);
    }
    // Comparing all 300 bytes finds a write behind the terminator that a string comparison would
    // miss. Rows with a 0 but no buffer, such as those of IsRelativePath, are answers and not
    // refusals, and are left out.
    if (c.before != nullptr && c.result == 0) {
      EXPECT_EQ(std::memcmp(buffer, original, sizeof buffer), 0) << "a refusal wrote";
    }
  }
}

// What a routine writes stays within its size: nothing past out[size - 1] changes.
TEST(PathRoutinesTest, NothingIsWrittenPastTheGivenSize) {
  // The longest of the three results, D:\Shared\Quorvel.dll, has 21 characters and needs 22 bytes.
  // Sizes 1 to 24 thus run from room for the terminator alone to room for the whole of it.
  for (int32_t size = 1; size <= 24; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    char buffer[kBufferSize];
    std::memset(buffer, '#', sizeof buffer);
    // The three routines write over one another in the same buffer, and the filler is checked once
    // after them: an overrun by the first or second is still there at the end.
    JoinPath("D:\\Shared", "Quorvel.dll", buffer, size);
    PathBesideFile("D:\\cfg\\a.ini", "Quorvel.dll", buffer, size);
    TrimBlanks("  D:\\Shared Libs  ", buffer, size);
    // A length below the size means that the terminator, too, lies within the permitted part.
    EXPECT_LT(std::strlen(buffer), static_cast<size_t>(size));
    // ASSERT ends the test at the first changed byte, which keeps one overrun from being reported
    // for hundreds of positions.
    for (int i = size; i < kBufferSize; ++i) ASSERT_EQ(buffer[i], '#') << "at " << i;
  }
}

// Windows folds the case of ASCII letters; POSIX compares exactly.
TEST(PathRoutinesTest, SamePathComparesCaseAsTheFileSystemDoes) {
  // The comparison turns the BOOL into a plain true or false, so that it can be held against the
  // result of IsSamePath.
  const bool folded = KavroFileNamesIgnoreCase() != FALSE;
  EXPECT_EQ(IsSamePath("D:\\Cfg\\A.INI", "d:\\cfg\\a.ini"), folded);
  // 0xC9 and 0xE9 differ by 0x20 just as A and a do, so a fold that flipped this bit without
  // checking for a letter would make them equal.
  EXPECT_FALSE(IsSamePath("D:\\cfg\\\xC9.ini", "D:\\cfg\\\xE9.ini"));  // only ASCII letters fold
  EXPECT_TRUE(IsSamePath("D:\\cfg\\a.ini", "D:\\cfg\\a.ini"));
}

// A byte that begins a character of several bytes in UTF-8, as 0xE9 does, takes no
// separator along: only a double-byte code page has lead bytes. A POSIX process takes
// UTF-8 here; Windows keeps its own code page, single-byte under Wine.
TEST(PathRoutinesTest, ASeparatorAfterAnyByteOfAUtf8PathCounts) {
  // The locale decides how bytes are grouped into characters, so it has to be set before the first
  // routine is called.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char out[kBufferSize];
  // If 0xE9 swallowed the byte after it, the backslash behind it would be lost and the cut would
  // fall after apps, giving Z:\apps\Quorvel.dll.
  EXPECT_EQ(PathBesideFile("Z:\\apps\\caf\xE9\\a.ini", "Quorvel.dll", out, sizeof out), 1);
  EXPECT_STREQ(out, "Z:\\apps\\caf\xE9\\Quorvel.dll");
  // The same for the colon: it must still be seen after 0xE9, and a path with a colon is not
  // relative.
  EXPECT_FALSE(IsRelativePath("caf\xE9:x"));
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECTs, which go on after a failure, so this line is reached even then.
  std::setlocale(LC_CTYPE, "C");
}

TEST(PathRoutinesTest, ExecutableDirectoryIsTheHostExecutablesWithoutItsBackslash) {
  // Wrapped in a std::string so that the characters are compared and not two addresses.
  EXPECT_EQ(std::string(GetExecutableDirectory()), kavro_test::ExecutableDirectory());
}

TEST(PathRoutinesTest, PathBesideExecutableFitsOrYieldsAnEmptyPath) {
  const std::string directory = kavro_test::ExecutableDirectory();
  // The directory, one backslash and the name must fit in outSize - 2 characters.
  const size_t room = 258 - directory.size() - 1;
  // For a directory of 40 characters, room is 217: 40 + 1 + 217 = 258, which is 260 - 2.
  const std::string fitting(room, 'n');
  // Gives 259 characters, which with a terminator would fill the 260 bytes exactly; the routine
  // refuses it all the same, as it keeps one byte more free.
  const std::string oneTooMany(room + 1, 'n');
  char out[260];

  EXPECT_EQ(PathBesideExecutable(fitting.c_str(), out, 260), 1);
  EXPECT_EQ(std::string(out), directory + "\\" + fitting);

  // The buffer still holds the path from the call above. Filling it makes sure that the empty text
  // read back was written by the failing call.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(PathBesideExecutable(oneTooMany.c_str(), out, 260), 0);
  EXPECT_STREQ(out, "");

  // Size 2 leaves 2 - 2 = 0 characters, too few for the directory. It is a valid size, though, and
  // so gives an empty path where the smaller sizes in the next test are refused outright.
  EXPECT_EQ(PathBesideExecutable("a", out, 2), 0);
  EXPECT_STREQ(out, "");

  // Whether the name is itself absolute is not examined.
  EXPECT_EQ(PathBesideExecutable("D:\\x.ini", out, 260), 1);
  // The drive's name stays in the middle of the path, so a caller has to find out beforehand
  // whether a name is relative.
  EXPECT_EQ(std::string(out), directory + "\\D:\\x.ini");
}

TEST(PathRoutinesTest, PathBesideExecutableRefusesWithoutWriting) {
  // A known text tells the two kinds of failure apart: a path that is too long empties the buffer,
  // while a bad argument must leave "old" in it.
  char out[8] = "old";
  EXPECT_EQ(PathBesideExecutable(nullptr, out, sizeof out), 0);
  EXPECT_EQ(PathBesideExecutable("a", out, 1), 0);
  EXPECT_EQ(PathBesideExecutable("a", out, 0), 0);
  EXPECT_STREQ(out, "old");
  // The size is large enough here, so the null buffer alone has to be the reason for the 0.
  EXPECT_EQ(PathBesideExecutable("a", nullptr, 8), 0);
}

}  // namespace

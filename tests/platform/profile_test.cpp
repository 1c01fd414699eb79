// GetPrivateProfileStringA as the configuration reader relies on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "support/files.h"

namespace {

using namespace std::string_literals;

// One call and its expected text: the file to write, the arguments to pass and what the buffer
// must hold afterwards.
struct ProfileCase {
  const char* what;
  const char* ini;  // the file's text; null: there is no file
  const char* section;
  const char* key;
  const char* defaultValue;
  // Both the length of the buffer and the size passed, the terminator included: 5 leaves room for
  // "abcd" and its NUL.
  DWORD size;
  const char* expected;
};

// The default "dflt" differs from every value in the files, so a row that falls back to it by
// mistake shows at once. Rows with a null text test the missing file.
const ProfileCase kCases[] = {
    {"exact names", "[Sec]\nKey=value\n", "Sec", "Key", "dflt", 64, "value"},
    {"names match case-insensitively", "[sEC]\nkEY=value\n", "Sec", "Key", "dflt", 64, "value"},
    {"first of a duplicate key wins", "[Sec]\nKey=first\nKEY=second\n", "Sec", "Key", "dflt", 64,
     "first"},
    {"blanks around names and value dropped", "  [Sec]  \n \t Key \t=  \t value \t \n", "Sec",
     "Key", "dflt", 64, "value"},
    {"blanks inside the value kept", "[Sec]\nKey= a  b\tc \n", "Sec", "Key", "dflt", 64, "a  b\tc"},
    {"single quotes stripped", "[Sec]\nKey='quoted value'\n", "Sec", "Key", "dflt", 64,
     "quoted value"},
    {"double quotes stripped, blanks inside kept", "[Sec]\nKey=\" quoted \"\n", "Sec", "Key",
     "dflt", 64, " quoted "},
    {"mismatched quotes kept", "[Sec]\nKey='value\"\n", "Sec", "Key", "dflt", 64, "'value\""},
    {"a lone quote kept", "[Sec]\nKey='value\n", "Sec", "Key", "dflt", 64, "'value"},
    {"a value holding '='", "[Sec]\nKey=a=b=c\n", "Sec", "Key", "dflt", 64, "a=b=c"},
    {"CRLF line ends", "[Sec]\r\nKey=value\r\nNext=x\r\n", "Sec", "Key", "dflt", 64, "value"},
    {"no final line end", "[Sec]\nKey=value", "Sec", "Key", "dflt", 64, "value"},
    {"the value cut to size - 1", "[Sec]\nKey=abcdefgh\n", "Sec", "Key", "dflt", 5, "abcd"},
    {"size 1 gives empty", "[Sec]\nKey=abcdefgh\n", "Sec", "Key", "dflt", 1, ""},
    {"missing file gives the default", nullptr, "Sec", "Key", "dflt", 64, "dflt"},
    {"missing section gives the default", "[Other]\nKey=value\n", "Sec", "Key", "dflt", 64, "dflt"},
    {"missing key gives the default", "[Sec]\nOther=value\n", "Sec", "Key", "dflt", 64, "dflt"},
    {"the key in another section does not count", "[Other]\nKey=x\n[Sec]\nA=1\n[Last]\nKey=y\n",
     "Sec", "Key", "dflt", 64, "dflt"},
    {"the default cut to size - 1", nullptr, "Sec", "Key", "abcdefgh", 5, "abcd"},
    {"null default gives empty", "[Sec]\nOther=value\n", "Sec", "Key", nullptr, 64, ""},
    {"null default gives empty for a missing file", nullptr, "Sec", "Key", nullptr, 64, ""},
};

TEST(Profile, ReadsValuesAsWindowsDoes) {
  kavro_test::ScratchDirectory scratch("profile");
  int index = 0;
  for (const ProfileCase& c : kCases) {
    // A file of its own per case, so that no reader's cache can answer for another file.
    const std::string name = "case" + std::to_string(index++) + ".ini";
    // For a null text only the path is built and nothing is written, so the call names a file that
    // does not exist.
    const std::string file = c.ini != nullptr ? scratch.Write(name, c.ini) : scratch.PathOf(name);
    std::vector<char> buffer(c.size, '#');  // exactly `size`: a write beyond it is caught
    GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer.data(), c.size, file.c_str());
    // This has to stop the test before the next line, which reads the buffer up to its NUL and
    // would run past the end without one.
    ASSERT_NE(std::memchr(buffer.data(), '\0', c.size), nullptr) << c.what << ": not terminated";
    EXPECT_EQ(std::string(buffer.data()), c.expected) << c.what;
  }
}

// The same text in the encodings and line ends a Windows editor may save: a byte-order
// mark for UTF-8 or UTF-16 (either byte order) is read as the file's encoding, and a
// lone CR ends a line as LF and CRLF do. What the Windows reader (Wine's under test)
// gives is the reference.
std::string Utf16(const std::string& text, bool bigEndian) {
  // The mark is U+FEFF in the chosen byte order: FE FF for big-endian, FF FE for little-endian.
  std::string encoded = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Each char becomes one 16-bit unit with a zero high byte, which is right for ASCII text only:
  // 'k' gives 6B 00 in little-endian and 00 6B in big-endian.
  for (char c : text) {
    encoded += bigEndian ? '\0' : c;
    encoded += bigEndian ? c : '\0';
  }
  return encoded;
}

struct EncodedCase {
  const char* what;
  // A std::string and not a pointer, because UTF-16 bytes hold NULs that would end a C string
  // early.
  std::string bytes;
  const char* section;
  const char* key;
  const char* expected;
};

// The first section stands on the very first line, where a mark taken for text spoils its header;
// the second shows whether the rest of the file is still read.
const char kEditorText[] = "[Redirect]\r\nPath=next.ini\r\n[361]\r\nDLL=Quorvel.dll\r\n";

// Where a mark is not recognised, the expected text is the default, as the first header no longer
// starts its line. The row with a NUL in a value passes the length 14 because a string built from
// the bare literal would stop at that NUL. Taking substr(2) of the encoded text removes just the
// mark.
const EncodedCase kEncodedCases[] = {
    {"UTF-8 with a byte-order mark, first section", std::string("\xEF\xBB\xBF") + kEditorText,
     "Redirect", "Path", "next.ini"},
    {"UTF-8 with a byte-order mark, later section", std::string("\xEF\xBB\xBF") + kEditorText,
     "361", "DLL", "Quorvel.dll"},
    {"a second byte-order mark is text: the first line is no section",
     std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + kEditorText, "Redirect", "Path", "dflt"},
    {"half a byte-order mark is text", std::string("\xEF\xBB") + kEditorText, "Redirect", "Path",
     "dflt"},
    {"UTF-16 little-endian, first section", Utf16(kEditorText, false), "Redirect", "Path",
     "next.ini"},
    {"UTF-16 little-endian, later section", Utf16(kEditorText, false), "361", "DLL", "Quorvel.dll"},
    {"UTF-16 big-endian, first section", Utf16(kEditorText, true), "Redirect", "Path", "next.ini"},
    {"UTF-16 big-endian, later section", Utf16(kEditorText, true), "361", "DLL", "Quorvel.dll"},
    {"UTF-16 with an odd last byte", Utf16(kEditorText, false) + "x", "361", "DLL", "Quorvel.dll"},
    {"UTF-16 with CR line ends", Utf16("[a]\rk=1\r[361]\rDLL=Quorvel.dll", false), "361", "DLL",
     "Quorvel.dll"},
    {"UTF-16 with a NUL in a value", Utf16(std::string("[s]\nk=a\0b\nm=x\n", 14), false), "s", "k",
     "a"},
    {"UTF-16 without a byte-order mark is not read as UTF-16", Utf16(kEditorText, false).substr(2),
     "Redirect", "Path", "dflt"},
    {"CR line ends, first section", "[Redirect]\rPath=next.ini\r[361]\rDLL=Quorvel.dll\r",
     "Redirect", "Path", "next.ini"},
    {"CR line ends, later section", "[Redirect]\rPath=next.ini\r[361]\rDLL=Quorvel.dll\r", "361",
     "DLL", "Quorvel.dll"},
    {"a CR inside an LF line ends it", "[s]\nk=a\rb=c\n", "s", "b", "c"},
    {"the value before a CR inside an LF line", "[s]\nk=a\rb=c\n", "s", "k", "a"},
    {"empty lines of CRs", "[s]\r\r\rk=v\r\r", "s", "k", "v"},
};

TEST(Profile, ReadsByteOrderMarksAndLineEndsAsWindowsDoes) {
  kavro_test::ScratchDirectory scratch("profile-encodings");
  int index = 0;
  for (const EncodedCase& c : kEncodedCases) {
    // The index gives each row its own file, so an answer kept from an earlier row cannot pass for
    // this one.
    const std::string file = scratch.Write("encoded" + std::to_string(index++) + ".ini", c.bytes);
    char value[64];
    GetPrivateProfileStringA(c.section, c.key, "dflt", value, sizeof value, file.c_str());
    EXPECT_STREQ(value, c.expected) << c.what;
  }
}

// A null key: the names of the section's keys, each ended by a NUL, the list by one
// more. What Wine's reader gives is the reference.
struct KeyListCase {
  // The section's keys are asked for with a null key, so a row has no key of its own.
  const char* what;
  const char* ini;  // null: there is no file
  const char* section;
  DWORD size;
  // Has to be a std::string, as the list holds NULs between the names; its size is the returned
  // count plus 1.
  std::string expected;  // the list, as long as the count returned, then its NUL
};

// The lines of [Sec] that count are a, B, e, the second a, the empty name of "=8" and #h: ';'
// starts a comment, also after blanks, but '#' does not. The later [sec] matches the name too, yet
// its key g is not in the expected list, so the first matching section alone is listed.
const char kKeyListText[] =
    "[Sec]\na=1\n B = 2 \n;comment=3\n  ;blank comment=4\nnovalue\n\te=5\na=7\n=8\n#h=9\n"
    "[Other]\nf=1\n[sec]\ng=1\n[Empty]\n[Comments]\n;x=1\n";

// The whole list is 12 characters with the NUL of each name: 2 + 2 + 2 + 2 + 1 + 3. Size 14
// therefore holds it with the closing NUL, and the count is 12. Size 13 cuts it to 11, which drops
// the NUL after #h, and size 5 cuts it to 3, "a", NUL, "B". The s suffix keeps the NULs inside the
// literals.
const KeyListCase kKeyListCases[] = {
    {"every key in order, duplicates and an empty name too, but no comment and no line "
     "without '='",
     kKeyListText, "Sec", 64, "a\0B\0e\0a\0\0#h\0\0"s},
    {"the section name matches case-insensitively", kKeyListText, "SEC", 64,
     "a\0B\0e\0a\0\0#h\0\0"s},
    {"a list of size - 2 characters is whole", kKeyListText, "Sec", 14, "a\0B\0e\0a\0\0#h\0\0"s},
    {"a list that leaves no byte to spare is cut to size - 2", kKeyListText, "Sec", 13,
     "a\0B\0e\0a\0\0#h\0"s},
    {"cut inside a name", kKeyListText, "Sec", 5, "a\0B\0"s},
    {"cut after a name's NUL", kKeyListText, "Sec", 4, "a\0\0"s},
    {"a section without keys gives the default", kKeyListText, "Empty", 64, "dflt\0"s},
    {"a section of comments gives the default", kKeyListText, "Comments", 64, "dflt\0"s},
    {"a missing section gives the default", kKeyListText, "Missing", 64, "dflt\0"s},
    {"a missing file gives the default", nullptr, "Sec", 64, "dflt\0"s},
};

TEST(Profile, ANullKeyListsTheSectionsKeysAsWindowsDoes) {
  kavro_test::ScratchDirectory scratch("profile-keys");
  // The rows with a file share this one, since they differ in section and size but not in text.
  const std::string file = scratch.Write("keys.ini", kKeyListText);
  for (const KeyListCase& c : kKeyListCases) {
    std::vector<char> buffer(c.size, '#');  // exactly `size`: a write beyond it is caught
    // The null key asks for the list of names instead of one value. The row's text serves here
    // just to choose between the file written above and a path where there is none.
    const DWORD count = GetPrivateProfileStringA(
        c.section, nullptr, "dflt", buffer.data(), c.size,
        c.ini != nullptr ? file.c_str() : scratch.PathOf("none.ini").c_str());
    // Checked first and fatally: no expected string is longer than its row's size, so equal
    // lengths keep the next line's read inside the buffer.
    ASSERT_EQ(count + 1, c.expected.size()) << c.what;
    EXPECT_EQ(std::string(buffer.data(), count + 1), c.expected) << c.what;
  }
}

// Both reads name the same path, so a reader that keeps a parsed file must notice that its text
// has changed. The new value is longer than the old one, and a stale answer would still read
// "before".
TEST(Profile, AnEditIsSeenByTheNextRead) {
  kavro_test::ScratchDirectory scratch("profile-edit");
  const std::string file = scratch.Write("edited.ini", "[Sec]\nKey=before\n");
  char value[64];
  GetPrivateProfileStringA("Sec", "Key", "", value, sizeof value, file.c_str());
  EXPECT_STREQ(value, "before");
  kavro_test::WriteTextFile(file, "[Sec]\nKey=after the edit\n");
  GetPrivateProfileStringA("Sec", "Key", "", value, sizeof value, file.c_str());
  EXPECT_STREQ(value, "after the edit");
}

}  // namespace

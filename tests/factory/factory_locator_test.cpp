// Choosing the configuration file and reading the factory module path from it, with
// real profile files in a scratch directory beside the test executable.
#include "factory/factory_locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/module_context.h"
#include "factory/config_file.h"
#include "factory/path_routines.h"
#include "ini_files.h"
#include "support/files.h"

namespace {

using kavro_test::Expand;
using kavro_test::IniFile;
using kavro_test::ScratchDirectory;

// Builds small profile files in a scratch directory and checks which configuration file the
// locator settles on and which module path it reads there. The table test passes what ConfigFileOf
// returned, not the expected name, on to ModulePathOf, so its two checks follow one path through
// the code. Rows and texts carry place-holders that Expand fills in at run time. The tests after
// the table take on the flag, the length and chain limits, fresh reading and real loading; the
// last two need a process in which Quorvel.dll is not loaded when they start.
struct ResolutionCase {
  const char* what;
  std::vector<std::string> directories;  // made first, in order
  std::vector<IniFile> files;
  std::string registryPath;
  std::string configFile;  // the configuration file in use
  std::string modulePath;  // the factory module path read from it
};

// The buffer starts zeroed, so a call that writes nothing comes back as an empty string rather
// than as stray bytes. The path must already be expanded, since no place-holder is replaced here.
std::string ConfigFileOf(const std::string& registryPath) {
  char out[Kavro::kPathSize] = {};
  Kavro::ResolveConfigFile(registryPath.c_str(), out, sizeof out);
  return out;
}

// Second half of the lookup: takes the file that ConfigFileOf settled on and follows no
// redirection itself. The zeroed buffer again turns an unwritten result into an empty string.
std::string ModulePathOf(const std::string& configFile) {
  char out[Kavro::kPathSize] = {};
  Kavro::ResolveFactoryModulePath(configFile.c_str(), out, sizeof out);
  return out;
}

// With the three characters of "D:\\" in front this makes 259, the longest DLL value that is kept;
// with "D:\\x" it makes 260, which is dropped. It must stay defined above the table, whose rows
// are built from it when the program starts.
const std::string kLongName(256, 'x');

// Taking the third row as an example: the relative registry path is looked up from the
// executable's directory and leads to conf\app.ini. Its Path=common.ini is relative, so it is
// placed beside app.ini and ends the search; the Path inside common.ini, which leads to other.ini,
// is not followed. The DLL is then placed beside common.ini, giving conf\bin\Quorvel.dll. In rows
// with several files the unused ones name a different DLL where they name one, so that a wrong
// choice shows in the module path too.
const ResolutionCase kResolutionCases[] = {
    {"DLL placed in DllPath",
     {},
     {{"Kavro.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=D:\\Shared\n"}},
     "%S\\Kavro.ini",
     "%S\\Kavro.ini",
     "D:\\Shared\\Quorvel.dll"},
    {"DLL beside the configuration file without DllPath",
     {},
     {{"Kavro.ini", "[361]\nDLL=Quorvel.dll\n"}},
     "%S\\Kavro.ini",
     "%S\\Kavro.ini",
     "%S\\Quorvel.dll"},
    {"relative registry path and relative redirection, which is final",
     {"conf"},
     {{"conf\\app.ini", "[Redirect]\nPath=common.ini\n[361]\nDLL=C:\\app.dll\n"},
      {"conf\\common.ini",
       "[Redirect]\nPath=%S\\other.ini\n[361]\nDLL=bin\\Quorvel.dll\nNotUseDefaultDllPath=1\n"},
      {"other.ini", "[361]\nDLL=C:\\other.dll\n"}},
     "%L\\conf\\app.ini",
     "%S\\conf\\common.ini",
     "%S\\conf\\bin\\Quorvel.dll"},
    {"absolute redirection to a file without one",
     {"e"},
     {{"a.ini", "[Redirect]\nPath=%S\\e\\b.ini\n[361]\nDLL=C:\\a.dll\n"},
      {"e\\b.ini", "[361]\nDLL=E:\\lib\\Quorvel.dll\n"}},
     "%S\\a.ini",
     "%S\\e\\b.ini",
     "E:\\lib\\Quorvel.dll"},
    {"relative DllPath taken from the configuration file's directory",
     {},
     {{"a.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=lib\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "%S\\lib\\Quorvel.dll"},
    {"no DLL key: the directory and nothing after it",
     {},
     {{"a.ini", "[DefaultValue]\nDllPath=\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "%S\\"},
    {"empty registry path and no Kavro.ini beside the executable",
     {},
     {},
     "",
     "%E\\Kavro.ini",
     "%E\\"},
    {"a registry path that begins with a slash is relative",
     {},
     {},
     "/cfg/a.ini",
     "%E\\/cfg/a.ini",
     "%E\\"},
    {"a Path of blanks is no redirection",
     {},
     {{"a.ini", "[Redirect]\nPath=\" \t \"\n[361]\nDLL=Quorvel.dll\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "%S\\Quorvel.dll"},
    {"absolute, then relative, then an absolute one not examined",
     {"b"},
     {{"a.ini", "[Redirect]\nPath=%S\\b\\b.ini\n"},
      {"b\\b.ini", "[Redirect]\nPath=c.ini\n"},
      {"b\\c.ini", "[Redirect]\nPath=%S\\d.ini\n[361]\nDLL=C:\\c.dll\n"},
      {"d.ini", "[361]\nDLL=C:\\d.dll\n"}},
     "%S\\a.ini",
     "%S\\b\\c.ini",
     "C:\\c.dll"},
    {"two absolute redirections",
     {},
     {{"a.ini", "[Redirect]\nPath=%S\\b.ini\n"},
      {"b.ini", "[Redirect]\nPath=%S\\c.ini\n"},
      {"c.ini", "[361]\nDLL=C:\\c.dll\n"}},
     "%S\\a.ini",
     "%S\\c.ini",
     "C:\\c.dll"},
    {"two files naming each other: the second is in use",
     {},
     {{"a.ini", "[Redirect]\nPath=%S\\b.ini\n[361]\nDLL=C:\\a.dll\n"},
      {"b.ini", "[Redirect]\nPath=%S\\a.ini\n[361]\nDLL=C:\\b.dll\n"}},
     "%S\\a.ini",
     "%S\\b.ini",
     "C:\\b.dll"},
    {"a chain coming back to its middle ends at its last new file",
     {},
     {{"a.ini", "[Redirect]\nPath=%S\\b.ini\n"},
      {"b.ini", "[Redirect]\nPath=%S\\c.ini\n"},
      {"c.ini", "[Redirect]\nPath=%S\\b.ini\n[361]\nDLL=C:\\c.dll\n"}},
     "%S\\a.ini",
     "%S\\c.ini",
     "C:\\c.dll"},
    {"blanks around DLL go, blanks inside stay",
     {},
     {{"a.ini", "[361]\nDLL=\"  D:\\Shared Libs\\Quorvel.dll \t\"\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "D:\\Shared Libs\\Quorvel.dll"},
    {"DllPath ending in a backslash gets a second one",
     {},
     {{"a.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=D:\\Shared\\\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "D:\\Shared\\\\Quorvel.dll"},
    {"the last backslash wins over later slashes",
     {"cfg", "cfg\\sub"},
     {{"cfg/sub/a.ini",
       "[361]\nDLL=Quorvel.dll\nNotUseDefaultDllPath=1\n[DefaultValue]\nDllPath=D:\\Shared\n"}},
     "%S\\cfg/sub/a.ini",
     "%S\\cfg/sub/a.ini",
     "%S\\Quorvel.dll"},
    {"a DLL of 259 characters is kept",
     {},
     {{"a.ini", "[361]\nDLL=D:\\" + kLongName + "\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "D:\\" + kLongName},
    {"a DLL of 260 characters leaves the name empty",
     {},
     {{"a.ini", "[361]\nDLL=D:\\x" + kLongName + "\n"}},
     "%S\\a.ini",
     "%S\\a.ini",
     "%S\\"},
};

// The description goes into the trace because the loop runs all rows inside one test, and a
// failure would otherwise not tell which row it came from.
TEST(FactoryLocatorTest, ResolvesConfigurationFileAndFactoryModulePath) {
  for (const ResolutionCase& c : kResolutionCases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch("locator");
    // Place-holders are replaced in the files' texts but not in their names, which are relative to
    // the scratch directory. Nested directories must be listed parent first, as "cfg" before
    // "cfg\\sub".
    kavro_test::WriteIniFiles(scratch, c.directories, c.files);

    // An empty registry path stays empty through Expand and so reaches the locator as the case
    // that falls back to Kavro.ini beside the executable.
    const std::string configFile = ConfigFileOf(Expand(c.registryPath, scratch));
    EXPECT_EQ(configFile, Expand(c.configFile, scratch));
    EXPECT_EQ(ModulePathOf(configFile), Expand(c.modulePath, scratch));
  }
}

// Only the first character of the trimmed value counts, and a value of ten characters
// or more does not fit and counts as unset.
TEST(FactoryLocatorTest, NotUseDefaultDllPathIsSetByALeadingOne) {
  // The line is a whole profile line rather than a value, so that an empty string can stand for a
  // file without the key.
  struct FlagCase {
    const char* line;
    bool set;
  };
  // The row with nine digits is the longest value that still fits, the one with ten the first that
  // does not, although both begin with 1. In the quoted row a blank comes before the 1 and the
  // flag still counts as set, so trimming happens before the first character is looked at.
  const FlagCase cases[] = {
      {"NotUseDefaultDllPath=1", true},           {"NotUseDefaultDllPath=10", true},
      {"NotUseDefaultDllPath=1x", true},          {"NotUseDefaultDllPath=\" 1\"", true},
      {"NotUseDefaultDllPath=123456789", true},   {"NotUseDefaultDllPath=0", false},
      {"NotUseDefaultDllPath=yes", false},        {"NotUseDefaultDllPath=", false},
      {"NotUseDefaultDllPath=1234567890", false}, {"", false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDirectory scratch("flag");
    // The flag's line must come before [DefaultValue], or it would belong to that section instead
    // of [361]. DllPath is present in all cases, so the flag alone decides the outcome.
    const std::string file =
        scratch.Write("a.ini", std::string("[361]\nDLL=Quorvel.dll\n") + c.line +
                                   "\n[DefaultValue]\nDllPath=D:\\Shared\n");
    // With the flag set DllPath is passed over and the DLL is placed beside a.ini; otherwise it
    // goes into D:\Shared.
    EXPECT_EQ(ModulePathOf(file),
              c.set ? scratch.PathOf("Quorvel.dll") : "D:\\Shared\\Quorvel.dll");
  }
}

TEST(FactoryLocatorTest, RelativeNamesOfFilesThatDoNotExistArePlacedBesideThem) {
  char out[Kavro::kPathSize];
  // Without a slash or backslash in the path there is nothing to cut at, so the whole of "C:a.ini"
  // is taken as the directory and gets a backslash of its own.
  Kavro::ResolveRelativeModulePath("C:a.ini", "Quorvel.dll", out, sizeof out);
  EXPECT_STREQ(out, "C:a.ini\\Quorvel.dll");
  // The cut falls after the last backslash, at position 2, even though two slashes follow it;
  // cfg/sub is therefore lost and the name lands on the drive's root.
  Kavro::ResolveRelativeModulePath("D:\\cfg/sub/a.ini", "Quorvel.dll", out, sizeof out);
  EXPECT_STREQ(out, "D:\\Quorvel.dll");
}

// A DllPath that fills its 259 characters leaves no room for the name, even when its
// own last part happens to be the name: the folder is no module to load.
TEST(FactoryLocatorTest, ADllPathThatEndsInTheNameButLeavesNoRoomForItGivesNoPath) {
  ScratchDirectory scratch("full-dllpath");
  // 3 characters for the root, 244 for the folder and 12 for the backslash with the name make 259.
  // Joining the name once more would need 271. JoinPath, when the separator and the name do not
  // fit, leaves the bare directory behind, and here that would look like a full path to
  // Quorvel.dll.
  const std::string dllPath = "C:\\" + std::string(244, 'd') + "\\Quorvel.dll";
  ASSERT_EQ(dllPath.size(), 259u);
  const std::string file =
      scratch.Write("a.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=" + dllPath + "\n");
  EXPECT_EQ(ModulePathOf(file), "");
}

TEST(FactoryLocatorTest, ALongChainOfRedirectionsEndsAtItsSixtyFourthFile) {
  ScratchDirectory scratch("chain");
  // Seventy files make the chain longer than the limit, and the last one points to an f70.ini that
  // is not written. No name comes twice, so it is the count and not the loop check that stops the
  // search.
  for (int i = 0; i < 70; ++i) {
    scratch.Write(
        "f" + std::to_string(i) + ".ini",
        "[Redirect]\nPath=" + scratch.PathOf("f" + std::to_string(i + 1) + ".ini") + "\n");
  }
  // Counting starts at f0, so the sixty-fourth file is f63. It is the one in use even though it
  // redirects to an f64.ini that exists.
  EXPECT_EQ(ConfigFileOf(scratch.PathOf("f0.ini")), scratch.PathOf("f63.ini"));
}

// Names that differ only in case are one file where the file system ignores case
// (Windows), and there a redirection between them is a loop; where it does not (POSIX)
// they are two files, and the redirection leads to the other one.
TEST(FactoryLocatorTest, ARedirectionToAnotherCaseOfItsNameIsALoopOnlyWhereTheyAreOneFile) {
  ScratchDirectory scratch("case");
  const std::string lower =
      scratch.Write("case.ini", "[Redirect]\nPath=" + scratch.PathOf("Case.ini") + "\n");
  // A third spelling is tried, one that neither the file nor the redirection uses: it can be read
  // only if the file system ignores case.
  const bool oneFile = !kavro_test::ReadTextFile(scratch.PathOf("CASE.INI")).empty();
  // Where both names are one file, this write would replace the redirection under test, so it is
  // left out there.
  if (!oneFile) scratch.Write("Case.ini", "[361]\nDLL=C:\\upper.dll\n");
  // In a loop the last new file stays in use, and here that is the starting file itself.
  EXPECT_EQ(ConfigFileOf(lower), oneFile ? lower : scratch.PathOf("Case.ini"));
}

// A redirection longer than a path is no file name: its first 259 characters, which
// name an existing file here, are not taken for it.
TEST(FactoryLocatorTest, ARedirectionTooLongForAPathNamesNoConfigurationFile) {
  ScratchDirectory scratch("long-redirect");
  // The scratch path, one separator and 258 minus the path's length in c's add up to 259 whatever
  // the scratch path is, as long as that is shorter than 258.
  const std::string cut = scratch.PathOf(std::string(258 - scratch.path().size(), 'c'));
  ASSERT_EQ(cut.size(), 259u);
  // Write takes a name relative to the scratch directory, hence the path and its separator are
  // taken off again. The file must exist, or a shortened redirection would fail for lack of a file
  // and prove nothing.
  scratch.Write(cut.substr(scratch.path().size() + 1), "[361]\nDLL=C:\\cut.dll\n");
  // Adding "c.ini" brings the redirection to 264 characters.
  const std::string file = scratch.Write("a.ini", "[Redirect]\nPath=" + cut + "c.ini\n");
  EXPECT_EQ(ConfigFileOf(file), "");
  // Carries the empty name on to the next step: what comes out must not pass as the full path of a
  // file, such as the C:\cut.dll of the shortened name.
  EXPECT_FALSE(Kavro::IsAbsoluteFilePath(ModulePathOf(ConfigFileOf(file)).c_str()));
}

TEST(FactoryLocatorTest, EveryCallReadsTheFilesAgain) {
  ScratchDirectory scratch("again");
  const std::string file = scratch.Write("a.ini", "[361]\nDLL=C:\\first.dll\n");
  EXPECT_EQ(ModulePathOf(file), "C:\\first.dll");
  // Replaces the text under the same name, so a result remembered by path would still give
  // first.dll.
  scratch.Write("a.ini", "[361]\nDLL=C:\\second\\Quorvel.dll\n");
  EXPECT_EQ(ModulePathOf(file), "C:\\second\\Quorvel.dll");
}

TEST(FactoryLocatorTest, LoadFactoryModuleLoadsWhatTheFileNames) {
  ScratchDirectory scratch("load");
  // Expand is called here because Write stores its text as given; in the table test WriteIniFiles
  // does this.
  const std::string named = scratch.Write("a.ini", Expand("[361]\nDLL=%B\\Quorvel.dll\n", scratch));
  const std::string unnamed = scratch.Write("b.ini", "[DefaultValue]\nDllPath=\n");
  // If the double were already loaded, the handle comparison below would hold even for a call that
  // loaded nothing, so the test stops here.
  ASSERT_EQ(GetModuleHandleA("Quorvel.dll"), nullptr);

  const HMODULE module = Kavro::LoadFactoryModule(named.c_str());
  EXPECT_NE(module, nullptr);
  EXPECT_EQ(module, GetModuleHandleA("Quorvel.dll"));
  // A path that ends in its directory, and a default file that does not exist.
  EXPECT_EQ(Kavro::LoadFactoryModule(unnamed.c_str()), nullptr);
  EXPECT_EQ(Kavro::LoadFactoryModule(""), nullptr);
}

TEST(FactoryLocatorTest, AHandedOverFactoryModuleIsUsedWithoutReadingAnyFile) {
  ScratchDirectory scratch("handed");
  const std::string named = scratch.Write("a.ini", Expand("[361]\nDLL=%B\\Quorvel.dll\n", scratch));
  // The executable's own handle is a valid module that is not the double, so a result equal to it
  // can only be the handed-over one.
  const HMODULE handedOver = GetModuleHandleA(nullptr);
  // The context is a global shared with the locator, so the setting lasts until it is cleared
  // below.
  Kavro::moduleContext.SetFactoryModule(handedOver);

  EXPECT_EQ(Kavro::LoadFactoryModule(named.c_str()), handedOver);
  EXPECT_EQ(Kavro::LoadFactoryModule(""), handedOver);
  // Although a.ini names a loadable double, the two calls above must not have brought it in.
  EXPECT_EQ(GetModuleHandleA("Quorvel.dll"), nullptr);

  // Clearing the shared handle keeps it from reaching later tests in the process. The same call
  // then loads the double, which proves that a.ini was usable all along and was passed over.
  Kavro::moduleContext.SetFactoryModule(nullptr);
  EXPECT_NE(Kavro::LoadFactoryModule(named.c_str()), nullptr);
}

}  // namespace

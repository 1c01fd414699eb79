// What the tool reads of a binary before it runs the symbolizer, on a module of this
// build: its kind and the name its .gnu_debuglink gives; and on files made to look like
// binaries whose headers claim more than they hold.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "binary_files.h"
#include "demangle.h"
#include "native_path.h"
#include "support/files.h"
#include "tool_run.h"

namespace kavro_test {
namespace {

using hoardex_leaks::BaseNameOf;
using hoardex_leaks::DebugLinkOf;
using hoardex_leaks::IdentityOf;
using hoardex_leaks::IsPlainFileName;
using hoardex_leaks::IsPortableExecutable;
using hoardex_leaks::IsRegularFile;

TEST(BinaryFilesTest, TheKindAndDebugLinkOfAModuleOfThisBuild) {
  const std::string module = NativePath(JoinPath(ExecutableDirectory(), KAVRO_LEAK_SITE_MODULE));
  ASSERT_TRUE(IsRegularFile(module)) << module;
  EXPECT_EQ(IsPortableExecutable(module),
            std::string(KAVRO_LEAK_SITE_MODULE).find(".dll") != std::string::npos);
  if (!IsRegularFile(module + ".debug"))
    GTEST_SKIP() << "a build that keeps debug information inside";
  EXPECT_EQ(DebugLinkOf(module), BaseNameOf(module) + ".debug");
  // The build's identity, which the separate debug file keeps.
  const std::string identity = IdentityOf(module);
  EXPECT_EQ(identity.rfind(IsPortableExecutable(module) ? "PDB:" : "BuildId:", 0), 0u) << identity;
  EXPECT_EQ(IdentityOf(module + ".debug"), identity);
  EXPECT_EQ(DebugLinkOf(module + ".debug"), "");
  EXPECT_FALSE(IsRegularFile(NativePath(ExecutableDirectory())));  // a folder
  EXPECT_EQ(BaseNameOf("Z:\\\\a\\\\b/c.dll"), "c.dll");
}

// Little-endian bytes at given offsets of a file being made.
class Bytes {
 public:
  explicit Bytes(size_t size, char fill = '\0') : bytes_(size, fill) {}
  Bytes& Put(size_t offset, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes_[offset + i] = static_cast<char>(value >> (8 * i));
    return *this;
  }
  Bytes& Put(size_t offset, const std::string& text) {
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  // The first `size` bytes: a file cut there.
  std::string Cut(size_t size) const { return bytes_.substr(0, size); }
  const std::string& text() const { return bytes_; }

 private:
  std::string bytes_;
};

constexpr char kLink[] = "app.so.debug";

// An ELF64 of `sections` sections: section 1 holds the names, the last one the debug
// link, and every section is named by the names' first byte.
struct ElfLayout {
  size_t sections = 3;
  size_t namesSize = 32;
  char namesFill = '\0';
};
Bytes Elf(const ElfLayout& layout) {
  const size_t table = 0x40;
  const size_t names = table + layout.sections * 64;
  const size_t link = names + layout.namesSize;
  const size_t linkEntry = table + (layout.sections - 1) * 64;
  Bytes file(link + 16);
  file.Put(0,
           "\x7f"
           "ELF")
      .Put(4, 2, 1)
      .Put(5, 1, 1)
      .Put(6, 1, 1);
  file.Put(0x28, table, 8).Put(0x3A, 64, 2).Put(0x3C, layout.sections, 2).Put(0x3E, 1, 2);
  file.Put(names, std::string(layout.namesSize, layout.namesFill));
  file.Put(names, std::string(1, '\0') + ".shstrtab" + '\0' + ".gnu_debuglink" + '\0');
  file.Put(table + 64, 1, 4)
      .Put(table + 64 + 0x18, names, 8)
      .Put(table + 64 + 0x20, layout.namesSize, 8);
  file.Put(linkEntry, 11, 4).Put(linkEntry + 0x18, link, 8).Put(linkEntry + 0x20, 16, 8);
  file.Put(link, kLink);
  return file;
}

// A PE of `sections` sections, each named "/<offset>" into the string table: the last
// one .gnu_debuglink, every other one `otherName`.
Bytes Pe(size_t sections, const std::string& otherName) {
  const size_t header = 0x40;
  const size_t table = header + 24;
  const size_t strings = table + sections * 40;
  const std::string names = std::string(".gnu_debuglink") + '\0' + otherName + '\0';
  const size_t link = strings + 4 + names.size();
  const size_t linkEntry = table + (sections - 1) * 40;
  Bytes file(link + 16);
  file.Put(0, "MZ").Put(0x3C, header, 4).Put(header, "PE").Put(header + 6, sections, 2);
  file.Put(header + 12, strings, 4).Put(header + 16, 0, 4).Put(header + 20, 0, 2);
  file.Put(strings, 4 + names.size(), 4).Put(strings + 4, names);
  for (size_t i = 0; i + 1 < sections; ++i) file.Put(table + i * 40, "/" + std::to_string(4 + 15));
  file.Put(linkEntry, "/4").Put(linkEntry + 16, 16, 4).Put(linkEntry + 20, link, 4);
  file.Put(link, kLink);
  return file;
}

// A header that claims more sections than the file holds is given up at once, even
// when the sections the file holds would give a debug link.
TEST(BinaryFilesTest, AHeaderThatClaimsMoreThanTheFileHoldsGivesNoDebugLink) {
  const ScratchFolder scratch;
  struct Case {
    std::string name;
    std::string bytes;
    std::string link;
  };
  const Bytes elf = Elf({});
  const Bytes pe = Pe(3, ".text");
  const std::vector<Case> cases = {
      {"whole.elf", elf.text(), kLink},
      {"whole.pe", pe.text(), kLink},
      // 65,535 sections claimed, three held: the table runs past the end of the file.
      {"claims.elf", Bytes(elf).Put(0x3C, 65535, 2).text(), ""},
      {"claims.pe", Bytes(pe).Put(0x40 + 6, 65535, 2).text(), ""},
      // The names, the string table or the link past the end of the file.
      {"no-names.elf", elf.Cut(0x40 + 3 * 64 + 8), ""},
      {"no-strings.pe", pe.Cut(0x40 + 24 + 3 * 40 + 10), ""},
      {"no-link.elf", elf.Cut(elf.text().size() - 4), ""},
      {"no-link.pe", pe.Cut(pe.text().size() - 4), ""},
      // A link name without its end.
      {"unended.elf", Bytes(elf).Put(elf.text().size() - 16, std::string(16, 'x')).text(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebugLinkOf(scratch.Write(c.name, c.bytes)), c.link) << c.name;
  }
}

// Headers that claim 65,535 sections, each named by 4 KiB without an end: the file holds
// all that, and reading it takes no longer than reading the file once.
TEST(BinaryFilesTest, ManySectionsWithLongNamesAreReadInBoundedTime) {
  ScratchFolder scratch;
  ElfLayout hostile;
  hostile.sections = 65535;
  hostile.namesSize = 4096;
  hostile.namesFill = 'A';
  Bytes elf = Elf(hostile);
  // Every section but the names' and the link's is named inside the 4 KiB of 'A's.
  for (size_t i = 0; i + 1 < hostile.sections; ++i) {
    if (i != 1) elf.Put(0x40 + i * 64, 64, 4);
  }
  const Bytes pe = Pe(65535, std::string(4096, 'A'));
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"many.elf", elf.text()}, {"many.pe", pe.text()}}) {
    const std::string path = scratch.Write(name, bytes);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DebugLinkOf(path), kLink) << name;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << name << ": " << bytes.size() << " bytes";
  }
}

// Names as a symbolizer may give them, the 32-bit PE's with its extra underscore.
TEST(BinaryFilesTest, MangledNamesAreDemangled) {
  const std::pair<const char*, const char*> cases[] = {
      {"_ZL7LoadAllPN5Kavro8IHoardexEPKc", "LoadAll(Kavro::IHoardex*, char const*)"},
      {"__ZN10leak_sites11LeakThroughEPN5Kavro8IHoardexE",
       "leak_sites::LeakThrough(Kavro::IHoardex*)"},
      {"main", "main"},
      {"leak_sites::LeakThrough(Kavro::IHoardex*)", "leak_sites::LeakThrough(Kavro::IHoardex*)"},
      {"_Zoops", "_Zoops"},
      {"_Z", "_Z"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(hoardex_leaks::Demangled(name), shown) << name;
}

TEST(BinaryFilesTest, OnlyAPlainFileNameIsADebugLinkInAFolder) {
  for (const char* name : {"app.so.debug", "a", "a..b", ".debug"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  for (const char* name :
       {"", ".", "..", "../outside/evil.debug", "sub/app.debug", "..\\evil.debug", "\\evil",
        "/etc/evil.debug", "C:evil.debug", "Z:\\evil.debug"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

}  // namespace
}  // namespace kavro_test

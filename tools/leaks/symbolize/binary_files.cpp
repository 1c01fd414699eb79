#include "binary_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cursor.h"
#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

constexpr char kDebugLinkSection[] = ".gnu_debuglink";
// The section name with its terminating NUL, as a string table holds it.
constexpr size_t kDebugLinkSectionBytes = sizeof kDebugLinkSection;
constexpr size_t kLongestName = 4096;
// The most bytes of a string table read: a header's names are a few hundred bytes.
constexpr uint64_t kLargestStringTable = 16u << 20;
constexpr const char* kBuildIdPrefix = Kavro::ReportText::kBuildIdIdentityPrefix;
constexpr const char* kCodeViewPrefix = Kavro::ReportText::kCodeViewIdentityPrefix;
// The most bytes of a build-id the module writes.
constexpr size_t kLongestIdentity = 32;

// A binary's bytes, each read checked against the file's size, so that a header that
// claims more than the file holds is given up at once. Tables are read whole, in one
// read each, and then looked at in memory: the work is bounded by what the file holds.
class BinaryReader {
 public:
  explicit BinaryReader(const std::string& path) : file_(path, std::ios::binary) {
    if (file_ && file_.seekg(0, std::ios::end)) {
      const std::streamoff end = file_.tellg();
      if (end > 0) size_ = static_cast<uint64_t>(end);
    }
  }

  // Whether the file holds `size` bytes at `offset`.
  bool Holds(uint64_t offset, uint64_t size) const {
    return offset <= size_ && size <= size_ - offset;
  }

  // The `size` bytes at `offset`; empty, false, when the file does not hold them.
  bool Read(uint64_t offset, uint64_t size, std::string& out) {
    out.clear();
    if (!Holds(offset, size)) return false;
    out.resize(static_cast<size_t>(size));
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(out.data(), static_cast<std::streamsize>(size));
    if (static_cast<uint64_t>(file_.gcount()) == size) return true;
    out.clear();
    return false;
  }

  // A little-endian number of `size` bytes at `offset`; 0 when it cannot be read.
  uint64_t Number(uint64_t offset, size_t size) {
    std::string bytes;
    return size <= 8 && Read(offset, size, bytes) ? NumberIn(bytes, 0, size) : 0;
  }

  // The NUL-terminated name in the `size` bytes at `offset` (of at most kLongestName
  // characters); empty when they hold none.
  std::string Name(uint64_t offset, uint64_t size) {
    std::string bytes;
    if (!Read(offset, size < kLongestName + 1 ? size : kLongestName + 1, bytes))
      return std::string();
    const size_t end = bytes.find('\0');
    return end == std::string::npos ? std::string() : bytes.substr(0, end);
  }

  // A little-endian number of `size` bytes at `offset` of `bytes`; 0 past their end.
  static uint64_t NumberIn(const std::string& bytes, uint64_t offset, size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return 0;
    uint64_t value = 0;
    for (size_t i = size; i-- > 0;) {
      value = value << 8 | static_cast<unsigned char>(bytes[static_cast<size_t>(offset) + i]);
    }
    return value;
  }

  // Whether `names` holds the debug link section's name at `offset`.
  static bool IsDebugLinkName(const std::string& names, uint64_t offset) {
    return offset <= names.size() && names.size() - offset >= kDebugLinkSectionBytes &&
           std::memcmp(names.data() + offset, kDebugLinkSection, kDebugLinkSectionBytes) == 0;
  }

 private:
  std::ifstream file_;
  uint64_t size_ = 0;
};

// An ELF's section table, read whole.
struct ElfSections {
  bool wide = false;
  uint64_t entrySize = 0;
  uint64_t count = 0;
  uint64_t namesIndex = 0;
  std::string table;

  uint64_t Field(uint64_t index, uint64_t offset, size_t size) const {
    return BinaryReader::NumberIn(table, index * entrySize + offset, size);
  }
  uint64_t Type(uint64_t index) const { return Field(index, 4, 4); }
  uint64_t OffsetOf(uint64_t index) const { return Field(index, wide ? 0x18 : 0x10, wide ? 8 : 4); }
  uint64_t SizeOf(uint64_t index) const { return Field(index, wide ? 0x20 : 0x14, wide ? 8 : 4); }
};

bool ReadElfSections(BinaryReader& reader, ElfSections& out) {
  std::string header;
  if (!reader.Read(0, 0x40, header) || header[5] != 1) return false;  // LSB
  out.wide = header[4] == 2;
  const uint64_t sections =
      BinaryReader::NumberIn(header, out.wide ? 0x28 : 0x20, out.wide ? 8 : 4);
  out.entrySize = BinaryReader::NumberIn(header, out.wide ? 0x3A : 0x2E, 2);
  out.count = BinaryReader::NumberIn(header, out.wide ? 0x3C : 0x30, 2);
  out.namesIndex = BinaryReader::NumberIn(header, out.wide ? 0x3E : 0x32, 2);
  return sections != 0 && out.entrySize == (out.wide ? 0x40u : 0x28u) &&
         out.namesIndex < out.count && reader.Read(sections, out.count * out.entrySize, out.table);
}

std::string ElfDebugLink(BinaryReader& reader) {
  ElfSections sections;
  std::string names;
  if (!ReadElfSections(reader, sections) ||
      sections.SizeOf(sections.namesIndex) > kLargestStringTable ||
      !reader.Read(sections.OffsetOf(sections.namesIndex), sections.SizeOf(sections.namesIndex),
                   names)) {
    return std::string();
  }
  for (uint64_t i = 0; i < sections.count; ++i) {
    if (BinaryReader::IsDebugLinkName(names, sections.Field(i, 0, 4))) {
      return reader.Name(sections.OffsetOf(i), sections.SizeOf(i));
    }
  }
  return std::string();
}

std::string Hex(const std::string& bytes, size_t most) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < most; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// The GNU build-id note among the note sections, in the log's form.
std::string ElfIdentity(BinaryReader& reader) {
  constexpr uint64_t kNoteSection = 7;
  constexpr uint64_t kBuildIdNote = 3;
  constexpr uint64_t kLargestNotes = 64u << 10;
  ElfSections sections;
  if (!ReadElfSections(reader, sections)) return std::string();
  for (uint64_t i = 0; i < sections.count; ++i) {
    std::string notes;
    if (sections.Type(i) != kNoteSection || sections.SizeOf(i) > kLargestNotes ||
        !reader.Read(sections.OffsetOf(i), sections.SizeOf(i), notes)) {
      continue;
    }
    for (uint64_t at = 0; at + 12 <= notes.size();) {
      const uint64_t nameSize = BinaryReader::NumberIn(notes, at, 4);
      const uint64_t size = BinaryReader::NumberIn(notes, at + 4, 4);
      const uint64_t name = at + 12;
      const uint64_t descriptor = name + ((nameSize + 3) & ~uint64_t{3});
      if (descriptor > notes.size() || size > notes.size() - descriptor) break;
      if (BinaryReader::NumberIn(notes, at + 8, 4) == kBuildIdNote && nameSize == 4 &&
          notes.compare(name, 4, std::string("GNU\0", 4)) == 0) {
        return kBuildIdPrefix + Hex(notes.substr(descriptor, size), kLongestIdentity);
      }
      at = descriptor + ((size + 3) & ~uint64_t{3});
    }
  }
  return std::string();
}

// A PE's headers and section table, read whole.
struct PeSections {
  uint64_t count = 0;
  uint64_t symbols = 0;
  uint64_t symbolCount = 0;
  std::string optionalHeader;
  std::string table;

  // The file offset of `size` bytes at `rva`; false when no section holds them.
  bool OffsetOf(uint64_t rva, uint64_t size, uint64_t& offset) const {
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t address = BinaryReader::NumberIn(table, i * 40 + 12, 4);
      const uint64_t held = BinaryReader::NumberIn(table, i * 40 + 16, 4);
      const uint64_t start = BinaryReader::NumberIn(table, i * 40 + 20, 4);
      if (start != 0 && rva >= address && rva - address <= held && size <= held - (rva - address)) {
        offset = start + (rva - address);
        return true;
      }
    }
    return false;
  }
};

bool ReadPeSections(BinaryReader& reader, PeSections& out) {
  const uint64_t header = reader.Number(0x3C, 4);
  std::string fileHeader;
  if (!reader.Read(header, 24, fileHeader) || BinaryReader::NumberIn(fileHeader, 0, 4) != 0x4550) {
    return false;  // "PE\0\0"
  }
  out.count = BinaryReader::NumberIn(fileHeader, 6, 2);
  out.symbols = BinaryReader::NumberIn(fileHeader, 12, 4);
  out.symbolCount = BinaryReader::NumberIn(fileHeader, 16, 4);
  const uint64_t optionalSize = BinaryReader::NumberIn(fileHeader, 20, 2);
  return reader.Read(header + 24, optionalSize, out.optionalHeader) &&
         reader.Read(header + 24 + optionalSize, out.count * 40, out.table);
}

std::string PeDebugLink(BinaryReader& reader) {
  PeSections sections;
  if (!ReadPeSections(reader, sections)) return std::string();
  // Read when a section's name is longer than eight characters: "/<offset>" into it.
  std::string strings;
  bool stringsRead = false;
  for (uint64_t i = 0; i < sections.count; ++i) {
    const uint64_t section = i * 40;
    char shortName[9] = {};
    std::memcpy(shortName, sections.table.data() + section, 8);
    bool found = std::strcmp(shortName, kDebugLinkSection) == 0;
    if (!found && shortName[0] == '/' && shortName[1] != '\0' && sections.symbols != 0) {
      if (!stringsRead) {
        stringsRead = true;
        const uint64_t start = sections.symbols + sections.symbolCount * 18;
        const uint64_t size = reader.Number(start, 4);
        if (size > kLargestStringTable || !reader.Read(start, size, strings)) return std::string();
      }
      Cursor digits{std::string_view(shortName + 1)};
      uint64_t offset = 0;
      found = digits.TakeDecimal64(offset) && digits.AtEnd() &&
              BinaryReader::IsDebugLinkName(strings, offset);
    }
    if (found) {
      return reader.Name(BinaryReader::NumberIn(sections.table, section + 20, 4),
                         BinaryReader::NumberIn(sections.table, section + 16, 4));
    }
  }
  return std::string();
}

// The CodeView record ("RSDS", the PDB's GUID and age) of the debug directory, in the
// log's form: the GUID's fields as numbers, as symbol servers key a PDB, then the age.
// Found through the sections, whose file offsets a separate debug file keeps too.
std::string PeIdentity(BinaryReader& reader) {
  constexpr uint64_t kCodeView = 2;
  constexpr uint64_t kEntrySize = 28;
  PeSections sections;
  if (!ReadPeSections(reader, sections)) return std::string();
  const uint64_t magic = BinaryReader::NumberIn(sections.optionalHeader, 0, 2);
  const uint64_t directories = magic == 0x20b ? 112 : 96;
  if ((magic != 0x10b && magic != 0x20b) ||
      BinaryReader::NumberIn(sections.optionalHeader, directories - 4, 4) <= 6) {
    return std::string();
  }
  // The debug directory's entry: the seventh of eight bytes each.
  const uint64_t debugEntry = directories + uint64_t{6} * 8;
  const uint64_t rva = BinaryReader::NumberIn(sections.optionalHeader, debugEntry, 4);
  const uint64_t size = BinaryReader::NumberIn(sections.optionalHeader, debugEntry + 4, 4);
  uint64_t at = 0;
  std::string entries;
  if (size > 64 * kEntrySize || !sections.OffsetOf(rva, size, at) ||
      !reader.Read(at, size, entries)) {
    return std::string();
  }
  for (uint64_t entry = 0; entry + kEntrySize <= entries.size(); entry += kEntrySize) {
    std::string record;
    if (BinaryReader::NumberIn(entries, entry + 12, 4) != kCodeView ||
        BinaryReader::NumberIn(entries, entry + 16, 4) < 24 ||
        !sections.OffsetOf(BinaryReader::NumberIn(entries, entry + 20, 4), 24, at) ||
        !reader.Read(at, 24, record) || record.compare(0, 4, "RSDS") != 0) {
      continue;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%08llX%04llX%04llX",
                  static_cast<unsigned long long>(BinaryReader::NumberIn(record, 4, 4)),
                  static_cast<unsigned long long>(BinaryReader::NumberIn(record, 8, 2)),
                  static_cast<unsigned long long>(BinaryReader::NumberIn(record, 10, 2)));
    std::string identity = kCodeViewPrefix + std::string(text);
    for (size_t i = 12; i < 20; ++i) {
      std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(record[i]));
      identity += text;
    }
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(BinaryReader::NumberIn(record, 20, 4)));
    return identity + text;
  }
  return std::string();
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsPortableExecutable(const std::string& path) {
  BinaryReader reader(path);
  return reader.Number(0, 2) == 0x5A4D;  // "MZ"
}

std::string IdentityOf(const std::string& path) {
  BinaryReader reader(path);
  if (reader.Number(0, 2) == 0x5A4D) return PeIdentity(reader);
  if (reader.Number(0, 4) == 0x464C457F) return ElfIdentity(reader);  // "\x7f" "ELF"
  return std::string();
}

std::string DebugLinkOf(const std::string& path) {
  BinaryReader reader(path);
  if (reader.Number(0, 2) == 0x5A4D) return PeDebugLink(reader);
  if (reader.Number(0, 4) == 0x464C457F) return ElfDebugLink(reader);  // "\x7f" "ELF"
  return std::string();
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

std::string BaseNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace hoardex_leaks

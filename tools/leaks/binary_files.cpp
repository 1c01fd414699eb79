#include "binary_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace hoardex_leaks {
namespace {

constexpr char kDebugLinkSection[] = ".gnu_debuglink";
// The section name with its terminating NUL, as a string table holds it.
constexpr size_t kDebugLinkSectionBytes = sizeof kDebugLinkSection;
constexpr size_t kLongestName = 4096;
// The most bytes of a string table read: a header's names are a few hundred bytes.
constexpr uint64_t kLargestStringTable = 16u << 20;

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

std::string ElfDebugLink(BinaryReader& reader) {
  std::string header;
  if (!reader.Read(0, 0x40, header) || header[5] != 1) return std::string();  // LSB
  const bool wide = header[4] == 2;
  const size_t word = wide ? 8 : 4;
  const uint64_t sections = BinaryReader::NumberIn(header, wide ? 0x28 : 0x20, word);
  const uint64_t entrySize = BinaryReader::NumberIn(header, wide ? 0x3A : 0x2E, 2);
  const uint64_t count = BinaryReader::NumberIn(header, wide ? 0x3C : 0x30, 2);
  const uint64_t namesIndex = BinaryReader::NumberIn(header, wide ? 0x3E : 0x32, 2);
  std::string table;
  if (sections == 0 || entrySize != (wide ? 0x40u : 0x28u) || namesIndex >= count ||
      !reader.Read(sections, count * entrySize, table)) {
    return std::string();
  }
  const auto field = [&](uint64_t index, uint64_t offset, size_t size) {
    return BinaryReader::NumberIn(table, index * entrySize + offset, size);
  };
  const auto offsetOf = [&](uint64_t index) { return field(index, wide ? 0x18 : 0x10, word); };
  const auto sizeOf = [&](uint64_t index) { return field(index, wide ? 0x20 : 0x14, word); };
  std::string names;
  if (sizeOf(namesIndex) > kLargestStringTable ||
      !reader.Read(offsetOf(namesIndex), sizeOf(namesIndex), names)) {
    return std::string();
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (BinaryReader::IsDebugLinkName(names, field(i, 0, 4))) {
      return reader.Name(offsetOf(i), sizeOf(i));
    }
  }
  return std::string();
}

std::string PeDebugLink(BinaryReader& reader) {
  const uint64_t header = reader.Number(0x3C, 4);
  std::string fileHeader;
  if (!reader.Read(header, 24, fileHeader) || BinaryReader::NumberIn(fileHeader, 0, 4) != 0x4550) {
    return std::string();  // "PE\0\0"
  }
  const uint64_t count = BinaryReader::NumberIn(fileHeader, 6, 2);
  const uint64_t symbols = BinaryReader::NumberIn(fileHeader, 12, 4);
  const uint64_t symbolCount = BinaryReader::NumberIn(fileHeader, 16, 4);
  std::string table;
  if (!reader.Read(header + 24 + BinaryReader::NumberIn(fileHeader, 20, 2), count * 40, table)) {
    return std::string();
  }
  // Read when a section's name is longer than eight characters: "/<offset>" into it.
  std::string strings;
  bool stringsRead = false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t section = i * 40;
    char shortName[9] = {};
    std::memcpy(shortName, table.data() + section, 8);
    bool found = std::strcmp(shortName, kDebugLinkSection) == 0;
    if (!found && shortName[0] == '/' && shortName[1] != '\0' && symbols != 0) {
      if (!stringsRead) {
        stringsRead = true;
        const uint64_t start = symbols + symbolCount * 18;
        const uint64_t size = reader.Number(start, 4);
        if (size > kLargestStringTable || !reader.Read(start, size, strings)) return std::string();
      }
      char* end = nullptr;
      const uint64_t offset = std::strtoull(shortName + 1, &end, 10);
      found = *end == '\0' && BinaryReader::IsDebugLinkName(strings, offset);
    }
    if (found) {
      return reader.Name(BinaryReader::NumberIn(table, section + 20, 4),
                         BinaryReader::NumberIn(table, section + 16, 4));
    }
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

#include "binary_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace hoardex_leaks {
namespace {

constexpr char kDebugLinkSection[] = ".gnu_debuglink";
constexpr size_t kLongestName = 4096;

class BinaryReader {
 public:
  explicit BinaryReader(const std::string& path) : file_(path, std::ios::binary) {}

  bool Read(uint64_t offset, void* out, size_t size) {
    if (!file_) return false;
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(file_.gcount()) == size;
  }

  // A little-endian number of `size` bytes at `offset`; 0 when it cannot be read.
  uint64_t Number(uint64_t offset, size_t size) {
    unsigned char bytes[8] = {};
    if (size > sizeof bytes || !Read(offset, bytes, size)) return 0;
    uint64_t value = 0;
    for (size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  }

  // The NUL-terminated text at `offset`, of at most kLongestName characters.
  std::string Text(uint64_t offset) {
    std::string text;
    char c = 0;
    while (text.size() < kLongestName && Read(offset + text.size(), &c, 1) && c != '\0') text += c;
    return text;
  }

 private:
  std::ifstream file_;
};

std::string ElfDebugLink(BinaryReader& reader) {
  unsigned char ident[6] = {};
  if (!reader.Read(0, ident, sizeof ident) || ident[5] != 1) return std::string();  // LSB
  const bool wide = ident[4] == 2;
  const size_t word = wide ? 8 : 4;
  const uint64_t sections = reader.Number(wide ? 0x28 : 0x20, word);
  const uint64_t entrySize = reader.Number(wide ? 0x3A : 0x2E, 2);
  const uint64_t count = reader.Number(wide ? 0x3C : 0x30, 2);
  const uint64_t namesIndex = reader.Number(wide ? 0x3E : 0x32, 2);
  if (sections == 0 || entrySize == 0 || namesIndex >= count) return std::string();
  const auto offsetOf = [&](uint64_t index) {
    return reader.Number(sections + index * entrySize + (wide ? 0x18 : 0x10), word);
  };
  const uint64_t names = offsetOf(namesIndex);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t name = reader.Number(sections + i * entrySize, 4);
    if (reader.Text(names + name) == kDebugLinkSection) return reader.Text(offsetOf(i));
  }
  return std::string();
}

std::string PeDebugLink(BinaryReader& reader) {
  const uint64_t header = reader.Number(0x3C, 4);
  if (reader.Number(header, 4) != 0x00004550) return std::string();  // "PE\0\0"
  const uint64_t count = reader.Number(header + 6, 2);
  const uint64_t symbols = reader.Number(header + 12, 4);
  const uint64_t symbolCount = reader.Number(header + 16, 4);
  const uint64_t table = header + 24 + reader.Number(header + 20, 2);
  const uint64_t strings = symbols + symbolCount * 18;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t section = table + i * 40;
    char shortName[9] = {};
    if (!reader.Read(section, shortName, 8)) return std::string();
    // A name longer than eight characters is "/<offset>" into the string table.
    std::string name = shortName;
    if (name.size() > 1 && name[0] == '/' && symbols != 0) {
      name = reader.Text(strings + std::strtoull(name.c_str() + 1, nullptr, 10));
    }
    if (name == kDebugLinkSection) return reader.Text(reader.Number(section + 20, 4));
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

std::string BaseNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace hoardex_leaks

// The profile reader over random ini texts. An input is a section name, a line end, a
// key name, a line end, and the file's text. The reader must stay within the buffer,
// terminate what it stores and count it exactly, cut a value at size - 1 characters,
// match names without regard to ASCII case, and yield either the default or a value
// that the file holds (converted, when a byte-order mark names its encoding); an entry
// first in the file is found whatever follows it.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <memory>
#include <string>

#include "fuzz_files.h"
#include "platform.h"

namespace {

using kavro_test::Require;

constexpr char kDefault[] = "Dflt  ";  // trailing blanks of the default are dropped

std::string NextLine(std::string& text) {
  const size_t end = text.find('\n');
  std::string line = text.substr(0, end);
  text.erase(0, end == std::string::npos ? text.size() : end + 1);
  return line;
}

std::string SwapCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// Reads into a buffer of exactly `size` bytes and checks what every read must give.
std::string Read(const std::string& section, const std::string& key, const char* defaultValue,
                 DWORD size, const std::string& file) {
  std::unique_ptr<char[]> buffer(new char[size]);
  std::memset(buffer.get(), 0x5a, size);
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue,
                                                buffer.get(), size, file.c_str());
  Require(length < size, "the result fills the whole buffer");
  Require(buffer[length] == '\0', "the result is not terminated where its length says");
  Require(std::strlen(buffer.get()) == length, "the length counts past the terminator");
  return std::string(buffer.get(), length);
}

// A file that begins with a byte-order mark is read converted from UTF-8 or UTF-16.
bool IsConverted(const std::string& text) {
  return text.rfind("\xEF\xBB\xBF", 0) == 0 || text.rfind("\xFF\xFE", 0) == 0 ||
         text.rfind("\xFE\xFF", 0) == 0;
}

bool IsSimpleName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  const std::string section = NextLine(rest);
  const std::string key = NextLine(rest);
  if (section.find('\0') != std::string::npos || key.find('\0') != std::string::npos) return 0;
  kavro_test::WriteScratchFile("profile.ini", rest);
  const std::string file = kavro_test::ScratchPath("profile.ini");

  const DWORD whole = static_cast<DWORD>(rest.size() + sizeof kDefault + 1);
  const std::string value = Read(section, key, kDefault, whole, file);
  const std::string withoutDefault = Read(section, key, nullptr, whole, file);
  const bool found = value == withoutDefault;
  Require(found || (value == "Dflt" && withoutDefault.empty()),
          "a missing entry gives something other than the default");
  if (found) {
    Require(value.find_first_of("\r\n") == std::string::npos, "a value runs over a line end");
    Require(IsConverted(rest) || rest.find(value) != std::string::npos,
            "a value that the file does not hold");
  }
  Require(Read(SwapCase(section), SwapCase(key), kDefault, whole, file) == value,
          "names match differently in another case");

  const DWORD length = static_cast<DWORD>(value.size());
  for (DWORD cut : {DWORD{1}, DWORD{2}, DWORD{3}, length, length + 1}) {
    if (cut == 0) continue;
    Require(Read(section, key, kDefault, cut, file) == value.substr(0, cut - 1),
            "a short buffer does not hold the start of the value");
  }

  if (IsSimpleName(section) && IsSimpleName(key)) {
    const std::string planted = "v" + std::to_string(rest.size()) + " x";
    kavro_test::WriteScratchFile("profile.ini",
                                 "[" + section + "]\r\n " + key + " = " + planted + "\r\n" + rest);
    Require(Read(section, key, kDefault, whole + 64, file) == planted,
            "the first entry of the file is not found");
  }
  return 0;
}

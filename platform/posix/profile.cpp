// GetPrivateProfileStringA: a reader of Windows profile (ini) files.
//
// A file is lines of "[section]" and "key=value", ended by LF or CRLF. Names match
// case-insensitively; the first section of a name is the one searched, and the first
// key of a name in it wins. Blanks around names and values are dropped, and a value
// enclosed in a pair of matching quotes (' or ") loses them. A line without '=' is a
// key without a value. The file is read afresh at every call.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "native_path.h"
#include "windows_services.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view left, std::string_view right) {
  return left.size() == right.size() && strncasecmp(left.data(), right.data(), left.size()) == 0;
}

bool ReadWholeFile(const char* fileName, std::string& contents) {
  const int descriptor = open(kavro_posix::ToNativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  char chunk[65536];
  ssize_t count = 0;
  try {
    while ((count = read(descriptor, chunk, sizeof chunk)) > 0) {
      contents.append(chunk, static_cast<size_t>(count));
    }
  } catch (const std::bad_alloc&) {
    count = -1;  // no memory for the whole text: read as an unreadable file
  }
  close(descriptor);
  return count == 0;
}

// The value of key in section, or false when the file holds none.
bool FindValue(const std::string& contents, std::string_view section, std::string_view key,
               std::string_view& value) {
  bool inSection = false;
  size_t lineStart = 0;
  while (lineStart < contents.size()) {
    size_t lineEnd = contents.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = contents.size();
    const std::string_view line =
        Trim(std::string_view(contents).substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        if (inSection) return false;  // only the first section of the name is searched
        inSection = SameName(Trim(line.substr(1, close - 1)), section);
        continue;
      }
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    const std::string_view name = Trim(line.substr(0, equals));
    if (!SameName(name, key)) continue;
    // Without '=' the value is empty, yet points into the line: it is copied with memcpy,
    // which must not be given a null source even for no bytes.
    value =
        equals == std::string_view::npos ? line.substr(line.size()) : Trim(line.substr(equals + 1));
    return true;
  }
  return false;
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

DWORD CopyCut(std::string_view value, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const size_t length = value.size() < size ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

}  // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                                 LPSTR buffer, DWORD size, LPCSTR fileName) {
  std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    return CopyCut(fallback, buffer, size);
  }
  std::string contents;
  std::string_view value;
  bool found = false;
  try {
    found =
        ReadWholeFile(fileName, contents) && FindValue(contents, Trim(section), Trim(key), value);
  } catch (const std::bad_alloc&) {
    found = false;  // no memory for the file's path: the default, as for a missing file
  }
  if (!found) return CopyCut(fallback, buffer, size);
  // A NUL in the file ends the value there, as it ends the strings of the Windows reader:
  // the text stored and the count returned then agree.
  return CopyCut(Unquoted(value.substr(0, value.find('\0'))), buffer, size);
}

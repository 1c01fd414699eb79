// GetPrivateProfileStringA: a reader of Windows profile (ini) files.
//
// A file is lines of "[section]" and "key=value", ended by LF, CRLF or a lone CR. Names
// match case-insensitively; the first section of a name is the one searched, and the
// first key of a name in it wins. Blanks around names and values are dropped, and a
// value enclosed in a pair of matching quotes (' or ") loses them. A line without '='
// is a key without a value. A null key lists the names of the section's keys, as
// Windows lists them: neither a line without '=' nor a comment (';') is among them. A
// file that begins with a byte-order mark is UTF-8 or UTF-16 (either byte order) and is
// read in the process's code page, as Windows reads it; any other file is in that code
// page already. The file is read afresh at every call, and only a regular file of at
// most kLargestProfile bytes is read at all.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>

#include "native_path.h"
#include "regular_file.h"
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

// Larger files are not read: no configuration is that large, and a sparse file would
// otherwise fill the memory with the zeros it reads as.
constexpr off_t kLargestProfile = 64 << 20;

// The file's bytes, at most as many as it held when it was opened.
bool ReadWholeFile(const char* fileName, std::string& contents) {
  std::string path;
  if (!kavro_posix::ToNativePath(fileName, path)) return false;
  const int descriptor = kavro_posix::OpenRegularFile(path, O_RDONLY, 0);
  if (descriptor < 0) return false;
  struct stat status {};
  bool whole = fstat(descriptor, &status) == 0 && status.st_size <= kLargestProfile;
  try {
    if (whole) contents.resize(static_cast<size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    whole = false;  // no memory for the whole text: read as an unreadable file
  }
  size_t done = 0;
  while (whole && done < contents.size()) {
    const ssize_t count = read(descriptor, &contents[done], contents.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) whole = false;
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  close(descriptor);
  contents.resize(done);
  return whole;
}

// The bytes of the UTF-8 sequence that `lead` begins; 0 when it begins none (a trail
// byte, or the start of an over-long form).
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

// The next character of UTF-8 text; a byte that begins no valid sequence is U+FFFD.
char32_t TakeUtf8(std::string_view& text) {
  const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  const size_t length = Utf8Length(lead);
  char32_t character = length == 1 ? lead : lead & (0x7F >> length);
  bool valid = length != 0 && length <= text.size();
  for (size_t i = 1; valid && i < length; ++i) {
    valid = (byte(i) & 0xC0) == 0x80;
    character = (character << 6) | (byte(i) & 0x3F);
  }
  // Over-long forms and surrogates are no characters of UTF-8.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (!valid || character < kSmallest[length] || character > 0x10FFFF ||
      (character >= 0xD800 && character < 0xE000)) {
    text.remove_prefix(1);
    return 0xFFFD;
  }
  text.remove_prefix(length);
  return character;
}

// The next character of UTF-16 text; an odd last byte is dropped, and a surrogate
// without its partner is U+FFFD.
char32_t TakeUtf16(std::string_view& text, bool bigEndian) {
  const auto unit = [&text, bigEndian](size_t at) {
    const auto first = static_cast<unsigned char>(text[at]);
    const auto second = static_cast<unsigned char>(text[at + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  const char32_t high = unit(0);
  text.remove_prefix(2);
  if (high < 0xD800 || high >= 0xE000) return high;
  if (high < 0xDC00 && text.size() >= 2 && unit(0) >= 0xDC00 && unit(0) < 0xE000) {
    const char32_t low = unit(0);
    text.remove_prefix(2);
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  }
  return 0xFFFD;
}

// The file's text in the process's code page: converted from UTF-8 or UTF-16 when a
// byte-order mark names the encoding, each character that the code page lacks as '?',
// as Windows converts it. Any other text is kept as it is.
std::string InCodePage(const std::string& bytes) {
  enum class Encoding { kUtf8, kUtf16Little, kUtf16Big };
  Encoding encoding;
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = Encoding::kUtf8;
    text.remove_prefix(3);
  } else if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    encoding = text[0] == '\xFF' ? Encoding::kUtf16Little : Encoding::kUtf16Big;
    text.remove_prefix(2);
  } else {
    return bytes;
  }
  std::string converted;
  converted.reserve(text.size());
  while (encoding == Encoding::kUtf8 ? !text.empty() : text.size() >= 2) {
    const char32_t character = encoding == Encoding::kUtf8
                                   ? TakeUtf8(text)
                                   : TakeUtf16(text, encoding == Encoding::kUtf16Big);
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    // With a state of its own wcrtomb shares nothing between threads.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const size_t length = std::wcrtomb(encoded, static_cast<wchar_t>(character), &state);
    if (length == static_cast<size_t>(-1)) {
      converted += '?';
    } else {
      converted.append(encoded, length);
    }
  }
  return converted;
}

// Calls visit(name, value) for each line "name=value" of the first section of the name,
// in the file's order, until visit returns true; true when it did.
template <typename Visit>
bool VisitSection(const std::string& contents, std::string_view section, Visit visit) {
  bool inSection = false;
  size_t lineStart = 0;
  while (lineStart < contents.size()) {
    size_t lineEnd = contents.find_first_of("\r\n", lineStart);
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
    // Without '=' the value is empty, yet points into the line: it is copied with memcpy,
    // which must not be given a null source even for no bytes.
    const std::string_view value =
        equals == std::string_view::npos ? line.substr(line.size()) : Trim(line.substr(equals + 1));
    if (visit(Trim(line.substr(0, equals)), equals != std::string_view::npos, value)) return true;
  }
  return false;
}

// The value of key in section, or false when the file holds none.
bool FindValue(const std::string& contents, std::string_view section, std::string_view key,
               std::string_view& value) {
  return VisitSection(contents, section,
                      [key, &value](std::string_view name, bool, std::string_view found) {
                        if (!SameName(name, key)) return false;
                        value = found;
                        return true;
                      });
}

// The names of the section's keys, each ended by a NUL, in the file's order: the lines
// that hold '=', but for comments (a name that begins with ';'), as Windows lists them.
std::string KeyNames(const std::string& contents, std::string_view section) {
  std::string names;
  VisitSection(contents, section, [&names](std::string_view name, bool hasValue, std::string_view) {
    if (hasValue && (name.empty() || name.front() != ';')) {
      names.append(name);
      names += '\0';
    }
    return false;
  });
  return names;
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

// A list of names, each ended by a NUL: at most size - 2 of its characters (a longer
// list is cut there), then two NULs. A count of size - 2 may thus be a list cut.
DWORD CopyListCut(std::string_view names, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t length = names.size() <= size - 2 ? names.size() : size - 2;
  std::memcpy(buffer, names.data(), length);
  buffer[length] = '\0';
  buffer[length + 1] = '\0';
  return static_cast<DWORD>(length);
}

}  // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                                 LPSTR buffer, DWORD size, LPCSTR fileName) {
  std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  if (section == nullptr || fileName == nullptr) return CopyCut(fallback, buffer, size);
  std::string contents;
  std::string_view value;
  std::string names;
  bool found = false;
  try {
    found = ReadWholeFile(fileName, contents);
    if (found) contents = InCodePage(contents);
    if (found && key == nullptr) {
      names = KeyNames(contents, Trim(section));
      found = !names.empty();
    } else {
      found = found && FindValue(contents, Trim(section), Trim(key), value);
    }
  } catch (const std::bad_alloc&) {
    found = false;  // no memory for the file's path: the default, as for a missing file
  }
  if (!found) return CopyCut(fallback, buffer, size);
  if (key == nullptr) return CopyListCut(names, buffer, size);
  // A NUL in the file ends the value there, as it ends the strings of the Windows reader:
  // the text stored and the count returned then agree.
  return CopyCut(Unquoted(value.substr(0, value.find('\0'))), buffer, size);
}

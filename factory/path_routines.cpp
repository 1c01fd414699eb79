#include "path_routines.h"

#include <cstdio>
#include <cstring>

#include "context/module_context.h"
#include "critical_section.h"
#include "platform.h"

namespace Kavro {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next character after the one at `c`: a lead byte takes its trail byte along.
const char* NextCharacter(const char* c) {
  if (IsDBCSLeadByte(static_cast<unsigned char>(*c)) && c[1] != '\0') return c + 2;
  return c + 1;
}

// The last character of text equal to `wanted`, or null; trail bytes never match.
const char* FindLastCharacter(const char* text, char wanted) {
  const char* found = nullptr;
  for (const char* c = text; *c != '\0'; c = NextCharacter(c)) {
    if (*c == wanted) found = c;
  }
  return found;
}

int32_t Length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// The length of text when its terminator lies within its first `limit` bytes, else
// `limit`: no byte past the buffer is read.
int32_t BoundedLength(const char* text, int32_t limit) {
  int32_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// The executable directory cache, filled under its lock, so that two threads that need
// it first never see it half-filled. A failed fill leaves it empty and the next call
// tries again; once filled it never changes, so its text is read without the lock. The
// module lock may be held around a fill (the factory access locates with it held).
CriticalSection executableDirectoryLock KAVRO_ACQUIRED_AFTER(moduleContext);
char executableDirectory[kPathSize] KAVRO_GUARDED_BY(executableDirectoryLock);

}  // namespace

void TrimBlanks(const char* text, char* out, int32_t outSize) {
  if (out == nullptr || outSize <= 0) return;
  out[0] = '\0';
  if (text == nullptr) return;
  const char* first = text;
  while (IsBlank(*first)) ++first;
  if (*first == '\0') return;
  const char* end = first + std::strlen(first);
  while (IsBlank(end[-1])) --end;
  const int32_t length = static_cast<int32_t>(end - first);
  if (length < outSize) {
    std::memcpy(out, first, static_cast<size_t>(length));
    out[length] = '\0';
  }
}

const char* GetExecutableDirectory() {
  ScopedLock lock(executableDirectoryLock);
  if (executableDirectory[0] == '\0') {
    char path[kPathSize] = {};
    // A path that fills the buffer was cut: its last backslash may be a parent's, and
    // the parent is no directory to take a configuration from. The cache stays empty.
    // A path with no exact form (KavroGetModuleFileName) would name another folder, and
    // is no directory either.
    const DWORD length = KavroGetModuleFileName(GetModuleHandleA(nullptr), path, kPathSize);
    if (length > 0 && length < kPathSize) {
      char* lastBackslash = const_cast<char*>(FindLastCharacter(path, '\\'));
      if (lastBackslash != nullptr) *lastBackslash = '\0';
      std::memcpy(executableDirectory, path, sizeof path);
    }
  }
  // An empty cache may be filled by the next caller while this one reads it, so its
  // own text is handed out only once it holds one.
  return executableDirectory[0] != '\0' ? executableDirectory : "";
}

// When the directory, the backslash and the name do not fit, out is left empty and 0
// is returned: a cut path could name some other, existing file. So it is without an
// executable directory: the name alone would be taken from the current drive's root.
int32_t PathBesideExecutable(const char* name, char* out, int32_t outSize) {
  if (name == nullptr || out == nullptr || outSize < 2) return 0;
  const char* directory = GetExecutableDirectory();
  const int written =
      std::snprintf(out, static_cast<size_t>(outSize - 1), "%s\\%s", directory, name);
  out[outSize - 1] = '\0';
  if (directory[0] == '\0' || written < 0 || written > outSize - 2) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int32_t PathBesideFile(const char* file, const char* name, char* out, int32_t outSize) {
  if (file == nullptr || name == nullptr || out == nullptr || outSize <= 0) return 0;
  const char* separator = FindLastSeparator(file);
  out[0] = '\0';
  if (separator != nullptr) {
    CopyPrefix(out, outSize, file, static_cast<int32_t>(separator - file) + 1);
  } else {
    CopyBounded(out, outSize, file);
    AppendBounded(out, outSize, "\\");
  }
  AppendBounded(out, outSize, name);
  return 1;
}

void JoinPath(const char* directory, const char* name, char* out, int32_t outSize) {
  if (out == nullptr || outSize <= 0) return;
  out[0] = '\0';
  if (IsBlankText(directory)) {
    CopyBounded(out, outSize, name);
    return;
  }
  AppendBounded(out, outSize, directory);
  AppendBounded(out, outSize, "\\");
  AppendBounded(out, outSize, name);
}

const char* FindLastSeparator(const char* path) {
  if (path == nullptr) return nullptr;
  const char* backslash = FindLastCharacter(path, '\\');
  return backslash != nullptr ? backslash : FindLastCharacter(path, '/');
}

bool IsRelativePath(const char* path) {
  if (path == nullptr) return true;
  if (path[0] == '\\') return false;
  for (const char* c = path; *c != '\0'; c = NextCharacter(c)) {
    if (*c == ':') return false;
  }
  return true;
}

bool IsAbsoluteFilePath(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  const bool rooted = path[0] == '\\';
  const bool onDrive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && IsSeparator(path[2]);
  if (!rooted && !onDrive) return false;
  const char* last = path;
  for (const char* c = path; *c != '\0'; c = NextCharacter(c)) last = c;
  return !IsSeparator(*last);
}

// Case is folded in single-byte characters only; a double-byte character must match
// byte for byte, since its trail byte may fall among the letters.
bool IsSamePath(const char* left, const char* right) {
  if (left == nullptr || right == nullptr) return left == right;
  if (KavroFileNamesIgnoreCase() == FALSE) return std::strcmp(left, right) == 0;
  while (*left != '\0' && *right != '\0') {
    const char* nextLeft = NextCharacter(left);
    if (nextLeft - left != NextCharacter(right) - right) return false;
    if (nextLeft - left == 2) {
      if (left[0] != right[0] || left[1] != right[1]) return false;
    } else if (FoldCase(*left) != FoldCase(*right)) {
      return false;
    }
    right += nextLeft - left;
    left = nextLeft;
  }
  return *left == *right;
}

bool IsBlankText(const char* text) {
  if (text == nullptr) return true;
  while (IsBlank(*text)) ++text;
  return *text == '\0';
}

int32_t CopyBounded(char* dest, int32_t destSize, const char* source) {
  if (dest == nullptr || source == nullptr || destSize <= 0) return 0;
  const int32_t length = Length(source);
  if (length >= destSize) return 0;
  std::memcpy(dest, source, static_cast<size_t>(length) + 1);
  return 1;
}

// A source shorter than count is refused too: its first count bytes would run past
// its terminator.
int32_t CopyPrefix(char* dest, int32_t destSize, const char* source, int32_t count) {
  if (dest == nullptr || source == nullptr || count <= 0 || destSize <= count) return 0;
  if (BoundedLength(source, count) < count) return 0;
  std::memcpy(dest, source, static_cast<size_t>(count));
  dest[count] = '\0';
  return 1;
}

int32_t AppendBounded(char* dest, int32_t destSize, const char* text) {
  if (dest == nullptr || text == nullptr || destSize <= 0) return 0;
  // A dest without a terminator in its destSize bytes already counts as too long.
  const int32_t used = BoundedLength(dest, destSize);
  const int32_t added = Length(text);
  if (static_cast<int64_t>(used) + added >= destSize) return 0;
  std::memcpy(dest + used, text, static_cast<size_t>(added) + 1);
  return 1;
}

}  // namespace Kavro

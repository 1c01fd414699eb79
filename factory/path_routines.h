// Bounded string and path routines of the factory module locator. Paths follow the
// Windows rules: separators are the backslash and the slash, and a path is absolute
// when it holds a colon or begins with a backslash. Sizes count the terminator.
// Every routine refuses rather than cuts: a copy or append that does not fit writes
// nothing. Searches are multibyte-aware: a trail byte is never taken for a separator
// or a colon.
#pragma once

#include <stdint.h>

namespace Kavro {

// The text without leading and trailing blanks (space, tab) in out; out stays empty
// when there is nothing left or the result does not fit.
void TrimBlanks(const char* text, char* out, int32_t outSize);

// The directory of the host executable, without its trailing backslash (cached); empty
// when the system gives no path, one too long for 259 characters, which it cuts, or one
// with no exact form in the process's code page (KavroGetModuleFileName).
const char* GetExecutableDirectory();

// <executable directory>\<name> in out, 1 on success. Returns 0 and writes nothing
// when name or out is null or outSize is below 2; returns 0 with out empty when there
// is no executable directory or the whole path does not fit in outSize - 2 characters.
int32_t PathBesideExecutable(const char* name, char* out, int32_t outSize);

// The directory of file (up to and including its last separator, or the whole path and
// a backslash when it has none), then name, in out. Returns 0 on null arguments.
int32_t PathBesideFile(const char* file, const char* name, char* out, int32_t outSize);

// directory, a backslash and name in out, each piece only where it fits; just name when
// the directory is blank.
void JoinPath(const char* directory, const char* name, char* out, int32_t outSize);

// The last backslash of path; without one, the last slash; else null.
const char* FindLastSeparator(const char* path);

// False when path holds a colon or begins with a backslash; true otherwise (null
// included).
bool IsRelativePath(const char* path);

// Whether path names a file absolutely: it begins with a backslash (a root), or with a
// drive letter, a colon and a separator, and it does not end in a separator. Only such a
// path is opened or loaded: the loader searches for any other, or takes it from the
// current directory, and completes one that ends in a separator to <folder>\.dll.
bool IsAbsoluteFilePath(const char* path);

// Whether the two paths are the same text, compared as the file system compares file
// names: without regard to the case of ASCII letters where names ignore case
// (KavroFileNamesIgnoreCase), byte for byte elsewhere. Nothing is normalised.
bool IsSamePath(const char* left, const char* right);

// Whether text is null, empty or only blanks.
bool IsBlankText(const char* text);

// The bounded copies return 1 when they wrote and 0 when they refused; a refusal
// leaves dest exactly as it was. Each refuses null pointers and a destSize of 0 or less.

// source with its terminator; refused when source is destSize characters or longer.
int32_t CopyBounded(char* dest, int32_t destSize, const char* source);
// The first count bytes of source and a NUL; refused when count is 0 or less, when
// destSize is not greater than count, or when source is shorter than count.
int32_t CopyPrefix(char* dest, int32_t destSize, const char* source, int32_t count);
// text after dest's own text; refused when the two lengths together reach destSize.
int32_t AppendBounded(char* dest, int32_t destSize, const char* text);

}  // namespace Kavro

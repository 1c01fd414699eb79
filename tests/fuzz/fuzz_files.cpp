/*
 * Keeps one scratch directory for the process and maps names between its two forms. NativePath
 * turns a caller's name into the slash form for system calls, while ScratchPath only builds the
 * backslash text for the module. Both start from NativeDirectory, which makes the directory on the
 * first call and registers its removal at exit.
 */
#include "fuzz_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kavro_test {
namespace {

std::string nativeDirectory;

// A nonzero result from remove ends the nftw walk, so the first entry that cannot be removed
// leaves the rest in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// FTW_DEPTH visits a directory after its contents, when remove finds it empty; FTW_PHYS keeps the
// walk from following symbolic links.
void RemoveScratch() { nftw(nativeDirectory.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

const std::string& NativeDirectory() {
  if (nativeDirectory.empty()) {
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, because ScratchDirectory puts "Z:" straight before this
    // path.
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kavro-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "cannot make the scratch directory");
    nativeDirectory = pattern;
    std::atexit(RemoveScratch);
  }
  return nativeDirectory;
}

std::string NativePath(const std::string& name) {
  std::string path = NativeDirectory() + "/" + name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    std::string path = "Z:" + NativeDirectory();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }();
  return directory;
}

std::string ScratchPath(const std::string& name) { return ScratchDirectory() + "\\" + name; }

void MakeScratchDirectory(const std::string& name) {
  const std::string path = NativePath(name);
  Require(mkdir(path.c_str(), 0700) == 0 || errno == EEXIST, "cannot make a subdirectory");
}

void WriteScratchFile(const std::string& name, const void* data, size_t size) {
  const int file = open(NativePath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(file >= 0, "cannot write a scratch file");
  const char* bytes = static_cast<const char*>(data);
  // write may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t written = write(file, bytes, size);
    Require(written > 0, "cannot write a scratch file");
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  close(file);
}

void WriteScratchFile(const std::string& name, const std::string& text) {
  WriteScratchFile(name, text.data(), text.size());
}

void RemoveScratchFile(const std::string& name) { unlink(NativePath(name).c_str()); }

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

}  // namespace kavro_test

#include "config_file.h"

#include <cstring>

#include "context/module_context.h"
#include "path_routines.h"
#include "platform.h"

namespace Kavro {
namespace {

constexpr char kDefaultConfigFile[] = "Kavro.ini";

// An absolute redirection chain is followed at most this far.
constexpr int kMaxRedirections = 64;

// A file of the redirection chain followed so far, the newest first.
struct VisitedFile {
  const char* path;
  const VisitedFile* previous;
};

bool WasVisited(const char* path, const VisitedFile* chain) {
  for (; chain != nullptr; chain = chain->previous) {
    if (IsSamePath(path, chain->path)) return true;
  }
  return false;
}

// A chain of absolute redirections ends at the file whose redirection names a file
// the chain has already read (compared as the file system compares names), or at
// the kMaxRedirections-th file: that file is the configuration file in use, as if it
// had no redirection. A redirection too long for a path names no file the chain can
// read (the reader would cut it to another name): there is no configuration file then.
void FollowRedirectChain(const char* configFile, char* out, int32_t outSize,
                         const VisitedFile* chain, int depth) {
  char value[kPathSize + 1] = {};  // one more byte, so that a cut shows
  ReadProfileString(configFile, "Redirect", "Path", "", value, sizeof value);
  if (std::strlen(value) >= kPathSize) {
    CopyBounded(out, outSize, "");
  } else if (IsBlankText(value)) {
    CopyBounded(out, outSize, configFile);
  } else if (IsRelativePath(value)) {
    PathBesideFile(configFile, value, out, outSize);
  } else {
    const VisitedFile visited{configFile, chain};
    if (depth + 1 >= kMaxRedirections || WasVisited(value, &visited)) {
      CopyBounded(out, outSize, configFile);
    } else {
      FollowRedirectChain(value, out, outSize, &visited, depth + 1);
    }
  }
}

}  // namespace

void ResolveConfigFile(const char* registryPath, char* out, int32_t outSize) {
  if (registryPath == nullptr || registryPath[0] == '\0') {
    char beside[kPathSize] = {};
    PathBesideExecutable(kDefaultConfigFile, beside, kPathSize);
    FollowRedirect(beside, out, outSize);
  } else if (IsRelativePath(registryPath)) {
    // Relative to the executable's directory, never to the current directory.
    char beside[kPathSize] = {};
    PathBesideExecutable(registryPath, beside, kPathSize);
    FollowRedirect(beside, out, outSize);
  } else {
    FollowRedirect(registryPath, out, outSize);
  }
}

void FollowRedirect(const char* configFile, char* out, int32_t outSize) {
  FollowRedirectChain(configFile, out, outSize, nullptr, 0);
}

void ReadProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, char* out, int32_t outSize) {
  if (out == nullptr || outSize <= 0) return;
  if (!IsAbsoluteFilePath(file)) {
    out[0] = '\0';
    CopyBounded(out, outSize, defaultValue != nullptr ? defaultValue : "");
    return;
  }
  GetPrivateProfileStringA(section, key, defaultValue, out, static_cast<DWORD>(outSize), file);
}

}  // namespace Kavro

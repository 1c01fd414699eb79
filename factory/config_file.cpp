#include "config_file.h"

#include <cstring>

#include "context/module_context.h"
#include "file_identity.h"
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

// Compared as the file system decides, so that another spelling of a file already
// read (another drive form, doubled separators, a dot part) ends the chain too.
bool WasVisited(const char* path, const VisitedFile* chain) {
  for (; chain != nullptr; chain = chain->previous) {
    if (IsSameFile(path, chain->path)) return true;
  }
  return false;
}

struct ChainVisitor {
  ConfigChainVisitor visit;
  void* context;

  void Visit(const char* file) const {
    if (visit != nullptr) visit(context, file);
  }
};

// A chain of absolute redirections ends at the file whose redirection names a file
// the chain has already read, or at the kMaxRedirections-th file: that file is the
// configuration file in use, as if it had no redirection. A redirection too long for a
// path names no file the chain can read (the reader would cut it to another name):
// there is no configuration file then.
void FollowRedirectChain(const char* configFile, char* out, int32_t outSize,
                         const VisitedFile* chain, int depth, const ChainVisitor& visitor) {
  visitor.Visit(configFile);
  char value[kPathSize + 1] = {};  // one more byte, so that a cut shows
  ReadProfileString(configFile, "Redirect", "Path", "", value, sizeof value);
  if (std::strlen(value) >= kPathSize) {
    CopyBounded(out, outSize, "");
  } else if (IsBlankText(value)) {
    CopyBounded(out, outSize, configFile);
  } else if (IsRelativePath(value)) {
    if (PathBesideFile(configFile, value, out, outSize) != 0) visitor.Visit(out);
  } else {
    const VisitedFile visited{configFile, chain};
    if (depth + 1 >= kMaxRedirections || WasVisited(value, &visited)) {
      CopyBounded(out, outSize, configFile);
    } else {
      FollowRedirectChain(value, out, outSize, &visited, depth + 1, visitor);
    }
  }
}

void FollowRedirectVisiting(const char* configFile, char* out, int32_t outSize,
                            const ChainVisitor& visitor) {
  FollowRedirectChain(configFile, out, outSize, nullptr, 0, visitor);
}

}  // namespace

void ResolveConfigFile(const char* registryPath, char* out, int32_t outSize) {
  ResolveConfigChain(registryPath, out, outSize, nullptr, nullptr);
}

void ResolveConfigChain(const char* registryPath, char* out, int32_t outSize,
                        ConfigChainVisitor visit, void* context) {
  const ChainVisitor visitor{visit, context};
  if (registryPath == nullptr || registryPath[0] == '\0') {
    char beside[kPathSize] = {};
    PathBesideExecutable(kDefaultConfigFile, beside, kPathSize);
    FollowRedirectVisiting(beside, out, outSize, visitor);
  } else if (IsRelativePath(registryPath)) {
    // Relative to the executable's directory, never to the current directory.
    char beside[kPathSize] = {};
    PathBesideExecutable(registryPath, beside, kPathSize);
    FollowRedirectVisiting(beside, out, outSize, visitor);
  } else {
    FollowRedirectVisiting(registryPath, out, outSize, visitor);
  }
}

void FollowRedirect(const char* configFile, char* out, int32_t outSize) {
  FollowRedirectVisiting(configFile, out, outSize, ChainVisitor{nullptr, nullptr});
}

int32_t ReadProfileString(const char* file, const char* section, const char* key,
                          const char* defaultValue, char* out, int32_t outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  if (!IsAbsoluteFilePath(file)) {
    out[0] = '\0';
    CopyBounded(out, outSize, defaultValue != nullptr ? defaultValue : "");
    return static_cast<int32_t>(std::strlen(out));
  }
  return static_cast<int32_t>(
      GetPrivateProfileStringA(section, key, defaultValue, out, static_cast<DWORD>(outSize), file));
}

}  // namespace Kavro

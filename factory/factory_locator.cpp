#include "factory_locator.h"

#include "module/module_state.h"
#include "path_routines.h"

namespace Kavro {
namespace {

constexpr int kRawValueSize = 1024;
constexpr int kFlagSize = 10;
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
    if (IsSamePath(path, chain->path) != 0) return true;
  }
  return false;
}

void ReadProfileString(const char* file, const char* section, const char* key, char* out,
                       int32_t outSize) {
  GetPrivateProfileStringA(section, key, "", out, static_cast<DWORD>(outSize), file);
}

// A chain of absolute redirections ends at the file whose redirection names a file
// the chain has already read (Windows paths, compared without regard to case), or at
// the kMaxRedirections-th file: that file is the configuration file in use, as if it
// had no redirection.
void FollowRedirectChain(const char* configFile, char* out, int32_t outSize,
                         const VisitedFile* chain, int depth) {
  char value[kPathSize] = {};
  ReadProfileString(configFile, "Redirect", "Path", value, kPathSize);
  if (IsBlankText(value) != 0) {
    CopyBounded(out, outSize, configFile);
  } else if (IsRelativePath(value) != 0) {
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

HMODULE LoadFactoryModule(const char* registryPath) {
  const HMODULE handedOver = FactoryModuleHandle();
  if (handedOver != nullptr) return handedOver;
  char configFile[kPathSize] = {};
  ResolveConfigFile(registryPath, configFile, kPathSize);
  char modulePath[kPathSize] = {};
  ResolveFactoryModulePath(configFile, modulePath, kPathSize);
  return LoadLibraryA(modulePath);
}

void ResolveConfigFile(const char* registryPath, char* out, int32_t outSize) {
  if (registryPath == nullptr || registryPath[0] == '\0') {
    char beside[kPathSize] = {};
    PathBesideExecutable(kDefaultConfigFile, beside, kPathSize);
    FollowRedirect(beside, out, outSize);
  } else if (IsRelativePath(registryPath) != 0) {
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

void ResolveFactoryModulePath(const char* configFile, char* out, int32_t outSize) {
  char name[kPathSize] = {};
  ReadTrimmedProfileString(configFile, "361", "DLL", "", name, kPathSize);
  if (IsRelativePath(name) == 0) {
    CopyBounded(out, outSize, name);
  } else {
    ResolveRelativeModulePath(configFile, name, out, outSize);
  }
}

void ResolveRelativeModulePath(const char* configFile, const char* name, char* out,
                               int32_t outSize) {
  char flag[kFlagSize] = {};
  ReadTrimmedProfileString(configFile, "361", "NotUseDefaultDllPath", "0", flag, kFlagSize);
  if (flag[0] == '1') {
    PathBesideFile(configFile, name, out, outSize);
    return;
  }
  char directory[kPathSize] = {};
  ReadProfileString(configFile, "DefaultValue", "DllPath", directory, kPathSize);
  char joined[kPathSize] = {};
  JoinPath(directory, name, joined, kPathSize);
  if (IsRelativePath(joined) == 0) {
    CopyBounded(out, outSize, joined);
  } else {
    PathBesideFile(configFile, joined, out, outSize);
  }
}

void ReadTrimmedProfileString(const char* file, const char* section, const char* key,
                              const char* defaultValue, char* out, int32_t outSize) {
  char raw[kRawValueSize] = {};
  GetPrivateProfileStringA(section, key, defaultValue, raw, kRawValueSize, file);
  TrimBlanks(raw, out, outSize);
}

}  // namespace Kavro

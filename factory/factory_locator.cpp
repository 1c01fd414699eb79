#include "factory_locator.h"

#include <cstring>

#include "config_file.h"
#include "context/module_context.h"
#include "path_routines.h"

namespace Kavro {
namespace {

constexpr int kRawValueSize = 1024;
constexpr int kFlagSize = 10;

// The length JoinPath gives when nothing is left out.
size_t WholeJoinLength(const char* directory, const char* name) {
  const size_t nameLength = std::strlen(name);
  return IsBlankText(directory) ? nameLength : std::strlen(directory) + 1 + nameLength;
}

}  // namespace

HMODULE LoadFactoryModule(const char* registryPath) {
  const HMODULE handedOver = moduleContext.HandedOverFactoryModule();
  if (handedOver != nullptr) return handedOver;
  char configFile[kPathSize] = {};
  ResolveConfigFile(registryPath, configFile, kPathSize);
  char modulePath[kPathSize] = {};
  ResolveFactoryModulePath(configFile, modulePath, kPathSize);
  // A path that ends in its folder (no DLL, or one that did not fit) would load
  // <folder>\.dll, and one that is not absolute would be searched for.
  if (!IsAbsoluteFilePath(modulePath)) return nullptr;
  return LoadLibraryA(modulePath);
}

void ResolveFactoryModulePath(const char* configFile, char* out, int32_t outSize) {
  char name[kPathSize] = {};
  ReadTrimmedProfileString(configFile, "361", "DLL", "", name, kPathSize);
  if (!IsRelativePath(name)) {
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
  ReadProfileString(configFile, "DefaultValue", "DllPath", "", directory, kPathSize);
  char joined[kPathSize] = {};
  JoinPath(directory, name, joined, kPathSize);
  // JoinPath leaves out what does not fit. Without the name the path would be DllPath's
  // folder alone, which the loader completes to <folder>.dll, or a DllPath that happens
  // to end in the name: no path then.
  if (std::strlen(joined) != WholeJoinLength(directory, name)) {
    CopyBounded(out, outSize, "");
    return;
  }
  if (!IsRelativePath(joined)) {
    CopyBounded(out, outSize, joined);
  } else {
    PathBesideFile(configFile, joined, out, outSize);
  }
}

void ReadTrimmedProfileString(const char* file, const char* section, const char* key,
                              const char* defaultValue, char* out, int32_t outSize) {
  char raw[kRawValueSize] = {};
  ReadProfileString(file, section, key, defaultValue, raw, kRawValueSize);
  TrimBlanks(raw, out, outSize);
}

}  // namespace Kavro

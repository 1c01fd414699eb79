#include "support/loaded_module.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace kavro_test {

LoadedModule::LoadedModule(const std::string& path) {
  const bool bare = path.find_first_of("\\/:") == std::string::npos;
  const std::string fullPath = bare ? JoinPath(ExecutableDirectory(), path) : path;
  handle_ = LoadLibraryA(fullPath.c_str());
  EXPECT_NE(handle_, nullptr) << "cannot load " << fullPath;
}

LoadedModule::~LoadedModule() { Unload(); }

void LoadedModule::Unload() {
  if (handle_ != nullptr) FreeLibrary(handle_);
  handle_ = nullptr;
}

FARPROC LoadedModule::FindExport(const char* name) const {
  const FARPROC function = handle_ != nullptr ? GetProcAddress(handle_, name) : nullptr;
  EXPECT_NE(function, nullptr) << "no export " << name;
  return function;
}

}  // namespace kavro_test

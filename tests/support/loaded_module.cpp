/*
 * Loads a module into an owning handle and looks up its exports, turning a failure of either into
 * a test failure that does not stop the test.
 */
#include "support/loaded_module.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace kavro_test {

LoadedModule::LoadedModule(const std::string& path) {
  // "Quorvel.dll" is bare and gets the executable's directory; a path with a separator or a colon
  // is used as given.
  const bool bare = path.find_first_of("\\/:") == std::string::npos;
  const std::string fullPath = bare ? JoinPath(ExecutableDirectory(), path) : path;
  module_.Reset(LoadLibraryA(fullPath.c_str()));
  EXPECT_TRUE(module_.IsValid()) << "cannot load " << fullPath;
}

void LoadedModule::Unload() { module_.Reset(); }

FARPROC LoadedModule::FindExport(const char* name) const {
  // After a failed load this yields null without asking the loader.
  const FARPROC function = module_.IsValid() ? GetProcAddress(module_.Get(), name) : nullptr;
  EXPECT_NE(function, nullptr) << "no export " << name;
  return function;
}

}  // namespace kavro_test

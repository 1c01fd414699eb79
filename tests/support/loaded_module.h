// A module loaded through the real loader for the length of a test.
#pragma once

#include <string>

#include "platform.h"
#include "unique_handle.h"

namespace kavro_test {

class LoadedModule {
 public:
  // Loads `path` (module form); a bare file name is taken from the test executable's
  // directory. The test fails when the module cannot be loaded.
  explicit LoadedModule(const std::string& path);
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  HMODULE handle() const { return module_.Get(); }

  // The export `name` as a function of type Function; the test fails when it is missing.
  template <typename Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(FindExport(name)));
  }

  // Unloads now rather than at destruction.
  void Unload();

 private:
  FARPROC FindExport(const char* name) const;
  Kavro::ModuleHandle module_;
};

}  // namespace kavro_test

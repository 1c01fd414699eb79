// The README's run-time example, run as it stands there (readme_example_source.cmake
// writes its source from README.md at build time).
#pragma once

#include "platform.h"

namespace kavro_test {

// What the example leaves behind: its modules (the allocator's unloaded, the factory
// module still loaded) and the addresses the reports name.
struct ReadmeExample {
  HMODULE factory;
  HMODULE module;
  void* allocator;
  void* block;
  void* kept;
};

// The example's statements, with its folder C:\Apps\Host\ replaced by the directory of
// this test's executable, where its modules are copied.
ReadmeExample RunReadmeExample();

// The README's Kavro.ini of the example, its settings of the sample factory module, and
// its conf\app.ini, through which the module finds the factory module itself.
extern const char kReadmeKavroIni[];
extern const char kReadmeFactorySettings[];
extern const char kReadmeRegistryIni[];

}  // namespace kavro_test

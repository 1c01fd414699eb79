// The module shell's test module, loaded through the real loader, with its exports.
#pragma once

#include <gtest/gtest.h>

#include "kavro/exports.h"
#include "support/debug_capture.h"
#include "support/framework_exports.h"
#include "support/loaded_module.h"

namespace kavro_test {

class ShellTest : public ::testing::Test {
 protected:
  // Created first and destroyed last, so it sees the module's load and unload.
  DebugCapture capture;
  LoadedModule module{KAVRO_SHELL_TEST_MODULE};

  const FrameworkExports exports{module};

  template <typename Function>
  Function Probe(const char* name) {
    return module.Export<Function>(name);
  }
};

}  // namespace kavro_test

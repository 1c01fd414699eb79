// The stress tests' session: the test double factory module, which hands every log
// helper the same log file and log lock, Hoardex and StressTest.dll, all through the
// real loader, and the texts the modules must produce.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "critical_section.h"
#include "kavro/hoardex.h"
#include "platform.h"
#include "stress_module.h"
#include "stress_support.h"
#include "support/expected_texts.h"
#include "support/factory_double_first.h"
#include "support/files.h"
#include "unique_handle.h"

namespace kavro_test {

// Hoardex is the module of FactoryDoubleFirst: `module`, `exports`.
class StressTest : public ::testing::Test, protected FactoryDoubleFirst {
 protected:
  StressTest();
  ~StressTest() override;

  ScratchDirectory scratch{"stress"};
  const std::string logPath = scratch.PathOf("log.txt");
  Kavro::FileHandle logFile;
  Kavro::CriticalSection logLock;
  LoadedModule stressModule{"StressTest.dll"};
  const FrameworkExports stress{stressModule};
};

}  // namespace kavro_test

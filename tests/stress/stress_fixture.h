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
#include "support/debug_capture.h"
#include "support/expected_texts.h"
#include "support/files.h"
#include "support/framework_exports.h"
#include "support/loaded_module.h"
#include "support/quorvel_double_client.h"
#include "unique_handle.h"

namespace kavro_test {

class StressTest : public ::testing::Test {
 protected:
  StressTest();
  ~StressTest() override;

  ScratchDirectory scratch{"stress"};
  const std::string logPath = scratch.PathOf("log.txt");
  Kavro::FileHandle logFile;
  Kavro::CriticalSection logLock;
  DebugCapture capture;
  LoadedModule factoryModule{"Quorvel.dll"};
  QuorvelDouble factory{factoryModule.handle()};
  LoadedModule hoardexModule{KAVRO_HOARDEX_MODULE};
  const FrameworkExports hoardex{hoardexModule};
  LoadedModule stressModule{"StressTest.dll"};
  const FrameworkExports stress{stressModule};
};

}  // namespace kavro_test

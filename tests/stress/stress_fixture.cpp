#include "stress_fixture.h"

namespace kavro_test {

StressTest::StressTest()
    : FactoryDoubleFirst(KAVRO_HOARDEX_MODULE, Handover::kHandOver),
      logFile(CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
  // File output only, and a limit no test reaches.
  factory.SetLogBinding(0, 1, 1, logLock.Native(), logFile.Get(), 0xffffffffu);
  stress.SetFactoryHandle(factoryModule.handle());
}

StressTest::~StressTest() {
  logFile.Reset();
  DeleteFileA(logPath.c_str());
}

}  // namespace kavro_test

#include "stress_fixture.h"

namespace kavro_test {

StressTest::StressTest()
    : logFile(CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
  InitializeCriticalSection(&logLock);
  // File output only, and a limit no test reaches.
  factory.SetLogBinding(0, 1, 1, &logLock, logFile, 0xffffffffu);
  hoardex.SetFactoryHandle(factoryModule.handle());
  stress.SetFactoryHandle(factoryModule.handle());
}

StressTest::~StressTest() {
  CloseHandle(logFile);
  DeleteFileA(logPath.c_str());
  DeleteCriticalSection(&logLock);
}

}  // namespace kavro_test

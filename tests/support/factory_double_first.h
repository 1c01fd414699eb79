// The test double factory module and a framework module, both loaded through the real
// loader, the double first: the order of a host that loads the factory module itself,
// so that the module's log helpers find it by name. With the double's script and
// journal, the module's seven exports, and the debugger output of both.
#pragma once

#include <string>

#include "support/debug_capture.h"
#include "support/framework_exports.h"
#include "support/loaded_module.h"
#include "support/quorvel_double_client.h"

namespace kavro_test {

class FactoryDoubleFirst {
 public:
  // Whether the module is handed the double (SetFactoryHandle), or left to find
  // Quorvel.dll itself through its configuration file.
  enum class Handover { kHandOver, kLeaveToLocate };

  // `moduleFile` as LoadedModule takes it.
  FactoryDoubleFirst(const std::string& moduleFile, Handover handover) : module(moduleFile) {
    if (handover == Handover::kHandOver) exports.SetFactoryHandle(factoryModule.handle());
  }
  FactoryDoubleFirst(const FactoryDoubleFirst&) = delete;
  FactoryDoubleFirst& operator=(const FactoryDoubleFirst&) = delete;

  // Created first and gone last, so that it sees everything both modules send.
  DebugCapture capture;
  LoadedModule factoryModule{"Quorvel.dll"};
  QuorvelDouble factory{factoryModule.handle()};  // from its default script
  LoadedModule module;
  const FrameworkExports exports{module};
};

}  // namespace kavro_test

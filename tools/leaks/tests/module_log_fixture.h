// Hoardex and the sample factory module, loaded through the real loader, with the
// allocator's reports going where a config.ini in a scratch folder says: to the log file
// app.log beside it, to the debugger output, or both.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "kavro/hoardex.h"
#include "support/loaded_module.h"
#include "tool_run.h"

namespace kavro_test {

class ModuleLogTest : public ::testing::Test {
 protected:
  // Writes config.ini with `settings` in its [Quorvel] section (LogFile=app.log comes
  // first), makes it the factory's configuration, and creates the allocator, whose log
  // helper binds as it is built.
  Kavro::IHoardex* StartAllocator(const std::string& settings);
  // The same with the modules given, for a test that loads them anew, as a new run of
  // the host would.
  Kavro::IHoardex* StartAllocatorIn(const kavro_test::LoadedModule& factory,
                                    const kavro_test::LoadedModule& module,
                                    const std::string& settings);

  // allocator->Alloc(creatorId, size), for a block that the leak report is to show; the
  // fixture gives it back when the test ends, as the host must.
  void* Leak(Kavro::IHoardex* allocator, uint32_t creatorId, uint32_t size);

  // "process <p>, module 3, thread <t>": this thread of this process, as the tool names it.
  static std::string ThisThread(int32_t module = 3);
  // A refused address as the allocator prints it: 0x, upper case, as wide as a pointer.
  static std::string RefusedAddress(const void* address);

  // Declared first, so that it goes last: the modules hold the log file open.
  ScratchFolder scratch;
  kavro_test::LoadedModule factoryModule;
  kavro_test::LoadedModule hoardex;

  ModuleLogTest();
  ~ModuleLogTest() override;

 private:
  std::vector<void*> leaked_;
};

}  // namespace kavro_test

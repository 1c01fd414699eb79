// Hoardex and the test double factory module through the real loader, with no factory
// module handed over: the module finds Quorvel.dll through the configuration files a
// test writes, as it does for a host.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/hoardex.h"
#include "support/factory_double_first.h"
#include "support/files.h"

namespace kavro_test {

// The name of a parameterised case, its `name` field, for test names and messages.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

class LocatedFactoryTest : public ::testing::Test, protected FactoryDoubleFirst {
 protected:
  // The double is loaded first, so that the journal shows the module's calls; the
  // module's own LoadLibraryA then finds it loaded.
  LocatedFactoryTest() : FactoryDoubleFirst(KAVRO_HOARDEX_MODULE, Handover::kLeaveToLocate) {}

  // The double beside the test executable, by its absolute path.
  static std::string DoublePath() { return JoinPath(ExecutableDirectory(), "Quorvel.dll"); }
  // A section "361" whose DLL names the double.
  static std::string DoubleSection() { return "[361]\nDLL=" + DoublePath() + "\n"; }

  // Releases the allocator, when one was created, after the test's own checks.
  void TearDown() override;

  // Sets the registry path and creates the allocator, which obtains the factory
  // component on its first creation, then checks that the allocator serves and how
  // the factory module was sought. Located: the factory component was obtained through
  // the configuration files and asked for this module's object with `registryPath`,
  // the allocator is registered once and no error was reported. Not located: the
  // failure was reported once, nothing was asked of the factory component and the
  // allocator is unregistered.
  void CreateWithRegistryPath(const std::string& registryPath, bool located);

  Kavro::IHoardex* allocator = nullptr;
};

}  // namespace kavro_test

// The default configuration file: with no registry path set, the factory module is the
// one named by the Kavro.ini beside the host executable (put there by the build).
#include <gtest/gtest.h>

#include <string>

#include "probe_fixture.h"
#include "support/quorvel_double_client.h"

namespace kavro_test {
namespace {

TEST_F(ProbeTest, KavroIniBesideTheExecutableNamesTheFactoryModule) {
  const std::string doublePath = BinDirectory() + "\\Quorvel.dll";
  ASSERT_EQ(LoadedFactoryModule(), nullptr);

  Kavro::IKavroComponentFactory* const held = OpenHandle(0);

  ASSERT_NE(LoadedFactoryModule(), nullptr);
  EXPECT_EQ(ModuleFileName(LoadedFactoryModule()), doublePath);
  QuorvelDouble factoryModule(LoadedFactoryModule());
  EXPECT_EQ(held, factoryModule.Client());
  EXPECT_TRUE(capture.Texts().empty());

  // The empty registry path is what QueryComponent gets.
  EXPECT_EQ(OpenHandle(1), factoryModule.Client());
  EXPECT_EQ(factoryModule.Journal(), HandleJournal(1, "", 0));
}
}  // namespace
}  // namespace kavro_test

// The factory component and the client objects it holds, one per registry path.
#include <gtest/gtest.h>

#include "kavro/exports.h"
#include "samples/sample_factory_fixture.h"

namespace kavro_test {
namespace {

using SampleFactoryClients = SampleFactoryTest;

// The first argument alone selects the component: 361 gives the fixture's factory even with 7 as
// the second, while 3 and 0 give null.
TEST_F(SampleFactoryClients, CreateComponentGivesTheOneFactoryForItsIdOnly) {
  const auto create = module_.Export<Kavro::CreateComponentFn>("CreateComponent");
  EXPECT_EQ(create(361, 7), factory_);
  EXPECT_EQ(create(3, 0), nullptr);
  EXPECT_EQ(create(0, 0), nullptr);
  EXPECT_EQ(factory_->GetComponentID(), 361u);
}

// Clients are told apart by pointer: equal pointers mean one shared client, different ones mean
// separate clients.
TEST_F(SampleFactoryClients, OneHeldClientPerRegistryPathIgnoringCase) {
  Kavro::IKavroComponentFactory* client = factory_->QueryComponent(361, "conf\\a.ini");
  ASSERT_NE(client, nullptr);
  EXPECT_NE(client, factory_);
  EXPECT_EQ(factory_->QueryComponent(361, "CONF\\A.ini"), client);
  // Asking a client instead of the factory leads to the same set of clients, here back to itself.
  EXPECT_EQ(client->QueryComponent(361, "conf\\a.ini"), client);

  Kavro::IKavroComponentFactory* other = factory_->QueryComponent(361, "conf\\b.ini");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, client);
  Kavro::IKavroComponentFactory* unnamed = factory_->QueryComponent(361, "");
  ASSERT_NE(unnamed, nullptr);
  // A null path counts as the empty one, so both give the same client.
  EXPECT_EQ(factory_->QueryComponent(361, nullptr), unnamed);
  EXPECT_NE(unnamed, client);
  // The id must match as well: a path that already has a client still gives null under id 3.
  EXPECT_EQ(factory_->QueryComponent(3, "conf\\a.ini"), nullptr);

  Kavro::IKavroComponentFactory* const held[] = {client, other, unnamed};
  for (Kavro::IKavroComponentFactory* each : held) {
    EXPECT_EQ(factory_->IsHeldInstance(each), 1);
    EXPECT_EQ(client->IsHeldInstance(each), 1);
  }
  // This is the address of a local pointer variable, not a component, so IsHeldInstance has to
  // answer without calling anything through it.
  Kavro::IKavroComponentFactory* foreign = reinterpret_cast<Kavro::IKavroComponentFactory*>(&other);
  // The factory itself is not among its held instances.
  Kavro::IKavroComponentFactory* const notHeld[] = {factory_, foreign, nullptr};
  for (Kavro::IKavroComponentFactory* each : notHeld) {
    EXPECT_EQ(factory_->IsHeldInstance(each), 0);
  }
}

// The factory and its clients live as long as the module, whatever their holders ask.
TEST_F(SampleFactoryClients, ReleaseAndAutoFreeLeaveEveryObjectInPlace) {
  Kavro::IKavroComponentFactory* client = factory_->QueryComponent(361, "conf\\a.ini");
  ASSERT_NE(client, nullptr);
  // The client gets 1 and the factory 0, so the checks at the end also show that each object keeps
  // its own flag.
  client->SetAutoFree(1);
  EXPECT_EQ(client->GetAutoFree(), 1);
  client->Release(0);
  client->Release(1);
  factory_->SetAutoFree(0);
  factory_->Release(1);

  // The client is used again after both Release calls, which is valid only because they destroy
  // nothing.
  EXPECT_EQ(factory_->QueryComponent(361, "conf\\a.ini"), client);
  EXPECT_EQ(factory_->IsHeldInstance(client), 1);
  EXPECT_EQ(client->GetComponentID(), 361u);
  EXPECT_EQ(client->GetAutoFree(), 1);
  EXPECT_EQ(factory_->GetAutoFree(), 0);
}

}  // namespace
}  // namespace kavro_test

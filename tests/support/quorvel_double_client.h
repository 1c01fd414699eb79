// The test side of the test double factory module (tests/doubles/quorvel_double.h):
// its script and journal, reached through GetProcAddress on the loaded double.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "doubles/quorvel_double.h"
#include "platform.h"

namespace kavro_test {

class QuorvelDouble {
 public:
  // `module`: the loaded double. Resets it, so each test starts from the default script.
  explicit QuorvelDouble(HMODULE module);

  std::vector<std::string> Journal() const;
  // The journal entries that start with `prefix`, in order.
  std::vector<std::string> JournalEntries(const std::string& prefix) const;
  void ClearJournal() const;  // forgets the journal only, keeping the script
  int32_t CreateCount() const;

  decltype(&DoubleReset) Reset;
  decltype(&DoubleSetCreateReturnsNull) SetCreateReturnsNull;
  decltype(&DoubleSetQueryReturnsNull) SetQueryReturnsNull;
  decltype(&DoubleSetIsHeldResult) SetIsHeldResult;
  decltype(&DoubleSetCreateDelayMilliseconds) SetCreateDelayMilliseconds;
  decltype(&DoubleSetLogBinding) SetLogBinding;
  decltype(&DoubleSetBoundFlags) SetBoundFlags;
  decltype(&DoubleQueueRotation) QueueRotation;
  decltype(&DoubleSetIdleCallback) SetIdleCallback;
  decltype(&DoubleSetRotationCallback) SetRotationCallback;
  decltype(&DoubleSetBindCallback) SetBindCallback;
  decltype(&DoubleClient) Client;

 private:
  decltype(&DoubleJournalEntry) entry_;
  decltype(&DoubleJournalCount) count_;
  decltype(&DoubleClearJournal) clear_;
  decltype(&DoubleCreateCount) createCount_;
};

}  // namespace kavro_test

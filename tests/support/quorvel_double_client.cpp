/*
 * Connects tests to the double's exported functions, so that they can script its behaviour and
 * read back what it recorded. The constructor looks up each function by name and then resets the
 * double; the journal methods copy its entries into strings the test owns.
 */
#include "support/quorvel_double_client.h"

#include <gtest/gtest.h>

namespace kavro_test {
namespace {

// A missing function fails the test but still returns null, so construction runs to its end.
template <typename Function>
Function Find(HMODULE module, const char* name) {
  FARPROC function = GetProcAddress(module, name);
  EXPECT_NE(function, nullptr) << "the double has no " << name;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
}

}  // namespace

// Takes both type and name from one identifier: DoubleReset becomes
// Find<decltype(&DoubleReset)>(module, "DoubleReset"). The decltype operand is not evaluated, so
// the test needs no link to the double. `module` is the constructor's parameter.
#define KAVRO_DOUBLE_FUNCTION(name) Find<decltype(&name)>(module, #name)

QuorvelDouble::QuorvelDouble(HMODULE module)
    : Reset(KAVRO_DOUBLE_FUNCTION(DoubleReset)),
      SetCreateReturnsNull(KAVRO_DOUBLE_FUNCTION(DoubleSetCreateReturnsNull)),
      SetQueryReturnsNull(KAVRO_DOUBLE_FUNCTION(DoubleSetQueryReturnsNull)),
      SetIsHeldResult(KAVRO_DOUBLE_FUNCTION(DoubleSetIsHeldResult)),
      SetCreateDelayMilliseconds(KAVRO_DOUBLE_FUNCTION(DoubleSetCreateDelayMilliseconds)),
      SetLogBinding(KAVRO_DOUBLE_FUNCTION(DoubleSetLogBinding)),
      SetBoundFlags(KAVRO_DOUBLE_FUNCTION(DoubleSetBoundFlags)),
      QueueRotation(KAVRO_DOUBLE_FUNCTION(DoubleQueueRotation)),
      SetIdleCallback(KAVRO_DOUBLE_FUNCTION(DoubleSetIdleCallback)),
      SetRotationCallback(KAVRO_DOUBLE_FUNCTION(DoubleSetRotationCallback)),
      SetBindCallback(KAVRO_DOUBLE_FUNCTION(DoubleSetBindCallback)),
      Client(KAVRO_DOUBLE_FUNCTION(DoubleClient)),
      entry_(KAVRO_DOUBLE_FUNCTION(DoubleJournalEntry)),
      count_(KAVRO_DOUBLE_FUNCTION(DoubleJournalCount)),
      clear_(KAVRO_DOUBLE_FUNCTION(DoubleClearJournal)),
      createCount_(KAVRO_DOUBLE_FUNCTION(DoubleCreateCount)) {
  // Reset is null when its lookup failed, which Find has already reported.
  if (Reset != nullptr) Reset();
}

#undef KAVRO_DOUBLE_FUNCTION

std::vector<std::string> QuorvelDouble::Journal() const {
  std::vector<std::string> journal;
  // Without the count function the journal reads as empty.
  const int32_t count = count_ != nullptr ? count_() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = entry_(i);
    // A std::string cannot be built from null, so such an entry is left out.
    if (text != nullptr) journal.emplace_back(text);
  }
  return journal;
}

std::vector<std::string> QuorvelDouble::JournalEntries(const std::string& prefix) const {
  std::vector<std::string> entries;
  for (const std::string& entry : Journal()) {
    // An entry shorter than the prefix compares unequal, and an empty prefix matches every entry.
    if (entry.compare(0, prefix.size(), prefix) == 0) entries.push_back(entry);
  }
  return entries;
}

void QuorvelDouble::ClearJournal() const { clear_(); }

int32_t QuorvelDouble::CreateCount() const { return createCount_(); }

}  // namespace kavro_test

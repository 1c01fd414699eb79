// Hoardex and the test double factory module, loaded through the real loader, with the
// allocator's reports switched on for the debugger output.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "support/factory_double_first.h"

namespace kavro_test {

class AllocatorTest : public ::testing::Test, protected FactoryDoubleFirst {
 protected:
  // The double handed over, unless the test has the module locate it.
  explicit AllocatorTest(Handover handover = Handover::kHandOver)
      : FactoryDoubleFirst(KAVRO_HOARDEX_MODULE, handover) {
    factory.SetLogBinding(1, 0, 0, nullptr, INVALID_HANDLE_VALUE, 0);
  }

  // The allocator as a host gets it.
  Kavro::IHoardex* Create(uint32_t creatorId = 0) {
    return static_cast<Kavro::IHoardex*>(
        exports.CreateComponent(Kavro::kHoardexComponentId, creatorId));
  }

  // What the allocator's log helper sends for `text`, from this thread.
  static std::string ErrorText(const std::string& text);
  // A message of the allocator on this thread, printf-style.
  static std::string Line(const char* format, ...);
  // The text of a captured message without its tags and newline.
  static std::string Bare(const std::string& message);
  static std::string ForeignFreeText(const void* block);
  static std::string RecordText(uint32_t creatorId, uint32_t size, const void* block);
  // The whole leak report for these records, in the order given.
  static std::vector<std::string> LeakReport(const std::vector<std::string>& records);
};

}  // namespace kavro_test

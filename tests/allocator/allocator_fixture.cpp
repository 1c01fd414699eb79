#include "allocator_fixture.h"

#include <cstdio>

#include "module/base/debug_message.h"
#include "platform.h"

namespace kavro_test {

using Kavro::FormatAddress;
using Kavro::HexCase;

std::string AllocatorTest::ErrorText(const std::string& text) {
  return "[T" + std::to_string(static_cast<int>(GetCurrentThreadId())) + "][M3][Error]" + text +
         "\n";
}

std::string AllocatorTest::ForeignFreeText(const void* block) {
  return ErrorText(std::string("Try to free memory not alloced by me. pMemory=0x") +
                   FormatAddress(block, HexCase::kUpper).digits);
}

std::string AllocatorTest::RecordText(uint32_t creatorId, uint32_t size, const void* block) {
  char text[128];
  std::snprintf(text, sizeof text, "Creator:0x%08x Size:%u Location:0x%s", creatorId, size,
                FormatAddress(block, HexCase::kLower).digits);
  return ErrorText(text);
}

std::vector<std::string> AllocatorTest::LeakReport(const std::vector<std::string>& records) {
  const std::string separator = ErrorText(std::string(69, '='));
  std::vector<std::string> report = {
      separator, ErrorText("Detect memory leak, block count = " + std::to_string(records.size()))};
  report.insert(report.end(), records.begin(), records.end());
  report.push_back(separator);
  return report;
}

}  // namespace kavro_test

#include "support/expected_texts.h"

#include <cstdio>

#include "context/debug_message.h"

namespace kavro_test {

using Kavro::FormatAddress;
using Kavro::HexCase;

std::string MessageText(DWORD threadId, int32_t moduleId, const std::string& text) {
  const std::string message = "[T" + std::to_string(static_cast<int32_t>(threadId)) + "][M" +
                              std::to_string(moduleId) + "][Error]" + text + "\n";
  return message.substr(0, 1023);
}

std::string ForeignFreeText(const void* block) {
  return std::string("Try to free memory not alloced by me. pMemory=0x") +
         FormatAddress(block, HexCase::kUpper).digits;
}

std::string RecordText(uint32_t creatorId, uint32_t size, const void* block) {
  char text[128];
  std::snprintf(text, sizeof text, "Creator:0x%08x Size:%u Location:0x%s", creatorId, size,
                FormatAddress(block, HexCase::kLower).digits);
  return text;
}

std::vector<std::string> LeakReport(DWORD threadId, const std::vector<std::string>& records) {
  const std::string separator = MessageText(threadId, kAllocatorModuleId, std::string(69, '='));
  std::vector<std::string> report = {separator, MessageText(threadId, kAllocatorModuleId,
                                                            "Detect memory leak, block count = " +
                                                                std::to_string(records.size()))};
  report.insert(report.end(), records.begin(), records.end());
  report.push_back(separator);
  return report;
}

}  // namespace kavro_test

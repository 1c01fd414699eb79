/*
 * Builds the texts that tests compare with captured output, from the format pieces in ReportText.
 * MessageText adds the tags and the length limit; LeakReport frames record messages that the
 * caller has already built with it.
 */
#include "support/expected_texts.h"

#include <cstdio>

#include "context/debug_message.h"
#include "log/report_texts.h"

namespace kavro_test {

using Kavro::FormatAddress;
using Kavro::HexCase;
namespace report = Kavro::ReportText;

std::string MessageText(DWORD threadId, int32_t moduleId, const std::string& text) {
  // The thread id is printed as a signed number: 4294967295 would appear as -1.
  const std::string message = report::kThreadTag + std::to_string(static_cast<int32_t>(threadId)) +
                              report::kModuleTag + std::to_string(moduleId) +
                              report::kErrorLevelTag + text + "\n";
  // The cut comes after the newline is added, so a message that is too long loses its newline.
  return message.substr(0, 1023);
}

std::string ForeignFreeText(const void* block) {
  return std::string(report::kRefusedFreeText) + report::kAddressPrefix +
         FormatAddress(block, HexCase::kUpper).digits;
}

std::string RecordText(uint32_t creatorId, uint32_t size, const void* block) {
  char text[128];
  std::snprintf(text, sizeof text, report::kRecordFormat, creatorId, size,
                FormatAddress(block, HexCase::kLower).digits);
  return text;
}

std::vector<std::string> LeakReport(DWORD threadId, const std::vector<std::string>& records) {
  const std::string separator = MessageText(threadId, kAllocatorModuleId, report::kLeakSeparator);
  // Two records give five lines: separator, count, both records, separator.
  std::vector<std::string> lines = {
      separator, MessageText(threadId, kAllocatorModuleId,
                             report::kBlockCountText + std::to_string(records.size()))};
  lines.insert(lines.end(), records.begin(), records.end());
  lines.push_back(separator);
  return lines;
}

}  // namespace kavro_test

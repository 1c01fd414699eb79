#include "allocator_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "log/report_texts.h"
#include "platform.h"
#include "support/expected_texts.h"

namespace kavro_test {

std::string AllocatorTest::ErrorText(const std::string& text) {
  return MessageText(GetCurrentThreadId(), kAllocatorModuleId, text);
}

std::string AllocatorTest::Line(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return ErrorText(text);
}

std::string AllocatorTest::Bare(const std::string& message) {
  const size_t start = message.find(Kavro::ReportText::kErrorLevelTag);
  if (start == std::string::npos) return message;
  const std::string text = message.substr(start + sizeof Kavro::ReportText::kErrorLevelTag - 1);
  return text.substr(0, text.size() - 1);
}

std::string AllocatorTest::ForeignFreeText(const void* block) {
  return ErrorText(kavro_test::ForeignFreeText(block));
}

std::string AllocatorTest::RecordText(uint32_t creatorId, uint32_t size, const void* block) {
  return ErrorText(kavro_test::RecordText(creatorId, size, block));
}

std::vector<std::string> AllocatorTest::LeakReport(const std::vector<std::string>& records) {
  return kavro_test::LeakReport(GetCurrentThreadId(), records);
}

}  // namespace kavro_test

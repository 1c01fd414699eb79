#include "allocator_fixture.h"

#include "platform.h"
#include "support/expected_texts.h"

namespace kavro_test {

std::string AllocatorTest::ErrorText(const std::string& text) {
  return MessageText(GetCurrentThreadId(), kAllocatorModuleId, text);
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

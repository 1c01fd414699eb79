// The texts that the log helper and the allocator write, built as the tests expect
// them, so that each format is written down once.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform.h"

namespace kavro_test {

// The allocator's module id in its log messages.
constexpr int32_t kAllocatorModuleId = 3;

// A message as the log helper makes it of `text` on thread `threadId`:
// "[T<thread>][M<module>][Error]<text>\n", cut after 1023 characters.
std::string MessageText(DWORD threadId, int32_t moduleId, const std::string& text);

// The allocator's texts, before the log helper's tags: a refused free, and the leak
// report's line for a block.
std::string ForeignFreeText(const void* block);
std::string RecordText(uint32_t creatorId, uint32_t size, const void* block);

// The allocator's leak report as the messages of `threadId`: a separator, the block
// count, the record messages given, a separator.
std::vector<std::string> LeakReport(DWORD threadId, const std::vector<std::string>& records);

}  // namespace kavro_test

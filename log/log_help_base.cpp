/*
 * Defines the log values a module's helpers share; building the first helper caches the process
 * id.
 */
#include "log_help.h"

namespace Kavro {

// Constant-initialized, so ready before any static helper's constructor runs.
std::atomic<int32_t> TLogHelpBase::processIdCache{-1};
std::atomic<int32_t> TLogHelpBase::logLineCounter{0};
std::atomic<uint32_t> TLogHelpBase::logBytesWritten{0};

TLogHelpBase::TLogHelpBase() {
  if (processIdCache.load(std::memory_order_relaxed) == -1) {
    processIdCache.store(static_cast<int32_t>(GetCurrentProcessId()), std::memory_order_relaxed);
  }
}

}  // namespace Kavro

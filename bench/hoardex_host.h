// The bench's host side: Hoardex loaded through the real loader from beside the bench
// executable, as a host loads it, and the allocator as a host gets it.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>

#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"

namespace kavro_bench {

// The creator ID every bench block is recorded under.
constexpr uint32_t kBenchCreator = 0xBE7C0001u;

class HoardexHost {
 public:
  // The one host of the process; loads Hoardex on first use and stops the process with
  // a message when it cannot.
  static HoardexHost& Get();

  // The allocator instance (the shared one while it lives), counted: the last
  // ReleaseAllocator of a count ends it with a forced release, which writes its leak
  // report. Any thread.
  Kavro::IHoardex* AcquireAllocator();
  void ReleaseAllocator();

  // Loads the sample factory module and hands it to Hoardex, configured for file output
  // only (no debugger output) to a log file in a directory beside the executable.
  // Allocators made afterwards bind their log helper to it. Returns the log file's path,
  // or empty when the factory module could not be loaded.
  std::string EnableFileOutput();

  // True once EnableFileOutput has succeeded: from then on, new allocators write their
  // reports to the log file.
  bool FileOutputEnabled() const { return !logFile_.empty(); }

 private:
  HoardexHost();

  HMODULE module_ = nullptr;
  Kavro::CreateComponentFn createComponent_ = nullptr;
  std::string logFile_;
  std::mutex lock_;  // guards the two fields below
  Kavro::IHoardex* allocator_ = nullptr;
  int users_ = 0;
};

// The size of the file at `path` in bytes, 0 when it cannot be opened.
uint64_t FileSize(const std::string& path);

}  // namespace kavro_bench

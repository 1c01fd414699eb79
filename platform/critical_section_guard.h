// Holds a critical section for the guard's scope. A null section means no locking.
//
//   CriticalSectionGuard guard(&lock);  // entered here, left when guard goes
#pragma once

#include "platform.h"

class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CRITICAL_SECTION* section) : section_(section) {
    if (section_ != nullptr) EnterCriticalSection(section_);
  }
  ~CriticalSectionGuard() {
    if (section_ != nullptr) LeaveCriticalSection(section_);
  }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

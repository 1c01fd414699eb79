// Critical sections as objects: an owner, a borrowed one that may be absent, and the
// guard that holds either for a scope. All of them are known to clang's lock analysis.
//
//   CriticalSection lock;
//   int count KAVRO_GUARDED_BY(lock);
//   {
//     ScopedLock guard(lock);  // entered here, left when guard goes
//     ++count;
//   }
#pragma once

#include "platform.h"
#include "thread_annotations.h"

namespace Kavro {

// Owns a CRITICAL_SECTION: initialised by the constructor, deleted by the destructor.
// Recursive, as the system's critical sections are.
class KAVRO_CAPABILITY("critical section") CriticalSection {
 public:
  CriticalSection() noexcept { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() KAVRO_ACQUIRE() { EnterCriticalSection(&section_); }
  void Leave() KAVRO_RELEASE() { LeaveCriticalSection(&section_); }

  // The section itself, for a module that hands it to others to enter.
  CRITICAL_SECTION* Native() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

// A critical section owned elsewhere (another module hands it over), or none: then
// entering and leaving do nothing. As wide as the pointer it holds.
class KAVRO_CAPABILITY("critical section") BorrowedCriticalSection {
 public:
  BorrowedCriticalSection() = default;
  explicit BorrowedCriticalSection(CRITICAL_SECTION* section) : section_(section) {}

  void Enter() KAVRO_ACQUIRE() {
    if (section_ != nullptr) EnterCriticalSection(section_);
  }
  void Leave() KAVRO_RELEASE() {
    if (section_ != nullptr) LeaveCriticalSection(section_);
  }

 private:
  CRITICAL_SECTION* section_ = nullptr;
};

// Holds a lock (anything with Enter and Leave: a CriticalSection, a borrowed one, a
// SpinLock, the module lock, a whole allocation map) from its construction to the end
// of its scope.
template <typename Lock>
class KAVRO_SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(Lock& lock) KAVRO_ACQUIRE(lock) : lock_(lock) { lock_.Enter(); }
  ~ScopedLock() KAVRO_RELEASE() { lock_.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lock& lock_;
};

}  // namespace Kavro

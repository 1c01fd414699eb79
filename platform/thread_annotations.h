// Lock annotations for clang's thread-safety analysis (-Wthread-safety, and
// -Wthread-safety-beta for the lock order). Elsewhere they expand to nothing.
//
//   class KAVRO_CAPABILITY("critical section") CriticalSection { ... };
//   CriticalSection lock;
//   int count KAVRO_GUARDED_BY(lock);          // read and written only under lock
//   void Bump() KAVRO_REQUIRES(lock);          // the caller holds lock
//   CriticalSection later KAVRO_ACQUIRED_AFTER(lock);  // never taken before lock
//   return KAVRO_TS_UNCHECKED_READ(count);     // read without lock, on purpose
#pragma once

#if defined(__clang__)
#define KAVRO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KAVRO_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define KAVRO_CAPABILITY(name) KAVRO_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime.
#define KAVRO_SCOPED_CAPABILITY KAVRO_THREAD_ANNOTATION(scoped_lockable)
// Data that may be used only with the lock held.
#define KAVRO_GUARDED_BY(lock) KAVRO_THREAD_ANNOTATION(guarded_by(lock))
// A function that the caller may call only with the locks held, or only without them.
#define KAVRO_REQUIRES(...) KAVRO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KAVRO_EXCLUDES(...) KAVRO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that enters or leaves the locks (its own object, when none is named).
#define KAVRO_ACQUIRE(...) KAVRO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KAVRO_RELEASE(...) KAVRO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that returns a reference to the lock.
#define KAVRO_RETURN_CAPABILITY(lock) KAVRO_THREAD_ANNOTATION(lock_returned(lock))
// A lock that is only ever taken after the locks named, or before them.
#define KAVRO_ACQUIRED_AFTER(...) KAVRO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define KAVRO_ACQUIRED_BEFORE(...) KAVRO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
// A function whose locking the analysis cannot follow; say why where it is used.
#define KAVRO_NO_THREAD_SAFETY_ANALYSIS KAVRO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace Kavro {
// A read of guarded data without its lock, meant so: the reader relies on a rule the
// analysis cannot see (say which where it is used). Every other read stays checked.
template <typename T>
inline const T& TsUncheckedRead(const T& value) KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  return value;
}
}  // namespace Kavro
#define KAVRO_TS_UNCHECKED_READ(x) ::Kavro::TsUncheckedRead(x)

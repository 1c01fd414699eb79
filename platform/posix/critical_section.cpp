#include <cstdlib>

#include "windows_services.h"

// A failing pthread call here means a corrupted or uninitialised section; Windows
// gives no error result for these either, so the process ends.
static void Check(int result) {
  if (result != 0) std::abort();
}

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  Check(pthread_mutexattr_init(&attributes));
  Check(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE));
  Check(pthread_mutex_init(&section->mutex, &attributes));
  pthread_mutexattr_destroy(&attributes);
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  Check(pthread_mutex_lock(&section->mutex));
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  Check(pthread_mutex_unlock(&section->mutex));
}

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(&section->mutex);
}

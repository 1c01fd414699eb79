// Sleeping in the kernel on a word of memory, on Windows. WaitOnAddress would wake the
// sleeper at once, but the DLL imports only KERNEL32.dll (and the C runtime), which
// does not export it: the sleeper sleeps a clock tick and looks again.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <atomic>

// Sleeps while *word holds `value`, for about a clock tick at most (1 to 16 ms), and
// returns; it may also return at once or early. The caller looks at the word again.
inline void KavroSleepWhileEqual(std::atomic<uint32_t>* word, uint32_t value) {
  if (word->load(std::memory_order_relaxed) == value) Sleep(1);
}

// Wakes one thread sleeping on `word`: here each sleeper wakes by itself.
inline void KavroWakeOneSleeper(std::atomic<uint32_t>*) {}

// Sleeping in the kernel on a word of memory, for POSIX systems: a futex.
#pragma once

#include <stdint.h>

#include <atomic>

extern "C" {

// Sleeps while *word holds `value`, for about a millisecond at most, and returns; it
// may also return at once or early. The caller looks at the word again.
void KavroSleepWhileEqual(std::atomic<uint32_t>* word, uint32_t value);

// Wakes one thread sleeping on `word`, if there is one.
void KavroWakeOneSleeper(std::atomic<uint32_t>* word);
}

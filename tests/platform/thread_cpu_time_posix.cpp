/*
 * Reads the calling thread's processor-time clock on POSIX and joins seconds and nanoseconds.
 */
#include <time.h>

#include "thread_cpu_time.h"

namespace kavro_test {

double ThreadCpuSeconds() {
  timespec used = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

}  // namespace kavro_test

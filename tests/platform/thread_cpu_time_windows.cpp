/*
 * Adds the calling thread's kernel and user times on Windows, each converted from a FILETIME to
 * seconds.
 */
#include "platform.h"
#include "thread_cpu_time.h"

namespace kavro_test {
namespace {

double Seconds(const FILETIME& time) {  // in units of 100 ns
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                             time.dwLowDateTime) *
         1e-7;
}

}  // namespace

double ThreadCpuSeconds() {
  FILETIME creation = {}, exit = {}, kernel = {}, user = {};
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  return Seconds(kernel) + Seconds(user);
}

}  // namespace kavro_test

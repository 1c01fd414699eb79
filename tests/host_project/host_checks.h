// The host's checks: each prints its result, and the host's exit status counts them.
#pragma once

#include <stdio.h>

inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline void Expect(bool condition, const char* what) {
  printf("%s %s\n", condition ? "ok  " : "FAIL", what);
  if (!condition) ++Failures();
}

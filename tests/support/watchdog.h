// Turns a program that stops for good into a failure: its threads cannot be joined, so
// the whole test process ends with the reason, instead of hanging until ctest's timeout.
#pragma once

#include <functional>
#include <string>

namespace kavro_test {

// Waits until done() holds. When it still does not after `seconds`, writes
// "FAILED: no progress after <seconds> s: <progress()>" to stderr and ends the process
// with exit code 1.
void AwaitOrExit(const std::function<bool()>& done, int seconds,
                 const std::function<std::string()>& progress);

}  // namespace kavro_test

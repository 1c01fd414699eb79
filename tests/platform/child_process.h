// Child processes for tests that need a process of their own to end.
#pragma once

#include <string>
#include <vector>

namespace kavro_test {

// Runs `program` (module form) with `arguments` and waits for it. Returns its exit
// code, or -1 when it could not be started or did not exit normally.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace kavro_test

// hoardex-leaks as a function, so that tests run it in their own process.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace hoardex_leaks {

enum ExitStatus { kNoLeak = 0, kLeaks = 1, kBadInput = 2 };

struct ToolStreams {
  std::FILE* in;  // what "-" reads
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal;     // a progress line goes to err for inputs that take a while
  size_t outColumns = 0;  // the terminal's width when out is one; 0: it is none
};

// The reason given when the output could not be written.
extern const char kCannotWriteOutput[];

// Runs the tool with `arguments` (those after the program's name) and returns its exit
// status. With status 2 the reason is one line on err, and nothing goes to out.
int RunLeaksTool(const std::vector<std::string>& arguments, const ToolStreams& streams);

}  // namespace hoardex_leaks

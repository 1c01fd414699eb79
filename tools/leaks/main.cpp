// hoardex-leaks: reads the tracked allocator's leak reports and refused frees out of log
// files and debugger output captures, summarises them per creator, compares them with a
// baseline and answers with an exit status a CI job can act on.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "console.h"
#include "leaks_tool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  hoardex_leaks::ReadStandardInputAsBytes();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = hoardex_leaks::RunLeaksTool(
      arguments, {stdin, std::cout, std::cerr, hoardex_leaks::IsTerminal(stderr),
                  hoardex_leaks::TerminalColumns(stdout)});
  // What the C library still holds for standard output is written only at its close.
  if (std::fclose(stdout) != 0 && status != hoardex_leaks::kBadInput) {
    std::cerr << "hoardex-leaks: " << hoardex_leaks::kCannotWriteOutput << "\n";
    return hoardex_leaks::kBadInput;
  }
  return status;
}

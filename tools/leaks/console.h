// The two things the tool asks of the system it runs on, one file per system.
#pragma once

#include <cstdio>

namespace hoardex_leaks {

// True when `stream` is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// Makes standard input read bytes as they are: no line-end translation, no end of file
// at a Ctrl-Z, where the system does either.
void ReadStandardInputAsBytes();

}  // namespace hoardex_leaks

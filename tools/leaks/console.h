// What the tool asks of the system it runs on, one file per system.
#pragma once

#include <stddef.h>

#include <cstdio>
#include <string>

namespace hoardex_leaks {

// True when `stream` is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` writes to; 0 when it is no terminal, or its
// width is not known.
size_t TerminalColumns(std::FILE* stream);

// Makes standard input read bytes as they are: no line-end translation, no end of file
// at a Ctrl-Z, where the system does either.
void ReadStandardInputAsBytes();

// Opens `path` for reading bytes when it is a regular file, without waiting on what it
// names (a FIFO, a device); null otherwise, with `error` saying why, naming the file
// `shown`.
std::FILE* OpenRegularFile(const std::string& path, const std::string& shown, std::string& error);

}  // namespace hoardex_leaks

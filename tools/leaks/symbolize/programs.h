// Running another program (the symbolizer) and naming files for it, one file per system.
#pragma once

#include <string>
#include <vector>

namespace hoardex_leaks {

// Runs `command` (the program, then its arguments) with standard input read from
// `inputFile` and standard output written to `outputFile`, standard error discarded,
// and waits for it to end. False when it could not be started or did not exit with 0.
// Under Wine, a program of the machine Wine runs on (a file that is no PE) is started
// by that machine's shell, which gives it those streams, and is waited for as well.
bool RunProgram(const std::vector<std::string>& command, const std::string& inputFile,
                const std::string& outputFile);

// The file a module path of a report names on this system: the path itself on Windows;
// elsewhere a path on drive Z: (Wine's root) or rooted at '\', with '/' for '\'. Empty
// when it names nothing here.
std::string LocalPathOf(const std::string& modulePath);

// A path as `program` is given it: the path itself, except under Wine for a program of
// the machine Wine runs on: there the absolute path of that machine that Wine opens for
// it, so that the program reads the very file this one checked, whatever its current
// folder and however a case-sensitive drive spells the folders. Empty when Wine names
// none.
std::string ArgumentPathOf(const std::string& path, const std::string& program);

// A file of the temporary folder for this process, new for each call.
std::string TemporaryFile(const char* purpose);

}  // namespace hoardex_leaks

// Running another program (the symbolizer) and naming files for it, one file per system.
#pragma once

#include <string>
#include <vector>

namespace hoardex_leaks {

// Runs `command` (the program, then its arguments) with standard input read from
// `inputFile` and standard output written to `outputFile`, standard error discarded,
// and waits for it. False when it could not be started or did not exit with 0.
// `outputLines`: the lines its output has when it is done. Wine starts a program of the
// machine it runs on without a process to wait for: then the output is waited for,
// until it has that many lines, for at most a minute.
bool RunProgram(const std::vector<std::string>& command, const std::string& inputFile,
                const std::string& outputFile, size_t outputLines);

// The file a module path of a report names on this system: the path itself on Windows;
// elsewhere a path on drive Z: (Wine's root) or rooted at '\', with '/' for '\'. Empty
// when it names nothing here.
std::string LocalPathOf(const std::string& modulePath);

// A path as another program is given it: the path itself, except under Wine, where the
// symbolizer is a program of the machine Wine runs on: there a path relative to the
// current folder with '/' separators, which both kinds of program read, and none (empty)
// for a path on another drive.
std::string ArgumentPathOf(const std::string& path);

// A file of the temporary folder for this process, new for each call.
std::string TemporaryFile(const char* purpose);

}  // namespace hoardex_leaks

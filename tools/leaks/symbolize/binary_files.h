// What the symbolizer needs to know of a module's binary before it is run: whether a
// file is there, whether it is a PE (whose offsets the symbolizer takes relative to
// its image base) and the name of its separate debug file (.gnu_debuglink). Only the
// headers, the section table and the section names are read, never debug information,
// each in one read checked against the file's size: a file whose headers claim more
// than it holds is given up at once.
#pragma once

#include <string>

namespace hoardex_leaks {

bool IsRegularFile(const std::string& path);

// True when the file begins as a PE (or any MZ executable) does.
bool IsPortableExecutable(const std::string& path);

// The build the file is, in the form of the report's module table: "BuildId:<hex>" (an
// ELF's GNU build-id note, cut to 32 bytes as the module cuts it) or "PDB:<GUID><age>" (a
// PE's CodeView record); empty without one. A separate debug file keeps its binary's.
std::string IdentityOf(const std::string& path);

// The file name its .gnu_debuglink section holds, in an ELF or a PE; empty without one.
std::string DebugLinkOf(const std::string& path);

// Whether `name` names a file in a folder it is joined to, and no other place: not
// empty, no "." or "..", no separator and no drive.
bool IsPlainFileName(const std::string& name);

// The last component of a path in Windows or POSIX form.
std::string BaseNameOf(const std::string& path);

}  // namespace hoardex_leaks

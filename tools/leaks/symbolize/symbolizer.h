// Offline symbolization of the frames of the allocator's stacks, by an existing
// symbolizer: llvm-symbolizer (DWARF and PDB), or the target's addr2line, with the
// functions inlined at each address as frames of their own. Each module's binary is
// found from the path in the report's module table, then by its name in each
// --symbol-path folder, and is used only when it is the build that ran (its build-id or
// CodeView identity is the table's); its debug information is taken from a separate
// debug file of that build when one is found there (its .gnu_debuglink name, or
// <name>.debug), else from the binary, whose own .gnu_debuglink the symbolizer follows
// beside it. What cannot be found is said once, and those frames stay module+offset.
#pragma once

#include <stdint.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "provenance_lines.h"

namespace hoardex_leaks {

// A frame's place in its source, or nothing known.
struct SourcePlace {
  std::string function;  // empty when unknown
  std::string file;      // with its line: "<file>:<line>"; empty when unknown
};

class Symbolizer {
 public:
  // `program`: the symbolizer to run; empty: llvm-symbolizer, else the target's
  // addr2line. Notes go to `notes`, each once.
  Symbolizer(std::string program, std::vector<std::string> symbolPaths, std::ostream& notes);

  // The places of the return addresses at these offsets into the module: for each, its
  // frames innermost first, the functions inlined at the call and then the one they are
  // inlined into, each with its own line; none for an offset that could not be
  // symbolized.
  std::vector<std::vector<SourcePlace>> Symbolize(const ModuleEntry& module,
                                                  const std::vector<uint64_t>& offsets);

 private:
  struct Binary {
    std::string object;  // the file given to the symbolizer; empty: none found
    bool pe = false;
  };
  // The module's binary and debug file, each the build that ran when the log names it.
  Binary Locate(const ModuleEntry& module);
  // Whether the file is the build the log's module table names (when it names one); said
  // once for the module when it is not.
  bool IsBuildThatRan(const std::string& file, const ModuleEntry& module);
  // Whether `program --version` runs, asked once per program.
  bool Runs(const std::string& program);
  // The symbolizer for a binary, setting llvm_; empty, said once, when none runs.
  std::string ChooseProgram(bool pe);
  // Runs the command on these input lines.
  bool Run(const std::vector<std::string>& command, const std::vector<std::string>& input,
           std::vector<std::string>& output);
  void NoteOnce(const std::string& key, const std::string& text);

  std::string program_;
  std::vector<std::string> symbolPaths_;
  std::ostream& notes_;
  std::map<std::string, bool> noted_;
  std::map<std::string, Binary> located_;
  std::map<std::pair<std::string, uint64_t>, std::vector<SourcePlace>> known_;
  std::map<std::string, bool> runs_;
  bool llvm_ = true;  // llvm-symbolizer's arguments, else addr2line's
};

}  // namespace hoardex_leaks

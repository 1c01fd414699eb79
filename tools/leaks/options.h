// The command line of hoardex-leaks.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

#include "flame_graph.h"
#include "selection.h"

namespace hoardex_leaks {

struct Input {
  enum class Kind { kFile, kStandardInput, kRotatedSet };
  Kind kind = Kind::kFile;
  std::string name;  // the file, "-", or the rotated set's current file
};

struct Options {
  std::vector<Input> inputs;     // in the order given
  std::string namesFile;         // --names
  std::string htmlFile;          // --html
  std::string sarifFile;         // --sarif
  std::string junitFile;         // --junit
  std::string baselineFile;      // --baseline
  std::string suppressionsFile;  // --suppressions
  Selection selection;           // --process, --last-run
  size_t top = 0;                // --top: the rows of each table, the reports listed; 0: all
  std::optional<size_t> width;   // --width: the text's columns; 0: no limit
  bool failOnRefused = false;    // --fail-on-refused
  bool json = false;             // --json
  bool symbolize = true;         // --symbolize (the default), --no-symbolize
  std::string symbolizer;        // --symbolizer
  std::vector<std::string> symbolPaths;                  // --symbol-path, in the order given
  bool profile = false;                                  // --profile
  std::string foldedFile;                                // --folded
  ProfileMeasure foldedBy = ProfileMeasure::kPeakBytes;  // --folded-by
  bool help = false;                                     // --help
};

extern const char kUsage[];

// Reads the arguments after the program's name. False, with `error` saying why, when
// they are not a valid command line.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);

}  // namespace hoardex_leaks

// Profile files for the factory access's tests, written into a scratch directory, with
// place-holders for the paths that differ between runs:
//   %S  the scratch directory
//   %L  the scratch directory relative to the executable's directory
//   %E  the executable's directory
//   %B  bin/ of the build, where the test double Quorvel.dll is
#pragma once

#include <string>
#include <vector>

#include "support/files.h"

namespace kavro_test {

struct IniFile {
  std::string name;  // relative to the scratch directory
  std::string text;
};

inline std::string ParentDirectory(const std::string& path) {
  return path.substr(0, path.rfind('\\'));
}

// bin/ of the build. KAVRO_FACTORY_TEST_DEPTH tells how far below it the test
// executable lives.
inline std::string BinDirectory() {
  std::string directory = ExecutableDirectory();
  for (int i = 0; i < KAVRO_FACTORY_TEST_DEPTH; ++i) directory = ParentDirectory(directory);
  return directory;
}

inline std::string Expand(const std::string& text, const ScratchDirectory& scratch) {
  const std::string executable = ExecutableDirectory();
  std::string expanded;
  for (size_t i = 0; i < text.size(); ++i) {
    const char key = i + 1 < text.size() && text[i] == '%' ? text[i + 1] : '\0';
    if (key == 'S') {
      expanded += scratch.path();
    } else if (key == 'L') {
      expanded += scratch.path().substr(executable.size() + 1);
    } else if (key == 'E') {
      expanded += executable;
    } else if (key == 'B') {
      expanded += BinDirectory();
    } else {
      expanded += text[i];
      continue;
    }
    ++i;
  }
  return expanded;
}

inline void WriteIniFiles(ScratchDirectory& scratch, const std::vector<std::string>& directories,
                          const std::vector<IniFile>& files) {
  for (const std::string& directory : directories) scratch.MakeDirectory(directory);
  for (const IniFile& file : files) scratch.Write(file.name, Expand(file.text, scratch));
}

}  // namespace kavro_test

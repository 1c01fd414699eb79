// The lines that the log writer (log_writer.cpp) and the tests beside it write, and what
// the tests find of them in the log files afterwards.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kavro_test {

// The text of line `index` of the writer tagged `tag`.
std::string LogWriterText(const std::string& tag, int index);

// What a set of log files holds.
struct LogFilesContent {
  std::map<std::string, std::set<int>> kept;  // each tag's lines, by index
  int repeated = 0;                           // lines found a second time
  int broken = 0;                             // lines that are not one whole log line of a writer
  size_t nulBytes = 0;                        // NUL bytes anywhere
  size_t largest = 0;                         // the size of the largest file
};

// Reads each of `files` that exists.
LogFilesContent ReadLogFiles(const std::vector<std::string>& files);

}  // namespace kavro_test

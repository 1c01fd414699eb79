/*
 * Builds the text of a writer's numbered line and later looks for such lines in log files.
 * ReadLogFiles matches each line against a log prefix plus that text and files its index under its
 * tag. Text and pattern must change together, or whole lines count as broken.
 */
#include <regex>

#include "samples/log_writer.h"
#include "support/files.h"

namespace kavro_test {
namespace {

// Long enough that a line cut anywhere, or two lines run together, no longer match.
const std::string kFiller(120, 'x');

}  // namespace

std::string LogWriterText(const std::string& tag, int index) {
  return tag + " line " + std::to_string(index) + " " + kFiller + " end";
}

LogFilesContent ReadLogFiles(const std::vector<std::string>& files) {
  static const std::regex wholeLine(
      R"(\d+\t\d\d:\d\d:\d\d\t\[P\d+\]\[T\d+\]\[M3\]\[[A-Za-z]+\](\w+) line (\d+) (x+) end)");
  LogFilesContent content;
  for (const std::string& file : files) {
    const std::string text = ReadTextFile(file);
    content.largest = std::max(content.largest, text.size());
    for (const char byte : text) content.nulBytes += byte == '\0';
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      std::smatch parts;
      // A last line without a newline is broken too, and the x's must number exactly 120.
      if (end == std::string::npos || !std::regex_match(line, parts, wholeLine) ||
          parts[3].str() != kFiller) {
        ++content.broken;
        continue;
      }
      // The sets span all files, so a copy in another file also counts as repeated.
      if (!content.kept[parts[1].str()].insert(std::stoi(parts[2].str())).second) {
        ++content.repeated;
      }
    }
  }
  return content;
}

}  // namespace kavro_test

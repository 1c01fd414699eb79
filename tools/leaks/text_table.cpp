/*
 * Collects rows of cells and writes them as aligned columns; Write measures all rows before it
 * pads the first.
 */
#include "text_table.h"

#include <algorithm>

namespace hoardex_leaks {

TextTable::TextTable(std::vector<std::string> header, size_t leftColumns)
    : leftColumns_(leftColumns) {
  rows_.push_back(std::move(header));
}

void TextTable::AddRow(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

void TextTable::Write(std::ostream& out, const std::string& indent) const {
  // One width per heading: a row may be shorter than the header but not longer.
  std::vector<size_t> widths(rows_.front().size(), 0);
  for (const auto& row : rows_) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  for (const auto& row : rows_) {
    std::string line = indent;
    for (size_t column = 0; column < row.size(); ++column) {
      const std::string padding(widths[column] - row[column].size(), ' ');
      if (column > 0) line += "  ";
      line += column < leftColumns_ ? row[column] + padding : padding + row[column];
    }
    // For a line of blanks only, npos + 1 is 0 and all of it goes.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << "\n";
  }
}

}  // namespace hoardex_leaks

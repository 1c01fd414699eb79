#include "text_table.h"

#include <algorithm>

namespace hoardex_leaks {
namespace {

// Writes `count` spaces; a report of a large log has hundreds of thousands of rows, so
// no row builds a string of its own.
void WriteSpaces(std::ostream& out, size_t count) {
  static const std::string kSpaces(256, ' ');
  const auto whole = static_cast<std::streamsize>(kSpaces.size());
  for (; count > kSpaces.size(); count -= kSpaces.size()) out.write(kSpaces.data(), whole);
  out.write(kSpaces.data(), static_cast<std::streamsize>(count));
}

}  // namespace

TextTable::TextTable(std::vector<std::string> header, size_t leftColumns)
    : leftColumns_(leftColumns) {
  rows_.push_back(std::move(header));
}

void TextTable::AddRow(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

void TextTable::Write(std::ostream& out, const std::string& indent) const {
  std::vector<size_t> widths(rows_.front().size(), 0);
  for (const auto& row : rows_) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  for (const auto& row : rows_) {
    out << indent;
    // A left-aligned cell is padded only when something follows it: no line ends in blanks.
    size_t last = row.size();
    while (last > 0 && last - 1 < leftColumns_ && row[last - 1].empty()) --last;
    for (size_t column = 0; column < last; ++column) {
      const std::string& cell = row[column];
      const size_t padding = widths[column] - cell.size();
      if (column > 0) out.write("  ", 2);
      if (column < leftColumns_) {
        out << cell;
        if (column + 1 < last) WriteSpaces(out, padding);
      } else {
        WriteSpaces(out, padding);
        out << cell;
      }
    }
    out << '\n';
  }
}

}  // namespace hoardex_leaks

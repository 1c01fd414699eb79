#include "text_table.h"

#include <algorithm>
#include <sstream>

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

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  if (words.empty()) words.emplace_back();
  return words;
}

// `text` in lines of at most `width` characters, broken between words; a word wider
// than that is a line of its own.
std::vector<std::string> WrappedWords(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  for (const std::string& word : Words(text)) {
    if (!lines.empty() && lines.back().size() + 1 + word.size() <= width) {
      lines.back() += " " + word;
    } else {
      lines.push_back(word);
    }
  }
  return lines;
}

size_t LineWidth(const std::string& indent, const std::vector<size_t>& widths) {
  size_t total = indent.size();
  for (const size_t width : widths) total += width;
  return total + 2 * (widths.empty() ? 0 : widths.size() - 1);
}

}  // namespace

TextTable::TextTable(std::vector<std::string> header, size_t leftColumns)
    : leftColumns_(leftColumns) {
  rows_.push_back(std::move(header));
}

void TextTable::AddRow(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

void TextTable::WriteRow(std::ostream& out, const std::string& indent,
                         const std::vector<std::string>& row,
                         const std::vector<size_t>& widths) const {
  out << indent;
  // A cell is padded only when something follows it: no line ends in blanks.
  size_t last = row.size();
  while (last > 0 && row[last - 1].empty()) --last;
  for (size_t column = 0; column < last; ++column) {
    const std::string& cell = row[column];
    const size_t padding = widths[column] - std::min(widths[column], cell.size());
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

void TextTable::Write(std::ostream& out, const std::string& indent, size_t width) const {
  const size_t columns = rows_.front().size();
  std::vector<size_t> widths(columns, 0);
  for (const auto& row : rows_) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  if (width == 0 || LineWidth(indent, widths) <= width) {
    for (const auto& row : rows_) WriteRow(out, indent, row, widths);
    return;
  }
  // The headings in words over lines, each column as wide as its cells or its longest word.
  std::vector<size_t> cells(columns, 0);
  for (size_t r = 1; r < rows_.size(); ++r) {
    for (size_t column = 0; column < rows_[r].size(); ++column) {
      cells[column] = std::max(cells[column], rows_[r][column].size());
    }
  }
  std::vector<std::vector<std::string>> headings(columns);
  size_t headingLines = 1;
  for (size_t column = 0; column < columns; ++column) {
    size_t longestWord = 0;
    for (const std::string& word : Words(rows_.front()[column])) {
      longestWord = std::max(longestWord, word.size());
    }
    headings[column] = WrappedWords(rows_.front()[column], std::max(cells[column], longestWord));
    widths[column] = 0;
    for (const std::string& line : headings[column]) {
      widths[column] = std::max(widths[column], line.size());
    }
    widths[column] = std::max(widths[column], cells[column]);
    headingLines = std::max(headingLines, headings[column].size());
  }
  // The widest left-aligned columns, one after the other, as wide as what the others
  // leave, each at least its heading's width.
  std::vector<bool> flexible(columns, false);
  const size_t left = std::min(leftColumns_, columns);
  while (LineWidth(indent, widths) > width) {
    size_t widest = left;
    for (size_t column = 0; column < left; ++column) {
      if (!flexible[column] && (widest == left || widths[column] > widths[widest])) widest = column;
    }
    if (widest == left) break;
    flexible[widest] = true;
    const size_t others = LineWidth(indent, widths) - widths[widest];
    size_t heading = 0;
    for (const std::string& line : headings[widest]) heading = std::max(heading, line.size());
    widths[widest] = std::max(heading, width > others ? width - others : 0);
  }
  if (LineWidth(indent, widths) > width) {
    WriteLists(out, indent, width);
    return;
  }
  // The headings' lines, the last of them at the cells.
  for (size_t line = 0; line < headingLines; ++line) {
    std::vector<std::string> row(columns);
    for (size_t column = 0; column < columns; ++column) {
      const size_t before = headingLines - headings[column].size();
      if (line >= before) row[column] = headings[column][line - before];
    }
    WriteRow(out, indent, row, widths);
  }
  // A row whose cell is too wide for its flexible column ends its line with that cell;
  // its further cells go on the next line, in their columns.
  for (size_t r = 1; r < rows_.size(); ++r) {
    const std::vector<std::string>& row = rows_[r];
    size_t start = 0;
    while (start < row.size()) {
      size_t cut = start;
      while (cut < row.size() && !(flexible[cut] && row[cut].size() > widths[cut])) ++cut;
      const size_t end = std::min(cut + 1, row.size());
      std::vector<std::string> line(end);
      for (size_t column = start; column < end; ++column) line[column] = row[column];
      WriteRow(out, indent, line, widths);
      start = end;
      while (start < row.size() && row[start].empty()) ++start;
    }
  }
}

void TextTable::WriteLists(std::ostream& out, const std::string& indent, size_t width) const {
  const std::vector<std::string>& header = rows_.front();
  for (size_t r = 1; r < rows_.size(); ++r) {
    const std::vector<std::string>& row = rows_[r];
    std::string line = indent + header[0] + " " + (row.empty() ? "" : row[0]) + ":";
    bool first = true;
    for (size_t column = 1; column < row.size(); ++column) {
      if (row[column].empty()) continue;
      const std::string item = header[column] + " " + row[column];
      if (!first && line.size() + 2 + item.size() > width) {
        out << line << ",\n";
        line = indent;
        line += "  ";
        line += item;
      } else {
        line += first ? " " : ", ";
        line += item;
      }
      first = false;
    }
    out << line << '\n';
  }
}

}  // namespace hoardex_leaks

// A plain-text table: columns as wide as their widest cell, two spaces apart, the first
// `leftColumns` aligned left and the rest (numbers) right.
//
// Within a width, a table that is wider first breaks its headings into words over
// lines; then its widest left-aligned columns, one after the other, take what the others
// leave, and a row whose cell in such a column is wider ends its line with that cell,
// its further cells on the line below; and a table that still does not fit is written as
// one list per row ("Process 12: Run 1, Lines 40, ..."). No cell is ever cut.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hoardex_leaks {

class TextTable {
 public:
  TextTable(std::vector<std::string> header, size_t leftColumns);
  void AddRow(std::vector<std::string> row);
  // Writes the header and the rows, each line after `indent`, within `width` columns
  // (0: as wide as the cells make it).
  void Write(std::ostream& out, const std::string& indent, size_t width = 0) const;

 private:
  void WriteRow(std::ostream& out, const std::string& indent, const std::vector<std::string>& row,
                const std::vector<size_t>& widths) const;
  void WriteLists(std::ostream& out, const std::string& indent, size_t width) const;

  std::vector<std::vector<std::string>> rows_;  // the header first
  size_t leftColumns_;
};

}  // namespace hoardex_leaks

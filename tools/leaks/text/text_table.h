// A plain-text table: columns as wide as their widest cell, two spaces apart, the first
// `leftColumns` aligned left and the rest (numbers) right.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hoardex_leaks {

class TextTable {
 public:
  TextTable(std::vector<std::string> header, size_t leftColumns);
  void AddRow(std::vector<std::string> row);
  // Writes the header and the rows, each line after `indent`.
  void Write(std::ostream& out, const std::string& indent) const;

 private:
  std::vector<std::vector<std::string>> rows_;  // the header first
  size_t leftColumns_;
};

}  // namespace hoardex_leaks

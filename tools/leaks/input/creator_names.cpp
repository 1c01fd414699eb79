/*
 * Reads creator names from an ini file into a map and looks them up by ID. Reading goes line by
 * line and remembers whether the current section is the wanted one; an entry there is split at
 * '=', its key parsed and its value unquoted before it is stored. The first bad entry stops the
 * reading, and names stored before it stay in the map.
 */
#include "creator_names.h"

#include <stdint.h>

#include <cctype>

#include "cursor.h"

namespace hoardex_leaks {
namespace {

// Dropping '\r' lets files with Windows line ends work, as std::getline removes only the '\n'.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, hence the cast from a possibly
    // signed char.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "0x1001" (hex, of 1 to 10 digits of either case) or "4097" (decimal), within 32 bits.
bool ReadCreatorId(const std::string& key, uint32_t& id) {
  Cursor cursor(key);
  uint64_t value = 0;
  const bool read = cursor.Take("0x") || cursor.Take("0X")
                        ? cursor.TakeHex(1, 10, HexCase::kEither, value)
                        : cursor.TakeUnsigned<10>(UINT32_MAX, value);
  // The whole key must be used up, so "12ab" is refused. Ten hex digits can exceed 32 bits:
  // "0x0000001001" is accepted as 4097, but "0x100000000" is not.
  if (!read || !cursor.AtEnd() || value > UINT32_MAX) return false;
  id = static_cast<uint32_t>(value);
  return true;
}

std::string Unquote(const std::string& value) {
  // The length check keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

bool CreatorNames::Read(std::istream& in, const std::string& source, std::string& error) {
  bool inCreators = false;
  std::string raw;
  for (uint64_t number = 1; std::getline(in, raw); ++number) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // Each header decides anew, so the section may appear more than once; a header without ']'
      // ends it.
      inCreators = close != std::string::npos &&
                   EqualIgnoringCase(Trim(line.substr(1, close - 1)), "Creators");
      continue;
    }
    if (!inCreators) continue;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    const size_t equals = line.find('=');
    uint32_t id = 0;
    if (equals == std::string::npos || !ReadCreatorId(Trim(line.substr(0, equals)), id)) {
      error = where;
      error += "not a creator ID and a name: ";
      error += line;
      return false;
    }
    // Only the first '=' separates, so a name may itself contain one.
    const std::string name = Unquote(Trim(line.substr(equals + 1)));
    if (name.empty()) {
      error = where + "no name for creator " + Trim(line.substr(0, equals));
      return false;
    }
    // emplace leaves an existing entry alone, which makes the first name win, also across several
    // calls.
    names_.emplace(id, name);
  }
  // std::getline stops in the same way at the end and on a failed read; only bad() tells the
  // failure.
  if (in.bad()) {
    error = source + ": cannot be read";
    return false;
  }
  return true;
}

const std::string& CreatorNames::NameOf(uint32_t creator) const {
  // Static, so that the reference returned for an unknown creator stays valid.
  static const std::string kNone;
  const auto found = names_.find(creator);
  return found == names_.end() ? kNone : found->second;
}

}  // namespace hoardex_leaks

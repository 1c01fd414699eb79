// Names for creator IDs, read from section [Creators] of an ini file:
//
//   [Creators]
//   0x1001=Renderer
//   4098=Audio        ; decimal works too
//
// Section and key names match as in a Windows profile: the section's name ignores case,
// blanks around keys and values are dropped, a value in matching quotes loses them and
// the first entry for a creator wins. Lines starting with ';' or '#' are comments; other
// sections are ignored.
#pragma once

#include <stdint.h>

#include <istream>
#include <map>
#include <string>

namespace hoardex_leaks {

class CreatorNames {
 public:
  // Reads `in` (named `source` in messages). False, with `error` saying where and why,
  // when an entry of [Creators] has a key that is no creator ID or no name.
  bool Read(std::istream& in, const std::string& source, std::string& error);

  // The name of `creator`, or empty.
  const std::string& NameOf(uint32_t creator) const;
  // No names were read (no --names, or a file without entries).
  bool Empty() const { return names_.empty(); }

 private:
  std::map<uint32_t, std::string> names_;
};

}  // namespace hoardex_leaks

// The one way the tool takes a text apart: a cursor over it, whose every Take advances
// past what it matched or answers false. After a false, where the cursor stands is not
// said: a reader that tries another form goes back with Rewind.
//
// The reader of the log runs once per line of inputs of gigabytes, so the cursor walks
// the text with a pointer, looks at each byte once, and compares with a literal whose
// length the compiler knows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string_view>

namespace hoardex_leaks {

// The case of the hex digits a text may hold.
enum class HexCase { kLower, kUpper, kEither };

class Cursor {
 public:
  Cursor(const char* at, const char* end) : at_(at), end_(end) {}
  explicit Cursor(std::string_view text) : Cursor(text.data(), text.data() + text.size()) {}

  bool AtEnd() const { return at_ == end_; }
  bool Peek(char c) const { return at_ != end_ && *at_ == c; }
  size_t Left() const { return static_cast<size_t>(end_ - at_); }
  const char* At() const { return at_; }
  std::string_view Rest() const { return std::string_view(at_, Left()); }

  // Goes back to `at`, where an earlier Take began, or on past `count` bytes.
  void Rewind(const char* at) { at_ = at; }
  void Skip(size_t count) { at_ += count; }

  // Of a literal, whose length the compiler knows, so that the comparison is inlined.
  template <size_t N>
  bool Take(const char (&literal)[N]) {
    return TakeBytes(literal, N - 1);
  }
  bool Take(std::string_view text) { return TakeBytes(text.data(), text.size()); }

  // The `length` bytes at `bytes`.
  bool TakeBytes(const char* bytes, size_t length) {
    if (Left() < length || std::memcmp(at_, bytes, length) != 0) return false;
    at_ += length;
    return true;
  }

  // 1 to kMostDigits decimal digits whose value is at most `limit`: the one reader of
  // a decimal number.
  template <size_t kMostDigits>
  bool TakeUnsigned(uint64_t limit, uint64_t& value) {
    static_assert(kMostDigits >= 1 && kMostDigits <= 20, "a number of 64 bits at most");
    const char* const start = at_;
    uint64_t number = 0;
    while (at_ != end_ && IsDigit(*at_)) {
      if (static_cast<size_t>(at_ - start) == kMostDigits) return false;
      const uint64_t digit = static_cast<uint64_t>(*at_++ - '0');
      // Only 20 digits can pass 64 bits.
      if (kMostDigits == 20 && number > (UINT64_MAX - digit) / 10) return false;
      number = number * 10 + digit;
    }
    if (at_ == start || number > limit) return false;
    value = number;
    return true;
  }

  // Decimal digits of 32 bits (at most 10), of 64 bits (at most 20).
  bool TakeDecimal(uint32_t& value) {
    uint64_t number = 0;
    if (!TakeUnsigned<10>(UINT32_MAX, number)) return false;
    value = static_cast<uint32_t>(number);
    return true;
  }
  bool TakeDecimal64(uint64_t& value) { return TakeUnsigned<20>(UINT64_MAX, value); }

  // A %d of a 32-bit int.
  bool TakeInt32(int32_t& value) {
    const bool negative = Take("-");
    uint64_t magnitude = 0;
    if (!TakeUnsigned<10>(negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1, magnitude)) {
      return false;
    }
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                          : static_cast<int64_t>(magnitude));
    return true;
  }

  // `least` to `most` hex digits of the given case, and no further one: the one reader
  // of a hex number.
  bool TakeHex(size_t least, size_t most, HexCase hexCase, uint64_t& value) {
    const int8_t* const table = HexTableOf(hexCase);
    const size_t room = most < Left() ? most : Left();
    size_t digits = 0;
    uint64_t number = 0;
    for (int digit = 0; digits < room && (digit = HexValue(table, digits)) >= 0; ++digits) {
      number = number << 4 | static_cast<uint64_t>(digit);
    }
    if (digits < least || (digits == most && digits < Left() && HexValue(table, digits) >= 0)) {
      return false;
    }
    at_ += digits;
    value = number;
    return true;
  }

 private:
  static bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
  int HexValue(const int8_t* table, size_t at) const {
    return table[static_cast<unsigned char>(at_[at])];
  }

  // The value of each byte as a hex digit of the case, -1 for a byte that is none.
  struct HexTable {
    int8_t values[256];
    constexpr explicit HexTable(HexCase hexCase) : values() {
      for (int c = 0; c < 256; ++c) {
        const bool lower = hexCase != HexCase::kUpper && c >= 'a' && c <= 'f';
        const bool upper = hexCase != HexCase::kLower && c >= 'A' && c <= 'F';
        values[c] = c >= '0' && c <= '9' ? static_cast<int8_t>(c - '0')
                    : lower              ? static_cast<int8_t>(c - 'a' + 10)
                    : upper              ? static_cast<int8_t>(c - 'A' + 10)
                                         : int8_t{-1};
      }
    }
  };
  static const int8_t* HexTableOf(HexCase hexCase) {
    static constexpr HexTable kLower{HexCase::kLower};
    static constexpr HexTable kUpper{HexCase::kUpper};
    static constexpr HexTable kEither{HexCase::kEither};
    return hexCase == HexCase::kLower   ? kLower.values
           : hexCase == HexCase::kUpper ? kUpper.values
                                        : kEither.values;
  }

  const char* at_;
  const char* const end_;
};

// A whole text that is a decimal integer from `least` to `most`: an optional '-', then
// digits, 11 characters at most.
inline bool ReadInteger(std::string_view text, int64_t least, int64_t most, int64_t& value) {
  Cursor cursor(text);
  const bool negative = cursor.Take("-");
  uint64_t magnitude = 0;
  const bool read = negative ? cursor.TakeUnsigned<10>(UINT64_MAX, magnitude)
                             : cursor.TakeUnsigned<11>(UINT64_MAX, magnitude);
  if (!read || !cursor.AtEnd()) return false;
  const int64_t number =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (number < least || number > most) return false;
  value = number;
  return true;
}

}  // namespace hoardex_leaks

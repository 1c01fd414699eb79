#include "log_line.h"

#include <limits>

namespace hoardex_leaks {
namespace {

constexpr std::string_view kSeparator =
    "=====================================================================";
constexpr std::string_view kBlockCount = "Detect memory leak, block count = ";
constexpr std::string_view kRefusedFree = "Try to free memory not alloced by me. pMemory=";
constexpr std::string_view kAllocFailed = "Memory alloc fail!";

// A cursor over the line; every Take advances past what it matched or leaves the
// cursor where it was and answers false.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return text_.empty(); }
  bool Peek(char c) const { return !text_.empty() && text_.front() == c; }
  std::string_view Rest() const { return text_; }

  bool Take(std::string_view literal) {
    if (text_.substr(0, literal.size()) != literal) return false;
    text_.remove_prefix(literal.size());
    return true;
  }

  // `minDigits` to `maxDigits` decimal digits, at most `limit`.
  bool TakeUnsigned(uint64_t limit, size_t minDigits, size_t maxDigits, uint64_t& value) {
    size_t length = 0;
    uint64_t number = 0;
    while (length < text_.size() && IsDigit(text_[length])) {
      if (++length > maxDigits) return false;
      number = number * 10 + static_cast<uint64_t>(text_[length - 1] - '0');
    }
    if (length < minDigits || number > limit) return false;
    text_.remove_prefix(length);
    value = number;
    return true;
  }

  // A %d of a 32-bit int.
  bool TakeInt32(int32_t& value) {
    const bool negative = Take("-");
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (!TakeUnsigned(limit, 1, 10, magnitude)) return false;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                          : static_cast<int64_t>(magnitude));
    return true;
  }

  // Exactly `digits` hex digits of the given case.
  bool TakeHex(size_t digits, bool upper, uint64_t& value) {
    if (text_.size() < digits) return false;
    uint64_t number = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int digit = HexDigit(text_[i], upper);
      if (digit < 0) return false;
      number = number << 4 | static_cast<uint64_t>(digit);
    }
    text_.remove_prefix(digits);
    value = number;
    return true;
  }

  // An address, "0x" and 16 digits from a 64-bit module or 8 from a 32-bit one; `taken`
  // holds it whole.
  bool TakeAddress(bool upper, std::string_view& taken) {
    const std::string_view start = text_;
    uint64_t ignored = 0;
    if (!Take("0x")) return false;
    if (!TakeHex(16, upper, ignored) && !TakeHex(8, upper, ignored)) {
      text_ = start;
      return false;
    }
    taken = start.substr(0, start.size() - text_.size());
    return true;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexDigit(char c, bool upper) {
    if (IsDigit(c)) return c - '0';
    const char a = upper ? 'A' : 'a';
    if (c >= a && c <= a + 5) return c - a + 10;
    return -1;
  }

  std::string_view text_;
};

bool TakeTimeOfDay(Cursor& cursor) {
  uint64_t hour = 0, minute = 0, second = 0;
  return cursor.TakeUnsigned(23, 2, 2, hour) && cursor.Take(":") &&
         cursor.TakeUnsigned(59, 2, 2, minute) && cursor.Take(":") &&
         cursor.TakeUnsigned(60, 2, 2, second);
}

// Everything before the text: the file line's number and time, then the tags. A file
// line always names its process; a debugger text names it only when the capture kept it.
bool TakeTags(Cursor& cursor, LogLine& line) {
  LineOrigin& origin = line.origin;
  const bool fileLine = !cursor.Peek('[');
  if (fileLine) {
    int32_t number = 0;
    if (!cursor.TakeInt32(number) || !cursor.Take("\t") || !TakeTimeOfDay(cursor) ||
        !cursor.Take("\t")) {
      return false;
    }
    line.numbered = true;
    line.number = static_cast<uint32_t>(number);
  }
  if (cursor.Take("[P")) {
    int32_t process = 0;
    if (!cursor.TakeInt32(process) || !cursor.Take("]")) return false;
    origin.process = process;
  } else if (fileLine) {
    return false;
  }
  return cursor.Take("[T") && cursor.TakeInt32(origin.thread) && cursor.Take("][M") &&
         cursor.TakeInt32(origin.module) && cursor.Take("][Error]");
}

bool TakeSize(Cursor& cursor, uint32_t& size) {
  uint64_t value = 0;
  if (cursor.Take("-")) {
    if (!cursor.TakeUnsigned(uint64_t{1} << 31, 1, 10, value) || value == 0) return false;
    size = static_cast<uint32_t>(0 - value);
    return true;
  }
  if (!cursor.TakeUnsigned(std::numeric_limits<uint32_t>::max(), 1, 10, value)) return false;
  size = static_cast<uint32_t>(value);
  return true;
}

LineKind ReadText(Cursor& cursor, LogLine& line) {
  const std::string_view rest = cursor.Rest();
  if (rest == kSeparator) return LineKind::kSeparator;
  if (cursor.Take(kBlockCount)) {
    uint64_t count = 0;
    if (cursor.TakeUnsigned(std::numeric_limits<int32_t>::max(), 1, 10, count) && cursor.AtEnd()) {
      line.count = static_cast<uint32_t>(count);
      return LineKind::kBlockCount;
    }
    return LineKind::kOther;
  }
  if (cursor.Take("Creator:0x")) {
    uint64_t creator = 0;
    if (cursor.TakeHex(8, false, creator) && cursor.Take(" Size:") && TakeSize(cursor, line.size) &&
        cursor.Take(" Location:") && cursor.TakeAddress(false, line.address) && cursor.AtEnd()) {
      line.creator = static_cast<uint32_t>(creator);
      return LineKind::kRecord;
    }
    return LineKind::kOther;
  }
  if (cursor.Take(kRefusedFree)) {
    if (cursor.TakeAddress(true, line.address) && cursor.AtEnd()) {
      return LineKind::kRefusedFree;
    }
    return LineKind::kOther;
  }
  if (rest == kAllocFailed) return LineKind::kAllocFailed;
  return LineKind::kOther;
}

}  // namespace

LogLine ReadLogLine(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  LogLine line;
  Cursor cursor(text);
  if (!TakeTags(cursor, line)) return LogLine{};
  line.tagged = true;
  line.kind = ReadText(cursor, line);
  if (line.kind == LineKind::kOther) line.address = {};
  return line;
}

}  // namespace hoardex_leaks

#include "log_line.h"

#include <cstring>
#include <limits>
#include <utility>

#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;
static_assert(text::kFormatVersion == 4, "this reader reads version 4 of the report's texts");

// The allocator's texts, as the one statement of the format gives them.
constexpr const auto& kSeparator = text::kLeakSeparator;
constexpr const auto& kBlockCount = text::kBlockCountText;
constexpr const auto& kRefusedFree = text::kRefusedFreeText;
constexpr const auto& kAllocFailed = text::kAllocFailureText;
// The record's text in its three parts, around its numbers.
constexpr const auto& kCreator = text::kRecordCreatorText;
constexpr const auto& kSize = text::kRecordSizeText;
constexpr const auto& kLocation = text::kRecordLocationText;

// The value of each byte as a hex digit of one case, -1 for a byte that is none.
struct HexTable {
  int8_t values[256];
  constexpr explicit HexTable(char a) : values() {
    for (int c = 0; c < 256; ++c) {
      values[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                  : c >= a && c <= a + 5 ? static_cast<int8_t>(c - a + 10)
                                         : int8_t{-1};
    }
  }
};
constexpr HexTable kLowerHex{'a'};
constexpr HexTable kUpperHex{'A'};

// The reader runs once per line of inputs of gigabytes, so it walks the line with a
// pointer and looks at each byte once; every Take advances past what it matched, or
// answers false and leaves the line to be another line.
class Cursor {
 public:
  Cursor(const char* at, const char* end) : at_(at), end_(end) {}

  bool AtEnd() const { return at_ == end_; }
  bool Peek(char c) const { return at_ != end_ && *at_ == c; }
  size_t Left() const { return static_cast<size_t>(end_ - at_); }
  const char* At() const { return at_; }

  // Of a literal, whose length the compiler knows, so that the comparison is inlined.
  template <size_t N>
  bool Take(const char (&literal)[N]) {
    constexpr size_t length = N - 1;
    if (Left() < length || std::memcmp(at_, literal, length) != 0) return false;
    at_ += length;
    return true;
  }

  // The `length` bytes at `bytes`, whose length is known only as the line is read.
  bool TakeBytes(const char* bytes, size_t length) {
    if (Left() < length || std::memcmp(at_, bytes, length) != 0) return false;
    at_ += length;
    return true;
  }

  // Goes back to `at`, where an earlier Take began.
  void Rewind(const char* at) { at_ = at; }

  // 1 to 10 decimal digits, at most `limit`.
  bool TakeUnsigned(uint64_t limit, uint64_t& value) {
    const char* const start = at_;
    uint64_t number = 0;
    while (at_ != end_ && IsDigit(*at_)) {
      if (at_ - start == 10) return false;
      number = number * 10 + static_cast<uint64_t>(*at_++ - '0');
    }
    if (at_ == start || number > limit) return false;
    value = number;
    return true;
  }

  // A %d of a 32-bit int.
  bool TakeInt32(int32_t& value) {
    const bool negative = Take("-");
    uint64_t magnitude = 0;
    if (!TakeUnsigned(negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1, magnitude)) {
      return false;
    }
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                          : static_cast<int64_t>(magnitude));
    return true;
  }

  // "hh:mm:ss", as the log helper prints the local time: 00 to 23, 59 and 60.
  bool TakeTimeOfDay() {
    if (Left() < 8 || at_[2] != text::kTimeSeparator[0] || at_[5] != text::kTimeSeparator[0]) {
      return false;
    }
    const auto two = [this](size_t at, int most) {
      return IsDigit(at_[at]) && IsDigit(at_[at + 1]) &&
             (at_[at] - '0') * 10 + (at_[at + 1] - '0') <= most;
    };
    if (!two(0, 23) || !two(3, 59) || !two(6, 60)) return false;
    at_ += 8;
    return true;
  }

  // Exactly `digits` hex digits of the given case.
  bool TakeHex(size_t digits, bool upper, uint64_t& value) {
    if (Left() < digits) return false;
    uint64_t number = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int digit = HexDigit(at_[i], upper);
      if (digit < 0) return false;
      number = number << 4 | static_cast<uint64_t>(digit);
    }
    at_ += digits;
    value = number;
    return true;
  }

  // An address that ends the line: "0x" and 16 digits from a 64-bit module or 8 from a
  // 32-bit one; `taken` holds it whole.
  bool TakeAddressAtEnd(bool upper, std::string_view& taken) {
    const char* const start = at_;
    const size_t digits = Left() - 2;
    uint64_t ignored = 0;
    if (Left() < 2 || (digits != 16 && digits != 8) || !Take(text::kAddressPrefix) ||
        !TakeHex(digits, upper, ignored)) {
      at_ = start;
      return false;
    }
    taken = std::string_view(start, static_cast<size_t>(at_ - start));
    return true;
  }

 private:
  static bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
  static int HexDigit(char c, bool upper) {
    return (upper ? kUpperHex : kLowerHex).values[static_cast<unsigned char>(c)];
  }

  const char* at_;
  const char* const end_;
};

// Everything before the text: the file line's number and time, then the tags. A file
// line always names its process; a debugger text names it only when the capture kept it.
bool TakeTags(Cursor& cursor, LogLine& line) {
  LineOrigin& origin = line.origin;
  const bool fileLine = !cursor.Peek(text::kThreadTag[0]);
  if (fileLine) {
    int32_t number = 0;
    if (!cursor.TakeInt32(number) || !cursor.Take(text::kFieldSeparator) ||
        !cursor.TakeTimeOfDay() || !cursor.Take(text::kFieldSeparator)) {
      return false;
    }
    line.numbered = true;
    line.number = static_cast<uint32_t>(number);
  }
  // The same tags as the line before: its origin, without reading the numbers again. A
  // file line names its process, so tags without one do not stand for a file line's.
  const char* const tags = cursor.At();
  if (line.lastTagsLength > 0 && cursor.TakeBytes(line.lastTags, line.lastTagsLength) &&
      (!fileLine || line.lastOrigin.process)) {
    origin = line.lastOrigin;
    return true;
  }
  cursor.Rewind(tags);
  origin.process.reset();
  if (cursor.Take(text::kProcessTag)) {
    int32_t process = 0;
    if (!cursor.TakeInt32(process) || !cursor.Take(text::kTagEnd)) return false;
    origin.process = process;
  } else if (fileLine) {
    return false;
  }
  if (!cursor.Take(text::kThreadTag) || !cursor.TakeInt32(origin.thread) ||
      !cursor.Take(text::kModuleTag) || !cursor.TakeInt32(origin.module) ||
      !cursor.Take(text::kErrorLevelTag)) {
    return false;
  }
  const size_t length = static_cast<size_t>(cursor.At() - tags);
  if (length <= LogLine::kLongestTags) {
    std::memcpy(line.lastTags, tags, length);
    line.lastTagsLength = length;
    line.lastOrigin = origin;
  }
  return true;
}

bool TakeSize(Cursor& cursor, uint32_t& size) {
  uint64_t value = 0;
  if (cursor.Take("-")) {
    if (!cursor.TakeUnsigned(uint64_t{1} << 31, value) || value == 0) return false;
    size = static_cast<uint32_t>(0 - value);
    return true;
  }
  if (!cursor.TakeUnsigned(std::numeric_limits<uint32_t>::max(), value)) return false;
  size = static_cast<uint32_t>(value);
  return true;
}

// The lines of the diagnostics settings, which begin with 'N', 'S', 'F', 'B' or 'M'.
LineKind ReadProvenance(const Cursor& cursor, LogLine& line) {
  line.provenance = ReadProvenanceText(std::string_view(cursor.At(), cursor.Left()));
  return line.provenance.kind == ProvenanceKind::kNone ? LineKind::kOther : LineKind::kProvenance;
}

LineKind ReadText(Cursor& cursor, LogLine& line) {
  if (cursor.AtEnd()) return LineKind::kOther;
  switch (*cursor.At()) {
    case 'C': {
      uint64_t creator = 0;
      if (cursor.Take(kCreator) && cursor.TakeHex(8, false, creator) && cursor.Take(kSize) &&
          TakeSize(cursor, line.size) && cursor.Take(kLocation) &&
          cursor.TakeAddressAtEnd(false, line.address)) {
        line.creator = static_cast<uint32_t>(creator);
        return LineKind::kRecord;
      }
      return LineKind::kOther;
    }
    case '=':
      return cursor.Left() == sizeof kSeparator - 1 && cursor.Take(kSeparator)
                 ? LineKind::kSeparator
                 : LineKind::kOther;
    case 'D': {
      uint64_t count = 0;
      if (cursor.Take(kBlockCount) &&
          cursor.TakeUnsigned(std::numeric_limits<int32_t>::max(), count) && cursor.AtEnd()) {
        line.count = static_cast<uint32_t>(count);
        return LineKind::kBlockCount;
      }
      return LineKind::kOther;
    }
    case 'T':
      return cursor.Take(kRefusedFree) && cursor.TakeAddressAtEnd(true, line.address)
                 ? LineKind::kRefusedFree
                 : LineKind::kOther;
    case 'M':
      if (cursor.Left() == sizeof kAllocFailed - 1 && cursor.Take(kAllocFailed)) {
        return LineKind::kAllocFailed;
      }
      return ReadProvenance(cursor, line);
    case 'N':
    case 'S':
    case 'F':
    case 'B': return ReadProvenance(cursor, line);
    default: return LineKind::kOther;
  }
}

}  // namespace

void ReadLogLine(std::string_view text, LogLine& line) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  line.kind = LineKind::kOther;
  line.numbered = false;
  Cursor cursor(text.data(), text.data() + text.size());
  line.tagged = TakeTags(cursor, line);
  if (!line.tagged) return;
  const std::string_view rest(cursor.At(), cursor.Left());
  line.kind = ReadText(cursor, line);
  if (line.kind != LineKind::kOther) return;
  // The integrity and live view lines begin with the letters of the others.
  LiveViewText liveView = ReadLiveViewText(rest);
  if (liveView.kind == LiveViewKind::kNone) return;
  line.liveView = std::move(liveView);
  line.kind = LineKind::kLiveView;
}

LogLine ReadLogLine(std::string_view text) {
  LogLine line;
  ReadLogLine(text, line);
  if (!line.tagged) return LogLine{};
  if (line.kind == LineKind::kOther) line.address = {};
  return line;
}

}  // namespace hoardex_leaks

#include "log_line.h"

#include <limits>
#include <utility>

#include "cursor.h"
#include "line_pieces.h"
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
// The record's text in its three parts, around its numbers (the first is TakeCreator's).
constexpr const auto& kSize = text::kRecordSizeText;
constexpr const auto& kLocation = text::kRecordLocationText;

// "hh:mm:ss", as the log helper prints the local time: 00 to 23, 59 and 60. A picture of
// fixed width, checked in place against one bound: every file line has one, and taken
// a field at a time by the cursor's number reader it costs the whole reading 4% more.
bool TakeTimeOfDay(Cursor& cursor) {
  const char* const at = cursor.At();
  if (cursor.Left() < 8 || at[2] != text::kTimeSeparator[0] || at[5] != text::kTimeSeparator[0]) {
    return false;
  }
  const auto two = [at](size_t first, int most) {
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    return digit(at[first]) && digit(at[first + 1]) &&
           (at[first] - '0') * 10 + (at[first + 1] - '0') <= most;
  };
  if (!two(0, 23) || !two(3, 59) || !two(6, 60)) return false;
  cursor.Skip(8);
  return true;
}

// An address that ends the line: "0x" and 16 digits from a 64-bit module or 8 from a
// 32-bit one; `taken` holds it whole. Of one case each, so that each reading is inlined.
template <HexCase kCase>
bool TakeAddressAtEnd(Cursor& cursor, std::string_view& taken) {
  const char* const start = cursor.At();
  const size_t digits = cursor.Left() - 2;
  uint64_t ignored = 0;
  if (cursor.Left() < 2 || (digits != 16 && digits != 8) || !cursor.Take(text::kAddressPrefix) ||
      !cursor.TakeHex(digits, digits, kCase, ignored)) {
    cursor.Rewind(start);
    return false;
  }
  taken = std::string_view(start, static_cast<size_t>(cursor.At() - start));
  return true;
}

// Everything before the text: the file line's number and time, then the tags. A file
// line always names its process; a debugger text names it only when the capture kept it.
bool TakeTags(Cursor& cursor, LogLine& line) {
  LineOrigin& origin = line.origin;
  const bool fileLine = !cursor.Peek(text::kThreadTag[0]);
  if (fileLine) {
    int32_t number = 0;
    if (!cursor.TakeInt32(number) || !cursor.Take(text::kFieldSeparator) ||
        !TakeTimeOfDay(cursor) || !cursor.Take(text::kFieldSeparator)) {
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
    if (!cursor.TakeUnsigned<10>(uint64_t{1} << 31, value) || value == 0) return false;
    size = static_cast<uint32_t>(0 - value);
    return true;
  }
  return cursor.TakeDecimal(size);
}

// The lines of the diagnostics settings, which begin with 'N', 'S', 'F', 'B' or 'M'.
LineKind ReadProvenance(const Cursor& cursor, LogLine& line) {
  line.provenance = ReadProvenanceText(cursor.Rest());
  return line.provenance.kind == ProvenanceKind::kNone ? LineKind::kOther : LineKind::kProvenance;
}

LineKind ReadText(Cursor& cursor, LogLine& line) {
  if (cursor.AtEnd()) return LineKind::kOther;
  switch (*cursor.At()) {
    case 'C':
      return TakeCreator(cursor, line.creator) && cursor.Take(kSize) &&
                     TakeSize(cursor, line.size) && cursor.Take(kLocation) &&
                     TakeAddressAtEnd<HexCase::kLower>(cursor, line.address)
                 ? LineKind::kRecord
                 : LineKind::kOther;
    case '=':
      return cursor.Left() == sizeof kSeparator - 1 && cursor.Take(kSeparator)
                 ? LineKind::kSeparator
                 : LineKind::kOther;
    case 'D': {
      uint64_t count = 0;
      if (cursor.Take(kBlockCount) &&
          cursor.TakeUnsigned<10>(std::numeric_limits<int32_t>::max(), count) && cursor.AtEnd()) {
        line.count = static_cast<uint32_t>(count);
        return LineKind::kBlockCount;
      }
      return LineKind::kOther;
    }
    case 'T':
      return cursor.Take(kRefusedFree) && TakeAddressAtEnd<HexCase::kUpper>(cursor, line.address)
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
  Cursor cursor(text);
  line.tagged = TakeTags(cursor, line);
  if (!line.tagged) return;
  const std::string_view rest = cursor.Rest();
  line.kind = ReadText(cursor, line);
  if (line.kind != LineKind::kOther) return;
  // The integrity and live view lines begin with the letters of the others.
  LiveViewText liveView = ReadLiveViewText(rest);
  if (liveView.kind != LiveViewKind::kNone) {
    line.liveView = std::move(liveView);
    line.kind = LineKind::kLiveView;
    return;
  }
  ProfileText profile = ReadProfileText(rest);
  if (profile.kind == ProfileKind::kNone) return;
  line.profile = std::move(profile);
  line.kind = LineKind::kProfile;
}

LogLine ReadLogLine(std::string_view text) {
  LogLine line;
  ReadLogLine(text, line);
  if (!line.tagged) return LogLine{};
  if (line.kind == LineKind::kOther) line.address = {};
  return line;
}

}  // namespace hoardex_leaks

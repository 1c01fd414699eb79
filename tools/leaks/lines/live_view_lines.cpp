/*
 * Recognizes a line by its opening text, then takes its fields from left to right with one cursor
 * that the helpers share and move forward. A line counts only if its whole form matches up to the
 * end; otherwise the caller gets an empty result of kind kNone. Helpers may leave fields half
 * filled when they fail, which is harmless because Read then drops the object.
 */
#include "live_view_lines.h"

#include "cursor.h"
#include "line_pieces.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

// A word of letters, up to the next blank or the end.
bool TakeWord(Cursor& rest, std::string& out) {
  // Stops at the first character that is not an ASCII letter: "abc1" yields "abc" and leaves "1"
  // for the next step to refuse. Without a letter it fails and leaves both the cursor and out as
  // they were.
  const std::string_view tail = rest.Rest();
  size_t length = 0;
  while (length < tail.size() && ((tail[length] >= 'a' && tail[length] <= 'z') ||
                                  (tail[length] >= 'A' && tail[length] <= 'Z'))) {
    ++length;
  }
  if (length == 0) return false;
  out = std::string(tail.substr(0, length));
  rest.Skip(length);
  return true;
}

// "Creator:0x<8 hex> Size:<n> Location:0x<hex>".
bool TakeBlock(Cursor& rest, LiveViewText& line) {
  if (!TakeCreator(rest, line.creator) || !rest.Take(text::kRecordSizeText) ||
      !rest.TakeDecimal(line.size) || !rest.Take(text::kRecordLocationText)) {
    return false;
  }
  // The number is read just to check its form. The address is kept as spelled, so "0x00ab" keeps
  // its leading zeros.
  const char* const start = rest.At();
  uint64_t ignored = 0;
  if (!TakeHexNumber(rest, ignored)) return false;
  line.address = std::string(start, static_cast<size_t>(rest.At() - start));
  return true;
}

bool TakeChangedAndFound(Cursor& rest, LiveViewText& line) {
  return rest.Take(text::kChangedText) && rest.TakeDecimal(line.changed) &&
         rest.Take(text::kFoundText) && TakeWord(rest, line.found) && rest.AtEnd();
}

bool TakeStatisticsRow(Cursor& rest, StatisticsRow& row) {
  if (!TakeCreator(rest, row.creator)) return false;
  if (!rest.Take(text::kStatBlocksText) || !rest.TakeDecimal64(row.blocks) ||
      !rest.Take(text::kStatBytesText) || !rest.TakeDecimal64(row.bytes)) {
    return false;
  }
  // A row may end after its bytes. Anything further commits it to the long form, where all four
  // totals must follow in this order and end the line.
  if (rest.AtEnd()) return true;
  row.full = true;
  return rest.Take(text::kStatPeakText) && rest.TakeDecimal64(row.peakBytes) &&
         rest.Take(text::kStatAllocationsText) && rest.TakeDecimal64(row.allocations) &&
         rest.Take(text::kStatAllocatedText) && rest.TakeDecimal64(row.allocatedBytes) &&
         rest.Take(text::kStatRefusedText) && rest.TakeDecimal64(row.refusedFrees) && rest.AtEnd();
}

// The first opening text that matches decides the branch, and no other is tried if its fields then
// fail. The kind is set before the fields are checked, so a failed branch must not return line.
LiveViewText Read(Cursor& rest) {
  LiveViewText line;
  if (rest.Take(text::kDamagedGuardText)) {
    line.kind = LiveViewKind::kDamagedGuard;
    if (TakeBlock(rest, line) && rest.Take(text::kSideText) && TakeWord(rest, line.side) &&
        TakeChangedAndFound(rest, line)) {
      return line;
    }
  } else if (rest.Take(text::kWrittenAfterFreeText)) {
    line.kind = LiveViewKind::kWrittenAfterFree;
    if (TakeBlock(rest, line) && TakeChangedAndFound(rest, line)) return line;
  } else if (rest.Take(text::kFreedBeforeText)) {
    line.kind = LiveViewKind::kFreedBefore;
    if (TakeBlock(rest, line) && rest.AtEnd()) return line;
  } else if (rest.Take(text::kCheckpointText)) {
    line.kind = LiveViewKind::kCheckpointCount;
    if (rest.TakeDecimal(line.mark) && rest.Take(text::kCheckpointCountText) &&
        rest.TakeDecimal(line.count) && rest.AtEnd()) {
      return line;
    }
  } else if (rest.Take(text::kStatisticsText)) {
    line.kind = LiveViewKind::kStatisticsCount;
    if (rest.TakeDecimal(line.count) && rest.AtEnd()) return line;
  } else if (rest.Take(text::kStatisticsLineText)) {
    line.kind = LiveViewKind::kStatisticsRow;
    if (TakeStatisticsRow(rest, line.row)) return line;
  } else if (rest.Take(text::kUnknownRefusedText)) {
    line.kind = LiveViewKind::kUnknownRefused;
    if (rest.TakeDecimal64(line.unknownRefused) && rest.AtEnd()) return line;
  }
  // A fresh object, not line, which may already carry a kind and some fields of a malformed text.
  return LiveViewText{};
}

}  // namespace

// Expects the text without tags or line end, as a trailing character makes the end checks fail.
// The result owns its strings and may outlive the text.
LiveViewText ReadLiveViewText(std::string_view whole) {
  Cursor rest(whole);
  return Read(rest);
}

}  // namespace hoardex_leaks

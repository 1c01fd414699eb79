#include "live_view_lines.h"

#include "line_pieces.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

// A word of letters, up to the next blank or the end.
bool TakeWord(std::string_view& rest, std::string& out) {
  size_t length = 0;
  while (length < rest.size() && ((rest[length] >= 'a' && rest[length] <= 'z') ||
                                  (rest[length] >= 'A' && rest[length] <= 'Z'))) {
    ++length;
  }
  if (length == 0) return false;
  out = std::string(rest.substr(0, length));
  rest.remove_prefix(length);
  return true;
}

// "Creator:0x" and exactly 8 lower-case hex digits.
bool TakeCreator(std::string_view& rest, uint32_t& out) {
  if (!Take(rest, text::kRecordCreatorText) || rest.size() < 8) return false;
  uint32_t id = 0;
  for (size_t i = 0; i < 8; ++i) {
    const int digit = LowerHexDigit(rest[i]);
    if (digit < 0) return false;
    id = id << 4 | static_cast<uint32_t>(digit);
  }
  rest.remove_prefix(8);
  out = id;
  return true;
}

// "Creator:0x<8 hex> Size:<n> Location:0x<hex>".
bool TakeBlock(std::string_view& rest, LiveViewText& line) {
  if (!TakeCreator(rest, line.creator) || !Take(rest, text::kRecordSizeText) ||
      !TakeDecimal(rest, line.size) || !Take(rest, text::kRecordLocationText)) {
    return false;
  }
  const std::string_view start = rest;
  uint64_t ignored = 0;
  if (!TakeHex(rest, ignored)) return false;
  line.address = std::string(start.substr(0, start.size() - rest.size()));
  return true;
}

bool TakeChangedAndFound(std::string_view& rest, LiveViewText& line) {
  return Take(rest, text::kChangedText) && TakeDecimal(rest, line.changed) &&
         Take(rest, text::kFoundText) && TakeWord(rest, line.found) && rest.empty();
}

bool TakeStatisticsRow(std::string_view& rest, StatisticsRow& row) {
  if (!TakeCreator(rest, row.creator)) return false;
  if (!Take(rest, text::kStatBlocksText) || !TakeDecimal64(rest, row.blocks) ||
      !Take(rest, text::kStatBytesText) || !TakeDecimal64(rest, row.bytes)) {
    return false;
  }
  if (rest.empty()) return true;
  row.full = true;
  return Take(rest, text::kStatPeakText) && TakeDecimal64(rest, row.peakBytes) &&
         Take(rest, text::kStatAllocationsText) && TakeDecimal64(rest, row.allocations) &&
         Take(rest, text::kStatAllocatedText) && TakeDecimal64(rest, row.allocatedBytes) &&
         Take(rest, text::kStatRefusedText) && TakeDecimal64(rest, row.refusedFrees) &&
         rest.empty();
}

LiveViewText Read(std::string_view rest) {
  LiveViewText line;
  if (Take(rest, text::kDamagedGuardText)) {
    line.kind = LiveViewKind::kDamagedGuard;
    if (TakeBlock(rest, line) && Take(rest, text::kSideText) && TakeWord(rest, line.side) &&
        TakeChangedAndFound(rest, line)) {
      return line;
    }
  } else if (Take(rest, text::kWrittenAfterFreeText)) {
    line.kind = LiveViewKind::kWrittenAfterFree;
    if (TakeBlock(rest, line) && TakeChangedAndFound(rest, line)) return line;
  } else if (Take(rest, text::kFreedBeforeText)) {
    line.kind = LiveViewKind::kFreedBefore;
    if (TakeBlock(rest, line) && rest.empty()) return line;
  } else if (Take(rest, text::kCheckpointText)) {
    line.kind = LiveViewKind::kCheckpointCount;
    if (TakeDecimal(rest, line.mark) && Take(rest, text::kCheckpointCountText) &&
        TakeDecimal(rest, line.count) && rest.empty()) {
      return line;
    }
  } else if (Take(rest, text::kStatisticsText)) {
    line.kind = LiveViewKind::kStatisticsCount;
    if (TakeDecimal(rest, line.count) && rest.empty()) return line;
  } else if (Take(rest, text::kStatisticsLineText)) {
    line.kind = LiveViewKind::kStatisticsRow;
    if (TakeStatisticsRow(rest, line.row)) return line;
  } else if (Take(rest, text::kUnknownRefusedText)) {
    line.kind = LiveViewKind::kUnknownRefused;
    if (TakeDecimal64(rest, line.unknownRefused) && rest.empty()) return line;
  }
  return LiveViewText{};
}

}  // namespace

LiveViewText ReadLiveViewText(std::string_view text) { return Read(text); }

}  // namespace hoardex_leaks

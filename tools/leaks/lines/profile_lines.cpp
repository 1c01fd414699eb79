#include "profile_lines.h"

#include "line_pieces.h"
#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

// The profile's and the reachability's words, as the allocator writes them.
constexpr char kHeading[] = "Heap profile, stack count = ";
constexpr char kTotals[] = "Profile At:";
constexpr char kPeak[] = "Profile peak";
constexpr char kStack[] = "Profile Stack:";
constexpr char kOther[] = "Profile other Stacks:";
constexpr char kSeries[] = "Series ";
constexpr char kPoint[] = "Point";
constexpr char kSample[] = " Sample:";
constexpr char kCounts[] = " Counts:";
constexpr char kCalls[] = " Calls:";
constexpr char kMs[] = " Ms:";
constexpr char kBlocks[] = " Blocks:";
constexpr char kBytes[] = " Bytes:";
constexpr char kAllocations[] = " Allocations:";
constexpr char kAllocated[] = " Allocated:";
constexpr char kTemporary[] = " Temporary:";
constexpr char kPeakField[] = " Peak:";
constexpr char kPoints[] = " Points:";
constexpr char kInterval[] = " Interval:";
constexpr char kLeakDirect[] = "Leak:direct";
constexpr char kLeakIndirect[] = "Leak:indirect";
constexpr char kHolds[] = " Holds:";
constexpr char kRoot[] = " Root:";
constexpr char kDirectLeak[] = "Direct leak ";
constexpr char kLeaksDirect[] = "Leaks Direct:";
constexpr char kDirectBytes[] = " DirectBytes:";
constexpr char kIndirect[] = " Indirect:";
constexpr char kIndirectBytes[] = " IndirectBytes:";
constexpr char kNotToldApart[] = "Leaks not told apart: no memory";

ProfileText None() { return ProfileText{}; }

// "0x" and exactly 8 lower-case hex digits.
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

// "0x<hex>" as the line shows it.
bool TakeAddress(std::string_view& rest, std::string& out) {
  const std::string_view start = rest;
  uint64_t ignored = 0;
  if (!TakeHex(rest, ignored)) return false;
  out = std::string(start.substr(0, start.size() - rest.size()));
  return true;
}

bool TakeField(std::string_view& rest, std::string_view name, uint64_t& out) {
  return Take(rest, name) && TakeDecimal64(rest, out);
}

// " Calls:<c> Ms:<t> Blocks:<b> Bytes:<B>".
bool TakePoint(std::string_view& rest, ProfilePoint& point) {
  return TakeField(rest, kCalls, point.calls) && TakeField(rest, kMs, point.ms) &&
         TakeField(rest, kBlocks, point.blocks) && TakeField(rest, kBytes, point.bytes);
}

// " Allocations:<a> Allocated:<A> Blocks:<b> Bytes:<B> Peak:<p> Temporary:<t>" to the end.
bool TakeFigures(std::string_view& rest, StackFigures& figures) {
  return TakeField(rest, kAllocations, figures.allocations) &&
         TakeField(rest, kAllocated, figures.allocated) &&
         TakeField(rest, kBlocks, figures.blocks) && TakeField(rest, kBytes, figures.bytes) &&
         TakeField(rest, kPeakField, figures.peak) &&
         TakeField(rest, kTemporary, figures.temporary) && rest.empty();
}

bool TakeMoment(std::string_view& rest, ProfileMoment& at) {
  if (Take(rest, "Final")) {
    at = ProfileMoment::kFinal;
  } else if (Take(rest, "Statistics")) {
    at = ProfileMoment::kStatistics;
  } else if (Take(rest, "Mark")) {
    at = ProfileMoment::kMark;
  } else {
    return false;
  }
  return true;
}

ProfileText ReadTotals(std::string_view rest) {
  ProfileText line;
  line.kind = ProfileKind::kTotals;
  ProfileTotals& totals = line.totals;
  if (!TakeMoment(rest, totals.at) || !Take(rest, kSample) || !TakeDecimal(rest, totals.sample) ||
      totals.sample == 0 || !Take(rest, kCounts)) {
    return None();
  }
  if (Take(rest, "estimate")) {
    totals.estimate = true;
  } else if (!Take(rest, "exact")) {
    return None();
  }
  if (!TakePoint(rest, totals.now) || !TakeField(rest, kAllocations, totals.allocations) ||
      !TakeField(rest, kAllocated, totals.allocated) ||
      !TakeField(rest, kTemporary, totals.temporary) || !TakeField(rest, kPeakField, totals.peak) ||
      !rest.empty()) {
    return None();
  }
  return line;
}

ProfileText ReadProfile(std::string_view rest) {
  ProfileText line;
  if (Take(rest, kTotals)) return ReadTotals(rest);
  if (Take(rest, kPeak)) {
    line.kind = ProfileKind::kPeak;
    return TakePoint(rest, line.point) && rest.empty() ? line : None();
  }
  if (Take(rest, kStack)) {
    line.kind = ProfileKind::kStack;
    return TakeDecimal(rest, line.stack) && line.stack != 0 && TakeFigures(rest, line.figures)
               ? line
               : None();
  }
  if (Take(rest, kOther)) {
    line.kind = ProfileKind::kOther;
    return TakeDecimal(rest, line.count) && TakeFigures(rest, line.figures) ? line : None();
  }
  return None();
}

ProfileText ReadLeaks(std::string_view rest) {
  ProfileText line;
  if (Take(rest, kLeakDirect)) {
    line.kind = ProfileKind::kLeakDirect;
    return TakeField(rest, kHolds, line.holds) && TakeField(rest, kBytes, line.heldBytes) &&
                   rest.empty()
               ? line
               : None();
  }
  if (Take(rest, kLeakIndirect)) {
    line.kind = ProfileKind::kLeakIndirect;
    return Take(rest, kRoot) && TakeAddress(rest, line.address) && rest.empty() ? line : None();
  }
  if (Take(rest, kLeaksDirect)) {
    line.kind = ProfileKind::kLeaksSummary;
    return TakeDecimal64(rest, line.direct) && TakeField(rest, kDirectBytes, line.directBytes) &&
                   TakeField(rest, kIndirect, line.indirect) &&
                   TakeField(rest, kIndirectBytes, line.indirectBytes) && rest.empty()
               ? line
               : None();
  }
  if (rest == kNotToldApart) {
    line.kind = ProfileKind::kLeaksNotToldApart;
    return line;
  }
  return None();
}

}  // namespace

void StackFigures::Add(const StackFigures& other) {
  allocations += other.allocations;
  allocated += other.allocated;
  blocks += other.blocks;
  bytes += other.bytes;
  peak += other.peak;
  temporary += other.temporary;
}

ProfileText ReadProfileText(std::string_view rest) {
  ProfileText line;
  if (rest.empty()) return line;
  switch (rest.front()) {
    case 'H':
      line.kind = ProfileKind::kHeading;
      return Take(rest, kHeading) && TakeDecimal(rest, line.count) && rest.empty() ? line : None();
    case 'P':
      if (Take(rest, kPoint)) {
        line.kind = ProfileKind::kPoint;
        return TakePoint(rest, line.point) && rest.empty() ? line : None();
      }
      return ReadProfile(rest);
    case 'S':
      line.kind = ProfileKind::kSeries;
      return Take(rest, kSeries) && TakeCreator(rest, line.creator) && Take(rest, kPoints) &&
                     TakeDecimal(rest, line.points) && TakeField(rest, kInterval, line.interval) &&
                     TakeField(rest, kBlocks, line.point.blocks) &&
                     TakeField(rest, kBytes, line.point.bytes) && rest.empty()
                 ? line
                 : None();
    case 'L': return ReadLeaks(rest);
    case 'D':
      line.kind = ProfileKind::kDirectLeak;
      return Take(rest, kDirectLeak) && TakeCreator(rest, line.creator) &&
                     Take(rest, text::kRecordSizeText) && TakeDecimal(rest, line.size) &&
                     Take(rest, text::kRecordLocationText) && TakeAddress(rest, line.address) &&
                     TakeField(rest, kHolds, line.holds) &&
                     TakeField(rest, kBytes, line.heldBytes) && rest.empty()
                 ? line
                 : None();
    default: return line;
  }
}

}  // namespace hoardex_leaks

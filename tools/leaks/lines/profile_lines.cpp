/*
 * Turns the text of one log line into a ProfileText by taking the expected words and numbers in
 * order. ReadProfileText chooses by the first letter, leaving 'L' to ReadLeaks and what starts
 * with 'P' but not "Point" to ReadProfile, which passes totals on to ReadTotals. They share one
 * Cursor, so each reader goes on where the one before it stopped. A kind other than kNone is given
 * only when the whole text matched. Nothing is kept between calls.
 */
#include "profile_lines.h"

#include "cursor.h"
#include "line_pieces.h"
#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

// The profile's and the reachability's words, as the allocator writes them.
constexpr char kHeading[] = "Heap profile, stack count = ";
constexpr char kTotals[] = "Profile At:";
// No trailing space here or in kPoint: the field that follows, " Calls:", brings its own. A space
// added here would make these lines fail to match.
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

// The readers set the kind before the numbers are read, so a failed line is half filled. Answering
// with a fresh value gives kNone and drops those parts.
ProfileText None() { return ProfileText{}; }

// "0x<hex>" as the line shows it.
bool TakeAddress(Cursor& rest, std::string& out) {
  // The value is read only to check the digits and move the cursor. What is kept is a copy of the
  // characters passed over, so "0x0012ab00" keeps its leading zeros and does not depend on the
  // caller's line.
  const char* const start = rest.At();
  uint64_t ignored = 0;
  if (!TakeHexNumber(rest, ignored)) return false;
  out = std::string(start, static_cast<size_t>(rest.At() - start));
  return true;
}

template <size_t N>
bool TakeField(Cursor& rest, const char (&name)[N], uint64_t& out) {
  // The names begin with a space, which separates the fields: " Blocks:3 Bytes:96" is two calls,
  // giving 3 and 96.
  return rest.Take(name) && rest.TakeDecimal64(out);
}

// " Calls:<c> Ms:<t> Blocks:<b> Bytes:<B>".
bool TakePoint(Cursor& rest, ProfilePoint& point) {
  return TakeField(rest, kCalls, point.calls) && TakeField(rest, kMs, point.ms) &&
         TakeField(rest, kBlocks, point.blocks) && TakeField(rest, kBytes, point.bytes);
}

// " Allocations:<a> Allocated:<A> Blocks:<b> Bytes:<B> Peak:<p> Temporary:<t>" to the end.
bool TakeFigures(Cursor& rest, StackFigures& figures) {
  // The order of the calls is the order in the line, and differs from the totals line, where
  // Temporary comes before Peak. The check for the end is made here, so callers need none.
  return TakeField(rest, kAllocations, figures.allocations) &&
         TakeField(rest, kAllocated, figures.allocated) &&
         TakeField(rest, kBlocks, figures.blocks) && TakeField(rest, kBytes, figures.bytes) &&
         TakeField(rest, kPeakField, figures.peak) &&
         TakeField(rest, kTemporary, figures.temporary) && rest.AtEnd();
}

bool TakeMoment(Cursor& rest, ProfileMoment& at) {
  if (rest.Take("Final")) {
    at = ProfileMoment::kFinal;
  } else if (rest.Take("Statistics")) {
    at = ProfileMoment::kStatistics;
  } else if (rest.Take("Mark")) {
    at = ProfileMoment::kMark;
  } else {
    return false;
  }
  return true;
}

ProfileText ReadTotals(Cursor& rest) {
  ProfileText line;
  line.kind = ProfileKind::kTotals;
  ProfileTotals& totals = line.totals;
  // A sample of 0 is refused, since estimated figures are the sampled ones times this number.
  if (!TakeMoment(rest, totals.at) || !rest.Take(kSample) || !rest.TakeDecimal(totals.sample) ||
      totals.sample == 0 || !rest.Take(kCounts)) {
    return None();
  }
  // The flag starts false, so "exact" needs only to be taken; a third word rejects the line.
  if (rest.Take("estimate")) {
    totals.estimate = true;
  } else if (!rest.Take("exact")) {
    return None();
  }
  if (!TakePoint(rest, totals.now) || !TakeField(rest, kAllocations, totals.allocations) ||
      !TakeField(rest, kAllocated, totals.allocated) ||
      !TakeField(rest, kTemporary, totals.temporary) || !TakeField(rest, kPeakField, totals.peak) ||
      !rest.AtEnd()) {
    return None();
  }
  return line;
}

ProfileText ReadProfile(Cursor& rest) {
  ProfileText line;
  if (rest.Take(kTotals)) return ReadTotals(rest);
  if (rest.Take(kPeak)) {
    line.kind = ProfileKind::kPeak;
    return TakePoint(rest, line.point) && rest.AtEnd() ? line : None();
  }
  if (rest.Take(kStack)) {
    line.kind = ProfileKind::kStack;
    // A stack id of 0 rejects the line, whereas the count of stacks left out, below, may be 0.
    return rest.TakeDecimal(line.stack) && line.stack != 0 && TakeFigures(rest, line.figures)
               ? line
               : None();
  }
  if (rest.Take(kOther)) {
    line.kind = ProfileKind::kOther;
    return rest.TakeDecimal(line.count) && TakeFigures(rest, line.figures) ? line : None();
  }
  return None();
}

ProfileText ReadLeaks(Cursor& rest) {
  ProfileText line;
  if (rest.Take(kLeakDirect)) {
    line.kind = ProfileKind::kLeakDirect;
    return TakeField(rest, kHolds, line.holds) && TakeField(rest, kBytes, line.heldBytes) &&
                   rest.AtEnd()
               ? line
               : None();
  }
  if (rest.Take(kLeakIndirect)) {
    line.kind = ProfileKind::kLeakIndirect;
    return rest.Take(kRoot) && TakeAddress(rest, line.address) && rest.AtEnd() ? line : None();
  }
  if (rest.Take(kLeaksDirect)) {
    line.kind = ProfileKind::kLeaksSummary;
    return rest.TakeDecimal64(line.direct) && TakeField(rest, kDirectBytes, line.directBytes) &&
                   TakeField(rest, kIndirect, line.indirect) &&
                   TakeField(rest, kIndirectBytes, line.indirectBytes) && rest.AtEnd()
               ? line
               : None();
  }
  // The comparison covers all that is left, so no separate check for the end is needed. It relies
  // on the failed attempts above not having moved the cursor.
  if (rest.Rest() == kNotToldApart) {
    line.kind = ProfileKind::kLeaksNotToldApart;
    return line;
  }
  return None();
}

}  // namespace

// Peaks may be summed because each is the bytes live at the same peak snapshot, not a stack's own
// highest. The sums are unsigned and wrap on overflow.
void StackFigures::Add(const StackFigures& other) {
  allocations += other.allocations;
  allocated += other.allocated;
  blocks += other.blocks;
  bytes += other.bytes;
  peak += other.peak;
  temporary += other.temporary;
}

ProfileText ReadProfileText(std::string_view text) {
  ProfileText line;
  // front() on an empty view is undefined, so this must come before the switch.
  if (text.empty()) return line;
  Cursor rest(text);
  switch (text.front()) {
    case 'H':
      line.kind = ProfileKind::kHeading;
      return rest.Take(kHeading) && rest.TakeDecimal(line.count) && rest.AtEnd() ? line : None();
    case 'P':
      if (rest.Take(kPoint)) {
        line.kind = ProfileKind::kPoint;
        return TakePoint(rest, line.point) && rest.AtEnd() ? line : None();
      }
      return ReadProfile(rest);
    case 'S':
      line.kind = ProfileKind::kSeries;
      // The creator's live figures go into `point`, whose calls and ms stay 0 as the line has
      // neither.
      return rest.Take(kSeries) && TakeCreator(rest, line.creator) && rest.Take(kPoints) &&
                     rest.TakeDecimal(line.points) && TakeField(rest, kInterval, line.interval) &&
                     TakeField(rest, kBlocks, line.point.blocks) &&
                     TakeField(rest, kBytes, line.point.bytes) && rest.AtEnd()
                 ? line
                 : None();
    case 'L': return ReadLeaks(rest);
    case 'D':
      // Another text with this letter, such as "Detect memory leak, block count = 2", fails at the
      // prefix and gives kNone.
      line.kind = ProfileKind::kDirectLeak;
      return rest.Take(kDirectLeak) && TakeCreator(rest, line.creator) &&
                     rest.Take(text::kRecordSizeText) && rest.TakeDecimal(line.size) &&
                     rest.Take(text::kRecordLocationText) && TakeAddress(rest, line.address) &&
                     TakeField(rest, kHolds, line.holds) &&
                     TakeField(rest, kBytes, line.heldBytes) && rest.AtEnd()
                 ? line
                 : None();
    default: return line;
  }
}

}  // namespace hoardex_leaks

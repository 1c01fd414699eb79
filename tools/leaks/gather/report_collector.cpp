/*
 * Turns one stream of tagged log lines into a Summary of runs, losses, reports, statistics tables
 * and faults, within fixed caps. Take assigns each line to a run, checks its number, then hands it
 * to the open profile, table, report or fault of the same writer. Open starts a report in
 * reports_, Close files it by size or as a checkpoint, and Fold merges the smallest into
 * per-module totals when room runs out. Reports are held by list iterator and summary entries by
 * index. BeginInput must come before the first Take, and Finish comes last because it moves the
 * summary out.
 */
#include "report_collector.h"

#include <iterator>

namespace hoardex_leaks {
namespace {

// A number this far ahead of the expected one, or more, lies behind it: the counter
// wraps, so "ahead" and "behind" are distances modulo 2^32.
constexpr uint32_t kBehind = uint32_t{1} << 31;

}  // namespace

void ReportCollector::BeginInput(const std::string& name) { sources_.push_back(name); }

uint32_t ReportCollector::BeginRun(const std::optional<int32_t>& process, const Place& place) {
  // Set before the cap check, so that the next line of the same process takes the shortcut in
  // RunOf even when this run is past the cap.
  lastProcess_ = process;
  anyRun_ = true;
  if (summary_.runs.size() >= kKeptRuns) {
    // The process id stays unknown: its next run would be one past the cap too.
    if (process) currentRun_.erase(*process);
    if (!process) noProcessRun_.reset();
    return lastRun_ = kRunPastCap;
  }
  const uint32_t run = static_cast<uint32_t>(summary_.runs.size());
  ProcessRun& started = summary_.runs.emplace_back();
  started.process = process;
  started.first = PlaceOf(place);
  if (process) {
    auto [current, added] = currentRun_.emplace(*process, run);
    // emplace leaves an existing entry as it is: the process id was used before, so the new run
    // continues its ordinal count and takes its place as the current run.
    if (!added) {
      started.ordinal = summary_.runs[current->second].ordinal + 1;
      current->second = run;
    }
  } else {
    noProcessRun_ = run;
  }
  lastRun_ = run;
  return run;
}

bool ReportCollector::Admitted(uint32_t run, int32_t module) {
  // The module is made unsigned first, or a negative one would spread its sign over the run's
  // half: run 2 with module -1 gives 0x00000002FFFFFFFF. Callers rule out kRunPastCap beforehand,
  // so no admitted pair equals the initial lastPair_.
  const uint64_t pair = uint64_t{run} << 32 | static_cast<uint32_t>(module);
  if (pair == lastPair_) return true;
  // At the cap, pairs already held still pass; just new ones are refused.
  if (pairs_.size() >= kKeptPairs && pairs_.count(pair) == 0) return false;
  pairs_.insert(pair);
  lastPair_ = pair;
  return true;
}

uint32_t ReportCollector::RunOf(const std::optional<int32_t>& process, const Place& place) {
  // lastProcess_ starts empty, which equals the process of a line without one; anyRun_ keeps such
  // a first line from taking run 0 before it exists.
  if (anyRun_ && lastProcess_ == process) return lastRun_;
  if (process) {
    const auto found = currentRun_.find(*process);
    if (found == currentRun_.end()) return BeginRun(process, place);
    lastRun_ = found->second;
  } else {
    if (!noProcessRun_) return BeginRun(process, place);
    lastRun_ = *noProcessRun_;
  }
  lastProcess_ = process;
  return lastRun_;
}

void ReportCollector::AddLoss(uint32_t run, int32_t module, uint32_t firstMissing, uint64_t lines,
                              const Place* after, const Place& at) {
  // The run's total counts the loss even when the list below is full.
  summary_.runs[run].lostLines += lines;
  if (summary_.losses.size() == kListedLosses) {
    ++summary_.unlistedLosses;
    return;
  }
  LineLoss& loss = summary_.losses.emplace_back();
  loss.run = run;
  loss.module = module;
  loss.lines = lines;
  loss.firstMissing = firstMissing;
  if (after != nullptr) loss.after = PlaceOf(*after);
  loss.at = PlaceOf(at);
}

ReportCollector::Numbering* ReportCollector::FindNumbering(
    const std::pair<uint32_t, int32_t>& key) {
  for (const RecentNumbering& recent : recent_) {
    // An unused slot has the key (0, 0), which a real pair can have too, so the pointer decides
    // whether the slot counts.
    if (recent.numbering != nullptr && recent.key == key) return recent.numbering;
  }
  const auto found = numbering_.find(key);
  if (found == numbering_.end()) return nullptr;
  // The slots are overwritten in turn. A key not found is not remembered, so a numbering that
  // CheckNumber adds gets its slot at its next line.
  recent_[nextRecent_] = {key, &found->second};  // elements stay put in the map
  nextRecent_ = (nextRecent_ + 1) % kRecentNumberings;
  return &found->second;
}

// Compares the line's number with the expected one, noting a gap as a loss and a restart as a new
// run. `run` is changed in place on a restart and may become kRunPastCap, so the caller must test
// it again.
void ReportCollector::CheckNumber(uint32_t& run, const LogLine& line, const Place& place) {
  const std::pair<uint32_t, int32_t> key(run, line.origin.module);
  Numbering* numbering = FindNumbering(key);
  if (numbering != nullptr && line.number == numbering->next) {
    ++numbering->next;
    numbering->last = place;
    return;
  }
  if (numbering != nullptr) {
    const uint32_t ahead = line.number - numbering->next;
    if (line.number != 0 && ahead < kBehind) {
      AddLoss(run, key.second, numbering->next, ahead, &numbering->last, place);
      numbering->next = line.number + 1;
      numbering->last = place;
      return;
    }
    // Numbers that begin again: another process with the same id.
    run = BeginRun(line.origin.process, place);
    if (run == kRunPastCap || !Admitted(run, key.second)) return;
  }
  // Numbering starts at 0, so a first line numbered 3 means that 0, 1 and 2 are missing. No
  // earlier line exists to name as the place before the gap.
  if (line.number != 0) AddLoss(run, key.second, 0, line.number, nullptr, place);
  const std::pair<uint32_t, int32_t> runKey(run, key.second);
  Numbering& started = numbering_[runKey];
  started.next = line.number + 1;
  started.last = place;
}

ReportCollector::OpenReport& ReportCollector::Open(const LineOrigin& origin, const Place& place) {
  // The report cut is the first in key order, not the oldest. Closing it may erase the element
  // lastOpen_ points to, so callers clear that pointer before they call.
  if (open_.size() >= kOpenReports) {
    // Counted first, since Close erases the entry that holds the run.
    ++summary_.runs[open_.begin()->first.run].reportsCut;
    Close(open_.begin());
  }
  LeakReport& report = reports_.emplace_back();
  report.origin = origin;
  report.start = PlaceOf(place);
  OpenReport& open = open_[origin];
  open = OpenReport{};
  // A list iterator stays valid while other reports come and go, so it can be held here and in
  // closed_.
  open.report = std::prev(reports_.end());
  open.order = reportsBegun_++;
  return open;
}

// Ends an open report and erases its entry, so the iterator and any pointer to the element are
// dead afterwards. The report itself is dropped, moved to the checkpoints, or kept in closed_
// until Fold takes it.
void ReportCollector::Close(std::map<LineOrigin, OpenReport>::iterator open) {
  const OpenReport& closing = open->second;
  // Problems found inside the report take their stacks from it now, before the release below or a
  // fold gives those up.
  for (const size_t problem : closing.problems) {
    summary_.integrity.listed[problem].stacks.CopyFrom(closing.report->stacks, summary_.stackCaps);
  }
  // A checkpoint report is listed apart, never folded into the leak reports, and its
  // creator tallies stay held; nothing reads its stacks. A report that turned out to be
  // a statistics table's opening goes.
  if (closing.report->checkpointMark || closing.report->discarded) {
    // Copied out because erasing the entry destroys `closing`, while the list element still has to
    // be erased after it.
    const Reports::iterator report = closing.report;
    report->stacks.Release(summary_.stackCaps);
    const bool listed = !report->discarded && summary_.checkpoints.size() < kListedCheckpoints;
    // A listed checkpoint takes its tallies along into the summary, so they stay counted;
    // otherwise they vanish with the report.
    if (!listed) keptCreators_ -= report->creators.size();
    if (listed) {
      summary_.checkpoints.push_back(std::move(*report));
    } else if (!report->discarded) {
      ++summary_.checkpointsNotListed;
      ++summary_.runs[report->origin.run].checkpointsNotListed;
    }
    open_.erase(open);
    reports_.erase(report);
    return;
  }
  // The second part reverses the order of beginning: of two reports with equal bytes, order 5
  // gives the smaller key and folds before order 0. As orders are not repeated, no two keys
  // collide.
  closed_.emplace(std::make_pair(closing.report->total.bytes, UINT64_MAX - closing.order),
                  closing.report);
  open_.erase(open);
  // The report just closed can itself be the smallest and fold at once.
  if (closed_.size() > kDetailedReports) {
    Fold(closed_.begin()->second);
    closed_.erase(closed_.begin());
  }
}

// Merges a closed report into the totals of its run and module and erases it from reports_. The
// entry in closed_ then holds a dead iterator, which the caller must erase without using.
void ReportCollector::Fold(Reports::iterator report) {
  const auto key = std::make_pair(report->origin.run, report->origin.module);
  // The size before the append is the index the new entry will have; with an existing key it is
  // ignored.
  auto [found, added] = folded_.emplace(key, summary_.folded.size());
  if (added) {
    FoldedReports& started = summary_.folded.emplace_back();
    started.run = key.first;
    started.module = key.second;
  }
  FoldedReports& fold = summary_.folded[found->second];
  ++fold.reports;
  fold.incomplete += report->Complete() ? 0 : 1;
  fold.total.Merge(report->total);
  // The report's tallies move into the fold's: the number held does not grow.
  for (const auto& [creator, tally] : report->creators) {
    auto [entry, isNew] = fold.creators.try_emplace(creator);
    // A creator known to both was counted twice. A fold with 5 creators and a report with 3, 2 of
    // them shared, count as 8 before and 6 after.
    if (!isNew) --keptCreators_;
    entry->second.tally.Merge(tally);
    ++entry->second.reports;
  }
  if (report->otherCreators.blocks > 0) {
    fold.otherCreators.tally.Merge(report->otherCreators);
    ++fold.otherCreators.reports;
  }
  report->stacks.Release(summary_.stackCaps);
  reports_.erase(report);
}

// Folds the smallest closed reports until one more creator tally fits. Folding frees room just
// where creators are shared, so this may go through every closed report and still return false.
// Open reports are not touched, which keeps their cached tally pointers valid.
bool ReportCollector::MakeRoomForCreator() {
  while (keptCreators_ >= kKeptCreators && !closed_.empty()) {
    Fold(closed_.begin()->second);
    closed_.erase(closed_.begin());
  }
  return keptCreators_ < kKeptCreators;
}

void ReportCollector::AddRecord(OpenReport& open, uint32_t creator, uint32_t size) {
  LeakReport& report = *open.report;
  // The number line follows its record, so the previous record's values are cleared here;
  // otherwise a record without one would pass for a block of the earlier stack.
  open.recordNumber = 0;
  open.recordStack = 0;
  open.recordSize = size;
  ++report.records;
  report.total.Add(size);
  // Higher digits are mixed into the low four bits: creator 0x1234 gives 4 ^ 3 ^ 1, which is slot
  // 6.
  const size_t slot = (creator ^ creator >> 4 ^ creator >> 12) % OpenReport::kRecentCreators;
  // Slots start with creator 0 and no tally, so the null test keeps a real creator 0 from matching
  // an unused slot.
  if (open.recentTally[slot] == nullptr || open.recentCreator[slot] != creator) {
    const auto found = report.creators.find(creator);
    CreatorTally* tally = nullptr;
    if (found != report.creators.end()) {
      tally = &found->second;
    } else if (keptCreators_ < kKeptCreators || MakeRoomForCreator()) {
      tally = &report.creators[creator];  // elements stay put
      ++keptCreators_;
    } else {
      // The record still counts in the report's totals. The slot is left alone, so the creator's
      // next record tries for room again.
      report.otherCreators.Add(size);
      return;
    }
    open.recentCreator[slot] = creator;
    open.recentTally[slot] = tally;
  }
  open.recentTally[slot]->Add(size);
}

void ReportCollector::TakeLiveView(const LogLine& line, const LineOrigin& origin,
                                   const Place& place) {
  const LiveViewText& text = line.liveView;
  switch (text.kind) {
    case LiveViewKind::kStatisticsCount: {
      // The separator before it opened what looked like a leak report.
      const auto found = open_.find(origin);
      bool openingSeen = false;
      LinePlace start = PlaceOf(place);
      // Without a count line or record the open report is just a separator, which was this table's
      // opening one. A report that has content is left open.
      if (found != open_.end() && !found->second.countSeen) {
        found->second.report->discarded = true;
        // Read before Close, which erases the report.
        start = found->second.report->start;
        openingSeen = true;
        Close(found);
      }
      if (summary_.statistics.size() >= kListedStatistics) {
        // Its rows and its closing separator are still its own.
        ++summary_.statisticsNotListed;
        ++summary_.runs[origin.run].statisticsNotListed;
        openStatistics_[origin] = kTableNotListed;
        return;
      }
      StatisticsTable& table = summary_.statistics.emplace_back();
      table.origin = origin;
      table.start = start;
      table.openingSeen = openingSeen;
      table.statedCount = text.count;
      openStatistics_[origin] = summary_.statistics.size() - 1;
      return;
    }
    case LiveViewKind::kStatisticsRow:
    case LiveViewKind::kUnknownRefused: {
      const auto table = openStatistics_.find(origin);
      if (table == openStatistics_.end() || table->second == kTableNotListed) return;
      StatisticsTable& statistics = summary_.statistics[table->second];
      if (text.kind == LiveViewKind::kUnknownRefused) {
        statistics.unknownRefused = text.unknownRefused;
      } else if (statistics.rows.size() < StatisticsTable::kListedRows &&
                 statisticsRows_ < kListedStatisticsRows) {
        statistics.rows.push_back(text.row);
        ++statisticsRows_;
      } else {
        ++statistics.rowsNotListed;
      }
      return;
    }
    case LiveViewKind::kDamagedGuard:
    case LiveViewKind::kWrittenAfterFree:
    case LiveViewKind::kFreedBefore: {
      ProcessRun& run = summary_.runs[origin.run];
      // Counted per run whether or not the problem is listed below.
      ++(text.kind == LiveViewKind::kFreedBefore ? run.blocksFreedTwice : run.damagedBlocks);
      const bool listed = summary_.integrity.Add({text.kind,
                                                  origin,
                                                  PlaceOf(place),
                                                  text.creator,
                                                  text.size,
                                                  text.address,
                                                  text.side,
                                                  text.changed,
                                                  text.found,
                                                  {}});
      if (!listed) {
        ++run.problemsNotListed;
        return;
      }
      BeginProblemHistory(summary_.integrity.listed.size() - 1, origin);
      return;
    }
    default: return;
  }
}

// Finds the open report without changing lastOpen_; a null result means the writer has none.
ReportCollector::OpenReport* ReportCollector::OpenOf(const LineOrigin& origin) {
  if (lastOpen_ != nullptr && lastOpenOrigin_ == origin) return lastOpen_;
  const auto found = open_.find(origin);
  return found == open_.end() ? nullptr : &found->second;
}

void ReportCollector::BeginProblemHistory(size_t index, const LineOrigin& origin) {
  IntegrityProblem& problem = summary_.integrity.listed[index];
  const auto open = open_.find(origin);
  if (open != open_.end()) {
    // Found by the report: the record's own number line came before it.
    if (open->second.recordStack != 0) {
      ProvenanceText block;
      block.kind = ProvenanceKind::kBlock;
      block.number = open->second.recordNumber;
      block.stack = open->second.recordStack;
      problem.stacks.Take(block, summary_.stackCaps);
    }
    // The report's stacks may still be arriving; Close copies them over for each index kept here.
    open->second.problems.push_back(index);
    return;
  }
  if (!problem.Damaged()) problem.stacks.ExpectUnnamed(FaultRole::kRefusedCall);
  // Replaces any earlier target, so a writer's history lines go to its latest fault.
  faultTargets_[origin] = {FaultTarget::Kind::kProblem, index, {}, {}};
}

void ReportCollector::TakeProvenance(const ProvenanceText& line, const LineOrigin& origin,
                                     const Place& place) {
  // They belong to the open report of their writer, which the last line most often
  // went to; outside a report, to the fault whose lines came before them.
  OpenReport* open = OpenOf(origin);
  if (open == nullptr) {
    TakeFaultHistory(line, origin, place);
    return;
  }
  // Kept for what may follow the record: a damaged guard or a line on its reachability, neither of
  // which repeats the stack.
  if (line.kind == ProvenanceKind::kBlock) {
    open->recordNumber = line.number;
    open->recordStack = line.stack;
  } else if (line.kind == ProvenanceKind::kFoundAt && !open->problems.empty()) {
    summary_.integrity.listed[open->problems.back()].stacks.Take(line, summary_.stackCaps);
  }
  open->report->stacks.Take(line, summary_.stackCaps);
}

void ReportCollector::TakeFaultHistory(const ProvenanceText& line, const LineOrigin& origin,
                                       const Place& place) {
  if (line.kind == ProvenanceKind::kBreak) {
    // Erased before the cap check, or the history of an unlisted break would be added to the fault
    // before it.
    faultTargets_.erase(origin);
    if (summary_.breaks.size() >= StackedFault::kListed) return;
    StackedFault& fault = summary_.breaks.emplace_back();
    fault.origin = origin;
    fault.place = PlaceOf(place);
    fault.allocation = line.number;
    fault.stacks.Name(FaultRole::kBreak, line.stack);
    faultTargets_[origin] = {FaultTarget::Kind::kBreak, summary_.breaks.size() - 1, {}, {}};
    return;
  }
  const auto found = faultTargets_.find(origin);
  if (found == faultTargets_.end()) return;
  FaultTarget& target = found->second;
  if (target.kind == FaultTarget::Kind::kPendingRefusal) {
    // The refused call's stack follows the refusal of a block no feature held.
    if (line.kind != ProvenanceKind::kStack ||
        summary_.refusedCalls.size() >= StackedFault::kListed) {
      faultTargets_.erase(found);
      return;
    }
    StackedFault& fault = summary_.refusedCalls.emplace_back();
    fault.origin = origin;
    fault.place = std::move(target.place);
    fault.address = std::move(target.address);
    fault.stacks.ExpectUnnamed(FaultRole::kRefusedCall);
    // The target changes from pending to listed in place, and the switch below then takes this
    // same stack line as its first.
    target = {FaultTarget::Kind::kRefusal, summary_.refusedCalls.size() - 1, {}, {}};
  }
  switch (target.kind) {
    case FaultTarget::Kind::kProblem:
      summary_.integrity.listed[target.index].stacks.Take(line, summary_.stackCaps);
      return;
    case FaultTarget::Kind::kRefusal:
      summary_.refusedCalls[target.index].stacks.Take(line, summary_.stackCaps);
      return;
    case FaultTarget::Kind::kBreak:
      summary_.breaks[target.index].stacks.Take(line, summary_.stackCaps);
      return;
    default: return;
  }
}

RefusedFrees& ReportCollector::RefusalsOf(const LineOrigin& origin) {
  const auto key = std::make_pair(origin.run, origin.module);
  const auto found = refusals_.find(key);
  if (found != refusals_.end()) return summary_.refusedFrees[found->second];
  // The index is stored before the append, when the size is still the position the new entry will
  // get.
  refusals_.emplace(key, summary_.refusedFrees.size());
  RefusedFrees& refusals = summary_.refusedFrees.emplace_back();
  refusals.process = origin.process;
  refusals.module = origin.module;
  refusals.run = origin.run;
  return refusals;
}

// Routes one line. The order of the tests matters: run and number come first because they settle
// the key for everything after, then the frequent records and their history, then the lines that
// can open or close something.
void ReportCollector::Take(const LogLine& read, uint64_t lineNumber) {
  if (!read.tagged) return;
  // Takes the latest input as the source, so there must have been a BeginInput; with no sources
  // the index would wrap around.
  const Place place{sources_.size() - 1, lineNumber};
  uint32_t run = RunOf(read.origin.process, place);
  if (run == kRunPastCap || !Admitted(run, read.origin.module)) {
    ++summary_.notes.linesPastCaps;
    return;
  }
  if (read.numbered) CheckNumber(run, read, place);
  // Tested again because a restart in CheckNumber may have moved the line to a new run, which has
  // caps of its own to pass.
  if (run == kRunPastCap || !Admitted(run, read.origin.module)) {
    ++summary_.notes.linesPastCaps;
    return;
  }
  ProcessRun& writer = summary_.runs[run];
  ++writer.lines;
  // One counter serves all runs, so these values order the runs by their last line. Lines of kind
  // kOther count too, as they carry numbers like the rest.
  writer.lastWritten = ++linesTaken_;
  if (read.kind == LineKind::kOther) return;
  const LogLine& line = read;
  LineOrigin origin = read.origin;
  // With the run in the key, two processes that used the same id in turn do not share reports or
  // tables.
  origin.run = run;
  // A fault's history ends at its writer's next line of another kind.
  if (line.kind != LineKind::kProvenance && !faultTargets_.empty()) faultTargets_.erase(origin);
  if (line.kind == LineKind::kAllocFailed) {
    ++writer.allocationFailures;
    return;
  }
  if (line.kind == LineKind::kRefusedFree) {
    RefusalsOf(origin).Add(line.address, keptAddresses_);
    faultTargets_[origin] = {FaultTarget::Kind::kPendingRefusal, 0, std::string(line.address),
                             PlaceOf(place)};
    return;
  }
  if (line.kind == LineKind::kRecord) {
    // A record belongs to the open report of its writer; without one (its count line
    // lost, or a report cut) it begins one.
    OpenReport* open = OpenOf(origin);
    if (open == nullptr) {
      // Open may close another report to make room, and that can be the one remembered here.
      lastOpen_ = nullptr;
      open = &Open(origin, place);
    }
    open->countSeen = true;
    AddRecord(*open, line.creator, line.size);
    open->report->stacks.AfterRecord(line.creator, line.size);
    if (open != lastOpen_) {
      lastOpenOrigin_ = origin;
      lastOpen_ = open;  // map elements stay put until erased, which clears this first
    }
    return;
  }
  if (line.kind == LineKind::kProvenance) {
    // A stack or module of a heap profile; else the open report's, or a fault's.
    if (profiles_.IsOpen(origin)) {
      profiles_.Take(origin, line.provenance, summary_);
      return;
    }
    TakeProvenance(line.provenance, origin, place);
    return;
  }
  if (line.kind == LineKind::kProfile) {
    TakeProfile(line.profile, origin, place);
    return;
  }
  lastOpen_ = nullptr;
  // A checkpoint's count line opens a report, so it goes on to the switch below.
  if (line.kind == LineKind::kLiveView && line.liveView.kind != LiveViewKind::kCheckpointCount) {
    TakeLiveView(line, origin, place);
    return;
  }
  // A separator closes the innermost thing open for its writer: a profile first, then a statistics
  // table, then a report. Taken by the report switch, the end of a profile would begin a false
  // report.
  if (line.kind == LineKind::kSeparator && profiles_.IsOpen(origin)) {
    profiles_.End(origin, summary_);
    return;
  }
  if (line.kind == LineKind::kSeparator) {
    const auto table = openStatistics_.find(origin);
    if (table != openStatistics_.end()) {
      if (table->second != kTableNotListed) summary_.statistics[table->second].closingSeen = true;
      openStatistics_.erase(table);
      return;
    }
  }
  const auto found = open_.find(origin);
  OpenReport* open = found == open_.end() ? nullptr : &found->second;
  switch (line.kind) {
    case LineKind::kSeparator:
      // The separator's meaning depends on countSeen: the first opens a report, a count line or
      // record sets the flag, and the next separator then closes it.
      if (open != nullptr && open->countSeen) {
        open->report->closingSeen = true;
        Close(found);
        return;
      }
      // Two separators in a row: the first ended a report whose other lines were lost,
      // which stays as the separator alone; the next report begins at the second.
      if (open != nullptr) Close(found);
      Open(origin, place).report->openingSeen = true;
      return;
    case LineKind::kBlockCount:
      if (open != nullptr && open->countSeen) {
        // The previous report lost its closing separator, this one its opening one.
        Close(found);
        open = nullptr;
      }
      if (open == nullptr) open = &Open(origin, place);
      open->countSeen = true;
      open->report->statedCount = line.count;
      break;
    case LineKind::kLiveView:  // a checkpoint report's count line
      if (open != nullptr && open->countSeen) {
        Close(found);
        open = nullptr;
      }
      if (open == nullptr) open = &Open(origin, place);
      open->countSeen = true;
      open->report->statedCount = line.liveView.count;
      // The mark is what makes Close list the report as a checkpoint instead of ranking it with
      // the leak reports.
      open->report->checkpointMark = line.liveView.mark;
      break;
    default: return;
  }
  lastOpenOrigin_ = origin;
  lastOpen_ = open;  // map elements stay put until erased, which clears this first
}

void ReportCollector::TakeProfile(const ProfileText& line, const LineOrigin& origin,
                                  const Place& place) {
  if (line.kind == ProfileKind::kHeading) {
    lastOpen_ = nullptr;
    // The separator before it opened what looked like a leak report.
    const auto found = open_.find(origin);
    LinePlace start = PlaceOf(place);
    // As with a statistics table, a report that is a separator alone gives its start to the
    // profile and is discarded.
    if (found != open_.end() && !found->second.countSeen) {
      found->second.report->discarded = true;
      start = found->second.report->start;
      Close(found);
    }
    profiles_.Begin(origin, start, line.count, summary_);
    return;
  }
  if (profiles_.IsOpen(origin)) {
    profiles_.Take(origin, line, summary_);
    return;
  }
  // The leaks told apart belong to the open final report of their writer.
  const auto found = open_.find(origin);
  // Unlike a record, such a line begins no report: without one it has no leaks to tell apart.
  if (found == open_.end() || found->second.report->checkpointMark) return;
  OpenReport& open = found->second;
  LeakReachability& reach = open.report->reachability;
  switch (line.kind) {
    case ProfileKind::kLeakDirect: {
      // Grouped by the stack of the record just before; records that had no number line gather
      // under 0.
      LeakReachability::Direct& direct = reach.directByStack[open.recordStack];
      ++direct.leaks;
      direct.bytes += open.recordSize;
      direct.holds += line.holds;
      direct.heldBytes += line.heldBytes;
      break;
    }
    case ProfileKind::kLeakIndirect: ++reach.indirectByStack[open.recordStack]; break;
    case ProfileKind::kDirectLeak:
      if (reach.listed.size() < LeakReachability::kListedDirect) {
        reach.listed.push_back({line.creator, line.size, line.address, line.holds, line.heldBytes});
      } else {
        ++reach.unlisted;
      }
      break;
    case ProfileKind::kLeaksSummary:
      reach.summarySeen = true;
      reach.direct = line.direct;
      reach.directBytes = line.directBytes;
      reach.indirect = line.indirect;
      reach.indirectBytes = line.indirectBytes;
      break;
    case ProfileKind::kLeaksNotToldApart: reach.noMemory = true; break;
    default: return;
  }
  // Reached just by the kinds handled above, as the default returns first.
  reach.any = true;
}

// Closes what is open, then moves the reports into the summary in the order they began. Closing
// comes first because it can fold or drop reports and so change what reports_ holds.
Summary ReportCollector::Finish() {
  summary_.runsInInput = summary_.runs.size();
  profiles_.Finish();
  lastOpen_ = nullptr;
  while (!open_.empty()) Close(open_.begin());
  openStatistics_.clear();
  summary_.reports.reserve(reports_.size());
  for (LeakReport& report : reports_) summary_.reports.push_back(std::move(report));
  reports_.clear();
  // Its iterators died with reports_ above, so the entries may be erased but not followed.
  closed_.clear();
  folded_.clear();
  refusals_.clear();
  faultTargets_.clear();
  // These point into numbering_, which is cleared next.
  for (RecentNumbering& recent : recent_) recent.numbering = nullptr;
  numbering_.clear();
  pairs_.clear();
  // A member is not moved by a plain return, so the move is spelled out to avoid copying
  // everything gathered. The collector's own summary is not to be relied on afterwards.
  return std::move(summary_);
}

}  // namespace hoardex_leaks

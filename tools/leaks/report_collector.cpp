/*
 * Sorts the lines of the log into leak reports, checkpoint reports, statistics tables, refused
 * frees and integrity problems. For reports and tables it keeps a small state per LineOrigin: a
 * separator opens a report, a count or record line marks it as begun, and the next separator
 * closes it. Closing only drops the entry in `open_`; the report itself stays in `reports_` until
 * Finish hands it out. Finish moves the summary away, so it comes once, after the last Take.
 */
#include "report_collector.h"

namespace hoardex_leaks {

ReportCollector::OpenReport& ReportCollector::Open(const LineOrigin& origin,
                                                   const std::string& source, uint64_t lineNumber) {
  LeakReport& report = reports_.emplace_back();
  report.origin = origin;
  report.start = {source, lineNumber};
  // Replaces the entry of a report this origin still had open; that report stays in `reports_`
  // with what it has.
  OpenReport& open = open_[origin];
  open = OpenReport{&report, false};
  return open;
}

void ReportCollector::AddRecord(OpenReport& open, uint32_t creator, uint32_t size) {
  ++open.report->records;
  // The null test covers the first record, whose creator could equal the initial lastCreator of 0.
  if (open.lastTally == nullptr || open.lastCreator != creator) {
    open.lastCreator = creator;
    open.lastTally = &open.report->creators[creator];  // elements stay put through rehashing
  }
  open.lastTally->Add(size);
}

// The thread is not part of the key, so the refusals of all threads of a module add up in one
// entry.
RefusedFrees& ReportCollector::RefusalsOf(const LineOrigin& origin) {
  const auto key = std::make_pair(origin.process, origin.module);
  const auto found = refusals_.find(key);
  if (found != refusals_.end()) return summary_.refusedFrees[found->second];
  // The size before the append is the index of the new entry. An index stays right when the list
  // grows.
  refusals_.emplace(key, summary_.refusedFrees.size());
  RefusedFrees& refusals = summary_.refusedFrees.emplace_back();
  refusals.process = origin.process;
  refusals.module = origin.module;
  return refusals;
}

void ReportCollector::TakeLiveView(const LogLine& line, const std::string& source,
                                   uint64_t lineNumber) {
  const LiveViewText& text = line.liveView;
  // The nested Take below may erase this entry, so the checkpoint case looks the origin up again.
  const auto found = open_.find(line.origin);
  switch (text.kind) {
    case LiveViewKind::kCheckpointCount: {
      // As a count line, then the report is a checkpoint report.
      LogLine count = line;
      count.kind = LineKind::kBlockCount;
      count.count = text.count;
      Take(count, source, lineNumber);
      // The entry exists: a count line leaves a report open for its origin.
      open_.at(line.origin).report->checkpointMark = text.mark;
      return;
    }
    case LiveViewKind::kStatisticsCount: {
      StatisticsTable& table = summary_.statistics.emplace_back();
      table.origin = line.origin;
      table.start = {source, lineNumber};
      table.statedCount = text.count;
      // The separator before it opened what looked like a leak report.
      if (found != open_.end() && !found->second.countSeen) {
        // Only marked, and skipped by Finish: erasing it from the middle of the deque would
        // invalidate the pointers other open reports hold.
        found->second.report->discarded = true;
        table.start = found->second.report->start;
        table.openingSeen = true;
        open_.erase(found);
      }
      openStatistics_[line.origin] = summary_.statistics.size() - 1;
      return;
    }
    case LiveViewKind::kStatisticsRow:
    case LiveViewKind::kUnknownRefused: {
      const auto table = openStatistics_.find(line.origin);
      // A row whose count line was lost has no table to go to and is dropped.
      if (table == openStatistics_.end()) return;
      StatisticsTable& statistics = summary_.statistics[table->second];
      if (text.kind == LiveViewKind::kStatisticsRow) {
        statistics.rows.push_back(text.row);
      } else {
        statistics.unknownRefused = text.unknownRefused;
      }
      return;
    }
    case LiveViewKind::kDamagedGuard:
    case LiveViewKind::kWrittenAfterFree:
    case LiveViewKind::kFreedBefore:
      summary_.integrity.Add({text.kind,
                              line.origin,
                              {source, lineNumber},
                              text.creator,
                              text.size,
                              text.address,
                              text.side,
                              text.changed,
                              text.found});
      return;
    default: return;
  }
}

void ReportCollector::Take(const LogLine& line, const std::string& source, uint64_t lineNumber) {
  if (line.kind == LineKind::kOther) return;
  if (line.kind == LineKind::kRefusedFree) {
    RefusalsOf(line.origin).Add(std::string(line.address));
    return;
  }
  if (line.kind == LineKind::kLiveView) {
    TakeLiveView(line, source, lineNumber);
    return;
  }
  if (line.kind == LineKind::kSeparator) {
    // An open table claims the separator first; otherwise its closing line would open a leak
    // report.
    const auto table = openStatistics_.find(line.origin);
    if (table != openStatistics_.end()) {
      summary_.statistics[table->second].closingSeen = true;
      openStatistics_.erase(table);
      return;
    }
  }
  const auto found = open_.find(line.origin);
  OpenReport* open = found == open_.end() ? nullptr : &found->second;
  switch (line.kind) {
    case LineKind::kSeparator:
      if (open != nullptr && open->countSeen) {
        open->report->closingSeen = true;
        open_.erase(found);
        return;
      }
      // Two separators in a row: the first ended a report whose other lines were lost,
      // which stays as the separator alone; the next report begins at the second.
      Open(line.origin, source, lineNumber).report->openingSeen = true;
      return;
    case LineKind::kBlockCount:
      if (open != nullptr && open->countSeen) {
        // The previous report lost its closing separator, this one its opening one.
        open_.erase(found);
        // `open` pointed into the entry just erased; null makes the next line begin a new report,
        // without an opening separator.
        open = nullptr;
      }
      if (open == nullptr) open = &Open(line.origin, source, lineNumber);
      open->countSeen = true;
      open->report->statedCount = line.count;
      return;
    case LineKind::kRecord:
      if (open == nullptr) open = &Open(line.origin, source, lineNumber);
      // Also set without a count line, so that the next separator closes this report instead of
      // opening another.
      open->countSeen = true;
      AddRecord(*open, line.creator, line.size);
      // Comes with the record, because a block line that follows is paired with this creator and
      // size.
      open->report->stacks.AfterRecord(line.creator, line.size);
      return;
    case LineKind::kProvenance:
      // Provenance never opens a report; without one it is dropped.
      if (open != nullptr) open->report->stacks.Take(line.provenance);
      return;
    default: return;
  }
}

Summary ReportCollector::Finish() {
  // Both maps refer into what is moved away below. Reports still open keep closingSeen unset.
  open_.clear();
  openStatistics_.clear();
  summary_.reports.reserve(reports_.size());
  for (LeakReport& report : reports_) {
    if (report.discarded) continue;
    if (report.checkpointMark) {
      summary_.checkpoints.push_back(std::move(report));
    } else {
      summary_.reports.push_back(std::move(report));
    }
  }
  reports_.clear();
  refusals_.clear();
  return std::move(summary_);
}

}  // namespace hoardex_leaks

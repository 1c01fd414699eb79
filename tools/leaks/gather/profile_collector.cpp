/*
 * Fills heap profiles directly in the caller's Summary, keeping here just the indices that say
 * where each writer's lines go. Begin takes a slot in summary.profiles, reusing the one its run
 * and module had before, and records it in open_ under the full origin. Both Take overloads look
 * that entry up and drop the line when there is none or when the profile found no room. End marks
 * the profile as closed and removes the entry, so a profile without closingSeen was cut short.
 */
#include "profile_collector.h"

namespace hoardex_leaks {

void ProfileCollector::Begin(const LineOrigin& origin, const LinePlace& start, uint32_t stacks,
                             Summary& summary) {
  ++summary.profilesRead;
  Open& open = open_[origin];
  // The entry may be left from a profile whose separator never came; the reset brings back
  // kNotKept, which the branch without room below relies on.
  open = Open{};
  const auto writer = std::make_pair(origin.run, origin.module);
  const auto found = byWriter_.find(writer);
  if (found != byWriter_.end()) {
    open.profile = found->second;
    // Released while the old frames still exist, since the next line overwrites them.
    summary.profiles[open.profile].frames.Release(summary.stackCaps);
    summary.profiles[open.profile] = HeapProfile{};
  } else if (summary.profiles.size() < Summary::kKeptProfiles) {
    open.profile = summary.profiles.size();
    byWriter_.emplace(writer, open.profile);
    summary.profiles.emplace_back();
  } else {
    // The entry stays open with kNotKept, so IsOpen still claims this profile's lines and Take
    // discards them, instead of letting them reach a leak report.
    ++summary.profilesNotKept;
    return;
  }
  HeapProfile& profile = summary.profiles[open.profile];
  profile.origin = origin;
  profile.start = start;
  profile.statedStacks = stacks;
}

void ProfileCollector::Take(const LineOrigin& origin, const ProfileText& line, Summary& summary) {
  const auto found = open_.find(origin);
  if (found == open_.end() || found->second.profile == kNotKept) return;
  Open& open = found->second;
  HeapProfile& profile = summary.profiles[open.profile];
  switch (line.kind) {
    case ProfileKind::kTotals:
      profile.totals = line.totals;
      profile.totalsSeen = true;
      return;
    case ProfileKind::kPeak: profile.peak = line.point; return;
    case ProfileKind::kStack:
      // A stack already held is updated even at the cap; one not yet held goes into the shared
      // remainder.
      if (profile.stacks.size() < HeapProfile::kKeptStacks || profile.stacks.count(line.stack)) {
        profile.stacks[line.stack] = line.figures;
      } else {
        profile.other.Add(line.figures);
        ++profile.otherStacks;
      }
      return;
    case ProfileKind::kOther:
      profile.other.Add(line.figures);
      profile.otherStacks += line.count;
      return;
    case ProfileKind::kSeries:
      open.seriesKept = profile.series.size() < HeapProfile::kKeptSeries;
      if (!open.seriesKept) {
        ++profile.seriesNotKept;
        return;
      }
      profile.series.push_back(ProfileSeries{line.creator, line.interval, line.point, {}, 0});
      return;
    case ProfileKind::kPoint: {
      // Points carry no series of their own: they follow the last series line, and those of a
      // series that found no room must not land in the one before it.
      if (!open.seriesKept) return;
      ProfileSeries& series = profile.series.back();
      if (series.points.size() < ProfileSeries::kKeptPoints) {
        series.points.push_back(line.point);
      } else {
        ++series.pointsNotKept;
      }
      return;
    }
    default: return;
  }
}

void ProfileCollector::Take(const LineOrigin& origin, const ProvenanceText& line,
                            Summary& summary) {
  const auto found = open_.find(origin);
  if (found == open_.end() || found->second.profile == kNotKept) return;
  summary.profiles[found->second.profile].frames.Take(line, summary.stackCaps);
}

void ProfileCollector::End(const LineOrigin& origin, Summary& summary) {
  const auto found = open_.find(origin);
  if (found == open_.end()) return;
  if (found->second.profile != kNotKept) summary.profiles[found->second.profile].closingSeen = true;
  open_.erase(found);
}

}  // namespace hoardex_leaks

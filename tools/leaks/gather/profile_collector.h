// Gathers the heap profiles from their lines, for the report collector: a profile's
// heading begins it, its lines and its stacks' lines (from the same writer) fill it, and
// the separator after them ends it. Of each writer only the latest profile is kept.
#pragma once

#include <map>
#include <utility>

#include "leak_summary.h"
#include "provenance_lines.h"

namespace hoardex_leaks {

class ProfileCollector {
 public:
  // The heading: begins a profile of `origin` in place of its writer's earlier one.
  void Begin(const LineOrigin& origin, const LinePlace& start, uint32_t stacks, Summary& summary);
  // Whether a profile of `origin` is open, whose lines the next ones of it are.
  bool IsOpen(const LineOrigin& origin) const {
    return !open_.empty() && open_.find(origin) != open_.end();
  }
  // A line of the open profile of `origin`: its own, or a stack's or module's.
  void Take(const LineOrigin& origin, const ProfileText& line, Summary& summary);
  void Take(const LineOrigin& origin, const ProvenanceText& line, Summary& summary);
  // The closing separator.
  void End(const LineOrigin& origin, Summary& summary);
  // Ends every profile still open; they stay incomplete.
  void Finish() { open_.clear(); }

 private:
  static constexpr size_t kNotKept = SIZE_MAX;
  struct Open {
    size_t profile = kNotKept;  // index into Summary::profiles
    bool seriesKept = false;    // the last series line found room: its points are kept
  };
  std::map<LineOrigin, Open> open_;
  std::map<std::pair<uint32_t, int32_t>, size_t> byWriter_;  // (run, module): the profile
};

}  // namespace hoardex_leaks

// The three forms of the tool's output. Each begins with the verdict, then the comparison
// with a baseline when there is one, the runs of the processes, one table of the
// creators over all reports, and then each leak report (a table per creator, most bytes
// first, with totals), the refused frees per run and module, the lost lines and the
// summary.
#pragma once

#include <ostream>

#include "comparison.h"
#include "creator_names.h"
#include "fault_sites.h"
#include "flame_graph.h"
#include "leak_sites.h"
#include "leak_summary.h"
#include "profile_stacks.h"
#include "site_comparison.h"
#include "suppressed_leaks.h"
#include "verdict.h"

namespace hoardex_leaks {

struct ReportInput {
  const Summary& summary;
  const CreatorNames& names;
  const Comparison* comparison;  // null without a baseline
  const Verdict& verdict;
  size_t top;  // at most this many rows in a table and reports listed; 0: all
  const LeakSites& sites;
  const SiteComparison* siteComparison;   // null without leak keys in the baseline
  const SuppressedLeaks* suppressed;      // null without --suppressions
  bool failOnRefused = false;             // --fail-on-refused: refused frees fail the run
  const FaultSites* faults = nullptr;     // the faults' stacks named; null: none shown
  size_t width = 0;                       // the text within this many columns; 0: no limit
  const ProfileInput* profile = nullptr;  // the heap profiles and leaks told apart, named
  bool profileView = false;               // --profile: the text ends with the profile's view
};

// The tool's version, as the SARIF log names it.
extern const char kToolVersion[];

void WriteTextReport(const ReportInput& input, std::ostream& out);
void WriteJsonReport(const ReportInput& input, std::ostream& out);
// One self-contained page: no script, nothing fetched; an SVG bar chart per report.
void WriteHtmlReport(const ReportInput& input, std::ostream& out);
// SARIF 2.1.0: a result for each leak site (each creator, for reports without stacks),
// damaged block and block freed twice.
void WriteSarifReport(const ReportInput& input, std::ostream& out);
// The heap profiles: hot spots, the peak's biggest stacks, temporary allocations, totals
// per binary, memory over time, and the leaks told apart, direct first.
void WriteProfileText(const ReportInput& input, std::ostream& out);
// The page's part of the same, with a flame graph and a chart of memory over time.
void WriteProfileHtml(const ReportInput& input, std::ostream& out);
// The profiles' stacks in the collapsed-stack format, weighed by `measure`.
void WriteFoldedProfile(const ReportInput& input, ProfileMeasure measure, std::ostream& out);
// The stacks of one profile, each with its figures, and a last one of the stacks left
// out; below the writer's own frame when `writerFrame` is not empty.
std::vector<FlameStack> FlameStacksOf(const NamedProfile& named, const std::string& writerFrame);
// JUnit XML: a test case for each run, failed with the verdict's reasons that apply to it.
void WriteJunitReport(const ReportInput& input, std::ostream& out);

}  // namespace hoardex_leaks

// The three forms of the tool's output. Each begins with the verdict, then the comparison
// with a baseline when there is one, the runs of the processes, one table of the
// creators over all reports, and then each leak report (a table per creator, most bytes
// first, with totals), the refused frees per run and module, the lost lines and the
// summary.
#pragma once

#include <ostream>

#include "comparison.h"
#include "creator_names.h"
#include "leak_sites.h"
#include "leak_summary.h"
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
  const SiteComparison* siteComparison;  // null without leak keys in the baseline
  const SuppressedLeaks* suppressed;     // null without --suppressions
  bool failOnRefused = false;            // --fail-on-refused: refused frees fail the run
  size_t width = 0;                      // the text within this many columns; 0: no limit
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
// JUnit XML: a test case for each run, failed with the verdict's reasons that apply to it.
void WriteJunitReport(const ReportInput& input, std::ostream& out);

}  // namespace hoardex_leaks

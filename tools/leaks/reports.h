// The three forms of the tool's output. Each writes every leak report (a table per
// creator, most bytes first, with totals), the refused frees per process and module,
// the comparison with a baseline when there is one, and the summary.
#pragma once

#include <ostream>

#include "comparison.h"
#include "creator_names.h"
#include "leak_sites.h"
#include "leak_summary.h"
#include "site_comparison.h"

namespace hoardex_leaks {

struct ReportInput {
  const Summary& summary;
  const CreatorNames& names;
  const Comparison* comparison;  // null without a baseline
  const LeakSites& sites;
  const SiteComparison* siteComparison;  // null without leak keys on both sides
};

void WriteTextReport(const ReportInput& input, std::ostream& out);
void WriteJsonReport(const ReportInput& input, std::ostream& out);
// One self-contained page: no script, nothing fetched; an SVG bar chart per report.
void WriteHtmlReport(const ReportInput& input, std::ostream& out);

}  // namespace hoardex_leaks

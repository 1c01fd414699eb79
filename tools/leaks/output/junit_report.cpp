// The JUnit XML that CI systems read: a test case for each run the tool read, failed with
// those of the verdict's reasons that apply to it; one for the comparison with a
// baseline, and one for the input when a reason belongs to no run.
#include <string>
#include <string_view>
#include <vector>

#include "report_format.h"
#include "reports.h"
#include "site_comparison.h"
#include "text_escape.h"

namespace hoardex_leaks {
namespace {

struct TestCase {
  std::string name;
  std::vector<std::string> failures;  // the reasons; empty: passed
};

void WriteTestCase(const TestCase& test, std::ostream& out) {
  out << "    <testcase classname=\"hoardex-leaks\" name=\"" << XmlEscaped(test.name) << '"';
  if (test.failures.empty()) {
    out << "/>\n";
    return;
  }
  std::string message;
  for (const std::string& reason : test.failures) message += (message.empty() ? "" : "; ") + reason;
  out << ">\n      <failure type=\"verdict\" message=\"" << XmlEscaped(message) << "\">";
  for (const std::string& reason : test.failures) out << XmlEscaped(reason) << "\n";
  out << "</failure>\n    </testcase>\n";
}

}  // namespace

void WriteJunitReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  std::vector<TestCase> tests;
  for (size_t run = 0; run < summary.runs.size(); ++run) {
    uint64_t suppressed = 0;
    if (input.suppressed != nullptr) {
      const auto found = input.suppressed->reportsByRun.find(static_cast<uint32_t>(run));
      if (found != input.suppressed->reportsByRun.end()) suppressed = found->second;
    }
    tests.push_back(
        {RunText(summary.runs[run].process, summary.runs[run].ordinal),
         RunReasons(summary, run, input.comparison != nullptr, input.failOnRefused, suppressed)});
  }
  if (input.comparison != nullptr) {
    TestCase compared{"comparison with the baseline " + input.comparison->baseline,
                      ComparisonReasons(*input.comparison)};
    if (input.siteComparison != nullptr) {
      Verdict sites;
      JudgeSites(*input.siteComparison, sites);
      if (!sites.Passed()) compared.failures.push_back(sites.reasons.back());
    }
    tests.push_back(compared);
  }
  const std::vector<std::string> inputReasons = InputReasons(summary);
  if (!inputReasons.empty()) tests.push_back({"the input", inputReasons});
  size_t failed = 0;
  for (const TestCase& test : tests) failed += test.failures.empty() ? 0 : 1;
  const std::string counts = "tests=\"" + std::to_string(tests.size()) + "\" failures=\"" +
                             std::to_string(failed) + "\" errors=\"0\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"hoardex-leaks\" " << counts
      << ">\n  <testsuite name=\"hoardex-leaks\" " << counts << " skipped=\"0\">\n";
  for (const TestCase& test : tests) WriteTestCase(test, out);
  out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace hoardex_leaks

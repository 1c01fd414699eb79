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

// Text for an XML attribute or element: what XML 1.0 does not allow (control characters
// but tab, line end and carriage return; U+FFFE, U+FFFF; bytes that are no part of
// well-formed UTF-8) is written as \xHH, as the text output writes a control character,
// and so are the C1 controls and the tab, line end and carriage return, which an
// attribute would not keep; the markup characters as entities.
std::string XmlText(std::string_view text) {
  std::string xml;
  xml.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    size_t length = Utf8SequenceLength(text, code);
    if (length == 0 || IsControlCharacter(code) || code == 0xFFFE || code == 0xFFFF) {
      const size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i) {
        static const char kDigits[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(text[i]);
        xml += "\\x";
        xml += kDigits[byte >> 4];
        xml += kDigits[byte & 15];
      }
      text.remove_prefix(bytes);
      continue;
    }
    switch (text[0]) {
      case '&': xml += "&amp;"; break;
      case '<': xml += "&lt;"; break;
      case '>': xml += "&gt;"; break;
      case '"': xml += "&quot;"; break;
      case '\'': xml += "&apos;"; break;
      default: xml.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return xml;
}

struct TestCase {
  std::string name;
  std::vector<std::string> failures;  // the reasons; empty: passed
};

void WriteTestCase(const TestCase& test, std::ostream& out) {
  out << "    <testcase classname=\"hoardex-leaks\" name=\"" << XmlText(test.name) << '"';
  if (test.failures.empty()) {
    out << "/>\n";
    return;
  }
  std::string message;
  for (const std::string& reason : test.failures) message += (message.empty() ? "" : "; ") + reason;
  out << ">\n      <failure type=\"verdict\" message=\"" << XmlText(message) << "\">";
  for (const std::string& reason : test.failures) out << XmlText(reason) << "\n";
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

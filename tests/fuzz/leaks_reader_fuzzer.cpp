// hoardex-leaks over random logs and names: whatever the input holds, the reader keeps
// its promises. The JSON is valid, valid UTF-8 and reads back as a baseline; the text
// holds no control character but its line ends and is valid UTF-8; the page is valid
// UTF-8 without script; the last run, when chosen, is one run; and every run's numbers
// add up with the reports and refusals that name it.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "comparison.h"
#include "creator_names.h"
#include "fuzz_files.h"
#include "input_reader.h"
#include "json.h"
#include "report_collector.h"
#include "report_format.h"
#include "reports.h"
#include "selection.h"
#include "text_escape.h"
#include "verdict.h"

namespace {

using kavro_test::Require;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Steps over one whole sequence at a time; a length of zero means a malformed one. Empty text
// passes.
bool IsUtf8(const std::string& text) {
  std::string_view rest(text);
  while (!rest.empty()) {
    uint32_t code = 0;
    const size_t length = hoardex_leaks::Utf8SequenceLength(rest, code);
    if (length == 0) return false;
    rest.remove_prefix(length);
  }
  return true;
}

// Judges decoded characters, not bytes: C2 85 is tested as U+0085. Malformed UTF-8 fails too, so
// the text report needs no separate IsUtf8 check.
bool HasNoControls(const std::string& text) {
  std::string_view rest(text);
  while (!rest.empty()) {
    uint32_t code = 0;
    const size_t length = hoardex_leaks::Utf8SequenceLength(rest, code);
    if (length == 0 || (code != '\n' && hoardex_leaks::IsControlCharacter(code))) return false;
    rest.remove_prefix(length);
  }
  return true;
}

}  // namespace

// Takes one input through the reader's stages in order: read, finish, select, judge, then the
// three reports. Each stage works on the summary left by the one before, and the JSON report is
// read back as a baseline at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string names = provider.ConsumeRandomLengthString(256);
  const bool lastRun = provider.ConsumeBool();
  const size_t top = provider.ConsumeIntegralInRange<size_t>(0, 3);
  // The log takes all bytes that are left, so the names and options must be drawn before it.
  const std::string log = provider.ConsumeRemainingBytesAsString();

  kavro_test::WriteScratchFile("fuzz.log", log);
  // Dropping the two characters of "Z:" leaves \tmp\kavro-fuzz-XXXXXX, and the loop below turns
  // its backslashes into slashes for fopen.
  const std::string path = kavro_test::ScratchDirectory().substr(2) + "/fuzz.log";
  std::string native = path;
  for (char& c : native) c = c == '\\' ? '/' : c;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(native.c_str(), "rb"));
  Require(file != nullptr, "cannot open the scratch log");
  hoardex_leaks::ReportCollector collector;
  std::ostringstream quiet;
  // The name carries an escape character, so that the control character check below also covers a
  // file name that reaches the text.
  hoardex_leaks::ProgressLine progress(quiet, false, "fuzz\x1b.log", 0);
  std::string error;
  Require(hoardex_leaks::ReadInput(file.get(), "fuzz\x1b.log", collector, progress, error),
          "the log cannot be read");
  hoardex_leaks::Summary summary = collector.Finish();

  hoardex_leaks::Selection selection;
  selection.lastRun = lastRun;
  // Select changes the summary in place, so it must come before the totals, the verdict and the
  // leak sites.
  Require(hoardex_leaks::Select(selection, summary, error), "--last-run failed");
  Require(!lastRun || summary.runs.size() <= 1, "--last-run kept more than one run");
  const std::vector<hoardex_leaks::RunTotals> totals = hoardex_leaks::TotalsPerRun(summary);
  uint64_t reports = 0;
  for (const auto& run : totals) reports += run.reports;
  // A report that no run counts makes the sum too small, and one counted twice makes it too large:
  // runs with 2 and 1 reports need exactly 3.
  Require(reports == summary.reports.size(), "a report without its run");

  hoardex_leaks::CreatorNames creatorNames;
  // The random names may hold line ends and so add lines of their own to the ini text. The result
  // of Read is not checked, since bad names must not keep the reports from being written.
  std::istringstream ini("[Creators]\n0x1001=" + names + "\n");
  creatorNames.Read(ini, "names.ini", error);
  const hoardex_leaks::Verdict verdict = hoardex_leaks::Judge(summary, nullptr, false);
  // The leak sites of the reports' stacks, without a symbolizer.
  std::vector<const hoardex_leaks::ReportStacks*> stacks;
  // These pointers lead into summary.reports, which must not be resized from here on while they
  // are in use.
  for (const hoardex_leaks::LeakReport& report : summary.reports) stacks.push_back(&report.stacks);
  const hoardex_leaks::LeakSites sites = hoardex_leaks::BuildLeakSites(stacks, nullptr);
  const hoardex_leaks::ReportInput input{summary, creatorNames, nullptr, verdict,
                                         top,     sites,        nullptr, nullptr};

  std::ostringstream json, text, html;
  hoardex_leaks::WriteJsonReport(input, json);
  hoardex_leaks::WriteTextReport(input, text);
  hoardex_leaks::WriteHtmlReport(input, html);
  hoardex_leaks::JsonValue value;
  Require(hoardex_leaks::ParseJson(json.str(), value, error), "the JSON is no JSON");
  Require(IsUtf8(json.str()), "the JSON is no UTF-8");
  hoardex_leaks::Baseline baseline;
  Require(hoardex_leaks::ReadBaseline(json.str(), baseline, error), "the JSON is no baseline");
  Require(baseline.complete == hoardex_leaks::InputGaps(summary).empty(),
          "the baseline's completeness is not the input's");
  Require(HasNoControls(text.str()), "a control character in the text");
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  Require(text.str().rfind("Verdict: ", 0) == 0, "the text does not begin with the verdict");
  Require(IsUtf8(html.str()), "the page is no UTF-8");
  // The log itself may hold "<script"; it must reach the page escaped, so finding it here means
  // that input text came through as markup.
  Require(html.str().find("<script") == std::string::npos, "a script in the page");
  return 0;
}

/*
 * Runs one whole analysis: arguments become options, side files are read, the logs pass through
 * one collector into a Summary, and from that come the leak sites, the comparisons, the verdict
 * and finally the reports. Helpers throw BadInput instead of returning a status, and RunLeaksTool
 * turns it into a line on err and kBadInput. The ReportInput handed to the writers points at
 * locals of Run, which must live until the last report is written. Output files come before the
 * standard output, whose flush must succeed before the verdict's status is returned.
 */
#include "leaks_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "comparison.h"
#include "console.h"
#include "creator_names.h"
#include "input_reader.h"
#include "options.h"
#include "profile_stacks.h"
#include "report_collector.h"
#include "reports.h"
#include "rotated_set.h"
#include "selection.h"
#include "site_comparison.h"
#include "suppressed_leaks.h"
#include "suppressions.h"
#include "symbolizer.h"
#include "text_escape.h"
#include "verdict.h"

namespace hoardex_leaks {
namespace {

// Thrown inside the tool for bad input or usage; its text is the reason.
struct BadInput {
  // May hold a path just as it was given, so RunLeaksTool passes it through Printable before it
  // reaches err.
  std::string reason;
};

// Lets a unique_ptr close the file on every way out, a thrown BadInput included; the pointer skips
// the deleter when it is null, so fclose gets an open file.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The text's columns when its output is no terminal and --width says none.
constexpr size_t kTextWidth = 80;

// Names files and baselines are small: one larger than this is no such file, and is not
// read into memory.
constexpr uint64_t kLargestSideFile = uint64_t{64} << 20;

FileHandle OpenInput(const std::string& path) {
  std::string error;
  FileHandle file(OpenRegularFile(path, path, error));
  if (!file) throw BadInput{error};
  return file;
}

// The limit is checked after each chunk is appended, so at most one chunk more than the limit is
// held in memory. A file of exactly 64 MiB is accepted; one byte more is refused.
std::string ReadSideFile(const std::string& path) {
  const FileHandle file = OpenInput(path);
  std::string text;
  char chunk[65536];
  size_t length = 0;
  while ((length = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    text.append(chunk, length);
    if (text.size() > kLargestSideFile) {
      throw BadInput{path + ": larger than " + std::to_string(kLargestSideFile >> 20) + " MiB"};
    }
  }
  // fread returns 0 at the end of the file and on an error alike; without this check a failed read
  // would pass for a shorter file.
  if (std::ferror(file.get())) throw BadInput{"cannot read " + path + ": " + std::strerror(errno)};
  return text;
}

// An empty path means the option was not given and yields an empty set of names, not an error.
CreatorNames ReadNames(const std::string& path) {
  CreatorNames names;
  if (path.empty()) return names;
  std::istringstream in(ReadSideFile(path));
  std::string error;
  if (!names.Read(in, path, error)) throw BadInput{error};
  return names;
}

Suppressions ReadSuppressions(const std::string& path) {
  Suppressions suppressions;
  if (path.empty()) return suppressions;
  std::istringstream in(ReadSideFile(path));
  std::string error;
  if (!suppressions.Read(in, path, error)) throw BadInput{error};
  return suppressions;
}

// The same text is parsed twice, for the baseline and for its leak keys. When keys is still empty
// afterwards, Run makes no site comparison. The path is put before the error here because neither
// parser is given it.
Baseline ReadBaselineFile(const std::string& path, std::optional<LeakKeys>& keys) {
  const std::string text = ReadSideFile(path);
  Baseline baseline;
  std::string error;
  if (!ReadBaseline(text, baseline, error) || !ReadBaselineLeakKeys(text, keys, error)) {
    throw BadInput{path + ": " + error};
  }
  return baseline;
}

// A size that cannot be had counts as 0, the value standard input is given too; it goes to the
// progress line and does not stop the reading.
uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

void Read(std::FILE* file, const std::string& name, uint64_t size, ReportCollector& collector,
          const ToolStreams& streams) {
  ProgressLine progress(streams.err, streams.errIsTerminal, name, size);
  std::string error;
  if (!ReadInput(file, name, collector, progress, error)) {
    throw BadInput{"cannot read " + name + ": " + error};
  }
}

void ReadFile(const std::string& path, ReportCollector& collector, const ToolStreams& streams) {
  const FileHandle file = OpenInput(path);
  Read(file.get(), path, SizeOf(path), collector, streams);
}

// All inputs feed one collector in the order given, and Finish is called once, after the last. A
// rotated set is expanded into its files here, and one without files is an error, not an empty
// input.
Summary ReadInputs(const std::vector<Input>& inputs, const ToolStreams& streams) {
  ReportCollector collector;
  for (const Input& input : inputs) {
    switch (input.kind) {
      case Input::Kind::kFile: ReadFile(input.name, collector, streams); break;
      case Input::Kind::kStandardInput: Read(streams.in, "-", 0, collector, streams); break;
      case Input::Kind::kRotatedSet: {
        const std::vector<std::string> files = RotatedSet(input.name);
        if (files.empty()) {
          throw BadInput{"no file of the rotated set " + input.name + " (nor " +
                         NumberedLogName(input.name, 1) + ")"};
        }
        for (const std::string& file : files) ReadFile(file, collector, streams);
        break;
      }
    }
  }
  return collector.Finish();
}

// Writes one of the outputs that go to a file of their own.
void WriteOutputFile(const std::string& path, const ReportInput& report,
                     const std::function<void(const ReportInput&, std::ostream&)>& write) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw BadInput{"cannot write " + path + ": " + std::strerror(errno)};
  write(report, out);
  // Closing before the check brings out errors of the last buffered write; the destructor would
  // close the file too, but silently.
  out.close();
  if (!out) throw BadInput{"cannot write " + path};
}

// Every write is checked: an output that did not reach its file (a full disk) would
// leave a CI job an empty baseline and a status that looks right.
void FinishOutput(std::ostream& out) {
  out.flush();
  if (!out) throw BadInput{kCannotWriteOutput};
}

int Run(const std::vector<std::string>& arguments, const ToolStreams& streams) {
  Options options;
  std::string error;
  if (!ParseOptions(arguments, options, error)) throw BadInput{error + " (--help tells more)"};
  if (options.help) {
    streams.out << kUsage;
    FinishOutput(streams.out);
    return kNoLeak;
  }
  // Side files are read before the logs, so that a bad one ends the run before the long reading
  // starts.
  const CreatorNames names = ReadNames(options.namesFile);
  const Suppressions suppressions = ReadSuppressions(options.suppressionsFile);
  std::optional<Baseline> baseline;
  std::optional<LeakKeys> baselineKeys;
  if (!options.baselineFile.empty()) {
    baseline = ReadBaselineFile(options.baselineFile, baselineKeys);
  }
  Summary summary = ReadInputs(options.inputs, streams);
  if (!Select(options.selection, summary, error)) throw BadInput{error};
  // These pointers lead into summary.reports, so they are taken after Select, and the vector must
  // not change size while they are in use.
  std::vector<const ReportStacks*> stacks;
  for (const LeakReport& leaks : summary.reports) stacks.push_back(&leaks.stacks);
  // The symbolizer's notes name module paths from the log.
  PrintableLines notes(streams.err);
  Symbolizer symbolizer(options.symbolizer, options.symbolPaths, notes);
  const bool suppressing = !options.suppressionsFile.empty();
  // A null pointer stands for a step not asked for: no symbolizing, or no suppressions file. The
  // symbolizer object itself exists either way.
  const LeakSites sites = BuildLeakSites(stacks, options.symbolize ? &symbolizer : nullptr,
                                         suppressing ? &suppressions : nullptr);
  const FaultSites faults = NameFaultStacks(summary, options.symbolize ? &symbolizer : nullptr);
  std::optional<SuppressedLeaks> suppressed;
  if (suppressing) {
    suppressed = SuppressedOf(summary, sites, suppressions, options.suppressionsFile);
  }
  std::optional<Comparison> comparison;
  if (baseline) {
    comparison = Compare(options.baselineFile, *baseline, summary,
                         suppressed ? suppressed->totals : LeakTotals{});
  }
  // Null without a baseline; the judging and the reports tell from this whether a comparison was
  // made.
  const Comparison* compared = comparison ? &*comparison : nullptr;
  std::optional<SiteComparison> siteComparison;
  if (baselineKeys) siteComparison = CompareLeakKeys(*baselineKeys, KeysOf(sites));
  // Judge creates the verdict and JudgeSites then works on that same object, so the order cannot
  // be swapped.
  Verdict verdict =
      Judge(summary, compared, options.failOnRefused, suppressed ? suppressed->reports : 0);
  if (siteComparison) JudgeSites(*siteComparison, verdict);
  const bool profiles = !summary.profiles.empty() ||
                        std::any_of(summary.reports.begin(), summary.reports.end(),
                                    [](const LeakReport& r) { return r.reachability.any; });
  std::optional<ProfileInput> profile;
  if (profiles) profile = NameProfiles(summary, options.symbolize ? &symbolizer : nullptr);
  // The values go by position and must follow the order of ReportInput's members. The width is the
  // option's if given, else the terminal's columns, else kTextWidth: without --width, 120 columns
  // give 120 and 0 columns give 80.
  ReportInput report{
      summary,
      names,
      compared,
      verdict,
      options.top,
      sites,
      siteComparison ? &*siteComparison : nullptr,
      suppressed ? &*suppressed : nullptr,
      options.failOnRefused,
      &faults,
      options.width.value_or(streams.outColumns != 0 ? streams.outColumns : kTextWidth)};
  report.profile = profile ? &*profile : nullptr;
  report.profileView = options.profile;
  // A failure in one of these files throws before anything is written to streams.out; files
  // already finished stay on disk.
  if (!options.htmlFile.empty()) WriteOutputFile(options.htmlFile, report, WriteHtmlReport);
  if (!options.foldedFile.empty()) {
    const ProfileMeasure measure = options.foldedBy;
    // WriteOutputFile calls its writer with two arguments, so the measure is bound here.
    WriteOutputFile(options.foldedFile, report, [measure](const ReportInput& in, std::ostream& to) {
      WriteFoldedProfile(in, measure, to);
    });
  }
  if (!options.sarifFile.empty()) WriteOutputFile(options.sarifFile, report, WriteSarifReport);
  if (!options.junitFile.empty()) WriteOutputFile(options.junitFile, report, WriteJunitReport);
  if (options.json) {
    WriteJsonReport(report, streams.out);
  } else {
    WriteTextReport(report, streams.out);
  }
  FinishOutput(streams.out);
  return verdict.status;
}

}  // namespace

// Defined outside the unnamed namespace, since the header declares it extern for other sources.
const char kCannotWriteOutput[] = "cannot write the standard output";

// BadInput does not derive from std::exception and needs its own handler. Both handlers fall
// through to kBadInput, so a failure is not mistaken for kNoLeak or kLeaks.
int RunLeaksTool(const std::vector<std::string>& arguments, const ToolStreams& streams) {
  try {
    return Run(arguments, streams);
  } catch (const BadInput& bad) {
    streams.err << "hoardex-leaks: " << Printable(bad.reason) << "\n";
  } catch (const std::exception& failure) {
    streams.err << "hoardex-leaks: " << Printable(failure.what()) << "\n";
  }
  return kBadInput;
}

}  // namespace hoardex_leaks

#include "leaks_tool.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "comparison.h"
#include "creator_names.h"
#include "input_reader.h"
#include "options.h"
#include "report_collector.h"
#include "reports.h"
#include "rotated_set.h"
#include "site_comparison.h"

namespace hoardex_leaks {
namespace {

// Thrown inside the tool for bad input or usage; its text is the reason.
struct BadInput {
  std::string reason;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

CreatorNames ReadNames(const std::string& path) {
  CreatorNames names;
  if (path.empty()) return names;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadInput{"cannot open " + path + ": " + std::strerror(errno)};
  std::string error;
  if (!names.Read(in, path, error)) throw BadInput{error};
  return names;
}

// The leak keys of the baseline, when it has them.
std::optional<std::map<LeakKeyId, uint64_t>> ReadBaselineKeys(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<std::map<LeakKeyId, uint64_t>> keys;
  std::string error;
  if (!ReadBaselineLeakKeys(text.str(), keys, error)) throw BadInput{path + ": " + error};
  return keys;
}

LeakTotals ReadBaselineFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadInput{"cannot open " + path + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  LeakTotals totals;
  std::string error;
  if (in.bad() || !ReadBaseline(text.str(), totals, error)) {
    throw BadInput{path + ": " + (error.empty() ? std::string("cannot be read") : error)};
  }
  return totals;
}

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
  const FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) throw BadInput{"cannot open " + path + ": " + std::strerror(errno)};
  Read(file.get(), path, SizeOf(path), collector, streams);
}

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

void WriteHtmlFile(const std::string& path, const ReportInput& report) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw BadInput{"cannot write " + path + ": " + std::strerror(errno)};
  WriteHtmlReport(report, out);
  out.close();
  if (!out) throw BadInput{"cannot write " + path};
}

int Run(const std::vector<std::string>& arguments, const ToolStreams& streams) {
  Options options;
  std::string error;
  if (!ParseOptions(arguments, options, error)) throw BadInput{error + " (--help tells more)"};
  if (options.help) {
    streams.out << kUsage;
    return kNoLeak;
  }
  const CreatorNames names = ReadNames(options.namesFile);
  std::optional<LeakTotals> baseline;
  std::optional<std::map<LeakKeyId, uint64_t>> baselineKeys;
  if (!options.baselineFile.empty()) {
    baseline = ReadBaselineFile(options.baselineFile);
    baselineKeys = ReadBaselineKeys(options.baselineFile);
  }
  const Summary summary = ReadInputs(options.inputs, streams);
  std::optional<Comparison> comparison;
  if (baseline) comparison = Compare(options.baselineFile, *baseline, summary);
  std::vector<const ReportStacks*> stacks;
  for (const LeakReport& leaks : summary.reports) stacks.push_back(&leaks.stacks);
  Symbolizer symbolizer(options.symbolizer, options.symbolPaths, streams.err);
  const LeakSites sites = BuildLeakSites(stacks, options.symbolize ? &symbolizer : nullptr);
  // Leaks added at a site fail the comparison as leaks added for a creator do.
  std::optional<SiteComparison> siteComparison;
  if (baselineKeys) siteComparison = CompareLeakKeys(*baselineKeys, sites);
  if (comparison && siteComparison) comparison->anyAdded |= siteComparison->anyAdded;
  const ReportInput report{summary, names, comparison ? &*comparison : nullptr, sites,
                           siteComparison ? &*siteComparison : nullptr};
  if (!options.htmlFile.empty()) WriteHtmlFile(options.htmlFile, report);
  if (options.json) {
    WriteJsonReport(report, streams.out);
  } else {
    WriteTextReport(report, streams.out);
  }
  streams.out.flush();
  // A damaged block fails whatever else the run shows.
  if (summary.integrity.damaged > 0) return kLeaks;
  if (comparison) return comparison->anyAdded || comparison->anyIncomplete ? kLeaks : kNoLeak;
  return summary.reports.empty() ? kNoLeak : kLeaks;
}

}  // namespace

int RunLeaksTool(const std::vector<std::string>& arguments, const ToolStreams& streams) {
  try {
    return Run(arguments, streams);
  } catch (const BadInput& bad) {
    streams.err << "hoardex-leaks: " << bad.reason << "\n";
  } catch (const std::exception& failure) {
    streams.err << "hoardex-leaks: " << failure.what() << "\n";
  }
  return kBadInput;
}

}  // namespace hoardex_leaks

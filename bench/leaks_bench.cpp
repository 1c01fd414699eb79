// hoardex-leaks reading a log in one pass, in lines per second, against a pass over the
// same file that only finds the line ends (the same chunked reads, no parsing), run in
// the same process. The log is generated in the temporary folder first, 1 GiB unless
// --log_bytes=N says otherwise, and removed at the end: a mix of leak reports of
// several processes and threads, refused frees and other modules' lines, in the log
// helper's own line formats.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "input_reader.h"
#include "log/report_texts.h"
#include "report_collector.h"

namespace {

namespace report = Kavro::ReportText;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Appends numbered, timed log file lines of process `process` and thread `thread`.
class LogWriter {
 public:
  explicit LogWriter(std::FILE* file) : file_(file) {}

  void Line(int process, int thread, int module, const char* message) {
    char tagged[1024];
    std::snprintf(tagged, sizeof tagged, report::kMessageFormat, thread, module,
                  report::kErrorLevel, message);
    const int length =
        std::snprintf(line_, sizeof line_, report::kFileLineFormat, static_cast<int>(number_),
                      static_cast<int>(number_ / 3600 % 24), static_cast<int>(number_ / 60 % 60),
                      static_cast<int>(number_ % 60), process, tagged);
    ++number_;
    written_ += static_cast<uint64_t>(length);
    std::fwrite(line_, 1, static_cast<size_t>(length), file_);
  }
  uint64_t written() const { return written_; }
  uint64_t lines() const { return number_; }

 private:
  std::FILE* file_;
  char line_[1024];
  uint32_t number_ = 0;
  uint64_t written_ = 0;
};

// One round: another module's chatter, a refused free, and a leak report of
// 10,000 records from 50 creators, from one of four processes.
void WriteRound(LogWriter& log, uint32_t round) {
  const int process = 1000 + static_cast<int>(round % 4);
  const int thread = process + 1;
  char text[160];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(text, sizeof text, "Render pass %u took %d us", round, 100 + i);
    log.Line(process, thread + i, 12, text);
  }
  char address[17];
  std::snprintf(address, sizeof address, "%016" PRIX64, uint64_t{0x7f0000000000} + round);
  std::snprintf(text, sizeof text, report::kRefusedFreeFormat, address);
  log.Line(process, thread, 3, text);
  log.Line(process, thread, 3, report::kLeakSeparator);
  std::snprintf(text, sizeof text, report::kBlockCountFormat, 10000);
  log.Line(process, thread, 3, text);
  for (uint32_t record = 0; record < 10000; ++record) {
    std::snprintf(address, sizeof address, "%016" PRIx64,
                  uint64_t{0x55d0c0000000} + 64 * uint64_t{record});
    std::snprintf(text, sizeof text, report::kRecordFormat, 0x1000 + record % 50,
                  16 + record % 4000, address);
    log.Line(process, thread, 3, text);
  }
  log.Line(process, thread, 3, report::kLeakSeparator);
}

// Writes a log of about `bytes` bytes to `path`; the number of lines written.
uint64_t GenerateLog(const std::string& path, uint64_t bytes) {
  const FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
  LogWriter log(file.get());
  for (uint32_t round = 0; log.written() < bytes; ++round) WriteRound(log, round);
  return log.lines();
}

void FindLineEnds(benchmark::State& state, const std::string& path, uint64_t lines) {
  std::vector<char> chunk(1 << 20);
  for (auto _ : state) {
    const FileHandle file(std::fopen(path.c_str(), "rb"));
    uint64_t found = 0;
    size_t length = 0;
    while ((length = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
      for (const char* at = chunk.data();
           (at = static_cast<const char*>(
                std::memchr(at, '\n', static_cast<size_t>(chunk.data() + length - at)))) != nullptr;
           ++at) {
        ++found;
      }
    }
    benchmark::DoNotOptimize(found);
    if (found != lines) state.SkipWithError("lines lost");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void Summarise(benchmark::State& state, const std::string& path, uint64_t lines) {
  std::ostringstream quiet;
  for (auto _ : state) {
    const FileHandle file(std::fopen(path.c_str(), "rb"));
    hoardex_leaks::ReportCollector collector;
    hoardex_leaks::ProgressLine progress(quiet, false, path, 0);
    std::string error;
    if (!hoardex_leaks::ReadInput(file.get(), path, collector, progress, error)) {
      state.SkipWithError(error.c_str());
    }
    const hoardex_leaks::Summary summary = collector.Finish();
    if (summary.notes.lines != lines || summary.reports.empty() ||
        !summary.reports.back().Complete()) {
      state.SkipWithError("reports misread");
    }
    benchmark::DoNotOptimize(summary.reports.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t bytes = uint64_t{1} << 30;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    const char flag[] = "--log_bytes=";
    if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0) {
      bytes = std::strtoull(argv[i] + sizeof flag - 1, nullptr, 10);
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("hoardex-leaks-bench." + std::to_string(::getpid()) + ".log"))
                               .string();
  const uint64_t lines = GenerateLog(path, bytes);
  benchmark::RegisterBenchmark("read/find_line_ends", FindLineEnds, path, lines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("read/summarise", Summarise, path, lines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(path);
  return 0;
}

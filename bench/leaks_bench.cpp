// hoardex-leaks reading a log, against passes over the same file that only find text,
// run from the same process. Two logs are generated in the temporary folder, of 1 GiB
// each unless --log_bytes=N says otherwise, and removed at the end, both in the log
// helper's own line formats:
//   - the benchmark's log: reports of 10,000 records from four processes, refused frees
//     and another module's lines;
//   - a realistic mix: eight runs of a host appended one after the other, each with
//     reports of a few to a few thousand records from 20 creators of skewed weights,
//     other modules' lines in between, refused frees, the factory's own notices.
// First, in process, the reader against a pass that only finds the line ends (the same
// reads). Then the executable, as a CI job runs it, against `grep -c 'Creator:0x'` on the
// same file: the least time of five runs each, and their ratio. --keep_logs leaves the logs
// where they are, for a profiler. Last, the executable's largest resident set on a hostile
// log of the same size (one-record reports, each of its own creator), against a fixed
// ceiling that the same log would pass many times over were the memory not bounded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "input_reader.h"
#include "log/report_texts.h"
#include "report_collector.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

namespace report = Kavro::ReportText;
const auto& kSeparator = report::kLeakSeparator;

// Appends log file lines, each module of each process numbering its own from 0.
class LogWriter {
 public:
  explicit LogWriter(std::FILE* file) : file_(file) {}

  void Line(int process, int thread, int module, const char* text) {
    uint32_t& number = numbers_[Slot(process, module)];
    char message[1024];
    std::snprintf(message, sizeof message, report::kMessageFormat, thread, module,
                  report::kErrorLevel, text);
    const int length =
        std::snprintf(line_, sizeof line_, report::kFileLineFormat, static_cast<int32_t>(number),
                      static_cast<int>(lines_ / 3600 % 24), static_cast<int>(lines_ / 60 % 60),
                      static_cast<int>(lines_ % 60), process, message);
    ++number;
    Raw(line_, static_cast<size_t>(length));
  }
  // A line of the factory itself, without the log helper's tags.
  void Raw(const char* text, size_t length) {
    ++lines_;
    written_ += length;
    std::fwrite(text, 1, length, file_);
  }
  uint64_t written() const { return written_; }
  uint64_t lines() const { return lines_; }

 private:
  static size_t Slot(int process, int module) {
    return static_cast<size_t>(process % 64) * 16 + static_cast<size_t>(module % 16);
  }

  std::FILE* file_;
  char line_[1024];
  uint32_t numbers_[64 * 16] = {};
  uint32_t lines_ = 0;
  uint64_t written_ = 0;
};

// One round of the benchmark's log: another module's chatter, a refused free, and a
// leak report of 10,000 records from 50 creators, from one of four processes.
void WriteBenchmarkRound(LogWriter& log, uint32_t round) {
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
  log.Line(process, thread, 3, kSeparator);
  std::snprintf(text, sizeof text, report::kBlockCountFormat, 10000);
  log.Line(process, thread, 3, text);
  for (uint32_t record = 0; record < 10000; ++record) {
    std::snprintf(address, sizeof address, "%016" PRIx64,
                  uint64_t{0x55d0c0000000} + 64 * uint64_t{record});
    std::snprintf(text, sizeof text, report::kRecordFormat, 0x1000 + record % 50,
                  16 + record % 4000, address);
    log.Line(process, thread, 3, text);
  }
  log.Line(process, thread, 3, kSeparator);
}

// A small generator of its own, so that the mix is the same on every machine.
class Random {
 public:
  uint32_t Next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }

 private:
  uint64_t state_ = 42;
};

// One round of the realistic mix, in run `run` of the host: the work of the modules
// between two reports, then a report whose size and creators vary as in real hosts.
void WriteRealisticRound(LogWriter& log, Random& random, int run) {
  const int process = 4000 + run * 7;
  const int main = process;
  char text[200];
  const uint32_t chatter = 20 + random.Below(200);
  for (uint32_t i = 0; i < chatter; ++i) {
    const int module = random.Below(3) == 0 ? 14 : 12;
    std::snprintf(text, sizeof text, "%s %u finished in %u us, queue depth %u",
                  module == 12 ? "Render pass" : "Asset stream", random.Below(100000),
                  random.Below(20000), random.Below(64));
    log.Line(process, main + 1 + static_cast<int>(random.Below(6)), module, text);
  }
  if (random.Below(4) == 0) {
    const int length = std::snprintf(text, sizeof text, "Quorvel: log file rotated, %u bytes\n",
                                     random.Below(1 << 26));
    log.Raw(text, static_cast<size_t>(length));
  }
  for (uint32_t i = random.Below(4); i > 0; --i) {
    char address[9];
    std::snprintf(address, sizeof address, "%08X", 0x08000000u + 16 * random.Below(1 << 20));
    std::snprintf(text, sizeof text, report::kRefusedFreeFormat, address);
    log.Line(process, main, 3, text);
  }
  // Mostly small reports, now and then a large one.
  const uint32_t records = random.Below(8) == 0 ? 1000 + random.Below(3000) : 1 + random.Below(400);
  log.Line(process, main, 3, kSeparator);
  std::snprintf(text, sizeof text, report::kBlockCountFormat, static_cast<int>(records));
  log.Line(process, main, 3, text);
  uint32_t address = 0x00a00000 + 16 * random.Below(4096);
  for (uint32_t record = 0; record < records; ++record) {
    // Creator 1 of 20 with weights 1, 1/2, 1/3, ...: a few creators hold most blocks.
    uint32_t creator = 0;
    for (uint32_t pick = random.Below(3598); creator < 19 && pick >= 1000 / (creator + 1);) {
      pick -= 1000 / (creator + 1);
      ++creator;
    }
    const uint32_t size =
        random.Below(50) == 0 ? 65536 + random.Below(1 << 22) : 8 + random.Below(512);
    address += 16 + (size + 15) / 16 * 16;
    char location[9];
    std::snprintf(location, sizeof location, "%08x", address);
    std::snprintf(text, sizeof text, report::kRecordFormat, 0x3000 + creator, size, location);
    log.Line(process, main, 3, text);
    if (random.Below(64) == 0) log.Line(process, main + 2, 12, "Frame presented");
  }
  log.Line(process, main, 3, kSeparator);
}

// One-record reports, each of a creator of its own: without the tool's caps, each would
// keep its report and its creator's tallies.
void WriteHostileRound(LogWriter& log, uint32_t round) {
  char text[96];
  char count[48];
  std::snprintf(count, sizeof count, report::kBlockCountFormat, 1);
  for (uint32_t i = 0; i < 1000; ++i) {
    log.Line(500, 500, 3, kSeparator);
    log.Line(500, 500, 3, count);
    char location[9];
    std::snprintf(location, sizeof location, "%08x", 0x10000000u + 16 * i);
    std::snprintf(text, sizeof text, report::kRecordFormat, round * 1000 + i, 8 + i % 64, location);
    log.Line(500, 500, 3, text);
    log.Line(500, 500, 3, kSeparator);
  }
}

enum class Mix { kBenchmark, kRealistic, kHostile };

// Writes a log of about `bytes` bytes to `path`; the number of lines written.
uint64_t GenerateLog(const std::string& path, uint64_t bytes, Mix mix) {
  const FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
  LogWriter log(file.get());
  Random random;
  for (uint32_t round = 0; log.written() < bytes; ++round) {
    if (mix == Mix::kBenchmark) {
      WriteBenchmarkRound(log, round);
    } else if (mix == Mix::kHostile) {
      WriteHostileRound(log, round);
    } else {
      WriteRealisticRound(log, random, static_cast<int>(log.written() * 8 / bytes));
    }
  }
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
        !summary.reports.back().Complete() || !summary.losses.empty()) {
      state.SkipWithError("reports misread");
    }
    benchmark::DoNotOptimize(summary.reports.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// The least time of five runs of `command`, in seconds: the one the other work of the
// machine disturbed least. Its output goes to a file: GNU grep stops at the first match
// when its output is /dev/null. An exit status above `mostStatus` is a failure.
double LeastSeconds(const std::string& command, const std::string& output, int mostStatus) {
  std::vector<double> seconds;
  const std::string redirected = command + " > '" + output + "'";
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(redirected.c_str());
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > mostStatus) {
      std::cerr << "failed: " << command << "\n";
      std::exit(1);
    }
  }
  return *std::min_element(seconds.begin(), seconds.end());
}

// The executable against grep on the same file.
void CompareWithGrep(const char* name, const std::string& path) {
  const std::string output = path + ".out";
  const std::string grepCommand = std::string("grep -c '") + report::kRecordCreatorText + "'";
  const double grep = LeastSeconds(grepCommand + " '" + path + "'", output, 1);
  std::printf("%s (%.0f MiB), least of 5 runs: %s %.3f s\n", name,
              static_cast<double>(std::filesystem::file_size(path)) / (1 << 20),
              grepCommand.c_str(), grep);
  for (const char* options : {"", "--top 20", "--json", "--last-run --json"}) {
    const double tool =
        LeastSeconds(std::string(HOARDEX_LEAKS) + " " + options + " '" + path + "'", output, 1);
    std::printf("  hoardex-leaks %-17s %.3f s, %.2f times grep\n", options, tool, tool / grep);
  }
  std::filesystem::remove(output);
}

// The memory the tool may take, whatever the input: the bound of its caps and a margin.
constexpr long kMemoryCeilingKiB = 96L * 1024;
// What each one-record report of its own creator took before the caps (measured: 1.26 GB
// for 2 million).
constexpr uint64_t kUnboundedBytesPerReport = 600;

// The executable's largest resident set on `path`, in KiB.
long LargestResidentSet(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_WRONLY);
    ::dup2(nothing, 1);
    ::execl(HOARDEX_LEAKS, HOARDEX_LEAKS, "--top", "20", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) > 1) {
    std::cerr << "failed: " << HOARDEX_LEAKS << " " << path << "\n";
    std::exit(1);
  }
  return usage.ru_maxrss;
}

// Fails the run when the tool's memory passes the ceiling on the hostile log.
bool MemoryStaysBounded(const std::string& path, uint64_t reports) {
  const long kib = LargestResidentSet(path);
  const uint64_t unbounded = reports * kUnboundedBytesPerReport >> 10;
  std::printf("hostile log (%.0f MiB, %" PRIu64
              " reports of their own creators): largest resident "
              "set %ld KiB, ceiling %ld KiB (unbounded: about %" PRIu64 " KiB)\n",
              static_cast<double>(std::filesystem::file_size(path)) / (1 << 20), reports, kib,
              kMemoryCeilingKiB, unbounded);
  return kib <= kMemoryCeilingKiB;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t bytes = uint64_t{1} << 30;
  bool keepLogs = false;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    const char flag[] = "--log_bytes=";
    if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0) {
      bytes = std::strtoull(argv[i] + sizeof flag - 1, nullptr, 10);
    } else if (std::strcmp(argv[i], "--keep_logs") == 0) {
      keepLogs = true;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());

  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string stem = "hoardex-leaks-bench." + std::to_string(::getpid());
  const std::string benchmarkLog = (folder / (stem + ".log")).string();
  const std::string realisticLog = (folder / (stem + ".mix.log")).string();
  const uint64_t benchmarkLines = GenerateLog(benchmarkLog, bytes, Mix::kBenchmark);
  const uint64_t realisticLines = GenerateLog(realisticLog, bytes, Mix::kRealistic);
  benchmark::RegisterBenchmark("read/find_line_ends", FindLineEnds, benchmarkLog, benchmarkLines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("read/summarise", Summarise, benchmarkLog, benchmarkLines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("mix/find_line_ends", FindLineEnds, realisticLog, realisticLines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("mix/summarise", Summarise, realisticLog, realisticLines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CompareWithGrep("the benchmark's log", benchmarkLog);
  CompareWithGrep("the realistic mix", realisticLog);
  const std::string hostileLog = (folder / (stem + ".hostile.log")).string();
  const uint64_t hostileReports = GenerateLog(hostileLog, bytes, Mix::kHostile) / 4;
  const bool bounded = MemoryStaysBounded(hostileLog, hostileReports);
  std::filesystem::remove(hostileLog);
  if (keepLogs) {
    std::printf("logs kept: %s %s\n", benchmarkLog.c_str(), realisticLog.c_str());
  } else {
    std::filesystem::remove(benchmarkLog);
    std::filesystem::remove(realisticLog);
  }
  return bounded ? 0 : 1;
}

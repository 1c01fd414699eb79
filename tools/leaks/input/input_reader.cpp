/*
 * Reads an input chunk by chunk, cuts it into lines and hands each parsed line to the collector,
 * while a throttled progress line reports how far it has come. A line split between chunks is
 * gathered in a buffer, and one that grows too long is dropped up to its line end. Dropped and cut
 * lines are still counted, so line numbers match the input.
 */
#include "input_reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "text_escape.h"

namespace hoardex_leaks {
namespace {

constexpr size_t kChunkSize = 1 << 20;
constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kShowEvery = std::chrono::milliseconds(250);

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, const std::string& name, uint64_t size)
    : err_(err),
      enabled_(enabled),
      name_(Printable(name)),
      size_(size),
      start_(std::chrono::steady_clock::now()) {}

void ProgressLine::Update(uint64_t bytesRead) {
  // Stored before the early returns, so that Finish shows the final count even if the last updates
  // were not displayed.
  bytesRead_ = bytesRead;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // shown_ holds no meaningful time until something was shown, hence the test of anyShown_ first.
  if (now - start_ < kQuietTime || (anyShown_ && now - shown_ < kShowEvery)) return;
  shown_ = now;
  Show(bytesRead);
}

void ProgressLine::Show(uint64_t bytesRead) {
  anyShown_ = true;
  const uint64_t mib = bytesRead >> 20;
  // The carriage return makes each update overwrite the one before it.
  err_ << "\rhoardex-leaks: reading " << name_ << ": " << mib << " MiB";
  if (size_ > 0) err_ << " of " << (size_ >> 20) << " MiB (" << bytesRead * 100 / size_ << "%)";
  err_ << std::flush;
}

void ProgressLine::Finish() {
  if (!anyShown_) return;
  Show(bytesRead_);
  err_ << "\n" << std::flush;
}

bool ReadInput(std::FILE* file, const std::string& name, ReportCollector& collector,
               ProgressLine& progress, std::string& error) {
  std::vector<char> chunk(kChunkSize);
  std::string carried;    // the start of a line that runs on into the next chunk
  bool skipping = false;  // inside a line longer than kLongestLine
  uint64_t number = 0;
  uint64_t bytesRead = 0;
  InputNotes& notes = collector.notes();
  collector.BeginInput(name);
  LogLine line;
  const auto take = [&](std::string_view text) {
    ReadLogLine(text, line);
    collector.Take(line, number);
  };
  size_t length = 0;
  while ((length = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    bytesRead += length;
    const char* cursor = chunk.data();
    const char* const end = cursor + length;
    while (cursor < end) {
      const char* const lineEnd =
          static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
      const size_t part = static_cast<size_t>((lineEnd == nullptr ? end : lineEnd) - cursor);
      // Checked before anything is appended, so the buffer never exceeds kLongestLine. A line of
      // exactly that length, without its line end, is still taken.
      if (!skipping && carried.size() + part > kLongestLine) {
        skipping = true;
        carried.clear();
      }
      if (lineEnd == nullptr) {
        if (!skipping) carried.append(cursor, part);
        break;
      }
      ++number;
      if (skipping) {
        skipping = false;
        ++notes.longLines;
      } else if (!carried.empty()) {
        // With "ab" at the end of one chunk and "cd\n" at the start of the next, "abcd" is taken
        // here.
        carried.append(cursor, part);
        take(carried);
        carried.clear();
      } else {
        // A line that lies whole within the chunk is passed on without a copy.
        take(std::string_view(cursor, part));
      }
      cursor = lineEnd + 1;
    }
    progress.Update(bytesRead);
  }
  // std::fread returns 0 both at the end and on an error.
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  if (skipping || !carried.empty()) {
    ++number;
    notes.cutLastLines.push_back(name);
  }
  // Added rather than assigned, as the collector's notes may cover several inputs.
  notes.lines += number;
  progress.Finish();
  return true;
}

}  // namespace hoardex_leaks

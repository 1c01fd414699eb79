// Log file lines written by hand, as the log helper writes them.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <map>
#include <string>

namespace kavro_test {

constexpr char kSeparator[] =
    "=====================================================================";

// Log file lines of one process (100 unless told), as the log helper writes them: each
// module numbers its lines from 0.
class LogText {
 public:
  explicit LogText(int32_t process = 100) : process_(process) {}

  LogText& Line(int32_t thread, int32_t module, const std::string& text) {
    text_ += std::to_string(static_cast<int32_t>(numbers_[module]++)) + "\t12:34:56\t[P" +
             std::to_string(process_) + "][T" + std::to_string(thread) + "][M" +
             std::to_string(module) + "][Error]" + text + "\n";
    ++lines_;
    return *this;
  }
  // The next line of `module` takes the number `number`, as after lines that were lost.
  LogText& NextNumber(int32_t module, int32_t number) {
    numbers_[module] = static_cast<uint32_t>(number);
    return *this;
  }
  LogText& Other(const std::string& text) {
    text_ += text + "\n";
    return *this;
  }
  LogText& Separator(int32_t thread = 7) { return Line(thread, 3, kSeparator); }
  LogText& Count(uint32_t count, int32_t thread = 7) {
    return Line(thread, 3, "Detect memory leak, block count = " + std::to_string(count));
  }
  LogText& Record(uint32_t creator, uint32_t size, int32_t thread = 7) {
    char text[96];
    std::snprintf(text, sizeof text, "Creator:0x%08x Size:%u Location:0x%08x", creator, size,
                  0x10000000u + 16 * lines_);
    return Line(thread, 3, text);
  }
  LogText& Refused(const std::string& address, int32_t thread = 7) {
    return Line(thread, 3, "Try to free memory not alloced by me. pMemory=0x" + address);
  }
  const std::string& text() const { return text_; }

 private:
  int32_t process_;
  std::string text_;
  std::map<int32_t, uint32_t> numbers_;  // module -> the number of its next line
  uint32_t lines_ = 0;
};

}  // namespace kavro_test

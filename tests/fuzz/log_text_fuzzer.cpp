// The log helper's message text and file line over random caller formats made of plain
// text and conversion specifications, with matching arguments, random level texts and
// random buffer sizes. The message text must stay within its buffer, be terminated and
// equal what the caller's format gives after the tags, cut at 255 characters of format
// (a conversion cut there dropped whole) and at size - 1 characters of text. The file
// line must be "<number>\t<hh:mm:ss>\t[P<process>]<text>" cut at 1023 characters, and
// written to the log file exactly, without its terminator.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "log/log_help.h"
#include "platform.h"

namespace {

using kavro_test::Require;

constexpr int32_t kModuleId = 3;
constexpr size_t kMaxArguments = 4;
constexpr size_t kFormatLimit = 255;  // characters of combined format
constexpr int kLinesPerFile = 16;     // the log file starts again after so many lines

// A helper as a component class would embed it, with a way to give it a log file.
class Helper : public Kavro::TLogHelp<Helper, kModuleId> {
 public:
  char* Format(char* buffer, size_t size, const char* level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* const result = FormatLogText(buffer, size, level, format, arguments);
    va_end(arguments);
    return result;
  }
  void UseLogFile(HANDLE file, uint32_t limit) {
    logFile = file;
    sizeLimit = limit;
  }
  static int32_t NextLineNumber() { return logLineCounter.load(); }
};

// What printf makes of format and the arguments, into size bytes.
void PrintModel(char* out, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(out, size, format, arguments);
  va_end(arguments);
}

enum class Type { kNone, kInt, kLongLong, kDouble, kString };

struct Argument {
  Type type;
  int intValue;
  long long longValue;
  double doubleValue;
  std::string text;
};

// A piece of the caller's format: plain text, "%%" or one conversion specification.
struct Piece {
  std::string text;
  Type type;
};

std::string TakeFlags(FuzzedDataProvider& input, const char* allowed) {
  std::string flags;
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, 2);
  for (size_t i = 0; i < count && allowed[0] != '\0'; ++i) {
    flags += allowed[input.ConsumeIntegralInRange<size_t>(0, std::strlen(allowed) - 1)];
  }
  return flags;
}

std::string TakeWidth(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? std::string() : std::to_string(input.ConsumeIntegralInRange(1, 60));
}

std::string TakePrecision(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? std::string()
                             : "." + std::to_string(input.ConsumeIntegralInRange(0, 40));
}

char Pick(FuzzedDataProvider& input, const char* choices) {
  return choices[input.ConsumeIntegralInRange<size_t>(0, std::strlen(choices) - 1)];
}

// A conversion specification that is defined for its argument: only the flags and
// parts that the conversion allows.
Piece TakeSpecification(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0: return {"%%", Type::kNone};
    case 1: {
      const char conversion = Pick(input, "diuxXo");
      const char* flags = conversion == 'd' || conversion == 'i' ? "-+ 0" : "-#0";
      return {"%" + TakeFlags(input, flags) + TakeWidth(input) + TakePrecision(input) + conversion,
              Type::kInt};
    }
    case 2: return {"%" + TakeFlags(input, "-") + TakeWidth(input) + "c", Type::kInt};
    case 3: {
      const char conversion = Pick(input, "diuxXo");
      const char* flags = conversion == 'd' || conversion == 'i' ? "-+ 0" : "-#0";
      return {"%" + TakeFlags(input, flags) + TakeWidth(input) + TakePrecision(input) + "ll" +
                  conversion,
              Type::kLongLong};
    }
    case 4:
      return {"%" + TakeFlags(input, "-+ #0") + TakeWidth(input) + TakePrecision(input) +
                  Pick(input, "feEgGaA"),
              Type::kDouble};
    default:
      return {"%" + TakeFlags(input, "-") + TakeWidth(input) + TakePrecision(input) + "s",
              Type::kString};
  }
}

std::string TakePlainText(FuzzedDataProvider& input, size_t maxLength) {
  std::string text = input.ConsumeRandomLengthString(maxLength);
  std::string plain;
  for (char c : text) {
    if (c != '%' && c != '\0') plain += c;
  }
  return plain;
}

Argument TakeArgument(FuzzedDataProvider& input, Type type) {
  Argument argument{type, 0, 0, 0.0, std::string()};
  switch (type) {
    case Type::kInt: argument.intValue = input.ConsumeIntegral<int>(); break;
    case Type::kLongLong: argument.longValue = input.ConsumeIntegral<long long>(); break;
    case Type::kDouble: argument.doubleValue = input.ConsumeFloatingPoint<double>(); break;
    default: {
      argument.text = input.ConsumeRandomLengthString(200);
      argument.text.resize(std::strlen(argument.text.c_str()));
      if (input.ConsumeBool()) argument.text += std::string(1500, 'w');
      break;
    }
  }
  return argument;
}

// Calls call(values...) with the arguments' values as their own types.
template <typename Call, typename... Values>
void WithValues(const std::vector<Argument>& arguments, size_t next, const Call& call,
                Values... values) {
  if (next == arguments.size()) {
    call(values...);
    return;
  }
  if constexpr (sizeof...(Values) < kMaxArguments) {
    const Argument& argument = arguments[next];
    switch (argument.type) {
      case Type::kInt: WithValues(arguments, next + 1, call, values..., argument.intValue); break;
      case Type::kLongLong:
        WithValues(arguments, next + 1, call, values..., argument.longValue);
        break;
      case Type::kDouble:
        WithValues(arguments, next + 1, call, values..., argument.doubleValue);
        break;
      default: WithValues(arguments, next + 1, call, values..., argument.text.c_str()); break;
    }
  }
}

// The log file, made again every kLinesPerFile lines so that it stays small.
struct LogFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int lines = 0;
};

LogFile logFile;

std::string ReadNative(const std::string& name) {
  const std::string path = kavro_test::ScratchPath(name).substr(2);
  std::string native(path);
  for (char& c : native) c = c == '\\' ? '/' : c;
  const int file = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  Require(file >= 0, "cannot read the log file");
  std::string text;
  char chunk[4096];
  ssize_t count;
  while ((count = read(file, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(count));
  close(file);
  return text;
}

// The file line for `text` with line number `number`: the prefix must be well-formed,
// and the whole the prefix and the text, cut at 1023 characters.
void CheckFileLine(const std::string& line, const std::string& text, int32_t number) {
  const std::string start = std::to_string(number) + "\t";
  Require(line.compare(0, start.size(), start) == 0, "the file line's number");
  const size_t time = start.size();
  Require(line.size() >= time + 9 && line[time + 2] == ':' && line[time + 5] == ':' &&
              line[time + 8] == '\t',
          "the file line's time of day");
  for (size_t at : {time, time + 1, time + 3, time + 4, time + 6, time + 7}) {
    Require(line[at] >= '0' && line[at] <= '9', "a digit of the time of day");
  }
  const std::string whole = line.substr(0, time + 9) + "[P" +
                            std::to_string(static_cast<int>(GetCurrentProcessId())) + "]" + text;
  Require(line == whole.substr(0, 1023), "the file line's text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Helper helper;
  FuzzedDataProvider input(data, size);

  std::string level = input.ConsumeBool() ? "Error" : TakePlainText(input, 40);
  std::string format;
  std::vector<std::pair<size_t, size_t>> specifications;  // [start, end) in format
  std::vector<Argument> arguments;
  const size_t pieces = input.ConsumeIntegralInRange<size_t>(0, 12);
  for (size_t i = 0; i < pieces; ++i) {
    if (input.ConsumeBool()) {
      format += TakePlainText(input, 120);
      continue;
    }
    Piece piece = TakeSpecification(input);
    if (piece.type != Type::kNone) {
      if (arguments.size() == kMaxArguments) continue;
      arguments.push_back(TakeArgument(input, piece.type));
    }
    specifications.emplace_back(format.size(), format.size() + piece.text.size());
    format += piece.text;
  }
  const size_t bufferSize =
      input.ConsumeBool() ? Kavro::kLogTextSize : input.ConsumeIntegralInRange<size_t>(1, 2048);

  // What the text must be: the combined format cut at 255 characters, and before a
  // conversion that the cut runs through.
  const std::string tags = "[T" + std::to_string(static_cast<int>(GetCurrentThreadId())) + "][M" +
                           std::to_string(kModuleId) + "][" + level + "]";
  std::string combined = (tags + format + "\n").substr(0, kFormatLimit);
  for (const auto& [start, end] : specifications) {
    if (tags.size() + start < combined.size() && tags.size() + end > combined.size()) {
      combined.resize(tags.size() + start);
    }
  }

  std::unique_ptr<char[]> buffer(new char[bufferSize]);
  std::unique_ptr<char[]> expected(new char[bufferSize]);
  WithValues(arguments, 0, [&](auto... values) {
    std::memset(buffer.get(), 0x5a, bufferSize);
    Require(helper.Format(buffer.get(), bufferSize, level.c_str(), format.c_str(), values...) ==
                buffer.get(),
            "FormatLogText returns another buffer");
    Require(helper.Format(nullptr, bufferSize, level.c_str(), format.c_str(), values...) == nullptr,
            "FormatLogText without a buffer");
    PrintModel(expected.get(), bufferSize, combined.c_str(), values...);
  });
  Require(std::memchr(buffer.get(), '\0', bufferSize) != nullptr, "the text is not terminated");
  Require(std::strcmp(buffer.get(), expected.get()) == 0, "the text differs from the model's");

  char line[Kavro::kLogTextSize];
  const int32_t number = Helper::NextLineNumber();
  helper.FormatLogLine(buffer.get(), line);
  Require(Helper::NextLineNumber() == number + 1, "the line counter did not advance by one");
  CheckFileLine(line, buffer.get(), number);

  if (logFile.handle == INVALID_HANDLE_VALUE || logFile.lines == kLinesPerFile) {
    if (logFile.handle != INVALID_HANDLE_VALUE) CloseHandle(logFile.handle);
    logFile.handle =
        CreateFileA(kavro_test::ScratchPath("log.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Require(logFile.handle != INVALID_HANDLE_VALUE, "cannot make the log file");
    logFile.lines = 0;
  }
  // A small limit takes the rotation path; without the factory module the line still
  // goes to the current file.
  helper.UseLogFile(logFile.handle, input.ConsumeBool() ? 1u : Kavro::kDefaultLogSizeLimit);
  const std::string before = ReadNative("log.txt");
  helper.WriteLogLine(buffer.get());
  ++logFile.lines;
  const std::string after = ReadNative("log.txt");
  Require(after.compare(0, before.size(), before) == 0, "the log file lost its lines");
  CheckFileLine(after.substr(before.size()), buffer.get(), number + 1);
  return 0;
}

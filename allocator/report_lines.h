// Where the allocator's report lines go: its log helper, at level "Error", wherever the
// helper's flag words send them at the moment. The plain leak report and every
// diagnostic write through it.
#pragma once

#include <cstdarg>

namespace Kavro {

class ReportLines {
 public:
  // One line, printf-style, as the log helper's LogError writes it.
  void Write(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
  {
    va_list arguments;
    va_start(arguments, format);
    WriteV(format, arguments);
    va_end(arguments);
  }

 protected:
  ~ReportLines() = default;

 private:
  virtual void WriteV(const char* format, va_list arguments) = 0;
};

}  // namespace Kavro

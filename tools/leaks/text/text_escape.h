// Text from the inputs (creator names, file names) made safe for where it is shown: a
// terminal must not obey control sequences in it, and JSON and HTML must stay valid
// UTF-8 whatever bytes it holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace hoardex_leaks {

// The length of the well-formed UTF-8 sequence that starts `text` (1 to 4), or 0 when
// its first byte starts none: a continuation byte, a cut sequence, an overlong form, a
// surrogate, or a code point past U+10FFFF. `code` is the code point it encodes.
size_t Utf8SequenceLength(std::string_view text, uint32_t& code);

// Below U+0020, U+007F, and U+0080 to U+009F (the C1 controls, which terminals obey too).
bool IsControlCharacter(uint32_t code);

// For a terminal: a control character (below U+0020, U+007F, U+0080 to U+009F) and each
// byte that is no part of well-formed UTF-8 is written as \xHH, its bytes in hex.
std::string Printable(std::string_view text);

// For an XML attribute or element: what XML 1.0 does not allow (the control characters
// but tab, line end and carriage return; U+FFFE, U+FFFF; each byte that is no part of
// well-formed UTF-8) is written as \xHH, as Printable writes it, and so are the other
// control characters Printable escapes, tab and line ends included, which an attribute
// would not keep; & < > " ' as entities.
std::string XmlEscaped(std::string_view text);

// A stream whose lines reach `target` as Printable makes them, each whole when its line
// end is written (and what is left of the last one when the stream goes): for notes
// that name what the inputs hold, written by code that does not escape them itself.
class PrintableLines : public std::ostream {
 public:
  explicit PrintableLines(std::ostream& target);
  ~PrintableLines() override;
  PrintableLines(const PrintableLines&) = delete;
  PrintableLines& operator=(const PrintableLines&) = delete;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::ostream& target) : target_(target) {}
    void WritePending();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    std::ostream& target_;
    std::string line_;
  };

  Buffer buffer_;
};

}  // namespace hoardex_leaks

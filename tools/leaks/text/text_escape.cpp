/*
 * Decodes UTF-8 and rewrites untrusted bytes for terminals and XML. Utf8SequenceLength is the base
 * of it: Printable and XmlEscaped step through the text by the length it returns and write what
 * they cannot show as hex bytes. PrintableLines puts Printable behind a stream, gathering text in
 * its buffer until a line end arrives, so a sequence split over two writes is still seen whole.
 */
#include "text_escape.h"

#include <cstdio>

namespace hoardex_leaks {
namespace {

// The cast keeps a negative char from being widened to a longer hex number.
void AppendHexBytes(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
    out += escape;
  }
}

}  // namespace

bool IsControlCharacter(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// Callers must look at the length before `code`, which may be half built or untouched when 0 is
// returned. E2 82 AC: 2, then 0x82, then 0x20AC, length 3.
size_t Utf8SequenceLength(std::string_view text, uint32_t& code) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(0);
  if (first < 0x80) {
    code = first;
    return 1;
  }
  size_t length = 0;
  uint32_t least = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    least = 0x80;
    code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    least = 0x800;
    code = first & 0x0Fu;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    least = 0x10000;
    code = first & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  // `least` refuses overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 gives
  // 0x110000, past the last code point.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
  return length;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = Utf8SequenceLength(text, code);
    if (length == 0 || IsControlCharacter(code)) {
      AppendHexBytes(text.substr(0, length == 0 ? 1 : length), out);
    } else {
      out.append(text.data(), length);
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

// The base is built before `buffer_`, so it starts with no buffer; `rdbuf` then sets it and clears
// the error state that the null one caused.
PrintableLines::PrintableLines(std::ostream& target) : std::ostream(nullptr), buffer_(target) {
  rdbuf(&buffer_);
}

// The target must still be alive here, as an unfinished last line is written now.
PrintableLines::~PrintableLines() { buffer_.WritePending(); }

void PrintableLines::Buffer::WritePending() {
  if (line_.empty()) return;
  target_ << Printable(line_);
  line_.clear();
}

// The buffer sets no put area, so single characters come here. End-of-file carries no character
// and is answered with success.
PrintableLines::Buffer::int_type PrintableLines::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char text = traits_type::to_char_type(c);
  xsputn(&text, 1);
  return c;
}

// The line end is kept out of Printable, which would write it as \x0A. "a\nb" writes "a" and its
// line end and holds "b" back.
std::streamsize PrintableLines::Buffer::xsputn(const char* text, std::streamsize count) {
  std::string_view rest(text, static_cast<size_t>(count));
  for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    line_.append(rest.substr(0, end));
    target_ << Printable(line_) << '\n';
    line_.clear();
    rest.remove_prefix(end + 1);
  }
  line_.append(rest);
  return count;
}

// Leaves a partial line pending, so a flush cannot cut a sequence in two.
int PrintableLines::Buffer::sync() {
  target_.flush();
  return target_ ? 0 : -1;
}

std::string XmlEscaped(std::string_view text) {
  std::string xml;
  xml.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = Utf8SequenceLength(text, code);
    if (length == 0 || IsControlCharacter(code) || code == 0xFFFE || code == 0xFFFF) {
      AppendHexBytes(text.substr(0, length == 0 ? 1 : length), xml);
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    // The first byte is enough: longer sequences start at 0xC2 or above and reach the default.
    switch (text[0]) {
      case '&': xml += "&amp;"; break;
      case '<': xml += "&lt;"; break;
      case '>': xml += "&gt;"; break;
      case '"': xml += "&quot;"; break;
      case '\'': xml += "&apos;"; break;
      default: xml.append(text.data(), length);
    }
    text.remove_prefix(length);
  }
  return xml;
}

}  // namespace hoardex_leaks

/*
 * Makes any bytes fit for an HTML or XML parser and cuts long text between characters, never
 * inside one. Callers shorten first and escape second, since a cut through escaped text could
 * split an entity.
 */
#include "markup_text.h"

#include <stdint.h>

#include "text_escape.h"

namespace hoardex_leaks {

std::string MarkupEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = Utf8SequenceLength(text, code);
    // Malformed input takes the default branch whatever `code` holds.
    switch (length == 0 ? 0xFFFD : code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (length == 0 || IsControlCharacter(code)) {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text.data(), length);
        }
    }
    // A malformed byte is skipped alone, so the loop advances and a valid character after it
    // survives.
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

std::string ShortenedText(std::string_view text, size_t most) {
  if (text.size() <= most) return std::string(text);
  constexpr std::string_view kEllipsis = "...";
  // With `most` 300, at most 297 bytes stay before the dots.
  size_t cut = most > kEllipsis.size() ? most - kEllipsis.size() : 0;
  // Back to the first byte of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + std::string(kEllipsis);
}

}  // namespace hoardex_leaks

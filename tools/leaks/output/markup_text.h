// Text for the page's HTML and its inline SVG, which an XML parser must read too.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace hoardex_leaks {

// The markup characters as entities; a control character or a byte that is no part of
// well-formed UTF-8 becomes U+FFFD, so that the page is the UTF-8 it says it is.
std::string MarkupEscaped(std::string_view text);

// `text` cut to at most `most` bytes, at a character's boundary, with "..." when cut.
std::string ShortenedText(std::string_view text, size_t most);

}  // namespace hoardex_leaks

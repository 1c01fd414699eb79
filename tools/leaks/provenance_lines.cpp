#include "provenance_lines.h"

#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

bool Take(std::string_view& rest, std::string_view literal) {
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// Decimal digits, at most 10 and no more than 32 bits.
bool TakeDecimal(std::string_view& rest, uint32_t& out) {
  size_t length = 0;
  uint64_t value = 0;
  while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9') {
    if (++length > 10) return false;
    value = value * 10 + static_cast<uint64_t>(rest[length - 1] - '0');
  }
  if (length == 0 || value > UINT32_MAX) return false;
  rest.remove_prefix(length);
  out = static_cast<uint32_t>(value);
  return true;
}

// "0x" and 1 to 16 lower-case hex digits.
bool TakeHex(std::string_view& rest, uint64_t& out) {
  if (!Take(rest, text::kAddressPrefix)) return false;
  size_t length = 0;
  uint64_t value = 0;
  while (length < rest.size()) {
    const char c = rest[length];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    if (++length > 16) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  if (length == 0) return false;
  rest.remove_prefix(length);
  out = value;
  return true;
}

ProvenanceText None() { return ProvenanceText{}; }

ProvenanceText ReadModule(std::string_view rest) {
  ProvenanceText line;
  line.kind = ProvenanceKind::kModule;
  if (!TakeDecimal(rest, line.module) || !Take(rest, text::kModuleBaseText) ||
      !TakeHex(rest, line.base) || !Take(rest, text::kModuleSizeText) ||
      !TakeHex(rest, line.size) || !Take(rest, text::kModuleLinkText) ||
      !TakeHex(rest, line.link) || !Take(rest, text::kModuleIdentityText)) {
    return None();
  }
  const size_t end = rest.find(text::kModulePathText);
  if (end == std::string_view::npos || end == 0) return None();
  line.identity = std::string(rest.substr(0, end));
  if (line.identity.find(' ') != std::string::npos) return None();
  rest.remove_prefix(end + std::string_view(text::kModulePathText).size());
  line.path = std::string(rest);
  return line;
}

}  // namespace

ProvenanceText ReadProvenanceText(std::string_view rest) {
  ProvenanceText line;
  if (Take(rest, text::kNumberText)) {
    line.kind = ProvenanceKind::kBlock;
    if (!TakeDecimal(rest, line.number) || !Take(rest, " ") || !Take(rest, text::kStackText) ||
        !TakeDecimal(rest, line.stack) || !rest.empty()) {
      return None();
    }
    return line;
  }
  if (Take(rest, text::kStackText)) {
    line.kind = ProvenanceKind::kStack;
    if (!TakeDecimal(rest, line.stack) || !Take(rest, text::kDepthText) ||
        !TakeDecimal(rest, line.number) || !rest.empty()) {
      return None();
    }
    return line;
  }
  if (Take(rest, text::kFrameText)) {
    line.kind = ProvenanceKind::kFrame;
    if (!TakeDecimal(rest, line.number) || !Take(rest, text::kFrameModuleText) ||
        !TakeDecimal(rest, line.module) || !Take(rest, text::kFrameOffsetText) ||
        !TakeHex(rest, line.offset) || !rest.empty()) {
      return None();
    }
    return line;
  }
  if (Take(rest, text::kModuleText)) return ReadModule(rest);
  if (Take(rest, text::kStacksDroppedText)) {
    line.kind = ProvenanceKind::kDropped;
    if (!TakeDecimal(rest, line.number) || !rest.empty()) return None();
    return line;
  }
  if (Take(rest, text::kBreakText)) {
    line.kind = ProvenanceKind::kBreak;
    if (!TakeDecimal(rest, line.number) || !Take(rest, text::kBreakStackText) ||
        !TakeDecimal(rest, line.stack) || !rest.empty()) {
      return None();
    }
    return line;
  }
  return None();
}

}  // namespace hoardex_leaks

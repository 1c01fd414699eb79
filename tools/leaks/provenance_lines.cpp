/*
 * Parses the text of a provenance line into a ProvenanceText. The leading text chooses the kind,
 * then the fields are taken off the front of `rest` in their fixed order. A missing field or,
 * except after a module's path, leftover text makes the whole line unreadable, and the result is
 * then a default ProvenanceText.
 */
#include "provenance_lines.h"

#include "line_pieces.h"
#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

// Returned in place of the partly filled `line`, so fields read before a mismatch do not reach the
// caller.
ProvenanceText None() { return ProvenanceText{}; }

// "<prefix><id>" and nothing after.
ProvenanceText ReadStackNamed(std::string_view rest, ProvenanceKind kind) {
  ProvenanceText line;
  line.kind = kind;
  if (!TakeDecimal(rest, line.stack) || !rest.empty()) return None();
  return line;
}

// The path comes last and takes all that remains, spaces included, so there is no check for
// leftover text here.
ProvenanceText ReadModule(std::string_view rest) {
  ProvenanceText line;
  line.kind = ProvenanceKind::kModule;
  if (!TakeDecimal(rest, line.module) || !Take(rest, text::kModuleBaseText) ||
      !TakeHex(rest, line.base) || !Take(rest, text::kModuleSizeText) ||
      !TakeHex(rest, line.size) || !Take(rest, text::kModuleLinkText) ||
      !TakeHex(rest, line.link) || !Take(rest, text::kModuleIdentityText)) {
    return None();
  }
  // The identity ends at the first path text; a later one belongs to the path. An empty identity,
  // or one with a space in it, refuses the line.
  const size_t end = rest.find(text::kModulePathText);
  if (end == std::string_view::npos || end == 0) return None();
  line.identity = std::string(rest.substr(0, end));
  if (line.identity.find(' ') != std::string::npos) return None();
  rest.remove_prefix(end + std::string_view(text::kModulePathText).size());
  line.path = std::string(rest);
  return line;
}

}  // namespace

// The chain relies on a Take that fails leaving `rest` as it was, because the next prefix is tried
// on the same text.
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
    // `number` depends on the kind: here the stated depth, for a frame its index in the stack, for
    // dropped stacks how many there were.
    if (!TakeDecimal(rest, line.stack) || !Take(rest, text::kDepthText) ||
        !TakeDecimal(rest, line.number) || !rest.empty()) {
      return None();
    }
    return line;
  }
  if (Take(rest, text::kFreedAtText)) return ReadStackNamed(rest, ProvenanceKind::kFreedAt);
  if (Take(rest, text::kFoundAtText)) return ReadStackNamed(rest, ProvenanceKind::kFoundAt);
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

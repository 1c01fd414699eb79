/*
 * Reads the diagnostics lines into a ProvenanceText by trying one known prefix after another on a
 * single Cursor. The prefix that matches sets the kind, and the numbers after it must then fit to
 * the end of the text, or the answer is an empty value of kind kNone. Module lines differ: their
 * path is whatever remains. On kNone, log_line.cpp goes on to try the live view lines.
 */
#include "provenance_lines.h"

#include "cursor.h"
#include "line_pieces.h"
#include "log/report_texts.h"

namespace hoardex_leaks {
namespace {

namespace text = Kavro::ReportText;

ProvenanceText None() { return ProvenanceText{}; }

// "<prefix><id>" and nothing after, the prefix taken.
ProvenanceText ReadStackNamed(Cursor& rest, ProvenanceKind kind) {
  // The caller has already taken the prefix, so the cursor must stand at the id.
  ProvenanceText line;
  line.kind = kind;
  if (!rest.TakeDecimal(line.stack) || !rest.AtEnd()) return None();
  return line;
}

ProvenanceText ReadModule(Cursor& rest) {
  ProvenanceText line;
  line.kind = ProvenanceKind::kModule;
  if (!rest.TakeDecimal(line.module) || !rest.Take(text::kModuleBaseText) ||
      !TakeHexNumber(rest, line.base) || !rest.Take(text::kModuleSizeText) ||
      !TakeHexNumber(rest, line.size) || !rest.Take(text::kModuleLinkText) ||
      !TakeHexNumber(rest, line.link) || !rest.Take(text::kModuleIdentityText)) {
    return None();
  }
  const std::string_view tail = rest.Rest();
  const size_t end = tail.find(text::kModulePathText);
  // The first path marker ends the identity, so a path may hold spaces or even the marker again.
  // An empty identity, or one with a space in it, rejects the line, but an empty path is accepted.
  // For "- Path:C:\a b.dll" the identity is "-" and the path "C:\a b.dll".
  if (end == std::string_view::npos || end == 0) return None();
  line.identity = std::string(tail.substr(0, end));
  if (line.identity.find(' ') != std::string::npos) return None();
  line.path = std::string(tail.substr(end + std::string_view(text::kModulePathText).size()));
  return line;
}

}  // namespace

ProvenanceText ReadProvenanceText(std::string_view whole) {
  Cursor rest(whole);
  ProvenanceText line;
  if (rest.Take(text::kNumberText)) {
    line.kind = ProvenanceKind::kBlock;
    // The space is taken apart because kStackText also opens the stack lines below, where nothing
    // precedes it.
    if (!rest.TakeDecimal(line.number) || !rest.Take(" ") || !rest.Take(text::kStackText) ||
        !rest.TakeDecimal(line.stack) || !rest.AtEnd()) {
      return None();
    }
    return line;
  }
  if (rest.Take(text::kStackText)) {
    line.kind = ProvenanceKind::kStack;
    // The depth goes into `number`, which holds a different figure for each kind.
    if (!rest.TakeDecimal(line.stack) || !rest.Take(text::kDepthText) ||
        !rest.TakeDecimal(line.number) || !rest.AtEnd()) {
      return None();
    }
    return line;
  }
  if (rest.Take(text::kFreedAtText)) return ReadStackNamed(rest, ProvenanceKind::kFreedAt);
  if (rest.Take(text::kFoundAtText)) return ReadStackNamed(rest, ProvenanceKind::kFoundAt);
  if (rest.Take(text::kFrameText)) {
    line.kind = ProvenanceKind::kFrame;
    if (!rest.TakeDecimal(line.number) || !rest.Take(text::kFrameModuleText) ||
        !rest.TakeDecimal(line.module) || !rest.Take(text::kFrameOffsetText) ||
        !TakeHexNumber(rest, line.offset) || !rest.AtEnd()) {
      return None();
    }
    return line;
  }
  if (rest.Take(text::kModuleText)) return ReadModule(rest);
  if (rest.Take(text::kStacksDroppedText)) {
    line.kind = ProvenanceKind::kDropped;
    if (!rest.TakeDecimal(line.number) || !rest.AtEnd()) return None();
    return line;
  }
  if (rest.Take(text::kBreakText)) {
    line.kind = ProvenanceKind::kBreak;
    if (!rest.TakeDecimal(line.number) || !rest.Take(text::kBreakStackText) ||
        !rest.TakeDecimal(line.stack) || !rest.AtEnd()) {
      return None();
    }
    return line;
  }
  return None();
}

}  // namespace hoardex_leaks

// The pieces that more than one reader of the allocator's lines takes a text apart by,
// on the tool's one cursor (cursor.h).
#pragma once

#include <stdint.h>

#include "cursor.h"
#include "log/report_texts.h"

namespace hoardex_leaks {

// "Creator:0x" and exactly 8 lower-case hex digits, as a record and the integrity and
// statistics lines name a creator.
inline bool TakeCreator(Cursor& cursor, uint32_t& creator) {
  uint64_t value = 0;
  if (!cursor.Take(Kavro::ReportText::kRecordCreatorText) ||
      !cursor.TakeHex(8, 8, HexCase::kLower, value)) {
    return false;
  }
  creator = static_cast<uint32_t>(value);
  return true;
}

// "0x" and 1 to 16 lower-case hex digits.
inline bool TakeHexNumber(Cursor& cursor, uint64_t& value) {
  return cursor.Take(Kavro::ReportText::kAddressPrefix) &&
         cursor.TakeHex(1, 16, HexCase::kLower, value);
}

}  // namespace hoardex_leaks

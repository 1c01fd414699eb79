/*
 * Parses into 64 bits and writes the caller's `creator` only on success; eight hex digits, at most
 * 0xffffffff, make the narrowing lossless.
 */
#include "baseline_fields.h"

#include "cursor.h"

namespace hoardex_leaks {

bool ReadCreator(const JsonValue* value, uint32_t& creator) {
  if (value == nullptr || value->type != JsonValue::Type::kString) return false;
  Cursor cursor(value->text);
  uint64_t read = 0;
  if (!cursor.Take("0x") || !cursor.TakeHex(1, 8, HexCase::kEither, read) || !cursor.AtEnd()) {
    return false;
  }
  creator = static_cast<uint32_t>(read);
  return true;
}

}  // namespace hoardex_leaks

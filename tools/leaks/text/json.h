// The little JSON the tool needs: quoting text for its own output, and reading back an
// earlier output as a baseline.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hoardex_leaks {

// `text` as a JSON string, quotes included.
std::string JsonQuoted(std::string_view text);

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

  Type type = Type::kNull;
  bool boolean = false;
  std::string text;  // a string's value, or a number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member `name` of an object, or null when there is none.
  const JsonValue* Find(std::string_view name) const;
  // A number that is a whole number from 0 to 2^64 - 1.
  std::optional<uint64_t> Unsigned() const;
};

// Parses `text`, which must hold one JSON value and nothing else but blanks. False,
// with `error` saying what and where, when it is not JSON.
bool ParseJson(std::string_view text, JsonValue& value, std::string& error);

}  // namespace hoardex_leaks

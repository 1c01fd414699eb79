/*
 * Reads JSON text into a tree of JsonValue and writes text as a quoted JSON string. ParseJson runs
 * a one-off recursive-descent Parser whose methods share one offset into the text: each takes what
 * it recognises and leaves the offset just behind it, where the next one goes on. A fault returns
 * false through all the levels, and ParseDocument joins the kept message and the offset into the
 * error. Find and Unsigned then read the finished tree, in which numbers are still text as
 * written.
 */
#include "json.h"

#include <cstdio>

#include "cursor.h"
#include "text_escape.h"

namespace hoardex_leaks {
namespace {

// Deep enough for the tool's own output, shallow enough for the stack.
constexpr int kDeepest = 64;

// Holds a view of the text, not a copy, so the text must outlive it. Good for one document, as the
// offset is not set back.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The comma expression skips trailing blanks only once a value was read, then asks for the end
  // of the text. "1 x" thus fails with no problem noted, which gives "unexpected text at offset
  // 2". After a failure `value` may hold the part read so far.
  bool ParseDocument(JsonValue& value, std::string& error) {
    if (!ParseValue(value, 0) || (SkipBlanks(), position_ != text_.size())) {
      error = (problem_.empty() ? std::string("unexpected text") : problem_) + " at offset " +
              std::to_string(position_);
      return false;
    }
    return true;
  }

 private:
  // Returns false so that a caller can note the problem and fail in one statement; a later call
  // replaces the earlier message.
  bool Fail(const char* problem) {
    problem_ = problem;
    return false;
  }

  void SkipBlanks() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\n' || text_[position_] == '\r')) {
      ++position_;
    }
  }

  // `substr` stops at the end of the text, so a cut "tru" just compares unequal. On a mismatch the
  // offset stays at the word's start, where the error then points.
  bool TakeWord(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return Fail("unknown word");
    position_ += word.size();
    return true;
  }

  // The outermost value has depth 0 and each array or object passes on depth + 1, so 65 nested
  // arrays are read and a 66th is refused. This bounds the recursion.
  bool ParseValue(JsonValue& value, int depth) {
    if (depth > kDeepest) return Fail("nesting too deep");
    SkipBlanks();
    if (position_ == text_.size()) return Fail("missing value");
    switch (text_[position_]) {
      case '{': return ParseObject(value, depth);
      case '[': return ParseArray(value, depth);
      case '"': value.type = JsonValue::Type::kString; return ParseString(value.text);
      case 't':
        value.type = JsonValue::Type::kBool;
        value.boolean = true;
        return TakeWord("true");
      // `boolean` keeps its default here, so `value` must come in freshly made.
      case 'f': value.type = JsonValue::Type::kBool; return TakeWord("false");
      case 'n': value.type = JsonValue::Type::kNull; return TakeWord("null");
      default: return ParseNumber(value);
    }
  }

  bool ParseObject(JsonValue& value, int depth) {
    value.type = JsonValue::Type::kObject;
    ++position_;
    SkipBlanks();
    // The empty object is taken before the loop, which insists on a name after each comma and so
    // refuses {"a":1,}.
    if (position_ < text_.size() && text_[position_] == '}') return ++position_, true;
    for (;;) {
      SkipBlanks();
      std::string name;
      if (position_ == text_.size() || text_[position_] != '"') return Fail("expected a name");
      if (!ParseString(name)) return false;
      SkipBlanks();
      if (position_ == text_.size() || text_[position_] != ':') return Fail("expected ':'");
      ++position_;
      JsonValue member;
      if (!ParseValue(member, depth + 1)) return false;
      value.members.emplace_back(std::move(name), std::move(member));
      SkipBlanks();
      if (position_ < text_.size() && text_[position_] == ',') {
        ++position_;
        continue;
      }
      if (position_ < text_.size() && text_[position_] == '}') return ++position_, true;
      return Fail("expected ',' or '}'");
    }
  }

  bool ParseArray(JsonValue& value, int depth) {
    value.type = JsonValue::Type::kArray;
    ++position_;
    SkipBlanks();
    // As for objects, the loop wants a value each time round: [] must end here, and [1,] fails at
    // its bracket.
    if (position_ < text_.size() && text_[position_] == ']') return ++position_, true;
    for (;;) {
      JsonValue item;
      if (!ParseValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (position_ < text_.size() && text_[position_] == ',') {
        ++position_;
        continue;
      }
      if (position_ < text_.size() && text_[position_] == ']') return ++position_, true;
      return Fail("expected ',' or ']'");
    }
  }

  // The four hex digits of an escaped code unit, of either case. A fault is said past
  // the first byte that is no hex digit.
  bool ParseCodeUnit(uint32_t& unit) {
    // The offset is at most the size here, so the subtraction cannot wrap.
    if (text_.size() - position_ < 4) return Fail("cut \\u escape");
    Cursor digits(text_.substr(position_, 4));
    uint64_t value = 0;
    const size_t read = digits.TakeHex(1, 4, HexCase::kEither, value) ? 4 - digits.Left() : 0;
    position_ += read;
    if (read < 4) return ++position_, Fail("bad \\u escape");
    unit = static_cast<uint32_t>(value);
    return true;
  }

  // Shifts bind tighter than |, so the lead byte is its marker plus the top bits. U+00E9: 0xC0 | 3
  // is 0xC3, then 0x80 | 0x29 is 0xA9. Surrogates are refused by ParseString before they get here.
  static void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Must be called at the opening quote, which it steps over unchecked. Appends to `out`, for
  // member names and string values alike.
  bool ParseString(std::string& out) {
    ++position_;
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
      // Compared as unsigned: where char is signed, the bytes of UTF-8 sequences from 0x80 up
      // would be negative and pass for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (position_ == text_.size()) break;
      const char escaped = text_[position_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/': out += escaped; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t code = 0;
          if (!ParseCodeUnit(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            uint32_t low = 0;
            if (text_.substr(position_, 2) != "\\u") return Fail("lone surrogate");
            position_ += 2;
            if (!ParseCodeUnit(low) || low < 0xDC00 || low >= 0xE000) {
              return Fail("lone surrogate");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return Fail("lone surrogate");
          }
          AppendUtf8(code, out);
          break;
        }
        default: return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }

  // Walks the number only to find where it ends and keeps its text unconverted, so no digit is
  // lost to rounding. ParseValue sends any unknown first character here too, hence "expected a
  // value".
  bool ParseNumber(JsonValue& value) {
    const size_t start = position_;
    const auto digits = [this] {
      const size_t first = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
        ++position_;
      }
      // False when no digit was taken, which refuses "-", "1." and "1e+".
      return position_ > first;
    };
    if (position_ < text_.size() && text_[position_] == '-') ++position_;
    if (!digits()) return Fail("expected a value");
    if (position_ < text_.size() && text_[position_] == '.') {
      ++position_;
      if (!digits()) return Fail("bad number");
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) {
        ++position_;
      }
      if (!digits()) return Fail("bad number");
    }
    value.type = JsonValue::Type::kNumber;
    value.text = std::string(text_.substr(start, position_ - start));
    return true;
  }

  std::string_view text_;
  size_t position_ = 0;
  // Empty until a method fails; ParseDocument tells text after the value from other faults by
  // that.
  std::string problem_;
};

}  // namespace

// Control characters as \u escapes, each byte that is no part of well-formed UTF-8 as
// U+FFFD, the replacement character: the output is valid JSON whatever `text` holds.
std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = Utf8SequenceLength(text, code);
    if (length == 0) {
      out += "\\ufffd";
      // Only one byte is dropped, and the next is tried afresh: E2 82 followed by "A" gives two
      // replacement characters and keeps the "A".
      text.remove_prefix(1);
      continue;
    }
    switch (code) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControlCharacter(code)) {
          // Control characters end at U+009F, so four digits are enough: six characters and the
          // final null fit in 8.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
          out += escape;
        } else {
          out.append(text.data(), length);
        }
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

// Searches in the order written, so the first of duplicate names wins. The pointer is into
// `members` and lasts only as long as that vector is left unchanged.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const auto& [memberName, member] : members) {
    if (memberName == name) return &member;
  }
  return nullptr;
}

// Works from the number's text, not from a double, which could not hold every whole number above
// 2^53. Text left over after the digits gives no value.
std::optional<uint64_t> JsonValue::Unsigned() const {
  if (type != Type::kNumber) return std::nullopt;
  Cursor cursor(text);
  uint64_t value = 0;
  if (!cursor.TakeDecimal64(value) || !cursor.AtEnd()) return std::nullopt;
  return value;
}

bool ParseJson(std::string_view text, JsonValue& value, std::string& error) {
  return Parser(text).ParseDocument(value, error);
}

}  // namespace hoardex_leaks

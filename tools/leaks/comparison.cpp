/*
 * Adds up leaked blocks and bytes per module and creator, and finds the pairs whose sums differ
 * between two sets. One set comes from a summary's reports, the other from the text of an earlier
 * JSON output; both use the same map key, so Compare can look a pair up on either side.
 */
#include "comparison.h"

#include <cstdlib>
#include <limits>

#include "json.h"

namespace hoardex_leaks {
namespace {

// Takes "0x" and one to eight hex digits, so the value fits 32 bits: "0x1F" gives 31, while "0x"
// alone or nine digits are refused.
bool ReadCreator(const JsonValue* value, uint32_t& creator) {
  if (value == nullptr || value->type != JsonValue::Type::kString) return false;
  const std::string& text = value->text;
  if (text.size() < 3 || text.size() > 10 || text.compare(0, 2, "0x") != 0) return false;
  // strtoul would accept a sign or stop quietly at a stray letter, so the characters are checked
  // first.
  if (text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return false;
  creator = static_cast<uint32_t>(std::strtoul(text.c_str() + 2, nullptr, 16));
  return true;
}

bool ReadModule(const JsonValue* value, int32_t& module) {
  // The parser has checked the number's form: only its digits and range are left.
  if (value == nullptr || value->type != JsonValue::Type::kNumber) return false;
  const std::string& text = value->text;
  // The longest 32-bit value, "-2147483648", has 11 characters. The digit check refuses "1.5" and
  // "1e3", which JSON allows.
  if (text.size() > 11 || text.find_first_not_of("-0123456789") != std::string::npos) {
    return false;
  }
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  // Eleven digits can still be out of range, as 99999999999 is, but they fit a long long, so the
  // conversion itself does not overflow.
  if (number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  module = static_cast<int32_t>(number);
  return true;
}

}  // namespace

LeakTotals TotalsOf(const Summary& summary) {
  LeakTotals totals;
  for (const LeakReport& report : summary.reports) {
    for (const auto& [creator, tally] : report.creators) {
      // A new pair starts at zero; two reports of one module with 2 and 3 blocks of a creator give
      // 5.
      LeakAmount& amount = totals[{report.origin.module, creator}];
      amount.blocks += tally.blocks;
      amount.bytes += tally.bytes;
    }
  }
  return totals;
}

// Adds to `totals` entry by entry, so after a false return it may still hold what was read before
// the bad entry.
bool ReadBaseline(const std::string& text, LeakTotals& totals, std::string& error) {
  JsonValue root;
  if (!ParseJson(text, root, error)) {
    error = "not JSON: " + error;
    return false;
  }
  const JsonValue* reports = root.Find("reports");
  if (root.type != JsonValue::Type::kObject || reports == nullptr ||
      reports->type != JsonValue::Type::kArray) {
    error = "not a hoardex-leaks --json output: no list of reports";
    return false;
  }
  for (const JsonValue& report : reports->items) {
    int32_t module = 0;
    const JsonValue* creators = report.Find("creators");
    if (!ReadModule(report.Find("module"), module) || creators == nullptr ||
        creators->type != JsonValue::Type::kArray) {
      error = "a report without its module or its creators";
      return false;
    }
    for (const JsonValue& entry : creators->items) {
      uint32_t creator = 0;
      const JsonValue* blocks = entry.Find("blocks");
      const JsonValue* bytes = entry.Find("bytes");
      if (!ReadCreator(entry.Find("creator"), creator) || blocks == nullptr ||
          !blocks->Unsigned() || bytes == nullptr || !bytes->Unsigned()) {
        error = "a creator without its ID, blocks or bytes";
        return false;
      }
      LeakAmount& amount = totals[{module, creator}];
      amount.blocks += *blocks->Unsigned();
      amount.bytes += *bytes->Unsigned();
    }
  }
  return true;
}

Comparison Compare(const std::string& baseline, const LeakTotals& before, const Summary& now) {
  Comparison comparison;
  comparison.baseline = baseline;
  LeakTotals merged = before;
  const LeakTotals current = TotalsOf(now);
  // Only the keys of `merged` matter: it is the union of both sides, so creators that are new and
  // creators that are gone are both visited.
  for (const auto& [key, amount] : current) merged.emplace(key, LeakAmount{});
  for (const auto& [key, ignored] : merged) {
    LeakChange change;
    change.module = key.first;
    change.creator = key.second;
    const auto was = before.find(key);
    const auto is = current.find(key);
    // A pair absent on one side keeps zeros there, so a new creator with 3 blocks goes from 0 to
    // 3.
    if (was != before.end()) change.before = was->second;
    if (is != current.end()) change.now = is->second;
    if (change.before.blocks == change.now.blocks && change.before.bytes == change.now.bytes) {
      continue;
    }
    comparison.anyAdded = comparison.anyAdded || change.Added();
    comparison.changes.push_back(change);
  }
  for (const LeakReport& report : now.reports) {
    comparison.anyIncomplete = comparison.anyIncomplete || !report.Complete();
  }
  return comparison;
}

}  // namespace hoardex_leaks

/*
 * Boils a run's leaks and an earlier --json output down to the same kind of map, keyed by module,
 * other and creator, and lists where the two differ. ReadBaseline checks the schema before it
 * reads a total, then takes off what the earlier run suppressed. Compare prepares the current
 * summary likewise with TotalsOf and Subtract, then walks the keys of both sides. A Baseline goes
 * to Compare only after ReadBaseline returned true, since a failure can leave it partly filled.
 */
#include "comparison.h"

#include <stdint.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "baseline_fields.h"
#include "cursor.h"
#include "json.h"
#include "report_format.h"

namespace hoardex_leaks {
namespace {

bool ReadModule(const JsonValue* value, int32_t& module) {
  // The parser has checked the number's form: only its digits and range are left.
  if (value == nullptr || value->type != JsonValue::Type::kNumber) return false;
  int64_t number = 0;
  if (!ReadInteger(value->text, INT32_MIN, INT32_MAX, number)) return false;
  module = static_cast<int32_t>(number);
  return true;
}

}  // namespace

// Rows of CreatorTotals that share a key add up here; a key seen for the first time starts at zero
// blocks and bytes.
LeakTotals TotalsOf(const Summary& summary) {
  LeakTotals totals;
  for (const CreatorTotal& total : CreatorTotals(summary)) {
    LeakAmount& amount = totals[{total.module, total.other, total.creator}];
    amount.blocks += total.tally.blocks;
    amount.bytes += total.tally.bytes;
  }
  return totals;
}

std::string SchemaVersion() {
  return std::to_string(kSchemaMajor) + "." + std::to_string(kSchemaMinor);
}

namespace {

// "2.0" and the like: the major version, or none when `text` is no version.
std::optional<int> MajorVersion(const std::string& text) {
  Cursor cursor(text);
  uint64_t major = 0;
  if (!cursor.TakeUnsigned<4>(UINT64_MAX, major) || !cursor.Take(".")) return std::nullopt;
  const std::string_view minor = cursor.Rest();
  // The minor version is checked for its form alone and then dropped: "2.4" and "2.99" both give
  // 2, while "2.", "2.x" and "2.4.1" give none.
  if (minor.empty() || minor.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return static_cast<int>(major);
}

bool ReadVersion(const JsonValue& root, std::string& error) {
  const JsonValue* version = root.Find("schema_version");
  if (version == nullptr) {
    error =
        "a --json output without schema_version, of an earlier hoardex-leaks (schema 1); "
        "this one reads schema " +
        std::to_string(kSchemaMajor) + ": make the baseline again";
    return false;
  }
  const std::optional<int> major =
      version->type == JsonValue::Type::kString ? MajorVersion(version->text) : std::nullopt;
  if (!major) {
    error = "schema_version is no version";
    return false;
  }
  if (*major != kSchemaMajor) {
    error = "schema version " + version->text + "; this hoardex-leaks reads schema " +
            std::to_string(kSchemaMajor) + ": make the baseline again";
    return false;
  }
  return true;
}

// Adds the list's entries to `totals` without clearing it, and stops at the first malformed entry
// with the earlier ones already added.
bool ReadTotals(const JsonValue& list, LeakTotals& totals, std::string& error) {
  for (const JsonValue& entry : list.items) {
    int32_t module = 0;
    uint32_t creator = 0;
    const JsonValue* blocks = entry.Find("blocks");
    const JsonValue* bytes = entry.Find("bytes");
    const JsonValue* creatorField = entry.Find("creator");
    // Told apart before ReadCreator, which refuses "other" for want of the 0x prefix. `creator`
    // then stays 0, which gives the key (module, true, 0).
    const bool other = creatorField != nullptr && creatorField->type == JsonValue::Type::kString &&
                       creatorField->text == kOtherCreators;
    if (!ReadModule(entry.Find("module"), module) ||
        (!other && !ReadCreator(creatorField, creator)) || blocks == nullptr ||
        !blocks->Unsigned() || bytes == nullptr || !bytes->Unsigned()) {
      error = "a total without its module, creator ID, blocks or bytes";
      return false;
    }
    LeakAmount& amount = totals[{module, other, creator}];
    amount.blocks += *blocks->Unsigned();
    amount.bytes += *bytes->Unsigned();
  }
  return true;
}

}  // namespace

// The arguments must be two different maps: the loop walks `part` while it erases from `totals`.
void Subtract(const LeakTotals& part, LeakTotals& totals) {
  for (const auto& [key, amount] : part) {
    const auto found = totals.find(key);
    if (found == totals.end()) continue;
    // Taking off at most what is there keeps the unsigned counts from wrapping: 3 blocks less a
    // part of 5 leave 0, not a huge number.
    found->second.blocks -= std::min(found->second.blocks, amount.blocks);
    found->second.bytes -= std::min(found->second.bytes, amount.bytes);
    if (found->second.blocks == 0 && found->second.bytes == 0) totals.erase(found);
  }
}

// `baseline.totals` has to be empty on entry, as the totals read are added to what it holds.
bool ReadBaseline(const std::string& text, Baseline& baseline, std::string& error) {
  JsonValue root;
  if (!ParseJson(text, root, error)) {
    error = "not JSON: " + error;
    return false;
  }
  const JsonValue* totals = root.Find("totals");
  // Either field is enough here, so an output with a tool but no schema_version gets as far as
  // ReadVersion and its advice to make the baseline again.
  if (root.type != JsonValue::Type::kObject ||
      (root.Find("tool") == nullptr && root.Find("schema_version") == nullptr)) {
    error = "not a hoardex-leaks --json output";
    return false;
  }
  if (!ReadVersion(root, error)) return false;
  if (totals == nullptr || totals->type != JsonValue::Type::kArray) {
    error = "not a hoardex-leaks --json output: no list of totals";
    return false;
  }
  if (!ReadTotals(*totals, baseline.totals, error)) return false;
  // What the baseline's run suppressed is no leak of its to compare with.
  const JsonValue* suppressed = root.Find("suppressed");
  const JsonValue* suppressedTotals = suppressed == nullptr ? nullptr : suppressed->Find("totals");
  if (suppressed != nullptr) {
    LeakTotals accepted;
    if (suppressedTotals == nullptr || suppressedTotals->type != JsonValue::Type::kArray ||
        !ReadTotals(*suppressedTotals, accepted, error)) {
      if (error.empty()) error = "suppressed without its list of totals";
      return false;
    }
    Subtract(accepted, baseline.totals);
  }
  const JsonValue* input = root.Find("input");
  const JsonValue* complete = input == nullptr ? nullptr : input->Find("complete");
  // Anything but a true "complete" counts as incomplete, a missing "input" too.
  baseline.complete =
      complete != nullptr && complete->type == JsonValue::Type::kBool && complete->boolean;
  return true;
}

Comparison Compare(const std::string& name, const Baseline& baseline, const Summary& now,
                   const LeakTotals& suppressed) {
  const LeakTotals& before = baseline.totals;
  Comparison comparison;
  comparison.baseline = name;
  comparison.baselineComplete = baseline.complete;
  LeakTotals merged = before;
  LeakTotals current = TotalsOf(now);
  // A key suppressed in full vanishes from `current`; if the baseline has it, it shows up as a
  // drop to 0.
  Subtract(suppressed, current);
  // emplace leaves the baseline's entries alone and adds the keys that this run alone has.
  // `merged` serves for its keys: the amounts are looked up per side below.
  for (const auto& [key, amount] : current) merged.emplace(key, LeakAmount{});
  for (const auto& [key, ignored] : merged) {
    LeakChange change;
    std::tie(change.module, change.other, change.creator) = key;
    // Noted before unchanged keys are skipped: an equal sum of the other creators can hide one
    // that grew while another shrank.
    comparison.otherCreators = comparison.otherCreators || change.other;
    const auto was = before.find(key);
    const auto is = current.find(key);
    // A side without the key keeps its zeros, so a new creator has grown from 0.
    if (was != before.end()) change.before = was->second;
    if (is != current.end()) change.now = is->second;
    if (change.before.blocks == change.now.blocks && change.before.bytes == change.now.bytes) {
      continue;
    }
    comparison.anyAdded = comparison.anyAdded || change.Added();
    comparison.changes.push_back(change);
  }
  // Signed, so that a drop sorts below a rise; the difference of two uint64_t would wrap instead.
  const auto growth = [](uint64_t was, uint64_t is) {
    return static_cast<long double>(is) - static_cast<long double>(was);
  };
  std::stable_sort(comparison.changes.begin(), comparison.changes.end(),
                   [&](const LeakChange& a, const LeakChange& b) {
                     // Comes before the bytes because more blocks alone make a creator grown. One
                     // that went from 2 blocks of 100 bytes in all to 3 blocks of 80 is grown with
                     // 20 bytes less, and by bytes alone would sort behind one that merely shrank
                     // by 10.
                     if (a.Added() != b.Added()) return a.Added();
                     const long double bytesA = growth(a.before.bytes, a.now.bytes);
                     const long double bytesB = growth(b.before.bytes, b.now.bytes);
                     if (bytesA != bytesB) return bytesA > bytesB;
                     return growth(a.before.blocks, a.now.blocks) >
                            growth(b.before.blocks, b.now.blocks);
                   });
  return comparison;
}

}  // namespace hoardex_leaks

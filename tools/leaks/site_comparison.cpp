/*
 * Reads the block counts per leak key from a baseline's JSON, sets them against the current run's
 * and reports what differs. Both sides are summed by creator, site and size first, so neither the
 * order of the entries nor their repetition matters. The comparison keeps the changed keys alone,
 * already sorted; the verdict and the two writers work from that result and need neither input
 * again.
 */
#include "site_comparison.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "json.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

std::string CreatorText(uint32_t creator) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", creator);
  return text;
}

bool ReadCreator(const JsonValue* value, uint32_t& creator) {
  if (value == nullptr || value->type != JsonValue::Type::kString) return false;
  const std::string& text = value->text;
  // Three to ten characters are "0x" and one to eight digits, so the value fits in 32 bits;
  // "0x00002002" has exactly ten.
  if (text.size() < 3 || text.size() > 10 || text.compare(0, 2, "0x") != 0 ||
      text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
    return false;
  }
  creator = static_cast<uint32_t>(std::strtoul(text.c_str() + 2, nullptr, 16));
  return true;
}

}  // namespace

bool ReadBaselineLeakKeys(const std::string& text,
                          std::optional<std::map<LeakKeyId, uint64_t>>& keys, std::string& error) {
  // Cleared first, so that success with no value tells the caller the baseline has no leak keys,
  // and a failure leaves none behind.
  keys.reset();
  JsonValue root;
  if (!ParseJson(text, root, error)) return false;
  const JsonValue* list = root.Find("leak_keys");
  if (list == nullptr) return true;
  if (list->type != JsonValue::Type::kArray) {
    error = "leak_keys is no list";
    return false;
  }
  // Filled aside and moved out at the end: one malformed entry rejects the whole list rather than
  // leaving part of it.
  std::map<LeakKeyId, uint64_t> read;
  for (const JsonValue& entry : list->items) {
    uint32_t creator = 0;
    const JsonValue* site = entry.Find("site");
    const JsonValue* size = entry.Find("size");
    const JsonValue* blocks = entry.Find("blocks");
    if (!ReadCreator(entry.Find("creator"), creator) || site == nullptr ||
        site->type != JsonValue::Type::kString || size == nullptr || !size->Unsigned() ||
        *size->Unsigned() > UINT32_MAX || blocks == nullptr || !blocks->Unsigned()) {
      error = "a leak key without its creator ID, site, size or blocks";
      return false;
    }
    // Entries with the same key add up, so 3 and 4 blocks count as 7. The size was checked against
    // UINT32_MAX above, so the cast loses nothing.
    read[{creator, site->text, static_cast<uint32_t>(*size->Unsigned())}] += *blocks->Unsigned();
  }
  keys = std::move(read);
  return true;
}

SiteComparison CompareLeakKeys(const std::map<LeakKeyId, uint64_t>& before, const LeakSites& now) {
  std::map<LeakKeyId, uint64_t> current;
  for (const LeakSiteKey& key : now.keys) current[{key.creator, key.site, key.size}] += key.blocks;
  std::map<LeakKeyId, LeakKeyChange> changes;
  for (const auto& [key, blocks] : before) changes[key].before = blocks;
  // A key on one side only keeps 0 for the other, so a new site shows 0 blocks before and a
  // vanished one 0 now.
  for (const auto& [key, blocks] : current) changes[key].now = blocks;
  SiteComparison comparison;
  for (auto& [key, change] : changes) {
    if (change.before == change.now) continue;
    change.key = key;
    comparison.anyAdded = comparison.anyAdded || change.now > change.before;
    comparison.changes.push_back(change);
  }
  std::stable_sort(comparison.changes.begin(), comparison.changes.end(),
                   [](const LeakKeyChange& a, const LeakKeyChange& b) {
                     const auto growth = [](const LeakKeyChange& c) {
                       // Signed, because a site that shrank from 4 blocks to 0 must give -4 and
                       // sort after one that grew from 2 to 5; an unsigned difference would wrap
                       // to a huge growth. Equal growth keeps the key order of the map.
                       return static_cast<int64_t>(c.now) - static_cast<int64_t>(c.before);
                     };
                     return growth(a) > growth(b);
                   });
  return comparison;
}

void JudgeSites(const SiteComparison& comparison, Verdict& verdict) {
  size_t grown = 0;
  for (const LeakKeyChange& change : comparison.changes)
    grown += change.now > change.before ? 1 : 0;
  if (grown == 0) return;
  // The reasons of a verdict that has passed so far are dropped before it turns into a failure;
  // one that had already failed keeps its reasons and gains this one.
  if (verdict.Passed()) verdict.reasons.clear();
  verdict.status = 1;
  verdict.reasons.push_back(std::to_string(grown) + (grown == 1 ? " leak site" : " leak sites") +
                            " grew since the baseline");
}

void WriteSiteComparisonText(const SiteComparison& comparison, std::ostream& out) {
  out << "Compared by leak site (creator, site or stack, size):";
  if (comparison.changes.empty()) {
    out << " no change\n\n";
    return;
  }
  out << "\n";
  TextTable table({"Creator", "Site", "Size", "Blocks before", "Blocks now"}, 2);
  for (const LeakKeyChange& change : comparison.changes) {
    table.AddRow({CreatorText(std::get<0>(change.key)), Printable(std::get<1>(change.key)),
                  std::to_string(std::get<2>(change.key)), std::to_string(change.before),
                  std::to_string(change.now)});
  }
  table.Write(out, "  ");
  out << "\n";
}

// Writes two members without enclosing braces or a trailing comma, which are left to the caller.
void WriteSiteComparisonJson(const SiteComparison& comparison, std::ostream& out) {
  out << "\"site_changes\": [";
  for (size_t i = 0; i < comparison.changes.size(); ++i) {
    const LeakKeyChange& change = comparison.changes[i];
    out << (i == 0 ? "" : ", ")
        << "{\"creator\": " << JsonQuoted(CreatorText(std::get<0>(change.key)))
        << ", \"site\": " << JsonQuoted(std::get<1>(change.key))
        << ", \"size\": " << std::get<2>(change.key) << ", \"blocks_before\": " << change.before
        << ", \"blocks_now\": " << change.now << "}";
  }
  out << "], \"sites_added\": " << (comparison.anyAdded ? "true" : "false");
}

}  // namespace hoardex_leaks

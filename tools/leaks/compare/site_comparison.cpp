/*
 * Matches the leak sites of two runs and reports those whose block counts differ. Both sides
 * arrive as LeakKeys, the baseline's from ReadBaselineLeakKeys and this run's from KeysOf.
 * CompareLeakKeys groups them by creator and size, folds together the sites that ComparedSite
 * reduces to the same text, and sorts the changes by growth, an order that SiteReasons and the two
 * writers keep. JudgeSites amends a verdict made beforehand.
 */
#include "site_comparison.h"

#include <algorithm>

#include "baseline_fields.h"
#include "binary_files.h"
#include "json.h"
#include "report_format.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {

bool ReadBaselineLeakKeys(const std::string& text,
                          std::optional<std::map<LeakKeyId, uint64_t>>& keys, std::string& error) {
  // Reset first and filled last, so a failure leaves no keys. A missing "leak_keys" is a success
  // with `keys` unset, whereas an empty list gives an empty map, which CompareLeakKeys takes as
  // zero blocks at every site.
  keys.reset();
  JsonValue root;
  if (!ParseJson(text, root, error)) return false;
  const JsonValue* list = root.Find("leak_keys");
  if (list == nullptr) return true;
  if (list->type != JsonValue::Type::kArray) {
    error = "leak_keys is no list";
    return false;
  }
  std::map<LeakKeyId, uint64_t> read;
  for (const JsonValue& entry : list->items) {
    uint32_t creator = 0;
    const JsonValue* site = entry.Find("site");
    const JsonValue* size = entry.Find("size");
    const JsonValue* blocks = entry.Find("blocks");
    // The size is held to UINT32_MAX before the cast below, which would otherwise cut a larger one
    // down to another key's size.
    if (!ReadCreator(entry.Find("creator"), creator) || site == nullptr ||
        site->type != JsonValue::Type::kString || size == nullptr || !size->Unsigned() ||
        *size->Unsigned() > UINT32_MAX || blocks == nullptr || !blocks->Unsigned()) {
      error = "a leak key without its creator ID, site, size or blocks";
      return false;
    }
    read[{creator, site->text, static_cast<uint32_t>(*size->Unsigned())}] += *blocks->Unsigned();
  }
  keys = std::move(read);
  return true;
}

// "LeakFromSiteA at /src/a.cpp:6" splits at " at " into the function and the place "/src/a.cpp:6";
// the place loses ":6" and then its folder, which leaves "LeakFromSiteA at a.cpp".
std::string ComparedSite(const std::string& site) {
  if (site.rfind("stack:", 0) == 0) return std::string();
  const size_t at = site.find(" at ");
  if (at == std::string::npos) return std::string();
  std::string place = site.substr(at + 4);
  // Cuts at `mark` only if something follows the `skip` characters of the mark itself and all of
  // it is digits, so the colon of "C:\src\a.cpp" stays. The npos test has to come first, since
  // npos plus `skip` wraps round to a small index.
  const auto cutAfter = [&place](size_t mark, size_t skip, const char* digits) {
    if (mark != std::string::npos && mark + skip < place.size() &&
        place.find_first_not_of(digits, mark + skip) == std::string::npos) {
      place.erase(mark);
    }
  };
  cutAfter(place.rfind(':'), 1, "0123456789");
  // For a place in a module: "app.exe+0x1a2" becomes "app.exe".
  cutAfter(place.rfind("+0x"), 3, "0123456789abcdefABCDEF");
  // By the file's name alone: a build in another folder (another CI machine's checkout)
  // is the same code.
  return site.substr(0, at + 4) + BaseNameOf(place);
}

LeakKeys KeysOf(const LeakSites& sites) {
  LeakKeys keys;
  for (const LeakSiteKey& key : sites.keys) keys[{key.creator, key.site, key.size}] += key.blocks;
  return keys;
}

SiteComparison CompareLeakKeys(const LeakKeys& before, const LeakKeys& now) {
  // By creator and size, then by compared site.
  struct Counts {
    std::string shown;
    uint64_t before = 0;
    uint64_t now = 0;
  };
  // The sites of one creator and size. A single site without a function, in either run, sets
  // `withoutFunction` and makes the whole group compare as one sum.
  struct Group {
    std::map<std::string, Counts> sites;
    bool withoutFunction = false;
  };
  std::map<std::pair<uint32_t, uint32_t>, Group> groups;
  const auto add = [&groups](const LeakKeys& keys, bool current) {
    for (const auto& [key, blocks] : keys) {
      const auto& [creator, site, size] = key;
      Group& group = groups[{creator, size}];
      const std::string compared = ComparedSite(site);
      group.withoutFunction = group.withoutFunction || compared.empty();
      // Sites that differ only in line, offset or folder meet here and add up: 2 blocks at a.cpp:6
      // and 1 at a.cpp:9 in the same function count as 3.
      Counts& counts = group.sites[compared];
      (current ? counts.now : counts.before) += blocks;
      // This run's name replaces the baseline's, so the line shown is one of the current code.
      if (counts.shown.empty() || current) counts.shown = site;
    }
  };
  add(before, false);
  // Both runs go in before any group is judged, as this one may still set `withoutFunction` on a
  // group the baseline began.
  add(now, true);
  SiteComparison comparison;
  for (auto& [creatorAndSize, group] : groups) {
    LeakKeyChange whole;
    whole.creator = creatorAndSize.first;
    whole.size = creatorAndSize.second;
    for (const auto& [compared, counts] : group.sites) {
      // A stack's hash in one run can be a named function in the other. With 3 blocks at
      // "stack:<hash>" before and 3 at "F at a.cpp" now, the sums are equal and nothing is
      // reported; by site, the second would look like a new leak.
      if (group.withoutFunction) {
        whole.before += counts.before;
        whole.now += counts.now;
      } else if (counts.before != counts.now) {
        // Takes over the creator and size; the counts in `whole` are still 0, as a group goes
        // through one branch for all its sites.
        LeakKeyChange change = whole;
        change.site = counts.shown;
        change.before = counts.before;
        change.now = counts.now;
        comparison.changes.push_back(change);
      }
    }
    // The site stays empty, which ChangedSiteText and the writers take to mean any site.
    if (group.withoutFunction && whole.before != whole.now) comparison.changes.push_back(whole);
  }
  for (const LeakKeyChange& change : comparison.changes) {
    comparison.anyAdded = comparison.anyAdded || change.Grew();
  }
  std::stable_sort(comparison.changes.begin(), comparison.changes.end(),
                   [](const LeakKeyChange& a, const LeakKeyChange& b) {
                     const auto growth = [](const LeakKeyChange& c) {
                       // Signed, so a fall from 5 to 3 is -2 and sorts last; unsigned, it would
                       // wrap and lead the list. Equal growth keeps the order of creator, size and
                       // site.
                       return static_cast<int64_t>(c.now) - static_cast<int64_t>(c.before);
                     };
                     return growth(a) > growth(b);
                   });
  return comparison;
}

std::string ChangedSiteText(const LeakKeyChange& change) {
  if (!change.site.empty()) return change.site;
  return "any site, creator " + CreatorHex(change.creator) + ", " + std::to_string(change.size) +
         " bytes";
}

// Gives one reason at most, whatever the number of sites. As the changes come sorted by growth,
// the sites named are those that grew most: with 5 grown, three names and "and 2 more".
std::vector<std::string> SiteReasons(const SiteComparison& comparison) {
  constexpr size_t kNamed = 3;
  std::vector<std::string> grown;
  for (const LeakKeyChange& change : comparison.changes) {
    if (change.Grew()) grown.push_back(ChangedSiteText(change));
  }
  if (grown.empty()) return {};
  std::string reason = std::to_string(grown.size()) +
                       (grown.size() == 1 ? " leak site" : " leak sites") +
                       " grew since the baseline: ";
  for (size_t i = 0; i < grown.size() && i < kNamed; ++i) reason += (i == 0 ? "" : ", ") + grown[i];
  if (grown.size() > kNamed) reason += " and " + std::to_string(grown.size() - kNamed) + " more";
  return {reason};
}

void JudgeSites(const SiteComparison& comparison, Verdict& verdict) {
  const std::vector<std::string> reasons = SiteReasons(comparison);
  if (reasons.empty()) return;
  // A passing verdict carries a reason for passing, which must not stand among the failures. One
  // that failed already keeps its reasons and gets these after them.
  if (verdict.Passed()) verdict.reasons.clear();
  verdict.status = 1;
  verdict.reasons.insert(verdict.reasons.end(), reasons.begin(), reasons.end());
}

void WriteSiteComparisonText(const SiteComparison& comparison, std::ostream& out, size_t width) {
  out << "Compared by leak site (creator, function and file, size):";
  if (comparison.changes.empty()) {
    out << " no change\n\n";
    return;
  }
  out << "\n";
  TextTable table({"Creator", "Site", "Size", "Blocks before", "Blocks now"}, 2);
  for (const LeakKeyChange& change : comparison.changes) {
    table.AddRow({CreatorHex(change.creator),
                  change.site.empty() ? std::string("any site") : Printable(change.site),
                  std::to_string(change.size), std::to_string(change.before),
                  std::to_string(change.now)});
  }
  table.Write(out, "  ", width);
  out << "\n";
}

// Writes no braces around the members and no comma before or after them: the caller supplies both.
void WriteSiteComparisonJson(const SiteComparison& comparison, std::ostream& out) {
  out << "\"sites_added\": " << (comparison.anyAdded ? "true" : "false") << ", \"site_changes\": [";
  for (size_t i = 0; i < comparison.changes.size(); ++i) {
    const LeakKeyChange& change = comparison.changes[i];
    out << (i == 0 ? "" : ", ") << "{\"creator\": " << JsonQuoted(CreatorHex(change.creator))
        << ", \"site\": " << (change.site.empty() ? "null" : JsonQuoted(change.site))
        << ", \"size\": " << change.size << ", \"grew\": " << (change.Grew() ? "true" : "false")
        << ", \"blocks_before\": " << change.before << ", \"blocks_now\": " << change.now << "}";
  }
  out << "]";
}

}  // namespace hoardex_leaks

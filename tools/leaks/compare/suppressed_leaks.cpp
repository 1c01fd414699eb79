/*
 * Works out how much of a summary the suppression rules cover, and writes that as text or JSON.
 * SuppressedOf goes over the leaks twice: first over the totals for creator rules, then over each
 * report for the stacks that `sites` has matched. The sums come last, from the finished totals, so
 * the head figures of both outputs agree with their rows. The JSON totals are also what
 * ReadBaseline takes off when the output later serves as a baseline.
 */
#include "suppressed_leaks.h"

#include "json.h"
#include "report_format.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {

SuppressedLeaks SuppressedOf(const Summary& summary, const LeakSites& sites,
                             const Suppressions& suppressions, const std::string& file) {
  SuppressedLeaks suppressed;
  suppressed.file = file;
  // A creator rule takes the creator's every block, those of reports not kept in detail
  // too.
  for (const auto& [key, amount] : TotalsOf(summary)) {
    const auto& [module, other, creator] = key;
    // The other creators are left out, since their blocks are added up under no single ID that a
    // creator rule could match.
    if (!other && suppressions.MatchCreator(creator) != nullptr) suppressed.totals[key] = amount;
  }
  for (size_t i = 0; i < summary.reports.size(); ++i) {
    const LeakReport& report = summary.reports[i];
    // An empty map for `byStack` to refer to when `sites` has no entry for this report; creator
    // rules alone then count for it. It is static because the reference must not outlive it.
    static const std::map<uint32_t, LeakSites::Amount> kNone;
    const std::map<uint32_t, LeakSites::Amount>& byStack =
        i < sites.suppressedByReport.size() ? sites.suppressedByReport[i] : kNone;
    uint64_t blocks = 0;
    for (const auto& [creator, tally] : CreatorsByBytes(report)) {
      // The first loop has put all of this creator's blocks into the totals, so here they count
      // towards the report alone. Going on to the stacks would add the matched ones a second time.
      if (suppressions.MatchCreator(creator) != nullptr) {
        blocks += tally->blocks;
        continue;
      }
      const auto found = byStack.find(creator);
      if (found == byStack.end()) continue;
      blocks += found->second.blocks;
      LeakAmount& amount = suppressed.totals[{report.origin.module, false, creator}];
      amount.blocks += found->second.blocks;
      amount.bytes += found->second.bytes;
    }
    const CreatorTally total = report.Total();
    // The report counts when the two kinds of rule together cover it. Of 5 blocks, 3 by a creator
    // rule and 2 by stacks make it suppressed; with 1 by stacks the sum is 4 and it remains a leak
    // report. Without the test for 0, a report with no blocks would count as well.
    if (total.blocks > 0 && blocks == total.blocks) {
      ++suppressed.reports;
      ++suppressed.reportsByRun[report.origin.run];
    }
  }
  for (const auto& [key, amount] : suppressed.totals) {
    suppressed.blocks += amount.blocks;
    suppressed.bytes += amount.bytes;
  }
  return suppressed;
}

std::string SuppressedText(const SuppressedLeaks& suppressed) {
  return Counted(suppressed.blocks, "block", "blocks") + " suppressed";
}

void WriteSuppressedText(const SuppressedLeaks& suppressed, const LeakSites& sites,
                         const CreatorNames& names, std::ostream& out, size_t width) {
  out << "Suppressed by " << Printable(suppressed.file) << ": "
      << Counted(suppressed.blocks, "block", "blocks") << ", "
      << Counted(suppressed.bytes, "byte", "bytes") << "; "
      << Counted(suppressed.reports, "leak report", "leak reports") << " of nothing else\n";
  if (!suppressed.totals.empty()) {
    TextTable table({"Module", "Creator", "Blocks", "Bytes"}, 2);
    // The key's middle part, `other`, is not shown, because SuppressedOf enters keys with it false
    // and no others.
    for (const auto& [key, amount] : suppressed.totals) {
      const std::string& name = names.NameOf(std::get<2>(key));
      table.AddRow({std::to_string(std::get<0>(key)),
                    CreatorHex(std::get<2>(key)) + (name.empty() ? "" : " " + Printable(name)),
                    std::to_string(amount.blocks), std::to_string(amount.bytes)});
    }
    table.Write(out, "  ", width);
  }
  if (!sites.suppressed.empty()) {
    TextTable table({"Site", "Rule", "Creators", "Blocks", "Bytes"}, 3);
    for (const LeakSite& site : sites.suppressed) {
      table.AddRow({Printable(site.site), Printable(site.suppressedBy), CreatorsText(site.creators),
                    std::to_string(site.blocks), std::to_string(site.bytes)});
    }
    table.Write(out, "  ", width);
  }
  out << "\n";
}

void WriteSuppressedJson(const SuppressedLeaks& suppressed, const LeakSites& sites,
                         std::ostream& out) {
  // ReadTotals reads these entries back, so "module" has to stay a number, "creator" a 0x string,
  // and the names as they are. "totals" is written even when empty, as ReadBaseline refuses a
  // "suppressed" without the list.
  out << "\"suppressed\": {\"file\": " << JsonQuoted(suppressed.file)
      << ", \"blocks\": " << suppressed.blocks << ", \"bytes\": " << suppressed.bytes
      << ", \"reports\": " << suppressed.reports << ", \"totals\": [";
  bool first = true;
  for (const auto& [key, amount] : suppressed.totals) {
    out << (first ? "" : ", ") << "{\"module\": " << std::get<0>(key)
        << ", \"creator\": " << JsonQuoted(CreatorHex(std::get<2>(key)))
        << ", \"blocks\": " << amount.blocks << ", \"bytes\": " << amount.bytes << "}";
    first = false;
  }
  out << "], \"sites\": [";
  for (size_t i = 0; i < sites.suppressed.size(); ++i) {
    const LeakSite& site = sites.suppressed[i];
    out << (i == 0 ? "" : ", ") << "{\"site\": " << JsonQuoted(site.site)
        << ", \"rule\": " << JsonQuoted(site.suppressedBy) << ", \"blocks\": " << site.blocks
        << ", \"bytes\": " << site.bytes << ", \"creators\": [";
    // Started anew for each site, or the first creator of the second site would get a comma before
    // it.
    bool firstCreator = true;
    for (const uint32_t creator : site.creators) {
      out << (firstCreator ? "" : ", ") << JsonQuoted(CreatorHex(creator));
      firstCreator = false;
    }
    out << "]}";
  }
  out << "]}";
}

}  // namespace hoardex_leaks

#include "report_format.h"

#include <algorithm>
#include <cstdio>

namespace hoardex_leaks {

std::string CreatorHex(uint32_t creator) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(creator));
  return text;
}

std::string OriginText(std::optional<int32_t> process, int32_t module) {
  const std::string who =
      process ? "process " + std::to_string(*process) : std::string("debugger output (no process)");
  return who + ", module " + std::to_string(module);
}

std::string OriginText(const LineOrigin& origin) {
  return OriginText(origin.process, origin.module) + ", thread " + std::to_string(origin.thread);
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::pair<uint32_t, const CreatorTally*>> CreatorsByBytes(const LeakReport& report) {
  std::vector<std::pair<uint32_t, const CreatorTally*>> creators;
  creators.reserve(report.creators.size());
  for (const auto& [creator, tally] : report.creators) creators.emplace_back(creator, &tally);
  std::sort(creators.begin(), creators.end(), [](const auto& a, const auto& b) {
    if (a.second->bytes != b.second->bytes) return a.second->bytes > b.second->bytes;
    if (a.second->blocks != b.second->blocks) return a.second->blocks > b.second->blocks;
    return a.first < b.first;
  });
  return creators;
}

std::string SummaryText(const Summary& summary) {
  uint64_t blocks = 0, bytes = 0, incomplete = 0, refused = 0;
  for (const LeakReport& report : summary.reports) {
    const CreatorTally total = report.Total();
    blocks += total.blocks;
    bytes += total.bytes;
    incomplete += report.Complete() ? 0 : 1;
  }
  for (const RefusedFrees& refusals : summary.refusedFrees) refused += refusals.count;
  std::string text = summary.reports.empty()
                         ? std::string("no leak report")
                         : Counted(summary.reports.size(), "leak report", "leak reports");
  if (incomplete > 0) text += " (" + std::to_string(incomplete) + " incomplete)";
  if (!summary.reports.empty()) {
    text += ", " + Counted(blocks, "block", "blocks") + ", " + Counted(bytes, "byte", "bytes");
  }
  return text + "; " +
         (refused == 0 ? std::string("no refused free")
                       : Counted(refused, "refused free", "refused frees"));
}

}  // namespace hoardex_leaks

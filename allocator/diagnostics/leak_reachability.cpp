/*
 * Builds a LeakGraph from the allocation map when the first leak record arrives, adds a line to
 * each record from it, and closes the report with the direct leaks and the sums. Scan sets
 * scanned_ before it tries, so a lack of memory is met once and not again at each record.
 * OnReportEnd frees the graph but leaves scanned_ set, so one object builds at most one graph.
 */
#include "leak_reachability.h"

#include <algorithm>
#include <new>
#include <vector>

#include "context/debug_message.h"
#include "decimal_text.h"
#include "log/report_texts.h"

namespace Kavro {

void LeakReachability::Scan() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  // The leak report holds the whole map: no block is freed while it is read, and the
  // blocks read are those the report lists.
  scanned_ = true;
  try {
    std::vector<LeakedBlock> blocks;
    blocks.reserve(tracked_.map().Count());
    tracked_.map().ForEach([&blocks](const AllocationRecord& record) {
      blocks.push_back({reinterpret_cast<uintptr_t>(record.block), record.size, record.creatorId});
    });
    graph_ = std::make_unique<LeakGraph>(std::move(blocks));
  } catch (const std::bad_alloc&) {
    graph_.reset();
  }
}

void LeakReachability::OnLeakRecord(const AllocationRecord& record, ReportNotes&) {
  if (!scanned_) Scan();
  if (graph_ == nullptr) return;
  const size_t index = graph_->Find(reinterpret_cast<uintptr_t>(record.block));
  if (index == LeakGraph::npos) return;
  if (graph_->Direct(index)) {
    // The digits belong to temporaries that live until the end of this statement, so the line has
    // to be written within it.
    lines_.Write(ReportText::kLeakDirectFormat, Decimal(graph_->Holds(index)).digits,
                 Decimal(graph_->HeldBytes(index)).digits);
  } else {
    const void* const root =
        reinterpret_cast<const void*>(graph_->Block(graph_->Root(index)).start);
    lines_.Write(ReportText::kLeakIndirectFormat, FormatAddress(root, HexCase::kLower).digits);
  }
}

void LeakReachability::OnReportEnd(ReportNotes&) {
  if (graph_ == nullptr) {
    lines_.Write("%s", ReportText::kLeaksNotToldApartText);
    return;
  }
  const LeakGraph& graph = *graph_;
  uint64_t directBlocks = 0;
  uint64_t directBytes = 0;
  uint64_t indirectBlocks = 0;
  uint64_t indirectBytes = 0;
  std::vector<size_t> direct;
  // Without memory for the list it is left out whole, not cut short; the sums below need no memory
  // of their own and are still written.
  try {
    for (size_t i = 0; i < graph.Count(); ++i) {
      if (graph.Direct(i)) direct.push_back(i);
    }
  } catch (const std::bad_alloc&) {
    direct.clear();
  }
  const auto total = [&graph](size_t i) { return graph.Block(i).size + graph.HeldBytes(i); };
  // A 16-byte block that holds 84 bytes totals 100 and comes before a lone block of 90. Equal
  // totals go by index, which is address order.
  std::sort(direct.begin(), direct.end(), [&total](size_t a, size_t b) {
    return total(a) != total(b) ? total(a) > total(b) : a < b;
  });
  for (const size_t i : direct) {
    const LeakedBlock& block = graph.Block(i);
    lines_.Write(ReportText::kDirectLeakFormat, block.creatorId, block.size,
                 FormatAddress(reinterpret_cast<const void*>(block.start), HexCase::kLower).digits,
                 Decimal(graph.Holds(i)).digits, Decimal(graph.HeldBytes(i)).digits);
  }
  // Adds up own sizes only. The 84 bytes held in that example count as indirect, and adding
  // HeldBytes to the direct sum would count them twice.
  for (size_t i = 0; i < graph.Count(); ++i) {
    if (graph.Direct(i)) {
      ++directBlocks;
      directBytes += graph.Block(i).size;
    } else {
      ++indirectBlocks;
      indirectBytes += graph.Block(i).size;
    }
  }
  lines_.Write(ReportText::kLeaksSummaryFormat, Decimal(directBlocks).digits,
               Decimal(directBytes).digits, Decimal(indirectBlocks).digits,
               Decimal(indirectBytes).digits);
  graph_.reset();
}

}  // namespace Kavro

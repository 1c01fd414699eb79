/*
 * Keeps weighted running totals per stack: allocations raise both the lifetime and the live
 * figures, frees lower only the live ones, and TakePeak and Copy read the result.
 */
#include "stack_figures.h"

#include <new>

namespace Kavro {

// `id` must not be 0, since id - 1 would wrap. With 64 entries, ID 100 grows the table to 128.
void StackFigureTable::OnAlloc(uint32_t id, uint32_t size, uint64_t weight) {
  const size_t index = id - 1;
  if (index >= figures_.size()) {
    try {
      // Doubling, so that a table of many stacks grows in few steps.
      figures_.resize(index + 1 > 2 * figures_.size() ? index + 1 : 2 * figures_.size(),
                      StackFigures{});
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  StackFigures& figures = figures_[index];
  figures.allocations += weight;
  figures.allocated += weight * size;
  figures.blocks += weight;
  figures.bytes += weight * size;
}

void StackFigureTable::OnFree(uint32_t id, uint32_t size, uint64_t weight, bool temporary) {
  const size_t index = id - 1;
  // A free whose allocation went uncounted must not take the unsigned live count below zero.
  if (index >= figures_.size() || figures_[index].blocks < weight) return;
  StackFigures& figures = figures_[index];
  figures.blocks -= weight;
  figures.bytes -= weight * size;
  if (temporary) figures.temporary += weight;
}

void StackFigureTable::TakePeak() {
  // Overwrites even a higher earlier value: this is the stack's share at that moment, not its own
  // maximum.
  for (StackFigures& figures : figures_) figures.peak = figures.bytes;
}

void StackFigureTable::Copy(std::vector<std::pair<uint32_t, StackFigures>>& out) const {
  for (size_t index = 0; index < figures_.size(); ++index) {
    // Growth also makes entries for stacks not yet seen; these are left out.
    if (figures_[index].allocations != 0) {
      out.emplace_back(static_cast<uint32_t>(index + 1), figures_[index]);
    }
  }
}

}  // namespace Kavro

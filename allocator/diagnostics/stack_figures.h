// The heap profile's figures per stack: a table indexed by stack ID, an entry made at
// the stack's first allocation and kept for the instance's life. The table has no lock
// of its own: the profile holds its lock around every call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

namespace Kavro {

struct StackFigures {
  uint64_t allocations;
  uint64_t allocated;  // bytes
  uint64_t blocks;     // live now
  uint64_t bytes;      // live now
  uint64_t peak;       // live bytes at the last snapshot of the peak
  uint64_t temporary;
};

class StackFigureTable {
 public:
  StackFigureTable() = default;
  StackFigureTable(const StackFigureTable&) = delete;
  StackFigureTable& operator=(const StackFigureTable&) = delete;

  // An allocation of `size` bytes from stack `id`, counted `weight` times. Without
  // memory for the stack's entry it goes uncounted, and so does its free.
  void OnAlloc(uint32_t id, uint32_t size, uint64_t weight);
  void OnFree(uint32_t id, uint32_t size, uint64_t weight, bool temporary);

  // Every stack's live bytes become its bytes at the peak.
  void TakePeak();
  // The figures of every stack that has any, with its ID; throws std::bad_alloc.
  void Copy(std::vector<std::pair<uint32_t, StackFigures>>& out) const;

 private:
  std::vector<StackFigures> figures_;  // by stack ID - 1
};

}  // namespace Kavro

// The stacks of a heap profile as a tree of frames, drawn as a flame graph in SVG (the
// outermost frame at the bottom, each frame as wide as its share) and written in the
// collapsed-stack format that flamegraph.pl, speedscope and inferno read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "profile_lines.h"

namespace hoardex_leaks {

// What a stack weighs: the widths of the flame graph, the counts of the folded lines.
enum class ProfileMeasure { kPeakBytes, kAllocatedBytes, kAllocations };

// "peak", "allocated", "allocations"; false for another word.
bool ReadProfileMeasure(std::string_view word, ProfileMeasure& measure);
uint64_t Measured(const StackFigures& figures, ProfileMeasure measure);
// "bytes at the peak", "bytes allocated", "allocations".
const char* MeasureText(ProfileMeasure measure);

// One stack: its frames outermost first, and its figures.
struct FlameStack {
  std::vector<std::string> frames;
  StackFigures figures;
};

class FlameTree {
 public:
  struct Node {
    std::string name;
    StackFigures figures;                    // of the stacks through it
    std::map<std::string, size_t> children;  // by name: index into nodes()
  };

  FlameTree();
  void Add(const FlameStack& stack);
  const std::vector<Node>& nodes() const { return nodes_; }  // the root first

 private:
  std::vector<Node> nodes_;
};

// Bounds of one graph: the page stays bounded whatever the log holds.
struct FlameLimits {
  static constexpr size_t kDrawnFrames = 1000;  // the widest first, level by level
  static constexpr size_t kDrawnDepth = 100;    // levels above the root
  static constexpr size_t kLongestName = 300;   // bytes of a frame's name in its title
  static constexpr int kWidth = 1200;
  static constexpr int kFrameHeight = 17;
};

// The graph as an <svg> element that an XML parser reads; `label` names it for readers
// of the page. Nothing when the measure of all stacks is 0.
void WriteFlameGraph(const FlameTree& tree, ProfileMeasure measure, std::string_view label,
                     std::ostream& out);

// One line per stack whose measure is not 0: its frames outermost first, apart by ';',
// a space and the measure. A ';' in a name becomes ',' and a control character '?', so
// that every line stays one stack.
void WriteFoldedStacks(const std::vector<FlameStack>& stacks, ProfileMeasure measure,
                       std::ostream& out);

}  // namespace hoardex_leaks

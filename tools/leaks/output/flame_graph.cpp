/*
 * Merges profile stacks into a tree of frames and writes them as an SVG flame graph or as folded
 * text lines. The tree is a flat vector whose nodes refer to their children by index, with the
 * root at index 0. The writers and the tooltip take a stack's weight from Measured, so that one
 * chosen measure decides widths, shares and counts alike. The graph is laid out breadth first and
 * then drawn in that order; the folded lines come straight from the stacks, without the tree.
 */
#include "flame_graph.h"

#include <deque>
#include <iomanip>
#include <sstream>

#include "markup_text.h"

namespace hoardex_leaks {
namespace {

// A warm colour of the name's own, so that a frame keeps its colour from graph to graph.
std::string ColourOf(const std::string& name) {
  // A 32-bit FNV-1a hash, whose unsigned overflow is part of the method. Reading the bytes as
  // unsigned char gives the same colour whether plain char is signed or not.
  uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  // Red lies in 205 to 254, green in 80 to 229, blue in 0 to 54. A hash of 0x00010203 gives
  // rgb(206,188,1).
  const unsigned red = 205 + hash % 50;
  const unsigned green = 80 + (hash >> 8) % 150;
  const unsigned blue = (hash >> 16) % 55;
  return "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) +
         ")";
}

// Formats in a stream of its own, so that the caller's stream keeps its settings. 1 of 3 gives
// "33.3%"; a whole of 0 gives "0.0%" instead of a division by zero.
std::string Share(uint64_t part, uint64_t whole) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1)
       << (whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole))
       << "%";
  return text.str();
}

std::string FiguresText(const StackFigures& figures, ProfileMeasure measure, uint64_t total) {
  return std::to_string(Measured(figures, measure)) + " " + MeasureText(measure) + " (" +
         Share(Measured(figures, measure), total) + ")\n" + std::to_string(figures.allocations) +
         " allocations, " + std::to_string(figures.allocated) + " bytes allocated, " +
         std::to_string(figures.temporary) + " temporary\n" + std::to_string(figures.bytes) +
         " bytes live now in " + std::to_string(figures.blocks) + " blocks, " +
         std::to_string(figures.peak) + " at the peak";
}

// A title's lines, each escaped: the line breaks stay, for the tooltip to show.
std::string EscapedLines(std::string_view text) {
  std::string out;
  // Text after the last break is added behind the loop, so "a\nb" gets no extra line at its end.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    out += MarkupEscaped(text.substr(0, end)) + "\n";
    text.remove_prefix(end + 1);
  }
  return out + MarkupEscaped(text);
}

std::string FoldedName(const std::string& name) {
  std::string out = name;
  // Spaces may stay, since the count follows the last one. The cast keeps bytes from 0x80 up, as
  // in UTF-8 names, from comparing as negative and turning into '?'.
  for (char& c : out) {
    if (c == ';') c = ',';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace

// The match is exact, case included, and another word leaves `measure` as it was.
bool ReadProfileMeasure(std::string_view word, ProfileMeasure& measure) {
  if (word == "peak") {
    measure = ProfileMeasure::kPeakBytes;
  } else if (word == "allocated") {
    measure = ProfileMeasure::kAllocatedBytes;
  } else if (word == "allocations") {
    measure = ProfileMeasure::kAllocations;
  } else {
    return false;
  }
  return true;
}

uint64_t Measured(const StackFigures& figures, ProfileMeasure measure) {
  switch (measure) {
    case ProfileMeasure::kPeakBytes: return figures.peak;
    case ProfileMeasure::kAllocatedBytes: return figures.allocated;
    case ProfileMeasure::kAllocations: return figures.allocations;
  }
  return 0;
}

const char* MeasureText(ProfileMeasure measure) {
  switch (measure) {
    case ProfileMeasure::kPeakBytes: return "bytes at the peak";
    case ProfileMeasure::kAllocatedBytes: return "bytes allocated";
    case ProfileMeasure::kAllocations: return "allocations";
  }
  return "";
}

// The root exists from the start, so nodes()[0] can be read even when no stack was added.
FlameTree::FlameTree() { nodes_.push_back(Node{"all", {}, {}}); }

// Adds the stack's figures to the root and to each node on its path. After main;load and
// main;save, "all" and "main" hold both stacks, "load" and "save" one each. A recursive frame gets
// a node per level.
void FlameTree::Add(const FlameStack& stack) {
  size_t at = 0;
  nodes_[0].figures.Add(stack.figures);
  for (const std::string& frame : stack.frames) {
    const auto found = nodes_[at].children.find(frame);
    if (found != nodes_[at].children.end()) {
      at = found->second;
    } else {
      // The new node's index is the size before the push. The walk keeps an index and not a
      // reference, because push_back may move the nodes.
      const size_t added = nodes_.size();
      nodes_[at].children.emplace(frame, added);
      nodes_.push_back(Node{frame, {}, {}});
      at = added;
    }
    nodes_[at].figures.Add(stack.figures);
  }
}

void WriteFlameGraph(const FlameTree& tree, ProfileMeasure measure, std::string_view label,
                     std::ostream& out) {
  const std::vector<FlameTree::Node>& nodes = tree.nodes();
  const uint64_t total = Measured(nodes[0].figures, measure);
  // Also keeps the divisions by `total` below from dividing by zero.
  if (total == 0) return;
  // Level by level from the root, so that the cap leaves out the narrowest and highest
  // frames, never a frame below a drawn one.
  struct Placed {
    size_t node;
    double x;
    size_t depth;
  };
  constexpr double kNarrowest = 0.5;  // pixels: narrower frames and what they hold are left out
  std::vector<Placed> drawn;
  std::deque<Placed> queue{{0, 0.0, 0}};
  size_t deepest = 0;
  while (!queue.empty() && drawn.size() < FlameLimits::kDrawnFrames) {
    const Placed placed = queue.front();
    queue.pop_front();
    drawn.push_back(placed);
    deepest = std::max(deepest, placed.depth);
    // A frame at the depth limit is still drawn; its children are not queued.
    if (placed.depth == FlameLimits::kDrawnDepth) continue;
    double x = placed.x;
    for (const auto& [name, child] : nodes[placed.node].children) {
      const double width = FlameLimits::kWidth *
                           static_cast<double>(Measured(nodes[child].figures, measure)) /
                           static_cast<double>(total);
      // A frame left out still moves `x` on, so its siblings keep their true places. With a total
      // of 1,000,000, a measure of 400 is 0.48 pixels and is left out, 500 is 0.6 and is drawn.
      if (width >= kNarrowest) queue.push_back({child, x, placed.depth + 1});
      x += width;
    }
  }
  const int height = static_cast<int>(deepest + 1) * FlameLimits::kFrameHeight;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"flame\" width=\"" << FlameLimits::kWidth
      << "\" height=\"" << height << "\" viewBox=\"0 0 " << FlameLimits::kWidth << " " << height
      << "\" role=\"img\" aria-label=\"" << MarkupEscaped(label) << "\">\n";
  out << std::fixed << std::setprecision(1);
  for (const Placed& placed : drawn) {
    const FlameTree::Node& node = nodes[placed.node];
    const double width = FlameLimits::kWidth *
                         static_cast<double>(Measured(node.figures, measure)) /
                         static_cast<double>(total);
    // SVG counts y downwards, so depth is turned over: with three levels the height is 51, the
    // root's y is 34 and the top frame's is 0.
    const int y = height - static_cast<int>(placed.depth + 1) * FlameLimits::kFrameHeight;
    // Names are shortened before they are escaped; the other way round, the cut could split an
    // entity.
    out << "<g><title>" << MarkupEscaped(ShortenedText(node.name, FlameLimits::kLongestName))
        << "\n"
        << EscapedLines(FiguresText(node.figures, measure, total)) << "</title><rect x=\""
        << placed.x << "\" y=\"" << y << "\" width=\"" << width << "\" height=\""
        << FlameLimits::kFrameHeight - 1 << "\" style=\"fill:" << ColourOf(node.name) << "\"/>";
    // About 7 pixels a character at the page's 12 pixels.
    const size_t fits = static_cast<size_t>(width / 7);
    if (fits >= 4) {
      out << "<text x=\"" << placed.x + 3 << "\" y=\"" << y + FlameLimits::kFrameHeight - 5 << "\">"
          << MarkupEscaped(ShortenedText(node.name, fits)) << "</text>";
    }
    out << "</g>\n";
  }
  out << "</svg>\n";
  out << std::defaultfloat;
}

void WriteFoldedStacks(const std::vector<FlameStack>& stacks, ProfileMeasure measure,
                       std::ostream& out) {
  for (const FlameStack& stack : stacks) {
    const uint64_t value = Measured(stack.figures, measure);
    // A stack without frames would leave a line with a count and no name.
    if (value == 0 || stack.frames.empty()) continue;
    for (size_t i = 0; i < stack.frames.size(); ++i) {
      out << (i == 0 ? "" : ";") << FoldedName(stack.frames[i]);
    }
    out << " " << value << "\n";
  }
}

}  // namespace hoardex_leaks

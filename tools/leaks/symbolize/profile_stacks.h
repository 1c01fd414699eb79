// The stacks of the heap profiles and of the leaks told apart, named as the leak sites'
// are: by function and source line when symbolized, else module+offset, the
// allocator's own frames left out.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "leak_sites.h"
#include "leak_summary.h"
#include "symbolizer.h"

namespace hoardex_leaks {

// A stack as the profile's views show it.
struct ProfileStack {
  std::string site;                 // the first frame outside the allocator
  std::vector<std::string> frames;  // from the site outwards: innermost first
  std::vector<FramePlace> places;   // the same frames in their parts
  std::string binary;               // the site's module, by its file name; empty: none
  bool symbolized = false;
};

// By stack ID; a stack whose frames the log lacks has none.
using NamedStacks = std::map<uint32_t, ProfileStack>;

struct NamedProfile {
  const HeapProfile* profile = nullptr;
  NamedStacks stacks;
};

// A final report whose leaks were told apart, with the stacks its lines name.
struct NamedReachability {
  const LeakReport* report = nullptr;
  NamedStacks stacks;
};

struct ProfileInput {
  std::vector<NamedProfile> profiles;           // of Summary::profiles, in its order
  std::vector<NamedReachability> reachability;  // of the reports with such lines
};

ProfileInput NameProfiles(const Summary& summary, Symbolizer* symbolizer);

}  // namespace hoardex_leaks

/*
 * Groups the leaked blocks of one or more reports by call stack, names each stack's frames, and
 * writes the result as text tables or JSON members. The module offsets of all reports are gathered
 * first for the symbolizer; each stack then becomes frames to show, frames for the suppression
 * rules, and a raw text. That raw text tells stacks apart, so grouping and hash are the same with
 * or without a symbolizer. Blocks a rule matches go to sites of their own and stay out of the leak
 * keys. The writers take the finished result and group its sites further by line and binary.
 */
#include "leak_sites.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>

#include "binary_files.h"
#include "cursor.h"
#include "json.h"
#include "report_format.h"
#include "site_groups.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

// The module number of a frame that lies in no module; such a frame is known by its bare offset
// and is not given to the symbolizer.
constexpr uint32_t kNoModule = 65535;

// The longest result is "0x", 16 digits and the terminator, 19 characters, so the buffer is large
// enough for any value; 4096 gives "0x1000".
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be,
  // hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A frame as the tables show it, and whether a symbolizer named it.
struct FrameText {
  std::string raw;  // "<module>+0x<offset>", which the stack's hash is made of
  std::string shown;
  std::string module;  // the module's file name; empty without a module
  FramePlace place;
  bool symbolized = false;
  // Set by the module's name; such a frame is passed over when the stack's site is chosen.
  bool allocator = false;
  bool system = false;
};

// The frames a stack ends with in the system's own modules become one frame,
// "system (kernel32.dll, ntdll.dll)": the thread's start, the same in every stack.
void FoldSystemFrames(std::vector<FrameText>& frames) {
  // Walks back from the outermost frame, so only the unbroken run at the end is folded; a system
  // frame with other code further out, such as a callback's, stays as it is.
  size_t first = frames.size();
  while (first > 0 && frames[first - 1].system) --first;
  if (first == frames.size()) return;
  FrameText system;
  std::vector<std::string> names;
  for (size_t i = first; i < frames.size(); ++i) {
    // Each module is named once, in the order of its first frame from the inside.
    if (std::find(names.begin(), names.end(), frames[i].module) == names.end()) {
      names.push_back(frames[i].module);
    }
  }
  system.shown = "system (";
  for (size_t i = 0; i < names.size(); ++i) system.shown += (i == 0 ? "" : ", ") + names[i];
  system.shown += ")";
  // The folded frame has no module, function or file, only this text. It does not count as the
  // allocator's either, so a stack of allocator frames followed by system frames has it as its
  // site.
  system.place.raw = system.shown;
  system.system = true;
  frames.resize(first);
  frames.push_back(std::move(system));
}

// A module as symbolized: its path and the build its identity names.
std::string ModuleKey(const ModuleEntry& module) { return module.path + '\n' + module.identity; }

// FNV-1a: the byte is mixed in before the multiplication. The caller passes the starting value.
// Any change here changes the stack hashes, and with them the "stack:" keys that a baseline
// compares by.
uint64_t Fnv(const std::string& text, uint64_t hash) {
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// "<file>:<line>" as the symbolizer gives it, in its parts; a file without a number
// after its last colon keeps it, with line 0.
void SplitLine(const std::string& place, std::string& file, uint32_t& line) {
  const size_t colon = place.rfind(':');
  Cursor number(colon == std::string::npos ? std::string_view()
                                           : std::string_view(place).substr(colon + 1));
  uint64_t value = 0;
  if (!number.TakeUnsigned<9>(UINT64_MAX, value) || !number.AtEnd()) {
    file = place;
    line = 0;
    return;
  }
  file = place.substr(0, colon);
  line = static_cast<uint32_t>(value);
}

// The places of every frame of these stacks, by module (its path and identity: a log
// may hold runs of two builds at one path) and offset: one run of the symbolizer per
// module.
using PlaceMap = std::map<std::pair<std::string, uint64_t>, std::vector<SourcePlace>>;

PlaceMap SymbolizeFrames(const std::vector<const ReportStacks*>& reports, Symbolizer* symbolizer) {
  // A set for each module: an offset that many stacks share is asked for once, and the offsets go
  // out in ascending order.
  std::map<std::string, std::set<uint64_t>> wanted;
  std::map<std::string, ModuleEntry> modules;
  for (const ReportStacks* report : reports) {
    for (const auto& [id, frames] : report->stacks()) {
      for (const FrameRef& frame : frames) {
        const auto module = report->modules().find(frame.module);
        if (frame.module == kNoModule || module == report->modules().end()) continue;
        wanted[ModuleKey(module->second)].insert(frame.offset);
        modules.emplace(ModuleKey(module->second), module->second);
      }
    }
  }
  PlaceMap places;
  // Without a symbolizer the map stays empty, and NameFrames falls back to module and offset for
  // every frame.
  if (symbolizer == nullptr) return places;
  for (const auto& [module, offsets] : wanted) {
    const std::vector<uint64_t> list(offsets.begin(), offsets.end());
    // The answers are matched to the offsets by index, so Symbolize has to return one entry for
    // each offset, in the order of the list.
    std::vector<std::vector<SourcePlace>> found = symbolizer->Symbolize(modules.at(module), list);
    for (size_t i = 0; i < list.size(); ++i) places[{module, list[i]}] = std::move(found[i]);
  }
  return places;
}

// A stack's frames as the tables show them, the system's last ones folded; its frames as
// the suppression rules see them; and its own frames' text, which its hash is made of.
struct StackText {
  std::vector<FrameText> frames;
  // Not parallel to `frames`: system frames are not folded here, and a frame without a module has
  // no entry.
  std::vector<Suppressions::Frame> parts;
  std::string raw;
};

// Turns one stack into its three forms in a single pass. A frame yields at least one entry in
// `frames`, so a stack that is not empty never comes out empty, which SiteFrameOf's callers rely
// on.
StackText NameFrames(const std::vector<FrameRef>& stack, const ReportStacks& report,
                     const PlaceMap& places) {
  StackText out;
  std::vector<FrameText>& frames = out.frames;
  std::vector<Suppressions::Frame>& parts = out.parts;
  std::string& rawStack = out.raw;
  // Each frame of the stack, or the frames of the functions inlined at it and the one
  // they are inlined into, innermost first; the hash is over the stack's own.
  for (const FrameRef& frame : stack) {
    FrameText text;
    const auto module = report.modules().find(frame.module);
    const std::vector<SourcePlace>* named = nullptr;
    if (frame.module == kNoModule || module == report.modules().end()) {
      text.raw = Hex(frame.offset);
    } else {
      const std::string& path = module->second.path;
      // The load address is not part of this: offset 0x1a2b in C:\app\game.dll gives
      // "game.dll+0x1a2b" wherever the module was loaded.
      text.raw = BaseNameOf(path) + "+" + Hex(frame.offset);
      text.place.module = path;
      text.allocator = IsAllocatorModule(path);
      text.system = IsSystemModule(path);
      text.module = BaseNameOf(path);
      const auto place = places.find({ModuleKey(module->second), frame.offset});
      if (place != places.end() && !place->second.empty()) named = &place->second;
    }
    text.place.raw = text.raw;
    // Added once per frame of the stack, before inlined functions are spread out and system frames
    // folded, so that neither changes the hash. Two frames give "a.dll+0x10;b.dll+0x20;".
    rawStack += text.raw + ";";
    // As the suppression rules see each frame of a module: its function and file
    // when named, else the module alone.
    Suppressions::Frame part;
    part.module = text.module;
    if (named == nullptr) {
      if (!text.module.empty()) parts.push_back(part);
      text.shown = text.raw;
      frames.push_back(std::move(text));
      continue;
    }
    for (const SourcePlace& place : *named) {
      // Each inlined function starts as a copy of the stack's frame, so all of them share its
      // module, raw text and allocator and system marks. An offset with three places becomes three
      // shown frames but one piece of the raw text.
      FrameText inlined = text;
      inlined.symbolized = true;
      // A function whose file is unknown is shown with the module and offset in the file's place.
      inlined.shown = place.function + " at " + (place.file.empty() ? text.raw : place.file);
      inlined.place.function = place.function;
      SplitLine(place.file, inlined.place.file, inlined.place.line);
      frames.push_back(std::move(inlined));
      part.function = place.function;
      part.file = place.file.substr(0, place.file.rfind(':'));
      parts.push_back(part);
    }
  }
  // Folding comes last and touches only the shown frames; the rules and the hash still see each
  // system frame.
  FoldSystemFrames(frames);
  return out;
}

// The index of the frame a stack is shown by: the first outside the allocator.
size_t SiteFrameOf(const std::vector<FrameText>& frames) {
  // When every frame is the allocator's, index 0 is returned, so the callers check that frame's
  // allocator mark before they call the site symbolized. The frames must not be empty, or index 0
  // names nothing.
  const auto first = std::find_if(frames.begin(), frames.end(),
                                  [](const FrameText& frame) { return !frame.allocator; });
  return first == frames.end() ? 0 : static_cast<size_t>(first - frames.begin());
}

}  // namespace

std::string CreatorsText(const std::set<uint32_t>& creators) {
  std::string text;
  for (const uint32_t creator : creators) text += (text.empty() ? "" : " ") + CreatorHex(creator);
  return text;
}

bool IsAllocatorModule(const std::string& path) {
  const std::string name = Lower(BaseNameOf(path));
  // The shared library is matched by its beginning, so that a version suffix as in
  // "libhoardex.so.1" still counts; the DLL's name must match in full.
  return name == "hoardex.dll" || name.rfind("libhoardex.so", 0) == 0;
}

bool IsSystemModule(const std::string& path) {
  const std::string lower = Lower(path);
  const size_t separator = lower.find_last_of('\\');
  if (separator == std::string::npos || lower.size() < 3 || lower[1] != ':') return false;
  // The text between the drive's colon and the last backslash, so any drive will do:
  // "c:\windows\system32\ntdll.dll" gives "\windows\system32". A module in a folder below it is
  // not matched.
  const std::string folder = lower.substr(2, separator - 2);
  return folder == "\\windows\\system32" || folder == "\\windows\\syswow64";
}

// Runs in two passes: all frames are symbolized first, then each report's blocks are added to the
// site of their stack. Either pointer may be null: no symbolizer leaves module and offset as
// names, no suppressions leaves every block among the sites.
LeakSites BuildLeakSites(const std::vector<const ReportStacks*>& reports, Symbolizer* symbolizer,
                         const Suppressions* suppressions) {
  LeakSites result;
  for (const ReportStacks* report : reports) {
    result.any = result.any || report->Any();
    result.droppedStacks += report->droppedStacks();
  }
  const PlaceMap places = SymbolizeFrames(reports, symbolizer);
  // Sites by stack: the stacks of all reports, told apart by their frames' text.
  std::map<std::string, LeakSite> byStack;
  // One stack can have a site in both maps, since a rule may match the creator of some of its
  // blocks and not of others.
  std::map<std::string, LeakSite> suppressedByStack;
  // By creator, site and size. Stacks that share a symbolized site add up in one key, and the
  // map's order is the order of the result's keys.
  std::map<std::tuple<uint32_t, std::string, uint32_t>, uint64_t> keys;
  result.suppressedByReport.resize(reports.size());
  for (size_t r = 0; r < reports.size(); ++r) {
    const ReportStacks* report = reports[r];
    for (const auto& [key, blocks] : report->blocks()) {
      const auto stack = report->stacks().find(key.stack);
      // Stack 0, an ID the report does not list and a stack without frames are treated alike: the
      // blocks are counted, but belong to no site and no key.
      if (key.stack == 0 || stack == report->stacks().end() || stack->second.empty()) {
        result.blocksWithoutStack += blocks;
        continue;
      }
      // Each frame of the stack, or the frames of the functions inlined at it and the
      // one they are inlined into, innermost first; the hash is over the stack's own.
      StackText named = NameFrames(stack->second, *report, places);
      std::vector<FrameText>& frames = named.frames;
      const std::vector<Suppressions::Frame>& parts = named.parts;
      const std::string& rawStack = named.raw;
      const Suppressions::Rule* rule = nullptr;
      if (suppressions != nullptr) {
        // A rule for the creator comes first; the stack's frames are tried only when none matches.
        rule = suppressions->MatchCreator(key.creator);
        if (rule == nullptr) rule = suppressions->MatchStack(parts);
      }
      LeakSite& site = (rule == nullptr ? byStack : suppressedByStack)[rawStack];
      // No frames means that the lookup above has just made this site. Later blocks with the same
      // raw text, from this report or another, only add to its numbers.
      if (site.frames.empty()) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(Fnv(rawStack, 0xcbf29ce484222325ull)));
        site.stackHash = hash;
        site.siteFrame = SiteFrameOf(frames);
        site.site = frames[site.siteFrame].shown;
        for (const FrameText& frame : frames) {
          site.frames.push_back(frame.shown);
          site.places.push_back(frame.place);
        }
        // False for a stack wholly inside the allocator, even when its frames were named: its key
        // then uses the hash instead of an allocator function.
        site.symbolized = !frames[site.siteFrame].allocator && frames[site.siteFrame].symbolized;
      }
      site.blocks += blocks;
      site.bytes += blocks * key.size;
      site.creators.insert(key.creator);
      site.creatorSizes.insert({key.creator, key.size});
      if (rule != nullptr) {
        // The first rule that matched is kept, even if later blocks of this stack match another
        // one.
        if (site.suppressedBy.empty()) site.suppressedBy = rule->text;
        LeakSites::Amount& amount = result.suppressedByReport[r][key.creator];
        amount.blocks += blocks;
        amount.bytes += blocks * key.size;
        continue;
      }
      // With a symbolized site, 3 blocks of 64 bytes from one stack and 2 from another with the
      // same site and creator make one key with 5 blocks. Otherwise the key names the hash, and
      // each stack keeps its own.
      keys[{key.creator, site.symbolized ? site.site : "stack:" + site.stackHash, key.size}] +=
          blocks;
    }
  }
  const auto mostBytesFirst = [](std::map<std::string, LeakSite>& from, std::vector<LeakSite>& to) {
    for (auto& [raw, site] : from) to.push_back(std::move(site));
    // The sites arrive in the order of their raw text, and the stable sort keeps that order where
    // bytes and blocks are equal, so the same input gives the same output.
    std::stable_sort(to.begin(), to.end(), [](const LeakSite& a, const LeakSite& b) {
      if (a.bytes != b.bytes) return a.bytes > b.bytes;
      return a.blocks > b.blocks;
    });
  };
  mostBytesFirst(byStack, result.sites);
  mostBytesFirst(suppressedByStack, result.suppressed);
  for (const auto& [key, blocks] : keys) {
    result.keys.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), blocks});
  }
  return result;
}

// Symbolizes the frames of all holders together before naming any stack; a holder listed several
// times adds no offsets, as they are kept in sets.
std::vector<NamedStack> NameStacks(const std::vector<StackOf>& wanted, Symbolizer* symbolizer) {
  std::vector<const ReportStacks*> holders;
  holders.reserve(wanted.size());
  for (const StackOf& one : wanted) holders.push_back(one.holder);
  const PlaceMap places = SymbolizeFrames(holders, symbolizer);
  std::vector<NamedStack> named;
  named.reserve(wanted.size());
  for (const StackOf& one : wanted) {
    NamedStack& stack = named.emplace_back();
    const auto frames = one.holder->stacks().find(one.stack);
    // The entry has already been added and stays empty, so that the result has the same indexes as
    // `wanted`.
    if (frames == one.holder->stacks().end() || frames->second.empty()) continue;
    const StackText text = NameFrames(frames->second, *one.holder, places);
    stack.siteFrame = SiteFrameOf(text.frames);
    stack.site = text.frames[stack.siteFrame].shown;
    stack.symbolized =
        !text.frames[stack.siteFrame].allocator && text.frames[stack.siteFrame].symbolized;
    for (const FrameText& frame : text.frames) {
      stack.frames.push_back(frame.shown);
      stack.places.push_back(frame.place);
    }
  }
  return named;
}

void WriteLeakSitesText(const LeakSites& sites, std::ostream& out, size_t width) {
  if (!sites.any) return;
  const SiteGroups groups = GroupSites(sites.sites);
  out << "Leak sites, by function and line, most bytes first, with their callers:\n";
  TextTable table({"Site", "Creators", "Blocks", "Bytes", "Stacks"}, 2);
  for (const SiteGroup& group : groups.sites) {
    table.AddRow({Printable(group.site), CreatorsText(group.creators), std::to_string(group.blocks),
                  std::to_string(group.bytes), std::to_string(group.stacks.size())});
    for (const SiteCaller& caller : group.callers) {
      // A caller's row sits indented below its site and leaves the creators blank, as they are
      // listed for the site as a whole.
      table.AddRow({"  " + Printable(CallerText(caller)), "", std::to_string(caller.blocks),
                    std::to_string(caller.bytes), std::to_string(caller.stacks)});
    }
  }
  table.Write(out, "  ", width);
  if (!groups.binaries.empty()) {
    out << "  Per binary, the module of each site's frame:\n";
    TextTable binaries({"Binary", "Sites", "Blocks", "Bytes"}, 1);
    for (const BinaryTotal& total : groups.binaries) {
      binaries.AddRow({Printable(BinaryText(total.binary)), std::to_string(total.sites),
                       std::to_string(total.blocks), std::to_string(total.bytes)});
    }
    binaries.Write(out, "    ", width);
  }
  for (const SiteGroup& group : groups.sites) {
    // The group holds indexes into `sites.sites`, so these must be the very sites it was made
    // from, in unchanged order.
    for (const size_t index : group.stacks) {
      const LeakSite& site = sites.sites[index];
      out << "  Stack " << site.stackHash << ":\n";
      for (size_t i = 0; i < site.frames.size(); ++i) {
        out << "    #" << i << " " << Printable(site.frames[i]) << "\n";
      }
    }
  }
  if (sites.blocksWithoutStack != 0) {
    out << "  Blocks without a stack: " << sites.blocksWithoutStack << "\n";
  }
  if (sites.droppedStacks != 0) {
    out << "  Stacks the allocator's table had no room for: " << sites.droppedStacks << "\n";
  }
  out << "\n";
}

namespace {

std::string CreatorList(const std::set<uint32_t>& creators) {
  std::string list = "[";
  for (const uint32_t creator : creators) {
    // A size of 1 means that only the opening bracket is there, so no comma is due yet.
    list += (list.size() == 1 ? "" : ", ") + JsonQuoted(CreatorHex(creator));
  }
  return list + "]";
}

std::string NameOrNull(const std::string& text) {
  return text.empty() ? std::string("null") : JsonQuoted(text);
}

}  // namespace

// Unlike the text, this writes its members even when the reports carried nothing; the arrays are
// then empty. Suppressed sites are not part of it.
void WriteLeakSitesJson(const LeakSites& sites, std::ostream& out) {
  out << "\"leak_sites\": [";
  for (size_t i = 0; i < sites.sites.size(); ++i) {
    const LeakSite& site = sites.sites[i];
    out << (i == 0 ? "" : ", ") << "{\"site\": " << JsonQuoted(site.site)
        << ", \"stack_hash\": " << JsonQuoted(site.stackHash) << ", \"blocks\": " << site.blocks
        << ", \"bytes\": " << site.bytes << ", \"creators\": " << CreatorList(site.creators)
        << ", \"frames\": [";
    for (size_t f = 0; f < site.frames.size(); ++f) {
      out << (f == 0 ? "" : ", ") << JsonQuoted(site.frames[f]);
    }
    out << "]}";
  }
  const SiteGroups groups = GroupSites(sites.sites);
  out << "], \"sites_by_line\": [";
  for (size_t i = 0; i < groups.sites.size(); ++i) {
    const SiteGroup& group = groups.sites[i];
    out << (i == 0 ? "" : ", ") << "{\"site\": " << JsonQuoted(group.site)
        << ", \"binary\": " << NameOrNull(group.binary) << ", \"blocks\": " << group.blocks
        << ", \"bytes\": " << group.bytes << ", \"stacks\": " << group.stacks.size()
        << ", \"creators\": " << CreatorList(group.creators) << ", \"stack_hashes\": [";
    // The hashes lead back to the entries of "leak_sites", where the frames of each stack are
    // written.
    for (size_t s = 0; s < group.stacks.size(); ++s) {
      out << (s == 0 ? "" : ", ") << JsonQuoted(sites.sites[group.stacks[s]].stackHash);
    }
    out << "], \"callers\": [";
    for (size_t c = 0; c < group.callers.size(); ++c) {
      const SiteCaller& caller = group.callers[c];
      out << (c == 0 ? "" : ", ") << "{\"caller\": " << NameOrNull(caller.caller)
          << ", \"blocks\": " << caller.blocks << ", \"bytes\": " << caller.bytes
          << ", \"stacks\": " << caller.stacks << "}";
    }
    out << "]}";
  }
  out << "], \"sites_by_binary\": [";
  for (size_t i = 0; i < groups.binaries.size(); ++i) {
    const BinaryTotal& total = groups.binaries[i];
    out << (i == 0 ? "" : ", ") << "{\"binary\": " << NameOrNull(total.binary)
        << ", \"sites\": " << total.sites << ", \"blocks\": " << total.blocks
        << ", \"bytes\": " << total.bytes << "}";
  }
  out << "], \"leak_keys\": [";
  for (size_t i = 0; i < sites.keys.size(); ++i) {
    const LeakSiteKey& key = sites.keys[i];
    out << (i == 0 ? "" : ", ") << "{\"creator\": " << JsonQuoted(CreatorHex(key.creator))
        << ", \"site\": " << JsonQuoted(key.site) << ", \"size\": " << key.size
        << ", \"blocks\": " << key.blocks << "}";
  }
  out << "], \"blocks_without_stack\": " << sites.blocksWithoutStack
      << ", \"dropped_stacks\": " << sites.droppedStacks;
}

}  // namespace hoardex_leaks

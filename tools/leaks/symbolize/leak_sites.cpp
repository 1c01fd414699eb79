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
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

constexpr uint32_t kNoModule = 65535;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Lower(std::string text) {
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
  bool allocator = false;
  bool system = false;
};

// The frames a stack ends with in the system's own modules become one frame,
// "system (kernel32.dll, ntdll.dll)": the thread's start, the same in every stack.
void FoldSystemFrames(std::vector<FrameText>& frames) {
  size_t first = frames.size();
  while (first > 0 && frames[first - 1].system) --first;
  if (first == frames.size()) return;
  FrameText system;
  std::vector<std::string> names;
  for (size_t i = first; i < frames.size(); ++i) {
    if (std::find(names.begin(), names.end(), frames[i].module) == names.end()) {
      names.push_back(frames[i].module);
    }
  }
  system.shown = "system (";
  for (size_t i = 0; i < names.size(); ++i) system.shown += (i == 0 ? "" : ", ") + names[i];
  system.shown += ")";
  system.place.raw = system.shown;
  system.system = true;
  frames.resize(first);
  frames.push_back(std::move(system));
}

// A module as symbolized: its path and the build its identity names.
std::string ModuleKey(const ModuleEntry& module) { return module.path + '\n' + module.identity; }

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

}  // namespace

std::string CreatorsText(const std::set<uint32_t>& creators) {
  std::string text;
  for (const uint32_t creator : creators) text += (text.empty() ? "" : " ") + CreatorHex(creator);
  return text;
}

bool IsAllocatorModule(const std::string& path) {
  const std::string name = Lower(BaseNameOf(path));
  return name == "hoardex.dll" || name.rfind("libhoardex.so", 0) == 0;
}

bool IsSystemModule(const std::string& path) {
  const std::string lower = Lower(path);
  const size_t separator = lower.find_last_of('\\');
  if (separator == std::string::npos || lower.size() < 3 || lower[1] != ':') return false;
  const std::string folder = lower.substr(2, separator - 2);
  return folder == "\\windows\\system32" || folder == "\\windows\\syswow64";
}

LeakSites BuildLeakSites(const std::vector<const ReportStacks*>& reports, Symbolizer* symbolizer,
                         const Suppressions* suppressions) {
  LeakSites result;
  // The offsets to symbolize, per module (its path and identity: a log may hold runs of
  // two builds at one path), and the module entries.
  std::map<std::string, std::set<uint64_t>> wanted;
  std::map<std::string, ModuleEntry> modules;
  for (const ReportStacks* report : reports) {
    result.any = result.any || report->Any();
    result.droppedStacks += report->droppedStacks();
    for (const auto& [id, frames] : report->stacks()) {
      for (const FrameRef& frame : frames) {
        const auto module = report->modules().find(frame.module);
        if (frame.module == kNoModule || module == report->modules().end()) continue;
        wanted[ModuleKey(module->second)].insert(frame.offset);
        modules.emplace(ModuleKey(module->second), module->second);
      }
    }
  }
  std::map<std::pair<std::string, uint64_t>, std::vector<SourcePlace>> places;
  if (symbolizer != nullptr) {
    for (const auto& [module, offsets] : wanted) {
      const std::vector<uint64_t> list(offsets.begin(), offsets.end());
      std::vector<std::vector<SourcePlace>> found = symbolizer->Symbolize(modules.at(module), list);
      for (size_t i = 0; i < list.size(); ++i) places[{module, list[i]}] = std::move(found[i]);
    }
  }
  // Sites by stack: the stacks of all reports, told apart by their frames' text.
  std::map<std::string, LeakSite> byStack;
  std::map<std::string, LeakSite> suppressedByStack;
  std::map<std::tuple<uint32_t, std::string, uint32_t>, uint64_t> keys;
  result.suppressedByReport.resize(reports.size());
  for (size_t r = 0; r < reports.size(); ++r) {
    const ReportStacks* report = reports[r];
    for (const auto& [key, blocks] : report->blocks()) {
      const auto stack = report->stacks().find(key.stack);
      if (key.stack == 0 || stack == report->stacks().end() || stack->second.empty()) {
        result.blocksWithoutStack += blocks;
        continue;
      }
      // Each frame of the stack, or the frames of the functions inlined at it and the
      // one they are inlined into, innermost first; the hash is over the stack's own.
      std::vector<FrameText> frames;
      std::vector<Suppressions::Frame> parts;
      std::string rawStack;
      for (const FrameRef& frame : stack->second) {
        FrameText text;
        const auto module = report->modules().find(frame.module);
        const std::vector<SourcePlace>* named = nullptr;
        if (frame.module == kNoModule || module == report->modules().end()) {
          text.raw = Hex(frame.offset);
        } else {
          const std::string& path = module->second.path;
          text.raw = BaseNameOf(path) + "+" + Hex(frame.offset);
          text.place.module = path;
          text.allocator = IsAllocatorModule(path);
          text.system = IsSystemModule(path);
          text.module = BaseNameOf(path);
          const auto place = places.find({ModuleKey(module->second), frame.offset});
          if (place != places.end() && !place->second.empty()) named = &place->second;
        }
        text.place.raw = text.raw;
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
          FrameText inlined = text;
          inlined.symbolized = true;
          inlined.shown = place.function + " at " + (place.file.empty() ? text.raw : place.file);
          inlined.place.function = place.function;
          SplitLine(place.file, inlined.place.file, inlined.place.line);
          frames.push_back(std::move(inlined));
          part.function = place.function;
          part.file = place.file.substr(0, place.file.rfind(':'));
          parts.push_back(part);
        }
      }
      FoldSystemFrames(frames);
      const Suppressions::Rule* rule = nullptr;
      if (suppressions != nullptr) {
        rule = suppressions->MatchCreator(key.creator);
        if (rule == nullptr) rule = suppressions->MatchStack(parts);
      }
      LeakSite& site = (rule == nullptr ? byStack : suppressedByStack)[rawStack];
      if (site.frames.empty()) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(Fnv(rawStack, 0xcbf29ce484222325ull)));
        site.stackHash = hash;
        const auto first = std::find_if(frames.begin(), frames.end(),
                                        [](const FrameText& frame) { return !frame.allocator; });
        site.siteFrame = first == frames.end() ? 0 : static_cast<size_t>(first - frames.begin());
        site.site = frames[site.siteFrame].shown;
        for (const FrameText& frame : frames) {
          site.frames.push_back(frame.shown);
          site.places.push_back(frame.place);
        }
        site.symbolized = first != frames.end() && first->symbolized;
      }
      site.blocks += blocks;
      site.bytes += blocks * key.size;
      site.creators.insert(key.creator);
      site.creatorSizes.insert({key.creator, key.size});
      if (rule != nullptr) {
        if (site.suppressedBy.empty()) site.suppressedBy = rule->text;
        LeakSites::Amount& amount = result.suppressedByReport[r][key.creator];
        amount.blocks += blocks;
        amount.bytes += blocks * key.size;
        continue;
      }
      keys[{key.creator, site.symbolized ? site.site : "stack:" + site.stackHash, key.size}] +=
          blocks;
    }
  }
  const auto mostBytesFirst = [](std::map<std::string, LeakSite>& from, std::vector<LeakSite>& to) {
    for (auto& [raw, site] : from) to.push_back(std::move(site));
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

void WriteLeakSitesText(const LeakSites& sites, std::ostream& out) {
  if (!sites.any) return;
  out << "Leak sites, by stack, most bytes first:\n";
  TextTable table({"Site", "Stack", "Creators", "Blocks", "Bytes"}, 3);
  for (const LeakSite& site : sites.sites) {
    table.AddRow({Printable(site.site), site.stackHash, CreatorsText(site.creators),
                  std::to_string(site.blocks), std::to_string(site.bytes)});
  }
  table.Write(out, "  ");
  for (const LeakSite& site : sites.sites) {
    out << "  Stack " << site.stackHash << ":\n";
    for (size_t i = 0; i < site.frames.size(); ++i) {
      out << "    #" << i << " " << Printable(site.frames[i]) << "\n";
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

void WriteLeakSitesJson(const LeakSites& sites, std::ostream& out) {
  out << "\"leak_sites\": [";
  for (size_t i = 0; i < sites.sites.size(); ++i) {
    const LeakSite& site = sites.sites[i];
    out << (i == 0 ? "" : ", ") << "{\"site\": " << JsonQuoted(site.site)
        << ", \"stack_hash\": " << JsonQuoted(site.stackHash) << ", \"blocks\": " << site.blocks
        << ", \"bytes\": " << site.bytes << ", \"creators\": [";
    bool first = true;
    for (const uint32_t creator : site.creators) {
      out << (first ? "" : ", ") << JsonQuoted(CreatorHex(creator));
      first = false;
    }
    out << "], \"frames\": [";
    for (size_t f = 0; f < site.frames.size(); ++f) {
      out << (f == 0 ? "" : ", ") << JsonQuoted(site.frames[f]);
    }
    out << "]}";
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

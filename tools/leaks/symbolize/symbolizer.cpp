/*
 * Turns return addresses of a module into source places by running an external symbolizer on
 * temporary files and parsing its text. Symbolize takes what it can from known_, has Locate pick
 * the object file and ChooseProgram the program, then sends one address per line through Run and
 * pairs the entries of FramesOf with the addresses by position. ChooseProgram also sets llvm_,
 * which decides the arguments and the form of the addresses, so it must come before both. A step
 * that fails leaves the places empty and adds a note, which NoteOnce keeps from repeating.
 */
#include "symbolizer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "binary_files.h"
#include "demangle.h"
#include "log/report_texts.h"
#include "programs.h"

namespace hoardex_leaks {
namespace {

constexpr char kLlvmSymbolizer[] = "llvm-symbolizer";
// Also the text ChooseProgram looks for in a given program's name, so it has to stay a part of the
// Windows name below.
constexpr char kAddr2line[] = "addr2line";
constexpr char kWindowsAddr2line[] = "i686-w64-mingw32-addr2line";

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
  // Flushed before the check, or a write that fails only when the buffer goes out would be missed.
  out.flush();
  return static_cast<bool>(out);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // The stream is binary, so the CR of a CR LF line end would otherwise stay in the names.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string JoinFile(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '/';
  path += name;
  return path;
}

std::string Hex(uint64_t value) {
  // The longest text is "0x", 16 digits and the terminator, 19 bytes.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// "file:line:column" or "file:line (discriminator n)" as "file:line"; unknown places
// ("??:0", "??:?") as empty.
std::string FileAndLine(const std::string& text) {
  std::string place = text.substr(0, text.find(" ("));
  if (place.rfind("??", 0) == 0) return std::string();
  const size_t last = place.rfind(':');
  // In "a.cpp:12:5" last is 8 and before is 5, so ":5" goes. In "C:\x.cpp:12" before is 1, the
  // drive's colon, and the line number stays.
  const size_t before = last == std::string::npos ? std::string::npos : place.rfind(':', last - 1);
  // Three fields: drop the column. (A Windows path's drive colon comes first, so it is
  // never the one before the line.)
  if (before != std::string::npos && before > 1) place.erase(last);
  if (place.size() >= 2 && place.compare(place.size() - 2, 2, ":0") == 0) return std::string();
  return place;
}

bool IsAddressLine(const std::string& line) {
  return line.size() > 2 && line.compare(0, 2, "0x") == 0 &&
         line.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

bool SameText(const std::string& a, const std::string& b) {
  // std::tolower is undefined for a negative char, hence the casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The frames of each address the output holds, in its order: an address line begins
// each, then a function line and a place line for each frame, innermost first
// (llvm-symbolizer ends each with a blank line). Unknown frames ("??") are left out.
std::vector<std::vector<SourcePlace>> FramesOf(const std::vector<std::string>& output) {
  std::vector<std::vector<SourcePlace>> frames;
  for (size_t line = 0; line < output.size();) {
    // An address opens an entry even when no known frame follows: Symbolize pairs entries with
    // addresses by position, and a missing one would shift all the later answers.
    if (IsAddressLine(output[line])) {
      frames.emplace_back();
      ++line;
      continue;
    }
    // Skips blank lines, and whatever was printed before the first address.
    if (output[line].empty() || frames.empty()) {
      ++line;
      continue;
    }
    SourcePlace place;
    place.function = output[line] == "??" ? std::string() : Demangled(output[line]);
    place.file = line + 1 < output.size() ? FileAndLine(output[line + 1]) : std::string();
    line += 2;
    if (!place.function.empty()) frames.back().push_back(place);
  }
  return frames;
}

}  // namespace

Symbolizer::Symbolizer(std::string program, std::vector<std::string> symbolPaths,
                       std::ostream& notes)
    : program_(std::move(program)), symbolPaths_(std::move(symbolPaths)), notes_(notes) {}

void Symbolizer::NoteOnce(const std::string& key, const std::string& text) {
  if (noted_.emplace(key, true).second) notes_ << "hoardex-leaks: " << text << '\n';
}

bool Symbolizer::IsBuildThatRan(const std::string& file, const ModuleEntry& module) {
  // Without an identity in the log there is nothing to compare, so a file found by its name is
  // accepted.
  if (module.identity.empty() || module.identity == Kavro::ReportText::kNoIdentity) return true;
  const std::string identity = IdentityOf(file);
  if (SameText(identity, module.identity)) return true;
  // Keyed by the module and not the file, so of several rejected candidates only the first is
  // named.
  NoteOnce("identity:" + module.path, file + " is not the build that ran (" +
                                          (identity.empty() ? "no identity" : identity) +
                                          "; the log has " + module.identity + "); it is not used");
  return false;
}

Symbolizer::Binary Symbolizer::Locate(const ModuleEntry& module) {
  // Two builds can share a path; the identity keeps their answers apart.
  const std::string key = module.path + '\n' + module.identity;
  const auto found = located_.find(key);
  if (found != located_.end()) return found->second;
  const std::string name = BaseNameOf(module.path);
  std::vector<std::string> candidates = {LocalPathOf(module.path)};
  for (const std::string& folder : symbolPaths_) candidates.push_back(JoinFile(folder, name));
  Binary binary;
  std::string file;
  for (const std::string& candidate : candidates) {
    if (IsRegularFile(candidate) && IsBuildThatRan(candidate, module)) {
      file = candidate;
      break;
    }
  }
  // A separate debug file in a symbol folder: the one the binary links to, or
  // <name>.debug. A link that is no plain file name would lead out of the folder (and
  // the symbolizer, given the binary, would follow it from the binary's): such a binary
  // is not used.
  const std::string link = file.empty() ? std::string() : DebugLinkOf(file);
  if (!link.empty() && !IsPlainFileName(link)) {
    NoteOnce("link:" + file, "the debug link of " + file + " is no plain file name (" + link +
                                 "); its frames stay module+offset");
    // Stored with an empty object, at which Symbolize gives up, so that later calls skip the
    // search.
    located_.emplace(key, binary);
    return binary;
  }
  for (const std::string& folder : symbolPaths_) {
    // When no binary was found the link is empty and is skipped, which leaves <name>.debug. An
    // earlier folder wins over a later one, whichever name matches.
    for (const std::string& debugName : {link, name + ".debug"}) {
      const std::string debugFile = JoinFile(folder, debugName);
      if (!debugName.empty() && IsRegularFile(debugFile) && IsBuildThatRan(debugFile, module)) {
        binary.object = debugFile;
        break;
      }
    }
    if (!binary.object.empty()) break;
  }
  if (binary.object.empty()) binary.object = file;
  if (binary.object.empty()) {
    NoteOnce("module:" + module.path, "no binary for " + module.path +
                                          " (give its folder with --symbol-path); its frames "
                                          "stay module+offset");
  } else {
    // The kind comes from the binary when there is one, even if the object is a debug file.
    binary.pe = IsPortableExecutable(file.empty() ? binary.object : file);
  }
  located_.emplace(key, binary);
  return binary;
}

bool Symbolizer::Runs(const std::string& program) {
  const auto found = runs_.find(program);
  if (found != runs_.end()) return found->second;
  std::vector<std::string> output;
  const bool runs = Run({program, "--version"}, {}, output);
  runs_.emplace(program, runs);
  return runs;
}

std::string Symbolizer::ChooseProgram(bool pe) {
  if (!program_.empty()) {
    // Decided by the file name alone: a name that holds "addr2line" gets that program's arguments,
    // any other gets llvm-symbolizer's.
    llvm_ = BaseNameOf(program_).find(kAddr2line) == std::string::npos;
    if (Runs(program_)) return program_;
    NoteOnce("symbolizer", program_ + " does not run; frames stay module+offset");
    return std::string();
  }
  llvm_ = true;
  if (Runs(kLlvmSymbolizer)) return kLlvmSymbolizer;
  llvm_ = false;
  const char* addr2line = pe ? kWindowsAddr2line : kAddr2line;
  if (Runs(addr2line)) return addr2line;
  NoteOnce(std::string("symbolizer:") + addr2line, std::string("neither ") + kLlvmSymbolizer +
                                                       " nor " + addr2line +
                                                       " runs here; frames stay module+offset");
  return std::string();
}

bool Symbolizer::Run(const std::vector<std::string>& command, const std::vector<std::string>& input,
                     std::vector<std::string>& output) {
  const std::string in = TemporaryFile("in");
  const std::string out = TemporaryFile("out");
  bool ran = !in.empty() && !out.empty() && WriteLines(in, input) && RunProgram(command, in, out);
  // A failed run leaves `output` as it was.
  if (ran) output = ReadLines(out);
  if (!in.empty()) std::remove(in.c_str());
  if (!out.empty()) std::remove(out.c_str());
  return ran;
}

std::vector<std::vector<SourcePlace>> Symbolizer::Symbolize(const ModuleEntry& module,
                                                            const std::vector<uint64_t>& offsets) {
  // One entry per offset from the start, so every early return below has the right length.
  std::vector<std::vector<SourcePlace>> places(offsets.size());
  std::vector<size_t> wanted;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const auto known = known_.find({module.path + '\n' + module.identity, offsets[i]});
    if (known != known_.end()) {
      places[i] = known->second;
    } else {
      wanted.push_back(i);
    }
  }
  if (wanted.empty()) return places;
  const Binary binary = Locate(module);
  if (binary.object.empty()) return places;
  // Chosen first: it decides the form of the addresses and of the path.
  const std::string program = ChooseProgram(binary.pe);
  if (program.empty()) return places;
  const std::string object = ArgumentPathOf(binary.object, program);
  if (object.empty()) {
    NoteOnce("name:" + binary.object, binary.object +
                                          " cannot be named to the symbolizer from here; its "
                                          "frames stay module+offset");
    return places;
  }
  // Each offset is a return address: the call it returns from is the byte before.
  std::vector<std::string> input;
  for (const size_t i : wanted) {
    // A return address 0x1114 is looked up as 0x1113. Taking 1 from 0 would wrap to the largest
    // value, so 0 stays.
    const uint64_t offset = offsets[i] == 0 ? 0 : offsets[i] - 1;
    // For a PE, llvm-symbolizer gets the bare offset, which goes with --relative-address below.
    // Otherwise the link address is added: 0x10000000 and 0x1113 give 0x10001113.
    input.push_back(Hex(binary.pe && llvm_ ? offset : module.link + offset));
  }
  // Each address echoed before its frames, and the functions inlined at it as frames of
  // their own; names are demangled here, since neither demangles a PE's every time.
  std::vector<std::string> command = {program, "-a", "-f", "-i", "-e", object};
  if (llvm_) {
    // No -f or -i here: llvm-symbolizer prints functions and inlined frames by default.
    command = {program, "-a", "--obj=" + object};
    if (binary.pe) command.push_back("--relative-address");
  }
  std::vector<std::string> output;
  if (!Run(command, input, output)) {
    NoteOnce("run:" + binary.object,
             program + " could not symbolize " + binary.object + "; its frames stay module+offset");
    return places;
  }
  const std::vector<std::vector<SourcePlace>> frames = FramesOf(output);
  // If the output ends early, the remaining offsets stay empty and out of known_, so a later call
  // asks again. An address answered without frames is stored as empty and not asked again.
  for (size_t n = 0; n < wanted.size() && n < frames.size(); ++n) {
    places[wanted[n]] = frames[n];
    known_[{module.path + '\n' + module.identity, offsets[wanted[n]]}] = frames[n];
  }
  return places;
}

}  // namespace hoardex_leaks

// The SARIF 2.1.0 log: a result for each leak site, damaged block and block freed twice,
// located at its source line where the site is symbolized, else at its module's binary;
// an integrity problem at the source line of its key stack (a block freed twice: the
// refused call; else the block's allocation) when it came with stacks, else at the log
// line that reported it.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "file_uri.h"
#include "json.h"
#include "report_format.h"
#include "reports.h"

namespace hoardex_leaks {
namespace {

// Shared by the three leak result builders and by Rules(), so their results point at the same
// rule. It is put between quotes without JsonQuoted, so it must hold no character that JSON would
// need escaped.
constexpr char kLeakRule[] = "leak";

// The id is a std::string because it is computed at run time, while the other fields point at
// literals. WriteSarifReport puts those literals between quotes as they are, so a quote or
// backslash in one would break the log. The level is the rule's default; each result states its
// own.
struct Rule {
  std::string id;
  const char* name;
  const char* summary;
  const char* description;
  const char* level;
};

// The rules, by their ids, which stay as they are: code-scanning views track results by
// them.
std::vector<Rule> Rules() {
  // One problem is reused for the three keys with just its kind changed. ProblemResult gets its
  // rule id from the same ProblemKey, which keeps rules and results in step.
  IntegrityProblem problem;
  const auto key = [&problem](LiveViewKind kind) {
    problem.kind = kind;
    return ProblemKey(problem);
  };
  // The position in this list is the rule's index in the log: the leak rule is 0, the damaged
  // guard 1, the write after free 2 and the block freed twice 3.
  return {
      {kLeakRule, "LeakSite", "Memory leaked at this site",
       "Blocks allocated here were still held when the allocator wrote its leak report.", "error"},
      {key(LiveViewKind::kDamagedGuard), "DamagedGuard", "A block's guard bytes were changed",
       "A write before the start or past the end of the block changed the guard bytes around "
       "it.",
       "error"},
      {key(LiveViewKind::kWrittenAfterFree), "WrittenAfterFree", "A freed block was written to",
       "The block's bytes changed while it waited in the quarantine after its free.", "error"},
      {key(LiveViewKind::kFreedBefore), "FreedTwice", "A block was freed twice",
       "A block in the quarantine was freed again; the second free was refused.", "warning"},
  };
}

// Searches a fresh copy of the list that WriteSarifReport writes, so the index matches the array
// in the log. An id that is not found gives 0, which is the leak rule, so a new kind of problem
// needs its entry in Rules().
size_t RuleIndex(const std::string& id) {
  const std::vector<Rule> rules = Rules();
  for (size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].id == id) return i;
  }
  return 0;
}

// Gives plain text that is not yet escaped; callers put it into a message and pass the whole
// through JsonQuoted. A creator without a name is shown by its hex form alone, with no empty
// parentheses.
std::string CreatorPhrase(uint32_t creator, const CreatorNames& names) {
  const std::string& name = names.NameOf(creator);
  return "creator " + CreatorHex(creator) + (name.empty() ? "" : " (" + name + ")");
}

// A SARIF location of a frame: its source file and line when known, else its module's
// binary; its function, or its module and offset, as the logical location; `text`
// as the location's message.
std::string FrameLocation(const FramePlace& place, const std::string& text) {
  // Each optional part below ends with a comma and a space, and the message, which is written in
  // every case, closes the object. That keeps the JSON valid whichever parts are left out.
  std::string location = "{";
  if (!place.file.empty() || !place.module.empty()) {
    location += "\"physicalLocation\": {\"artifactLocation\": {\"uri\": " +
                JsonQuoted(FileUri(place.file.empty() ? place.module : place.file)) + "}";
    // SARIF counts lines from 1, so a line of 0 gives no region. A module's binary gets none
    // either, since a line number belongs to a source file.
    if (!place.file.empty() && place.line > 0) {
      location += ", \"region\": {\"startLine\": " + std::to_string(place.line) + "}";
    }
    location += "}, ";
  }
  // A frame without a function name falls back to its raw text, marked as a module. A frame with
  // neither function nor module keeps just its message.
  if (!place.function.empty()) {
    location += "\"logicalLocations\": [{\"name\": " + JsonQuoted(place.function) +
                ", \"kind\": \"function\"}], ";
  } else if (!place.module.empty()) {
    location +=
        "\"logicalLocations\": [{\"name\": " + JsonQuoted(place.raw) + ", \"kind\": \"module\"}], ";
  }
  return location + "\"message\": {\"text\": " + JsonQuoted(text) + "}}";
}

// The line of a log file as a location (standard input, "-", has no file to point at).
std::string LogLineLocation(const LinePlace& place, const std::string& text) {
  // Does not test for standard input itself: callers leave out a place whose source is "-" before
  // they call.
  return "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " +
         JsonQuoted(FileUri(place.source)) +
         "}, \"region\": {\"startLine\": " + std::to_string(place.line) +
         "}}, \"message\": {\"text\": " + JsonQuoted(text) + "}}";
}

// Whether the verdict fails on this site: without a baseline every leak does; with one,
// a site that grew, or where the sites were not compared, one of whose creators grew.
bool FailsVerdict(const LeakSite& site, const ReportInput& input) {
  if (input.comparison == nullptr) return true;
  // Without a comparison by site, the creators decide. The row of the other creators is passed
  // over because it names no single creator to look for in the site, so a site held by two
  // creators fails as soon as one of them is in an added change.
  if (input.siteComparison == nullptr) {
    for (const LeakChange& change : input.comparison->changes) {
      if (change.Added() && !change.other && site.creators.count(change.creator) > 0) return true;
    }
    return false;
  }
  // A symbolized site is matched by its text and another by "stack:" and its hash. Both this name
  // and the change's go through ComparedSite, so that they are compared in the same form.
  const std::string compared =
      ComparedSite(site.symbolized ? site.site : "stack:" + site.stackHash);
  for (const LeakKeyChange& change : input.siteComparison->changes) {
    // Creator and size must occur together at this site; a creator that grew with blocks of
    // another size does not count.
    if (!change.Grew() || site.creatorSizes.count({change.creator, change.size}) == 0) continue;
    // A change that names no site matches on creator and size alone, so it can fail several sites
    // at once.
    if (change.site.empty() || ComparedSite(change.site) == compared) return true;
  }
  return false;
}

// A stack as a SARIF stack, its frames located as FrameLocation locates them.
std::string SarifStack(const std::string& text, const std::vector<FramePlace>& places,
                       const std::vector<std::string>& frames) {
  // `places` and `frames` run in parallel: entry i of both describes the same frame. The loop is
  // bounded by `places`, so `frames` must be at least as long.
  std::string result = "{\"message\": {\"text\": " + JsonQuoted(text) + "}, \"frames\": [";
  for (size_t i = 0; i < places.size(); ++i) {
    result += (i == 0 ? "" : ", ") + std::string("{\"location\": ") +
              FrameLocation(places[i], frames[i]) + "}";
  }
  return result + "]}";
}

// Builds the result of one site. The creators are listed twice: with their names in the message
// for a reader, and as bare hex strings in the properties for tools.
std::string LeakResult(const LeakSite& site, const ReportInput& input, bool suppressed) {
  std::string creators;
  for (const uint32_t creator : site.creators) {
    creators += (creators.empty() ? "" : ", ") + CreatorPhrase(creator, input.names);
  }
  const std::string text = Counted(site.blocks, "block", "blocks") + ", " +
                           Counted(site.bytes, "byte", "bytes") + " leaked at " + site.site + " (" +
                           creators + ")";
  // Suppression is tested first, so a suppressed site is a note even if it grew. Of the others,
  // one that fails the verdict is an error, and one that the baseline already accounts for is a
  // warning.
  const char* level = suppressed ? "note" : FailsVerdict(site, input) ? "error" : "warning";
  // The location is the frame chosen as the site, which need not be the top one. `at` throws if
  // siteFrame is not an index into places, so a site must come with at least one place.
  std::string result = "{\"ruleId\": \"" + std::string(kLeakRule) +
                       "\", \"ruleIndex\": " + std::to_string(RuleIndex(kLeakRule)) +
                       ", \"level\": \"" + level +
                       "\", \"message\": {\"text\": " + JsonQuoted(text) + "}, \"locations\": [" +
                       FrameLocation(site.places.at(site.siteFrame), site.site) + "]";
  result += ", \"stacks\": [" + SarifStack("the allocation", site.places, site.frames) + "]";
  // A suppressed leak stays in the log with the rule it matched as the justification. The kind
  // "external" is SARIF's word for a suppression kept outside the source code.
  if (suppressed) {
    result += ", \"suppressions\": [{\"kind\": \"external\", \"justification\": " +
              JsonQuoted("matches " + site.suppressedBy) + "}]";
  }
  std::string creatorList;
  for (const uint32_t creator : site.creators) {
    creatorList += (creatorList.empty() ? "" : ", ") + JsonQuoted(CreatorHex(creator));
  }
  return result + ", \"properties\": {\"blocks\": " + std::to_string(site.blocks) +
         ", \"bytes\": " + std::to_string(site.bytes) + ", \"creators\": [" + creatorList +
         "], \"stack_hash\": " + JsonQuoted(site.stackHash) + "}}";
}

// The stack a problem is located by: the refused call of a block freed twice, else the
// block's allocation; null when it has neither.
const FaultStack* KeyStack(const IntegrityProblem& problem, const std::vector<FaultStack>& stacks) {
  // Damage is traced to where the block was allocated, a second free to the call that was refused.
  // A stack of the right role but without frames is skipped, because the caller looks up a frame
  // in what it gets.
  const FaultRole key = problem.Damaged() ? FaultRole::kAllocation : FaultRole::kRefusedCall;
  for (const FaultStack& stack : stacks) {
    if (stack.role == key && !stack.named.frames.empty()) return &stack;
  }
  return nullptr;
}

// `stacks` may be null, when no faults were named. The result is then located by the log line
// alone.
std::string ProblemResult(const IntegrityProblem& problem, const std::vector<FaultStack>* stacks,
                          const ReportInput& input) {
  const std::string rule = ProblemKey(problem);
  std::string text = ProblemName(problem);
  // toupper is undefined for negative values other than EOF, so the character is made unsigned
  // first.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (problem.kind == LiveViewKind::kDamagedGuard) text += " (" + problem.side + ")";
  text += ": a block of " + Counted(problem.size, "byte", "bytes") + " of " +
          CreatorPhrase(problem.creator, input.names) + " at " + problem.address;
  if (problem.Damaged()) {
    text += ", " + Counted(problem.changed, "byte", "bytes") + " changed (found: " + problem.found +
            ")";
  }
  text += "; " + WriterText(input.summary, problem.origin);
  // Damage is an error in every run, but a block freed twice is one only with --fail-on-refused.
  // This level overrides the default in Rules(), which is "warning" for that rule.
  const bool fails = problem.Damaged() || input.failOnRefused;
  std::string result = "{\"ruleId\": " + JsonQuoted(rule) +
                       ", \"ruleIndex\": " + std::to_string(RuleIndex(rule)) + ", \"level\": \"" +
                       (fails ? "error" : "warning") +
                       "\", \"message\": {\"text\": " + JsonQuoted(text) + "}";
  const FaultStack* key = stacks == nullptr ? nullptr : KeyStack(problem, *stacks);
  if (key != nullptr) {
    const NamedStack& named = key->named;
    result += ", \"locations\": [" +
              FrameLocation(named.places.at(named.siteFrame), key->label + ": " + named.site) + "]";
    // Once a key stack is found, all the problem's stacks are written, the key stack among them.
    // Without one no stacks are written, even if others came with the problem.
    result += ", \"stacks\": [";
    for (size_t i = 0; i < stacks->size(); ++i) {
      result += (i == 0 ? "" : ", ") + SarifStack((*stacks)[i].label, (*stacks)[i].named.places,
                                                  (*stacks)[i].named.frames);
    }
    result += "]";
  }
  // The log line is the main location when there is no key stack and a related one beside it
  // otherwise. A problem read from standard input with no key stack ends up with no location.
  if (problem.place.source != "-") {
    result += std::string(key != nullptr ? ", \"relatedLocations\": [" : ", \"locations\": [") +
              LogLineLocation(problem.place, "the log line that reported it") + "]";
  }
  return result + ", \"properties\": {\"creator\": " + JsonQuoted(CreatorHex(problem.creator)) +
         ", \"size\": " + std::to_string(problem.size) +
         ", \"address\": " + JsonQuoted(problem.address) + "}}";
}

// The leaks of a creator, for reports without stacks: at the log line where the first
// report that holds its blocks begins.
std::string CreatorResult(const CreatorTotal& total, const ReportInput& input) {
  // The module is named in both forms because totals are kept per module: the same creator in
  // modules 1 and 2 gives two results.
  const std::string who =
      total.other
          ? "the other creators of module " + std::to_string(total.module)
          : CreatorPhrase(total.creator, input.names) + ", module " + std::to_string(total.module);
  const std::string text = Counted(total.tally.blocks, "block", "blocks") + ", " +
                           Counted(total.tally.bytes, "byte", "bytes") + " leaked by " + who +
                           ", in " + Counted(total.reports, "leak report", "leak reports") +
                           " without stacks";
  bool fails = input.comparison == nullptr;
  if (!fails) {
    for (const LeakChange& change : input.comparison->changes) {
      // Module, creator and the mark for other creators must all agree, so growth of a creator in
      // one module does not turn its leaks in another into errors.
      fails = fails || (change.Added() && change.module == total.module &&
                        change.other == total.other && change.creator == total.creator);
    }
  }
  std::string result = "{\"ruleId\": \"" + std::string(kLeakRule) +
                       "\", \"ruleIndex\": " + std::to_string(RuleIndex(kLeakRule)) +
                       ", \"level\": \"" + (fails ? "error" : "warning") +
                       "\", \"message\": {\"text\": " + JsonQuoted(text) + "}";
  for (const LeakReport& report : input.summary.reports) {
    // The other creators have no entry in the report's map, so their tally is tested instead.
    // Reports of another module or from standard input are passed over, and if none is left the
    // result has no location.
    const bool holds =
        total.other ? report.otherCreators.blocks > 0 : report.creators.count(total.creator) > 0;
    if (report.origin.module != total.module || !holds || report.start.source == "-") continue;
    result += ", \"locations\": [" + LogLineLocation(report.start, "the leak report") + "]";
    break;
  }
  return result + ", \"properties\": {\"creator\": " +
         JsonQuoted(total.other ? kOtherCreators : CreatorHex(total.creator)) +
         ", \"module\": " + std::to_string(total.module) +
         ", \"blocks\": " + std::to_string(total.tally.blocks) +
         ", \"bytes\": " + std::to_string(total.tally.bytes) + "}}";
}

// The blocks of reports with stacks that have none of their own, at the first leak
// report's line.
std::string BlocksWithoutStackResult(const ReportInput& input) {
  // These blocks have no site to compare, so any added change in the baseline comparison makes
  // them an error, whichever creator it belongs to.
  bool fails = input.comparison == nullptr;
  if (!fails) {
    for (const LeakChange& change : input.comparison->changes) fails = fails || change.Added();
  }
  const uint64_t blocks = input.sites.blocksWithoutStack;
  std::string result =
      "{\"ruleId\": \"" + std::string(kLeakRule) +
      "\", \"ruleIndex\": " + std::to_string(RuleIndex(kLeakRule)) + ", \"level\": \"" +
      (fails ? "error" : "warning") + "\", \"message\": {\"text\": " +
      JsonQuoted(Counted(blocks, "block", "blocks") + " leaked without a stack") + "}";
  for (const LeakReport& report : input.summary.reports) {
    if (report.start.source == "-") continue;
    result += ", \"locations\": [" + LogLineLocation(report.start, "the leak report") + "]";
    break;
  }
  return result + ", \"properties\": {\"blocks\": " + std::to_string(blocks) + "}}";
}

}  // namespace

// The macro must expand to a string literal. The extern declaration in reports.h gives the array
// external linkage, which a const at namespace scope would otherwise lack.
const char kToolVersion[] = HOARDEX_LEAKS_VERSION;

void WriteSarifReport(const ReportInput& input, std::ostream& out) {
  out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
         "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n"
         "      \"tool\": {\"driver\": {\"name\": \"hoardex-leaks\", \"version\": \""
      << kToolVersion << "\", \"rules\": [\n";
  const std::vector<Rule> rules = Rules();
  // Written in the order of Rules(), because RuleIndex counts positions in that same order.
  for (size_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    out << "        {\"id\": " << JsonQuoted(rule.id) << ", \"name\": \"" << rule.name
        << "\", \"shortDescription\": {\"text\": \"" << rule.summary
        << "\"}, \"fullDescription\": {\"text\": \"" << rule.description
        << "\"}, \"defaultConfiguration\": {\"level\": \"" << rule.level << "\"}}"
        << (i + 1 == rules.size() ? "\n" : ",\n");
  }
  // executionSuccessful says that the tool itself ran, so it is true even when leaks were found;
  // the exit code and the verdict's text carry the outcome.
  out << "      ]}},\n      \"invocations\": [{\"executionSuccessful\": true, \"exitCode\": "
      << input.verdict.status
      << ", \"properties\": {\"verdict\": " << JsonQuoted(input.verdict.Text())
      << "}}],\n      \"results\": [";
  // Puts the comma before each result but the first, so no result needs to know whether another
  // follows. The flag is read once more at the end: if still set, the array closes at once as
  // "[]".
  bool first = true;
  const auto write = [&](const std::string& result) {
    out << (first ? "\n        " : ",\n        ") << result;
    first = false;
  };
  for (const LeakSite& site : input.sites.sites) write(LeakResult(site, input, false));
  for (const LeakSite& site : input.sites.suppressed) write(LeakResult(site, input, true));
  if (input.sites.blocksWithoutStack > 0) write(BlocksWithoutStackResult(input));
  // Creators get results of their own only when no report had stacks; otherwise the same blocks
  // would be counted both by site and by creator.
  if (!input.sites.any) {
    for (const CreatorTotal& total : CreatorTotals(input.summary)) {
      // A suppressed creator is left out here altogether, unlike a suppressed site, which is
      // written as a note.
      if (input.suppressed == nullptr ||
          input.suppressed->totals.count({total.module, total.other, total.creator}) == 0) {
        write(CreatorResult(total, input));
      }
    }
  }
  const std::vector<IntegrityProblem>& problems = input.summary.integrity.listed;
  for (size_t i = 0; i < problems.size(); ++i) {
    // The faults' problems are in the same order as the listed ones, so index i joins a problem to
    // its stacks. Both lists must be kept at equal length.
    write(ProblemResult(problems[i], input.faults != nullptr ? &input.faults->problems[i] : nullptr,
                        input));
  }
  out << (first ? "]\n" : "\n      ]\n") << "    }\n  ]\n}\n";
}

}  // namespace hoardex_leaks

/*
 * Turns the command line into an Options value in one pass from left to right, with the usage text
 * kept beside the parser. A chain of string comparisons picks the branch for an argument. A branch
 * whose option takes a value also consumes the next argument by moving the shared index on. Inputs
 * and symbol folders add up in the order given, while for the other options a later use replaces
 * an earlier one. The first bad argument ends the pass with a message, and whether there is an
 * input at all is checked at the end.
 */
#include "options.h"

#include <stdint.h>

#include "cursor.h"
#include "flame_graph.h"

namespace hoardex_leaks {

// The parser does not read this text: an option added to ParseOptions needs its lines here as
// well, and the words and defaults named here must be kept in step with the branches and with the
// initial values in Options.
const char kUsage[] =
    "usage: hoardex-leaks [options] FILE|-|--rotated BASE ...\n"
    "Reads the allocator's leak reports and refused frees out of log files and\n"
    "debugger output captures, and summarises them per creator and leak site.\n"
    "\n"
    "  FILE             a log file or a capture of the debugger output\n"
    "  -                standard input\n"
    "  --rotated BASE   the rotated set of BASE, oldest first (app.log:\n"
    "                   app.N.log ... app.1.log, app.log)\n"
    "  --names FILE     names for creator IDs, from section [Creators]\n"
    "                   (0x1001=Renderer)\n"
    "  --json           the summary as JSON (what --baseline reads)\n"
    "  --html FILE      also write the summary to FILE as one self-contained\n"
    "                   HTML page\n"
    "  --sarif FILE     also write the leak sites, damaged blocks and blocks\n"
    "                   freed twice to FILE as SARIF 2.1.0, for code-scanning\n"
    "                   views\n"
    "  --junit FILE     also write to FILE as JUnit XML a test case for each\n"
    "                   run, failed with the verdict's reasons that apply to it\n"
    "  --baseline FILE  compare with an earlier --json output, per module and\n"
    "                   creator, and by leak site\n"
    "  --suppressions FILE  leaks not to fail on, by function, file, module or\n"
    "                   creator patterns (function:*Load*); they are listed apart\n"
    "  --process PID    only the runs of process PID\n"
    "  --last-run       only the last run that wrote to the input (of PID, with\n"
    "                   --process)\n"
    "  --top N          at most N rows in each table and N reports listed, the\n"
    "                   largest\n"
    "  --width N        the text's tables within N columns (default: the\n"
    "                   terminal's width, else 80; 0: no limit)\n"
    "  --fail-on-refused  refused frees fail the run too\n"
    "  --profile        end with the heap profile (profile=1): hot spots, the\n"
    "                   peak's biggest stacks, temporary allocations, totals per\n"
    "                   binary, memory over time, and the leaks told apart\n"
    "                   (reachability=1), direct first\n"
    "  --folded FILE    also write the profile's stacks to FILE in the\n"
    "                   collapsed-stack format (flamegraph.pl, speedscope, inferno)\n"
    "  --folded-by WHAT  what a folded stack counts: peak (bytes live at the peak,\n"
    "                   the default), allocated (bytes allocated) or allocations\n"
    "  --symbolize      name the frames of the reports' stacks by function and\n"
    "                   source line (the default)\n"
    "  --no-symbolize   leave the frames as module+offset\n"
    "  --symbolizer PROGRAM  llvm-symbolizer or an addr2line (default:\n"
    "                   llvm-symbolizer, else the target's addr2line)\n"
    "  --symbol-path DIR  a folder of binaries and .debug files (repeatable)\n"
    "  --help           this text\n"
    "\n"
    "The leak sites: one row per function and line, with its blocks, bytes and\n"
    "distinct stacks, its callers below it, biggest first; then a total per\n"
    "binary and the stacks.\n"
    "\n"
    "Exit status: 0 pass: no leak report (with --baseline: no creator or leak\n"
    "site grew); 1 fail: leak reports (with --baseline: a creator or a leak site\n"
    "grew), or the input is incomplete (lines lost, a report incomplete), or a\n"
    "damaged block (a guard changed, a write after free), or refused frees with\n"
    "--fail-on-refused; 2 bad input or usage, or an output that could not be\n"
    "written. With --json, verdict.reasons gives every reason, and with\n"
    "--baseline comparison.pass and comparison.reasons the comparison's own.\n";

// Fields are written as the arguments are read, so after a false return `options` holds whatever
// came before the bad argument and is not to be used. `error` is written only on failure. Fields
// no argument names keep what the caller passed in.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument as the value of the current option and moves `i` onto it, so that
    // the loop does not read it again as an option or an input. A missing or empty value is
    // refused. One that starts with '-' is taken as it stands: in `--html --json` the file name is
    // "--json". `argument` still refers to the option itself after the move.
    const auto value = [&](std::string& into) {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        error = argument + " needs a file name";
        return false;
      }
      into = arguments[++i];
      return true;
    };
    // Has to come before the option names: once "--" was seen, whatever follows is a file, even
    // "--json" or "-". Before that, a lone "-" fails this test because it starts with '-', and
    // reaches the standard input branch.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      if (argument.empty()) {
        error = "an empty file name";
        return false;
      }
      options.inputs.push_back({Input::Kind::kFile, argument});
    } else if (argument == "-") {
      options.inputs.push_back({Input::Kind::kStandardInput, argument});
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--rotated") {
      std::string base;
      if (!value(base)) return false;
      // The rotated set is one input at its place among the others; BASE is not expanded here.
      // `a.log --rotated b.log c.log` gives three inputs in that order.
      options.inputs.push_back({Input::Kind::kRotatedSet, base});
    } else if (argument == "--names") {
      if (!value(options.namesFile)) return false;
    } else if (argument == "--symbolizer") {
      if (!value(options.symbolizer)) return false;
    } else if (argument == "--symbol-path") {
      std::string folder;
      if (!value(folder)) return false;
      options.symbolPaths.push_back(folder);
    } else if (argument == "--symbolize") {
      // A plain switch pair: with both on the command line, the later one holds.
      options.symbolize = true;
    } else if (argument == "--no-symbolize") {
      options.symbolize = false;
    } else if (argument == "--html") {
      if (!value(options.htmlFile)) return false;
    } else if (argument == "--sarif") {
      if (!value(options.sarifFile)) return false;
    } else if (argument == "--junit") {
      if (!value(options.junitFile)) return false;
    } else if (argument == "--baseline") {
      if (!value(options.baselineFile)) return false;
    } else if (argument == "--suppressions") {
      if (!value(options.suppressionsFile)) return false;
    } else if (argument == "--process" || argument == "--top") {
      std::string text;
      int64_t number = 0;
      const bool process = argument == "--process";
      // The test for a next argument comes first, so that `++i` cannot pass the end. A process ID
      // may be negative, as the log writes it signed. The rows start at 1 because 0 in
      // Options::top means no limit, which is had by leaving --top out. Both upper bounds fit the
      // casts below.
      if (i + 1 == arguments.size() ||
          !ReadInteger(text = arguments[++i], process ? INT32_MIN : 1, INT32_MAX, number)) {
        error = argument + (process ? " needs a process id" : " needs a number from 1");
        return false;
      }
      if (process) {
        options.selection.process = static_cast<int32_t>(number);
      } else {
        options.top = static_cast<size_t>(number);
      }
    } else if (argument == "--profile") {
      options.profile = true;
    } else if (argument == "--folded") {
      if (!value(options.foldedFile)) return false;
    } else if (argument == "--folded-by") {
      // Looks at the next word without moving; the index moves on below, after the word was
      // accepted. Without that step the word "peak" would be read again as an input file.
      if (i + 1 == arguments.size() || !ReadProfileMeasure(arguments[i + 1], options.foldedBy)) {
        error = "--folded-by needs peak, allocated or allocations";
        return false;
      }
      ++i;
    } else if (argument == "--width") {
      int64_t number = 0;
      // Here 0 is a valid value and means no limit. It differs from an absent --width, which
      // leaves the optional empty so that the default can apply.
      if (i + 1 == arguments.size() || !ReadInteger(arguments[++i], 0, 100000, number)) {
        error = "--width needs a number of columns from 0";
        return false;
      }
      options.width = static_cast<size_t>(number);
    } else if (argument == "--last-run") {
      options.selection.lastRun = true;
    } else if (argument == "--fail-on-refused") {
      options.failOnRefused = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--help") {
      options.help = true;
    } else {
      // A file whose name starts with '-' ends here too, unless it follows "--" or is written with
      // a folder, as in "./-x.log".
      error = "unknown option " + argument;
      return false;
    }
  }
  // --help excuses a missing input but not a bad argument: `--help` alone is accepted, `--help
  // --bogus` has already failed above.
  if (!options.help && options.inputs.empty()) {
    error = "no input: name log files, - or --rotated BASE";
    return false;
  }
  return true;
}

}  // namespace hoardex_leaks

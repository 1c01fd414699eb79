#include "options.h"

#include <stdint.h>

#include "cursor.h"

namespace hoardex_leaks {

const char kUsage[] =
    "usage: hoardex-leaks [options] FILE|-|--rotated BASE ...\n"
    "Reads the allocator's leak reports and refused frees out of log files and debugger\n"
    "output captures, and summarises them per creator.\n"
    "\n"
    "  FILE             a log file or a capture of the debugger output\n"
    "  -                standard input\n"
    "  --rotated BASE   the rotated set of BASE (app.log: app.N.log ... app.1.log, app.log),\n"
    "                   oldest first\n"
    "  --names FILE     names for creator IDs, from section [Creators] (0x1001=Renderer)\n"
    "  --json           the summary as JSON (what --baseline reads)\n"
    "  --html FILE      also write the summary to FILE as one self-contained HTML page\n"
    "  --sarif FILE     also write the leak sites, damaged blocks and blocks freed twice\n"
    "                   to FILE as SARIF 2.1.0, for code-scanning views\n"
    "  --junit FILE     also write to FILE as JUnit XML a test case for each run, failed\n"
    "                   with the verdict's reasons that apply to it\n"
    "  --baseline FILE  compare with an earlier --json output, per module and creator,\n"
    "                   and by leak site\n"
    "  --suppressions FILE  leaks not to fail on, by function, file, module or creator\n"
    "                   patterns (function:*Load*); they are listed apart\n"
    "  --process PID    only the runs of process PID\n"
    "  --last-run       only the last run that wrote to the input (of PID, with --process)\n"
    "  --top N          at most N rows in each table and N reports listed, the largest\n"
    "  --fail-on-refused  refused frees fail the run too\n"
    "  --symbolize      name the frames of the reports' stacks by function and source line\n"
    "                   (the default)\n"
    "  --no-symbolize   leave the frames as module+offset\n"
    "  --symbolizer PROGRAM  llvm-symbolizer or an addr2line (default: llvm-symbolizer,\n"
    "                   else the target's addr2line)\n"
    "  --symbol-path DIR  a folder of binaries and .debug files (repeatable)\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 pass: no leak report (with --baseline: no creator grew); 1 fail:\n"
    "leak reports (with --baseline: a creator grew), or the input is incomplete (lines\n"
    "lost, a report incomplete), or a damaged block (a guard changed, a write after\n"
    "free), or refused frees with --fail-on-refused; 2 bad input or usage, or an output\n"
    "that could not be written.\n";

bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&](std::string& into) {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        error = argument + " needs a file name";
        return false;
      }
      into = arguments[++i];
      return true;
    };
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
    } else if (argument == "--last-run") {
      options.selection.lastRun = true;
    } else if (argument == "--fail-on-refused") {
      options.failOnRefused = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--help") {
      options.help = true;
    } else {
      error = "unknown option " + argument;
      return false;
    }
  }
  if (!options.help && options.inputs.empty()) {
    error = "no input: name log files, - or --rotated BASE";
    return false;
  }
  return true;
}

}  // namespace hoardex_leaks

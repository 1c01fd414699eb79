#include "options.h"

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
    "  --baseline FILE  compare with an earlier --json output, per module and creator,\n"
    "                   and by leak site\n"
    "  --symbolize      name the frames of the reports' stacks by function and source line\n"
    "  --symbolizer PROGRAM  llvm-symbolizer or an addr2line (default: llvm-symbolizer,\n"
    "                   else the target's addr2line)\n"
    "  --symbol-path DIR  a folder of binaries and .debug files (repeatable)\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 no leak (with --baseline: none added), 1 leaks (with --baseline:\n"
    "leaks added, or a report incomplete), 2 bad input or usage.\n";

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
    } else if (argument == "--html") {
      if (!value(options.htmlFile)) return false;
    } else if (argument == "--baseline") {
      if (!value(options.baselineFile)) return false;
    } else if (argument == "--symbolizer") {
      if (!value(options.symbolizer)) return false;
    } else if (argument == "--symbol-path") {
      std::string folder;
      if (!value(folder)) return false;
      options.symbolPaths.push_back(folder);
    } else if (argument == "--symbolize") {
      options.symbolize = true;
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

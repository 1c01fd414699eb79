// A host of its own that writes log lines through the sample factory's log file, so that
// tests can run several processes on one file. Arguments: the configuration file, the
// file that receives what reached the debugger output, a tag and a number of lines. Line
// <index> carries the text "<tag> line <index> <LogWriterFiller()> end". Exit code 0 when
// every line was handed to the log helper, 2 for wrong arguments, 3 when a module is missing.
#include <cstdlib>
#include <string>

#include "host_files.h"
#include "kavro/exports.h"
#include "log/log_probe.h"
#include "samples/log_writer.h"
#include "samples/sample_factory_fixture.h"
#include "support/debug_capture.h"
#include "unique_handle.h"

namespace {

template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int WriteLines(const char* configFile, const char* tag, int lines) {
  const Kavro::ModuleHandle factoryModule(LoadLibraryA(kavro_test::SampleFactoryPath().c_str()));
  if (!factoryModule.IsValid()) return 3;
  const auto create = ExportOf<Kavro::CreateComponentFn>(factoryModule.Get(), "CreateComponent");
  auto* factory =
      create == nullptr ? nullptr : static_cast<Kavro::IKavroComponentFactory*>(create(361, 0));
  if (factory == nullptr) return 3;
  factory->QueryComponent(361, configFile);

  const Kavro::ModuleHandle logModule(
      LoadLibraryA(kavro_test::BesideTheModules("LogTestModule.dll").c_str()));
  if (!logModule.IsValid()) return 3;
  const auto createProbe =
      ExportOf<decltype(&ProbeCreateFirst)>(logModule.Get(), "ProbeCreateFirst");
  const auto logString = ExportOf<decltype(&ProbeLogString)>(logModule.Get(), "ProbeLogString");
  const auto destroy = ExportOf<decltype(&ProbeDestroy)>(logModule.Get(), "ProbeDestroy");
  LogProbe* probe = createProbe == nullptr ? nullptr : createProbe();
  if (probe == nullptr || logString == nullptr || destroy == nullptr) return 3;
  for (int index = 0; index < lines; ++index) {
    logString(probe, "%s", kavro_test::LogWriterText(tag, index).c_str());
  }
  destroy(probe);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  kavro_test::DebugCapture capture;
  const int status = WriteLines(argv[1], argv[3], std::atoi(argv[4]));
  if (!kavro_host::WriteTextFile(argv[2], capture.Joined())) return 3;
  return status;
}

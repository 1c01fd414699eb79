// The README's run-time example as it stands there (its source is written from
// README.md at build time), with the modules of the build tree copied beside this
// executable: the factory module loaded first and handed over, its settings in Kavro.ini
// beside the executable, and the reports the README promises on the debugger output
// and in logs\app.log, a folder that does not exist before.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/hoardex.h"
#include "platform.h"
#include "readme_example.h"
#include "support/debug_capture.h"
#include "support/expected_texts.h"
#include "support/files.h"
#include "support/framework_exports.h"
#include "support/loaded_module.h"

namespace kavro_test {
namespace {

// An address as the module prints it: 0x and as many digits as a pointer has.
std::string Hex(const void* address, bool upperCase) {
  char text[32];
  std::snprintf(text, sizeof text, upperCase ? "0x%0*" PRIXPTR : "0x%0*" PRIxPTR,
                static_cast<int>(2 * sizeof address), reinterpret_cast<uintptr_t>(address));
  return text;
}

// The lines of a log file, each without the number and time that a log helper's lines
// begin with.
std::vector<std::string> LinesWithoutNumberAndTime(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end + 1 - start);
    if (line[0] >= '0' && line[0] <= '9') line.erase(0, line.find('\t', line.find('\t') + 1) + 1);
    lines.push_back(line);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Runs the example with the given Kavro.ini and checks its reports.
void RunWithSettings(const char* settings) {
  const std::string kavroIni = JoinPath(ExecutableDirectory(), "Kavro.ini");
  const std::string logFolder = JoinPath(ExecutableDirectory(), "logs");
  const std::string logFile = JoinPath(logFolder, "app.log");
  WriteTextFile(kavroIni, settings);
  DebugCapture capture;

  const ReadmeExample example = RunReadmeExample();
  // The log file belongs to the factory module: unloaded, it has closed the file.
  ASSERT_NE(example.factory, nullptr);
  EXPECT_TRUE(FreeLibrary(example.factory));
  const void* allocator = example.allocator;
  const void* block = example.block;
  const void* kept = example.kept;
  const HMODULE module = example.module;

  const DWORD thread = GetCurrentThreadId();
  std::vector<std::string> reports = {
      "Quorvel: registered component 3 at " + Hex(allocator, true) + "\n",
      MessageText(thread, kAllocatorModuleId, ForeignFreeText(block))};
  for (const std::string& line : LeakReport(
           thread, {MessageText(thread, kAllocatorModuleId, RecordText(0x1001, 32, kept))})) {
    reports.push_back(line);
  }
  reports.push_back("Quorvel: module " + Hex(module, true) + " is idle\n");
  EXPECT_EQ(capture.Texts(), reports);

  const std::string process = "[P" + std::to_string(GetCurrentProcessId()) + "]";
  std::vector<std::string> logged = reports;
  for (size_t line = 1; line + 1 < logged.size(); ++line) logged[line] = process + logged[line];
  EXPECT_EQ(LinesWithoutNumberAndTime(ReadTextFile(logFile)), logged);

  // Still allocated after the report, as the example leaves it; given back here, with
  // the free store the module shares with this test, for the sanitizers' leak check.
  delete[] static_cast<unsigned char*>(example.kept);
  RemoveFile(logFile);
  RemoveDirectoryA(logFolder.c_str());
  RemoveFile(kavroIni);
}

// With the example's Kavro.ini, then with the sample factory module's settings as the
// README lists them, which give the same reports. One after the other in one process:
// both write the Kavro.ini beside this executable.
TEST(HostExample, ReportsReachTheDebuggerOutputAndTheLogFile) {
  for (const char* settings : {kReadmeKavroIni, kReadmeFactorySettings}) {
    SCOPED_TRACE(settings);
    RunWithSettings(settings);
  }
}

// The other way of reaching the factory module: the module finds it through the
// README's conf\app.ini, here beside this executable with the factory module in
// conf\lib\. The first allocator, created before the factory module is loaded, reports
// nothing for its whole life; one created after it is released reports.
TEST(HostExample, TheModuleFindsTheFactoryModuleThroughTheRegistryFile) {
  const std::string registry = JoinPath(ExecutableDirectory(), "conf\\app.ini");
  WriteTextFile(registry, kReadmeRegistryIni);
  DebugCapture capture;
  LoadedModule module(JoinPath(ExecutableDirectory(), KAVRO_HOARDEX_FILE));
  const FrameworkExports exports(module);
  exports.SetDLLRegistry("conf\\app.ini");

  auto* first = static_cast<Kavro::IHoardex*>(exports.CreateComponent(3, 0x1001));
  ASSERT_NE(first, nullptr);
  // The factory module the file names, not the one beside this executable.
  char factoryPath[1024] = "";
  GetModuleFileNameA(GetModuleHandleA("Quorvel.dll"), factoryPath, sizeof factoryPath);
  EXPECT_EQ(std::string(factoryPath), JoinPath(ExecutableDirectory(), "conf\\lib\\Quorvel.dll"));
  void* block = first->Alloc(0x1001, 64);
  EXPECT_EQ(first->Free(block), 1);
  EXPECT_EQ(first->Free(block), 0);
  first->Release(1);
  const std::string idle = "Quorvel: module " + Hex(module.handle(), true) + " is idle\n";
  std::vector<std::string> reports = {
      "Quorvel: registered component 3 at " + Hex(first, true) + "\n", idle};
  EXPECT_EQ(capture.Texts(), reports);

  auto* second = static_cast<Kavro::IHoardex*>(exports.CreateComponent(3, 0x1001));
  ASSERT_NE(second, nullptr);
  block = second->Alloc(0x1001, 64);
  EXPECT_EQ(second->Free(block), 1);
  EXPECT_EQ(second->Free(block), 0);
  second->Release(1);
  reports.push_back("Quorvel: registered component 3 at " + Hex(second, true) + "\n");
  reports.push_back(MessageText(GetCurrentThreadId(), kAllocatorModuleId, ForeignFreeText(block)));
  reports.push_back(idle);
  EXPECT_EQ(capture.Texts(), reports);
  RemoveFile(registry);
}

}  // namespace
}  // namespace kavro_test

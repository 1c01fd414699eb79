// The host example of the README as it stands there, with the modules of the build
// tree: the factory module loaded first and handed over, its settings in Kavro.ini
// beside the executable, and the reports the README promises on the debugger output
// and in logs\app.log, a folder that does not exist before.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"
#include "support/debug_capture.h"
#include "support/expected_texts.h"
#include "support/files.h"

namespace kavro_test {
namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string BesideTheModules(const std::string& name) {
  const std::string directory = ExecutableDirectory();
  return JoinPath(directory.substr(0, directory.rfind('\\')), name);
}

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

TEST(HostExample, ReportsReachTheDebuggerOutputAndTheLogFile) {
  const std::string kavroIni = JoinPath(ExecutableDirectory(), "Kavro.ini");
  const std::string logFolder = JoinPath(ExecutableDirectory(), "logs");
  const std::string logFile = JoinPath(logFolder, "app.log");
  WriteTextFile(kavroIni,
                "[Quorvel]\r\n; beside this file; a missing folder is made\r\n"
                "LogFile=logs\\app.log\r\nDebugOutput=1\r\nFileOutput=1\r\n");
  DebugCapture capture;

  HMODULE factory = LoadLibraryA(BesideTheModules("sample\\Quorvel.dll").c_str());
  HMODULE module = LoadLibraryA(BesideTheModules(KAVRO_HOARDEX_FILE).c_str());
  ASSERT_NE(factory, nullptr);
  ASSERT_NE(module, nullptr);
  auto setFactory = Export<Kavro::SetFactoryHandleFn>(module, "SetFactoryHandle");
  auto create = Export<Kavro::CreateComponentFn>(module, "CreateComponent");
  auto canUnload = Export<Kavro::KavroDllCanUnloadNowFn>(module, "KavroDllCanUnloadNow");

  setFactory(factory);
  auto* allocator = static_cast<Kavro::IHoardex*>(create(3, 0x1001));
  ASSERT_NE(allocator, nullptr);
  void* block = allocator->Alloc(0x1001, 64);
  EXPECT_EQ(allocator->Free(block), 1);
  EXPECT_EQ(allocator->Free(block), 0);
  void* kept = allocator->Alloc(0x1001, 32);
  allocator->Release(1);
  EXPECT_EQ(canUnload(), 1);
  EXPECT_TRUE(FreeLibrary(module));
  // The log file belongs to the factory module: unloaded, it has closed the file.
  EXPECT_TRUE(FreeLibrary(factory));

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
  delete[] static_cast<unsigned char*>(kept);
  RemoveFile(logFile);
  RemoveDirectoryA(logFolder.c_str());
  RemoveFile(kavroIni);
}

}  // namespace
}  // namespace kavro_test

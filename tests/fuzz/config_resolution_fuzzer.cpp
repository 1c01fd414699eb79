// The whole configuration resolution over random ini files and redirection graphs in
// a scratch directory: ResolveConfigFile, then ResolveFactoryModulePath on what it
// gives. Every resolution ends, stays within the caller's buffer and leaves a
// terminated text shorter than its size there. Where the graph is made of plain
// redirections only, the configuration file in use must be the model's: the chain of
// absolute redirections ends at a file without one, after a relative one, at the file
// whose redirection names a file already read (compared exactly, as POSIX file names
// are), or at the 64th file.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "context/module_context.h"
#include "factory/config_file.h"
#include "factory/factory_locator.h"
#include "factory/path_routines.h"
#include "fuzz_files.h"

namespace {

using kavro_test::Require;
using kavro_test::ScratchPath;

constexpr int kFiles = 8;
constexpr size_t kMaxChain = 64;

std::string FileName(int index) { return "f" + std::to_string(index) + ".ini"; }

std::string TakeText(FuzzedDataProvider& input, size_t maxLength) {
  std::string text = input.ConsumeRandomLengthString(maxLength);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

// One file of the graph as written, and what the model knows of its redirection.
struct File {
  bool present = false;
  bool modelled = true;  // its redirection is one the model can follow
  std::string redirect;  // the "Path" value, when modelled
};

// The "Path" value of file `index`: none, blanks, another file of the graph by its
// absolute path (perhaps in other case), a name relative to the file, or random text.
std::string TakeRedirect(FuzzedDataProvider& input, File& file, bool& hasSection) {
  hasSection = true;
  const int target = input.ConsumeIntegralInRange<int>(0, kFiles - 1);
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: hasSection = false; return std::string();
    case 1: return " \t ";
    case 2:
    case 3: return ScratchPath(FileName(target));
    case 4: return ScratchPath(Upper(FileName(target)));
    case 5: return FileName(target);
    case 6: file.modelled = false; return ScratchPath(TakeText(input, 300));
    default: file.modelled = false; return TakeText(input, 300);
  }
}

std::string TakeValue(FuzzedDataProvider& input, const std::vector<std::string>& choices) {
  const size_t choice = input.ConsumeIntegralInRange<size_t>(0, choices.size());
  return choice < choices.size() ? choices[choice] : TakeText(input, 300);
}

File WriteGraphFile(FuzzedDataProvider& input, int index) {
  File file;
  file.present = input.ConsumeIntegralInRange<int>(0, 7) != 0;
  if (!file.present) {
    kavro_test::RemoveScratchFile(FileName(index));
    return file;
  }
  const std::string end = input.ConsumeBool() ? "\r\n" : "\n";
  bool hasRedirect = false;
  file.redirect = TakeRedirect(input, file, hasRedirect);
  std::string text;
  if (hasRedirect) text += "[Redirect]" + end + "Path=" + file.redirect + end;
  const std::string longName(input.ConsumeIntegralInRange<size_t>(250, 1100), 'q');
  text += "[361]" + end + "DLL=" +
          TakeValue(input, {"Quorvel.dll", "C:\\lib\\Quorvel.dll", "bin\\Quorvel.dll",
                            "  " + longName + " \t", "C:\\" + longName}) +
          end;
  text += "NotUseDefaultDllPath=" + TakeValue(input, {"1", "0", " 1x ", "1234567890"}) + end;
  text += "[DefaultValue]" + end +
          "DllPath=" + TakeValue(input, {"", "lib", "D:\\Shared\\", "\\\\server\\share", longName});
  if (input.ConsumeBool()) text += end;
  // Random lines after the entries: a later [Redirect] section is never read, but
  // without one of its own the file may get one from them, or from a random value
  // (any of CR and LF ends a line): the file then holds a '[' beyond its two sections.
  text += TakeText(input, 400);
  if (!hasRedirect && std::count(text.begin(), text.end(), '[') > 2) file.modelled = false;
  kavro_test::WriteScratchFile(FileName(index), text);
  return file;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

bool ExistsOnDisk(const std::string& path) {
  std::string native = path;
  if (native.size() >= 2 && (native[0] == 'Z' || native[0] == 'z') && native[1] == ':') {
    native.erase(0, 2);
  }
  std::replace(native.begin(), native.end(), '\\', '/');
  struct stat status;
  return stat(native.empty() ? "/" : native.c_str(), &status) == 0;
}

// The configuration file in use from `start`, or nothing where the model cannot tell.
std::optional<std::string> ModelFollow(const std::string& start, const std::vector<File>& files) {
  std::vector<std::string> chain;
  std::string current = start;
  for (;;) {
    const File* file = nullptr;
    for (int i = 0; i < kFiles; ++i) {
      if (files[i].present && current == ScratchPath(FileName(i))) file = &files[i];
    }
    if (file == nullptr) {
      if (ExistsOnDisk(current)) return std::nullopt;
      return current;  // a missing file holds no redirection
    }
    if (!file->modelled) return std::nullopt;
    const std::string& value = file->redirect;
    if (IsBlank(value)) return current;
    if (Kavro::IsRelativePath(value.c_str())) {
      return kavro_test::ScratchDirectory() + "\\" + value;
    }
    chain.push_back(current);
    const bool visited = std::find(chain.begin(), chain.end(), value) != chain.end();
    if (visited || chain.size() >= kMaxChain) return current;
    current = value;
  }
}

std::vector<char> Buffer(int32_t size) {
  return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 1, '\0');
}

void CheckOutput(const std::vector<char>& out, int32_t size) {
  Require(std::memchr(out.data(), '\0', out.size()) != nullptr,
          "the output is not terminated within its buffer");
  if (size > 0) {
    Require(std::strlen(out.data()) < static_cast<size_t>(size), "the output fills its size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<File> files;
  for (int i = 0; i < kFiles; ++i) files.push_back(WriteGraphFile(input, i));

  std::string registryPath;
  std::optional<std::string> start;
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: start = std::string(Kavro::GetExecutableDirectory()) + "\\Kavro.ini"; break;
    case 1:
      registryPath = ScratchPath(FileName(input.ConsumeIntegralInRange<int>(0, kFiles - 1)));
      start = registryPath;
      break;
    default: registryPath = TakeText(input, 300); break;
  }
  const int32_t outSize =
      input.ConsumeBool() ? Kavro::kPathSize : input.ConsumeIntegralInRange<int32_t>(-1, 300);

  std::vector<char> configFile = Buffer(outSize);
  Kavro::ResolveConfigFile(registryPath.c_str(), configFile.data(), outSize);
  CheckOutput(configFile, outSize);
  if (outSize == Kavro::kPathSize && start) {
    const std::optional<std::string> expected = ModelFollow(*start, files);
    if (expected && expected->size() < static_cast<size_t>(Kavro::kPathSize)) {
      Require(configFile.data() == *expected, "the configuration file differs from the model's");
    }
  }

  const int32_t moduleSize =
      input.ConsumeBool() ? Kavro::kPathSize : input.ConsumeIntegralInRange<int32_t>(-1, 300);
  std::vector<char> modulePath = Buffer(moduleSize);
  Kavro::ResolveFactoryModulePath(configFile.data(), modulePath.data(), moduleSize);
  CheckOutput(modulePath, moduleSize);
  return 0;
}

/*
 * Loads the Hoardex module from beside the executable and lends its users one shared allocator.
 * The first Get builds the host and finds CreateComponent; after that, AcquireAllocator and
 * ReleaseAllocator bracket each use, counting users under a mutex. EnableFileOutput is a separate
 * step that writes a settings file, loads the sample factory and passes both to Hoardex. Most
 * setup failures end the process through Stop, but a factory module that does not load gives an
 * empty string, so that the caller can skip its benchmark.
 */
#include "hoardex_host.h"

#include <cstdio>
#include <cstdlib>

#include "host_files.h"
#include "kavro/factory.h"

namespace kavro_bench {
namespace {

constexpr uint32_t kFactoryComponentId = 361;

[[noreturn]] void Stop(const std::string& why) {
  std::fprintf(stderr, "allocator bench: %s\n", why.c_str());
  std::exit(1);
}

// Null when the module has no such export. The step through void* avoids a warning about casting
// between function types.
template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// Initialisation of a local static is thread-safe, so benchmark threads may race to the first
// call.
HoardexHost& HoardexHost::Get() {
  static HoardexHost host;
  return host;
}

HoardexHost::HoardexHost() {
  const std::string path = kavro_host::ExecutableDirectory() + "\\" + KAVRO_HOARDEX_MODULE;
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) Stop("cannot load " + path);
  createComponent_ = Export<Kavro::CreateComponentFn>(module_, "CreateComponent");
  if (createComponent_ == nullptr) Stop("no CreateComponent in " + path);
}

// With four threads, the first call creates the allocator and the other three get the same
// pointer. Each call needs one matching ReleaseAllocator.
Kavro::IHoardex* HoardexHost::AcquireAllocator() {
  std::lock_guard<std::mutex> guard(lock_);
  if (users_ == 0) {
    allocator_ =
        static_cast<Kavro::IHoardex*>(createComponent_(Kavro::kHoardexComponentId, kBenchCreator));
    if (allocator_ == nullptr) Stop("CreateComponent(3) returned null");
  }
  ++users_;
  return allocator_;
}

void HoardexHost::ReleaseAllocator() {
  std::lock_guard<std::mutex> guard(lock_);
  if (--users_ > 0) return;
  // Only the last user gets here. LeakReport times this call with its blocks still recorded and
  // deletes them itself afterwards. Clearing the pointer and the zero count make the next acquire
  // start with a fresh allocator.
  allocator_->Release(1);
  allocator_ = nullptr;
}

std::string HoardexHost::EnableFileOutput() {
  std::lock_guard<std::mutex> guard(lock_);
  // The path is stored only at the very end, so a call that returned early with an empty string is
  // tried again in full.
  if (!logFile_.empty()) return logFile_;
  const std::string directory = kavro_host::ExecutableDirectory() + "\\bench-files";
  CreateDirectoryA(directory.c_str(), nullptr);
  const std::string settings = directory + "\\bench.ini";
  const std::string log = directory + "\\bench.log";
  DeleteFileA(log.c_str());
  DeleteFileA((directory + "\\bench.1.log").c_str());
  // The LogFile name must match the path in log, since LeakReport checks that this very file has
  // grown.
  if (!kavro_host::WriteTextFile(
          settings,
          "[Quorvel]\r\nLogFile=bench.log\r\nDebugOutput=0\r\nFileOutput=1\r\n"
          "KeepLogFiles=1\r\n")) {
    Stop("cannot write " + settings);
  }
  const std::string factoryPath = kavro_host::ExecutableDirectory() + "\\sample\\Quorvel.dll";
  const HMODULE factoryModule = LoadLibraryA(factoryPath.c_str());
  if (factoryModule == nullptr) return std::string();
  const auto create = Export<Kavro::CreateComponentFn>(factoryModule, "CreateComponent");
  auto* factory = create != nullptr
                      ? static_cast<Kavro::IKavroComponentFactory*>(create(kFactoryComponentId, 0))
                      : nullptr;
  if (factory == nullptr) Stop("no factory component in " + factoryPath);
  // The sample factory reads its settings from the file of the first registry path it
  // is asked about; Hoardex then asks about the same one.
  Kavro::IKavroComponentFactory* client =
      factory->QueryComponent(kFactoryComponentId, settings.c_str());
  if (client != nullptr && factory->IsHeldInstance(client) == 0) client->Release(0);
  Export<Kavro::SetDLLRegistryFn>(module_, "SetDLLRegistry")(settings.c_str());
  Export<Kavro::SetFactoryHandleFn>(module_, "SetFactoryHandle")(factoryModule);
  logFile_ = log;
  return logFile_;
}

// Gives 0 for a file that cannot be opened, so a log not yet created reads as empty.
uint64_t FileSize(const std::string& path) {
  // Sharing write access lets the open succeed while a logger still has the file open for writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LONG high = 0;
  const DWORD low = SetFilePointer(file, 0, &high, FILE_END);
  CloseHandle(file);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return 0;
  // Going through uint32_t keeps the signed high half from extending its sign: high 1 and low 5
  // give 4294967301.
  return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
}

}  // namespace kavro_bench

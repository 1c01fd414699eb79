// Modules: dlopen and dlsym over the module's file. A module's handle is the lowest
// address of its image, found the same way for every call, so LoadLibraryA,
// GetModuleHandleA and DllMain all see one value per module.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "error_codes.h"
#include "extensions.h"
#include "module_identity.h"
#include "native_path.h"
#include "regular_file.h"
#include "windows_services.h"

using kavro_posix::OpenRegularFile;
using kavro_posix::ToNativePath;
using kavro_posix::ToWindowsPath;

namespace {

constexpr char kDescriptorNamePrefix[] = "/proc/self/fd/";

// Descriptors through which LoadLibraryA loaded modules. The system knows a module it
// loaded through a descriptor by the descriptor's name, /proc/self/fd/N, and adds that
// name to a module it finds loaded already from the same file. The system matches names
// before files, so a name must not come back while a module carries it: its descriptor
// stays open until no loaded module carries the name, and the table says which file
// each name stands for.
class DescriptorModules {
 public:
  struct Entry {
    int descriptor = -1;
    std::string path;   // the file's own path, as the system gave it at the load
    std::string owner;  // the name of the module that carries this name; empty while loading
  };
  using Snapshot = std::map<std::string, Entry>;

  void Add(const std::string& name, int descriptor, std::string path) {
    std::lock_guard<std::mutex> guard(mutex_);
    modules_[name] = Entry{descriptor, std::move(path), std::string()};
  }

  // After the load through `name`: the module that carries it now (`owner`), or none.
  void Settle(const std::string& name, const char* owner) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto entry = modules_.find(name);
    if (entry == modules_.end()) return;
    if (owner != nullptr) {
      entry->second.owner = owner;
    } else {
      close(entry->second.descriptor);
      modules_.erase(entry);
    }
  }

  // Closes the descriptors whose module is no longer loaded. The system's module list is
  // walked under this lock; its walk never takes this lock in turn.
  void RemoveUnloaded();

  // A copy, taken before the system's module list is walked.
  Snapshot Copy() {
    std::lock_guard<std::mutex> guard(mutex_);
    return modules_;
  }

 private:
  std::mutex mutex_;
  Snapshot modules_;
};

// Never destroyed: modules look themselves up until the very end of the process. Made
// while the platform library loads, where running out of memory fails the load anyway.
DescriptorModules& descriptorModules = *new DescriptorModules;  // NOLINT(cert-err58-cpp)

bool IsDescriptorName(const char* name) {
  return std::strncmp(name, kDescriptorNamePrefix, sizeof kDescriptorNamePrefix - 1) == 0;
}

struct LoadedModule {
  uintptr_t base = 0;
  std::string systemName;  // the name the system's module list has for it
  std::string path;        // the file's path; empty for the executable
  bool isExecutable = false;
};

uintptr_t ImageBase(const dl_phdr_info* info) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr < lowest) lowest = header.p_vaddr;
  }
  if (lowest == UINTPTR_MAX) return 0;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return (info->dlpi_addr + lowest) & ~(page - 1);
}

bool HoldsAddress(const dl_phdr_info* info, uintptr_t address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + header.p_vaddr;
    if (header.p_type == PT_LOAD && address >= start && address < start + header.p_memsz) {
      return true;
    }
  }
  return false;
}

const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

std::string LinkTarget(const char* link) {
  char path[PATH_MAX];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

std::string ExecutablePath() { return LinkTarget("/proc/self/exe"); }

std::string AbsolutePath(const char* path) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr) return path;
  return resolved;
}

// The file a module-list name stands for: the table's path for a descriptor's name.
const char* FileNameOf(const char* systemName, const DescriptorModules::Snapshot& descriptors) {
  if (!IsDescriptorName(systemName)) return systemName;
  const auto entry = descriptors.find(systemName);
  return entry != descriptors.end() ? entry->second.path.c_str() : systemName;
}

// Calls match(info, isExecutable, fileName) for each loaded image, the executable
// first, until it returns true; fills `found` from that image.
template <typename Match>
bool FindModule(Match match, LoadedModule& found) {
  const DescriptorModules::Snapshot descriptors = descriptorModules.Copy();
  struct Search {
    Match* match;
    const DescriptorModules::Snapshot* descriptors;
    LoadedModule* found;
    bool first;
  } search{&match, &descriptors, &found, true};
  const int hit = dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        Search& s = *static_cast<Search*>(data);
        const bool isExecutable = s.first;
        s.first = false;
        const char* fileName = FileNameOf(info->dlpi_name, *s.descriptors);
        if (!(*s.match)(info, isExecutable, fileName)) return 0;
        s.found->base = ImageBase(info);
        s.found->isExecutable = isExecutable;
        s.found->systemName = info->dlpi_name;
        s.found->path = isExecutable                        ? std::string()
                        : IsDescriptorName(info->dlpi_name) ? std::string(fileName)
                                                            : AbsolutePath(fileName);
        return 1;
      },
      &search);
  return hit != 0;
}

bool FindModuleByHandle(HMODULE module, LoadedModule& found) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(module);
  return FindModule(
      [base](dl_phdr_info* info, bool, const char*) { return ImageBase(info) == base; }, found);
}

void DescriptorModules::RemoveUnloaded() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::map<std::string, bool> carried;
  for (const auto& entry : modules_) carried[entry.second.owner] = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& names = *static_cast<std::map<std::string, bool>*>(data);
        const auto name = names.find(info->dlpi_name);
        if (name != names.end()) name->second = true;
        return 0;
      },
      &carried);
  for (auto entry = modules_.begin(); entry != modules_.end();) {
    if (!entry->second.owner.empty() && !carried[entry->second.owner]) {
      close(entry->second.descriptor);
      entry = modules_.erase(entry);
    } else {
      ++entry;
    }
  }
}

HMODULE HandleOf(const LoadedModule& module) { return reinterpret_cast<HMODULE>(module.base); }

// A Windows call fails with a result, never with an exception: when no memory is left
// for the paths a call below builds, it fails with ERROR_NOT_ENOUGH_MEMORY.
template <typename Result>
Result NoMemory(Result result) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return result;
}

// The image that dlopen gave `handle`: the one whose load bias and name it reports.
bool FindModuleOfDlHandle(void* handle, LoadedModule& found) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
  return FindModule(
      [map](dl_phdr_info* info, bool isExecutable, const char*) {
        return !isExecutable && info->dlpi_addr == map->l_addr &&
               std::strcmp(info->dlpi_name, map->l_name) == 0;
      },
      found);
}

HMODULE ModuleOfDlHandle(void* handle) {
  if (handle == nullptr) return nullptr;
  LoadedModule module;
  if (!FindModuleOfDlHandle(handle, module)) {
    dlclose(handle);
    return nullptr;
  }
  return HandleOf(module);
}

bool IsSameFile(const char* systemName, const struct stat& file) {
  struct stat status {};
  return *systemName != '\0' && stat(systemName, &status) == 0 && status.st_dev == file.st_dev &&
         status.st_ino == file.st_ino;
}

// Loads the file at nativePath with one look at the name: the open never waits (a FIFO
// or device put there after the check before it is refused on the descriptor), and the
// regular file it opened is the one loaded. A module loaded already from that file is
// referenced by the name the system knows it by, so that it keeps its one handle and
// takes no other name; any other is loaded through the descriptor's name.
HMODULE OpenModule(const std::string& nativePath) {
  const int descriptor = OpenRegularFile(nativePath, O_RDONLY, 0);
  if (descriptor < 0) return nullptr;
  struct stat file {};
  if (fstat(descriptor, &file) != 0) {
    close(descriptor);
    return nullptr;
  }
  LoadedModule loaded;
  std::string name;
  try {
    if (FindModule(
            [&file](dl_phdr_info* info, bool isExecutable, const char*) {
              return !isExecutable && IsSameFile(info->dlpi_name, file);
            },
            loaded) &&
        dlopen(loaded.systemName.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
      close(descriptor);
      return HandleOf(loaded);
    }
    name = kDescriptorNamePrefix + std::to_string(descriptor);
    std::string path = LinkTarget(name.c_str());
    if (path.empty()) path = AbsolutePath(nativePath.c_str());
    descriptorModules.Add(name, descriptor, std::move(path));
  } catch (const std::bad_alloc&) {
    close(descriptor);
    throw;
  }
  const HMODULE module = ModuleOfDlHandle(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
  // Found loaded meanwhile by another name, the module carries this one too.
  LoadedModule carrier;
  descriptorModules.Settle(name, module != nullptr && FindModuleByHandle(module, carrier)
                                     ? carrier.systemName.c_str()
                                     : nullptr);
  return module;
}

// A bare name is left to the system's search.
HMODULE OpenSearchedModule(const char* name) {
  return ModuleOfDlHandle(dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

// A reference to the dlopen handle of a loaded module, dropped by the caller. It is
// found by the name the system has for it, so no file is opened.
void* ReferenceModule(const LoadedModule& module) {
  if (module.isExecutable) return dlopen(nullptr, RTLD_NOW);
  return dlopen(module.systemName.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace

extern "C" HMODULE KavroModuleOfAddress(const void* address) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  LoadedModule module;
  if (!FindModule(
          [value](dl_phdr_info* info, bool, const char*) { return HoldsAddress(info, value); },
          module)) {
    return nullptr;
  }
  return HandleOf(module);
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR name) try {
  LoadedModule module;
  if (name == nullptr) {
    FindModule([](dl_phdr_info*, bool isExecutable, const char*) { return isExecutable; }, module);
    return HandleOf(module);
  }
  const char* wanted = BaseName(name);
  const std::string executableName = BaseName(ExecutablePath().c_str());
  const bool found = FindModule(
      [wanted, &executableName](dl_phdr_info*, bool isExecutable, const char* fileName) {
        const char* baseName = isExecutable ? executableName.c_str() : BaseName(fileName);
        return *baseName != '\0' && strcasecmp(baseName, wanted) == 0;
      },
      module);
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return HandleOf(module);
} catch (const std::bad_alloc&) {
  return NoMemory<HMODULE>(nullptr);
}

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR path) try {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = nullptr;
  if (std::strpbrk(path, "\\/") == nullptr) {
    // A bare name: a module of that name already loaded, else the file beside the
    // executable, else the system's own search.
    LoadedModule loaded;
    if (GetModuleHandleA(path) != nullptr && FindModuleByHandle(GetModuleHandleA(path), loaded) &&
        !loaded.isExecutable) {
      module = ReferenceModule(loaded) != nullptr ? HandleOf(loaded) : nullptr;
    } else {
      const std::string executable = ExecutablePath();
      const std::string beside = executable.substr(0, executable.rfind('/') + 1) + path;
      module = access(beside.c_str(), F_OK) == 0 ? OpenModule(beside) : OpenSearchedModule(path);
    }
  } else {
    std::string nativePath;
    if (ToNativePath(path, nativePath)) module = OpenModule(nativePath);
  }
  SetLastError(module != nullptr ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND);
  return module;
} catch (const std::bad_alloc&) {
  return NoMemory<HMODULE>(nullptr);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) try {
  LoadedModule loaded;
  if (!FindModuleByHandle(module, loaded) || loaded.isExecutable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  void* handle = ReferenceModule(loaded);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dlclose(handle);  // the reference just taken
  dlclose(handle);  // the one being freed
  descriptorModules.RemoveUnloaded();
  return TRUE;
} catch (const std::bad_alloc&) {
  return NoMemory<BOOL>(FALSE);
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) try {
  LoadedModule loaded;
  if (name == nullptr || !FindModuleByHandle(module, loaded)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* handle = ReferenceModule(loaded);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  // dlsym also searches the module's dependencies; as on Windows, only what the module
  // itself exports counts.
  if (symbol == nullptr || KavroModuleOfAddress(symbol) != module) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
} catch (const std::bad_alloc&) {
  return NoMemory<FARPROC>(nullptr);
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) try {
  LoadedModule loaded;
  std::string path;
  if (module == nullptr) {
    path = ExecutablePath();
  } else if (FindModuleByHandle(module, loaded)) {
    path = loaded.isExecutable ? ExecutablePath() : loaded.path;
  }
  if (path.empty() || buffer == nullptr || size == 0) {
    SetLastError(path.empty() ? ERROR_INVALID_HANDLE : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.find('\\') != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::string windowsPath = ToWindowsPath(path);
  if (windowsPath.size() >= size) {
    std::memcpy(buffer, windowsPath.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, windowsPath.c_str(), windowsPath.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(windowsPath.size());
} catch (const std::bad_alloc&) {
  return NoMemory<DWORD>(0);
}

namespace {

// The GNU build-id note among the image's notes: its descriptor bytes, cut to fit.
void ReadBuildId(const dl_phdr_info* info, KavroModuleIdentity* out) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
    const unsigned char* const end = note + header.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
      const unsigned char* name = note + sizeof(ElfW(Nhdr));
      const unsigned char* descriptor = name + ((entry->n_namesz + 3) & ~3u);
      if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0 && descriptor + entry->n_descsz <= end) {
        const size_t size = entry->n_descsz < sizeof out->id ? entry->n_descsz : sizeof out->id;
        std::memcpy(out->id, descriptor, size);
        out->idSize = size;
        out->idKind = kKavroModuleIdBuildId;
        return;
      }
      note = descriptor + ((entry->n_descsz + 3) & ~3u);
    }
  }
}

}  // namespace

extern "C" BOOL KavroDescribeModuleAt(const void* address, KavroModuleIdentity* out) try {
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  struct Search {
    uintptr_t address;
    KavroModuleIdentity* out;
    bool first;
    bool isExecutable;
    std::string path;
  } search{value, out, true, false, std::string()};
  const int hit = dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        Search& s = *static_cast<Search*>(data);
        const bool isExecutable = s.first;
        s.first = false;
        if (!HoldsAddress(info, s.address)) return 0;
        std::memset(s.out, 0, sizeof *s.out);
        s.out->base = ImageBase(info);
        uintptr_t end = s.out->base;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          const uintptr_t segmentEnd = info->dlpi_addr + header.p_vaddr + header.p_memsz;
          if (header.p_type == PT_LOAD && segmentEnd > end) end = segmentEnd;
        }
        s.out->size = end - s.out->base;
        s.out->linkBase = s.out->base - info->dlpi_addr;
        ReadBuildId(info, s.out);
        s.isExecutable = isExecutable;
        s.path = isExecutable ? std::string() : AbsolutePath(info->dlpi_name);
        return 1;
      },
      &search);
  if (hit == 0) return FALSE;
  const std::string windowsPath =
      ToWindowsPath(search.isExecutable ? ExecutablePath() : search.path);
  const size_t length =
      windowsPath.size() < sizeof out->path ? windowsPath.size() : sizeof out->path - 1;
  std::memcpy(out->path, windowsPath.data(), length);
  out->path[length] = '\0';
  return TRUE;
} catch (const std::bad_alloc&) {
  return NoMemory<BOOL>(FALSE);
}

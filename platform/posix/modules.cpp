// Modules: dlopen and dlsym over the module's file. A module's handle is the lowest
// address of its image, found the same way for every call, so LoadLibraryA,
// GetModuleHandleA and DllMain all see one value per module.
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "error_codes.h"
#include "extensions.h"
#include "module_identity.h"
#include "native_path.h"
#include "regular_file.h"
#include "windows_services.h"

using kavro_posix::IsRegularFile;
using kavro_posix::ToNativePath;
using kavro_posix::ToWindowsPath;

namespace {

struct LoadedModule {
  uintptr_t base = 0;
  std::string path;  // the system's path; empty for the executable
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

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

std::string AbsolutePath(const char* path) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr) return path;
  return resolved;
}

// Calls match(info) for each loaded image, the executable first, until it returns
// true; fills `found` from that image.
template <typename Match>
bool FindModule(Match match, LoadedModule& found) {
  struct Search {
    Match* match;
    LoadedModule* found;
    bool first;
  } search{&match, &found, true};
  const int hit = dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        Search& s = *static_cast<Search*>(data);
        const bool isExecutable = s.first;
        s.first = false;
        if (!(*s.match)(info, isExecutable)) return 0;
        s.found->base = ImageBase(info);
        s.found->isExecutable = isExecutable;
        s.found->path = isExecutable ? std::string() : AbsolutePath(info->dlpi_name);
        return 1;
      },
      &search);
  return hit != 0;
}

bool FindModuleByHandle(HMODULE module, LoadedModule& found) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(module);
  return FindModule([base](dl_phdr_info* info, bool) { return ImageBase(info) == base; }, found);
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
      [map](dl_phdr_info* info, bool isExecutable) {
        return !isExecutable && info->dlpi_addr == map->l_addr &&
               std::strcmp(info->dlpi_name, map->l_name) == 0;
      },
      found);
}

HMODULE OpenModule(const std::string& nativePath) {
  // dlopen would wait on a FIFO and read a device: a module is a regular file. A bare
  // name is left to the system's search.
  if (nativePath.find('/') != std::string::npos && !IsRegularFile(nativePath)) return nullptr;
  void* handle = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  LoadedModule module;
  if (!FindModuleOfDlHandle(handle, module)) {
    dlclose(handle);
    return nullptr;
  }
  return HandleOf(module);
}

// A reference to the dlopen handle of a loaded module, dropped by the caller.
void* ReferenceModule(const LoadedModule& module) {
  if (module.isExecutable) return dlopen(nullptr, RTLD_NOW);
  return dlopen(module.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace

extern "C" HMODULE KavroModuleOfAddress(const void* address) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  LoadedModule module;
  if (!FindModule([value](dl_phdr_info* info, bool) { return HoldsAddress(info, value); },
                  module)) {
    return nullptr;
  }
  return HandleOf(module);
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR name) try {
  LoadedModule module;
  if (name == nullptr) {
    FindModule([](dl_phdr_info*, bool isExecutable) { return isExecutable; }, module);
    return HandleOf(module);
  }
  const char* wanted = BaseName(name);
  const std::string executableName = BaseName(ExecutablePath().c_str());
  const bool found = FindModule(
      [wanted, &executableName](dl_phdr_info* info, bool isExecutable) {
        const char* fileName = isExecutable ? executableName.c_str() : BaseName(info->dlpi_name);
        return *fileName != '\0' && strcasecmp(fileName, wanted) == 0;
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
      module = OpenModule(loaded.path);
    } else {
      const std::string executable = ExecutablePath();
      const std::string beside = executable.substr(0, executable.rfind('/') + 1) + path;
      module = access(beside.c_str(), F_OK) == 0 ? OpenModule(beside) : OpenModule(path);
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

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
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
  return TRUE;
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

/*
 * Replaces the global allocation operators and interposes two file calls, deciding for each call
 * whether a watched module made it and whether it must fail. Arm turns the loaded images into
 * address ranges, resets the counters and switches counting on. Each replaced function passes down
 * its own return address; a stack walk from there finds the code responsible, and a call from a
 * watched image takes the next number. The call whose number was chosen gets the fault, and other
 * calls go on to the real allocator or file function.
 */
#include "fault_injection.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kavro/export.h"

namespace kavro_test {
namespace {

// Half-open: start belongs to the image, end is the first address past it.
struct Range {
  uintptr_t start;
  uintptr_t end;
};

constexpr int kMaxRanges = 64;
constexpr int kMaxFrames = 24;
constexpr int kMaxKinds = 256;

// Filled by Arm while nothing is counted; read by the interposers.
Range watched[kMaxRanges];
int watchedCount = 0;
Range runtime[kMaxRanges];
int runtimeCount = 0;
Range executable{0, 0};

std::atomic<bool> armed{false};
std::atomic<int64_t> allocationsSeen{0};
std::atomic<int64_t> fileOperationsSeen{0};
int64_t failAllocation = 0;
int64_t failFileOperation = 0;
WriteFault writeFault = WriteFault::kFails;
// The extra byte stays zero after Arm clears the array, so the text is terminated even with 256
// kinds stored.
char kinds[kMaxKinds + 1];

// Stops recursion: an allocation made during the stack walk would otherwise start another walk.
thread_local bool inside = false;  // an interposer is at work on this thread

// Spans the lowest to the highest loadable segment, gaps included. It starts inverted, so an image
// without such segments keeps end 0 and holds no address.
Range ImageRange(const dl_phdr_info* info) {
  Range range{UINTPTR_MAX, 0};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + header.p_vaddr;
    if (start < range.start) range.start = start;
    if (start + header.p_memsz > range.end) range.end = start + header.p_memsz;
  }
  return range;
}

bool IsRuntime(const char* name) {
  for (const char* part : {"libstdc++", "libc.so", "libgcc_s", "libm.so", "ld-linux", "libasan",
                           "libubsan", "libtsan", "linux-vdso"}) {
    if (std::strstr(name, part) != nullptr) return true;
  }
  return false;
}

struct Images {
  const HMODULE* modules;
  size_t count;
};

int NoteImage(dl_phdr_info* info, size_t, void* data) {
  const Images& images = *static_cast<const Images*>(data);
  const Range range = ImageRange(info);
  // An end of 0 means that no image has been seen yet, which is why Arm must reset this range
  // before each walk.
  if (executable.end == 0) {
    executable = range;  // the first image is the executable
    return 0;
  }
  for (size_t i = 0; i < images.count; ++i) {
    // A handle is matched as an address, so it has to point inside its module's image.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(images.modules[i]);
    if (handle >= range.start && handle < range.end && watchedCount < kMaxRanges) {
      watched[watchedCount++] = range;
      return 0;
    }
  }
  // Reached only by images not recorded as watched, so a watched module is not also skipped as a
  // runtime.
  if (IsRuntime(info->dlpi_name) && runtimeCount < kMaxRanges) runtime[runtimeCount++] = range;
  return 0;
}

bool Holds(const Range* ranges, int count, uintptr_t address) {
  for (int i = 0; i < count; ++i) {
    if (address >= ranges[i].start && address < ranges[i].end) return true;
  }
  return false;
}

// True when the innermost caller outside the runtimes and the executable, from `caller`
// (the return address of the interposed function) outwards, lies in a watched image:
// the executable's own code is the host's, and its copies of library templates may
// serve a module's calls. A caller in OutputDebugStringA is the host's listener at work.
bool CalledFromWatched(void* caller) {
  void* frames[kMaxFrames];
  const int depth = backtrace(frames, kMaxFrames);
  // The frames before the caller belong to the interposer and the walk itself. If the caller is
  // not among the captured frames, it takes the first slot and the whole array is searched.
  int first = 0;
  while (first < depth && frames[first] != caller) ++first;
  if (first == depth) {
    frames[0] = caller;
    first = 0;
  }
  for (int i = first; i < depth; ++i) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
    // When a module's std::string grows through libstdc++, the runtime frame is skipped and the
    // module's frame decides, so the allocation counts as the module's.
    if (Holds(runtime, runtimeCount, address) || Holds(&executable, 1, address)) continue;
    if (!Holds(watched, watchedCount, address)) return false;
    Dl_info symbol;
    // An address without a symbol name still counts as watched; only a positive match with the
    // listener's entry point excludes it.
    return dladdr(frames[i], &symbol) == 0 || symbol.dli_sname == nullptr ||
           std::strcmp(symbol.dli_sname, "OutputDebugStringA") != 0;
  }
  return false;
}

// Counts the operation when it is the watched images'; true when it is the one to fail.
bool FaultHere(std::atomic<int64_t>& seen, int64_t failAt, char kind, void* caller) {
  if (!armed.load() || inside) return false;
  inside = true;
  const bool counted = CalledFromWatched(caller);
  inside = false;
  if (!counted) return false;
  // fetch_add returns the old count, so numbers start at 1 and a failAt of 0 matches nothing. With
  // failAt 3, the third counted call fails and the fourth succeeds.
  const int64_t number = seen.fetch_add(1) + 1;
  if (kind != 0 && number <= kMaxKinds) kinds[number - 1] = kind;
  return number == failAt;
}

void* Allocate(std::size_t size, void* caller) {
  if (FaultHere(allocationsSeen, failAllocation, 0, caller)) return nullptr;
  // malloc(0) may return null, which OrThrow would take for a failure, so at least one byte is
  // requested.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, void* caller) {
  if (FaultHere(allocationsSeen, failAllocation, 0, caller)) return nullptr;
  void* block = nullptr;
  // posix_memalign rejects alignments below the size of a pointer; with 8-byte pointers, a
  // requested 4 becomes 8.
  const size_t boundary = std::max(static_cast<size_t>(alignment), sizeof(void*));
  return posix_memalign(&block, boundary, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void* OrThrow(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

template <typename Function>
Function Real(const char* name) {
  // RTLD_NEXT searches after the executable; a default lookup could find the interposer itself and
  // recurse without end.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void Arm(std::initializer_list<HMODULE> modules, int64_t failAllocationAt,
         int64_t failFileOperationAt, WriteFault fault) {
  // Counting stays off while the tables and counters are rebuilt, and goes on only as the last
  // step.
  armed.store(false);
  watchedCount = 0;
  runtimeCount = 0;
  executable = {0, 0};
  Images images{modules.begin(), modules.size()};
  dl_iterate_phdr(NoteImage, &images);
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside an allocation
  allocationsSeen.store(0);
  fileOperationsSeen.store(0);
  failAllocation = failAllocationAt;
  failFileOperation = failFileOperationAt;
  writeFault = fault;
  std::memset(kinds, 0, sizeof kinds);
  armed.store(true);
}

void Disarm() { armed.store(false); }
// Keeps the image ranges from the last Arm, so a module loaded since then is not watched.
void Rearm() { armed.store(true); }

int64_t AllocationsSeen() { return allocationsSeen.load(); }
int64_t FileOperationsSeen() { return fileOperationsSeen.load(); }
// Points at the live buffer, which the next Arm clears; copy the text to keep it longer.
const char* FileOperationKinds() { return kinds; }

}  // namespace kavro_test

using kavro_test::Allocate;
using kavro_test::AllocateAligned;
using kavro_test::OrThrow;

// Every replaceable form: plain and array, throwing and nothrow, plain and over-aligned.
void* operator new(std::size_t size) {
  // The return address must be taken in the operator itself; inside Allocate it would point back
  // into this executable instead of at the code that asked for memory.
  return OrThrow(Allocate(size, __builtin_return_address(0)));
}
void* operator new[](std::size_t size) {
  return OrThrow(Allocate(size, __builtin_return_address(0)));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment, __builtin_return_address(0)));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment, __builtin_return_address(0)));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment, __builtin_return_address(0));
}
// One free serves every form, because both malloc and posix_memalign blocks are released with it.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

extern "C" KAVRO_EXPORT DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG high,
                                                    DWORD method) {
  // Looked up once, on the first call, and reused afterwards.
  static const auto real = kavro_test::Real<decltype(&SetFilePointer)>("SetFilePointer");
  if (kavro_test::FaultHere(kavro_test::fileOperationsSeen, kavro_test::failFileOperation, 's',
                            __builtin_return_address(0))) {
    SetLastError(ERROR_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  return real(file, distance, high, method);
}

extern "C" KAVRO_EXPORT BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite,
                                              LPDWORD written, LPVOID overlapped) {
  static const auto real = kavro_test::Real<decltype(&WriteFile)>("WriteFile");
  if (kavro_test::FaultHere(kavro_test::fileOperationsSeen, kavro_test::failFileOperation, 'w',
                            __builtin_return_address(0))) {
    if (kavro_test::writeFault == kavro_test::WriteFault::kShort) {
      // The result is the real call's own, so a short write can report success: of 9 bytes asked
      // for, 4 are passed on and the written count is the only sign.
      return real(file, buffer, toWrite / 2, written, overlapped);
    }
    if (written != nullptr) *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return real(file, buffer, toWrite, written, overlapped);
}

// A host built for the Microsoft C++ ABI (clang for i686-pc-windows-msvc, linked by
// lld-link against Hoardex.lib, with no C or C++ runtime), calling every export and
// every slot of IHoardex and IHoardexDiagnostics through the public headers, as a host built with
// Microsoft's compiler would. After each call the stack pointer must be where it was before: a
// callee that removed arguments the caller also removes, or left some that the caller
// expected it to remove, moves it. Two calls that break the convention on purpose show
// that the check sees both faults. Prints one line per call and exits with the number
// of failures.
#include <stdint.h>
#include <windows.h>

#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "kavro/hoardex_diagnostics.h"

namespace {

// Kept in static storage, so that the check reads and repairs the stack pointer without
// addressing anything relative to it.
volatile uintptr_t stackBefore;
volatile uintptr_t stackAfter;
volatile uintptr_t result;
int failures;

void Write(const char* text) {
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

void WriteNumber(intptr_t value) {
  char digits[16];
  char* end = digits + sizeof digits - 1;
  char* start = end;
  *end = '\0';
  const bool negative = value < 0;
  uintptr_t magnitude = negative ? 0 - static_cast<uintptr_t>(value) : value;
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--start = '-';
  Write(start);
}

// One line: the call, what it returned, the stack pointer's move, and whether both are
// what the convention and the module promise.
void Report(const char* call, bool resultExpected, bool moveExpected) {
  const intptr_t moved = static_cast<intptr_t>(stackAfter - stackBefore);
  const bool ok = resultExpected && moveExpected;
  if (!ok) ++failures;
  Write(ok ? "ok   " : "FAIL ");
  Write(call);
  Write(" = ");
  WriteNumber(static_cast<intptr_t>(result));
  Write(", stack pointer moved by ");
  WriteNumber(moved);
  Write("\n");
}

}  // namespace

// Runs `expression`, keeps its value (0 for a void call) in `result`, and records the
// stack pointer before and after; the stack pointer is then put back where the compiler
// expects it, so that a call that broke the convention cannot harm what follows.
#define KAVRO_CALL(expression)                                        \
  do {                                                                \
    result = 0;                                                       \
    __asm__ volatile("movl %%esp, %0" : "=m"(stackBefore)::"memory"); \
    expression;                                                       \
    __asm__ volatile("movl %%esp, %0\n\tmovl %1, %%esp"               \
                     : "=m"(stackAfter)                               \
                     : "m"(stackBefore)                               \
                     : "memory");                                     \
  } while (0)

#define KAVRO_CHECK(expression, expected)                       \
  do {                                                          \
    KAVRO_CALL(result = (uintptr_t)(expression));               \
    Report(#expression, (expected), stackAfter == stackBefore); \
  } while (0)

#define KAVRO_CHECK_VOID(expression)                      \
  do {                                                    \
    KAVRO_CALL(expression);                               \
    Report(#expression, true, stackAfter == stackBefore); \
  } while (0)

namespace {

// The faults the check must see: a callee that removes its arguments, called as one
// that leaves them (cdecl caller, stdcall callee); and a slot that leaves them, called
// as one that removes them (thiscall caller, cdecl callee).
int __stdcall RemovesItsArguments(int first, int second) { return first + second; }
// Without `this` in ECX, the cdecl callee sees the first argument where `this` would be.
uint32_t __cdecl LeavesItsArguments(uint32_t first, uint32_t) { return first; }

void CheckThatTheCheckSeesBrokenConventions() {
  using CdeclFn = int(__cdecl*)(int, int);
  CdeclFn volatile asCdecl = reinterpret_cast<CdeclFn>(&RemovesItsArguments);
  KAVRO_CALL(result = asCdecl(1, 2));
  Report("stdcall callee called as cdecl: moves by +8", result == 3, stackAfter - stackBefore == 8);

  struct FakeAllocator {
    void* const* slots;
  };
  static void* slots[10];
  slots[8] = reinterpret_cast<void*>(&LeavesItsArguments);
  static FakeAllocator fake = {slots};
  Kavro::IHoardex* volatile asAllocator = reinterpret_cast<Kavro::IHoardex*>(&fake);
  KAVRO_CALL(result = (uintptr_t)asAllocator->Alloc(1, 2));
  Report("cdecl slot called as thiscall: moves by -8", result == 1, stackBefore - stackAfter == 8);
}

void CheckEveryExportAndSlot() {
  KAVRO_CHECK(KavroSetDllSafe(1), result == 1);
  KAVRO_CHECK(SetDLLRegistry(""), result == 0);
  KAVRO_CHECK(SetFactoryHandle(nullptr), result == 0);
  uint32_t ids[4] = {};
  KAVRO_CHECK(GetComponentIDs(ids, 4), result == 1 && ids[0] == Kavro::kHoardexComponentId);
  KAVRO_CHECK(CreateComponent(Kavro::kHoardexComponentId, 0x1001), result != 0);
  Kavro::IHoardex* const allocator = reinterpret_cast<Kavro::IHoardex*>(result);
  KAVRO_CHECK(KavroDllCanUnloadNow(), result == 0);

  KAVRO_CHECK(allocator->GetComponentID(), result == Kavro::kHoardexComponentId);
  KAVRO_CHECK(allocator->GetClassConstant(), result == 1);
  KAVRO_CHECK_VOID(allocator->Release(0));
  KAVRO_CHECK(allocator->GetAutoFree(), result == 0);
  KAVRO_CHECK_VOID(allocator->SetAutoFree(7));
  KAVRO_CHECK(allocator->GetAutoFree(), result == 7);
  KAVRO_CHECK_VOID(allocator->SetAutoFree(0));
  KAVRO_CHECK_VOID(allocator->Reserved5());
  KAVRO_CHECK_VOID(allocator->Reserved6());
  KAVRO_CHECK_VOID(allocator->Reserved7());
  KAVRO_CHECK(GetHoardexDiagnostics(), result != 0);
  Kavro::IHoardexDiagnostics* const diagnostics =
      reinterpret_cast<Kavro::IHoardexDiagnostics*>(result);
  KAVRO_CHECK(diagnostics->Checkpoint(), result != 0);
  const uint32_t mark = static_cast<uint32_t>(result);
  KAVRO_CHECK(allocator->Alloc(0x1001, 64), result != 0);
  void* const block = reinterpret_cast<void*>(result);
  KAVRO_CHECK(diagnostics->ReportSince(mark), result == 1);
  Kavro::HoardexCreatorStatistics statistics;
  KAVRO_CHECK(diagnostics->GetCreatorStatistics(0x1001, &statistics),
              result == 1 && statistics.blocks == 1 && statistics.bytes == 64);
  KAVRO_CHECK(diagnostics->ReportStatistics(), result == 1);
  KAVRO_CHECK(diagnostics->CheckHeap(), result == 0);
  KAVRO_CHECK(allocator->Alloc(0x1002, 0), result == 0);
  KAVRO_CHECK(allocator->Free(static_cast<char*>(block) + 1), result == 0);
  KAVRO_CHECK(allocator->Free(block), result == 1);
  KAVRO_CHECK_VOID(KavroDllFreeMap());
  KAVRO_CHECK(KavroDllCanUnloadNow(), result == 0);
  KAVRO_CHECK_VOID(allocator->Release(1));
  KAVRO_CHECK(KavroDllCanUnloadNow(), result == 1);
}

}  // namespace

extern "C" void __cdecl HostEntry() {
  CheckThatTheCheckSeesBrokenConventions();
  CheckEveryExportAndSlot();
  Write(failures == 0 ? "all calls kept the stack pointer\n" : "calls failed\n");
  ExitProcess(static_cast<unsigned int>(failures));
}

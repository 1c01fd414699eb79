/* A host in C. It calls the exports as declared in kavro/exports.h, and the allocator's
 * slots through the component's table with KAVRO_THISCALL function pointers, in the
 * order of IComponent (Release: slot 2) and IHoardex (Alloc: 8, Free: 9). Exits with 0
 * when every call gives what the interface promises. */
#include <stdint.h>
#include <stdio.h>

#include "kavro/exports.h"
#include "kavro/version.h"

typedef void (*Slot)(void);
/* GCC applies thiscall to C function types too, as documented, but warns that there is
 * no class in sight. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif
typedef void(KAVRO_THISCALL* ReleaseSlot)(KavroComponent* self, int force);
typedef void*(KAVRO_THISCALL* AllocSlot)(KavroComponent* self, uint32_t creatorId,
                                          uint32_t size);
typedef int32_t(KAVRO_THISCALL* FreeSlot)(KavroComponent* self, void* block);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

static Slot SlotOf(KavroComponent* component, int index) {
  return (*(Slot* const*)component)[index];
}

static int failures = 0;

static void Expect(int condition, const char* what) {
  printf("%s %s\n", condition ? "ok  " : "FAIL", what);
  if (!condition) ++failures;
}

int main(void) {
  uint32_t ids[4] = {0, 0, 0, 0};
  KavroComponent* allocator;
  void* block;
  printf("Hoardex %d.%d.%d\n", HOARDEX_VERSION_MAJOR, HOARDEX_VERSION_MINOR,
         HOARDEX_VERSION_PATCH);

  Expect(GetComponentIDs(ids, 4) == 1 && ids[0] == 3, "GetComponentIDs gives component 3");
  Expect(SetFactoryHandle(NULL) == NULL, "SetFactoryHandle(NULL) gives the null handle before");
  Expect(KavroDllCanUnloadNow() == 1, "KavroDllCanUnloadNow before any component");

  allocator = CreateComponent(3, 0x1001);
  Expect(allocator != NULL, "CreateComponent(3, 0x1001)");
  if (allocator == NULL) return 1;
  Expect(CreateComponent(3, 0x2002) == allocator, "CreateComponent(3, 0x2002): the same one");
  Expect(CreateComponent(4, 0x1001) == NULL, "CreateComponent(4, ...): no such class");
  Expect(KavroDllCanUnloadNow() == 0, "KavroDllCanUnloadNow while the allocator lives");

  block = ((AllocSlot)SlotOf(allocator, 8))(allocator, 0x1001, 64);
  Expect(block != NULL, "Alloc(0x1001, 64)");
  Expect(((FreeSlot)SlotOf(allocator, 9))(allocator, block) == 1, "Free of the block: 1");
  Expect(((FreeSlot)SlotOf(allocator, 9))(allocator, block) == 0, "Free of it again: 0");

  ((ReleaseSlot)SlotOf(allocator, 2))(allocator, 1);
  Expect(KavroDllCanUnloadNow() == 1, "KavroDllCanUnloadNow after the forced release");
  KavroDllFreeMap();
  printf("%s\n", failures == 0 ? "the C host passed" : "FAILED");
  return failures == 0 ? 0 : 1;
}

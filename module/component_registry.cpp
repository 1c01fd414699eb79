/*
 * Holds the module's live components in a map ordered by address, with an atomic count beside it.
 * CreateAndRecordComponent adds records, UnregisterComponent erases them,
 * ReleaseAutoFreeComponents walks them and CloseModule has the rest printed. Both functions that
 * change the map end a change with SyncCount, so that IsRegistryEmpty can answer from the count
 * alone.
 */
#include "component_registry.h"

#include <atomic>
#include <map>
#include <new>

#include "context/debug_message.h"
#include "context/module_context.h"

namespace Kavro {
namespace {

// Compares addresses as integers, since the built-in < on pointers to unrelated objects promises
// no consistent order.
struct ByAddress {
  bool operator()(const IComponent* left, const IComponent* right) const {
    return reinterpret_cast<uintptr_t>(left) < reinterpret_cast<uintptr_t>(right);
  }
};

// Destroyed by static teardown, after DllMain's process detach has reported what it
// still holds; its records are discarded without any call on the components.
class ComponentRegistry {
 public:
  std::map<const IComponent*, ComponentRecord, ByAddress> records KAVRO_GUARDED_BY(moduleContext);
  std::atomic<uint32_t> count{0};  // mirrors records.size() for lock-free readers

  ~ComponentRegistry() { count.store(0, std::memory_order_relaxed); }
};

ComponentRegistry registry;

// Runs under the same lock hold as the change, so counts are stored in the order the map changed.
void SyncCount() KAVRO_REQUIRES(moduleContext) {
  registry.count.store(static_cast<uint32_t>(registry.records.size()), std::memory_order_relaxed);
}

const char kSeparatorLine[] =
    "Kavro[Error]:=================================================================\n";

}  // namespace

bool RecordComponent(const ComponentRecord& record) {
  try {
    // An insertion that runs out of memory throws before the map changes, so the count still
    // matches and needs no sync.
    registry.records[record.component] = record;
  } catch (const std::bad_alloc&) {
    return false;
  }
  SyncCount();
  return true;
}

bool EraseComponent(const IComponent* component) {
  const bool erased = registry.records.erase(component) != 0;
  SyncCount();
  return erased;
}

bool IsComponentRecorded(const IComponent* component) {
  return registry.records.count(component) != 0;
}

const ComponentRecord* FirstComponentRecord() {
  auto first = registry.records.begin();
  return first == registry.records.end() ? nullptr : &first->second;
}

const ComponentRecord* NextComponentRecord(const IComponent* component) {
  // The key itself need not be present: with records at 0x10 and 0x30, both 0x10 and 0x20 lead to
  // 0x30, and 0x30 gives null.
  auto next = registry.records.upper_bound(component);
  return next == registry.records.end() ? nullptr : &next->second;
}

bool IsRegistryEmpty() { return registry.count.load(std::memory_order_relaxed) == 0; }

void ReportLeakedComponents() {
  ScopedLock lock(moduleContext);
  const size_t count = registry.records.size();
  if (count == 0) return;
  OutputDebugMessage("%s", kSeparatorLine);
  OutputDebugMessage("Kavro[Error]:Found leak Kavro components. Count:%d\n",
                     static_cast<int>(count));
  for (const auto& entry : registry.records) {
    const ComponentRecord& record = entry.second;
    OutputDebugMessage("Kavro[Error]:ComponentID:0x%08x CreatorID:0x%08x Pointer:0x%s\n",
                       record.componentId, record.creatorId,
                       FormatAddress(record.component, HexCase::kLower).digits);
  }
  OutputDebugMessage("%s", kSeparatorLine);
}

}  // namespace Kavro

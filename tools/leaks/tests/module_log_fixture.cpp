/*
 * Brings up a real allocator whose reports a test can then give to the tool. StartAllocatorIn
 * writes the configuration, gives it to the factory component, hands the factory's module to the
 * allocator's module and only then creates the allocator; each step needs the one before. Leak
 * notes the blocks a test leaves allocated, and the destructor frees them. The two static helpers
 * build the text expected for this thread and for a refused address.
 */
#include "module_log_fixture.h"

#include <cinttypes>
#include <cstdio>

#include "kavro/exports.h"
#include "kavro/factory.h"
#include "support/files.h"
#include "support/framework_exports.h"

namespace kavro_test {

ModuleLogTest::ModuleLogTest()
    : factoryModule(kavro_test::JoinPath(kavro_test::ExecutableDirectory(), "sample\\Quorvel.dll")),
      hoardex(KAVRO_HOARDEX_MODULE) {}

// Blocks still recorded at the allocator's destruction stay allocated: they are the host's.
ModuleLogTest::~ModuleLogTest() {
  for (void* block : leaked_) delete[] static_cast<unsigned char*>(block);
}

void* ModuleLogTest::Leak(Kavro::IHoardex* allocator, uint32_t creatorId, uint32_t size) {
  void* block = allocator->Alloc(creatorId, size);
  EXPECT_NE(block, nullptr);
  // A failed allocation is noted too, which does no harm: delete[] of a null pointer does nothing.
  leaked_.push_back(block);
  return block;
}

Kavro::IHoardex* ModuleLogTest::StartAllocator(const std::string& settings) {
  return StartAllocatorIn(factoryModule, hoardex, settings);
}

Kavro::IHoardex* ModuleLogTest::StartAllocatorIn(const kavro_test::LoadedModule& factory,
                                                 const kavro_test::LoadedModule& module,
                                                 const std::string& settings) {
  scratch.Write("config.ini", "[Quorvel]\r\nLogFile=app.log\r\n" + settings);
  const auto create = factory.Export<Kavro::CreateComponentFn>("CreateComponent");
  auto* component = static_cast<Kavro::IKavroComponentFactory*>(create(361, 0));
  EXPECT_NE(component, nullptr);
  // EXPECT_NE only records the failure, and ASSERT_NE can't be used in a function that returns a
  // value, so the way out is written by hand.
  if (component == nullptr) return nullptr;
  component->QueryComponent(361, scratch.ModulePathOf("config.ini").c_str());
  const kavro_test::FrameworkExports exports(module);
  exports.SetFactoryHandle(factory.handle());
  auto* allocator =
      static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 0));
  EXPECT_NE(allocator, nullptr);
  return allocator;
}

// Ids are shown as signed 32-bit numbers, so one above 2147483647 comes out negative.
std::string ModuleLogTest::ThisThread(int32_t module) {
  return "process " + std::to_string(static_cast<int32_t>(GetCurrentProcessId())) + ", module " +
         std::to_string(module) + ", thread " +
         std::to_string(static_cast<int32_t>(GetCurrentThreadId()));
}

std::string ModuleLogTest::RefusedAddress(const void* address) {
  char text[32];
  // Two digits per byte: 0xABC becomes 0x00000ABC with 4-byte pointers and gets 16 digits with
  // 8-byte ones. The 0x is written out, so its x stays lower case.
  std::snprintf(text, sizeof text, "0x%0*" PRIXPTR, static_cast<int>(2 * sizeof address),
                reinterpret_cast<uintptr_t>(address));
  return text;
}

}  // namespace kavro_test

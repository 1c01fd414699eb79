// The allocator with its diagnostics settings, through the real module: the diagnostics
// interface as the named export gives it, the lines the settings add, and the blocks a
// test leaves to the allocator's end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "allocator_fixture.h"
#include "kavro/hoardex_diagnostics.h"

namespace kavro_test {

// The environment variable of the settings.
constexpr char kOptions[] = "HOARDEX_OPTIONS";
// With a setting on but stats=1 alone, a block's memory begins this far before it, plus
// its front guard as rounded (docs/diagnostics.md).
constexpr size_t kSideDataBytes = 16;

// A stack as the report writes it: its lines from "Stack:<id> Depth:<n>" on.
struct ReportedStack {
  uint32_t depth = 0;
  std::vector<std::pair<unsigned, uintptr_t>> frames;  // module, offset
};

struct ReportedModule {
  uintptr_t base = 0;
  uintptr_t size = 0;
  std::string identity;
  std::string path;
};

// The stacks and modules among the lines, by ID.
struct ReportedProvenance {
  std::map<uint32_t, ReportedStack> stacks;
  std::map<unsigned, ReportedModule> modules;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // number, stack per record
};

ReportedProvenance ReadProvenance(const std::vector<std::string>& texts);

std::string ExecutablePath();

// The functions that allocate in a test's own frame are shorter than this, also
// unoptimised and instrumented.
constexpr uintptr_t kLongestFunction = 1024;

class DiagnosticsTest : public AllocatorTest {
 protected:
  explicit DiagnosticsTest(Handover handover = Handover::kHandOver) : AllocatorTest(handover) {}
  ~DiagnosticsTest() override;

  // The allocator, and its diagnostics interface as the named export returns it.
  Kavro::IHoardex* CreateWithDiagnostics();

  // An address as the diagnostics lines print it.
  static std::string Address(const void* block);
  static std::string Damaged(uint32_t creatorId, uint32_t size, const void* block, const char* side,
                             unsigned changed, const char* found);
  static std::string Written(uint32_t creatorId, uint32_t size, const void* block, unsigned changed,
                             const char* found);
  static std::string Number(unsigned number, unsigned stack = 0);
  // The captured texts without their tags and newlines.
  std::vector<std::string> BareTexts() const;
  // The leak report of `count` blocks whose lines, the records' and what follows each,
  // are `lines`.
  static std::vector<std::string> LeakReportOf(size_t count, const std::vector<std::string>& lines);

  // A block still recorded at the allocator's end, which the test gives back to the free
  // store when it ends, as a host must: from `before` bytes before it, where its memory
  // begins (0 with nothing set or stats=1 alone).
  void* Kept(void* block, size_t before = kSideDataBytes);

  Kavro::IHoardexDiagnostics* diagnostics = nullptr;

 private:
  std::vector<std::pair<void*, size_t>> leftOver_;
};

}  // namespace kavro_test

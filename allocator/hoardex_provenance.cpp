// The allocator's diagnostics settings at work: the side data of each block, the break
// at one allocation, and the lines they add to the reports.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "context/debug_message.h"
#include "hoardex.h"
#include "log/report_texts.h"

namespace Kavro {
namespace {

using ReportText::kBadOptionValueFormat;
using ReportText::kBlockProvenanceFormat;
using ReportText::kBreakFormat;
using ReportText::kFrameFormat;
using ReportText::kModuleFormat;
using ReportText::kStackFormat;
using ReportText::kStacksDroppedFormat;
using ReportText::kUnknownOptionFormat;

// An address in the module's own image: the stacks leave out the frames there.
const char ownImageMarker = 0;

// A module's identity as the report writes it.
struct IdentityText {
  // Two hex digits for each identity byte. The CodeView form fits the same room: 32 digits of GUID
  // and at most 8 of age make 40, twice its 20 bytes.
  char text[sizeof ReportText::kCodeViewIdentityPrefix + 2 * size_t{kKavroModuleIdSize} + 1];
};

// Writes one of three forms, chosen by the kind and size of the ID. A CodeView ID of any size but
// 20, or an empty build ID, falls through to the text for no identity.
IdentityText FormatIdentity(const KavroModuleIdentity& module) {
  IdentityText out{};
  char* cursor = out.text;
  const char* const end = out.text + sizeof out.text;
  // The cursor moves by the length snprintf wanted, not by what fitted, so the buffer must hold
  // the whole identity: past its end, the remaining room would turn into a huge size_t.
  const auto append = [&cursor, end](const char* format, unsigned value) {
    cursor += std::snprintf(cursor, static_cast<size_t>(end - cursor), format, value);
  };
  if (module.idKind == kKavroModuleIdCodeView && module.idSize == 20) {
    // As symbol servers key a PDB: the GUID's fields as numbers, then the age.
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint32_t age;
    // Copied out because the ID is a plain byte array with no alignment to rely on. On a
    // little-endian machine the bytes 78 56 34 12 print as 12345678.
    std::memcpy(&data1, module.id, 4);
    std::memcpy(&data2, module.id + 4, 2);
    std::memcpy(&data3, module.id + 6, 2);
    std::memcpy(&age, module.id + 16, 4);
    std::snprintf(out.text, sizeof out.text, "%s", ReportText::kCodeViewIdentityPrefix);
    cursor += std::strlen(cursor);
    append("%08X", data1);
    append("%04X", data2);
    append("%04X", data3);
    // The GUID's last eight bytes are no number: they print one by one in stored order.
    for (int i = 8; i < 16; ++i) append("%02X", module.id[i]);
    // The age has no padding, so an age of 1 adds just "1".
    append("%x", age);
  } else if (module.idKind == kKavroModuleIdBuildId && module.idSize > 0) {
    std::snprintf(out.text, sizeof out.text, "%s", ReportText::kBuildIdIdentityPrefix);
    cursor += std::strlen(cursor);
    for (size_t i = 0; i < module.idSize; ++i) append("%02x", module.id[i]);
  } else {
    std::snprintf(out.text, sizeof out.text, "%s", ReportText::kNoIdentity);
  }
  return out;
}

AddressText FormatNumber(uintptr_t value) {
  return FormatAddress(reinterpret_cast<const void*>(value), HexCase::kLower);
}

}  // namespace

class CHoardex::OptionProblemLines final : public OptionProblems {
 public:
  explicit OptionProblemLines(CHoardex& allocator) : allocator_(allocator) {}

  void Report(const OptionSource& source, const std::string& key,
              const std::string* value) override {
    // A null value marks a key that no option has; otherwise the key is known and its value was
    // refused.
    if (value == nullptr) {
      allocator_.ReportOptionProblem(kUnknownOptionFormat, key.c_str(), source.name.c_str());
    } else {
      allocator_.ReportOptionProblem(kBadOptionValueFormat, value->c_str(), key.c_str(),
                                     source.name.c_str());
    }
  }

 private:
  CHoardex& allocator_;
};

CHoardex::CHoardex() {
  // Problems found while reading are only collected here; ReportSettingProblems writes them later.
  const HoardexOptions options = ReadHoardexOptions(settingProblems_);
  if (!options.AnyOn()) return;
  plainSizeLimit_ = 0;
  // Built when any option is on, even one that needs no side data, so provenance_ and sideData_
  // must be tested separately.
  provenance_ = std::make_unique<Provenance>(options, &ownImageMarker);
  sideData_ = options.SideDataOn();
  guardSize_ = GuardSizeFor(options.guards, kBlockAlignment);
  if (options.quarantine != 0) quarantine_ = std::make_unique<Quarantine>(options.quarantine);
  if (options.stats) statistics_ = std::make_unique<CreatorStatistics>();
}

void CHoardex::ReportSettingProblems() {
  OptionProblemLines lines(*this);
  settingProblems_.PassOn(lines);
}

void CHoardex::ReportOptionProblem(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  OutputLog(1, fileOutputFlag.load(std::memory_order_relaxed) & 1, ReportText::kErrorLevel, format,
            arguments);
  va_end(arguments);
}

// Lays out one raw array as side data, front guard, block, back guard. With 16 bytes of side data
// and 16-byte guards, a request for 100 takes 148 bytes: the block starts at 32 and the back guard
// at 132. The caller and the record see only the block's address, so a release must step back to
// the array's start.
void* CHoardex::AllocWithSideData(uint32_t creatorId, uint32_t size) {
  if (!sideData_) return AllocCounted(creatorId, size);
  // The number is taken before the memory, so with numbers on, a failed allocation uses one up
  // too.
  BlockSideData side = provenance_->Begin(creatorId);
  side.size = size;
  const size_t overhead = kSideDataSize + 2 * guardSize_;
  unsigned char* start = nullptr;
  // On a 32-bit system a size near 4 GiB leaves no room for the side data and guards:
  // the sum wraps.
  const size_t total = size_t{size} + overhead;
  // For example, 0xFFFFFFF0 plus an overhead of 48 wraps to 0x20, which is below the size: start
  // stays null and the call ends as a failed allocation.
  if (total > size) start = new (std::nothrow) unsigned char[total];
  if (start != nullptr) {
    std::memcpy(start, &side, sizeof side);
    unsigned char* const block = start + kSideDataSize + guardSize_;
    if (guardSize_ != 0) {
      std::memset(block - guardSize_, kGuardByte, guardSize_);
      std::memset(block + size, kGuardByte, guardSize_);
    }
    if (provenance_->options().fill) std::memset(block, kNewFill, size);
    // Recorded only once the side data, guards and fill are written, since from here on a report
    // can find the block.
    if (allocations_.Record({creatorId, block, size})) {
      if (statistics_ != nullptr) statistics_->OnAlloc(creatorId, size);
      if (provenance_->IsBreak(side.number)) OnBreak(side);
      CountCheckedCall();
      return block;
    }
  }
  // Reached with null, or with memory whose record could not be made; an unrecorded block must not
  // be handed out.
  delete[] start;
  LogError("%s", ReportText::kAllocFailureText);
  return nullptr;
}

// Under a debugger it stops there and writes nothing; the allocation completes when execution
// resumes.
void CHoardex::OnBreak(const BlockSideData& side) {
  if (IsDebuggerPresent()) {
    DebugBreak();
    return;
  }
  // The sample or the creator list may have passed this allocation over; its caller is still on
  // the stack, so the capture can be made now.
  const uint32_t stack = side.stackId != kNoStack ? side.stackId : provenance_->CaptureNow();
  LogError(kBreakFormat, side.number, stack);
  std::vector<uint16_t> modules;
  ReportStack(stack, modules);
  ReportModules(modules);
}

void CHoardex::ReportRefusedFreeStack() {
  std::vector<uint16_t> modules;
  ReportStack(provenance_->CaptureNow(), modules);
  ReportModules(modules);
}

// Writes the block's line at once and only notes its stack, so that a stack shared by many blocks
// is written once, by ReportUsedStacks.
void CHoardex::ReportNumber(uint32_t number, uint32_t stackId, UsedStacks& used) {
  LogError(kBlockProvenanceFormat, number, stackId);
  if (stackId == kNoStack || used.lost) return;
  try {
    used.ids.push_back(stackId);
  } catch (const std::bad_alloc&) {
    used.lost = true;
  }
}

void CHoardex::ReportUsedStacks(UsedStacks& used) {
  std::vector<uint16_t> modules;
  if (used.lost) {
    // With the list incomplete, every stack in the table is written, so none that a block's line
    // names is missed. kNoStack both starts and ends the walk.
    for (uint32_t id = provenance_->stacks().NextId(kNoStack); id != kNoStack;
         id = provenance_->stacks().NextId(id)) {
      ReportStack(id, modules);
    }
  } else {
    std::sort(used.ids.begin(), used.ids.end());
    // unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7.
    used.ids.erase(std::unique(used.ids.begin(), used.ids.end()), used.ids.end());
    for (const uint32_t id : used.ids) ReportStack(id, modules);
  }
  ReportModules(modules);
  const uint32_t dropped = provenance_->stacks().DroppedCount();
  if (dropped != 0) LogError(kStacksDroppedFormat, dropped);
}

// Adds the modules its frames name to `modules`, which the caller passes to ReportModules after
// its last stack.
void CHoardex::ReportStack(uint32_t stackId, std::vector<uint16_t>& modules) {
  StackFrame frames[kMaxStackDepth];
  const uint32_t depth = provenance_->stacks().Copy(stackId, frames);
  if (depth == 0) return;
  LogError(kStackFormat, stackId, depth);
  for (uint32_t i = 0; i < depth; ++i) {
    LogError(kFrameFormat, i, static_cast<unsigned>(frames[i].module),
             FormatNumber(frames[i].offset).digits);
    // The frame's line is written all the same; there is just no module to list for it.
    if (frames[i].module == kNoModule) continue;
    // Without memory to note a module, it goes unnamed in this report.
    try {
      if (std::find(modules.begin(), modules.end(), frames[i].module) == modules.end()) {
        modules.push_back(frames[i].module);
      }
    } catch (const std::bad_alloc&) {
    }
  }
}

void CHoardex::ReportModules(std::vector<uint16_t>& modules) {
  std::sort(modules.begin(), modules.end());
  for (const uint16_t index : modules) {
    KavroModuleIdentity module;
    if (!provenance_->stacks().modules().Copy(index, module)) continue;
    // The formatted texts are temporaries that live until the end of this statement, long enough
    // for the call to read them.
    LogError(kModuleFormat, static_cast<unsigned>(index), FormatNumber(module.base).digits,
             FormatNumber(module.size).digits, FormatNumber(module.linkBase).digits,
             FormatIdentity(module).text, module.path);
  }
}

}  // namespace Kavro

/*
 * Numbers each allocation, captures call stacks for the chosen ones, and writes both into reports.
 * OnBegin fills the side data that OnLeakRecord later reads back from the block. While a report
 * runs, Note gathers the stack ids its lines mention, and WriteUsedStacks then writes each of
 * those stacks once. WriteStack in turn gathers the modules its frames lie in, so WriteModules has
 * to come last. A refused free skips the notes and has its stack written at once.
 */
#include "numbers_and_stacks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "context/debug_message.h"
#include "log/report_texts.h"
#include "platform.h"

namespace Kavro {
namespace {

using ReportText::kBlockProvenanceFormat;
using ReportText::kFrameFormat;
using ReportText::kModuleFormat;
using ReportText::kStackFormat;
using ReportText::kStacksDroppedFormat;

// An address in the module's own image: the stacks leave out the frames there.
const char ownImageMarker = 0;

// A module's identity as the report writes it.
struct IdentityText {
  // Two hex digits per identity byte after the prefix. A CodeView identity needs at most 40: 32
  // for the GUID and up to 8 for the age.
  char text[sizeof ReportText::kCodeViewIdentityPrefix + 2 * size_t{kKavroModuleIdSize} + 1];
};

IdentityText FormatIdentity(const KavroModuleIdentity& module) {
  IdentityText out{};
  char* cursor = out.text;
  const char* const end = out.text + sizeof out.text;
  const auto append = [&cursor, end](const char* format, unsigned value) {
    // snprintf returns the length it wanted, not what fitted, so the buffer must have room for
    // every digit or the cursor would pass its end.
    cursor += std::snprintf(cursor, static_cast<size_t>(end - cursor), format, value);
  };
  if (module.idKind == kKavroModuleIdCodeView && module.idSize == 20) {
    // As symbol servers key a PDB: the GUID's fields as numbers, then the age.
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint32_t age;
    // The first three fields are read as numbers in the machine's byte order: on a little-endian
    // one, bytes 78 56 34 12 print as 12345678. The last eight GUID bytes are printed in stored
    // order.
    std::memcpy(&data1, module.id, 4);
    std::memcpy(&data2, module.id + 4, 2);
    std::memcpy(&data3, module.id + 6, 2);
    std::memcpy(&age, module.id + 16, 4);
    std::snprintf(out.text, sizeof out.text, "%s", ReportText::kCodeViewIdentityPrefix);
    cursor += std::strlen(cursor);
    append("%08X", data1);
    append("%04X", data2);
    append("%04X", data3);
    for (int i = 8; i < 16; ++i) append("%02X", module.id[i]);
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

// The value only passes as a pointer to share the address format; it is never followed.
AddressText FormatNumber(uintptr_t value) {
  return FormatAddress(reinterpret_cast<const void*>(value), HexCase::kLower);
}

// Counts down to this thread's next sampled allocation; 0: the next one.
thread_local uint32_t sampleCountdown = 0;

}  // namespace

NumbersAndStacks::NumbersAndStacks(const HoardexOptions& options, const BlockLayout& layout,
                                   ReportLines& lines)
    : options_(options), layout_(layout), lines_(lines), stacks_(kStackTableMemoryCap) {
  KavroModuleIdentity own;
  if (KavroDescribeModuleAt(&ownImageMarker, &own)) {
    ownBase_ = own.base;
    ownSize_ = own.size;
  }
}

// The creator filter comes before the countdown, so allocations of other creators do not use up
// the sample. The countdown belongs to the thread, which needs no lock and makes each thread
// sample on its own.
bool NumbersAndStacks::WantsStack(uint32_t creatorId) const {
  if (options_.StackDepth() == 0) return false;
  const std::vector<uint32_t>& creators = options_.stackCreators;
  if (!creators.empty() &&
      std::find(creators.begin(), creators.end(), creatorId) == creators.end()) {
    return false;
  }
  if (options_.sample == 1) return true;  // every allocation: no count to keep
  if (sampleCountdown != 0) {
    --sampleCountdown;
    return false;
  }
  // With a sample of 4 the first allocation is taken and the count set to 3; the next three bring
  // it to 0, and the fifth is taken.
  sampleCountdown = options_.sample - 1;
  return true;
}

void NumbersAndStacks::OnBegin(BlockSideData& side) {
  // fetch_add returns the value before the addition, hence the 1. Relaxed order is enough for each
  // call to get a number of its own.
  side.number = nextNumber_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (WantsStack(side.creatorId)) side.stackId = Capture(options_.StackDepth());
}

// Goes past the creator filter and the sampling, and still captures at the largest depth when
// allocation stacks are off.
uint32_t NumbersAndStacks::CaptureNow() {
  return Capture(options_.StackDepth() != 0 ? options_.StackDepth() : kMaxStackDepth);
}

uint32_t NumbersAndStacks::Capture(uint32_t depth) {
  // The allocator's own frames come first; room for them besides the depth asked for.
  constexpr uint32_t kOwnFrames = 8;
  // Sized for the largest depth, so `depth` must not exceed kMaxStackDepth.
  void* frames[kMaxStackDepth + kOwnFrames];
  const uint32_t captured = RtlCaptureStackBackTrace(0, depth + kOwnFrames, frames, nullptr);
  uint32_t first = 0;
  // One unsigned comparison tests both ends: an address below the base wraps to a huge value and
  // fails. Only the leading frames are skipped; a frame of this module further up the stack stays.
  while (first < captured && reinterpret_cast<uintptr_t>(frames[first]) - ownBase_ < ownSize_) {
    ++first;
  }
  // A null return address ends the walk: nothing called from there.
  uint32_t end = first;
  while (end < captured && frames[end] != nullptr) ++end;
  // For a depth of 16, 24 frames are asked for. If 3 of them are the module's own, 21 remain and
  // 16 are kept.
  const uint32_t kept = std::min(end - first, depth);
  return stacks_.Intern(frames + first, kept);
}

void NumbersAndStacks::OnRefused(const RefusedFree& refusal) {
  // A block held back has its history written by the feature that holds it.
  if (!refusal.held) WriteStacks({CaptureNow()});
}

void NumbersAndStacks::OnLeakRecord(const AllocationRecord& record, ReportNotes& notes) {
  const BlockSideData side = layout_.SideDataOf(record.block);
  WriteNumber(side.number, side.stackId, notes);
}

void NumbersAndStacks::OnReportEnd(ReportNotes& notes) { WriteUsedStacks(notes); }

void NumbersAndStacks::WriteNumber(uint32_t number, uint32_t stackId, ReportNotes& notes) {
  lines_.Write(kBlockProvenanceFormat, number, stackId);
  Note(stackId, notes);
}

void NumbersAndStacks::WriteFoundAt(uint32_t stackId, ReportNotes& notes) {
  lines_.Write(ReportText::kFoundAtFormat, stackId);
  Note(stackId, notes);
}

// Ids may be noted twice, since WriteUsedStacks removes duplicates. Once one cannot be stored the
// list is incomplete, and stacksLost says so for the rest of the report.
void NumbersAndStacks::Note(uint32_t stackId, ReportNotes& notes) {
  if (stackId == kNoStack || notes.stacksLost) return;
  try {
    notes.stacks.push_back(stackId);
  } catch (const std::bad_alloc&) {
    notes.stacksLost = true;
  }
}

void NumbersAndStacks::WriteUsedStacks(ReportNotes& notes) {
  std::vector<uint16_t> modules;
  if (notes.stacksLost) {
    // With the list incomplete, every stack in the table is written, so that none a line refers to
    // is missing. NextId starts from kNoStack and returns it at the end.
    for (uint32_t id = stacks_.NextId(kNoStack); id != kNoStack; id = stacks_.NextId(id)) {
      WriteStack(id, modules);
    }
  } else {
    std::vector<uint32_t>& ids = notes.stacks;
    // unique drops only neighbours that are equal, so the sort must come first: 5, 2, 5 becomes 2,
    // 5.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const uint32_t id : ids) WriteStack(id, modules);
  }
  WriteModules(modules);
  const uint32_t dropped = stacks_.DroppedCount();
  if (dropped != 0) lines_.Write(kStacksDroppedFormat, dropped);
}

void NumbersAndStacks::WriteStacks(std::initializer_list<uint32_t> stackIds) {
  std::vector<uint16_t> modules;
  for (const uint32_t id : stackIds) WriteStack(id, modules);
  WriteModules(modules);
}

void NumbersAndStacks::WriteStack(uint32_t stackId, std::vector<uint16_t>& modules) {
  StackFrame frames[kMaxStackDepth];
  const uint32_t depth = stacks_.Copy(stackId, frames);
  if (depth == 0) return;
  lines_.Write(kStackFormat, stackId, depth);
  for (uint32_t i = 0; i < depth; ++i) {
    lines_.Write(kFrameFormat, i, static_cast<unsigned>(frames[i].module),
                 FormatNumber(frames[i].offset).digits);
    if (frames[i].module == kNoModule) continue;
    // Without memory to note a module, it goes unnamed in this report.
    try {
      // Keeps each index once, which WriteModules relies on, as it sorts but does not remove
      // duplicates.
      if (std::find(modules.begin(), modules.end(), frames[i].module) == modules.end()) {
        modules.push_back(frames[i].module);
      }
    } catch (const std::bad_alloc&) {
    }
  }
}

void NumbersAndStacks::WriteModules(std::vector<uint16_t>& modules) {
  std::sort(modules.begin(), modules.end());
  for (const uint16_t index : modules) {
    KavroModuleIdentity module;
    // Copy takes the identity out under the table's lock and releases it, so the line is written
    // without that lock held.
    if (!stacks_.modules().Copy(index, module)) continue;
    lines_.Write(kModuleFormat, static_cast<unsigned>(index), FormatNumber(module.base).digits,
                 FormatNumber(module.size).digits, FormatNumber(module.linkBase).digits,
                 FormatIdentity(module).text, module.path);
  }
}

}  // namespace Kavro

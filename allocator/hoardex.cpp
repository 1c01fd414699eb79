#include "hoardex.h"

#include <new>
#include <string>

#include "context/debug_message.h"
#include "critical_section.h"
#include "hoardex_options.h"
#include "log/report_texts.h"

namespace Kavro {

class CHoardex::OptionProblemLines final : public OptionProblems {
 public:
  explicit OptionProblemLines(CHoardex& allocator) : allocator_(allocator) {}

  void Report(const OptionSource& source, const std::string& key,
              const std::string* value) override {
    if (value == nullptr) {
      allocator_.ReportOptionProblem(ReportText::kUnknownOptionFormat, key.c_str(),
                                     source.name.c_str());
    } else {
      allocator_.ReportOptionProblem(ReportText::kBadOptionValueFormat, value->c_str(), key.c_str(),
                                     source.name.c_str());
    }
  }

 private:
  CHoardex& allocator_;
};

CHoardex::CHoardex() {
  diagnostics_ = Diagnostics::Create(ReadHoardexOptions(settingProblems_), tracked_, lines_);
  if (diagnostics_ != nullptr) plainSizeLimit_ = 0;
  liveView_.Attach(diagnostics_.get());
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

void CHoardex::Lines::WriteV(const char* format, va_list arguments) {
  owner_.OutputLog(owner_.debugOutputFlag.load(std::memory_order_relaxed) & 1,
                   owner_.fileOutputFlag.load(std::memory_order_relaxed) & 1,
                   ReportText::kErrorLevel, format, arguments);
}

void* CHoardex::Alloc(uint32_t creatorId, uint32_t size) {
  // One test for both unusual requests: size 0, whose size - 1 wraps around to the
  // limit, and any setting on, which makes the limit 0.
  if (size - 1 >= plainSizeLimit_) {
    if (size == 0) return nullptr;
    return diagnostics_->Alloc(creatorId, size);
  }
  unsigned char* block = new (std::nothrow) unsigned char[size];
  if (block != nullptr && tracked_.Record(creatorId, block, size)) return block;
  // Without memory for the block or for its record the request fails whole: a block
  // that could not be recorded is given back rather than handed out untracked. So does
  // a request from within a leak report that had no memory for its copy.
  delete[] block;
  LogError("%s", ReportText::kAllocFailureText);
  return nullptr;
}

int32_t CHoardex::Free(void* block) {
  if (diagnostics_ != nullptr) return diagnostics_->Free(block);
  return tracked_.Free(
      block, [block] { delete[] static_cast<unsigned char*>(block); },
      [this](const void* refused) {
        LogError(ReportText::kRefusedFreeFormat, FormatAddress(refused, HexCase::kUpper).digits);
      });
}

void CHoardex::Discard() { DeleteUnpublished(); }

void CHoardex::FinalRelease() {
  ForgetAllocatorInstance(this);
  if (diagnostics_ == nullptr) {
    tracked_.ReportLeaks(
        lines_, [](const AllocationRecord&) {}, [] {});
    return;
  }
  // The blocks held back are checked a last time and given back, then the leaks.
  diagnostics_->OnFinal();
  ReportNotes notes;
  tracked_.ReportLeaks(
      lines_,
      [this, &notes](const AllocationRecord& record) { diagnostics_->OnLeakRecord(record, notes); },
      [this, &notes] { diagnostics_->OnReportEnd(notes); });
}

}  // namespace Kavro

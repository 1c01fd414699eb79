#include "diagnostics_fixture.h"

#include <cstdio>

#include "log/report_texts.h"

namespace kavro_test {

namespace report = Kavro::ReportText;

DiagnosticsTest::~DiagnosticsTest() {
  for (const auto& [block, before] : leftOver_)
    delete[](static_cast<unsigned char*>(block) - before);
}

Kavro::IHoardex* DiagnosticsTest::CreateWithDiagnostics() {
  Kavro::IHoardex* allocator = Create();
  diagnostics = module.Export<Kavro::GetHoardexDiagnosticsFn>("GetHoardexDiagnostics")();
  return allocator;
}

std::string DiagnosticsTest::Address(const void* block) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  return text;
}

std::string DiagnosticsTest::Damaged(uint32_t creatorId, uint32_t size, const void* block,
                                     const char* side, unsigned changed, const char* found) {
  return Line(report::kDamagedGuardFormat, creatorId, size, Address(block).c_str(), side, changed,
              found);
}

std::string DiagnosticsTest::Written(uint32_t creatorId, uint32_t size, const void* block,
                                     unsigned changed, const char* found) {
  return Line(report::kWrittenAfterFreeFormat, creatorId, size, Address(block).c_str(), changed,
              found);
}

std::string DiagnosticsTest::Number(unsigned number, unsigned stack) {
  return Line(report::kBlockProvenanceFormat, number, stack);
}

std::vector<std::string> DiagnosticsTest::BareTexts() const {
  std::vector<std::string> texts;
  for (const std::string& text : capture.Texts()) texts.push_back(Bare(text));
  return texts;
}

std::vector<std::string> DiagnosticsTest::LeakReportOf(size_t count,
                                                       const std::vector<std::string>& lines) {
  std::vector<std::string> report = LeakReport(lines);
  report[1] = ErrorText(report::kBlockCountText + std::to_string(count));
  return report;
}

void* DiagnosticsTest::Kept(void* block, size_t before) {
  if (block != nullptr) leftOver_.emplace_back(block, before);
  return block;
}

}  // namespace kavro_test

#include "diagnostics_fixture.h"

#include <cstdio>
#include <regex>

#include "log/report_texts.h"
#include "platform.h"

namespace kavro_test {

namespace report = Kavro::ReportText;

ReportedProvenance ReadProvenance(const std::vector<std::string>& texts) {
  ReportedProvenance out;
  const std::regex block("Number:([0-9]+) Stack:([0-9]+)");
  const std::regex stack("Stack:([0-9]+) Depth:([0-9]+)");
  const std::regex frame("Frame:([0-9]+) Module:([0-9]+) Offset:0x([0-9a-f]+)");
  const std::regex module(
      "Module:([0-9]+) Base:0x([0-9a-f]+) Size:0x([0-9a-f]+) Link:0x([0-9a-f]+) "
      "Identity:(\\S+) Path:(.*)");
  ReportedStack* current = nullptr;
  for (const std::string& text : texts) {
    std::smatch match;
    if (std::regex_match(text, match, block)) {
      out.blocks.emplace_back(std::stoul(match[1]), std::stoul(match[2]));
    } else if (std::regex_match(text, match, stack)) {
      current = &out.stacks[static_cast<uint32_t>(std::stoul(match[1]))];
      current->depth = static_cast<uint32_t>(std::stoul(match[2]));
    } else if (std::regex_match(text, match, frame) && current != nullptr) {
      EXPECT_EQ(std::stoul(match[1]), current->frames.size());
      current->frames.emplace_back(static_cast<unsigned>(std::stoul(match[2])),
                                   static_cast<uintptr_t>(std::stoull(match[3], nullptr, 16)));
    } else if (std::regex_match(text, match, module)) {
      ReportedModule& entry = out.modules[static_cast<unsigned>(std::stoul(match[1]))];
      entry.base = static_cast<uintptr_t>(std::stoull(match[2], nullptr, 16));
      entry.size = static_cast<uintptr_t>(std::stoull(match[3], nullptr, 16));
      entry.identity = match[5];
      entry.path = match[6];
    }
  }
  return out;
}

std::string ExecutablePath() {
  char path[260] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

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

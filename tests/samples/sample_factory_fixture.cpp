/*
 * Gives the sample tests their way into the factory module: SetUp takes the factory from the
 * CreateComponent export, Configure hands it a settings file, and Bind plays a log helper and
 * returns the record that WriteThrough writes with. The first query or binding settles which file
 * the settings come from, so a test with settings of its own calls Configure before Bind.
 */
#include "sample_factory_fixture.h"

#include <cinttypes>
#include <cstdio>

#include "kavro/exports.h"
#include "unique_handle.h"

namespace kavro_test {

MadeFiles::~MadeFiles() {
  // Both removals are tried on each path and the one that does not fit simply fails. A folder goes
  // only when empty, so its files have to be added before it.
  for (const std::string& path : paths_) {
    RemoveFile(path);
    RemoveDirectoryA(path.c_str());
  }
}

bool FileExists(const std::string& path) {
  const Kavro::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid();
}

std::string BesideTheModules(const std::string& name) {
  const std::string directory = ExecutableDirectory();
  return JoinPath(directory.substr(0, directory.rfind('\\')), name);
}

std::string SampleFactoryPath() { return BesideTheModules("sample\\Quorvel.dll"); }

std::string NoticeAddress(const void* address) {
  char text[32];
  // The width is two digits per byte: with 8-byte pointers, null gives 0x and sixteen zeros.
  std::snprintf(text, sizeof text, "0x%0*" PRIXPTR, static_cast<int>(2 * sizeof address),
                reinterpret_cast<uintptr_t>(address));
  return text;
}

void SampleFactoryTest::SetUp() {
  const auto create = module_.Export<Kavro::CreateComponentFn>("CreateComponent");
  ASSERT_NE(create, nullptr);
  factory_ = static_cast<Kavro::IKavroComponentFactory*>(create(361, 0));
  ASSERT_NE(factory_, nullptr);
}

Kavro::IKavroComponentFactory* SampleFactoryTest::Configure(const std::string& ini) {
  const std::string path = scratch_.Write("config.ini", ini);
  return factory_->QueryComponent(361, path.c_str());
}

Kavro::LogFileRecord* SampleFactoryTest::Bind(HelperWords& words) {
  Kavro::LogFileRecord* record = nullptr;
  factory_->BindLogClient("", 3, &words, reinterpret_cast<int32_t*>(&words.fileOutput), &record);
  return record;
}

void SampleFactoryTest::WriteThrough(Kavro::LogFileRecord* record, const std::string& text) {
  EnterCriticalSection(record->lock);
  SetFilePointer(record->file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(record->file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  LeaveCriticalSection(record->lock);
  EXPECT_EQ(written, text.size());
}

std::string SampleFactoryTest::Made(const std::string& name) {
  std::string path = scratch_.PathOf(name);
  made_.Add(path);
  return path;
}

}  // namespace kavro_test

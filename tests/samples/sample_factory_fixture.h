// The sample factory module bin/sample/Quorvel.dll, loaded through the real loader, with
// a scratch directory for its configuration and log files.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "kavro/factory.h"
#include "platform.h"
#include "support/files.h"
#include "support/loaded_module.h"

namespace kavro_test {

// A log helper's two flag words as the factory sees them: debug output first, then file
// output. They start at -1, so that a stored 0 shows.
struct HelperWords {
  std::atomic<int32_t> debugOutput{-1};
  std::atomic<int32_t> fileOutput{-1};
};

// Files and folders the module makes, removed when the object goes, in the order they
// were added.
class MadeFiles {
 public:
  MadeFiles() = default;
  ~MadeFiles();
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;
  void Add(const std::string& path) { paths_.push_back(path); }

 private:
  std::vector<std::string> paths_;
};

// True when `path` names a file that can be opened.
bool FileExists(const std::string& path);

// The module form of bin/sample/Quorvel.dll.
std::string SampleFactoryPath();

// The module form of `name` in bin/, where the framework's modules are built.
std::string BesideTheModules(const std::string& name);

// An address as the notices print it: 0x and upper-case digits, as wide as a pointer.
std::string NoticeAddress(const void* address);

class SampleFactoryTest : public ::testing::Test {
 protected:
  // Takes the factory component from the module's CreateComponent(361, 0).
  void SetUp() override;

  // Writes `ini` as config.ini in the scratch directory and queries the client for its
  // path, which makes it the file the settings come from.
  Kavro::IKavroComponentFactory* Configure(const std::string& ini);

  // Binds `words` as a log helper would; returns the record handed out, or null.
  Kavro::LogFileRecord* Bind(HelperWords& words);

  // Appends `text` through the record's file, as a log helper does: under the log lock,
  // at the end of the file.
  static void WriteThrough(Kavro::LogFileRecord* record, const std::string& text);

  // The path of `name` in the scratch directory, removed (a file, or an empty folder)
  // at the end of the test.
  std::string Made(const std::string& name);

  // Declared in this order so that the module (which holds the log file open) goes
  // first, then the files it made, then the scratch directory.
  ScratchDirectory scratch_{"sample-factory"};
  MadeFiles made_;
  LoadedModule module_{SampleFactoryPath()};
  Kavro::IKavroComponentFactory* factory_ = nullptr;
};

}  // namespace kavro_test

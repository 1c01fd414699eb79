#include "planted_module.h"

#include <gtest/gtest.h>

#include <utility>

#include "ini_files.h"
#include "platform.h"

namespace kavro_test {

PlantedModule::PlantedModule(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  const std::string image = ReadTextFile(JoinPath(BinDirectory(), "Quorvel.dll"));
  EXPECT_FALSE(image.empty()) << "no test double to plant";
  WriteTextFile(path_, image);
}

PlantedModule::~PlantedModule() {
  if (!path_.empty()) RemoveFile(path_);
}

bool PlantedModule::IsLoaded() const {
  return !path_.empty() && GetModuleHandleA(path_.c_str()) != nullptr;
}

}  // namespace kavro_test

/*
 * Writes a copy of the double's bytes to the path on construction and deletes that path on
 * destruction, tying the plant to the object's lifetime.
 */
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
  EXPECT_TRUE(WriteAnyFile(path_, image)) << "cannot plant " << path_;
}

PlantedModule::~PlantedModule() {
  // Attempted even after a failed write, which may have left a partial file.
  if (!path_.empty()) RemoveAnyFile(path_);
}

bool PlantedModule::IsLoaded() const {
  return !path_.empty() && GetModuleHandleA(path_.c_str()) != nullptr;
}

}  // namespace kavro_test

// A module planted where nothing may load it: a copy of the test double Quorvel.dll.
#pragma once

#include <string>

namespace kavro_test {

class PlantedModule {
 public:
  // Copies the double to `path` (module form); an empty path plants nothing.
  explicit PlantedModule(std::string path);
  ~PlantedModule();
  PlantedModule(const PlantedModule&) = delete;
  PlantedModule& operator=(const PlantedModule&) = delete;

  // True when the process has loaded the planted copy.
  bool IsLoaded() const;

 private:
  std::string path_;
};

// Writes or removes a file whose path may be longer than the 259 characters that the
// narrow Windows calls take.
bool WriteAnyFile(const std::string& path, const std::string& bytes);
void RemoveAnyFile(const std::string& path);

// The root of the current drive as a directory to plant in, without its backslash, once
// it is the test's own: on Windows the current directory moves to C:\ (in Wine, the
// test prefix's own drive). Empty on POSIX, where that root is the system's.
std::string RootOfTheCurrentDrive();

}  // namespace kavro_test

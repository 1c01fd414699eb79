/*
 * Reads and writes whole files in one call each, closing the handle on every return path through
 * FileHandle.
 */
#include "host_files.h"

#include "platform.h"
#include "unique_handle.h"

namespace kavro_host {

std::string ExecutableDirectory() {
  char path[4096] = {};
  // The byte held back keeps the zero-filled buffer terminated even when the path is cut.
  GetModuleFileNameA(nullptr, path, sizeof path - 1);
  const std::string file = path;
  return file.substr(0, file.rfind('\\'));
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  const Kavro::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  DWORD written = 0;
  WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // A failed write and a short one both end here as false; empty text gives 0 == 0, true.
  return written == text.size();
}

std::string ReadTextFile(const std::string& path) {
  // Sharing write access lets this open a log file that another handle still has open for writing.
  const Kavro::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return std::string();
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
    text.append(chunk, read);
  }
  return text;
}

}  // namespace kavro_host

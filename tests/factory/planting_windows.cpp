#include <gtest/gtest.h>

#include <string>

#include "planted_module.h"
#include "platform.h"

namespace kavro_test {
namespace {

// The path in the form that the wide calls take past 259 characters.
std::wstring LongPathOf(const std::string& path) {
  std::wstring wide(path.size() + 1, L'\0');
  const int length =
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  // The length includes the terminator, so C:\a gives 5 and is cut to 4; a failed conversion gives
  // 0.
  wide.resize(length > 0 ? static_cast<size_t>(length) - 1 : 0);
  return L"\\\\?\\" + wide;
}

}  // namespace

std::string RootOfTheCurrentDrive() {
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\"));
  return "C:";
}

bool WriteAnyFile(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(LongPathOf(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return written == bytes.size();
}

void RemoveAnyFile(const std::string& path) { DeleteFileW(LongPathOf(path).c_str()); }

}  // namespace kavro_test

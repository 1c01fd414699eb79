// The version resources of the shipped binaries, read back as a host or Explorer reads
// them, against the version the build was configured with.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace kavro_test {
namespace {

// Reads the version resource of each shipped binary from disk and compares its fixed block and its
// strings with the version macros of the build. SetUp loads the whole resource into `info`, and
// the test then looks up parts of it with VerQueryValueA. Those lookups return pointers into
// `info`, so the buffer must stay unchanged while they are in use.
struct ShippedBinary {
  const char* path;  // beside the tests
  const char* fileName;
  DWORD fileType;
  const char* description;
};

void PrintTo(const ShippedBinary& binary, std::ostream* out) { *out << binary.path; }

class VersionResourceTest : public ::testing::TestWithParam<ShippedBinary> {
 protected:
  void SetUp() override {
    const std::string path = ExecutableDirectory() + "\\" + GetParam().path;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A fatal failure in SetUp keeps the test body from running, so the body never queries an
    // empty buffer.
    ASSERT_NE(size, 0u) << path << " has no version resource";
    info.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  }

  // Looks the string up under one fixed language and code page, so a string stored under another
  // pair is not found. A missing or empty string gives "", which then fails the comparison with
  // the expected text. The value is copied out of `info` on return.
  std::string Text(const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), &value, &length) || length == 0) return "";
    return static_cast<const char*>(value);
  }

  std::vector<char> info;
};

TEST_P(VersionResourceTest, CarriesTheConfiguredVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two 16-bit numbers, the first in the high word: version 1.2.3 gives 0x00010002
  // here and 0x00030000 in the low half, whose last number has to be zero.
  const DWORD high = (KAVRO_VERSION_MAJOR << 16) | KAVRO_VERSION_MINOR;
  const DWORD low = KAVRO_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, GetParam().fileType);

  EXPECT_EQ(Text("FileVersion"), KAVRO_VERSION);
  EXPECT_EQ(Text("ProductVersion"), KAVRO_VERSION);
  EXPECT_EQ(Text("ProductName"), "Hoardex");
  EXPECT_EQ(Text("OriginalFilename"), GetParam().fileName);
  EXPECT_EQ(Text("FileDescription"), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, VersionResourceTest,
    ::testing::Values(
        ShippedBinary{KAVRO_HOARDEX_MODULE, KAVRO_HOARDEX_MODULE, VFT_DLL,
                      "Hoardex tracked memory allocator, a Kavro component module"},
        ShippedBinary{"sample\\Quorvel.dll", "Quorvel.dll", VFT_DLL,
                      "Quorvel sample factory module for Hoardex hosts, a Kavro component "
                      "module"},
        ShippedBinary{"hoardex-leaks.exe", "hoardex-leaks.exe", VFT_APP,
                      "hoardex-leaks: the leak reports of the Hoardex allocator, read from "
                      "its logs"}));

}  // namespace
}  // namespace kavro_test

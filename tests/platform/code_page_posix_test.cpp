// Lead bytes of a POSIX process's code page, the C library's locale: as on Windows,
// only a double-byte code page has any (that case is the factory's multibyte test), so
// that no byte of a single-byte or UTF-8 path hides the separator after it.
#include <gtest/gtest.h>

#include <clocale>

#include "platform.h"

namespace {

class CodePageTest : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(CodePageTest, SingleByteAndUtf8CodePagesHaveNoLeadBytes) {
  ASSERT_NE(std::setlocale(LC_CTYPE, GetParam()), nullptr) << GetParam();
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_FALSE(IsDBCSLeadByte(static_cast<unsigned char>(byte))) << "byte " << byte;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CodePageTest, ::testing::Values("C", "C.UTF-8"));

}  // namespace

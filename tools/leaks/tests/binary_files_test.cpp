// What the tool reads of a binary before it runs the symbolizer, on a module of this
// build: its kind and the name its .gnu_debuglink gives.
#include <gtest/gtest.h>

#include "binary_files.h"
#include "native_path.h"
#include "support/files.h"

namespace kavro_test {
namespace {

using hoardex_leaks::BaseNameOf;
using hoardex_leaks::DebugLinkOf;
using hoardex_leaks::IsPortableExecutable;
using hoardex_leaks::IsRegularFile;

TEST(BinaryFilesTest, TheKindAndDebugLinkOfAModuleOfThisBuild) {
  const std::string module = NativePath(JoinPath(ExecutableDirectory(), KAVRO_LEAK_SITE_MODULE));
  ASSERT_TRUE(IsRegularFile(module)) << module;
  EXPECT_EQ(IsPortableExecutable(module),
            std::string(KAVRO_LEAK_SITE_MODULE).find(".dll") != std::string::npos);
  if (!IsRegularFile(module + ".debug"))
    GTEST_SKIP() << "a build that keeps debug information inside";
  EXPECT_EQ(DebugLinkOf(module), BaseNameOf(module) + ".debug");
  EXPECT_EQ(DebugLinkOf(module + ".debug"), "");
  EXPECT_FALSE(IsRegularFile(NativePath(ExecutableDirectory())));  // a folder
  EXPECT_EQ(BaseNameOf("Z:\\\\a\\\\b/c.dll"), "c.dll");
}

}  // namespace
}  // namespace kavro_test

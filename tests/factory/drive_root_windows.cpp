/*
 * Makes the root of C: the current directory, returning "C:".
 */
#include <gtest/gtest.h>

#include "planted_module.h"
#include "platform.h"

namespace kavro_test {

std::string RootOfTheCurrentDrive() {
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\"));
  return "C:";
}

}  // namespace kavro_test

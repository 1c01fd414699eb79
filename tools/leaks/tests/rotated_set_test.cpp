// The names of a rotated set's files, as the sample factory module gives them.
#include <gtest/gtest.h>

#include "rotated_set.h"

namespace hoardex_leaks {
namespace {

TEST(RotatedSetTest, NumberGoesBeforeTheExtensionOrAtTheEnd) {
  EXPECT_EQ(NumberedLogName("app.log", 1), "app.1.log");
  EXPECT_EQ(NumberedLogName("logs/app.log", 12), "logs/app.12.log");
  EXPECT_EQ(NumberedLogName("app", 2), "app.2");
  EXPECT_EQ(NumberedLogName("logs.d/app", 3), "logs.d/app.3");
  EXPECT_EQ(NumberedLogName("C:\\logs.d\\app", 4), "C:\\logs.d\\app.4");
  EXPECT_EQ(NumberedLogName("C:\\logs\\app.old.log", 5), "C:\\logs\\app.old.5.log");
}

}  // namespace
}  // namespace hoardex_leaks

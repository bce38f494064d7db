// gtest main shared by every test program: death tests run in a fresh
// process ("threadsafe"), which the exit-path tests rely on.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}

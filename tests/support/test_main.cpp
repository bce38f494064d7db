// gtest main shared by every test program: death tests run in a fresh
// process ("threadsafe"), which the exit-path tests rely on; the project's
// helper programs (the library reader) come from the build's program folder.
#include <gtest/gtest.h>

#include "platform/helper_process.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  platform::SetHelperProgramFolder(SORVANE_PROGRAM_FOLDER);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}

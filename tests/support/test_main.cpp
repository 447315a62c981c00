// Test main: a fresh simulated-host folder per process, removed at the end.
#include <gtest/gtest.h>

#include "test_root.h"

int main(int argc, char **argv) {
  zvtest::makeHostDir();
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  zvtest::removeHostDir();
  return rc;
}

// The test programs' entry: GoogleTest with the engine's assets found in the source tree.
// Each test that needs a fresh engine state sets it up through tests/support fixtures.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

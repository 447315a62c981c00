// Where an image that packs into a smaller gap waits: the lowest free place of its length.
#include <gtest/gtest.h>

#include "zv_nvm_room.h"

namespace {

TEST(NvmRoom, LowestFreePlaceTakesAGapOfExactlyTheLengthAndTheNvmsLastByte) {
  const struct {
    zvnvm::Ranges used;
    uint64_t from, length;
    bool found;
    uint32_t at;
  } cases[] = {
      {{}, 0x100, 0x40, true, 0x100},
      {{{0x140, 0x200}}, 0x100, 0x40, true, 0x100},            // a gap of exactly the length
      {{{0x13F, 0x200}}, 0x100, 0x40, true, 0x200},            // one byte short of it
      {{{0x300, 0x400}, {0x100, 0x200}}, 0x100, 0x80, true, 0x200},  // ranges in any order
      {{{0x100, 0x3C0}}, 0x100, 0x40, true, 0x3C0},            // ending at the NVM's last byte
      {{{0x100, 0x3C1}}, 0x100, 0x40, false, 0},               // one byte past it
      {{{0x80, 0x180}}, 0x100, 0x40, true, 0x180},             // a range from below the start
  };
  for (const auto &c : cases) {
    uint32_t at = 0;
    EXPECT_EQ(zvnvm::LowestFreePlace(c.used, c.from, c.length, 0x400, &at), c.found) << c.at;
    if (c.found) {
      EXPECT_EQ(at, c.at);
    }
  }
}

TEST(NvmRoom, ABlockWaitsOnlyWhenItsCopyWouldReachItsOwnStart) {
  EXPECT_FALSE(zvnvm::NeedsWaitingPlace(0x200, 0x100, 0x100)) << "ends where the block starts";
  EXPECT_TRUE(zvnvm::NeedsWaitingPlace(0x200, 0x100, 0x101));
  EXPECT_TRUE(zvnvm::NeedsWaitingPlace(0x200, 0x100, 0x200));
}

}  // namespace

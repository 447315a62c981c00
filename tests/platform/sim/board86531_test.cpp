// The 86531/864xx board: identity registers answered for the asking function, the recipe's
// shared memory with its live words, the writable registers, recipes by name and the NVM
// directory listing.
#include <gtest/gtest.h>

#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

uint32_t reg(const zvsim::Host &h, const char *nic, uint32_t addr) {
  const zvsim::Function *f = h.functionByNic(nic);
  uint32_t v = 0xDEADBEEF;
  EXPECT_TRUE(h.board(*f).regRead(*f, addr, &v)) << nic;
  return v;
}

TEST(Board86531, IdentityRegistersAnswerTheAskingFunction) {
  zvsim::Session s;
  zvsim::HostPtr h = s.host();
  // BX2: two ports, eight functions (PF even, path = function & 1); BM1: four ports.
  struct Case {
    const char *nic;
    uint32_t fn, port4, shmem;
  } cases[] = {
      {"vmnic2", 0x00000, 0, 0x3A0000}, {"vmnic3", 0x10000, 0, 0x3A1000}, {"vmnic6", 0x00004, 0, 0x3A0000},
      {"vmnic9", 0x10006, 0, 0x3A1000}, {"vmnic14", 0x00000, 1, 0x3A0000}, {"vmnic15", 0x10000, 1, 0x3A1000},
      {"vmnic16", 0x00001, 1, 0x3A0000}, {"vmnic17", 0x10001, 1, 0x3A1000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(reg(*h, c.nic, 0x450000), c.fn) << c.nic;
    EXPECT_EQ(reg(*h, c.nic, 0xA750), c.port4) << c.nic;
    EXPECT_EQ(reg(*h, c.nic, 0xA720), 0u) << c.nic;
    EXPECT_EQ(reg(*h, c.nic, 0xA2B4), c.shmem) << c.nic;
  }
  EXPECT_EQ(reg(*h, "vmnic2", 0xA460), 0x3A2000u);
  EXPECT_EQ(reg(*h, "vmnic2", 0xA464), 0x3A2400u);
  EXPECT_EQ(reg(*h, "vmnic14", 0xA408), 0x168Du);  // from the description
  // The PCIe link register is the function's link status: generation 2, eight lanes.
  EXPECT_EQ(reg(*h, "vmnic2", 0x20BC) >> 16 & 0x3FF, 2u | 8u << 4);
  // Shared memory as registers: bootcode revision; the second region's size.
  EXPECT_EQ(reg(*h, "vmnic2", 0x3A0000 + 8), 0x070F0200u);
  EXPECT_EQ(reg(*h, "vmnic2", 0x3A2000), 556u);
}

TEST(Board86531, LiveWordsFollowTheLinkAndTemperature) {
  zvsim::Session s;
  EXPECT_EQ(reg(*s.host(), "vmnic2", 0x3A0000 + 1636), 0x15u);  // port 0 up at 10 Gb/s
  EXPECT_EQ(reg(*s.host(), "vmnic3", 0x3A1000 + 1636), 0u);     // port 1 down
  EXPECT_EQ(reg(*s.host(), "vmnic2", 0x3A2000 + 212), 124u);    // 62 C in half degrees
  s.set("BX2.0", "link", "up 1000 full");
  s.set("BX2", "temperature", "70");
  EXPECT_EQ(reg(*s.host(), "vmnic4", 0x3A0000 + 1636), 0x0Du);
  EXPECT_EQ(reg(*s.host(), "vmnic4", 0x3A2400 + 212), 140u);
}

TEST(Board86531, RegKeysWinAndOnlyTwoRegistersTakeWrites) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.adapter("BX2").reg(0x20BC, 0x02020000).reg(0x3A2000, 0x8);
  spec.adapter("BX2").set("chip", "b1");
  zvsim::Session s(spec);
  zvsim::HostPtr h = s.host();
  EXPECT_EQ(reg(*h, "vmnic2", 0x20BC), 0x02020000u);
  EXPECT_EQ(reg(*h, "vmnic2", 0x3A2000), 8u);
  EXPECT_EQ(reg(*h, "vmnic3", 0x450000), 1u);  // first generation: one path, PF = function & 1
  const zvsim::Function *f = h->functionByNic("vmnic2");
  zvsim::BoardModel &b = h->board(*f);
  EXPECT_TRUE(b.regWrite(0xA410, 0x77));
  EXPECT_FALSE(b.regWrite(0x450000, 0x77));
  EXPECT_EQ(reg(*s.host(), "vmnic2", 0xA410), 0x77u);
  EXPECT_EQ(reg(*s.host(), "vmnic2", 0x450000), 0u);
}

TEST(Board86531, RecipesByNameAndTheirDirectories) {
  zvsim::Session s;
  zvsim::HostPtr h = s.host();
  std::string dir = h->board(*h->adapter("BX2")).nvmDirectory();
  EXPECT_NE(dir.find("primary    0  0x00000000  0x00002000  812\n"), std::string::npos) << dir;
  EXPECT_NE(dir.find("primary   15  0xe0000000"), std::string::npos) << dir;
  EXPECT_NE(dir.find("extended  13  0xa0000001"), std::string::npos) << dir;
  EXPECT_EQ(h->board(*h->adapter("HR3")).nvmDirectory().find("bootcode    -     -  0x00000200  512\n"), 0u)
      << "the legacy directory of the Harrow3 image";
  uint8_t magic[4];
  ASSERT_EQ(h->board(*h->adapter("BN4")).nvmRead(0, magic, 4), 0);
  EXPECT_EQ(magic[0], 0x66);
  EXPECT_EQ(magic[3], 0xAA);

  zvsim::HostSpec bad = zvsim::HostSpec::builtin();
  bad.adapter("BX2").set("shmem", "no-such-board");
  EXPECT_THROW(bad.validate(), zvsim::LoadError);
  zvsim::HostSpec other = zvsim::HostSpec::builtin();
  other.adapter("BX2").set("nvm", "b3-2p-kfp");
  EXPECT_NO_THROW(other.validate());
}

}  // namespace

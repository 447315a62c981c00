// The 7412 board and the drivers' DCBX and LLDP answers: registers derived from the
// description (a `reg` key wins), the NVRAM of the recipe with its directory listing, and each
// port's answer in its driver's form.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "fixgen_verify.h"
#include "test_root.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

uint32_t reg(zvsim::BoardModel &b, uint32_t a) {
  uint32_t v = 0xDEADBEEF;
  b.regRead(a, &v);
  return v;
}

TEST(Board7412, RegistersFromTheDescriptionAndTheRecipeNvram) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.adapter("L19").set("rev", "0x10");
  spec.port("L19", 0).media("fibre");
  zvsim::Session s(spec);
  zvsim::HostPtr h = s.host();
  zvsim::BoardModel &b = h->board(*h->adapter("L19"));
  EXPECT_EQ(reg(b, 0x808), 0x74190000u);  // a 7419 never marks SERDES in the chip id
  EXPECT_EQ(reg(b, 0x8EC), 9u);
  EXPECT_EQ(reg(b, 0x40C), 0x40000000u);
  EXPECT_EQ(reg(b, 0x6414), 0u);
  EXPECT_EQ(reg(b, 0x2008), 0u);
  EXPECT_EQ(reg(b, 0x167C00 + 0x1C8), 0xA000u);
  EXPECT_EQ(reg(b, 0x160000), 0u);
  EXPECT_NE(b.nvmDirectory().find("primary   12  0x40000001"), std::string::npos) << b.nvmDirectory();
  EXPECT_EQ(zvtest::fixgenVerify("7412", s.dir() + "/state/adapters/L19/nvm.bin"), "");

  zvsim::HostSpec other = zvsim::HostSpec::builtin();
  other.adapter("L19").set("chip", "7416").reg(0x6414, 0x2000003);
  other.port("L19", 0).media("fibre");
  zvsim::Session s2(other);
  zvsim::HostPtr h2 = s2.host();
  zvsim::BoardModel &b2 = h2->board(*h2->adapter("L19"));
  EXPECT_EQ(reg(b2, 0x808), 0x74160001u);  // other chips mark SERDES with bit 0
  EXPECT_EQ(reg(b2, 0x6414), 0x2000003u);
}

TEST(DriverAnswers, DcbxFixturesInEachDriverFormAndTheirChecks) {
  zvsim::HostSpec bad = zvsim::HostSpec::builtin();
  bad.port("K25", 1).set("dcbx", "vrn2x-ets-pfc");
  EXPECT_THROW(bad.validate(), zvsim::LoadError);  // a 1128-byte record on a 644-byte driver
  zvsim::HostSpec missing = zvsim::HostSpec::builtin();
  EXPECT_ANY_THROW(missing.port("BX2", 1).set("lldp", "no-such-answer"));
}

}  // namespace

// NVRAM access on its three roads against the simulated host: the socket road of an older
// Harrow3 driver (chunks, 0xFF pre-fill, the bad-address retries, long names refused), the
// ethtool and native roads of the 864xx drivers with words handed over reversed, and a native
// failure that tries no other road.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "zv_family.h"
#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zvmapi_devinfo.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

class NvramAccess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  std::vector<uint8_t> stored(const char *adapter, U32 off, U32 len) {
    std::vector<uint8_t> b(len);
    zvsim::HostPtr h = zvsim::currentHost();
    EXPECT_EQ(h->board(*h->adapter(adapter)).nvmRead(off, b.data(), len), 0);
    return b;
  }
};

// The family-2 record of vmnic18 (discovery lists that family as 0), with its own socket.
struct Hr3Copy {
  ADAPTER_INFO a;
  explicit Hr3Copy(const char *svc) {
    a = *byService(svc);
    a.adapter.nic_type = ZV_NIC_HR3;
    a.hDrv = -1;
  }
  ~Hr3Copy() {
    if (a.hDrv != -1) zvos_close(a.hDrv);
  }
};

class LegacyRoad : public NvramAccess {
 protected:
  zvsim::Session s = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/family-edges.conf");
};

TEST_F(LegacyRoad, ChunksPrefillAndNothingForNoBytes) {
  Hr3Copy c("vmnic18");
  ASSERT_FALSE(CanDoMgmtOperations(&c.a)) << "hrx3 3.36.0 goes over sockets";
  zvsim::HostPtr h = s.host();
  std::vector<uint8_t> want(40);
  for (size_t i = 0; i < want.size(); ++i) want[i] = (uint8_t)(0x30 + i);
  ASSERT_EQ(h->board(*h->adapter("HR3")).nvmWrite(0x100, want.data(), (U32)want.size()), 0);
  auto m = s.journal().mark();

  uint8_t buf[40];
  EXPECT_EQ(Hr3ReadEeprom(&c.a, 0x100, buf, 0), 0u);
  EXPECT_TRUE(s.journal().since(m).where("if=vmnic18", "op=ethtool:GEEPROM").empty()) << "a length of 0 sends nothing";

  ASSERT_EQ(Hr3ReadEeprom(&c.a, 0x100, buf, sizeof buf), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 40), want);
  zvsim::Journal j = s.journal().since(m).where("if=vmnic18", "op=ethtool:GEEPROM");
  EXPECT_EQ(j.values("len"), (std::vector<std::string>{"16", "16", "8"})) << "an EEPROM part moves 16 bytes";
  EXPECT_EQ(j.values("ch"), (std::vector<std::string>{"sock", "sock", "sock"}));

  // A driver that answers fewer bytes leaves the pre-fill in the rest of the chunk.
  s.fault("vmnic18 ethtool:GEEPROM short=4 once");
  ASSERT_EQ(Hr3ReadEeprom(&c.a, 0x100, buf, 16), 0u);
  EXPECT_EQ(buf[3], want[3]);
  EXPECT_EQ(buf[4], 0xFF);
  EXPECT_EQ(buf[15], 0xFF);

  // Writes travel the same way, magic 0, the bytes as given.
  const uint8_t w[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  m = s.journal().mark();
  ASSERT_EQ(Hr3WriteEeprom(&c.a, 0x200, w, sizeof w), 0u);
  EXPECT_EQ(s.journal().since(m).where("op=ethtool:SEEPROM").values("magic"), (std::vector<std::string>{"0x0", "0x0"}));
  EXPECT_EQ(stored("HR3", 0x200, sizeof w), std::vector<uint8_t>(w, w + sizeof w));

  // A flash part moves 1024 bytes at a time.
  c.a.eeprom_type = 0x20000000;
  std::vector<uint8_t> big(1500);
  m = s.journal().mark();
  ASSERT_EQ(Hr3ReadEeprom(&c.a, 0, big.data(), (U32)big.size()), 0u);
  EXPECT_EQ(s.journal().since(m).where("op=ethtool:GEEPROM").values("len"), (std::vector<std::string>{"1024", "476"}));
}

TEST_F(LegacyRoad, BadAddressTriedTenTimesThenLockFailedOtherErrorsAtOnce) {
  Hr3Copy c("vmnic18");
  std::vector<uint8_t> buf(64, 0);
  auto m = s.journal().mark();
  s.fault("vmnic18 ethtool:GEEPROM errno=EFAULT after=4");
  EXPECT_EQ(Hr3ReadEeprom(&c.a, 0, buf.data(), (U32)buf.size()), 63u);
  zvsim::Journal j = s.journal().since(m).where("if=vmnic18", "op=ethtool:GEEPROM");
  ASSERT_EQ(j.size(), 13u) << "three chunks, then ten tries of the fourth";
  EXPECT_EQ(j.where("errno").size(), 10u);
  s.clearFaults();

  m = s.journal().mark();
  s.fault("vmnic18 ethtool:SEEPROM errno=EIO once");
  EXPECT_EQ(Hr3WriteEeprom(&c.a, 0, buf.data(), 16), 28u);
  EXPECT_EQ(s.journal().since(m).where("op=ethtool:SEEPROM").size(), 1u);
  s.fault("vmnic18 ethtool:GEEPROM errno=EIO once");
  EXPECT_EQ(Hr3ReadEeprom(&c.a, 0, buf.data(), 16), 28u);

  // A driver that is not installed: 15 on reads, 28 on writes.
  c.a.flags |= ZVMAPI_MINIPORT_NOT_INSTALLED;
  EXPECT_EQ(Hr3ReadEeprom(&c.a, 0, buf.data(), 16), 15u);
  EXPECT_EQ(Hr3WriteEeprom(&c.a, 0, buf.data(), 16), 28u);
}

TEST_F(LegacyRoad, ANameLongerThanAnInterfaceNameIsRefusedBeforeAnyRequest) {
  Hr3Copy c("vmnic18");
  strcpy(reinterpret_cast<char *>(c.a.service_name), "vmnic18-and-more");
  uint8_t buf[16];
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3ReadEeprom(&c.a, 0, buf, sizeof buf), 28u);
  EXPECT_EQ(Hr3WriteEeprom(&c.a, 0, buf, sizeof buf), 28u);
  EXPECT_TRUE(s.journal().since(m).where("op=ethtool:*").empty());
}

class DriverRoads : public NvramAccess {
 protected:
  zvsim::Session s;
};

// The 864xx drivers take every word byte-reversed and store it un-reversed: a caller that
// hands words over reversed finds them in NVRAM order, on the ethtool road (vrn2x) and on the
// native channel (vbre3) alike.
TEST_F(DriverRoads, WordsHandedOverReversedLandInNvramOrder) {
  const uint8_t nvramOrder[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  struct Case {
    const char *svc, *adapter;
  } cases[] = {{"vmnic2", "BX2"}, {"vmnic20", "BN4"}};
  for (const Case &k : cases) {
    U32 words[2];
    memcpy(words, nvramOrder, sizeof words);
    Swap_Buffer(words, 2);
    ADAPTER_INFO *a = byService(k.svc);
    ASSERT_EQ(Hr3WriteEeprom(a, 0x7F000, words, sizeof words), 0u) << k.svc;
    EXPECT_EQ(stored(k.adapter, 0x7F000, 8), std::vector<uint8_t>(nvramOrder, nvramOrder + 8)) << k.svc;
    uint8_t back[8] = {};
    ASSERT_EQ(Hr3ReadEeprom(a, 0x7F000, back, 8), 0u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(nvramOrder, nvramOrder + 8)) << k.svc;
  }
  U32 none[1] = {0x01020304};
  Swap_Buffer(none, 0);
  EXPECT_EQ(none[0], 0x01020304u);
}

TEST_F(DriverRoads, ANativeFailureTriesNoOtherRoad) {
  ADAPTER_INFO *a = byService("vmnic20");
  ASSERT_EQ(a->native_interface, ZV_NATIVE_B3);
  uint8_t buf[64];
  auto m = s.journal().mark();
  s.fault("vmnic20 cb23 mcp=0x200000 always");
  EXPECT_EQ(Hr3ReadEeprom(a, 0, buf, sizeof buf), 59u);
  zvsim::Journal j = s.journal().since(m);
  EXPECT_FALSE(j.where("op=cb23:*").empty());
  EXPECT_TRUE(j.where("op=ethtool:*").empty());
}

}  // namespace

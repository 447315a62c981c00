// The external-PHY firmware download through the library front, on the PHY models behind the
// BX2 ports (MII requests on vrn2x's device file) and BN4's (vbre3's native PHY callback):
// the download each PHY kind takes, what reaches the sink, the file checks made before the
// driver hears anything, and the driver commands around a download.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../../adapter_helpers.h"
#include "gz_file.h"
#include "zv_86531.h"
#include "zv_fronts.h"
#include "zv_lifecycle.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_instance.h"
#include "zvmapi_keys.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

const char *const kKey = ZVMAPI_NVRAM_ACCESS_KEY;

std::string phyFile(const std::string &name) {
  return zvtest::readGz(std::string(ZV_EXTPHY_FIXTURES) + "/" + name + ".gz");
}

class ExtPhy : public ::testing::Test {
 protected:
  explicit ExtPhy(const char *host = "bx2-extphy.conf")
      : s(zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/" + host)) {}
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  U32 handle(const char *nic) {
    const ADAPTER_INFO *a = zvmtest::byService(nic);
    EXPECT_NE(a, nullptr) << nic;
    return a ? a->adapter.handle : 0;
  }
  // The front on `nic` with the diagnostic lock held, as the port command takes it.
  U32 download(const char *nic, const std::string &file) {
    const U32 h = handle(nic);
    EXPECT_EQ(ZVmapiInitDiag(h), 0u);
    U32 st = ZVmapiWritePhyFirmware(h, reinterpret_cast<const U8 *>(file.data()), (U32)file.size(), kKey);
    ZVmapiUnInitDiag(h);
    return st;
  }
  // What the PHY at `addr` behind the port programmed, as the board keeps it.
  std::string sink(const char *adapter, unsigned port, unsigned addr) {
    std::ifstream in(s.dir() + "/state/adapters/" + adapter + "/extphy." + std::to_string(port) + "." +
                         std::to_string(addr),
                     std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
  }
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
  zvsim::Session s;
};

std::string dataOf(const std::string &file, size_t len = std::string::npos) { return file.substr(20, len); }

TEST_F(ExtPhy, Type0A00TakesThe7388ImageThrough8051Messages) {
  const std::string file = phyFile("7388.phy");
  auto m = s.journal().mark();
  ASSERT_EQ(download("vmnic2", file), 0u);
  zvsim::Journal j = since(m).where("if=vmnic2");
  // Prepare first, restore link last; everything between is a clause-45 access of address 3.
  EXPECT_EQ(j.where("op=ethtool:SEEPROM").values("phycmd"),
            (std::vector<std::string>{"0x50485950", "0x50485952"}));
  EXPECT_GT(j.where("op=mii:write", "phy=32865", "reg=51730").size(), 16384u / 2) << "messages to 1.0xCA12";
  EXPECT_EQ(sink("BX2", 0, 3), dataOf(file, 16384)) << "the ROM holds the first 16384 data bytes";
  EXPECT_EQ(sink("BX2", 0, 5), "") << "the port's other PHY is untouched";
}

TEST_F(ExtPhy, EveryDownloadKindProgramsItsPhy) {
  struct Case {
    const char *file, *nic, *adapter;
    unsigned port, addr;
    size_t sinkLen;  // the data as the PHY keeps it
  } cases[] = {
      {"7316.phy", "vmnic2", "BX2", 0, 5, 2052},    // the second PHY of port 0; last word padded
      {"sfph.phy", "vmnic3", "BX2", 1, 17, 2001},   // SPI flash: byte by byte
      {"7323.phy", "vmnic3", "BX2", 1, 18, 1028},   // 731x5, CRC checked
  };
  for (const Case &c : cases) {
    const std::string file = phyFile(c.file);
    ASSERT_EQ(download(c.nic, file), 0u) << c.file;
    std::string want = dataOf(file);
    want.resize(c.sinkLen, '\0');
    EXPECT_EQ(sink(c.adapter, c.port, c.addr), want) << c.file;
  }
}

TEST_F(ExtPhy, RamWordsAreUnsignedBytePairs) {
  auto m = s.journal().mark();
  ASSERT_EQ(download("vmnic2", phyFile("7316.phy")), 0u);
  // Data bytes 0x80 0x12 make the low word 0x1280 (1.0xA81B), never 0xff80.
  zvsim::Journal low = since(m).where("op=mii:write", "phy=32929", "reg=43035");
  ASSERT_FALSE(low.empty());
  EXPECT_EQ(low.where("val=0x1280").size(), 1u) << low.text().substr(0, 2000);
}

TEST_F(ExtPhy, FilesAreCheckedBeforeTheDriverHearsOfThem) {
  struct Case {
    const char *file, *nic;
    U32 want;
  } cases[] = {
      {"bad-magic.phy", "vmnic2", 229},   {"bad-version.phy", "vmnic2", 229}, {"bad-tag.phy", "vmnic2", 229},
      {"header-only.phy", "vmnic2", 229}, {"sfph-short.phy", "vmnic3", 229},  {"7388-short.phy", "vmnic2", 229},
      {"7342.phy", "vmnic2", 36},         // no 0x1200 PHY on port 0
      {"7388.phy", "vmnic3", 36},         // port 1 carries none of that type
  };
  for (const Case &c : cases) {
    auto m = s.journal().mark();
    EXPECT_EQ(download(c.nic, phyFile(c.file)), c.want) << c.file;
    zvsim::Journal j = since(m);
    EXPECT_TRUE(j.where("op=ethtool:SEEPROM").empty()) << c.file << ": no driver command\n" << j.text();
    EXPECT_TRUE(j.where("op=mii:read").empty() && j.where("op=mii:write").empty()) << c.file;
  }
}

TEST_F(ExtPhy, SfxImageIsCutToTheFlash) {
  const std::string file = phyFile("sfph-200000.phy");
  ASSERT_EQ(file.size(), 200020u);
  ASSERT_EQ(download("vmnic3", file), 0u);
  const std::string got = sink("BX2", 1, 17);
  EXPECT_EQ(got.size(), 163598u);
  EXPECT_TRUE(got == dataOf(file, 163598)) << "every cut byte, in order";
}

TEST_F(ExtPhy, RestoreLinkFollowsAFailedDownloadAndItsFailureWins) {
  // The 7316's RAM window never reports ready: the download fails (228), the link is
  // restored all the same.
  s.fault("vmnic2 mii:read@reg=43032 data=0000 always");
  auto m = s.journal().mark();
  EXPECT_EQ(download("vmnic2", phyFile("7316.phy")), 228u);
  EXPECT_EQ(since(m).where("op=ethtool:SEEPROM").values("phycmd"),
            (std::vector<std::string>{"0x50485950", "0x50485952"}));
  s.clearFaults();
  // A refused restore-link command is the result, whatever the download gave.
  s.fault("vmnic2 ethtool:SEEPROM@magic=0x50485952 errno=EIO");
  EXPECT_EQ(download("vmnic2", phyFile("7316.phy")), 28u);
  // A refused prepare: 230, no download.
  s.fault("vmnic2 ethtool:SEEPROM@magic=0x50485950 errno=EIO");
  m = s.journal().mark();
  EXPECT_EQ(download("vmnic2", phyFile("7316.phy")), 230u);
  EXPECT_TRUE(since(m).where("op=mii:write").empty());
}

TEST_F(ExtPhy, A731x5StatusOfGoodAndBadCountsAsDone) {
  // Both status words answer: the good one (0x600D in 1.0xA81B) is taken first.
  s.fault("vmnic3 mii:read@reg=43036 data=dead always");
  EXPECT_EQ(download("vmnic3", phyFile("7323.phy")), 0u);
  s.clearFaults();
  s.fault("vmnic3 mii:read@reg=43035 data=dead always");
  s.fault("vmnic3 mii:read@reg=43036 data=0000 always");
  EXPECT_EQ(download("vmnic3", phyFile("7323.phy")), 230u) << "bad image";
  s.clearFaults();
  s.fault("vmnic3 mii:read@reg=16397 data=8000 always");
  EXPECT_EQ(download("vmnic3", phyFile("7323.phy")), 230u) << "bad CRC";
}

class ExtPhyNative : public ExtPhy {
 protected:
  ExtPhyNative() : ExtPhy("bn4-extphy.conf") {}
};

TEST_F(ExtPhyNative, DownloadsGoThroughThePhyCallback) {
  auto m = s.journal().mark();
  ASSERT_EQ(download("vmnic20", phyFile("7327.phy")), 0u);
  EXPECT_EQ(sink("BN4", 0, 4), dataOf(phyFile("7327.phy")));
  zvsim::Journal j = since(m).where("if=vmnic20");
  EXPECT_EQ(j.values("phycmd"), (std::vector<std::string>{"0x50485950", "0x50485952"}));
  EXPECT_TRUE(j.where("op=mii:write").empty()) << "no MII requests on the native road";
  const std::string file = phyFile("7381.phy");
  ASSERT_EQ(download("vmnic20", file), 0u);
  EXPECT_EQ(sink("BN4", 0, 2), dataOf(file, 16384));
}

}  // namespace

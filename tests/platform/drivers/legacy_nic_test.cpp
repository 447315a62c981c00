// The legacy NIC driver through the seam: device files, ethtool, the private request, MII,
// sockets, journal and faults.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ethtool.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "nic_test_host.h"
#include "test_root.h"
#include "zvos.h"
#include "zvsim/board.h"
#include "zvsim/hotplug.h"
#include "zvsim/session.h"

namespace {

// The private request record as the library sends it: 4-byte command, 1128-byte payload.
struct PrivReq {
  uint32_t cmd;
  // Arguments and answers share these bytes. The tests place words in them by byte offset with
  // memcpy, so a request's input is overwritten by its answer.
  uint8_t body[1128];
};
// The byte array needs no alignment, so no padding follows cmd: 4 + 1128 = 1132. A change in
// either member breaks the build here instead of shifting the payload.
static_assert(sizeof(PrivReq) == 1132, "private request");

// Fixture for one open device file on the small host. A test calls openDev first; the helpers then
// send their requests through fd and put the remembered name into each one.
class LegacyNic : public ::testing::Test {
 protected:
  LegacyNic() : s(nictest::smallHost()) {}
  ~LegacyNic() override {
    // Runs before the members are destroyed, so the device is closed while its session still
    // exists. A test that closes fd itself must set it back to -1, or the number would be closed a
    // second time.
    if (fd >= 0) zvos_close(fd);
  }
  // Returns void because ASSERT_GE needs that. fd is overwritten without closing an earlier one,
  // so a test that opens again closes first.
  void openDev(const char *nic = "vmnic2") {
    std::string p = std::string("/vmfs/devices/char/vmkdriver/") + nic;
    fd = zvos_open(p.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << p << ": " << strerror(errno);
    // Set only after a successful open. The helpers take the interface name from here, and a
    // request naming another interface than the device's is refused.
    name = nic;
  }
  // Wraps the command record in an ifreq by pointer, so the driver's answer lands in the caller's
  // own struct. ifname replaces the opened name for the test that needs a mismatch.
  int ethtool(void *data, const char *ifname = nullptr) {
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    // Copies at most IFNAMSIZ - 1 characters; the memset above supplies the terminator that
    // strncpy leaves out for a name of that length.
    strncpy(ifr.ifr_name, ifname ? ifname : name.c_str(), IFNAMSIZ - 1);
    ifr.ifr_data = static_cast<char *>(data);
    return zvos_ioctl(fd, SIOCETHTOOL, &ifr);
  }
  // Same envelope as ethtool(), with the request number at the start of the device-private range.
  // The answer replaces the contents of *q, which is why callers clear the record between
  // requests.
  int priv(PrivReq *q) {
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char *>(q);
    return zvos_ioctl(fd, 0x89F0, &ifr);
  }
  // Unlike ethtool(), the MII data travels inside the ifreq's union and not behind a pointer. It
  // therefore has to be copied in before the call and back out after it.
  int mii(unsigned long req, struct mii_ioctl_data *m) {
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    memcpy(&ifr.ifr_ifru, m, sizeof *m);
    int rc = zvos_ioctl(fd, req, &ifr);
    memcpy(m, &ifr.ifr_ifru, sizeof *m);
    return rc;
  }
  // Reads `len` NVRAM bytes in chunks of `max`, as the library's transfer loop does.
  int readEeprom(uint32_t off, uint8_t *out, uint32_t len, uint32_t max) {
    // One buffer serves every chunk: the ethtool header followed directly by room for the largest
    // data part.
    std::vector<uint8_t> buf(sizeof(struct ethtool_eeprom) + max);
    for (uint32_t done = 0; done < len;) {
      uint32_t n = std::min(max, len - done);
      auto *e = reinterpret_cast<struct ethtool_eeprom *>(buf.data());
      // Wipes the previous chunk, so stale bytes can't pass for an answer. It covers the header
      // too, hence the fields are filled in afterwards.
      memset(buf.data(), 0xFF, buf.size());
      e->cmd = ETHTOOL_GEEPROM;
      e->magic = 0;
      e->offset = off + done;
      e->len = n;
      // Stops at the first failed chunk and leaves errno from that request. Chunks already copied
      // stay in out.
      if (ethtool(e) != 0) return -1;
      memcpy(out + done, e->data, n);
      done += n;
    }
    return 0;
  }
  // Sends the whole length as one request. The magic is a parameter because the tests send a wrong
  // one, the accepted one and one that carries a PHY command.
  int writeEeprom(uint32_t off, const uint8_t *in, uint32_t len, uint32_t magic) {
    std::vector<uint8_t> buf(sizeof(struct ethtool_eeprom) + len);
    auto *e = reinterpret_cast<struct ethtool_eeprom *>(buf.data());
    e->cmd = ETHTOOL_SEEPROM;
    e->magic = magic;
    e->offset = off;
    e->len = len;
    memcpy(e->data, in, len);
    return ethtool(e);
  }

  zvsim::Session s;
  // -1 means that no device is open, and the destructor relies on it.
  int fd = -1;
  std::string name;
};

TEST_F(LegacyNic, DriverInformationStatisticsAndAddresses) {
  openDev();
  struct ethtool_drvinfo d {};
  d.cmd = ETHTOOL_GDRVINFO;
  // This first answer also gives the counts that size the later requests, so the test ends here if
  // it fails.
  ASSERT_EQ(ethtool(&d), 0);
  EXPECT_STREQ(d.driver, "vrn2x");
  EXPECT_STREQ(d.version, "7.15.2");
  EXPECT_STREQ(d.fw_version, "bc 7.15.2 PHY:1.2.0");
  EXPECT_STREQ(d.bus_info, "0000:04:00.0");
  EXPECT_EQ(d.eedump_len, 512u * 1024);
  // Fatal because the buffers below are sized from n_stats and two entries are read from them.
  ASSERT_EQ(d.n_stats, 2u);

  // Names sit in fixed slots of ETH_GSTRING_LEN (32) bytes, whatever their length: two statistics
  // need 64 bytes after the header, and the second name starts at byte 32.
  std::vector<uint8_t> sb(sizeof(struct ethtool_gstrings) + ETH_GSTRING_LEN * d.n_stats);
  auto *gs = reinterpret_cast<struct ethtool_gstrings *>(sb.data());
  gs->cmd = ETHTOOL_GSTRINGS;
  gs->string_set = ETH_SS_STATS;
  ASSERT_EQ(ethtool(gs), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(gs->data), "rx_bytes");
  EXPECT_STREQ(reinterpret_cast<char *>(gs->data) + ETH_GSTRING_LEN, "tx_bytes");
  // One 64-bit value per name, in the order of the strings: data[0] belongs to rx_bytes and
  // data[1] to tx_bytes.
  std::vector<uint8_t> vb(sizeof(struct ethtool_stats) + 8 * d.n_stats);
  auto *st = reinterpret_cast<struct ethtool_stats *>(vb.data());
  st->cmd = ETHTOOL_GSTATS;
  ASSERT_EQ(ethtool(st), 0);
  EXPECT_EQ(st->data[0], 1000u);
  EXPECT_EQ(st->data[1], 2000u);

  std::vector<uint8_t> pb(sizeof(struct ethtool_perm_addr) + 32);
  auto *pa = reinterpret_cast<struct ethtool_perm_addr *>(pb.data());
  pa->cmd = ETHTOOL_GPERMADDR;
  // size works both ways: the caller offers 32 bytes of room and the driver answers with the 6 it
  // used.
  pa->size = 32;
  ASSERT_EQ(ethtool(pa), 0);
  EXPECT_EQ(pa->size, 6u);
  const uint8_t mac[6] = {0x02, 0x7A, 0x11, 0x04, 0x00, 0x02};
  EXPECT_EQ(memcmp(pa->data, mac, 6), 0);

  // 7 is no valid link answer, so the 1 expected below must have been written by the driver.
  struct ethtool_value v {ETHTOOL_GLINK, 7};
  ASSERT_EQ(ethtool(&v), 0);
  EXPECT_EQ(v.data, 1u);
  struct ethtool_cmd c {};
  c.cmd = ETHTOOL_GSET;
  ASSERT_EQ(ethtool(&c), 0);
  EXPECT_EQ(ethtool_cmd_speed(&c), 10000u);
  EXPECT_EQ(c.duplex, DUPLEX_FULL);
  EXPECT_EQ(c.port, PORT_FIBRE);
  EXPECT_EQ(c.phy_address, 1);
}

// The test names stand at the result words the library reads for each test: NVRAM at word 4
// (word 0 on the Harrow3 driver), interrupt at word 5.
TEST(LegacySelfTest, TestNamesFollowTheDriversResultWords) {
  zvsim::Session s;  // the built-in host: vmnic2 (vrn2x), vmnic18 (hrx3)
  const struct {
    const char *nic;
    // Slot numbers in the list of test names, not results. The two drivers order their tests
    // differently, so each row has its own.
    unsigned nvram, interrupt, registers;
  } cases[] = {{"vmnic2", 4, 5, 0}, {"vmnic18", 0, 5, 2}};
  for (const auto &c : cases) {
    std::string path = std::string("/vmfs/devices/char/vmkdriver/") + c.nic;
    int fd = zvos_open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << path;
    struct ifreq ifr {};
    strncpy(ifr.ifr_name, c.nic, IFNAMSIZ - 1);
    struct ethtool_drvinfo d {};
    d.cmd = ETHTOOL_GDRVINFO;
    ifr.ifr_data = reinterpret_cast<char *>(&d);
    ASSERT_EQ(zvos_ioctl(fd, SIOCETHTOOL, &ifr), 0);
    // Slot 5 is read below, which takes at least six names.
    ASSERT_GT(d.testinfo_len, 5u);
    std::vector<uint8_t> sb(sizeof(struct ethtool_gstrings) + ETH_GSTRING_LEN * d.testinfo_len);
    auto *gs = reinterpret_cast<struct ethtool_gstrings *>(sb.data());
    gs->cmd = ETHTOOL_GSTRINGS;
    gs->string_set = ETH_SS_TEST;
    // Only the data pointer changes; the interface name set above serves both requests.
    ifr.ifr_data = reinterpret_cast<char *>(gs);
    ASSERT_EQ(zvos_ioctl(fd, SIOCETHTOOL, &ifr), 0);
    // The strings now lie in sb, so the descriptor can go before they are compared.
    zvos_close(fd);
    // Builds a string from slot i up to its terminator; slot 4, for example, starts at byte 4 * 32
    // = 128.
    auto name = [&](unsigned i) { return std::string(reinterpret_cast<char *>(gs->data) + i * ETH_GSTRING_LEN); };
    // Compares only the first letters, as the rest of the name may carry more text. The full name
    // is printed on a mismatch.
    EXPECT_EQ(name(c.nvram).compare(0, 5, "nvram"), 0) << c.nic << ": " << name(c.nvram);
    EXPECT_EQ(name(c.interrupt).compare(0, 9, "interrupt"), 0) << c.nic << ": " << name(c.interrupt);
    EXPECT_EQ(name(c.registers).compare(0, 8, "register"), 0) << c.nic << ": " << name(c.registers);
  }
}

TEST_F(LegacyNic, RequestsMustNameTheDevicesInterface) {
  openDev();
  struct ethtool_value v {ETHTOOL_GLINK, 0};
  // The mark limits the search to entries written after it, here the one refused request.
  auto m = s.journal().mark();
  EXPECT_EQ(ethtool(&v, "vmnic3"), -1);
  EXPECT_EQ(errno, EINVAL);
  // The single entry carries both names: the device that was opened and the interface the request
  // asked for.
  EXPECT_EQ(s.journal().since(m).where("if=vmnic2", "ifr_name=vmnic3").size(), 1u);
}

// An open device answers from the host as it stands at each request, not as it was at the open.
TEST_F(LegacyNic, AnOpenDeviceFollowsChangesOfTheHost) {
  openDev("vmnic3");
  // Opens no new descriptor, so a change in the answer can only come through the one already open.
  // The MTU stands at byte 4 of the payload, after the version word.
  auto mtu = [&] {
    PrivReq q{};
    q.cmd = 5;  // the interface's parameters
    EXPECT_EQ(priv(&q), 0);
    uint32_t v;
    memcpy(&v, q.body + 4, 4);
    return v;
  };
  EXPECT_EQ(mtu(), 1500u);
  s.set("vmnic3", "mtu", "9000");
  EXPECT_EQ(mtu(), 9000u);
  // The link as the port's state has it at each request, however often it was asked before.
  auto link = [&] {
    struct ethtool_value l {ETHTOOL_GLINK, 7};
    EXPECT_EQ(ethtool(&l), 0);
    return l.data;
  };
  EXPECT_EQ(link(), 0u);
  // Asked twice before the link is set, so an answer kept from an earlier request would show up in
  // the next check.
  EXPECT_EQ(link(), 0u);
  s.set("BX2.1", "link", "up 10000 full");
  EXPECT_EQ(link(), 1u);
  s.set("BX2.1", "link", "down");
  EXPECT_EQ(link(), 0u);
  auto m = s.journal().mark();
  // Removes the PCI function while its descriptor stays open. The next request must then fail with
  // ENODEV rather than answer from what was known at the open.
  zvsim::hotplugRemove(s.dir(), "function", "0000:04:00.1");
  struct ethtool_value v {ETHTOOL_GLINK, 0};
  EXPECT_EQ(ethtool(&v), -1);
  EXPECT_EQ(errno, ENODEV);
  // The journal holds the error as a number; 19 is ENODEV on Linux.
  EXPECT_EQ(s.journal().since(m).where("if=vmnic3", "errno=19").size(), 1u);
}

TEST_F(LegacyNic, NativeAndUnknownFunctionsHaveNoDeviceFile) {
  for (const char *nic : {"vmnic30", "vmnic20", "vmnic99"}) {
    std::string p = std::string("/vmfs/devices/char/vmkdriver/") + nic;
    int f = zvos_open(p.c_str(), O_RDWR);
    EXPECT_LT(f, 0) << nic;
    // Reached only when the expectation above failed; it keeps the unexpected descriptor from
    // staying open.
    if (f >= 0) zvos_close(f);
  }
}

TEST_F(LegacyNic, EepromIsReadInTheCallersChunksAndWrittenWithTheMagic) {
  openDev();
  auto m = s.journal().mark();
  std::vector<uint8_t> out(2500);
  ASSERT_EQ(readEeprom(0x100, out.data(), 2500, 1024), 0);
  auto j = s.journal().since(m).where("if=vmnic2", "op=ethtool:GEEPROM");
  // 2500 bytes in chunks of 1024 make 1024 + 1024 + 452. The offsets start at 0x100 and grow by
  // 0x400 each time.
  EXPECT_EQ(j.values("len"), (std::vector<std::string>{"1024", "1024", "452"}));
  EXPECT_EQ(j.values("off"), (std::vector<std::string>{"0x100", "0x500", "0x900"}));

  const uint8_t word[4] = {0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(writeEeprom(0x40, word, 4, 0x12345678), -1) << "wrong magic";
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(writeEeprom(0x40, word, 4, 0x669955AA), 0);
  uint8_t back[4];
  ASSERT_EQ(readEeprom(0x40, back, 4, 16), 0);
  // The 864xx driver takes each word byte-reversed and keeps it in NVRAM order.
  const uint8_t stored[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(memcmp(back, stored, 4), 0);
  // The upgrade commands of an external PHY travel as the magic and write nothing.
  const uint8_t zero[4] = {0, 0, 0, 0};
  ASSERT_EQ(writeEeprom(0x40, zero, 4, 0x50485950), 0);
  ASSERT_EQ(readEeprom(0x40, back, 4, 16), 0);
  EXPECT_EQ(memcmp(back, stored, 4), 0);
  // Past the end of the image.
  EXPECT_EQ(readEeprom(512 * 1024 - 2, back, 4, 16), -1);
}

TEST_F(LegacyNic, PrivateRequestsAnswerInTheFullRecord) {
  openDev();
  PrivReq q{};
  q.cmd = 3;  // chip register
  // Three words make up a register request: the offset, the value that is filled in by the answer,
  // and the access type, where 0 means a chip register.
  uint32_t reg[3] = {0xA400, 0, 0};
  memcpy(q.body, reg, sizeof reg);
  ASSERT_EQ(priv(&q), 0);
  memcpy(reg, q.body, sizeof reg);
  EXPECT_EQ(reg[1], 0x168Eu);

  // Cleared so that nothing of the previous answer remains in the payload.
  q = PrivReq{};
  q.cmd = 7;  // configuration dword 0: vendor and device
  ASSERT_EQ(priv(&q), 0);
  memcpy(reg, q.body, sizeof reg);
  // The device ID is the upper half and the vendor ID the lower: 0x168E7A10.
  EXPECT_EQ(reg[1], 0x168Eu << 16 | 0x7A10u);

  q = PrivReq{};
  q.cmd = 5;
  uint32_t ver = 1;
  memcpy(q.body, &ver, 4);
  ASSERT_EQ(priv(&q), 0);
  uint32_t mtu;
  memcpy(&mtu, q.body + 4, 4);
  EXPECT_EQ(mtu, 1500u);
  // Six address bytes and two zeros, compared together so that the padding is checked as well.
  const uint8_t mac[8] = {0x02, 0x7A, 0x11, 0x04, 0x00, 0x02, 0, 0};
  EXPECT_EQ(memcmp(q.body + 8, mac, 8), 0);

  // DCBX: a set's 252 configuration bytes come back at offset 12 of later gets.
  q = PrivReq{};
  q.cmd = 11;
  memset(q.body + 12, 0x5A, 252);
  ASSERT_EQ(priv(&q), 0);
  q = PrivReq{};
  q.cmd = 10;
  ver = 3;
  memcpy(q.body, &ver, 4);
  ASSERT_EQ(priv(&q), 0);
  memcpy(&ver, q.body, 4);
  EXPECT_EQ(ver, 3u);
  // Both ends of the stored block are checked: it covers offsets 12 to 263, and 264 must still be
  // zero.
  EXPECT_EQ(q.body[12], 0x5A);
  EXPECT_EQ(q.body[12 + 251], 0x5A);
  EXPECT_EQ(q.body[12 + 252], 0);

  q = PrivReq{};
  q.cmd = 12;  // self-test: test 2 fails
  ASSERT_EQ(priv(&q), 0);
  // Results start at byte 16 as 64-bit words, zero for a pass. Test 2 is therefore at byte 32.
  uint64_t words[16];
  memcpy(words, q.body + 16, sizeof words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[2], 1u);

  q = PrivReq{};
  q.cmd = 8;  // not a command of the driver
  EXPECT_EQ(priv(&q), -1);
}

TEST_F(LegacyNic, ConfigurationSpaceIsTheSameOnEveryRoad) {
  openDev();
  FILE *f = zvos_fopen("/sys/bus/pci/devices/0000:04:00.0/config", "rb");
  ASSERT_NE(f, nullptr);
  // The 64-byte standard header, compared as 16 dwords through each of the two commands.
  uint8_t file[64];
  ASSERT_EQ(fread(file, 1, sizeof file, f), sizeof file);
  fclose(f);
  for (uint32_t off = 0; off < 64; off += 4) {
    uint32_t want;
    memcpy(&want, file + off, 4);
    for (uint32_t cmd : {3u, 7u}) {
      PrivReq q{};
      q.cmd = cmd;
      uint32_t reg[3] = {off, 0, 1};  // access type 1: configuration space
      memcpy(q.body, reg, sizeof reg);
      ASSERT_EQ(priv(&q), 0);
      memcpy(reg, q.body, sizeof reg);
      EXPECT_EQ(reg[1], want) << "command " << cmd << " offset " << off;
    }
  }
}

TEST_F(LegacyNic, MiiRegistersOfThePhy) {
  openDev();
  struct mii_ioctl_data m {};
  // The driver fills in phy_id, and the same record is reused below, so the register requests go
  // to that PHY.
  ASSERT_EQ(mii(SIOCGMIIPHY, &m), 0);
  EXPECT_EQ(m.phy_id, 1);
  struct {
    uint16_t reg, want;
  } regs[] = {{2, 0x0020}, {3, 0x60B0}};
  for (auto r : regs) {
    m.reg_num = r.reg;
    ASSERT_EQ(mii(SIOCGMIIREG, &m), 0);
    EXPECT_EQ(m.val_out, r.want) << r.reg;
  }
  m.reg_num = 0;
  // 0x9140 is 0x8000 (reset) plus 0x1140, so 0x1140 remains once the reset bit has cleared.
  m.val_in = 0x9140;  // with the reset bit
  ASSERT_EQ(mii(SIOCSMIIREG, &m), 0);
  ASSERT_EQ(mii(SIOCGMIIREG, &m), 0);
  EXPECT_EQ(m.val_out, 0x1140) << "the reset bit clears itself";
  m.val_in = 0x0100;  // autoneg off: not what the link gives
  ASSERT_EQ(mii(SIOCSMIIREG, &m), 0);
  ASSERT_EQ(mii(SIOCGMIIREG, &m), 0);
  EXPECT_EQ(m.val_out, 0x0100) << "a stored register wins over the link";
}

TEST_F(LegacyNic, FaultsFailTheChosenRequest) {
  // nth=2 counts matching requests: the first GLINK succeeds, the second fails with EIO and the
  // third succeeds again.
  s.fault("vmnic2 ethtool:GLINK errno=EIO nth=2");
  openDev();
  struct ethtool_value v {ETHTOOL_GLINK, 0};
  EXPECT_EQ(ethtool(&v), 0);
  EXPECT_EQ(ethtool(&v), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(ethtool(&v), 0);
  zvos_close(fd);
  fd = -1;

  s.fault("vmnic3 dev:open errno=EACCES");
  EXPECT_LT(zvos_open("/vmfs/devices/char/vmkdriver/vmnic3", O_RDWR), 0);
  EXPECT_EQ(errno, EACCES);
  // The rule hit the open before this one; the same path now opens.
  int f = zvos_open("/vmfs/devices/char/vmkdriver/vmnic3", O_RDWR);
  EXPECT_GE(f, 0);
  zvos_close(f);
}

// A device file's descriptor is a real one: a character device to fstat, its number free
// again once closed, and requests on a closed number refused.
TEST_F(LegacyNic, DeviceDescriptorsCloseLikeFiles) {
  openDev();
  const int first = fd;
  struct stat st;
  ASSERT_EQ(zvos_fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // Stays open throughout, so the reopened device must get the freed number while a neighbour is
  // in use.
  int other = zvos_open("/vmfs/devices/char/vmkdriver/vmnic3", O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(other, fd);
  EXPECT_EQ(zvos_close(fd), 0);
  // fd keeps its old value on purpose: the next calls all use a number that is no longer open.
  EXPECT_LT(zvos_fstat(fd, &st), 0);
  EXPECT_EQ(errno, EBADF);
  struct ethtool_value v {ETHTOOL_GLINK, 0};
  EXPECT_LT(ethtool(&v), 0);
  EXPECT_EQ(zvos_close(fd), -1);
  EXPECT_EQ(errno, EBADF);
  for (int i = 0; i < 3; ++i) {
    openDev();
    EXPECT_EQ(fd, first) << "the lowest free number, as open gives it";
    EXPECT_EQ(ethtool(&v), 0);
    EXPECT_EQ(zvos_close(fd), 0);
  }
  fd = -1;
  EXPECT_EQ(zvos_close(other), 0);
}

TEST_F(LegacyNic, SettingsPersistAndSetsAreChecked) {
  openDev();
  struct ethtool_ringparam r {};
  r.cmd = ETHTOOL_GRINGPARAM;
  ASSERT_EQ(ethtool(&r), 0);
  EXPECT_EQ(r.rx_pending, 1019u);
  EXPECT_EQ(r.rx_max_pending, 4078u);
  // Turns the answer of the get into a set, so the fields not changed below keep their current
  // values.
  r.cmd = ETHTOOL_SRINGPARAM;
  r.rx_pending = 5000;
  EXPECT_EQ(ethtool(&r), -1) << "above the maximum";
  r.rx_pending = 2048;
  ASSERT_EQ(ethtool(&r), 0);
  // Asked once before the set: what the driver keeps of it must not outlive the set.
  struct ethtool_pauseparam was {ETHTOOL_GPAUSEPARAM, 9, 9, 9};
  ASSERT_EQ(ethtool(&was), 0);
  // Had the host started with these settings, the check after the set would prove nothing.
  EXPECT_FALSE(was.autoneg == 0 && was.rx_pause == 1 && was.tx_pause == 0) << "the set below changes it";
  struct ethtool_pauseparam p {ETHTOOL_SPAUSEPARAM, 0, 1, 0};
  ASSERT_EQ(ethtool(&p), 0);
  struct ethtool_wolinfo w {};
  w.cmd = ETHTOOL_SWOL;
  w.wolopts = 0x02;  // not supported
  EXPECT_EQ(ethtool(&w), -1);

  // A later process (a fresh host snapshot) sees the stored values.
  zvsim::HostPtr h = s.host();
  const zvsim::Function *f = h->functionByNic("vmnic2");
  // Stored as current/maximum, so the refused 5000 has left no trace.
  EXPECT_NE(h->setting(*f, "ring").find("rx 2048/4078"), std::string::npos);
  // Cleared so that the 2048 can't be left over from the set.
  r = {};
  r.cmd = ETHTOOL_GRINGPARAM;
  ASSERT_EQ(ethtool(&r), 0);
  EXPECT_EQ(r.rx_pending, 2048u);
  p = {ETHTOOL_GPAUSEPARAM, 9, 9, 9};
  ASSERT_EQ(ethtool(&p), 0);
  EXPECT_EQ(p.autoneg, 0u);
  EXPECT_EQ(p.rx_pause, 1u);
  EXPECT_EQ(p.tx_pause, 0u);
}

TEST(LegacyNicBuiltin, EveryLegacyFunctionAnswersAndNoNativeOneHasADevice) {
  zvsim::Session s;  // the built-in host
  zvsim::HostPtr h = s.host();
  int legacy = 0;
  for (const zvsim::Function &f : h->functions()) {
    if (f.nic.empty()) continue;
    std::string p = "/vmfs/devices/char/vmkdriver/" + f.nic;
    int fd = zvos_open(p.c_str(), O_RDWR);
    // A native function must fail this open too, so it is tried before the two kinds part.
    if (!f.legacy) {
      EXPECT_LT(fd, 0) << f.nic;
      if (fd >= 0) zvos_close(fd);
      continue;
    }
    ++legacy;
    ASSERT_GE(fd, 0) << f.nic;
    struct ethtool_drvinfo d {};
    d.cmd = ETHTOOL_GDRVINFO;
    struct ifreq ifr {};
    strncpy(ifr.ifr_name, f.nic.c_str(), IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char *>(&d);
    EXPECT_EQ(zvos_ioctl(fd, SIOCETHTOOL, &ifr), 0) << f.nic;
    // The expected values come from the host model, so functions added to the built-in host are
    // checked without a change here.
    EXPECT_EQ(std::string(d.driver), f.driver) << f.nic;
    EXPECT_EQ(d.eedump_len, h->board(f).nvmSize()) << f.nic;
    zvos_close(fd);
  }
  // Keeps the test from passing on a host without legacy functions, where the loop would check
  // nothing.
  EXPECT_GT(legacy, 0);
}

// Reaches the same host through a plain datagram socket. No device file is open, so the name in
// each request alone selects the interface.
class Sockets : public ::testing::Test {
 protected:
  Sockets() : s(nictest::smallHost()) { fd = zvos_socket(AF_INET, SOCK_DGRAM, 0); }
  ~Sockets() override { zvos_close(fd); }
  // Takes the caller's ifreq because the answer comes back in its union. strncpy pads with zeros,
  // so a reused record keeps nothing of an older name.
  int req(unsigned long r, const char *ifname, struct ifreq *ifr) {
    strncpy(ifr->ifr_name, ifname, IFNAMSIZ - 1);
    return zvos_ioctl(fd, r, ifr);
  }
  zvsim::Session s;
  int fd;
};

TEST_F(Sockets, InterfaceAddressesByName) {
  ASSERT_GE(fd, 0);
  struct ifreq ifr {};
  ASSERT_EQ(req(SIOCGIFADDR, "vmnic2", &ifr), 0);
  auto *sin = reinterpret_cast<struct sockaddr_in *>(&ifr.ifr_addr);
  EXPECT_STREQ(inet_ntoa(sin->sin_addr), "192.0.2.10");
  // Address and mask share the ifreq's union, so this answer replaces the address, which has been
  // compared by now.
  ASSERT_EQ(req(SIOCGIFNETMASK, "vmnic2", &ifr), 0);
  sin = reinterpret_cast<struct sockaddr_in *>(&ifr.ifr_netmask);
  EXPECT_STREQ(inet_ntoa(sin->sin_addr), "255.255.255.0");

  // No address: the request fails and the record stays as the caller left it.
  struct ifreq none {};
  memset(&none.ifr_addr, 0xAB, sizeof none.ifr_addr);
  EXPECT_EQ(req(SIOCGIFADDR, "vmnic3", &none), -1);
  // Byte 4 of the sockaddr is the first byte of the IPv4 address, after the 2-byte family and
  // 2-byte port.
  EXPECT_EQ(reinterpret_cast<uint8_t *>(&none.ifr_addr)[4], 0xAB);

  EXPECT_EQ(req(SIOCGIFADDR, "vmnic99", &ifr), -1);
  EXPECT_EQ(errno, ENODEV);
}

TEST(SocketAddress, AnAddressWithoutLengthHasTheMaskOfItsRenderedRoute) {
  zvsim::HostSpec h = nictest::smallHost();
  // Given without a prefix length, and before the session is built from the specification.
  h.function("0000:04:00.1").ip("192.0.2.11");
  zvsim::Session s(h);
  int fd = zvos_socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr {};
  strncpy(ifr.ifr_name, "vmnic3", IFNAMSIZ - 1);
  ASSERT_EQ(zvos_ioctl(fd, SIOCGIFNETMASK, &ifr), 0);
  zvos_close(fd);
  EXPECT_STREQ(inet_ntoa(reinterpret_cast<struct sockaddr_in *>(&ifr.ifr_netmask)->sin_addr), "255.255.255.0");
  std::string r4 = zvtest::readFile(s.root("/proc/net/route"));
  EXPECT_NE(r4.find("vmnic3\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t"), std::string::npos) << r4;
}

TEST_F(Sockets, FlagsIndexEthtoolAndTheRefusedLegacyRequest) {
  struct ifreq ifr {};
  ASSERT_EQ(req(SIOCGIFFLAGS, "vmnic2", &ifr), 0);
  EXPECT_TRUE(ifr.ifr_flags & IFF_UP);
  EXPECT_TRUE(ifr.ifr_flags & IFF_RUNNING);
  // Changes one bit of the flags just read, so the set hands back the others as they were.
  ifr.ifr_flags &= ~IFF_UP;
  ASSERT_EQ(req(SIOCSIFFLAGS, "vmnic2", &ifr), 0);
  ASSERT_EQ(req(SIOCGIFFLAGS, "vmnic2", &ifr), 0);
  EXPECT_FALSE(ifr.ifr_flags & IFF_UP);

  // The same index as the rendered sysfs file (the loopback interface is 1).
  ASSERT_EQ(req(SIOCGIFINDEX, "vmnic3", &ifr), 0);
  EXPECT_EQ(ifr.ifr_ifindex, 3);
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/net/vmnic3/ifindex")), "3\n");

  struct ethtool_value v {ETHTOOL_GLINK, 0};
  ifr.ifr_data = reinterpret_cast<char *>(&v);
  ASSERT_EQ(req(SIOCETHTOOL, "vmnic2", &ifr), 0);
  EXPECT_EQ(v.data, 1u);
  auto m = s.journal().mark();
  // The legacy request carries its command in the interface request, after the name.
  const uint32_t suspend = 6;
  // The union still holds the pointer to v from the request above. Here the command itself goes
  // there, so the old bytes are cleared first.
  memset(&ifr.ifr_ifru, 0, sizeof ifr.ifr_ifru);
  memcpy(&ifr.ifr_ifru, &suspend, 4);
  EXPECT_EQ(req(0x89F7, "vmnic2", &ifr), -1) << "only the Harrow3 driver obc6830 answers it";
  EXPECT_EQ(errno, EOPNOTSUPP);
  EXPECT_EQ(s.journal().since(m).where("ch=sock", "if=vmnic2", "op=nice:6").size(), 1u);
}

}  // namespace

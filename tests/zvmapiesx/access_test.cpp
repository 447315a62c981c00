// Private driver requests, register access, ethtool NVRAM, MII and self-tests against the
// simulated legacy drivers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_root.h"
#include "zv_advparam.h"
#include "zv_boards.h"
#include "zvmapi_access.h"
#include "zvmapi_adapter.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zv_refresh_pass.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// The values set here are the ones the tests expect back. BX2 carries vmnic2 and vmnic3 on its two
// ports and L19 carries vmnic0, so changing a register, version or address here means changing the
// matching expectations too.
zvsim::HostSpec legacyHost() {
  zvsim::HostSpec h;
  h.host().nodename("sim-esx-05").release("6.7.0");
  h.adapter("BX2").board(zv::board::kB3_10G2P).pci("0000:04:00").ports(2).nvm("b3-2p-vlan").reg(0xA400, 0x168E);
  h.port("BX2", 0).link(zvsim::Link::up(10000)).media("fibre").phy(1, 0x0020, 0x60B0);
  // The failing self-test word 2 is the one that test type 6 reads later on; every other word
  // asked for is expected to pass.
  h.function("0000:04:00.0").adapter("BX2").nic("vmnic2").driver("vrn2x", "7.15.2")
      .fw("bc 7.15.2 PHY:1.2.0").mac("027A11040002").selftest(2, "fail");
  // The D3 power state makes vmnic3 the counterpart of vmnic2 in the power test.
  h.function("0000:04:00.1").adapter("BX2").nic("vmnic3").driver("vrn2x", "7.15.2").mac("027A11040003")
      .power("D3");
  h.adapter("L19").board(zv::board::k7419_1G2P).pci("0000:03:00").ports(1).nvm("blank:256K").reg(0x808, 0x74190000);
  h.port("L19", 0).link(zvsim::Link::up(1000)).media("tp").phy(1, 0x0020, 0x60B0);
  h.function("0000:03:00.0").adapter("L19").nic("vmnic0").driver("vrn2", "2.2.5").mac("027A11030000");
  return h;
}

// GoogleTest builds this fixture anew for each test, so each one starts with its own session and
// journal. Tests take a journal mark, make calls, then look only at the requests recorded since
// that mark.
class ZvmapiLegacy : public ::testing::Test {
 protected:
  zvsim::Session s{legacyHost()};
  // Each call allocates a new record, even for a name already used, and fills it through
  // GetInfoFromEthtool. That sends requests of its own, so take the journal mark after this call.
  // The fixture owns the record: a test must not free it.
  ADAPTER_INFO *fn(const char *nic) {
    ADAPTER_INFO *a = AllocateAdapter();
    strcpy(reinterpret_cast<char *>(a->service_name), nic);
    EXPECT_EQ(GetInfoFromEthtool(a), 1) << nic;
    made.push_back(a);
    return a;
  }
  // Records are freed in TearDown, which runs before the members are destroyed, so the session
  // still exists at that point.
  std::vector<ADAPTER_INFO *> made;
  void TearDown() override {
    for (ADAPTER_INFO *a : made) FreeAdapter(a);
  }
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
};

// The facts come out of the strings and addresses of legacyHost: driver version "7.15.2" splits
// into 7 and 15, PCI address 0000:04:00 gives bus 4, and the firmware string "bc 7.15.2 PHY:1.2.0"
// yields the PHY part without its prefix.
TEST_F(ZvmapiLegacy, EthtoolFactsFillTheRecord) {
  ADAPTER_INFO *a = fn("vmnic2");
  EXPECT_EQ(a->adapter.nic_type, 5u);
  EXPECT_STREQ(reinterpret_cast<char *>(a->driver_name), "vrn2x");
  EXPECT_EQ(a->drv_major, 7u);
  EXPECT_EQ(a->drv_minor, 15u);
  EXPECT_EQ(a->bus_no, 4u);
  EXPECT_EQ(a->line_speed, 5u);
  EXPECT_EQ(a->link_status, 4u);
  EXPECT_EQ(a->media_type, 4u);
  EXPECT_STREQ(reinterpret_cast<char *>(a->ext_phy_fw_ver), "1.2.0");
  EXPECT_EQ(a->xmit_link_speed, ~0ull);
  EXPECT_EQ(fn("vmnic0")->adapter.nic_type, 4u);
}

TEST_F(ZvmapiLegacy, PrivateRequestPresetsAndANullRecord) {
  auto m = s.journal().mark();
  char nic[] = "vmnic2";
  EXPECT_EQ(ESXi_Ioctl(nic, ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM, nullptr), -1);
  EXPECT_TRUE(since(m).where("op=priv:10").empty());
  orbn_vmware_ioctl_req req;
  // The record starts full of junk here and zeroed below, yet the expected versions go out both
  // times. The preset therefore comes from ESXi_Ioctl, and a caller need not set it.
  memset(&req, 0xAB, sizeof req);
  EXPECT_GE(ESXi_Ioctl(nic, ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM, &req), 0);
  EXPECT_EQ(since(m).where("op=priv:10").values("ver"), (Strings{"3"}));
  memset(&req, 0, sizeof req);
  EXPECT_GE(ESXi_Ioctl(nic, ORBN_VMWARE_CIM_CMD_GET_LLDP_PARAM, &req), 0);
  EXPECT_EQ(since(m).where("op=priv:9").values("ver"), (Strings{"2"}));
  memset(&req, 0, sizeof req);
  EXPECT_GE(ESXi_Ioctl(nic, ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM, &req), 0);
  // The last byte of 027A11040002, the address legacyHost gives vmnic2.
  EXPECT_EQ(req.cmd_req.get_nic_param_req.current_mac_addr[5], 0x02);
  s.fault("vmnic2 priv:5 errno=EIO");
  EXPECT_EQ(ESXi_Ioctl(nic, ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM, &req), -1);

  // A name without a device file fails, but its record carries the command and preset,
  // so the interface status traced for it is the preset all-ones word.
  char none[] = "vmnic77";
  memset(&req, 0, sizeof req);
  EXPECT_EQ(ESXi_Ioctl(none, ORBN_VMWARE_CIM_CMD_GET_NIC_STATUS, &req), -1);
  EXPECT_EQ(req.cmd, (uint32_t)ORBN_VMWARE_CIM_CMD_GET_NIC_STATUS);
  EXPECT_EQ(req.cmd_req.get_nic_status_req.nic_status, 0xFFFFFFFFu);
  // The level is set before the log is opened and the file is read only after it is closed. The
  // variable is then removed so that later tests in this process do not inherit it.
  setenv("DebugLevel", "0x2", 1);
  InitializeLogFile();
  U32 up = 0;
  GetIfconfigInfo(none, &up);
  UnInitializeLogFile();
  unsetenv("DebugLevel");
  EXPECT_EQ(up, 1u);
  EXPECT_NE(zvtest::readFile(s.root(ZVMAPI_LOG_FILE)).find("GetIfconfigInfo: nic_status = 0xffffffff\n"),
            std::string::npos);
}

TEST_F(ZvmapiLegacy, RegisterAndConfigurationReadsPickTheirCommand) {
  ADAPTER_INFO *x = fn("vmnic2"), *v = fn("vmnic0");
  auto m = s.journal().mark();
  // A start value no read below expects, so a read that leaves the variable alone cannot pass for
  // one that filled it.
  U32 val = 7;
  EXPECT_EQ(ReadObcReg(v, 0x160000, &val), 0u);
  EXPECT_TRUE(since(m).where("op=priv:3").empty()) << "nothing is sent for that register on vrn2";
  EXPECT_EQ(ReadObcReg(x, 0xA400, &val), 1u);
  EXPECT_EQ(val, 0x168Eu);
  EXPECT_EQ(ReadObcReg(v, 0x808, &val), 1u);
  EXPECT_EQ(val, 0x74190000u);
  m = s.journal().mark();
  EXPECT_EQ(ReadObcCfgReg(x, 0, &val), 1u);
  // The first configuration word of a PCI function holds the device ID in its upper 16 bits and
  // the vendor ID in its lower 16.
  EXPECT_EQ(val, (zv::board::kB3_10G2P.did << 16) | zv::board::kB3_10G2P.vid);
  EXPECT_EQ(ReadObcCfgReg(v, 0, &val), 1u);
  auto j = since(m);
  // The same call takes two roads: the vrn2x function sends private request 7, while the vrn2
  // function sends register request 3 marked type=1.
  EXPECT_EQ(j.where("op=priv:7").size(), 1u);
  EXPECT_EQ(j.where("op=priv:3", "type=1").size(), 1u);
  s.fault("vmnic2 priv:7 errno=EIO");
  EXPECT_EQ(ReadObcCfgReg(x, 0, &val), 0u);
  // A failed read clears the output, so the identifier left by the previous read does not survive
  // as a stale answer.
  EXPECT_EQ(val, 0u);
  EXPECT_EQ(WriteObcReg(x, 0xA470, 0x55), 1u);  // one of the board's writable registers
  // The value written by one access path is read back by the other, which shows both reach the
  // same register.
  EXPECT_EQ(EthtoolMemRd(x, 0xA470, &val), 1u);
  EXPECT_EQ(val, 0x55u);
}

// A refresh pass reads a configuration word of a function once; a write on the way, or the
// pass's end, makes the next read ask again. Other reads always ask.
TEST_F(ZvmapiLegacy, ARefreshPassReadsAConfigurationWordOnce) {
  ADAPTER_INFO *x = fn("vmnic2"), *y = fn("vmnic3");
  // Counts the register requests for 0xa400 that really reached one interface. The mark is never
  // renewed in this test, so the expected counts are running totals: a step answered from the pass
  // leaves the number as it was.
  auto reads = [&](uint64_t m, const char *iface) {
    return since(m).where("op=priv:3", std::string("if=") + iface, "reg=0xa400").size();
  };
  U32 val = 0;
  auto m = s.journal().mark();
  {
    // The inner braces matter: the pass lasts as long as this object, and the reads after the
    // block must fall outside it.
    ZvRefreshPass pass;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ReadCfgWord(x, 0xA400, &val), 1u);
      EXPECT_EQ(val, 0x168Eu);
    }
    EXPECT_EQ(reads(m, "vmnic2"), 1u);
    ReadCfgWord(y, 0xA400, &val);
    EXPECT_EQ(reads(m, "vmnic3"), 1u) << "each function is asked for its own";
    EXPECT_EQ(ReadObcReg(x, 0xA400, &val), 1u);
    EXPECT_EQ(reads(m, "vmnic2"), 2u) << "a plain read is never answered from the pass";
    EXPECT_EQ(WriteObcReg(x, 0xA470, 0x55), 1u);
    EXPECT_EQ(ReadCfgWord(x, 0xA400, &val), 1u);
    EXPECT_EQ(reads(m, "vmnic2"), 3u) << "a write drops what the pass kept";
    struct ethtool_cmd get = {};
    get.cmd = ETHTOOL_GSET;
    zv_ethtool_request(x, &get);
    ReadCfgWord(x, 0xA400, &val);
    EXPECT_EQ(reads(m, "vmnic2"), 3u) << "an ethtool read keeps it";
    EXPECT_EQ(EthtoolSetSpeedWithBW(x, 50), 0);
    ReadCfgWord(x, 0xA400, &val);
    EXPECT_EQ(reads(m, "vmnic2"), 4u) << "an ethtool setting drops it";
    EthtoolPhyWr(x, 0, 0x1140);
    ReadCfgWord(x, 0xA400, &val);
    EXPECT_EQ(reads(m, "vmnic2"), 5u) << "a PHY register write drops it";
  }
  // Two reads with no pass alive add two requests, taking the total from 5 to 7.
  EXPECT_EQ(ReadCfgWord(x, 0xA400, &val), 1u);
  EXPECT_EQ(ReadCfgWord(x, 0xA400, &val), 1u);
  EXPECT_EQ(reads(m, "vmnic2"), 7u) << "outside a pass every read asks";
}

TEST_F(ZvmapiLegacy, PowerStateFromTheCapabilityList) {
  EXPECT_EQ(IsDeviceInD0State(fn("vmnic2")), 1);
  EXPECT_EQ(IsDeviceInD0State(fn("vmnic3")), 0);
  ADAPTER_INFO *k = AllocateAdapter();
  // The type is set by hand and no name is given. The answer for this type is 0 without a single
  // request, as the empty journal shows.
  k->adapter.nic_type = 6;
  auto m = s.journal().mark();
  EXPECT_EQ(IsDeviceInD0State(k), 0);
  EXPECT_TRUE(since(m).empty());
  FreeAdapter(k);
}

TEST_F(ZvmapiLegacy, NvramReadsAndWritesInChunks) {
  ADAPTER_INFO *a = fn("vmnic2");
  std::vector<U8> buf(2500, 0x11);
  auto m = s.journal().mark();
  ASSERT_EQ(EthtoolSetEeprom(a, 0x100, buf.data(), 2500, 0x669955AA), 0u);
  auto w = since(m).where("op=ethtool:SEEPROM");
  // 2500 bytes split into 1024 + 1024 + 452, and each offset moves on by 0x400 from 0x100. Every
  // chunk must carry the caller's magic, not just the first.
  EXPECT_EQ(w.values("len"), (Strings{"1024", "1024", "452"}));
  EXPECT_EQ(w.values("off"), (Strings{"0x100", "0x500", "0x900"}));
  EXPECT_EQ(w.values("magic"), (Strings{"0x669955aa", "0x669955aa", "0x669955aa"}));
  std::vector<U8> back(2500, 0);
  m = s.journal().mark();
  ASSERT_EQ(EthtoolGetEeprom(a, 0x100, back.data(), 2500), 0u);
  EXPECT_EQ(since(m).where("op=ethtool:GEEPROM").values("len"), (Strings{"1024", "1024", "452"}));
  EXPECT_EQ(back, buf);
  m = s.journal().mark();
  ASSERT_EQ(EthtoolGetEeprom(a, 0, back.data(), 16), 0u);
  // A read of zero bytes succeeds and sends nothing, so only the 16-byte request is in the
  // journal.
  ASSERT_EQ(EthtoolGetEeprom(a, 0, back.data(), 0), 0u);
  EXPECT_EQ(since(m).where("op=ethtool:GEEPROM").values("len"), (Strings{"16"}));
  s.fault("vmnic2 ethtool:GEEPROM errno=EIO nth=2");
  // One failed chunk fails the whole read with 28; the caller is not told of a partial success.
  EXPECT_EQ(EthtoolGetEeprom(a, 0, back.data(), 2500), 28u);
}

TEST_F(ZvmapiLegacy, ProtectedPartsNeedThePartnersLockBeforeAnyWrite) {
  ADAPTER_INFO *a = fn("vmnic2"), *partner = fn("vmnic3");
  a->eepromWP = ZV_EEPROM_WP_PROTECTED;
  a->partner_adapter = partner;
  std::vector<U8> buf(64, 0x22);
  auto m = s.journal().mark();
  // The library is not started here, so the partner's lock cannot be taken.
  EXPECT_EQ(EthtoolSetEeprom(a, 0, buf.data(), 64, 0x669955AA), ZVMAPI_ZVMAPI_NOT_INITIALIZED);
  // The refusal has to come before the first chunk, or a failed lock would leave the NVRAM partly
  // written.
  EXPECT_TRUE(since(m).where("op=ethtool:SEEPROM").empty());
}

TEST_F(ZvmapiLegacy, TransferSizeAndTheHr3PhyRoadOfTheFamilyLayer) {
  ADAPTER_INFO *a = fn("vmnic2");
  std::vector<U8> buf(1100);
  auto m = s.journal().mark();
  ASSERT_EQ(EthtoolGetEeprom(a, 0, buf.data(), 16), 0u);
  ASSERT_EQ(EthtoolGetEeprom(a, 0, buf.data(), 1100), 0u);
  EXPECT_EQ(since(m).where("if=vmnic2", "op=ethtool:GEEPROM").values("len"),
            (std::vector<std::string>{"16", "1024", "76"}));
  // An Hr3 record goes through the family layer's MII requests on a socket.
  ADAPTER_INFO *h = fn("vmnic0");
  // Overriding the type is what selects the other road; vmnic0 is otherwise type 4. The mark is
  // taken afresh below because fn has sent requests since the last one.
  h->adapter.nic_type = ZV_NIC_HR3;
  U32 v = 0;
  m = s.journal().mark();
  EXPECT_EQ(ZVmapiPhyRd(h, 2, &v), 1u);
  EXPECT_EQ(v, 0x0020u);
  EXPECT_EQ(since(m).where("if=vmnic0", "op=mii:phy").size(), 1u);
  EXPECT_EQ(since(m).where("if=vmnic0", "op=mii:read").values("reg"), (std::vector<std::string>{"2"}));
}

TEST_F(ZvmapiLegacy, PhyIdentifierAndMiiAccess) {
  ADAPTER_INFO *a = fn("vmnic0");
  EXPECT_EQ(GetPhyId(a), 0u);
  // The identifier words 0x0020 and 0x60B0 are packed, not simply joined: 0x0020 shifted left by
  // 10 gives 0x8000, the top six bits of 0x60B0 shifted left by 16 give 0x60000000, and its low
  // ten bits give 0xB0.
  EXPECT_EQ(a->phy_id, 0x600080B0u);
  EXPECT_EQ(a->phy_addr, 1u);
  U32 v = 0;
  EXPECT_EQ(ZVmapiPhyRd(a, 2, &v), 1u);
  EXPECT_EQ(v, 0x0020u);
  ADAPTER_INFO *other = AllocateAdapter();
  other->adapter.nic_type = 0;
  EXPECT_EQ(ZVmapiPhyRd(other, 2, &v), ZVMAPI_NOT_SUPPORTED_NIC);
  other->adapter.nic_type = 6;
  // Type 6 counts as success with an identifier of zero, whereas type 0 above is refused as
  // unsupported.
  EXPECT_EQ(GetPhyId(other), 0u);
  EXPECT_EQ(other->phy_id, 0u);
  FreeAdapter(other);
}

TEST_F(ZvmapiLegacy, SelfTestsReadTheirResultWordAndTheLedTest) {
  ADAPTER_INFO *a = fn("vmnic2");
  char dev[256];
  zv_device_path(dev, "vmnic2");
  a->hDrv = zvos_open(dev, O_RDWR);
  ASSERT_GE(a->hDrv, 0);
  // Neither result value, so a 0 seen afterwards was written by the call.
  U64 out = 7;
  // Register test (type 1) reads word 0: the board passes it; word 2 (MAC loopback) fails.
  EXPECT_EQ(PerformEthtoolTest(a, 1, 0, &out), 1u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(PerformEthtoolTest(a, 6, 0, &out), 1u);
  // The return value says that the test could be run and the output says how it went, so a failed
  // loopback still returns 1.
  EXPECT_EQ(out, 1u) << "a failed MAC loopback";
  EXPECT_EQ(PerformEthtoolTest(a, 2, 0, &out), 1u);
  EXPECT_EQ(out, 0u) << "MII register test";
  auto m = s.journal().mark();
  EXPECT_EQ(PerformEthtoolTest(a, 8, 0, &out), 0u);
  EXPECT_EQ(out, 1u);
  // Family 5 refreshes its permanent address first (shared-memory registers, then the
  // driver's permanent address); the driver information is the only request on the held
  // descriptor.
  Strings ops = since(m).where("ch=dev").values("op");
  // This must stop the test when it fails, since taking end() - 3 of a shorter list would be
  // undefined.
  ASSERT_GE(ops.size(), 3u) << since(m).text();
  EXPECT_EQ(Strings(ops.end() - 3, ops.end()), (Strings{"dev:open", "ethtool:GPERMADDR", "ethtool:GDRVINFO"}))
      << since(m).text();
  for (size_t i = 0; i + 3 < ops.size(); ++i) EXPECT_TRUE(ops[i] == "dev:open" || ops[i] == "priv:3") << ops[i];
  m = s.journal().mark();
  EXPECT_EQ(PerformEthtoolTest(a, 10, 0, &out), 1u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(since(m).where("op=ethtool:PHYS_ID").values("data"), (Strings{"2"}));
  // When the ethtool self-test fails, the private request runs the test.
  s.fault("vmnic2 ethtool:TEST errno=EOPNOTSUPP");
  m = s.journal().mark();
  EXPECT_EQ(PerformEthtoolTest(a, 1, 0, &out), 1u);
  EXPECT_EQ(since(m).where("op=priv:12").size(), 1u);
  // The test opened this descriptor itself, so it closes it and puts back -1, leaving no closed
  // number in the record.
  zvos_close(a->hDrv);
  a->hDrv = -1;
}

TEST_F(ZvmapiLegacy, SocketRequestsShareOneDescriptorAndRefuseAMissingDriver) {
  ADAPTER_INFO *a = fn("vmnic2");
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, "vmnic2");
  int err = -1;
  EXPECT_EQ(DoNicIOCTL(a, ZV_SIOCGIFFLAGS, reinterpret_cast<char *>(&ifr), &err), 0u);
  EXPECT_EQ(err, 0);
  // The first request leaves its descriptor in the record and the second must find and reuse it.
  int first = a->hDrv;
  EXPECT_NE(first, -1);
  EXPECT_EQ(DoNicIOCTL(a, ZV_SIOCGIFFLAGS, reinterpret_cast<char *>(&ifr), &err), 0u);
  EXPECT_EQ(a->hDrv, first);
  ADAPTER_INFO *b = AllocateAdapter();
  b->flags = ZVMAPI_MINIPORT_NOT_INSTALLED;
  EXPECT_EQ(DoNicIOCTL(b, ZV_SIOCGIFFLAGS, reinterpret_cast<char *>(&ifr), &err), 15u);
  // The refusal comes before any descriptor is opened.
  EXPECT_EQ(b->hDrv, -1);
  FreeAdapter(b);
}

TEST_F(ZvmapiLegacy, DriverFactsRefreshAndThePermanentAddress) {
  ADAPTER_INFO *a = fn("vmnic2");
  a->supported_flag = 0xFFFF;
  EXPECT_EQ(ReadDriverGenInfo(a), 0u);
  EXPECT_STREQ(a->adapter.current_mac_addr, "027A11040002");
  EXPECT_STREQ(a->adapter.permanent_mac_addr, "027A11040002");
  // The refresh clears the bits of 0x4C08 and keeps the rest: 0xFFFF becomes 0xB3F7.
  EXPECT_EQ(a->supported_flag, 0xFFFFu & ~0x4C08u);
  ADAPTER_INFO *gone = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(gone->service_name), "vmnic77");
  EXPECT_EQ(EthtoolGetPermAddr(gone), 28u);
  FreeAdapter(gone);
}

// These predicates are checked on hand-filled records, with no simulated host behind them. The
// vrn2xx row shows that a longer name does not match by its prefix. The hrx3 rows sit on both
// sides of 3.37, and 4.0 shows that a higher major wins although its minor is below 37.
TEST(ZvmapiPredicates, DriverSupportTable) {
  struct Case { const char *drv; U32 maj, min; U32 native; U32 supported, managed; };
  const Case cases[] = {{"vrn2", 0, 0, 0, 1, 1},   {"vrn2x", 0, 0, 0, 1, 1}, {"vrn2xx", 0, 0, 0, 0, 0},
                        {"hrx3", 3, 36, 0, 0, 0},  {"hrx3", 3, 37, 0, 0, 1}, {"hrx3", 4, 0, 0, 0, 1},
                        {"kpnentv", 8, 50, 4, 1, 1}, {"vbre3", 1, 0, 3, 1, 1}};
  for (const Case &c : cases) {
    ADAPTER_INFO *a = AllocateAdapter();
    strcpy(reinterpret_cast<char *>(a->driver_name), c.drv);
    a->drv_major = c.maj;
    a->drv_minor = c.min;
    a->native_interface = c.native;
    EXPECT_EQ(IsNicSupported(a), c.supported) << c.drv << " " << c.maj << "." << c.min;
    EXPECT_EQ(CanDoMgmtOperations(a), c.managed) << c.drv << " " << c.maj << "." << c.min;
    FreeAdapter(a);
  }
  ADAPTER_INFO *h = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(h->driver_name), "hrx3");
  // This check follows the version string, as the numeric version fields are not set here; the
  // answer changes between 0.97 and 0.98.
  strcpy(reinterpret_cast<char *>(h->adapter.driver_version), "0.97");
  EXPECT_EQ(CanGetEthtoolLink(h), 0u);
  strcpy(reinterpret_cast<char *>(h->adapter.driver_version), "0.98");
  EXPECT_EQ(CanGetEthtoolLink(h), 1u);
  FreeAdapter(h);
}

}  // namespace

// libzvbvfc loaded as the plug-in loads it, against simulated hosts: FCoE functions and their
// VN ports on every back-end, fabric, statistics, targets and LUNs.
#include <stdlib.h>

#include "storage_lib.h"
#include "test_root.h"
#include "zvbvfc.h"
#include "zvsim/host_spec.h"
#include "zvsim/session.h"

namespace {

using zvtest::field;
using zvtest::StorageLib;

// Drives the library only through entry points looked up by name, with pointer types taken from
// the header's own declarations, so a call that no longer fits the header fails to compile. A test
// builds a simulated Session, calls Load so that discovery runs against that host, turns a PCI bus
// number into a handle with handleOfBus, then compares the returned records and, in places, the
// session's journal of driver requests. Faults and link changes are applied to the live session,
// and the fixture frees the library after each test.
struct Api {
  explicit Api(const StorageLib &l)
      : Load(l.fn<decltype(ZVBVFC_LoadLibrary)>("ZVBVFC_LoadLibrary")),
        Free(l.fn<decltype(ZVBVFC_FreeLibrary)>("ZVBVFC_FreeLibrary")),
        PortCount(l.fn<decltype(ZVBVFC_GetPortCount)>("ZVBVFC_GetPortCount")),
        Open(l.fn<decltype(ZVBVFC_OpenAdapter)>("ZVBVFC_OpenAdapter")),
        Close(l.fn<decltype(ZVBVFC_CloseAdapter)>("ZVBVFC_CloseAdapter")),
        Fcoe(l.fn<decltype(ZVBVFC_GetFcoeInfo)>("ZVBVFC_GetFcoeInfo")),
        VnPort(l.fn<decltype(ZVBVFC_GetVNPortInfo)>("ZVBVFC_GetVNPortInfo")),
        Stats(l.fn<decltype(ZVBVFC_GetPortStats)>("ZVBVFC_GetPortStats")),
        Targets(l.fn<decltype(ZVBVFC_GetTgtInfo)>("ZVBVFC_GetTgtInfo")),
        Luns(l.fn<decltype(ZVBVFC_GetLunInfo)>("ZVBVFC_GetLunInfo")),
        Scsi(l.fn<decltype(ZVBVFC_SendScsiCommand)>("ZVBVFC_SendScsiCommand")) {}
  decltype(ZVBVFC_LoadLibrary) *Load;
  decltype(ZVBVFC_FreeLibrary) *Free;
  decltype(ZVBVFC_GetPortCount) *PortCount;
  decltype(ZVBVFC_OpenAdapter) *Open;
  decltype(ZVBVFC_CloseAdapter) *Close;
  decltype(ZVBVFC_GetFcoeInfo) *Fcoe;
  decltype(ZVBVFC_GetVNPortInfo) *VnPort;
  decltype(ZVBVFC_GetPortStats) *Stats;
  decltype(ZVBVFC_GetTgtInfo) *Targets;
  decltype(ZVBVFC_GetLunInfo) *Luns;
  decltype(ZVBVFC_SendScsiCommand) *Scsi;
};

// Most significant byte first, the order WWNs have in the records: for 0x2000027a113b0003, i=0
// shifts by 56 and gives 0x20, and i=7 shifts by 0 and gives 0x03.
std::vector<uint8_t> wwnBytes(uint64_t v) {
  std::vector<uint8_t> b(8);
  for (int i = 0; i < 8; ++i) b[i] = (uint8_t)(v >> (56 - 8 * i));
  return b;
}
// Copies a raw array into a vector so that EXPECT_EQ compares and prints the contents; two bare
// arrays would be compared by address.
std::vector<uint8_t> bytes(const uint8_t *p, size_t n) { return std::vector<uint8_t>(p, p + n); }

class Zvbvfc : public ::testing::Test {
 protected:
  // Declared before api because api's constructor looks its symbols up in lib; members are
  // destroyed in reverse order, so lib also outlives the pointers.
  StorageLib lib{ZVBVFC_SO};
  Api api{lib};
  // Runs after the test body has returned, so a Session local to the body is already gone. It also
  // runs for a test that never called Load and for one that has already called Free.
  void TearDown() override { api.Free(); }

  // Handle of the physical port on PCI bus `bus`, opening every port.
  uint32_t handleOfBus(unsigned bus) {
    // Needs a successful Load first. Ports are opened in index order and the search stops at the
    // match, so later ones stay unopened. The checks are EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value. A miss records a failure and returns 0,
    // which is no port's handle, since handles start at 1.
    uint32_t n = 0;
    EXPECT_EQ(api.PortCount(&n), 0u);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t h = 0;
      EXPECT_EQ(api.Open(i, &h), 0u);
      ZVBVFC_FCOE_INFO info{};
      EXPECT_EQ(api.Fcoe(h, &info), 0u);
      if (info.PciBusNum == bus) return h;
    }
    ADD_FAILURE() << "no FCoE port on bus " << bus;
    return 0;
  }
};

TEST_F(Zvbvfc, ExportsOnlyItsOperations) {
  // The list must not be empty, or the loop below would pass without checking a name. rfind with
  // position 0 matches only at the start, so it is a prefix test.
  std::vector<std::string> syms = zvtest::exportedSymbols(ZVBVFC_SO);
  ASSERT_FALSE(syms.empty());
  for (const auto &s : syms) EXPECT_EQ(s.rfind("ZVBVFC_", 0), 0u) << s;
  EXPECT_FALSE(lib.has("ZVBVIS_LoadLibrary"));
}

// BX2 through the vrn2fc device, then K25 (with one VN port), WKP and SFC through the
// kpnnativefc channel. VN ports are not instances.
TEST_F(Zvbvfc, FindsEveryFcoeFunctionOfTheBuiltInHost) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t n = 0;
  ASSERT_EQ(api.PortCount(&n), 0u);
  ASSERT_EQ(n, 4u);
  // Both arrays are indexed by instance number and so fix the discovery order. Two ports share
  // device ID 0x8080, and only the bus number tells them apart.
  const unsigned buses[] = {0x04, 0x3b, 0x3e, 0x60};
  const unsigned devices[] = {0x168E, 0x8080, 0x165C, 0x8080};
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t h = 0;
    ASSERT_EQ(api.Open(i, &h), 0u);
    EXPECT_EQ(h, i + 1);
    ZVBVFC_FCOE_INFO info{};
    info.Version = 2;
    ASSERT_EQ(api.Fcoe(h, &info), 0u);
    // Unary plus makes a promoted copy, so no reference is bound to the record's field and an
    // 8-bit value prints as a number.
    EXPECT_EQ(+info.PciBusNum, buses[i]) << i;
    EXPECT_EQ(+info.DeviceID, devices[i]) << i;
  }
  uint32_t h = 0;
  // Valid indexes run from 0 to n-1, so n is the first one refused.
  EXPECT_EQ(api.Open(n, &h), ZVBVFC_STATUS_NO_INSTANCE);
  EXPECT_EQ(api.PortCount(nullptr), ZVBVFC_STATUS_INVALID_PARAM);
}

TEST_F(Zvbvfc, FcoeRecordOfEachFamily) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t k25 = handleOfBus(0x3b), bx2 = handleOfBus(0x04);
  ZVBVFC_FCOE_INFO a{};
  a.Version = 2;
  ASSERT_EQ(api.Fcoe(k25, &a), 0u);
  EXPECT_EQ(bytes(a.WWNN, 8), wwnBytes(0x2000027a113b0003ull));
  EXPECT_EQ(bytes(a.WWPN, 8), wwnBytes(0x1000027a113b0003ull));
  EXPECT_EQ(+a.NpivCount, 1u);
  EXPECT_EQ(+a.PhyPortNum, 2);  // PCI function 3, not a quad-port board
  EXPECT_EQ(+a.MTU, 2500u);
  EXPECT_EQ(+a.PCIESpeed, 80u);
  EXPECT_EQ(+a.MediaType, 4u);
  EXPECT_EQ(field(a.DriverName, 16), "kpnfc");
  EXPECT_EQ(field(a.MFWVersion, 32), "08.50.12.00");
  EXPECT_EQ(a.DriverLoaded, 1);

  // The older family's character device: fixed description, no chip revision, and no
  // management-firmware text (the caller's bytes stay).
  ZVBVFC_FCOE_INFO b;
  // A non-zero fill tells bytes the call left alone from bytes it set to zero, which a zeroed
  // record could not show.
  memset(&b, 0x33, sizeof b);
  b.Version = 2;
  ASSERT_EQ(api.Fcoe(bx2, &b), 0u);
  EXPECT_EQ(field(b.ModelDesc, 128), "Zavren 10G FCoE Adapter");
  // The last byte of the field was 0x33 before the call, so a zero here shows that the call wrote
  // to the end of the field, not just the text.
  EXPECT_EQ(b.ModelDesc[127], 0);
  EXPECT_EQ(+b.ChipRevId, 0u);
  EXPECT_EQ(b.MFWVersion[0], 0x33);
  EXPECT_EQ(b.FCFSelectionMethod, 0x33);  // never filled

  EXPECT_EQ(api.Fcoe(99, &a), ZVBVFC_STATUS_FAILED);  // the handle is checked first
  // Both arguments are bad here, and the answer is the handle's status rather than the null
  // pointer's; that is what proves the order.
  EXPECT_EQ(api.Fcoe(99, nullptr), ZVBVFC_STATUS_FAILED);
  EXPECT_EQ(api.Fcoe(k25, nullptr), ZVBVFC_STATUS_INVALID_PARAM);
}

TEST_F(Zvbvfc, VnPortsAreReachedThroughTheirPhysicalPort) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t k25 = handleOfBus(0x3b);
  ZVBVFC_VNPORT_INFO p{}, v{};
  p.Version = v.Version = 2;
  // Index 0 is the physical port itself and 1 its first VN port. The physical port names itself as
  // its parent, which lets a caller treat both kinds of record alike.
  ASSERT_EQ(api.VnPort(k25, 0, &p), 0u);
  ASSERT_EQ(api.VnPort(k25, 1, &v), 0u);
  EXPECT_EQ(p.PortType, 0);
  EXPECT_EQ(v.PortType, 1);
  EXPECT_EQ(bytes(p.ParentWWPN, 8), bytes(p.WWPN, 8));
  EXPECT_EQ(bytes(v.ParentWWPN, 8), bytes(p.WWPN, 8));
  EXPECT_EQ(bytes(v.WWPN, 8), wwnBytes(0x1001027a113b0003ull));
  EXPECT_EQ(+v.NpivIndex, 1u);
  EXPECT_EQ(+p.PortState, 8u);
  EXPECT_EQ(+p.PortFCID, 0x020101u);
  EXPECT_EQ(+v.PortFCID, 0x020102u);
  EXPECT_EQ(+p.FcfCount, 1u);
  EXPECT_EQ(+p.TgtCount, 1u);  // the offline target is not counted
  EXPECT_EQ(+p.FabricVlan, 1002);
  EXPECT_EQ(bytes(p.FabricName, 8), wwnBytes(0x2000000011220006ull));
  EXPECT_EQ(bytes(p.SwitchName, 8), wwnBytes(0x1000000011220006ull));
  EXPECT_EQ(+p.FCMap, 0x0EFC00u);
  EXPECT_EQ(+p.KeepAliveTimeout, 8000u);
  EXPECT_EQ(p.FabricPriority, 128);
  EXPECT_EQ(field(p.HbaName, 32), "vmhba6");
  // NpivCount is 1 for this port, so index 2 is the first with nothing behind it.
  EXPECT_EQ(api.VnPort(k25, 2, &v), ZVBVFC_STATUS_FAILED);
  EXPECT_EQ(api.VnPort(k25, 0, nullptr), ZVBVFC_STATUS_INVALID_PARAM);

  // A port without FCF: fabric fields stay zero and no FCF query is sent.
  uint32_t wkp = handleOfBus(0x3e);
  // The mark is taken after handleOfBus, so only requests sent by the one VnPort call below count
  // in the journal check.
  auto m = s.journal().mark();
  // Version is left at 0 here, where the records above ask for 2.
  ZVBVFC_VNPORT_INFO w{};
  ASSERT_EQ(api.VnPort(wkp, 0, &w), 0u);
  EXPECT_EQ(+w.FcfCount, 0u);
  EXPECT_EQ(bytes(w.FabricName, 8), std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(s.journal().since(m).where("op=cb22").empty());
  EXPECT_EQ(w.HbaName[0], 0);  // version 1 record: no HbaName
}

TEST_F(Zvbvfc, OlderDriverLinkStateComesFromItsProcFile) {
  struct Case {
    bool wwpnLine;
    uint32_t state;
  };
  for (const Case &c : {Case{true, 8u}, Case{false, 4u}}) {
    zvsim::HostSpec spec = zvsim::HostSpec::builtin();
    // The replacement text still contains LPORT_ST_READY, yet state 4 is expected: the ready word
    // alone does not make the port count as up.
    if (!c.wwpnLine) {
      auto f = spec.file("/proc/scsi/vrn2fc/3");
      f.text("SCSI Device Information:").text("  WWPN 2100001122334455").text("  LPORT_ST_READY");
    }
    // Each pass has its own host, so the library is loaded inside the loop and freed at its end;
    // the next Load then discovers the new host.
    zvsim::Session s(spec);
    ASSERT_EQ(api.Load(), 0u);
    ZVBVFC_VNPORT_INFO p{};
    ASSERT_EQ(api.VnPort(handleOfBus(0x04), 0, &p), 0u);
    EXPECT_EQ(+p.PortState, c.state) << c.wwpnLine;
    api.Free();
  }
}

// A VN port behind the older driver's device: an extra driver instance that shares its
// physical port's hardware and handle, with its own link state in the proc files.
TEST_F(Zvbvfc, VnPortOfTheOlderDevice) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  // The section must be added before the Session is built from the spec. Its link is down while
  // the physical port's is up, so the states 4 and 8 below show that each port's own link is read.
  spec.section("vnport", "bx2-fcoe.1")
      .set("wwnn", "20:01:02:7a:11:04:00:03")
      .set("wwpn", "10:01:02:7a:11:04:00:03")
      .set("port_id", "0x010402")
      .set("link", "down");
  zvsim::Session s(spec);
  ASSERT_EQ(api.Load(), 0u);
  uint32_t n = 0;
  ASSERT_EQ(api.PortCount(&n), 0u);
  EXPECT_EQ(n, 4u);  // the VN port is no instance
  uint32_t bx2 = handleOfBus(0x04);
  ZVBVFC_FCOE_INFO info{};
  ASSERT_EQ(api.Fcoe(bx2, &info), 0u);
  EXPECT_EQ(+info.NpivCount, 1u);
  ZVBVFC_VNPORT_INFO p{}, v{};
  ASSERT_EQ(api.VnPort(bx2, 0, &p), 0u);
  ASSERT_EQ(api.VnPort(bx2, 1, &v), 0u);
  EXPECT_EQ(+p.PortState, 8u);
  EXPECT_EQ(+v.PortState, 4u);
  EXPECT_EQ(v.PortType, 1);
  EXPECT_EQ(+v.PortFCID, 0x010402u);
  EXPECT_EQ(bytes(v.WWPN, 8), wwnBytes(0x1001027a11040003ull));
  EXPECT_EQ(bytes(v.ParentWWPN, 8), bytes(p.WWPN, 8));
  // Its refresh names its own driver instance: 1, after the physical port (0).
  EXPECT_EQ(s.journal().where("drv=vrn2fc", "op=stor:4").values("hba").back(), "1");
}

// A link that goes down between two refreshes: both back-ends see it on the next query.
TEST_F(Zvbvfc, LinkChangesAreSeenByTheNextQuery) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t k25 = handleOfBus(0x3b), bx2 = handleOfBus(0x04);
  ZVBVFC_VNPORT_INFO p{};
  ASSERT_EQ(api.VnPort(k25, 0, &p), 0u);
  EXPECT_EQ(+p.PortState, 8u);
  // The handles were obtained while the links were up and are used again without a new Load, so
  // the new state has to come from the query itself.
  s.set("k25-fcoe", "link", "down");
  s.set("bx2-fcoe", "link", "down");
  ASSERT_EQ(api.VnPort(k25, 0, &p), 0u);
  EXPECT_EQ(+p.PortState, 4u);
  ASSERT_EQ(api.VnPort(bx2, 0, &p), 0u);
  EXPECT_EQ(+p.PortState, 4u);
  EXPECT_NE(zvtest::readFile(s.root("/proc/scsi/vrn2fc/3")).find("LPORT_ST_RESET"), std::string::npos);
}

TEST_F(Zvbvfc, StatisticsInDriverOrder) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t k25 = handleOfBus(0x3b);
  // Each checked counter is a multiple of 1000 of its own plus a per-port number, so a value taken
  // from the wrong field shows at once. RxFCoEFrames is 1000 + 6 = 1006 on the physical port and
  // 1000 + 1006 = 2006 on the VN port.
  for (uint32_t npiv : {0u, 1u}) {
    ZVBVFC_PORT_STATS st{};
    ASSERT_EQ(api.Stats(k25, npiv, &st), 0u);
    uint64_t host = npiv ? 1006 : 6;
    EXPECT_EQ(+st.RxFCoEFrames, 1000 + host);
    EXPECT_EQ(+st.FCoEDropedFrames, 7000 + host);
    EXPECT_EQ(+st.FLOGICount, 21000 + host);
    EXPECT_EQ(+st.LinkFailures, 30000 + host);
  }
  EXPECT_EQ(api.Stats(k25, 0, nullptr), ZVBVFC_STATUS_INVALID_PARAM);
  // A driver status comes back added to 0x60000000, so 7 becomes 0x60000007.
  s.fault("k25-fcoe cb20 status=7");
  ZVBVFC_PORT_STATS st{};
  EXPECT_EQ(api.Stats(k25, 0, &st), 0x60000007u);
}

TEST_F(Zvbvfc, OfflineTargetsLeaveGapsInTheNumbers) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.target("k25-fcoe", 2)
      .set("vnport", "0")
      .set("wwnn", "20:00:00:11:22:33:44:aa")
      .set("wwpn", "21:00:00:11:22:33:44:aa")
      .set("port_id", "0x020400");
  spec.lun("k25-fcoe", 2, 0).disk("ZSIM", "FC DISK", 1024, 4096);
  zvsim::Session s(spec);
  ASSERT_EQ(api.Load(), 0u);
  uint32_t k25 = handleOfBus(0x3b);
  // count carries the room in records on the way in and the number found on the way out. With 1
  // the call answers MORE_DATA and sets 2, which is the size of t, so the second call can reuse it
  // unchanged.
  uint32_t count = 1;
  std::vector<ZVBVFC_TGT_INFO> t(2);
  // One pointer to a contiguous run of records, not one pointer per record.
  ZVBVFC_TGT_INFO *tp[1] = {t.data()};
  EXPECT_EQ(api.Targets(k25, 0, &count, tp), ZVBVFC_STATUS_MORE_DATA);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(api.Targets(k25, 0, &count, tp), 0u);
  EXPECT_EQ(+t[0].ScsiTgtNum, 0u);
  EXPECT_EQ(+t[1].ScsiTgtNum, 2u);
  EXPECT_EQ(bytes(t[0].WWPN, 8), wwnBytes(0x2100001122334466ull));
  // The 24-bit port ID 0x020200 sits in four bytes, most significant first, behind a leading zero.
  const uint8_t pid[4] = {0x00, 0x02, 0x02, 0x00};
  EXPECT_EQ(bytes(t[0].PortID, 4), bytes(pid, 4));
  EXPECT_EQ(+t[0].LunCount, 2u);
  EXPECT_EQ(+t[1].LunCount, 1u);
  // Target 1 was asked about too, although it gets no record; that is why the numbers above jump
  // from 0 to 2.
  EXPECT_EQ(s.journal().where("op=cb21").values("tgt"), (std::vector<std::string>{"0", "1", "2"}));

  // The VN port has no targets: count 0.
  count = 5;
  EXPECT_EQ(api.Targets(k25, 1, &count, tp), 0u);
  EXPECT_EQ(count, 0u);

  // Every target answers offline: the walk ends at 128 with nothing filled, and says so.
  s.fault("k25-fcoe cb21 status=13 always");
  count = 2;
  // No target here has number 77, so finding it afterwards shows that the record was not touched.
  t[0].ScsiTgtNum = 77;
  ASSERT_EQ(api.Targets(k25, 0, &count, tp), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(+t[0].ScsiTgtNum, 77u);
}

TEST_F(Zvbvfc, LunsOfATarget) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t k25 = handleOfBus(0x3b);
  std::vector<ZVBVFC_LUN_INFO> l(2);
  // Only the first record is given a Version, though both are read after the call.
  l[0].Version = 2;
  ZVBVFC_LUN_INFO *lp[1] = {l.data()};
  uint32_t count = 2;
  ASSERT_EQ(api.Luns(k25, 0, 0, &count, lp), 0u);
  EXPECT_EQ(+l[0].ScsiLunNum, 0u);
  EXPECT_EQ(+l[1].ScsiLunNum, 1u);
  EXPECT_EQ(+l[0].Capacity, 4194304ull * 512);
  // Blocks times block size: 8388608 * 512 is 4294967296, one more than 32 bits can hold, so this
  // LUN also checks that the capacity is computed in 64 bits.
  EXPECT_EQ(+l[1].Capacity, 8388608ull * 512);
  // The trailing spaces are expected: SCSI INQUIRY pads the product name to 16 characters, and the
  // library hands the padding on.
  EXPECT_EQ(field(l[1].ProductName, 32), "FC DISK         ");
  EXPECT_EQ(api.Luns(k25, 0, 128, &count, lp), ZVBVFC_STATUS_INVALID_PARAM);
  // The offline target answers no REPORT LUNS: the driver's status comes back.
  EXPECT_EQ(api.Luns(k25, 0, 1, &count, lp), 0x60000004u);
}

TEST_F(Zvbvfc, OlderFamilyThroughItsChannel) {
  zvsim::Session s = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/storage-zv_fcoe.conf");
  ASSERT_EQ(api.Load(), 0u);
  uint32_t bx2 = handleOfBus(0x04);
  ZVBVFC_FCOE_INFO info{};
  info.Version = 2;
  ASSERT_EQ(api.Fcoe(bx2, &info), 0u);
  EXPECT_NE(field(info.ModelDesc, 128), "Zavren 10G FCoE Adapter");
  ZVBVFC_VNPORT_INFO p{};
  ASSERT_EQ(api.VnPort(bx2, 0, &p), 0u);
  EXPECT_EQ(+p.PortState, 8u);
  uint32_t count = 1;
  ZVBVFC_TGT_INFO t{};
  ZVBVFC_TGT_INFO *tp[1] = {&t};
  ASSERT_EQ(api.Targets(bx2, 0, &count, tp), 0u);
  EXPECT_EQ(+t.LunCount, 1u);
  // The journal proves the route: LUN queries go to the zv_fcoe channel and nothing reaches
  // vrn2fc, the device that serves this board on the built-in host.
  EXPECT_FALSE(s.journal().where("drv=zv_fcoe", "op=cb23").empty());
  EXPECT_TRUE(s.journal().where("drv=vrn2fc").empty());
}

// An HBA count of 0xFFFFFFFF from the channel ends discovery at once.
TEST_F(Zvbvfc, AbsurdHbaCountsEndDiscovery) {
  zvsim::Session s;
  // Set before Load, so that discovery itself meets the bad count.
  s.fault("kpnnativefc cb16 data=ffffffff00000000 always");
  ASSERT_EQ(api.Load(), 0u);
  uint32_t n = 0;
  ASSERT_EQ(api.PortCount(&n), 0u);
  EXPECT_EQ(n, 1u);  // BX2 through its device only
}

TEST_F(Zvbvfc, DriverStatusesPassThrough) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  // Taken before any fault is set, so that the rules hit only the VnPort call and not the search
  // for the port.
  uint32_t k25 = handleOfBus(0x3b);
  struct Case {
    const char *rule;
    uint32_t status;
  };
  // A VnPort query passes a driver failure on from either request, cb19 or cb22. Statuses 5 and 13
  // are added to 0x60000000, but 20 is not: it gives 0x6000000B, the same as a request that could
  // not be made at all.
  const Case cases[] = {{"k25-fcoe cb19 status=5", 0x60000005u},
                        {"k25-fcoe cb19 invoke=fail", 0x6000000Bu},
                        {"k25-fcoe cb22 status=13", 0x6000000Du},
                        {"k25-fcoe cb22 status=20", 0x6000000Bu}};
  for (const auto &c : cases) {
    s.fault(c.rule);
    ZVBVFC_VNPORT_INFO p{};
    EXPECT_EQ(api.VnPort(k25, 0, &p), c.status) << c.rule;
    // Without this a rule could still be active when the next case runs.
    s.clearFaults();
  }
  ZVBVFC_SCSI_CMND cmd{};
  uint32_t len = 0;
  EXPECT_EQ(api.Scsi(k25, 0, nullptr, &len, nullptr), ZVBVFC_STATUS_INVALID_PARAM);
  // The command is present this time, so the port index 9, which does not exist, decides the
  // status.
  EXPECT_EQ(api.Scsi(k25, 9, &cmd, &len, nullptr), ZVBVFC_STATUS_FAILED);
}

}  // namespace

namespace {

// A null count, record or array is an invalid parameter, logged like every failure.
TEST_F(Zvbvfc, NullArgumentsAreLoggedInvalidParameters) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  setenv("ZVBVFC_API_DEBUG", "4", 1);
  const uint32_t h = handleOfBus(0x3b);
  const std::string hs = "(" + std::to_string(h) + ")";
  // Capture starts after handleOfBus, so the text holds only what the calls in the table log.
  // Those calls run while the array is being initialised.
  testing::internal::CaptureStderr();
  const struct {
    uint32_t status;
    std::string line;
  } cases[] = {
      {api.PortCount(nullptr), "ZVBVFC_GetPortCount: invalid parameter.\n"},
      {api.Fcoe(h, nullptr), "ZVBVFC_GetFcoeInfo" + hs + ": invalid parameter.\n"},
      {api.VnPort(h, 0, nullptr), "ZVBVFC_GetVNPortInfo" + hs + ": invalid parameter.\n"},
      {api.Stats(h, 0, nullptr), "ZVBVFC_GetPortStats" + hs + ": invalid parameter.\n"},
      {api.Targets(h, 0, nullptr, nullptr), "ZVBVFC_GetTgtInfo" + hs + ": invalid parameter.\n"},
      {api.Scsi(h, 0, nullptr, nullptr, nullptr), "ZVBVFC_SendScsiCommand" + hs + ": invalid parameter.\n"},
  };
  // Capture ends and the variable is removed before the checks, so a failed check can print
  // normally and later tests in this process do not inherit the log level.
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZVBVFC_API_DEBUG");
  for (const auto &c : cases) {
    // This is the numeric value of ZVBVFC_STATUS_INVALID_PARAM, written out so that a changed
    // constant would be noticed.
    EXPECT_EQ(c.status, 0x60000004u) << c.line;
    EXPECT_NE(err.find(c.line), std::string::npos) << c.line << "in:\n" << err;
  }
}

}  // namespace

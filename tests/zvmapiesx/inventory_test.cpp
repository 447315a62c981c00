// The inventory interface against the simulated host: the version-fill rules of both
// records, the lookup rules, the diagnostic state probe and the chip-level record.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "board867xx.h"
#include "zv_boards.h"
#include "zv_fronts.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zv_family.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::svc;
using zvmtest::byService;
using zvmtest::HoldProgram;

// Four adapters supply five functions that differ in what the tests need: a 867xx part on vmnic30,
// a two-port part on vmnic2 and vmnic3, an older family on vmnic0 and a driver the library does
// not manage on vmnic18. Changing a value here changes the expected numbers in many tests below.
zvsim::HostSpec inventoryHost() {
  zvsim::HostSpec h;
  h.adapter("K").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm("kite-2p-npar").reg(0xE0642C, 0x3);
  h.port("K", 0).link(zvsim::Link::up(25000));
  h.function("0000:3b:00.0").adapter("K").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001)
      .mac("027A113B0000").mtu(9000);
  h.adapter("X").board(zv::board::kB3_10G2P).pci("0000:04:00").ports(2).nvm("b3-2p-vlan");  // single function
  h.port("X", 0).link(zvsim::Link::up(10000));
  // The current and permanent addresses differ on purpose, so a test can tell which one was
  // copied. Wake-up is enabled on this port and left unset on its neighbour, giving both outcomes
  // of wol_cfg.
  h.function("0000:04:00.0").adapter("X").nic("vmnic2").driver("vrn2x", "7.15.2").mac("027A11040000")
      .permMac("027A1104AB00").pause("autoneg rx tx").wol("supported=0x20 enabled=0x20");
  h.function("0000:04:00.1").adapter("X").nic("vmnic3").driver("vrn2x", "7.15.2").mac("027A11040001");
  h.adapter("L").board(zv::board::k7419_1G2P).pci("0000:03:00").ports(2).nvm("blank:256K");
  h.function("0000:03:00.0").adapter("L").nic("vmnic0").driver("vrn2", "7.12.1").mac("027A11030000");
  h.adapter("H").board(zv::board::kHr3_1G1P).pci("0000:09:00").ports(1).nvm("blank:64K");
  h.function("0000:09:00.0").adapter("H").nic("vmnic18").driver("hrx3", "3.40.0").mac("027A11090000");
  return h;
}

// The session is a member, so the simulated host exists before SetUp starts the library and
// outlasts TearDown, which stops it.
class Inventory : public ::testing::Test {
 protected:
  zvsim::Session s{inventoryHost()};
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  // Tests may leave the library started more than once or already stopped, so the count is drained
  // and not assumed to be 1.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // The result of the lookup is used directly, so the name must be one that inventoryHost
  // declares.
  U32 h(const char *name) { return byService(name)->index; }
};

// The fill is not 0, so a field that the library sets to 0 still counts as written.
constexpr unsigned char kFill = 0xAB;

// The version is stored after the fill, as the library reads it to decide which fields to write.
ZV_ADAPTER_INFO_EX filled(U32 version) {
  ZV_ADAPTER_INFO_EX e;
  memset(&e, kFill, sizeof e);
  e.version = version;
  return e;
}

// The comparison is by bytes and takes the field by reference, so it works for numbers, arrays and
// nested records alike. One changed byte is enough to make a field count as written.
template <class T>
bool untouched(const T &field) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(&field);
  for (size_t i = 0; i < sizeof field; ++i)
    if (p[i] != kFill) return false;
  return true;
}

// Each accepted version is tried on a freshly filled record, and every probe is checked in both
// directions: written from its version on, untouched below it. Fields marked 0 must stay untouched
// at all sixteen versions.
TEST_F(Inventory, AdapterRecordFillsItsVersionAndEveryLowerOneOnly) {
  // Each group: the lowest version that writes it (0 = never written).
  struct Probe {
    const char *field;
    unsigned from;
    // The lambdas capture nothing, so they convert to plain function pointers and fit in the
    // table.
    bool (*same)(const ZV_ADAPTER_INFO_EX &);
  } probes[] = {
      {"flags", 1, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.flags); }},
      {"line_speed_Kbps", 1, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.line_speed_Kbps); }},
      {"upper_misc_host_ctrl_reg", 3, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.upper_misc_host_ctrl_reg); }},
      {"driver_name", 4, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.driver_name); }},
      {"bus_type", 4, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.bus_type); }},
      {"max_speed", 5, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.max_speed); }},
      {"in_diag", 5, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.in_diag); }},
      {"arch_type", 6, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.arch_type); }},
      {"bar_size2", 7, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.bar_size2); }},
      {"ipv6", 8, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.ipv6); }},
      {"drv_build_ver_num", 9, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.drv_build_ver_num); }},
      {"iscsi_handle", 9, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.iscsi_handle); }},
      {"major_version_number", 10, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.major_version_number); }},
      {"domain_no", 11, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.domain_no); }},
      {"oem_mode", 13, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.oem_mode); }},
      {"native_interface", 14, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.native_interface); }},
      {"team_name", 0, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.team_name); }},
      {"ol_task", 0, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.ol_task); }},
      {"rss_caps", 0, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.rss_caps); }},
      {"fec_mode", 0, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.fec_mode); }},
      {"reserved1", 0, [](const ZV_ADAPTER_INFO_EX &e) { return untouched(e.reserved1); }},
  };
  for (unsigned v = 1; v <= 16; ++v) {
    ZV_ADAPTER_INFO_EX e = filled(v);
    ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic2"), &e), 0u) << v;
    EXPECT_EQ(e.version, v);
    for (const Probe &p : probes) {
      // For bar_size2, from version 7, this is false for versions 1 to 6 and true for 7 to 16.
      bool written = p.from != 0 && v >= p.from;
      EXPECT_EQ(p.same(e), !written) << p.field << " at version " << v;
    }
    // Family 6 only.
    EXPECT_TRUE(untouched(e.port_speed_caps)) << v;
    // The port is not of that family, so even version 16 leaves these fields alone.
    EXPECT_TRUE(untouched(e.keen_an_capability)) << v;
  }
  ZV_ADAPTER_INFO_EX e = filled(16);
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic2"), &e), 0u);
  EXPECT_EQ(e.adap_info.nic_type, 5u);
  // inventoryHost gives this port a current address ending in 0000 and a permanent one ending in
  // AB00.
  EXPECT_STREQ(e.adap_info.permanent_mac_addr, "027A1104AB00") << "refreshed from the driver";
  EXPECT_STREQ(e.adap_info.current_mac_addr, "027A11040000");
  EXPECT_STREQ(reinterpret_cast<const char *>(e.driver_name), "vrn2x");
  EXPECT_STREQ(reinterpret_cast<const char *>(e.manufacturer), "Zavren Corporation");
  EXPECT_EQ(e.vendor_id, 0x7A10u);
  EXPECT_EQ(e.device_id, 0x168Eu);
  EXPECT_EQ(e.link_status, 4u);
  // Line speed is a code, 5 for 10 Gb/s, while max_speed is in bits per second.
  EXPECT_EQ(e.line_speed, 5u);
  EXPECT_EQ(e.max_speed, 10000000000ull);
  EXPECT_EQ(e.in_diag, 0u);
  EXPECT_EQ(e.iscsi_handle, 0u) << "no storage child";
  // The driver version 7.15.2 is split into major 7, minor 15 and build 2.
  EXPECT_EQ(e.major_version_number, 7u);
  EXPECT_EQ(e.minor_version_number, 15u);
  EXPECT_EQ(e.drv_build_ver_num, 2u);
  EXPECT_EQ(e.native_interface, 0u);

  // Port 0's speed capabilities come from the runtime NVM_CFG1, its shutdown mode from the
  // stored one.
  zvmtest::Board867 board("K");
  // The library is already running when these values are set, so finding them in the record shows
  // that they were not fixed at start-up.
  board.setReg(board.runtimeCfg1(560 + 20), 0x44);
  board.setStoredCfg1(560 + 16, 0x4, 0x4);
  ZV_ADAPTER_INFO_EX k = filled(16);
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic30"), &k), 0u);
  EXPECT_EQ(k.port_speed_caps, 0x44u);
  EXPECT_EQ(k.port_shut_down_mode, 1u);
  // The same speed word is also stored in reserved.
  EXPECT_EQ(k.reserved, 0x44u);
  EXPECT_EQ(k.native_interface, 4u);
  EXPECT_EQ(k.mtu, 9000u);
  EXPECT_TRUE(untouched(k.iscsi_handle)) << "families 4 and 5 only";
  EXPECT_EQ(k.flags & ZVMAPI_ZVM867XX_KITEDEVICE, ZVMAPI_ZVM867XX_KITEDEVICE);
}

// The order matters to callers: a refused version still costs a refresh of the adapter, but the
// caller's record stays exactly as it was.
TEST_F(Inventory, UnsupportedVersionsAreRefusedAfterTheRefreshWithoutWriting) {
  for (U32 v : {0u, 17u}) {
    ZV_ADAPTER_INFO_EX e = filled(v);
    auto m = s.journal().mark();
    EXPECT_EQ(ZVmapiGetPhyNic(h("vmnic2"), &e), 54u) << v;
    EXPECT_FALSE(s.journal().since(m).where("if=vmnic2", "op=ethtool:GSET").empty()) << "refreshed first";
    // A second filled record with the same version serves as the reference, so the whole record is
    // compared, padding included.
    ZV_ADAPTER_INFO_EX same = filled(v);
    EXPECT_EQ(memcmp(&e, &same, sizeof e), 0) << v;
  }
  ZV_ORBN_ADAPTER_INFO_EX o;
  // This record has its own limit: 13 is accepted elsewhere in these tests and 14 is refused here.
  for (U32 v : {0u, 14u}) {
    memset(&o, kFill, sizeof o);
    o.version = v;
    EXPECT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic2"), &o), 54u) << v;
    EXPECT_TRUE(untouched(o.orbn_info)) << v;
  }
  ZV_ADAPTER_INFO_EX e = filled(1);
  // An unknown handle gives 4 and a null record gives 5, both distinct from the 54 for a bad
  // version.
  EXPECT_EQ(ZVmapiGetPhyNic(777, &e), 4u);
  EXPECT_EQ(ZVmapiGetPhyNic(h("vmnic2"), nullptr), 5u);
}

// The host has no storage function, so the test builds a child record and links it in by hand.
// Below version 9 its handle is reported as unknown, although the record is in the list.
TEST_F(Inventory, ChildHandlesAreFoundFromVersion9) {
  ADAPTER_INFO *parent = byService("vmnic2");
  ADAPTER_INFO *child = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(child->service_name), "iscsi_vmnic2");
  child->adapter.nic_type = ZV_NIC_ISCSI;
  // The handle 50 lies outside the 1 to 5 used by the physical functions, so a match can come only
  // from the child list.
  child->index = child->adapter.handle = 50;
  // The links go both ways. The child's MTU comes from the parent, and the parent's iscsi_handle
  // comes from the child.
  child->vqd = parent;
  parent->iscsi = child;
  AppendAdapterList(child, &xmapi.iscsi_list_head, &xmapi.iscsi_list_tail);
  ZV_ADAPTER_INFO_EX e = filled(8);
  EXPECT_EQ(ZVmapiGetPhyNic(50, &e), 4u);
  e = filled(9);
  ASSERT_EQ(ZVmapiGetPhyNic(50, &e), 0u);
  EXPECT_EQ(e.adap_info.nic_type, ZV_NIC_ISCSI);
  EXPECT_EQ(e.mtu, parent->mtu) << "the parent's MTU";
  EXPECT_EQ(e.adap_info.driver_loaded, 0u) << "no iSCSI host is bound";
  ZV_ORBN_ADAPTER_INFO_EX o{};
  o.version = 13;
  // Even the highest version does not help here, because this call does not search the child list.
  EXPECT_EQ(ZVmapiGetORBNNicInfoEx(50, &o), 4u) << "physical list only";
  e = filled(9);
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic2"), &e), 0u);
  EXPECT_EQ(e.iscsi_handle, 50u);
  EXPECT_EQ(e.fcoe_handle, 0u);
}

// The probe must report a lock held by another process or by this one, and must neither keep a
// free lock nor drop one already held. The checks on hMutex, where -1 means no lock, cover the
// second half.
TEST_F(Inventory, InDiagTellsWhoeverHoldsTheLockAndLeavesItAsItWas) {
  ZV_ADAPTER_INFO_EX e = filled(5);
  {
    HoldProgram other("vmnic30");
    // Waiting for this line ensures that the other process has the lock before the state is asked
    // for.
    ASSERT_EQ(other.line(), "status=0");
    ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic30"), &e), 0u);
    EXPECT_EQ(e.in_diag, 1u) << "another process";
    EXPECT_EQ(other.release(), 0);
  }
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic30"), &e), 0u);
  EXPECT_EQ(e.in_diag, 0u);
  EXPECT_EQ(byService("vmnic30")->hMutex, -1) << "the probe gave its lock back";
  ASSERT_EQ(ZVmapiInitDiag(h("vmnic30")), 0u);
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic30"), &e), 0u);
  EXPECT_EQ(e.in_diag, 1u) << "this process";
  // A probe that gave back whatever it found would end the caller's diagnostic session here.
  EXPECT_NE(byService("vmnic30")->hMutex, -1) << "and it still holds the lock";
  EXPECT_EQ(ZVmapiUnInitDiag(h("vmnic30")), 0u);
  // The record is filled again because the earlier calls wrote in_diag, which would hide whether
  // this one does.
  e = filled(5);
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic18"), &e), 0u);
  EXPECT_TRUE(untouched(e.in_diag)) << "not written for an unmanaged driver";
  EXPECT_EQ(e.adap_info.nic_type, 0u);
}

// While no lock was ever made, the probe makes none to tell: every function of the built-in
// host, its partitioned 86531 ports' included, is seen free with no set made or taken. A
// sibling another process holds still shows on the function.
TEST(InventoryProbe, MakesNoLockWhileNoneIsHeld) {
  // A session without a host description uses the built-in host, which has the partitioned ports
  // this test needs.
  zvsim::Session s;
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  // The mark comes after initialisation, so only semaphore requests made by the probes are
  // counted.
  const uint64_t m = s.journal().mark();
  ADAPTER_INFO *partitioned = nullptr, *sibling = nullptr;
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) {
    ZV_ADAPTER_INFO_EX e = filled(5);
    ASSERT_EQ(ZVmapiGetPhyNic(a->index, &e), 0u) << svc(a);
    // For other drivers in_diag keeps its fill value, so comparing it with 0 would fail.
    if (IsNicSupported(a)) { EXPECT_EQ(e.in_diag, 0u) << svc(a); }
    // The search looks for a partitioned function and another record with the same bus, device and
    // function_id. Once a pair is found the loop condition stops further searching.
    for (ADAPTER_INFO *b = xmapi.phy_list_head; b && a->mf_mode && !partitioned; b = b->next)
      if (b != a && b->bus_no == a->bus_no && b->device_no == a->device_no && b->function_id == a->function_id)
        partitioned = a, sibling = b;
  }
  EXPECT_EQ(s.journal().since(m).where("op=sem:wait").size(), 0u);
  EXPECT_EQ(s.journal().since(m).where("op=sem:rm").size(), 0u);
  // Without a pair the next block would use null pointers, so the test has to stop here.
  ASSERT_NE(partitioned, nullptr);
  {
    HoldProgram other(svc(sibling).c_str());
    ASSERT_EQ(other.line(), "status=0");
    ZV_ADAPTER_INFO_EX e = filled(5);
    ASSERT_EQ(ZVmapiGetPhyNic(partitioned->index, &e), 0u);
    // The lock is held on the sibling, yet it shows on this function, so the two share one
    // diagnostic state.
    EXPECT_EQ(e.in_diag, 1u) << svc(partitioned) << " beside " << svc(sibling);
    EXPECT_EQ(other.release(), 0);
  }
  while (xmapi.init_count > 0) ZVmapiUninitialize();
}

// Each list call checks the given count first. A count one too small returns 3 and leaves the
// array alone, so a caller never gets a partial list from the handle call.
TEST_F(Inventory, CountsHandlesAndIdentityRecords) {
  U32 n = 0;
  ASSERT_EQ(ZVmapiGetNumPhyNicEx(&n), 0u);
  ASSERT_EQ(n, 5u);
  ASSERT_EQ(ZVmapiGetNumPhyNic(&n), 0u);
  EXPECT_EQ(n, 5u);
  // The extra element guards the end: it must still hold 0xEE after the full list is written.
  std::vector<U32> list(n + 1, 0xEEu);
  EXPECT_EQ(ZVmapiGetAllPhyNicHandles(list.data(), n - 1), 3u);
  EXPECT_EQ(list, std::vector<U32>(n + 1, 0xEEu)) << "nothing written";
  ASSERT_EQ(ZVmapiGetAllPhyNicHandles(list.data(), n), 0u);
  EXPECT_EQ(list, (std::vector<U32>{1, 2, 3, 4, 5, 0xEE}));
  std::vector<ZV_ADAPTER_INFO> ids(n);
  EXPECT_EQ(ZVmapiGetAllPhyNic(ids.data(), n - 1), 3u);
  ASSERT_EQ(ZVmapiGetAllPhyNic(ids.data(), n), 0u);
  EXPECT_EQ(ids[0].handle, 1u);
  // The second record is vmnic3, although vmnic2 is the second function declared, so the order is
  // that of the library's list.
  EXPECT_EQ(std::string(ids[1].title), byService("vmnic3")->adapter.title) << "list order";
}

TEST_F(Inventory, ChipRevisionZeroIsReportedAsAllOnes) {
  // The value is planted in the library's own record, and the refresh inside ZVmapiGetPhyNic
  // leaves it in place.
  byService("vmnic0")->chip_rev_id = 0;
  ZV_ADAPTER_INFO_EX e = filled(3);
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic0"), &e), 0u);
  EXPECT_EQ(e.chip_rev_id, 0xFFFFFFFFu);
  EXPECT_EQ(e.upper_misc_host_ctrl_reg, 0u);
  byService("vmnic0")->chip_rev_id = 0x74190010;
  ASSERT_EQ(ZVmapiGetPhyNic(h("vmnic0"), &e), 0u);
  // The reported revision is the stored value shifted right by 4 bits: 0x74190010 becomes
  // 0x07419001. The upper register field keeps the unshifted value.
  EXPECT_EQ(e.chip_rev_id, 0x07419001u);
  EXPECT_EQ(e.upper_misc_host_ctrl_reg, 0x74190010u);
}

// The chip-level record has its own version rules, checked at 13 and at 3, and it refuses an
// unmanaged driver with 131 before sending any request.
TEST_F(Inventory, ChipLevelRecord) {
  auto m = s.journal().mark();
  ZV_ORBN_ADAPTER_INFO_EX o{};
  o.version = 13;
  EXPECT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic18"), &o), 131u);
  EXPECT_TRUE(s.journal().since(m).where("if=vmnic18").empty()) << "refused before any request";

  memset(&o, kFill, sizeof o);
  o.version = 13;
  ASSERT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic2"), &o), 0u);
  // Seven bytes are written, six of address and one zero, and the eighth keeps the fill value.
  const U8 mac[8] = {0x02, 0x7A, 0x11, 0x04, 0xAB, 0x00, 0x00, kFill};
  EXPECT_EQ(memcmp(o.orbn_info.mac_address, mac, 8), 0) << "the permanent address, then a zero byte";
  EXPECT_EQ(memcmp(o.orbn_info.node_address, o.orbn_info.mac_address, 8), 0);
  EXPECT_EQ(o.orbn_info.mode, 3u);
  EXPECT_EQ(o.orbn_info.drv_state, 0u);
  EXPECT_EQ(o.orbn_info.drv_major_ver, 7u);
  EXPECT_EQ(o.orbn_info.vendor_id, 0x7A10u);
  EXPECT_EQ(o.orbn_info.bus_no, 4u);
  EXPECT_EQ(o.MaxSpeed, 5u);
  EXPECT_EQ(o.line_speed_Kbps, 10000000u);
  // The top bit stands for autonegotiation and the two low bits for the receive and transmit
  // directions, matching the port's pause setting.
  EXPECT_EQ(o.flow_ctrl, 0x80000003u) << "pause autonegotiation, receive and transmit";
  EXPECT_EQ(o.wol_cfg, 1u);
  EXPECT_EQ(o.SupportedFlags & 0x80000000u, 0x80000000u) << "interrupt information valid";
  EXPECT_EQ(o.intr_info.IntType, 0u);
  EXPECT_EQ(o.vlan_cfg, 0u);
  EXPECT_EQ(o.DisableAutoNeg, 0u);
  EXPECT_EQ(o.function_per_port, 1u);
  EXPECT_TRUE(untouched(o.vendor_name)) << "no version writes it";
  EXPECT_TRUE(untouched(o.physical_link_up));

  // The record is used again without a new fill, so this check relies on the call storing 0 over
  // the 1 left by vmnic2.
  ASSERT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic3"), &o), 0u);
  EXPECT_EQ(o.wol_cfg, 0u) << "wake-up supported but not enabled";

  memset(&o, kFill, sizeof o);
  o.version = 3;
  ASSERT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic2"), &o), 0u);
  EXPECT_EQ(o.drv_build_ver, 2u);
  // The mode is written at version 3 while vendor_id, in the same nested record, is not, so
  // orbn_info is not filled as one block.
  EXPECT_EQ(o.orbn_info.mode, 3u) << "at every version";
  EXPECT_TRUE(untouched(o.orbn_info.vendor_id));
  EXPECT_TRUE(untouched(o.SupportedFlags));
  EXPECT_TRUE(untouched(o.bond_id));
}

// The 867xx driver reports generation 3 with eight lanes: the record holds speed 80 and
// width code 6, not the lane count.
TEST_F(Inventory, PcieSpeedAndWidthCodesOf867xx) {
  ZV_ORBN_ADAPTER_INFO_EX o{};
  o.version = 13;
  ASSERT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic30"), &o), 0u);
  EXPECT_EQ(o.pcie_speed, 80u);
  EXPECT_EQ(o.pcie_width, 6u);
  // The bus size repeats the width code, so it is not a lane count either.
  EXPECT_EQ(o.orbn_info.bus_size, 6u);
}

// Several codes share one medium: 1, 2, 5 and 6 all give 4. Codes without an entry, such as 0 and
// 7, give all ones and not 0.
TEST_F(Inventory, ManagementFirmwareMediaCodesOf867xx) {
  struct Case {
    U32 code, media;
  } cases[] = {{4, 1}, {240, 10}, {1, 4}, {2, 4}, {5, 4}, {6, 4}, {3, 9}, {0, 0xFFFFFFFF}, {7, 0xFFFFFFFF}};
  zvmtest::Board867 board("K");
  for (const Case &c : cases) {
    board.setReg(board.portWord(0, 532), c.code);  // the public port word the media code lives in
    ASSERT_EQ(ZVmapiRefreshData(), 0u);  // found again: what the library kept is read anew
    ZV_ORBN_ADAPTER_INFO_EX o{};
    o.version = 4;
    // The handle is looked up on every round, after the refresh, and not kept from before it.
    ASSERT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic30"), &o), 0u);
    EXPECT_EQ(o.orbn_info.media_type, c.media) << "code " << c.code;
  }
}

// The stopped state is checked before the arguments: a null record gives 39 here and 5 once the
// library runs again.
TEST_F(Inventory, AStoppedLibraryAnswers39WhateverTheArguments) {
  // The handle is fetched while the library still has its list, since the lookup depends on it.
  U32 handle = h("vmnic2");
  while (xmapi.init_count > 0) ZVmapiUninitialize();
  ZV_ADAPTER_INFO_EX e = filled(1);
  ZV_ORBN_ADAPTER_INFO_EX o{};
  o.version = 13;
  U32 n = 0;
  // The calls run while the array is being initialised, so all the statuses are collected before
  // the library is started again.
  struct Call {
    const char *name;
    ZV_STATUS status;
  } calls[] = {
      {"GetPhyNic", ZVmapiGetPhyNic(handle, &e)},
      {"GetPhyNic null record", ZVmapiGetPhyNic(handle, nullptr)},
      {"GetORBNNicInfoEx", ZVmapiGetORBNNicInfoEx(handle, &o)},
      {"GetORBNNicInfoEx null record", ZVmapiGetORBNNicInfoEx(handle, nullptr)},
      {"GetNumPhyNicEx", ZVmapiGetNumPhyNicEx(&n)},
      {"GetNumPhyNicEx null", ZVmapiGetNumPhyNicEx(nullptr)},
      {"GetAllPhyNicHandles null", ZVmapiGetAllPhyNicHandles(nullptr, 0)},
      {"GetAllPhyNic null", ZVmapiGetAllPhyNic(nullptr, 0)},
  };
  for (const Call &c : calls) EXPECT_EQ(c.status, 39u) << c.name;
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(ZVmapiGetPhyNic(h("vmnic2"), nullptr), 5u) << "started: the null record is refused";
  EXPECT_EQ(ZVmapiGetORBNNicInfoEx(h("vmnic2"), nullptr), 5u);
}

// The function is called directly on a bare adapter record, without a host. The two speeds treat
// unknown values differently: a maximum of 40 Gb/s gives code 0, while line speed code 8 leaves
// line_speed_Kbps as it was.
TEST(OrbnRecord, SpeedCodes) {
  struct Case {
    U64 max;
    U32 line, maxCode, kbps;
  } cases[] = {
      {10000000ull, 1, 1, 10000},           {100000000ull, 2, 2, 100000},     {1000000000ull, 3, 3, 1000000},
      {10000000000ull, 5, 5, 10000000},     {40000000000ull, 8, 0, 0xCCCCCCCC}, {25000000000ull, 7, 0, 0xCCCCCCCC},
  };
  for (const Case &c : cases) {
    ADAPTER_INFO *a = AllocateAdapter();
    a->max_speed = c.max;
    a->line_speed = c.line;
    ZV_ORBN_ADAPTER_INFO_EX o;
    // The fill 0xCC makes an untouched 32-bit field read as 0xCCCCCCCC, the value the table
    // expects for unknown line speed codes.
    memset(&o, 0xCC, sizeof o);
    UpdateOrbnInfoEx(a, &o);
    EXPECT_EQ(o.MaxSpeed, c.maxCode) << c.max;
    EXPECT_EQ(o.line_speed_Kbps, c.kbps) << "line speed code " << c.line << " leaves other codes alone";
    EXPECT_EQ(o.orbn_info.drv_state, 0xCCCCCCCCu) << "driver not marked loaded: unchanged";
    EXPECT_EQ(o.DisableAutoNeg, 1u);
    FreeAdapter(a);
  }
}

}  // namespace

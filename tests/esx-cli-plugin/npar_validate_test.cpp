// The partition validation rules of both families in check and correct mode, on records
// built for the boards whose sub-family sets the limits.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "AdapterModeCmdsProcessor.h"
#include "zv_boards.h"

namespace {

using V = AdapterModeCmdsProcessor;

// Sets just the fields named here: the four PCI IDs, which select the sub-family and so the
// limits, the adapter type and the port count. The tests pass type 5 with 864xx records and type 6
// with 867xx ones.
PHYSICAL_ADAPTER_R_INFO Board(const zv::BoardId& b, U32 nicType, U32 ports) {
  PHYSICAL_ADAPTER_R_INFO r;
  r.vendor_id = b.vid;
  r.device_id = b.did;
  r.subsystem_vendor_id = b.svid;
  r.subsystem_id = b.sdid;
  r.nic_type = nicType;
  r.max_phy_ports = ports;
  return r;
}

// An 864xx record in Multi-Function mode: eight Ethernet functions, 25 percent each on a
// two-port adapter, SR-IOV supported.
ZV_NIC_PART_CFG Cfg864() {
  ZV_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  c.version = 5;
  c.flags = 1;
  c.sriov_supported = 1;
  // Flag bit 0x01 is enabled, 0x02 Ethernet, 0x04 iSCSI and 0x08 FCoE. With two ports, function f
  // belongs to port f % 2, so a port has four functions: 4 x 25 = 100 percent and 4 x 8 = 32 PFs,
  // half of the 64 it may hold.
  for (ZV_PART_FUNC_CFG& f : c.func_cfg) f.flags = 0x03, f.min_bw = 25, f.max_bw = 100, f.pf_allocation = 8;
  return c;
}

// A 867xx record in Multi-Function mode on a two-port adapter: sixteen Ethernet functions
// that can carry everything, 12 or 13 percent each so that every port totals 100.
ZV_867XX_NIC_PART_CFG Cfg867() {
  ZV_867XX_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  c.version = 8;
  c.flags = 1;
  for (int f = 0; f < 16; ++f) {
    ZV_867XX_PART_FUNC_CFG& e = c.func_cfg[f];
    // Port 0 owns the even functions: 0, 2, 4 and 6 at 13 percent and 8, 10, 12 and 14 at 12, so
    // 52 + 48 = 100. PFs come to 64 a port and 128 on the adapter, the base from which the PF
    // cases count.
    e.flags = 0x03, e.func_cap = 0x1E, e.max_bw = 100, e.min_bw = f < 8 ? 13 : 12, e.pf_allocation = 8;
  }
  return c;
}

const PHYSICAL_ADAPTER_R_INFO kBx2 = Board(zv::board::kB3_10G2P, 5, 2);
const PHYSICAL_ADAPTER_R_INFO kK25 = Board(zv::board::kKite25G2P, 6, 2);

TEST(NParValidate, Checks864xxRulesInOrderAndCorrectsThem) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the same edit is
    // applied to two separate records.
    void (*edit)(ZV_NIC_PART_CFG&);
    // In these rows 16 answers a storage protocol conflict, 17 too many PFs, 18 a port bandwidth
    // total that is neither 0 nor 100, and 49 a min_bw above max_bw. The PF rows raise one
    // function of port 0: 40 + 3 x 8 = 64 passes, 41 gives 65 and fails.
    U32 check;
    U32 afterCorrect;  // check mode again on the corrected record: the storage count stays
  } cases[] = {
      {"as built", [](ZV_NIC_PART_CFG&) {}, 0, 0},
      {"bandwidth totals 0", [](ZV_NIC_PART_CFG& c) { for (auto& f : c.func_cfg) f.min_bw = 0; }, 0, 0},
      {"port 0 totals 99", [](ZV_NIC_PART_CFG& c) { c.func_cfg[0].min_bw = 24; }, 18, 0},
      {"min_bw equal to max_bw", [](ZV_NIC_PART_CFG& c) { c.func_cfg[1].max_bw = 25; }, 0, 0},
      {"min_bw above max_bw", [](ZV_NIC_PART_CFG& c) { c.func_cfg[1].max_bw = 24; }, 49, 0},
      {"one FCoE and one iSCSI on a port", [](ZV_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x09, c.func_cfg[4].flags = 0x05; }, 0, 0},
      {"two FCoE on a port", [](ZV_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x09, c.func_cfg[4].flags = 0x09; }, 16, 16},
      {"three storage functions", [](ZV_NIC_PART_CFG& c) { c.func_cfg[0].flags = c.func_cfg[2].flags = c.func_cfg[4].flags = 0x05; }, 16, 16},
      {"both storage protocols on a function", [](ZV_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x0D; }, 16, 0},
      {"a storage bit without the enabled bit", [](ZV_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x0C, c.func_cfg[4].flags = 0x08; }, 0, 0},
      {"64 PFs on a port", [](ZV_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 40; }, 0, 0},
      {"65 PFs on a port", [](ZV_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 41; }, 17, 0},
      {"65 PFs without SR-IOV", [](ZV_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 41, c.sriov_supported = 0; }, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZV_NIC_PART_CFG c = Cfg864();
    k.edit(c);
    EXPECT_EQ(V::ValidateNPar(kBx2, nullptr, c, false), k.check);
    // Starts from a fresh record and not from c, because check mode can itself alter the record it
    // is given, as the prevent_fcoe step of the next test shows.
    ZV_NIC_PART_CFG fixed = Cfg864();
    k.edit(fixed);
    EXPECT_EQ(V::ValidateNPar(kBx2, nullptr, fixed, true), 0u);
    // Correct mode answers 0 even where a rule still fails, so a second look in check mode is what
    // shows the outcome: two FCoE functions on a port still give 16 here.
    EXPECT_EQ(V::ValidateNPar(kBx2, nullptr, fixed, false), k.afterCorrect);
  }
}

TEST(NParValidate, CorrectModeRepairs864xxRecords) {
  ZV_NIC_PART_CFG c = Cfg864();
  c.func_cfg[0].min_bw = 24;     // port 0 totals 99: every weight of the adapter becomes 0
  c.func_cfg[2].flags = 0x0D;    // even function: FCoE kept
  c.func_cfg[3].flags = 0x0D;    // odd function: iSCSI kept
  c.func_cfg[5].max_bw = 10;     // weight above the maximum
  c.func_cfg[1].pf_allocation = 60;
  ASSERT_EQ(V::ValidateNPar(kBx2, nullptr, c, true), 0u);
  // Port 1 totalled 100, yet its weights go to 0 as well. That also settles function 5, whose
  // weight of 25 was above its new maximum of 10.
  for (int f = 0; f < 8; ++f) EXPECT_EQ(c.func_cfg[f].min_bw, 0) << f;
  EXPECT_EQ(c.func_cfg[2].flags, 0x09);
  EXPECT_EQ(c.func_cfg[3].flags, 0x05);
  ZV_NIC_PART_CFG p = Cfg864();
  p.prevent_fcoe = 1;
  p.func_cfg[2].flags = 0x0D;
  // This is check mode, yet the record changes: 0x0D loses its FCoE bit and becomes 0x05 before
  // the storage rule looks at it. With both protocols still set the answer would be 16.
  ASSERT_EQ(V::ValidateNPar(kBx2, nullptr, p, false), 0u) << "FCoE goes first, so iSCSI alone remains";
  EXPECT_EQ(p.func_cfg[2].flags, 0x05);
  EXPECT_EQ(c.func_cfg[2].pf_allocation, 0u) << "storage functions hold no PFs";
  EXPECT_EQ(c.func_cfg[1].pf_allocation, 8u) << "port 1 held 60 + 8 + 8";
}

TEST(NParValidate, Tavorn864xxKfpAndOneGigBoards) {
  // Correct mode on a Tavorn board in KFP mode: the first function of each port carries FCoE.
  const PHYSICAL_ADAPTER_R_INFO bt4 = Board(zv::board::kB3Tavorn2P, 5, 2);
  ZV_NIC_PART_CFG c = Cfg864();
  c.flags = 4;
  // FCoE starts on function 4, the third function of port 0. The call has to move it to function 0
  // and clear it here.
  c.func_cfg[4].flags = 0x09;
  ASSERT_EQ(V::ValidateNPar(bt4, nullptr, c, true), 0u);
  EXPECT_EQ(c.func_cfg[0].flags & 0x09, 0x09);
  EXPECT_EQ(c.func_cfg[1].flags & 0x09, 0x09);
  EXPECT_EQ(c.func_cfg[4].flags & 0x08, 0);
  // A quad-port 1G-only board: functions 6 and 7 are neither examined nor counted.
  const PHYSICAL_ADAPTER_R_INFO bm1 = Board(zv::board::kB3Morrin1G4P, 5, 4);
  ZV_NIC_PART_CFG q = Cfg864();
  for (auto& f : q.func_cfg) f.min_bw = 50;
  // If functions 6 and 7 were examined, both protocols on one function would give 16, and a weight
  // of 200 over a maximum of 100 would give 49.
  q.func_cfg[6].flags = q.func_cfg[7].flags = 0x0D;
  q.func_cfg[6].min_bw = 200;
  EXPECT_EQ(V::ValidateNPar(bm1, nullptr, q, false), 18u) << "ports 2 and 3 total 50";
  // With four ports, functions 2 and 6 would share port 2, and 3 and 7 port 3. With 6 and 7 left
  // out, functions 2 and 3 must carry the full 100 alone, while ports 0 and 1 already have 50 +
  // 50.
  q.func_cfg[2].min_bw = q.func_cfg[3].min_bw = 100;
  EXPECT_EQ(V::ValidateNPar(bm1, nullptr, q, false), 0u);
}

TEST(NParValidate, Checks867xxRulesBySubFamily) {
  // The board IDs choose the limits, but the port count stays 2 even for the four-port boards, so
  // that the two-port sums of Cfg867 hold in every case.
  const PHYSICAL_ADAPTER_R_INFO w4 = Board(zv::board::kWren25G4P, 6, 2);
  const PHYSICAL_ADAPTER_R_INFO pm2 = Board(zv::board::kKitePMorrin2P, 6, 2);
  const PHYSICAL_ADAPTER_R_INFO ktv = Board(zv::board::kKiteTelvio4P, 6, 2);
  struct Case {
    const char* name;
    const PHYSICAL_ADAPTER_R_INFO* board;
    void (*edit)(ZV_867XX_NIC_PART_CFG&);
    // The PF rows raise function 0. Wren counts by port: 72 + 7 x 8 = 128 passes and 73 fails.
    // Kite and KiteP count over the adapter: 72 + 15 x 8 = 192 and 120 + 15 x 8 = 240 pass, and
    // one more fails.
    U32 check;
    U32 afterCorrect = 0;
  } cases[] = {
      {"as built", &kK25, [](ZV_867XX_NIC_PART_CFG&) {}, 0},
      {"port 1 totals 101", &kK25, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[1].min_bw = 14; }, 18},
      {"min_bw above max_bw", &kK25, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[9].max_bw = 11; }, 49},
      {"iSCSI and FCoE on one port of a Kite board", &kK25,
       [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x05, c.func_cfg[4].flags = 0x09; }, 16,
       16},  // the repair works on the port's first capable functions, here function 0 for both
      {"the same on a Telvio board", &ktv,
       [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x05, c.func_cfg[4].flags = 0x09; }, 0},
      {"the same in Single-Function mode", &kK25,
       [](ZV_867XX_NIC_PART_CFG& c) { c.flags = 0, c.func_cfg[2].flags = 0x05, c.func_cfg[4].flags = 0x09; }, 0},
      {"FCoE without the capability", &kK25,
       [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[2].flags = 0x09, c.func_cfg[2].func_cap = 0x02; }, 0},
      {"Wren 128 PFs on a port", &w4, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 72; }, 0},
      {"Wren 129 PFs on a port", &w4, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 73; }, 17},
      {"Kite 192 PFs on the adapter", &kK25, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 72; }, 0},
      {"Kite 193 PFs on the adapter", &kK25, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 73; }, 17},
      {"KiteP 240 PFs on the adapter", &pm2, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 120; }, 0},
      {"KiteP 241 PFs on the adapter", &pm2, [](ZV_867XX_NIC_PART_CFG& c) { c.func_cfg[0].pf_allocation = 121; }, 17},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZV_867XX_NIC_PART_CFG c = Cfg867();
    k.edit(c);
    EXPECT_EQ(V::ValidateNPar867xx(*k.board, nullptr, c, false, false, false), k.check);
    ZV_867XX_NIC_PART_CFG fixed = Cfg867();
    k.edit(fixed);
    // The last argument selects correct mode; the two before it concern a mode change and stay
    // false here.
    EXPECT_EQ(V::ValidateNPar867xx(*k.board, nullptr, fixed, false, false, true), 0u);
    EXPECT_EQ(V::ValidateNPar867xx(*k.board, nullptr, fixed, false, false, false), k.afterCorrect);
  }
  // Shows why the row without the capability answers 0: func_cap 0x02 allows no FCoE, so 0x09
  // loses that bit before the storage rule and the enabled bit 0x01 remains.
  ZV_867XX_NIC_PART_CFG c = Cfg867();
  c.func_cfg[2].flags = 0x09, c.func_cfg[2].func_cap = 0x02;
  V::ValidateNPar867xx(kK25, nullptr, c, false, false, false);
  EXPECT_EQ(c.func_cfg[2].flags, 0x01) << "a protocol the function cannot carry is cleared in check mode too";
}

TEST(NParValidate, ModeChangeOnMorrinAndOneGigBoards) {
  const PHYSICAL_ADAPTER_R_INFO pm2 = Board(zv::board::kKitePMorrin2P, 6, 2);
  for (bool ep : {false, true}) {
    ZV_867XX_NIC_PART_CFG c = Cfg867();
    // Everything starts disabled, so a flags value of 0x03 afterwards can come only from the call.
    // The ep argument decides whether functions 8 to 15 are enabled too.
    for (auto& f : c.func_cfg) f.flags = 0, f.min_bw = 0;
    ASSERT_EQ(V::ValidateNPar867xx(pm2, nullptr, c, ep, true, true), 0u);
    for (int f = 0; f < 16; ++f) EXPECT_EQ(c.func_cfg[f].flags, (f < 8 || ep) ? 0x03 : 0) << f << " ep " << ep;
  }
  // A quad-port 1G-only board: functions 6, 7, 10, 11, 14 and 15 are not examined.
  const PHYSICAL_ADAPTER_R_INFO km1 = Board(zv::board::kKiteMorrin1G4P, 6, 4);
  ZV_867XX_NIC_PART_CFG q = Cfg867();
  for (auto& f : q.func_cfg) f.min_bw = 25;
  for (int f : {6, 7, 10, 11, 14, 15}) q.func_cfg[f].flags = 0x0D, q.func_cfg[f].min_bw = 99;
  // Ports 0 and 1 have four functions at 25 percent. Ports 2 and 3 are left with functions 2 and 3
  // alone, which therefore need 100 each.
  q.func_cfg[2].min_bw = q.func_cfg[3].min_bw = 100;
  EXPECT_EQ(V::ValidateNPar867xx(km1, nullptr, q, false, false, false), 0u);
  EXPECT_EQ(q.func_cfg[6].flags, 0x0D) << "untouched";
}

TEST(NParValidate, NoPortsRunTheFunctionRulesOnly) {
  PHYSICAL_ADAPTER_R_INFO none = kBx2;
  none.max_phy_ports = 0;
  ZV_NIC_PART_CFG c = Cfg864();
  // Port 0 now totals 1 + 3 x 25 = 76, which would give 18 if the adapter had ports to add up.
  c.func_cfg[0].min_bw = 1;
  EXPECT_EQ(V::ValidateNPar(none, nullptr, c, false), 0u) << "no port bandwidth rule";
  c.func_cfg[0].max_bw = 0;
  EXPECT_EQ(V::ValidateNPar(none, nullptr, c, false), 49u);
  PHYSICAL_ADAPTER_R_INFO none867 = kK25;
  none867.max_phy_ports = 0;
  ZV_867XX_NIC_PART_CFG d = Cfg867();
  d.func_cfg[0].min_bw = 1;
  EXPECT_EQ(V::ValidateNPar867xx(none867, nullptr, d, false, false, false), 0u);
  PHYSICAL_ADAPTER_R_INFO many = kK25;
  many.max_phy_ports = 9;  // indexes the records as four ports
  // Read as four ports, port 0 owns functions 0, 4, 8 and 12, so 1 + 13 + 12 + 12 = 38, and the
  // other ports total 50. On two ports the other three quarters would be split differently, but
  // the rule fails here for every port.
  EXPECT_EQ(V::ValidateNPar867xx(many, nullptr, d, false, false, false), 18u);
}

}  // namespace

// The adapter configuration and 867xx fronts on the built-in simulated host: per front and
// function the family operation chosen (by nic_type, the per-option kind and the three-way
// NVM option path), whether the on-demand diagnostic lock was taken and given back, and
// the argument checks in their order.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "front_fixture.h"
#include "zv_config_fronts.h"
#include "zv_fronts.h"
#include "zv_lifecycle.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_keys.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;
using zvmtest::HoldProgram;

const char *const kKey = ZVMAPI_NVRAM_ACCESS_KEY;

// Caller records, big enough for every front of the table.
struct Records {
  ZV_RES_CFG res{};
  ZV_NIC_PART_CFG part{};
  ZV_NIC_VLAN_TABLE_CFG vlan{};
  ZV_NIV_CFG niv{};
  ZV_NIV_PORT_PROFILES_CFG prof{};
  ZV_DCB_NVRAM_CFG dcb{};
  ZV_LLDP_PARAMS lldp{};
  ZV_DCBX_PARAMS dcbx{};
  ZV_SRIOV_SWITCH_INFO sw{};
  ZV_SRIOV_SWITCH_STATS sws{};
  ZV_SRIOV_VF_INFO vf{};
  ZV_SRIOV_VF_STATS vfs{};
  ZV_FW_INFO_867XX fw{};
  ZV_FW_INFO_867XX_EX fwx{};
  ZV_867XX_NIC_PART_CFG part867{};
  ZV_DMIDATA dmi{};
  U8 vpd[64] = {};
  U32 len = 64, a = 0, b = 0;
  // Sets the versions that the fronts accept. The records not named here stay at version 0, which
  // is why the partition and NIV rows on vmnic2 expect 54.
  Records() {
    res.version = 3;
    dcb.version = 1;
    lldp.version = 2;
    dcbx.version = 4;
    dmi.version = 1;
    part867.version = 8;
  }
};
// The calls in the route table capture nothing and work on this one shared object. A row can
// therefore see what an earlier row left behind: a get fills the record that a later set of the
// same kind sends.
Records g;

// One row runs one front on one named function. The same front appears with several functions to
// show that the family of the adapter, and not the front, decides the answer.
struct Route {
  const char *front;
  std::function<ZV_STATUS(U32)> call;
  const char *nic;
  ZV_STATUS want;
  bool lock;  // the on-demand diagnostic lock is taken (and given back)
  // A built family operation: the request on the function that shows its road (NVM image,
  // driver options or the transceiver), `want` its answer.
  const char *road = nullptr;
};

// The requests of the 867xx roads.
const char *const kImage = "cb23:0x50000";     // an NVM read
const char *const kStore = "cb23:0x10000";     // a put-file
const char *const kOption = "cb16:36";         // a driver option read
const char *const kOptionSet = "cb16:37";      // a driver option write
const char *const kModule = "cb25:*";          // a transceiver page

// Built once, on the first call. Rows that expect a refusal still tell about the lock:
// SetNicPartCfg on vmnic30 answers 36 with the lock taken, so the lock comes before the family
// choice there, while GetResourceConfig answers without it. GetDcbNvramCfg shows the roads side by
// side: the image on vmnic30, a driver option on vmnic36 and a refusal on vmnic0.
const std::vector<Route> &routes() {
  static const std::vector<Route> r = {
      {"GetResourceConfig", [](U32 h) { return ZVmapiGetResourceConfig(h, &g.res); }, "vmnic2", 0, false},
      {"GetResourceConfig", [](U32 h) { return ZVmapiGetResourceConfig(h, &g.res); }, "vmnic0", 200, false},
      {"SetResourceConfig", [](U32 h) { return ZVmapiSetResourceConfig(h, &g.res); }, "vmnic30", 36, false},
      {"GetNicPartCfg", [](U32 h) { return ZVmapiGetNicPartCfg(h, &g.part); }, "vmnic2", 54, true},
      {"SetNicPartCfg", [](U32 h) { return ZVmapiSetNicPartCfg(h, &g.part); }, "vmnic30", 36, true},
      {"ConfigNicPartMAC", [](U32 h) { return ZVmapiConfigNicPartMAC(h); }, "vmnic22", 0, true},
      {"GetVLANTableCfg", [](U32 h) { return ZVmapiGetVLANTableCfg(h, &g.vlan); }, "vmnic2", 235, true},
      {"SetVLANTableCfg", [](U32 h) { return ZVmapiSetVLANTableCfg(h, &g.vlan); }, "vmnic0", 36, true},
      {"GetExtVPD", [](U32 h) { return ZVmapiGetExtVPD(h, g.vpd, &g.len); }, "vmnic2", 3, true},
      {"SetExtVPD", [](U32 h) { return ZVmapiSetExtVPD(h, g.vpd, 8); }, "vmnic0", 36, true},
      {"SetExtVPD", [](U32 h) { return ZVmapiSetExtVPD(h, g.vpd, 8); }, "vmnic20", 235, true},
      {"GetNivCfg", [](U32 h) { return ZVmapiGetNivCfg(h, &g.niv); }, "vmnic2", 54, true},
      {"SetNivCfg", [](U32 h) { return ZVmapiSetNivCfg(h, &g.niv); }, "vmnic2", 54, true},
      {"GetNivPortProfile", [](U32 h) { return ZVmapiGetNivPortProfile(h, &g.prof); }, "vmnic2", 54, true},
      {"GetFLRCfg", [](U32 h) { return ZVmapiGetFLRCfg(h, &g.a); }, "vmnic2", 0, true},
      {"SetFLRCfg", [](U32 h) { return ZVmapiSetFLRCfg(h, 1); }, "vmnic36", 36, true},
      {"GetDcbNvramCfg", [](U32 h) { return ZVmapiGetDcbNvramCfg(h, &g.dcb); }, "vmnic2", 0, false},
      {"GetDcbNvramCfg", [](U32 h) { return ZVmapiGetDcbNvramCfg(h, &g.dcb); }, "vmnic30", 0, false, kImage},
      {"GetDcbNvramCfg", [](U32 h) { return ZVmapiGetDcbNvramCfg(h, &g.dcb); }, "vmnic36", 0, false, kOption},
      {"GetDcbNvramCfg", [](U32 h) { return ZVmapiGetDcbNvramCfg(h, &g.dcb); }, "vmnic0", 36, false},
      {"SetDcbNvramCfg", [](U32 h) { return ZVmapiSetDcbNvramCfg(h, &g.dcb); }, "vmnic38", 201, false, kStore},
      {"SetDcbNvramCfg", [](U32 h) { return ZVmapiSetDcbNvramCfg(h, &g.dcb); }, "vmnic36", 201, false, kOptionSet},
      {"GetSRIOVforSF", [](U32 h) { return ZVmapiGetSRIOVforSF(h, &g.a, &g.b); }, "vmnic2", 0, false},
      {"GetSRIOVforSF", [](U32 h) { return ZVmapiGetSRIOVforSF(h, &g.a, &g.b); }, "vmnic30", 0, false, kImage},
      {"GetSRIOVforSF", [](U32 h) { return ZVmapiGetSRIOVforSF(h, &g.a, &g.b); }, "vmnic36", 0, false, kOption},
      {"SetSRIOVforSF", [](U32 h) { return ZVmapiSetSRIOVforSF(h, 1, 8); }, "vmnic38", 201, false, kStore},
      {"SetSRIOVforSF", [](U32 h) { return ZVmapiSetSRIOVforSF(h, 1, 8); }, "vmnic36", 201, false, kOptionSet},
      {"SetSRIOVforSF", [](U32 h) { return ZVmapiSetSRIOVforSF(h, 1, 8); }, "vmnic0", 36, false},
      {"GetSRIOVSwitchInfo", [](U32 h) { return ZVmapiGetSRIOVSwitchInfo(h, &g.sw); }, "vmnic2", 200, false},
      {"GetSRIOVSwitchStats", [](U32 h) { return ZVmapiGetSRIOVSwitchStats(h, &g.sws); }, "vmnic30", 36, false},
      {"GetSRIOVVFInfo", [](U32 h) { return ZVmapiGetSRIOVVFInfo(h, &g.a, &g.vf); }, "vmnic2", 200, false},
      {"GetSRIOVVFStats", [](U32 h) { return ZVmapiGetSRIOVVFStats(h, &g.sws, 1, &g.vfs); }, "vmnic2", 200, false},
      {"GetLldpParams", [](U32 h) { return ZVmapiGetLldpParams(h, &g.lldp); }, "vmnic2", 0, false},
      {"GetLldpParams", [](U32 h) { return ZVmapiGetLldpParams(h, &g.lldp); }, "vmnic30", 36, false},
      {"GetDcbxParams", [](U32 h) { return ZVmapiGetDcbxParams(h, &g.dcbx); }, "vmnic30", 0, false},
      {"GetDcbxCfgParams", [](U32 h) { return ZVmapiGetDcbxCfgParams(h, &g.dcbx); }, "vmnic30", 36, false},
      {"SetDcbxCfgParams", [](U32 h) { return ZVmapiSetDcbxCfgParams(h, &g.dcbx); }, "vmnic2", 0, false},
      {"CommitDcbxCfgParams", [](U32 h) { return ZVmapiCommitDcbxCfgParams(h, &g.dcbx); }, "vmnic2", 0, false},
      // 867xx
      {"Get867XXFwInfo", [](U32 h) { return ZVmapiGet867XXFwInfo(h, &g.fw); }, "vmnic30", 0, true, kImage},
      {"Get867XXFwInfo", [](U32 h) { return ZVmapiGet867XXFwInfo(h, nullptr); }, "vmnic2", 36, false},
      {"Get867XXFwInfoEx", [](U32 h) { return ZVmapiGet867XXFwInfoEx(h, &g.fwx); }, "vmnic38", 0, true, kImage},
      {"Get867XXNicPartCfg", [](U32 h) { return ZVmapiGet867XXNicPartCfg(h, &g.part867); }, "vmnic30", 0, true, kImage},
      {"Get867XXNicPartCfg", [](U32 h) { return ZVmapiGet867XXNicPartCfg(h, &g.part867); }, "vmnic36", 0, true, kOption},
      {"Set867XXNicPartCfg", [](U32 h) { return ZVmapiSet867XXNicPartCfg(h, &g.part867); }, "vmnic38", 201, true, kStore},
      {"Set867XXNicPartCfg", [](U32 h) { return ZVmapiSet867XXNicPartCfg(h, &g.part867); }, "vmnic2", 36, true},
      {"GetDecodedSFPData", [](U32 h) { return ZVmapiGetDecodedSFPData(h, &g.dmi); }, "vmnic30", 0, false, kModule},
      {"GetDecodedSFPData", [](U32 h) { return ZVmapiGetDecodedSFPData(h, &g.dmi); }, "vmnic2", 36, false},
  };
  return r;
}

using ConfigFronts = zvmtest::FrontTest;

TEST_F(ConfigFronts, EachFrontPicksItsFamilyOperation) {
  for (const Route &r : routes()) {
    ADAPTER_INFO *a = byService(r.nic);
    ASSERT_NE(a, nullptr) << r.nic;
    // The mark is set just before the call, so the checks on the journal see the requests of this
    // row and none of the earlier ones.
    auto m = s.journal().mark();
    EXPECT_EQ(r.call(a->index), r.want) << r.front << " on " << r.nic;
    // Rows without a road are checked for their status and lock alone. Where one is given, the
    // request must appear on the very function the row names.
    if (r.road) {
      EXPECT_FALSE(s.journal().since(m).where(std::string("if=") + r.nic, std::string("op=") + r.road).empty())
          << r.front << " on " << r.nic << ": " << r.road;
    }
    EXPECT_EQ(locksTaken(m), r.lock ? 1u : 0u) << r.front << " on " << r.nic;
    // -1 is the value a new record starts with, so the lock must be gone after failed calls as
    // well as after good ones.
    EXPECT_EQ(a->hMutex, -1) << r.front << " on " << r.nic << ": the lock is given back";
  }
}

TEST_F(ConfigFronts, ArgumentChecksComeInTheirOrder) {
  Records r;
  auto m = s.journal().mark();
  // The checks need a length that is a nonzero multiple of 4 and a buffer; 6, 0 and the null
  // pointer each break one of these and give the same status.
  EXPECT_EQ(ZVmapiSetExtVPD(h("vmnic0"), r.vpd, 6), 5u) << "a length that is no multiple of 4";
  EXPECT_EQ(ZVmapiSetExtVPD(h("vmnic0"), r.vpd, 0), 5u);
  EXPECT_EQ(ZVmapiSetExtVPD(h("vmnic0"), nullptr, 8), 5u);
  EXPECT_EQ(ZVmapiGetExtVPD(h("vmnic2"), r.vpd, nullptr), 5u);
  // Handle 0xFFFF is unknown and the record is null, so two errors compete and the status shows
  // which check runs first. Here it is the record, with 5; GetResourceConfig below looks the
  // handle up first and answers 4.
  EXPECT_EQ(ZVmapiGetNicPartCfg(0xFFFF, nullptr), 5u) << "the record before any lookup";
  EXPECT_EQ(ZVmapiGetNivCfg(h("vmnic2"), nullptr), 5u);
  // The constructor set version 3, so this one step down is enough to draw the version error.
  r.res.version = 2;
  EXPECT_EQ(ZVmapiGetResourceConfig(h("vmnic2"), &r.res), 54u);
  EXPECT_EQ(ZVmapiGetResourceConfig(h("vmnic2"), nullptr), 5u);
  EXPECT_EQ(ZVmapiGetResourceConfig(0xFFFF, nullptr), 4u) << "the lookup before the record";
  EXPECT_EQ(ZVmapiGetSRIOVforSF(h("vmnic2"), &r.a, nullptr), 5u);
  EXPECT_EQ(ZVmapiGet867XXNicPartCfg(h("vmnic30"), nullptr), 5u);
  // With the same null record vmnic2 answers 36 in the route table, so 5 on this function shows
  // that the family check was passed before the record was looked at.
  EXPECT_EQ(ZVmapiGet867XXFwInfo(h("vmnic30"), nullptr), 5u) << "the family first, then the record";
  EXPECT_EQ(locksTaken(m), 0u);

  // A second process takes the diagnostic lock of vmnic2, and its status line confirms that before
  // the front is tried. It must have released the lock before ZVmapiInitDiag below can take it in
  // this process.
  HoldProgram other("vmnic2");
  ASSERT_EQ(other.line(), "status=0");
  EXPECT_EQ(ZVmapiGetNicPartCfg(h("vmnic2"), &r.part), 63u) << "another process holds the lock";
  EXPECT_EQ(other.release(), 0);

  // A caller that holds the lock keeps it across the fronts.
  ASSERT_EQ(ZVmapiInitDiag(h("vmnic2")), 0u);
  // The mark is renewed after ZVmapiInitDiag, so the caller's own lock is not counted and a count
  // of 0 means that the fronts reused it.
  m = s.journal().mark();
  EXPECT_EQ(ZVmapiGetNicPartCfg(h("vmnic2"), &r.part), 54u) << "record version 0";
  EXPECT_EQ(ZVmapiSetVLANTableCfg(h("vmnic2"), &r.vlan), 235u) << "BX2 keeps no VLAN table";
  EXPECT_EQ(locksTaken(m), 0u);
  // The front gives back a lock it took itself, not one the caller already held, so the handle
  // must still be open here even after two failed calls.
  EXPECT_NE(byService("vmnic2")->hMutex, -1);
  ZVmapiUnInitDiag(h("vmnic2"));
}

TEST(ConfigFrontsStopped, RecordChecksBeforeTheLibraryStateAndTheIscsiFrontsNotServed) {
  // A plain session without the fixture: the simulated host exists but the library has not been
  // started, which is what status 39 reports.
  zvsim::Session s;
  Records r;
  EXPECT_EQ(ZVmapiGetDcbNvramCfg(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiGetLldpParams(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiCommitDcbxCfgParams(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiGetSRIOVforSF(1, nullptr, &r.b), 5u);
  EXPECT_EQ(ZVmapiGetNicPartCfg(1, nullptr), 5u);
  // With a valid record the same front gets past its argument check and reports the stopped
  // library. GetResourceConfig on the next line answers 39 even for a null record, as it tests the
  // library state first.
  EXPECT_EQ(ZVmapiGetDcbNvramCfg(1, &r.dcb), 39u);
  EXPECT_EQ(ZVmapiGetResourceConfig(1, nullptr), 39u);
  EXPECT_EQ(ZVmapiGetSRIOVVFVC(1, nullptr, &r.a), 39u);
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStart(1, 1, kKey), 39u);
  // These answer 200 with null arguments and a stopped library, so neither the arguments nor the
  // state is looked at first.
  EXPECT_EQ(ZVmapiGetISCSIConfig2(1, nullptr, nullptr), 200u);
  EXPECT_EQ(ZVmapiSetISCSIConfig2(1, nullptr, 0), 200u);
  EXPECT_EQ(ZVmapiGetISCSIRuntimeIPCount(nullptr, 0), 200u);
  EXPECT_EQ(ZVmapiGetISCSIRuntimeIP(nullptr, 0, nullptr, 0), 200u);
}

TEST_F(ConfigFronts, DcbNvramSetterTakesARebootAsSuccess) {
  ZV_DCB_NVRAM_CFG c{1, 2};
  // 201 is not a failure here: the value has been stored, as the read below proves. Code that
  // treats any nonzero status as an error would misread it.
  EXPECT_EQ(ZVmapiSetDcbNvramCfg(h("vmnic30"), &c), 201u);
  // Cleared so that the 2 expected after the read can come from the adapter alone and not from the
  // record just sent.
  c.dcb_enable = 0;
  EXPECT_EQ(ZVmapiGetDcbNvramCfg(h("vmnic30"), &c), 0u);
  EXPECT_EQ(c.dcb_enable, 2u) << "the value stored by the family operation";
  c.version = 2;
  EXPECT_EQ(ZVmapiSetDcbNvramCfg(h("vmnic30"), &c), 54u) << "the family's refusal passes through";
}

TEST_F(ConfigFronts, VirtualFunctionCountLooksAtChildrenOnlyForNewRecords) {
  child("vmnic2", ZV_NIC_ISCSI, 700);
  ZV_ADAPTER_INFO_EX ex{};
  U32 n = 77;
  // A version 8 record, like a null one, keeps the search to the main adapters, so child handle
  // 700 is not found and the count keeps its 77. From version 9 on the child is found and the
  // count is written.
  ex.version = 8;
  EXPECT_EQ(ZVmapiGetSRIOVVFVC(700, &ex, &n), 4u);
  EXPECT_EQ(ZVmapiGetSRIOVVFVC(700, nullptr, &n), 4u);
  EXPECT_EQ(n, 77u);
  ex.version = 9;
  EXPECT_EQ(ZVmapiGetSRIOVVFVC(700, &ex, &n), 0u);
  EXPECT_EQ(n, 0u) << "the count stays 0 when the chip cannot be read";
  // A null record is no error in itself: it restricts the search, and vmnic2 is found without
  // looking at children.
  EXPECT_EQ(ZVmapiGetSRIOVVFVC(h("vmnic2"), nullptr, &n), 0u);
  EXPECT_EQ(n, 16u) << "BX2's pf_allocation word of function 0";
  EXPECT_EQ(ZVmapiGetSRIOVVFVC(h("vmnic2"), nullptr, nullptr), 5u);
}

TEST_F(ConfigFronts, CommitDcbxRecordsWhetherTheInterfaceIsUp) {
  Records r;
  ADAPTER_INFO *a = byService("vmnic2");
  // 7 is neither of the usual flag values, so the 1 found afterwards must have been written by the
  // commit.
  a->adapter.driver_loaded = 7;
  EXPECT_EQ(ZVmapiCommitDcbxCfgParams(a->index, &r.dcbx), 0u);
  EXPECT_EQ(a->adapter.driver_loaded, 1u) << "the list record itself";
}

// ---- the 867xx secure upgrade start and the NVM option paths

TEST_F(ConfigFronts, SecureUpgradeStartNeedsDiagnosticModeAndTheKeyBeforeTheFamily) {
  const U32 vmnic30 = h("vmnic30"), vmnic2 = h("vmnic2");
  ZV_NVM_UPG_START_EX start{};
  start.version = 1;
  start.command = ZV_NVM_UPG_WBI;
  // 1021 is no multiple of 4. Rounded up it is 256 words, or 1024 bytes, the size the begin
  // request must carry.
  start.wbi_size = 1021;
  // The key is correct and the status is still 79, because diagnostic mode has not been entered on
  // this function yet.
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStartEx(vmnic30, start, kKey), 79u);
  ASSERT_EQ(ZVmapiInitDiag(vmnic30), 0u);
  ASSERT_EQ(ZVmapiInitDiag(vmnic2), 0u);
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStart(vmnic30, ZV_NVM_UPG_MFW, "wrong"), 91u);
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStartEx(vmnic30, start, nullptr), 91u);
  // vmnic2 belongs to a family without this upgrade. With a wrong key it answers 91 and with the
  // right one 36, so the family is not revealed until the key has been accepted.
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStart(vmnic2, ZV_NVM_UPG_MFW, "wrong"), 91u) << "the key before the family";
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStart(vmnic2, ZV_NVM_UPG_MFW, kKey), 36u);
  EXPECT_TRUE(s.journal().since(m).where("op=mfw:begin").empty());

  const std::string lower = zvmtest::lowerKey();
  start.version = 2;
  // The key in this spelling gets past the check that "wrong" fails with 91, so 29 is the answer
  // to the version. The journal must still show no begin request.
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStartEx(vmnic30, start, lower.c_str()), 29u);
  EXPECT_TRUE(s.journal().since(m).where("op=mfw:begin").empty());
  start.version = 1;
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStartEx(vmnic30, start, lower.c_str()), 0u);
  // Taken before the second start below, so exactly one begin request is expected, with the kind
  // and size from the extended record.
  zvsim::Journal begins = s.journal().since(m).where("op=mfw:begin");
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].get("kind"), "3");
  EXPECT_EQ(begins[0].get("size"), "1024") << "whole words";
  EXPECT_EQ(ZVmapiSecureNvmUpgradeStart(vmnic30, ZV_NVM_UPG_MFW, kKey), 0u);
  ZVmapiUnInitDiag(vmnic30);
  ZVmapiUnInitDiag(vmnic2);
}

TEST_F(ConfigFronts, OptionPathIsPerKindAndKiteDriverVersion) {
  ZV_NVM_CFG_OPTION opt[2] = {};
  ZV_NVM_CFG_OPTION_LENGTH len[2] = {};
  opt[0].option_id = len[0].option_id = 9;
  opt[1].option_id = len[1].option_id = 145;
  // image is true where the options are expected to be edited in the stored NVM image. Version and
  // family count together: 3.49 and 3.50 part the roads on vmnic30, whereas vmnic38 keeps the
  // image at 8.50 and vmnic36 uses the driver already at 3.40.
  struct Case {
    const char *nic;
    U32 major, minor;  // the function's driver version
    bool image;
  } cases[] = {
      {"vmnic38", 3, 40, true},  // Wren: always the image
      {"vmnic38", 8, 50, true},
      {"vmnic30", 3, 49, true},   // Kite with a driver before 3.50
      {"vmnic30", 3, 50, false},  // Kite with a newer driver
      {"vmnic36", 3, 40, false},  // KiteP
  };
  for (const Case &c : cases) {
    ADAPTER_INFO *a = byService(c.nic);
    // The version is written straight into the list record, so the fronts called below choose
    // their road by it without a reload of the driver.
    a->drv_major = c.major;
    a->drv_minor = c.minor;
    const U32 x = a->index;
    ASSERT_EQ(ZVmapiInitDiag(x), 0u);
    auto m = s.journal().mark();
    // The statuses are left unchecked on purpose of the test's scope: it is the requests in the
    // journal that tell which road was taken.
    ZVmapiGetNvmCFGOptions(x, 2, opt);
    ZVmapiGetNvmCFGOptionsLength(x, 2, len);
    ZVmapiSetNvmCFGOptions(x, 2, opt);
    // The image road edits the stored image; the option road asks the driver per option.
    zvsim::Journal j = s.journal().since(m).where(std::string("if=") + c.nic);
    const std::vector<bool> asked = {!j.where("op=cb16:35").empty(), !j.where("op=cb16:36").empty(),
                                     !j.where("op=cb16:37").empty()};
    // The three entries must agree: {true, true, true} on the option road and {false, false,
    // false} on the image road. A get, a length query and a set that took different roads would
    // not describe the same configuration.
    EXPECT_EQ(asked, std::vector<bool>(3, !c.image))
        << c.nic << " driver " << c.major << "." << c.minor;
    U32 method = 9;
    // The reported method must follow the same rule as the fronts, since a caller relies on it to
    // know where its options are kept.
    EXPECT_EQ(ZVmapiGetConfigMethod(x, &method), 0u);
    EXPECT_EQ(method, c.image ? ZV_CONFIG_METHOD_IMAGE : ZV_CONFIG_METHOD_OPTIONS) << c.nic;
    ZVmapiUnInitDiag(x);
  }
  U32 method = 9;
  EXPECT_EQ(ZVmapiGetConfigMethod(h("vmnic2"), &method), 0u);
  // vmnic2 reports the image method although the option front refuses its family with 36 just
  // below, so this answer does not promise that options can be read.
  EXPECT_EQ(method, ZV_CONFIG_METHOD_IMAGE);
  EXPECT_EQ(ZVmapiGetConfigMethod(0xFFFF, &method), 4u);
  ASSERT_EQ(ZVmapiInitDiag(h("vmnic2")), 0u);
  EXPECT_EQ(ZVmapiGetNvmCFGOptions(h("vmnic2"), 2, opt), 36u);
  ZVmapiUnInitDiag(h("vmnic2"));
}

TEST_F(ConfigFronts, FactoryDefaultsNeedADriverThatRestoresThem) {
  ZV_NVM_CFG_OPTION opt[2] = {};
  // A single record with default_cfg set is a request to restore the defaults. Both entries carry
  // the flag so that the two-record call at the end differs from it by its count.
  opt[0].default_cfg = 1;
  opt[1].default_cfg = 1;
  struct Case {
    const char *nic;
    U32 major, minor, build;
    ZV_STATUS want;
    bool restore;  // the driver is asked to restore the defaults
  } cases[] = {
      {"vmnic36", 3, 50, 10, 200, false},  // not newer than 3.50.10
      {"vmnic36", 3, 50, 11, 0, true},
      {"vmnic2", 3, 40, 0, 200, false},  // whatever the family
  };
  for (const Case &c : cases) {
    ADAPTER_INFO *a = byService(c.nic);
    a->drv_major = c.major;
    a->drv_minor = c.minor;
    a->drv_build = c.build;
    const U32 x = a->index;
    ASSERT_EQ(ZVmapiInitDiag(x), 0u);
    auto m = s.journal().mark();
    EXPECT_EQ(ZVmapiSetNvmCFGOptions(x, 1, opt), c.want) << c.nic << " " << c.build;
    // A refused request must not reach the driver, and an accepted one must reach it exactly once.
    EXPECT_EQ(s.journal().since(m).where("op=cb16:37").size(), c.restore ? 1u : 0u) << c.nic << " " << c.build;
    ZVmapiUnInitDiag(x);
  }
  // Two such records are ordinary options.
  const U32 x = h("vmnic36");
  ASSERT_EQ(ZVmapiInitDiag(x), 0u);
  opt[0].option_id = opt[1].option_id = 9;
  opt[0].size = opt[1].size = 1;
  opt[0].value[0] = opt[1].value[0] = 3;
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiSetNvmCFGOptions(x, 2, opt), 0u);
  // Both records name option 9 and both are sent, in order: duplicates are not merged, and
  // default_cfg has no restoring effect once there are two records.
  EXPECT_EQ(s.journal().since(m).where("op=cb16:37").values("option"), (std::vector<std::string>{"9", "9"}));
  EXPECT_EQ(ZVmapiSetNvmCFGOptions(x, 2, nullptr), 5u);
  ZVmapiUnInitDiag(x);
}

}  // namespace

// LLDP and DCBX against the drivers' answers of the built-in host, one per driver form: the
// vrn2x private request (BX2), the vbre3 native channel (BN4) and the kpnentv channel (K25);
// the version rules, the 867xx buffer-size check, and the settings stored and sent.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adapter_helpers.h"
#include "zv_advparam_file.h"
#include "zv_family.h"
#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace fs = std::filesystem;

namespace {

using zvmtest::byService;

// The simulated host in s exists before SetUp runs and outlives TearDown, so the library starts
// and stops against it. The loop in TearDown undoes as many initializations as are still counted,
// which leaves no open instance for the next test.
class Dcbx : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // Fills the record with 0xAB before setting the version, so a 32-bit field the library does not
  // write reads back as 0xABABABAB. That tells a zero the library stored from a field it skipped.
  static ZV_DCBX_PARAMS filled(U32 version) {
    ZV_DCBX_PARAMS p;
    memset(&p, 0xAB, sizeof p);
    p.version = version;
    return p;
  }
  zvsim::Session s;
};

TEST_F(Dcbx, EachDriverFormMapsOntoTheLibraryRecord) {
  struct Case {
    const char *svc;
    U32 dcb, version, pfcBitmap, remotePfc, remoteBw0, remoteApp0Id;
    // The driver's two counter words joined with word 0 on top: words 1 and 2 give 0x100000002,
    // words 0 and 3 give 3. The vmnic30 row holds 0 only as filler, since its counter is not
    // compared below.
    U64 pfcSent;
  } cases[] = {
      {"vmnic2", 1, 1, 0x08, 0x08, 50, 0x8906, 0x100000002ull},   // vrn2x, private request 10
      {"vmnic20", 1, 2, 0x10, 0x10, 60, 3260, 0x000000003ull},    // vbre3, native buffer
      {"vmnic30", 1, 2, 0, 0x18, 50, 0x8906, 0},                  // kpnentv: pfc {0,0,0,1,1,0,0,0}
  };
  for (const Case &c : cases) {
    ZV_DCBX_PARAMS p = filled(4);
    ASSERT_EQ(GetDcbxParams(byService(c.svc), &p), 0u) << c.svc;
    EXPECT_EQ(p.cfg.dcb_enable, c.dcb) << c.svc;
    EXPECT_EQ(p.cfg.admin_dcbx_version, c.version) << c.svc;
    // Bit n stands for priority n, so the kpnentv array {0,0,0,1,1,0,0,0} sets bits 3 and 4, which
    // is 0x18.
    EXPECT_EQ(p.remote_pfc_bitmap, c.remotePfc) << c.svc;
    EXPECT_EQ(p.remote_configuration_bw_percentage[0], c.remoteBw0) << c.svc;
    EXPECT_EQ(p.remote_priority_app[0].app_id, c.remoteApp0Id) << c.svc;
    EXPECT_EQ(p.remote_priority_app[0].valid, 1u) << c.svc;
    EXPECT_EQ(p.dcb_retrieve_method, 2u) << c.svc;
    // The kpnentv port takes the other branch, so its pfcBitmap and pfcSent columns are never
    // compared.
    if (strcmp(c.svc, "vmnic30") != 0) {
      EXPECT_EQ(p.cfg.admin_pfc_bitmap, c.pfcBitmap) << c.svc;
      EXPECT_EQ(p.cfg.admin_dcbx_enable, 1u);
      EXPECT_EQ(p.local_tc_supported, 8u);
      EXPECT_EQ(p.dcb_current_oper_state_bitmap, 7u);
      EXPECT_EQ(p.pfc_frames_sent, c.pfcSent) << c.svc << ": word 0 is the upper half";
    } else {
      EXPECT_EQ(p.remote_ets_willing, 1u);
      EXPECT_EQ(p.remote_pfc_willing, 1u);
      EXPECT_EQ(p.remote_configuration_ets_pg[3], 1u);
      EXPECT_EQ(p.cfg.overwrite_settings, 1u);
      EXPECT_EQ(p.remote_tc_supported, 0u);
    }
  }
  // A port without an answer: DCBX off, nothing made up.
  ZV_DCBX_PARAMS off = filled(2);
  // A missing answer still gives status 0. Because the record was filled with 0xAB, the zeros
  // below must have been written by the call.
  ASSERT_EQ(GetDcbxParams(byService("vmnic3"), &off), 0u);
  EXPECT_EQ(off.cfg.dcb_enable, 0u);
  EXPECT_EQ(off.remote_pfc_bitmap, 0u);
}

TEST_F(Dcbx, VersionRulesOnEveryRoad) {
  // Version 1 leaves the operational state and the counters as they were.
  ZV_DCBX_PARAMS v1 = filled(1);
  ASSERT_EQ(GetDcbxParams(byService("vmnic2"), &v1), 0u);
  EXPECT_EQ(v1.dcb_current_oper_state_bitmap, 0xABABABABu);
  EXPECT_EQ(v1.dcbx_frames_sent, 0xABABABABu);
  EXPECT_EQ(v1.pfc_frames_received, 0xABABABABABABABABull);
  EXPECT_EQ(v1.dcb_retrieve_method, 0xABABABABu);
  for (const char *svc : {"vmnic2", "vmnic20", "vmnic30"}) {
    ZV_DCBX_PARAMS v5 = filled(5);
    EXPECT_EQ(GetDcbxParams(byService(svc), &v5), 54u) << svc;
    // Even a refused version gets its retrieve method cleared, so a caller can't take the old fill
    // for a result.
    EXPECT_EQ(v5.dcb_retrieve_method, 0u) << svc;
    ZV_DCBX_PARAMS cfg = filled(5);
    EXPECT_EQ(GetDcbxCfgParams(byService(svc), &cfg), 54u) << svc;
  }
  ZV_DCBX_PARAMS cfg = filled(4);
  ASSERT_EQ(GetDcbxCfgParams(byService("vmnic20"), &cfg), 0u);
  EXPECT_EQ(cfg.dcb_retrieve_method, 2u);
  EXPECT_EQ(cfg.cfg.dcb_enable, 0xABABABABu) << "only the retrieve method is handed back";

  // LLDP: version 2 only, refused after the driver was asked.
  ZV_LLDP_PARAMS l;
  memset(&l, 0xAB, sizeof l);
  l.version = 2;
  ASSERT_EQ(GetLldpParams(byService("vmnic2"), &l), 0u);
  EXPECT_EQ(l.admin_status, 3u);
  EXPECT_EQ(l.cfg.msg_tx_interval, 30u);
  EXPECT_EQ(l.cfg.reserve[0], 0u);
  const U8 *chassis = reinterpret_cast<const U8 *>(l.remote_chassis_id);
  EXPECT_EQ(chassis[0], 0x04);
  EXPECT_EQ(chassis[6], 0x55);
  EXPECT_EQ(l.remote_chassis_id[4], 0u) << "the words past the driver's 16 bytes are zero";
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(l.remote_port_id) + 1), "Eth1/7");
  EXPECT_EQ(l.local_chassis_id[0], 0x027A1104u);
  for (U32 v : {1u, 3u}) {
    // The mark limits the journal to this one call; without it the requests of the earlier reads
    // would be counted too. Exactly one private request must go out although the call ends in 54.
    auto m = s.journal().mark();
    l.version = v;
    EXPECT_EQ(GetLldpParams(byService("vmnic2"), &l), 54u) << v;
    EXPECT_EQ(s.journal().since(m).where("if=vmnic2", "op=priv:9").size(), 1u);
  }
  // The native-only ports have no device file for the private request.
  l.version = 2;
  EXPECT_EQ(GetLldpParams(byService("vmnic30"), &l), 28u);
}

// The sizes are little-endian bytes: 64 00 00 00 is 100 and 01 10 00 00 is 0x1001, or 4097.
// Request 10 delivers the size and 11 would fetch the buffer, so an empty journal for 11 shows
// that the size was judged first.
TEST_F(Dcbx, An867xxBufferOfImpossibleSizeIsRefusedBeforeItIsRead) {
  for (const char *size : {"64000000", "01100000"}) {  // 100 and 4097 bytes
    auto m = s.journal().mark();
    // The fault is used up by one request, so each pass of the loop arms its own.
    s.fault(std::string("vmnic30 cb16:10 data=") + size + " once");
    ZV_DCBX_PARAMS p = filled(4);
    EXPECT_EQ(GetDcbxParams(byService("vmnic30"), &p), 28u) << size;
    EXPECT_TRUE(s.journal().since(m).where("op=cb16:11").empty()) << size;
  }
}

TEST_F(Dcbx, SettingsAreStoredThenSentAsAPrivateSet) {
  ADAPTER_INFO *a = byService("vmnic2");
  ZV_DCBX_PARAMS p = filled(4);
  ASSERT_EQ(GetDcbxParams(a, &p), 0u);
  p.cfg.admin_pfc_bitmap = 0x30;
  p.cfg.admin_configuration_bw_percentage[0] = 70;
  p.cfg.admin_priority_app[1].app_id = 4420;
  // Storing goes only as far as the settings file here; the checks up to the commit look at that
  // file and not at the driver.
  ASSERT_EQ(SetDcbxCfgParams(a, &p), 0u);
  const std::string dir = s.root(std::string(ZV_PERSIST_LIB_DIR) + "/" + a->adapter.permanent_mac_addr);
  std::ifstream f(dir + "/dcbxParam");
  std::stringstream t;
  t << f.rdbuf();
  // The file holds the bitmap in decimal: 0x30 is written as 48.
  EXPECT_NE(t.str().find("AdminPfcBitmap=48"), std::string::npos) << t.str();
  ZV_DCBX_CFG_PARAMS back;
  // Cleared first, so the 70 can only come from the file.
  memset(&back, 0, sizeof back);
  ASSERT_EQ(GetDcbxCfgInfoFromPersistentFile(a, &back), 0);
  EXPECT_EQ(back.admin_configuration_bw_percentage[0], 70u);

  auto m = s.journal().mark();
  ASSERT_EQ(CommitDcbxCfgParams(a, &p), 0u);
  // Comparing the whole list demands exactly one set request, and it carries version 3 although
  // the caller's record is version 4.
  EXPECT_EQ(s.journal().since(m).where("if=vmnic2", "op=priv:11").values("ver"), (std::vector<std::string>{"3"}));
  // A fresh record asks the driver again, so the values below are what it took over and not
  // leftovers from p.
  ZV_DCBX_PARAMS now = filled(4);
  ASSERT_EQ(GetDcbxParams(a, &now), 0u);
  EXPECT_EQ(now.cfg.admin_pfc_bitmap, 0x30u) << "the driver took the settings";
  EXPECT_EQ(now.cfg.admin_configuration_bw_percentage[0], 70u);
  EXPECT_EQ(now.cfg.admin_priority_app[1].app_id, 4420u);
  EXPECT_EQ(CommitDcbxCfgParams(byService("vmnic30"), &p), 28u);

  ZV_DCBX_PARAMS v5 = p;
  v5.version = 5;
  EXPECT_EQ(SetDcbxCfgParams(a, &v5), 54u);
  EXPECT_EQ(CommitDcbxCfgParams(a, &v5), 54u);
  // A file that cannot be written is a failure, not a success.
  fs::remove(dir + "/dcbxParam");
  // A directory sits where the temporary file of this process would be created, so the write fails
  // even for root, whom file permissions would not stop. The old file was removed beforehand, so
  // the last check proves that the failed call left none behind.
  fs::create_directories(dir + "/dcbxParam.tmp." + std::to_string(getpid()));
  EXPECT_EQ(SetDcbxCfgParams(a, &p), 1u);
  EXPECT_FALSE(fs::exists(dir + "/dcbxParam"));
}

}  // namespace

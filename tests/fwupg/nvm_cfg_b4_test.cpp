// The 867xx NVM option operations on the simulated boards, inside requests of the bridge with
// its real callbacks: the metadata path, the set and show selectors behind the "cfg" command,
// the OEM option sets, the configuration upgrade and the factory defaults, checked in the
// stored images, the board's journal and with fixgen's verifier.
#include <gtest/gtest.h>
#include <string.h>
#include <tcl.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "../support/board867xx.h"
#include "../support/fixgen_verify.h"
#include "../support/fw_fixtures.h"
#include "../support/fwupg_request.h"
#include "../tools/zv-fwreq/fwreq.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "UpgLx2NvmCfg.h"
#include "common_nvm_cfg_access_b4.h"
#include "common_nvm_cfg_upgrade_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_meta_opt.h"
#include "common_nvm_oem_sets.h"
#include "common_nvm_storage_cfg_b4.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "nvm_cfg_parser.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

// The code of a command that stored its change but did not reset the adapter; its text is "System
// reboot required."
const U32 kReboot = 95;
// All bits set marks an entity without a value in a batch record. Zero could not serve, because it
// is a valid setting.
const u64 kNone = ~0ull;

// Runs one command as the bridge would. CopyRecords has to select the function first, because Run
// gets only the words and no handle. The lookup check does not stop the helper, so an unknown
// service name is reported and the run still goes on with handle 0.
U32 Words(const char *service, std::vector<const char *> words) {
  U32 h = 0;
  EXPECT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
  zvfwreq::CopyRecords(h);
  return zvfwreq::Run(words);
}

using zvtest::InRequest;

// Runs each test on a fresh built-in host with the debug log switched on. The helpers look at the
// results from outside the library: the words in the NVM, the journal of stored images, the
// external verifier and the log text.
class B4Cfg : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitialize(), 0u);
    // The log has to be on, because log() and the message checks read what the library writes
    // there.
    zvtest_utils::DebugLog::SetMask("1");
  }
  void TearDown() override {
    zvtest_utils::DebugLog::SetMask("0");
    ZVmapiUninitialize();
  }
  // Word `off` of the stored NVM_CFG1 (or another image) of an adapter.
  u32 stored(const char *adapter, u32 off, const char *image = "NVM_CFG1") {
    // The image is looked up in the directory on each call, so the result is right even after a
    // store has rewritten or moved it.
    zvmtest::Board867 b(adapter);
    return b.nvmWord(b.image(image) + off);
  }
  // Gives the types of the images stored since the mark, in order. Type 10 is NVM_CFG1, and an
  // empty list means that nothing was stored.
  std::vector<std::string> placed(uint64_t mark) { return s_.journal().since(mark).where("op=mfw:place").values("type"); }
  std::string verify(const char *adapter) {
    // An empty string means that the verifier found nothing wrong with the NVM; otherwise the text
    // shows up in the failed comparison.
    return zvtest::fixgenVerify("867xx", s_.dir() + "/state/adapters/" + adapter + "/nvm.bin");
  }
  // What the product wrote to the session's debug log since the last look.
  std::string log() {
    const std::string all = zvtest::readFile(s_.root(OrbnDebug::LogFilePath()));
    std::string out = all.size() > seen_ ? all.substr(seen_) : "";
    // Moves the mark to the end of the file, so each call returns only new text. A call whose
    // result is ignored therefore discards earlier messages.
    seen_ = all.size();
    return out;
  }

  // Built before SetUp and destroyed after TearDown, so the library starts and stops while the
  // simulated host exists.
  zvsim::Session s_;
  size_t seen_ = 0;
};

// Port p's link_settings and speed_cap_mask words, function f's words.
u32 PortOff(u32 p, u32 field) { return 560 + 600 * p + field; }
// Offsets are in bytes. The four port sections of 600 bytes from 560 on end at 2960, exactly where
// the function sections of 80 bytes begin. Port 1's link_settings, for example, is at 560 + 600 +
// 24 = 1184.
u32 FuncOff(u32 f, u32 field) { return 2960 + 80 * f + field; }
const u32 kLinkSettings = 24, kSpeedCap = 20, kFeatures = 16, kLldpMac = 52;

FWUPG_CFG_DATA ByNumber(u32 option, u64 value) {
  FWUPG_CFG_DATA r;
  memset(&r, 0, sizeof r);
  // The flag 0x4000 selects the option by the number in param_index; other flags name a setting
  // directly and leave that number at 0.
  r.option_flag = 0x4000;
  r.param_index = option;
  r.param_value = value;
  return r;
}

// ---- the metadata path ----

TEST_F(B4Cfg, MetadataReadsPrintAndWritesStayInTheBuffer) {
  // Option 145 is the three bits from bit 17 of link_settings. They are read straight from the
  // NVM, so the option read is checked against an independent source.
  const u32 fec = (stored("K25", PortOff(0, kLinkSettings)) >> 17) & 7;
  const uint64_t m = s_.journal().mark();
  InRequest("vmnic30", [&](Tcl_Interp *interp) {
    FWUPG_CFG_DATA r = ByNumber(145, 0);
    EXPECT_EQ(access_nvmcfg_option(interp, nullptr, &r, 0, false, true, nullptr), 0);
    EXPECT_EQ(r.param_value, fec);
    r = ByNumber(500, 0);
    // 144 stands for an unknown option number, while 146 below stands for a known option with a
    // value it does not take.
    EXPECT_EQ(access_nvmcfg_option(interp, nullptr, &r, 0, false, true, nullptr), 144);

    u8 *cfg = nullptr;
    ASSERT_EQ(nvm_load_image(interp, 10, &cfg, nullptr, nullptr), 0);
    nvm_cfg1 *c = reinterpret_cast<nvm_cfg1 *>(cfg);
    // With the word cleared, the 2 expected below proves that option 23 is bit 1 and that no other
    // bit was set.
    c->port[0].features = 0;
    r = ByNumber(23, 1);
    EXPECT_EQ(access_nvmcfg_option(interp, c, &r, 1, false, false, nullptr), 0);
    EXPECT_EQ(c->port[0].features, 2u);
    r = ByNumber(23, 2);
    EXPECT_EQ(access_nvmcfg_option(interp, c, &r, 1, false, false, nullptr), 146);
    r = ByNumber(29, 3);
    // The fifth argument asks for every entity: the write also reaches port 1, although the
    // request is for port 0.
    EXPECT_EQ(access_nvmcfg_option(interp, c, &r, 1, true, false, nullptr), 0);
    EXPECT_EQ(c->port[0].link_settings & 0xF, 3u);
    EXPECT_EQ(c->port[1].link_settings & 0xF, 3u) << "every port";
    // The caller owns the loaded buffer. Freeing it without a store is what keeps these writes out
    // of the NVM.
    os_if_free(cfg);
  });
  EXPECT_TRUE(placed(m).empty()) << "nothing reaches the NVM";
  const std::string text = log();
  // The value has three bits and is at most 7, so its decimal digit is also its hexadecimal one.
  EXPECT_NE(text.find("Forced FEC Mode: 0x" + std::to_string(fec) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Option #500: Invalid Option\n"), std::string::npos);
  EXPECT_NE(text.find("Option #23: Invalid value 0x2\n"), std::string::npos);
}

TEST_F(B4Cfg, MetadataBatchesStoreOnlyWhatChangedAndSucceeded) {
  const u32 was = stored("K25", PortOff(1, kLinkSettings));
  uint64_t m = s_.journal().mark();
  InRequest("vmnic30", [&](Tcl_Interp *interp) {
    FWUPG_CFG_DATA_EX_T rec[2];
    memset(rec, 0, sizeof rec);
    // In a batch record op_code 0 reads and 1 writes. With op_level 1 the values are indexed by
    // port, so param_value[1] belongs to port 1.
    rec[0].op_code = 0;
    rec[0].op_level = 1;
    rec[0].option_num = 145;
    EXPECT_EQ(access_nvmcfg_option_ex(interp, nullptr, rec, 1, 0, false, nullptr), 0);
    EXPECT_EQ(rec[0].param_value[1], (was >> 17) & 7);
    // K25 has two ports, so the entries from 2 on come back marked as having no value.
    for (int i = 2; i < 16; ++i) EXPECT_EQ(rec[0].param_value[i], kNone) << i;
    // Values that are all "no value" write nothing.
    rec[0].op_code = 1;
    // The call still succeeds: entities without a value are passed over, and an image without
    // changes is not stored.
    for (u64 &v : rec[0].param_value) v = kNone;
    EXPECT_EQ(access_nvmcfg_option_ex(interp, nullptr, rec, 1, 1, false, nullptr), 0);
    // A last record refused keeps the image out of the NVM.
    rec[0].param_value[1] = 1;
    rec[1] = rec[0];
    // The first record is valid and would change port 1. Option 23 refuses 5, so the batch returns
    // 146 and the first change is lost with it.
    rec[1].option_num = 23;
    rec[1].param_value[1] = 5;
    EXPECT_EQ(access_nvmcfg_option_ex(interp, nullptr, rec, 2, 1, false, nullptr), 146);
  });
  EXPECT_TRUE(placed(m).empty());
  EXPECT_EQ(stored("K25", PortOff(1, kLinkSettings)), was);
  // The same change alone in a new request does get stored, which shows that it was the refused
  // record that held it back.
  InRequest("vmnic30", [&](Tcl_Interp *interp) {
    FWUPG_CFG_DATA_EX_T rec;
    memset(&rec, 0, sizeof rec);
    rec.op_code = 1;
    rec.op_level = 1;
    rec.option_num = 145;
    for (u64 &v : rec.param_value) v = kNone;
    rec.param_value[1] = 1;
    EXPECT_EQ(access_nvmcfg_option_ex(interp, nullptr, &rec, 1, 1, false, nullptr), 0);
  });
  EXPECT_EQ(placed(m), (std::vector<std::string>{"10"}));
  // Only bits 17 to 19 may differ from the old word: they are cleared and set to 1, and the rest
  // is carried over.
  EXPECT_EQ(stored("K25", PortOff(1, kLinkSettings)), (was & ~(7u << 17)) | 1u << 17);
  EXPECT_EQ(verify("K25"), "");
}

// On this adapter the call prepares the record for the driver. It replaces the selector in
// option_flag by the instance the option applies to: the port for 23, the function slot for 202
// and 0 for the global option 38. A caller that wants to use the record again has to set the
// selector anew.
TEST_F(B4Cfg, KitePWritesResolveTheEntityInstance) {
  InRequest("vmnic37", [&](Tcl_Interp *interp) {
    const struct {
      u32 option;
      u64 instance;
    } rows[] = {{23, 1}, {202, get_fun_idx_b4()}, {38, 0}};
    for (const auto &row : rows) {
      FWUPG_CFG_DATA r = ByNumber(row.option, 1);
      r.option_flag = 0x4000;
      EXPECT_EQ(access_nvmcfg_option_kitep(interp, nullptr, &r, 1, false, false, nullptr), 0) << row.option;
      EXPECT_EQ(r.option_flag, row.instance) << row.option;
      EXPECT_EQ(r.param_index, row.option);
    }
    FWUPG_CFG_DATA r = ByNumber(500, 1);
    EXPECT_EQ(access_nvmcfg_option_kitep(interp, nullptr, &r, 1, false, false, nullptr), 144);
  });
  EXPECT_NE(log().find("Option #500: Invalid cfg option\n"), std::string::npos);
}

// ---- set and show ----

TEST_F(B4Cfg, CfgSetsAndReadsBackAnOption) {
  uint64_t m = s_.journal().mark();
  // With -noreset a stored change returns 0; without it, the same kind of write further down
  // returns 95.
  EXPECT_EQ(Words("vmnic30", {"cfg", "145=2", "-noreset"}), 0u);
  EXPECT_EQ(placed(m), (std::vector<std::string>{"10"}));
  EXPECT_EQ((stored("K25", PortOff(0, kLinkSettings)) >> 17) & 7, 2u);
  EXPECT_EQ(verify("K25"), "");
  // The start value -1 cannot come from the NVM field, so a call that reports success without
  // filling in the value would be noticed.
  int value = -1;
  U32 h = 0;
  ASSERT_TRUE(zvfwreq::FindFunction("vmnic30", &h));
  // The library call takes no handle either, so the function's records must be in place before it.
  zvfwreq::CopyRecords(h);
  EXPECT_EQ(GetNvmCfgOptionByNumber(145, &value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Words("vmnic30", {"cfg", "145=1"}), kReboot) << "written, the adapter not reset";
  EXPECT_EQ(GetNvmCfgOptionByNumber(8, &value), 1) << "an option neither path knows";
  m = s_.journal().mark();
  EXPECT_EQ(Words("vmnic36", {"cfg", "23=1", "-noreset"}), 60u) << "KiteP: no driver callback";
  EXPECT_TRUE(placed(m).empty());
}

TEST_F(B4Cfg, SetListsStoreOnceAndOnlyWhenWhole) {
  uint64_t m = s_.journal().mark();
  // Remembered to show at the end that the address written below was not there before.
  const u32 lldp = stored("W4", PortOff(0, kLldpMac) + 4);
  InRequest("vmnic32", [&](Tcl_Interp *interp) {
    const NVM_INTERFACE nvm = nvm_interface(interp);
    // Wren: a link speed by number goes to every port, and the direct selectors follow.
    FWUPG_CFG_DATA list[4] = {ByNumber(29, 4), ByNumber(0, 0), ByNumber(0, 0), ByNumber(0, 0)};
    list[1].option_flag = 0x1000000000;  // FEC force mode of the current port
    list[1].param_value = 7;
    list[2].option_flag = 0x2000000000000;  // MFW speed mask: out of range, skipped
    // 200 is out of range for this selector, yet the entry is only skipped: the list still
    // succeeds and its other entries are stored.
    list[2].param_value = 200;
    list[3].option_flag = 0x80000000000;  // LLDP MAC of the current port
    list[3].mac_addr[0] = 0x0011;
    // The address is given as two words, with the upper 16 bits first and the lower 32 after them.
    list[3].mac_addr[1] = 0x22334455;
    EXPECT_EQ(set_nvm_cfg_b4(nvm, list, 4, false), 0);
    // Option 81 out of its values: nothing is stored, not even the requests before it.
    FWUPG_CFG_DATA bad[2] = {ByNumber(29, 2), ByNumber(81, 5)};
    EXPECT_NE(set_nvm_cfg_b4(nvm, bad, 2, false), 0);
    // An unknown selector ends the list unstored.
    FWUPG_CFG_DATA odd[2] = {ByNumber(29, 2), ByNumber(0, 0)};
    odd[1].option_flag = 0x8000000;  // VPD YB
    EXPECT_NE(set_nvm_cfg_b4(nvm, odd, 2, false), 0);
  });
  // Three lists were run but only one image was stored: the good list wrote once for all its
  // entries, and the two failing ones wrote nothing.
  EXPECT_EQ(placed(m), (std::vector<std::string>{"10"}));
  for (u32 p = 0; p < 4; ++p) EXPECT_EQ(stored("W4", PortOff(p, kLinkSettings)) & 0xF, 4u) << p;
  EXPECT_EQ((stored("W4", PortOff(0, kLinkSettings)) >> 17) & 7, 7u);
  EXPECT_EQ(stored("W4", PortOff(0, kLldpMac)), 0x0011u);
  EXPECT_EQ(stored("W4", PortOff(0, kLldpMac) + 4), 0x22334455u);
  EXPECT_NE(lldp, 0x22334455u);
  const std::string text = log();
  // This is the message for option 81, which was given 5.
  EXPECT_NE(text.find("Invalid value provided - valid values are 0(Disabled), 7(256K), 8(512K), 9(1M)\n"),
            std::string::npos);
  EXPECT_NE(text.find("Unsupported option\n"), std::string::npos);
  EXPECT_EQ(verify("W4"), "");
}

TEST_F(B4Cfg, KitePListsReachTheDriverAsOptionsAndInstances) {
  uint64_t m = s_.journal().mark();
  U32 code = InRequest("vmnic37", [&](Tcl_Interp *interp) {
    FWUPG_CFG_DATA list[2] = {ByNumber(0, 2), ByNumber(0, 1)};
    // A direct selector carries no option number; the call has to find it and write it into
    // param_index.
    list[0].option_flag = 0x20000;      // DCBX mode
    list[1].option_flag = 0x400000000;  // RoCE priority
    // The call fails only at the hand-over to the driver. By then the records are already
    // translated, so the checks below can look at exactly what the driver would have received.
    EXPECT_EQ(set_nvm_cfg_b4_kitep(nvm_interface(interp), list, 2, false), -1) << "no driver callback";
    EXPECT_EQ(list[0].param_index, 26u);
    EXPECT_EQ(list[1].param_index, 20u);
    EXPECT_EQ(list[0].option_flag, 1u) << "the current port";
    EXPECT_EQ(list[1].option_flag, 1u);
    EXPECT_EQ(list[0].param_value, 2u);
  });
  EXPECT_EQ(code, 60u);
  EXPECT_TRUE(placed(m).empty());
}

TEST_F(B4Cfg, ShowPrintsTheSelectorsAndFailsOnAnOptionNotRead) {
  InRequest("vmnic32", [&](Tcl_Interp *interp) {
    const NVM_INTERFACE nvm = nvm_interface(interp);
    FWUPG_CFG_DATA list[5];
    memset(list, 0, sizeof list);
    // For showing, the selector is passed in param_value, not in option_flag, and the result
    // overwrites it. The selector numbers differ too: 0x10 means by number here, where a set uses
    // 0x4000, and 0x400000000 is the LLDP address here but the RoCE priority in a set. Flags must
    // not be carried from one list to the other.
    list[0].param_value = 0x10;
    list[0].param_index = 38;
    list[1].param_value = 0x1000000;  // FEC force mode
    list[2].param_value = 0;          // skipped
    list[3].param_value = 0x10;
    list[3].param_index = 23;
    list[4].param_value = 0x400000000;  // LLDP MAC
    EXPECT_EQ(show_nvm_cfg_b4(nvm, list, 5), 0);
    // The mode is translated as in the option access: this board stores 3 for 4x25G and shows 14.
    EXPECT_EQ(list[0].param_value, 14u);
    // For a direct selector the matching option number is filled in as well.
    EXPECT_EQ(list[1].param_index, 145u);
    FWUPG_CFG_DATA missing;
    memset(&missing, 0, sizeof missing);
    missing.param_value = 0x10;
    missing.param_index = 8;
    EXPECT_NE(show_nvm_cfg_b4(nvm, &missing, 1), 0);
    // A null list with count 0 is a valid call and prints the summary of the configuration, whose
    // lines are checked below.
    EXPECT_EQ(show_nvm_cfg_b4(nvm, nullptr, 0), 0);  // the summary
  });
  const std::string text = log();
  EXPECT_NE(text.find("Option #38: 0xE (4x25G)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FEC Force Mode: "), std::string::npos);
  EXPECT_NE(text.find("WoL Magic Packet: 0x"), std::string::npos);
  EXPECT_NE(text.find("LLDP MAC Address: "), std::string::npos);
  EXPECT_NE(text.find("MF Mode               : 0x"), std::string::npos);
  EXPECT_NE(text.find("Recovery Mode         : Disabled\n"), std::string::npos);
  // As a command, the same unreadable option ends in code 148.
  EXPECT_EQ(Words("vmnic32", {"cfg", "-show", "#8"}), 148u);
}

TEST_F(B4Cfg, WakeOnLanOfTheCurrentPort) {
  // vmnic31 is the second port of K25, so the change must appear in port 1's word. The bit is
  // switched on and then off again, which proves both directions whatever its value was at the
  // start.
  InRequest("vmnic31", [&](Tcl_Interp *interp) { EXPECT_EQ(set_wol_cfg_867XX(nvm_interface(interp), 1), 0); });
  EXPECT_EQ(stored("K25", PortOff(1, kFeatures)) & 2, 2u);
  InRequest("vmnic31", [&](Tcl_Interp *interp) { EXPECT_EQ(set_wol_cfg_867XX(nvm_interface(interp), 0), 0); });
  EXPECT_EQ(stored("K25", PortOff(1, kFeatures)) & 2, 0u);
  EXPECT_EQ(verify("K25"), "");
}

// ---- OEM option sets ----

// The built-in host with W4's functions given other ids.
zvsim::HostSpec W4As(const char *ids) {
  // The ids go into the description of the host before a session is made from it. All four
  // functions get them, so the board looks the same from any of its ports.
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  for (const char *f : {"0000:3c:00.0", "0000:3c:00.1", "0000:3c:00.2", "0000:3c:00.3"}) spec.function(f).set("ids", ids);
  return spec;
}

// The library started on the session's host.
struct Lib {
  // Tests declare this after their session. The library thus starts on a finished host, and C++
  // destroys it first, so it also stops before the host goes away.
  Lib() { EXPECT_EQ(ZVmapiInitialize(), 0u); }
  ~Lib() { ZVmapiUninitialize(); }
};

TEST(OemSets, TheTableRuleWritesItsTableOnce) {
  zvsim::Session s(W4As("0x7A11:0x1656:0x7A11:0xE4F6"));
  Lib lib;
  const uint64_t m = s.journal().mark();
  // The request comes in on one port only, yet the table is stored in a single write and covers
  // all four ports.
  InRequest("vmnic33", [&](Tcl_Interp *interp) { set_options_if_B4(interp); });
  EXPECT_EQ(s.journal().since(m).where("op=mfw:place").values("type"), (std::vector<std::string>{"10"}));
  zvmtest::Board867 b("W4");
  for (u32 p = 0; p < 4; ++p)
    EXPECT_EQ(b.nvmWord(b.image("NVM_CFG1") + PortOff(p, kSpeedCap)), 10u << 16 | 10u) << "every port " << p;
}

TEST(OemSets, BoardsOfNoRuleAndSwitchesOff) {
  zvsim::Session s;  // W4 keeps its own ids: no table, no set of its own
  Lib lib;
  // A value inherited from the environment of the test run could switch the PLDM options on and
  // change the result.
  unsetenv("ZV_ENABLE_PLDM");
  const uint64_t m = s.journal().mark();
  InRequest("vmnic32", [&](Tcl_Interp *interp) {
    set_options_if_B4(interp);
    // Each call returns 0 although its rule does not apply: a board without a set is not an error,
    // and nothing is stored for it.
    EXPECT_EQ(set_pldm_option_okavan(interp), 0);
    EXPECT_EQ(set_options_if_b4_morrin(interp), 0);
    EXPECT_EQ(set_options_if_b4_kessa(interp), 0);
    EXPECT_EQ(set_options_if_b4_ostrel(interp), 0);
  });
  EXPECT_TRUE(s.journal().since(m).where("op=mfw:place").empty());
}

TEST(OemSets, ForcedRdmaIsRestoredAfterTheSet) {
  zvsim::Session s(W4As("0x7A11:0x1656:0x7A11:0xE4F5"));
  Lib lib;
  // The library keeps this in a global that outlives a session, so the test sets it itself instead
  // of relying on what earlier tests left.
  force_rdma_b4_wren = 0;
  InRequest("vmnic32", [&](Tcl_Interp *interp) {
    set_options_if_morrin(interp);
    EXPECT_EQ(force_rdma_b4_wren, 0u);
    // A second run with a value other than 0 tells restoring from clearing: a set that simply
    // zeroed the global would pass the first check but not this one.
    force_rdma_b4_wren = 7;
    set_options_if_b4_morrin(interp);
    EXPECT_EQ(force_rdma_b4_wren, 7u);
  });
  // Puts the global back, so that later tests do not run with RDMA forced.
  force_rdma_b4_wren = 0;
}

// ---- the configuration upgrade ----

std::string Meta(const std::vector<std::string> &options) {
  // Builds the metadata as a Tcl script. Each option is a run of "number,attribute value" pairs,
  // and the backslash at the line end joins the lines into one command.
  std::string t = "array set nvm_cfg { \\\n";
  for (const std::string &o : options) t += "  " + o + " \\\n";
  return t + "}\n";
}

TEST_F(B4Cfg, TranslationKeepsChangedSettingsAndBoardData) {
  // Static storage starts out zeroed and keeps these large structures off the stack.
  static nvm_cfg1 cur, def, in, out, out_def, scratch;
  memset(&cur, 0, sizeof cur);
  memset(&def, 0, sizeof def);
  memset(&in, 0, sizeof in);
  u32 *c = reinterpret_cast<u32 *>(&cur), *d = reinterpret_cast<u32 *>(&def), *n = reinterpret_cast<u32 *>(&in);
  // glob word 0: bytes A (changed), B (untouched), C (new), E (hw); word 1: option 69 (hw by
  // its key); word 2: excluded on this chip; word 3 reserved.
  c[0] = 0x02010305;
  d[0] = 0x01010303;
  n[0] = 0x06040907;
  // Marked as hardware like option 5, but option 69 is treated as an ordinary one: 2 differs from
  // the default 1, so it is kept and the incoming 5 is ignored.
  c[1] = 2, d[1] = 1, n[1] = 5;
  // Current and default agree, so an ordinary option would take the incoming 9; the exclusion by
  // chip number is what keeps the 1.
  c[2] = 1, d[2] = 1, n[2] = 9;
  c[3] = 0xAB, d[3] = 0, n[3] = 0xCD;
  for (int f = 0; f < 16; ++f) {
    cur.func[f].mac_address = {0x0011, 0x22334400u + (u32)f};
    // Current and default are equal, so by the usual rule the incoming addresses would win. That
    // they do not shows that board data is treated apart from ordinary options.
    def.func[f].mac_address = cur.func[f].mac_address;
    in.func[f].mac_address = {0x00AA, 0xBBCCDD00u + (u32)f};
  }
  // Option 9 describes this field: its offset of 128 bits is byte 16 of the port section.
  for (int p = 0; p < 4; ++p) in.port[p].features = 9;  // untouched on the current board
  const std::vector<std::string> common = {
      "1,name A 1,offset 0 1,size 8 1,entity_name glob",
      "2,name B 2,offset 8 2,size 8 2,entity_name glob",
      "5,name \"Hw Thing\" 5,offset 24 5,size 8 5,entity_name glob 5,configType hw",
      "69,name \"Boot Proto\" 69,offset 32 69,size 3 69,entity_name glob 69,configType hw",
      "7,name X 7,offset 64 7,size 8 7,entity_name glob 7,exChipNumAttrs 86762",
      "8,name \"MAC Address\" 8,offset 0 8,size mac 8,entity_name func",
      "9,name P 9,offset 128 9,size 4 9,entity_name port"};
  std::vector<std::string> incoming = common;
  // Only the incoming metadata knows option 3; there is no current setting to carry over.
  incoming.push_back("3,name C 3,offset 16 3,size 8 3,entity_name glob");
  std::string in_meta = Meta(incoming), cur_meta = Meta(common);
  InRequest("vmnic30", [&](Tcl_Interp *) {
    u32 out_size = 0, out_def_size = 0;
    // The default image comes before the current one, and the current metadata before the
    // incoming. Swapping the first two would not change which options count as changed, but would
    // keep the wrong values.
    ASSERT_EQ(nvmcfg_update_cfg(reinterpret_cast<u8 *>(&def), sizeof def, reinterpret_cast<u8 *>(&cur), sizeof cur,
                                (u8 *)&cur_meta[0], (u32)cur_meta.size(), reinterpret_cast<u8 *>(&in), sizeof in,
                                (u8 *)&in_meta[0], (u32)in_meta.size(), reinterpret_cast<u8 *>(&out), &out_size,
                                reinterpret_cast<u8 *>(&out_def), &out_def_size),
              0);
    EXPECT_EQ(out_size, sizeof in);
    // This text does not define the expected array, so the call fails with 143. Its output goes to
    // scratch, because the good result in out is checked afterwards.
    std::string bad = "set x { y}";
    EXPECT_EQ(nvmcfg_update_cfg(reinterpret_cast<u8 *>(&def), sizeof def, reinterpret_cast<u8 *>(&cur), sizeof cur,
                                (u8 *)&bad[0], 10, reinterpret_cast<u8 *>(&in), sizeof in, (u8 *)&bad[0], 10,
                                reinterpret_cast<u8 *>(&scratch), &out_size, reinterpret_cast<u8 *>(&scratch),
                                &out_def_size),
              143);
  });
  const u32 *o = reinterpret_cast<const u32 *>(&out);
  EXPECT_EQ(o[0], 0x06040905u) << "A kept, B and C new, the hw option new";
  EXPECT_EQ(o[1], 2u) << "option 69 is an ordinary option";
  EXPECT_EQ(o[2], 1u) << "excluded on the J7 chip: kept";
  EXPECT_EQ(o[3], 0xABu) << "not described: the current bytes";
  for (int f = 0; f < 16; ++f) {
    EXPECT_EQ(out.func[f].mac_address.mac_addr_lo, 0x22334400u + (u32)f) << f;
    EXPECT_EQ(out_def.func[f].mac_address.mac_addr_lo, 0x22334400u + (u32)f) << "the board's MAC in both";
  }
  EXPECT_EQ(out.port[0].features, 9u);
  EXPECT_EQ(out.port[1].features, 9u);
  EXPECT_EQ(out.port[2].features, 0u) << "the current board has two ports";
  // Option A shows the difference between the two results: the configuration keeps the changed 5,
  // while the new defaults hold the incoming 7.
  EXPECT_EQ(reinterpret_cast<const u32 *>(&out_def)[0], n[0]) << "DEFAULT_CFG: the incoming values";
}

TEST_F(B4Cfg, UpdateCfgStoresThreeImagesAndStopsOnTheSameVersion) {
  const u32 mac_lo = stored("K25", FuncOff(0, 4)), serial = stored("K25", 20);
  const u32 speed1 = stored("K25", PortOff(1, kLinkSettings));
  // Moves the option away from its default, so that the update has a changed setting to preserve.
  EXPECT_EQ(Words("vmnic30", {"cfg", "145=2", "-noreset"}), 0u);  // the administrator's change
  // The commands below name plain /tmp paths, which the library finds inside the simulated root;
  // the fixtures therefore have to be placed there.
  zvtest::placeFwFixture(s_.root(), "k25-cfg.bin", "/tmp/cfg.bin");
  zvtest::placeFwFixture(s_.root(), "k25-meta.txt", "/tmp/meta.txt");
  uint64_t m = s_.journal().mark();
  EXPECT_EQ(Words("vmnic30", {"update_cfg", "-F", "/tmp/cfg.bin", "/tmp/meta.txt"}), kReboot);
  EXPECT_EQ(placed(m), (std::vector<std::string>{"10", "26", "28"}));
  EXPECT_EQ((stored("K25", PortOff(0, kLinkSettings)) >> 17) & 7, 2u) << "the changed option keeps its value";
  EXPECT_EQ(stored("K25", PortOff(1, kLinkSettings)) & 0xF, 5u) << "an untouched one follows the new default";
  EXPECT_EQ(stored("K25", PortOff(1, kLinkSettings), "DEFAULT_CFG") & 0xF, 5u);
  // The speed was not 5 before the update, so the 5 found afterwards must come from the new
  // defaults.
  EXPECT_NE(speed1 & 0xF, 5u);
  for (const char *image : {"NVM_CFG1", "DEFAULT_CFG"}) {
    EXPECT_EQ(stored("K25", FuncOff(0, 4), image), mac_lo) << image;
    EXPECT_EQ(stored("K25", 20, image), serial) << image;
  }
  EXPECT_EQ(stored("K25", 156), 4u) << "the new configuration version";
  EXPECT_EQ(verify("K25"), "");
  // Discards the messages of the first update, so the skip message looked for below can only come
  // from the second.
  log();
  m = s_.journal().mark();
  // Without the force word the version, now equal to the stored one, ends the command with code 35
  // before any image is written.
  EXPECT_EQ(Words("vmnic30", {"update_cfg", "/tmp/cfg.bin", "/tmp/meta.txt"}), 35u);
  EXPECT_TRUE(placed(m).empty());
  EXPECT_NE(log().find("Skiped updating NVM_CFG firmware as given version is same as NVRAM version.\n"),
            std::string::npos);
  // A force word last forces it as one that comes first.
  m = s_.journal().mark();
  EXPECT_EQ(Words("vmnic30", {"update_cfg", "/tmp/cfg.bin", "/tmp/meta.txt", "-F"}), kReboot);
  EXPECT_EQ(placed(m), (std::vector<std::string>{"10", "26", "28"}));
  // A management-firmware bundle without META.
  std::string bundle(16 + 32 + 8, '\0');
  // The bundle is 56 bytes: a head of 16, one image entry of 32 and 8 bytes of data. It has a
  // single entry, so there is no place for META.
  const u32 head[4] = {0xBDBDBDBDu, 1, 1, 40}, img[8] = {0x669955AA, 3, 1, 0, 0, 0, 8, 0};
  memcpy(&bundle[0], head, 16);
  memcpy(&bundle[16], img, 32);
  std::ofstream(s_.root("/tmp/mfw.bin"), std::ios::binary) << bundle;
  // Only a failure is required here; the message below tells which check caused it.
  EXPECT_NE(Words("vmnic30", {"update_cfg", "-F", "/tmp/cfg.bin", "/tmp/mfw.bin"}), 0u);
  EXPECT_NE(log().find("MFW bundle is missing META image.\n"), std::string::npos);
}

// ---- factory defaults ----

TEST_F(B4Cfg, FactoryRestoreKeepsBoardDataAndResetsStorageBoot) {
  zvmtest::Board867 b("K25");
  // Both words are read before the restore, because the expected result mixes them.
  const u32 wbi = stored("K25", 124), def_wbi = stored("K25", 124, "DEFAULT_CFG");
  const uint64_t m = s_.journal().mark();
  InRequest("vmnic30", [&](Tcl_Interp *interp) { EXPECT_EQ(restore_factory_default_cfg_b4(nvm_interface(interp)), 0); });
  EXPECT_EQ(placed(m), (std::vector<std::string>{"10", "29", "31"}));
  // The low 24 bits belong to the board and stay, while the top byte comes from DEFAULT_CFG. These
  // are the same two parts that options 107 and 206 address.
  EXPECT_EQ(stored("K25", 124), (wbi & 0xFFFFFFu) | (def_wbi & 0xFF000000u));
  const u32 iscsi = b.image("ISCSI_CFG");
  for (u32 blk = 0; blk < 4; ++blk)
    for (u32 t = 0; t < 4; ++t) {
      // Four bytes lead the image, followed by blocks of 6144 bytes; in each block the targets
      // start at 1816 and are 1024 apart. Block 1, target 2 is thus at 4 + 6144 + 1816 + 2048 =
      // 10012.
      const u32 at = iscsi + 4 + 6144 * blk + 1816 + 1024 * t;
      // 3260 is the standard iSCSI port, so a reset target is given a usable port rather than
      // zero.
      EXPECT_EQ(b.nvmWord(at + 4) & 0xFFFF, 3260u);
      // The first word of the name field is enough, since a text that starts with zero bytes is
      // empty.
      EXPECT_EQ(b.nvmWord(at + 324), 0u) << "no CHAP name";
      EXPECT_EQ(b.nvmWord(at + 580), 0u) << "no CHAP secret";
    }
  EXPECT_EQ(b.nvmWord(b.image("FCOE_CFG") + 4 + 40) & 0xFFFF, 0x0505u);
  EXPECT_EQ(verify("K25"), "");
  InRequest("vmnic38", [&](Tcl_Interp *interp) { EXPECT_EQ(restore_factory_default_cfg_b4(nvm_interface(interp)), 0); });
  // Opened after the restore, so the image is looked up in the NVM as the restore left it.
  zvmtest::Board867 wkp("WKP");
  // The second block, 2048 bytes further on, is read here, and it holds 0x0A0A where the first
  // block on K25 holds 0x0505.
  EXPECT_EQ(wkp.nvmWord(wkp.image("FCOE_CFG") + 4 + 2048 + 40) & 0xFFFF, 0x0A0Au) << "a Kessa board";
  const uint64_t m2 = s_.journal().mark();
  // The restore returns -1 and the request ends with 60, the same code as the other KiteP
  // operations that have no driver callback; nothing may have been stored by then.
  EXPECT_EQ(InRequest("vmnic36", [&](Tcl_Interp *interp) {
              EXPECT_EQ(restore_factory_default_cfg_b4(nvm_interface(interp)), -1) << "KiteP: the driver's task";
            }),
            60u);
  EXPECT_TRUE(placed(m2).empty());
}

}  // namespace

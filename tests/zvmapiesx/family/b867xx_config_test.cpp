// The 867xx configuration on the simulated boards: NVM options on both roads, partitioning
// read and written (capabilities, validation, the live bandwidth push, the KiteP option
// list), boot agent, DCB, SR-IOV and the storage boot images.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "board867xx.h"
#include "fixgen_verify.h"
#include "host867xx.h"
#include "test_root.h"
#include "zv_family.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;
using zvmtest::Board867;
using zvmtest::Record;

// Fixture for tests that call the family layer directly. Each test gets its own simulated session
// and opens only the native handle, without initialising the whole library. The helpers look at a
// call from two sides: the journal shows which requests went out since a mark, and the adapter's
// stored nvm.bin shows what was kept. A test takes a mark or a copy of the image just before the
// call it judges.
class Config867 : public ::testing::Test {
 protected:
  // Built before SetUp runs and destroyed after TearDown, so the native handle is opened and
  // closed while the simulated host exists.
  zvsim::Session s{zvmtest::host867xx()};
  void SetUp() override { ASSERT_EQ(zv_native_init_handle(), 0u); }
  void TearDown() override { zv_native_close_handle(); }
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
  // Returns the whole stored image, so comparing two results shows whether a single byte changed.
  std::string nvm(const char *adapter) { return zvtest::readFile(s.dir() + "/state/adapters/" + adapter + "/nvm.bin"); }
  // Runs the fixture verifier over the stored image. The tests take an empty string as a pass, and
  // otherwise the text appears in the failure message.
  std::string verify(const char *adapter) {
    return zvtest::fixgenVerify("867xx", s.dir() + "/state/adapters/" + adapter + "/nvm.bin");
  }
  // Zeroes the record before the read, so fields the chosen version does not cover come back as 0.
  // The status is dropped: a test that cares about it must call the getter itself.
  static ZV_867XX_NIC_PART_CFG partition(ADAPTER_INFO *a, U32 version = 8) {
    ZV_867XX_NIC_PART_CFG c;
    memset(&c, 0, sizeof c);
    c.version = version;
    Get867XXNicPartCfg(a, &c);
    return c;
  }
};

// ---------------------------------------------------------------- options

TEST_F(Config867, OptionListsReadInPiecesAndCloseTheSequence) {
  Record k("vmnic36");
  ZV_NVM_CFG_OPTION list[3];
  memset(list, 0, sizeof list);
  list[0].option_id = 1;  // eight bytes: two pieces
  list[1].option_id = 92;
  list[1].entity_id = 2;
  list[2].option_id = 9;
  auto m = s.journal().mark();
  ASSERT_EQ(zv_kitep_get_nvm_cfg_list(k.a, 3, list), 0u);
  // Three options give five requests: two for the eight bytes of option 1, one each for options 92
  // and 9, then the closing one with flags 8. The second piece of option 1 is the one with len 4.
  zvsim::Journal reads = since(m).where("op=cb16:36");
  EXPECT_EQ(reads.values("flags"), (Strings{"18", "16", "16", "16", "8"})) << "bit 2 cleared on the second piece";
  EXPECT_EQ(reads.values("len"), (Strings{"0", "4", "0", "0", "0"}));
  EXPECT_EQ(list[0].size, 8u);
  EXPECT_EQ(list[1].value[0], 1u) << "function 2 is iSCSI";
  EXPECT_EQ(list[2].value[0], 3u) << "NPAR";
  // The second value read fails: the closing request is still sent.
  s.fault("vmnic36 cb16:36@option=92 rv=1");
  // A fresh mark keeps the requests of the successful read out of the check, so the last one seen
  // belongs to the failing call.
  m = s.journal().mark();
  EXPECT_EQ(zv_kitep_get_nvm_cfg_list(k.a, 3, list), 5u);
  EXPECT_EQ(since(m).where("op=cb16:36").values("option").back(), "9") << since(m).text();
  // Sizes the value cannot hold, and an empty or null list, are refused before any write.
  ZV_NVM_CFG_OPTION big{};
  big.option_id = 9;
  big.size = 129;
  // One mark covers both refusals, so the empty journal below proves that neither call sent an
  // option write.
  m = s.journal().mark();
  EXPECT_EQ(zv_kitep_set_nvm_cfg_list(k.a, 1, &big), 5u);
  EXPECT_EQ(zv_kitep_set_nvm_cfg_list(k.a, 0, &big), 5u);
  EXPECT_TRUE(since(m).where("op=cb16:37").empty());
  s.fault("vmnic36 cb16:37 rv=3");
  EXPECT_EQ(zv_kitep_restore_nvm_cfg_default(k.a), 200u);
  // The repeated restore succeeds with no step in between: the fault answered one request, and a
  // failed restore does not block the next.
  EXPECT_EQ(zv_kitep_restore_nvm_cfg_default(k.a), 0u);
}

TEST_F(Config867, LegacyOptionsEditThePortFieldsOfTheStoredImage) {
  Record k("vmnic30");
  Board867 b("K25");
  ZV_NVM_CFG_OPTION o[2];
  memset(o, 0, sizeof o);
  o[0].option_id = 27;
  o[0].entity_id = 1;
  o[1].option_id = 7;
  ASSERT_EQ(zv_legacy_get_nvm_cfg_list(k.a, 2, o), 0u);
  EXPECT_EQ(o[0].size, 2u);
  // The value bytes are little-endian: the low byte comes first and the second is shifted up by 8.
  EXPECT_EQ(o[0].value[0] | o[0].value[1] << 8, 0x000A);
  EXPECT_EQ(o[1].size, 0u) << "not a legacy option";
  // Offset of the edited word within the NVM_CFG1 image: port blocks start at 560 and are 600
  // bytes long, and the word lies 24 bytes in. For entity 1, the second port, that is 1184.
  const U32 ls1 = 560 + 600 + 24;
  U32 before = b.nvmWord(b.image("NVM_CFG1") + ls1);
  memset(o, 0, sizeof o);
  o[0].option_id = 145;
  o[0].entity_id = 1;
  o[0].size = 1;
  o[0].value[0] = 5;
  o[1].option_id = 27;
  o[1].entity_id = 1;
  ASSERT_EQ(zv_legacy_set_nvm_cfg_list(k.a, 2, o), 0u);
  EXPECT_EQ(o[1].size, 0u) << "option 27 is not settable";
  // The tests read the image after a write through a new Board867 and keep the earlier one for the
  // state before it.
  Board867 after("K25");
  // The field is three bits wide and starts at bit 17. Comparing the whole word shows that 5 went
  // in and that the neighbouring bits kept their values.
  EXPECT_EQ(after.nvmWord(after.image("NVM_CFG1") + ls1), (before & ~(7u << 17)) | 5u << 17);
  EXPECT_EQ(verify("K25"), "");
  // A value wider than its field, or a port past the fourth, writes nothing.
  std::string same = nvm("K25");
  // 8 needs four bits and the field has three. The value goes back to 1 before the port is tried,
  // so each refusal has a single cause.
  o[0].value[0] = 8;
  EXPECT_EQ(zv_legacy_set_nvm_cfg_list(k.a, 1, o), 5u);
  o[0].value[0] = 1;
  // Entities count from 0, so 4 names a fifth port. The getter refuses it as well as the setter.
  o[0].entity_id = 4;
  EXPECT_EQ(zv_legacy_set_nvm_cfg_list(k.a, 1, o), 5u);
  EXPECT_EQ(zv_legacy_get_nvm_cfg_list(k.a, 1, o), 5u);
  EXPECT_EQ(nvm("K25"), same);
}

// ---------------------------------------------------------------- partitioning: reading

TEST(Config867Defaults, CapabilitiesOfFunctionsWithNoneStored) {
  zvsim::Session s{zvmtest::host867xx("kite-2p-cap0")};
  ASSERT_EQ(zv_native_init_handle(), 0u);
  {
    Record k("vmnic30");
    ZV_867XX_NIC_PART_CFG c{};
    c.version = 8;
    ASSERT_EQ(Get867XXNicPartCfg(k.a, &c), 0u);
    // The bits add up as 2 Ethernet, 4 iSCSI, 8 FCoE and 16 RoCE. So 18 is Ethernet with RoCE, 26
    // adds FCoE and 22 adds iSCSI: the default depends on the function's index.
    U32 caps[4] = {c.func_cfg[0].func_cap, c.func_cfg[2].func_cap, c.func_cfg[4].func_cap, c.func_cfg[6].func_cap};
    EXPECT_EQ(std::vector<U32>(caps, caps + 4), (std::vector<U32>{18, 26, 22, 18}));
    EXPECT_EQ(c.default_mode_dev_caps, 0xFu);
  }
  zv_native_close_handle();
}

TEST_F(Config867, CapabilitiesOfAKiteWithEthernetIscsiFcoeAndRoce) {
  Record k("vmnic30"), p("vmnic36");
  ZV_867XX_NIC_PART_CFG c = partition(k.a);
  EXPECT_EQ(c.func_cfg[2].func_cap, 6u) << "a stored capability wins: Ethernet and iSCSI";
  EXPECT_EQ(c.func_cfg[4].func_cap, 22u) << "none stored: the device's default for the function";
  // 30 is 2 + 4 + 8 + 16. A nonzero third argument is translated into capability bits, while 0
  // asks for the device's default, as the KiteP call below does.
  EXPECT_EQ(GetAdjustedFuncCap(k.a, 0, 0x0F, 0x8), 30u) << "Ethernet, FCoE, iSCSI and RDMA as RoCE";
  EXPECT_EQ(GetAdjustedFuncCap(p.a, 0, 0, 0xF), 0u) << "no default on KiteP";
  EXPECT_EQ(c.flags, ZV_867XX_PART_NPAR);
  EXPECT_EQ(c.sriov, 1u);
  EXPECT_EQ(c.port_cfg[0].flow_control, 3u) << "Rx and Tx";
  EXPECT_EQ(c.port_cfg[0].default_mode_protocol, 8u) << "RoCE on the base function";
  // 0x13 is 1 for present, 2 for Ethernet and 0x10 for RoCE. The storage functions below have the
  // present bit plus 4 or 8, and a hidden function has no bit at all, not even present.
  EXPECT_EQ(c.func_cfg[0].flags, 0x13u);
  EXPECT_EQ(c.func_cfg[2].flags, 0x5u) << "iSCSI";
  EXPECT_EQ(c.func_cfg[3].flags, 0x9u) << "FCoE";
  EXPECT_EQ(c.func_cfg[5].flags, 0u) << "hidden";
  EXPECT_EQ(c.func_cfg[5].max_bw, 100u) << "a hidden function keeps its shares";
  EXPECT_EQ(c.func_cfg[0].mac_addr, 0x00003B117A02ull);
  EXPECT_EQ(c.func_cfg[0].pf_allocation, 8u);
  // The same adapter gave sriov 1 at version 8, so the zero here comes from the version asked for
  // and not from the stored image.
  ZV_867XX_NIC_PART_CFG v3 = partition(k.a, 3);
  EXPECT_EQ(v3.sriov, 0u) << "version 3 reads no SR-IOV, addresses or VFs";
  EXPECT_EQ(v3.func_cfg[0].mac_addr, 0u);
  ZV_867XX_NIC_PART_CFG bad{};
  bad.version = 9;
  EXPECT_EQ(Get867XXNicPartCfg(k.a, &bad), 54u);
  // The KiteP reader takes the same from the options.
  ZV_867XX_NIC_PART_CFG kp{};
  kp.version = 8;
  ASSERT_EQ(GetKitePNicPartCfg(p.a, &kp), 0u);
  EXPECT_EQ(kp.flags, ZV_867XX_PART_NPAR);
  EXPECT_EQ(kp.func_cfg[2].flags, 0x5u);
  // 14 is 2 + 4 + 8, the same bit values the Kite reader reports.
  EXPECT_EQ(kp.func_cfg[2].func_cap, 14u) << "Ethernet, iSCSI and FCoE from option 213";
}

TEST(Config867Boards, AFourPort1G10GBoardAndAnOemMode) {
  zvsim::HostSpec h = zvmtest::host867xx("kite-2p-npar", "wren-2p-plover");
  h.adapter("KTV").board(zv::board::kKiteTelvio4P).pci("0000:3f:00").ports(4).nvm("kite-4p-npar");
  h.function("0000:3f:00.0").adapter("KTV").nic("vmnic40").driver("kpnentv", "8.50.7.0").instance(0x1041);
  zvsim::Session s(h);
  ASSERT_EQ(zv_native_init_handle(), 0u);
  Record t("vmnic40"), w("vmnic32");
  // The test fills in the PCI identity itself, and it must do so before asking for the default
  // capabilities below.
  t.a->vendor_id = t.a->subsystem_vendor_id = 0x7A11;  // discovery's PCI identity
  t.a->device_id = 0x8070;
  t.a->subsystem_id = 0x1012;
  // The two calls differ only in the function index: on this board function 6 has no default
  // capability while function 4 has one.
  EXPECT_EQ(GetAdjustedFuncCap(t.a, 6, 0, 0x7), 0u);
  EXPECT_NE(GetAdjustedFuncCap(t.a, 4, 0, 0x7), 0u);
  ZV_867XX_NIC_PART_CFG c{};
  c.version = 8;
  // The reader refuses a mode it does not handle with 36, the status a write gets when it asks for
  // KFP on a board without it.
  EXPECT_EQ(Get867XXNicPartCfg(w.a, &c), 36u) << "PX mode";
  zv_native_close_handle();
}

// ---------------------------------------------------------------- partitioning: writing

class Partition867 : public Config867 {
 protected:
  // Replaces the base SetUp: these tests start the whole library instead of only the native
  // handle. TearDown has to match, so it uninitialises until the count is back to 0.
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
};

TEST_F(Partition867, StoredChangesNeedARebootBandwidthGoesLive) {
  Record k("vmnic30");
  ZV_867XX_NIC_PART_CFG c = partition(k.a);
  auto m = s.journal().mark();
  // A change of bandwidth alone is both pushed to the running function and stored, and the call
  // returns 0 because no reboot is needed.
  c.func_cfg[0].max_bw = 80;
  EXPECT_EQ(Set867XXNicPartCfg(k.a, &c), 0u);
  EXPECT_EQ(since(m).where("if=vmnic30", "op=cb17:5").values("max_bw"), (Strings{"80"}));
  EXPECT_EQ(since(m).where("op=mfw:place", "type=10").size(), 1u) << "and stored";
  EXPECT_EQ(partition(k.a).func_cfg[0].max_bw, 80u);
  m = s.journal().mark();
  // The record still carries max_bw 80, but that now equals the stored value and is no change.
  // Only the flow control differs, so nothing is pushed live and 201 asks for a reboot.
  c.port_cfg[1].flow_control = 4;
  EXPECT_EQ(Set867XXNicPartCfg(k.a, &c), 201u);
  EXPECT_TRUE(since(m).where("op=cb17:5").empty());
  EXPECT_EQ(partition(k.a).port_cfg[1].flow_control, 4u);
  EXPECT_EQ(verify("K25"), "");
  // NPAR with RDMA cleared on a RoCE device.
  c.flags |= ZV_867XX_PART_CLEAR_RDMA;
  EXPECT_EQ(Set867XXNicPartCfg(k.a, &c), 0u) << "the RDMA clearing alone is no stored change";
  // The record passed in still had the RoCE bit set in this function's flags, so the clear request
  // wins over the flags it came with.
  EXPECT_EQ(partition(k.a).func_cfg[0].flags & ZV_867XX_FUNC_ROCE, 0u);
}

TEST_F(Partition867, InvalidRecordsAreRefusedBeforeAnythingIsWritten) {
  Record k("vmnic30"), w("vmnic32");
  const ZV_867XX_NIC_PART_CFG good = partition(k.a);
  // Each case names one edit of a good record and the status it must give. The lambdas capture
  // nothing, so they convert to plain function pointers.
  struct Case {
    const char *what;
    void (*edit)(ZV_867XX_NIC_PART_CFG &);
    ZV_STATUS want;
  } cases[] = {
      {"iSCSI and FCoE", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[4].flags = 0x0D; }, 5},
      {"pf_allocation 12", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[0].pf_allocation = 12; }, 5},
      {"pf_allocation 128 in 7 bits", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[0].pf_allocation = 128; }, 5},
      {"path sum 200", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[0].pf_allocation = 96, c.func_cfg[4].pf_allocation = 104; }, 5},
      {"VFs on a storage function", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[2].pf_allocation = 8; }, 5},
      {"shares 50 and 40", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[2].min_bw = 40; }, 5},
      {"max_bw 101", [](ZV_867XX_NIC_PART_CFG &c) { c.func_cfg[1].max_bw = 101; }, 5},
      {"flow control 5", [](ZV_867XX_NIC_PART_CFG &c) { c.port_cfg[0].flow_control = 5; }, 5},
      {"default protocol 16 beyond RDMA", [](ZV_867XX_NIC_PART_CFG &c) { c.port_cfg[0].default_mode_protocol = 0x38; }, 5},
      {"sriov 2", [](ZV_867XX_NIC_PART_CFG &c) { c.sriov = 2; }, 5},
      {"KFP on a board without it", [](ZV_867XX_NIC_PART_CFG &c) { c.flags = ZV_867XX_PART_KFP; }, 36},
      {"version 0", [](ZV_867XX_NIC_PART_CFG &c) { c.version = 0; }, 54},
  };
  const std::string before = nvm("K25");
  for (const Case &c : cases) {
    // Every case edits a fresh copy, so a refusal can come only from its own edit. The image is
    // compared after each case to tie a stray write to the one that made it.
    ZV_867XX_NIC_PART_CFG r = good;
    c.edit(r);
    EXPECT_EQ(Set867XXNicPartCfg(k.a, &r), c.want) << c.what;
    EXPECT_EQ(nvm("K25"), before) << c.what;
  }
  ZV_867XX_NIC_PART_CFG r = good;
  // 96 and 96 make 192 and pass, where 96 and 104 made 200 and were refused. This write must come
  // after the table, because it changes the image that the cases compare with.
  r.func_cfg[0].pf_allocation = 96;
  r.func_cfg[4].pf_allocation = 96;
  EXPECT_EQ(Set867XXNicPartCfg(k.a, &r), 201u) << "96 and 96 pass";
  // Wren: at most 120 VFs a function.
  const std::string wren = nvm("W4");
  ZV_867XX_NIC_PART_CFG wc = partition(w.a);
  // 128 is a multiple of 8, so the limit per function is what stops it here.
  wc.func_cfg[0].pf_allocation = 128;
  EXPECT_EQ(Set867XXNicPartCfg(w.a, &wc), 5u);
  EXPECT_EQ(nvm("W4"), wren);
}

TEST(Partition867Incompatible, AnIncompatibleImageIsNeverWritten) {
  zvsim::Session s(zvmtest::host867xx("kite-incompat"));
  ASSERT_EQ(zv_native_init_handle(), 0u);
  Record k("vmnic30");
  ZV_867XX_NIC_PART_CFG c{};
  c.version = 8;
  ASSERT_EQ(Get867XXNicPartCfg(k.a, &c), 0u);
  // The record was just read from this image and not edited, so status 8 is about the image and
  // not about the values. The setters below give the same answer.
  EXPECT_EQ(Set867XXNicPartCfg(k.a, &c), 8u);
  ZV_WBA_PARAMS w{};
  EXPECT_EQ(Set867XXWbaCfg(k.a, &w), 8u);
  ZV_DCB_NVRAM_CFG d{1, 1};
  EXPECT_EQ(Set867XXDcbNvramCfg(k.a, &d), 8u);
  EXPECT_EQ(Set867XXSRIOVforSF(k.a, 1, 8), 8u);
  zv_native_close_handle();
}

TEST_F(Partition867, AKitePWriteSendsOnlyTheOptionsThatChanged) {
  Record p("vmnic36");
  ZV_867XX_NIC_PART_CFG c{};
  c.version = 8;
  ASSERT_EQ(GetKitePNicPartCfg(p.a, &c), 0u);
  auto m = s.journal().mark();
  // Function 2 held iSCSI, so this is a change of personality: one option, 92, for one entity.
  c.func_cfg[2].flags = ZV_867XX_FUNC_PRESENT | ZV_867XX_FUNC_FCOE;
  EXPECT_EQ(SetKitePNicPartCfg(p.a, &c), 201u);
  zvsim::Journal w = since(m).where("op=cb16:37");
  EXPECT_EQ(w.values("option"), (Strings{"92"}));
  EXPECT_EQ(w.values("entity"), (Strings{"2"}));
  EXPECT_EQ(w.values("data"), (Strings{"0x2"})) << "FCoE";
  m = s.journal().mark();
  // The FCoE change is still in the record but already stored, so it is not sent again. Function 1
  // is vmnic37, and the live push goes to that interface although the call was made on vmnic36.
  c.func_cfg[1].max_bw = 70;
  EXPECT_EQ(SetKitePNicPartCfg(p.a, &c), 0u) << "bandwidth only";
  EXPECT_EQ(since(m).where("op=cb16:37").values("option"), (Strings{"96"}));
  EXPECT_EQ(since(m).where("if=vmnic37", "op=cb17:5").size(), 1u);
  EXPECT_EQ(verify("PM2"), "");
}

// ---------------------------------------------------------------- boot agent, DCB, SR-IOV

TEST_F(Config867, BootAgentCodesAndTheFunctionTheyGoTo) {
  Record k("vmnic30");
  Board867 b("K25");
  ZV_WBA_PARAMS w{};
  ASSERT_EQ(Get867XXWbaCfg(k.a, &w), 0u);
  EXPECT_EQ(w.boot_prot, 1u) << "PXE";
  EXPECT_EQ(w.banner_timeout, 5u);
  EXPECT_EQ(w.retry, 2u);
  w.boot_prot = 4;
  w.link_speed = 7;
  ASSERT_EQ(Set867XXWbaCfg(k.a, &w), 0u) << "no reboot code";
  Board867 after("K25");
  U32 cfg = after.image("NVM_CFG1");
  // Function blocks start at 2960, and the boot protocol is the low three bits of the word 20
  // bytes in. The record's numbering differs from the stored code: 4 is stored as 3 and must read
  // back as 4.
  EXPECT_EQ(after.nvmWord(cfg + 2960 + 20) & 7, 3u) << "iSCSI is code 3";
  // The mask 0x78F covers bits 0 to 3 and 7 to 10, so the check ignores the other bits of the
  // word.
  EXPECT_EQ(after.nvmWord(cfg + 560 + 24) & 0x78F, 0u) << "an unknown speed writes code 0";
  ZV_WBA_PARAMS back{};
  ASSERT_EQ(Get867XXWbaCfg(k.a, &back), 0u);
  EXPECT_EQ(back.boot_prot, 4u);
  EXPECT_EQ(verify("K25"), "");
  // The storage function of the adapter gets only its boot protocol; one of another bus none.
  const std::string before = nvm("K25");
  ZV_WBA_PARAMS st = back;
  // The bus sits in the high byte and the function in the low one: 0x3B03 here. The banner timeout
  // of 9 set below is there to show that it is not written for such a function.
  st.prevent_fcoe = 0x3B << 8 | 3;  // 0000:3b:00.3
  st.boot_prot = 5;
  st.banner_timeout = 9;
  ASSERT_EQ(Set867XXWbaCfg(k.a, &st), 0u);
  Board867 third("K25");
  cfg = third.image("NVM_CFG1");
  // Function blocks are 80 bytes long, so function 3 starts at 2960 + 240. Protocol 5 is stored as
  // code 4.
  EXPECT_EQ(third.nvmWord(cfg + 2960 + 80 * 3 + 20) & 7, 4u);
  EXPECT_EQ(third.nvmWord(cfg + 560 + 40) >> 3 & 15, 5u) << "port settings untouched";
  const std::string stored = nvm("K25");
  st.prevent_fcoe = 0x3C << 8 | 3;
  EXPECT_EQ(Set867XXWbaCfg(k.a, &st), 5u);
  // With the storage function taken out of the request, the oversized retry is the only thing left
  // to refuse.
  st.prevent_fcoe = 0;
  st.retry = 8;
  EXPECT_EQ(Set867XXWbaCfg(k.a, &st), 5u) << "wider than its field";
  EXPECT_EQ(nvm("K25"), stored);
}

TEST_F(Config867, KitePBootAgentTriesEveryWriteAndReportsTheFirstFailure) {
  Record p("vmnic36");
  ZV_WBA_PARAMS w{};
  ASSERT_EQ(GetKitePrimeWbaCfg(p.a, &w), 0u);
  w.vlan_id = 100;
  s.fault("vmnic36 cb16:37@option=59 rv=1");
  auto m = s.journal().mark();
  // The write is not all or nothing: the second of ten options fails, the other eight still
  // follow, and the first error is returned. A caller that sees 5 must expect a partly changed
  // configuration.
  EXPECT_EQ(SetKitePWbaCfg(p.a, &w), 5u);
  EXPECT_EQ(since(m).where("op=cb16:37").values("option"),
            (Strings{"69", "59", "62", "63", "61", "31", "29", "132", "133", "23"}));
  ZV_WBA_PARAMS back{};
  ASSERT_EQ(GetKitePrimeWbaCfg(p.a, &back), 0u);
  EXPECT_EQ(back.vlan_id, 100u) << "the later writes went through";
}

TEST_F(Config867, DcbModeAndSriovOnBothRoads) {
  Record k("vmnic30"), p("vmnic36");
  Board867 b("K25");
  U32 g0 = b.nvmWord(b.image("NVM_CFG1"));
  // The first member is the record version and the second the DCB mode. Version 2 is refused with
  // 54 below, and mode 4 with 5.
  ZV_DCB_NVRAM_CFG d{1, 2};
  EXPECT_EQ(Set867XXDcbNvramCfg(k.a, &d), 201u);
  Board867 after("K25");
  // The mode takes the four bits from 16 up in the first word of the image. The whole word is
  // compared because other settings share it.
  EXPECT_EQ(after.nvmWord(after.image("NVM_CFG1")), (g0 & ~0xF0000u) | 2u << 16) << "MF mode and SR-IOV kept";
  d = {1, 0};
  EXPECT_EQ(Get867XXDcbNvramCfg(k.a, &d), 0u);
  EXPECT_EQ(d.dcb_enable, 2u);
  d = {1, 4};
  EXPECT_EQ(Set867XXDcbNvramCfg(k.a, &d), 5u);
  d = {2, 1};
  EXPECT_EQ(Set867XXDcbNvramCfg(k.a, &d), 54u);
  d = {1, 3};
  EXPECT_EQ(SetKitePDcbNvramCfg(p.a, &d), 201u);
  d = {1, 4};
  EXPECT_EQ(SetKitePDcbNvramCfg(p.a, &d), 5u);
  d = {1, 0};
  EXPECT_EQ(GetKitePDcbNvramCfg(p.a, &d), 0u);
  EXPECT_EQ(d.dcb_enable, 3u);
  // 127 is accepted here although it is no multiple of 8, a rule the partition record does apply.
  // 128 is the first count refused.
  EXPECT_EQ(Set867XXSRIOVforSF(k.a, 1, 127), 201u);
  U32 en = 0, vfs = 0;
  EXPECT_EQ(GetSRIOVforSF867XX(k.a, &en, &vfs), 0u);
  EXPECT_EQ(vfs, 127u);
  const std::string before = nvm("K25");
  EXPECT_EQ(Set867XXSRIOVforSF(k.a, 1, 128), 5u);
  EXPECT_EQ(Set867XXSRIOVforSF(k.a, 2, 8), 5u);
  EXPECT_EQ(nvm("K25"), before);
  auto m = s.journal().mark();
  EXPECT_EQ(SetKitePSRIOVforSF(p.a, 0, 16), 201u);
  EXPECT_EQ(since(m).where("op=cb16:37").values("option"), (Strings{"74", "70"}));
  EXPECT_EQ(SetKitePSRIOVforSF(p.a, 0, 128), 5u);
  // Both outputs start at 9, so the 0 and the 16 must have been written by the call. The VF count
  // is kept even when SR-IOV is off.
  en = vfs = 9;
  EXPECT_EQ(GetSRIOVforSFKiteP(p.a, &en, &vfs), 0u);
  EXPECT_EQ(en, 0u);
  EXPECT_EQ(vfs, 16u);
  EXPECT_EQ(verify("K25"), "");
}

TEST_F(Config867, StorageBootImagesAreFourBytesLongerThanTheirRecords) {
  Record k("vmnic30");
  U32 len = 0;
  // A null buffer with length 0 asks for the size needed.
  ASSERT_EQ(Get867XXIscsiCfg(k.a, nullptr, &len), 0u);
  EXPECT_EQ(len, 24584u);
  std::vector<U8> img(len);
  // A short buffer gives 3 and leaves the caller's length as it was, so the needed size has to
  // come from the null query.
  U32 shortLen = 100;
  EXPECT_EQ(Get867XXIscsiCfg(k.a, img.data(), &shortLen), 3u);
  EXPECT_EQ(shortLen, 100u);
  ASSERT_EQ(Get867XXIscsiCfg(k.a, img.data(), &len), 0u);
  EXPECT_EQ(img[4 + 536], 192u) << "port 0's initiator address";
  EXPECT_EQ(Set867XXIscsiCfg(k.a, img.data(), 24584), 5u);
  img[4 + 536 + 3] = 31;
  // The setter takes the buffer in the layout the getter filled, with its four leading bytes, but
  // the length passed is 24584 - 4 = 24580.
  EXPECT_EQ(Set867XXIscsiCfg(k.a, img.data(), 24580), 0u);
  ASSERT_EQ(Get867XXIscsiCfg(k.a, img.data(), &len), 0u);
  EXPECT_EQ(img[4 + 536 + 3], 31u);
  U32 flen = 0;
  ASSERT_EQ(Get867XXFcoeCfg(k.a, nullptr, &flen), 0u);
  EXPECT_EQ(flen, 8200u);
  EXPECT_EQ(verify("K25"), "");
}

TEST(Config867Images, MissingStorageImages) {
  zvsim::Session s(zvmtest::host867xx("kite-no-storage-cfg"));
  ASSERT_EQ(zv_native_init_handle(), 0u);
  Record k("vmnic30");
  U32 len = 0;
  U8 b[8];
  EXPECT_EQ(Get867XXIscsiCfg(k.a, nullptr, &len), 2u);
  // Both directions report the missing image with 2, where a wrong length on an image that exists
  // gives 5.
  EXPECT_EQ(Set867XXFcoeCfg(k.a, b, 8), 2u);
  zv_native_close_handle();
}

}  // namespace

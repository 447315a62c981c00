// The 867xx fixed-index option access on NVM_CFG1 buffers inside requests on the K25 (Kite,
// two ports), W4 (Wren 0x1666/0xE4F8, four ports) and W56 (Wren 0x1656/0xE4F8) boards:
// value rules, field writes, entity rules, the port-mode rules and transitions, RDMA rules.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "common_nvm_cfg_access_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_upgrade_b4.h"
#include "fwupg_request.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

// Holds the code last given to the error handler. It is a global because the handler receives
// nothing but the code.
u32 g_code = 0;
void keepCode(u32 c) { g_code = c; }

class CfgAccessB4 : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  void TearDown() override { ZVmapiUninitialize(); }
  // The body with the stored NVM_CFG1 of the function's board as its buffer.
  void On(const char *service, std::function<void(Tcl_Interp *, nvm_cfg1 *)> body) {
    const U32 rc = zvtest::InRequest(service, [&](Tcl_Interp *i) {
      // The test works on its own copy of the interface record, so that the handler can be
      // replaced. The copy is declared before the guard that takes its address and therefore
      // outlives it.
      NVM_INTERFACE rec = nvm_interface(i);
      rec.m_error_handler = keepCode;
      ILx2NvmMgr guard(&rec);
      // Zeroed for each request, so a code seen in the body comes from the body's own calls.
      g_code = 0;
      u8 *buf = nullptr;
      ASSERT_EQ(nvm_load_image(i, 10, &buf, nullptr, nullptr), 0);
      body(i, reinterpret_cast<nvm_cfg1 *>(buf));
      // The buffer is dropped without being stored, so what a body writes into it does not reach
      // the board.
      os_if_free(buf);
    });
    // Only 0xFFFFFFFF fails here; other request codes are let through, since bodies also provoke
    // errors on purpose.
    ASSERT_NE(rc, 0xFFFFFFFFu) << service;
  }
  // As a member the session exists before SetUp starts the library and is destroyed after TearDown
  // has stopped it, so the simulated host is there for both calls.
  zvsim::Session session_ = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/nvm-867xx.conf");
};

// Pairs of rows mark the edges of a rule, such as 9 taken and 10 refused for option 9. The width
// of the check differs by option: 0x10000000B is refused for option 38 although its low word 11 is
// taken, while 0x100000001 passes for option 9. Option 99 needs a bit above the low 32, so
// 0xFFFFFFFF fails and 0x100000000 passes.
TEST(CfgAccessB4Rules, TheValueRules) {
  const struct {
    u32 option;
    u64 value;
    bool ok;
  } rows[] = {
      {8, 0, false},          {249, 0, false},       {9, 9, true},          {9, 10, false},
      {38, 6, false},         {38, 11, true},        {38, 0x10000000B, false}, {69, 3, true},
      {69, 1, false},         {99, 0xFFFFFFFF, false}, {99, 0x100000000, true}, {27, 0x80, false},
      {27, 0x40, true},       {117, 0x20, false},    {117, 0x19, true},     {70, 1, true},
      {70, 2, false},         {193, 3, true},        {193, 4, false},       {191, 0, true},
      {191, 4, false},        {191, 5, true},        {30, 3, false},        {30, 6, true},
      {145, 7, true},         {145, 3, false},       {127, 27, true},       {34, 0x10000, false},
      {57, 0xFFFFFFFFF, true}, {9, 0x100000001, true}, {71, 0, false},      {206, 33, false},
  };
  for (const auto &r : rows) EXPECT_EQ(is_valid_option_value_B4(r.option, r.value), r.ok) << r.option << "=" << r.value;
  // A mode without a name gives a null pointer, so a caller has to test the result before printing
  // it.
  EXPECT_EQ(get_port_mode_str(6), nullptr);
  EXPECT_STREQ(get_port_mode_str(14), "4x25G");
  EXPECT_STREQ(get_port_mode_str(3), "4x10G_F");
}

TEST_F(CfgAccessB4, FieldsAreWrittenBitForBit) {
  On("vmnic30", [](Tcl_Interp *i, nvm_cfg1 *c) {
    u32 port = 0;
    common_nvm_get_port_num(&port);
    // Bit 7 lies just above the four-bit field of option 61 and is set first to show that it
    // survives. The field gives 0xF << 3 = 0x78, with bit 7 that is 0xF8, and shifted down by 3 it
    // reads 0x1F.
    c->port[port].wba_cfg1 |= 0x80;
    u64 v = 0x1F;
    EXPECT_EQ(access_cfg_value_b4(i, c, 61, v, 1, false), 0u);
    EXPECT_EQ((c->port[port].wba_cfg1 >> 3) & 0x1F, 0x1Fu) << "0xF in bits 3-6, bit 7 kept";
    c->glob.wbi_version = 0xAB000000;
    // Options 107 and 206 share this word. Option 107 owns the low 24 bits, so the 0xFF on top of
    // the value is dropped and 0xAB stays; option 206 then reads that top byte.
    v = 0xFF123456;
    EXPECT_EQ(access_cfg_value_b4(i, c, 107, v, 1, false), 0u);
    EXPECT_EQ(c->glob.wbi_version, 0xAB123456u);
    v = 0;
    EXPECT_EQ(access_cfg_value_b4(i, c, 206, v, 0, false), 0u);
    EXPECT_EQ(v, 0xABu);
    // Option 99: both words of the current port's LLDP address.
    v = 0x0000027A11223344ull;
    // The value is split at bit 32: 0x027A goes to the high word and 0x11223344 to the low one.
    EXPECT_EQ(access_cfg_value_b4(i, c, 99, v, 1, true), 0u);
    EXPECT_EQ(c->port[port].lldp_mac_address.mac_addr_hi, 0x027Au);
    EXPECT_EQ(c->port[port].lldp_mac_address.mac_addr_lo, 0x11223344u);
    // Refusals: the value check first, then the numbers the table does not hold.
    const nvm_cfg1 before = *c;
    v = 0;
    // Option 8 is refused for writing and reading alike.
    EXPECT_EQ(access_cfg_value_b4(i, c, 8, v, 1, false), 0xFFFFFFFFu);
    EXPECT_EQ(access_cfg_value_b4(i, c, 8, v, 0, false), 0xFFFFFFFFu);
    v = 1;
    // The value 1 passes the value rule for option 70, as the rules test shows, so it is the
    // option number that is refused here.
    EXPECT_EQ(access_cfg_value_b4(i, c, 70, v, 1, false), 0xFFFFFFFFu);
    v = 0x0FFFFFFF;
    EXPECT_EQ(access_cfg_value_b4(i, c, 99, v, 1, false), 0xFFFFFFFFu);
    // The whole structure is compared, so a refusal that had already written part of its field
    // would show.
    EXPECT_EQ(memcmp(&before, c, sizeof before), 0);
    // Without a buffer: the stored configuration, a write on a copy that is dropped.
    v = 5;
    // Success here does not mean that something was stored: with a null buffer the 5 goes into a
    // temporary copy.
    EXPECT_EQ(access_cfg_value_b4(i, nullptr, 9, v, 1, false), 0u);
    v = 99;
    EXPECT_EQ(access_cfg_value_b4(i, nullptr, 9, v, 0, false), 0u);
    // Option 9 is bits 4 to 11 of this word. The test has not touched them in its own buffer, so
    // that buffer still shows the stored value the read must return.
    EXPECT_EQ(v, (c->glob.generic_cont0 >> 4) & 0xFF);
  });
}

TEST_F(CfgAccessB4, EntitiesAndTheFunctionSlot) {
  // Port options: the port count here, all four sections in the _v2 form.
  On("vmnic30", [](Tcl_Interp *i, nvm_cfg1 *c) {
    // Option 10 is the low byte of this word; it is cleared in all four sections so that each
    // write can be seen.
    for (u32 p = 0; p < 4; ++p) c->port[p].generic_cont0 &= ~0xFFu;
    u64 v = 9;
    EXPECT_EQ(access_cfg_value_b4(i, c, 10, v, 1, true), 0u);
    EXPECT_EQ(c->port[1].generic_cont0 & 0xFF, 9u);
    // K25 has two ports, so the plain form stops after port 1, while the _v2 form also fills the
    // unused sections 2 and 3.
    EXPECT_EQ(c->port[2].generic_cont0 & 0xFF, 0u);
    EXPECT_EQ(access_cfg_value_b4_v2(i, c, 10, v, 1, true), 0u);
    EXPECT_EQ(c->port[3].generic_cont0 & 0xFF, 9u);
    // A function option read for every entity leaves the value as given.
    v = 1234;
    EXPECT_EQ(access_cfg_value_b4(i, c, 132, v, 0, true), 0u);
    EXPECT_EQ(v, 1234u);
    // Option 187 for every entity on a two-port board: slots 4-7 and 12-15 only.
    for (u32 f = 0; f < 16; ++f) c->func[f].pci_cfg &= ~(1u << 26);
    v = 1;
    EXPECT_EQ(access_cfg_value_b4(i, c, 187, v, 1, true), 0u);
    // The low three bits of the slot decide: 5 and 13 both give 5 and are written, 3 and 11 both
    // give 3 and are not.
    for (u32 f = 0; f < 16; ++f) EXPECT_EQ((c->func[f].pci_cfg >> 26) & 1, (f & 7) >= 4 ? 1u : 0u) << f;
    toe_set_int(i, "PCI_DEV_NUM", 0);
    // These variables decide which function counts as the current one, so they are changed last,
    // after the calls that rely on the real one.
    toe_set_int(i, "FUNC_NUM", 3);
    EXPECT_EQ(get_fun_idx_b4(), 3u);
  });
  On("vmnic32", [](Tcl_Interp *i, nvm_cfg1 *c) {
    const nvm_cfg1 before = *c;
    u64 v = 1;
    EXPECT_EQ(access_cfg_value_b4(i, c, 187, v, 1, true), 0u) << "four ports: nothing written";
    EXPECT_EQ(memcmp(&before, c, sizeof before), 0);
    toe_set_int(i, "PCI_DEV_NUM", 0);
    toe_set_int(i, "FUNC_NUM", 3);
    // The same device and function numbers gave 3 on K25. The 9 is 8 + 1, which fits odd functions
    // taking the slots from 8 up, function 3 being the second of them.
    EXPECT_EQ(get_fun_idx_b4(), 9u) << "Wren interleaves the paths";
  });
}

TEST_F(CfgAccessB4, PortModeRulesAndTheirTransitions) {
  // W4 (0x1666/0xE4F8) takes 2 and 14; 2 is the (2, 0) transition.
  On("vmnic32", [](Tcl_Interp *i, nvm_cfg1 *c) {
    // Bits that the transition must clear are set beforehand; otherwise the checks below could
    // pass without any write.
    c->glob.generic_cont0 |= 1u << 29;
    c->glob.device_capabilities = 0x9;
    for (u32 f = 0; f < 16; ++f) c->func[f].preboot_generic_cfg |= 1u << 17;
    u64 v = 2;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 1, false), 0u);
    // The mode itself is the low byte of core_cfg; the checks after this one cover the other
    // options that the same single write changes.
    EXPECT_EQ(c->glob.core_cfg & 0xFF, 2u);
    EXPECT_EQ(c->glob.generic_cont0 & (1u << 29), 0u);
    EXPECT_EQ((c->glob.bar >> 8) & 0xF, 3u) << "option 83";
    EXPECT_EQ(c->glob.device_capabilities, 9u) << "option 117";
    for (u32 p = 0; p < 4; ++p) {
      EXPECT_EQ(c->port[p].transceiver_00 & 0xFFFF, p == 0 ? 0x11u : 0u) << p;
      EXPECT_EQ(c->port[p].board_cfg & 0xFF, 1u);
      EXPECT_EQ((c->port[p].generic_cont0 >> 20) & 0xF, 1u);
      // Option 27 and option 28 are the two halves of one word, and both get 64, which is 0x40.
      EXPECT_EQ(c->port[p].speed_cap_mask, 64u | 64u << 16) << "options 27 and 28";
      EXPECT_EQ((c->port[p].link_settings >> 4) & 7, 7u) << "option 30";
      EXPECT_EQ((c->port[p].link_settings >> 23) & 1, 1u) << "option 239";
    }
    EXPECT_EQ((c->func[0].pci_cfg >> 14) & 0xF, 2u) << "option 82";
    EXPECT_EQ(c->func[0].features & 3, 1u) << "RDMA 3 on a RoCE-only device: RoCE";
    v = 0;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 0, false), 0u);
    EXPECT_EQ(v, 2u);
    // Taken after the change to mode 2, and put back at the end of the body.
    const nvm_cfg1 before = *c;
    v = 5;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 1, false), 0xFFFFFFFFu);
    // Code 146 means that the board has a rule but does not take this mode; a board without a rule
    // reports 145, as K25 does below.
    EXPECT_EQ(g_code, 146u);
    v = 14;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 1, false), 0u);
    // The stored byte alone does not tell the mode: 3 reads back as 14 here but as 3 on the
    // 0x1656/0xE4F8 board, so readers must go through the option access.
    EXPECT_EQ(c->glob.core_cfg & 0xFF, 3u) << "14 is stored as 3 on this board";
    v = 0;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 0, false), 0u);
    EXPECT_EQ(v, 14u) << "and reads back as written";
    *c = before;
  });
  // K25 matches no rule.
  On("vmnic30", [](Tcl_Interp *i, nvm_cfg1 *c) {
    const nvm_cfg1 before = *c;
    u64 v = 2;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 1, false), 0xFFFFFFFFu);
    EXPECT_EQ(g_code, 145u);
    EXPECT_EQ(memcmp(&before, c, sizeof before), 0);
  });
  // The 0x1656/0xE4F8 board stores the 3 it takes as it is, and reads it back.
  On("vmnic70", [](Tcl_Interp *i, nvm_cfg1 *c) {
    EXPECT_EQ(c->glob.core_cfg & 0xFF, 3u);
    u64 v = 0;
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 0, false), 0u);
    EXPECT_EQ(v, 3u);
    v = 3;
    // Writing the mode that is already stored is not skipped; its transition runs and sets the
    // other options.
    EXPECT_EQ(access_cfg_value_b4(i, c, 38, v, 1, false), 0u);
    EXPECT_EQ((c->port[0].wba_cfg1 >> 17) & 0xF, 2u) << "(3, 0) sets the preboot link speed";
  });
}

TEST_F(CfgAccessB4, RdmaFollowsTheCapabilities) {
  On("vmnic30", [](Tcl_Interp *i, nvm_cfg1 *c) {
    const u32 cur = get_fun_idx_b4();
    // Puts the current function's other settings into a known state, so that the result of each
    // row depends on the capabilities and the value alone.
    c->func[cur].cmn_cfg &= ~(0xFu << 19);
    c->func[cur].preboot_generic_cfg |= 1u << 17;
    const struct {
      u32 caps, value, status, bits;
    } rows[] = {{0x8, 3, 0, 1}, {0x10, 3, 0, 2}, {0x18, 3, 0, 3}, {0x8, 2, 0xFFFFFFFF, 0},
                {0x10, 1, 0xFFFFFFFF, 0}, {0x1, 3, 0xFFFFFFFF, 0}, {0x18, 0, 0, 0}};
    // A value of 3 asks for whatever the device can do: capabilities 0x8 give 1, 0x10 gives 2 and
    // 0x18 gives 3. Asking for 2 on a 0x8 device is refused rather than reduced, and with neither
    // capability bit even 3 fails.
    for (const auto &r : rows) {
      c->glob.device_capabilities = r.caps;
      // The low two bits start at zero, so a refused write must leave them zero, and the 0xF0
      // above them shows whether the rest of the word was cleared.
      c->func[cur].features = 0xF0;
      u64 v = r.value;
      EXPECT_EQ(access_cfg_value_b4(i, c, 202, v, 1, false), r.status) << r.caps << " " << r.value;
      EXPECT_EQ(c->func[cur].features & 3, r.bits);
      if (r.value == 0) { EXPECT_EQ(c->func[cur].features, 0u) << "0 clears the whole word"; }
      // 9 is not a possible result, so a read that left the value alone would be noticed. Unlike
      // option 132, option 202 does return a value when read for every entity.
      v = 9;
      EXPECT_EQ(access_cfg_value_b4(i, c, 202, v, 0, true), 0u);
      EXPECT_EQ(v, r.bits);
    }
    // RoCE priority needs RoCE.
    c->glob.device_capabilities = 0x1;
    u64 v = 3;
    EXPECT_EQ(access_cfg_value_b4(i, c, 20, v, 1, false), 0xFFFFFFFFu);
    // 0x9 adds the 0x8 bit to the 0x1 that was refused just before.
    c->glob.device_capabilities = 0x9;
    EXPECT_EQ(access_cfg_value_b4(i, c, 20, v, 1, false), 0u);
  });
}

}  // namespace

// The 867xx firmware inventory and runtime values on the simulated boards: the image version
// texts and the boot-agent chain (the UEFI version learned once into both configuration
// images), external-PHY, PLDM and init-HW versions, the VPD table; the RoCE and FEC values and
// the FEC setter, FEC counts, the link diagnostic record and the transceiver pages.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "board867xx.h"
#include "fixgen_verify.h"
#include "host867xx.h"
#include "zv_advparam.h"
#include "zv_family.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zv_paramlist.h"
#include "zv_stats.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;
using zvmtest::Record;

// Reads a fixed byte field as text up to its first zero byte, so it suits only terminated fields.
// Tag names and raw tag data need an explicit length instead.
std::string text(const U8 *field) { return reinterpret_cast<const char *>(field); }

// A session on a host of the chosen Kite recipe, with the native handle open.
class Host867 {
 public:
  // The session is built before the body runs, so the handle opens on the simulated host. The
  // result is kept in ok because gtest's ASSERT macros cannot be used in a constructor.
  explicit Host867(zvsim::HostSpec h) : s(std::move(h)) { ok = zv_native_init_handle() == 0; }
  // The destructor body runs before the members are destroyed, so the handle is closed while the
  // session still exists.
  ~Host867() { zv_native_close_handle(); }
  zvsim::Session s;
  bool ok;
};

// Reads the inventory of one interface at a given record version. The record starts as zeros, so
// an item that the version does not fill shows as empty text or 0. The status goes out through st,
// leaving the caller to check it.
std::unique_ptr<ZV_FW_INFO_867XX_EX> fwInfo(const char *svc, U32 version, ZV_STATUS *st) {
  std::unique_ptr<ZV_FW_INFO_867XX_EX> info(new ZV_FW_INFO_867XX_EX);
  memset(info.get(), 0, sizeof *info);
  info->version = version;
  Record r(svc);
  *st = Get867XXFwInfoEx(r.a, info.get());
  return info;
}

// ---------------------------------------------------------------- firmware inventory

TEST(FwInfo867, VersionTextsOfAKite) {
  Host867 h(zvmtest::host867xx());
  ASSERT_TRUE(h.ok);
  ZV_STATUS st;
  auto i = fwInfo("vmnic30", 5, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(text(i->wba_ver), "legacy WBA 7.2.16;EFI x64 2.0.0.1");
  EXPECT_EQ(text(i->wbi_ver), "8.50.12");
  EXPECT_EQ(text(i->mfw_ver), "8.50.12.0");
  EXPECT_EQ(text(i->wcm_ver), "1.2.3.0");
  EXPECT_EQ(text(i->init_hw), "2.5.0.1");
  EXPECT_EQ(text(i->pldm_version), "1.2.3.4");
  EXPECT_EQ(i->mfg_kit_version, 0x00010203u);
  EXPECT_EQ(i->mfg_timestamp, 0x65A1B2C3u);
  EXPECT_EQ(i->active_bundle, 3u);
  EXPECT_EQ(text(i->ext_phy_fw_ver), "") << "no external PHY";
  // The VPD: the keywords up to "RV", then "P#" with the product name.
  const ZV_867XX_VPD_TABLE_T &v = i->vpd;
  EXPECT_EQ(text(v.product_name), "Zavren 86712 Dual Port 25GbE Kite Adapter");
  // An ASSERT, because the loop and the indexed checks below rely on this count.
  ASSERT_EQ(v.no_tags, 6u);
  Strings names;
  // Names are exactly two characters, so the length is given and no terminator is needed.
  for (U32 t = 0; t < v.no_tags; ++t) names.push_back(std::string(reinterpret_cast<const char *>(v.vpd_tags[t].tag_name), 2));
  EXPECT_EQ(names, (Strings{"PN", "SN", "EC", "MN", "V0", "P#"}));
  EXPECT_EQ(text(v.vpd_tags[1].tag_data), "ZVSIM3B0001");
  EXPECT_EQ(text(v.vpd_tags[5].tag_data), text(v.product_name));
  // Version 1 records take neither the extended items nor the init-HW text.
  i = fwInfo("vmnic30", 1, &st);
  EXPECT_EQ(text(i->init_hw), "");
  EXPECT_EQ(i->active_bundle, 0u);
  EXPECT_EQ(text(i->wba_ver), "legacy WBA 7.2.16;EFI x64 2.0.0.1");
}

// A bundle for bank 1 changes nothing the inventory reads until the board reboots; then the
// running bank and the management firmware are the bundle's (its MIM's version text).
TEST(FwInfo867, TheRunningBankAndFirmwareChangeAtTheRebootAfterABundle) {
  Host867 h(zvmtest::host867xx());
  ASSERT_TRUE(h.ok);
  // Builds one image of the bundle: a header of eight words, 32 bytes, then 16 bytes of text. The
  // text is padded with zeros and the bytes of each 4-byte word are reversed, so "TIM " is stored
  // as " MIT". Word 6 of the header holds the data length, 16.
  auto headed = [](U32 type, std::string data) {
    data.resize(16, '\0');
    for (size_t i = 0; i < 16; i += 4) std::swap(data[i], data[i + 3]), std::swap(data[i + 1], data[i + 2]);
    const U32 head[8] = {0x669955AA, 3, type, 0, 0, 0, 16, 0};
    return std::string(reinterpret_cast<const char *>(head), 32) + data;
  };
  const std::string body = headed(2, "TIM 8.51.2.0") + headed(4, "MIM 8.51.3.0");
  // The last word is the length of the body: two images of 32 + 16 bytes, 96 in all.
  const U32 head[4] = {0xBDBDBDBD, 1, 2, (U32)body.size()};
  const std::string bundle = std::string(reinterpret_cast<const char *>(head), 16) + body;
  zvmtest::Board867 kb("K25");
  U32 resp = 0, outLen = 0;
  // Two requests in this order: the first carries no data and the second the whole bundle. The
  // response is checked after the second.
  ASSERT_TRUE(kb.board().mailbox(0x10000, 1, nullptr, 0, nullptr, &outLen, &resp));
  ASSERT_TRUE(kb.board().mailbox(0x20000, 0, bundle.data(), (U32)bundle.size(), nullptr, &outLen, &resp));
  ASSERT_EQ(resp, 0x10000u);
  ZV_STATUS st;
  // Read between the transfer and the reboot, to show that the new bundle is not yet visible.
  auto before = fwInfo("vmnic30", 5, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(text(before->mfw_ver), "8.50.12.0");
  EXPECT_EQ(before->active_bundle, 3u);
  kb.board().reboot();
  ASSERT_EQ(zv_native_init_handle(), 0u);  // the start after the reboot
  auto after = fwInfo("vmnic30", 5, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(text(after->mfw_ver), "8.51.3.0");
  EXPECT_EQ(after->active_bundle, 1u);
}

TEST(FwInfo867, TheUefiVersionIsLearnedOnceIntoBothImages) {
  for (const char *recipe : {"kite-wba-pe", "kite-wba-comp"}) {
    SCOPED_TRACE(recipe);
    // Each recipe gets a new host, so a version learned in the first round cannot hide a missing
    // write in the second.
    Host867 h(zvmtest::host867xx(recipe));
    ASSERT_TRUE(h.ok);
    const bool comp = strcmp(recipe, "kite-wba-comp") == 0;
    auto m = h.s.journal().mark();
    ZV_STATUS st;
    auto i = fwInfo("vmnic30", 2, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(text(i->wba_ver), comp ? "EFI x64 3.0.0.7" : "legacy WBA 7.2.16;EFI x64 2.0.0.1");
    // The first read writes as well: the version learned goes into two images, types 10 and 26, in
    // that order.
    EXPECT_EQ(h.s.journal().since(m).where("op=mfw:place").values("type"), (Strings{"10", "26"}));
    EXPECT_EQ(zvtest::fixgenVerify("867xx", h.s.dir() + "/state/adapters/K25/nvm.bin"), "");
    // The second read must give the same text, now from what was stored, and place nothing.
    m = h.s.journal().mark();
    i = fwInfo("vmnic30", 2, &st);
    EXPECT_EQ(text(i->wba_ver), comp ? "EFI x64 3.0.0.7" : "legacy WBA 7.2.16;EFI x64 2.0.0.1");
    EXPECT_TRUE(h.s.journal().since(m).where("op=mfw:place").empty()) << "learned: nothing written";
  }
}

TEST(FwInfo867, LegacyChainsExternalPhyAndRawVpdData) {
  {
    Host867 h(zvmtest::host867xx("kite-wba-legacy"));
    ZV_STATUS st;
    EXPECT_EQ(text(fwInfo("vmnic30", 5, &st)->wba_ver), "legacy WBA 0.1.35") << "the chain ends at the first ROM";
  }
  {
    Host867 h(zvmtest::host867xx("kite-extphy"));
    ZV_STATUS st;
    // Versions 2 and 5 fill this text and version 6 leaves it empty. The line feed at its end is
    // part of the value.
    for (U32 v : {2u, 5u}) EXPECT_EQ(text(fwInfo("vmnic30", v, &st)->ext_phy_fw_ver), "2.10.3\n") << v;
    EXPECT_EQ(text(fwInfo("vmnic30", 6, &st)->ext_phy_fw_ver), "");
  }
  {
    Host867 h(zvmtest::host867xx("kite-vpd-norv-yb"));
    ZV_STATUS st;
    auto i = fwInfo("vmnic30", 5, &st);
    ASSERT_EQ(i->vpd.no_tags, 4u) << "without RV the keywords run to their length";
    const ZV_867XX_VPD_TAG_INFO_T &yb = i->vpd.vpd_tags[1];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(yb.tag_name), 2), "YB");
    EXPECT_EQ(yb.tag_len, 4u);
    // The data begins with a zero byte, so it is compared by length. Read as text it would look
    // empty.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(yb.tag_data), 4), std::string("\0\x01\x7a\xff", 4));
  }
}

// ---------------------------------------------------------------- runtime values

class Runtime867 : public ::testing::Test {
 protected:
  // Static, because it supplies the initialiser of h before the fixture is complete. The FEC modes
  // of port 0 are set on the specification, before the session starts from it.
  static zvsim::HostSpec host() {
    zvsim::HostSpec h = zvmtest::host867xx();
    h.port("K25", 0).set("fec", "active=auto modes=none,fc,rs,auto");
    return h;
  }
  Host867 h{host()};
  zvsim::Journal since(uint64_t m) { return h.s.journal().since(m); }
  // Calls one getter with an 8-byte buffer. The text starts as "x", so a getter that writes
  // nothing cannot pass for one that returned an empty value.
  static std::string value(int (*get)(ADAPTER_INFO *, char *, U32 *), ADAPTER_INFO *a, int *rc) {
    char t[8] = "x";
    U32 len = sizeof t;
    *rc = get(a, t, &len);
    return t;
  }
};

TEST_F(Runtime867, DriverValuesAndTheTextContract) {
  Record k("vmnic30"), n("vmnic31"), l("vmnic0");
  int rc;
  EXPECT_EQ(value(GetRoCECurVal, k.a, &rc), "1");
  EXPECT_EQ(value(GetRoCECurMtuVal, k.a, &rc), "5") << "4096";
  EXPECT_EQ(value(GetFECCurVal, k.a, &rc), "3") << "auto";
  EXPECT_EQ(value(GetRoCECurVal, n.a, &rc), "0");
  EXPECT_EQ(rc, 0);
  // Only the status matters for an adapter outside the family, so the text is ignored.
  value(GetRoCECurVal, l.a, &rc);
  EXPECT_EQ(rc, 36);
  // One byte cannot hold a digit and its terminator. The call returns -2, sets the length to the 2
  // bytes needed and still terminates the buffer.
  char one[1] = {'x'};
  U32 len = 1;
  EXPECT_EQ(GetFECCurVal(k.a, one, &len), -2);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(one[0], '\0');
  // With a null buffer and length 0 the call only reports the size, and that counts as success.
  len = 0;
  EXPECT_EQ(GetRoCECurMtuVal(k.a, nullptr, &len), 0);
  EXPECT_EQ(len, 2u);
  // The one-choice lists.
  char list[16];
  len = sizeof list;
  ASSERT_EQ(GetRoCEMtuEnumFromSysfs(k.a, list, &len), 0u);
  // The list is value, text and a closing zero byte: 2 + 5 + 1 = 8. The literal is split because
  // "\04096" in one piece would be read as an octal escape.
  EXPECT_EQ(std::string(list, len), std::string("5\0" "4096\0\0", 8));
  len = 4;
  // The fill shows how far a short call writes: the value and its terminator take two of the four
  // bytes and the rest stays x. The length comes back as the full 11.
  memset(list, 'x', sizeof list);
  EXPECT_EQ(GetRoCEStatusEnumFromSysfs(k.a, list, &len), 3u);
  EXPECT_EQ(len, 11u);
  EXPECT_EQ(std::string(list, 4), std::string("1\0xx", 4)) << "the value fits, the text does not";
}

TEST_F(Runtime867, TheAdvancedParametersOfAFunction) {
  // The lookup by service and the parameter front need the whole library, which is started here on
  // top of the native handle and has to be brought down again at the end of the test.
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  ADAPTER_INFO *a = zvmtest::byService("vmnic30");
  ASSERT_NE(a, nullptr);
  for (auto c : {std::make_pair("RoCE", "1"), std::make_pair("RoCECurrMTU", "5"), std::make_pair("FECMode", "3")}) {
    char cur[8] = "";
    U32 len = sizeof cur;
    // The four remaining outputs are optional: null leaves them out.
    EXPECT_EQ(ZVmapiGetOrbnNicParamInfo(a->index, c.first, cur, &len, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_STREQ(cur, c.second) << c.first;
  }
  while (xmapi.init_count > 0) ZVmapiUninitialize();
}

TEST_F(Runtime867, TheFecSetterTakesModesZeroToFour) {
  Record k("vmnic30");
  auto m = h.s.journal().mark();
  EXPECT_EQ(SetFECModeCurVal(k.a, "4"), 0);
  // Mode 4 goes to the driver as 0x10, not as the digit.
  EXPECT_EQ(since(m).where("op=cb16:33").values("mode"), (Strings{"0x10"}));
  // The values probe the parsing: 256 would turn into 0 if cut to a byte, and 2a would pass as 2
  // if reading stopped at the letter. Each must be refused before a request is sent.
  for (const char *bad : {"5", "256", "2a", "-1"}) {
    m = h.s.journal().mark();
    EXPECT_EQ(SetFECModeCurVal(k.a, bad), 16) << bad;
    EXPECT_TRUE(since(m).where("op=cb16:33").empty()) << bad;
  }
  h.s.fault("vmnic30 cb16:33 rv=1");
  EXPECT_EQ(SetFECModeCurVal(k.a, "2"), 201) << "recorded; the driver refused the live change";
}

TEST_F(Runtime867, NvmDcbxOn867xxIsTheStoredDcbMode) {
  Record k("vmnic30");
  char t[8];
  U32 len = sizeof t;
  // A negative result is the failure here, so any value from 0 up is accepted.
  ASSERT_GE(GetCurrentVal(k.a, "NvmDcbxCFg", t, &len), 0);
  EXPECT_STREQ(t, "1") << "IEEE";
  EXPECT_EQ(SetCurrentVal(k.a, "NvmDcbxCFg", "0"), 201);
  // The length is both input and output, so it has to be set back to the buffer size before the
  // next call.
  len = sizeof t;
  GetCurrentVal(k.a, "NvmDcbxCFg", t, &len);
  EXPECT_STREQ(t, "0");
  // The same value again gives 0 where the first write gave 201: only a real change asks for a
  // reboot.
  EXPECT_EQ(SetCurrentVal(k.a, "NvmDcbxCFg", "0"), 0) << "unchanged";
}

// ---------------------------------------------------------------- FEC counts and link record

TEST(Link867, FecCountsByTypeAndPort) {
  Host867 h(zvmtest::host867xx());
  zvmtest::Board867 b("K25");
  // The two registers hold the counts that come back as core, 12, and uncore, 3.
  b.setReg(0x801408, 12);
  b.setReg(0x801410, 3);
  Record k("vmnic30"), n("vmnic31"), w("vmnic32");
  U32 type = 9, core = 9, uncore = 9;
  ASSERT_EQ(get_fec_data(k.a, &type, &core, &uncore), 0u);
  EXPECT_EQ(type, 0x10000000u) << "Reed-Solomon";
  EXPECT_EQ(core, 12u);
  EXPECT_EQ(uncore, 3u);
  ASSERT_EQ(get_fec_data(n.a, &type, &core, &uncore), 0u);
  EXPECT_EQ(type, 0u) << "link down";
  EXPECT_EQ(core + uncore, 0u);
  // Set back to 9, so the unchanged value shows that the call for Wren does not touch the counts.
  core = uncore = 9;
  EXPECT_EQ(get_fec_data(w.a, &type, &core, &uncore), 0u);
  EXPECT_EQ(core, 9u) << "Wren: only the type";
  // Only the second count fails to read, and that is enough to fail the whole call.
  h.s.fault("vmnic30 cb16:3@off=0x801410 rv=1");
  EXPECT_NE(get_fec_data(k.a, &type, &core, &uncore), 0u);
}

TEST(Link867, TheLinkRecordOfAKitePort) {
  Host867 h(zvmtest::host867xx());
  Record k("vmnic30"), n("vmnic31");
  link_dump_data d;
  // The fill makes stale data visible: each field checked below must have been written by the call
  // to match.
  memset(&d, 0xAB, sizeof d);
  ASSERT_EQ(get_link_data(k.a, &d), 0u);
  EXPECT_EQ(d.chip_mode, (U64)CHIP_MODE_2X25G);
  EXPECT_EQ(d.mfw_link_state, 1u);
  EXPECT_EQ(d.link_speed, 7u) << "25G";
  EXPECT_EQ(d.rx_signal_detect, 1u);
  EXPECT_EQ(d.module, 22u);
  EXPECT_EQ(d.autoneg, 1u);
  EXPECT_NE(d.an_lp_adv_speeds, ~0ull);
  memset(&d, 0, sizeof d);
  ASSERT_EQ(get_link_data(n.a, &d), 0u);
  EXPECT_EQ(d.mfw_link_state, 0u);
  EXPECT_EQ(d.link_speed, 0u);
  EXPECT_EQ(d.flow_control, 0u);
  EXPECT_EQ(get_link_data(k.a, nullptr), (U32)ZVMAPI_INVALID_PARAMETER);
}

TEST(Link867, MasterLanesOfKiteAndWren) {
  Host867 h(zvmtest::host867xx());
  Record k("vmnic30"), w("vmnic32");
  nvm_cfg1 cfg;
  memset(&cfg, 0, sizeof cfg);
  // Each port has two bits here: port 0 from bit 10 and port 1 from bit 12.
  cfg.glob.generic_cont1 = 1u << 12 | 0u << 10;  // lane 1 feeds port 1, lane 0 port 0
  // One hex digit for each port, the lowest for port 0. Port 2 reads lane 2 from 0x3210 and lane 1
  // from 0x0123, so the two words give different answers and show which one was used.
  cfg.glob.e_lane_cfg1 = 0x3210;
  cfg.glob.f_lane_cfg1 = 0x0123;
  U32 lane = 9;
  get_master_lane_for_port(k.a, 1, &lane, &cfg, nullptr);
  EXPECT_EQ(lane, 1u);
  // Without a dump the E lanes are used. The is_tarpon entry of the port, set below, switches it
  // to the F lanes.
  get_master_lane_for_port(w.a, 2, &lane, &cfg, nullptr);
  EXPECT_EQ(lane, 2u);
  link_dump dump;
  memset(&dump, 0, sizeof dump);
  dump.is_tarpon[2] = 1;
  get_master_lane_for_port(w.a, 2, &lane, &cfg, &dump);
  EXPECT_EQ(lane, 1u) << "the F lanes";
  get_master_lane_for_port(w.a, 5, &lane, &cfg, &dump);
  EXPECT_EQ(lane, 1u);
}

// ---------------------------------------------------------------- transceiver pages

TEST(Sfp867, PagesOfAModuleAndTheEmptyCage) {
  Host867 h(zvmtest::host867xx());
  Record k("vmnic30"), n("vmnic31");
  ZV_DMIDATA d;
  memset(&d, 0, sizeof d);
  d.version = 2;
  ASSERT_EQ(B4_SFP_Decode_Cmd(k.a, &d), 0u);
  EXPECT_EQ(d.dataA0[0], 0x03) << "SFP";
  EXPECT_NE(d.dataA0[92] & 0x40, 0) << "diagnostics: A2h read too";
  // The flag in byte 92 only says that the module has diagnostics. Nonzero data shows that the
  // second page was really read.
  EXPECT_NE(std::vector<U8>(d.dataA2, d.dataA2 + 256), std::vector<U8>(256, 0));
  EXPECT_EQ(d.sfp & 0xFF, 1u) << "inserted";
  // An empty cage reads as zero pages, with the cage's state.
  memset(&d, 0xAA, sizeof d);
  d.version = 2;
  ASSERT_EQ(B4_SFP_Decode_Cmd(n.a, &d), 0u);
  EXPECT_EQ(std::vector<U8>(d.dataA0, d.dataA0 + 256), std::vector<U8>(256, 0));
  EXPECT_EQ(d.sfp, 0x01000000u) << "not inserted, receive signal lost";
  // A page the driver cannot read.
  h.s.fault("vmnic30 cb25:0 rv=2 once");
  memset(&d, 0, sizeof d);
  d.version = 2;
  EXPECT_NE(B4_SFP_Decode_Cmd(k.a, &d), 0u);
  // The record was zeroed before the call, so the failing read itself set the state to all ones.
  // It cannot be mistaken for an empty cage, which has its own value above.
  EXPECT_EQ(d.sfp, 0xFFFFFFFFu);
  d.version = 3;
  EXPECT_EQ(B4_SFP_Decode_Cmd(k.a, &d), (U32)ZVMAPI_UNSUPPORTED_VERSION);
  EXPECT_EQ(B4_SFP_Decode_Cmd(k.a, nullptr), (U32)ZVMAPI_BUFSHORT);
}

}  // namespace

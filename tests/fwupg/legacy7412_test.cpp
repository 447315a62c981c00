// The 7412 family's legacy NVRAM engine over the simulated L19 board, inside requests of the
// bridge with its real callbacks: versions, VPD, CRCs, image programming and compaction, the
// configuration options, the iSCSI block conversions and the upgrade command, checked on the
// board's nvm.bin, with fixgen's verifier and in the debug log.
#include <gtest/gtest.h>
#include <string.h>
#include <tcl.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "../support/fixgen_verify.h"
#include "../support/fw_fixtures.h"
#include "../tools/zv-fwreq/fwreq.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "toe_iscsi_cfg.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

// A programmed NVM on the 7419 takes effect at the next reboot.
const U32 kDone = 95;

std::function<void(const NVM_INTERFACE &)> g_body;
std::string g_result;
int g_status = 0;

int InOperation(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  ILx2NvmMgr guard(&rec);
  g_body(rec);
  return TCL_OK;
}

// The upgrade command through the library interface, as the bridge's dispatcher calls it.
int LegacyUpgrade(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  g_status = (int)get_FwUpgLx2()->toe_nvm_upgrade_cmd(rec, objc, objv);
  g_result = Tcl_GetStringResult(interp);
  return TCL_OK;
}

struct Lib {
  Lib() { EXPECT_EQ(ZVmapiInitialize(), 0u); }
  ~Lib() { ZVmapiUninitialize(); }
};

U32 RunWords(const char *service, std::vector<const char *> words) {
  U32 h = 0;
  EXPECT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
  zvfwreq::CopyRecords(h);
  g_result.clear();
  g_status = -1;
  return zvfwreq::Run(words, [](Tcl_Interp *i) {
    Tcl_CreateObjCommand(i, "op", InOperation, nullptr, nullptr);
    Tcl_CreateObjCommand(i, "up", LegacyUpgrade, nullptr, nullptr);
  });
}

U32 InRequest(const char *service, std::function<void(const NVM_INTERFACE &)> body) {
  g_body = std::move(body);
  return RunWords(service, {"op"});
}

// "up" and the words: the request's code.
U32 Upgrade(std::vector<const char *> words, const char *service = "vmnic0") {
  words.insert(words.begin(), "up");
  return RunWords(service, words);
}

std::string NvmOf(const zvsim::Session &s, const char *adapter = "L19") {
  return zvtest::readFile(s.dir() + "/state/adapters/" + adapter + "/nvm.bin");
}
u32 Be(const std::string &nv, u32 at) {
  const u8 *p = reinterpret_cast<const u8 *>(nv.data()) + at;
  return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}
// The directory entry of a type: {sram, attribute, address}, or zeros.
std::vector<u32> Entry(const std::string &nv, u32 type) {
  for (u32 i = 0; i < 16; ++i) {
    const u32 attr = Be(nv, 0x18 + 12 * i);
    if ((attr & 0xFFFFFC) && (attr & 0xF0000001u) == type) return {Be(nv, 0x14 + 12 * i), attr, Be(nv, 0x1C + 12 * i)};
  }
  return {0, 0, 0};
}
std::string Verify(const zvsim::Session &s, const char *kind = "7412") {
  return zvtest::fixgenVerify(kind, s.dir() + "/state/adapters/L19/nvm.bin");
}

// What the session's product wrote to the debug log since the last look.
std::string NewLog(const zvsim::Session &s) {
  static std::map<std::string, size_t> seen;
  const std::string all = zvtest::readFile(s.root(OrbnDebug::LogFilePath()));
  size_t &at = seen[s.dir()];
  std::string out = all.size() > at ? all.substr(at) : "";
  at = all.size();
  return out;
}

class Legacy7412 : public testing::Test {
 protected:
  void SetUp() override { zvtest_utils::DebugLog::SetMask("1"); }
  void TearDown() override { zvtest_utils::DebugLog::SetMask("0"); }
};

// ---- plain tables ----

TEST(Legacy7412Versions, StringsCodesAndComparisons) {
  struct {
    const char *text;
    int result;
    u32 code;
  } cases[] = {{"v1.2.3", 0, 0x01020003}, {"v1.2.3 build", 0, 0x01020003}, {"v9.8.7x", 0, 0x09080007},
               {"v2.10.33", 0, 0x020a0021}, {"v7.4.1b", 0, 0x07040001}, {"1.2.3", -1, 0},
               {"v1.2", -1, 0},         {"v.1.2", -1, 0},          {"v1.2a.3", -1, 0}};
  for (const auto &c : cases) {
    u32 code = 0;
    EXPECT_EQ(ver_str_to_code(reinterpret_cast<const u8 *>(c.text), &code, reinterpret_cast<const u8 *>("v")),
              c.result)
        << c.text;
    if (c.result == 0) {
      EXPECT_EQ(code, c.code) << c.text;
    }
  }
  char t[32];
  toe_format_version(0x00123456, img_table[IMG_WBA].hdr_type, t, sizeof t);
  EXPECT_STREQ(t, "35.4.86");
  toe_format_version(0x07010002, img_table[IMG_ISCSI_B].hdr_type, t, sizeof t);
  EXPECT_STREQ(t, "7.1.2");
  toe_format_version(0x00050302, img_table[IMG_BC1].hdr_type, t, sizeof t);
  EXPECT_STREQ(t, "5.3.2");

  zvtest_utils::DebugLog log;
  zvtest_utils::DebugLog::SetMask("1");
  u32 code = 0;
  NVM_INTERFACE none{};
  none.m_error_handler = [](u32 c) { g_status = (int)c; };
  g_status = 0;
  EXPECT_EQ(toe_nvm_compare_version(none, 0x050300, 0x050200, img_table[IMG_BC1].hdr_type), 0);
  EXPECT_EQ(g_status, 0) << "a newer version passes silently";
  EXPECT_EQ(toe_nvm_compare_version(none, 0x050300, 0x050300, img_table[IMG_BC1].hdr_type), 1);
  EXPECT_EQ(g_status, 35);
  EXPECT_EQ(toe_nvm_compare_version(none, 0x050200, 0x050300, img_table[IMG_BC1].hdr_type), 1);
  std::string text = log.NewTextWithoutStamps();
  EXPECT_NE(text.find("New version(5.3.0) is same as NVRAM version(5.3.0). Upgrade aborted."), std::string::npos)
      << text;
  EXPECT_NE(text.find("New version(5.2.0) is older than NVRAM version(5.3.0). Upgrade aborted."), std::string::npos);
  EXPECT_NE(text.find("Please use \"-F\" option to force upgrade."), std::string::npos);
  (void)code;
}

TEST(Legacy7412Crc, StandardCrcOfTheNvmBytesInBothForms) {
  const u8 raw[4] = {0x61, 0x62, 0x63, 0x00};
  const u32 want = (u32)crc32(0, raw, 4);
  u32 reg = 0xFFFFFFFFu;
  u8 a[4];
  memcpy(a, raw, 4);
  compute_crc(nullptr, a, 4, 1, &reg);
  EXPECT_EQ(~reg, want) << "raw NVM bytes";
  u32 word = 0x61626300u;
  reg = 0xFFFFFFFFu;
  compute_crc(nullptr, reinterpret_cast<u8 *>(&word), 4, 0, &reg);
  EXPECT_EQ(~reg, want) << "a host-order word";
  // The stored form: least significant byte first, read back with swap as the swapped value.
  const u32 words[2] = {0x61626300u, 0};
  EXPECT_EQ(toe_stored_crc(words, 4), __builtin_bswap32(want));
}

media_vpd_t Area(std::vector<std::pair<std::string, std::string>> fields, const std::string &name, bool fix = true) {
  media_vpd_t v{};
  u8 *b = v.vpd_r;
  size_t p = 0;
  b[p++] = 0x82;
  b[p++] = (u8)name.size();
  b[p++] = 0;
  memcpy(b + p, name.data(), name.size());
  p += name.size();
  const size_t tag = p;
  b[p++] = 0x90;
  p += 2;
  for (auto &f : fields) {
    b[p++] = (u8)f.first[0];
    b[p++] = (u8)f.first[1];
    b[p++] = (u8)f.second.size();
    memcpy(b + p, f.second.data(), f.second.size());
    p += f.second.size();
  }
  b[p++] = 'R';
  b[p++] = 'V';
  b[p++] = 1;
  b[tag + 1] = (u8)(p + 1 - tag - 3);
  u8 sum = 0;
  for (size_t i = 0; i < p; ++i) sum = (u8)(sum + b[i]);
  b[p] = fix ? (u8)(0x100 - sum) : 0x11;
  b[p + 1] = 0x78;
  return v;
}

TEST(Legacy7412Vpd, DecoderCases) {
  vpd_info_t r;
  media_vpd_t a = Area({{"PN", "PN1"}, {"SN", "SN1"}}, std::string(48, 'N'));
  get_vpd_info(&r, &a, 1);
  EXPECT_EQ(std::string(r.product_name), std::string(48, 'N')) << "48 characters decode";
  EXPECT_STREQ(r.part_number, "PN1");
  a = Area({{"PN", "PN1"}}, std::string(49, 'N'));
  get_vpd_info(&r, &a, 1);
  EXPECT_STREQ(r.product_name, "") << "49 leave the record empty";
  a = Area({{"PN", "PN1"}, {"V1", "x"}}, "Board");
  get_vpd_info(&r, &a, 1);
  EXPECT_STREQ(r.product_name, "Board");
  EXPECT_STREQ(r.part_number, "OBC97412A0") << "an unknown field gives the defaults";
  EXPECT_STREQ(r.manufacturing_id, "7a11");
  a = Area({{"PN", std::string(20, 'P')}, {"EC", "E1"}}, "Board");
  get_vpd_info(&r, &a, 1);
  EXPECT_EQ(std::string(r.part_number), std::string(16, 'P'));
  EXPECT_STREQ(r.ec_number, "E1") << "fields after a long one still decode";
  a = Area({{"SN", "S"}}, "Board", false);
  get_vpd_info(&r, &a, 1);
  EXPECT_STREQ(r.serial_number, "0123456789") << "a bad checksum gives the defaults";
  // A checksum over VPD-R alone is accepted.
  a = Area({{"SN", "S"}}, "Board");
  u8 idSum = 0;
  for (int i = 0; i < 3 + 5; ++i) idSum = (u8)(idSum + a.vpd_r[i]);
  for (int i = 0; i < 128; ++i)
    if (a.vpd_r[i] == 'R' && a.vpd_r[i + 1] == 'V') {
      a.vpd_r[i + 3] = (u8)(a.vpd_r[i + 3] + idSum);
      break;
    }
  get_vpd_info(&r, &a, 1);
  EXPECT_STREQ(r.serial_number, "S");
  // A field that runs past VPD-R makes the stream bad.
  a = Area({{"SN", "S"}}, "Board");
  a.vpd_r[3 + 5 + 3 + 2] = 120;
  get_vpd_info(&r, &a, 1);
  EXPECT_STREQ(r.serial_number, "0123456789");
}

TEST(Legacy7412Vpd, EncoderAndImages) {
  vpd_info_t r{};
  strcpy(r.product_name, "N");
  strcpy(r.part_number, "P");
  strcpy(r.ec_number, "E");
  strcpy(r.serial_number, "S");
  strcpy(r.manufacturing_id, "M");
  media_vpd_t a;
  ASSERT_EQ(set_vpd_info(&r, &a), 0);
  EXPECT_EQ(a.vpd_r[5], 0x90);
  EXPECT_EQ(a.vpd_r[6], 119) << "VPD-R length";
  EXPECT_EQ(a.vpd_r[8 + 16 + 2], 100) << "RV length";
  EXPECT_EQ(a.vpd_r[127], 0x78);
  u8 sum = 0;
  for (int i = 0; i <= 8 + 16 + 3; ++i) sum = (u8)(sum + a.vpd_r[i]);
  EXPECT_EQ(sum, 0);
  vpd_info_t back;
  get_vpd_info(&back, &a, 1);
  EXPECT_STREQ(back.serial_number, "S");
  // Fields that leave no room for the checksum are refused.
  vpd_info_t full{};
  memset(full.product_name, 'N', 48);
  memset(full.part_number, 'P', 16);
  memset(full.ec_number, 'E', 10);
  memset(full.serial_number, 'S', 16);
  memset(full.manufacturing_id, 'M', 4);
  memset(full.v0, 'V', 16);
  full.ybLen = 20;
  EXPECT_NE(set_vpd_info(&full, &a), 0);
  EXPECT_NE(dg_set_vpd_info(&full, &a), 0);

  vpd_table_t t{};
  strcpy(t.product_name, "0123456789");
  t.product_name_len = 10;
  t.no_tags = 1;
  strcpy(t.vpd_tags[0].tag_name, "V0");
  t.vpd_tags[0].tag_len = 4;
  memcpy(t.vpd_tags[0].tag_data, "abcd", 4);
  vpd_image_t *img = create_vpd_image(&t, 64, 1);
  ASSERT_NE(img, nullptr);
  const u8 *raw = reinterpret_cast<const u8 *>(img);
  EXPECT_EQ(raw[67], 0x78);
  EXPECT_EQ(raw[4], 0x82);
  free(img);
  t.vpd_tags[0].tag_len = 4;
  EXPECT_EQ(create_vpd_image(&t, 10 + 7 + 7 + 3 + 256, 1), nullptr) << "an RV length of 256";
  EXPECT_EQ(create_vpd_image(&t, 20, 1), nullptr) << "too small";
}

TEST(Legacy7412Ipmi, ItemsAndTableLocation) {
  EXPECT_EQ(ipmi_cfg_table_location(nullptr, 0x0101FFFF), 0x08000000u);
  EXPECT_EQ(ipmi_cfg_table_location(nullptr, 0x01020000), 0x08000010u);
  ipmi_cfg_t c{0};
  EXPECT_EQ(update_ipmi_cfg_value(nullptr, &c, 1, "3"), 0u);
  EXPECT_EQ(update_ipmi_cfg_value(nullptr, &c, 2, "1"), 0u);
  EXPECT_EQ(c.speed, 0x23);
  EXPECT_STREQ(extract_ipmi_cfg_value(&c, 1, 0), "1000");
  EXPECT_STREQ(extract_ipmi_cfg_value(&c, 2, 0), "Half");
  EXPECT_STREQ(extract_ipmi_cfg_value(&c, 1, 1), "3");
  EXPECT_EQ(update_ipmi_cfg_value(nullptr, &c, 1, "5"), 1u);
  ipmi_cfg_t fresh{0};
  EXPECT_EQ(update_ipmi_cfg_value(nullptr, &fresh, 4, "1"), 0u);
  EXPECT_EQ(fresh.speed, 0x80);
}

TEST(Legacy7412Iscsi, ConversionsBetweenLayouts) {
  NVM_ISCSI_CFG_BLOCK v1{};
  v1.gen.signature = ISCSI_CFG_SIGNATURE;
  v1.gen.version = ISCSI_CFG_V1;
  const u8 ip[4] = {192, 0, 2, 1};
  memcpy(v1.initiator.ip_addr, ip, 4);
  strcpy(v1.initiator.iscsi_name, "iqn.init");
  strcpy(v1.initiator.chap_password, "secret");
  v1.target1.tcp_port = 3260;
  NVM_ISCSI_CFG_BLOCK_V2 v2;
  ib_migrate_cfgblk_v1_to_v2(&v1, &v2, 0);
  EXPECT_EQ(memcmp(v2.initiator.ip_addr, ip, 4), 0);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(v2.initiator.ip_addr[i], 0);
  EXPECT_EQ(v2.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_EQ(v2.gen.version, ISCSI_CFG_V2);
  ib_migrate_cfgblk_v1_to_v2(&v1, &v2, 1);
  EXPECT_EQ(v2.initiator.ip_addr[0], 0);
  EXPECT_EQ(v2.initiator.subnet_mask[0], 64);
  EXPECT_NE(v2.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_STREQ(v2.initiator.chap_password, "secret");
  memset(v2.initiator.chap_id, 'c', 40);
  NVM_ISCSI_CFG_BLOCK back;
  ib_migrate_cfgblk_v2_to_v1(&v2, &back);
  EXPECT_EQ(back.gen.version, ISCSI_CFG_V1);
  EXPECT_EQ(back.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_EQ(back.initiator.ip_addr[0], 0) << "an IPv6 block leaves the IPv4 fields 0";
  EXPECT_EQ(strlen(back.initiator.chap_id), 32u);
  EXPECT_STREQ(back.initiator.iscsi_name, "iqn.init");
  EXPECT_EQ(back.target1.tcp_port, 3260);
  ib_migrate_v2_cfgblk(&v2, 1);
  EXPECT_EQ(v2.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_EQ(v2.initiator.subnet_mask[0], 0);
  EXPECT_EQ(v2.target1.tcp_port, 3260);
  EXPECT_STREQ(v2.initiator.chap_password, "secret");
}

// ---- over the board's NVM ----

TEST_F(Legacy7412, AccessVersionsAndDirectory) {
  zvsim::Session s;
  Lib lib;
  InRequest("vmnic0", [](const NVM_INTERFACE &nvm) {
    Tcl_Interp *i = nvm.m_tcl_interp;
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 0), 0x400u);
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 1), 528u);
    toe_set_text(i, "NVM_TYPE", "BUFFERED");
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 0), 528u);
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x2FF, 0), 519u);
    toe_set_text(i, "NVM_TYPE", "BUFFERED2");
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 0), 0x400u) << "the text must match exactly";
    u32 idx = 7;
    EXPECT_EQ(nvm_find_dir_entry_internal(nvm, 0, &idx), 0u);
    EXPECT_EQ(idx, 0u) << "BC2";
    EXPECT_EQ(nvm_find_dir_entry_internal(nvm, 0xF0000000u, &idx), TOE_NOT_FOUND);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(nvm_find_dir_entry_internal(nvm, 0x70000000u, &idx), TOE_NOT_FOUND) << "no IPMI_CFG";
    EXPECT_EQ(nvm_get_dir_info_internal(nvm, 16, nullptr, nullptr, nullptr, nullptr, nullptr), TOE_NOT_FOUND);
    EXPECT_STREQ(Tcl_GetStringResult(i), "Invalid NVM directory index.");
    u8 buf[16];
    u32 dumped = 0;
    EXPECT_EQ(nvm_dump_nvm_internal(nvm, buf, 1, 5, 6, &dumped), 0u);
    EXPECT_EQ(dumped, 8u);
    EXPECT_EQ(memcmp(buf, "\x08\x00\x00\x00", 4), 0) << "from offset 4: the boot code's load address";
    u8 text[64];
    struct {
      const char *name, *want;
    } versions[] = {{"ISB_CFG", "v1.0"}, {"FEB_CFG2", "v1.0"}, {"USR_BLK", ""},       {"BC1", "bc1 v5.2.3"},
                    {"IPMI_INIT", "ipmi-i 1.02"}, {"ISCSI_B", "iscsib v2.14"}, {"WBA", "PCI30 WBA 2.3.5;EFI x64 2.1.4"}};
    for (const auto &v : versions) {
      EXPECT_EQ(image_ver_str_internal(nvm, reinterpret_cast<const u8 *>(v.name), text, sizeof text), 0u);
      EXPECT_STREQ(reinterpret_cast<char *>(text), v.want) << v.name;
    }
    text[0] = 'x';
    image_ver_str_internal(nvm, reinterpret_cast<const u8 *>("BC1"), text, 12);
    EXPECT_EQ(text[0], 0);
    u32 empty = 0;
    EXPECT_EQ(find_empty_entry(nvm, &empty), 0);
    EXPECT_EQ(empty, 15u);
    u32 computed = 0, stored = 1;
    EXPECT_EQ(compute_image_crc(nvm, 0x14, 0xEC, &computed, &stored), 0u);
    EXPECT_EQ(computed, stored) << "the directory CRC";
  });
}

TEST_F(Legacy7412, FindRoomCompactsTheImageSpace) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").nvm("l19-frag");
  zvsim::Session s(h);
  Lib lib;
  InRequest("vmnic0", [](const NVM_INTERFACE &nvm) {
    toe_set_int(nvm.m_tcl_interp, "NVM_SIZE", 0x8000);
    u32 at = 0;
    EXPECT_EQ(find_room(nvm, 0x50000000u, 0x17FC, &at), 0u);
    EXPECT_EQ(at, 0x1E00u);
    u32 again = 0;
    EXPECT_EQ(find_room(nvm, 0x20000000u, 0xFFC, &again), 0u) << "an entry of the same type counts as free";
    EXPECT_EQ(again, 0x600u);
  });
  const std::string nv = NvmOf(s);
  EXPECT_EQ(Entry(nv, 0x30000000u)[2], 0x1600u) << "the second image moved down";
  EXPECT_EQ(Verify(s), "");
  EXPECT_NE(NewLog(s).find("Moving image size 00000800 from offset 00002000 to 00001600"),
            std::string::npos);
}

TEST_F(Legacy7412, OptionsRoundTripOnEachPort) {
  zvsim::Session s;
  Lib lib;
  for (const char *service : {"vmnic0", "vmnic1"}) {
    InRequest(service, [&](const NVM_INTERFACE &nvm) {
      nvm_cfg_t cfg;
      ASSERT_EQ(load_cfg(nvm, &cfg), 0u);
      char err[80];
      u8 mask = 0;
      // Every option that applies takes a value and gives it back in its re-enterable form.
      std::vector<std::string> want(NVM_CFG_OPTIONS);
      for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
        if (!applicable_cfg_value(nvm, i, 1, err)) continue;
        std::string v = toe_cfg::default_values[i];
        if (i == 14) v = "1";
        if (i == 13) v = "9";
        if (i == 49) v = "19";
        if (i == 79) v = "2";
        if (i == 1) v = std::string("02:7a:11:03:00:0") + (service[5] == '0' ? "a" : "b");
        ASSERT_EQ(update_cfg_value(nvm, &cfg, i, v.c_str(), err, &mask), 0u) << i << " " << v << " " << err;
        want[i] = extract_cfg_value(nvm, &cfg, i, 1);
      }
      EXPECT_EQ(mask, 0xF);
      ASSERT_EQ(store_cfg(nvm, &cfg, mask), 0u);
      nvm_cfg_t back;
      ASSERT_EQ(load_cfg(nvm, &back), 0u);
      for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
        if (want[i].empty()) continue;
        EXPECT_EQ(std::string(extract_cfg_value(nvm, &back, i, 1)), want[i]) << "option " << i << " on " << service;
      }
      EXPECT_STREQ(extract_cfg_value(nvm, &back, 49, 0), "AN w/Forced_1G");
      EXPECT_STREQ(extract_cfg_value(nvm, &back, 49, 1), "19");
      EXPECT_STREQ(extract_cfg_value(nvm, &back, 79, 0), "3_5dB");
    });
  }
  const std::string nv = NvmOf(s);
  EXPECT_EQ(Be(nv, 0x134 + 4) & 0xFF, 0x0Au);
  EXPECT_EQ(Be(nv, 0x188 + 4) & 0xFF, 0x0Bu) << "each port's own area";
  EXPECT_EQ(Be(nv, 0x200), 0x41000000u);
  EXPECT_EQ(Verify(s), "");
}

TEST_F(Legacy7412, OptionRulesAndPortSelection) {
  zvsim::Session s;
  Lib lib;
  InRequest("vmnic1", [&](const NVM_INTERFACE &nvm) {
    nvm_cfg_t cfg;
    ASSERT_EQ(load_cfg(nvm, &cfg), 0u);
    char err[80];
    u8 mask = 0;
    cfg.design_type = 1;
    cfg.vaux_overdraw = cfg.vaux_gig_link = 1;
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 14, "0", err, &mask), 1u);
    EXPECT_STREQ(err, "Disable option 36 first. Disable option 48 first. Aborted. ");
    cfg.design_type = 0;
    cfg.vaux_overdraw = cfg.vaux_gig_link = 0;
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 36, "1", err, &mask), 1u);
    EXPECT_STREQ(err, "Set option 14 to LOM first, aborted. ");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 35, "0x10", err, &mask), 0u);
    EXPECT_EQ(cfg.wba_vlan_value, 16);
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 35, "abc", err, &mask), 0u);
    EXPECT_EQ(cfg.wba_vlan_value, 16) << "no integer keeps the value";
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 58, "{}", err, &mask), 0u);
    EXPECT_STREQ(cfg.vpd_info.v0, "");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 9, "\"\"", err, &mask), 0u);
    EXPECT_STREQ(cfg.vpd_info.part_number, "\"\"");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 23, "5", err, &mask), 1u);
    cfg.wba_boot_agent = 5;
    EXPECT_STREQ(extract_cfg_value(nvm, &cfg, 23, 0), "Unknown(5)");
    EXPECT_STREQ(extract_cfg_value(nvm, &cfg, 23, 1), "5");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 39, "ABCDEFGH", err, &mask), 0u);
    EXPECT_STREQ(extract_cfg_value(nvm, &cfg, 53, 0), "N/A (7416 only)");
    // The second port's areas, then with the other-function flag the first port's.
    cfg.exp_rom_size = 4;
    ASSERT_EQ(store_cfg(nvm, &cfg, CFG_BLK_DIR | CFG_BLK_FEAT), 0u);
    g_other_function = 1;
    nvm_cfg_t other;
    ASSERT_EQ(load_cfg(nvm, &other), 0u);
    other.default_link = 3;
    ASSERT_EQ(store_cfg(nvm, &other, CFG_BLK_HW), 0u);
    g_other_function = 0;
    EXPECT_EQ(store_cfg(nvm, &cfg, 0), 0u);
  });
  const std::string nv = NvmOf(s);
  EXPECT_EQ((Be(nv, 0x288 + 8) >> 8) & 0xFF, 4u);
  EXPECT_EQ((Be(nv, 0x214 + 8) >> 8) & 0xFF, 4u) << "the shared ROM size in the other port's area";
  EXPECT_EQ((Be(nv, 0x134 + 8) >> 16) & 0x1F, 3u) << "other function: the first port's words";
  EXPECT_EQ(nv.substr(0xE8, 8), "DCBAHGFE");
  EXPECT_EQ(Verify(s), "");
}

// ---- the upgrade command ----

TEST_F(Legacy7412, UsageAndFileRefusals) {
  zvsim::Session s;
  Lib lib;
  EXPECT_EQ(Upgrade({"-wba"}), 2u);
  EXPECT_NE(g_result.find("[-F] -bc|-bc1|-bc2|-wba[-p <pfn_val>]|-rxp|-ib|-ib_ipv6|-ib_ipv4n6 [-c|-p|-cp]|-ymp|"
                          "-feb[-c|-p|-cp]|-wcm|-ipmi|-ncsi filename"),
            std::string::npos)
      << g_result;
  EXPECT_EQ(g_status, TCL_ERROR);
  EXPECT_EQ(Upgrade({"-wbi", "/tmp/x.bin"}), 3u);
  EXPECT_EQ(g_result, "");
  EXPECT_EQ(RunWords("vmnic0", {"_upgrade", "-wbi", "/tmp/x.bin"}), 3u) << "through the bridge's dispatcher";
  EXPECT_EQ(Upgrade({"-ib_ipv6x", "/tmp/x.bin"}), 2u) << "options are whole words";
  EXPECT_EQ(Upgrade({"-wba", "/tmp/none.bin"}), 13u);
  EXPECT_EQ(g_result, "File does not exist.");
  const std::string before = NvmOf(s);
  struct {
    const char *option, *fixture;
    U32 code;
    const char *text;
  } cases[] = {{"-ib", "l7412-plain.bin", 26, "Improper file format, Not intended for 7419 or 7423."},
               {"-ib", "l7412-v3-entry.bin", 26, "Improper file format, incorrect format version."},
               {"-ib", "l7412-overrun.bin", 26, "Improper file format, the entry runs past the end of the file."},
               {"-bc", "l7412-plain.bin", 27, "Not enough NVRAM storage."},
               {"-wba", "l7412-wba-foreign.bin", 69, "Not a valid Lorexa II WBA image."},
               {"-wba", "l7412-wba-truncated.bin", 26,
                "Improper file format, the boot agent's ROM chain runs past the image."},
               {"-wba", "l7412-ib-bundle.bin", 26, "Improper file format, Not intended for 7-wba option."}};
  for (const auto &c : cases) {
    const std::string at = zvtest::placeFwFixture(s.root(), c.fixture, "/tmp/in.bin");
    EXPECT_EQ(Upgrade({"-F", c.option, at.c_str()}), c.code) << c.fixture;
    EXPECT_EQ(g_result, c.text) << c.fixture;
    EXPECT_EQ(g_status, TCL_ERROR);
  }
  EXPECT_EQ(NvmOf(s), before) << "nothing written";
}

TEST_F(Legacy7412, BootAgentForcedThenRefusedAsTheSame) {
  zvsim::Session s;
  Lib lib;
  const std::string at = zvtest::placeFwFixture(s.root(), "l7412-wba-1639.bin", "/tmp/wba.bin");
  // The bridge's own command word, as the adapter update evaluates it.
  EXPECT_EQ(RunWords("vmnic0", {"_upgrade", "-F", "-wba", at.c_str()}), kDone);
  std::string text = NewLog(s);
  EXPECT_NE(text.find("Updating PCI ROM (type 0) header with Vendor ID = 0x7a10 Device ID = 0x164a"),
            std::string::npos)
      << text;
  const std::string nv = NvmOf(s);
  const std::vector<u32> e = Entry(nv, 0x10000000u);
  EXPECT_EQ(e[1] & 0xFFFFFC, 3076u);
  EXPECT_EQ(e[1] & 0x0F000000u, 0x01000000u);
  EXPECT_EQ(e[0], 0u) << "no on-chip address for the boot agent";
  // Word-reversed: the ROM's 55 aa 06 xx reads back as its little-endian word.
  EXPECT_EQ(Be(nv, e[2]) & 0xFFFFFF, 0x06AA55u);
  u8 sum = 0;
  for (u32 i = 0; i < 3072; i += 4)
    for (int k = 0; k < 4; ++k) sum = (u8)(sum + (u8)nv[e[2] + i + k]);
  EXPECT_EQ(sum, 0) << "the patched ROM's checksum";
  EXPECT_EQ((Be(nv, 0x214 + 8) >> 8) & 0xFF, 3u) << "expansion ROM size 4 KB";
  EXPECT_EQ((Be(nv, 0x288 + 8) >> 8) & 0xFF, 3u);
  EXPECT_EQ(Verify(s), "");

  EXPECT_EQ(Upgrade({"-wba", at.c_str()}), 35u);
  EXPECT_EQ(g_status, TCL_ERROR);
  text = NewLog(s);
  EXPECT_NE(text.find("legacy WBA upgrade from (3.1.6) to (3.1.6) is requested"), std::string::npos) << text;
  EXPECT_NE(text.find("Please use \"-F\" option to force upgrade."), std::string::npos);
  EXPECT_EQ(NvmOf(s), nv) << "a refused version writes nothing";

  const std::string all = zvtest::placeFwFixture(s.root(), "l7412-wba-all.bin", "/tmp/all.bin");
  EXPECT_EQ(Upgrade({"-F", "-wba", "-p", "3", all.c_str()}), kDone) << g_result;
  const std::string wcm = zvtest::placeFwFixture(s.root(), "l7412-wba-wcm.bin", "/tmp/wcm.bin");
  EXPECT_EQ(Upgrade({"-wba", wcm.c_str()}), 35u) << "EFI kinds would be removed";
  EXPECT_NE(NewLog(s).find("This \"nvm upgrade\" operation involves removal of PCI30_CLP WBA."),
            std::string::npos);
  EXPECT_EQ(Upgrade({"-F", "-wba", "-d", wcm.c_str()}), kDone);
  EXPECT_EQ(Entry(NvmOf(s), 0x40000001u)[1], 0u) << "the embedded utility replaces the stored one";
  EXPECT_EQ(Verify(s), "");
}

TEST_F(Legacy7412, IscsiBundleConvertsTheStoredBlock) {
  zvsim::Session s;
  Lib lib;
  const std::string ib = zvtest::placeFwFixture(s.root(), "l7412-ib-bundle.bin", "/tmp/ib.bin");
  EXPECT_EQ(Upgrade({"-F", "-ib", ib.c_str()}), kDone) << g_result;
  std::string nv = NvmOf(s);
  std::vector<u32> cfg = Entry(nv, 0xC0000000u);
  EXPECT_EQ(cfg[1] & 0xFFFFFC, 0x800u) << "the block now has the second layout";
  EXPECT_EQ(Be(nv, cfg[2]), 0x02006269u);
  EXPECT_EQ(Be(nv, cfg[2] + 4) & 0x100, 0u);
  EXPECT_EQ(Be(nv, cfg[2] + 168), (192u | 0u << 8 | 2u << 16 | 1u << 24)) << "the initiator address carried over";
  EXPECT_EQ(Entry(nv, 0xE0000000u)[1] & 0xFFFFFC, 0x400u) << "port 1's block stays";
  EXPECT_EQ(Verify(s), "");
}

TEST_F(Legacy7412, Ipv6FcoeAndIpmiBundles) {
  zvsim::Session s6;
  Lib lib6;
  const std::string ib6 = zvtest::placeFwFixture(s6.root(), "l7412-ib-bundle.bin", "/tmp/ib.bin");
  EXPECT_EQ(Upgrade({"-F", "-ib_ipv6", ib6.c_str()}), kDone) << g_result;
  std::string nv = NvmOf(s6);
  const std::vector<u32> cfg = Entry(nv, 0xC0000000u);
  EXPECT_NE(Be(nv, cfg[2] + 4) & 0x100, 0u) << "IPv6";

  const std::string feb = zvtest::placeFwFixture(s6.root(), "l7412-feb-bundle.bin", "/tmp/feb.bin");
  const std::vector<u32> febBefore = Entry(NvmOf(s6), 0x10000001u);
  EXPECT_EQ(Upgrade({"-F", "-feb", feb.c_str()}), kDone) << g_result;
  nv = NvmOf(s6);
  EXPECT_EQ(Entry(nv, 0x10000001u), febBefore) << "without -c the block stays";
  EXPECT_NE(Entry(nv, 0x20000001u)[1], 0u) << "the FCoE boot image is programmed";
  EXPECT_EQ(Upgrade({"-F", "-feb", "-c", feb.c_str()}), kDone) << g_result;
  EXPECT_EQ(Be(NvmOf(s6), Entry(NvmOf(s6), 0x10000001u)[2]), 0x02000000u) << "with -c it is written";

  const std::string ipmi = zvtest::placeFwFixture(s6.root(), "l7412-ipmi-bundle.bin", "/tmp/ipmi.bin");
  EXPECT_EQ(Upgrade({"-F", "-ipmi", ipmi.c_str()}), kDone) << g_result;
  EXPECT_NE(NewLog(s6).find("IPMI config image created."), std::string::npos);
  nv = NvmOf(s6);
  const std::vector<u32> ic = Entry(nv, 0x70000000u);
  EXPECT_EQ(ic[0], 0x08000010u);
  EXPECT_EQ(ic[1] & 0xFFFFFC, 556u);
  EXPECT_EQ(Be(nv, ic[2]), 0x06000000u);
  EXPECT_EQ(Verify(s6), "");
  const std::string old = zvtest::placeFwFixture(s6.root(), "l7412-ipmi-old.bin", "/tmp/old.bin");
  EXPECT_EQ(Upgrade({"-F", "-ipmi", old.c_str()}), kDone) << g_result;
  EXPECT_EQ(Entry(NvmOf(s6), 0x70000000u)[0], 0x08000000u) << "relocated for the older IPMI firmware";
  EXPECT_NE(NewLog(s6).find("Cfg table updated to 08000000"), std::string::npos);
}

TEST_F(Legacy7412, BootCodeOnBufferedFlash) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  // The flash configuration register says buffered flash (the board answers it as a 7416's).
  h.adapter("L19").set("chip", "7416").nvm("l19-buffered").reg(0x6414, 0x2000003);
  zvsim::Session s(h);
  Lib lib;
  const std::string bc = zvtest::placeFwFixture(s.root(), "l7412-bc1-v1.bin", "/tmp/bc.bin");
  EXPECT_EQ(Upgrade({"-F", "-bc", bc.c_str()}), 0u) << "the board restarts; " << g_result;
  const std::string nv = NvmOf(s);
  EXPECT_EQ(Be(nv, 12), 0x1E88u);
  EXPECT_EQ(Be(nv, 8), (2048u - 0x4C + 4) / 4) << "the flattened text section and its check word";
  EXPECT_EQ(Verify(s, "7412-buffered"), "");
}

TEST_F(Legacy7412, BootCodeWithAFullDirectory) {
  zvsim::HostSpec f = zvsim::HostSpec::builtin();
  f.adapter("L19").nvm("l19-full");
  zvsim::Session full(f);
  Lib lib2;
  const std::string bc2 = zvtest::placeFwFixture(full.root(), "l7412-bc1-v1.bin", "/tmp/bc.bin");
  const std::string before = NvmOf(full);
  EXPECT_EQ(Upgrade({"-F", "-bc", bc2.c_str()}), 25u);
  EXPECT_EQ(g_result, "No directory entry left.");
  EXPECT_EQ(NvmOf(full), before);
}

TEST_F(Legacy7412, OnePortBoard) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").set("chip", "7416");
  h.function("0000:03:00.0").ids(0x7A10, 0x1648, 0x7A10, 0x1001);
  zvsim::Session s(h);
  Lib lib;
  const std::string plain = zvtest::placeFwFixture(s.root(), "l7412-plain.bin", "/tmp/ib.bin");
  EXPECT_EQ(Upgrade({"-F", "-ib", plain.c_str()}), 26u);
  EXPECT_EQ(g_result, "Improper file format, Not intended for 8-ib option.");
  const std::string ymp = zvtest::placeFwFixture(s.root(), "l7412-ymp.bin", "/tmp/ymp.bin");
  EXPECT_NE(Upgrade({"-ymp", ymp.c_str()}), 35u) << "newer than the stored image: " << g_result;
  EXPECT_EQ(g_status, TCL_OK) << g_result;
  EXPECT_NE(Entry(NvmOf(s), 0x30000000u)[0], 0u) << "loaded at its text address";
  InRequest("vmnic0", [](const NVM_INTERFACE &nvm) {
    EXPECT_STREQ(toe_get_text(nvm.m_tcl_interp, "BOARD"), "7416");
    nvm_cfg_t cfg;
    ASSERT_EQ(load_cfg(nvm, &cfg), 0u);
    char err[80];
    u8 mask = 0;
    ASSERT_EQ(update_cfg_value(nvm, &cfg, 55, "0000ABCD", err, &mask), 0u);
    EXPECT_EQ(mask, CFG_BLK_HW);
    ASSERT_EQ(store_cfg(nvm, &cfg, mask), 0u);
    g_other_function = 1;
    EXPECT_EQ(load_cfg(nvm, &cfg), 1u) << "a one-port chip has no other function";
    EXPECT_EQ(g_other_function, 0);
  });
  const std::string nv = NvmOf(s);
  EXPECT_EQ(Be(nv, 0x1F0), 0x0000ABCDu);
  EXPECT_EQ(Verify(s), "");
  EXPECT_NE(NewLog(s).find("This is a single port device or image file"), std::string::npos);
}

TEST_F(Legacy7412, SecondLayoutBlockSwitchesToIpv6) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").nvm("l19-v2cfg");
  zvsim::Session s(h);
  Lib lib;
  const std::string ib = zvtest::placeFwFixture(s.root(), "l7412-ib-bundle.bin", "/tmp/ib.bin");
  EXPECT_EQ(Upgrade({"-F", "-ib_ipv6", ib.c_str()}), kDone) << g_result;
  const std::string nv = NvmOf(s);
  const std::vector<u32> cfg = Entry(nv, 0xC0000000u);
  EXPECT_EQ(cfg[1] & 0xFFFFFC, 0x800u);
  EXPECT_NE(Be(nv, cfg[2] + 4) & 0x100, 0u) << "IPv6 now";
  EXPECT_EQ(Be(nv, cfg[2] + 168), 0u) << "the IPv4 address is cleared";
  EXPECT_EQ(Be(nv, cfg[2] + 168 + 16) & 0xFF, 64u) << "prefix length 64";
  EXPECT_EQ(Verify(s), "");
}

TEST_F(Legacy7412, ResourceEditorAndAFailedWrite) {
  zvsim::Session s;
  Lib lib;
  auto rescfg = [](std::vector<const char *> words) {
    InRequest("vmnic0", [&](const NVM_INTERFACE &nvm) {
      std::vector<Tcl_Obj *> objv;
      for (const char *w : words) {
        objv.push_back(Tcl_NewStringObj(w, -1));
        Tcl_IncrRefCount(objv.back());
      }
      Tcl_ResetResult(nvm.m_tcl_interp);
      g_status = toe_nvm_rescfg_cmd(nvm, (int)objv.size(), objv.data());
      g_result = Tcl_GetStringResult(nvm.m_tcl_interp);
      for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
    });
  };
  rescfg({"rescfg", "1=64"});
  EXPECT_EQ(g_status, TCL_OK);
  EXPECT_EQ(Be(NvmOf(s), 0x214 + 0x28) & 0xFFFF, 64u);
  EXPECT_NE(NewLog(s).find("Config saved."), std::string::npos);
  EXPECT_EQ(Verify(s), "");
  rescfg({"rescfg", "1="});
  EXPECT_EQ(g_result, "64");
  rescfg({"rescfg", "default"});
  EXPECT_EQ(Be(NvmOf(s), 0x214 + 0x28) & 0xFFFF, 32u);
  rescfg({"rescfg", "7=1"});
  EXPECT_EQ(g_status, TCL_ERROR);
  EXPECT_EQ(g_result, "Invalid value (7=1): ");

  const std::string before = NvmOf(s);
  s.fault("vmnic0 ethtool:SEEPROM errno=EIO always");
  const std::string at = zvtest::placeFwFixture(s.root(), "l7412-wba-1639.bin", "/tmp/wba.bin");
  // The first write is the compaction's move of the image after the boot code.
  EXPECT_EQ(Upgrade({"-F", "-wba", at.c_str()}), 27u);
  EXPECT_EQ(g_result, "Not enough space in NVM.");
  EXPECT_EQ(g_status, TCL_ERROR);
  EXPECT_EQ(NvmOf(s), before);
  s.clearFaults();

  // A write that fails at the boot agent's new place: the compaction before it stays.
  s.fault("vmnic0 ethtool:SEEPROM@off=0xe08 errno=EIO always");
  EXPECT_EQ(Upgrade({"-F", "-wba", at.c_str()}), 70u);
  EXPECT_EQ(g_result, "NVM write failed.Programming NVM failed.");
  EXPECT_EQ(Entry(NvmOf(s), 0)[2], 0xA04u) << "the boot code 2 image moved down";
  EXPECT_EQ(Entry(NvmOf(s), 0x10000000u)[2], 0x1000u) << "the boot agent's entry as it was";
}

}  // namespace

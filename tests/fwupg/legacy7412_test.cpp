// The 7412 family's legacy NVRAM engine over the simulated L19 board, inside requests of the
// bridge with its real callbacks: versions, VPD, CRCs, image programming and compaction, the
// configuration options, the iSCSI block conversions and the upgrade command, checked on the
// board's nvm.bin, with fixgen's verifier and in the debug log.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <tcl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "../support/fixgen_verify.h"
#include "../support/fw_fixtures.h"
#include "../support/l19_nvm.h"
#include "../support/nvm86531_image.h"
#include "../tools/zv-fwreq/fwreq.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "toe_iscsi_cfg.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"
#include "toe_text_files.h"
#include "zv_lifecycle.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

// A programmed NVM on the 7419 takes effect at the next reboot.
const U32 kDone = 95;

// The Tcl commands below are registered with no client data, so a request's work and its outcome
// pass through these globals. InRequest stores the body here just before it runs the word "op",
// and InOperation calls it.
std::function<void(const NVM_INTERFACE &)> g_body;
// The command's result text, copied while the request's interpreter still exists, because the
// tests read it after the request has ended. RunWords empties it first. After a request that
// copies nothing here it is an empty string, not the text of the request before.
std::string g_result;
// The command's own status, which is separate from the request's code. RunWords sets it to -1
// first, so a command that was not reached shows neither TCL_OK (0) nor TCL_ERROR (1).
int g_status = 0;

// Builds the NVM record for the request's interpreter and keeps the manager object alive for as
// long as the body works with the record. It answers TCL_OK whatever the body did, so the non-zero
// request codes that tests expect after a Cmd do not come from this return value.
int InOperation(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  ILx2NvmMgr guard(&rec);
  g_body(rec);
  return TCL_OK;
}

// The upgrade command through the library interface, as the bridge's dispatcher calls it.
int LegacyUpgrade(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // Here the library entry gets the record directly, with no manager object around the call as
  // InOperation has. The status is kept in g_status and TCL_OK goes back to Tcl, so a refused
  // upgrade shows both as TCL_ERROR in g_status and as the code that the request returns.
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  g_status = (int)get_FwUpgLx2()->toe_nvm_upgrade_cmd(rec, objc, objv);
  g_result = Tcl_GetStringResult(interp);
  return TCL_OK;
}

// Tests declare this after their Session. Destruction runs in the reverse order, so the library is
// shut down while the simulated host it used still exists. Swapping the two declarations in a test
// would turn that round.
struct Lib {
  Lib() { EXPECT_EQ(ZVmapiInitialize(), 0u); }
  ~Lib() { ZVmapiUninitialize(); }
};

// The common road of the helpers here: look up the function by its service name, load its records,
// clear the two globals, then run the words with "op" and "up" added to the interpreter. An
// unknown service marks the test failed but does not stop it, so the run then goes on with handle
// 0.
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

// The body has finished when this returns, so callers capture their locals by reference and check
// them on the next line. Only the word "op" reaches the stored body; requests started with other
// words leave it alone.
U32 InRequest(const char *service, std::function<void(const NVM_INTERFACE &)> body) {
  g_body = std::move(body);
  return RunWords(service, {"op"});
}

// "up" and the words: the request's code.
U32 Upgrade(std::vector<const char *> words, const char *service = "vmnic0") {
  // Callers pass the words as a user would type them after the command. The inserted "up" takes
  // the place of the command word, so the option parser sees the options from index 1 on.
  words.insert(words.begin(), "up");
  return RunWords(service, words);
}

// The signature shared by the nvm sub-commands that Cmd runs. The return value is a Tcl status and
// ends up in g_status.
typedef int (*LegacyCmd)(NVM_INTERFACE, int, Tcl_Obj *const[]);

// One sub-command of the tool in a request on the function, with its words (the first is the
// sub-command word): the request's code; the status and result in g_status and g_result.
U32 Cmd(LegacyCmd cmd, std::vector<const char *> words, const char *service = "vmnic0",
        std::function<void(Tcl_Interp *)> before = nullptr) {
  return InRequest(service, [&](const NVM_INTERFACE &nvm) {
    // The hook works on the interpreter that the command will use, before its arguments exist.
    // Tests use it to set variables the command reads, such as DEV or ::sys(DISP_BYTE), or to
    // replace standard input.
    if (before) before(nvm.m_tcl_interp);
    std::vector<Tcl_Obj *> objv;
    for (const char *w : words) {
      objv.push_back(Tcl_NewStringObj(w, -1));
      // A new Tcl object has a reference count of zero, and a callee that takes and drops a
      // reference would free it. Holding one reference here keeps the words alive until the
      // matching release below.
      Tcl_IncrRefCount(objv.back());
    }
    // Building the record and running the hook may leave text in the interpreter. Without this
    // reset, that text could stand in g_result ahead of what the command says, and the exact
    // comparisons would fail.
    Tcl_ResetResult(nvm.m_tcl_interp);
    g_status = cmd(nvm, (int)objv.size(), objv.data());
    g_result = Tcl_GetStringResult(nvm.m_tcl_interp);
    for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
  });
}

// Reads the simulated board's state file, so the checks see the bytes that really reached the NVM
// and not what the engine believes it wrote. Calling it before and after a command is how the
// tests prove that nothing was written.
std::string NvmOf(const zvsim::Session &s, const char *adapter = "L19") {
  return zvtest::readFile(s.dir() + "/state/adapters/" + adapter + "/nvm.bin");
}
// Reads four bytes, most significant first, which is how the NVM holds its words. There is no
// range check: the offset plus four must lie within the string.
u32 Be(const std::string &nv, u32 at) {
  const u8 *p = reinterpret_cast<const u8 *>(nv.data()) + at;
  return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}
// The directory entry of a type: {sram, attribute, address}, or zeros.
std::vector<u32> Entry(const std::string &nv, u32 type) {
  // Sixteen entries of three words start at 0x14, so entry 1 has its words at 0x20, 0x24 and 0x28.
  // In the attribute word, mask 0xFFFFFC gives the byte length and 0xF0000001 the type. An entry
  // of length zero counts as free and is skipped; otherwise a search for type 0, boot code 2,
  // would stop at the first cleared entry.
  for (u32 i = 0; i < 16; ++i) {
    const u32 attr = Be(nv, 0x18 + 12 * i);
    if ((attr & 0xFFFFFC) && (attr & 0xF0000001u) == type) return {Be(nv, 0x14 + 12 * i), attr, Be(nv, 0x1C + 12 * i)};
  }
  return {0, 0, 0};
}
// An empty string means the verifier had nothing to report, which is why the tests compare with
// "". The kind names the layout to check against; a board with buffered flash needs
// "7412-buffered".
std::string Verify(const zvsim::Session &s, const char *kind = "7412") {
  return zvtest::fixgenVerify(kind, s.dir() + "/state/adapters/L19/nvm.bin");
}

// What the session's product wrote to the debug log since the last look.
std::string NewLog(const zvsim::Session &s) {
  // Remembers per session directory how much of the log has been returned. A call whose result is
  // dropped is therefore useful too: it discards older text, so that the next search cannot match
  // a line from an earlier step.
  static std::map<std::string, size_t> seen;
  const std::string all = zvtest::readFile(s.root(OrbnDebug::LogFilePath()));
  size_t &at = seen[s.dir()];
  std::string out = all.size() > at ? all.substr(at) : "";
  at = all.size();
  return out;
}

// Turns the debug log on for the board tests, because many of their expectations are log lines,
// and off again afterwards. The plain tests do not use this fixture; the one of them that reads
// the log sets the mask itself.
class Legacy7412 : public testing::Test {
 protected:
  void SetUp() override { zvtest_utils::DebugLog::SetMask("1"); }
  void TearDown() override { zvtest_utils::DebugLog::SetMask("0"); }
};

// ---- plain tables ----

TEST(Legacy7412Versions, StringsCodesAndComparisons) {
  // The first number goes to the top byte, the second to the next and the third to the low end:
  // v2.10.33 gives 0x02, 0x0a and 0x21, so 0x020a0021. Text after the third number is ignored, as
  // in "v7.4.1b". A missing prefix, an empty number, a letter before the second dot or too few
  // numbers gives -1.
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
  // How a code is split depends on the image's header type. For the boot agent the low eight bits
  // are the last number, the next four the middle one and the eight above them the first: 0x123456
  // gives 0x56 = 86, 0x4 = 4 and 0x23 = 35. The leading 1 is not shown.
  toe_format_version(0x00123456, img_table[IMG_WBA].hdr_type, t, sizeof t);
  EXPECT_STREQ(t, "35.4.86");
  toe_format_version(0x07010002, img_table[IMG_ISCSI_B].hdr_type, t, sizeof t);
  EXPECT_STREQ(t, "7.1.2");
  // The boot code packs its numbers into the three low bytes, 05 03 02, where the iSCSI boot image
  // above starts in the top byte. The same code formatted with the wrong header type would give
  // another version.
  toe_format_version(0x00050302, img_table[IMG_BC1].hdr_type, t, sizeof t);
  EXPECT_STREQ(t, "5.3.2");

  zvtest_utils::DebugLog log;
  zvtest_utils::DebugLog::SetMask("1");
  u32 code = 0;
  NVM_INTERFACE none{};
  // The comparison reports a refusal through the record's error handler. The rest of the record
  // stays zero, and the handler captures nothing, so it can serve as a plain function pointer and
  // leaves its code in g_status.
  none.m_error_handler = [](u32 c) { g_status = (int)c; };
  g_status = 0;
  EXPECT_EQ(toe_nvm_compare_version(none, 0x050300, 0x050200, img_table[IMG_BC1].hdr_type), 0);
  EXPECT_EQ(g_status, 0) << "a newer version passes silently";
  // The new version is the first argument and the stored one the second. Equal versions are
  // refused like older ones, with result 1 and code 35; only the wording in the log tells the two
  // cases apart.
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
  // The register starts at all ones and comes back without the final inversion, so a caller has to
  // invert it to get the standard value that zlib's crc32 returns. This also lets a caller feed a
  // region in several pieces.
  u32 reg = 0xFFFFFFFFu;
  u8 a[4];
  memcpy(a, raw, 4);
  compute_crc(nullptr, a, 4, 1, &reg);
  EXPECT_EQ(~reg, want) << "raw NVM bytes";
  // On a little-endian host this word lies in memory as 00 63 62 61, the reverse of the bytes
  // above. Flag 0 tells compute_crc that the buffer holds host-order words, and the result must
  // still be the CRC of the bytes in NVM order.
  u32 word = 0x61626300u;
  reg = 0xFFFFFFFFu;
  compute_crc(nullptr, reinterpret_cast<u8 *>(&word), 4, 0, &reg);
  EXPECT_EQ(~reg, want) << "a host-order word";
  // The stored form: least significant byte first, read back with swap as the swapped value.
  const u32 words[2] = {0x61626300u, 0};
  EXPECT_EQ(toe_stored_crc(words, 4), __builtin_bswap32(want));
}

// Builds a VPD stream by hand, so the decoders can be tested on input the encoders would not
// produce. The name goes in without a terminator. Lengths are written as single bytes and nothing
// is range-checked, so name and fields together must fit the 128-byte read-only area.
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
  // The VPD-R length counts from behind its three-byte header up to and including the checksum
  // byte. With the name "Board" and a serial number "S", the tag is at 8 and p is 18, so the
  // length is 18 + 1 - 8 - 3 = 8: four bytes for SN and four for RV.
  b[tag + 1] = (u8)(p + 1 - tag - 3);
  u8 sum = 0;
  for (size_t i = 0; i < p; ++i) sum = (u8)(sum + b[i]);
  // The checksum byte brings the sum of the stream from its first byte up to here to 0 modulo 256.
  // With fix false a constant is stored in its place, which gives the stream with the bad
  // checksum.
  b[p] = fix ? (u8)(0x100 - sum) : 0x11;
  b[p + 1] = 0x78;
  return v;
}

TEST(Legacy7412Vpd, DecoderCases) {
  vpd_info_t r;
  // The decoder has three outcomes besides a full decode, and callers must tell them apart: a name
  // that is too long leaves the record empty, an unknown field keeps the name and gives defaults
  // for the rest, and a bad checksum gives the default serial number.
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
  // Twenty characters are cut to the sixteen that the record holds, but the walk still steps over
  // the stored length of twenty. Stepping by the cut length would land inside the data and lose
  // the EC field behind it.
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
  // Adds up the identifier string: three header bytes and the five letters of "Board". The whole
  // stream sums to 0, so VPD-R alone sums to minus this value. Adding it to the checksum byte,
  // three behind the letter R, makes VPD-R sum to 0 by itself.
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
  // This index is the length byte of the SN field: eight bytes of identifier, three of VPD-R
  // header and two letters. A length of 120 from offset 14 would end at 134, far behind the end of
  // VPD-R.
  a.vpd_r[3 + 5 + 3 + 2] = 120;
  get_vpd_info(&r, &a, 1);
  EXPECT_STREQ(r.serial_number, "0123456789");
}

// VPD-R ends within the 128-byte read-only area: a length up to 125 minus the tag's offset
// decodes, one more leaves the record's fields empty, in both decoders.
TEST(Legacy7412Vpd, VpdRLengthAtTheAreasEnd) {
  typedef void (*Decode)(vpd_info_t *, media_vpd_t *, u8);
  const Decode decoders[] = {[](vpd_info_t *r, media_vpd_t *a, u8 c) { get_vpd_info(r, a, c); }, dg_get_vpd_info};
  const media_vpd_t base = Area({{"SN", "S1"}}, "Board");
  // "Board" and its header put the VPD-R tag at 8, so its data start at 11. A length of 125 - 8 =
  // 117 ends exactly at 128, the end of the area; 118 would need one byte more. The 0xFFFF row
  // checks that a huge length does not wrap round in the bounds check.
  const u32 tag = 3 + 5;
  const struct {
    u32 rLen;
    const char *serial;
  } rows[] = {{125 - tag, "S1"}, {126 - tag, ""}, {127 - tag, ""}, {0xFFFF, ""}};
  for (Decode decode : decoders)
    for (const auto &r : rows) {
      media_vpd_t a = base;
      a.vpd_r[tag + 1] = (u8)(r.rLen & 0xFF);
      a.vpd_r[tag + 2] = (u8)(r.rLen >> 8);
      // The RV checksum byte sums the area up to it to 0 again.
      u32 rv = tag + 3;
      while (a.vpd_r[rv] != 'R' || a.vpd_r[rv + 1] != 'V') rv += 3 + a.vpd_r[rv + 2];
      // Changing the length bytes also changes the sum. Without a new checksum the rows would be
      // refused for that reason, and the test would show nothing about the length limit. The
      // checksum sits three bytes behind the R, after the two letters and the length.
      u8 sum = 0;
      for (u32 i = 0; i < rv + 3; ++i) sum = (u8)(sum + a.vpd_r[i]);
      a.vpd_r[rv + 3] = (u8)(0x100 - sum);
      vpd_info_t out;
      decode(&out, &a, 1);
      EXPECT_STREQ(out.serial_number, r.serial) << r.rLen;
      EXPECT_STREQ(out.product_name, "Board") << r.rLen;
    }
}

TEST(Legacy7412Vpd, EncoderAndImages) {
  vpd_info_t r{};
  strcpy(r.product_name, "N");
  strcpy(r.part_number, "P");
  strcpy(r.ec_number, "E");
  strcpy(r.serial_number, "S");
  strcpy(r.manufacturing_id, "M");
  media_vpd_t a;
  // The name is stored with its terminator, so "N" takes two bytes and the VPD-R tag is at 3 + 2 =
  // 5. The four fields take three bytes of header and one of data each, which puts RV at 8 + 16 =
  // 24.
  ASSERT_EQ(set_vpd_info(&r, &a), 0);
  EXPECT_EQ(a.vpd_r[5], 0x90);
  EXPECT_EQ(a.vpd_r[6], 119) << "VPD-R length";
  // RV takes up the space that is left: its data start at 27 and 100 bytes end at 126, directly
  // before the end tag at 127. VPD-R, starting at 8 with 119 bytes, ends at the same place.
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
  // These fields cannot fit. The name with header and terminator takes 52 bytes, the VPD-R header
  // 3 and the five text fields 19 + 13 + 19 + 7 + 19 = 77. That is already 132 of 128 bytes before
  // the YB data and the RV field.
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
  // The requested size is that of the stream, and four bytes come in front of it in the returned
  // block. That is why the identifier tag is at 4 and the end tag of a 64-byte stream at 67. The
  // caller owns the block and releases it with free.
  vpd_image_t *img = create_vpd_image(&t, 64, 1);
  ASSERT_NE(img, nullptr);
  const u8 *raw = reinterpret_cast<const u8 *>(img);
  EXPECT_EQ(raw[67], 0x78);
  EXPECT_EQ(raw[4], 0x82);
  free(img);
  t.vpd_tags[0].tag_len = 4;
  // The size is made up of the name (10), two three-byte tag headers and the end tag (7), the V0
  // field (7) and the RV header (3). The remaining 256 bytes would all be RV data, one more than
  // its one-byte length can express.
  EXPECT_EQ(create_vpd_image(&t, 10 + 7 + 7 + 3 + 256, 1), nullptr) << "an RV length of 256";
  // The least size for this table is 10 + 7 + 7 + 3 and one checksum byte, 28 in all, so 20 has to
  // be refused with a null pointer.
  EXPECT_EQ(create_vpd_image(&t, 20, 1), nullptr) << "too small";
}

// Both codecs give back every name the commands accept: the encoders count the terminator, so
// a 48-character name is stored as 49 bytes.
TEST(Legacy7412Vpd, BothCodecsRoundTripEveryAcceptedName) {
  typedef int (*Encode)(vpd_info_t *, media_vpd_t *);
  typedef void (*Decode)(vpd_info_t *, media_vpd_t *, u8);
  const struct {
    const char *codec;
    Encode encode;
    Decode decode;
  } codecs[] = {{"tool", [](vpd_info_t *r, media_vpd_t *a) { return set_vpd_info(r, a); },
                 [](vpd_info_t *r, media_vpd_t *a, u8 c) { get_vpd_info(r, a, c); }},
                {"commands", dg_set_vpd_info, dg_get_vpd_info}};
  for (const auto &c : codecs)
    for (size_t n : {0, 1, 47, 48}) {
      vpd_info_t r = zvtest::l19VpdRecord(std::string(n, 'N'));
      // V0 gives the record a vendor field behind the standard ones. If a name were stored or
      // skipped with the wrong length, the serial number and this value would be lost or shifted,
      // which the comparisons below would show.
      strcpy(r.v0, "8.37.14");
      media_vpd_t a;
      ASSERT_EQ(c.encode(&r, &a), 0) << c.codec << " " << n;
      vpd_info_t back;
      c.decode(&back, &a, 1);
      EXPECT_EQ(std::string(back.product_name), std::string(n, 'N')) << c.codec << " " << n;
      EXPECT_STREQ(back.serial_number, "L19SIM0001") << c.codec << " " << n;
      EXPECT_STREQ(back.v0, "8.37.14") << c.codec << " " << n;
    }
}

TEST(Legacy7412Ipmi, ItemsAndTableLocation) {
  // The two versions lie next to each other on both sides of the limit: below 0x01020000 the table
  // belongs at 0x08000000, from there on 0x10 higher. The IPMI upgrade test further down sees the
  // same two addresses in the directory.
  EXPECT_EQ(ipmi_cfg_table_location(nullptr, 0x0101FFFF), 0x08000000u);
  EXPECT_EQ(ipmi_cfg_table_location(nullptr, 0x01020000), 0x08000010u);
  ipmi_cfg_t c{0};
  // Both items live in the one speed byte, so an update must leave the other item's bits as they
  // are. After the two updates the byte is 0x23 and both still read back. The last argument of the
  // extractor selects the display text (0) or the form that can be entered again (1).
  EXPECT_EQ(update_ipmi_cfg_value(nullptr, &c, 1, "3"), 0u);
  EXPECT_EQ(update_ipmi_cfg_value(nullptr, &c, 2, "1"), 0u);
  EXPECT_EQ(c.speed, 0x23);
  EXPECT_STREQ(extract_ipmi_cfg_value(&c, 1, 0), "1000");
  EXPECT_STREQ(extract_ipmi_cfg_value(&c, 2, 0), "Half");
  EXPECT_STREQ(extract_ipmi_cfg_value(&c, 1, 1), "3");
  // A value outside the item's choices is refused with 1.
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
  // The last argument selects the address family of the result: 0 keeps IPv4, 1 makes it IPv6. The
  // second layout has 16 bytes for an address. An IPv4 address takes the first four and the other
  // twelve must be zero.
  ib_migrate_cfgblk_v1_to_v2(&v1, &v2, 0);
  EXPECT_EQ(memcmp(v2.initiator.ip_addr, ip, 4), 0);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(v2.initiator.ip_addr[i], 0);
  EXPECT_EQ(v2.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_EQ(v2.gen.version, ISCSI_CFG_V2);
  // An IPv4 address means nothing in an IPv6 block, so it is dropped and the mask field takes the
  // prefix length 64. Names and passwords do not depend on the address family and have to carry
  // over.
  ib_migrate_cfgblk_v1_to_v2(&v1, &v2, 1);
  EXPECT_EQ(v2.initiator.ip_addr[0], 0);
  EXPECT_EQ(v2.initiator.subnet_mask[0], 64);
  EXPECT_NE(v2.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_STREQ(v2.initiator.chap_password, "secret");
  // Forty characters are more than the first layout holds for this field. The conversion back has
  // to cut them to 32 and still leave a terminated string.
  memset(v2.initiator.chap_id, 'c', 40);
  NVM_ISCSI_CFG_BLOCK back;
  ib_migrate_cfgblk_v2_to_v1(&v2, &back);
  EXPECT_EQ(back.gen.version, ISCSI_CFG_V1);
  EXPECT_EQ(back.gen.ctrl_flags & ISCSI_CFG_IPV6, 0u);
  EXPECT_EQ(back.initiator.ip_addr[0], 0) << "an IPv6 block leaves the IPv4 fields 0";
  EXPECT_EQ(strlen(back.initiator.chap_id), 32u);
  EXPECT_STREQ(back.initiator.iscsi_name, "iqn.init");
  EXPECT_EQ(back.target1.tcp_port, 3260);
  // This call changes a block of the second layout in place, and here 1 leads to IPv4, while 1 in
  // the conversion from the first layout above gives IPv6. Address and mask start again from zero;
  // the port and the password stay.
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
    // On buffered flash an address holds a page number above bit 9 and an offset below, and a page
    // has 264 bytes. 0x400 is page 2, offset 0, so 2 * 264 = 528. The last argument asks for this
    // translation even when NVM_TYPE does not name buffered flash.
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 1), 528u);
    toe_set_text(i, "NVM_TYPE", "BUFFERED");
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 0), 528u);
    // 0x2FF is page 1 with offset 255, so 264 + 255 = 519.
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x2FF, 0), 519u);
    toe_set_text(i, "NVM_TYPE", "BUFFERED2");
    EXPECT_EQ(xlate_flash_virt_addr(nvm, 0x400, 0), 0x400u) << "the text must match exactly";
    // Starts at a value the lookup should not return, so the 0 checked below has to come from the
    // call itself.
    u32 idx = 7;
    EXPECT_EQ(nvm_find_dir_entry_internal(nvm, 0, &idx), 0u);
    EXPECT_EQ(idx, 0u) << "BC2";
    EXPECT_EQ(nvm_find_dir_entry_internal(nvm, 0xF0000000u, &idx), TOE_NOT_FOUND);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(nvm_find_dir_entry_internal(nvm, 0x70000000u, &idx), TOE_NOT_FOUND) << "no IPMI_CFG";
    // The directory has entries 0 to 15, so 16 is the first index outside it. The output pointers
    // are all null here, as a caller that wants no details would pass them.
    EXPECT_EQ(nvm_get_dir_info_internal(nvm, 16, nullptr, nullptr, nullptr, nullptr, nullptr), TOE_NOT_FOUND);
    EXPECT_STREQ(Tcl_GetStringResult(i), "Invalid NVM directory index.");
    u8 buf[16];
    u32 dumped = 0;
    // Offset 5 and length 6 name the bytes 5 to 10. The dump works in whole words, so it widens
    // the range to 4 up to 11 and reports 8 bytes. A caller's buffer must have room for the
    // widened range.
    EXPECT_EQ(nvm_dump_nvm_internal(nvm, buf, 1, 5, 6, &dumped), 0u);
    EXPECT_EQ(dumped, 8u);
    EXPECT_EQ(memcmp(buf, "\x08\x00\x00\x00", 4), 0) << "from offset 4: the boot code's load address";
    u8 text[64];
    struct {
      const char *name, *want;
    } versions[] = {{"ISB_CFG", "v1.0"}, {"FEB_CFG2", "v1.0"}, {"USR_BLK", ""},       {"BC1", "bc1 v5.2.3"},
                    {"IPMI_INIT", "ipmi-i 1.02"}, {"IPMI_SERV", "ipmi-s 3.01"}, {"ISCSI_B", "v2.14.0"},
                    {"WBA", "PCI30 WBA 2.3.5;EFI x64 2.1.4"}};
    for (const auto &v : versions) {
      // The call succeeds for an image that is not in the directory as well, as USR_BLK shows, and
      // gives an empty text. A caller therefore has to look at the text and not at the return
      // code.
      EXPECT_EQ(image_ver_str_internal(nvm, reinterpret_cast<const u8 *>(v.name), text, sizeof text), 0u);
      EXPECT_STREQ(reinterpret_cast<char *>(text), v.want) << v.name;
    }
    text[0] = 'x';
    // "bc1 v5.2.3" with its terminator takes 11 bytes, yet a buffer of 12 gets an empty string.
    // Callers need a larger buffer than the text alone suggests.
    image_ver_str_internal(nvm, reinterpret_cast<const u8 *>("BC1"), text, 12);
    EXPECT_EQ(text[0], 0);
    u32 empty = 0;
    EXPECT_EQ(find_empty_entry(nvm, &empty), 0);
    EXPECT_EQ(empty, 15u);
    // The two start with different values, so a call that fills in neither cannot pass the
    // comparison. The length 0xEC from 0x14 ends at 0x100 and takes in the stored check word.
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
    // Makes the engine believe in a smaller NVM, so the request cannot be served from the space
    // behind the images and the gap between them has to be closed first.
    toe_set_int(nvm.m_tcl_interp, "NVM_SIZE", 0x8000);
    u32 at = 0;
    EXPECT_EQ(find_room(nvm, 0x50000000u, 0x17FC, &at), 0u);
    // The second image, 0x800 bytes long, moves from 0x2000 to 0x1600 and then ends at 0x1E00,
    // where the free space begins. The answer must be this address after the move, not one worked
    // out before it.
    EXPECT_EQ(at, 0x1E00u);
    u32 again = 0;
    // The search only answers an address and reserves nothing, so a second search gets the same
    // one. The caller has to write its image and list it before it looks for room again.
    EXPECT_EQ(find_room(nvm, 0x20000000u, 0xFFC, &again), 0u);
    EXPECT_EQ(again, 0x1E00u) << "the image of the same type stays listed until its successor is live";
  });
  const std::string nv = NvmOf(s);
  EXPECT_EQ(Entry(nv, 0x30000000u)[2], 0x1600u) << "the second image moved down";
  EXPECT_EQ(Verify(s), "");
  EXPECT_NE(NewLog(s).find("Moving image size 00000800 from offset 00002000 to 00001600"),
            std::string::npos);
}

// Each EEPROM read of a compacting room search failed in turn (the bootstrap, the directory, the
// moved image, the directory again when the moved image is relisted): the search answers the read
// failure, never "no room"; before its first write it leaves the NVM as it was, after it a sound
// NVM with the old listing.
TEST_F(Legacy7412, FindRoomAnswersEachFailedRead) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").nvm("l19-frag");
  auto search = [](U32 *answer) {
    InRequest("vmnic0", [answer](const NVM_INTERFACE &nvm) {
      toe_set_int(nvm.m_tcl_interp, "NVM_SIZE", 0x8000);
      u32 at = 0;
      *answer = find_room(nvm, 0x50000000u, 0x17FC, &at);
    });
  };
  // The clean search's reads, each with the writes before it.
  std::vector<std::pair<std::string, size_t>> reads;
  {
    zvsim::Session s(h);
    Lib lib;
    // Entries before the mark belong to starting the session and the library. The fault rules
    // below count the reads of a request, so only what follows the mark may go into the list.
    const auto mark = s.journal().mark();
    U32 answer = 1;
    search(&answer);
    ASSERT_EQ(answer, 0u);
    size_t writes = 0;
    const zvsim::Journal run = s.journal().since(mark).where("if=vmnic0", "op=ethtool:*");
    for (const auto &e : run.entries()) {
      // The request's set-up reads the head in 512-byte pieces before the search.
      if (e.get("op") == "ethtool:GEEPROM")
        reads.push_back({e.get("len") == "512" ? "" : e.get("off") + "+" + e.get("len"), writes});
      if (e.get("op") == "ethtool:SEEPROM") ++writes;
    }
  }
  ASSERT_GE(reads.size(), 4u);
  ASSERT_GT(reads.back().second, 0u) << "the relisting reads after the move's write";
  std::string searched;
  for (const auto &r : reads) searched += r.first.empty() ? "" : r.first + " ";
  // In order: the 20 bytes of the bootstrap, the head with the directory, the moved image of 0x800
  // bytes in two pieces of 1024, and the head once more before the entry is changed. A change in
  // how the engine reads will show here first.
  EXPECT_EQ(searched, "0x0+20 0x0+1024 0x2000+1024 0x2400+1024 0x0+1024 ");
  for (size_t n = 1; n <= reads.size(); ++n) {
    if (reads[n - 1].first.empty()) continue;
    SCOPED_TRACE("read " + std::to_string(n) + " (" + reads[n - 1].first + ") failed");
    zvsim::Session s(h);
    Lib lib;
    const std::string before = NvmOf(s);
    s.fault("vmnic0 ethtool:GEEPROM errno=EIO nth=" + std::to_string(n));
    U32 answer = 0;
    search(&answer);
    s.clearFaults();
    EXPECT_EQ(answer, TOE_READ_FAILED);
    // The list holds how many writes came before each read. With none before it, a failed read
    // must leave the NVM byte for byte as it was; later failures may have copied the image
    // already.
    if (reads[n - 1].second == 0) {
      EXPECT_TRUE(NvmOf(s) == before) << "nothing written";
    }
    // The copy at 0x1600 ends at 0x1E00 and does not touch the old place at 0x2000. As long as the
    // entry has not been rewritten, the old listing still points at an intact image, and the
    // verifier accepts the NVM.
    EXPECT_EQ(Entry(NvmOf(s), 0x30000000u)[2], 0x2000u) << "the image stays listed where it was";
    EXPECT_EQ(Verify(s), "");
  }
}

TEST_F(Legacy7412, OptionsRoundTripOnEachPort) {
  zvsim::Session s;
  Lib lib;
  for (const char *service : {"vmnic0", "vmnic1"}) {
    InRequest(service, [&](const NVM_INTERFACE &nvm) {
      nvm_cfg_t cfg;
      ASSERT_EQ(load_cfg(nvm, &cfg), 0u);
      char err[80];
      // Each accepted update adds the configuration blocks it changed to this mask, and store_cfg
      // writes the blocks named in it. After a run through the options it has to name all four.
      u8 mask = 0;
      // Every option that applies takes a value and gives it back in its re-enterable form.
      std::vector<std::string> want(NVM_CFG_OPTIONS);
      for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
        if (!applicable_cfg_value(nvm, i, 1, err)) continue;
        // Options are set in rising order, and that matters: 14 has to come before 36, because 36
        // cannot be switched on unless 14 says LOM. The other replacements give a value that
        // differs from the default or is needed for the checks below.
        std::string v = toe_cfg::default_values[i];
        if (i == 14) v = "1";
        if (i == 13) v = "9";
        if (i == 49) v = "19";
        if (i == 79) v = "2";
        // The MAC address ends in 0a on port 0 and 0b on port 1. Two ports writing to the same
        // place would show as the wrong last byte in the checks after the loop.
        if (i == 1) v = std::string("02:7a:11:03:00:0") + (service[5] == '0' ? "a" : "b");
        ASSERT_EQ(update_cfg_value(nvm, &cfg, i, v.c_str(), err, &mask), 0u) << i << " " << v << " " << err;
        want[i] = extract_cfg_value(nvm, &cfg, i, 1);
      }
      EXPECT_EQ(mask, 0xF);
      ASSERT_EQ(store_cfg(nvm, &cfg, mask), 0u);
      nvm_cfg_t back;
      ASSERT_EQ(load_cfg(nvm, &back), 0u);
      for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
        // An empty text marks an option that does not apply to this board and was not set.
        if (want[i].empty()) continue;
        EXPECT_EQ(std::string(extract_cfg_value(nvm, &back, i, 1)), want[i]) << "option " << i << " on " << service;
      }
      // One option has two forms: 0 gives the text for people and 1 the number that
      // update_cfg_value takes back. The round trip above has to use the second form.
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
    // The fields are set directly, past the rules of update_cfg_value, to get a state in which
    // options 36 and 48 are on. Switching option 14 off is then refused with a sentence for each
    // option that stands in the way.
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
    // A text that is no integer returns 0 as well, so success does not mean that the value
    // changed. Only the field itself shows that the 16 set before was kept.
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 35, "abc", err, &mask), 0u);
    EXPECT_EQ(cfg.wba_vlan_value, 16) << "no integer keeps the value";
    // The empty list {} clears a text option. Two quote characters are not a way to write an empty
    // value: they are stored as they are, as the next case shows.
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 58, "{}", err, &mask), 0u);
    EXPECT_STREQ(cfg.vpd_info.v0, "");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 9, "\"\"", err, &mask), 0u);
    EXPECT_STREQ(cfg.vpd_info.part_number, "\"\"");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 23, "5", err, &mask), 1u);
    // Entering 5 is refused, but an NVM may already hold it. The display form then says that it is
    // unknown, and the other form still gives the number, so that a dump does not lose it.
    cfg.wba_boot_agent = 5;
    EXPECT_STREQ(extract_cfg_value(nvm, &cfg, 23, 0), "Unknown(5)");
    EXPECT_STREQ(extract_cfg_value(nvm, &cfg, 23, 1), "5");
    EXPECT_EQ(update_cfg_value(nvm, &cfg, 39, "ABCDEFGH", err, &mask), 0u);
    EXPECT_STREQ(extract_cfg_value(nvm, &cfg, 53, 0), "N/A (7416 only)");
    // The second port's areas, then with the other-function flag the first port's.
    cfg.exp_rom_size = 4;
    ASSERT_EQ(store_cfg(nvm, &cfg, CFG_BLK_DIR | CFG_BLK_FEAT), 0u);
    // With this flag set, load_cfg and store_cfg work on the other port's areas. It is a global
    // that outlives the request, so it has to go back to 0 below, or later calls would read and
    // write the wrong port.
    g_other_function = 1;
    nvm_cfg_t other;
    ASSERT_EQ(load_cfg(nvm, &other), 0u);
    other.default_link = 3;
    ASSERT_EQ(store_cfg(nvm, &other, CFG_BLK_HW), 0u);
    g_other_function = 0;
    // An empty mask is valid: the store succeeds with nothing to write.
    EXPECT_EQ(store_cfg(nvm, &cfg, 0), 0u);
  });
  const std::string nv = NvmOf(s);
  // The request ran on the second port, whose feature area is at 0x288. The ROM size also has to
  // reach 0x214, the first port's area, because both ports share it.
  EXPECT_EQ((Be(nv, 0x288 + 8) >> 8) & 0xFF, 4u);
  EXPECT_EQ((Be(nv, 0x214 + 8) >> 8) & 0xFF, 4u) << "the shared ROM size in the other port's area";
  EXPECT_EQ((Be(nv, 0x134 + 8) >> 16) & 0x1F, 3u) << "other function: the first port's words";
  // "ABCDEFGH" was set as option 39. Text is stored with the bytes of each four-byte word
  // reversed, which turns it into DCBA and HGFE.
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
  // The file does not exist, but the answer is 3 for the unknown option and not 13 for the file,
  // so options are checked before the file is opened. This refusal leaves no result text.
  EXPECT_EQ(Upgrade({"-wbi", "/tmp/x.bin"}), 3u);
  EXPECT_EQ(g_result, "");
  EXPECT_EQ(RunWords("vmnic0", {"_upgrade", "-wbi", "/tmp/x.bin"}), 3u) << "through the bridge's dispatcher";
  EXPECT_EQ(Upgrade({"-ib_ipv6x", "/tmp/x.bin"}), 2u) << "options are whole words";
  EXPECT_EQ(Upgrade({"-wba", "/tmp/none.bin"}), 13u);
  EXPECT_EQ(g_result, "File does not exist.");
  const std::string before = NvmOf(s);
  // Each case is run with -F. The force option passes over the version comparison and not over the
  // checks of the file's form, its target chip or the room in the NVM, so these refusals must
  // still come.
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
  // 3072 bytes of ROM and a four-byte check word. The length in the directory includes the check
  // word, and so does the length of the other images listed there.
  EXPECT_EQ(e[1] & 0xFFFFFC, 3076u);
  EXPECT_EQ(e[1] & 0x0F000000u, 0x01000000u);
  EXPECT_EQ(e[0], 0u) << "no on-chip address for the boot agent";
  // Word-reversed: the ROM's 55 aa 06 xx reads back as its little-endian word.
  EXPECT_EQ(Be(nv, e[2]) & 0xFFFFFF, 0x06AA55u);
  // Putting the board's IDs into the ROM header changes the bytes, so the ROM's own checksum has
  // to be worked out again. A valid PCI ROM sums to 0 modulo 256; the reversed order within the
  // words does not change the sum.
  u8 sum = 0;
  for (u32 i = 0; i < 3072; i += 4)
    for (int k = 0; k < 4; ++k) sum = (u8)(sum + (u8)nv[e[2] + i + k]);
  EXPECT_EQ(sum, 0) << "the patched ROM's checksum";
  // The stored ROM size has to be set for both ports, although the request came in on one of them.
  EXPECT_EQ((Be(nv, 0x214 + 8) >> 8) & 0xFF, 3u) << "expansion ROM size 4 KB";
  EXPECT_EQ((Be(nv, 0x288 + 8) >> 8) & 0xFF, 3u);
  EXPECT_EQ(Verify(s), "");

  // Without -F the same image is refused, because equal versions count as not newer. It answers
  // 35, as toe_nvm_compare_version does.
  EXPECT_EQ(Upgrade({"-wba", at.c_str()}), 35u);
  EXPECT_EQ(g_status, TCL_ERROR);
  text = NewLog(s);
  EXPECT_NE(text.find("legacy WBA upgrade from (3.1.6) to (3.1.6) is requested"), std::string::npos) << text;
  EXPECT_NE(text.find("Please use \"-F\" option to force upgrade."), std::string::npos);
  EXPECT_EQ(NvmOf(s), nv) << "a refused version writes nothing";

  const std::string all = zvtest::placeFwFixture(s.root(), "l7412-wba-all.bin", "/tmp/all.bin");
  EXPECT_EQ(Upgrade({"-F", "-wba", "-p", "3", all.c_str()}), kDone) << g_result;
  const std::string wcm = zvtest::placeFwFixture(s.root(), "l7412-wba-wcm.bin", "/tmp/wcm.bin");
  // This refusal is about content and not age: the stored agent has more kinds of boot code than
  // the new file, and replacing it would take some away. The log names what would be lost, and -F
  // accepts it.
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
  // The stored block had 0x400 bytes in the first layout. The converted one needs twice that, so
  // it cannot simply be written over the old one and the directory entry has to change with it.
  EXPECT_EQ(cfg[1] & 0xFFFFFC, 0x800u) << "the block now has the second layout";
  EXPECT_EQ(Be(nv, cfg[2]), 0x02006269u);
  EXPECT_EQ(Be(nv, cfg[2] + 4) & 0x100, 0u);
  // The address is 192.0.2.1. Because the bytes of each word are reversed in the NVM, its first
  // byte comes out as the lowest byte of the word read here.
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
  // The configuration block belongs to the user, so a plain -feb has to leave its entry as it is
  // while the boot image is installed. Only -c replaces it, and the test needs both runs to show
  // the difference.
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
  // The new firmware is at or above the version limit of ipmi_cfg_table_location, so the table's
  // load address is 0x08000010. The older firmware further down moves the same table back to
  // 0x08000000. It needs -F, since it is a step back in version.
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
  // The answer is 0 and not kDone: the board is restarted by the upgrade, so the new boot code
  // does not have to wait for the next reboot.
  EXPECT_EQ(Upgrade({"-F", "-bc", bc.c_str()}), 0u) << "the board restarts; " << g_result;
  const std::string nv = NvmOf(s);
  // The bootstrap holds the page-encoded address. 0x1E88 is page 15, offset 0x88, so 15 * 264 +
  // 136 = 4096, the linear offset 0x1000.
  EXPECT_EQ(Be(nv, 12), 0x1E88u);
  // The bootstrap counts in words: 2048 - 76 + 4 = 1976 bytes are 494 words.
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
  // With no free directory entry the upgrade has to stop before its first write. Finding this out
  // later would leave a changed boot code without a complete directory.
  EXPECT_EQ(Upgrade({"-F", "-bc", bc2.c_str()}), 25u);
  EXPECT_EQ(g_result, "No directory entry left.");
  EXPECT_EQ(NvmOf(full), before);
}

TEST_F(Legacy7412, OnePortBoard) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").set("chip", "7416");
  // The function's IDs have to match the one-port chip as well; setting the chip alone would leave
  // a board that reports the wrong device.
  h.function("0000:03:00.0").ids(0x7A10, 0x1648, 0x7A10, 0x1001);
  zvsim::Session s(h);
  Lib lib;
  const std::string plain = zvtest::placeFwFixture(s.root(), "l7412-plain.bin", "/tmp/ib.bin");
  EXPECT_EQ(Upgrade({"-F", "-ib", plain.c_str()}), 26u);
  EXPECT_EQ(g_result, "Improper file format, Not intended for 8-ib option.");
  const std::string ymp = zvtest::placeFwFixture(s.root(), "l7412-ymp.bin", "/tmp/ymp.bin");
  EXPECT_NE(Upgrade({"-ymp", ymp.c_str()}), 35u) << "newer than the stored image: " << g_result;
  EXPECT_EQ(g_status, TCL_OK) << g_result;
  // The boot agent above has no on-chip address and its entry says 0. This image is code that the
  // chip loads, so its entry must carry an address.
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
    // On a chip with one port the load fails with 1 and puts the flag back to 0 itself. The
    // caller's next load would otherwise fail in the same way.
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
  // The block already has the second layout, so its size stays at 0x800 and only its content
  // changes, unlike the conversion in IscsiBundleConvertsTheStoredBlock.
  EXPECT_EQ(cfg[1] & 0xFFFFFC, 0x800u);
  EXPECT_NE(Be(nv, cfg[2] + 4) & 0x100, 0u) << "IPv6 now";
  EXPECT_EQ(Be(nv, cfg[2] + 168), 0u) << "the IPv4 address is cleared";
  // The mask field follows the 16 address bytes, and its first byte is the lowest of the word
  // because of the reversed order. It holds the prefix length.
  EXPECT_EQ(Be(nv, cfg[2] + 168 + 16) & 0xFF, 64u) << "prefix length 64";
  EXPECT_EQ(Verify(s), "");
}

TEST_F(Legacy7412, ResourceEditorAndAFailedWrite) {
  zvsim::Session s;
  Lib lib;
  auto rescfg = [](std::vector<const char *> words) { return Cmd(toe_nvm_rescfg_cmd, words); };
  // The resource editor saves by itself, also for "default". The cfg editor below differs: there a
  // change stays unsaved until the word "save" is given.
  rescfg({"rescfg", "1=64"});
  EXPECT_EQ(g_status, TCL_OK);
  EXPECT_EQ(Be(NvmOf(s), 0x214 + 0x28) & 0xFFFF, 64u);
  EXPECT_NE(NewLog(s).find("Config saved."), std::string::npos);
  EXPECT_EQ(Verify(s), "");
  // An option number with nothing behind the equals sign asks for the value and changes nothing.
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
  // The first write already failed, so the NVM has to be untouched, although the command had
  // planned to move images and not just to add one.
  EXPECT_EQ(NvmOf(s), before);
  s.clearFaults();

  // A write that fails at the boot agent's new place: the compaction before it stays, and the
  // old boot agent, moved down, stays listed.
  s.fault("vmnic0 ethtool:SEEPROM@off=0x3270 errno=EIO always");
  EXPECT_EQ(Upgrade({"-F", "-wba", at.c_str()}), 70u);
  EXPECT_EQ(g_result, "NVM write failed.Programming NVM failed.");
  // The compaction closes the gaps from the front: boot code 1 starts at 0x600 and has 0x404
  // bytes, so the next image goes to 0xA04. That image is equally long, which puts the old boot
  // agent at 0xE08.
  EXPECT_EQ(Entry(NvmOf(s), 0)[2], 0xA04u) << "the boot code 2 image moved down";
  EXPECT_EQ(Entry(NvmOf(s), 0x10000000u)[2], 0xE08u);
  EXPECT_EQ(Verify(s), "");
}

// A save whose write of one place fails: every place written so far gets its old bytes back,
// newest first, also when the put-back of the failing place is refused as well; then the request
// answers 242 (the NVRAM may hold part of the change) and the log says so. The journal lists the
// writes, "!" marking a refused one.
TEST_F(Legacy7412, AFailedSavePutsBackEveryPlaceAndSaysWhenOneCannotBe) {
  // With nth=1 the place refuses once, so its put-back works and the save ends with 18. With
  // "always" the put-back is refused as well, which gives 242. In the 0x200 row, 0x14 and 0x100
  // are written, 0x200 is refused twice, and then 0x100 and 0x14 get their old bytes in that
  // order.
  const struct {
    const char *rule;
    U32 code;
    const char *writes;
  } rows[] = {
      {"vmnic0 ethtool:SEEPROM@off=0x300 errno=EIO nth=1", 18, "0x14 0x100 0x200 0x300! 0x300 0x200 0x100 0x14"},
      {"vmnic0 ethtool:SEEPROM@off=0x14 errno=EIO always", 242, "0x14! 0x14!"},
      {"vmnic0 ethtool:SEEPROM@off=0x100 errno=EIO always", 242, "0x14 0x100! 0x100! 0x14"},
      {"vmnic0 ethtool:SEEPROM@off=0x200 errno=EIO always", 242, "0x14 0x100 0x200! 0x200! 0x100 0x14"},
      {"vmnic0 ethtool:SEEPROM@off=0x300 errno=EIO always", 242, "0x14 0x100 0x200 0x300! 0x300! 0x200 0x100 0x14"},
  };
  zvsim::Session s;
  Lib lib;
  const std::string before = NvmOf(s);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.rule);
    // Drops what the row before wrote to the log. Otherwise its message about the put-back would
    // be found again in a row that must not have one.
    NewLog(s);
    s.fault(row.rule);
    const auto mark = s.journal().mark();
    // Option 58 is the VPD's V0: the directory area, both blocks and the VPD area are written.
    EXPECT_EQ(Cmd(toe_nvm_cfg_cmd, {"cfg", "58=1", "save"}), row.code);
    EXPECT_EQ(g_result, "Error, new config updates not saved.");
    s.clearFaults();
    std::string writes;
    const zvsim::Journal journal = s.journal().since(mark).where("op=ethtool:SEEPROM");
    for (const auto &e : journal.entries())
      writes += (writes.empty() ? "" : " ") + e.get("off") + (e.has("fault") ? "!" : "");
    EXPECT_EQ(writes, row.writes);
    EXPECT_TRUE(NvmOf(s) == before) << "a refused write changes nothing; every other place is put back";
    EXPECT_EQ(NewLog(s).find("Error, the previous configuration could not be put back.") != std::string::npos,
              row.code == 242);
  }
}

// ---- operator commands ----

std::string HostFile(const zvsim::Session &s, const char *path) { return zvtest::readFile(s.root(path)); }

// Bytes written into an adapter's NVM behind the product's back.
void NvmWrite(u32 off, const std::string &bytes, const char *adapter = "L19") {
  // The bytes go in exactly as given: words are not reversed and check words are not worked out
  // again. Callers that want a sound area have to prepare it, and the CRC test uses this to get a
  // mismatch.
  auto h = zvsim::currentHost();
  h->board(*h->adapter(adapter)).nvmWrite(off, bytes.data(), (uint32_t)bytes.size());
}

// A boot agent whose directory entry cannot be written: the configuration places, which took the
// new agent's ROM size, get their old bytes back and the old agent stays listed (31); when that
// put-back is refused too the request answers 242. The directory's writes all start at 0x14:
// the entry's is the last of a clean run, the put-back's the one after it.
TEST_F(Legacy7412, ABootAgentWhoseEntryCannotBeWrittenPutsTheConfigurationBack) {
  zvsim::Session s;
  Lib lib;
  const std::string at = zvtest::placeFwFixture(s.root(), "l7412-wba-1639.bin", "/tmp/wba.bin");
  const std::string before = NvmOf(s);
  auto mark = s.journal().mark();
  ASSERT_EQ(Upgrade({"-F", "-wba", at.c_str()}), kDone) << g_result;
  // A clean run counts the writes that start at 0x14. The last of them is the directory entry, so
  // this count is the number to give to the fault rule, and it follows the engine if an earlier
  // write is added or removed.
  const size_t entry = s.journal().since(mark).where("op=ethtool:SEEPROM", "off=0x14").size();
  ASSERT_GT(entry, 1u);
  const struct {
    const char *when;
    U32 code;
    const char *result;
  } rows[] = {
      {"nth=", 31, "NVM write failed.Directory update in NVM failed."},
      {"after=", 242, "NVM write failed.Directory update in NVM failed. The previous configuration could not be put back."},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.when);
    // The clean run and the row before have changed the NVM. Each row has to start from the same
    // bytes, or the number of writes would no longer fit the fault rule.
    NvmWrite(0, before);
    // The "nth=" rule refuses the entry's write alone, so the put-back behind it succeeds. The
    // "after=" rule goes on to refuse the put-back too, which is the case the user must be told
    // about.
    s.fault("vmnic0 ethtool:SEEPROM@off=0x14 errno=EIO " + std::string(row.when) + std::to_string(entry));
    mark = s.journal().mark();
    EXPECT_EQ(Upgrade({"-F", "-wba", at.c_str()}), row.code);
    EXPECT_EQ(g_result, row.result);
    s.clearFaults();
    const zvsim::Journal dir = s.journal().since(mark).where("op=ethtool:SEEPROM", "off=0x14");
    ASSERT_EQ(dir.size(), entry + 1) << "the entry's write, then the put-back's";
    // 1004 bytes from 0x14 end at 0x400, which is where the 256 bytes of VPD at 0x300 end. The
    // put-back covers the directory area, the configuration blocks and the VPD in one write.
    EXPECT_EQ(dir.entries().back().get("len"), "1004") << "the directory area to the VPD's end";
    const std::string nv = NvmOf(s);
    EXPECT_EQ(Entry(nv, 0x10000000u)[1], Entry(before, 0x10000000u)[1]) << "the old agent stays listed";
    if (row.code == 31) {
      EXPECT_TRUE(nv.substr(0x100, 0x300) == before.substr(0x100, 0x300)) << "the configuration blocks and VPD";
      EXPECT_EQ(Verify(s), "");
    }
  }
}

TEST(Legacy7412Help, HelpTextLines) {
  std::vector<char> buf(4096);
  u32 len = 0;
  // The third argument decides whether text is asked for. Any text goes into the caller's buffer,
  // which must be large enough, and the length returned does not count the terminator.
  EXPECT_EQ(toe_nvm_what_cb(buf.data(), nullptr, 1, &len), 0xFFFFFFFFu);
  ASSERT_EQ(toe_nvm_what_cb(buf.data(), nullptr, 0, &len), 0u);
  const std::string text(buf.data());
  EXPECT_EQ(text.size(), len);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 63) << "62 lines and the empty one";
  EXPECT_EQ(text.rfind("nvm             Access non-volatile memory.\n\nUsage: nvm read", 0), 0u);
  EXPECT_NE(text.find("\n" + std::string(39, ' ') + "parameters\n"), std::string::npos);
  EXPECT_NE(text.find("Note: \"nvm show\" takes previous addr+bytecount as new addr\n"), std::string::npos);
}

TEST_F(Legacy7412, DumpsTheNvmAndItsBootstrapForms) {
  zvsim::Session s;
  Lib lib;
  EXPECT_EQ(RunWords("vmnic0", {"dumpnvram", "/tmp/l19.bin"}), 0u);
  EXPECT_EQ(HostFile(s, "/tmp/l19.bin"), NvmOf(s)) << "the whole NVM in NVM order";
  struct stat st;
  ASSERT_EQ(stat(s.root("/tmp/l19.bin").c_str(), &st), 0);
  // The dump can hold passwords from the boot configuration, so a newly created file is readable
  // and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(RunWords("vmnic0", {"_dump", "-x", "/tmp/x.bin"}), 2u);
  EXPECT_EQ(Cmd(toe_nvm_dump_cmd, {"dump", "-lfoo", "0", "8", "/tmp/le.bin"}), 0u) << g_result;
  const std::string nv = NvmOf(s), le = HostFile(s, "/tmp/le.bin");
  ASSERT_EQ(le.size(), 8u);
  // The iterator pair takes the last four characters of the reversed NVM, which are its first four
  // bytes backwards. The option is accepted with more letters behind -l.
  EXPECT_EQ(le.substr(0, 4), std::string(nv.rbegin() + (nv.size() - 4), nv.rend())) << "-l reverses each word";
  // A length of 5 is cut to one whole word here, so the file has four bytes. The read of an odd
  // range in AccessVersionsAndDirectory rounds outwards instead.
  Cmd(toe_nvm_dump_cmd, {"dump", "0", "5", "/tmp/four.bin"});
  EXPECT_EQ(HostFile(s, "/tmp/four.bin"), nv.substr(0, 4));
  // Over the user's own file it writes; over a link it refuses.
  EXPECT_EQ(Cmd(toe_nvm_dump_cmd, {"dump", "0", "20", "/tmp/four.bin"}), 0u);
  EXPECT_EQ(HostFile(s, "/tmp/four.bin"), nv.substr(0, 20)) << "20 bytes: no conversion";
  // A link at the target's place must be refused, or the dump would be written to the file it
  // points at. The content of that file is compared again below.
  ASSERT_EQ(symlink(s.root("/tmp/four.bin").c_str(), s.root("/tmp/link.bin").c_str()), 0);
  EXPECT_EQ(Cmd(toe_nvm_dump_cmd, {"dump", "/tmp/link.bin"}), 11u);
  EXPECT_EQ(g_result, "Can't write to file, already exists?");
  EXPECT_EQ(HostFile(s, "/tmp/four.bin"), nv.substr(0, 20));
}

// A file others may write is never dumped into (the NVM may hold boot secrets): it stays as
// it was, mode included, and why is said on standard error.
TEST_F(Legacy7412, ADumpIsNotWrittenIntoAFileOthersMayWrite) {
  zvsim::Session s;
  Lib lib;
  const std::string path = s.root("/tmp/open.bin");
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("keep", f);
  fclose(f);
  // The mode is set separately because the process's umask would take write permission away from a
  // file that fopen creates.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cmd(toe_nvm_dump_cmd, {"dump", "/tmp/open.bin"}), 11u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_result, "Can't write to file, already exists?");
  EXPECT_EQ(HostFile(s, "/tmp/open.bin"), "keep");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_NE(err.find("/tmp/open.bin is not used: it is writable by group or others\n"), std::string::npos) << err;
}

TEST_F(Legacy7412, DumpOfABufferedFlashIsLinear) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").set("chip", "7416").nvm("l19-buffered").reg(0x6414, 0x2000003);
  zvsim::Session b(h);
  Lib lib;
  EXPECT_EQ(RunWords("vmnic0", {"dumpnvram", "/tmp/l19.bin"}), 0u);
  const std::string file = HostFile(b, "/tmp/l19.bin");
  // A dump file is linear, while the buffered flash holds a page-encoded address in its bootstrap.
  // The dump translates this one word; for example, 0x1E88 would become 0x1000.
  EXPECT_EQ(Be(file, 12), 0x3000u) << "the page-encoded address made linear";
  const u32 words[4] = {Be(file, 0), Be(file, 4), Be(file, 8), Be(file, 12)};
  // Changing the address makes the bootstrap's stored CRC wrong, so the dump has to work out a new
  // one over the first 16 bytes. From byte 20 on the file is a plain copy.
  EXPECT_EQ(Be(file, 16), toe_stored_crc(words, 16));
  EXPECT_EQ(file.substr(20), NvmOf(b).substr(20));
}

TEST_F(Legacy7412, ReadShowWriteAndFill) {
  zvsim::Session s;
  Lib lib;
  const std::string nv = NvmOf(s);
  Cmd(toe_nvm_read_cmd, {"read", "0x1", "3"});
  char want[64];
  snprintf(want, sizeof want, "1: %u %u %u", (u8)nv[1], (u8)nv[2], (u8)nv[3]);
  EXPECT_EQ(g_result, want);
  // Without a length the command reads one word and gives it as a decimal number. An offset inside
  // a word is moved down to its start, so 0x6 reads the word at 4.
  Cmd(toe_nvm_read_cmd, {"read", "0x6"});
  EXPECT_EQ(g_result, std::to_string(Be(nv, 4)));
  EXPECT_EQ(Cmd(toe_nvm_read_cmd, {"read"}), 0u);
  EXPECT_EQ(g_status, TCL_ERROR);
  // Bare shows continue after the last range; byte-wise display goes to the log.
  auto bytes = [](Tcl_Interp *i) { Tcl_SetVar2(i, "::sys", "DISP_BYTE", "1", TCL_GLOBAL_ONLY); };
  NewLog(s);
  Cmd(toe_nvm_show_cmd, {"show"}, "vmnic0", bytes);
  // Dots fill the places in the row that lie outside the range shown, so the columns stay lined up
  // with the offsets.
  EXPECT_NE(NewLog(s).find("00000000: .. .. .. ..  08 00 00 00"), std::string::npos);
  Cmd(toe_nvm_show_cmd, {"show", "0x3", "5"}, "vmnic0", bytes);
  EXPECT_NE(NewLog(s).find("00000000: 66 99 55 aa  08 00 00 00"), std::string::npos) << "8 bytes from 0";
  Cmd(toe_nvm_show_cmd, {"show", "0x10", "0x2000"});
  EXPECT_NE(NewLog(s).find("Bytecount exceeded, only 0x1980 bytes will be displayed"), std::string::npos);

  EXPECT_EQ(Cmd(toe_nvm_write_cmd, {"write", "0x602", "0xAA 0xBB 0xCC"}), kDone);
  EXPECT_EQ(g_result, "1");
  Cmd(toe_nvm_write_cmd, {"write", "0x610", "0:x 0x11 0x22"});
  Cmd(toe_nvm_write_cmd, {"write", "0x618", "5"});
  std::string after = NvmOf(s);
  // Three bytes from 0x602 cross a word boundary. The NVM is written in whole words, so the two
  // bytes before and the three after have to be read and written back unchanged.
  EXPECT_EQ(after.substr(0x600, 8), nv.substr(0x600, 2) + "\xAA\xBB\xCC" + nv.substr(0x605, 3));
  EXPECT_EQ(after.substr(0x610, 2), "\x11\x22");
  // A single number writes a full word, while a list writes one byte for each element. A leading
  // element such as "0:x" is not written, so text copied from the read command's output can be
  // used again.
  EXPECT_EQ(Be(after, 0x618), 5u);
  EXPECT_EQ(Cmd(toe_nvm_write_cmd, {"write", "0x600", "x"}), 18u) << "neither a number nor a list of two";

  EXPECT_EQ(Cmd(toe_nvm_fill_cmd, {"fill", "0x3F010", "10", "inc"}), kDone);
  EXPECT_EQ(g_result, "done");
  Cmd(toe_nvm_fill_cmd, {"fill", "0x3F020", "8", "addr"});
  after = NvmOf(s);
  EXPECT_EQ(Be(after, 0x3F010), 0u);
  // Ten bytes are two and a half words, and the fill goes on to the end of the third. "inc" counts
  // words and not bytes: 0, 1 and 2.
  EXPECT_EQ(Be(after, 0x3F018), 2u);
  EXPECT_EQ(Be(after, 0x3F024), 0x3F024u);
  Cmd(toe_nvm_fill_cmd, {"fill", "0x10", "8", "beef"});
  // A pattern that is neither a known word nor a number is refused; hexadecimal digits need their
  // 0x.
  EXPECT_EQ(g_result, ": Bad value or pattern");
}

TEST_F(Legacy7412, DirectoryListEntryAndDelete) {
  zvsim::Session s;
  Lib lib;
  NewLog(s);
  EXPECT_EQ(RunWords("vmnic0", {"dir"}), 0u);
  const std::string log = NewLog(s);
  EXPECT_NE(log.find("     Image   SRAM Addr  NVM Offset    Byte Cnt     CPU             Version"), std::string::npos)
      << log;
  EXPECT_NE(log.find("       BC1  0x08000000  0x00000600  0x00000404     MCP          bc1 v5.2.3"), std::string::npos);
  EXPECT_NE(log.find("   ISCSI_B  0x08000000"), std::string::npos);
  EXPECT_NE(log.find("ipv4/ipv6 v2.14.0"), std::string::npos);
  Cmd(toe_nvm_dir_cmd, {"dir", "bc1"});
  // The list form has plain decimal numbers for scripts: 134217728 is 0x08000000, 1536 is 0x600
  // and 1028 is 0x404, the same values as in the logged table. The name is accepted in lower case.
  EXPECT_EQ(g_result, "BC1 134217728 1536 1028 MCP {bc1 v5.2.3}");
  Cmd(toe_nvm_dir_cmd, {"dir", "xyz"});
  EXPECT_EQ(g_result, "Invalid image name: XYZ");
  EXPECT_EQ(g_status, TCL_OK);
  // The option for deleting has to be written out in full. A shortened one gives the usage answer
  // and does not touch the directory.
  EXPECT_EQ(Cmd(toe_nvm_dir_cmd, {"dir", "-del", "wba"}), 2u);

  EXPECT_EQ(RunWords("vmnic0", {"dir", "-delete", "wba"}), kDone);
  EXPECT_EQ(Entry(NvmOf(s), 0x10000000u)[1], 0u);
  EXPECT_EQ(Verify(s), "") << "the directory CRC follows";
  EXPECT_EQ(RunWords("vmnic0", {"dir", "wba"}), 28u);
  Cmd(toe_nvm_dir_cmd, {"dir", "wba"});
  EXPECT_EQ(g_result, "Invalid image name: WBA");
  Cmd(toe_nvm_dir_cmd, {"dir", "-delete", "wba"});
  EXPECT_EQ(g_result, "No entry to delete from NVM.");
}

TEST_F(Legacy7412, CrcCheckFixAndDefaultVpd) {
  zvsim::Session s;
  Lib lib;
  EXPECT_EQ(RunWords("vmnic0", {"crc"}), 0u);
  std::string log = NewLog(s);
  EXPECT_NE(log.find("         Region       Start      Length     Content    Computed  Result"), std::string::npos)
      << log;
  // Changes one byte inside the feature region, 0x200 to 0x2FF, without touching its check word,
  // so the next check must find exactly this kind of damage.
  NvmWrite(0x220, std::string("\x55", 1));
  EXPECT_EQ(RunWords("vmnic0", {"crc"}), 21u);
  log = NewLog(s);
  EXPECT_NE(log.find("      FEAT_INFO  0x00000200  0x00000100"), std::string::npos);
  EXPECT_NE(log.find("Mismatch"), std::string::npos);
  Cmd(toe_nvm_crc_cmd, {"crc", "feat"});
  EXPECT_EQ(g_result.find("OK"), std::string::npos) << g_result;
  EXPECT_EQ(RunWords("vmnic0", {"_crc", "-fix", "feat"}), kDone);
  EXPECT_EQ(RunWords("vmnic0", {"crc"}), 0u);
  Cmd(toe_nvm_crc_cmd, {"crc", "-fix", "all"});
  EXPECT_EQ(g_result.rfind("OK", 0), std::string::npos) << "the whole NVM has no check word; nothing written";
  EXPECT_EQ(Cmd(toe_nvm_crc_cmd, {"crc", "-no_print", "x"}), 21u);
  Cmd(toe_nvm_crc_cmd, {"crc", "nothing"});
  EXPECT_EQ(g_result, "No such entry found.");

  // Makes the start of the VPD look erased. The crc command then programs the default VPD before
  // it does its own work, even with a region name it does not know; the two messages follow each
  // other with no separator.
  NvmWrite(0x300, std::string(4, '\xFF'));
  Cmd(toe_nvm_crc_cmd, {"crc", "nothing"});
  EXPECT_EQ(g_result, "Default VPD info programmed to NVMNo such entry found.");
  EXPECT_EQ(NvmOf(s)[0x303], '\x82') << "the stream's first byte, word-reversed";
  EXPECT_EQ(Verify(s), "");
}

// ---- configuration editor and bridge operations ----

U32 CfgRequest(u64 flag, u64 value, const char *text = nullptr, const char *service = "vmnic0") {
  // Drives set_nvm_cfg in the way the bridge does: one bit in the flag selects the setting, and
  // the value comes as a number or through the text pointer. The function's own answer goes to
  // g_status, because the request can succeed when the setting was refused.
  return InRequest(service, [&](const NVM_INTERFACE &nvm) {
    FWUPG_CFG_DATA rq{};
    rq.option_flag = flag;
    rq.param_value = value;
    rq.pStr = const_cast<char *>(text);
    g_status = set_nvm_cfg(nvm, reinterpret_cast<u32 *>(&rq));
  });
}

TEST_F(Legacy7412, SetNvmCfgFlags) {
  zvsim::Session s;
  Lib lib;
  EXPECT_EQ(CfgRequest(0x2000000, 0, "8.37.14"), 0u);
  EXPECT_EQ(g_status, 0);
  vpd_info_t v;
  media_vpd_t area;
  // Brings the stored VPD back into stream order by reversing each word, so stream byte 0 comes
  // from NVM byte 0x303. The lambda has to be called again after a change, as it works on a
  // snapshot.
  auto vpd = [&] {
    const std::string nv = NvmOf(s);
    for (u32 i = 0; i < 256; i += 4)
      for (u32 k = 0; k < 4; ++k) reinterpret_cast<u8 *>(&area)[i + k] = (u8)nv[0x300 + i + 3 - k];
    get_vpd_info(&v, &area, 1);
  };
  vpd();
  EXPECT_STREQ(v.v0, "8.37.14");
  u32 rv = 0;
  while (rv + 1 < 128 && !(area.vpd_r[rv] == 'R' && area.vpd_r[rv + 1] == 'V')) ++rv;
  u8 sum = 0;
  for (u32 i = 0; i <= rv + 3 && i < 128; ++i) sum = (u8)(sum + area.vpd_r[i]);
  EXPECT_EQ(sum, 0) << "the RV checksum";
  // The YB value is passed as a counted string: the first byte gives the length, here 2, and the
  // data follow. Data bytes of zero would end a plain C string, which is why the count is needed.
  const char yb[] = "\x02\x01\x02";
  EXPECT_EQ(CfgRequest(0x8000000, 0, yb), 0u);
  NewLog(s);
  Cmd(toe_nvm_vpd_show_cmd, {"vpd_show"});
  EXPECT_NE(NewLog(s).find("VPD (YB): 0x1 0x2 \n"), std::string::npos);
  const std::string before = NvmOf(s);
  std::string many(130, '\x01');
  // The count byte says 129, one more than YB can hold, and 129 data bytes follow it. The refusal
  // must come from the count.
  many[0] = (char)129;
  CfgRequest(0x8000000, 0, many.c_str());
  EXPECT_EQ(g_status, 1) << "YB holds 128 bytes";
  EXPECT_EQ(CfgRequest(0x200, 1), 0u) << "PCIe Gen2 on a 7419";
  EXPECT_EQ(g_status, 0);
  InRequest("vmnic0", [](const NVM_INTERFACE &nvm) {
    // The same flag that worked on the 7419 is refused once the board reads as a 7423. Only the
    // variable is changed, so the support check has to look at BOARD.
    toe_set_text(nvm.m_tcl_interp, "BOARD", "7423");
    FWUPG_CFG_DATA rq{};
    rq.option_flag = 0x200;
    EXPECT_EQ(set_nvm_cfg(nvm, reinterpret_cast<u32 *>(&rq)), 1);
    toe_set_text(nvm.m_tcl_interp, "VAUX_PRESET", "0");
    EXPECT_EQ(set_wol_cfg(nvm, 1), 0);
    EXPECT_EQ(util_hasPXE(nvm), 1);
    EXPECT_EQ(util_hasIPMI(nvm), 0) << "no IPMI_CFG";
  });
  EXPECT_NE(NewLog(s).find("This feature is not supported by the NIC.\n"), std::string::npos);
}

TEST_F(Legacy7412, EditorOverItsArguments) {
  zvsim::Session s;
  Lib lib;
  // Saved, and the driver reloaded in place of a reboot.
  EXPECT_EQ(Cmd(toe_nvm_cfg_cmd, {"cfg", "13=3", "save"}), 0u);
  EXPECT_EQ(g_status, TCL_OK) << g_result;
  std::string log = NewLog(s);
  // The argument form of the editor does not log this line. The interactive form does, as
  // InteractiveEditorReadsStdin checks.
  EXPECT_EQ(log.find("Config saved."), std::string::npos);
  Cmd(toe_nvm_cfg_cmd, {"cfg", "13="});
  EXPECT_EQ(g_result, "3");
  Cmd(toe_nvm_cfg_cmd, {"cfg", "16="});
  EXPECT_EQ(g_status, TCL_OK);
  EXPECT_FALSE(g_result.empty());
  const std::string before = NvmOf(s);
  // The first pair is fine and the second is not. The command has to fail as a whole and name the
  // bad argument.
  Cmd(toe_nvm_cfg_cmd, {"cfg", "8=Board", "99=1"});
  EXPECT_EQ(g_status, TCL_ERROR);
  EXPECT_EQ(g_result, "Invalid value (99=1): ");
  EXPECT_EQ(NvmOf(s), before);
  Cmd(toe_nvm_cfg_cmd, {"cfg", "default"});
  EXPECT_EQ(NvmOf(s), before) << "defaults alone are not saved";
  Cmd(toe_nvm_cfg_cmd, {"cfg", "default", "save"});
  std::string nv = NvmOf(s);
  EXPECT_EQ(Be(nv, 0x134 + 0x20) & 0xFFFF, 0x1639u) << "a copper 7419's device ID";
  // 25 is 0x19, so the four values 25, 0, 0, 25 are one byte each in this word.
  EXPECT_EQ(Be(nv, 0x120), 0x19000019u) << "power consumed 25:0:0:25";
  EXPECT_EQ(Verify(s), "");
  // A value is evaluated as Tcl before it is stored, so an expression in brackets gives its
  // result. The evaluation has no file commands: "open" is unknown there, as the next case shows.
  Cmd(toe_nvm_cfg_cmd, {"cfg", "18=[expr 2*2]", "save"});
  Cmd(toe_nvm_cfg_cmd, {"cfg", "18="});
  EXPECT_EQ(g_result, "4");
  Cmd(toe_nvm_cfg_cmd, {"cfg", "18=[open /tmp/x w]"});
  EXPECT_NE(g_result.find("invalid command name \"open\""), std::string::npos) << g_result;
  // A script past its bounds of time or commands is refused: nothing is saved.
  const std::string kept = NvmOf(s);
  // One loop has an empty body and the other runs a command in each round, so the limits have to
  // stop both forms. The error must repeat the argument as it was entered.
  for (const char* endless : {"58=[while 1 {}]", "58=[while 1 {incr x}]"}) {
    Cmd(toe_nvm_cfg_cmd, {"cfg", endless, "save"});
    EXPECT_EQ(g_status, TCL_ERROR) << endless;
    EXPECT_EQ(g_result.rfind(std::string("Invalid value (") + endless + "): ", 0), 0u) << g_result;
    EXPECT_NE(g_result.find("limit exceeded"), std::string::npos) << g_result;
    EXPECT_EQ(NvmOf(s), kept) << endless;
  }
  // One command alone past the bounds of the whole evaluation (minutes of arithmetic,
  // gigabytes of text or list) is refused as fast: 18, nothing saved.
  for (const char* huge : {"58=[expr {7**7**7}]", "58=[string repeat A 1500000000]", "58=[lrepeat 100000000 x]",
                           "58=[string repeat A 5000]"}) {
    const auto t0 = std::chrono::steady_clock::now();
    Cmd(toe_nvm_cfg_cmd, {"cfg", huge, "save"});
    // A limit that is checked between commands cannot stop a single command that runs for minutes
    // or asks for gigabytes. These have to be refused before they start, and the time bound shows
    // that they do not run.
    EXPECT_EQ(g_status, TCL_ERROR) << huge;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6)) << huge;
    EXPECT_EQ(g_result.rfind(std::string("Invalid value (") + huge + "): ", 0), 0u) << g_result;
    EXPECT_EQ(NvmOf(s), kept) << huge;
  }

  ASSERT_EQ(Cmd(toe_nvm_cfg_cmd, {"cfg", "dump", "/tmp/cfg.tcl"}), 0u);
  const std::string dump = HostFile(s, "/tmp/cfg.tcl");
  // The dump is a script that can be run on another board. It starts with option 2, since the MAC
  // address belongs to one port; options 1, 33 and 77 are left out of the command. The MAC address
  // still appears as a comment line.
  EXPECT_NE(dump.find("\nnvm cfg \\\n        \"2="), std::string::npos) << dump;
  EXPECT_NE(dump.find("#  1: [P] MAC Address"), std::string::npos);
  EXPECT_EQ(dump.find("\"1="), std::string::npos);
  EXPECT_EQ(dump.find("\"33="), std::string::npos);
  EXPECT_EQ(dump.find("\"77="), std::string::npos);
  EXPECT_NE(dump.find("# 13: [P] Led Mode { MacMode(0), PhyMode1(1), \n#         PhyMode2(2)"), std::string::npos);
  Cmd(toe_nvm_cfg_cmd, {"cfg", "dump"});
  EXPECT_EQ(g_result, "Error, config dump file name missing.");
}

TEST_F(Legacy7412, OtherFunctionOfAOnePortBoard) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("L19").set("chip", "7416");
  h.function("0000:03:00.0").ids(0x7A10, 0x1648, 0x7A10, 0x1001);
  zvsim::Session one(h);
  Lib lib;
  Cmd(toe_nvm_cfg_cmd, {"cfg", "-otherfn", "13=1"});
  EXPECT_EQ(g_status, TCL_ERROR);
  // A failed command must not leave the flag set, since it is a global and the next request would
  // start on the other port.
  EXPECT_EQ(g_other_function, 0);
  EXPECT_NE(NewLog(one).find("This is a single port device or image file"), std::string::npos);
}

TEST_F(Legacy7412, DumpValuesStayLiteralWhenReplayed) {
  zvsim::Session s;
  Lib lib;
  // The braces keep Tcl from evaluating the value, so the dollar sign, the brackets, the backslash
  // and the quote are stored as text. In the dump each of them has a backslash in front, which
  // makes the replayed script give the same value again.
  Cmd(toe_nvm_cfg_cmd, {"cfg", "58={$x[y]\\\"z}", "save"});
  ASSERT_EQ(g_status, TCL_OK) << g_result;
  Cmd(toe_nvm_cfg_cmd, {"cfg", "dump", "/tmp/cfg.tcl"});
  const std::string dump = HostFile(s, "/tmp/cfg.tcl");
  EXPECT_NE(dump.find("        \"58=\\$x\\[y\\]\\\\\\\"z\" \\\n"), std::string::npos) << dump;
}

TEST_F(Legacy7412, InteractiveEditorReadsStdin) {
  zvsim::Session s;
  Lib lib;
  const std::string in = s.root("/tmp/answers.txt");
  zvtest::placeFile(s.root(), "/tmp/answers.txt", "17=1\nsave\n");
  Cmd(toe_nvm_cfg_cmd, {"cfg"}, "vmnic0", [&](Tcl_Interp *i) {
    Tcl_Channel ch = Tcl_OpenFileChannel(i, in.c_str(), "r", 0);
    // The editor reads its answers through Tcl's standard input channel, so the test puts a file
    // there. This has to happen in the hook, on the interpreter of the same request.
    ASSERT_NE(ch, nullptr);
    Tcl_RegisterChannel(i, ch);
    Tcl_SetStdChannel(ch, TCL_STDIN);
  });
  EXPECT_EQ(g_status, TCL_OK) << g_result;
  const std::string log = NewLog(s);
  EXPECT_NE(log.find("Choice (<option>=<value>, default, save, dump <file>, cancel): "), std::string::npos);
  EXPECT_NE(log.find("Press 'q' for choices, or any key to continue... (paused)"), std::string::npos);
  EXPECT_NE(log.find("Config saved."), std::string::npos);
  EXPECT_EQ((Be(NvmOf(s), 0x214) >> 24) & 1, 1u) << "wake-up on";
  // An empty file is at its end at once. The editor has to stop with an error and not wait or ask
  // again.
  zvtest::placeFile(s.root(), "/tmp/answers.txt", "");
  Cmd(toe_nvm_cfg_cmd, {"cfg"}, "vmnic0", [&](Tcl_Interp *i) {
    Tcl_Channel ch = Tcl_OpenFileChannel(i, in.c_str(), "r", 0);
    Tcl_RegisterChannel(i, ch);
    Tcl_SetStdChannel(ch, TCL_STDIN);
  });
  EXPECT_EQ(g_result, "Error reading input.");
}

// ---- raw programming and the user block ----

TEST_F(Legacy7412, ProgramsAnotherBoardsDumpKeepingBoardData) {
  const char *forms[] = {"l7412-other.bin", "l7412-other-atmel.bin", "l7412-other-paged.bin"};
  // The three files hold one image in different forms. The NVM after the first becomes the
  // reference, and the others must lead to the same bytes.
  std::string first;
  for (const char *f : forms) {
    zvsim::Session s;
    Lib lib;
    const std::string before = NvmOf(s);
    const std::string at = zvtest::placeFwFixture(s.root(), f, "/tmp/other.bin");
    EXPECT_EQ(RunWords("vmnic0", {"_prg", "0", at.c_str()}), kDone) << f;
    const std::string nv = NvmOf(s);
    EXPECT_EQ(nv.substr(0x134, 8), before.substr(0x134, 8)) << "port 0's MAC";
    EXPECT_EQ(nv.substr(0x188, 8), before.substr(0x188, 8)) << "port 1's MAC";
    EXPECT_EQ(nv.substr(0x214 + 0x30, 4), before.substr(0x214 + 0x30, 4)) << "SMBus byte";
    // Configuration blocks are compared by content and length through the new directory, because
    // they may lie at another offset after the programming.
    for (u32 type : {0xC0000000u, 0x10000001u}) {
      const std::vector<u32> e = Entry(nv, type);
      EXPECT_EQ(nv.substr(e[2], e[1] & 0xFFFFFC), before.substr(e[2], e[1] & 0xFFFFFC)) << std::hex << type;
    }
    EXPECT_NE(nv.substr(0x300, 256), before.substr(0x300, 256)) << "the image's own VPD";
    EXPECT_EQ(Verify(s), "");
    if (first.empty()) first = nv;
    EXPECT_EQ(nv, first) << f << " writes the same bytes";
  }
  zvsim::Session s;
  Lib lib;
  const std::string before = NvmOf(s);
  struct {
    std::vector<const char *> words;
    U32 code;
    const char *text;
  } refused[] = {{{"_prg", "-mem", "0", "/tmp/x.bin"}, 18, "Unknown option: -mem"},
                 {{"_prg", "-idmatch", "-no_chip_chk", "0", "/tmp/x.bin"}, 18,
                  "error: -no_chip_chk and -idmatch can't coexist\n"},
                 {{"_prg", "-skip_options", "1.5", "0", "/tmp/x.bin"}, 18, "No options specified for -skip_options."},
                 {{"_prg", "-skip_options", "0,17", "0x100", "/tmp/x.bin"}, 18,
                  "Invalid character in NVM config options to skip."},
                 {{"_prg", "x"}, 2, "Offset: expect an integer, but got x"},
                 {{"_prg", "0"}, 2, "Neither memory location nor file name specified."},
                 {{"_prg", "0", "/tmp/none.bin"}, 13, "File does not exist."}};
  zvtest::placeFile(s.root(), "/tmp/x.bin", std::string(64, '\0'));
  for (const auto &r : refused) {
    EXPECT_EQ(RunWords("vmnic0", r.words), r.code) << r.text;
    std::vector<const char *> w = r.words;
    // Each row is run twice: through the dispatcher for the request's code, then directly for the
    // result text, which RunWords does not collect. Only the command word differs between the two.
    w[0] = "prg";
    Cmd(toe_nvm_prg_cmd, w);
    EXPECT_EQ(g_result, r.text);
  }
  EXPECT_EQ(RunWords("vmnic0", {"_prg", "0", "/tmp/x.bin"}), 18u) << "no boot code in the image";
  EXPECT_NE(NewLog(s).find("boot trap indicates the file does not contain bc"), std::string::npos);
  EXPECT_EQ(NvmOf(s), before);
}

// -idmatch compares the image's identity words of the function's port (vendor << 16 | device,
// then subsystem << 16 | subsystem vendor) with the function's four ids.
TEST_F(Legacy7412, IdMatchTakesTheBoardsOwnDumpAndRefusesASiblingsOnEitherPort) {
  // The port 1 file carries foreign IDs for the second port alone. On vmnic0 it is accepted and on
  // vmnic1 refused, which shows that only the identity words of the port in the request are
  // compared.
  const struct {
    const char *file, *fn;
  } taken[] = {{"l7412-other.bin", "vmnic0"}, {"l7412-other.bin", "vmnic1"}, {"l7412-other-port1.bin", "vmnic0"}};
  for (const auto &t : taken) {
    zvsim::Session s;
    Lib lib;
    const std::string at = zvtest::placeFwFixture(s.root(), t.file, "/tmp/other.bin");
    EXPECT_EQ(RunWords(t.fn, {"_prg", "-idmatch", "0", at.c_str()}), kDone) << t.file << " " << t.fn;
    EXPECT_EQ(Verify(s), "") << t.file << " " << t.fn;
  }
  zvsim::Session s;
  Lib lib;
  const std::string before = NvmOf(s);
  const char *kIds = "Device ID/Vendor ID not matched\nProgramming NVM failed.",
             *kSubIds = "Subsystem ID/Subsystem Vendor ID not matched\nProgramming NVM failed.";
  const struct {
    const char *file, *fn, *text;
  } refused[] = {{"l7412-other-vid.bin", "vmnic0", kIds},     {"l7412-other-vid.bin", "vmnic1", kIds},
                 {"l7412-other-did.bin", "vmnic0", kIds},     {"l7412-other-did.bin", "vmnic1", kIds},
                 {"l7412-other-svid.bin", "vmnic0", kSubIds}, {"l7412-other-svid.bin", "vmnic1", kSubIds},
                 {"l7412-other-ssid.bin", "vmnic0", kSubIds}, {"l7412-other-ssid.bin", "vmnic1", kSubIds},
                 {"l7412-other-port1.bin", "vmnic1", kSubIds}};
  for (const auto &r : refused) {
    const std::string at = zvtest::placeFwFixture(s.root(), r.file, "/tmp/other.bin");
    EXPECT_EQ(RunWords(r.fn, {"_prg", "-idmatch", "0", at.c_str()}), 18u) << r.file << " " << r.fn;
    Cmd(toe_nvm_prg_cmd, {"prg", "-idmatch", "0", at.c_str()}, r.fn);
    EXPECT_EQ(g_result, r.text) << r.file << " " << r.fn;
  }
  EXPECT_EQ(NvmOf(s), before);
}

TEST_F(Legacy7412, UserBlockGrowsKeepingItsContents) {
  zvsim::Session s;
  Lib lib;
  Cmd(toe_nvm_usrblk_cmd, {"usrblk", "64"});
  EXPECT_EQ(g_result, "error: virtnvm file does not exist.");
  // The command works on the NVM only with a device set in DEV; without it, it looks for a file
  // instead, as the first call shows. The variable has to be set again in each request.
  auto dev1 = [](Tcl_Interp *i) { toe_set_int(i, "DEV", 1); };
  Cmd(toe_nvm_usrblk_cmd, {"usrblk", "6"}, "vmnic0", dev1);
  EXPECT_EQ(g_result, "Byte count must be a multiple of four bytes.");
  EXPECT_EQ(Cmd(toe_nvm_usrblk_cmd, {"usrblk", "64"}, "vmnic0", dev1), kDone) << g_result;
  std::vector<u32> e = Entry(NvmOf(s), 0xA0000000u);
  // 64 bytes for the user and a four-byte check word.
  ASSERT_EQ(e[1] & 0xFFFFFC, 68u);
  NvmWrite(e[2], "userdata");
  Cmd(toe_nvm_usrblk_cmd, {"usrblk", "64"}, "vmnic0", dev1);
  EXPECT_EQ(g_result, "A bigger user block exists.");
  Cmd(toe_nvm_usrblk_cmd, {"usrblk", "128"}, "vmnic0", dev1);
  const std::string nv = NvmOf(s);
  e = Entry(nv, 0xA0000000u);
  EXPECT_EQ(e[1] & 0xFFFFFC, 132u);
  EXPECT_EQ(nv.substr(e[2], 8), "userdata");
  // The new half of the block must be zero. The old block's check word stood at offset 64, so a
  // copy that took the full 68 bytes would leave it here in the middle of the user's data.
  EXPECT_EQ(nv.substr(e[2] + 64, 64), std::string(64, '\0'));
  // A block that finds no room: the old one comes back.
  Cmd(toe_nvm_usrblk_cmd, {"usrblk", "0x3F000"}, "vmnic0", dev1);
  EXPECT_EQ(g_status, TCL_ERROR);
  EXPECT_NE(g_result.find("Not enough space in NVM."), std::string::npos) << g_result;
  e = Entry(NvmOf(s), 0xA0000000u);
  EXPECT_EQ(e[1] & 0xFFFFFC, 132u);
  EXPECT_EQ(NvmOf(s).substr(e[2], 8), "userdata");
  EXPECT_EQ(Verify(s), "");
}

// ---- VPD commands of the newer families ----

// A VPD command with its words on a function, in a request; the result text in g_result.
int VpdCmd(int (*cmd)(Tcl_Interp *, int, Tcl_Obj *const[]), std::vector<std::string> words,
           const char *service = "vmnic2", bool image = false) {
  // These commands take the interpreter and not the NVM record, so Cmd cannot run them. The -1
  // remains if the request does not reach the command.
  int rc = -1;
  InRequest(service, [&](const NVM_INTERFACE &nvm) {
    // BX2 has both: the fixed area and the extended directory's image.
    toe_set_text(nvm.m_tcl_interp, "IS_VPD_IMAGE", image ? "1" : "0");
    std::vector<Tcl_Obj *> objv;
    for (const std::string &w : words) {
      // The word "YB-bytes" stands for a binary value, which has to be passed as a byte array
      // object; other words are passed as text.
      objv.push_back(w == "YB-bytes" ? Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char *>("\x01\x02"), 2)
                                     : Tcl_NewStringObj(w.c_str(), -1));
      Tcl_IncrRefCount(objv.back());
    }
    Tcl_ResetResult(nvm.m_tcl_interp);
    rc = cmd(nvm.m_tcl_interp, (int)objv.size(), objv.data());
    g_result = Tcl_GetStringResult(nvm.m_tcl_interp);
    for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
  });
  return rc;
}

TEST_F(Legacy7412, VpdCommandsOnTheAreaAndTheImage) {
  zvsim::Session s;
  Lib lib;
  // A valid fixed area (its bytes word-reversed, as the board stores them).
  vpd_info_t info{};
  strcpy(info.product_name, "Zavren Brava 10GbE");
  strcpy(info.part_number, "ZV-86578-SIM");
  strcpy(info.serial_number, "SIM0000001");
  media_vpd_t valid;
  ASSERT_EQ(dg_set_vpd_info(&info, &valid), 0);
  std::string stored(reinterpret_cast<const char *>(&valid), sizeof valid);
  // Swaps the outer and the inner pair of each four-byte group, which reverses the word. This
  // works because the size of the area is a multiple of four.
  for (size_t i = 0; i < stored.size(); i += 4) std::swap(stored[i], stored[i + 3]), std::swap(stored[i + 1], stored[i + 2]);
  NvmWrite(0x540, stored, "BX2");
  // Field names are accepted in lower case, and a known field without data is an answer, not an
  // error: it returns 0 with a text. An unsuitable name returns 1 with no text, while one of more
  // than a word returns 0 and says that it is unknown.
  struct {
    std::vector<std::string> words;
    int rc;
    const char *text;
  } area[] = {{{"read", "pn"}, 0, "ZV-86578-SIM"},
              {{"read", "PRODUCT NAME"}, 0, "Unknown VPD field"},
              {{"read", "YA"}, 0, "VPD field asset_tag does not exist"},
              {{"read", "xx"}, 1, ""},
              {{"read"}, 1, ""}};
  for (const auto &c : area) {
    EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, c.words), c.rc) << c.words.back();
    EXPECT_EQ(g_result, c.text) << c.words.back();
  }
  const std::string before = NvmOf(s, "BX2");
  // Eleven characters, one more than the EC field holds.
  EXPECT_EQ(VpdCmd(tcl_al_vpd_write_cmd, {"write", "EC", "ABCDEFGHIJK"}), 1);
  EXPECT_EQ(g_result, "Input is too long for VPD EC field !");
  EXPECT_EQ(VpdCmd(tcl_al_vpd_write_cmd, {"write", "V0", std::string(251, 'v')}), 1);
  EXPECT_EQ(g_result, "") << "refused before anything is read";
  EXPECT_EQ(NvmOf(s, "BX2"), before);
  NewLog(s);
  EXPECT_EQ(VpdCmd(tcl_al_vpd_show_cmd, {"show"}), 0);
  std::string log = NewLog(s);
  EXPECT_NE(log.find("VPD information: \n"), std::string::npos) << log;
  EXPECT_NE(log.find("PN = ZV-86578-SIM\n"), std::string::npos);

  // The extended directory's image.
  EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", "V0"}, "vmnic2", true), 0);
  EXPECT_EQ(g_result, "FFV07.15.02");
  EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", "PRODUCT_NAME"}, "vmnic2", true), 0);
  EXPECT_EQ(g_result, "Zavren Brava 10GbE");
  // A tag that is not there still returns 0, so a caller has to read the text to notice it.
  EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", "V7"}, "vmnic2", true), 0);
  EXPECT_EQ(g_result, "Requested tag is not found in VPD info!\n");
  VpdCmd(tcl_al_vpd_show_cmd, {"show"}, "vmnic2", true);
  log = NewLog(s);
  EXPECT_NE(log.find("PRODUCT_NAME = Zavren Brava 10GbE\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SN = SIM0000001\n"), std::string::npos);
  // On the image a missing tag is added by a write, whereas the fixed area has a set list of
  // fields. The image grows and is written anew, so the other tags have to be read back as well.
  VpdCmd(tcl_al_vpd_write_cmd, {"write", "V5", "x5"}, "vmnic2", true);
  EXPECT_EQ(g_result.rfind("VPD tag not found. Adding a new VDP tag ..", 0), 0u) << g_result;
  EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", "V5"}, "vmnic2", true), 0);
  EXPECT_EQ(g_result, "x5") << "the image is rewritten with the new tag";
  EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", "V0"}, "vmnic2", true), 0);
  EXPECT_EQ(g_result, "FFV07.15.02");
  EXPECT_EQ(zvtest::fixgenVerify("86531", s.dir() + "/state/adapters/BX2/nvm.bin"), "");
}

// A field that makes BX2's VPD image grow past the room the NVM has left is refused before
// anything is written: the old image stays where and as it was.
TEST_F(Legacy7412, AVpdImageThatCannotGrowIsRefusedWritingNothing) {
  zvsim::Session s;
  Lib lib;
  // An image (and its check word) that takes all the room BX2's images leave but 200 bytes.
  const u32 room = zvtest::packedFree86531(NvmOf(s, "BX2"));
  // The filler is programmed as an image of its own, and the 4 bytes are for its check word. It
  // leaves 200 bytes, while the new field needs 253 with its three-byte header.
  zvtest::placeFile(s.root(), "/tmp/fill.bin", std::string(room - 4 - 200, '\5'));
  ASSERT_EQ(RunWords("vmnic2", {"_upgrade", "-F", "-ipers", "/tmp/fill.bin"}), kDone);
  const std::string before = NvmOf(s, "BX2");
  EXPECT_EQ(VpdCmd(tcl_al_vpd_write_cmd, {"write", "V5", std::string(250, 'v')}, "vmnic2", true), 1);
  EXPECT_NE(g_result.find("Failed to program updated VPD image !!"), std::string::npos) << g_result;
  EXPECT_TRUE(NvmOf(s, "BX2") == before) << "written";
  EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", "V0"}, "vmnic2", true), 0);
  EXPECT_EQ(g_result, "FFV07.15.02");
}

// ---- VPD rewrites ----

// A 48-character product name (49 bytes with its terminator, as the encoders write it) stays
// with its fields through the rewrites that decode and encode the VPD again.
TEST_F(Legacy7412, AFortyEightCharacterProductNameSurvivesItsRewrites) {
  const std::string name(48, 'N');
  zvsim::Session s;
  Lib lib;
  NvmWrite(0x300, zvtest::storedVpd(zvtest::l19VpdRecord(name)));
  const auto before = zvtest::vpdFields(NvmOf(s));
  EXPECT_EQ(before.at("name"), name);
  // Programming the board's own dump changes nothing by itself. With -skip_sn the VPD is decoded
  // and encoded again to keep the serial number, and this is the step in which a long name could
  // get lost.
  zvtest::placeFile(s.root(), "/tmp/self.bin", NvmOf(s));
  EXPECT_EQ(RunWords("vmnic0", {"_prg", "-skip_sn", "0", "/tmp/self.bin"}), kDone) << g_result;
  EXPECT_EQ(zvtest::vpdFields(NvmOf(s)), before) << "the board's own dump with the serial number kept";
  EXPECT_EQ(Verify(s), "");

  // The VPD write command of the newer families, on BX2's fixed area.
  EXPECT_EQ(VpdCmd(tcl_al_vpd_write_cmd, {"write", "PRODUCT_NAME", name}), 0) << g_result;
  EXPECT_EQ(VpdCmd(tcl_al_vpd_write_cmd, {"write", "PN", "ZV-86578-P2"}), 0) << g_result;
  // The second write changed the part number and had to decode and encode the area that already
  // held the 48-character name. Both values must be there afterwards.
  const std::vector<std::pair<std::string, std::string>> back = {{"PRODUCT_NAME", name}, {"PN", "ZV-86578-P2"}};
  for (const auto &f : back) {
    EXPECT_EQ(VpdCmd(tcl_al_vpd_read_cmd, {"read", f.first}), 0);
    EXPECT_EQ(g_result, f.second);
  }
}

// An area the decoders cannot read (a name of 60 characters) is kept as it is by the rewrites
// that would encode an empty record over it: the boot agent's configuration store and a
// programming that keeps the serial number.
TEST_F(Legacy7412, AVpdThatDoesNotDecodeIsNotRewrittenEmpty) {
  std::string unreadable = zvtest::wordReversed(zvtest::storedVpd(zvtest::l19VpdRecord("x")));
  // Byte 1 of the stream is the length of the name. The stored form has its words reversed, so it
  // is put into stream order, changed to 0x3c = 60 and reversed again.
  unreadable = zvtest::wordReversed(unreadable.substr(0, 1) + "\x3c" + unreadable.substr(2));
  struct {
    const char *what;
    std::function<U32(zvsim::Session &)> run;
  } roads[] = {{"boot agent upgrade",
                [](zvsim::Session &s) {
                  const std::string at = zvtest::placeFwFixture(s.root(), "l7412-wba-1639.bin", "/tmp/wba.bin");
                  return Upgrade({"-F", "-wba", at.c_str()});
                }},
               {"programming with -skip_sn", [](zvsim::Session &s) {
                  zvtest::placeFile(s.root(), "/tmp/self.bin", NvmOf(s));
                  return RunWords("vmnic0", {"_prg", "-skip_sn", "0", "/tmp/self.bin"});
                }}};
  for (const auto &r : roads) {
    zvsim::Session s;
    Lib lib;
    NvmWrite(0x300, unreadable);
    // Both commands have to finish normally: an unreadable VPD is no reason to refuse the work,
    // only a reason to leave these 256 bytes alone.
    EXPECT_EQ(r.run(s), kDone) << r.what << " " << g_result;
    EXPECT_EQ(NvmOf(s).substr(0x300, 256), unreadable) << r.what;
  }
}

// The built-in host's images carry what the newer-only rules read: newer images go in without
// -F, the same ones again are refused; the spare number reads back in its own order.
TEST_F(Legacy7412, NonForcedUpgradesOfTheBuiltInHost) {
  zvsim::Session s;
  Lib lib;
  for (const char *f : {"l7412-ib-bundle.bin", "l7412-ipmi-bundle.bin"}) {
    const std::string at = zvtest::placeFwFixture(s.root(), f, "/tmp/in.bin");
    // The option follows from the file's name: the iSCSI bundle has "-ib-" in it and the other
    // file is the IPMI one.
    const char *option = strstr(f, "-ib-") ? "-ib" : "-ipmi";
    EXPECT_EQ(Upgrade({option, at.c_str()}), kDone) << f << " " << g_result;
    // The first run stored the file's version, so the second finds an equal one and is refused
    // without -F.
    EXPECT_EQ(Upgrade({option, at.c_str()}), 35u) << f << ": the same version again";
  }
  Cmd(toe_nvm_cfg_cmd, {"cfg", "39="});
  EXPECT_EQ(g_result, "ZV-7419-SPARE");
}

}  // namespace

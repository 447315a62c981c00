// The 867xx VPD image on the K25 and KV4 boards of the nvm-867xx host: the parse into the VPD
// table, keyword reads, a keyword changed or added and the image programmed, and the VPDs
// that are refused (165) without a write.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "common_nvm_vpd_b4.h"
#include "fixgen_verify.h"
#include "fwupg_request.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// A plain global, because keepCode captures nothing and needs somewhere to store the code. On
// clears it before each body, so a value read there belongs to that request.
u32 g_code = 0;
void keepCode(u32 c) { g_code = c; }

// VPD data: the identifier string, then VPD-R with the fields and an RV checksum field.
std::string vpdData(const std::string &name, const std::vector<std::pair<std::string, std::string>> &fields) {
  std::string r;
  // Two keyword letters, one length byte, then the value: SN with FIRST becomes S, N, 5, FIRST.
  // One byte holds the length, so values must stay within 255 bytes.
  for (const auto &f : fields) r += f.first + std::string(1, (char)f.second.size()) + f.second;
  // The checksum byte is a fixed zero, not computed from the data.
  r += std::string("RV\x01", 3) + '\0';
  // The length takes two bytes, low byte first, so an 80-character name gives 0x50, 0x00.
  std::string d = std::string(1, (char)0x82) + (char)name.size() + (char)(name.size() >> 8) + name;
  // The closing x is 0x78, the VPD end tag, and is not counted in the length of VPD-R.
  d += std::string(1, (char)0x90) + (char)r.size() + (char)(r.size() >> 8) + r + "x";
  return d;
}

class VpdB4 : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  void TearDown() override { ZVmapiUninitialize(); }
  // A failed ASSERT here returns from On only, and the calling test carries on.
  void On(const char *service, std::function<void(Tcl_Interp *)> body) {
    ASSERT_NE(zvtest::InRequest(service,
                                [&](Tcl_Interp *i) {
                                  NVM_INTERFACE rec = nvm_interface(i);
                                  rec.m_error_handler = keepCode;
                                  // The guard takes the address of rec, so it is declared after it
                                  // and destroyed first. The body runs while both are alive.
                                  ILx2NvmMgr guard(&rec);
                                  g_code = 0;
                                  body(i);
                                }),
              0xFFFFFFFFu);
  }
  // Names come back in table order. A failed parse does not stop the loop, so t must arrive with a
  // defined no_tags; the callers pass zeroed static tables.
  Strings Fields(const char *service, vpd_table_t *t) {
    Strings names;
    On(service, [&](Tcl_Interp *i) {
      EXPECT_EQ(get_vpd_info_from_image_b4(i, t, nullptr, nullptr), 0);
      for (u32 k = 0; k < t->no_tags; ++k) names.push_back(t->vpd_tags[k].tag_name);
    });
    return names;
  }
  // A file of the simulated host; its host path.
  std::string File(const std::string &name, const std::string &bytes) {
    std::filesystem::create_directories(session_.root("/opt/Zavren_Corporation/vpd"));
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is used.
    std::ofstream(session_.root("/opt/Zavren_Corporation/vpd/" + name), std::ios::binary) << bytes;
    return "/opt/Zavren_Corporation/vpd/" + name;
  }
  zvsim::Journal since(uint64_t m) { return session_.journal().since(m); }
  zvsim::Session session_ = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/nvm-867xx.conf");
};

TEST_F(VpdB4, ParseAndKeywordReads) {
  static vpd_table_t t;
  memset(&t, 0, sizeof t);
  EXPECT_EQ(Fields("vmnic76", &t), (Strings{"PN", "EC", "SN", "V4"}));
  EXPECT_STREQ(t.product_name, "Zavren 86712 Dual Port 25GbE Kite Adapter");
  EXPECT_EQ(t.product_name_len, strlen(t.product_name));
  On("vmnic76", [](Tcl_Interp *i) {
    char text[B4_VPD_TEXT_SIZE];
    u32 len = 9;
    EXPECT_EQ(get_vpd_option_from_nvm(i, "V4", text, &len), 0);
    EXPECT_STREQ(text, "027A113B0000");
    EXPECT_EQ(len, 12u);
    // An absent keyword is no error: the call returns 0 with an empty text and length 0, so the
    // status alone does not show that it exists.
    EXPECT_EQ(get_vpd_option_from_nvm(i, "V9", text, &len), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(len, 0u);
  });
  // The second of two fields of one keyword wins; a YB field keeps its raw bytes.
  On("vmnic76", [&](Tcl_Interp *i) {
    // Explicit sizes keep the zero bytes, at which a plain literal would end.
    std::string image = std::string("\x01\0\0\0", 4) +
                        vpdData("Board", {{"SN", "FIRST"}, {"YB", std::string("\x00\x01\xff", 3)}, {"SN", "SECOND"}});
    // Pads to a multiple of four: 4 leading bytes and 39 of VPD data make 43, rounded up to 44.
    image.resize((image.size() + 3) & ~3u);
    EXPECT_EQ(vpd_upgrade_image(i, reinterpret_cast<u8 *>(&image[0]), (u32)image.size()), 0);
    char text[B4_VPD_TEXT_SIZE];
    EXPECT_EQ(get_vpd_option_from_nvm(i, "SN", text, nullptr), 0);
    EXPECT_STREQ(text, "SECOND");
    vpd_table_t t2;
    EXPECT_EQ(get_vpd_info_from_image_b4(i, &t2, nullptr, nullptr), 0);
    // YB is the second field, hence index 1. Its value starts with a zero byte, so length and
    // memcmp are checked, not a string compare.
    EXPECT_EQ(t2.vpd_tags[1].tag_len, 3u);
    EXPECT_EQ(memcmp(t2.vpd_tags[1].tag_data, "\x00\x01\xff", 3), 0);
  });
}

TEST_F(VpdB4, AKeywordIsChangedOrAddedAndProgrammed) {
  auto m = session_.journal().mark();
  u32 before = 0, after = 0;
  On("vmnic30", [&](Tcl_Interp *i) {
    vpd_table_t t;
    EXPECT_EQ(get_vpd_info_from_image_b4(i, &t, &before, nullptr), 0);
    EXPECT_EQ(prog_vpd_values_b4(i, "V9", "added", nullptr), 0);
    EXPECT_EQ(get_vpd_info_from_image_b4(i, &t, &after, nullptr), 0);
    EXPECT_EQ(prog_extended_vpd_v0_b4(i, "V0", "8.37.14", nullptr), 0);
    char text[B4_VPD_TEXT_SIZE];
    EXPECT_EQ(get_vpd_option_from_nvm(i, "V0", text, nullptr), 0);
    EXPECT_STREQ(text, "8.37.14");
    EXPECT_EQ(get_vpd_option_from_nvm(i, "V9", text, nullptr), 0);
    EXPECT_STREQ(text, "added");
  });
  EXPECT_GT(after, before) << "the image grows";
  // One header for each of the two programming calls; the reads between them add none.
  EXPECT_EQ(since(m).where("op=mfw:header").values("type"), (Strings{"7", "7"}));
  static vpd_table_t t;
  // V0 precedes V9 although it was programmed second, so the table does not follow the order of
  // the writes.
  EXPECT_EQ(Fields("vmnic30", &t), (Strings{"PN", "SN", "EC", "MN", "V0", "V9"}));
  EXPECT_EQ(zvtest::fixgenVerify("867xx", session_.dir() + "/state/adapters/K25/nvm.bin"), "");
}

TEST_F(VpdB4, BadVpdsAreRefusedWithoutAWrite) {
  std::vector<std::pair<std::string, std::string>> many;
  // Keywords ZA to ZU, all different; vpdData adds RV as a 22nd field.
  for (int k = 0; k < 21; ++k) many.push_back({"Z" + std::string(1, (char)('A' + k)), "v"});
  const struct {
    std::string data;
    int status;
  } rows[] = {
      {std::string(1, (char)0x84) + vpdData("Board", {{"PN", "x"}}).substr(1), 165},
      {vpdData("Board", many), 165},
      {vpdData(std::string(80, 'N'), {{"PN", "x"}}), 165},
      {vpdData(std::string(79, 'N'), {{"PN", "x"}}), 0},
  };
  int n = 0;
  for (const auto &r : rows) {
    const std::string file = File("vpd" + std::to_string(n++), r.data);
    auto m = session_.journal().mark();
    On("vmnic30", [&](Tcl_Interp *i) {
      vpd_table_t t;
      EXPECT_EQ(get_vpd_info_from_image_b4(i, &t, nullptr, file.c_str()), r.status);
      if (r.status != 0) {
        // The call itself returns 1; the reason, 165, arrives through the error handler. The
        // accepted row skips this, so the check for no write holds for it too.
        EXPECT_EQ(prog_vpd_values_b4(i, "PN", "y", file.c_str()), 1);
        EXPECT_EQ(g_code, 165u);
      }
    });
    EXPECT_TRUE(since(m).where("op=cb23:0x10000").empty());
  }
  On("vmnic30", [&](Tcl_Interp *i) {
    vpd_table_t t;
    // A file that does not exist has its own status, distinct from the 165 of a malformed one.
    EXPECT_EQ(get_vpd_info_from_image_b4(i, &t, nullptr, "/opt/Zavren_Corporation/vpd/none"), 63);
  });
}

}  // namespace

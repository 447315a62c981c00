// The bridge's "cfg" command and the option functions on it, on the built-in simulated host:
// the records the command hands to a double of the library's option operations, its
// refusals, and the number texts it takes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../../tools/zv-fwreq/fwreq.h"
#include "FwUpgLx2.h"
#include "UpgLx2NvmCfg.h"
#include "UpgLx2Wrapper.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

// What the library saw last, and what it answers.
struct Seen {
  // Stays empty until an operation is called, so a test that first assigns Seen() can read an
  // empty op as "the library was not reached".
  std::string op;
  // Copied by value while its pStr still points at the caller's storage, which is why the text is
  // copied out into its own member.
  FWUPG_CFG_DATA record;
  std::string text;  // pStr: a text, or the YB list as bytes
  bool noReset = false;
  u32 count = 0;
};

// Stands in for the library: it changes nothing, notes the request it was given and returns
// answer, so a test can play success or a chosen failure.
class CfgLibrary : public FwUpgLx2 {
 public:
  Seen seen;
  u32 answer = 0;
  u64 value = 0;
  u32 show_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32 count) override {
    // Noted before param_value is overwritten, so seen.record keeps the value the command sent
    // (0x10 in the show rows) and not the one given back.
    note("show", r, count);
    if (answer == 0) r->param_value = value;
    return answer;
  }
  u32 set_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32 count) override { return note("set", r, count); }
  u32 set_nvm_cfg_b4_kitep(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32 count) override {
    return note("set kitep", r, count);
  }
  // This operation's count is ignored and 1 is noted in its place, so a test can't learn the real
  // count from seen.
  u32 set_nvm_cfg_86531(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32) override { return note("set 86531", r, 1); }

 private:
  // Returns answer so that a set operation can note and reply in one statement.
  u32 note(const char *op, FWUPG_CFG_DATA *r, u32 count) {
    seen.op = op;
    seen.record = *r;
    seen.count = count;
    seen.noReset = g_bNoReset;
    seen.text.clear();
    // With this flag pStr is a counted list, not a C string: the first byte says how many follow.
    // A count of 3 copies 4 bytes and a count of 0 copies the count byte alone. The unsigned cast
    // keeps a count above 127 from turning negative.
    if (r->option_flag == 0x8000000)
      seen.text.assign(r->pStr, 1 + (unsigned char)r->pStr[0]);
    else if (r->pStr)
      seen.text = r->pStr;
    return answer;
  }
};

class NvmCfg : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitialize(), 0u);
    saved_ = gpIFwUpgLx2;
    // Swapped in after ZVmapiInitialize, so the pointer saved above is the one in force once the
    // interface is up.
    gpIFwUpgLx2 = &lib_;
    select("vmnic32");
  }
  void TearDown() override {
    // Put back before ZVmapiUninitialize, so the shutdown doesn't run on the double, which dies
    // with the fixture.
    gpIFwUpgLx2 = saved_;
    ZVmapiUninitialize();
  }
  // Makes the named function the current one. Tests then edit g_AdapterInfoEx directly, and a new
  // select is needed to get unedited records back.
  void select(const char *service) {
    U32 h = 0;
    ASSERT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
    zvfwreq::CopyRecords(h);
  }
  // Declared first, so the simulated host is built before the double and outlives it.
  zvsim::Session session_;
  CfgLibrary lib_;
  IFwUpgLx2 *saved_ = nullptr;
};

// Numbers follow C prefixes: in "0x26=010" the index is hexadecimal, 38, and the value octal, 8. A
// named option carries 0x4080 plus a bit of its own and its number, while "#38" carries 0x80
// alone. The position of -noreset doesn't matter.
TEST_F(NvmCfg, TheWordsBecomeOneRecord) {
  struct Row {
    std::vector<const char *> words;
    const char *op;
    u64 flag, value;
    u32 index;
    std::string text;
    bool noReset;
  };
  // The count byte 3 and then the bytes 0a, 1b and ff, which the row spells with a space, a tab
  // and a line end between or after them and in mixed case.
  const std::string yb("\x03\x0a\x1b\xff", 4);
  const std::vector<Row> rows = {
      {{"cfg", "38=2", "-noreset"}, "set", 0x4000, 2, 38, "", true},
      {{"cfg", "-noreset", "38=2"}, "set", 0x4000, 2, 38, "", true},
      {{"cfg", "0x26=010"}, "set", 0x4000, 8, 38, "", false},
      {{"cfg", "4=1"}, "set", 0x4000, 1, 4, "", false},
      {{"cfg", "-show", "#0x26"}, "show", 0x80, 0x10, 38, "", false},
      {{"cfg", "-show", "#38"}, "show", 0x80, 0x10, 38, "", false},
      {{"cfg", "-show", "#010"}, "show", 0x80, 0x10, 8, "", false},
      {{"cfg", "-show", "fec_force_mode"}, "show", 0x1004080, 0x10, 145, "fec_force_mode", false},
      {{"cfg", "-show", "fec_an_mode"}, "show", 0x2004080, 0x10, 212, "fec_an_mode", false},
      {{"cfg", "-show", "keenan"}, "show", 0x4004080, 0x10, 239, "keenan", false},
      {{"cfg", "-vpdv0", "8.37.14"}, "set", 0x2000000, 0, 0, "8.37.14", false},
      {{"cfg", "-vpdv0", "8.37.14.0", "x", "-noreset"}, "set", 0x2000000, 0, 0, "8.37.14.0", true},
      {{"cfg", "-vpdyb", "0a 1B\tff\r\n"}, "set", 0x8000000, 0, 0, yb, false},
      {{"cfg", "-vpdyb", ""}, "set", 0x8000000, 0, 0, std::string(1, '\0'), false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.words[1] + std::string(" ") + (r.words.size() > 2 ? r.words[2] : ""));
    // Cleared for each row, so a command that never reaches the library can't pass on the record
    // of the row before.
    lib_.seen = Seen();
    EXPECT_EQ(zvfwreq::Run(r.words), 0u);
    EXPECT_EQ(lib_.seen.op, r.op);
    EXPECT_EQ(lib_.seen.count, 1u);
    EXPECT_EQ(lib_.seen.record.option_flag, r.flag);
    EXPECT_EQ(lib_.seen.record.param_value, r.value);
    EXPECT_EQ(lib_.seen.record.param_index, r.index);
    EXPECT_EQ(lib_.seen.record.mac_addr[0] | lib_.seen.record.mac_addr[1], 0u);
    EXPECT_EQ(lib_.seen.text, r.text);
    EXPECT_EQ(lib_.seen.noReset, r.noReset);
  }
}

// Each row must give 2 with op still empty, so the refusal comes before any library call. "#1A"
// has a hexadecimal digit without the 0x prefix, and a version needs three or four parts: 8.37 is
// too short and 1.2.3.4.5 too long.
TEST_F(NvmCfg, MalformedWordsRecordTwoAndReachNothing) {
  const std::vector<std::vector<const char *> > rows = {
      {"cfg"},
      {"cfg", "-noreset"},
      {"cfg", "-show"},
      {"cfg", "-show", "#1A"},
      {"cfg", "-show", "#10x5"},
      {"cfg", "-show", "speed"},
      {"cfg", "38"},
      {"cfg", "-vpdv0"},
      {"cfg", "-vpdv0", "8.37"},
      {"cfg", "-vpdv0", "1.2.3.4.5"},
      {"cfg", "-vpdyb", "0a zz"},
  };
  for (const auto &words : rows) {
    SCOPED_TRACE(words.size() > 1 ? words.back() : "cfg");
    lib_.seen = Seen();
    EXPECT_EQ(zvfwreq::Run(words), 2u);
    EXPECT_EQ(lib_.seen.op, "");
  }
}

TEST_F(NvmCfg, TheFamilyChoosesTheOperation) {
  select("vmnic22");  // a Kessa board of the 864xx family: 4 is a selector of its own
  EXPECT_EQ(zvfwreq::Run({"cfg", "4=1", "-noreset"}), 0u);
  EXPECT_EQ(lib_.seen.op, "set 86531");
  EXPECT_EQ(lib_.seen.record.option_flag, 4u);
  EXPECT_EQ(zvfwreq::Run({"cfg", "5=1", "-noreset"}), 0u);
  EXPECT_EQ(lib_.seen.record.option_flag, 0x4000u);
  // From here the current record itself is edited. The flag stays set for both cases below, so
  // nic_type alone decides: 6 reaches the kitep operation, 2 is refused with 60.
  g_AdapterInfoEx.flags |= 0x40;  // a KiteP function
  g_AdapterInfoEx.adap_info.nic_type = 6;
  EXPECT_EQ(zvfwreq::Run({"cfg", "38=2", "-noreset"}), 0u);
  EXPECT_EQ(lib_.seen.op, "set kitep");
  g_AdapterInfoEx.adap_info.nic_type = 2;
  // Needed because op still holds "set kitep" from the call before.
  lib_.seen = Seen();
  EXPECT_EQ(zvfwreq::Run({"cfg", "38=2", "-noreset"}), 60u);
  EXPECT_EQ(lib_.seen.op, "");
}

TEST_F(NvmCfg, TheOptionFunctions) {
  // Wider than an int: the upper half is 0x12345 and the lower half 7, so the int output must come
  // back as 7.
  lib_.value = 0x1234500000007ull;
  int value = -1;
  EXPECT_EQ(GetNvmCfgOptionByNumber(38, &value), 0);
  EXPECT_EQ(value, 7) << "the low 32 bits";
  EXPECT_EQ(gcfg_data.param_index, 38u);
  EXPECT_EQ(GetNvmCfgOptionByName("keenan", &value), 0);
  EXPECT_EQ(lib_.seen.record.param_index, 239u);
  int options[] = {38, 145}, values[] = {0, 0};
  EXPECT_EQ(GetNvmCfgOptionsByNumber(options, values, 2), 0);
  EXPECT_EQ(values[1], 7);
  EXPECT_TRUE(SetNvmCfgOptionByNumber(true, 145, 2));
  EXPECT_EQ(lib_.seen.record.param_index, 145u);
  EXPECT_TRUE(lib_.seen.noReset);

  // A failed read leaves the output alone and clears the last record.
  lib_.answer = (u32)-1;
  // A marker no successful read here would give, so finding it again proves that the output wasn't
  // written.
  value = -1;
  EXPECT_EQ(GetNvmCfgOptionByNumber(38, &value), 1);
  EXPECT_EQ(g_uUpgRetCode, 148u);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(gcfg_data.param_value, 0u);
  EXPECT_EQ(GetNvmCfgOptionsByNumber(options, values, 2), 1);
  EXPECT_FALSE(SetNvmCfgOptionByNumber(true, 145, 2));
  // The double still fails with -1, which gave 148 above. The code 2 therefore comes from the null
  // check and not from the library.
  EXPECT_EQ(GetNvmCfgOptionByNumber(38, nullptr), 1);
  EXPECT_EQ(g_uUpgRetCode, 2u);
}

// The whole array goes down in one call, seen as a count of 2. An answer of 95 passes for a write
// but fails a read, while 18 fails a write too. A null array or a count of zero is refused.
TEST_F(NvmCfg, TheRecordFunctionsCallTheLibraryOnce) {
  FWUPG_CFG_DATA records[2];
  memset(records, 0, sizeof records);
  records[0].param_value = 0x10;
  records[0].param_index = 38;
  EXPECT_EQ(GetNvmCfgOptionsByNumberEx(records, 2), 0);
  EXPECT_EQ(lib_.seen.op, "show");
  EXPECT_EQ(lib_.seen.count, 2u);
  EXPECT_FALSE(g_bIsInDiag);
  lib_.answer = 95;
  EXPECT_EQ(SetNvmCfgOptionsByNumberEx(records, 2), 0) << "a reboot still means written";
  EXPECT_EQ(GetNvmCfgOptionsByNumberEx(records, 2), 1);
  lib_.answer = 18;
  EXPECT_EQ(SetNvmCfgOptionsByNumberEx(records, 2), 1);
  EXPECT_EQ(SetNvmCfgOptionsByNumberEx(nullptr, 2), 1);
  EXPECT_EQ(g_uUpgRetCode, 2u);
  EXPECT_EQ(GetNvmCfgOptionsByNumberEx(records, 0), 1);
}

// Letters a to f count only after a 0x or 0X prefix, and a sign is refused. The bare prefix and
// the empty text both pass, so a caller that needs a digit must check for that itself.
TEST(NvmCfgNumbers, DecimalOrHexadecimalTexts) {
  const struct {
    const char *text;
    bool valid;
  } rows[] = {{"123", true}, {"0x1F", true}, {"0X1f", true}, {"0x", true}, {"", true}, {"x1", false},
              {"1A", false}, {"0x1G", false}, {"10x5", false}, {"-1", false}};
  for (const auto &r : rows) EXPECT_EQ(IsValidHexaDecimalStr(r.text), r.valid) << r.text;
  // The longest accepted text has 127 characters; one more is refused although each is a digit.
  EXPECT_TRUE(IsValidHexaDecimalStr(std::string(127, '7').c_str()));
  EXPECT_FALSE(IsValidHexaDecimalStr(std::string(128, '7').c_str()));
}

}  // namespace

// The advanced-parameter catalogue: key lists per family and chip, the two-call length
// protocol, descriptors with their defaults and choices, current values, and setting a value
// down to the driver and the advParam file.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "test_root.h"
#include "zv_advparam_file.h"
#include "zv_chips.h"
#include "zv_lifecycle.h"
#include "zv_paramlist.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

// An unknown name fails the test but still returns 0 instead of reading through a null record, so
// the remaining checks can run.
U32 handleOf(const std::string &name) {
  ADAPTER_INFO *a = byService(name);
  EXPECT_NE(a, nullptr) << name;
  return a ? a->index : 0;
}

// The explicit length keeps embedded NULs, which separate the texts in these lists; building from
// the pointer alone would stop at the first one.
std::string bytes(const char *p, U32 n) { return std::string(p, n); }

// Texts one after another, each with its NUL, then the final empty text.
std::string texts(std::initializer_list<const char *> items) {
  // For {"5", "4096"} this gives 2 + 5 + 1 = 8 bytes: both texts with their NULs, then the single
  // NUL of the empty text that ends the list.
  std::string s;
  for (const char *i : items) s += std::string(i) + '\0';
  return s + '\0';
}

// The whole key list through the two calls; the status of the second.
ZV_STATUS keyList(U32 h, std::string *out) {
  // The first call has no buffer and only asks for the size. If it fails, its status is returned
  // and *out keeps its old contents, so check the status before using the list.
  U32 len = 0;
  ZV_STATUS st = ZVmapiGetOrbnNicParamList(h, nullptr, &len);
  if (st != 0) return st;
  // Filled with 'x' so that bytes the library reports but does not write show up in the
  // comparison.
  std::vector<char> buf(len, 'x');
  st = ZVmapiGetOrbnNicParamList(h, buf.data(), &len);
  *out = bytes(buf.data(), len);
  return st;
}

// st is the status of the last call made. desc and choices keep their embedded NULs and are
// compared with texts(), while cur is a plain text.
struct Info {
  ZV_STATUS st = 0;
  std::string cur, desc, choices;
};

// The description of one key through the two calls.
Info describe(U32 h, const char *key) {
  Info r;
  U32 curLen = 0, infoLen = 0, enumLen = 0;
  r.st = ZVmapiGetOrbnNicParamInfo(h, key, nullptr, &curLen, nullptr, &infoLen, nullptr, &enumLen);
  if (r.st != 0) return r;
  // The extra zero byte ends cur in any case, and gives choices a usable pointer when a parameter
  // has none and enumLen is 0.
  std::vector<char> cur(curLen + 1), info(infoLen + 1), choices(enumLen + 1);
  // The second call may raise the lengths it is given. Remembering the sizes first lets the copies
  // below stop at the room there was instead of reading past the buffers.
  U32 infoRoom = infoLen, enumRoom = enumLen;
  r.st = ZVmapiGetOrbnNicParamInfo(h, key, cur.data(), &curLen, info.data(), &infoLen, choices.data(), &enumLen);
  r.cur = cur.data();
  r.desc = bytes(info.data(), std::min(infoLen, infoRoom));
  r.choices = bytes(choices.data(), std::min(enumLen, enumRoom));
  return r;
}

// The file sits below the session's root in a directory named after the permanent MAC address, so
// functions with different addresses don't share values.
std::string advParamFile(const zvsim::Session &s, const ADAPTER_INFO *a) {
  return zvtest::readFile(s.root(std::string(ZV_PERSIST_LIB_DIR) + "/" + a->adapter.permanent_mac_addr + "/" +
                                 ZV_ADVPARAM_FILE));
}

// Each test gets its own simulated host and one initialisation. Initialisations are counted, so
// TearDown repeats the call until the count is 0; it also copes with a test that has already shut
// the library down. The host member is destroyed only after that.
class Params : public ::testing::Test {
 protected:
  zvsim::Session s;  // the built-in host
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
};

// Order counts, since the list is compared as one string.
const std::string kVrn2xKeys = texts({"FlowControl", "JumboPacket", "SpeedDuplex", "ReceiveBuffer", "TransmitBuffer",
                                      "WakeUpCapability", "ChecksumOffload", "TcpSegOffload", "NvmDcbxCFg"});

// Needs neither a host nor an initialised library: the key is worked out from three fields of a
// bare record.
TEST(ParamCatalogue, ChipKeysAndRows) {
  EXPECT_EQ(sizeof DeviceParamList / sizeof DeviceParamList[0], 48u);
  // The last of the 48 rows, index 47, ends the table with 0xFFFF and no list. Adding a chip moves
  // this index and the count above.
  EXPECT_EQ(DeviceParamList[47].AsicRev, 0xFFFFu);
  EXPECT_EQ(DeviceParamList[47].Paramlist, nullptr);
  ADAPTER_INFO *a = AllocateAdapter();
  struct Case {
    // For the first row the key is the revision without its low 12 bits, 0x5780C000 to 0x5780C;
    // for the plain 86531 row it is without the low 16, 0x168E0010 to 0x168E. With a native
    // interface set, the key is a fixed one and the chip number does not show in it.
    U32 nic, native, chipRev;
    ZV_STATUS st;
    U32 key;
  } cases[] = {
      {ZV_NIC_HR3, 0, 0x5780C000u, 0, 0x5780C},
      {ZV_NIC_7412, 0, 0x74190000u, 0, ZV_CHIP_7419},
      {ZV_NIC_86531, 0, 0x168E0010u, 0, 0x168E},
      {ZV_NIC_86531, ZV_NATIVE_B3, 0x16A10000u, 0, ZV_CHIP_KEY_NATIVE_B3},
      {ZV_NIC_867XX, ZV_NATIVE_B4, 0x80700000u, 0, ZV_CHIP_KEY_867XX},
      {ZV_NIC_UNSUPPORTED, 0, 0, 36, 0},
      {ZV_NIC_ISCSI, 0, 0, 36, 0},
  };
  for (const Case &c : cases) {
    a->adapter.nic_type = c.nic;
    a->native_interface = c.native;
    a->chip_rev_id = c.chipRev;
    // Starts at 0 so that the refused rows, which expect 0, also prove that no key was handed out
    // with the 36.
    U32 key = 0;
    EXPECT_EQ(zv_param_chip_key(a, &key), c.st) << c.nic;
    EXPECT_EQ(key, c.key) << c.nic;
  }
  FreeAdapter(a);
}

TEST_F(Params, KeyListsAndTheLengthProtocol) {
  std::string keys;
  ASSERT_EQ(keyList(handleOf("vmnic2"), &keys), 0u);
  EXPECT_EQ(keys, kVrn2xKeys);
  ASSERT_EQ(keyList(handleOf("vmnic30"), &keys), 0u);
  EXPECT_EQ(keys, texts({"RoCE", "RoCECurrMTU", "FECMode"}));
  // The native 864xx driver answers whether magic-packet wake-up is on: off here.
  ASSERT_EQ(keyList(handleOf("vmnic20"), &keys), 0u);
  EXPECT_EQ(keys, texts({"ReceiveBuffer", "TransmitBuffer", "FlowControl", "TcpSegOffload", "NvmDcbxCFg"}));
  ASSERT_EQ(keyList(handleOf("vmnic0"), &keys), 0u);
  // The length 32 is 12 bytes for FlowControl and 20 for InterruptModeration, each with its NUL.
  // It has to be given, or the string would end at the first NUL.
  EXPECT_EQ(keys.substr(0, 32), std::string("FlowControl\0InterruptModeration\0", 32)) << "the 7412 list";

  U32 len = 0;
  ASSERT_EQ(ZVmapiGetOrbnNicParamList(handleOf("vmnic2"), nullptr, &len), 0u);
  EXPECT_EQ(len, kVrn2xKeys.size());
  // One byte too few is the tightest case: the call must give 3, report the full length and leave
  // the buffer alone, with no partial list.
  std::vector<char> shortBuf(len - 1, 'x');
  U32 shortLen = len - 1;
  EXPECT_EQ(ZVmapiGetOrbnNicParamList(handleOf("vmnic2"), shortBuf.data(), &shortLen), 3u);
  EXPECT_EQ(shortLen, len);
  EXPECT_EQ(std::string(shortBuf.begin(), shortBuf.end()), std::string(len - 1, 'x')) << "nothing written";
  EXPECT_EQ(ZVmapiGetOrbnNicParamList(handleOf("vmnic2"), nullptr, nullptr), 5u);
  // The family is refused in the length query already, so a caller learns of it before allocating
  // anything. An unknown handle gives 4 instead.
  EXPECT_EQ(ZVmapiGetOrbnNicParamList(handleOf("vmnic18"), nullptr, &len), 36u);
  EXPECT_EQ(ZVmapiGetOrbnNicParamList(999, nullptr, &len), 4u);
}

TEST_F(Params, WakeUpCapabilityGoesWithoutMagicPacket) {
  // The supported mask lacks ethtool's magic-packet bit, 0x20, so the key drops out of the list
  // while the others keep their order.
  s.set("vmnic2", "wol", "supported=0x2 enabled=0");
  std::string keys;
  ASSERT_EQ(keyList(handleOf("vmnic2"), &keys), 0u);
  EXPECT_EQ(keys, texts({"FlowControl", "JumboPacket", "SpeedDuplex", "ReceiveBuffer", "TransmitBuffer",
                          "ChecksumOffload", "TcpSegOffload", "NvmDcbxCFg"}));
  // The setting without magic packet is still in force, so the key can only come back because the
  // query now fails: no answer counts as no reason to leave it out.
  s.fault("vmnic2 ethtool:GWOL errno=EIO always");
  ASSERT_EQ(keyList(handleOf("vmnic2"), &keys), 0u);
  EXPECT_EQ(keys, kVrn2xKeys) << "a failed query keeps the key";
}

TEST_F(Params, DescriptorsDefaultsAndChoices) {
  const U32 h = handleOf("vmnic2");
  Info i = describe(h, "SpeedDuplex");
  ASSERT_EQ(i.st, 0u);
  EXPECT_EQ(i.cur, "12");
  // A descriptor is a flat list of name and value in turn. Here the current value 12 and the
  // default 6 differ: the link is forced while autonegotiation would be the default.
  EXPECT_EQ(i.desc, texts({"ParamDesc", "Speed & Duplex", "Type", "enum", "Default", "6"}));
  EXPECT_EQ(i.choices, texts({"5", "1000BaseT/Full", "6", "AutoNeg", "12", "10000BaseT/Full"}));

  i = describe(h, "FlowControl");
  ASSERT_EQ(i.st, 0u);
  EXPECT_EQ(i.cur, "0");
  // The literal is split because "\0" followed directly by a digit would be read as one octal
  // escape. The length is 8 for the name with its NUL plus 2 for the value.
  EXPECT_NE(i.desc.find(std::string("Default\0" "0\0", 10)), std::string::npos) << "autonegotiation";
  EXPECT_EQ(i.choices.substr(0, 23), std::string("0\0Autoneg Tx/Rx Enable\0", 23));

  i = describe(h, "ReceiveBuffer");
  ASSERT_EQ(i.st, 0u);
  EXPECT_EQ(i.cur, "1019");
  // A number carries its range, step and base in the descriptor, which an enum does not. Its
  // choices have length 0, without even the closing empty text.
  EXPECT_EQ(i.desc, texts({"ParamDesc", "Receive Buffers", "Type", "int", "Default", "1019", "Min", "64", "Max",
                           "4078", "Step", "1", "Base", "10"}));
  EXPECT_EQ(i.choices, "") << "no choices for a number";

  i = describe(h, "NvmDcbxCFg");
  ASSERT_EQ(i.st, 0u);
  EXPECT_EQ(i.cur, "1") << "the DCB bit of the board's NVRAM";
  EXPECT_EQ(i.choices, texts({"0", "Disabled", "1", "Enabled"}));

  EXPECT_EQ(describe(h, "flowcontrol").st, 5u) << "keys match exactly";
  EXPECT_EQ(describe(h, "RoCE").st, 5u) << "not a key of this function";
  U32 len = 8;
  EXPECT_EQ(ZVmapiGetOrbnNicParamInfo(h, "", nullptr, &len, nullptr, nullptr, nullptr, nullptr), 5u);
  // The key is valid, but with no output asked for at all the call is refused.
  EXPECT_EQ(ZVmapiGetOrbnNicParamInfo(h, "FlowControl", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 5u);
}

TEST_F(Params, DefaultsFollowTheDriversChoices) {
  // Without autonegotiation: the forced choices only, and the default is the forced one.
  s.set("vmnic2", "link_modes", "supported=0x100F");
  // The mask 0x100F set above holds the 10 and 100 Mb/s modes and 10000 full in ethtool's
  // numbering, but not the autonegotiation bit 0x40. Choices and defaults are worked out from it
  // at the time of the call.
  const U32 h = handleOf("vmnic2");
  Info i = describe(h, "FlowControl");
  ASSERT_EQ(i.st, 0u);
  EXPECT_NE(i.desc.find(std::string("Default\0" "4\0", 10)), std::string::npos);
  EXPECT_EQ(i.choices.substr(0, 22), std::string("4\0Forced Tx/Rx Enable\0", 22));
  i = describe(h, "SpeedDuplex");
  EXPECT_NE(i.desc.find(std::string("Default\0" "12\0", 11)), std::string::npos) << "the largest listed";

  // Only the current value is asked for: the descriptor outputs stay as given.
  char cur[8];
  // 78 and "abc" are markers that show whether the call touched the descriptor outputs. With a
  // current-value buffer given and theirs incomplete, both must survive.
  U32 curLen = sizeof cur, enumLen = 78;
  char info[4] = "abc";
  EXPECT_EQ(ZVmapiGetOrbnNicParamInfo(h, "TcpSegOffload", cur, &curLen, info, nullptr, nullptr, &enumLen), 0u);
  EXPECT_STREQ(cur, "1");
  EXPECT_EQ(curLen, sizeof cur) << "a buffer large enough keeps its length";
  EXPECT_STREQ(info, "abc");
  EXPECT_EQ(enumLen, 78u);
  // A short current-value buffer: 3 and the needed length.
  curLen = 1;
  EXPECT_EQ(ZVmapiGetOrbnNicParamInfo(h, "ReceiveBuffer", cur, &curLen, nullptr, nullptr, nullptr, nullptr), 3u);
  // Four digits of "1019" and the closing NUL.
  EXPECT_EQ(curLen, 5u);
}

TEST_F(Params, OldestFamilyDescriptorsAtRoutineLevel) {
  // Harrow3 functions are never managed; the descriptor is checked on a record.
  ADAPTER_INFO *a = AllocateAdapter();
  // The name decides which simulated function the driver queries go to; without it the record
  // would have no driver to ask.
  zv_copy_text(a->service_name, sizeof a->service_name, "vmnic18");
  a->adapter.nic_type = ZV_NIC_HR3;
  // The search below stops only at the row with AsicRev 0 and has no check for the table's end, so
  // that row must stay in the table.
  const PARAM_LIST *row = DeviceParamList;
  while (row->AsicRev != 0x0) ++row;
  // Picked by position; the name check after it catches a reordered list before the wrong
  // descriptor is tested.
  const DEVICE_PARAM_INFO *tx = row->Paramlist[5];
  ASSERT_STREQ(tx->ParamIdStr, "TransmitBuffer");
  std::vector<char> info(200), choices(10);
  U32 infoLen = 200, enumLen = 10;
  ASSERT_EQ(GetNicParamInfo(a, tx, info.data(), &infoLen, choices.data(), &enumLen), 0u);
  std::string d(info.data(), infoLen);
  EXPECT_NE(d.find(std::string("Default\0" "511\0", 12)), std::string::npos) << "above its maximum, as stated";
  EXPECT_NE(d.find(std::string("Max\0" "4078\0", 9)), std::string::npos) << "the driver's maximum";
  // Speed choices: no 1000 Mb/s on Harrow3, both duplexes on 7412.
  s.set("vmnic18", "link_modes", "supported=0x3F");
  const DEVICE_PARAM_INFO *sd = row->Paramlist[3];
  for (U32 nic : {ZV_NIC_HR3, ZV_NIC_7412}) {
    a->adapter.nic_type = nic;
    // Must go back to 0 on each pass: the first call below asks for the size, and the second fills
    // a buffer of exactly that size.
    enumLen = 0;
    ASSERT_EQ(GetNicParamEnumInfoFromEthtool(a, sd, nullptr, &enumLen), 0u);
    std::vector<char> c(enumLen);
    ASSERT_EQ(GetNicParamEnumInfoFromEthtool(a, sd, c.data(), &enumLen), 0u);
    bool gig = std::string(c.data(), enumLen).find("1000BaseT/Half") != std::string::npos;
    EXPECT_EQ(gig, nic == ZV_NIC_7412) << nic;
  }
  FreeAdapter(a);
}

TEST_F(Params, RuntimeValuesOf867xx) {
  const U32 h = handleOf("vmnic30");
  Info i = describe(h, "RoCE");
  ASSERT_EQ(i.st, 0u);
  EXPECT_EQ(i.cur, "1");
  // Only the present state is listed, not both: Enabled here, and only Disabled on vmnic31 further
  // down.
  EXPECT_EQ(i.choices, texts({"1", "Enabled"}));
  i = describe(h, "RoCECurrMTU");
  // The value is a code for the size and not the size itself: 5 stands for 4096 bytes.
  EXPECT_EQ(i.cur, "5");
  EXPECT_EQ(i.choices, texts({"5", "4096"}));
  i = describe(h, "FECMode");
  EXPECT_EQ(i.cur, "2") << "Reed-Solomon";
  EXPECT_EQ(i.choices.substr(0, 11), std::string("0\0FEC_None\0", 11));
  i = describe(handleOf("vmnic31"), "RoCE");
  EXPECT_EQ(i.cur, "0") << "no RDMA on vmnic31";
  EXPECT_EQ(i.choices, texts({"0", "Disabled"}));

  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "FECMode", "1"), 0u);
  // The parameter's numbers are not the driver's: value 1 goes out as mode 0x2, and reading it
  // back must turn it into 1 again.
  EXPECT_EQ(s.journal().since(m).where("op=cb16:33").values("mode"), std::vector<std::string>{"0x2"});
  EXPECT_EQ(describe(h, "FECMode").cur, "1");
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "FECMode", "5"), 16u);
  // Refused although 1 is already the current value, so the missing writer is noticed before any
  // comparison with the present state.
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "RoCE", "1"), 0xFFFFFFFFu) << "no writer";
  // Checked after the refused 5, so the file must still hold the last accepted value.
  EXPECT_NE(advParamFile(s, byService("vmnic30")).find("FECMode=1\n"), std::string::npos);
}

TEST_F(Params, SettingReachesTheDriverAndTheFile) {
  const U32 h = handleOf("vmnic2");
  ADAPTER_INFO *a = byService("vmnic2");
  auto m = s.journal().mark();
  // A null value counts as success but must reach neither the driver nor the file.
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "FlowControl", nullptr), 0u);
  EXPECT_TRUE(s.journal().since(m).where("op=ethtool:SPAUSEPARAM").empty());
  EXPECT_EQ(advParamFile(s, a), "") << "a null value changes nothing";

  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "FlowControl", "3"), 0u);
  // Counted from the mark before the null call, so the single request also confirms that the null
  // call sent none. Value 3 goes out as autonegotiation on with both directions off.
  zvsim::Journal set = s.journal().since(m).where("op=ethtool:SPAUSEPARAM");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].get("autoneg"), "1");
  EXPECT_EQ(set[0].get("rx"), "0");
  EXPECT_EQ(set[0].get("tx"), "0");
  EXPECT_NE(advParamFile(s, a).find("FlowControl=3\n"), std::string::npos);

  // The value lives in the board's NVRAM, so a real change gives 201 and not 0. Repeating it finds
  // 0 already stored and returns 0; 2 is not among the choices and gives 16, leaving the stored
  // value as it was.
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "NvmDcbxCFg", "0"), 201u) << "stored for the next boot";
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "NvmDcbxCFg", "0"), 0u) << "unchanged";
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "NvmDcbxCFg", "2"), 16u);
  EXPECT_EQ(describe(h, "NvmDcbxCFg").cur, "0");
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "", "1"), 5u);
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(handleOf("vmnic18"), "FlowControl", "1"), 36u);
  // From here on the handle is out of date, but the library state is checked first, giving 39.
  // TearDown then finds the count at 0 and does nothing.
  ZVmapiUninitialize();
  EXPECT_EQ(ZVmapiSetOrbnNicParam2(h, "FlowControl", "3"), 39u);
}

}  // namespace

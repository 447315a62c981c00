// The firmware, NVRAM, PHY-firmware and NIC-memory fronts and the boot configuration fronts
// on the built-in simulated host: their checks in order, the access key, the transfers the
// drivers see, the on-demand diagnostic lock, and the family operation chosen per nic_type
// and per-option kind.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "front_fixture.h"
#include "zv_fronts.h"
#include "zv_lifecycle.h"
#include "zv_nvram_fronts.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_keys.h"
#include "zvmapi_status.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;
using zvmtest::HoldProgram;
using zvmtest::lowerKey;

// The fronts compare this key without regard to letter case, as the read through lowerKey() shows;
// rows that pass another key test the key check itself.
const char *const kKey = ZVMAPI_NVRAM_ACCESS_KEY;

// Hides the base locksTaken() so that a count of lock tries also proves the release: the count
// alone would pass even if a front kept the lock. The name serves only that release check. The
// count takes in whatever was journaled since the mark, on other functions too.
class NvramFronts : public zvmtest::FrontTest {
 protected:
  // How often the diagnostic lock was tried since `m`; the lock is free again afterwards.
  size_t locksTaken(uint64_t m, const char *name) {
    // A record holds -1 in hMutex while it has no lock. Don't call this helper between
    // ZVmapiInitDiag and ZVmapiUnInitDiag on the same function, since the lock is then rightly
    // held and the check would fail.
    EXPECT_EQ(byService(name)->hMutex, -1) << name << ": the front gave the lock back";
    return FrontTest::locksTaken(m);
  }
};

// Reading needs diagnostic mode, so the first call gets 79 although its other arguments are good.
// The table then settles the order of the remaining checks, and the last read compares real data.
TEST_F(NvramFronts, ReadFirmwareChecksInOrderThenReadsTheNvm) {
  const U32 vmnic30 = h("vmnic30");
  U32 buf[256];
  EXPECT_EQ(ZVmapiReadFirmware(vmnic30, 0, buf, 256, kKey), 79u) << "diagnostic mode comes first";
  ASSERT_EQ(ZVmapiInitDiag(vmnic30), 0u);

  std::vector<uint8_t> pattern(1024);
  // The bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, 256 bytes pass before the run
  // repeats, so swapped bytes or a read shifted by a few words cannot match by chance.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = (uint8_t)(i * 7 + 3);
  zvsim::HostPtr host = zvsim::currentHost();
  // Written straight into the simulated board, past the library, so the later read is compared
  // with data that no front has handled.
  ASSERT_EQ(host->board(*host->functionByNic("vmnic30")).nvmWrite(0x100, pattern.data(), 1024), 0);

  // The three key rows use offset 2, which alone would give 97, so their 93 proves that the key is
  // checked before the alignment. 0x40000000 words are 0x100000000 bytes, which wraps to 0 in 32
  // bits, so the count must be refused before it is multiplied. A null buffer is an error only
  // when there are words to read.
  struct Case {
    const char *what;
    U32 offset;
    U32 *buf;
    U32 words;
    const char *key;
    ZV_STATUS want;
  } cases[] = {
      {"null buffer", 0, nullptr, 4, kKey, 5},
      {"a byte count past 32 bits", 0, buf, 0x40000000, kKey, 5},
      {"wrong key", 2, buf, 4, "{00000000-0000-0000-0000-000000000000}", 93},
      {"EEPROM key", 2, buf, 4, ZVMAPI_EEPROM_KEY, 93},
      {"no key", 2, buf, 4, nullptr, 93},
      {"offset 2", 2, buf, 4, kKey, 97},
      {"nothing to read", 0x100, nullptr, 0, kKey, 0},
  };
  for (const Case &c : cases) {
    auto m = s.journal().mark();
    EXPECT_EQ(ZVmapiReadFirmware(vmnic30, c.offset, c.buf, c.words, c.key), c.want) << c.what;
    // The mark is taken anew for each row, so an NVM request is pinned to the row that caused it.
    // The zero-length read succeeds without one as well.
    EXPECT_TRUE(s.journal().since(m).where("op=cb23:*").empty()) << c.what << ": no NVM request";
  }
  // Cleared so that the comparison can only succeed on bytes this read delivered. 256 words are
  // the 1024 bytes written above.
  memset(buf, 0, sizeof buf);
  ASSERT_EQ(ZVmapiReadFirmware(vmnic30, 0x100, buf, 256, lowerKey().c_str()), 0u) << "the key in other letter case";
  EXPECT_EQ(memcmp(buf, pattern.data(), 1024), 0);
  EXPECT_EQ(ZVmapiUnInitDiag(vmnic30), 0u);
}

// One front, two roads: vmnic2 ends in an ethtool EEPROM write, vmnic30 in management-firmware
// requests that need an upgrade session opened first. Both functions must be in diagnostic mode
// throughout.
TEST_F(NvramFronts, WriteFirmwareGoesToThePutFileOrTheEepromWrite) {
  const U32 vmnic30 = h("vmnic30"), vmnic2 = h("vmnic2");
  ASSERT_EQ(ZVmapiInitDiag(vmnic30), 0u);
  ASSERT_EQ(ZVmapiInitDiag(vmnic2), 0u);
  U32 words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto m = s.journal().mark();
  // A bad key gives 91 here, where the read front gives 93; a caller can tell the two apart by the
  // status alone. Offset 6 is not a multiple of 4 and gives 97.
  EXPECT_EQ(ZVmapiWriteFirmware(vmnic2, 0, words, 8, "wrong"), 91u);
  EXPECT_EQ(ZVmapiWriteFirmware(vmnic2, 6, words, 8, kKey), 97u);
  EXPECT_TRUE(s.journal().since(m).where("op=ethtool:SEEPROM").empty());
  ASSERT_EQ(ZVmapiWriteFirmware(vmnic2, 0x40, words, 8, kKey), 0u);
  zvsim::Journal w = s.journal().since(m).where("if=vmnic2", "op=ethtool:SEEPROM");
  // The eight words go out as a single request whose length is in bytes: 8 * 4 = 32.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].get("magic"), "0x669955aa");
  EXPECT_EQ(w[0].get("len"), "32");

  // The start of a management-firmware bundle: its head and half an image header.
  U32 bundle[8] = {0xBDBDBDBDu, 1, 1, 0, 0x669955AAu, 3, 2, 0};
  m = s.journal().mark();
  // The mark lies before this refused call, so the count of two requests below covers the refusal,
  // the opening of the session and the accepted write together.
  EXPECT_EQ(ZVmapiWriteFirmware(vmnic30, 0x40, bundle, 8, kKey), 257u) << "no put-file session open";
  ASSERT_EQ(secure_nvm_upgrade_begin("vmnic30", ZV_NVM_UPG_MFW), 0u);
  ASSERT_EQ(ZVmapiWriteFirmware(vmnic30, 0x40, bundle, 8, kKey), 0u) << "taken, more due";
  EXPECT_EQ(s.journal().since(m).where("if=vmnic30", "op=cb23:0x20000").size(), 2u) << s.journal().since(m).text();
  // These variants answer 200 although the key, the offset and diagnostic mode are all in order.
  EXPECT_EQ(ZVmapiReadFirmware2(vmnic30, 0, words, 1, kKey, 0), 200u);
  EXPECT_EQ(ZVmapiWriteFirmware2(vmnic30, 0, words, 1, kKey, 0), 200u);
  ZVmapiUnInitDiag(vmnic30);
  ZVmapiUnInitDiag(vmnic2);
}

TEST_F(NvramFronts, PhyFirmwareByFamily) {
  const U8 image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const char *n : {"vmnic0", "vmnic2", "vmnic30"}) ASSERT_EQ(ZVmapiInitDiag(h(n)), 0u) << n;
  // The image and key are good, so 36 can only come from the family of vmnic0. The two calls after
  // it go to vmnic2, which does take PHY firmware, to reach the argument and key checks.
  EXPECT_EQ(ZVmapiWritePhyFirmware(h("vmnic0"), image, 8, kKey), 36u);
  EXPECT_EQ(ZVmapiWritePhyFirmware(h("vmnic2"), nullptr, 8, kKey), 5u);
  EXPECT_EQ(ZVmapiWritePhyFirmware(h("vmnic2"), image, 8, ZVMAPI_EEPROM_KEY), 91u);
  // The 86531 family's download: eight bytes are no PHY file, refused before the driver hears.
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiWritePhyFirmware(h("vmnic2"), image, 8, kKey), 229u);
  EXPECT_TRUE(s.journal().since(m).where("if=vmnic2", "op=ethtool:SEEPROM").empty()) << s.journal().since(m).text();
  m = s.journal().mark();
  // The same eight bytes that vmnic2 refuses are accepted here and sent in one request, so the
  // check of the file's form belongs to the 86531 family and not to the front.
  EXPECT_EQ(ZVmapiWritePhyFirmware(h("vmnic30"), image, 8, kKey), 0u);
  EXPECT_EQ(s.journal().since(m).where("if=vmnic30", "op=cb23:0x2a0000").size(), 1u) << s.journal().since(m).text();
  for (const char *n : {"vmnic0", "vmnic2", "vmnic30"}) ZVmapiUnInitDiag(h(n));
}

// The type argument picks the kind of memory: 0 indirect register, 2 PHY register, 3 MAC register,
// 4 memory, 5 configuration space. Which kinds are allowed depends on the family and on the
// direction, so reads and writes have separate tables.
TEST_F(NvramFronts, NicMemoryKindsByFamily) {
  const U32 vmnic0 = h("vmnic0"), vmnic2 = h("vmnic2"), vmnic30 = h("vmnic30");
  for (U32 x : {vmnic0, vmnic2, vmnic30}) ASSERT_EQ(ZVmapiInitDiag(x), 0u);
  U32 v = 0;
  struct Case {
    const char *what;
    U32 handle, type, offset;
    const char *key;
    ZV_STATUS want;
    U32 value;  // checked when want is 0
  } reads[] = {
      {"EEPROM key", vmnic2, 3, 0xA408, ZVMAPI_EEPROM_KEY, 100, 0},
      {"MAC register, 864xx", vmnic2, 3, 0xA408, kKey, 0, 0x168E},
      {"MAC register, 867xx", vmnic30, 3, 0xE0642C, kKey, 0, 0x3},
      {"unaligned", vmnic2, 3, 0xA402, kKey, 97, 0},
      {"indirect register on a 7412", vmnic0, 0, 0, kKey, 5, 0},
      {"memory on an 867xx", vmnic30, 4, 0, kKey, 5, 0},
      {"no such kind", vmnic2, 6, 0, kKey, 5, 0},
      {"configuration space past its end", vmnic2, 5, 0x100, kKey, 5, 0},
      {"last configuration word", vmnic2, 5, 0xFC, kKey, 0, 0xFFFFFFFF},
      {"indirect register, Hr3 road on an 867xx", vmnic30, 0, 0, kKey, 101, 0},
  };
  for (const Case &c : reads) {
    // 0xFFFFFFFF does double duty: it is the value v starts with and the mark for a row whose
    // value is not compared. The last configuration word, at 0xFC, uses it: 0xFC + 4 = 0x100 is
    // the end of the space, so only the status matters there.
    v = 0xFFFFFFFF;
    EXPECT_EQ(ZVmapiReadNicMem(c.handle, c.type, c.offset, &v, c.key), c.want) << c.what;
    if (c.want == 0 && c.value != 0xFFFFFFFF) {
      EXPECT_EQ(v, c.value) << c.what;
    }
  }
  EXPECT_EQ(ZVmapiReadNicMem(vmnic2, 3, 0, nullptr, kKey), 5u);
  auto m = s.journal().mark();
  // Offset 2 would give 97 for a MAC register; for this kind it is accepted as it stands and leads
  // to one MII read.
  EXPECT_EQ(ZVmapiReadNicMem(vmnic0, 2, 2, &v, kKey), 0u) << "a PHY register has no alignment";
  EXPECT_EQ(s.journal().since(m).where("if=vmnic0", "op=mii:read").size(), 1u);

  // Writing is narrower than reading: configuration space on vmnic2 and MAC registers on vmnic30
  // can be read above but are refused with 5 here. A wrong key gives 102, against 100 for a read.
  Case writes[] = {
      {"wrong key", vmnic2, 3, 0xA410, "nope", 102, 0},
      {"MAC register", vmnic2, 3, 0xA410, kKey, 0, 0},
      {"a register the chip refuses", vmnic2, 3, 0x100, kKey, 103, 0},
      {"indirect register on a 864xx", vmnic2, 0, 0x100, kKey, 5, 0},
      {"configuration space", vmnic2, 5, 0x10, kKey, 5, 0},
      {"MAC register on an 867xx", vmnic30, 3, 0x100, kKey, 5, 0},
      {"unaligned", vmnic2, 3, 0x101, kKey, 97, 0},
  };
  for (const Case &c : writes) {
    m = s.journal().mark();
    EXPECT_EQ(ZVmapiWriteNicMem(c.handle, c.type, c.offset, 0x5A, c.key), c.want) << c.what;
    // The driver hears of a write in two cases, success and 103. With 103 the request went out and
    // the chip refused it; the other statuses must stop the call before any request.
    EXPECT_EQ(s.journal().since(m).where("op=priv:4").size(), c.want == 0 || c.want == 103 ? 1u : 0u) << c.what;
  }
  for (U32 x : {vmnic0, vmnic2, vmnic30}) ZVmapiUnInitDiag(x);
}

// Unlike the boot configuration fronts further down, these refuse a wrong family (36), a null
// record (5) or an unknown handle (4) without touching the diagnostic lock.
TEST_F(NvramFronts, InventoryFrontsCheckTheFamilyBeforeTheLock) {
  ZV_FW_INFO_7412 f7412{};
  ZV_FW_INFO_86531 f86531{};
  ZV_FW_INFO hr3{};
  hr3.version = 11;
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiGet7412FwInfo(h("vmnic2"), &f7412), 36u);
  EXPECT_EQ(ZVmapiGet86531FwInfo(h("vmnic0"), &f86531), 36u);
  EXPECT_EQ(ZVmapiGet7412FwInfo(h("vmnic0"), nullptr), 5u);
  EXPECT_EQ(ZVmapiGetFirmwareInfo(h("vmnic2"), &hr3), 36u) << "no Hr3 function is managed";
  EXPECT_EQ(ZVmapiWriteFirmwareInfo(h("vmnic2"), &hr3, 1), 36u);
  EXPECT_EQ(ZVmapiGet7412FwInfo(h("vmnic30") + 1000, &f7412), 4u);
  EXPECT_EQ(locksTaken(m, "vmnic2"), 0u);

  m = s.journal().mark();
  // f7412 still has version 0. That is judged only by the family operation, so the lock is taken
  // once before 54 comes back.
  EXPECT_EQ(ZVmapiGet7412FwInfo(h("vmnic0"), &f7412), 54u) << "the family's own answer: no version 0";
  EXPECT_EQ(locksTaken(m, "vmnic0"), 1u);
  // The 864xx family reads the board's NVRAM itself.
  f86531.version = 11;
  m = s.journal().mark();
  EXPECT_EQ(ZVmapiGet86531FwInfo(h("vmnic2"), &f86531), 0u);
  EXPECT_EQ(locksTaken(m, "vmnic2"), 1u);
  EXPECT_STREQ(reinterpret_cast<char *>(f86531.l2t_ver), "L2T 2.1.5 opt");

  HoldProgram other("vmnic2");
  // The holder must have reported its status before the front is called, or the two would race for
  // the lock. The record is the one that just succeeded, so 63 is due to the holder alone.
  ASSERT_EQ(other.line(), "status=0");
  EXPECT_EQ(ZVmapiGet86531FwInfo(h("vmnic2"), &f86531), 63u);
  EXPECT_EQ(other.release(), 0);
}

// ---- boot configuration

struct BootCase {
  // Used in failure messages only; what runs is the call member, with the handle of nic as its
  // argument.
  const char *front;
  std::function<ZV_STATUS(U32)> call;
  const char *nic;
  const char *op;  // the family operation, or null for 36
  ZV_STATUS real;  // not 0: the family operation is built and gives this (nothing recorded)
  // 867xx: the request that shows the real operation's road (NVM image or driver options);
  // `real` is then its answer, 0 included.
  const char *road = nullptr;
};

// Shared by the table's lambdas, which capture nothing. The loop resets g_len before each row
// because a refusal can change it. g_wba is not reset, so whatever a Get row leaves in it is what
// later Set rows pass on.
U8 g_block[64];
U32 g_len = sizeof g_block;
ZV_WBA_PARAMS g_wba = {};

// Built once, on first use. Rows run in the order listed; a new row needs a nic of the right
// family and either a null op, a non-zero answer or a road.
const std::vector<BootCase> &bootCases() {
  static const std::vector<BootCase> c = {
      {"GetIscsiCfg", [](U32 x) { return ZVmapiGetIscsiCfg(x, g_block, &g_len); }, "vmnic0", "Get7412IscsiCfg", 3},
      {"GetIscsiCfg", [](U32 x) { return ZVmapiGetIscsiCfg(x, g_block, &g_len); }, "vmnic2", "Get86531IscsiCfg", 3},  // a 1024-byte block
      {"GetIscsiCfg", [](U32 x) { return ZVmapiGetIscsiCfg(x, g_block, &g_len); }, "vmnic36", "Get867XXIscsiCfg", 3, "cb23:0x50000"},
      {"SetIscsiCfg", [](U32 x) { return ZVmapiSetIscsiCfg(x, g_block, 64); }, "vmnic30", "Set867XXIscsiCfg", 5, "cb23:0x50000"},
      {"SetIscsiCfg", [](U32 x) { return ZVmapiSetIscsiCfg(x, g_block, 64); }, "vmnic20", "Set86531IscsiCfg", 5},  // not the block's length
      {"GetFcoeCfg", [](U32 x) { return ZVmapiGetFcoeCfg(x, g_block, &g_len); }, "vmnic0", nullptr, 0},
      {"GetFcoeCfg", [](U32 x) { return ZVmapiGetFcoeCfg(x, g_block, &g_len); }, "vmnic2", "Get86531FcoeCfg", 3},
      {"SetFcoeCfg", [](U32 x) { return ZVmapiSetFcoeCfg(x, g_block, 64); }, "vmnic36", "Set867XXFcoeCfg", 5, "cb23:0x50000"},
      {"SetFcoeCfg", [](U32 x) { return ZVmapiSetFcoeCfg(x, g_block, 64); }, "vmnic0", nullptr, 0},
      {"GetWBAParams", [](U32 x) { return ZVmapiGetWBAParams(x, &g_wba); }, "vmnic0", "Get7412WbaCfg", 54},
      {"GetWBAParams", [](U32 x) { return ZVmapiGetWBAParams(x, &g_wba); }, "vmnic2", "Get86531WbaCfg", 54},  // record version 0
      {"GetWBAParams", [](U32 x) { return ZVmapiGetWBAParams(x, &g_wba); }, "vmnic30", "Get867XXWbaCfg", 0, "cb23:0x50000"},
      {"GetWBAParams", [](U32 x) { return ZVmapiGetWBAParams(x, &g_wba); }, "vmnic38", "Get867XXWbaCfg", 0, "cb23:0x50000"},
      {"GetWBAParams", [](U32 x) { return ZVmapiGetWBAParams(x, &g_wba); }, "vmnic36", "Get867XXKitePWbaCfg", 0, "cb16:36"},
      {"SetWBAParams", [](U32 x) { return ZVmapiSetWBAParams(x, &g_wba); }, "vmnic0", "Set7412WbaCfg", 54},
      {"SetWBAParams", [](U32 x) { return ZVmapiSetWBAParams(x, &g_wba); }, "vmnic22", "Set86531WbaCfg", 54},
      {"SetWBAParams", [](U32 x) { return ZVmapiSetWBAParams(x, &g_wba); }, "vmnic30", "Set867XXWbaCfg", 0, "cb23:0x10000"},
      {"SetWBAParams", [](U32 x) { return ZVmapiSetWBAParams(x, &g_wba); }, "vmnic36", "SetKitePWbaCfg", 0, "cb16:37"},
  };
  return c;
}

TEST_F(NvramFronts, BootFrontsTakeTheLockThenPickTheFamilyOperation) {
  for (const BootCase &c : bootCases()) {
    auto m = s.journal().mark();
    ADAPTER_INFO *a = byService(c.nic);
    g_len = sizeof g_block;  // a refusal may have left the length the family wants
    // With a road, the recorded status is compared as it is, 0 included, and the request named by
    // the road must appear for this very nic. Without one, 0 has another meaning, worked out
    // below.
    if (c.road) {
      EXPECT_EQ(c.call(a->index), c.real) << c.front << " " << c.nic;
      EXPECT_EQ(locksTaken(m, c.nic), 1u) << c.front << " " << c.nic;
      EXPECT_FALSE(s.journal().since(m).where(std::string("if=") + c.nic, std::string("op=") + c.road).empty())
          << c.front << " " << c.nic;
      continue;
    }
    // A recorded answer wins: 3 stays 3 and 54 stays 54. With real at 0, a null op such as
    // GetFcoeCfg on vmnic0 gives 36.
    ZV_STATUS want = c.real ? c.real : c.op ? 200 : 36;
    EXPECT_EQ(c.call(a->index), want) << c.front << " " << c.nic;
    EXPECT_EQ(locksTaken(m, c.nic), 1u) << c.front << " " << c.nic << ": also before a family refusal";
  }
  // A held lock is kept, and the family's status passes through.
  const U32 vmnic30 = h("vmnic30");
  ASSERT_EQ(ZVmapiInitDiag(vmnic30), 0u);
  auto m = s.journal().mark();
  // g_len is 64 again here: the loop reset it for its last row, and the WBA rows at the end never
  // pass it on.
  EXPECT_EQ(ZVmapiGetIscsiCfg(vmnic30, g_block, &g_len), 3u) << "the 64-byte buffer is short";
  EXPECT_TRUE(s.journal().since(m).where("op=sem:wait").empty());
  // A front gives back only a lock it took itself. The one from ZVmapiInitDiag must outlive the
  // call and stays until ZVmapiUnInitDiag.
  EXPECT_NE(byService("vmnic30")->hMutex, -1);
  ZVmapiUnInitDiag(vmnic30);
}

TEST_F(NvramFronts, FcoeBootAgentProtocolNeedsAConvergedFamilyBeforeTheLock) {
  ZV_WBA_PARAMS p{};
  p.version = 3;
  p.boot_prot = 5;
  auto m = s.journal().mark();
  // The same record is refused for vmnic0 and accepted for vmnic2, so 200 depends on the family
  // and not on the contents; no lock is tried for it.
  EXPECT_EQ(ZVmapiSetWBAParams(h("vmnic0"), &p), 200u);
  EXPECT_EQ(locksTaken(m, "vmnic0"), 0u);
  EXPECT_EQ(ZVmapiSetWBAParams(h("vmnic2"), &p), 0u);
  // A fresh record, so the 5 read back must come from the board. The version has to be filled in
  // first, since version 0 is refused with 54.
  ZV_WBA_PARAMS g{};
  g.version = 3;
  ASSERT_EQ(ZVmapiGetWBAParams(h("vmnic2"), &g), 0u);
  EXPECT_EQ(g.boot_prot, 5u) << "stored on the 864xx board";
}

// Uses a bare session and no fixture, so the library is never initialised. Null arguments must
// still give 5; complete arguments give 39, before the handle 1 is looked up.
TEST(NvramFrontsStopped, NullArgumentsComeBeforeTheLibraryState) {
  zvsim::Session s;
  U8 b[4];
  U32 len = 4;
  ZV_WBA_PARAMS p{};
  EXPECT_EQ(ZVmapiGetIscsiCfg(1, b, nullptr), 5u);
  EXPECT_EQ(ZVmapiSetIscsiCfg(1, nullptr, 4), 5u);
  EXPECT_EQ(ZVmapiGetFcoeCfg(1, b, nullptr), 5u);
  EXPECT_EQ(ZVmapiSetFcoeCfg(1, nullptr, 4), 5u);
  EXPECT_EQ(ZVmapiGetWBAParams(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiSetWBAParams(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiGetIscsiCfg(1, b, &len), 39u);
  EXPECT_EQ(ZVmapiSetWBAParams(1, &p), 39u);
  U32 w = 0;
  // Without an initialised library the answer is 39 and not the 79 for missing diagnostic mode, so
  // the library state is checked first.
  EXPECT_EQ(ZVmapiReadFirmware(1, 0, &w, 1, kKey), 39u);
  EXPECT_EQ(ZVmapiReadNicMem(1, 3, 0, &w, kKey), 39u);
}

}  // namespace

// The 867xx family layer's lowest parts on the simulated board: register and public-area
// reads, the function index, flash size and Wake-on-LAN probes, the NVM directory in each
// sequence and CRC case, the put-file store, and port identification.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "board867xx.h"
#include "host867xx.h"
#include "fixgen_verify.h"
#include "test_root.h"
#include "zv_family.h"
#include "zv_native.h"
#include "zvmapi_adapter.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// Builds the simulated host from one recipe for the Kite adapter and one for the Wren. The default
// Wren recipe lets a test vary the Kite side alone.
zvsim::HostSpec hostWith(const std::string &kite, const std::string &wren = "wren-4p-4x25") {
  return zvmtest::host867xx(kite, wren);
}

using zvmtest::Record;

// The session is a member, so the simulated host exists before SetUp opens the library handle and
// outlives the close in TearDown. A test that needs other recipes can't use this fixture, which
// fixes kite-2p-npar; it builds its own session and opens the handle itself.
class Chip867 : public ::testing::Test {
 protected:
  zvsim::Session s{hostWith("kite-2p-npar")};
  void SetUp() override { ASSERT_EQ(zv_native_init_handle(), 0u); }
  void TearDown() override { zv_native_close_handle(); }
  // Gives the journal entries made after mark m, so a check counts just the accesses of the call
  // under test and not those of the setup before it.
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
};

TEST_F(Chip867, NvmCrcFormAndTheFunctionIndex) {
  U32 c = 1;
  compute_crc_from_buf("abcd", 4, &c);
  EXPECT_EQ(c, 0xDA92EFB2u);
  compute_crc_from_buf("", 0, &c);
  EXPECT_EQ(c, 0u);
  Record k("vmnic30"), w("vmnic32");
  EXPECT_EQ(k.a->flags & 0x70, 16u);
  EXPECT_EQ(w.a->flags & 0x70, 32u);
  // The same function number maps differently on the two chips. The Kite keeps 3 as 3. The Wren
  // values fit half the number plus 8 for an odd one: 3 gives 1 + 8 = 9, and 4 gives 2 + 0 = 2.
  EXPECT_EQ(SHMEM_FUNC(k.a, nullptr, 3), 3);
  EXPECT_EQ(SHMEM_FUNC(w.a, nullptr, 3), 9);
  EXPECT_EQ(SHMEM_FUNC(w.a, nullptr, 4), 2);
}

TEST_F(Chip867, FlashSizeWakeOnLanAndThePublicPointer) {
  Record k("vmnic30"), w("vmnic32"), l("vmnic0");
  // The size doubles with each step of the code, starting from 128 KiB: 131072 << 3 is 1 MiB and
  // 131072 << 7 is 16 MiB.
  struct Case {
    U32 code, bytes;
  } sizes[] = {{0, 131072}, {3, 1u << 20}, {7, 16u << 20}};
  zvmtest::Board867 kb("K25");
  for (const Case &c : sizes) {
    kb.setReg(0xE0642C, c.code);
    U32 n = 0;
    EXPECT_EQ(get_flash_size_b4(k.a, &n), 0u);
    EXPECT_EQ(n, c.bytes) << c.code;
  }
  // Cleared first, so that the exact comparison below shows the probe sets 0x2000 and no other
  // bit.
  k.a->supported_flag = 0;
  EXPECT_EQ(get_867xx_wol_capability(k.a), 0u);
  EXPECT_EQ(k.a->supported_flag, 0x2000u) << "no auxiliary power";
  EXPECT_EQ(get_867xx_wol_capability(w.a), 0u);
  EXPECT_EQ(w.a->supported_flag & 0x2000u, 0u) << "auxiliary power";
  // On vmnic0 the probe answers 36. The preset 0x5 shows that a refused call leaves the flags as
  // they were.
  l.a->supported_flag = 0x5;
  EXPECT_EQ(get_867xx_wol_capability(l.a), 36u);
  EXPECT_EQ(l.a->supported_flag, 0x5u);
  // The probe doesn't hand on the fault's own value: a register read failing with 2 comes out as
  // status 98.
  s.fault("vmnic30 cb16:3@off=0x9760 rv=2");
  EXPECT_EQ(get_867xx_wol_capability(k.a), 98u);
  // A public area not (yet) published.
  U32 v = 7;
  // This read runs before register 0x8C20 is zeroed and must succeed, which ties the 98 of the
  // same read further down to that register alone.
  EXPECT_EQ(read_mcp_public(k.a, 0, 4, &v), 0u);
  EXPECT_EQ(v & 0x1F, 0x11u) << "port 0: up at 25G";
  kb.setReg(0x8C20, 0);
  EXPECT_EQ(read_mcp_public(k.a, 0, 4, &v), 98u);
  U32 status = 0;
  EXPECT_EQ(b4_ext_phy_upgrade_status(k.a, &status), 1u);
}

// Zeroing the record first means the nonzero fields checked later can only come from the board.
// The count of over 3700 register reads is what shows the copy is made word by word.
TEST_F(Chip867, ThePublicAreaIsReadWordByWordIntoTheHostRecord) {
  Record k("vmnic30");
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  memset(pub.get(), 0, sizeof *pub);
  auto m = s.journal().mark();
  ASSERT_EQ(read_mcp_public_data(k.a, pub.get()), 0u);
  EXPECT_GT(since(m).where("op=cb16:3").size(), 3700u);
  EXPECT_EQ(pub->num_sections, 6u);
  EXPECT_EQ(pub->global.max_ports, 2u);
  EXPECT_EQ(pub->global.mfw_ver, 0x08320C00u);
  EXPECT_EQ(pub->port[0].link_status & 0x10000001u, 0x10000001u);
  EXPECT_EQ(pub->func[1].mac_lower, 0x113B0001u);
  // The fault strikes the hundredth read, well inside the copy, so this covers an error in the
  // middle and not just at the start. Here a fault value of 2 is reported as 17, unlike the 98 of
  // the Wake-on-LAN probe.
  s.fault("vmnic30 cb16:3 rv=2 nth=100");
  EXPECT_EQ(read_mcp_public_data(k.a, pub.get()), 17u) << "the first failing read's status";
}

TEST(Chip867Short, APortElementOf3000BytesFillsThatMuchOfEachEntry) {
  zvsim::Session s(hostWith("kite-pub-short"));
  ASSERT_EQ(zv_native_init_handle(), 0u);
  Record k("vmnic30");
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  // The fill is 0xAB and not zero, because zero is also what the board delivers for a port that is
  // down; only this way can copied bytes be told from untouched ones.
  memset(pub.get(), 0xAB, sizeof *pub);
  ASSERT_EQ(read_mcp_public_data(k.a, pub.get()), 0u);
  const U8 *p1 = reinterpret_cast<const U8 *>(&pub->port[1]);
  EXPECT_EQ(pub->port[1].link_status, 0u) << "port 1 is down";
  // Byte 2996 starts the last whole word of the 3000-byte element (2996 to 2999), and byte 3000 is
  // the first one beyond it. Together they pin the end of the copy exactly.
  EXPECT_EQ(p1[2999 - 3], 0u);
  EXPECT_EQ(p1[3000], 0xAB) << "past the element: left as it was";
  zv_native_close_handle();
}

TEST(Chip867Dirs, TheCopyInForceOfEachSequenceAndCrcCase) {
  // The copy column counts only where status is 0. The pldm column checks the choice a second way,
  // through the contents of the directory that was loaded.
  struct Case {
    const char *recipe;
    U32 status, copy;
    bool pldm;  // the other copy of each case lacks the PLDM image
  } cases[] = {{"kite-dir-5-6", 0, 1, true},   {"kite-dir-6-badcrc", 0, 0, false}, {"kite-dir-erased1", 0, 1, true},
               {"kite-dir-signed", 0, 0, true}, {"kite-dir-100", 0, 0, true},      {"kite-dir-none", 1, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.recipe);
    zvsim::Session s(hostWith(c.recipe));
    ASSERT_EQ(zv_native_init_handle(), 0u);
    // 9 is no copy number in the table, so a call that succeeds without setting the result can't
    // pass.
    U32 copy = 9;
    EXPECT_EQ(get_active_dir("vmnic30", &copy, nullptr), c.status);
    if (c.status == 0) {
      EXPECT_EQ(copy, c.copy);
    }
    nvm_dir *d = nullptr;
    // This succeeds even when no copy is in force: the caller then gets a directory with a single
    // entry instead of a null pointer. In either case the caller owns the block and releases it
    // with free.
    EXPECT_EQ(alloc_and_get_nvm_dir("vmnic30", &d), 0u);
    ASSERT_NE(d, nullptr);
    U32 start = 0, len = 0;
    EXPECT_EQ(nvm_find_image("vmnic30", NVM_TYPE_PLDM, &start, &len, d), c.pldm ? 0u : 1u);
    // With a null directory the lookup has to find the one in force by itself, so it fails exactly
    // where get_active_dir does. The lookup before it searches the directory passed in.
    EXPECT_EQ(nvm_find_image("vmnic30", NVM_TYPE_NVM_CFG1, &start, &len, nullptr), c.status == 0 ? 0u : 1u);
    if (c.status != 0) {
      EXPECT_EQ(d->num_images, 1u) << "the one-entry directory";
      EXPECT_EQ(nvm_dir_entries(d)[0].image_type, (U32)NVM_TYPE_DIR1);
      EXPECT_EQ(nvm_dir_entries(d)[0].len, 36u);
    }
    free(d);
    zv_native_close_handle();
  }
}

TEST_F(Chip867, StoringAnImageSendsTheHeaderThenEveryByte) {
  // Two bytes longer than the 4240 read from the board, to serve the unaligned store of 4242 bytes
  // further down; those last two stay zero.
  std::vector<U8> cfg(4242, 0);
  ASSERT_EQ(secure_nvm_read("vmnic30", zvmtest::Board867("K25").image("NVM_CFG1"), 4240, cfg.data(), 1), 0u);
  // One flipped bit makes the stored image differ from the one on the board, so the verification
  // afterwards runs on changed contents.
  cfg[0] ^= 0x40;
  auto m = s.journal().mark();
  EXPECT_EQ(nvm_store_cfg("vmnic30", "-cfg", cfg.data(), 4240), 0u);
  zvsim::Journal j = since(m);
  EXPECT_EQ(j.where("op=cb23:0x10000").values("kind"), (Strings{"2"}));
  // Two data commands are expected: the 32-byte header first, then the whole image in one piece.
  EXPECT_EQ(j.where("op=cb23:0x20000").values("param_size"), (Strings{"32", "4240"}));
  EXPECT_EQ(j.where("op=mfw:header").values("type"), (Strings{"10"}));
  EXPECT_EQ(j.where("op=mfw:header").values("byte_cnt"), (Strings{"4240"}));
  std::string dir = zvmtest::Board867("K25").board().nvmDirectory();
  EXPECT_NE(dir.find("DIR2 at 0x3000: seq 2, 13 images, crc good, in force"), std::string::npos) << dir;
  EXPECT_EQ(zvtest::fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");
  // A length past a word boundary: the header says the whole words, every byte follows.
  m = s.journal().mark();
  EXPECT_EQ(nvm_store_cfg("vmnic30", "-cfg", cfg.data(), 4242), 0u);
  EXPECT_EQ(since(m).where("op=mfw:header").values("byte_cnt"), (Strings{"4240"}));
  EXPECT_EQ(since(m).where("op=cb23:0x20000").values("param_size"), (Strings{"32", "4242"}));
  // The empty option is the backup key row; an option no row holds opens nothing.
  m = s.journal().mark();
  EXPECT_EQ(nvm_store_cfg("vmnic30", "", cfg.data(), 8), 0u);
  EXPECT_EQ(since(m).where("op=mfw:header").values("type"), (Strings{"42"}));
  m = s.journal().mark();
  // An unknown option has to be rejected before the start command goes out, which is why the
  // journal is checked as well as the status.
  EXPECT_EQ(nvm_store_cfg("vmnic30", "-nope", cfg.data(), 8), 1u);
  EXPECT_TRUE(since(m).where("op=cb23:0x10000").empty());
  s.fault("vmnic30 cb23:0x10000 mcp=0x200000");
  EXPECT_EQ(nvm_store_cfg("vmnic30", "-cfg", cfg.data(), 4240), 1u);
}

TEST_F(Chip867, PutFileStartRecordsAndThePhyImage) {
  ZV_NVM_UPG_START_EX st{};
  st.version = 2;
  EXPECT_EQ(secure_nvm_upgrade_begin_ex("vmnic30", st), 29u);
  st.version = 1;
  st.command = 3;
  // The size is rounded up to a multiple of four before it is sent, so 1001 goes out as 1004.
  st.wbi_size = 1001;
  auto m = s.journal().mark();
  EXPECT_EQ(secure_nvm_upgrade_begin_ex("vmnic30", st), 0u);
  EXPECT_EQ(since(m).where("op=cb23:0x10000").values("param_size"), (Strings{"1004"}));
  // Adding 3 to 0xFFFFFFFE overflows 32 bits and leaves 1, which would round to a size of 0. The
  // call must refuse with 5 instead.
  st.wbi_size = 0xFFFFFFFE;
  EXPECT_EQ(secure_nvm_upgrade_begin_ex("vmnic30", st), 5u) << "would wrap when rounded up";
  Record k("vmnic30");
  const U8 image[] = "PHYIMAGE";
  // The length of 8 leaves out the terminating zero of the literal, so the file must hold exactly
  // the eight letters.
  EXPECT_EQ(secure_nvm_write_data_internal_phy(0, image, 8, *k.a), 0u);
  EXPECT_EQ(zvtest::readFile(s.dir() + "/state/adapters/K25/phy.bin"), "PHYIMAGE");
}

// Identification from the runtime copy, which the tests change through registers.
TEST_F(Chip867, IdentificationReadsPortModeSpeedsAndFecFromTheRuntimeCopy) {
  zvmtest::Board867 kb("K25");
  // In linkSettings the driver speed sits in the lowest bits, the MFW speed starts at bit 7, the
  // forced FEC code at bit 17, the autoneg FEC code at bit 20, and bit 23 is KeenAN. So 0x00300000
  // is autoneg code 3, and 2u << 7 | 7u << 17 is MFW speed 2 with forced code 7. An unknown speed
  // is reported as 0xFFFFFFFF.
  struct Case {
    const char *what;
    U32 coreCfg, linkSettings, phyCfg, removedSeq, fn;
    U32 ports, port, drv, mfw, fecAn, fecAnType, fecForce, fecForceType, keen, incompat;
  } cases[] = {
      {"port mode 4: four ports", 4, 0x00300000, 0, 0, 5, 4, 1, 0, 0, 1, 3, 0, 0, 0, 0},
      {"port mode 2: one port", 2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"port mode 22: two ports", 22, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"Kite autoneg FEC code 7", 12, 7u << 20, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"forced FEC code 7 at MFW speed 2", 12, 2u << 7 | 7u << 17, 0, 0, 0, 2, 0, 0, 2, 0, 0, 1, 2, 0, 0},
      {"forced FEC code 1", 12, 1u << 7 | 1u << 17, 0, 0, 0, 2, 0, 0, 1, 0, 0, 1, 1, 0, 0},
      {"driver speed 3 is no speed", 12, 3 | 1u << 23, 0, 0, 0, 2, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 1, 0},
      {"MFW speed 9 is no speed", 12, 9u << 7, 0, 0xFFFFFFFF, 0, 2, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0},
      {"removed option seq 5", 12, 0, 0, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kb.setReg(kb.runtimeCfg1(44), c.coreCfg);
    kb.setReg(kb.runtimeCfg1(164), c.removedSeq);
    // All four port entries, 600 bytes apart, get the same settings, so the result doesn't depend
    // on which port the function belongs to.
    for (unsigned p = 0; p < 4; ++p) kb.setReg(kb.runtimeCfg1(560 + 600 * p + 24), c.linkSettings);
    ASSERT_EQ(zv_native_init_handle(), 0u);  // a new start: the library kept what it read before
    Record k("vmnic30");
    k.a->function_no = c.fn;
    // A marker: with a single port the identification leaves function_id alone, and the 7 must
    // survive.
    k.a->function_id = 7;
    ASSERT_EQ(Identify867XXPort(k.a, nullptr, nullptr), 0u);
    EXPECT_EQ(k.a->uMaxPhyPorts, c.ports);
    EXPECT_EQ(k.a->function_id, c.ports == 1 ? 7u : 0u);
    EXPECT_EQ(k.a->drvr_speed, c.drv);
    EXPECT_EQ(k.a->mfw_speed, c.mfw);
    EXPECT_EQ(k.a->fec_an_mode, c.fecAn);
    EXPECT_EQ(k.a->fec_an_mode_type, c.fecAnType);
    EXPECT_EQ(k.a->fec_force_mode, c.fecForce);
    EXPECT_EQ(k.a->fec_force_mode_type, c.fecForceType);
    EXPECT_EQ(k.a->keen_an_state, c.keen);
    EXPECT_EQ(k.a->IsIncompatible, c.incompat);
  }
}

TEST_F(Chip867, IdentificationOfTheBuiltInRecipesAndTheSpeedRefresh) {
  Record k("vmnic30"), w("vmnic33");
  k.a->oem_mode = 99;
  ASSERT_EQ(Update867xxAdapterInfo(k.a), 0u);
  EXPECT_EQ(k.a->uMaxPhyPorts, 2u);
  EXPECT_EQ(k.a->keen_an_state, 1u) << "KeenAN on port 0";
  EXPECT_EQ(k.a->speed_cap_mask, 0x000A000Au);
  EXPECT_EQ(k.a->oem_mode, 99u) << "NPAR leaves the OEM mode";
  EXPECT_EQ(k.a->phy_link_speed_mbps, 25000u);
  EXPECT_EQ(k.a->additional_media_info & 0xFF, 1u) << "fibre";
  EXPECT_EQ(k.a->IsIncompatible, 0u);
  ASSERT_EQ(get_curr_temperature_b4(k.a), 0u);
  EXPECT_EQ(k.a->temperature_in_half_celsius, 0u) << "no temperature on this host";
  // Wren, PCI function 1 of four ports: port 1, autonegotiated FEC mode 1.
  ASSERT_EQ(Update867xxAdapterInfo(w.a), 0u);
  EXPECT_EQ(w.a->uMaxPhyPorts, 4u);
  EXPECT_EQ(w.a->fec_an_mode, 1u);
  EXPECT_EQ(w.a->fec_an_mode_type, 0u);
  // The speed of the public link word: code 18 is none of the speeds.
  zvmtest::Board867 kb("K25");
  // The value is 19: bit 0 says the link is up, and the speed bits above it hold 18, still in
  // place and not shifted down.
  kb.setReg(kb.portWord(0, 4), 18 | 1);
  ASSERT_EQ(zv_native_init_handle(), 0u);  // a new start: the library kept what it read before
  k.a->phy_link_speed_mbps = 1234;
  // With link_status 4 the refresh must not touch the speed, so 1234 stays. With 5 it runs, and
  // the unknown code turns the speed into 0.
  k.a->link_status = 4;
  Update867XXSpeed(k.a, nullptr);
  EXPECT_EQ(k.a->phy_link_speed_mbps, 1234u);
  k.a->link_status = 5;
  Update867XXSpeed(k.a, nullptr);
  EXPECT_EQ(k.a->phy_link_speed_mbps, 0u);
  s.fault("vmnic30 cb16:3@off=0x9778 rv=1");
  // Without this new start the identification would be answered from the words already kept, and
  // the fault would never be reached.
  ASSERT_EQ(zv_native_init_handle(), 0u);
  EXPECT_EQ(Identify867XXPort(k.a, nullptr, nullptr), 16u) << "the register probe fails it";
}

// An identification reads a few words of its function once; a request that may change an
// adapter makes the next one read again. A word the board changes by itself in between is
// seen as first read.
TEST_F(Chip867, AFunctionIsReadOnceUntilTheLibraryChangesAnAdapter) {
  Record k("vmnic30"), w("vmnic32");
  zvmtest::Board867 kb("K25");
  auto m = s.journal().mark();
  ASSERT_EQ(Update867xxAdapterInfo(k.a), 0u);
  ASSERT_EQ(get_curr_temperature_b4(k.a), 0u);
  // The limit of 40 accesses also shows that an identification picks single words and doesn't copy
  // the whole public area, which takes thousands of reads.
  EXPECT_LT(since(m).size(), 40u) << since(m).text();
  // Changes the temperature word behind the library's back. The mark is taken afterwards, so this
  // write can't count as an access of the library.
  kb.setReg(kb.globalWord(20), 77);
  m = s.journal().mark();
  ASSERT_EQ(Update867xxAdapterInfo(k.a), 0u);
  ASSERT_EQ(get_curr_temperature_b4(k.a), 0u);
  EXPECT_EQ(since(m).size(), 0u) << since(m).text();
  EXPECT_EQ(k.a->temperature_in_half_celsius, 0u) << "as first read";
  EXPECT_EQ(k.a->phy_link_speed_mbps, 25000u);
  m = s.journal().mark();
  ASSERT_EQ(Identify867XXPort(w.a, nullptr, nullptr), 0u);
  EXPECT_NE(since(m).size(), 0u) << "another function reads its own";
  // The request sets the mode that is already running, yet it still drops the kept words: what
  // counts is the kind of request, not whether anything changed.
  EXPECT_EQ(zv_native_set_fec_mode(k.dev(), 4), 0u);  // Reed-Solomon, as it runs
  m = s.journal().mark();
  ASSERT_EQ(get_curr_temperature_b4(k.a), 0u);
  EXPECT_EQ(k.a->temperature_in_half_celsius, 77u) << "read again after the change";
  EXPECT_NE(since(m).where("op=cb16:3").size(), 0u);
}

TEST(Chip867Oem, OemModesAndTheIncompatibleImage) {
  zvsim::HostSpec h = hostWith("kite-incompat", "wren-2p-plover");
  zvsim::Session s(h);
  ASSERT_EQ(zv_native_init_handle(), 0u);
  Record k("vmnic30"), w("vmnic32");
  ASSERT_EQ(Identify867XXPort(k.a, nullptr, nullptr), 0u);
  EXPECT_EQ(k.a->IsIncompatible, 1u);
  ASSERT_EQ(Identify867XXPort(w.a, nullptr, nullptr), 0u);
  EXPECT_EQ(w.a->oem_mode, 6u) << "PX";
  zv_native_close_handle();
}

}  // namespace

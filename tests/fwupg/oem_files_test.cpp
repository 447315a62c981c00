// The NVM command layer's shared ground: OEM board predicates, the selected adapter's ids,
// nvm_cfg1 offsets, version texts, environment switches, and both families of whole-file
// helpers (the command layer's and the legacy tool's).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <tcl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "common_nvm_tcl.h"
#include "test_root.h"
#include "toe_text.h"
#include "zv_boards.h"

namespace {

// Checks the helpers the NVM command layer leans on, using built-in board rows, numbers worked out
// by hand and small files under the test root. Board predicates take ids directly, while the
// lookups for the selected adapter read them from the global Tcl array ::toe, so a test must fill
// that array through Ids before calling them. The environment switches are process-wide, hence the
// unsetenv calls around each check. The file test is one sequence: its input file and link are
// made first, and later steps depend on what earlier ones created, read or counted.
struct Interp {
  Interp() {
    // Tcl has to be initialised by this call before the first interpreter is created.
    Tcl_FindExecutable(nullptr);
    interp = Tcl_CreateInterp();
  }
  ~Interp() { Tcl_DeleteInterp(interp); }
  void Ids(const zv::BoardId &b) {
    const char *keys[4] = {"VID", "DID", "SVID", "SSID"};
    unsigned v[4] = {b.vid, b.did, b.svid, b.sdid};
    // The board's sdid goes in under the key SSID. The new object needs no release here, because
    // the variable takes it over.
    for (int i = 0; i < 4; ++i) Tcl_SetVar2Ex(interp, "::toe", keys[i], Tcl_NewIntObj((int)v[i]), TCL_GLOBAL_ONLY);
  }
  Tcl_Interp *interp;
};

// Each board of the built-in host answers true for its own OEM only.
TEST(OemLists, PredicatesPerBoard) {
  using namespace zv::board;
  struct Row {
    const zv::BoardId *board;
    const char *oem;
  };
  const Row rows[] = {{&kKite25G2P, "zavren"},        {&kWren25G4P, "zavren"},          {&kKitePMorrin2P, "morrin"},
                      {&kKiteMorrin1G4P, "morrin"},   {&kKiteMorrinNo1G2P, "morrin"},   {&kB3nKessa2P, "kessa"},
                      {&kWrenKessa2P, "kessa"},       {&kKiteKessaOpen2P, "kessa_open"}, {&kKiteTelvio4P, "telvio"},
                      {&kB3nSundral2P, "sundral"},    {&kKiteBrennic2P, "brennic"},     {&kB3_10G2P, ""},
                      {&kB3Morrin1G4P, ""},           {&k7419_1G2P, ""}};
  // Comparing with == checks both directions: a board must match its own predicate and fail those
  // of the other makers.
  for (const Row &r : rows) {
    const zv::BoardId &b = *r.board;
    SCOPED_TRACE(b.name);
    const std::string oem = r.oem;
    const u16 vid = b.vid, did = b.did, svid = b.svid, sdid = b.sdid;
    EXPECT_EQ(is_zavren_b4_adapter(vid, svid, sdid), oem == "zavren");
    EXPECT_EQ(is_morrin_adapter(vid, svid, sdid), oem == "morrin");
    EXPECT_EQ(is_kessa_adapter(vid, svid, sdid), oem == "kessa");
    EXPECT_EQ(is_kessa_open_adapter(vid, did, svid, sdid), oem == "kessa_open");
    // An open Kessa board is expected to satisfy two predicates, its own and the channel one.
    EXPECT_EQ(is_channel_b4_adapter(vid, did, svid, sdid), oem == "kessa_open");
    EXPECT_EQ(is_telvio_b4_adapter(vid, svid, sdid), oem == "telvio");
    EXPECT_EQ(is_sundral_b3_adapter(vid, svid, sdid), oem == "sundral");
    EXPECT_EQ(is_brennic_b3_adapter(vid, svid, sdid), false) << "its Brennic board is a B4 one";
    // did and sdid are passed a second time as the last two arguments, so both pairs name the same
    // board.
    EXPECT_EQ(is_this_adapter(vid, did, svid, sdid, did, sdid), !oem.empty());
  }
  // Kessa boards match whatever the device ID; the B3 form only for B3 rows.
  const zv::BoardId &bk = kB3nKessa2P, &wk = kWrenKessa2P;
  EXPECT_TRUE(is_kessa_adapter(bk.vid, bk.svid, bk.sdid));
  EXPECT_TRUE(is_kessa_adapter(wk.vid, wk.svid, wk.sdid));
  EXPECT_TRUE(is_b3_kessa_adapter(bk.vid, bk.svid, bk.sdid));
  EXPECT_FALSE(is_b3_kessa_adapter(wk.vid, wk.svid, wk.sdid));
  // Every CRC-check board is a Kessa B4 board; the lists end with their zero row.
  for (const adapter_prop *r = run_crc_check_adapter_list; r->version; ++r) {
    const pci_ids &p = r->pci_id_4part;
    EXPECT_TRUE(is_adapter_in_list(p.vid, p.did, p.svid, p.sdid, kessa_adapter_list));
    EXPECT_EQ(r->adap_type, ADAPTER_TYPE_B4);
  }
  // All-zero ids would equal the terminating row itself, so the lookup has to stop at that row
  // before comparing ids.
  EXPECT_FALSE(is_adapter_in_list(0, 0, 0, 0, &ZERO));
  EXPECT_FALSE(is_adapter_in_list(1, 2, 3, 4, nullptr));
  // A board only of the Okaven list is no main-list board.
  const pci_ids &ok = okaven_adapter_list[0].pci_id_4part;
  // The ids come from the list's first row rather than from literals, so the check follows the
  // table when it is edited.
  EXPECT_TRUE(is_okaven_b4_adapter(ok.vid, ok.svid, ok.sdid));
  EXPECT_FALSE(is_this_adapter(ok.vid, ok.did, ok.svid, ok.sdid, ok.did, ok.sdid));
  // A channel partner's B4 board counts as the maker's own.
  const pci_ids &ch = channel_adapter_list[0].pci_id_4part;
  EXPECT_TRUE(is_zavren_b4_adapter(ch.vid, ch.svid, ch.sdid));
}

TEST(OemLists, SelectedAdapterIdsAndPackedWords) {
  Interp t;
  t.Ids(zv::board::kKite25G2P);
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  EXPECT_EQ(get_4part_pci_ids(t.interp, &vid, &did, &svid, &ssid), 0);
  EXPECT_EQ(vid, 0x7A11u);
  EXPECT_EQ(did, 0x8070u);
  EXPECT_EQ(ssid, 0x1010u);
  // Big-endian words: vendor:device, then subsystem device:subsystem vendor once swapped.
  const u32 vd = __builtin_bswap32(0x7A118070u), sub = __builtin_bswap32(0x10107A11u);
  // A result of 0 means the words fit the adapter in ::toe. Once swapped, sub is 0x10107A11:
  // subsystem device 0x1010 in the upper half, vendor 0x7A11 in the lower.
  EXPECT_EQ(check_vid_did(t.interp, vd, sub), 0);
  EXPECT_EQ(check_vid_did(t.interp, vd, __builtin_bswap32(0x7A111010u)), 1) << "halves exchanged";
}

TEST(CommandLayer, EntityOffsetsVersionTextsAndSwitches) {
  // The second argument is the offset inside the entity, followed by path, port and function
  // numbers. Function 15 with offset 1 gives 1 + 8 * 4160 = 33281.
  EXPECT_EQ(add_entity_offset("port", 0, 0, 3, 0), 18880u);
  EXPECT_EQ(add_entity_offset("glob", 5, 0, 0, 0), 5u);
  EXPECT_EQ(add_entity_offset("path", 0, 1, 0, 0), 8u * 556u);
  EXPECT_EQ(add_entity_offset("func", 1, 0, 0, 15), 1u + 8u * (2960u + 1200u));
  // Entity names are case-sensitive: the same arguments with "port" gave 18880.
  EXPECT_EQ(add_entity_offset("Port", 0, 0, 3, 0), 0u);
  char text[48];
  // With the upper half zero, three parts are printed: 0x1234 splits into 1, 2 and the whole byte
  // 0x34, which is 52. A non-zero upper half, as in 0x00071203, comes first and the low byte is
  // again the last part.
  format_b4_boot_version(0x1234, text, sizeof text);
  EXPECT_STREQ(text, "1.2.52");
  format_b4_boot_version(0x00071203, text, sizeof text);
  EXPECT_STREQ(text, "7.1.2.3");

  // A value inherited from the caller's shell would otherwise decide the first check.
  unsetenv("DONVM_TRANSLATION");
  EXPECT_FALSE(do_translation());
  setenv("DONVM_TRANSLATION", "corvix", 1);
  EXPECT_TRUE(do_translation());
  setenv("DONVM_TRANSLATION", "2015u2", 1);
  EXPECT_TRUE(do_translation());
  // Being set is not enough for this switch; the text decides, and "1151" leaves translation off.
  setenv("DONVM_TRANSLATION", "1151", 1);
  EXPECT_FALSE(do_translation());
  unsetenv("DONVM_TRANSLATION");
  unsetenv("FORCE_RDMA");
  EXPECT_FALSE(force_rdma_env());
  setenv("FORCE_RDMA", "", 1);
  EXPECT_TRUE(force_rdma_env());
  // Clearing the variable keeps the setting from leaking into tests that run later in the same
  // process.
  unsetenv("FORCE_RDMA");
  setenv("ZV_ENABLE_PLDM", "", 1);
  EXPECT_TRUE(force_pldm_env());
  unsetenv("ZV_ENABLE_PLDM");
  EXPECT_FALSE(force_pldm_env());

  // An array, not a pointer to a literal, because strtolwr changes the text in place.
  char word[] = "MiXeD Text";
  EXPECT_EQ(strtolwr(word), 0);
  EXPECT_STREQ(word, "mixed text");
}

// A global counter, since the flush hook is a plain function that carries no state of its own.
// Nothing resets it, so the total checked below covers every flush since program start.
int g_flushes = 0;
void countFlush() { ++g_flushes; }

void WriteFile(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }

TEST(CommandLayer, FilesAreReadWithoutWritingAndCreatedNew) {
  Interp t;
  const std::string dir = zvtest::rootPath("/tmp");
  WriteFile(dir + "/image.bin", "0123456789");
  std::filesystem::create_symlink(dir + "/image.bin", dir + "/link.bin");

  // count starts at 7, and written below at 9, so a helper that forgot to store its result would
  // show.
  u32 size = 0, count = 7;
  u8 buf[32];
  EXPECT_EQ(get_file_size("/tmp/image.bin", &size), 0u);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(get_file_size("/tmp/none.bin", &size), 1u);
  EXPECT_EQ(read_bin_file("/tmp/image.bin", buf, 4, &count), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(read_bin_file("/tmp/image.bin", buf, 0, &count), 2u);
  EXPECT_EQ(read_bin_file("/tmp/none.bin", buf, 4, &count), 63u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(read_bin_file("/tmp/link.bin", buf, 4, &count), 159u) << "a link under /tmp is not followed";

  // The command layer's writer: an existing name (a link included) is refused, the file untouched.
  NVM_INTERFACE rec{};
  rec.m_toe_flush = countFlush;
  // The writer is not handed rec, so the guard has to be in place before the first write for
  // countFlush to be reached.
  ILx2NvmMgr guard(&rec);
  u32 written = 9;
  EXPECT_EQ(write_bin_file(t.interp, "/tmp/image.bin", reinterpret_cast<const u8 *>("xx"), 2, &written), 50u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(zvtest::readFile(dir + "/image.bin"), "0123456789");
  EXPECT_EQ(write_bin_file(t.interp, "/tmp/link.bin", reinterpret_cast<const u8 *>("xx"), 2, &written), 50u);
  // The data holds a zero byte and a CR LF pair, so it must be written by length and without
  // newline translation.
  EXPECT_EQ(write_bin_file(t.interp, "/tmp/out.bin", reinterpret_cast<const u8 *>("a\0b\r\n"), 5, &written), 0u);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(zvtest::readFile(dir + "/out.bin"), std::string("a\0b\r\n", 5));
  struct stat st;
  ASSERT_EQ(stat((dir + "/out.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Two refused writes and one successful write make three.
  EXPECT_EQ(g_flushes, 3) << "the console is flushed on every path";

  // The legacy tool's helpers: 1 for every failure, an existing output name refused too.
  unsigned char image[] = "/tmp/image.bin", link[] = "/tmp/link.bin", out2[] = "/tmp/out2.bin";
  EXPECT_EQ(toe::get_file_size(image, &size), 0u);
  EXPECT_EQ(toe::read_bin_file(rec, image, buf, sizeof buf, &count), 0u);
  EXPECT_EQ(count, 10u) << "a short file reports its own length";
  EXPECT_EQ(toe::read_bin_file(rec, link, buf, sizeof buf, &count), 1u);
  EXPECT_EQ(toe::write_bin_file(rec, image, buf, 2, nullptr), 1u);
  // buf still holds the ten bytes read from image.bin; the refused read of the link must not have
  // disturbed them.
  EXPECT_EQ(toe::write_bin_file(rec, out2, buf, 10, nullptr), 0u);
  EXPECT_EQ(zvtest::readFile(dir + "/out2.bin"), "0123456789");
}

}  // namespace

// The 867xx secure upgrade on the K25 (Kite) and W4 (Wren) boards of a fresh simulated host:
// what a store puts on the wire and into the NVM, the headers, the newer-only rules against
// images placed in scratch NVM, bundles rewritten to the idle bank, and the refusal codes.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "../tools/zv-fwreq/fwreq.h"
#include "Vrn2Helper.h"
#include "board867xx.h"
#include "common_nvm_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_upgrade_b4.h"
#include "fixgen_verify.h"
#include "fwupg_request.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// Holds the last code handed to keepCode. OnK25 zeroes it before each body, so 0 after a call
// means no refusal was recorded.
u32 g_code = 0;
void keepCode(u32 c) { g_code = c; }

// Text laid out as the firmware keeps it: every 4-byte group reversed.
std::string groupReversed(std::string t) {
  t.resize((t.size() + 15) / 16 * 16, '\0');
  // Byte 0 trades places with byte 3 and byte 1 with byte 2, so "TIM " is stored as " MIT".
  for (size_t i = 0; i < t.size(); i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
  return t;
}

// A boot-agent ROM: a PCI 3.0 legacy image (code revision 0x1234) and a last UEFI x64 image
// whose PE driver carries version major.minor.
std::string optionRom(u16 efiMajor, u16 efiMinor, bool withLegacy = true) {
  // Writes the low 16 bits little-endian and drops anything above them. The string must already
  // reach past at + 1.
  auto put16 = [](std::string &s, size_t at, u32 v) {
    s[at] = (char)v;
    s[at + 1] = (char)(v >> 8);
  };
  // Builds one 1024-byte image. The length is given twice in 512-byte units, at byte 2 and in the
  // PCIR structure at 0x40, so both must change if the size does.
  auto image = [&](u8 codeType, u8 last, u16 codeRev) {
    std::string s(1024, '\0');
    put16(s, 0, 0xAA55);
    s[2] = 2;
    // Points at the PCIR structure. The ids, lengths and last-image mark below are all found
    // through this offset.
    put16(s, 24, 0x40);
    memcpy(&s[0x40], "PCIR", 4);
    put16(s, 0x40 + 4, 0x7A11);
    put16(s, 0x40 + 6, 0x8070);
    s[0x40 + 12] = 3;
    put16(s, 0x40 + 16, 2);
    put16(s, 0x40 + 18, codeRev);
    s[0x40 + 20] = (char)codeType;
    s[0x40 + 21] = (char)last;
    return s;
  };
  std::string legacy = image(0, 0, 0x1234);
  // 0x80 marks this as the last image, which holds for both layouts because the UEFI image ends
  // the ROM with or without the legacy one.
  std::string efi = image(3, 0x80, 0x0101);
  put16(efi, 4, 0x0EF1);
  put16(efi, 10, 0x8664);
  put16(efi, 22, 0x100);
  // The DOS header starts at 0x100 and its field at 0x3C holds 0x80, so the PE signature lies at
  // 0x180. Moving either number means changing the other writes too.
  const size_t pe = 0x100 + 0x80;
  put16(efi, 0x100, 0x5A4D);
  efi[0x100 + 0x3C] = (char)0x80;
  memcpy(&efi[pe], "PE\0\0", 4);
  put16(efi, pe + 24, 0x20B);
  // The optional header starts 24 bytes after the signature, behind 4 signature bytes and a
  // 20-byte file header. The image version is at 44 and 46 within it, hence 68 and 70.
  put16(efi, pe + 68, efiMajor);
  put16(efi, pe + 70, efiMinor);
  return withLegacy ? legacy + efi : efi;
}

// Each test gets its own simulated host. The session is a member, so it exists before SetUp
// initializes the library and outlives the uninitialize in TearDown.
class UpgradeB4 : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  void TearDown() override {
    // TearDown also runs after a test that stopped at a failed ASSERT, so a marker set by the
    // bundle test does not stay for the next one.
    Vrn2Helper::SetPutFileMarker("");
    ZVmapiUninitialize();
  }
  // The body inside a request on K25's first function, with refusal codes kept in g_code.
  void OnK25(std::function<void(Tcl_Interp *)> body) {
    // A failed ASSERT inside a body leaves only that lambda. The rest of the test still runs, so
    // later checks can fail as a consequence.
    zvtest::InRequest("vmnic30", [&](Tcl_Interp *i) {
      NVM_INTERFACE rec = nvm_interface(i);
      rec.m_error_handler = keepCode;
      // Declared after the record it points to, so it is destroyed first. The error handler is put
      // in the record before the guard receives it.
      ILx2NvmMgr guard(&rec);
      g_code = 0;
      body(i);
    });
  }
  zvsim::Journal since(uint64_t m) { return session_.journal().since(m); }
  zvsim::Session session_;
};

TEST_F(UpgradeB4, StoringNvmCfg1SendsHeaderThenTheImage) {
  zvmtest::Board867 kb("K25");
  const std::string before = kb.board().nvmDirectory();
  auto m = session_.journal().mark();
  u8 changed = 0;
  OnK25([&](Tcl_Interp *i) {
    u8 *buf = nullptr;
    u32 addr = 0, len = 0;
    // The caller owns the returned buffer and frees it with os_if_free. The length is the 4240
    // bytes of the image plus a 4-byte CRC word, and only the 4240 are passed to the store.
    ASSERT_EQ(nvm_load_image(i, 10, &buf, &addr, &len), 0);
    EXPECT_EQ(len, 4244u) << "the CRC word too";
    EXPECT_EQ(addr, kb.image("NVM_CFG1"));
    // An XOR with a nonzero value always changes the byte, whatever the board held, so the
    // read-back below cannot pass on old contents.
    buf[100] ^= 0x5A;
    changed = buf[100];
    EXPECT_EQ(nvm_store_cfg_b4(i, 10, buf, 4240, 0), 0);
    os_if_free(buf);
    EXPECT_EQ(nvm_store_cfg_b4(i, 16, buf, 4240, 0), 2);
    EXPECT_EQ(nvm_store_cfg_b4(i, 10, nullptr, 4240, 0), 2);
    EXPECT_EQ(nvm_load_image(i, 16, &buf, &addr, &len), -1);
    // A refused load must clear the pointer as well as return -1, so a caller cannot take an
    // earlier address for a loaded image.
    EXPECT_EQ(buf, nullptr);
  });
  // The mark was taken before the refused calls too, so the single begin record below also shows
  // that none of them started a store.
  zvsim::Journal j = since(m);
  EXPECT_EQ(j.where("op=cb23:0x10000").values("kind"), (Strings{"2"}));
  // Two transfers in this order: the 32-byte header of eight words, then the image without its CRC
  // word.
  EXPECT_EQ(j.where("op=cb23:0x20000").values("param_size"), (Strings{"32", "4240"}));
  EXPECT_EQ(j.where("op=mfw:header").values("type"), (Strings{"10"}));
  EXPECT_EQ(j.where("op=mfw:header").values("byte_cnt"), (Strings{"4240"}));
  const std::string after = kb.board().nvmDirectory();
  EXPECT_NE(before.find("DIR1 at 0x2000: seq 1, 13 images, crc good, in force"), std::string::npos) << before;
  // The store writes the directory into the other slot with the next sequence number, so 1 in DIR1
  // becomes 2 in DIR2, and the higher one is in force.
  EXPECT_NE(after.find("DIR2 at 0x3000: seq 2, 13 images, crc good, in force"), std::string::npos) << after;
  EXPECT_EQ(zvtest::fixgenVerify("867xx", session_.dir() + "/state/adapters/K25/nvm.bin"), "");
  // A second request loads the image again, so the changed byte is compared as stored and not as
  // left in the first buffer. The address and length pointers may be null.
  OnK25([&](Tcl_Interp *i) {
    u8 *buf = nullptr;
    ASSERT_EQ(nvm_load_image(i, 10, &buf, nullptr, nullptr), 0);
    EXPECT_EQ(buf[100], changed);
    os_if_free(buf);
  });
}

TEST_F(UpgradeB4, HeadersByChipAndByTheImagesOwn) {
  const struct {
    const char *service;
    u32 info;
  } chips[] = {{"vmnic30", 0x200000}, {"vmnic32", 0x400000}};
  for (const auto &c : chips)
    zvtest::InRequest(c.service, [&](Tcl_Interp *) {
      // The first word is not the header magic, so a header has to be built in rec.
      u8 image[10] = {1, 2, 3};
      image_header rec;
      u32 row = 0;
      ASSERT_EQ(find_image_in_table("-cfg", &row), 0);
      image_header *h = create_image_header(image, sizeof image, row, NVM_UPGRADE_IMAGE, &rec);
      ASSERT_EQ(h, &rec);
      // The byte count is 12 because the 10 image bytes are rounded up to whole words. Only the
      // fourth word depends on the chip.
      const u32 want[8] = {0x669955AA, 3, 10, c.info, 0, 0, 12, 0};
      EXPECT_EQ(memcmp(h, want, 32), 0) << c.service;
      EXPECT_EQ(create_image_header(image, sizeof image, row, NVM_UPGRADE_IMAGE, nullptr), nullptr);
      EXPECT_EQ(create_image_header(nullptr, 4, row, NVM_UPGRADE_IMAGE, &rec), nullptr);
      // A management-firmware bundle gets no header in front, so the image pointer itself comes
      // back.
      EXPECT_EQ(create_image_header(image, sizeof image, row, NVM_UPGRADE_MFW, &rec), (void *)image);
      // An old header of its own: the type moves down 21 bits, the version becomes 3.
      u32 own[9] = {0x669955AA, 2, 0x00A00000, 0, 0, 0, 4, 0, 7};
      // 0x00A00000 shifted right by 21 is 5. The nine words are a 32-byte header and the 4 data
      // bytes that its seventh word announces.
      h = create_image_header(reinterpret_cast<u8 *>(own), sizeof own, row, NVM_UPGRADE_IMAGE, &rec);
      // The image's own header is used and rewritten in place, so the caller's buffer changes and
      // rec is not returned.
      ASSERT_EQ((void *)h, (void *)own);
      EXPECT_EQ(h->type, 5u);
      EXPECT_EQ(h->version, 3u);
      EXPECT_EQ(find_image_in_table("-nope", &row), -1);
      EXPECT_EQ(find_image_in_table_by_name("PHY_NQ", &row), 0);
      EXPECT_EQ(row, 46u);
    });
}

// The newer-only rules, each against an image of the other bank placed in scratch NVM.
TEST_F(UpgradeB4, TheNewerOnlyRules) {
  zvmtest::Board867 kb("K25");
  // Start of the last 64 KB of the NVM, where the test puts the image to compare against.
  const u32 scratch = kb.board().nvmSize() - 0x10000;
  struct Row {
    // The incoming type and the type listed in the directory. They differ for images paired across
    // the banks, such as 1 with 2, 3 with 4 and 13 with 21; the other rows look up their own type.
    u32 type, nvmType;
    std::string nvm, file;
    bool validate;
    int rc;
  } rows[] = {
      {1, 2, groupReversed("TIM 8.18.12.0"), groupReversed("TIM 8.18.12.0"), true, -1},
      {1, 2, groupReversed("TIM 8.18.12.0"), groupReversed("TIM 8.18.12.0"), false, 0},
      {2, 1, groupReversed("TIM 8.18.12.0"), groupReversed("TIM 8.18.12.1"), true, 0},
      {3, 4, groupReversed("MIM 8.50.3.0"), groupReversed("MIM 8.49.9.9"), true, -1},
      {29, 29, std::string("\x02\x01\0\0", 4), std::string("\x03\x01\0\0", 4), true, 0},
      {29, 29, std::string("\x02\x01\0\0", 4), std::string("\x02\x01\0\0", 4), true, -1},
      {17, 17, std::string(16, '\0') + groupReversed("LIM 1.0.0.2"), std::string(16, '\0') + groupReversed("LIM 1.0.0.1"),
       true, -1},
      {13, 21, "abcd", "abcd", true, 0},
      {7, 7, "abcd", "abcd", true, -1},
      {10, 10, "abcd", "abcd", true, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.type) + " " + (r.validate ? "validate" : "forced"));
    // The directory exists only in this buffer and is handed to check_versions directly. The
    // board's own directory is not touched, only the image bytes go to scratch NVM.
    std::string dir(4096, '\0');
    nvm_dir *d = reinterpret_cast<nvm_dir *>(&dir[0]);
    d->seq = 1;
    d->num_images = 1;
    *nvm_dir_entries(d) = nvm_code_entry{r.nvmType, scratch, (u32)r.nvm.size() + 4, 0, 0};
    ASSERT_EQ(kb.board().nvmWrite(scratch, r.nvm.data(), (uint32_t)r.nvm.size()), 0);
    OnK25([&](Tcl_Interp *) {
      image_header h{0x669955AA, 3, r.type, 0, 0, 0, (u32)r.file.size(), 0};
      EXPECT_EQ(check_versions(&h, reinterpret_cast<const u8 *>(r.file.data()), d, r.validate), r.rc);
    });
  }
  // With no copy in the other bank a first-time image goes ahead.
  OnK25([&](Tcl_Interp *) {
    // The 11 characters are padded to 16 bytes, which is the byte count in the header below.
    const std::string tim = groupReversed("TIM 0.0.0.1");
    image_header h{0x669955AA, 3, 1, 0, 0, 0, 16, 0};
    EXPECT_EQ(check_versions(&h, reinterpret_cast<const u8 *>(tim.data()), nullptr, true), 0);
  });
}

TEST_F(UpgradeB4, TheOptionRomWalkAndTheBootAgentRule) {
  const std::string rom = optionRom(4, 1);
  OnK25([&](Tcl_Interp *) {
    char text[256];
    ASSERT_EQ(read_fw_version(image_src_buffer(reinterpret_cast<const u8 *>(rom.data()), (u32)rom.size()), 5, text,
                              sizeof text),
              0);
    // Code revision 0x1234 reads as 1.2.52: the high byte gives 1 and 2, one hex digit each, and
    // the low byte 0x34 is 52. UEFI version 4.1 is shown as 4.0.0.1.
    EXPECT_STREQ(text, "PCI30 WBA 1.2.52;EFI x64 4.0.0.1");
    EXPECT_EQ(g_wba_versions.file_versions[2], 0x1234u);
    // Major in the upper half and minor in the lower: 4 << 16 | 1.
    EXPECT_EQ(g_wba_versions.efi_version, 0x40001u);
    // A ROM cut short: no read past its end, and no text.
    ASSERT_EQ(read_fw_version(image_src_buffer(reinterpret_cast<const u8 *>(rom.data()), 1100), 5, text, sizeof text),
              0);
    // 1100 bytes hold the whole legacy image and 76 bytes of the next, whose PCIR structure starts
    // at byte 64 and is cut off. Not even the intact legacy image's version is reported.
    EXPECT_STREQ(text, "");
  });
  zvmtest::Board867 kb("K25");
  const u32 scratch = kb.board().nvmSize() - 0x10000;
  ASSERT_EQ(kb.board().nvmWrite(scratch, rom.data(), (uint32_t)rom.size()), 0);
  // Read from NVM the UEFI version NVM_CFG1 learned (2.1 on K25) stands for the ROM's 4.1.
  const struct {
    std::string file;
    int rc;
  } rows[] = {{optionRom(2, 2), 0}, {optionRom(2, 1), -1}, {optionRom(2, 0), -1}, {optionRom(2, 2, false), -1}};
  // Against 2.1, only 2.2 is newer; 2.1 and 2.0 are refused. The last row is also 2.2 but lacks
  // the legacy image that the ROM in NVM has, and is refused.
  for (const auto &r : rows)
    OnK25([&](Tcl_Interp *) {
      EXPECT_EQ(validate_wba_image_version(scratch, reinterpret_cast<const u8 *>(r.file.data()), (u32)r.file.size()),
                r.rc);
    });
  // The PCI ids patched to the adapter's, the legacy image's checksum made good.
  OnK25([&](Tcl_Interp *i) {
    std::string patched = optionRom(4, 1);
    long did = 0;
    // Differs from the 0x8070 that optionRom writes, so finding 0x8099 proves the patch took
    // place.
    toe_set_int(i, "DID", 0x8099);
    ASSERT_EQ(update_wba_hdr(i, reinterpret_cast<u8 *>(&patched[0]), (u32)patched.size()), 0);
    EXPECT_TRUE(toe_get_long(i, "DID", &did));
    EXPECT_EQ((u8)patched[0x46] | (u8)patched[0x47] << 8, 0x8099);
    // The second image starts at 1024, and its device id must be patched too, at the same offset
    // of 0x46.
    EXPECT_EQ((u8)patched[1024 + 0x46] | (u8)patched[1024 + 0x47] << 8, 0x8099);
    u8 sum = 0;
    // Changing the id alters the byte sum, so the checksum byte has to be redone. All 1024 bytes
    // of the legacy image must add up to 0 modulo 256.
    for (int k = 0; k < 1024; ++k) sum = (u8)(sum + (u8)patched[k]);
    EXPECT_EQ(sum, 0);
    std::string endless = optionRom(4, 1);
    endless[1024 + 0x40 + 21] = 0;   // the last image is not marked
    endless[1024 + 0x40 + 16] = 0;   // and claims no length
    // With neither an end mark nor a length to step by, a walk could not move on, so the call has
    // to return an error instead of looping.
    EXPECT_EQ(update_wba_hdr(i, reinterpret_cast<u8 *>(&endless[0]), (u32)endless.size()), -1);
  });
}

TEST_F(UpgradeB4, RefusalsRecordTheirCode) {
  auto m = session_.journal().mark();
  OnK25([&](Tcl_Interp *i) {
    std::vector<u8> data(16, 0);
    // The header promises 24 bytes while the calls pass only 16.
    image_header h{0x669955AA, 3, 10, 0x200000, 0, 0, 24, 0};
    EXPECT_EQ(secure_nvm_upgrade(i, &h, data.data(), 16, NVM_UPGRADE_IMAGE, false), -1);
    EXPECT_EQ(g_code, 78u) << "more bytes promised than present";
    h = image_header{0x669955AA, 3, 7, 0x200000, 0, 0, 16, 0};
    EXPECT_EQ(secure_nvm_upgrade(i, &h, data.data(), 16, NVM_UPGRADE_IMAGE, true), -1);
    EXPECT_EQ(g_code, 35u) << "a VPD is never newer";
    // The first word is not the 0xBDBDBDBD that a bundle starts with.
    u32 notBundle[8] = {0x12345678};
    EXPECT_EQ(secure_nvm_upgrade(i, notBundle, (u8 *)notBundle, 32, NVM_UPGRADE_MFW, false), -1);
    EXPECT_EQ(g_code, 78u);
  });
  // Checked before the faulted store below, which does get as far as sending. The three refusals
  // above must neither begin a store nor transfer data.
  EXPECT_TRUE(since(m).where("op=cb23:0x10000").empty());
  EXPECT_TRUE(since(m).where("op=cb23:0x20000").empty());
  // From here the simulated firmware answers the data transfer with 0x200000, so the store fails
  // on the wire and not in a check of its input.
  session_.fault("vmnic30 cb23:0x20000 mcp=0x200000");
  OnK25([&](Tcl_Interp *i) {
    std::vector<u8> data(16, 1);
    EXPECT_EQ(nvm_store_image(i, "-cfg", data.data(), 16), -1);
    EXPECT_EQ(g_code, 18u);
  });
  // A file's words byte-swapped in place, a trailing part word kept.
  std::filesystem::create_directories(session_.root("/opt/Zavren_Corporation/img"));
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // library opens the file.
  std::ofstream(session_.root("/opt/Zavren_Corporation/img/w.bin"), std::ios::binary) << "abcdefghij";
  OnK25([&](Tcl_Interp *i) {
    EXPECT_EQ(reverse_endianity_file(i, "/opt/Zavren_Corporation/img/w.bin"), 0);
    EXPECT_EQ(reverse_endianity_file(i, "/opt/Zavren_Corporation/img/none"), 63);
  });
  // "abcd" and "efgh" are reversed as whole words, and the two bytes "ij" stay in order.
  EXPECT_EQ(zvtest::readFile(session_.root("/opt/Zavren_Corporation/img/w.bin")), "dcbahgfeij");
}

// A bundle on running bank 0: every paired image goes to the secondary bank, placed by the
// firmware and pending; on bank 1 (a newer bundle, against the bank just written) the primary.
TEST_F(UpgradeB4, ABundleIsWrittenToTheIdleBank) {
  // Puts the 32-byte header directly before the data without padding, so each data string here has
  // a length that is a multiple of four.
  auto image = [](u32 type, const std::string &data) {
    image_header h{0x669955AA, 3, type, 0, 0, 0, (u32)data.size(), 0};
    return std::string(reinterpret_cast<const char *>(&h), sizeof h) + data;
  };
  // The third word, 4, matches the number of images appended below and must change with them.
  const u32 head[4] = {0xBDBDBDBD, 1, 4, 0};
  for (long bank : {0L, 1L}) {
    const std::string v = "9.0.0." + std::to_string(bank + 1);
    std::string bundle = std::string(reinterpret_cast<const char *>(head), 16) +
                         image(1, groupReversed("TIM " + v)) + image(3, groupReversed("MIM " + v)) +
                         image(8, "trace1..") + image(13, "marlin..");
    const uint64_t m = session_.journal().mark();
    OnK25([&](Tcl_Interp *i) {
      Vrn2Helper::SetPutFileMarker("upgrade -mfw bundle");
      toe_set_int(i, "RUNNING_MFW_VER", 0x08320C00);
      // Selects the bank taken as running, which decides whether types 1, 3, 8 and 13 are placed
      // as themselves or as their partners 2, 4, 9 and 21.
      toe_set_int(i, "ACTIVE_BUNDLE", bank);
      EXPECT_EQ(secure_nvm_upgrade(i, &bundle[0], (u8 *)&bundle[0], (u32)bundle.size(), NVM_UPGRADE_MFW, true), 0)
          << g_code;
      EXPECT_EQ(g_mfw_version[0], 9);
    });
    EXPECT_EQ(since(m).where("op=mfw:begin").values("kind"), (Strings{"1"}));
    EXPECT_EQ(since(m).where("op=mfw:place").values("type"),
              bank == 0 ? (Strings{"2", "4", "9", "21"}) : (Strings{"1", "3", "8", "13"}));
    EXPECT_EQ(since(m).where("op=mfw:dir").size(), 1u) << "one directory for the whole bundle";
    const std::string dir = zvmtest::Board867("K25").board().nvmDirectory();
    size_t pending = 0;
    // Resuming one past the last hit keeps the search from finding the same entry again. The total
    // is four after the second pass too, not eight.
    for (size_t p = dir.find(", pending"); p != std::string::npos; p = dir.find(", pending", p + 1)) ++pending;
    EXPECT_EQ(pending, 4u) << dir;
    EXPECT_EQ(zvtest::fixgenVerify("867xx", session_.dir() + "/state/adapters/K25/nvm.bin"), "");
  }
}

// The command on K25 as a request of the bridge: `words` on vmnic30, the request's code.
U32 onVmnic30(std::vector<const char *> words) {
  U32 h = 0;
  EXPECT_TRUE(zvfwreq::FindFunction("vmnic30", &h));
  // The records are copied for the function before the command runs, and this is repeated for
  // every request.
  zvfwreq::CopyRecords(h);
  return zvfwreq::Run(words);
}

// Runs whole commands through the bridge and then inspects the NVM file and the journal, where the
// tests above call the library's functions directly.
class UpgradeCommandB4 : public UpgradeB4 {
 protected:
  // Writes below the session's root but returns the path as the simulated host names it, which is
  // the form the command expects.
  std::string put(const char *hostPath, const std::string &data) {
    std::ofstream(session_.root(hostPath), std::ios::binary) << data;
    return hostPath;
  }
  std::string nvm() { return zvtest::readFile(session_.dir() + "/state/adapters/K25/nvm.bin"); }
  std::string verify() { return zvtest::fixgenVerify("867xx", session_.dir() + "/state/adapters/K25/nvm.bin"); }
  // Reads the image from the board itself, without a library request, so a test can call it
  // between commands.
  std::string storedCfg1() {
    zvmtest::Board867 kb("K25");
    std::string img(sizeof(nvm_cfg1), '\0');
    kb.board().nvmRead(kb.image("NVM_CFG1"), &img[0], (uint32_t)img.size());
    return img;
  }
  static u32 word(const std::string &img, size_t off) {
    u32 v = 0;
    memcpy(&v, img.data() + off, 4);
    return v;
  }
};

// A boot agent through the bridge's "upgrade": placed by the firmware, NVM_CFG1 and
// DEFAULT_CFG given its size, the multi-boot version cleared; the same ROM again is refused.
TEST_F(UpgradeCommandB4, BootAgentUpgradeRunsEndToEnd) {
  // Guards the later check: a version that was zero from the start would make the clearing look
  // successful without any work done.
  ASSERT_NE(word(storedCfg1(), offsetof(nvm_cfg1, glob.wbi_version)) & 0xFFFFFFu, 0u) << "K25 starts with a version";
  const std::string rom = optionRom(9, 1, false);
  const std::string file = put("/tmp/wba.bin", rom);
  uint64_t m = session_.journal().mark();
  EXPECT_EQ(onVmnic30({"upgrade", "-noreset", "-F", "-wba", file.c_str()}), 0u);
  // Four separate stores, first the ROM as type 5 and then the configuration images, type 10
  // twice. Each has its own begin of kind 2, unlike a bundle's single begin of kind 1.
  EXPECT_EQ(since(m).where("op=mfw:place").values("type"), (Strings{"5", "10", "26", "10"}));
  EXPECT_EQ(since(m).where("op=mfw:begin").values("kind"), (Strings{"2", "2", "2", "2"}));
  zvmtest::Board867 kb("K25");
  const std::string dir = kb.board().nvmDirectory();
  EXPECT_NE(dir.find("WBA at 0x"), std::string::npos) << dir;
  std::string placed(rom.size(), '\0');
  kb.board().nvmRead(kb.image("WBA"), &placed[0], (uint32_t)placed.size());
  // 0x44 is the PCIR structure at 0x40 plus its 4-byte signature. The ids follow there and are
  // rewritten for the adapter, so the comparison stops before them.
  EXPECT_EQ(placed.substr(0, 0x44), rom.substr(0, 0x44)) << "the ROM as given up to its ids";
  const std::string cfg = storedCfg1();
  EXPECT_EQ(word(cfg, offsetof(nvm_cfg1, glob.wbi_version)) & 0xFFFFFFu, 0u);
  EXPECT_EQ(word(cfg, offsetof(nvm_cfg1, glob.wbi_date)), 0u);
  EXPECT_EQ(verify(), "");

  const std::string before = nvm();
  m = session_.journal().mark();
  EXPECT_EQ(onVmnic30({"upgrade", "-noreset", "-wba", file.c_str()}), 35u) << "not newer without -F";
  EXPECT_TRUE(since(m).where("op=mfw:begin").empty());
  EXPECT_EQ(nvm(), before);
}

// The library's own words: "-F" before the image word upgrades NVM_CFG1 without checks;
// refused words and files record their code and write nothing.
TEST_F(UpgradeCommandB4, ConfigurationImageAndRefusals) {
  // Starting from the stored image keeps every other field as the board had it, including its
  // nonzero multi-boot version.
  std::string cfg = storedCfg1();
  cfg[offsetof(nvm_cfg1, glob.generic_cont1)] ^= 0x10;
  const std::string file = put("/tmp/cfg.bin", cfg);
  const std::string empty = put("/tmp/empty.bin", "");
  const std::string odd = put("/tmp/odd.bin", "abcde");
  const std::string before = nvm();
  struct Case {
    std::vector<const char *> words;
    U32 code;
  } refused[] = {
      {{"_upgrade", "-cfg", "-F", file.c_str()}, 78},  // the word before the file is "-F"
      {{"_upgrade", "-F", file.c_str()}, 2},           // no image word
      {{"_upgrade", file.c_str()}, 2},
      {{"_upgrade", "-nosuch", file.c_str()}, 78},
      {{"_upgrade", "-cfg", empty.c_str()}, 78},
      {{"_upgrade", "-cfg", "/tmp/none.bin"}, 63},
  };
  // One mark covers the whole list, so a single begin from any refused command fails the check
  // after the loop.
  uint64_t m = session_.journal().mark();
  for (const Case &c : refused) EXPECT_EQ(onVmnic30(c.words), c.code) << c.words[c.words.size() - 2];
  EXPECT_TRUE(since(m).where("op=mfw:begin").empty());
  EXPECT_EQ(nvm(), before);

  EXPECT_EQ(onVmnic30({"_upgrade", "-F", "-cfg", file.c_str()}), 95u) << "written: reboot";
  const std::string now = storedCfg1();
  EXPECT_EQ(word(now, offsetof(nvm_cfg1, glob.generic_cont1)), word(cfg, offsetof(nvm_cfg1, glob.generic_cont1)));
  // The file carried the board's old version in, so zero here means the command cleared it after
  // or while writing the image.
  EXPECT_EQ(word(now, offsetof(nvm_cfg1, glob.wbi_version)) & 0xFFFFFFu, 0u);
  EXPECT_EQ(verify(), "");
  // A file of no whole words goes out zero-padded, its header counting whole words.
  m = session_.journal().mark();
  EXPECT_EQ(onVmnic30({"_upgrade", "-F", "-meta", odd.c_str()}), 95u);
  // The 5 bytes are rounded up to two words, 8 bytes. Only the first header record is looked at,
  // and at() throws if there is none.
  EXPECT_EQ(since(m).where("op=mfw:header").values("byte_cnt").at(0), "8");
}

}  // namespace

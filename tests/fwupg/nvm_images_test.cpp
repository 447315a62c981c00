// The 86531-family NVM manager on the simulated BX2 board, inside requests of the bridge:
// version texts and the rules that refuse an image, the boot agent's kind-by-kind rule,
// SWIM groups, room finding with compaction and image programming, checked on nvm.bin with
// fixgen's verifier and in the debug log.
#include <gtest/gtest.h>
#include <string.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "../support/board_test.h"
#include "../support/library_op.h"
#include "ToeContext.h"
#include "common_nvm_manager.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

constexpr u32 kBcRev = 0x070F0200;  // the running boot code of BX2's recipe

// Scans the library's own table, so row numbers here follow its order. An unknown name records a
// failure without stopping the test, and row 0 is then used in its place.
u32 RowOf(const char *name) {
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT; ++i)
    if (strcmp(img_table[i].name, name) == 0) return i;
  ADD_FAILURE() << name;
  return 0;
}

// An image as a file holds it: host-order words, its text word-reversed at `at`.
std::vector<u8> TextImage(u32 length, const std::string &text, u32 at = 16) {
  std::vector<u8> b(length, 0);
  // Byte i lands mirrored inside its 4-byte word: i = 0 goes to at + 3 and i = 5 to at + 6. No
  // bounds are checked, so length must cover at plus the text rounded up to a multiple of 4.
  for (size_t i = 0; i < text.size(); ++i) b[at + (i & ~3u) + 3 - (i & 3)] = (u8)text[i];
  return b;
}

// Copies in host order without a bounds check; memcpy also allows an offset that is not aligned
// for a u32.
void Put32(std::vector<u8> &b, size_t at, u32 v) { memcpy(&b[at], &v, 4); }

// One PCI option ROM in ROM byte order; EFI ROMs carry a PE image with its minor version.
std::vector<u8> Rom(u8 code_type, u16 level, bool last, u8 units = 2, u16 machine = 0, u16 efi = 0,
                    u8 structure = 3, u16 vid = 0x7A10, u16 did = 0x168E) {
  // The size in 512-byte units is written twice below, at r[2] and in the PCIR structure, and both
  // must agree with the buffer. One unit is enough for the EFI layout, whose last write is at
  // 0x107.
  std::vector<u8> r(512u * units, 0);
  r[0] = 0x55, r[1] = 0xAA, r[2] = units;
  const u32 p = 0x40;
  if (code_type == 3) {
    Put32(r, 4, 0x0EF1);
    r[10] = (u8)machine, r[11] = (u8)(machine >> 8);
    r[22] = 0x80;  // PE image at 0x80
    u8 *pe = &r[0x80];
    pe[0] = 'M', pe[1] = 'Z';
    // Offset 60 of the MZ header points to the PE header, here 0x80 + 0x40 = 0xC0 from the start
    // of the ROM.
    pe[60] = 0x40;
    u8 *h = pe + 0x40;
    h[0] = 'P', h[1] = 'E';
    // The optional header starts after the 4-byte signature and the 20-byte file header, so 24
    // holds its magic, 0x020B for PE32+, and 70 is its offset 46, the minor image version.
    h[24] = 0x0B, h[25] = 0x02;
    h[70] = (u8)efi, h[71] = (u8)(efi >> 8);
  }
  r[24] = p;
  r[p] = 'P', r[p + 1] = 'C', r[p + 2] = 'I', r[p + 3] = 'R';
  r[p + 4] = (u8)vid, r[p + 5] = (u8)(vid >> 8), r[p + 6] = (u8)did, r[p + 7] = (u8)(did >> 8);
  // The tests tell two kinds of code type 0 apart by this byte: with 0 the version text reads
  // "legacy WBA", with 3 it reads "PCI30 WBA".
  r[p + 12] = structure;
  // The level packs a version as nibble, nibble, byte: 0x7400 reads as 7.4.0 and 0x7F03 as 7.15.3.
  // The EFI minor version uses the same split, so 0x2105 reads as 2.1.5.
  r[p + 16] = units, r[p + 18] = (u8)level, r[p + 19] = (u8)(level >> 8);
  r[p + 20] = code_type;
  // Bit 7 marks the end of the chain. A ROM followed by another must be built with last = false.
  r[p + 21] = last ? 0x80 : 0;
  return r;
}

std::vector<u8> Cat(std::vector<u8> a, const std::vector<u8> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads one big-endian word of the NVM contents. The cast to u8 matters, because a plain char
// above 0x7F could sign-extend into the higher bytes.
u32 Be(const std::string &nv, u32 at) {
  const u8 *p = reinterpret_cast<const u8 *>(nv.data()) + at;
  return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

// What enough_room answers tells the free bytes: the largest image that still fits (run
// inside a library operation).
u32 LargestThatFits() {
  u32 lo = 0, hi = common_nvm_nvm_size();
  while (lo + 4 < hi) {
    const u32 mid = ((lo + hi) / 2) & ~3u;
    if (enough_room(0, 0xA0000000u, mid, nullptr, 0) == NVM_ENOUGH_ROOM)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

class NvmImages : public zvtest::BoardTest {
 protected:
  // Runs the body as one request on vmnic2 and returns the request's code. An ASSERT inside a body
  // leaves just that lambda, so the test continues after Op even when one fails.
  U32 Op(std::function<void(Tcl_Interp *)> body) { return zvtest::InLibraryOp("vmnic2", std::move(body)); }
};

TEST_F(NvmImages, VersionRulesByImageKind) {
  // Each row pairs the stored text (nvm) with the offered one (fresh) on a given chip. An empty
  // says means that the log must not mention an aborted upgrade.
  struct Case {
    const char *name, *nvm, *fresh;
    const char *did, *rev;
    int result;
    const char *says;
  } cases[] = {
      {"SWIM3", "SWIM3 7.10.2.1", "SWIM3 7.10.3", "5774", "B0", 0, ""},
      {"BC1", "MFW1 7.1.2.3", "BC1 7.2.0", "5774", "B0", -1, "File has an invalid version string. Upgrade aborted for image: BC1"},
      {"BC1", "MFW1 7.1.2", "BC1 7.2.0", "5774", "B0", 0, ""},
      {"BC1", "s2p 7.1.2.", "bc1 D7.1.3", "5774", "B0", 0, ""},
      {"NIC_PRTION", "Rev3", "Rev4", "5774", "B0", 0, ""},
      {"NIC_PRTION", "Rev4", "Rev4", "5774", "B0", -1,
       "Given version(Rev4) is same as NVRAM version(Rev4). \nUpgrade aborted for image NIC_PRTION.\n"},
      {"WCM", "Rev5", "v1.0.0", "5774", "B0", 0, ""},
      {"B3_WC", "", "", "5774", "B0", 0, ""},
      {"VPD", "VPD 3", "VPD 3", "5774", "B0", -1, "is same as NVRAM version"},
      {"L2T", "L2T 4.1.0", "L2T 4.2.0", "5710", "A0", -1,
       "ERROR: Bootcode version 4.2.0 and above do not support chip revision A0\n"},
      {"L2T", "L2T 4.1.0", "L2T 4.2.0", "5710", "B0", 0, ""},
      {"MFW1", "MFW1 6.4.0", "MFW1 6.4.1", "5714", "A0", -1, "do not support 86534 chip rev A0"},
      {"IPMI", "IPMI D1.2.3", "IPMI 1.2.2", "5774", "B0", -1, "is older than NVRAM version"},
      {"NCSI_CMN", "NCSIv 1.2.3", "NCSIv 1.2.4", "5774", "B0", 0, ""},
      {"I_B_CFG", "v1.2", "v1.1x", "5774", "B0", -1, "is older than"},
      {"CFG_SHARED", "N/A", "N/A", "5774", "B0", -1, "is same as NVRAM version(N/A)"},
      {"SWIM2", "SWIM2 7.10", "SWIM2 7.11.0", "5774", "B0", -1, "invalid version string"},
  };
  Op([&](Tcl_Interp *interp) {
    for (const Case &c : cases) {
      // The chip is set anew for each row because some rules depend on it: L2T 4.2.0 is refused on
      // 5710 A0 but accepted on 5710 B0.
      toe_set_text(interp, "DID", c.did);
      toe_set_text(interp, "CHIP_REV", c.rev);
      // Drops what was logged so far, so that the next NewLog call returns the text of this row
      // alone.
      NewLog();
      // The validator takes writable char pointers, so the literals are copied first. For the
      // empty B3_WC texts, &n[0] points at the terminating null.
      std::string n = c.nvm, m = c.fresh;
      EXPECT_EQ(common_nvm_image_version_validation(c.name, &n[0], &m[0]), c.result) << c.name << " " << c.nvm;
      const std::string log = NewLog();
      if (*c.says) {
        EXPECT_NE(log.find(c.says), std::string::npos) << c.name << ": " << log;
      } else {
        EXPECT_EQ(log.find("Upgrade aborted"), std::string::npos) << c.name << ": " << log;
      }
    }
  });
  // The fields are added, not masked: build 3904 is 0xF40, which shifted by 8 carries into the
  // minor byte and gives 0x07194000.
  EXPECT_EQ(common_nvm_version_code(7, 10, 3904, 0), 0x070A0000u + 3904u * 256u);
}

TEST_F(NvmImages, VersionTextsOfTheBoardAndOfBuffers) {
  Op([&](Tcl_Interp *) {
    // The lookup uses EXPECT because gtest's ASSERT macros need a function that returns void, and
    // this lambda returns the text.
    auto of_entry = [](u32 type, const char *name) {
      u32 index = 0, start = 0;
      EXPECT_EQ(common_nvm_nvm_find_dir_entry(type, &index, &start), 0) << name;
      char text[256] = {};
      common_nvm_fw_ver_string(start, name, text, 0);
      return std::string(text);
    };
    EXPECT_EQ(of_entry(0x00000000u, "BC2"), "v7.15.2");
    EXPECT_EQ(of_entry(0x70000000u, "L2T"), "L2T 2.1.5");
    EXPECT_EQ(of_entry(0xD0000000u, "ISCSI_B"), "v7.15.1");
    EXPECT_EQ(of_entry(0xC0000000u, "I_B_CFG"), "v1.2");
    EXPECT_EQ(of_entry(0x10000000u, "WBA"), "PCI30 WBA 7.15.2") << "the recipe's EFI ROM does not pass its checks";
    u32 s = 0, l = 0, row = 0;
    ASSERT_EQ(common_nvm_get_image_in_extended_dir_info("WCM", &s, &l, &row), 0);
    char text[256];
    common_nvm_fw_ver_string(s, "WCM", text, 0);
    EXPECT_STREQ(text, "v1.2.3");
    // The same start address is read under another name: the name selects the rule, so the WCM
    // image now gives "N/A" instead of "v1.2.3".
    common_nvm_fw_ver_string(s, "CFG_SHARED", text, 0);
    EXPECT_STREQ(text, "N/A");
    char legacy[32] = "x", efi[32] = "none";
    EXPECT_EQ(common_nvm_read_wba_efi_versions(legacy, efi), 0);
    EXPECT_STREQ(legacy, "7.15.2");
    EXPECT_STREQ(efi, "none") << "left as the caller set it";
    EXPECT_EQ(common_nvm_read_mfw_version(text), -1) << "no MFW1 image";

    // Buffers: the same rules, never a byte outside the buffer.
    std::vector<u8> usr(64, 0);
    Put32(usr, 0, 0x41424344u);
    common_nvm_fw_ver_string_of_image(usr.data(), (u32)usr.size(), "USR_BLK", text);
    EXPECT_STREQ(text, "ABCD");
    std::vector<u8> l2(64, 0);
    // The low byte is the major number, the next byte the minor, and the upper half the build:
    // 0x03, 0x05 and 0x0180 = 384.
    Put32(l2, 0, 0x01800503u);
    common_nvm_fw_ver_string_of_image(l2.data(), (u32)l2.size(), "L2U", text);
    EXPECT_STREQ(text, "L2U 3.5.384");
    std::vector<u8> boot(64, 0);
    Put32(boot, 4, 0x1000);  // text pointer far past the end
    common_nvm_fw_ver_string_of_image(boot.data(), (u32)boot.size(), "ISCSI_B", text);
    EXPECT_STREQ(text, "");
    // The 12 characters sit at bytes 16 to 27, so the 20-byte length passed below cuts the text
    // after its first word.
    std::vector<u8> swim = TextImage(64, "SWIM4 7.15.2");
    common_nvm_fw_ver_string_of_image(swim.data(), 20, "SWIM4", text);
    EXPECT_STREQ(text, "") << "a cut image has no text";
    common_nvm_fw_ver_string_of_image(swim.data(), (u32)swim.size(), "SWIM4", text);
    EXPECT_STREQ(text, "SWIM4 7.15.2");
    image_header_t h{0x669955AAu, 1, 0x6C706269u, 0, 0};
    EXPECT_EQ(common_nvm_nvm_is_legacy_iscsi_image(&h), 0);
    h.type = 0x62690000u;
    EXPECT_EQ(common_nvm_nvm_is_legacy_iscsi_image(&h), -1);
  });
}

TEST_F(NvmImages, BootAgentIsComparedKindByKind) {
  const std::vector<u8> legacy740 = Rom(0, 0x7400, false, 2, 0, 0, 0);
  const std::vector<u8> efi215 = Rom(3, 0, true, 2, 0x8664, 0x2105);
  const std::vector<u8> nvm_rom = Cat(legacy740, efi215);
  // The rows in turn drop a stored kind, bring an older legacy ROM, repeat the stored chain, raise
  // EFI x64 alone, and add a new kind beside unchanged ones. The last two pass, so an equal
  // version does not refuse a chain that brings something new.
  struct Case {
    std::vector<u8> fresh;
    int result;
    const char *says;
  } cases[] = {
      {Rom(0, 0x7600, true, 2, 0, 0, 0), -1, "This \"nvm upgrade\" operation involves removal of EFI x64.\n"},
      {Cat(Rom(0, 0x7300, false, 2, 0, 0, 0), efi215), -1,
       "Given version (7.3.0) is older than NVRAM version(7.4.0). Upgrade aborted for image legacy WBA.\n"},
      {nvm_rom, -1, "is same as NVRAM version(2.1.5). Upgrade aborted for image EFI x64.\n"},
      {Cat(Rom(0, 0x7400, false, 2, 0, 0, 0), Rom(3, 0, true, 2, 0x8664, 0x2106)), 0, ""},
      {Cat(Cat(legacy740, Rom(3, 0, false, 2, 0x8664, 0x2105)), Rom(3, 0, true, 2, 0xAA64, 0x1000)), 0, ""},
  };
  Op([&](Tcl_Interp *) {
    u32 index = 0, start = 0;
    ASSERT_EQ(common_nvm_nvm_find_dir_entry(0x10000000u, &index, &start), 0);
    // Programming takes a writable pointer, hence the copy. It is written at the existing WBA
    // start, so the chain to compare against is known instead of the board's own.
    std::vector<u8> copy = nvm_rom;
    u32 written = 0;
    ASSERT_EQ(common_nvm_program_nvm(copy.data(), (u32)copy.size(), start, 0, &written), 0);
    char text[512];
    common_nvm_fw_ver_string(start, "WBA", text, 0);
    EXPECT_STREQ(text, "legacy WBA 7.4.0;EFI x64 2.1.5");
    for (const Case &c : cases) {
      NewLog();
      EXPECT_EQ(common_nvm_image_wba_version_validation(start, (u64)(uintptr_t)c.fresh.data(), (u32)c.fresh.size()),
                c.result)
          << c.says;
      if (*c.says) {
        EXPECT_NE(NewLog().find(c.says), std::string::npos) << c.says;
      }
    }
    // A chain that claims more than the buffer holds fails cleanly.
    std::vector<u8> cut(efi215.begin(), efi215.begin() + 200);
    // The 200 bytes still include the PCIR structure at 0x40, which claims 2 units, or 1024 bytes.
    NewLog();
    EXPECT_EQ(common_nvm_image_wba_version_validation(start, (u64)(uintptr_t)cut.data(), (u32)cut.size()), -1);
    EXPECT_NE(NewLog().find("WBA upgrade error."), std::string::npos);
  });
}

TEST_F(NvmImages, SwimGroupsOfTheRunningBootCode) {
  // The text starts at byte 16, and the longest, 13 characters, fills whole words up to byte 31,
  // so the word at 32 does not overwrite it. SWIM1 alone gets the boot code revision there.
  auto swim = [](const std::string &name, const std::string &ver, u32 word8 = 0) {
    std::vector<u8> b = TextImage(256, name + " " + ver);
    Put32(b, 32, word8);
    return b;
  };
  Op([&](Tcl_Interp *) {
    struct Img {
      const char *row;
      std::vector<u8> data;
    } images[] = {
        {"SWIM1", swim("SWIM1", "7.15.2", kBcRev)},
        {"SWIM2", swim("SWIM2", "7.15.2")},
        {"SWIM1B", swim("SWIM1B", "7.15.3")},
        {"SWIM2B", swim("SWIM2B", "7.15.3")},
    };
    for (Img &i : images)
      ASSERT_EQ(common_nvm_prog_image_in_extended_dir(i.data.data(), (u32)i.data.size(), RowOf(i.row), 0, 1, 0, 0), 0)
          << i.row;
    // These globals name the version about to be installed, 7.15.3, which is what the B images
    // carry. The other pair carries 7.15.2, the version of the running boot code.
    new_mfw_major = 7, new_mfw_minor = 15, new_mfw_build = 3, new_mfw_drop = 0;
    // Starting from 9, which is no expected group, shows that both results were really written.
    u32 active = 9, holding = 9;
    EXPECT_EQ(common_nvm_find_active_unused_swim_images(&active, &holding), 0);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(holding, 2u);
    EXPECT_EQ(running_bc_build, 2u);
    u32 s = 0, l = 0, row = 0;
    ASSERT_EQ(common_nvm_get_image_in_extended_dir_info("SWIM1", &s, &l, &row), 0);
    // The three checks share start and revision, so the changed type alone explains the 0 in the
    // last one.
    EXPECT_EQ(active_swim_image(0xE0000001u, s, kBcRev), 1);
    EXPECT_EQ(fixed_offset_image(0xE0000001u, s, kBcRev), 1);
    EXPECT_EQ(active_swim_image(0x70000000u, s, kBcRev), 0) << "not a SWIM type";
    // Group 1 runs the boot code, so the images of the other group are removed while SWIM1 must
    // survive.
    EXPECT_EQ(common_nvm_delete_unused_swim_images(&active), 0);
    EXPECT_EQ(active, 1u);
    u32 found = 0;
    common_nvm_nvm_find_image_in_extended_dir(&found, 0x10800003u, nullptr, nullptr, nullptr);
    EXPECT_EQ(found, 0u) << "SWIM1B does not run the boot code";
    common_nvm_nvm_find_image_in_extended_dir(&found, 0x30800003u, nullptr, nullptr, nullptr);
    EXPECT_EQ(found, 0u) << "the board's own SWIM3B (7.14.1) goes with its group";
    for (u32 type : {0xE0000001u, 0x10000003u}) {
      common_nvm_nvm_find_image_in_extended_dir(&found, type, nullptr, nullptr, nullptr);
      EXPECT_EQ(found, 1u) << std::hex << type;
    }
  });
  // The verifier runs after the request has ended, on the NVM as the request left it.
  EXPECT_EQ(Verify(), "");
}

TEST_F(NvmImages, DirectoryImagesAreVersionCheckedAndMoved) {
  std::vector<u8> l2t(1024, 0);
  Put32(l2t, 0, 0x00050102u);  // 2.1.5, as in NVM
  // The last argument, 1, asks for the version check; the boot agent test passes 0 and gets a
  // "Forced upgrading" line in the log.
  EXPECT_EQ(Op([&](Tcl_Interp *) {
              EXPECT_EQ(common_nvm_prog_image_by_idx(l2t.data(), (u32)l2t.size(), RowOf("L2T"), 1), -1);
            }),
            35u)
      << "a refused version is the request's code";
  EXPECT_NE(NewLog().find("Given version(L2T 2.1.5) is same as NVRAM version(L2T 2.1.5). "), std::string::npos);
  Put32(l2t, 0, 0x00060102u);
  EXPECT_EQ(Op([&](Tcl_Interp *) {
              EXPECT_EQ(common_nvm_prog_image_by_idx(l2t.data(), (u32)l2t.size(), RowOf("L2T"), 1), 0);
            }),
            95u);
  EXPECT_NE(NewLog().find("Upgrading L2T image: from ver L2T 2.1.5 to ver L2T 2.1.6"), std::string::npos);
  const std::string nv = Nvm();
  bool seen = false;
  for (u32 i = 0; i < 16; ++i) {
    // Directory entries are 12 bytes each: the load address at 20 + 12 * i, the attribute word at
    // 24 + 12 * i and the start offset at 28 + 12 * i.
    const u32 attr = Be(nv, 24 + 12 * i);
    // The first mask selects the type bits and the second the length. An entry with length 0 holds
    // no image and is skipped.
    if ((attr & 0xF0800003u) != 0x70000000u || !(attr & 0x7FFFFC)) continue;
    EXPECT_FALSE(seen) << "one L2T entry";
    seen = true;
    EXPECT_EQ(attr & 0x7FFFFCu, 1028u) << "the image and its CRC";
    EXPECT_EQ(Be(nv, Be(nv, 28 + 12 * i)), 0x00060102u);
    EXPECT_EQ(Be(nv, 20 + 12 * i), 0x1C0000u) << "agent 3's load address";
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(Verify(), "");
}

TEST_F(NvmImages, BootAgentTakesThePortIdsAndItsSizeCode) {
  // The port's PCI ids, as a board's manufacturing data holds them.
  Op([&](Tcl_Interp *) {
    // The vendor id is in the upper half and the device id in the lower. Both offsets lie 44 bytes
    // into their blocks, which start at 256 and 2024.
    u32 pci_id = 0x7A11168Eu;
    ASSERT_EQ(common_nvm_write_nvram(300, &pci_id, 4, true), 0);
    ASSERT_EQ(common_nvm_write_nvram(2068, &pci_id, 4, true), 0);
    u32 crc = 0;
    // Each block is 848 bytes with its CRC in the last word, at m + 844. The CRC covers the ids,
    // so it has to be refreshed after they are written.
    for (u32 m : {256u, 2024u}) {
      ASSERT_EQ(common_nvm_compute_image_crc(m, 848, &crc, nullptr), 0);
      ASSERT_EQ(common_nvm_write_nvram(m + 844, &crc, 4, true), 0);
    }
  });
  // Two 1024-byte ROMs, the first with ids that both differ from the port's, so that the rewrite
  // of vendor and device can be seen.
  std::vector<u8> rom = Cat(Rom(0, 0x7F03, false, 2, 0, 0, 3, 0x7A10, 0x16A1), Rom(0, 0x7F03, true, 2, 0, 0, 0));
  ASSERT_EQ(rom.size(), 2048u);
  NewLog();
  U32 rc = Op([&](Tcl_Interp *interp) {
    // Copied into a string, so the comparison does not depend on the returned pointer staying
    // valid through the programming call.
    const std::string before = toe_get_text(interp, "FUNC_NUM");
    EXPECT_EQ(common_nvm_prog_image_by_idx(rom.data(), (u32)rom.size(), RowOf("WBA"), 0), 0);
    EXPECT_EQ(std::string(toe_get_text(interp, "FUNC_NUM")), before) << "back on the function it started with";
  });
  EXPECT_EQ(rc, 95u);
  const std::string log = NewLog();
  EXPECT_NE(log.find("Updating PCI ROM header with Vendor ID = 0x7a11 Device ID = 0x168e"), std::string::npos) << log;
  EXPECT_NE(log.find("Forced upgrading WBA image: from ver PCI30 WBA 7.15.2 to ver legacy WBA 7.15.3;PCI30 WBA 7.15.3"),
            std::string::npos)
      << log;
  const std::string nv = Nvm();
  // The size code is in bits 12 to 19 of the word 12 bytes into each feature block; these blocks
  // start right after the 848-byte ones, at 256 + 848 and 2024 + 848.
  for (u32 feature : {1104u, 2872u}) EXPECT_EQ((Be(nv, feature + 4 + 8) >> 12) & 0xFF, 1u) << "2 KB at " << feature;
  EXPECT_EQ(Verify(), "");
  u32 start = 0;
  for (u32 i = 0; i < 16; ++i)
    if ((Be(nv, 24 + 12 * i) & 0xF0800003u) == 0x10000000u) start = Be(nv, 28 + 12 * i);
  ASSERT_NE(start, 0u);
  // Stored word-reversed; each ROM image sums to 0 after the rewrite.
  u8 sum = 0;
  // Covers the first ROM of the chain, 1024 bytes. The u8 sum wraps at 256, as the ROM checksum
  // rule requires.
  for (u32 k = 0; k < 1024; ++k) sum = (u8)(sum + (u8)nv[start + (k & ~3u) + 3 - (k & 3)]);
  EXPECT_EQ(sum, 0);
  // The vendor id is at ROM offset 0x44, a word boundary, so after the reversal its low byte is
  // the last of that word.
  EXPECT_EQ((u8)nv[start + 0x40 + 4 + 3], 0x11) << "vendor id low byte";
}

TEST_F(NvmImages, RoomIsMadeByMovingImagesDown) {
  // Fill the NVM so that no gap holds the new image: the images above the gaps move down.
  std::vector<std::string> versions;
  auto texts = [&]() {
    std::vector<std::string> out;
    Op([&](Tcl_Interp *) {
      for (u32 type : {0x00000000u, 0x10000000u, 0x70000000u, 0x80000000u, 0xD0000000u, 0xC0000000u}) {
        u32 index = 0, start = 0;
        char text[256] = {};
        if (common_nvm_nvm_find_dir_entry(type, &index, &start) == 0) {
          u32 row = 0;
          common_nvm_find_entry_in_image_table(type, &row);
          common_nvm_fw_ver_string(start, img_table[row].name, text, 0);
        }
        out.push_back(text);
      }
    });
    return out;
  };
  const std::vector<std::string> before = texts();
  u32 free_bytes = 0;
  Op([&](Tcl_Interp *) {
    free_bytes = LargestThatFits();
    EXPECT_EQ(enough_room(0, 0xA0000000u, free_bytes + 8, nullptr, 0), NVM_NOT_ENOUGH_ROOM);
  });
  ASSERT_GT(free_bytes, 16384u);
  std::vector<u8> big(free_bytes - 4, 0);
  Put32(big, 0, 0x00030201u);
  Put32(big, big.size() - 4, 0x5A5A5A5Au);
  std::vector<u8> tooBig(free_bytes, 0);
  Op([&](Tcl_Interp *) {
    u32 at = 0;
    extended_dir_image_t dir;
    EXPECT_EQ(common_nvm_find_room(0xA0000000u, (u32)tooBig.size(), &dir, 0, 0, &at), NVM_ERR_NO_ROOM);
    EXPECT_EQ(at, 0xFFFFFFFFu);
    EXPECT_EQ(common_nvm_prog_image_by_idx(big.data(), (u32)big.size(), RowOf("L2U"), 1), 0);
  });
  EXPECT_EQ(texts(), before) << "every moved image reads as before";
  EXPECT_EQ(Verify(), "");
  const std::string nv = Nvm();
  u32 start = 0, len = 0;
  for (u32 i = 0; i < 16; ++i)
    if ((Be(nv, 24 + 12 * i) & 0xF0800003u) == 0xA0000000u) start = Be(nv, 28 + 12 * i), len = Be(nv, 24 + 12 * i) & 0x7FFFFC;
  ASSERT_EQ(len, free_bytes);
  EXPECT_EQ(Be(nv, start + len - 8), 0x5A5A5A5Au);
}

// Room that only a move of the image at a fixed address (BDN) makes is found by the second dry
// search; a read that fails in that search is a failed read, never a full NVM.
TEST_F(NvmImages, RoomPastAFixedImageIsFoundAndAFailedReadThereSaysSo) {
  u32 gap = 0;
  Op([&](Tcl_Interp *) {
    const u32 lo = LargestThatFits();
    // L2U takes all but 8 KiB, BDN goes above it, then L2U's record goes: a gap below BDN.
    gap = lo - 8192;
    std::vector<u8> big(gap - 4, 0);
    ASSERT_EQ(common_nvm_prog_image_by_idx(big.data(), (u32)big.size(), RowOf("L2U"), 0), 0);
    std::vector<u8> bdn(4096, 0);
    ASSERT_EQ(common_nvm_prog_image_in_extended_dir(bdn.data(), (u32)bdn.size(), RowOf("BDN"), 0, 1, 0, 0), 0);
    u32 index = 0;
    ASSERT_EQ(common_nvm_nvm_find_dir_entry(0xA0000000u, &index, nullptr), 0);
    ASSERT_EQ(common_nvm_update_dir_entry(index, 0, 0, 0, 0, 0), 0);
  });
  ASSERT_GT(gap, 16384u);
  const u32 n = gap + 2048;
  Op([&](Tcl_Interp *) {
    bool shift = false;
    EXPECT_EQ(common_nvm_room_found(0xA0000000u, n, 0, 0, &shift), 1);
    EXPECT_TRUE(shift) << "only with BDN moved";
    EXPECT_EQ(common_nvm_room_found(0xA0000000u, gap + 8192, 0, 0, &shift), 0) << "BDN's own bytes stay taken";
  });
  // The bootstrap reads of the search: the last one is the second dry search's, and a failure
  // there is the search's answer.
  const auto m = s_.journal().mark();
  Op([&](Tcl_Interp *) {
    bool shift = false;
    EXPECT_EQ(common_nvm_room_found(0xA0000000u, n, 0, 0, &shift), 1);
  });
  const std::vector<std::string> lens = s_.journal().since(m).where("op=ethtool:GEEPROM", "off=0x0").values("len");
  ASSERT_GE(lens.size(), 2u);
  ASSERT_EQ(lens[lens.size() - 1], "20");
  ASSERT_EQ(lens[lens.size() - 2], "20") << "one bootstrap read by each dry search";
  s_.fault("BX2 ethtool:GEEPROM@off=0x0 errno=EIO nth=" + std::to_string(lens.size()));
  Op([&](Tcl_Interp *) {
    bool shift = false;
    EXPECT_EQ(common_nvm_room_found(0xA0000000u, n, 0, 0, &shift), -1) << "a failed read, no full NVM";
  });
  s_.clearFaults();
  EXPECT_EQ(Verify(), "");
}

TEST_F(NvmImages, WholeWritesPadAndSplit) {
  Op([&](Tcl_Interp *) {
    extended_dir_image_t dir;
    u32 at = 0, written = 0;
    ASSERT_EQ(common_nvm_find_room(0xA0000000u, 1600, &dir, 0, 0, &at), 0);
    std::vector<u8> data(1500);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (u8)(i * 7);
    const std::vector<u8> copy = data;
    // With the CRC flag, 4 bytes are appended to the 1500, giving 1504 written, which fits in the
    // 1600 bytes asked for above.
    ASSERT_EQ(common_nvm_program_nvm(data.data(), 1500, at, NVM_PROG_CRC, &written), 0);
    EXPECT_EQ(written, 1504u);
    EXPECT_EQ(data, copy) << "the caller's buffer is left as it was";
    // The two values start out different, so a call that wrote neither could not pass the
    // comparison.
    u32 computed = 0, stored = 1;
    ASSERT_EQ(common_nvm_compute_image_crc(at, 1504, &computed, &stored), 0);
    EXPECT_EQ(computed, stored);
    // Lengths are rounded up to a multiple of 8: 100 becomes 104, while 96 below is already a
    // multiple and stays as it is.
    EXPECT_EQ(common_nvm_program_nvm(data.data(), 100, at, NVM_PROG_PAD8, &written), 0);
    EXPECT_EQ(written, 104u);
    EXPECT_EQ(common_nvm_program_nvm(data.data(), 96, at, NVM_PROG_PAD8, &written), 0);
    EXPECT_EQ(written, 96u);
  });
}

}  // namespace

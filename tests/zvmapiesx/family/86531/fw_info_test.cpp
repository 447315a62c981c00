// Version texts of each image type (from an image in memory) and the firmware inventory of
// the built-in boards by record version; the extended VPD reads.
#include <string.h>

#include "b86531_fixture.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_status.h"

namespace {

using b86531test::Be;
using b86531test::Lib;
using b86531test::Word;

// Each part overwrites bytes in place from its offset in a zero-filled buffer, so whatever a case
// leaves out reads as zero. A part has to start and end within `len`: one that runs past the end
// makes the image longer.
std::string Image(std::initializer_list<std::pair<U32, std::string>> parts, size_t len = 128) {
  std::string b(len, '\0');
  for (const auto &p : parts) b.replace(p.first, p.second.size(), p.second);
  return b;
}

// Formats from the image in memory, so no adapter is passed. The buffer is filled with 'X' first:
// a zero found in it afterwards was written by the call, and the returned string ends at the first
// one.
std::string Text(U32 type, const std::string &img, ZV_FW_INFO_86531 *info = nullptr) {
  char text[ZV_FW_VER_TEXT_LEN];
  memset(text, 'X', sizeof text);
  EXPECT_EQ(common_nvm_fw_ver_string(nullptr, 0, type, text, info, reinterpret_cast<const U8 *>(img.data()),
                                     (U32)img.size()),
            0u)
      << std::hex << type;
  EXPECT_NE(memchr(text, 0, sizeof text), nullptr) << "always terminated";
  return text;
}

// The text of a boot image at an unaligned place, stored with its words reversed.
std::string PointerText(const std::string &text, U32 w12) {
  // The text has to fit in the 94 bytes after 0x22, which also keeps the length a multiple of four
  // for the reversal below.
  std::string rom(128, '\0');
  // The pointer to the text: after the reversal this byte is the last of its word, so the word at
  // 4 reads 0x00000022 big-endian. 0x22 is 34, two bytes into a word, so the text begins in the
  // middle of a reversed word.
  rom[4] = 0x22;
  rom[12] = (char)(w12 & 0xFF), rom[13] = (char)(w12 >> 8);
  rom.replace(0x22, text.size(), text);
  std::string out;
  for (size_t i = 0; i < rom.size(); i += 4) out += std::string{rom[i + 3], rom[i + 2], rom[i + 1], rom[i]};
  return out;
}

TEST(FwInfo86531, VersionTextByImageType) {
  const std::string text16 = "ABCDEFGHIJKLMNOP";
  // The byte order differs by type: 0x00050102 gives 2.1.5 from the lowest byte up, 0x01020000
  // gives 1.2 from the highest down, and the low half 0x0201 of 0x0F070201 is swapped to 0x0102,
  // which is 258. The long texts show where each type cuts: at 16, 12 and 48 characters.
  struct Case {
    U32 type;
    std::string img, want;
  } cases[] = {
      {0x70000000, Image({{0, Be(0x00050102)}, {4, Be(1)}}), "L2T 2.1.5 opt"},
      {0x90000000, Image({{0, Be(0x00050102)}}), "L2X 2.1.5"},
      {0xA0000001, Image({{0, Be(3)}}), "VPD 3"},
      {0x10000001, Image({{0, Be(0x01020000)}}), "v1.2"},
      {0xA0000003, Image({{4, Be(0x0F070201)}}), "OCNVM 258.7.15"},
      {0x90800003, Image({{16, Be(0x00030201)}}), "v1.2.3"},
      {0x30000000, Image({{0, Be(5)}}), "Rev 5"},
      {0xE0000003, Image({}), "N/A"},
      {0x20000000, Image({{16, text16 + "QRS"}}), text16},
      {0x40000000, Image({{16, text16}}), "ABCDEFGHIJKL"},
      {0xB0000000, PointerText("v7.15.9", 0), "v7.15.9"},
      {0xD0000000, PointerText(std::string(60, 'i'), 0), std::string(48, 'i')},
  };
  for (const Case &c : cases) EXPECT_EQ(Text(c.type, c.img), c.want) << std::hex << c.type;
  ZV_FW_INFO_86531 info{};
  // The record version decides whether the flags are stored: at 7 the word 0xC0B0 at offset 12
  // gives 3, while at 6 the preset 9 has to survive, which a zero preset could not tell from a
  // stored zero.
  info.version = 7;
  Text(0xD0000000, PointerText("v1", 0xC0B0), &info);
  EXPECT_EQ(info.iscsi_boot_flags, 3u);
  info.version = 6;
  info.iscsi_boot_flags = 9;
  Text(0xD0000000, PointerText("v1", 0x86DD), &info);
  EXPECT_EQ(info.iscsi_boot_flags, 9u) << "only from version 7";
}

TEST(FwInfo86531, InventoryOfTheBuiltInBoards) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  ZV_FW_INFO_86531 f{};
  f.version = 11;
  ASSERT_EQ(ZVmapiGet86531FwInfo(a->index, &f), 0u);
  // The pointers refer into `f` itself, so the record has to be read before this table is used and
  // not refilled until the loop is done.
  struct Field {
    const U8 *text;
    const char *want;
  } fields[] = {
      {f.bc1_ver, "v7.15.2"},   {f.bc2_ver, "v7.15.2"},      {f.pxe_ver, "v7.15.2"},  {f.ipmi_ver, "v2.0.1"},
      {f.iscsib, "v7.15.1"},    {f.iscsi_cprg, "v7.15.3"},   {f.iscsib_cfg, "v1.2"},  {f.iscsib_cfg2, "v1.2"},
      {f.ncsi_ver, "v1.2.4"},   {f.ncsi_common, "v1.2.3"},   {f.l2t_ver, "L2T 2.1.5 opt"},
      {f.l2c_ver, "L2C 2.1.5"}, {f.fcoe_boot, "v7.15.4"},    {f.fcoe_cprg, "v7.15.5"}, {f.fcoe_cfg, "v1.3"},
      {f.fcoe_cfg2, "v1.3"},    {f.fcoe_cfg3, "v1.3"},       {f.iscsib_cfg3, "v1.2"}, {f.wcm, "v1.2.3"},
      {f.wba_ver, "PCI30 WBA v7.15.2"}, {f.efi_x64, "v2.1.4"}, {f.fcode, ""},         {f.ymp_ver, ""},
  };
  for (const Field &x : fields) EXPECT_STREQ(reinterpret_cast<const char *>(x.text), x.want) << x.want;
  EXPECT_EQ(f.has_extended_vpd, 1u);
  EXPECT_EQ(f.WbaVendorFlags, 3u);
  EXPECT_EQ(f.iscsi_boot_flags, 2u);
  // The address sits at the end of its eight bytes, after two zeros, unlike the partition record's
  // MACs, which start at the first byte.
  const U8 backup[8] = {0, 0, 0x02, 0x7A, 0x11, 0x04, 0x08, 0x00};
  EXPECT_EQ(memcmp(f.backup_mac_address, backup, 8), 0);
  // Five numbers packed six bits apart: 1.2.3.4.5 becomes 0x01083105.
  EXPECT_EQ(f.mfgKit_version, (1u << 24) | (2u << 18) | (3u << 12) | (4u << 6) | 5u);
  EXPECT_EQ(f.wbi_version, 0x07100300u);
  EXPECT_EQ(f.vpd.vpd_r[0], 0x82) << "the VPD in its own byte order";

  // Version 1: the boot codes and the primary directory's images only; version 3 adds the
  // extended directory and the L2 and NC-SI texts, not the VPD.
  ZV_FW_INFO_86531 v1{};
  v1.version = 1;
  ASSERT_EQ(ZVmapiGet86531FwInfo(a->index, &v1), 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(v1.bc1_ver), "v7.15.2");
  EXPECT_STREQ(reinterpret_cast<char *>(v1.iscsib), "v7.15.1");
  // The OR is zero only if all three texts are empty; the record started zeroed, so a text not
  // filled in reads as empty.
  EXPECT_EQ(v1.l2t_ver[0] | v1.fcoe_boot[0] | v1.wba_ver[0], 0);
  ZV_FW_INFO_86531 v3{};
  v3.version = 3;
  ASSERT_EQ(ZVmapiGet86531FwInfo(a->index, &v3), 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(v3.l2t_ver), "L2T 2.1.5 opt");
  EXPECT_STREQ(reinterpret_cast<char *>(v3.fcoe_boot), "v7.15.4");
  EXPECT_EQ(v3.vpd.vpd_r[0], 0);
  EXPECT_EQ(v3.wba_ver[0], 0) << "no option-ROM walk before version 4";

  // The management firmware's second image stands for the second bootcode and NC-SI.
  ZV_FW_INFO_86531 k{};
  k.version = 11;
  ASSERT_EQ(ZVmapiGet86531FwInfo(lib.Fn("vmnic22")->index, &k), 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(k.bc2_ver), "MFW2 7.15.0");
  EXPECT_STREQ(reinterpret_cast<char *>(k.ncsi_ver), "MFW2 7.15.0");
  EXPECT_EQ(k.ncsi_common[0], 0);

  // 11 is the newest version accepted, so the next one is refused.
  f.version = 12;
  EXPECT_EQ(ZVmapiGet86531FwInfo(a->index, &f), ZVMAPI_UNSUPPORTED_VERSION);
}

TEST(FwInfo86531, ShortKitImageDamagedHeadAndExtendedVpdReads) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  // The shared configuration image of 80 bytes: no multi-boot version, the kit version stays.
  const std::string nvm = lib.Nvm("BX2");
  // Third word of entry 15 in the table of 12-byte entries starting at 20, thus offset 208. It
  // holds the extended directory's place, whose first word is the entry count and whose own
  // entries start 8 bytes in.
  const U32 ext = Word(nvm, 20 + 12 * 15 + 8);
  for (U32 i = 0; i < Word(nvm, ext); ++i) {
    const U32 at = ext + 8 + 12 * i + 4;
    // The second word of an entry holds both type and length. The mask picks the type bits; only
    // the length bits 0x7FFFFC are replaced, and 80 is a multiple of four, so it leaves the two
    // low type bits alone. The loop reads the copy taken earlier, so its own writes do not disturb
    // it.
    if ((Word(nvm, at) & 0xF0800003) == 0xE0000003) lib.Poke("BX2", at, Be((Word(nvm, at) & ~0x7FFFFCu) | 80));
  }
  ZV_FW_INFO_86531 f{};
  f.version = 10;
  ASSERT_EQ(Get86531FwInfo(a, &f), 0u);
  EXPECT_EQ(f.wbi_version, 0u);
  EXPECT_EQ(f.wbi_date, 0u);
  EXPECT_NE(f.mfgKit_version, 0u);

  U32 len = 0;
  // A null buffer asks for the length only.
  ASSERT_EQ(Get86531ExtVpd(a, nullptr, &len), 0u);
  EXPECT_EQ(len, 80u) << "the image and its check word";
  U8 small[8];
  len = sizeof small;
  EXPECT_EQ(Get86531ExtVpd(a, small, &len), ZVMAPI_BUFSHORT);
  EXPECT_EQ(len, 8u) << "the caller's length stays";
  // `len` still holds 8 from the refused read, so the zero below shows that this failure clears
  // it, while a short buffer does not.
  EXPECT_EQ(Get86531ExtVpd(lib.Fn("vmnic10"), nullptr, &len), 235u);
  EXPECT_EQ(len, 0u);

  // One byte of the NVM's first word is enough for the whole inventory to be refused. It comes
  // last for this board, since the reads above need an intact head.
  lib.Poke("BX2", 1, std::string(1, '\0'));
  f.version = 11;
  EXPECT_EQ(Get86531FwInfo(a, &f), ZVMAPI_EEPROM_CORRUPTED);
  // The native road reads the same head through the driver channel.
  ZV_FW_INFO_86531 n{};
  n.version = 11;
  // The damage was done to BX2 alone; this function belongs to another adapter, so its read
  // succeeds.
  ASSERT_EQ(Get86531FwInfo(lib.Fn("vmnic20"), &n), 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(n.l2t_ver), "L2T 2.1.5 opt");
}

}  // namespace

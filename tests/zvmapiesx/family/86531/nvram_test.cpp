// NVRAM access of the 86531/864xx family: lookup by type in both directories, the head
// checks, the write's word order, the room search and the extended directory programming.
#include <string.h>

#include <algorithm>

#include "b86531_fixture.h"
#include "nvm86531_image.h"
#include "zv_config_fronts.h"
#include "zv_boards.h"
#include "zvmapi_status.h"

namespace {

using b86531test::Be;
using b86531test::Lib;
using b86531test::Word;

TEST(Nvram86531, BlocksFoundInEitherDirectory) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  struct Case {
    U32 type, len;
    ZV_STATUS st;
  } cases[] = {
      {0x70000000, 1028, 0},  // primary directory, with its check word
      {0x50000001, 512, 0},   // extended directory only
      {0xA0000001, 80, 0},
      {0x80800001, 0, 235},   // nowhere: length 0
  };
  for (const Case &c : cases) {
    U32 at = 1, len = 1;
    EXPECT_EQ(Get86531CfgOffsetLen(a, c.type, &at, &len), c.st) << std::hex << c.type;
    EXPECT_EQ(len, c.len) << std::hex << c.type;
  }
  // An extended directory that claims 70 images is searched over its 64 entries only.
  const std::string nvm = lib.Nvm("BX2");
  const U32 ext = Word(nvm, 20 + 12 * 15 + 8);
  lib.Poke("BX2", ext, Be(70));
  U32 at = 0, len = 0;
  EXPECT_EQ(Get86531CfgOffsetLen(a, 0xD0000003, &at, &len), 0u);
  EXPECT_EQ(len, 10244u);
  EXPECT_EQ(Get86531CfgOffsetLen(a, 0x80800001, &at, &len), 235u);
  // A damaged directory is refused before any entry is read.
  lib.Poke("BX2", 252, std::string(1, (char)(nvm[252] ^ 1)));
  EXPECT_EQ(Get86531CfgOffsetLen(a, 0x70000000, &at, &len), ZVMAPI_EEPROM_CORRUPTED);
}

TEST(Nvram86531, HeadChecks) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("S").board(zv::board::kB3_10G2P).set("chip", "b1").pci("0000:20:00").ports(2).nvm("b1-2p");
  h.function("0000:20:00.0").adapter("S").nic("vmnic100").driver("vrn2x", "7.15.2").mac("027A11700000");
  Lib lib(h);
  static U8 head[2024], path1[1088];
  auto m = lib.s.journal().mark();
  EXPECT_EQ(Obc86531RdTestNVRAM(lib.Fn("vmnic100"), head, path1), 0u);
  EXPECT_TRUE(lib.s.journal().since(m).where("off=0x7e8").empty()) << "no path-1 copy on B1";
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  m = lib.s.journal().mark();
  EXPECT_EQ(Obc86531RdTestNVRAM(a, head, path1), 0u);
  EXPECT_FALSE(lib.s.journal().since(m).where("off=0x7e8").empty());
  // A feature CRC that does not match fails after the manufacturing region passed.
  const std::string nvm = lib.Nvm("BX2");
  lib.Poke("BX2", 1200, std::string(1, (char)(nvm[1200] ^ 0x40)));
  std::string log = lib.Logged([&] { EXPECT_EQ(Obc86531RdTestNVRAM(a, head, path1), ZVMAPI_EEPROM_CORRUPTED); });
  EXPECT_NE(log.find("Obc86531RdTestNVRAM() feature checksum failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("manuf checksum failed"), std::string::npos);
}

TEST(Nvram86531, WritesReverseTheCallersWords) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  U8 buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const U32 off = 0x7F000;
  ASSERT_EQ(Obc86531WriteEeprom(a, off, buf, 8), 0u);
  const U8 reversed[8] = {4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(memcmp(buf, reversed, 8), 0) << "the caller's buffer is left reversed";
  EXPECT_EQ(lib.Nvm("BX2").substr(off, 8), std::string("\1\2\3\4\5\6\7\10", 8)) << "NVRAM holds the caller's order";
  U8 ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Obc86531WriteEeprom(a, off, ten, 10);
  const U8 tenAfter[10] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
  EXPECT_EQ(memcmp(ten, tenAfter, 10), 0) << "a trailing partial word keeps its order";
}

TEST(Nvram86531, RoomSearchPacksTheImagesDownwards) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  ASSERT_EQ(a->nvram_size, 512u << 10);
  const std::string before = lib.Nvm("BX2");
  // Boot code at 3112-4003, the second bootcode at 8192 (812 bytes with its check word): a
  // 5000-byte image moves the second one down to 4004 and fits behind it.
  U8 ext[776];
  U32 pos = 0;
  // A gap of exactly the image and its check word is taken as it stands: nothing moves.
  ASSERT_EQ(common_nvm_find_room(a, 0xA0000003, 8192 - 4004 - 4, ext, &pos), 0u);
  EXPECT_EQ(pos, 4004u);
  EXPECT_EQ(lib.Nvm("BX2"), before);
  ASSERT_EQ(common_nvm_find_room(a, 0xA0000003, 5000, ext, &pos), 0u);
  EXPECT_EQ(pos, 4004u + 812u);
  const std::string after = lib.Nvm("BX2");
  EXPECT_EQ(Word(after, 20 + 8), 4004u) << "entry 0 points at the moved image";
  EXPECT_EQ(after.substr(4004, 812), before.substr(8192, 812));
  EXPECT_EQ(Word(after, 12), 3112u) << "the boot code stayed";
  EXPECT_EQ(lib.Verify("BX2"), "");
  // An image larger than the whole NVRAM fails in the first phase.
  EXPECT_EQ(common_nvm_find_room(a, 0xA0000003, 600u << 10, ext, &pos), 241u);
  EXPECT_EQ(pos, 0xFFFFFFFFu);
}

// An extended VPD image: its version word, then a small VPD image with every word reversed.
std::string ExtVpd(uint32_t version, const std::string &pn) {
  std::string vpd = std::string("\x82\x02\x00Zv\x90", 6);
  std::string ro = "PN" + std::string(1, (char)pn.size()) + pn + "RV" + std::string("\x01\x00", 2);
  vpd += std::string(1, (char)ro.size()) + std::string(1, '\0') + ro + "x";
  while (vpd.size() % 4) vpd += '\0';
  std::string out = Be(version);
  for (size_t i = 0; i < vpd.size(); i += 4) {
    std::string g = vpd.substr(i, 4);
    std::reverse(g.begin(), g.end());
    out += g;
  }
  return out;
}

TEST(Nvram86531, ExtendedVpdProgrammedInPlaceOrIntoANewDirectory) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("S").board(zv::board::kB3_10G2P).set("chip", "b2").pci("0000:20:00").ports(2).nvm("b2-2p-noext");
  h.function("0000:20:00.0").adapter("S").nic("vmnic100").driver("vrn2x", "7.15.2").mac("027A11710000");
  Lib lib(h);
  std::string img = ExtVpd(3, "ZV-NEW-PART");
  // In place: the entry of the extended directory takes the new image.
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  const std::string before = lib.Nvm("BX2");
  const U32 ext = Word(before, 20 + 12 * 15 + 8);
  std::string log = lib.Logged([&] {
    EXPECT_EQ(ZVmapiSetExtVPD(a->index, reinterpret_cast<U8 *>(&img[0]), (U32)img.size()), 0u);
  });
  EXPECT_NE(log.find("common_nvm_prog_image_in_extended_dir() Programming VPD image: ver is VPD 3"), std::string::npos)
      << log;
  const std::string after = lib.Nvm("BX2");
  EXPECT_EQ(Word(after, ext), Word(before, ext)) << "no_images stays";
  EXPECT_EQ(Word(after, ext + 4), Word(before, ext + 4) - 80 + (U32)img.size() + 4) << "the image and its check word";
  EXPECT_EQ(lib.Verify("BX2"), "");
  U8 back[256];
  U32 len = sizeof back;
  ASSERT_EQ(Get86531ExtVpd(a, back, &len), 0u);
  ASSERT_EQ(len, img.size() + 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back), img.size()), img);
  // The region as read back, check word and all, is written again as it stands.
  EXPECT_EQ(ZVmapiSetExtVPD(a->index, back, len), 0u);
  EXPECT_EQ(Word(lib.Nvm("BX2"), ext + 4), Word(after, ext + 4)) << "not sealed twice";

  // The image in the primary directory and no extended one: the directory is created
  // (entry 15 = {0, 0xE100030C, address}) and the image moves into it.
  img = ExtVpd(3, "ZV-B2-PART");
  ADAPTER_INFO *b = lib.Fn("vmnic100");
  log = lib.Logged([&] { EXPECT_EQ(ZVmapiSetExtVPD(b->index, reinterpret_cast<U8 *>(&img[0]), (U32)img.size()), 0u); });
  EXPECT_NE(log.find("Upgrading VPD image: first time image, ver is VPD 3"), std::string::npos) << log;
  const std::string s2 = lib.Nvm("S");
  EXPECT_EQ(Word(s2, 20 + 12 * 15), 0u);
  EXPECT_EQ(Word(s2, 20 + 12 * 15 + 4), 0xE100030Cu);
  const U32 ext2 = Word(s2, 20 + 12 * 15 + 8);
  EXPECT_EQ(Word(s2, ext2), 1u);
  EXPECT_EQ(lib.Verify("S"), "");
  len = sizeof back;
  ASSERT_EQ(Get86531ExtVpd(b, back, &len), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back), img.size()), img) << "the lookup finds the new image";
  // A board without an extended VPD image answers the lookup's status and writes nothing.
  const std::string bt4 = lib.Nvm("BT4");
  EXPECT_EQ(ZVmapiSetExtVPD(lib.Fn("vmnic10")->index, reinterpret_cast<U8 *>(&img[0]), (U32)img.size()), 235u);
  EXPECT_EQ(lib.Nvm("BT4"), bt4);
}

// An image the NVRAM cannot hold beside the one it replaces (on BX2 all the room its images
// leave, which only the old image's place would complete), or once the extended directory it
// first needs is made (S, whose VPD image is in the primary directory), is refused with 241
// before anything is written.
TEST(Nvram86531, ExtendedVpdWithoutRoomIsRefusedWritingNothing) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("S").board(zv::board::kB3_10G2P).set("chip", "b2").pci("0000:20:00").ports(2).nvm("b2-2p-noext");
  h.function("0000:20:00.0").adapter("S").nic("vmnic100").driver("vrn2x", "7.15.2").mac("027A11710000");
  Lib lib(h);
  struct Case {
    const char *nic, *adapter;
    U32 len;
  } cases[] = {{"vmnic2", "BX2", zvtest::packedFree86531(lib.Nvm("BX2"))}, {"vmnic100", "S", 256u << 10}};
  for (const Case &c : cases) {
    std::string img = ExtVpd(5, "ZV-TOO-BIG");
    img.resize(c.len, '\0');
    const std::string before = lib.Nvm(c.adapter);
    EXPECT_EQ(ZVmapiSetExtVPD(lib.Fn(c.nic)->index, reinterpret_cast<U8 *>(&img[0]), (U32)img.size()), 241u) << c.adapter;
    EXPECT_TRUE(lib.Nvm(c.adapter) == before) << c.adapter << ": written";
  }
}

}  // namespace

// The legacy Harrow3 NVRAM: header checks, lookups, the directory writer with its placement,
// extended directory and compaction, erasing, buffered-flash addresses and the predicates of
// the NVRAM side. Every write is checked with fixgen's own reader.
#include "hr3_fixture.h"

namespace {

using hr3test::Hr3Copy;
using hr3test::Hr3Test;
using hr3test::Strings;

U32 be32(const std::vector<U8> &b, size_t at) {
  return (U32)b[at] << 24 | (U32)b[at + 1] << 16 | (U32)b[at + 2] << 8 | b[at + 3];
}

class Hr3Nvram : public Hr3Test {};

TEST_F(Hr3Nvram, HeaderChecksOfTheBuiltinImage) {
  Hr3Copy c("vmnic18");
  U8 h[512];
  EXPECT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u);
  EXPECT_TRUE(IsLegacyBootCode(c.get()));
  U32 size = 0;
  ASSERT_EQ(GetNvramSize(c.get(), &size), 0u);
  EXPECT_EQ(size, 64u * 1024);
  // A damaged region A counts only when the manufacturing region is checked.
  std::vector<U8> a = nvm("HR3", 200, 1);
  poke("HR3", 200, {(U8)(a[0] ^ 0x40)});
  EXPECT_EQ(GetNvramAsfReady(c.get(), h, 0), 0u);
  EXPECT_EQ(GetNvramAsfReady(c.get(), h, 1), 58u);
  poke("HR3", 200, a);
  // The magic as bytes, not as a host word.
  poke("HR3", 0, {0xAA, 0x55, 0x99, 0x66});
  EXPECT_FALSE(IsLegacyBootCode(c.get()));
  EXPECT_EQ(GetNvramAsfReady(c.get(), h, 0), 58u);
}

TEST_F(Hr3Nvram, FiveBytesAreWrittenAsTwoWordsWithTheDirectorySumKept) {
  Hr3Copy c("vmnic18");
  const U8 data[5] = {1, 2, 3, 4, 5};
  auto m = s.journal().mark();
  ASSERT_EQ(DirWrite(c.get(), 17, data, sizeof data, 0, 0, 0), 0u);
  U8 h[512];
  ASSERT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u);
  const S32 i = FindFirmDirIndex(c.get(), 17, h);
  ASSERT_EQ(i, 7) << "the first empty entry";
  const std::vector<U8> head = nvm("HR3", 0, 512);
  EXPECT_EQ(be32(head, 20 + 12 * 7 + 4), 0x11000002u) << "type 17, two words";
  const U32 at = be32(head, 20 + 12 * 7 + 8);
  EXPECT_EQ(nvm("HR3", at, 8), (std::vector<U8>{1, 2, 3, 4, 5, 0, 0, 0})) << "zero-padded";
  U32 sum = 0;
  for (U32 k = 20; k < 116; ++k) sum += head[k];
  EXPECT_EQ((sum + head[117]) & 0xFF, 0u);
  EXPECT_EQ(verify("hr3", "HR3"), "");
  // Data first, then the entry, then the checksums.
  Strings offs = since(m).where("op=ethtool:SEEPROM").values("off");
  ASSERT_GE(offs.size(), 3u);
  EXPECT_EQ(offs[0], zvsim::hex(at));
  EXPECT_EQ(offs[1], zvsim::hex(20 + 12 * 7));
  EXPECT_EQ(offs[2], "0x74");
  // Writing the type again reuses its entry; the old space is free for it.
  const U8 more[12] = {9};
  ASSERT_EQ(DirWrite(c.get(), 17, more, sizeof more, 0, 0, 0), 0u);
  ASSERT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u);
  EXPECT_EQ(FindFirmDirIndex(c.get(), 17, h), 7);
  EXPECT_EQ(verify("hr3", "HR3"), "");
}

TEST_F(Hr3Nvram, TheFirstExtendedWriteCreatesTheExtendedDirectory) {
  Hr3Copy c("vmnic18");
  U8 h[512];
  ASSERT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u);
  EXPECT_EQ(FindFirmDirIndex(c.get(), 130, h), -1) << "no extended directory yet";
  const U8 block[64] = {0, 0, 2, 4};
  ASSERT_EQ(DirWrite(c.get(), 130, block, sizeof block, 0, 0, 0), 0u);
  ASSERT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u);
  EXPECT_EQ(FindFirmDirIndex(c.get(), 16, h), 7) << "the directory took the empty main entry";
  EXPECT_EQ(FindFirmDirIndex(c.get(), 130, h), 128);
  EXPECT_EQ(verify("hr3", "HR3"), "");
  // No main entry is left: another main type has no room, an extended one does.
  EXPECT_EQ(DirWrite(c.get(), 17, block, 8, 0, 0, 0), 239u);
  ASSERT_EQ(DirWrite(c.get(), 131, block, 8, 0, 0, 0), 0u);
  ASSERT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u);
  EXPECT_EQ(FindFirmDirIndex(c.get(), 131, h), 129);
  // Erasing the extended entry leaves its place for the next write.
  U8 table[288] = {};
  memcpy(table, h + 20, 96);
  ASSERT_EQ(DirErase(c.get(), 130, table), 0u);
  EXPECT_EQ(FindFirmDirIndex(c.get(), 130, h), -1);
  EXPECT_EQ(DirErase(c.get(), 130, table), 247u);
  EXPECT_EQ(verify("hr3", "HR3"), "");
}

TEST_F(Hr3Nvram, MoreThanTheFreeSpaceIsRefusedBeforeAnythingMoves) {
  Hr3Copy c("vmnic18");
  std::vector<U8> big(60 * 1024, 0x5A);
  auto m = s.journal().mark();
  EXPECT_EQ(DirWrite(c.get(), 17, big.data(), (U32)big.size(), 0, 0, 0), 241u);
  EXPECT_TRUE(since(m).where("op=ethtool:SEEPROM").empty());
  EXPECT_EQ(verify("hr3", "HR3"), "");
}

class Hr3Chips : public Hr3Test {
 protected:
  Hr3Chips() : Hr3Test("hr3-chips.conf") {}
};

TEST_F(Hr3Chips, ImagesMoveDownWhenTheFreeSpaceFitsOnlyInSum) {
  Hr3Copy c("vmnic62");  // 16 KiB: boot code at 512, images at 2048, 4096, 6144; reserved from 12288
  std::vector<U8> img(6000, 0x33);
  ASSERT_EQ(DirWrite(c.get(), 10 /* the ASF mailbox */, img.data(), (U32)img.size(), 0, 0, 0), 0u);
  const std::vector<U8> head = nvm("H41", 0, 512);
  std::vector<U32> starts;
  for (int i = 0; i < 8; ++i)
    if (be32(head, 20 + 12 * i + 4) & 0x3FFFFF) starts.push_back(be32(head, 20 + 12 * i + 8));
  EXPECT_EQ(starts, (std::vector<U32>{1024, 2048, 3072, 12288, 5120})) << "moved down in address order";
  EXPECT_EQ(nvm("H41", 1024, 4), (std::vector<U8>{4, 0, 0, 0})) << "the moved ASF image";
  EXPECT_EQ(nvm("H41", 5120 + 5996, 4), (std::vector<U8>{0x33, 0x33, 0x33, 0x33}));
  EXPECT_EQ(verify("hr3", "H41"), "");
  // The reserved block ends the area: what does not fit below it is refused.
  std::vector<U8> more(1200, 1);
  EXPECT_EQ(DirWrite(c.get(), 18, more.data(), (U32)more.size(), 0, 0, 0), 241u) << board("H41").nvmDirectory();
  EXPECT_EQ(verify("hr3", "H41"), "");
}

TEST_F(Hr3Chips, BufferedFlashAddressesAndPageSize) {
  Hr3Copy c("vmnic63");  // a 6881 strapped for 264-byte buffered flash
  EXPECT_TRUE(Nvram_AT_BufferedFlash(c.get()));
  EXPECT_EQ(c->eeprom_type & 0x40000000u, 0x40000000u);
  EXPECT_EQ(nvram_BufferedFlashPageSize(c.get()), 264u);
  EXPECT_EQ(IsFlashNVRM(c.get()), 1u);
  U32 start = 0, len = 0, two = 0;
  ASSERT_EQ(DirNVRAMGetBootStartandLen(c.get(), &start, &len, &two), 0u);
  EXPECT_EQ(start, 528u) << "stored page-addressed as 0x400";
  EXPECT_EQ(len, 512u);
  EXPECT_EQ(two, 0u);
  U32 valid = 0;
  ASSERT_EQ(DirValidBootCode(c.get(), &valid), 0u);
  EXPECT_EQ(valid, 1u) << "a version header at the translated start";
  const U8 data[8] = {7};
  ASSERT_EQ(DirWrite(c.get(), 17, data, sizeof data, 0, 0, 0), 0u);
  EXPECT_EQ(verify("hr3-buffered", "H81"), "") << "placed clear of the boot code at its linear place";
}

TEST_F(Hr3Chips, NvramPredicatesAndRegionB) {
  Hr3Copy vindel("vmnic64"), otp("vmnic72"), cedra("vmnic73"), senna("vmnic69");
  EXPECT_TRUE(IsDeviceSupportManufactureIIRegion(vindel.get()));
  EXPECT_TRUE(IsHr3MultiPort(vindel.get()) && !IsHr3DualPort(vindel.get()));
  EXPECT_TRUE(SB_IsSelfbootCapable(vindel.get()) && SB_IsSelfbootCapable(senna.get()));
  U32 size = 0;
  ASSERT_EQ(GetNvramSize(vindel.get(), &size), 0u);
  EXPECT_EQ(size, 128u * 1024) << "0x80 0x00 at 242";
  U8 b[140];
  ASSERT_EQ(ReadManufactB(vindel.get(), b), 0u);
  b[42] = 0x77;
  ASSERT_EQ(WriteManufactB(vindel.get(), b), 0u);
  EXPECT_EQ(verify("hr3-b", "HVI"), "");
  EXPECT_EQ(NicUseNVRAM(otp.get()), 0) << "a Pasko strapped for OTP";
  EXPECT_EQ(NicUseNVRAM(cedra.get()), 1);
  EXPECT_EQ(NicUseNVRAM(vindel.get()), 1);
  ADAPTER_INFO other = *vindel.get();
  other.adapter.nic_type = ZV_NIC_86531;
  auto m = s.journal().mark();
  EXPECT_EQ(NicUseNVRAM(&other), 1);
  EXPECT_TRUE(since(m).empty()) << "no register is read outside the Pasko";
}

TEST_F(Hr3Chips, Kolby6861ByItsBondRegister) {
  Hr3Copy c("vmnic62");
  c->chip_rev_id = ASIC_6892 << 12;
  EXPECT_FALSE(Is6861(c.get()));
  board("H41").regWrite(0x6804, 0x0800C000);
  EXPECT_TRUE(Is6861(c.get())) << "bits 14-15 do not count";
  EXPECT_TRUE(IsKB_C2_61(c.get()));
  EXPECT_EQ(nvram_BufferedFlashPageSize(c.get()), 256u) << "its strap register names the page size";
}

}  // namespace

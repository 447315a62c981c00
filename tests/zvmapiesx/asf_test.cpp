// The physical-memory copy and the platform ASF tables on the simulated host's memory
// images, the ASF and management-processor fronts at their family gates (no Hr3 function is
// managed), their argument checks and bounds, and the image/record conversions of the ASF
// configuration by version.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrbnUtils.h"
#include "adapter_helpers.h"
#include "front_fixture.h"
#include "zv_asf.h"
#include "zv_lifecycle.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

// ---- physical memory

TEST(PhysicalMemory, CopiesFromTheHostsImageAtAnyAddress) {
  zvsim::Session s;  // the built-in host: SMBIOS 2.7 at 0xF0100
  U8 ep[0x1F];
  // 0x1F bytes are read before any ZVmapiInitializeEx call, so this front must not depend on the
  // library state, unlike ZVmapiGetSystemASFTables below, which answers 39 until the library is
  // started.
  ASSERT_EQ(ZVmapiGetBIOS(0xF0100, ep, sizeof ep), 0u) << "no library start needed";
  EXPECT_EQ(memcmp(ep, "_SM_", 4), 0);
  EXPECT_EQ(ep[6], 2);
  EXPECT_EQ(ep[7], 7);
  // The read starts one byte later than the first, so it must equal ep from index 1. An
  // implementation that rounded the address down to a page or word would return "_SM_" again.
  U8 shifted[4];
  ASSERT_EQ(ZVmapiGetBIOS(0xF0101, shifted, sizeof shifted), 0u) << "inside a page";
  EXPECT_EQ(memcmp(shifted, ep + 1, 4), 0);
  U8 big[64];
  // 0xFFFF0 + 64 = 0x100030, so the range starts inside the image and runs past its end. The whole
  // request is refused with 107 rather than cut short.
  EXPECT_EQ(ZVmapiGetBIOS(0xFFFF0, big, sizeof big), 107u) << "beyond the memory";
  EXPECT_EQ(ZVmapiGetBIOS(0xF0100, nullptr, 4), 5u);
  // A null buffer is an error only when there is something to copy; a length of 0 succeeds.
  EXPECT_EQ(ZVmapiGetBIOS(0xF0100, nullptr, 0), 0u);

  zvsim::HostSpec none;
  zvsim::Session bare(none);
  EXPECT_EQ(ZVmapiGetBIOS(0xF0100, ep, sizeof ep), 106u) << "a host without /dev/mem";
}

TEST(PhysicalMemory, SystemAsfTablesNeedTheLibraryAndAKnownVersion) {
  zvsim::Session s;
  ZV_ASF_TABLE t;
  memset(&t, 0, sizeof t);
  t.version = 8;
  // The record already has an acceptable version here, so 39 can only come from the library not
  // being started.
  EXPECT_EQ(ZVmapiGetSystemASFTables(&t), 39u);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(ZVmapiGetSystemASFTables(nullptr), 5u);
  // Version 3 is refused with 54 before the host's tables are looked for; with version 8 the same
  // call gets as far as the search and ends in 95.
  t.version = 3;
  EXPECT_EQ(ZVmapiGetSystemASFTables(&t), 54u);
  t.version = 8;
  EXPECT_EQ(ZVmapiGetSystemASFTables(&t), 95u) << "the built-in host's firmware has SMBIOS but no ACPI tables";
  // The library is stopped before the second session replaces the host, so that the next
  // ZVmapiInitializeEx starts afresh against the bare one.
  ZVmapiUninitialize();

  zvsim::HostSpec none;
  zvsim::Session bare(none);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  // t still has version 8, so the version check passes and the status is the one the
  // physical-memory copy gives on this host, 106.
  EXPECT_EQ(ZVmapiGetSystemASFTables(&t), 106u);
  ZVmapiUninitialize();
}

// ---- the fronts at their gates

using MgmtFronts = zvmtest::FrontTest;

TEST_F(MgmtFronts, EveryFrontStopsAtItsFamilyGateWithoutTheLock) {
  U8 buf[64];
  // v starts with all bits set so that the later check for 0 proves the front cleared its output
  // even though it failed.
  U32 v = 0xFFFFFFFF, w = 0;
  ZV_ASF_TABLE t;
  memset(&t, 0, sizeof t);
  t.version = 8;
  const U32 vmnic0 = h("vmnic0"), vmnic30 = h("vmnic30");
  // The mark is taken after the handles are opened, so locksTaken(m) counts what the front calls
  // below do and nothing from the setup.
  auto m = s.journal().mark();
  // The two ASF fronts report their gate as 56, while the management fronts below report 36.
  // Arguments are valid throughout, so that no earlier check can answer in place of the gate.
  EXPECT_EQ(ZVmapiGetASFTable(vmnic0, &t), 56u);
  EXPECT_EQ(ZVmapiSetASFTable(vmnic30, &t), 56u);
  EXPECT_EQ(ZVmapiGetMgmtProcessors(vmnic0, &v), 36u);
  EXPECT_EQ(v, 0u) << "cleared";
  EXPECT_EQ(ZVmapiGetMgmtEnableState(vmnic0, &v), 36u);
  EXPECT_EQ(ZVmapiSetMgmtEnableState(vmnic0, 1), 36u);
  EXPECT_EQ(ZVmapiAssertMgmtEvent(vmnic0, 1, 2, 0, buf, 6), 36u);
  EXPECT_EQ(ZVmapiGetMgmtOTPKeys(vmnic0, &v, &w), 36u);
  EXPECT_EQ(ZVmapiGetMgmtDataLength(vmnic0, &v), 36u);
  EXPECT_EQ(ZVmapiGetMgmtData(vmnic0, 0, buf, 8), 36u);
  EXPECT_EQ(ZVmapiSetMgmtData(vmnic0, 0, buf, 8), 36u);
  EXPECT_EQ(ZVmapiCreateMgmtData(vmnic0, 16), 36u);
  EXPECT_EQ(ZVmapiGetMgmtWebDataLength(vmnic30, &v), 36u);
  EXPECT_EQ(ZVmapiGetMgmtWebData(vmnic30, 0, buf, 8), 36u);
  EXPECT_EQ(ZVmapiSetMgmtWebData(vmnic30, 0, buf, 8), 36u);
  EXPECT_EQ(ZVmapiCreateMgmtWebData(vmnic30, 16), 36u);
  EXPECT_EQ(ZVmapiGetMgmtConfigLength(vmnic0, &v), 36u);
  EXPECT_EQ(ZVmapiGetMgmtConfig(vmnic0, buf, sizeof buf), 36u);
  EXPECT_EQ(ZVmapiSetMgmtConfig(vmnic0, buf, 8), 36u);
  EXPECT_EQ(ZVmapiGetMgmtSharedMem(vmnic0, 4092, buf, 4), 36u) << "the last word of the window";
  EXPECT_EQ(locksTaken(m), 0u) << "no diagnostic lock was tried";
}

// The same adapter gives 36 for well-formed calls in the test above, so a 5 here shows that the
// argument check runs before the family gate. The calls run while the array is being initialised,
// and the loop afterwards merely compares the results. In the wrapping case 4 + 0xFFFFFFFC is
// 2^32, which is 0 in 32 bits and would pass a plain "start + length <= 4096" test. A start of
// 0x2000 is refused even with length 0, so the start has to be checked by itself.
TEST_F(MgmtFronts, ArgumentChecksAndWindowBoundsDoNotWrap) {
  U8 buf[64];
  U32 v;
  const U32 vmnic0 = h("vmnic0");
  struct Case {
    const char *what;
    ZV_STATUS got, want;
  } cases[] = {
      {"window past 4096", ZVmapiGetMgmtSharedMem(vmnic0, 4092, buf, 8), 5},
      {"window length that would wrap", ZVmapiGetMgmtSharedMem(vmnic0, 4, buf, 0xFFFFFFFCu), 5},
      {"window start past 4096", ZVmapiGetMgmtSharedMem(vmnic0, 0x2000, buf, 0), 5},
      {"unaligned window", ZVmapiGetMgmtSharedMem(vmnic0, 2, buf, 4), 5},
      {"unaligned window length", ZVmapiGetMgmtSharedMem(vmnic0, 0, buf, 6), 5},
      {"null window buffer", ZVmapiGetMgmtSharedMem(vmnic0, 0, nullptr, 4), 5},
      {"null image buffer", ZVmapiGetMgmtData(vmnic0, 0, nullptr, 4), 5},
      {"unaligned image offset", ZVmapiSetMgmtWebData(vmnic0, 6, buf, 4), 5},
      {"payload without a buffer", ZVmapiAssertMgmtEvent(vmnic0, 1, 0, 0, nullptr, 4), 5},
      {"nothing to write", ZVmapiSetMgmtConfig(vmnic0, buf, 0), 0},
      {"null configuration", ZVmapiSetMgmtConfig(vmnic0, nullptr, 4), 5},
      {"null OTP key", ZVmapiGetMgmtOTPKeys(vmnic0, &v, nullptr), 5},
      {"bad handle", ZVmapiGetMgmtConfig(0xFFFF, buf, 4), 4},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Bounds of an image transfer: inside, at the end, past the end, and sizes near 2^32.
  struct Range {
    // Start and length must fit in the image without their sum being trusted: 0xFFFFFFF0 + 0x20
    // wraps to 0x10, exactly the image size of 16, and must still be refused. An empty range at
    // the very end (16, 0) is inside, one byte further (17, 0) is not.
    U32 start, len, image;
    bool ok;
  } ranges[] = {{0, 16, 16, true},  {12, 4, 16, true}, {12, 8, 16, false},         {16, 0, 16, true},
                {17, 0, 16, false}, {4, 0xFFFFFFFC, 16, false}, {0xFFFFFFF0, 0x20, 16, false}};
  for (const Range &r : ranges) EXPECT_EQ(zv_mgmt_range_ok(r.start, r.len, r.image) != 0, r.ok) << r.start << "+" << r.len;
}

TEST(MgmtFrontsStopped, NullOutputsBeforeTheLibraryState) {
  zvsim::Session s;
  U32 v;
  // With the library stopped, a null output still gives 5 and a good one 39, so the pointer is
  // checked first.
  EXPECT_EQ(ZVmapiGetMgmtProcessors(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiGetMgmtEnableState(1, nullptr), 5u);
  EXPECT_EQ(ZVmapiGetMgmtProcessors(1, &v), 39u);
  EXPECT_EQ(ZVmapiGetMgmtConfigLength(1, &v), 39u);
}

// ---- conversions of the NVRAM image

U32 crcOf(const U8 *p, U32 n) { return ~Hr3ComputeCrc32(p, n, 0xFFFFFFFFu); }
// Stores the checksum of the first len - 4 bytes in the last four, in the machine's byte order.
// len must be at least 4 and no larger than the image, as neither is checked. Call it after the
// last change to the covered bytes.
void seal(std::vector<U8> &img, U32 len) {
  U32 c = crcOf(img.data(), len - 4);
  memcpy(&img[len - 4], &c, 4);
}

// An image of `version` (S bytes for version 6) with a recognisable byte pattern.
std::vector<U8> makeImage(U8 version, U32 S = 552) {
  std::vector<U8> img(ZV_ASF_IMAGE_BUF);
  // 13 is odd, so the pattern takes 256 different values before it repeats. A block copied to or
  // from a wrong offset therefore shows up in a memcmp, unless it is off by a multiple of 256.
  for (size_t i = 0; i < img.size(); ++i) img[i] = (U8)(i * 13 + 1);
  img[0] = version;
  // S counts for version 6 alone; versions 4 and 5 have fixed lengths, so callers may pass any S
  // with them.
  U32 len = version == 4 ? 436 : version == 5 ? 468 : S;
  // The length is stored high byte first: 552 is 0x0228, giving 0x02 and 0x28. It has to be in
  // place before seal, since the checksum covers these two bytes.
  if (version == 6) {
    img[2] = (U8)(S >> 8);
    img[3] = (U8)S;
  }
  seal(img, len);
  return img;
}

// A version-6 image states its own length, which must be from 8 to 1064 and no more than the bytes
// read: 600 stored with 500 read is refused. A read of 2000 is refused too, although the stored
// 552 would fit in it. Versions 4 and 5 ignore the stored value and need at least their fixed
// length, so 400 bytes are too few for the 436 of version 4.
TEST(AsfImage, StoredLengthsOutsideTheBufferAreRefusedBeforeAnyChecksum) {
  struct Case {
    U8 version;
    U32 stored, read;
    ZV_STATUS want;
    U32 len;
  } cases[] = {
      {4, 0, 436, 0, 436},    {5, 0, 1064, 0, 468},     {4, 0, 400, 96, 0},      {6, 552, 552, 0, 552},
      {6, 7, 1064, 96, 0},    {6, 8, 1064, 0, 8},       {6, 1064, 1064, 0, 1064}, {6, 1065, 1064, 96, 0},
      {6, 0xFFFF, 1064, 96, 0}, {6, 600, 500, 96, 0},   {6, 552, 2000, 96, 0},   {7, 0, 1064, 96, 0},
      {3, 0, 1064, 96, 0},
  };
  // These images are zero apart from version and length and are never sealed, so a status of 0
  // shows that the length is settled without looking at the checksum.
  for (const Case &c : cases) {
    std::vector<U8> img(ZV_ASF_IMAGE_BUF, 0);
    img[0] = c.version;
    img[2] = (U8)(c.stored >> 8);
    img[3] = (U8)c.stored;
    U32 len = 0;
    EXPECT_EQ(zv_asf_image_length(img.data(), c.read, &len), c.want) << int(c.version) << "/" << c.stored;
    if (c.want == 0) {
      EXPECT_EQ(len, c.len);
    }
  }
  std::vector<U8> img = makeImage(6);
  EXPECT_EQ(zv_asf_image_checksum(img.data(), 552), 0u);
  // Byte 100 lies within the 548 covered bytes, so one flipped bit is enough to turn the result
  // into 60.
  img[100] ^= 1;
  EXPECT_EQ(zv_asf_image_checksum(img.data(), 552), 60u);
}

TEST(AsfImage, ReadingIntoTheRecordVersions) {
  const U8 text[16] = {'A', 'S', 'F', ' ', '6', '.', '0', '2', 0};
  // A version-6 image into a version-7 record: zero from S-4 up to the checksum, S twice.
  std::vector<U8> img = makeImage(6, 548);
  // The 0xEE fill tells bytes the conversion set to zero from bytes it never touched, which would
  // still read 0xEE.
  std::vector<U8> rec(sizeof(ZV_ASF_TABLE), 0xEE);
  rec[0] = 7;
  // The image's checksum sits at 548 - 4 = 544 and moves to 1572 in the record, so offsets 1 to
  // 543 are copied in place and 544 to 1571 are cleared.
  zv_asf_image_to_record(rec.data(), 7, img.data(), 548, text);
  const ZV_ASF_TABLE &t = *reinterpret_cast<const ZV_ASF_TABLE *>(rec.data());
  EXPECT_EQ(t.version, 7);
  EXPECT_EQ(memcmp(rec.data() + 1, img.data() + 1, 543), 0);
  for (U32 i = 544; i < 1572; ++i) ASSERT_EQ(rec[i], 0) << i;
  EXPECT_EQ(memcmp(rec.data() + 1572, img.data() + 544, 4), 0) << "the stored checksum";
  EXPECT_EQ(t.fw_asfcfg_size, 548u);
  // 548 is 0x0224, stored as the bytes 02 24. The conversion copies them as they are, so a
  // little-endian read of the field gives 0x2402; the usable number is in fw_asfcfg_size.
  EXPECT_EQ(t.size, (U16)((548 >> 8) | (548 & 0xFF) << 8)) << "as stored, big-endian";
  EXPECT_EQ(t.fw_asfcfg_ver, 6u);
  EXPECT_EQ(memcmp(t.firmware_ver_desc, text, 16), 0);
  EXPECT_EQ(rec[1600], 0xEE) << "flags is the front's";

  // A version-4 image into a version-5 record: the head, a gap, the SMBus table.
  img = makeImage(4);
  std::vector<U8> r5(488, 0xEE);
  r5[0] = 5;
  zv_asf_image_to_record(r5.data(), 5, img.data(), 436, text);
  EXPECT_EQ(memcmp(r5.data() + 1, img.data() + 1, 231), 0);
  for (U32 i = 232; i < 264; ++i) ASSERT_EQ(r5[i], 0) << i;
  // The record's gap of 32 bytes, 232 to 263, pushes the rest back by as much: image 232 goes to
  // 264 and the checksum from 432 to 464.
  EXPECT_EQ(memcmp(r5.data() + 264, img.data() + 232, 200), 0);
  EXPECT_EQ(memcmp(r5.data() + 464, img.data() + 432, 4), 0);
  EXPECT_EQ(memcmp(r5.data() + 468, text, 16), 0);
}

TEST(AsfImage, WritingKeepsWhatTheRecordDoesNotCarry) {
  std::vector<U8> rec(sizeof(ZV_ASF_TABLE));
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = (U8)(0x80 + i * 7);
  // A version-5 record over a version-6 image keeps its Asf20 block and its length.
  std::vector<U8> img = makeImage(6, 552), before = img;
  rec[0] = 5;
  // The record's version governs which bytes are written, the image's version how the result is
  // laid out. Bytes 1 and 4 to 463 come from the record, while the version, the length in bytes 2
  // and 3 and the 84 bytes from 464 to 547 stay. The checksum in the last four bytes is then
  // computed anew, as the final check of this block shows.
  EXPECT_EQ(zv_asf_record_to_image(rec.data(), 5, img.data(), 552), 552u);
  EXPECT_EQ(img[0], 6);
  EXPECT_EQ(memcmp(img.data() + 1, rec.data() + 1, 1), 0);
  EXPECT_EQ(memcmp(img.data() + 4, rec.data() + 4, 460), 0);
  EXPECT_EQ(img[2], before[2]);
  EXPECT_EQ(img[3], before[3]);
  EXPECT_EQ(memcmp(img.data() + 464, before.data() + 464, 84), 0) << "Asf20 of the image";
  EXPECT_EQ(zv_asf_image_checksum(img.data(), 552), 0u);

  // A version-4 record into a version-5 image names the community "public".
  img = makeImage(5);
  rec[0] = 4;
  EXPECT_EQ(zv_asf_record_to_image(rec.data(), 4, img.data(), 468), 468u);
  EXPECT_EQ(memcmp(img.data() + 232, "public\0\0", 8), 0);
  for (U32 i = 238; i < 264; ++i) ASSERT_EQ(img[i], 0) << i;
  // The 200 bytes start at 237 in a version-4 record but at 264 in a version-5 image, so the two
  // offsets must not be assumed equal.
  EXPECT_EQ(memcmp(img.data() + 264, rec.data() + 237, 200), 0);
  EXPECT_EQ(zv_asf_image_checksum(img.data(), 468), 0u);
}

// A table read and written back unchanged: the image stays as it was, byte for byte. The
// version-6 record's checksum field is no field of the image (at 544 a 552-byte image holds
// its session time-out).
TEST(AsfImage, ATableReadAndWrittenBackLeavesTheImageAsItWas) {
  const U8 text[16] = {'A', 'S', 'F', ' ', '6', '.', '0', '2', 0};
  struct Case {
    U8 image, record;
    U32 length;
  } cases[] = {{6, 6, 552}, {6, 6, 548}, {6, 6, 600}, {6, 7, 552}, {5, 5, 468}, {5, 6, 468}, {4, 4, 436}};
  // The pairs include records newer than the image, such as 7 over 6 and 6 over 5. The whole
  // buffer is compared, so a stray write beyond the image's length fails as well as a changed byte
  // inside it.
  for (const Case &c : cases) {
    std::vector<U8> img = makeImage(c.image, c.length);
    const std::vector<U8> before = img;
    std::vector<U8> rec(sizeof(ZV_ASF_TABLE), 0);
    rec[0] = c.record;
    zv_asf_image_to_record(rec.data(), c.record, img.data(), c.length, text);
    EXPECT_EQ(zv_asf_record_to_image(rec.data(), c.record, img.data(), c.length), c.length);
    EXPECT_EQ(img, before) << "image " << int(c.image) << " of " << c.length << " through record " << int(c.record);
  }
}

TEST(AsfImage, AVersion4RecordReadsBackWhatItWrote) {
  const U8 text[16] = {'A', 'S', 'F', ' ', '5', '.', '0', '1', 0};
  for (U8 iv : {4, 5, 6}) {
    std::vector<U8> rec(457);
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = (U8)(i * 3 + 7);
    rec[0] = 4;
    std::vector<U8> img = makeImage(iv, 552);
    const U32 len = iv == 4 ? 436 : iv == 5 ? 468 : 552;
    U32 n = zv_asf_record_to_image(rec.data(), 4, img.data(), len);
    ASSERT_EQ(n, len);
    std::vector<U8> back(457, 0);
    back[0] = 4;
    zv_asf_image_to_record(back.data(), 4, img.data(), len, text);
    // A version-4 image has 436 - 4 = 432 bytes ahead of its checksum, so the comparison stops
    // there; for the larger images it runs through record byte 436.
    const U32 carried = iv == 4 ? 432 : 437;  // up to the checksum
    for (U32 i = 1; i < carried; ++i) {
      // The skip is for version 5 alone: over a version-6 image these five bytes must come back as
      // written.
      if (iv == 5 && i >= 232 && i < 237) continue;  // the community name of the image
      if (iv == 6 && (i == 2 || i == 3)) continue;   // the image keeps its length
      ASSERT_EQ(back[i], rec[i]) << "image " << int(iv) << " byte " << i;
    }
  }
}

// An image of a version neither front converts is refused, traced under the front that read
// it: the writer's refusal names the writer.
TEST(AsfImage, AnUnknownImageVersionIsTracedUnderTheFrontThatRead) {
  zvsim::Session s;
  std::vector<U8> img = makeImage(6, 552);
  img[0] = 7;
  // The level goes into the environment before the log is opened and is removed after it is
  // closed, so later tests do not inherit it.
  setenv("DebugLevel", "0x4", 1);
  InitializeLogFile();
  testing::internal::CaptureStderr();
  U32 len = 0;
  // The _for variant takes the name to trace, while the plain call below reports as
  // ZVmapiGetASFTable. Both must return the same status, so the captured text is what tells them
  // apart.
  EXPECT_EQ(zv_asf_image_length_for("ZVmapiSetASFTable", img.data(), 552, &len), ZVMAPI_UNSUPPORTED_FW_VERSION);
  EXPECT_EQ(zv_asf_image_length(img.data(), 552, &len), ZVMAPI_UNSUPPORTED_FW_VERSION);
  const std::string err = testing::internal::GetCapturedStderr();
  UnInitializeLogFile();
  unsetenv("DebugLevel");
  EXPECT_NE(err.find("ZVmapiSetASFTable() return ZVMAPI_UNSUPPORTED_FW_VERSION, fw_ver 7"), std::string::npos) << err;
  EXPECT_NE(err.find("ZVmapiGetASFTable() return ZVMAPI_UNSUPPORTED_FW_VERSION, fw_ver 7"), std::string::npos) << err;
}

TEST(AsfImage, TheReportHasTheTablesSectionsAndNoKeyMaterial) {
  zvsim::Session s;
  ZV_ASF_TABLE t;
  memset(&t, 0, sizeof t);
  t.version = 8;
  t.AsfInfo.SystemID = 0x1234;
  t.AsfAddr.NumberOfDevices = 1;
  t.AsfAddr.FixedSMBusAddresses[0] = 0x88;
  t.Asf20.kgsize = 20;
  // Both the key and the community name contain "SECRET", so one search of the log catches either
  // of them.
  memcpy(t.Asf20.kg, "KGSECRETKGSECRETKGSE", 20);
  memcpy(t.AsfGui.communityName, "SECRETCOMMUNITY", 15);
  setenv("DebugLevel", "0x4", 1);
  InitializeLogFile();
  testing::internal::CaptureStderr();
  PrintASFTables(&t);
  testing::internal::GetCapturedStderr();
  // The log is closed before the file is read back, so that the report is complete on disk.
  UnInitializeLogFile();
  unsetenv("DebugLevel");
  std::ifstream f(s.root("/var/tmp/zvmapiesx.log"));
  std::stringstream log;
  log << f.rdbuf();
  EXPECT_EQ(log.str().find("SECRET"), std::string::npos) << log.str();
  // 0x1234 lies in memory as 34 12 and is printed in that order. Finding this line and the next
  // also proves the report was written, without which the search for "SECRET" would pass on an
  // empty log.
  EXPECT_NE(log.str().find("System ID:\t\t\t0x3412"), std::string::npos) << "low byte first";
  EXPECT_NE(log.str().find("Fixed SMBus Address #1:\t0x88"), std::string::npos);
}

}  // namespace

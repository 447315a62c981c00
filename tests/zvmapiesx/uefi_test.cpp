// UEFI decompression on the fixgen streams: sizes and refusals before any output, both forms
// back to their input, a copy, and damaged streams refused without reaching outside the
// source, destination or scratch areas.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "zv_uefi.h"

namespace {

// Runs the decompressors over gzip-packed fixtures and checks statuses, sizes and bytes. Fixture
// unpacks a stream into memory, OrigSize takes the output size from its header, and Expand joins
// the two into one decompression, so a test needs little more than a fixture name and an expected
// status. The refusal and Extract tests call the library directly instead, because they pass
// deliberately wrong sizes or a method number. A stream here is an 8-byte header, two
// little-endian sizes, followed by the compressed body.
typedef std::vector<unsigned char> Bytes;

Bytes Fixture(const std::string& name) {
  Bytes out;
  gzFile f = gzopen((std::string(ZV_UEFI_FIXTURES) + "/" + name).c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "no fixture " << name;
    return out;
  }
  unsigned char buf[4096];
  // Signed, because gzread returns 0 at the end and -1 on an error, and the loop has to stop on
  // both.
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  return out;
}

// Needs at least 8 bytes in s. The top byte is widened to U32 before its shift, since shifting an
// int by 24 could reach the sign bit. A size of 70000 is 0x11170, stored as 70 11 01 00.
U32 OrigSize(const Bytes& s) { return s[4] | s[5] << 8 | s[6] << 16 | static_cast<U32>(s[7]) << 24; }

// Decompresses into a buffer of exactly the stored size (heap, so that an overrun shows).
U32 Expand(const Bytes& src, Bytes* out, bool tiano = false) {
  const U32 size = OrigSize(src);
  std::vector<unsigned char> dst(size);
  std::vector<unsigned char> scratch(sizeof(SCRATCH_DATA));
  U32 st = (tiano ? TianoDecompress : EfiDecompress)(src.data(), static_cast<U32>(src.size()), dst.data(), size,
                                                    scratch.data(), static_cast<U32>(scratch.size()));
  *out = dst;
  return st;
}

TEST(Uefi, InfoAndRefusalsBeforeAnyOutput) {
  const Bytes s = Fixture("sample.efi.gz");
  U32 dst = 7, scratch = 0;
  // Seven bytes are one short of the header, so no size can be read and dst keeps its marker value
  // 7.
  EXPECT_EQ(EfiGetInfo(s.data(), 7, &dst, &scratch), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(scratch, 13376u) << "the scratch size is reported in every case";
  EXPECT_EQ(dst, 7u);
  EXPECT_EQ(TianoGetInfo(s.data(), static_cast<U32>(s.size()), &dst, &scratch), ZV_EFI_SUCCESS);
  EXPECT_EQ(dst, 70000u);

  Bytes out(70000, 0xEE), work(13376);
  const U32 n = static_cast<U32>(s.size());
  // Each of these calls breaks one condition by the smallest step, scratch, destination, then
  // source, so a comparison that is off by one shows up.
  EXPECT_EQ(EfiDecompress(s.data(), n, out.data(), 70000, work.data(), 13375), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiDecompress(s.data(), n, out.data(), 69999, work.data(), 13376), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiDecompress(s.data(), n - 1, out.data(), 70000, work.data(), 13376), ZV_EFI_INVALID_PARAMETER)
      << "a source shorter than its compressed size";
  Bytes wraps = s;
  memset(wraps.data(), 0xFF, 4);  // compressed size + 8 would wrap to 7
  EXPECT_EQ(EfiDecompress(wraps.data(), n, out.data(), 70000, work.data(), 13376), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiDecompress(s.data(), 7, out.data(), 70000, work.data(), 13376), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(out, Bytes(70000, 0xEE)) << "nothing written";
}

TEST(Uefi, StreamsDecompressToTheirInput) {
  const Bytes input = Fixture("sample.bin.gz");
  ASSERT_EQ(input.size(), 70000u);
  Bytes out;
  EXPECT_EQ(Expand(Fixture("sample.efi.gz"), &out), ZV_EFI_SUCCESS);
  EXPECT_TRUE(out == input) << "two blocks, EFI form";
  EXPECT_EQ(Expand(Fixture("sample.tiano.gz"), &out, true), ZV_EFI_SUCCESS);
  EXPECT_TRUE(out == input) << "Tiano form";
  EXPECT_EQ(Expand(Fixture("copy.efi.gz"), &out), ZV_EFI_SUCCESS);
  EXPECT_EQ(std::string(out.begin(), out.end()), "AAAA") << "a literal, then a copy of three at distance 1";
}

TEST(Uefi, DamagedStreamsAreRefused) {
  for (const char* name : {"bad-length.efi.gz", "bad-sum.efi.gz", "bad-copy.efi.gz"}) {
    Bytes out;
    EXPECT_EQ(Expand(Fixture(name), &out), ZV_EFI_INVALID_PARAMETER) << name;
  }
  // A body cut short reads zeros past its end and stays inside its areas, whatever it gives.
  const Bytes s = Fixture("sample.efi.gz");
  for (U32 keep : {0u, 1u, 7u, 100u, 3000u}) {
    Bytes cut(s.begin(), s.begin() + 8 + keep);
    // The header's compressed size is rewritten to match the kept body; otherwise the length check
    // would refuse the stream before the decoder ran. For 3000, which is 0xBB8, the bytes are B8
    // 0B 00 00.
    cut[0] = keep & 0xFF, cut[1] = keep >> 8 & 0xFF, cut[2] = 0, cut[3] = 0;
    Bytes out;
    Expand(cut, &out);
  }
  // Every byte of a small stream flipped in turn.
  const Bytes copy = Fixture("copy.efi.gz");
  // Starts after the header, so the size Expand allocates from stays intact. The inner loop ends
  // when 0x80 shifted left is cut back to 0.
  for (size_t i = 8; i < copy.size(); ++i)
    for (unsigned char bit = 1; bit; bit = static_cast<unsigned char>(bit << 1)) {
      Bytes bad = copy;
      bad[i] ^= bit;
      Bytes out;
      Expand(bad, &out);
    }
}

TEST(Uefi, ExtractAllocatesItsResult) {
  const Bytes s = Fixture("sample.efi.gz");
  // A non-null marker, so the null check below proves that Extract cleared the pointer on refusal.
  void* dst = reinterpret_cast<void*>(1);
  U32 size = 0;
  EXPECT_EQ(Extract(s.data(), static_cast<U32>(s.size()), &dst, &size, 3), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(dst, nullptr);
  ASSERT_EQ(Extract(s.data(), static_cast<U32>(s.size()), &dst, &size, 1), ZV_EFI_SUCCESS);
  EXPECT_EQ(size, 70000u);
  EXPECT_EQ(memcmp(dst, Fixture("sample.bin.gz").data(), 70000), 0);
  free(dst);
  size = 5;
  ASSERT_EQ(Extract(s.data(), 16, &dst, &size, 0), ZV_EFI_SUCCESS);
  EXPECT_EQ(size, 5u) << "a copy does not set the size";
  EXPECT_EQ(memcmp(dst, s.data(), 16), 0);
  free(dst);
  // The temporary vector lives until the whole expression ends, so its data stays valid during the
  // call. dst still holds the freed address here, and the check after it shows that it was reset.
  EXPECT_EQ(Extract(Fixture("bad-copy.efi.gz").data(), 44, &dst, &size, 1), ZV_EFI_INVALID_PARAMETER);
  EXPECT_EQ(dst, nullptr);
}

}  // namespace

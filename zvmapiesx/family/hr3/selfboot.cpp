// Harrow3 self-boot and OTP images: recognising the software and hardware self-boot forms,
// their size, the normalised in-memory image, the checksum and parity upkeep, the word loaders
// and savers, the OTP self-boot II marker and the permanent MAC of whichever form NVRAM holds.
#include <stdio.h>

#include "hr3_internal.h"
#include "zv_format.h"

using namespace zvhr3;

namespace {

U32 sbRevision(U32 w0) { return (w0 >> 16) & 0x1F; }
// The first word holds the signature in its top byte, the format in bits 21 to 23 and the revision
// in bits 16 to 20.
U32 sbFormat(U32 w0) { return (w0 >> 21) & 7; }

// The base size of a revision in bytes, 0 for an invalid one.
U32 baseSize(U32 rev) {
  // The size is also the byte offset of the revision word, which follows the base. Revision 1 is
  // invalid like any unlisted one.
  switch (rev) {
    case 0: return 16;
    case 2: return 20;
    case 3: return 24;
    case 4: return 28;
    case 5: return 32;
    case 6: return 76;
    case 7: return 40;
    default: return 0;
  }
}

// The header word, a byte length from its low 13 bits, and a count of 2-byte units from bit 13 up,
// rounded up to 4 bytes. For 0x6010 that is 4 + 16 + 8 = 28.
U32 patchSize(U32 w) { return 4 + (w & 0x1FFC) + ((2 * (w >> 13) + 2) & 0x3C); }
// The low byte gives the length after the first word, cut to whole words: 0x0C makes 16 bytes, and
// the largest result is 256.
U32 extSize(U32 first) { return (first & 0xFC) + 4; }

// The blocks that follow the revision word, before the extended data.
U32 fixedBlocks(U32 rev) {
  // These byte sizes must match the word counts in the block table of SB_LoadImage: 1, 4, 13 and
  // 19 words.
  return (rev & kRevPciPw ? 4 : 0) + (rev & kRevPciePw ? 16 : 0) + (rev & kRevVpdPn ? 52 : 0) +
         (rev & kRevVpdR ? 76 : 0);
}

U32 byteSum(U32 w) { return (w & 0xFF) + ((w >> 8) & 0xFF) + ((w >> 16) & 0xFF) + (w >> 24); }

// Bit i: byte i of the low `n` bytes of `v` has an even number of 1 bits.
U32 parity(U32 v, U32 n) {
  U32 r = 0;
  for (U32 i = 0; i < n; ++i)
    if ((__builtin_popcount((v >> (8 * i)) & 0xFF) & 1) == 0) r |= 1u << i;
  return r;
}

ZV_STATUS loadWord(ADAPTER_INFO *p, U32 at, U32 *w) { return SB_Load(p, &at, w, 1); }

void storeMac(ADAPTER_INFO *p, const U8 m[6]) {
  zvfmt::putMac(p->adapter.permanent_mac_addr, m);
}

}  // namespace

extern "C" {

// The offset moves on only after a successful read, which lets callers chain loads of adjacent
// blocks.
ZV_STATUS SB_Load(ADAPTER_INFO *p, U32 *pOffset, U32 *words, U32 count) {
  ZV_STATUS st = Hr3ReadEeprom(p, *pOffset, words, count * 4);
  if (st != ZVMAPI_OK) return st;
  Swap_Buffer(words, count);
  *pOffset += count * 4;
  return ZVMAPI_OK;
}

// The buffer is swapped in place and swapped back after the write, so a caller can go on using the
// same image, as the checksum repair does.
static ZV_STATUS saveWords(ADAPTER_INFO *p, U32 *pOffset, U32 *words, U32 count) {
  Swap_Buffer(words, count);
  ZV_STATUS st = Hr3WriteEeprom(p, *pOffset, words, count * 4);
  if (st != ZVMAPI_OK) return st;  // the words stay in stored order
  Swap_Buffer(words, count);
  *pOffset += count * 4;
  return ZVMAPI_OK;
}

ZV_STATUS SB_Save(ADAPTER_INFO *p, U32 *pOffset, U32 *words, U32 count) { return saveWords(p, pOffset, words, count); }
ZV_STATUS HW_SB_Save(ADAPTER_INFO *p, U32 *pOffset, U32 *words, U32 count) {
  return saveWords(p, pOffset, words, count);
}

ZV_STATUS SB_LoadNvram(ADAPTER_INFO *p, U32 *words, U32 count) {
  if (!Is6895(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  U32 at = 0;
  return SB_Load(p, &at, words, count);
}

ZV_STATUS HW_SB_LoadNvram(ADAPTER_INFO *p, U32 *words, U32 count) {
  if (!hr3(p) || asic(p) != 12) return ZVMAPI_NOT_SUPPORTED_NIC;
  U32 at = 0;
  return SB_Load(p, &at, words, count);
}

// A failed read counts as not self-boot, so the form probing moves on to its next candidate.
BOOL SB_NvramIsSelfboot(ADAPTER_INFO *p) {
  if (!SB_IsSelfbootCapable(p)) return 0;
  U32 w = 0;
  return loadWord(p, 0, &w) == ZVMAPI_OK && (w >> 24) == kSbSignature;
}

BOOL HW_SB_NvramIsSelfboot(ADAPTER_INFO *p) {
  if (!hr3(p) || asic(p) != 12) return 0;
  U32 w = 0;
  return loadWord(p, 0, &w) == ZVMAPI_OK && (w & 0xFFFF) == kHwSbSignature;
}

// Walks the packed image, since each variable block gives its length only in its own first word.
ZV_STATUS SB_Nvram_Data_Size(ADAPTER_INFO *p, U32 *pSize) {
  U32 w0 = 0, rev = 0, w = 0;
  ZV_STATUS st = loadWord(p, 0, &w0);
  if (st != ZVMAPI_OK) goto failed;
  if ((w0 >> 24) != kSbSignature) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SB_Nvram_Data_Size() Invalid selfboot image in NVRAM\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  {
    // The inner block keeps these variables out of the scope of the failed label, because C++
    // forbids a goto that jumps over their initialisation.
    const U32 base = baseSize(sbRevision(w0));
    if (base == 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SB_Nvram_Data_Size() Invalid revision in NVRAM\r\n");
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
    if (sbFormat(w0) != 1) {
      *pSize = base;
      return ZVMAPI_OK;
    }
    if ((st = loadWord(p, base, &rev)) != ZVMAPI_OK) goto failed;
    U32 size = base + 4;
    if (rev & kRevPresence) {
      size += fixedBlocks(rev);
      if (rev & kRevExt) {
        if ((st = loadWord(p, size, &w)) != ZVMAPI_OK) goto failed;
        size += extSize(w);
      }
      // One patch is present if either bit is set; a second follows directly after it only if both
      // are.
      if (rev & (kRevIcp | kRevScp)) {
        if ((st = loadWord(p, size, &w)) != ZVMAPI_OK) goto failed;
        size += patchSize(w);
        if ((rev & kRevIcp) && (rev & kRevScp)) {
          if ((st = loadWord(p, size, &w)) != ZVMAPI_OK) goto failed;
          size += patchSize(w);
        }
      }
    }
    // An oversized image yields size 0 with a success status, so callers must check the size too.
    // SB_LoadImage then reads no patches.
    if (size > kSbMaxSize) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SB_Nvram_Data_Size() selfboot image over 8k (0x%08lX)\r\n", (unsigned long)size);
      size = 0;
    }
    *pSize = size;
    return ZVMAPI_OK;
  }
failed:
  LogMsg(ZVMAPI_LOG_DEBUG, "SB_Nvram_Data_Size() SB_Load() failed %lu\r\n", (unsigned long)st);
  return st;
}

U32 SB_PatchOffset(const U32 *image) {
  const U32 rev = image[kSbRevWordAt];
  U32 off = baseSize(sbRevision(image[0])) + 4 + fixedBlocks(rev);
  if (rev & kRevExt) off += extSize(image[kSbExtAt]);
  return off;
}

// Spreads the packed NVRAM blocks over fixed slots, with absent ones left zero. Modes below 2 load
// only the base, 2 adds the revision word and its blocks, and 3 adds the patches.
ZV_STATUS SB_LoadImage(ADAPTER_INFO *p, U32 *image, U32 mode) {
  memset(image, 0, kSbImageWords * 4);
  U32 at = 0;
  ZV_STATUS st = SB_Load(p, &at, image, 1);
  if (st != ZVMAPI_OK) return st;
  const U32 rev = sbRevision(image[0]), base = baseSize(rev);
  if (base == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SB_LoadImage() Rev %u not supported\r\n", rev);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if ((st = SB_Load(p, &at, image + 1, base / 4 - 1)) != ZVMAPI_OK) return st;
  if (sbFormat(image[0]) != 1 || mode < 2) {
    image[kSbRevWordAt] = 0;
    return ZVMAPI_OK;
  }
  if ((st = SB_Load(p, &at, image + kSbRevWordAt, 1)) != ZVMAPI_OK) return st;
  const U32 r = image[kSbRevWordAt];
  // The table must stay in NVRAM order, because at simply runs on from one present block to the
  // next.
  struct Block {
    U32 bit, to, words;
  } blocks[] = {{kRevPciPw, kSbPciPwAt, 1}, {kRevPciePw, kSbPciePwAt, 4}, {kRevVpdPn, kSbVpdPnAt, 13},
                {kRevVpdR, kSbVpdRAt, 19}};
  for (const Block &b : blocks)
    if ((r & b.bit) && (st = SB_Load(p, &at, image + b.to, b.words)) != ZVMAPI_OK) return st;
  if (r & kRevExt) {
    if ((st = SB_Load(p, &at, image + kSbExtAt, 1)) != ZVMAPI_OK) return st;
    const U32 words = ((image[kSbExtAt] >> 2) & 63) + 1;  // at most the 64 words of the area
    if ((st = SB_Load(p, &at, image + kSbExtAt + 1, words - 1)) != ZVMAPI_OK) return st;
  }
  if (mode == 3) {
    U32 total = 0;
    if ((st = SB_Nvram_Data_Size(p, &total)) != ZVMAPI_OK) return st;
    if (total > at) {
      U32 words = (total - at) / 4;
      if (words > kSbPatchMax) words = kSbPatchMax;
      if ((st = SB_Load(p, &at, image + kSbPatchAt, words)) != ZVMAPI_OK) return st;
    }
  }
  return ZVMAPI_OK;
}

// Sums the base and the revision word modulo 256; zero means the image is consistent. The blocks
// after the revision word are not covered.
U32 SB_Chksum_All_Rev(ADAPTER_INFO *p, const U32 *image) {
  const U32 rev = sbRevision(image[0]), words = baseSize(rev) / 4;
  // In this one case word 4, the last of the five base words, is left out of the sum.
  const bool skipWba = rev == 2 && IsKolby(p) && step(p) == 0;
  U32 sum = 0;
  for (U32 i = 0; i < words; ++i)
    if (!(skipWba && i == 4)) sum += byteSum(image[i]);
  sum = (sum + byteSum(image[kSbRevWordAt])) & 0xFF;
  LogMsg(ZVMAPI_LOG_DEBUG, "SB_Chksum_All_Rev() rev=%u, chksum=0x%X\r\n", rev, sum);
  return sum;
}

ZV_STATUS SB_FixChkSum(ADAPTER_INFO *p, U32 *image) {
  const U32 sum = SB_Chksum_All_Rev(p, image);
  U32 &r = image[kSbRevWordAt];
  // The top byte of the revision word absorbs the error: with a sum of 0x05 and a top byte of 0x20
  // it becomes 0x1B, and the new sum is 0. Only this word is written, so base edits must already
  // be saved.
  r = (r & 0x00FFFFFF) | ((((r >> 24) - sum) & 0xFF) << 24);
  U32 base = baseSize(sbRevision(image[0]));
  U32 at = base ? base : 16;
  // A copy is saved because saving swaps its buffer.
  U32 w = r;
  return SB_Save(p, &at, &w, 1);
}

ZV_STATUS SelfbootChecksum(ADAPTER_INFO *p) {
  U32 image[kSbImageWords];
  U32 at = 0;
  ZV_STATUS st = SB_Load(p, &at, image, 1);
  if (st != ZVMAPI_OK) return st;
  if (sbFormat(image[0]) == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SelfbootChecksum() No checksum for Selfboot format0\r\n");
    return ZVMAPI_OK;
  }
  // The checksum covers the revision's base and the revision word.
  if ((st = SB_LoadImage(p, image, 2)) != ZVMAPI_OK) return st;
  const U32 sum = SB_Chksum_All_Rev(p, image);
  if (sum != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SelfbootChecksum() calculate checksum %lu\r\n", (unsigned long)sum);
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  return ZVMAPI_OK;
}

// Packs one bit per covered byte, set when the byte has an even count of ones, so byte and bit
// together are odd. The parity fields themselves are left out of the input.
U32 HW_SB_Parity(U32 kind, const U32 *w) {
  switch (kind) {
    case 0: return parity(w[1], 4) | parity(w[0] & 0xFFFF, 2) << 4 | parity((w[0] >> 16) & 0xFF, 1) << 6;
    case 1: return parity(w[3], 4) | parity(w[2], 3) << 4;
    case 2:
      return parity(w[7], 4) | parity(w[6], 4) << 4 | parity(w[5], 4) << 8 | parity(w[4] & 0xFFFF, 2) << 12;
    default: return 0;
  }
}

BOOL SB2_OTPIsSelfbootII(ADAPTER_INFO *p) {
  U8 b[4];
  if (IsPasko(p)) return Hr3ReadEeprom(p, 20, b, 4) == ZVMAPI_OK && (b[3] & 0xF0) == 0xA0;
  if (IsCedra(p) || IsCedraC0(p))
    return Hr3ReadEeprom(p, 32, b, 4) == ZVMAPI_OK && ((b[3] & 0xF0) == 0xA0 || (b[3] & 0x0F) == 0x0A);
  return 0;
}

ZV_STATUS GetHrx3PermMacAddr(ADAPTER_INFO *p) {
  if (!IsHarrow3(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetHrx3PermMacAddr() return ZVMAPI_NOT_SUPPORTED_NIC");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // An address from the driver ends the search before any NVRAM form is probed.
  if (EthtoolGetPermAddr(p) == ZVMAPI_OK) return ZVMAPI_OK;
  U8 mac[6];
  ZV_STATUS st;
  if (HW_SB_NvramIsSelfboot(p)) {
    U32 w[9];
    if ((st = HW_SB_LoadNvram(p, w, 9)) != ZVMAPI_OK) return st;
    // The address starts in the low half of w[4]: 0x0011 there and 0x22334455 in w[5] give
    // 00:11:22:33:44:55.
    const U8 m[6] = {(U8)(w[4] >> 8), (U8)w[4], (U8)(w[5] >> 24), (U8)(w[5] >> 16), (U8)(w[5] >> 8), (U8)w[5]};
    memcpy(mac, m, 6);
  } else if (SB_NvramIsSelfboot(p)) {
    U8 b[8];
    if ((st = Hr3ReadEeprom(p, 0, b, sizeof b)) != ZVMAPI_OK) return st;
    memcpy(mac, b + 2, 6);
  } else {
    U8 h[kHeaderLen];
    if ((st = Hr3ReadEeprom(p, 0, h, sizeof h)) != ZVMAPI_OK) return st;
    if (memcmp(h, kMagic, 4) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetHrx3PermMacAddr() bad bootstrap magic value.");
      return ZVMAPI_EEPROM_CORRUPTED;
    }
    bool second = false;
    // The shared-configuration bit swaps the ports: function 1 takes the second address when it is
    // clear, function 0 when it is set.
    if (IsHr3DualPort(p)) second = (p->function_no == 1) != ((be32(h + kHdrSharedConfig) & 1) != 0);
    memcpy(mac, h + (second ? kHdrMacB : kHdrMac), 6);
  }
  storeMac(p, mac);
  return ZVMAPI_OK;
}

}  // extern "C"

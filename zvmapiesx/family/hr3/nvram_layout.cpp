// The legacy Harrow3 NVRAM: the header checks, the size and manufacturing region B, the
// directory lookups, the checksum upkeep, the boot code's extent and header, the buffered
// flash decisions and the chip predicates of the NVRAM side.
#include "hr3_internal.h"

using namespace zvhr3;

namespace {

// Byte sum of the main directory modulo 256; DirUpdateChecksum() stores its complement.
U32 dirSum(const U8 *dir) {
  U32 s = 0;
  for (U32 i = 0; i < kDirLen; ++i) s += dir[i];
  return s & 0xFF;
}

// The first main entry in use of `type` among the 8 at `dir`, or -1.
S32 mainIndex(const U8 *dir, U32 type) {
  for (U32 i = 0; i < kDirEntries; ++i) {
    Entry e = entryAt(dir + i * kEntryLen);
    if (e.used() && e.type() == type) return (S32)i;
  }
  return -1;
}

// Bytes of the extended directory's entries (without the CRC) that a reader takes: its
// recorded length less the CRC, never more than the 16 entries.
U32 extTableBytes(const Entry &e) {
  U32 n = e.bytes();
  // A recorded length below 4 gives 0 instead of wrapping to a huge count. A length of 52 gives
  // 48, which is four entries.
  n = n >= 4 ? n - 4 : 0;
  return n < kExtTableLen ? n : kExtTableLen;
}

bool cedraAny(ADAPTER_INFO *p) { return IsCedra(p) || IsCedraC0(p); }

// A chip's strap codes as a bit set: bit n of `mask` says that code n means buffered flash.
struct BufferedRow {
  bool (*chip)(ADAPTER_INFO *);
  U64 mask;
  // Tested before the shift, so a code above it is taken as not buffered and the 64-bit mask is
  // never shifted by 64 or more.
  U32 last;  // highest code considered
};

}  // namespace

extern "C" {

BOOL Is6863(ADAPTER_INFO *p) { return hr3(p) && IsDunmor(p) && p->bond_id == 0x80000000 && p->device_id == 0x1643; }
BOOL Is6887(ADAPTER_INFO *p) { return hr3(p) && IsDunmor(p) && p->bond_id == 0 && p->device_id == 0x1687; }

// The bond register is read only on ASIC_6892. A failed read answers 0, which a caller cannot tell
// from a different chip.
BOOL Is6861(ADAPTER_INFO *p) {
  if (!hr3(p) || asic(p) != ASIC_6892) return 0;
  U32 v = 0;
  if (!Hr3RegRd(p, kRegBondCfg, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Is6861() Hr3RegRd() failed\r\n");
    return 0;
  }
  // Bits 14 and 15 are ignored even where the bond mask includes them; the other masked bits must
  // equal 0x8000000 exactly.
  return ((v & util_get_bond_mask(p)) & ~0xC000u) == 0x8000000;
}

BOOL IsKB_C2_61_Only(ADAPTER_INFO *p) { return hr3(p) && (Is6892M(p) || Is6889M(p) || Is6861(p)); }
BOOL IsKB_C2_61(ADAPTER_INFO *p) { return hr3(p) && (IsKB_C2_61_Only(p) || IsSenna(p) || IsPasko(p)); }
BOOL IsHr3DualPort(ADAPTER_INFO *p) { return hr3(p) && (Is6837(p) || Is6844(p) || IsMirrel(p) || IsTrope(p)); }
BOOL IsHr3MultiPort(ADAPTER_INFO *p) { return hr3(p) && (IsHr3DualPort(p) || IsVindel(p)); }
BOOL SB_IsSelfbootCapable(ADAPTER_INFO *p) {
  return hr3(p) && (Is6895(p) || cedraAny(p) || IsMirrel(p) || IsVindel(p) || IsTrope(p) || IsDunmor(p));
}
BOOL IsDeviceSupportManufactureIIRegion(ADAPTER_INFO *p) {
  return hr3(p) && (IsVindel(p) || IsMirrel(p) || IsTrope(p) || IsDunmor(p));
}

// A failed read also gives 0, so the answer 0 does not prove that the magic is absent.
BOOL IsLegacyBootCode(ADAPTER_INFO *p) {
  U8 m[4];
  return Hr3ReadEeprom(p, 0, m, sizeof m) == ZVMAPI_OK && memcmp(m, kMagic, 4) == 0;
}

// Loads the NVRAM header into the caller's buffer and checks it in steps. The buffer needs 256
// bytes with check_manufacturing and kManufOffset bytes without, and it keeps what was read even
// when a check fails.
ZV_STATUS GetNvramAsfReady(ADAPTER_INFO *p, void *header, U32 check_manufacturing) {
  U8 *h = static_cast<U8 *>(header);
  ZV_STATUS st = Hr3ReadEeprom(p, 0, h, check_manufacturing ? 256 : kManufOffset);
  if (st != ZVMAPI_OK) return st;
  if (memcmp(h, kMagic, 4) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNvramAsfReady() bad bootstrap magic value.\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  // The bootstrap CRC lies right behind the 16 bytes it covers, the same layout that moveImage()
  // seals after changing the boot start.
  if (!crcMatches(h, 16, h + 16)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNvramAsfReady() bad bootstrap checksum.\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  if (!check_manufacturing) return ZVMAPI_OK;
  const U8 *manuf = h + kManufOffset;
  if (!crcMatches(manuf, kManufCrcAt, manuf + kManufCrcAt)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNvramAsfReady() bad manufact checksum.\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  // The version bytes are trusted only after the region's CRC has matched. Is6841() parts are
  // exempt from the minimum version.
  if (!Is6841(p) && !bootcodeAtLeast26(manuf)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNvramAsfReady() unsupported firmware version %u.%u\r\n", manuf[kRegBootcodeRev],
           manuf[kRegBootcodeRev + 1]);
    return ZVMAPI_ASF_NOT_CONFIGURED;
  }
  return ZVMAPI_OK;
}

ZV_STATUS GetNvramSize(ADAPTER_INFO *p, U32 *pSize) {
  U8 b[2];
  ZV_STATUS st = Hr3ReadEeprom(p, kNvramSizeAt, b, sizeof b);
  // The stored count is little-endian and in kilobytes: bytes 00 02 are 512, so 524288. A stored 0
  // comes back as 0 with ZVMAPI_OK, and the directory code tests for that itself. On a failed read
  // *pSize is not set.
  if (st == ZVMAPI_OK) *pSize = le16(b) * 1024;
  return st;
}

ZV_STATUS ReadManufactB(ADAPTER_INFO *p, U8 region[140]) { return Hr3ReadEeprom(p, kManufBOffset, region, kManufLen); }

// Seals the CRC in the caller's buffer before writing, so callers change the fields and leave the
// CRC alone.
ZV_STATUS WriteManufactB(ADAPTER_INFO *p, U8 region[140]) {
  sealCrc(region, kManufCrcAt);
  return Hr3WriteEeprom(p, kManufBOffset, region, kManufLen);
}

// Returns a main index from 0 to 7, or kExtIndexBase + k for extended entry k. Types up to 128 are
// searched in the main entries passed in; higher ones in the extended directory, read from NVRAM.
// A failed read gives -1, the same as a type that is absent.
S32 DirFind(ADAPTER_INFO *p, U32 type, const U8 entries[96]) {
  if (type <= 128) return mainIndex(entries, type);
  S32 ext = mainIndex(entries, CODE_IMAGE_TYPE_EXT_DIR);
  if (ext < 0) return -1;
  Entry dir = entryAt(entries + ext * kEntryLen);
  U8 table[kExtTableLen];
  memset(table, 0, sizeof table);
  U32 n = extTableBytes(dir);
  if (n && Hr3ReadEeprom(p, dir.start, table, n) != ZVMAPI_OK) return -1;
  for (U32 k = 0; k < kExtEntries; ++k) {
    Entry e = entryAt(table + k * kEntryLen);
    if (e.used() && e.type() == type) return (S32)(kExtIndexBase + k);
  }
  return -1;
}

S32 FindFirmDirIndex(ADAPTER_INFO *p, U32 type, const U8 *header) { return DirFind(p, type, header + kDirOffset); }

// The entry is zeroed first, so with no extended directory the caller gets an empty entry and
// ZVMAPI_OK. This comes before the index check, so a bad index is rejected only when the directory
// exists.
ZV_STATUS Find6830EntryInfoInExtendDir(ADAPTER_INFO *p, const U8 *header, S32 index, U8 entry[12]) {
  memset(entry, 0, kEntryLen);
  S32 ext = mainIndex(header + kDirOffset, CODE_IMAGE_TYPE_EXT_DIR);
  if (ext < 0) return ZVMAPI_OK;
  if (index < (S32)kExtIndexBase || index >= (S32)(kExtIndexBase + kExtEntries)) return ZVMAPI_INVALID_PARAMETER;
  Entry dir = entryAt(header + kDirOffset + ext * kEntryLen);
  return Hr3ReadEeprom(p, dir.start + (U32)(index - (S32)kExtIndexBase) * kEntryLen, entry, kEntryLen);
}

void DirGetCodeStartandLen(S32 index, const U8 *entries, U32 bootStart, U32 bootLen, U32 *pStart, U32 *pLen,
                           U32 *pType) {
  // Index -1 stands for the boot code, which has no directory entry: the caller's values are
  // handed back with type 0xFF. Other indices are plain positions in `entries`, without
  // kExtIndexBase. pType may be null; pStart and pLen may not.
  if (index == -1) {
    *pStart = bootStart;
    *pLen = bootLen;
    if (pType) *pType = 0xFF;
    return;
  }
  Entry e = entryAt(entries + (U32)index * kEntryLen);
  *pStart = e.start;
  *pLen = e.bytes();
  if (pType) *pType = e.type();
}

// Must run after the entries are in NVRAM, since it works from what is stored there. One read
// covers the directory and the manufacturing region, which relies on the region starting right
// behind the directory.
ZV_STATUS DirUpdateChecksum(ADAPTER_INFO *p) {
  U8 b[kDirLen + kManufLen];
  ZV_STATUS st = Hr3ReadEeprom(p, kDirOffset, b, sizeof b);
  if (st != ZVMAPI_OK) return st;
  U8 *manuf = b + kDirLen;
  // Makes the directory bytes and this byte add up to 0 modulo 256: a sum of 0x3A stores 0xC6, and
  // a sum of 0 stores 0. The byte lies in the manufacturing region, so that region's CRC is sealed
  // after it and not before.
  manuf[kRegDirCksum] = (U8)(0x100 - dirSum(b));
  sealCrc(manuf, kManufCrcAt);
  return Hr3WriteEeprom(p, kManufOffset, manuf, kManufLen);
}

ZV_STATUS DirExtUpdateChecksum(ADAPTER_INFO *p) {
  U8 dir[kDirLen];
  ZV_STATUS st = Hr3ReadEeprom(p, kDirOffset, dir, sizeof dir);
  if (st != ZVMAPI_OK) return st;
  S32 ext = mainIndex(dir, CODE_IMAGE_TYPE_EXT_DIR);
  // No extended directory means there is nothing to update, so callers can run this without
  // checking first.
  if (ext < 0) return ZVMAPI_OK;
  Entry e = entryAt(dir + ext * kEntryLen);
  U8 table[kExtDirLen];
  if ((st = Hr3ReadEeprom(p, e.start, table, sizeof table)) != ZVMAPI_OK) return st;
  // A CRC that already matches saves the write; otherwise the 4 CRC bytes behind the entries are
  // written, in little-endian order, and the entries are left as they are.
  if (crcMatches(table, kExtTableLen, table + kExtTableLen)) return ZVMAPI_OK;
  U8 crc[4];
  putLe32(crc, crc32(table, kExtTableLen));
  return Hr3WriteEeprom(p, e.start + kExtTableLen, crc, sizeof crc);
}

// Takes the boot code's extent from the bootstrap: the start at +12, translated to a linear
// offset, and the length at +8 in 4-byte words. The outputs are set only after both reads have
// succeeded.
ZV_STATUS DirNVRAMGetBootStartandLen(ADAPTER_INFO *p, U32 *pStart, U32 *pLen, U32 *pTwoPart) {
  U8 b[kBootstrapLen];
  ZV_STATUS st = Hr3ReadEeprom(p, 0, b, sizeof b);
  if (st != ZVMAPI_OK) return st;
  const U32 start = Hr3TranslateNvramAddr(p, be32(b + 12));
  U32 len = be32(b + 8) * 4;
  U8 next[8];
  if ((st = Hr3ReadEeprom(p, start + len, next, sizeof next)) != ZVMAPI_OK) return st;
  *pTwoPart = 0;
  // A second part follows directly if the magic appears where the first one ends. Its length is at
  // +4 and excludes the 8 header bytes: a first part of 0x1000 bytes and a stored 0x800 make
  // 0x1000 + 0x800 + 8 = 0x1808.
  if (memcmp(next, kMagic, 4) == 0) {
    len += be32(next + 4) + 8;
    *pTwoPart = 1;
  }
  *pStart = start;
  *pLen = len;
  return ZVMAPI_OK;
}

// The verdict is in *pValid, the status only tells whether the reads worked: a missing magic gives
// ZVMAPI_OK with *pValid 0.
ZV_STATUS DirValidBootCode(ADAPTER_INFO *p, U32 *pValid) {
  *pValid = 0;
  U8 b[kBootstrapLen];
  ZV_STATUS st = Hr3ReadEeprom(p, 0, b, sizeof b);
  if (st != ZVMAPI_OK) return st;
  if (memcmp(b, kMagic, 4) != 0) return ZVMAPI_OK;
  U8 w[12];
  if ((st = Hr3ReadEeprom(p, Hr3TranslateNvramAddr(p, be32(b + 12)), w, sizeof w)) != ZVMAPI_OK) return st;
  // The top 6 bits of the first word must be 3, as in 0x0C000000, and the second word must be 0.
  // Boot code that starts differently is judged by the version in the manufacturing region.
  if ((be32(w) >> 26) == 3 && be32(w + 4) == 0) {
    *pValid = 1;
    return ZVMAPI_OK;
  }
  U8 manuf[kManufLen];
  if ((st = Hr3ReadEeprom(p, kManufOffset, manuf, sizeof manuf)) != ZVMAPI_OK) return st;
  *pValid = bootcodeAtLeast26(manuf) ? 1 : 0;
  return ZVMAPI_OK;
}

// The answer is cached in p->eeprom_type: 0x40000000 for buffered, 0x80000000 for not. A failed
// register read is not cached, so the next call tries again.
BOOL Nvram_AT_BufferedFlash(ADAPTER_INFO *p) {
  if (p->eeprom_type & (0x10000000 | 0x80000000)) return 0;
  if (p->eeprom_type & 0x40000000) return 1;
  if (asic(p) == 7 || p->chip_rev_id < 0x1000) {
    p->eeprom_type |= 0x80000000;
    return 0;
  }
  U32 r = 0;
  if (!Hr3RegRd(p, kRegNvramStrap, &r)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Nvram_AT_BufferedFlash() read NVRAM_CONFIG1_REG failed\r\n");
    return 0;
  }
  const U32 code = strapCode(r);
  // Records the decision and returns it, so that later calls end at the two tests at the top
  // without a register read.
  auto decide = [p](bool buffered) {
    p->eeprom_type |= buffered ? 0x40000000 : 0x80000000;
    return (BOOL)(buffered ? 1 : 0);
  };
  // The order matters, as the first row whose chip test passes decides. The row for Is6895() with
  // IsPasko() has to stand before the plain Is6895() row, which would match those parts too. In
  // the Monaro mask 0x1000030010, the codes 4, 16, 17 and 36 mean buffered.
  static const BufferedRow rows[] = {
      {[](ADAPTER_INFO *a) { return IsDunmor(a) != 0; }, 0x10F0007000000030ull, 60},
      {[](ADAPTER_INFO *a) { return IsTrope(a) != 0; }, 0x10F00070000000F0ull, 60},
      {[](ADAPTER_INFO *a) { return IsVindel(a) != 0; }, 0x10F000C0ull, 28},
      {[](ADAPTER_INFO *a) { return IsMirrel(a) != 0; }, 0x10F000C0ull, 28},
      {[](ADAPTER_INFO *a) { return IsMonaro(a) != 0; }, 0x1000030010ull, 36},
      {[](ADAPTER_INFO *a) { return Is6881(a) != 0; }, 0x70000808ull, 30},
      {cedraAny, 0x70070000ull, 30},
      {[](ADAPTER_INFO *a) { return Is6895(a) && IsPasko(a); }, 0x70070808ull, 30},
      {[](ADAPTER_INFO *a) { return Is6895(a) != 0; }, 0x70000808ull, 30},
  };
  for (const BufferedRow &row : rows)
    if (row.chip(p)) return decide(code <= row.last && ((row.mask >> code) & 1));
  if (hr3(p) && asic(p) == 12) return decide(false);
  if (Is6844(p)) return decide((code & 0xF) == 11);
  // For chips in no row, a set bit 31 is cached as not buffered. With the bit clear, the 0 is
  // returned without being cached and the register is read again next time.
  if (r & 0x80000000u) p->eeprom_type |= 0x80000000;
  return 0;
}

// Returns 264 for chips outside the list, for a failed read and for codes without a size. That
// value matters beyond the size itself: together with buffered flash it turns on the address
// translation.
U32 nvram_BufferedFlashPageSize(ADAPTER_INFO *p) {
  if (!(IsKB_C2_61(p) || IsMonaro(p) || IsMirrel(p) || IsVindel(p) || cedraAny(p) || IsTrope(p) || IsDunmor(p)))
    return 264;
  U32 r = 0;
  if (!Hr3RegRd(p, kRegNvramStrap, &r)) return 264;
  static const U32 sizes[] = {256, 512, 1024, 2048, 4096};
  // Bits 28 to 30 select the size: a register value of 0x30000000 gives code 3, so 2048 bytes.
  const U32 code = (r >> 28) & 7;
  return code < 5 ? sizes[code] : 264;
}

U32 Hr3TranslateNvramAddr(ADAPTER_INFO *p, U32 addr) {
  if (!Nvram_AT_BufferedFlash(p) || nvram_BufferedFlashPageSize(p) != 264) return addr;
  // The stored address counts pages in steps of 512 while a page holds 264 bytes: 1744 is page 3,
  // byte 208, so 3 * 264 + 208 = 1000. storedBootStart() does the reverse.
  return (addr >> 9) * 264 + (addr & 0x1FF);
}

// Answers 0 only for strap code 0 on ASIC_PASKO. Other chips return 1 without a register read, and
// a failed read gives 1 as well, so NVRAM is assumed in doubt.
int NicUseNVRAM(ADAPTER_INFO *p) {
  if (!hr3(p) || asic(p) != ASIC_PASKO) return 1;
  U32 r = 0;
  if (!Hr3RegRd(p, kRegNvramStrap, &r)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "failed to get value in Reg. 0x7014\n");
    return 1;
  }
  switch (strapCode(r)) {
    case 0: LogMsg(ZVMAPI_LOG_DEBUG, "OTP configuration\n"); return 0;
    case 8: LogMsg(ZVMAPI_LOG_DEBUG, "Microchip EEPROM - small\n"); return 1;
    case 11: LogMsg(ZVMAPI_LOG_DEBUG, "ATmel AT45DB011B legach strap\n"); return 1;
    case 13: LogMsg(ZVMAPI_LOG_DEBUG, "EEPROM - large\n"); return 1;
    case 16: case 17: case 18: case 24: case 25: case 26: case 28: case 29: case 30: {
      LogMsg(ZVMAPI_LOG_DEBUG, "ST or ATMEL Flash chip\n");
      U32 pop = 0;
      // This second read serves the log alone; whether it succeeds and what bit 5 says do not
      // change the answer.
      if (Hr3RegRd(p, kRegFlashPopulated, &pop)) LogMsg(ZVMAPI_LOG_DEBUG, "flash populated: %u\n", (pop >> 5) & 1);
      return 1;
    }
    default: LogMsg(ZVMAPI_LOG_DEBUG, "No NVRAM detected\n"); return 1;
  }
}

}  // extern "C"

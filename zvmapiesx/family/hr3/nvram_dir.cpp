// Harrow3 NVRAM directory maintenance: writing an image of a type into the main or extended
// directory (first fit after the header, compacting the images when only the sum of the free
// extents is large enough), erasing one, and the extended directory's creation. Data first,
// then the entry, then the checksums.
#include <stdlib.h>

#include <vector>

#include "hr3_internal.h"

using namespace zvhr3;

namespace {

// Maps an index as DirFind() and DirFindEntry() return it to its place in the working table: 8
// main entries, then 16 extended ones. Index 3 is entry 3; kExtIndexBase + 2 is entry 10. Extent
// indices are already table positions and must not come through here.
U8 *slot(U8 *table, S32 index) {
  return table + (index >= (S32)kExtIndexBase ? kDirEntries + (U32)(index - (S32)kExtIndexBase) : (U32)index) * kEntryLen;
}

// Looks through the main entries of the table in memory, so it sees a directory just created or
// moved by this code. The first match wins; -1 means there is no extended directory.
S32 extDirIndex(const U8 *table) {
  for (U32 i = 0; i < kDirEntries; ++i) {
    Entry e = entryAt(table + i * kEntryLen);
    if (e.used() && e.type() == CODE_IMAGE_TYPE_EXT_DIR) return (S32)i;
  }
  return -1;
}

// The lowest offset an image may take. Chips with manufacturing region B have a bound of their
// own, since that region occupies NVRAM as well.
U32 lowerBound(ADAPTER_INFO *p) { return IsDeviceSupportManufactureIIRegion(p) ? kFirstImageRegionB : kFirstImage; }

// Used on the length word at +4 of a directory entry: clearing those 4 bytes frees the entry and
// leaves the image data where it is.
ZV_STATUS writeZeroWord(ADAPTER_INFO *p, U32 at) {
  const U8 zero[4] = {0, 0, 0, 0};
  return Hr3WriteEeprom(p, at, zero, sizeof zero);
}

// An extent of the scan: the boot code (index -1) or a directory entry (indices 0 to 23 of
// the working table).
struct Extent {
  // A position in the working table, so extended entries are 8 to 23 here, not kExtIndexBase and
  // up.
  S32 index;
  U32 start, len, type;
};

// For index -1 the boot start and length passed in are returned; for others they are ignored and
// the table entry is decoded.
Extent extentOf(const U8 *table, S32 i, U32 bootStart, U32 bootLen) {
  Extent x{i, 0, 0, 0};
  DirGetCodeStartandLen(i, table, bootStart, bootLen, &x.start, &x.len, &x.type);
  return x;
}

// The position of a moved boot code as the bootstrap region stores it.
U32 storedBootStart(ADAPTER_INFO *p, U32 pos) {
  // The inverse of Hr3TranslateNvramAddr(): with 264-byte pages the stored address has the page
  // number from bit 9 up and the byte within the page below. Offset 1000 is page 3, byte 208,
  // stored as 3 * 512 + 208 = 1744, which translates back to 3 * 264 + 208 = 1000.
  if (Nvram_AT_BufferedFlash(p) && nvram_BufferedFlashPageSize(p) == 264) return (pos / 264) << 9 | (pos % 264);
  return pos;
}

// Copies one image to `to` and then repoints whatever names it: the bootstrap for the boot code, a
// directory entry otherwise. The checksums of the directories are left to the caller, which
// updates them once after the last move.
ZV_STATUS moveImage(ADAPTER_INFO *p, U8 *table, const Extent &x, U32 to, U32 *pBootStart) {
  LogMsg(ZVMAPI_LOG_DEBUG, "Moving image size 0x%08X from offset 0x%08X to 0x%08X\r\n", x.len, x.start, to);
  // The whole image is read before any of it is written, because the old and new places may
  // overlap when the gap is smaller than the image. The size of at least 1 keeps a null result
  // meaning out of memory.
  U8 *buf = static_cast<U8 *>(calloc(x.len ? x.len : 1, 1));
  if (!buf) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirRemoveAllProgramGap() calloc() failed\r\n");
    return ZVMAPI_ST_NO_MEMORY;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Reading data from 0x%08X...\r\n", x.start);
  ZV_STATUS st = Hr3ReadEeprom(p, x.start, buf, x.len);
  if (st == ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Writing data to 0x%08X...\r\n", to);
    st = Hr3WriteEeprom(p, to, buf, x.len);
  }
  free(buf);
  // The pointer is changed only after the copy has succeeded; on a failure the table and the
  // stored directory still give the old start.
  if (st != ZVMAPI_OK) return st;
  LogMsg(ZVMAPI_LOG_DEBUG, "Updating directory...\r\n");
  // The boot code has no directory entry. Its start is at +12 of the bootstrap, inside the 16
  // bytes under the CRC, so the CRC is sealed again before the write. *pBootStart follows once
  // that is stored, and later scans use the new place.
  if (x.index == -1) {
    U8 b[kBootstrapLen];
    if ((st = Hr3ReadEeprom(p, 0, b, sizeof b)) != ZVMAPI_OK) return st;
    putBe32(b + 12, storedBootStart(p, to));
    sealCrc(b, 16);
    if ((st = Hr3WriteEeprom(p, 0, b, sizeof b)) != ZVMAPI_OK) return st;
    *pBootStart = to;
    return ZVMAPI_OK;
  }
  U8 *e = table + (U32)x.index * kEntryLen;
  // The table is updated along with NVRAM because the compaction scan reads its extents from it on
  // every pass.
  putBe32(e + 8, to);
  // For a main entry the start word at +8 is the only part that changes, so 4 bytes are written.
  if (x.index < (S32)kDirEntries) return Hr3WriteEeprom(p, kDirOffset + (U32)x.index * kEntryLen + 8, e + 8, 4);
  S32 ext = extDirIndex(table);
  if (ext < 0) return 247;
  // The extended directory's own start is taken from the table, so if that directory was moved
  // earlier in the same run, the entry goes to its new place. Working index 10 is its entry 2, at
  // 2 * kEntryLen from the start.
  return Hr3WriteEeprom(p, entryAt(table + (U32)ext * kEntryLen).start + (U32)(x.index - (S32)kDirEntries) * kEntryLen,
                        e, kEntryLen);
}

}  // namespace

extern "C" {

// Packs the images downwards until a gap of `needed` bytes opens. Returns 240 for a zero NVRAM
// size and 241 when the space is not there; *pOffset is set only when a gap was found. *pBootStart
// and the table may change even when the call fails, as images may have moved.
ZV_STATUS DirRemoveAllProgramGap(ADAPTER_INFO *p, U8 *table, U32 *pBootStart, U32 bootLen, U32 *pOffset, U32 needed,
                                 U32 hasExtDir) {
  LogMsg(ZVMAPI_LOG_DEBUG, "DirRemoveAllProgramGap()\r\n");
  U32 size = 0;
  ZV_STATUS st = GetNvramSize(p, &size);
  if (st != ZVMAPI_OK) return st;
  if (size == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirRemoveAllProgramGap() invalid NVRAM size %lu\r\n", (unsigned long)size);
    return 240;
  }
  const U32 lower = lowerBound(p), count = hasExtDir ? kWorkEntries : kDirEntries;
  // Summed in 64 bits, so bad lengths in a directory cannot wrap the total and make a full NVRAM
  // look roomy.
  U64 used = (U64)lower + bootLen;
  U32 limit = size;
  for (U32 i = 0; i < count; ++i) {
    Extent x = extentOf(table, (S32)i, *pBootStart, bootLen);
    if (x.len == 0) continue;
    // This block is never moved. It ends the usable area: its start becomes the limit, and its
    // length is not added to the used bytes.
    if (x.type == CODE_IMAGE_TYPE_BRSF_BLOCK) {
      limit = x.start;
      continue;
    }
    used += x.len;
  }
  // Checked before anything is moved, so a request that cannot fit costs no writes. With 0x30000
  // used, a limit of 0x40000 and 0x12000 needed, the sum 0x42000 is over and the call ends with
  // 241.
  if (used + needed > limit) {
    const U64 left = used < limit ? limit - used : 0;
    LogMsg(ZVMAPI_LOG_DEBUG,
           "DirRemoveAllProgramGap() Insufficient NVRAM space.\r\nNeeded 0x%08lX (%lu) bytes, but only 0x%08lX (%lu) "
           "left.\r\n",
           (unsigned long)needed, (unsigned long)needed, (unsigned long)left, (unsigned long)left);
    return 241;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Running NVRAM gap cleanning routine...\r\n");
  U32 pos = lower;
  bool moved = false;
  // The answer if the loop ends without a gap that is large enough.
  st = 241;
  // Images below `pos` are already packed. For example, with pos 0x1000, 0x1000 bytes needed and
  // an image of 0x400 at 0x1800, the gap of 0x800 is too small, so the image moves to 0x1000 and
  // pos becomes 0x1400. If the next image starts at 0x2400, that gap is 0x1000 and 0x1400 is the
  // result.
  for (;;) {
    if (limit <= pos) break;
    bool found = false;
    Extent best{0, 0, 0, 0};
    // Finds the lowest extent at or above `pos`, with the boot code as index -1. Directory order
    // says nothing about order in NVRAM, hence a full search on each pass; an extent exactly at
    // `pos` cannot be beaten and ends it early.
    for (S32 i = -1; i < (S32)count; ++i) {
      Extent x = extentOf(table, i, *pBootStart, bootLen);
      if (x.len == 0 || x.type == CODE_IMAGE_TYPE_BRSF_BLOCK || x.start < pos || x.start > limit) continue;
      if (!found || x.start <= best.start) best = x, found = true;
      if (x.start == pos) break;
    }
    // With no image left above `pos`, the gap runs to the limit.
    const U32 next = found ? best.start : limit;
    if (next - pos >= needed) {
      *pOffset = pos;
      st = ZVMAPI_OK;
      break;
    }
    if (!found) break;
    // No gap before this image, so it is stepped over without a copy.
    if (best.start == pos) {
      pos += best.len;
      continue;
    }
    if ((st = moveImage(p, table, best, pos, pBootStart)) != ZVMAPI_OK) break;
    moved = true;
    // moveImage() has set st to ZVMAPI_OK; without this reset, leaving the loop at the limit would
    // report success with no offset set.
    st = 241;
    pos += best.len;
  }
  // Runs even if a later move failed, since the earlier moves have changed stored entries. An
  // error from the loop is kept; a checksum error replaces only a success.
  if (moved) {
    ZV_STATUS r = DirExtUpdateChecksum(p);
    if (r == ZVMAPI_OK) r = DirUpdateChecksum(p);
    if (r != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "DirRemoveAllProgramGap() checksum update failed %lu\r\n", (unsigned long)r);
      if (st == ZVMAPI_OK) st = r;
    }
  }
  return st;
}

// First fit: starts after the header and steps past every extent that overlaps the candidate. Only
// when that fails are images moved. `table` must already hold both directories, and an entry
// cleared in it counts as free space.
ZV_STATUS DirFindNvramSpace(ADAPTER_INFO *p, U8 *table, U32 *pOffset, U32 length, U32 withBoot) {
  U32 size = 0;
  ZV_STATUS st = GetNvramSize(p, &size);
  if (st != ZVMAPI_OK) return st;
  const bool hasExt = extDirIndex(table) >= 0;
  const U32 count = hasExt ? kWorkEntries : kDirEntries;
  // Raised to whole words in 64 bits, so a length close to 4 GB cannot wrap to a small one.
  const U64 len = ((U64)length + 3) & ~3ull;
  U32 bootStart = 0, bootLen = 0, twoPart = 0;
  // Without `withBoot` the boot length stays 0 and the scan skips the boot code as an empty
  // extent, so its area is not protected.
  if (withBoot && (st = DirNVRAMGetBootStartandLen(p, &bootStart, &bootLen, &twoPart)) != ZVMAPI_OK) return st;
  LogMsg(ZVMAPI_LOG_DEBUG,
         "DirFindNvramSpace() len=0x%X. nvram has%sextended directory entries, nvram size 0x%X, max_stages=%d\r\n",
         (unsigned)len, hasExt ? " " : " NO ", size, (int)count);
  U64 cand = lowerBound(p);
  if (size == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirFindNvramSpace() invalid NVRAM size %lu\r\n", (unsigned long)size);
    return 240;
  }
  U64 limit = size;
  bool fits = true;
  for (S32 i = -1; i < (S32)count;) {
    if (cand + len > limit) {
      fits = false;
      break;
    }
    Extent x = extentOf(table, i, bootStart, bootLen);
    if (x.len == 0) {
      ++i;
      continue;
    }
    if (x.type == CODE_IMAGE_TYPE_BRSF_BLOCK && i >= 0) {
      limit = x.start;
      ++i;
      continue;
    }
    LogMsg(ZVMAPI_LOG_DEBUG, "DirFindNvramSpace() %d, offset=%X, code start=%X, len=%X\r\n", (int)i, (unsigned)cand,
           x.start, x.len);
    const U64 s = x.start, e = s + x.len;
    // Overlap of two half-open ranges: either the candidate starts inside the extent, or the
    // extent starts inside the candidate. A candidate of 0x400 bytes at 0x1000 meets an extent
    // from 0x1200 to 0x1600 and moves to 0x1600.
    if ((cand >= s && cand < e) || (s >= cand && s < cand + len)) {
      cand = e;
      if (cand + len > limit) {
        fits = false;
        break;
      }
      // The new candidate may overlap an extent that was passed before, so the scan starts over at
      // the boot code. It ends because the candidate grows with each restart.
      i = -1;
      continue;
    }
    ++i;
  }
  if (fits) {
    *pOffset = (U32)cand;
    return ZVMAPI_OK;
  }
  // The boot start goes in by address because compaction may move the boot code; the table is
  // updated by the same call, so the caller can go on using it.
  st = DirRemoveAllProgramGap(p, table, &bootStart, bootLen, pOffset, (U32)len, hasExt);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "DirFindNvramSpace() DirRemoveAllProgramGap() failed %lu\r\n", (unsigned long)st);
  return st;
}

// Takes the first free main entry, finds room, writes the directory and only then the entry that
// points to it. *pIndex becomes the first extended slot, ready for the caller's image.
ZV_STATUS DirCreateExtdir(ADAPTER_INFO *p, U8 *table, S32 *pIndex) {
  // A free main entry is looked for first, so that a full main directory gives 239 before any
  // image is moved to make room.
  S32 e = -1;
  for (U32 i = 0; i < kDirEntries && e < 0; ++i)
    if (!entryAt(table + i * kEntryLen).used()) e = (S32)i;
  if (e < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirCreateExtdir() No directory space (%d)\r\n", (int)kDirEntries);
    return 239;
  }
  U32 at = 0;
  ZV_STATUS st = DirFindNvramSpace(p, table, &at, kExtDirLen, 1);
  if (st != ZVMAPI_OK) return st;
  U8 dir[kExtDirLen];
  // The entries come from the extended half of the table, which DirWrite() zeroes beforehand and
  // DirFindEntry() fills only if a directory exists. A new directory therefore starts out empty,
  // with a CRC over those entries behind them.
  memcpy(dir, table + kDirEntries * kEntryLen, kExtTableLen);
  sealCrc(dir, kExtTableLen);
  if ((st = Hr3WriteEeprom(p, at, dir, sizeof dir)) != ZVMAPI_OK) return st;
  U8 *m = table + (U32)e * kEntryLen;
  // Also puts the entry in the table, which is how DirWrite() finds the new directory's start
  // afterwards.
  putEntry(m, Entry{0, kExtDirLenWord, at});
  if ((st = Hr3WriteEeprom(p, kDirOffset + (U32)e * kEntryLen, m, kEntryLen)) != ZVMAPI_OK) return st;
  *pIndex = (S32)kExtIndexBase;
  return DirUpdateChecksum(p);
}

// Loads both directories into `table` and picks the slot for `type`: the entry that has it, else
// the first free one. Returns 238 if the type exists and `overwrite` is 0, with *pIndex still set,
// and 239 if no slot is free.
ZV_STATUS DirFindEntry(ADAPTER_INFO *p, U8 *table, U32 type, S32 *pIndex, U32 overwrite) {
  ZV_STATUS st = Hr3ReadEeprom(p, kDirOffset, table, kDirLen);
  if (st != ZVMAPI_OK) return st;
  for (U32 i = 0; i < kDirEntries; ++i) {
    Entry e = entryAt(table + i * kEntryLen);
    if (!e.used() || e.type() != CODE_IMAGE_TYPE_EXT_DIR) continue;
    // The extended entries are placed directly behind the 8 main ones, the layout that slot() and
    // the space search expect.
    if ((st = Hr3ReadEeprom(p, e.start, table + kDirEntries * kEntryLen, kExtTableLen)) != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "DirFindEntry() Hr3ReadEeprom() failed reading extended directory 0x%08lX\r\n",
             (unsigned long)e.start);
      return st;
    }
  }
  if (type < kExtIndexBase) {
    for (U32 i = 0; i < kDirEntries; ++i) {
      Entry e = entryAt(table + i * kEntryLen);
      if (!e.used() || e.type() != type) continue;
      *pIndex = (S32)i;
      if (!overwrite) return 238;
      // Cleared in the table alone; NVRAM keeps the old main entry for now. The space search then
      // sees the old image's extent as free and may reuse it.
      putBe32(table + i * kEntryLen + 4, 0);
      return ZVMAPI_OK;
    }
    // Reached only after the whole directory was searched for the type, so a free slot ahead of an
    // existing entry does not lead to a second entry of the same type.
    for (U32 i = 0; i < kDirEntries; ++i)
      if (!entryAt(table + i * kEntryLen).used()) {
        *pIndex = (S32)i;
        return ZVMAPI_OK;
      }
    LogMsg(ZVMAPI_LOG_DEBUG, "No dirtory space (Max=%d)\r\n", (int)kDirEntries);
    return 239;
  }
  S32 ext = extDirIndex(table);
  if (ext < 0) {
    st = DirCreateExtdir(p, table, pIndex);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "No extended dirtory space (Max=%d)\r\n", (int)kExtEntries);
    return st;
  }
  const U32 extStart = entryAt(table + (U32)ext * kEntryLen).start;
  for (U32 k = 0; k < kExtEntries; ++k) {
    U8 *e = table + (kDirEntries + k) * kEntryLen;
    if (!entryAt(e).used() || entryAt(e).type() != type) continue;
    *pIndex = (S32)(kExtIndexBase + k);
    if (!overwrite) return 238;
    putBe32(e + 4, 0);
    // Unlike the main case, an extended entry is cleared in NVRAM at once, and the CRC over the
    // extended entries is brought up to date with it.
    if ((st = writeZeroWord(p, extStart + k * kEntryLen + 4)) != ZVMAPI_OK) return st;
    return DirExtUpdateChecksum(p);
  }
  for (U32 k = 0; k < kExtEntries; ++k)
    if (!entryAt(table + (kDirEntries + k) * kEntryLen).used()) {
      *pIndex = (S32)(kExtIndexBase + k);
      return ZVMAPI_OK;
    }
  LogMsg(ZVMAPI_LOG_DEBUG, "DirFindEntry() No extended dirtory space (Max=%d)\r\n", (int)kExtEntries);
  return 239;
}

// Removes the directory entry of `type`; the image bytes are not wiped. NVRAM is changed before
// the table, so a failed write leaves the table as it was. Returns 247 when the type is not found.
ZV_STATUS DirErase(ADAPTER_INFO *p, U32 type, U8 *table) {
  LogMsg(ZVMAPI_LOG_DEBUG, "DirErase() type 0x%X\r\n", type);
  S32 index = DirFind(p, type, table);
  if (index < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirErase() Can not find type 0x%X\r\n", type);
    return 247;
  }
  ZV_STATUS st;
  if (index < (S32)kDirEntries) {
    if ((st = writeZeroWord(p, kDirOffset + (U32)index * kEntryLen + 4)) != ZVMAPI_OK) return st;
    putBe32(table + (U32)index * kEntryLen + 4, 0);
    LogMsg(ZVMAPI_LOG_DEBUG, "DirErase() Directory entry %X (%X) has been erased\r\n", (unsigned)index, type);
    return DirUpdateChecksum(p);
  }
  if (index >= (S32)(kExtIndexBase + kExtEntries)) return 247;
  S32 ext = extDirIndex(table);
  if (ext < 0) return 247;
  Entry dir = entryAt(table + (U32)ext * kEntryLen);
  // The entries are read again from NVRAM and not taken from the caller's table. With a directory
  // shorter than 16 entries the rest stays zero and is passed over as unused.
  U8 entries[kExtTableLen];
  memset(entries, 0, sizeof entries);
  // The recorded length includes the 4-byte CRC. A length below 4 gives 0 instead of wrapping, and
  // the cap below keeps the read inside `entries`: 196 recorded bytes give 192, which is 16
  // entries of 12.
  U32 n = dir.bytes() >= 4 ? dir.bytes() - 4 : 0;
  if (n > kExtTableLen) n = kExtTableLen;
  if (n && (st = Hr3ReadEeprom(p, dir.start, entries, n)) != ZVMAPI_OK) return st;
  for (U32 k = 0; k < kExtEntries; ++k) {
    Entry e = entryAt(entries + k * kEntryLen);
    if (!e.used() || e.type() != type) continue;
    if ((st = writeZeroWord(p, dir.start + k * kEntryLen + 4)) != ZVMAPI_OK) return st;
    putBe32(slot(table, (S32)(kExtIndexBase + k)) + 4, 0);
    LogMsg(ZVMAPI_LOG_DEBUG, "DirErase() Extended directory entry %X (%X) has been erased\r\n", k, type);
    return DirExtUpdateChecksum(p);
  }
  return 247;
}

// Stores an image and its entry. The low 8 bits of image_type are the type; with overwrite set in
// the lookup, an existing image of that type gives up its slot.
ZV_STATUS DirWrite(ADAPTER_INFO *p, U32 image_type, const void *data, U32 length, U32 load_addr, S32 flag_kind,
                   S32 flag) {
  const U32 type = image_type & 0xFF;
  U8 table[kWorkTableLen];
  memset(table, 0, sizeof table);
  S32 index = -1;
  ZV_STATUS st = DirFindEntry(p, table, type, &index, 1);
  if (st != ZVMAPI_OK && st != 238) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirWrite() DirFindEntry() failed %lu\r\n", (unsigned long)st);
    return st;
  }
  // The first test keeps length + 3 from wrapping, as 0xFFFFFFFD + 3 would give 0. The second
  // makes sure the word count fits its field and cannot spill into the flag or type bits of the
  // entry.
  if (length > 0xFFFFFFFCu || (length + 3) / 4 > kLenWordMask) return ZVMAPI_INVALID_PARAMETER;
  // The image goes in whole words: the caller's bytes in a zero-padded buffer.
  const U32 raised = (length + 3) & ~3u;
  std::vector<U8> padded(raised ? raised : 4, 0);
  if (length) memcpy(padded.data(), data, length);
  U32 at = 0;
  if ((st = DirFindNvramSpace(p, table, &at, raised, 1)) != ZVMAPI_OK) return st;
  LogMsg(ZVMAPI_LOG_DEBUG, "Programming %lu bytes to eeprom offset 0x%08X\r\n", (unsigned long)raised, at);
  // The image is written before the entry, so if this fails the directory does not yet name the
  // new place.
  if ((st = Hr3WriteEeprom(p, at, padded.data(), raised)) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DirWrite() Hr3WriteEeprom() failed %lu, offset %lu, len %lu\r\n", (unsigned long)st,
           (unsigned long)at, (unsigned long)raised);
    return st;
  }
  // The length word holds the count of 4-byte words in its low part and the type in the top 8
  // bits: 10 bytes are raised to 12, or 3 words, and with type 5 the word is 0x05000003. A nonzero
  // `flag` adds bit 22 for flag_kind 1 and bit 23 for other kinds.
  U32 lenWord = raised / 4 | type << 24;
  if (flag) lenWord |= flag_kind == 1 ? 1u << 22 : 1u << 23;
  U8 entry[kEntryLen];
  putEntry(entry, Entry{load_addr, lenWord, at});
  if (index < (S32)kDirEntries) {
    memcpy(slot(table, index), entry, kEntryLen);
    if ((st = Hr3WriteEeprom(p, kDirOffset + (U32)index * kEntryLen, entry, kEntryLen)) != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "DirWrite() Hr3WriteEeprom() failed %lu, offset %lu, len %lu\r\n", (unsigned long)st,
             (unsigned long)(kDirOffset + (U32)index * kEntryLen), (unsigned long)kEntryLen);
      return st;
    }
    return DirUpdateChecksum(p);
  }
  // Looked up after the space search, because DirFindEntry() may have just created the directory
  // and compaction may have moved it; the table has the current start.
  S32 ext = extDirIndex(table);
  if (ext < 0) return 247;
  const U32 k = (U32)(index - (S32)kExtIndexBase);
  memcpy(slot(table, index), entry, kEntryLen);
  if ((st = Hr3WriteEeprom(p, entryAt(table + (U32)ext * kEntryLen).start + k * kEntryLen, entry, kEntryLen)) !=
      ZVMAPI_OK)
    return st;
  // The extended CRC is refreshed first, then the main checksum.
  st = DirExtUpdateChecksum(p);
  if (st == ZVMAPI_OK) st = DirUpdateChecksum(p);
  // If a checksum update fails the new entry is erased again. The result of DirErase() is dropped
  // and the first error is returned.
  if (st != ZVMAPI_OK) DirErase(p, type, table);
  return st;
}

}  // extern "C"

// 86531/864xx NVRAM access: reads and writes in NVRAM order through the native channel or
// ethtool, the check words, the image head and its path-1 copy, and the lookup of an image
// by type in the primary and the extended directory.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "OrbnUtils.h"
#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zv_native.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zv_nvram_watch.h"

using namespace zv86531;

namespace {
thread_local const ZV_NVRAM_WATCH *g_watch = nullptr;
}  // namespace

namespace zv86531 {

// The seed of all ones goes in here and the final complement is applied here, so Hr3ComputeCrc32
// has to hand back the raw running value. Readers and writers share this one function and so agree
// on the convention.
U32 nvm_crc(const void *data, U32 len) {
  return ~Hr3ComputeCrc32(static_cast<const unsigned char *>(data), len, 0xFFFFFFFFu);
}

// Reads four bytes past `len`, so the buffer must hold len + 4. The word is put together byte by
// byte, least significant first, unlike the records that be() decodes: stored bytes 78 56 34 12
// give 0x12345678 on a host of either byte order.
bool nvm_crc_ok(const void *data, U32 len) {
  const U8 *b = static_cast<const U8 *>(data) + len;
  U32 stored = (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24;
  return stored == nvm_crc(data, len);
}

// The buffer needs four writable bytes after `len`; whatever stood there is overwritten.
void nvm_crc_store(void *data, U32 len) {
  U32 c = nvm_crc(data, len);
  U8 *b = static_cast<U8 *>(data) + len;
  b[0] = c & 0xFF, b[1] = (c >> 8) & 0xFF, b[2] = (c >> 16) & 0xFF, b[3] = c >> 24;
}

ZV_STATUS ReadNvram(ADAPTER_INFO *p, U32 offset, void *data, U32 len, const char *who) {
  ZV_STATUS st = Obc86531ReadEeprom(p, offset, data, len);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Obc86531ReadEeprom() return %lu, offset 0x%08lX\r\n", who, (unsigned long)st,
           (unsigned long)offset);
  return st;
}

ZV_STATUS WriteNvram(ADAPTER_INFO *p, U32 offset, const void *data, U32 len, const char *who) {
  // Obc86531WriteEeprom reverses the words of the buffer it is given. Without this copy the
  // caller's image would come back byte-swapped, and its next check word or write would be wrong.
  std::vector<U8> scratch(static_cast<const U8 *>(data), static_cast<const U8 *>(data) + len);
  ZV_STATUS st = Obc86531WriteEeprom(p, offset, scratch.data(), len);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Obc86531WriteEeprom() return %lu, offset 0x%08lX\r\n", who, (unsigned long)st,
           (unsigned long)offset);
  return st;
}

ZV_STATUS CheckHead(const U8 *head, const char *who) {
  // Only the first failure is reported. The bootstrap's word covers bytes 0-15 and sits at 16; the
  // directory's covers 20-251 and sits at 252, so `head` must hold all 256 bytes.
  const char *fault = rd_be(head) != kNvramMagic        ? "invalid EEPROM magic value"
                      : !nvm_crc_ok(head, 16)            ? "Bootstrap checksum failed"
                      : !nvm_crc_ok(head + kDirOffset, kDirCrcLen) ? "directory checksum failed"
                                                                    : nullptr;
  if (!fault) return ZVMAPI_OK;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s\r\n", who, fault);
  return ZVMAPI_EEPROM_CORRUPTED;
}

ZV_STATUS WriteSealed(ADAPTER_INFO *p, U32 offset, const void *block, U32 len, const char *who) {
  std::vector<U8> region(static_cast<const U8 *>(block), static_cast<const U8 *>(block) + len);
  region.resize(len + 4);
  nvm_crc_store(region.data(), len);
  // The block and its check word in one write: a block rewritten in place never reads
  // with another block's check word.
  return WriteNvram(p, offset, region.data(), len + 4, who);
}

// Seals the caller's own record: f->crc is changed even when the write then fails. The word covers
// the first 236 bytes and lands in the last four of the 240.
ZV_STATUS WriteFeature(ADAPTER_INFO *p, U32 path, feature_info_t *f, const char *who) {
  nvm_crc_store(f, kFeatureLen - 4);
  return WriteNvram(p, FeatureOffset(path), f, kFeatureLen, who);
}

ZV_STATUS WriteManuf(ADAPTER_INFO *p, U32 path, manuf_info_t *m, const char *who) {
  nvm_crc_store(m, kManufLen - 4);
  return WriteNvram(p, ManufOffset(path), m, kManufLen, who);
}

ZV_STATUS NvramChange::Write(U32 offset, const void *data, U32 len) {
  // Once a write has failed, later ones get this fixed status, not the one that caused the
  // failure.
  if (failed_) return ZVMAPI_ST_IOCTL_FAILED;
  Region r{offset, std::vector<U8>(len)};
  ZV_STATUS st = ReadNvram(p_, offset, r.before.data(), len, who_);
  // This region is not yet on the list, so Undo puts back only the earlier ones.
  if (st != ZVMAPI_OK) return Undo(st);
  // Recorded before the write, so that a write which fails halfway is put back too.
  written_.push_back(std::move(r));
  st = WriteNvram(p_, offset, data, len, who_);
  if (st == ZVMAPI_OK) return st;
  // Only the native channel writes a region in several requests; a refused ethtool write
  // left its region as it was.
  if (p_->native_interface != ZV_NATIVE_B3) written_.pop_back();
  return Undo(st);
}

// Same sealing as the free function, but it goes through this class's Write, so the old block and
// its old check word are saved together and can be put back.
ZV_STATUS NvramChange::WriteSealed(U32 offset, const void *block, U32 len) {
  std::vector<U8> region(static_cast<const U8 *>(block), static_cast<const U8 *>(block) + len);
  region.resize(len + 4);
  nvm_crc_store(region.data(), len);
  return Write(offset, region.data(), len + 4);
}

ZV_STATUS NvramChange::WriteFeature(U32 path, feature_info_t *f) {
  nvm_crc_store(f, kFeatureLen - 4);
  return Write(FeatureOffset(path), f, kFeatureLen);
}

ZV_STATUS NvramChange::WriteManuf(U32 path, manuf_info_t *m) {
  nvm_crc_store(m, kManufLen - 4);
  return Write(ManufOffset(path), m, kManufLen);
}

ZV_STATUS NvramChange::Undo(ZV_STATUS st) {
  failed_ = true;
  bool kept = true;
  // Each region is a sealed block of its own: on its own the change puts back every one it
  // can. Inside a larger update (a watch is set) it stops at the first refused one, as that
  // update's put-back does, so the NVM keeps a state the request passed through.
  for (auto r = written_.rbegin(); r != written_.rend() && (kept || !g_watch); ++r)
    kept = WriteNvram(p_, r->offset, r->before.data(), (U32)r->before.size(), who_) == ZVMAPI_OK && kept;
  written_.clear();
  if (kept) return st;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() NVRAM not put back after a failed change\r\n", who_);
  return ZVMAPI_ST_NVRAM_PARTLY_WRITTEN;
}

ZV_STATUS ReadNvramImage(ADAPTER_INFO *p, NvramImage *img) {
  // Obc86531RdTestNVRAM fills just the first 1344 bytes of the head, and leaves path 1 alone on a
  // B1x chip; those parts stay zero.
  memset(img, 0, sizeof *img);
  return Obc86531RdTestNVRAM(p, reinterpret_cast<U8 *>(&img->head), reinterpret_cast<U8 *>(&img->path1));
}

}  // namespace zv86531

namespace {

ZV_STATUS RawRead(ADAPTER_INFO *p, U32 offset, void *buf, U32 len);
ZV_STATUS RawWrite(ADAPTER_INFO *p, U32 offset, void *buf, U32 len);

// The entry of `type` among `n` directory entries: true with its address and length.
bool FindEntry(const code_entry_t *e, U32 n, U32 type, U32 *pOffset, U32 *pLen) {
  for (U32 i = 0; i < n; ++i) {
    const U32 attr = be(e[i].code_attribute);
    // The length test skips empty slots: an attribute of 0 would otherwise match TYPE_BC2, which
    // is 0. With 0xE100030C the type is 0xE0000000 and the length 0x30C (780); the agent bits are
    // ignored. The first match wins, and without one the outputs stay untouched.
    if ((attr & kLenMask) != 0 && (attr & kTypeMask) == type) {
      *pOffset = be(e[i].nvm_start_addr);
      *pLen = attr & kLenMask;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

void ZVmapiSetNvramWatch(const ZV_NVRAM_WATCH *watch) { g_watch = watch; }

ZV_STATUS Obc86531ReadEeprom(ADAPTER_INFO *p, U32 offset, void *buf, U32 len) {
  const ZV_STATUS st = RawRead(p, offset, buf, len);
  if (st != ZVMAPI_OK && g_watch) g_watch->refused(g_watch->context, 0);
  return st;
}

ZV_STATUS Obc86531WriteEeprom(ADAPTER_INFO *p, U32 offset, void *buf, U32 len) {
  // A watched write first reads the bytes about to be replaced and shows them to before_write,
  // which can veto the write by answering false. RawRead is used so that a failed read is reported
  // once, from here.
  if (g_watch) {
    std::vector<U8> before(len);
    if (len && RawRead(p, offset, before.data(), len) != ZVMAPI_OK) {
      g_watch->refused(g_watch->context, 0);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    if (!g_watch->before_write(g_watch->context, offset, before.data(), len)) return ZVMAPI_ST_IOCTL_FAILED;
  }
  const ZV_STATUS st = RawWrite(p, offset, buf, len);
  if (st != ZVMAPI_OK && g_watch) g_watch->refused(g_watch->context, 1);
  return st;
}

}  // extern "C"

namespace {

ZV_STATUS RawRead(ADAPTER_INFO *p, U32 offset, void *buf, U32 len) {
  if (p->native_interface == ZV_NATIVE_B3) return zv_native_read_nvram(Svc(p), offset, len, buf);
  return EthtoolGetEeprom(p, offset, static_cast<U8 *>(buf), len);
}

ZV_STATUS RawWrite(ADAPTER_INFO *p, U32 offset, void *buf, U32 len) {
  U8 *b = static_cast<U8 *>(buf);
  // Reverses each word in place, so 66 99 55 AA goes out as AA 55 99 66 and the caller's buffer is
  // left changed. One to three bytes after the last full word are not reversed.
  for (U32 i = 0; i + 4 <= len; i += 4) {
    U8 t = b[i];
    b[i] = b[i + 3], b[i + 3] = t;
    t = b[i + 1];
    b[i + 1] = b[i + 2], b[i + 2] = t;
  }
  if (p->native_interface == ZV_NATIVE_B3) return zv_native_write_nvram(Svc(p), offset, len, buf);
  return EthtoolSetEeprom(p, offset, b, len, kNvramMagic);
}

}  // namespace

extern "C" {

ZV_STATUS Get86531CfgOffsetLen(ADAPTER_INFO *p, U32 type, U32 *pOffset, U32 *pLen) {
  // 256 bytes are exactly the bootstrap (20) and the primary directory with its check word (236).
  U8 head[256];
  ZV_STATUS st = Obc86531ReadEeprom(p, 0, head, sizeof head);
  if (st != ZVMAPI_OK) return st;
  if ((st = CheckHead(head, "Get86531CfgOffsetLen")) != ZVMAPI_OK) return st;
  const dir_t *dir = reinterpret_cast<const dir_t *>(head + kDirOffset);
  bool found = FindEntry(dir->code, 16, type, pOffset, pLen);
  if (!found) {
    U32 extAt = 0, extLen = 0;
    // Only the last primary slot is looked at for the extended directory, and only when the
    // primary has no entry of the type.
    if (FindEntry(dir->code + 15, 1, TYPE_EXT_DIR, &extAt, &extLen)) {
      extended_dir_image_t ext;
      st = Obc86531ReadEeprom(p, extAt, &ext, sizeof ext);
      if (st != ZVMAPI_OK) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Get86531FwInfo() Obc86531ReadEeprom() return %lu, offset 0x%08lX\r\n",
               (unsigned long)st, (unsigned long)extAt);
        return st;
      }
      // The count comes from NVRAM, so it is capped at the 64 entries `ext` has room for; a larger
      // value would run the search past the structure.
      U32 n = be(ext.no_images);
      found = FindEntry(ext.extended_dir_images, n < kExtDirMax ? n : kExtDirMax, type, pOffset, pLen);
    }
  }
  if (!found) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531CfgOffsetLen() can not find 0x%08lX.\r\n", (unsigned long)type);
    *pLen = 0;
    return ZVMAPI_ST_NOT_AVAILABLE;
  }
  LogMsg(ZVMAPI_LOG_INFO, "Get86531CfgOffsetLen() type 0x%08lX, offset 0x%08lX, length %lu\r\n", (unsigned long)type,
         (unsigned long)*pOffset, (unsigned long)*pLen);
  return ZVMAPI_OK;
}

// pImage must hold 1344 bytes and pPath1 1088.
ZV_STATUS Obc86531RdTestNVRAM(ADAPTER_INFO *p, U8 *pImage, U8 *pPath1) {
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Obc86531RdTestNVRAM() Identify86531Port() failed(%lu)\r\n", (unsigned long)st);
    return st;
  }
  st = Obc86531ReadEeprom(p, 0, pImage, kHeadCheckedLen);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Obc86531RdTestNVRAM() Obc86531ReadEeprom() return %lu, offset %lu\r\n", (unsigned long)st, 0ul);
    return st;
  }
  struct Check {
    U32 off, len;
    const char *text;
  };
  if (rd_be(pImage) != kNvramMagic) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Obc86531RdTestNVRAM() invalid EEPROM magic value\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  // Each check word follows its range directly; the last one ends at 1104 + 236 + 4 = 1344, the
  // length read above.
  const Check head[] = {{0, 16, "Obc86531RdTestNVRAM() Bootstrap checksum failed\r\n"},
                        {kDirOffset, kDirCrcLen, "Obc86531RdTestNVRAM() directory checksum failed\r\n"},
                        {kManufOffset, kManufLen - 4, "Obc86531RdTestNVRAM() manuf checksum failed\r\n"},
                        {kFeatureOffset, kFeatureLen - 4, "Obc86531RdTestNVRAM() feature checksum failed\r\n"}};
  for (const Check &c : head)
    if (!nvm_crc_ok(pImage + c.off, c.len)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s", c.text);
      return ZVMAPI_EEPROM_CORRUPTED;
    }
  if (IsB1x(p)) return ZVMAPI_OK;
  st = Obc86531ReadEeprom(p, kPath1Offset, pPath1, kPath1Len);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Obc86531RdTestNVRAM() Obc86531ReadEeprom() return %lu, offset %lu\r\n", (unsigned long)st,
           (unsigned long)kPath1Offset);
    return st;
  }
  // Offsets count from the start of pPath1: the feature information follows the 848 manufacturing
  // bytes.
  const Check path1[] = {{0, kManufLen - 4, "Obc86531RdTestNVRAM() manuf1 checksum failed\r\n"},
                         {kManufLen, kFeatureLen - 4, "Obc86531RdTestNVRAM() feature1 checksum failed\r\n"}};
  for (const Check &c : path1)
    if (!nvm_crc_ok(pPath1 + c.off, c.len)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s", c.text);
      return ZVMAPI_EEPROM_CORRUPTED;
    }
  return ZVMAPI_OK;
}

}  // extern "C"

/* What the files of the Harrow3 family layer share: the record's fields as the chip classes
 * read them, byte-order and CRC helpers of the NVRAM layout, and the library base they use. */
#ifndef HR3_INTERNAL_H
#define HR3_INTERNAL_H

#include <string.h>

#include <initializer_list>

#include "OrbnUtils.h"
#include "hr3_layout.h"
#include "zv_hr3.h"
#include "zv_ids.h"
#include "zv_nvram_access.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace zvhr3 {

constexpr U32 kChipVendor = ZV_VID_CHIP_VENDOR;

inline bool hr3(const ADAPTER_INFO *p) { return p->adapter.nic_type == ZV_NIC_HR3; }
inline U32 asic(const ADAPTER_INFO *p) { return p->chip_rev_id >> 12; }
inline U32 step(const ADAPTER_INFO *p) { return (p->chip_rev_id >> 8) & 0xF; }
inline const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }
inline ADAPTER_INFO *mut(const ADAPTER_INFO *p) { return const_cast<ADAPTER_INFO *>(p); }

inline U32 be32(const U8 *b) { return (U32)b[0] << 24 | (U32)b[1] << 16 | (U32)b[2] << 8 | b[3]; }
inline U32 be16(const U8 *b) { return (U32)b[0] << 8 | b[1]; }
inline U32 le32(const U8 *b) { return (U32)b[3] << 24 | (U32)b[2] << 16 | (U32)b[1] << 8 | b[0]; }
inline U32 le16(const U8 *b) { return (U32)b[1] << 8 | b[0]; }
inline void putBe32(U8 *b, U32 v) {
  b[0] = (U8)(v >> 24), b[1] = (U8)(v >> 16), b[2] = (U8)(v >> 8), b[3] = (U8)v;
}
inline void putBe16(U8 *b, U32 v) { b[0] = (U8)(v >> 8), b[1] = (U8)v; }
inline void putLe32(U8 *b, U32 v) {
  b[0] = (U8)v, b[1] = (U8)(v >> 8), b[2] = (U8)(v >> 16), b[3] = (U8)(v >> 24);
}

// The standard CRC-32 of the NVRAM layout.
inline U32 crc32(const U8 *p, U32 len) { return ~Hr3ComputeCrc32(p, len, 0xFFFFFFFFu); }
inline bool crcMatches(const U8 *p, U32 len, const U8 *stored) { return le32(stored) == crc32(p, len); }
inline void sealCrc(U8 *p, U32 len) { putLe32(p + len, crc32(p, len)); }

// The 6-bit strap code of the NVRAM strap register 0x7014.
inline U32 strapCode(U32 r) {
  return ((r >> 1) & 1) | ((r & 1) << 1) | ((r >> 24) & 1) << 2 | ((r >> 25) & 1) << 3 | ((r >> 22) & 1) << 4 |
         ((r >> 23) & 1) << 5;
}

// A directory entry's fields (12 bytes, big-endian words).
struct Entry {
  U32 load, lenWord, start;
  U32 words() const { return lenWord & kLenWordMask; }
  U32 bytes() const { return (lenWord * 4) & kByteLenMask; }
  U32 type() const { return lenWord >> 24; }
  bool used() const { return words() != 0; }
};
inline Entry entryAt(const U8 *e) { return Entry{be32(e), be32(e + 4), be32(e + 8)}; }
inline void putEntry(U8 *e, const Entry &x) {
  putBe32(e, x.load);
  putBe32(e + 4, x.lenWord);
  putBe32(e + 8, x.start);
}

// Boot-code revision of a region-A copy above 2.5.
inline bool bootcodeAtLeast26(const U8 *manuf) {
  const U8 major = manuf[kRegBootcodeRev], minor = manuf[kRegBootcodeRev + 1];
  return major > 2 || (major == 2 && minor > 5);
}

// Copies a text into a fixed field, cut and always terminated.
inline void putText(U8 *field, size_t cap, const char *text) {
  memset(field, 0, cap);
  memcpy(field, text, strnlen(text, cap - 1));
}

}  // namespace zvhr3

#endif

// ASF configuration of Hr3 ports (NVRAM image <-> versioned record), the platform's ASF
// tables and the physical-memory copy.
#include "zv_asf.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "OrbnUtils.h"
#include "zv_front_kinds.h"
#include "zv_started.h"
#include "zv_family.h"
#include "zvos.h"

using zvfront::enter;
using zvfront::OnDemand;

namespace {

// Image layouts: version 4 and 5 have fixed lengths, version 6 stores its own.
constexpr U32 kImg4Len = 436, kImg5Len = 468, kImgMinLen = 8;
// A fixed image ends with the 200-byte block and a four-byte checksum: 232 + 200 + 4 = 436 for
// version 4, 264 + 200 + 4 = 468 for version 5.
constexpr U32 kImg4Smb = 232, kImg56Smb = 264, kSmbLen = 200;
// The version 4 head stops at 232 and the later one at 264, so moving between them means filling
// or dropping 32 bytes.
constexpr U32 kHeadLen = 232, kWideHeadLen = 264;
// Record layouts by version.
constexpr U32 kRecSmb = 264, kRecAsf20 = 464;
// A version 4 record has two layouts. From a version 4 image the text sits at 436, right behind
// the copied image; from a newer image the block starts at 237, which moves the checksum to 437
// and the text to 441.
constexpr U32 kRec4TextImg4 = 436, kRec4Smb = 237, kRec4Chk = 437, kRec4Text = 441;
// From version 5 on, the trailer keeps one order: checksum (4 bytes), text (16), image version
// (4). Here that is 464, 468 and 484.
constexpr U32 kRec5Chk = 464, kRec5Text = 468, kRec5Ver = 484;
constexpr U32 kRec6Chk = 544, kRec6Text = 548, kRec6Ver = 564;
// Versions 7 and 8 add the image size behind the image version, at 1592 + 4 = 1596.
constexpr U32 kRec7Chk = 1572, kRec7Text = 1576, kRec7Ver = 1592, kRec7Size = 1596;
constexpr U32 kTextLen = 16;
constexpr U32 kCommunity = 232;
// The NVRAM header fields of the port settings (manufacturing region at 116).
constexpr U32 kNvramHeader = 512;
// The address of port 0 lies one byte above that of port 1, at 171 and 170.
constexpr U32 kSmbusAddr1 = 116 + 54, kSmbusAddr0 = 116 + 55;
constexpr U32 kFeatureConfig = 116 + 80, kFeatureConfigB = 116 + 96;
// The feature words are read big-endian, so this bit lies in the fourth byte of the word: offset
// 199 for port 0 and 215 for the other port.
constexpr U32 kAsfEnableBit = 0x80;
// The platform memory the tables are looked for in.
constexpr U64 kBiosBase = 0xE0000;
// Covers 0xE0000 to 0xFFFFF. The SMBIOS scan uses only the upper half, the ACPI scan all of it.
constexpr U32 kBiosLen = 0x20000;
constexpr U64 kEbdaPointer = 0x40E;
constexpr U32 kEbdaLen = 1024;

constexpr ZV_STATUS kNoSmbios = 94, kNoAcpi = 95;
// Two separate results of ZVmapiGetBIOS: /dev/mem could not be opened, or the range could not be
// mapped.
constexpr ZV_STATUS kNoDevMem = 106, kNoMapping = 107;

// Assembling the value from bytes makes it independent of host byte order and of alignment, which
// matters for record offsets such as 437.
U32 le32(const U8 *p) { return (U32)p[3] << 24 | (U32)p[2] << 16 | (U32)p[1] << 8 | p[0]; }
U32 be32(const U8 *p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }
void putLe32(U8 *p, U32 v) {
  for (int i = 0; i < 4; ++i) p[i] = (U8)(v >> (8 * i));
}
// Starts from all ones and inverts the result. Reading and writing an image must both use this
// helper, or a stored image would fail its own check.
U32 crc(const U8 *p, U32 len) { return ~Hr3ComputeCrc32(p, len, 0xFFFFFFFFu); }

// Such an image has a letter where the others have their version number, so it must be recognised
// before the first byte is taken as a version.
bool isYmp(const U8 *image) { return strncasecmp(reinterpret_cast<const char *>(image), "UCFG", 4) == 0; }

// The firmware kind bits from the version text: IPMI-capable, or an ASF firmware above
// major version 5.
U32 firmwareFlags(const char *front, const U8 *text) {
  // The local copy adds a terminator, because the string functions below need one and the 16
  // copied bytes may have none.
  char t[kTextLen + 1];
  memcpy(t, text, kTextLen);
  t[kTextLen] = '\0';
  const char *dot = strchr(t, '.');
  // Without a dot there is no version to read, and the result is 0 even for a text that begins
  // with ASFIPMI.
  if (!dot) return 0;
  int major = 0, minor = 0;
  // Parsing starts one character before the first dot, so a text containing "6.08" gives major 6
  // and minor 8. If the dot comes first, nothing is parsed and both numbers stay 0.
  sscanf(dot > t ? dot - 1 : dot, "%d.%02d", &major, &minor);
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() Current ASF Version : %d.%02d", front, major, minor);
  // The prefix is tested before the number, so IPMI firmware gets only its own bit, whatever its
  // major version.
  if (strncmp(t, "ASFIPMI", 7) == 0) return ZV_ASF_FW_IPMI;
  return major > 5 ? ZV_ASF_FW_ABOVE_5 : 0;
}

// The port's enable bit and SMBus address from the manufacturing region.
void portSettings(U8 *rec, const U8 *header, U32 functionId, U32 fwFlags) {
  // Every function other than 0 uses the second set of header fields.
  const bool port0 = functionId == 0;
  const U32 feature = be32(header + (port0 ? kFeatureConfig : kFeatureConfigB));
  U32 cfg = le32(rec + offsetof(ZV_ASF_TABLE, AsfGui));
  // Only the enable bit is replaced, and the other configuration bits stay as the image delivered
  // them.
  cfg = (cfg & ~ZV_ASF_ENABLE_ASF) | ((feature & kAsfEnableBit) ? ZV_ASF_ENABLE_ASF : 0);
  putLe32(rec + offsetof(ZV_ASF_TABLE, AsfGui), cfg);
  if (fwFlags & ZV_ASF_FW_IPMI) {
    const U8 addr = header[port0 ? kSmbusAddr0 : kSmbusAddr1];
    // On port 0 a zero address means none is stored, so the record keeps the one it has. On the
    // other port the byte is copied even when it is zero.
    if (!port0 || addr != 0) rec[offsetof(ZV_ASF_TABLE, smbusAddr)] = addr;
  }
}

// The checks the two NVRAM fronts share after CanDoDiag.
ZV_STATUS asfCapable(const char *front, ADAPTER_INFO *s) {
  // The first failing check decides the status: an adapter without the capability is reported as
  // such even when its driver is missing too.
  if (s->adapter.nic_type != ZV_NIC_HR3 || !(s->flags & ZVMAPI_ASF_CAPABLE)) return ZVMAPI_ASF_NOT_CAPABLE;
  if (s->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) return ZVMAPI_DRIVER_NOT_INSTALLED;
  if (HW_SB_NvramIsSelfboot(s)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() HW selfboot does not support ASF", front);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (SB_NvramIsSelfboot(s)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() selfboot does not support ASF", front);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  return ZVMAPI_OK;
}

// The NVRAM header, the image and the version text; 0 or the failing step's status.
struct AsfImage {
  // Kept after the read because portSettings takes its fields from it and CommitMgmtEnableState
  // receives it on a set.
  U8 header[kNvramHeader];
  U8 image[ZV_ASF_IMAGE_BUF];
  U8 text[256];
  // The offset is where a changed image is written back; the length is the number of bytes read,
  // which zv_asf_image_length_for compares with the length the image claims.
  U32 offset, length;
};

ZV_STATUS readImage(const char *front, ADAPTER_INFO *s, AsfImage *a) {
  // Clearing first leaves zeros, not stack contents, wherever the read does not fill a buffer.
  memset(a, 0, sizeof *a);
  ZV_STATUS st = GetAsfInfo(s, a->header, a->image, a->text, &a->offset, &a->length);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "%s() GetAsfInfo() failed (%lu)", front, (unsigned long)st);
    return st;
  }
  // A failure here fails the whole read, although the image is already in the buffer.
  st = Identify6830Port(s);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "%s() Identify6830Port() failed (%lu)", front, (unsigned long)st);
  return st;
}

// Turns the status into a yes or no so that the caller can chain the two EBDA reads; the reason
// survives only in the log.
bool readBios(U64 addr, void *buf, U32 len, const char *what) {
  ZV_STATUS st = ZVmapiGetBIOS(addr, buf, len);
  if (st == ZVMAPI_OK) return true;
  LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetSystemASFTables() ZVmapiGetBIOS() failed at addr(%016llX) len(%lu) ret(%lu) %s",
         (unsigned long long)addr, (unsigned long)len, (unsigned long)st, what);
  return false;
}

}  // namespace

extern "C" {

// The variant without a front name logs under the name of the get front; the set front passes its
// own name.
ZV_STATUS zv_asf_image_length(const U8 *image, U32 read, U32 *pLength) {
  return zv_asf_image_length_for("ZVmapiGetASFTable", image, read, pLength);
}

// Finds the image length from its first byte and refuses one that does not fit the buffer or the
// bytes read. The output is written only on success, and the checksum and conversion routines rely
// on a length accepted here.
ZV_STATUS zv_asf_image_length_for(const char *front, const U8 *image, U32 read, U32 *pLength) {
  U32 len;
  switch (image[0]) {
    case 4: len = kImg4Len; break;
    case 5: len = kImg5Len; break;
    // The stored length is big-endian: bytes 0x02 and 0x28 give 0x228 = 552.
    case 6: len = (U32)image[2] << 8 | image[3]; break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() return ZVMAPI_UNSUPPORTED_FW_VERSION, fw_ver %u", front, image[0]);
      return ZVMAPI_UNSUPPORTED_FW_VERSION;
  }
  // The lower limit keeps the later "length - 4" from wrapping below zero. The comparison with the
  // bytes read refuses, for example, a version 5 image (468 bytes) of which only 460 were read.
  if (len < kImgMinLen || len > ZV_ASF_IMAGE_BUF || read > ZV_ASF_IMAGE_BUF || len > read) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ASF image version %u of %lu bytes in %lu read bytes refused", image[0],
           (unsigned long)len, (unsigned long)read);
    return ZVMAPI_UNSUPPORTED_FW_VERSION;
  }
  *pLength = len;
  return ZVMAPI_OK;
}

ZV_STATUS zv_asf_image_checksum(const U8 *image, U32 length) {
  // The checksum is the last four bytes, little-endian, and covers everything before them.
  return le32(image + length - 4) == crc(image, length - 4) ? ZVMAPI_OK : ZVMAPI_ASF_TABLE_CORRUPTED;
}

void zv_asf_image_to_record(U8 *rec, U32 version, const U8 *img, U32 length, const U8 *text) {
  // The copies below overwrite byte 0 with the image's version, so the caller's record version is
  // saved here and put back at the end.
  const U8 callerVersion = rec[0];
  const U8 iv = img[0];
  const U8 *sum = img + length - 4;
  const U8 *smb = img + (iv == 4 ? kImg4Smb : kImg56Smb);
  switch (version) {
    case 4:
      if (iv == 4) {
        memcpy(rec, img, kImg4Len);
        memcpy(rec + kRec4TextImg4, text, kTextLen);
      } else {
        // Takes the first 237 bytes of the wider head; image bytes 237 to 263 have no place in a
        // version 4 record and are dropped.
        memcpy(rec, img, kRec4Smb);
        memcpy(rec + kRec4Smb, smb, kSmbLen);
        memcpy(rec + kRec4Chk, sum, 4);
        memcpy(rec + kRec4Text, text, kTextLen);
      }
      break;
    case 5:
    case 6: {
      const U32 chk = version == 5 ? kRec5Chk : kRec6Chk;
      if (iv == 4) {
        memcpy(rec, img, kHeadLen);
        // A version 4 image has nothing for record bytes 232 to 263, so they are cleared and the
        // block still lands at 264.
        memset(rec + kHeadLen, 0, kRecSmb - kHeadLen);
        memcpy(rec + kRecSmb, smb, kSmbLen);
        // For a version 5 record this length is 464 - 464 = 0; for version 6 it clears the 80
        // bytes up to 544.
        memset(rec + kRecAsf20, 0, chk - kRecAsf20);
      } else if (version == 5) {
        memcpy(rec, img, kRecAsf20);
      } else {
        // A 552-byte version 6 image gives min(544, 548) = 544 and leaves nothing to clear, while
        // a 500-byte one gives 496 and 48 zero bytes.
        const U32 n = iv == 5 ? kRecAsf20 : std::min(kRec6Chk, length - 4);
        memcpy(rec, img, n);
        memset(rec + n, 0, kRec6Chk - n);
      }
      // This is the checksum stored in the image, not one calculated over the record.
      memcpy(rec + chk, sum, 4);
      memcpy(rec + (version == 5 ? kRec5Text : kRec6Text), text, kTextLen);
      // Byte 0 keeps the caller's record version, so the image's version is reported here.
      putLe32(rec + (version == 5 ? kRec5Ver : kRec6Ver), iv);
      break;
    }
    default: {  // 7 and 8: the full layout
      U32 n;
      if (iv == 4) {
        memcpy(rec, img, kHeadLen);
        memset(rec + kHeadLen, 0, kRecSmb - kHeadLen);
        memcpy(rec + kRecSmb, smb, kSmbLen);
        n = kRecAsf20;
      } else {
        // The image's checksum is left out of this copy, since it has its own field at 1572.
        n = iv == 5 ? kRecAsf20 : length - 4;
        memcpy(rec, img, n);
      }
      memset(rec + n, 0, kRec7Chk - n);
      memcpy(rec + kRec7Chk, sum, 4);
      memcpy(rec + kRec7Text, text, kTextLen);
      putLe32(rec + kRec7Ver, iv);
      putLe32(rec + kRec7Size, iv == 4 ? kImg4Len : iv == 5 ? kImg5Len : length);
      break;
    }
  }
  rec[0] = callerVersion;
}

// Rebuilds the image in place: `img` must hold the current one, whose first byte selects the
// target layout whatever the record's version. Each branch restores that byte after copying and
// calculates the checksum last, because it covers the restored bytes. `length` matters only for
// version 6, and the return value is the number of bytes to write.
U32 zv_asf_record_to_image(const U8 *rec, U32 version, U8 *img, U32 length) {
  switch (img[0]) {
    case 4:
      if (version == 4) {
        memcpy(img, rec, kImg4Len);
      } else {
        // Record bytes 232 to 263 do not exist in a version 4 image and are skipped.
        memcpy(img, rec, kHeadLen);
        memcpy(img + kImg4Smb, rec + kRecSmb, kSmbLen);
      }
      img[0] = 4;
      putLe32(img + kImg4Len - 4, crc(img, kImg4Len - 4));
      return kImg4Len;
    case 5:
      if (version == 4) {
        memcpy(img, rec, kRec4Smb);
        // A version 4 record has no community field, so bytes 232 to 263 are cleared and given the
        // default "public". This must follow the head copy, which has just filled 232 to 236.
        memset(img + kCommunity, 0, kWideHeadLen - kCommunity);
        memcpy(img + kCommunity, "public", 6);
        memcpy(img + kImg56Smb, rec + kRec4Smb, kSmbLen);
      } else {
        memcpy(img, rec, version == 5 ? kImg5Len : kRecAsf20);
      }
      img[0] = 5;
      putLe32(img + kImg5Len - 4, crc(img, kImg5Len - 4));
      return kImg5Len;
    default: {  // 6: the current image keeps what the record does not carry
      // The record copy overwrites bytes 2 and 3, which hold the image's own length; without
      // restoring them the next read would find a wrong length.
      const U8 len0 = img[2], len1 = img[3];
      if (version == 4) {
        memcpy(img, rec, kRec4Smb);
        memcpy(img + kImg56Smb, rec + kRec4Smb, kSmbLen);
      } else {
        // A version-6 record carries the image's fields up to its checksum field (544), which is
        // no field of the image.
        const U32 n = version == 5 ? kRecAsf20 : version == 6 ? std::min(kRec6Chk, length - 4) : std::min(length, 552u) - 4;
        // With a 552-byte image, a version 6 record supplies 544 bytes and a version 7 one 548.
        // Whatever lies beyond, up to the checksum, stays as read from NVRAM.
        memcpy(img, rec, n);
      }
      img[0] = 6;
      img[2] = len0;
      img[3] = len1;
      putLe32(img + length - 4, crc(img, length - 4));
      return length;
    }
  }
}

ZV_STATUS ZVmapiGetASFTable(U32 handle, ZV_ASF_TABLE *pNicASF) {
  const char *front = "ZVmapiGetASFTable";
  enter(front);
  if (!pNicASF) return ZVMAPI_INVALID_PARAMETER;
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st == ZVMAPI_OK) st = asfCapable(front, &d.snap);
  if (st == ZVMAPI_OK) st = d.lock();
  if (st != ZVMAPI_OK) return st;
  AsfImage a;
  if ((st = readImage(front, &d.snap, &a)) != ZVMAPI_OK) return st;
  // The rest works on the local copies only, so the device need not stay locked.
  d.unlock();

  U8 *rec = reinterpret_cast<U8 *>(pNicASF);
  const U32 version = pNicASF->version;
  const U32 fw = isYmp(a.image) ? ZV_ASF_FW_YMP_CFG : firmwareFlags(front, a.text);
  // Only records from version 8 on have this field, so it is not written for older callers.
  if (version >= 8) pNicASF->flags = fw;
  if (fw & ZV_ASF_FW_YMP_CFG) {
    // Only the fields the caller's version has.
    if (version >= 7) {
      memcpy(pNicASF->firmware_ver_desc, a.text, kTextLen);
      // This kind of image keeps its configuration version in bytes 4 to 7, little-endian, and not
      // in byte 0.
      pNicASF->fw_asfcfg_ver = le32(a.image + 4);
      pNicASF->fw_asfcfg_size = a.length;
    } else if (version == 5 || version == 6) {
      memcpy(rec + (version == 5 ? kRec5Text : kRec6Text), a.text, kTextLen);
      putLe32(rec + (version == 5 ? kRec5Ver : kRec6Ver), le32(a.image + 4));
    }
  } else {
    if (version < 4 || version > 8) return ZVMAPI_UNSUPPORTED_VERSION;
    U32 len = 0;
    if ((st = zv_asf_image_length(a.image, a.length, &len)) != ZVMAPI_OK) return st;
    if ((st = zv_asf_image_checksum(a.image, len)) != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetASFTable() return ZVMAPI_ASF_TABLE_CORRUPTED");
      return st;
    }
    zv_asf_image_to_record(rec, version, a.image, len, a.text);
  }
  // Must follow the conversion, which would otherwise overwrite the enable bit and the address
  // with the image's values.
  portSettings(rec, a.header, d.snap.function_id, fw);
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetASFTable() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiSetASFTable(U32 handle, ZV_ASF_TABLE *pNicASF) {
  const char *front = "ZVmapiSetASFTable";
  enter(front);
  if (!pNicASF) return ZVMAPI_INVALID_PARAMETER;
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st == ZVMAPI_OK) st = asfCapable(front, &d.snap);
  if (st != ZVMAPI_OK) return st;
  const U32 version = pNicASF->version;
  if (version < 4 || version > 8) return ZVMAPI_UNSUPPORTED_VERSION;
  // The enable bit is stored apart from the image, in the manufacturing region, so it is kept for
  // the last step.
  const U32 enable = pNicASF->AsfGui.cfg & ZV_ASF_ENABLE_ASF;
  // The element sizes are set by the library, so whatever the caller put there does not reach the
  // image.
  pNicASF->AsfAlert.ArrayElementLength = sizeof(ZV_ASF_ALERT_DATA);
  pNicASF->AsfRCtl.ArrayElementLength = sizeof(ZV_ASF_CONTROL_DATA);
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  AsfImage a;
  if ((st = readImage(front, &d.snap, &a)) != ZVMAPI_OK) return st;

  bool writeImage = true;
  // Older records skip this block. For them a UCFG image is refused by the length check below,
  // whose switch knows no version equal to a letter.
  if (version >= 8) {
    if (isYmp(a.image)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiSetASFTable() YMP firmware configuration update is not supported");
      return ZVMAPI_UNSUPPORTED_FW_VERSION;
    }
    pNicASF->flags = firmwareFlags(front, a.text);
    // IPMI-capable firmware keeps its own configuration; only the enable bit is stored.
    writeImage = !(pNicASF->flags & ZV_ASF_FW_IPMI);
  }
  if (writeImage) {
    U32 len = 0;
    if ((st = zv_asf_image_length_for(front, a.image, a.length, &len)) != ZVMAPI_OK) return st;
    const U32 n = zv_asf_record_to_image(reinterpret_cast<const U8 *>(pNicASF), version, a.image, len);
    LogMsg(ZVMAPI_LOG_INFO, "write ASFCFG...");
    // Writes to the offset the image was read from. On failure the enable state in the
    // manufacturing region is left alone.
    if ((st = Hr3WriteEeprom(&d.snap, a.offset, a.image, n)) != ZVMAPI_OK) return zvfront::result(front, "Hr3WriteEeprom", st);
  }
  LogMsg(ZVMAPI_LOG_INFO, "update manufact...");
  return zvfront::result(front, "CommitMgmtEnableState", CommitMgmtEnableState(&d.snap, enable, a.header));
}

ZV_STATUS ZVmapiGetSystemASFTables(ZV_ASF_TABLE *pAsfTbls) {
  enter("ZVmapiGetSystemASFTables");
  if (!pAsfTbls) return ZVMAPI_INVALID_PARAMETER;
  // The global lock is needed only to test that the library is started, so it is released at once
  // and not held during the slow memory scans.
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetSystemASFTables() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  LockLeave(xmapi.global_lock);
  if (pAsfTbls->version < 4 || pAsfTbls->version > 8) return ZVMAPI_UNSUPPORTED_VERSION;
  std::vector<U8> bios(kBiosLen);
  ZV_STATUS st = ZVmapiGetBIOS(kBiosBase, bios.data(), kBiosLen);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetSystemASFTables() ZVmapiGetBIOS() failed at addr(%016llX) len(%lu) ret(%lu)",
           (unsigned long long)kBiosBase, (unsigned long)kBiosLen, (unsigned long)st);
    return st;
  }
  // SMBIOS is searched in the 64 KB from 0xF0000 on; a result of 0 ends the call before ACPI is
  // tried.
  if (ScanSMBios(pAsfTbls, bios.data() + 0x10000, 0x10000, kBiosBase + 0x10000) == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetSystemASFTables() ScanSMBios() failed!");
    return kNoSmbios;
  }
  S32 found = 0;
  if (ScanACPI(pAsfTbls, bios.data(), (S32)kBiosLen, kBiosBase, &found) == 0) {
    // The extended BIOS data area, whose segment the BIOS data area holds.
    U8 seg[2] = {0, 0};
    std::vector<U8> ebda(kEbdaLen);
    bool rooted = false;
    if (readBios(kEbdaPointer, seg, sizeof seg, "(EBDA pointer)")) {
      // The segment is little-endian and counts 16-byte units: bytes C0 9F give 0x9FC0 * 16 =
      // 0x9FC00.
      const U64 base = (U64)((U32)seg[0] | (U32)seg[1] << 8) * 16;
      rooted = readBios(base, ebda.data(), kEbdaLen, "(EBDA)") &&
               ScanACPI(pAsfTbls, ebda.data(), (S32)kEbdaLen, base, &found) != 0;
    }
    if (!rooted) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetSystemASFTables() no ACPI table found.\n");
      return kNoAcpi;
    }
  }
  // The ACPI scan can succeed without meeting an ASF table, which is why `found` is tested
  // separately; both cases return the same status.
  if (!found) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetSystemASFTables() no ASF table found.\n");
    return kNoAcpi;
  }
  PrintASFTables(pAsfTbls);
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiGetBIOS(U64 start_addr, void *buffer, U32 length) {
  // The device is opened before the arguments are checked, so without access to /dev/mem even a
  // call of length 0 returns 106.
  int fd = zvos_open("/dev/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetBIOS() open /dev/mem failed: %s", strerror(errno));
    return kNoDevMem;
  }
  if (length == 0) {
    zvos_close(fd);
    return ZVMAPI_OK;
  }
  if (!buffer) {
    zvos_close(fd);
    return ZVMAPI_INVALID_PARAMETER;
  }
  const U64 page = (U64)sysconf(_SC_PAGESIZE);
  // mmap accepts only page-aligned file offsets. For two bytes at 0x40E and 4096-byte pages, the
  // mapping starts at 0, spans 1040 bytes, and the copy starts 1038 bytes into it.
  const U64 offset = start_addr % page;
  const U64 span = offset + length;
  // A memory image kept in a plain file maps only as far as the file goes: beyond it the
  // copy would fault, so such a range is not mapped.
  struct stat st;
  // The size test applies to regular files only, as st_size says nothing about a device. A range
  // that ends exactly at the end of the file is still mapped.
  bool beyond = zvos_fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && start_addr + length > (U64)st.st_size;
  void *map = beyond ? MAP_FAILED : mmap(nullptr, span, PROT_READ, MAP_PRIVATE, fd, (off_t)(start_addr - offset));
  if (map == MAP_FAILED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetBIOS() mmap() failed at addr(%016llX) len(%lu)", (unsigned long long)start_addr,
           (unsigned long)length);
    zvos_close(fd);
    return kNoMapping;
  }
  memcpy(buffer, static_cast<const U8 *>(map) + offset, length);
  munmap(map, span);
  zvos_close(fd);
  return ZVMAPI_OK;
}

}  // extern "C"

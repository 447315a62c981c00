// Firmware inventory, raw NVRAM, PHY-firmware and NIC-memory access, and the boot
// configuration fronts.
#include "zv_nvram_fronts.h"

#include <string.h>

#include "OrbnUtils.h"
#include "zv_front_kinds.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"

using zvfront::enter;
using zvfront::FamilyOp;
using zvfront::notSupported;
using zvfront::OnDemand;
using zvfront::svc;

namespace {

// These front-specific codes are returned next to the ZVMAPI_* values. A refused key and a failed
// transfer have separate numbers (100 and 101 for a NIC-memory read, 102 and 103 for a write), so
// a caller can tell them apart. Callers see the numbers themselves, so they must stay stable.
constexpr ZV_STATUS kNoOtpAccess = 227;
constexpr ZV_STATUS kKeyWrite = 91;
constexpr ZV_STATUS kKeyRead = 93;
constexpr ZV_STATUS kUnaligned = 97;
constexpr ZV_STATUS kNicMemKeyRead = 100;
constexpr ZV_STATUS kNicMemReadFailed = 101;
constexpr ZV_STATUS kNicMemKeyWrite = 102;
constexpr ZV_STATUS kNicMemWriteFailed = 103;

// The Hr3 NVRAM header: bootstrap magic and checksum, manufacturing region.
constexpr U32 kNvramHeaderLen = 512;
// The region covers header bytes 116 to 255. Its last four bytes, 252 to 255, hold its own
// checksum, so the CRC runs over the first 136 bytes only, 116 to 251.
constexpr U32 kManufactOffset = 116;
constexpr U32 kManufactLen = 140;
constexpr U32 kPciCfgLast = 0xFF;
// The largest word count whose byte count fits 32 bits.
constexpr U32 kMaxWords = 0xFFFFFFFFu / 4;

// Each byte is widened to U32 before it is shifted, because a byte of 0x80 or more moved up 24
// places would not fit a signed int. The bytes 66 99 55 AA give 0x669955AA here and 0xAA559966
// through le32().
U32 be32(const U8 *p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }
U32 le32(const U8 *p) { return (U32)p[3] << 24 | (U32)p[2] << 16 | (U32)p[1] << 8 | p[0]; }
// Stores the lowest byte first whatever the host's byte order, so le32() reads back the same
// value: 0x11223344 is written as 44 33 22 11.
void putLe32(U8 *p, U32 v) {
  for (int i = 0; i < 4; ++i) p[i] = (U8)(v >> (8 * i));
}
// The standard CRC-32 of the NVRAM checksums.
U32 nvramCrc(const U8 *p, U32 len) { return ~Hr3ComputeCrc32(p, len, 0xFFFFFFFFu); }

// Diagnostic mode of the caller, and a driver that can be reached while it runs (or an Hr3
// chip).
ZV_STATUS rawAdmit(const char *front, U32 handle, ADAPTER_INFO *snap) {
  ZV_STATUS st = ValidateDiag(handle, snap);
  if (st != ZVMAPI_OK) return st;
  // The snapshot is looked at only after ValidateDiag() has succeeded. Either condition is enough,
  // so an Hr3 chip passes even when CanDoMgmtOperations() says no.
  if (!CanDoMgmtOperations(snap) && !IsHarrow3(snap)) return notSupported(front);
  return ZVMAPI_OK;
}

// The buffer checks of the raw firmware fronts: a null buffer with words to move, and a word
// count whose byte count would pass 32 bits.
ZV_STATUS wordBuffer(const char *front, const void *buf, U32 words) {
  // A null buffer is accepted when the count is zero, since no word would be moved through it.
  if (words != 0 && !buf) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s(): NULL buffer", front);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // The callers multiply the count by 4 in 32 bits. 0x3FFFFFFF words make 0xFFFFFFFC bytes and
  // still fit, while 0x40000000 would wrap to a length of 0. This test must therefore come before
  // any of those multiplications.
  if (words > kMaxWords) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s(): %lu words do not fit one transfer", front, (unsigned long)words);
    return ZVMAPI_INVALID_PARAMETER;
  }
  return ZVMAPI_OK;
}

// Logs and returns the status in one step, so a front can leave with a single return. The end
// argument only lets the NIC-memory fronts finish their log line with a line break.
ZV_STATUS unaligned(const char *front, const char *end) {
  LogMsg(ZVMAPI_LOG_DEBUG, "%s(): offset or length must be at 32-bit boundary%s", front, end);
  return kUnaligned;
}

// The two groups do not overlap and split the families by access path: this one goes through the
// Hr3 register and memory calls, the other through the ethtool calls. A type in neither group
// fails both tests.
bool hr3Column(U32 t) { return t == ZV_NIC_HR3 || t == ZV_NIC_867XX; }
bool legacyColumn(U32 t) { return t == ZV_NIC_7412 || t == ZV_NIC_86531; }

// One NIC-memory read by kind and family; 5 for a kind the family has not, else whether it
// read.
ZV_STATUS nicMemRead(ADAPTER_INFO *s, U32 type, U32 off, U32 *v) {
  // Expects an offset already checked for 32-bit alignment and a type no higher than
  // ZV_NICMEM_PCI_CFG, both of which ZVmapiReadNicMem() sees to. The family is tested before the
  // hardware is touched, so a kind the family lacks is reported as a bad parameter and not as a
  // failed read.
  const U32 t = s->adapter.nic_type;
  bool ok;
  switch (type) {
    case ZV_NICMEM_INDIRECT_REG:
      if (!hr3Column(t)) return ZVMAPI_INVALID_PARAMETER;
      ok = Hr3RegRd(s, off, v) != 0;
      break;
    case ZV_NICMEM_INDIRECT_MEM:
      if (!hr3Column(t)) return ZVMAPI_INVALID_PARAMETER;
      ok = Hr3MemRd(s, off, v) != 0;
      break;
    case ZV_NICMEM_MAC_REG:
      // The success conventions differ: reg_read() reports success with 0, the Hr3 and ethtool
      // calls with a nonzero value. Each comparison turns its own convention into ok, so they
      // cannot be swapped for one another.
      if (t == ZV_NIC_867XX)
        ok = reg_read(s, off, v) == 0;
      else if (legacyColumn(t))
        ok = EthtoolRegRd(s, off, v) != 0;
      else
        return ZVMAPI_INVALID_PARAMETER;
      break;
    case ZV_NICMEM_MEMORY:
      if (!legacyColumn(t)) return ZVMAPI_INVALID_PARAMETER;
      ok = EthtoolMemRd(s, off, v) != 0;
      break;
    default:  // ZV_NICMEM_PCI_CFG
      if (!hr3Column(t) && !legacyColumn(t)) return ZVMAPI_INVALID_PARAMETER;
      // Configuration space is limited to 256 bytes here. With the caller's alignment check, 0xFC
      // is the last offset that gets through and 0x100 is refused.
      if (off > kPciCfgLast) {
        LogMsg(ZVMAPI_LOG_DEBUG, "The uOffset = 0x%x should be less than 0x100", off);
        return ZVMAPI_INVALID_PARAMETER;
      }
      ok = ReadObcCfgReg(s, off, v) != 0;
      break;
  }
  return ok ? ZVMAPI_OK : kNicMemReadFailed;
}

// Writes reach fewer places than reads. PCI configuration space has no case and falls to the
// default, and MAC registers can be written on the legacy families only, although an 867XX can
// read them. As in nicMemRead(), a refused kind touches no hardware.
ZV_STATUS nicMemWrite(ADAPTER_INFO *s, U32 type, U32 off, U32 v) {
  const bool legacy = legacyColumn(s->adapter.nic_type);
  bool ok;
  switch (type) {
    case ZV_NICMEM_INDIRECT_REG:
      if (legacy) return ZVMAPI_INVALID_PARAMETER;
      ok = Hr3RegWr(s, off, v) != 0;
      break;
    case ZV_NICMEM_INDIRECT_MEM:
      if (legacy) return ZVMAPI_INVALID_PARAMETER;
      ok = Hr3MemWr(s, off, v) != 0;
      break;
    case ZV_NICMEM_MAC_REG:
      if (!legacy) return ZVMAPI_INVALID_PARAMETER;
      ok = EthtoolRegWr(s, off, v) != 0;
      break;
    case ZV_NICMEM_MEMORY:
      if (!legacy) return ZVMAPI_INVALID_PARAMETER;
      ok = EthtoolMemWr(s, off, v) != 0;
      break;
    default:
      return ZVMAPI_INVALID_PARAMETER;
  }
  return ok ? ZVMAPI_OK : kNicMemWriteFailed;
}

// The self-boot facts of a Hr3 record of version v, as far as the version has them.
void selfBootFacts(ZV_FW_INFO *p, U32 sw, U32 hw) {
  // The thresholds add up. A version 5 record gets both self-boot flags and nothing more, and a
  // version 10 record gets all four fields. A field must not be set below its version, as the
  // caller's record may not have it.
  if (p->version >= 3) p->is_selfboot = sw;
  if (p->version >= 5) p->is_hw_selfboot = hw;
  if (p->version >= 8) p->has_extended_vpd = 0;
  if (p->version >= 10) p->iscsi_boot_flags = 0;
}

}  // namespace

extern "C" {

ZV_STATUS ZVmapiGetFirmwareInfo(U32 handle, ZV_FW_INFO *p) {
  const char *front = "ZVmapiGetFirmwareInfo";
  enter(front);
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  if (d.type() != ZV_NIC_HR3 || !IsHarrow3(&d.snap)) return notSupported(front);
  // A NIC running from OTP has no NVRAM header to read, so it leaves with its own status before
  // the record is changed or the lock is taken.
  if (!NicUseNVRAM(&d.snap)) {
    LogMsg(ZVMAPI_LOG_WARNING, "NIC is using OTP, firmware information can't be accessed\n");
    return kNoOtpAccess;
  }
  // Both fields are cleared before the version is checked, so stale text or header bytes do not
  // survive a later failure, nor a refused version.
  memset(p->eeprom_info, 0, sizeof p->eeprom_info);
  memset(p->firmware_ver_desc, 0, sizeof p->firmware_ver_desc);
  if (p->version < 1 || p->version > 11) return ZVMAPI_UNSUPPORTED_VERSION;
  if ((st = d.lock()) != ZVMAPI_OK) return st;

  // These probes run after d.lock() because they go to the device's storage. The results are
  // reduced to 0 or 1, the form in which the record's flags are stored.
  const U32 hw = HW_SB_NvramIsSelfboot(&d.snap) ? 1 : 0;
  const U32 sw = SB_NvramIsSelfboot(&d.snap) ? 1 : 0;
  const U32 otp = SB2_OTPIsSelfbootII(&d.snap) ? 1 : 0;
  // Self-boot NVRAM skips the header read and its checks. eeprom_info therefore stays zeroed, and
  // only the flags and the version description are filled in.
  if (hw || sw) {
    selfBootFacts(p, sw, hw);
    return zvfront::result(front, "GetFWVerDesc", GetFWVerDesc(&d.snap, p));
  }
  U8 header[kNvramHeaderLen];
  if ((st = Hr3ReadEeprom(&d.snap, 0, header, sizeof header)) != ZVMAPI_OK)
    return zvfront::result(front, "Hr3ReadEeprom", st);
  // The header is copied out before it is judged, so a caller that gets ZVMAPI_EEPROM_CORRUPTED
  // still has the raw 512 bytes to inspect.
  memcpy(p->eeprom_info, header, sizeof header);
  const char *bad = nullptr;
  // The magic is stored with its high byte first but the checksums with their low byte first,
  // hence the two readers. The bootstrap CRC covers bytes 0 to 15 and is stored at 16 to 19. The
  // chain stops at the first mismatch, so only that one is logged.
  if (be32(header) != 0x669955AAu)
    bad = "bad bootstrap magic value.";
  else if (le32(header + 16) != nvramCrc(header, 16))
    bad = "bad bootstrap checksum.";
  else if (le32(header + kManufactOffset + kManufactLen - 4) != nvramCrc(header + kManufactOffset, kManufactLen - 4))
    bad = "bad manufact checksum.";
  if (bad) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetFirmwareInfo() %s", bad);
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  // The steps follow the record version: the PXE description starts at 2, the self-boot flags at 3
  // and the OTP flag at 7. Self-boot was ruled out above, so both of its flags are written as 0.
  // If the PXE lookup fails, the firmware description is not fetched.
  if (p->version >= 2) {
    if (p->version >= 3) {
      selfBootFacts(p, 0, 0);
      if (p->version >= 7) p->is_otp_selfboot = otp;
    }
    if ((st = GetPXEVerDesc(&d.snap, p)) != ZVMAPI_OK) return zvfront::result(front, "GetPXEVerDesc", st);
  }
  return zvfront::result(front, "GetFWVerDesc", GetFWVerDesc(&d.snap, p));
}

ZV_STATUS ZVmapiWriteFirmwareInfo(U32 handle, ZV_FW_INFO *p, U32 uOption) {
  const char *front = "ZVmapiWriteFirmwareInfo";
  enter(front);
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  if (d.type() != ZV_NIC_HR3) return notSupported(front);
  if (p->version < 1 || p->version > 11) return ZVMAPI_UNSUPPORTED_VERSION;
  if (!IsHarrow3(&d.snap)) return notSupported(front);
  // The self-boot tests read the NVRAM: under the lock.
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  if (HW_SB_NvramIsSelfboot(&d.snap) || SB_NvramIsSelfboot(&d.snap)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiWriteFirmwareInfo() selfboot NVRAM has no manufacturing region");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // Only bit 0 is looked at: options 1 and 3 pass, 0 and 2 are refused.
  if (!(uOption & 1u)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiWriteFirmwareInfo() invalid option %lu", (unsigned long)uOption);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // The caller supplies the region inside eeprom_info at the same offset it has in NVRAM, so a
  // record filled by ZVmapiGetFirmwareInfo() can be edited and passed back. The checksum is
  // recomputed here and stored in the caller's record, replacing whatever was there. Just the 140
  // bytes of the region are written, and the rest of eeprom_info is ignored.
  U8 *manufact = p->eeprom_info + kManufactOffset;
  putLe32(manufact + kManufactLen - 4, nvramCrc(manufact, kManufactLen - 4));
  return zvfront::result(front, "Hr3WriteEeprom", Hr3WriteEeprom(&d.snap, kManufactOffset, manufact, kManufactLen));
}

// The handle, the required family, the record and the reader all go to the shared helper, and its
// status is returned unchanged. The 86531 front below works the same way with its own family and
// reader.
ZV_STATUS ZVmapiGet7412FwInfo(U32 handle, ZV_FW_INFO_7412 *pFwInfo) {
  return zvfront::familyThenLock("ZVmapiGet7412FwInfo", "Get7412FwInfo", handle, ZV_NIC_7412, pFwInfo, Get7412FwInfo);
}

ZV_STATUS ZVmapiGet86531FwInfo(U32 handle, ZV_FW_INFO_86531 *pFwInfo) {
  return zvfront::familyThenLock("ZVmapiGet86531FwInfo", "Get86531FwInfo", handle, ZV_NIC_86531, pFwInfo,
                                 Get86531FwInfo);
}

ZV_STATUS ZVmapiReadFirmware(U32 handle, U32 uOffset, U32 *pDataBuf, U32 uBufLen, const char *pChk) {
  const char *front = "ZVmapiReadFirmware";
  enter(front);
  ADAPTER_INFO snap;
  ZV_STATUS st = rawAdmit(front, handle, &snap);
  // Each check runs only if the one before it passed, so the first failure decides the status and
  // the key is looked at last. uBufLen counts 32-bit words, which leaves only the offset to be
  // tested for alignment afterwards.
  if (st == ZVMAPI_OK) st = wordBuffer(front, pDataBuf, uBufLen);
  if (st == ZVMAPI_OK) st = zv_front_check_key_traced(front, pChk, kKeyRead, "No read priviledge to EEPROM", nullptr);
  if (st != ZVMAPI_OK) return st;
  if (uOffset % 4) return unaligned(front, "");
  // The 867XX has its own NVM path, and every other admitted type uses the Hr3 reader. Both take
  // bytes, so 128 words become 512. wordBuffer() has already made sure that the product fits.
  if (snap.adapter.nic_type == ZV_NIC_867XX)
    return zvfront::result(front, "secure_nvm_read", secure_nvm_read(svc(&snap), uOffset, uBufLen * 4, pDataBuf, 1));
  return zvfront::result(front, "Hr3ReadEeprom", Hr3ReadEeprom(&snap, uOffset, pDataBuf, uBufLen * 4));
}

ZV_STATUS ZVmapiWriteFirmware(U32 handle, U32 uOffset, const U32 *pDataBuf, U32 uBufLen, const char *pChk) {
  const char *front = "ZVmapiWriteFirmware";
  enter(front);
  ADAPTER_INFO snap;
  ZV_STATUS st = rawAdmit(front, handle, &snap);
  // The checks run in the same order as in ZVmapiReadFirmware(), but with the write key's status.
  // Nothing is written until the buffer, the key and the offset have all passed.
  if (st == ZVMAPI_OK) st = wordBuffer(front, pDataBuf, uBufLen);
  if (st == ZVMAPI_OK)
    st = zv_front_check_key_traced(front, pChk, kKeyWrite, "No write priviledge to EEPROM", nullptr);
  if (st != ZVMAPI_OK) return st;
  if (uOffset % 4) return unaligned(front, "");
  const U8 *data = reinterpret_cast<const U8 *>(pDataBuf);
  if (snap.adapter.nic_type == ZV_NIC_867XX)
    return zvfront::result(front, "secure_nvm_write_data_internal",
                           secure_nvm_write_data_internal(svc(&snap), uOffset, data, uBufLen * 4));
  return zvfront::result(front, "Hr3WriteEeprom", Hr3WriteEeprom(&snap, uOffset, data, uBufLen * 4));
}

// Neither of these two fronts looks at its arguments, so a read leaves the caller's buffer as it
// was.
ZV_STATUS ZVmapiReadFirmware2(U32, U32, U32 *, U32, const char *, U32) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }
ZV_STATUS ZVmapiWriteFirmware2(U32, U32, const U32 *, U32, const char *, U32) {
  return ZVMAPI_FEATURE_NOT_AVAILABLE;
}

ZV_STATUS ZVmapiWritePhyFirmware(U32 handle, const U8 *pDataBuf, U32 uBufLen, const char *pChk) {
  const char *front = "ZVmapiWritePhyFirmware";
  enter(front);
  ADAPTER_INFO snap;
  // Diagnostic mode is required here too, but the driver test of rawAdmit() is not applied; the
  // family test takes its place. Unlike the raw firmware fronts, uBufLen counts bytes, so it is
  // passed on without scaling or a word limit.
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  const U32 t = snap.adapter.nic_type;
  if (t != ZV_NIC_86531 && t != ZV_NIC_867XX) return notSupported(front);
  if (uBufLen != 0 && !pDataBuf) return ZVMAPI_INVALID_PARAMETER;
  st = zv_front_check_key_traced(front, pChk, kKeyWrite, "No write priviledge to external PHY", nullptr);
  if (st != ZVMAPI_OK) return st;
  if (t == ZV_NIC_867XX)
    return zvfront::result(front, "secure_nvm_write_data_internal_phy",
                           secure_nvm_write_data_internal_phy(0, pDataBuf, uBufLen, snap));
  return zvfront::result(front, "Write86531PhyFirmware", Write86531PhyFirmware(&snap, pDataBuf, uBufLen));
}

ZV_STATUS ZVmapiReadNicMem(U32 handle, U32 uType, U32 uOffset, U32 *pData, const char *pChk) {
  const char *front = "ZVmapiReadNicMem";
  enter(front);
  ADAPTER_INFO snap;
  ZV_STATUS st = rawAdmit(front, handle, &snap);
  if (st != ZVMAPI_OK) return st;
  if (!pData) return ZVMAPI_INVALID_PARAMETER;
  st = zv_front_check_key_traced(front, pChk, kNicMemKeyRead, "No read priviledge to NIC memory",
                                 "No read priviledge to EEPROM");
  if (st != ZVMAPI_OK) return st;
  // PHY registers are handled before the alignment test, so an offset such as 1 is accepted for
  // them and refused for the other kinds. The PHY calls report success with exactly 1.
  if (uType == ZV_NICMEM_PHY_REG) return ZVmapiPhyRd(&snap, uOffset, pData) == 1 ? ZVMAPI_OK : kNicMemReadFailed;
  if (uOffset % 4) return unaligned(front, "\r\n");
  // Stops higher type values here, because nicMemRead() treats whatever its cases do not name as
  // PCI configuration space.
  if (uType > ZV_NICMEM_PCI_CFG) return ZVMAPI_INVALID_PARAMETER;
  return nicMemRead(&snap, uType, uOffset, pData);
}

ZV_STATUS ZVmapiWriteNicMem(U32 handle, U32 uType, U32 uOffset, U32 uData, const char *pChk) {
  const char *front = "ZVmapiWriteNicMem";
  enter(front);
  ADAPTER_INFO snap;
  ZV_STATUS st = rawAdmit(front, handle, &snap);
  if (st != ZVMAPI_OK) return st;
  st = zv_front_check_key_traced(front, pChk, kNicMemKeyWrite, "No write priviledge to NIC memory",
                                 "No write priviledge to EEPROM");
  if (st != ZVMAPI_OK) return st;
  // PHY writes skip the alignment test just as PHY reads do. No upper limit on uType is needed
  // after this, since the default case of nicMemWrite() refuses unknown kinds.
  if (uType == ZV_NICMEM_PHY_REG) return ZVmapiPhyWr(&snap, uOffset, uData) == 1 ? ZVMAPI_OK : kNicMemWriteFailed;
  if (uOffset % 4) return unaligned(front, "\r\n");
  return nicMemWrite(&snap, uType, uOffset, uData);
}

// ---- boot configuration

ZV_STATUS ZVmapiGetIscsiCfg(U32 handle, U8 *pBuf, U32 *pLen) {
  enter("ZVmapiGetIscsiCfg");
  // Only the length pointer is required. A null pBuf is not refused here but handed to the
  // family's reader together with pLen.
  if (!pLen) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily("ZVmapiGetIscsiCfg", handle, [&](ADAPTER_INFO &s) {
    switch (s.adapter.nic_type) {
      case ZV_NIC_HR3: return ZV_CALL(Get6830IscsiCfg, &s, pBuf, pLen);
      case ZV_NIC_7412: return ZV_CALL(Get7412IscsiCfg, &s, pBuf, pLen);
      case ZV_NIC_86531: return ZV_CALL(Get86531IscsiCfg, &s, pBuf, pLen);
      case ZV_NIC_867XX: return ZV_CALL(Get867XXIscsiCfg, &s, pBuf, pLen);
      default: return zvfront::noFamily();
    }
  });
}

ZV_STATUS ZVmapiSetIscsiCfg(U32 handle, U8 *pBuf, U32 uLen) {
  enter("ZVmapiSetIscsiCfg");
  if (!pBuf) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily("ZVmapiSetIscsiCfg", handle, [&](ADAPTER_INFO &s) {
    // Setting needs the buffer itself, and uLen goes to the family's writer unchecked. A type
    // without a case ends in noFamily(), so supporting a new family means adding a case to both
    // the get and the set front.
    switch (s.adapter.nic_type) {
      case ZV_NIC_HR3: return ZV_CALL(Set6830IscsiCfg, &s, pBuf, uLen);
      case ZV_NIC_7412: return ZV_CALL(Set7412IscsiCfg, &s, pBuf, uLen);
      case ZV_NIC_86531: return ZV_CALL(Set86531IscsiCfg, &s, pBuf, uLen);
      case ZV_NIC_867XX: return ZV_CALL(Set867XXIscsiCfg, &s, pBuf, uLen);
      default: return zvfront::noFamily();
    }
  });
}

ZV_STATUS ZVmapiGetFcoeCfg(U32 handle, U8 *pBuf, U32 *pLen) {
  enter("ZVmapiGetFcoeCfg");
  if (!pLen) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily("ZVmapiGetFcoeCfg", handle, [&](ADAPTER_INFO &s) {
    // Only the 86531 and 867XX have FCoE cases. Hr3 and 7412 adapters, which do have iSCSI cases,
    // end in noFamily() here.
    switch (s.adapter.nic_type) {
      case ZV_NIC_86531: return ZV_CALL(Get86531FcoeCfg, &s, pBuf, pLen);
      case ZV_NIC_867XX: return ZV_CALL(Get867XXFcoeCfg, &s, pBuf, pLen);
      default: return zvfront::noFamily();
    }
  });
}

ZV_STATUS ZVmapiSetFcoeCfg(U32 handle, U8 *pBuf, U32 uLen) {
  enter("ZVmapiSetFcoeCfg");
  if (!pBuf) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily("ZVmapiSetFcoeCfg", handle, [&](ADAPTER_INFO &s) {
    switch (s.adapter.nic_type) {
      case ZV_NIC_86531: return ZV_CALL(Set86531FcoeCfg, &s, pBuf, uLen);
      case ZV_NIC_867XX: return ZV_CALL(Set867XXFcoeCfg, &s, pBuf, uLen);
      default: return zvfront::noFamily();
    }
  });
}

ZV_STATUS ZVmapiGetWBAParams(U32 handle, ZV_WBA_PARAMS *p) {
  enter("ZVmapiGetWBAParams");
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  return zvfront::lockThenFamily("ZVmapiGetWBAParams", handle, [&](ADAPTER_INFO &s) {
    switch (s.adapter.nic_type) {
      case ZV_NIC_HR3: return ZV_CALL(Get6830WbaCfg, &s, p);
      case ZV_NIC_7412: return ZV_CALL(Get7412WbaCfg, &s, p);
      case ZV_NIC_86531: return ZV_CALL(Get86531WbaCfg, &s, p);
      case ZV_NIC_867XX:
        // The & binds tighter than the ?:, so the flag test picks the call. KITEP devices share
        // the 867XX NIC type and can be told apart only by this flag.
        return s.flags & ZVMAPI_ZVM867XX_KITEPDEVICE ? ZV_CALL(Get867XXKitePWbaCfg, &s, p)
                                                      : ZV_CALL(Get867XXWbaCfg, &s, p);
      default: return zvfront::noFamily();
    }
  });
}

ZV_STATUS ZVmapiSetWBAParams(U32 handle, ZV_WBA_PARAMS *p) {
  const char *front = "ZVmapiSetWBAParams";
  enter(front);
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  // The steps of lockThenFamily() are not used here because the protocol has to be checked against
  // the family between admission and locking.
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  const U32 t = d.type();
  // Boot protocol 5 is FCoE, which only the 86531 and 867XX accept. Refusing it here means that an
  // unsuitable request returns without taking the lock or reaching a family writer.
  if (p->boot_prot == 5) {
    if (t != ZV_NIC_86531 && t != ZV_NIC_867XX) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiSetWBAParams() FCoE boot is not available on NIC type %u", (unsigned)t);
      return ZVMAPI_FEATURE_NOT_AVAILABLE;
    }
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiSetWBAParams() Set FCoE Protocol for  [%d] NIC Type \r\n", (int)t);
  }
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  ADAPTER_INFO &s = d.snap;
  // Starting from noFamily() lets the default case simply break: a type without a writer still
  // reaches finish() with a defined result.
  FamilyOp op = zvfront::noFamily();
  switch (t) {
    case ZV_NIC_HR3: op = ZV_CALL(Set6830WbaCfg, &s, p); break;
    case ZV_NIC_7412: op = ZV_CALL(Set7412WbaCfg, &s, p); break;
    case ZV_NIC_86531: op = ZV_CALL(Set86531WbaCfg, &s, p); break;
    case ZV_NIC_867XX:
      op = s.flags & ZVMAPI_ZVM867XX_KITEPDEVICE ? ZV_CALL(SetKitePWbaCfg, &s, p) : ZV_CALL(Set867XXWbaCfg, &s, p);
      break;
    default: break;
  }
  return zvfront::finish(front, op);
}

}  // extern "C"

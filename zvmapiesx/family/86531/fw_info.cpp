// 86531/864xx firmware inventory: one version text per code image of the primary and the
// extended directory, the VPD, the backup MAC and the manufacturing-kit and multi-boot
// versions; the extended VPD image; the chip temperature; the LX2 board predicate.
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zv_ids.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// The text of an image into a 16-byte field of the record.
ZV_STATUS Text(ADAPTER_INFO *p, U32 addr, U32 type, U8 *field, ZV_FW_INFO_86531 *info) {
  // Returns the status of the version lookup; a failure leaves field untouched.
  char text[ZV_FW_VER_TEXT_LEN];
  ZV_STATUS st = common_nvm_fw_ver_string(p, addr, type, text, info, nullptr, 0);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531FwInfo() common_nvm_fw_ver_string() %lu\r\n", (unsigned long)st);
    return st;
  }
  // A null field runs the lookup without copying its text. Otherwise 16 bytes are copied and the
  // last is overwritten, so longer texts are cut to 15 characters.
  if (field) {
    memcpy(field, text, 16);
    field[15] = '\0';
  }
  return ZVMAPI_OK;
}

// The manufacturing-kit and multi-boot words of the shared configuration image.
ZV_STATUS CfgShared(ADAPTER_INFO *p, U32 addr, U32 len, ZV_FW_INFO_86531 *info) {
  // Covers bytes 60 to 79 of the image: kit version and date at 60 and 64, multi-boot version and
  // date at 72 and 76. The word at 68 is read but not used.
  U32 w[5];
  ZV_STATUS st = Obc86531ReadEeprom(p, addr + 60, w, sizeof w);
  if (st != ZVMAPI_OK) return st;
  const U32 wbi_date = be(w[4]), wbi_version = be(w[3]), kit_date = be(w[1]), kit_version = be(w[0]);
  // An image shorter than 84 bytes reports the multi-boot values as 0. These keep 28 bits, the kit
  // values below 30.
  info->wbi_date = len < 84 ? 0 : wbi_date & 0x0FFFFFFF;
  info->wbi_version = len < 84 ? 0 : wbi_version & 0x0FFFFFFF;
  info->mfgKit_date = kit_date & 0x3FFFFFFF;
  info->mfgKit_version = kit_version & 0x3FFFFFFF;
  return ZVMAPI_OK;
}

}  // namespace

extern "C" {

// The caller sets info->version, from 1 to 11, and each field is filled only from the version that
// includes it. The extended directory is walked before the primary one, because an MFW2 image
// found there decides whether the primary NCSI entries are used.
ZV_STATUS Get86531FwInfo(ADAPTER_INFO *p, ZV_FW_INFO_86531 *info) {
  U8 head[256];
  const bool native = p->native_interface == ZV_NATIVE_B3;
  ZV_STATUS st = native ? Obc86531ReadEeprom(p, 0, head, sizeof head) : EthtoolGetEeprom(p, 0, head, sizeof head);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, native ? "Get86531FwInfo() Obc86531ReadEeprom() return %lu, offset %lu\r\n"
                                    : "Get86531FwInfo() EthtoolGetEeprom() return %lu, offset %lu\r\n",
           (unsigned long)st, 0ul);
    return st;
  }
  if ((st = CheckHead(head, "Get86531FwInfo")) != ZVMAPI_OK) return st;
  if (!native && EthtoolGetDrvInfo(p) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531FwInfo(): failed to get driver info\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  const U32 v = info->version;
  if (v < 1 || v > 11) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531FwInfo() return ZVMAPI_UNSUPPORTED_VERSION\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  if (v >= 7) info->iscsi_boot_flags = 0;
  if (v >= 8) info->WbaVendorFlags = 0;
  // Eight bytes from backup_mac_upper on, stored as read without swapping.
  if (v >= 9 && (st = Obc86531ReadEeprom(p, kManufOffset + offsetof(manuf_info_t, port_hw_config) +
                                              offsetof(port_hw_cfg, backup_mac_upper),
                                          info->backup_mac_address, 8)) != ZVMAPI_OK)
    return st;
  if (v >= 4) {
    if ((st = Obc86531ReadEeprom(p, kVpdOffset, &info->vpd, sizeof info->vpd)) != ZVMAPI_OK) return st;
    U8 *b = reinterpret_cast<U8 *>(&info->vpd);
    // Reverses the bytes of each 32-bit word in place: 11 22 33 44 becomes 44 33 22 11. The bound
    // leaves a tail shorter than four bytes as it is.
    for (U32 i = 0; i + 4 <= sizeof info->vpd; i += 4) {
      U8 t = b[i];
      b[i] = b[i + 3], b[i + 3] = t;
      t = b[i + 1];
      b[i + 1] = b[i + 2], b[i + 2] = t;
    }
  }
  const code_entry_t *dir = reinterpret_cast<const code_entry_t *>(head + kDirOffset);
  bool mfw2 = false;
  if (v >= 3) {
    info->has_extended_vpd = 0;
    // The last primary entry may point to the extended directory. It is followed only if its
    // length is not zero and its type matches; otherwise the extended fields are left alone.
    const U32 a15 = be(dir[15].code_attribute);
    if ((a15 & kLenMask) && (a15 & kTypeMask) == TYPE_EXT_DIR) {
      extended_dir_image_t ext;
      if ((st = Obc86531ReadEeprom(p, be(dir[15].nvm_start_addr), &ext, sizeof ext)) != ZVMAPI_OK) return st;
      // The count comes from NVRAM, so it is capped at the size of the array that was read.
      const U32 n = be(ext.no_images) < kExtDirMax ? be(ext.no_images) : kExtDirMax;
      for (U32 i = 0; i < n && st == ZVMAPI_OK; ++i) {
        const U32 a = be(ext.extended_dir_images[i].code_attribute), t = a & kTypeMask, len = a & kLenMask;
        const U32 at = be(ext.extended_dir_images[i].nvm_start_addr);
        if (!len) continue;
        switch (t) {
          case TYPE_FCOE_B: st = Text(p, at, t, info->fcoe_boot, info); break;
          case TYPE_FEB_CPRG: st = Text(p, at, t, info->fcoe_cprg, info); break;
          case TYPE_FEB_CFG: st = Text(p, at, t, info->fcoe_cfg, info); break;
          case TYPE_FEB_CFG2: st = Text(p, at, t, info->fcoe_cfg2, info); break;
          // Only the presence is noted; Get86531ExtVpd delivers the contents.
          case TYPE_VPD: info->has_extended_vpd = 1; break;
          // For versions below 8 the entry is passed over and st stays ZVMAPI_OK, so the loop goes
          // on.
          case TYPE_FEB_CFG3: if (v >= 8) st = Text(p, at, t, info->fcoe_cfg3, info); break;
          case TYPE_FEB_CFG4: if (v >= 8) st = Text(p, at, t, info->fcoe_cfg4, info); break;
          case TYPE_I_B_CFG3: if (v >= 8) st = Text(p, at, t, info->iscsib_cfg3, info); break;
          case TYPE_I_B_CFG4: if (v >= 8) st = Text(p, at, t, info->iscsib_cfg4, info); break;
          case TYPE_WCM: if (v >= 8) st = Text(p, at, t, info->wcm, info); break;
          case TYPE_MFW2:
            // One image serves both fields, hence the copy. The flag below keeps the primary
            // directory's NCSI entries from replacing ncsi_ver.
            if ((st = Text(p, at, t, info->bc2_ver, info)) == ZVMAPI_OK) memcpy(info->ncsi_ver, info->bc2_ver, 16);
            mfw2 = true;
            break;
          case TYPE_CFG_SHARED: if (v >= 10) st = CfgShared(p, at, len, info); break;
          default: break;
        }
      }
      if (st != ZVMAPI_OK) return st;
    }
  }
  if (v >= 2) memcpy(info->ext_phy_fw_ver, p->ext_phy_fw_ver, sizeof info->ext_phy_fw_ver);
  // This image is described by the length at byte 8 and the address at byte 12 of the head, not by
  // a directory entry. A zero length means there is none.
  if (rd_be(head, 8) != 0 && (st = Text(p, rd_be(head, 12), TYPE_BC1, info->bc1_ver, info)) != ZVMAPI_OK) return st;
  for (U32 i = 0; i < 16; ++i) {
    const U32 a = be(dir[i].code_attribute), t = a & kTypeMask, at = be(dir[i].nvm_start_addr);
    if (!(a & kLenMask)) continue;
    U8 *field = nullptr;
    if (v >= 2) {
      switch (t) {
        // With an MFW2 image the field stays null, and the entry is skipped without being read.
        case TYPE_NCSI_CMN: field = mfw2 ? nullptr : info->ncsi_common; break;
        case TYPE_NCSI_ELIB: field = mfw2 ? nullptr : info->ncsi_ver; break;
        case TYPE_L2T: field = info->l2t_ver; break;
        case TYPE_L2C: field = info->l2c_ver; break;
        case TYPE_L2X: field = info->l2x_ver; break;
        case TYPE_L2U: field = info->l2u_ver; break;
        default: break;
      }
    }
    switch (t) {
      case TYPE_IPMI: field = info->ipmi_ver; break;
      case TYPE_I_B_CPRG: field = info->iscsi_cprg; break;
      case TYPE_I_B_CFG2: field = info->iscsib_cfg2; break;
      case TYPE_I_B_CFG: field = info->iscsib_cfg; break;
      case TYPE_ISCSI_B: field = info->iscsib; break;
      case TYPE_WBA: field = info->pxe_ver; break;
      case TYPE_BC2: field = info->bc2_ver; break;
      case TYPE_MODULES_PN:
        // The text is looked up without a destination and ymp_ver is cleared. The continue belongs
        // to the for loop, so the common lookup below is not run again.
        if ((st = Text(p, at, t, nullptr, info)) != ZVMAPI_OK) return st;
        memset(info->ymp_ver, 0, sizeof info->ymp_ver);
        continue;
      default: break;
    }
    if (field && (st = Text(p, at, t, field, info)) != ZVMAPI_OK) return st;
  }
  return ZVMAPI_OK;
}

// With a null pBuf this only reports the length in *pLen, so a caller can ask for the size first.
// If the image is not found, *pLen becomes 0.
ZV_STATUS Get86531ExtVpd(ADAPTER_INFO *p, U8 *pBuf, U32 *pLen) {
  U32 at = 0, len = 0;
  ZV_STATUS st = Get86531CfgOffsetLen(p, TYPE_VPD, &at, &len);
  if (st != ZVMAPI_OK) {
    *pLen = 0;
    return st;
  }
  if (pBuf) {
    // A buffer that is too small is refused before anything is read, and *pLen keeps the caller's
    // value.
    if (*pLen < len) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get86531ExtVpd() buffer length %lu, extended VPD length %lu\r\n", (unsigned long)*pLen,
             (unsigned long)len);
      return ZVMAPI_BUFSHORT;
    }
    if ((st = Obc86531ReadEeprom(p, at, pBuf, len)) != ZVMAPI_OK) return st;
  }
  *pLen = len;
  return ZVMAPI_OK;
}

ZV_STATUS Set86531ExtVpd(ADAPTER_INFO *p, U8 *pBuf, U32 uLen) {
  U32 at = 0, len = 0;
  // Only the status matters: an adapter without an extended VPD entry is turned away before
  // programming. The offset and length found are not used.
  ZV_STATUS st = Get86531CfgOffsetLen(p, TYPE_VPD, &at, &len);
  if (st != ZVMAPI_OK) return st;
  st = common_nvm_prog_image_in_extended_dir(p, pBuf, uLen);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531ExtVpd() common_nvm_prog_image_in_extended_dir() return %lu\r\n", (unsigned long)st);
  return st;
}

// The reading is taken through function 0 of the same device, found by domain, bus and device
// number, and stored in the caller's p.
ZV_STATUS get_curr_temperature(ADAPTER_INFO *p) {
  if (p->adapter.nic_type != ZV_NIC_86531) {
    LogMsg(ZVMAPI_LOG_DEBUG, "get_curr_temperature() is Not Supported on this NIC");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  ADAPTER_INFO fn0;
  // The flags carry the outcome out of the locked section, so the lock is released at one place
  // before any return.
  bool found = false, started = true;
  LockEnter(xmapi.global_lock);
  if (xmapi.init_count == 0) {
    started = false;
  } else {
    for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
      if (a->domain_no == p->domain_no && a->bus_no == p->bus_no && a->device_no == p->device_no && a->function_no == 0) {
        // Copied while the lock is held, so the register reads below do not depend on the list
        // entry after the lock is released.
        fn0 = *a;
        found = true;
        break;
      }
  }
  LockLeave(xmapi.global_lock);
  if (!started) return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  if (!found) return ZVMAPI_NIC_NOT_FOUND;
  U32 base = 0, size = 0, t = 0;
  // The register holds the base address of the shmem2 area; zero is treated like a failed read,
  // since the offsets below would otherwise be taken from address 0.
  if (!ReadObcReg(&fn0, MISC_REG_GENERIC_CR_0, &base) || base == 0) return ZVMAPI_ST_HR3_REG_FAILED;
  // The first word of the area is its size, used here only for the log message.
  if (!ReadObcReg(&fn0, base, &size)) return ZVMAPI_ST_HR3_REG_FAILED;
  if (size < SHMEM2_MAX) LogMsg(ZVMAPI_LOG_INFO, "get_curr_temperature() shmem2 size %lu\r\n", (unsigned long)size);
  if (!ReadObcReg(&fn0, base + SHMEM2_TEMPERATURE, &t)) return ZVMAPI_ST_HR3_REG_FAILED;
  p->temperature_in_half_celsius = t;
  return ZVMAPI_OK;
}

// NIC type and vendor must both match, together with either of the two subsystem ids.
BOOL IsZavrenLX2(const ADAPTER_INFO *p) {
  return p->adapter.nic_type == ZV_NIC_86531 && p->vendor_id == ZV_VID_MAKER &&
         (p->subsystem_id == 0x00EC || p->subsystem_id == 0x22ED);
}

}  // extern "C"

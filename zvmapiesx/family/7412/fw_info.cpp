// The 7412 firmware inventory: the version text of each image of the NVRAM directory, the
// boot agent's option-ROM chain, the VPD and the backup MAC address.
#include <stdio.h>
#include <string.h>

#include "nvm7412_layout.h"
#include "zv_7412.h"
#include "zv_chips.h"
#include "zv_nvram_access.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv7412;

namespace {

constexpr U32 kTextLen = 16;
constexpr U32 kMaxRoms = 8;

// Bytes of an image stored with every 32-bit word byte-reversed, in their own order: the
// aligned words covering [at, at + n) are read and turned back.
bool readReversed(ADAPTER_INFO *p, U32 image, U32 at, U8 *out, U32 n) {
  const U32 first = at & ~3u, end = (at + n + 3) & ~3u;
  U8 words[64];
  if (end - first > sizeof words || Obc7412ReadEeprom(p, image + first, words, end - first) != ZVMAPI_OK) return false;
  Swap_Buffer(reinterpret_cast<U32 *>(words), (end - first) / 4);
  memcpy(out, words + (at - first), n);
  return true;
}

U32 le16(const U8 *b) { return (U32)b[0] | (U32)b[1] << 8; }

void revisionText(char *out, size_t cap, const char *prefix, U32 r) {
  snprintf(out, cap, "%sv%u.%u.%u", prefix, r >> 12, (r >> 8) & 15, r & 255);
}

void putText(U8 *field, size_t cap, const char *text) {
  memset(field, 0, cap);
  memcpy(field, text, strnlen(text, cap - 1));
}

// The boot agent: the first ROM's revision as the text, and from record version 8 the vendor
// flags and the texts of each ROM of the chain.
void bootAgent(ADAPTER_INFO *p, U32 o, char *text, ZV_FW_INFO_7412 *info, U32 len) {
  U8 b[8];
  if (info->version >= 8) {
    if (!readReversed(p, o, 8, b, 4)) goto failed;
    U8 vendor[8];
    if (!readReversed(p, o, le16(b), vendor, 8)) goto failed;
    info->WbaVendorFlags = le16(vendor);
  }
  {
    U8 at[4];
    if (!readReversed(p, o, 24, at, 4) || !readReversed(p, o, at[0] + 0x12u, b, 2)) goto failed;
    snprintf(text, kTextLen, "%u.%u.%u", le16(b) >> 12, (le16(b) >> 8) & 15, le16(b) & 255);
  }
  if (info->version < 8) return;
  for (U32 pos = 0, n = 0; n < kMaxRoms && len >= 4 && pos < len - 4; ++n) {
    U8 ptr[4], mach[4], pcir[0x1C];
    if (!readReversed(p, o + pos, 24, ptr, 4) || !readReversed(p, o + pos, 8, mach, 4) ||
        !readReversed(p, o + pos, ptr[0], pcir, sizeof pcir))
      goto failed;
    const U32 machine = le16(mach + 2), units = le16(pcir + 0x10), rev = le16(pcir + 0x12);
    const U8 codeType = pcir[0x14], indicator = pcir[0x15], structRev = pcir[0x0C];
    char t[32];
    if (codeType == 0) {
      if (structRev == 0) {
        revisionText(t, sizeof t, "legacy WBA ", rev);
        putText(info->wba_ver, sizeof info->wba_ver, t);
      } else if (structRev == 3) {
        revisionText(t, sizeof t, le16(pcir + 26) ? "PCI30_CLP WBA " : "PCI30 WBA ", rev);
        putText(info->wba_ver, sizeof info->wba_ver, t);
      } else {
        LogMsg(ZVMAPI_LOG_DEBUG, "fw_ver_string() invalid WBA type 0x%08lX\r\n", (unsigned long)structRev);
      }
    } else if (codeType == 1 || codeType == 3) {
      revisionText(t, sizeof t, "", rev);
      U8 *field = nullptr;
      if (codeType == 1) field = info->fcode;
      else if (machine == 0x014C) field = info->efi_x86;
      else if (machine == 0x0200) field = info->efi_ipf;
      else if (machine == 0x0EBC) field = info->efi_ebc;
      else if (machine == 0x8664) field = info->efi_x64;
      else LogMsg(ZVMAPI_LOG_DEBUG, "fw_ver_string() invalid EFI type 0x%08lX\r\n", (unsigned long)machine);
      if (field) putText(field, kTextLen, t);
    }
    if ((indicator & 0x80) || units == 0) return;  // the last ROM, or one that does not move on
    pos += units * 512;
  }
  return;
failed:
  LogMsg(ZVMAPI_LOG_DEBUG, "fw_ver_string() read of the boot agent at 0x%08lX failed\r\n", (unsigned long)o);
}

// The first directory entry in use of `kind`.
bool findImage(const nvm_image_7412_t &img, U32 kind, U32 *pAddr, U32 *pLen) {
  for (U32 i = 0; i < kDirEntries; ++i) {
    const U32 attr = be(img.dir.code[i].code_attribute);
    if ((attr & kLenMask) && (attr & kKindMask) == kind) {
      *pAddr = be(img.dir.code[i].nvm_start_addr);
      *pLen = attr & kLenMask;
      return true;
    }
  }
  return false;
}

// Boot code 1's NVRAM address: on buffered flash the stored address counts 264-byte pages.
U32 bootCodeStart(ADAPTER_INFO *p, U32 a) {
  U32 v = 0;
  if (!ReadObcReg(p, kRegChipId, &v)) return 0xFFFFFFFFu;
  if ((v >> 16) != ZV_CHIP_7419 && !ReadObcReg(p, kRegFlashCfg, &v)) return 0xFFFFFFFFu;
  if ((v & kFlashMask) == kBufferedFlash) a = (a & 0x1FF) + (a >> 9) * kFlashPage;
  return a;
}

}  // namespace

extern "C" {

void fw_ver_string(ADAPTER_INFO *p, U32 o, U32 kind, U8 *textOut, ZV_FW_INFO_7412 *info, U32 len) {
  char *text = reinterpret_cast<char *>(textOut);
  memset(text, 0, kTextLen);
  U8 b[16];
  switch (kind) {
    case KIND_BC2:
    case KIND_BC1:
    case KIND_L2RX:
    case KIND_YMP:
    case KIND_NCSI:
    case KIND_NCSI_LIB:
    case KIND_IPMI_INIT:
    case KIND_IPMI_SERV:
      if (Obc7412ReadEeprom(p, o + 16, b, 16) != ZVMAPI_OK) break;
      memcpy(text, b, 16);
      text[kTextLen - 1] = '\0';
      return;
    case KIND_IPMI_CFG:
      if (Obc7412ReadEeprom(p, o, b, 1) != ZVMAPI_OK) break;
      snprintf(text, kTextLen, "%d", b[0] & 0xF);
      return;
    case KIND_ISCSI_CFG:
    case KIND_ISCSI_CFG2:
      if (Obc7412ReadEeprom(p, o, b, 2) != ZVMAPI_OK) break;
      snprintf(text, kTextLen, "v%d.%d", b[0], b[1]);
      return;
    case KIND_ISCSI_CPRG:
    case KIND_ISCSI_BOOT: {
      U8 w[4];
      if (Obc7412ReadEeprom(p, o + 4, w, 4) != ZVMAPI_OK) break;
      const U32 ptr = be_at(w);
      if (Obc7412ReadEeprom(p, o + (ptr & 0xFFFC), b, 16) != ZVMAPI_OK) break;
      Swap_Buffer(reinterpret_cast<U32 *>(b), 4);
      memcpy(text, b + (ptr & 3), 12);
      if (kind == KIND_ISCSI_BOOT && info->version >= 7) {
        if (Obc7412ReadEeprom(p, o + 12, w, 4) != ZVMAPI_OK) break;
        const U32 flags = be_at(w) & 0xFFFF;
        info->iscsi_boot_flags |= flags == 0x86DD ? 0x2u : flags == 0xC0B0 ? 0x3u : 0x1u;
      }
      return;
    }
    case KIND_WCM:
      if (Obc7412ReadEeprom(p, o + 16, b, 4) != ZVMAPI_OK) break;
      snprintf(text, kTextLen, "v%d.%d.%d", b[3], b[2], b[1]);
      return;
    case KIND_WBA:
      bootAgent(p, o, text, info, len);
      return;
    default:
      return;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "fw_ver_string() read of image 0x%08lX at 0x%08lX failed\r\n", (unsigned long)kind,
         (unsigned long)o);
}

ZV_STATUS Get7412FwInfo(ADAPTER_INFO *p, ZV_FW_INFO_7412 *info) {
  nvm_image_7412_t img;
  ZV_STATUS st = read_head(p, &img, kHeaderLen, "Get7412FwInfo");
  if (st != ZVMAPI_OK) return st;
  const U32 v = info->version;
  if (v < 1 || v > 9) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get7412FwInfo() return ZVMAPI_UNSUPPORTED_VERSION\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // Fields an image step adds bits to start at 0.
  if (v >= 5) info->has_extended_vpd = 0;
  if (v >= 7) info->iscsi_boot_flags = 0;
  if (v >= 8) info->WbaVendorFlags = 0;

  U8 text[kTextLen];
  auto image = [&](U32 kind, U8 *field) {
    U32 at = 0, len = 0;
    if (!findImage(img, kind, &at, &len)) return;
    fw_ver_string(p, at, kind, text, info, len);
    putText(field, kTextLen, reinterpret_cast<const char *>(text));
  };
  const U32 codeLen = be(img.bootstrap.code_len);
  if (codeLen) {
    // No address (a failed register read) is a read that fails: the text stays empty.
    const U32 start = bootCodeStart(p, be(img.bootstrap.code_start_addr));
    if (start != 0xFFFFFFFFu) {
      fw_ver_string(p, start, KIND_BC1, text, info, codeLen);
      putText(info->bc1_ver, sizeof info->bc1_ver, reinterpret_cast<const char *>(text));
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get7412FwInfo() boot code 1 not located\r\n");
    }
  }
  image(KIND_WBA, info->pxe_ver);
  image(KIND_L2RX, info->l2rxp_ver);
  image(KIND_BC2, info->bc2_ver);
  if (v >= 2) {
    image(KIND_YMP, info->ymp_ver);
    image(KIND_IPMI_CFG, info->ipmi_cfg);
    image(KIND_IPMI_INIT, info->ipmi_init);
    image(KIND_IPMI_SERV, info->ipmi_serv);
    image(KIND_ISCSI_CPRG, info->iscsi_cprg);
    image(KIND_ISCSI_BOOT, info->iscsi);
  }
  if (v >= 3) {
    image(KIND_NCSI, info->ncsi_common);
    image(KIND_NCSI_LIB, info->ncsi_lib7412);
  }
  if (v >= 4) {
    U8 vpd[kVpdLen];
    if (Obc7412ReadEeprom(p, kVpdOffset, vpd, sizeof vpd) == ZVMAPI_OK) {
      Swap_Buffer(reinterpret_cast<U32 *>(vpd), sizeof vpd / 4);
      memcpy(&info->vpd, vpd, sizeof vpd);
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get7412FwInfo() read of the VPD failed\r\n");
    }
    image(KIND_ISCSI_CFG, info->iscsib_cfg);
    image(KIND_ISCSI_CFG2, info->iscsib_cfg2);
  }
  if (v >= 8) image(KIND_WCM, info->wcm);
  if (v >= 9) {
    if (Obc7412ReadEeprom(p, kBackupMacOffset, info->backup_mac_address, 8) == ZVMAPI_OK) {
      const U8 *m = info->backup_mac_address;
      LogMsg(ZVMAPI_LOG_INFO, "Get7412FwInfo() backup MAC address %02X%02X%02X%02X%02X%02X\r\n", m[2], m[3], m[4],
             m[5], m[6], m[7]);
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get7412FwInfo() read of the backup MAC address failed\r\n");
    }
  }
  return ZVMAPI_OK;
}

}  // extern "C"

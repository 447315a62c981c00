// 86531/864xx firmware version texts: one short text per image type, from the NVRAM or from
// an image in memory, and the walk over the option ROMs of the boot-agent image.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// Bytes of an image: from the caller's copy (whole words from the word the offset lies in)
// or from the NVRAM at base + offset. A copy is read only inside its length.
ZV_STATUS ReadNvmOrImage(ADAPTER_INFO *p, const U8 *image, U32 imageLen, U32 base, U32 offset, void *dest, U32 count) {
  // For an image, offset and count are rounded down to multiples of four, so dest can start up to
  // three bytes early and get fewer bytes than asked. The NVRAM path passes both on as they are.
  if (image) {
    const U32 from = offset & ~3u, n = count & ~3u;
    if (n == 0) return ZVMAPI_OK;
    // The sum is taken in 64 bits so that a large offset can't wrap round and pass the check. With
    // imageLen 100, four bytes at 96 are read and four bytes at 100 are refused.
    if ((U64)from + n > imageLen) return ZVMAPI_INVALID_PARAMETER;
    memcpy(dest, image + from, n);
    return ZVMAPI_OK;
  }
  ZV_STATUS st = Obc86531ReadEeprom(p, base + offset, dest, count);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_read_NVM_or_image() EthtoolGetEeprom() return %lu, offset 0x%08lX\r\n",
           (unsigned long)st, (unsigned long)(base + offset));
  return st;
}

// Fixes the source once, so that callers give just offsets within it. st holds the status of the
// latest read: callers chain reads with ||, stop at the first false and return st.
struct Reader {
  ADAPTER_INFO *p;
  const U8 *image;
  U32 imageLen, base;
  ZV_STATUS st = ZVMAPI_OK;
  // W(n): the word at byte n, most significant byte first; false after a failed read.
  bool W(U32 n, U32 *v) {
    U8 b[4];
    st = ReadNvmOrImage(p, image, imageLen, base, n, b, 4);
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_fw_ver_string() common_nvm_read_NVM_or_image() return %lu\r\n",
             (unsigned long)st);
      return false;
    }
    *v = rd_be(b);
    return true;
  }
  bool Bytes(U32 n, U8 *out, U32 count) {
    st = ReadNvmOrImage(p, image, imageLen, base, n, out, count);
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_fw_ver_string() common_nvm_read_NVM_or_image() return %lu\r\n",
             (unsigned long)st);
      return false;
    }
    return true;
  }
};

void Rev(char *out, size_t size, const char *prefix, U32 rev) {
  // Bits 12-15, 8-11 and 0-7 become the three numbers, so 0x7A03 gives "v7.10.3". Bits above 15
  // are dropped.
  snprintf(out, size, "%sv%u.%u.%u", prefix, (rev >> 12) & 0xF, (rev >> 8) & 0xF, rev & 0xFF);
}

// Raw text of `n` bytes into the terminated text.
void RawText(char *text, const U8 *raw, U32 n) {
  // One byte is held back for the terminator, and longer raw text is cut there.
  const U32 max = ZV_FW_VER_TEXT_LEN - 1;
  memcpy(text, raw, n < max ? n : max);
  text[n < max ? n : max] = '\0';
}

bool In(U32 type, std::initializer_list<U32> list) {
  for (U32 t : list)
    if (t == type) return true;
  return false;
}

// Needed after Bytes(), which keeps the stored byte order where W() converts it: stored "dcba"
// becomes "abcd". Bytes past the last full word stay as they are.
void ReverseWords(U8 *b, U32 n) {
  for (U32 i = 0; i + 4 <= n; i += 4) {
    U8 t = b[i];
    b[i] = b[i + 3], b[i + 3] = t;
    t = b[i + 1];
    b[i + 1] = b[i + 2], b[i + 2] = t;
  }
}

// The boot-agent image: its vendor flags, the first ROM's revision, and the chain of option
// ROMs (at most eight) into the record's per-code-type texts.
bool BootAgent(Reader &r, char *text, ZV_FW_INFO_86531 *info) {
  U32 w;
  if (info && info->version > 7) {
    if (!r.W(8, &w)) return false;
    const U32 at = w & 0xFFFF;
    U8 b[8];
    // Two words are read because the flag bytes may straddle a word boundary: when the offset ends
    // in 3 they are b[3] and b[4], low byte first.
    if (!r.Bytes(at & 0xFFFC, b, 8)) return false;
    ReverseWords(b, 8);
    info->WbaVendorFlags = (U32)b[at & 3] | (U32)b[(at & 3) + 1] << 8;
  }
  U32 q;
  // The low byte of the word at 24 points to the ROM's PCI data structure, whose word at 16 holds
  // the length in its low half and the revision in its high half.
  if (!r.W(24, &q) || !r.W((q & 0xFF) + 16, &w)) return false;
  Rev(text, ZV_FW_VER_TEXT_LEN, "", w >> 16);
  // The text is complete here; without a record of version 4 or later there is nowhere to put the
  // per-ROM texts.
  if (!info || info->version < 4) return true;
  U32 rom = 0;
  for (int n = 0; n < 8; ++n) {
    U32 ptr, len_rev, type_ind, srev;
    if (!r.W(rom + 0x18, &ptr)) return false;
    // The pointer is relative to its own ROM, so the ROM's start has to be added.
    const U32 pcir = rom + (ptr & 0xFF);
    if (!r.W(pcir + 0x10, &len_rev) || !r.W(pcir + 0x14, &type_ind) || !r.W(pcir + 0x0C, &srev)) return false;
    const U32 units = len_rev & 0xFFFF, rev = len_rev >> 16, code = type_ind & 0xFF, ind = (type_ind >> 8) & 0xFF;
    switch (code) {
      case 0:
        Rev(reinterpret_cast<char *>(info->pxe_ver), sizeof info->pxe_ver, "", rev);
        // The low byte of srev picks the wording of wba_ver. A value other than 0 or 3 is logged
        // and leaves wba_ver unchanged, while pxe_ver has already been set.
        if ((srev & 0xFF) == 0) {
          Rev(reinterpret_cast<char *>(info->wba_ver), sizeof info->wba_ver, "legacy WBA ", rev);
        } else if ((srev & 0xFF) == 3) {
          U32 clp;
          if (!r.W(pcir + 0x18, &clp)) return false;
          Rev(reinterpret_cast<char *>(info->wba_ver), sizeof info->wba_ver, (clp >> 16) ? "PCI30_CLP WBA " : "PCI30 WBA ",
              rev);
        } else {
          LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_fw_ver_string() invalid WBA type 0x%08lX\r\n", (unsigned long)(srev & 0xFF));
        }
        break;
      case 1: Rev(reinterpret_cast<char *>(info->fcode), sizeof info->fcode, "", rev); break;
      case 3: {
        U32 m;
        if (!r.W(rom + 8, &m)) return false;
        U8 *field = nullptr;
        switch (m >> 16) {
          case 0x014C: field = info->efi_x86; break;
          case 0x0200: field = info->efi_ipf; break;
          case 0x0EBC: field = info->efi_ebc; break;
          case 0x8664: field = info->efi_x64; break;
          default:
            LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_fw_ver_string() invalid EFI type 0x%08lX\r\n", (unsigned long)(m >> 16));
            break;
        }
        // The size is a literal because sizeof field would give the size of a pointer; the four
        // efi arrays must hold at least 16 bytes.
        if (field) Rev(reinterpret_cast<char *>(field), 16, "", rev);
        break;
      }
      default: break;
    }
    // Bit 7 of the indicator marks the last ROM of the chain.
    if (ind & 0x80) break;
    // The length counts 512-byte units, so 0x80 moves on by 65536 bytes. A zero length stays on
    // the same ROM, and the limit of eight turns then ends the loop.
    rom += units * 512;
  }
  return true;
}

}  // namespace

extern "C" {

ZV_STATUS common_nvm_fw_ver_string(ADAPTER_INFO *p, U32 addr, U32 type, char *text, ZV_FW_INFO_86531 *info,
                                   const U8 *pImage, U32 imageLen) {
  // Reads that fail before a text is formed leave it empty. The iSCSI and boot-agent branches can
  // still fail after their text is set.
  text[0] = '\0';
  Reader r{p, pImage, imageLen, addr};
  U32 w0, w;
  if (In(type, {0x10000001, 0x30000001, 0x60000001, 0x70000001, 0x80000001, 0x90000001, 0xC0000000, 0x50000000})) {
    if (!r.W(0, &w0)) return r.st;
    snprintf(text, ZV_FW_VER_TEXT_LEN, "v%u.%u", w0 >> 24, (w0 >> 16) & 0xFF);
  } else if (In(type, {TYPE_L2T, TYPE_L2C, TYPE_L2X, TYPE_L2U})) {
    const char *name = type == TYPE_L2T ? "L2T" : type == TYPE_L2C ? "L2C" : type == TYPE_L2X ? "L2X" : "L2U";
    if (!r.W(0, &w0) || !r.W(4, &w)) return r.st;
    // A first word of 0x00050201 gives "L2T 1.2.5"; bit 0 of the second word adds " opt".
    snprintf(text, ZV_FW_VER_TEXT_LEN, "%s %u.%u.%u%s", name, w0 & 0xFF, (w0 >> 8) & 0xFF, w0 >> 16, (w & 1) ? " opt" : "");
  } else if (type == TYPE_VPD) {
    if (!r.W(0, &w0)) return r.st;
    snprintf(text, ZV_FW_VER_TEXT_LEN, "VPD %u", w0);
  } else if (type == TYPE_OCNVM) {
    if (!r.W(4, &w)) return r.st;
    // The first number is the low half with its bytes swapped: 0x04030201 gives "OCNVM 258.3.4".
    snprintf(text, ZV_FW_VER_TEXT_LEN, "OCNVM %u.%u.%u", ((w & 0xFF) << 8) | ((w >> 8) & 0xFF), (w >> 16) & 0xFF, w >> 24);
  } else if (type == TYPE_WCM) {
    if (!r.W(16, &w)) return r.st;
    snprintf(text, ZV_FW_VER_TEXT_LEN, "v%u.%u.%u", w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF);
  } else if (type == TYPE_MODULES_PN) {
    if (!r.W(0, &w0)) return r.st;
    snprintf(text, ZV_FW_VER_TEXT_LEN, "Rev %u", w0);
  } else if (In(type, {0xC0000001, 0xB0000001, TYPE_CFG_SHARED, 0xF0000003, 0x00800003})) {
    snprintf(text, ZV_FW_VER_TEXT_LEN, "N/A");
  } else if (In(type, {TYPE_ISCSI_B, TYPE_I_B_CPRG, TYPE_FCOE_B, TYPE_FEB_CPRG})) {
    U32 at;
    if (!r.W(4, &at)) return r.st;
    U8 b[52];
    // The read starts at the word holding the text, and the low two offset bits are skipped after
    // the reversal. Offset 0x0102 reads from 0x0100 and the text starts at b[2], with at most 50
    // bytes left for it.
    if (!r.Bytes(at & 0xFFFC, b, sizeof b)) return r.st;
    ReverseWords(b, sizeof b);
    const U8 *s = b + (at & 3);
    U32 n = 0;
    while (n < sizeof b - (at & 3) && n < ZV_FW_VER_TEXT_LEN - 1 && s[n]) ++n;
    RawText(text, s, n);
    if (type == TYPE_ISCSI_B && info && info->version >= 7) {
      if (!r.W(12, &w)) return r.st;
      info->iscsi_boot_flags = (w & 0xFFFF) == 0x86DD ? 2 : (w & 0xFFFF) == 0xC0B0 ? 3 : 1;
    }
  } else if (type == TYPE_WBA) {
    if (!BootAgent(r, text, info)) return r.st;
  } else {
    // The remaining types hold plain text at byte 16, copied without reversing its words.
    const U32 n = type == TYPE_NCSI_CMN ? 16 : 12;
    U8 raw[16];
    if (!r.Bytes(16, raw, n)) return r.st;
    RawText(text, raw, n);
  }
  return ZVMAPI_OK;
}

}  // extern "C"

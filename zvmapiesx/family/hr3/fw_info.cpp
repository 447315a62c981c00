// Harrow3 firmware versions: the boot-code text of every NVRAM form, the texts of the boot
// agent's option-ROM chain, the UEFI and Open Firmware images, the iSCSI images, the management
// firmware and the pre-boot configuration utility; the ASF and MPE management images and the
// per-port management-enable bit; which parts can run ASF or the Solvane firmware.
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <vector>

#include "hr3_internal.h"
#include "zv_asf.h"

using namespace zvhr3;

namespace {

// The version calls turn NVRAM contents into short texts, and the management calls locate, read or
// write configuration images through the firmware directory. GetFWVerDesc and GetPXEVerDesc work
// from the header in info->eeprom_info, which the caller must have loaded, and info->version
// decides which later fields are filled. GetPXEVerDesc hands directory entries to helpers that
// share one Walk, which carries the adapter, the output record and the status of the latest read.
// The management calls meet in mgmtImage, which gets the header ready and finds the entry by type.
constexpr U32 kTextLen = 16;
constexpr U32 kMaxRoms = 8;
constexpr U32 kMpeSignature = 0x1A43424F;

// The boot code's three header words; true for the form with a version header.
bool versionHeader(const U8 w[12]) { return (be32(w) >> 26) == 3 && be32(w + 4) == 0; }

// Builds 1 to 26 become 'a' to 'z' and 27 to 52 become 'A' to 'Z'; 0 or anything above 52 adds no
// letter. Major 1, minor 2, build 3 gives "sb 1.02c".
void versionText(char *out, size_t cap, U32 major, U32 minor, U32 build) {
  if (build >= 1 && build <= 26)
    snprintf(out, cap, "sb %01d.%02d%c", (int)major, (int)minor, (char)('a' + build - 1));
  else if (build >= 27 && build <= 52)
    snprintf(out, cap, "sb %01d.%02d%c", (int)major, (int)minor, (char)('A' + build - 27));
  else
    snprintf(out, cap, "sb %01d.%02d", (int)major, (int)minor);
}

// Word counts GetFWVerDesc loads for a software self-boot revision: the base, the revision
// word and one more; 0 for an invalid revision.
U32 versionWords(U32 rev) {
  // The largest count, 21, is also the size of the array in selfBootText, so a longer revision
  // needs that array enlarged.
  switch (rev) {
    case 0: return 6;
    case 2: return 7;
    case 3: return 8;
    case 4: return 9;
    case 5: return 10;
    case 6: return 21;
    case 7: return 12;
    default: return 0;
  }
}

ZV_STATUS selfBootText(ADAPTER_INFO *p, ZV_FW_INFO *info) {
  U32 w[21];
  U32 at = 0;
  // The first six words are enough to learn the format and revision, which then tell how many
  // words to load in full.
  ZV_STATUS st = SB_Load(p, &at, w, 6);
  if (st != ZVMAPI_OK) return st;
  const U32 rev = (w[0] >> 16) & 0x1F, format = (w[0] >> 21) & 7;
  U32 major = 0, minor = 0, build = 0;
  const U32 words = versionWords(rev);
  if (format != 0 && words) {
    // The offset goes back to 0 so that the second load also starts at the beginning and replaces
    // the first six words.
    at = 0;
    if ((st = SB_Load(p, &at, w, words)) != ZVMAPI_OK) return st;
    // The version word is the last but one loaded: revision 2 loads 7 words and uses w[5].
    const U32 r = w[words - 2];
    // With bits 21 to 23 all clear the word is taken to hold no version. 0x00200B05 passes and
    // gives major 3, minor 5, build 1, printed as "sb 3.05a".
    if (r & 0x00E00000) {
      major = (r >> 8) & 7;
      minor = r & 0xFF;
      build = (r >> 11) & 0x1F;
    }
  }
  // Without a stored version the low byte of the chip revision stands in: 0 gives "sb 1.00".
  if (major == 0 && minor == 0 && build == 0) major = (p->chip_rev_id & 0xFF) + 1;
  char t[kTextLen + 8];
  versionText(t, sizeof t, major, minor, build);
  putText(info->firmware_ver_desc, sizeof info->firmware_ver_desc, t);
  if (info->version >= 3) info->selfboot_format = format;
  return ZVMAPI_OK;
}

// The management firmware kind bits of an ASF text.
U32 asfFlags(const U8 *text) {
  // The stored text may fill all 16 bytes without a terminator, so it is copied and terminated
  // before the string calls.
  char t[kTextLen + 1];
  memcpy(t, text, kTextLen);
  t[kTextLen] = '\0';
  if (t[0] == '\0') return 0;
  // The YMP match ignores case while the next two do not. Both kinds return at once, so 8 and 4
  // are never combined with the bits below.
  if (strncasecmp(t, "YMP", 3) == 0) return 8;
  if (strncmp(t, "ASFIPMI", 7) == 0 || strncmp(t, "IPMILITE", 8) == 0) return 4;
  U32 f = 1;
  const char *dot = strchr(t, '.');
  // Only the single digit before the first dot counts: "ASF v6.02" gives 3 and "ASF v5.02" gives
  // 1.
  if (dot && dot > t && dot[-1] >= '0' && dot[-1] <= '9' && dot[-1] - '0' > 5) f |= 2;
  return f;
}

// The helpers below return false only after leaving the failing status in st, and GetPXEVerDesc
// returns that status. Content they merely cannot use is not a failure.
struct Walk {
  ADAPTER_INFO *p;
  ZV_FW_INFO *info;
  ZV_STATUS st = ZVMAPI_OK;
  bool read(U32 off, void *buf, U32 len) {
    st = Hr3ReadEeprom(p, off, buf, len);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "GetPXEVerDesc() Hr3ReadEeprom() failed %lu\r\n", (unsigned long)st);
    return st == ZVMAPI_OK;
  }
};

void iscsiCfgText(U8 *field, const U8 b[16]) {
  char t[kTextLen + 8];
  // The higher byte is the major number: b[3] = 1 and b[2] = 5 give "v1.05". The field must have
  // room for 16 bytes.
  snprintf(t, sizeof t, "v%d.%02d", b[3], b[2]);
  putText(field, kTextLen, t);
}

// The boot agent's entry: its text, and the ROM chain (at most 8 images, a ROM of length 0
// ends it).
bool bootAgent(Walk &w, const Entry &e, bool *lastSeen) {
  U8 b[4];
  // The word at offset 8 of the ROM is the offset of a block whose version lies 28 bytes in,
  // lowest part first: bytes 3, 2, 1 print as "v1.2.3".
  if (!w.read(e.start + 8, b, 2)) return false;
  const U32 vendor = le16(b);
  if (w.info->version > 10) {
    if (!w.read(e.start + vendor, b, 2)) return false;
    w.info->WbaVendorFlags = le16(b);
  }
  U8 v[3];
  if (!w.read(e.start + vendor + 28, v, 3)) return false;
  char t[40];
  snprintf(t, sizeof t, "v%u.%u.%u", v[2], v[1], v[0]);
  putText(w.info->pxe_ver_desc, sizeof w.info->pxe_ver_desc, t);
  // Once one entry's chain has reached its last image, later boot agent entries update only the
  // text above and the vendor flags.
  if (*lastSeen) return true;
  U32 size = 0;
  // The NVRAM size bounds the walk, since each image's own length decides where the next one is
  // looked for.
  if ((w.st = GetNvramSize(w.p, &size)) != ZVMAPI_OK) return false;
  U32 pos = e.start;
  for (U32 n = 0; n < kMaxRoms && pos < size; ++n) {
    U8 rom[32], pcir[24];
    // Bytes 24 and 25 of a PCI option ROM give the offset of its PCI data structure, counted from
    // the start of that image.
    if (!w.read(pos, rom, sizeof rom) || !w.read(pos + le16(rom + 24), pcir, sizeof pcir)) return false;
    const U32 r = le16(pcir + 18), units = le16(pcir + 16);
    U32 major = r >> 12, build = r & 255;
    // The revision normally splits into 4, 4 and 8 bits. When the agent's major exceeds 15, bit 7
    // serves as a fifth major bit and the build keeps 7 bits: 0x0283 then reads as "v16.2.3"
    // instead of "v0.2.131".
    if (v[2] > 15) major = (r >> 12) + 16 * ((r >> 7) & 1), build = r & 127;
    char txt[24];
    snprintf(txt, sizeof txt, "v%d.%d.%d", (int)major, (int)((r >> 8) & 15), (int)build);
    if (w.info->version > 10) {
      // The code type picks the output field: 0 is the PC BIOS image, 1 Open Firmware and 3 EFI.
      // Other types are passed over, but the chain continues.
      const U8 code = pcir[20];
      if (code == 0) {
        const char *kind = pcir[12] == 3 ? "PCI30 WBA " : pcir[12] == 0 ? "legacy WBA " : "Invalid WBA type ";
        char full[48];
        snprintf(full, sizeof full, "%s%s", kind, txt);
        putText(w.info->wba_ver, sizeof w.info->wba_ver, full);
      } else if (code == 1) {
        putText(w.info->fcode, sizeof w.info->fcode, txt);
      } else if (code == 3) {
        // For EFI images the machine type in the ROM header picks the field. An unknown one is
        // logged and does not end the walk.
        const U32 machine = le16(rom + 10);
        U8 *field = machine == 0x014C   ? w.info->efi_x86
                    : machine == 0x0200 ? w.info->efi_ipf
                    : machine == 0x0EBC ? w.info->efi_ebc
                    : machine == 0x8664 ? w.info->efi_x64
                                        : nullptr;
        if (field)
          putText(field, kTextLen, txt);
        else
          LogMsg(ZVMAPI_LOG_DEBUG, "GetPXEVerDesc() invalid EFI type 0x%04X\r\n", machine);
      }
    }
    // Bit 7 of the indicator byte marks the last image of the chain.
    if (pcir[21] & 0x80) {
      *lastSeen = true;
      break;
    }
    // The length counts units of 512 bytes; with 0 the position would not move and the same image
    // would be read again.
    if (units == 0) break;
    pos += units * 512;
  }
  return true;
}

bool asfText(Walk &w, const Entry &e) {
  U8 b[12];
  if (!w.read(e.start, b, sizeof b)) return false;
  U32 off = 0;
  // On the 6841 the third word is the text's load address, so subtracting the image's load address
  // gives its offset: 0x08003210 - 0x08003000 = 0x210. Other parts need a recognised header and
  // hold the offset in the low 16 bits.
  if (Is6841(w.p))
    off = be32(b + 8) - e.load;
  else if (b[0] >= 0x0C && b[0] <= 0x0F && be32(b + 4) == 0)
    off = be32(b + 8) & 0xFFFF;
  // An offset of 0 means there is no text, which is not an error.
  if (off == 0) return true;
  // All 16 bytes are stored raw, so mgmt_ver may lack a terminator. A later entry overwrites the
  // text, while the flags accumulate.
  if (!w.read(e.start + off, w.info->mgmt_ver, kTextLen)) return false;
  w.info->flags |= asfFlags(w.info->mgmt_ver);
  return true;
}

bool iscsiText(Walk &w, const Entry &e, U32 type) {
  U8 b[16];
  if (!w.read(e.start, b, sizeof b)) return false;
  if (type == CODE_IMAGE_TYPE_ISCSI_BOOT && w.info->version > 9) {
    const U32 kind = le16(b + 12);
    // The bits are combined over all boot entries, so one entry giving 1 and another giving 2
    // leave 3.
    w.info->iscsi_boot_flags |= kind == 0x86DD ? 2 : kind == 0xC0B0 ? 3 : 1;
  }
  const U32 v = le16(b + 4);
  U8 t[16];
  // The read starts at a multiple of four and the loop skips the odd bytes: v = 0x0106 reads from
  // 0x104 and starts at t[2], leaving at most 14 characters. With no bytes to skip, a 16-character
  // text fills the field and leaves no terminator.
  if (!w.read(e.start + (v & 0xFFFC), t, sizeof t)) return false;
  U8 *field = type == CODE_IMAGE_TYPE_ISCSI_BOOT ? w.info->iscsi : w.info->iscsi_cprg;
  memset(field, 0, kTextLen);
  for (U32 i = v & 3, k = 0; i < sizeof t && t[i]; ++i) field[k++] = t[i];
  return true;
}

bool mpeText(Walk &w, const Entry &e, U32 type) {
  U8 b[24];
  if (!w.read(e.start, b, sizeof b)) return false;
  // A wrong signature skips this entry but returns true, so the rest of the directory is still
  // walked.
  if (be32(b) != kMpeSignature) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetPXEVerDesc() invalid MPE_CODE\r\n");
    return true;
  }
  U32 words[4];
  // The text is bytes 8 to 23, passed through Swap_Buffer as four words before it is stored. It
  // takes the whole 16 bytes, with no terminator added.
  memcpy(words, b + 8, sizeof words);
  Swap_Buffer(words, 4);
  if (type == CODE_IMAGE_TYPE_MPE_CODE) {
    memcpy(w.info->mgmt_ver, words, kTextLen);
    // The kind is bits 15 to 8 of the second word, which is b[6]; kinds not listed set no flag.
    const U32 kind = (be32(b + 4) >> 8) & 0xFF;
    if (kind == 2 || kind == 7) w.info->flags |= 32;
    if (kind == 6) w.info->flags |= 16;
    if (kind == 13) w.info->flags |= 64;
  } else if (w.info->version > 10) {
    memcpy(w.info->mgmt_ver_na, words, kTextLen);
  }
  return true;
}

bool extendedTexts(Walk &w, const U8 *header) {
  const U8 *dir = header + kDirOffset;
  for (U32 i = 0; i < kDirEntries; ++i) {
    Entry d = entryAt(dir + i * kEntryLen);
    if (!d.used() || d.type() != CODE_IMAGE_TYPE_EXT_DIR) continue;
    U8 table[kExtTableLen];
    memset(table, 0, sizeof table);
    // The last four bytes of the directory image are left out of the table. The test keeps the
    // unsigned subtraction from wrapping for lengths below 4, and the next line caps the read at
    // the table's size. Zeroing the table beforehand gives a short directory zero entries instead
    // of leftover stack contents.
    U32 n = d.bytes() >= 4 ? d.bytes() - 4 : 0;
    if (n > kExtTableLen) n = kExtTableLen;
    if (n && !w.read(d.start, table, n)) return false;
    for (U32 k = 0; k < kExtEntries; ++k) {
      Entry e = entryAt(table + k * kEntryLen);
      if (!e.used()) continue;
      if (e.type() == CODE_IMAGE_TYPE_ISCSI_CFG_2 || e.type() == CODE_IMAGE_TYPE_ISCSI_CFG_3) {
        U8 b[16];
        if (!w.read(e.start, b, sizeof b)) return false;
        iscsiCfgText(e.type() == CODE_IMAGE_TYPE_ISCSI_CFG_2 ? w.info->iscsib_cfg3 : w.info->iscsib_cfg4, b);
      } else if (e.type() == CODE_IMAGE_TYPE_WCM) {
        U8 b[64];
        if (!w.read(e.start, b, sizeof b)) return false;
        char t[kTextLen + 8];
        snprintf(t, sizeof t, "v%d.%d.%d", b[16], b[17], b[18]);
        putText(w.info->wcm, sizeof w.info->wcm, t);
      }
    }
    // Only the first extended directory found is read.
    break;
  }
  return true;
}

// The header checks of GetAsfInfo: 58 with its log lines.
ZV_STATUS asfHeader(const U8 *h) {
  // The checks run in order and the first that fails supplies the log line; the checksum over the
  // first 16 bytes is stored directly after them.
  const char *bad = nullptr;
  if (memcmp(h, kMagic, 4) != 0)
    bad = "GetAsfInfo(): bad bootstrap magic value.";
  else if (!crcMatches(h, 16, h + 16))
    bad = "GetAsfInfo(): bad bootstrap checksum.";
  else if (!crcMatches(h + kManufOffset, kManufCrcAt, h + kManufOffset + kManufCrcAt))
    bad = "GetAsfInfo(): bad manufact checksum.";
  if (!bad) return ZVMAPI_OK;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s", bad);
  LogMsg(ZVMAPI_LOG_DEBUG, "GetAsfInfo(): return ZVMAPI_EEPROM_CORRUPTED");
  return ZVMAPI_EEPROM_CORRUPTED;
}

// A management image of a type in the main directory: its byte length (0 and index -1 when
// absent) after the header checks without the manufacturing region.
ZV_STATUS mgmtImage(ADAPTER_INFO *p, U32 type, void *header, U32 *pLen, S32 *pIndex, Entry *pEntry) {
  // If this fails, the length, index and entry are left unwritten, so callers that use them
  // afterwards must set them first.
  ZV_STATUS st = GetNvramAsfReady(p, header, 0);
  if (st != ZVMAPI_OK) return st;
  const U8 *h = static_cast<const U8 *>(header);
  S32 i = FindFirmDirIndex(p, type, h);
  *pIndex = i;
  *pLen = 0;
  // Absence is reported as success with length 0, and pEntry stays untouched; a caller has to test
  // the length.
  if (i < 0 || i >= (S32)kDirEntries) return ZVMAPI_OK;
  Entry e = entryAt(h + kDirOffset + (U32)i * kEntryLen);
  *pLen = e.bytes();
  if (pEntry) *pEntry = e;
  return ZVMAPI_OK;
}

// Picks the MPE or ASF configuration type by what the chip has, and turns a length of 0 into
// ZVMAPI_ST_NOT_AVAILABLE. The MPE flag and the index are delivered even when the call fails.
ZV_STATUS cfgImage(ADAPTER_INFO *p, U8 *header, Entry *e, U32 *pIsMpe, S32 *pIndex = nullptr) {
  const bool mpe = HasMPE(p) != 0;
  if (pIsMpe) *pIsMpe = mpe ? 1 : 0;
  U32 len = 0;
  S32 index = -1;
  ZV_STATUS st = mgmtImage(p, mpe ? CODE_IMAGE_TYPE_MPE_CFG : CODE_IMAGE_TYPE_ASF_CFG, header, &len, &index, e);
  if (pIndex) *pIndex = index;
  if (st != ZVMAPI_OK) return st;
  return len ? ZVMAPI_OK : ZVMAPI_ST_NOT_AVAILABLE;
}

bool oneOf(U32 v, std::initializer_list<U32> set) {
  for (U32 x : set)
    if (v == x) return true;
  return false;
}

}  // namespace

extern "C" {

ZV_STATUS GetFWVerDesc(ADAPTER_INFO *p, ZV_FW_INFO *info) {
  ZV_STATUS st;
  // The self-boot forms are tested first because they return before the header in eeprom_info is
  // used; what follows relies on that header.
  if (HW_SB_NvramIsSelfboot(p)) {
    U32 w[kHwSbWords];
    if ((st = HW_SB_LoadNvram(p, w, kHwSbWords)) != ZVMAPI_OK) return st;
    char t[kTextLen + 8];
    // The top five bits are the major number and the next five the minor: 0x10C00000 gives 2 and
    // 3, printed as "hwsb  2.03" with the major padded to two places.
    snprintf(t, sizeof t, "hwsb %2d.%02d", (int)(w[1] >> 27), (int)((w[1] >> 22) & 0x1F));
    putText(info->firmware_ver_desc, sizeof info->firmware_ver_desc, t);
    return ZVMAPI_OK;
  }
  if (SB_NvramIsSelfboot(p)) return selfBootText(p, info);
  const U8 *h = info->eeprom_info;
  const U32 start = Hr3TranslateNvramAddr(p, be32(h + 12));
  U8 w[12];
  if ((st = Hr3ReadEeprom(p, start, w, sizeof w)) != ZVMAPI_OK) return st;
  if (versionHeader(w)) {
    U8 text[kTextLen];
    // The header gives the text's load address. Subtracting the boot code's load address and
    // adding its place in NVRAM gives the read offset: 0x08000210 - 0x08000000 + 0x200 = 0x410.
    if ((st = Hr3ReadEeprom(p, be32(w + 8) - be32(h + 4) + start, text, sizeof text)) != ZVMAPI_OK) return st;
    memcpy(info->firmware_ver_desc, text, sizeof text);
    return ZVMAPI_OK;
  }
  char t[kTextLen + 8];
  // Without a version header, the version is two bytes of the manufacturing region already held in
  // eeprom_info.
  snprintf(t, sizeof t, "v%u.%u", h[kManufOffset + kRegBootcodeRev], h[kManufOffset + kRegBootcodeRev + 1]);
  putText(info->firmware_ver_desc, sizeof info->firmware_ver_desc, t);
  return ZVMAPI_OK;
}

ZV_STATUS GetPXEVerDesc(ADAPTER_INFO *p, ZV_FW_INFO *info) {
  memset(info->pxe_ver_desc, 0, sizeof info->pxe_ver_desc);
  Walk w{p, info};
  const U8 *h = info->eeprom_info;
  U8 b[12];
  if (!w.read(Hr3TranslateNvramAddr(p, be32(h + 12)), b, sizeof b)) return w.st;
  const U32 w0 = be32(b);
  // The masks leave out bits 15 to 8 in the first form and bits 11 to 8 in the second, so
  // 0x0C001203 is not accepted by differing there but by its remaining bits being 0x0C000003.
  const bool newHeader =
      ((w0 & ~0xFF00u) == 0x0C000003 || (w0 & ~0x0F00u) == 0x0E000003) && be32(b + 4) == 0;
  const bool walk = newHeader || Is6841(p) || bootcodeAtLeast26(h + kManufOffset);
  const U8 *dir = h + kDirOffset;
  // Older boot code gets a plain scan: entry types are ignored and any image starting with the
  // option ROM signature 55 AA counts. Each match overwrites the text, so the last one stays, here
  // without a leading "v".
  if (!walk) {
    for (U32 i = 0; i < kDirEntries; ++i) {
      Entry e = entryAt(dir + i * kEntryLen);
      if (!e.used()) continue;
      U8 sig[10];
      if (!w.read(e.start, sig, sizeof sig)) return w.st;
      if (sig[0] != 0x55 || sig[1] != 0xAA) continue;
      U8 v[3];
      if (!w.read(e.start + le16(sig + 8) + 28, v, sizeof v)) return w.st;
      char t[kTextLen + 8];
      snprintf(t, sizeof t, "%u.%u.%u", v[2], v[1], v[0]);
      putText(info->pxe_ver_desc, sizeof info->pxe_ver_desc, t);
    }
    return ZVMAPI_OK;
  }
  // This lives outside the loop so that it carries over from one boot agent entry to the next.
  bool lastSeen = false;
  for (U32 i = 0; i < kDirEntries; ++i) {
    Entry e = entryAt(dir + i * kEntryLen);
    if (!e.used() || e.type() > 24) continue;
    bool ok = true;
    switch (e.type()) {
      case CODE_IMAGE_TYPE_PXE: ok = bootAgent(w, e, &lastSeen); break;
      case CODE_IMAGE_TYPE_ASF_INIT:
      case CODE_IMAGE_TYPE_ASF_CPUA:
        if (info->version >= 6) ok = asfText(w, e);
        break;
      case CODE_IMAGE_TYPE_ISCSI_CFG:
      case CODE_IMAGE_TYPE_ISCSI_CFG_1:
        if (info->version > 10) {
          U8 c[16];
          ok = w.read(e.start, c, sizeof c);
          if (ok) iscsiCfgText(e.type() == CODE_IMAGE_TYPE_ISCSI_CFG ? info->iscsib_cfg : info->iscsib_cfg2, c);
        }
        break;
      case CODE_IMAGE_TYPE_ISCSI_CFG_PRG:
      case CODE_IMAGE_TYPE_ISCSI_BOOT:
        if (info->version > 3) ok = iscsiText(w, e, e.type());
        break;
      case CODE_IMAGE_TYPE_MPE_CODE:
      case CODE_IMAGE_TYPE_MPE_CODE_NA:
        if (info->version > 5) ok = mpeText(w, e, e.type());
        break;
      case CODE_IMAGE_TYPE_EXTENDED_VPD:
        if (info->version >= 8) info->has_extended_vpd = 1;
        break;
      default: break;
    }
    // The first failed read ends the walk; texts stored before it remain in the record.
    if (!ok) return w.st;
  }
  if (info->version > 10 && !extendedTexts(w, h)) return w.st;
  return ZVMAPI_OK;
}

ZV_STATUS GetAsfInfo(ADAPTER_INFO *p, void *header, U8 *image, U8 *text, U32 *pOffset, U32 *pLength) {
  U8 *h = static_cast<U8 *>(header);
  ZV_STATUS st = Hr3ReadEeprom(p, 0, h, 256);
  if (st != ZVMAPI_OK) return st;
  if ((st = asfHeader(h)) != ZVMAPI_OK) return st;
  // Apart from the 6841, boot code below the level tested here counts as having no ASF.
  if (!Is6841(p) && !bootcodeAtLeast26(h + kManufOffset)) return ZVMAPI_ASF_NOT_CONFIGURED;
  S32 cfg = FindFirmDirIndex(p, CODE_IMAGE_TYPE_ASF_CFG, h);
  if (cfg < 0 || cfg >= (S32)kDirEntries) return ZVMAPI_ASF_NOT_CONFIGURED;
  Entry c = entryAt(h + kDirOffset + (U32)cfg * kEntryLen);
  // The image is read into the caller's buffer only as far as that buffer goes; the length
  // reported is the image's, for the caller to refuse.
  const U32 take = c.bytes() < ZV_ASF_IMAGE_BUF ? c.bytes() : ZV_ASF_IMAGE_BUF;
  if ((st = Hr3ReadEeprom(p, c.start, image, take)) != ZVMAPI_OK) return st;
  *pOffset = c.start;
  *pLength = c.bytes();
  // Offset and length are already set here, so they are valid even if the missing CPUA image makes
  // the call return ZVMAPI_ASF_NOT_CONFIGURED.
  S32 cpua = FindFirmDirIndex(p, CODE_IMAGE_TYPE_ASF_CPUA, h);
  if (cpua < 0 || cpua >= (S32)kDirEntries) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAsfInfo() can not find ASF CPUA code image");
    return ZVMAPI_ASF_NOT_CONFIGURED;
  }
  Entry a = entryAt(h + kDirOffset + (U32)cpua * kEntryLen);
  U8 w[12];
  if ((st = Hr3ReadEeprom(p, a.start, w, sizeof w)) != ZVMAPI_OK) return st;
  U32 off;
  // Other parts need the first word to be exactly 0x0E000003, a narrower test than in asfText. Any
  // other header, or an offset of 0, returns success with text untouched, so the caller should
  // initialise it.
  if (Is6841(p))
    off = be32(w + 8) - a.load;
  else if (be32(w) == 0x0E000003 && be32(w + 4) == 0)
    off = be32(w + 8) & 0xFFFF;
  else
    return ZVMAPI_OK;
  if (off == 0) return ZVMAPI_OK;
  return Hr3ReadEeprom(p, a.start + off, text, kTextLen);
}

ZV_STATUS GetMgmtDataLen(ADAPTER_INFO *p, U32 *pLength, void *header, S32 *pIndex) {
  return mgmtImage(p, CODE_IMAGE_TYPE_MPE_DATA, header, pLength, pIndex, nullptr);
}

ZV_STATUS GetMgmtWebDataLen(ADAPTER_INFO *p, U32 *pLength, void *header, S32 *pIndex) {
  return mgmtImage(p, CODE_IMAGE_TYPE_MPE_WEB_DATA, header, pLength, pIndex, nullptr);
}

ZV_STATUS GetMgmtCfgLen(ADAPTER_INFO *p, U32 *pLength, void *header, S32 *pIndex, U32 *pIsMpe) {
  Entry e{};
  *pLength = 0;
  // After a failure the length stays 0.
  ZV_STATUS st = cfgImage(p, static_cast<U8 *>(header), &e, pIsMpe, pIndex);
  if (st != ZVMAPI_OK) return st;
  *pLength = e.bytes();
  return ZVMAPI_OK;
}

ZV_STATUS GetMgmtCfg(ADAPTER_INFO *p, U32 *pBuf, U32 uBufLen) {
  U8 header[kHeaderLen];
  memset(header, 0, sizeof header);
  Entry e{};
  ZV_STATUS st = cfgImage(p, header, &e, nullptr);
  if (st != ZVMAPI_OK) return st;
  // The limit is in bytes although pBuf points to words; a short buffer is refused before anything
  // is written to it.
  if (e.bytes() > uBufLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetMgmtCfg() uBufLen %lu, require %lu\r\n", (unsigned long)uBufLen,
           (unsigned long)e.bytes());
    return ZVMAPI_BUFSHORT;
  }
  return Hr3ReadEeprom(p, e.start, pBuf, e.bytes());
}

ZV_STATUS SetMgmtCfg(ADAPTER_INFO *p, const void *pBuf, U32 uLen) {
  U8 header[kHeaderLen];
  memset(header, 0, sizeof header);
  Entry e{};
  U32 mpe = 0;
  ZV_STATUS st = cfgImage(p, header, &e, &mpe);
  if (st != ZVMAPI_OK) return st;
  if (uLen > e.bytes()) return ZVMAPI_BUFSHORT;
  // Without an MPE only the caller's uLen bytes are written and the rest of the stored image stays
  // as it was.
  if (!mpe) return Hr3WriteEeprom(p, e.start, pBuf, uLen);
  U8 *image = static_cast<U8 *>(malloc(e.bytes() ? e.bytes() : 1));
  if (!image) return ZVMAPI_ST_NO_MEMORY;
  // With an MPE the whole image is rewritten and the tail padded: 100 bytes for a 256-byte entry
  // are followed by 156 bytes of 0xFF.
  memset(image, 0xFF, e.bytes());
  memcpy(image, pBuf, uLen);
  st = Hr3WriteEeprom(p, e.start, image, e.bytes());
  free(image);
  return st;
}

ZV_STATUS GetMgmtEnableState(ADAPTER_INFO *p, void *header, U32 *pEnabled) {
  ZV_STATUS st = Identify6830Port(p);
  if (st != ZVMAPI_OK) return st;
  const U8 *h = static_cast<const U8 *>(header);
  U32 w;
  // Ports 0 and 1 take their word from the caller's header, which must be loaded already; ports 2
  // and 3 read the second manufacturing region from NVRAM. On any failure pEnabled is not written.
  switch (p->function_id) {
    case 0: w = be32(h + kHdrFeature); break;
    case 1: w = be32(h + kHdrFeatureB); break;
    case 2:
    case 3: {
      U8 region[kManufLen];
      if ((st = ReadManufactB(p, region)) != ZVMAPI_OK) return st;
      w = be32(region + (p->function_id == 2 ? kRegFeature : kRegFeatureB));
      break;
    }
    default: return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  *pEnabled = (w & kFeatAsf) ? 1 : 0;
  return ZVMAPI_OK;
}

int IsASFPossible(ADAPTER_INFO *p) {
  if (!hr3(p) || p->vendor_id != kChipVendor) return 0;
  if (!IsNicSupported(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsASFPossible() return ZVMAPI_NOT_SUPPORTED_DRV");
    return 0;
  }
  if (Is3925(p)) return 0;
  // d4 drops bit 2 of the device ID so that one comparison covers a pair: 0x1682 and 0x1686 both
  // give 0x1682.
  const U32 a = asic(p), d = p->device_id, d4 = d & ~4u;
  // The tests above overrule this list, and the lines below admit further chips only with
  // particular device IDs.
  if ((a >= 1 && a <= 6) || (a >= 8 && a <= 11) || a == ASIC_MONARO) return 1;
  if ((a == ASIC_6889 || a == ASIC_6892) && (oneOf(d, {0x1684, 0x165B, 0x1690}) || d4 == 0x16B0 || d4 == 0x1682))
    return 1;
  if (a == ASIC_PASKO && (d == 0x1690 || d4 == 0x16B0 || d4 == 0x1682)) return 1;
  if (a == ASIC_CEDRA && (d4 == 0x16B0 || d4 == 0x1682)) return 1;
  if (a == ASIC_CEDRA_C0 && d4 == 0x1682) return 1;
  return Is6863(p) || Is6887(p);
}

BOOL IsSolvane(ADAPTER_INFO *p) {
  return hr3(p) && (asic(p) == ASIC_MONARO || (asic(p) == ASIC_DUNMOR && (Is6863(p) || Is6887(p))));
}

U32 OBTAIN_MPE_MUTEX(ADAPTER_INFO *, U32) { return 0; }

}  // extern "C"

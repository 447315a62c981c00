// 867xx firmware inventory: the version texts of the NVM images (the boot-agent ROM chain with
// the UEFI driver's PE version), the running management firmware, the external PHY, the
// multi-boot, init-HW and PLDM versions, and the VPD table.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "zv_867xx.h"
#include "zv_native.h"
#include "zv_uefi.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

constexpr U32 kMaxRoms = 9;
constexpr U32 kMaxEfiImage = 16u << 20;  // no UEFI driver image is larger
constexpr U32 kTagData = 250;            // data bytes a VPD tag keeps (and its NUL)
constexpr U32 kVpdTags = 20;             // 19 keywords and "P#"

// Copies `s` into a field of `size` bytes, cut so that the field ends with a NUL.
void putText(void *field, size_t size, const std::string &s) {
  // With no room even for the NUL, nothing is written.
  if (size == 0) return;
  // One byte is held back for the NUL, so a 16-byte field takes at most 15 characters of text.
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  memcpy(field, s.data(), n);
  static_cast<char *>(field)[n] = '\0';
}

std::string fmt(const char *f, unsigned a, unsigned b, unsigned c, unsigned d = 0, bool four = false) {
  char t[64];
  // The format must hold exactly as many conversions as are passed: four when `four` is set,
  // otherwise three, and then d is ignored.
  if (four)
    snprintf(t, sizeof t, f, a, b, c, d);
  else
    snprintf(t, sizeof t, f, a, b, c);
  return t;
}

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of b.
U16 le16(const U8 *b) { return (U16)(b[0] | b[1] << 8); }
U32 le32(const U8 *b) { return (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24; }

bool readAt(ADAPTER_INFO *p, U32 start, U32 off, U32 len, void *out) {
  return image_read(p, FALSE, start, off, len, out) == 0;
}

// The UEFI version of one EFI ROM: glob.efi_version when learned, else the PE header's
// (written back). False: an empty text.
bool efiVersion(ADAPTER_INFO *p, const nvm_dir *dir, U32 rom, const U8 *head, U32 lengthUnits, U32 codeRev, U32 *v) {
  U32 cfgStart = 0, cfgLen = 0;
  U32 efi = 0;
  if (nvm_find_image(svc(p), NVM_TYPE_NVM_CFG1, &cfgStart, &cfgLen, dir) == 0) {
    // A word that cannot be read is not a version still to learn: nothing is written back.
    if (!readAt(p, cfgStart, offsetof(nvm_cfg1_glob, efi_version), 4, &efi)) return false;
    // Zero stands for a version not learned yet; any other value spares reading and expanding the
    // driver image.
    if (efi != 0) {
      *v = efi;
      return true;
    }
  }
  // 0xAA55 is the expansion ROM signature and 0x0EF1 the EFI one; without both, the header fields
  // used below have no meaning.
  if (le16(head) != 0xAA55 || le32(head + 4) != 0x0EF1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "invalid EFI image\r\n");
    return false;
  }
  // The ROM length counts 512-byte units, so 200 means 102400 bytes. The header word at 0x16 says
  // where the driver image starts inside the ROM.
  U32 size = lengthUnits * 512, off = le16(head + 0x16);
  std::vector<U8> image(size);
  if (size == 0 || !readAt(p, rom, off, size, image.data())) return false;
  std::vector<U8> expanded;
  // A non-zero compression type means the driver must be expanded before its PE header can be
  // read.
  if (le16(head + 0x0C) != 0) {
    U32 dst = 0, scratch = 0;
    // EfiGetInfo supplies the sizes of both buffers, and the output size is held to kMaxEfiImage
    // before anything of that size is allocated.
    if (EfiGetInfo(image.data(), size, &dst, &scratch) != 0 || dst > kMaxEfiImage) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to uncompress EFI!\n");
      return false;
    }
    expanded.resize(dst);
    std::vector<U8> work(scratch);
    if (EfiDecompress(image.data(), size, expanded.data(), dst, work.data(), scratch) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to uncompress EFI!\n");
      return false;
    }
  } else {
    expanded.swap(image);
  }
  // The PE header, every offset checked against the image.
  const U8 *b = expanded.data();
  size_t n = expanded.size();
  U32 pe = n >= 0x40 ? le32(b + 0x3C) : 0;
  // The first 0x40 bytes must exist because the PE offset is the word at 0x3C, and pe + 72 is the
  // end of the last field read below. The values tested are the MZ and PE signatures and the PE32
  // or PE32+ magic.
  if (n < 0x40 || le16(b) != 0x5A4D || (size_t)pe + 72 > n || le32(b + pe) != 0x00004550 ||
      (le16(b + pe + 24) != 0x10B && le16(b + pe + 24) != 0x20B)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "invalid EFI image\r\n");
    return false;
  }
  // The optional header starts at pe + 24, and its image version lies 44 bytes further on, at the
  // same place in PE32 and PE32+. Major 1 and minor 2 give 0x00010002.
  U32 ver = (U32)le16(b + pe + 68) * 65536 + le16(b + pe + 70);
  // Asking for a text can therefore write to NVM: the version found is stored so that later calls
  // take the short way above.
  ZV_STATUS st = UpdateEFIVersion(p, ver);
  // UpdateEFIVersion reports success as ZVMAPI_REBOOT_REQUIRED, so that status must not be treated
  // as a failure.
  if (st != 0 && st != ZVMAPI_REBOOT_REQUIRED) return false;
  *v = ver ? ver : codeRev;
  return true;
}

// The boot-agent chain: nine slots, texts joined by ";".
std::string bootAgentText(ADAPTER_INFO *p, U32 start, const nvm_dir *dir) {
  // The slot order is also the order of the labels and of the parts in the text, so kLabels must
  // be changed along with it.
  enum { kLegacy, kClp, kPci30, kFcode, kEfiX86, kEfiIpf, kEfiEbc, kEfiX64, kEfiArm64, kSlots };
  static const char *const kLabels[kSlots] = {"legacy WBA", "PCI30_CLP WBA", "PCI30 WBA", "FCODE",    "EFI x86",
                                              "EFI IPF",    "EFI EBC",       "EFI x64",   "EFI arm64"};
  U32 slot[kSlots] = {0};
  U32 rom = start;
  // The limit ends the walk even when no ROM in the chain is marked as the last.
  for (U32 n = 0; n < kMaxRoms; ++n) {
    U8 head[0x20], pcir[0x1C];
    if (!readAt(p, rom, 0, sizeof head, head)) return "";
    U32 ptr = head[0x18];
    if (!readAt(p, rom, ptr, sizeof pcir, pcir)) return "";
    // These are fields of the PCI data structure; its length, like the ROM's, counts 512-byte
    // units.
    U32 revision = pcir[0x0C], length = le16(pcir + 0x10), codeRev = le16(pcir + 0x12);
    U32 codeType = pcir[0x14], indicator = pcir[0x15];
    if (codeType == 0) {
      if (revision == 0)
        slot[kLegacy] = codeRev;
      else if (revision == 3)
        slot[le16(pcir + 0x1A) ? kClp : kPci30] = codeRev;
      else
        LogMsg(ZVMAPI_LOG_DEBUG, "invalid WBA type\r\n");
    } else if (codeType == 1) {
      slot[kFcode] = codeRev;
    } else if (codeType == 3) {
      U32 v = 0;
      // One EFI ROM that cannot be read or parsed empties the whole text, including the slots
      // already filled.
      if (!efiVersion(p, dir, rom, head, length, codeRev, &v)) return "";
      // The machine type in the EFI ROM header picks the slot; a later ROM of the same type
      // replaces the earlier value.
      switch (le16(head + 0x0A)) {
        case 0x014C: slot[kEfiX86] = v; break;
        case 0x0200: slot[kEfiIpf] = v; break;
        case 0x0EBC: slot[kEfiEbc] = v; break;
        case 0x8664: slot[kEfiX64] = v; break;
        case 0xAA64: slot[kEfiArm64] = v; break;
        default: LogMsg(ZVMAPI_LOG_DEBUG, "invalid EFI type\r\n"); break;
      }
    }
    // Bit 7 of the indicator marks the last image. A zero length must also stop the walk, since
    // the next step would land on the same ROM again.
    if ((indicator & 0x80) || length == 0) break;
    rom += length * 512;
  }
  std::string out;
  for (int s = 0; s < kSlots; ++s) {
    U32 v = slot[s];
    // An empty slot and a version of zero look the same, and neither is listed.
    if (!v) continue;
    char t[64];
    // Values above 16 bits have four parts: 0x00012003 prints as 1.2.0.3. Smaller ones have three:
    // 0x7A05 prints as 7.10.5.
    if (v > 0xFFFF)
      snprintf(t, sizeof t, "%s %d.%d.%d.%d;", kLabels[s], (int)((v >> 16) & 15), (int)((v >> 12) & 15),
               (int)((v >> 8) & 15), (int)(v & 255));
    else
      snprintf(t, sizeof t, "%s %d.%d.%d;", kLabels[s], (int)(v >> 12), (int)((v >> 8) & 15), (int)(v & 255));
    out += t;
  }
  // Each part ends with ";", so the last one is dropped.
  if (!out.empty()) out.pop_back();
  return out;
}

// The running management firmware: the word after "mfw" in the driver's firmware text.
bool mfwText(ADAPTER_INFO *p, std::string *out) {
  // The driver is told of 16 bytes only, so the 17th stays NUL and strstr always finds an end.
  char fw[17] = {0};
  if (zv_native_get_fw_version(svc(p), fw, 16) != 0) return false;
  const char *m = strstr(fw, "mfw");
  if (!m) return false;
  m += 3;
  if (*m == ' ') ++m;
  size_t n = 0;
  while (m[n] && m[n] != ' ' && n < 15) ++n;
  out->assign(m, n);
  return true;
}

// The top byte is ignored: 0x00010203 prints as 1.2.3.
std::string wbiText(U32 v) { return fmt("%d.%d.%d", (v >> 16) & 255, (v >> 8) & 255, v & 255); }

// The texts both records carry; `size` is the record's text size.
void commonTexts(ADAPTER_INFO *p, const nvm_dir *dir, U8 *wba, U8 *wcm, U8 *mfw, size_t size) {
  U32 start = 0, len = 0;
  char t[128];
  // A field whose image is not in the directory keeps what the caller had there, while an image
  // that is found but cannot be read sets it to an empty text.
  if (nvm_find_image(svc(p), NVM_TYPE_WBA, &start, &len, dir) == 0) {
    read_fw_version(p, NVM_TYPE_WBA, start, dir, t, sizeof t);
    putText(wba, size, t);
  }
  if (nvm_find_image(svc(p), NVM_TYPE_WCM, &start, &len, dir) == 0) {
    read_fw_version(p, NVM_TYPE_WCM, start, dir, t, sizeof t);
    putText(wcm, size, t);
  }
  std::string m;
  if (mfwText(p, &m)) putText(mfw, size, m);
}

bool nvmWord(ADAPTER_INFO *p, const nvm_dir *dir, U32 type, U32 off, U32 *v) {
  U32 start = 0, len = 0;
  return nvm_find_image(svc(p), type, &start, &len, dir) == 0 && readAt(p, start, off, 4, v);
}

// Loads the directory after the NVM magic check: 0, 58 or 2.
ZV_STATUS loadDir(ADAPTER_INFO *p, nvm_dir **dir) {
  *dir = nullptr;
  if (ValidateNvmMagicValue(p) != 0) return ZVMAPI_EEPROM_CORRUPTED;
  // On success the caller owns the directory and must free() it; on failure it is released here
  // and *dir is null, so there is nothing to clean up.
  if (alloc_and_get_nvm_dir(svc(p), dir) != 0) {
    free(*dir);
    *dir = nullptr;
    return 2;
  }
  return 0;
}

// The external PHY version of a port identified just before (its port count is current).
ZV_STATUS extPhyVersion(ADAPTER_INFO *p, char *text, U32 size) {
  ZV_STATUS st = 0;
  U32 ptr = 0, wrapper = 0;
  if (reg_read(p, B4_REG_PUBLIC_BASE, &ptr) != 0 || ptr == 0) return 1;
  if ((st = reg_read(p, B4_REG_NVM_CFG, &wrapper)) != 0) return st;
  // Functions are spread over the ports in turn: function 5 on a four-port board belongs to port
  // 1. A port count of zero falls back to port 0 instead of dividing by it.
  U32 port = p->uMaxPhyPorts ? p->function_no % p->uMaxPhyPorts : 0;
  U32 extPhy = 0;
  // The register read before gives the address of an nvm_cfg structure, and the offsets added here
  // lead to the ext_phy word of this port.
  if ((st = reg_read(p, wrapper + offsetof(nvm_cfg, cfg1) + offsetof(nvm_cfg1, port) + sizeof(nvm_cfg1_port) * port +
                            offsetof(nvm_cfg1_port, ext_phy),
                     &extPhy)) != 0)
    return st;
  // Returns 0 without touching the text, so the caller must have given it a value beforehand.
  if ((extPhy & 0xFF) == 0) return 0;
  U32 v = 0;
  if ((st = read_mcp_public(p, port, offsetof(public_port, ext_phy_fw_version), &v)) != 0) return st;
  char t[32];
  // The newline is part of the text: 0x00010203 becomes "1.2.3" followed by a line feed.
  snprintf(t, sizeof t, "%d.%d.%d\n", (int)(v >> 16), (int)((v >> 8) & 255), (int)(v & 255));
  putText(text, size, t);
  return 0;
}

}  // namespace

extern "C" {

ZV_STATUS image_read(ADAPTER_INFO *p, BOOL fromMemory, U32 start, U32 offset, U32 len, void *out) {
  // Reads come from NVM; no caller passes a memory image.
  if (fromMemory || !out) return ZVMAPI_INVALID_PARAMETER;
  // Added in 64 bits, because a 32-bit sum could wrap round and read from the start of the NVM.
  if ((U64)start + offset > 0xFFFFFFFFull) return ZVMAPI_INVALID_PARAMETER;
  return secure_nvm_read(svc(p), start + offset, len, out, 1);
}

void read_fw_version(ADAPTER_INFO *p, U32 type, U32 start, const nvm_dir *dir, char *text, U32 size) {
  if (!text || size == 0) return;
  // Emptied first, so that an unknown type or a failed read below leaves an empty text rather than
  // old contents.
  text[0] = '\0';
  switch (type) {
    case NVM_TYPE_TIM1: case NVM_TYPE_TIM2: case NVM_TYPE_MIM1: case NVM_TYPE_MIM2: case NVM_TYPE_MODULES_PN:
    case NVM_TYPE_HW_SET: case NVM_TYPE_LIM: case NVM_TYPE_WCM: {
      // For these two types the text starts 16 bytes into the image, for the others at its
      // beginning.
      U32 at = (type == NVM_TYPE_LIM || type == NVM_TYPE_WCM) ? 16 : 0;
      char raw[17] = {0};
      for (U32 w = 0; w < 4; ++w) {
        U8 b[4];
        if (!readAt(p, start, at + 4 * w, 4, b)) return;
        LogMsg(ZVMAPI_LOG_INFO, "offset 0x%X p_val32 0x%X\n", at + 4 * w, le32(b));
        // The characters are stored in reverse within each word: the bytes D, C, B, A come out as
        // "ABCD".
        for (int k = 0; k < 4; ++k) raw[4 * w + k] = (char)b[3 - k];
      }
      raw[15] = '\0';
      putText(text, size, raw);
      return;
    }
    case NVM_TYPE_INIT_HW: {
      U32 x = 0;
      U8 v[4];
      // The first word of the image is an offset x, and the four version bytes lie at x + 4. The
      // sum is checked in 64 bits before it is used as a 32-bit offset.
      if (!readAt(p, start, 0, 4, &x) || (U64)x + 4 > 0xFFFFFFFFull || !readAt(p, start, x + 4, 4, v)) return;
      putText(text, size, fmt("%d.%d.%d.%d", v[0], v[1], v[2], v[3], true));
      return;
    }
    case NVM_TYPE_WBA:
      putText(text, size, bootAgentText(p, start, dir));
      return;
    default:
      return;
  }
}

ZV_STATUS UpdateEFIVersion(ADAPTER_INFO *p, U32 version) {
  // Identification has to come before the test of IsIncompatible and before any write.
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) return st;
  if (p->IsIncompatible) return 8;
  static const struct {
    U32 type;
    const char *option;
  } copies[] = {{NVM_TYPE_NVM_CFG1, "-cfg"}, {NVM_TYPE_DEFAULT_CFG, "-def_cfg"}};
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  for (const auto &c : copies) {
    // The whole structure is read, changed in one field and stored again, so the other settings
    // survive. If the second copy fails, the first has already been updated.
    if ((st = read_stored_nvm_cfg1(p, c.type, cfg.get(), nullptr)) != 0) return st;
    cfg->glob.efi_version = version;
    if ((st = nvm_store_cfg(svc(p), c.option, cfg.get(), sizeof *cfg)) != 0) return st;
  }
  return ZVMAPI_REBOOT_REQUIRED;
}

ZV_STATUS get_vpd_info_from_image(ADAPTER_INFO *p, const nvm_dir *dir, ZV_867XX_VPD_TABLE_T *vpd) {
  U32 start = 0, len = 0;
  if (!vpd || nvm_find_image(svc(p), NVM_TYPE_VPD, &start, &len, dir) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "VPD image does not exist!!\r\n");
    return ZVMAPI_ST_NOT_AVAILABLE;
  }
  // A directory length beyond the NVM size is cut before it sets the size of the buffer; a size of
  // 0 means no limit is known.
  if (p->nvram_size && len > p->nvram_size) len = p->nvram_size;
  std::vector<U8> img(len);
  if (len == 0 || secure_nvm_read(svc(p), start, len, img.data(), 1) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Dump VPD image from NVM into buffer failed!");
    return ZVMAPI_ST_NOT_AVAILABLE;
  }
  // Every read stays inside the image.
  auto at = [&](U32 off, U32 n) { return (U64)off + n <= img.size(); };
  // The ID tag sits at byte 4 with its two length bytes behind it, hence the check for three
  // bytes.
  if (!at(4, 3) || img[4] != 0x82) {
    LogMsg(ZVMAPI_LOG_DEBUG,
           "get_vpd_info_from_image(): Failed to get VPD info from image: Expected ID TAG 0x%x is missing! (read 0x%x)\n",
           0x82, at(4, 1) ? img[4] : 0);
    return ZVMAPI_ST_NOT_AVAILABLE;
  }
  U32 nameLen = le16(&img[5]);
  // The extra 3 bytes are the VPD-R tag and its length, which are read below without a further
  // check. A 20-byte name needs bytes 7 to 29, with the tag at 27.
  if (!at(7, nameLen + 3)) return ZVMAPI_ST_NOT_AVAILABLE;
  // This is the full length, even when the stored name is cut to 80 characters.
  vpd->product_name_len = (U16)nameLen;
  U32 keep = nameLen < 80 ? nameLen : 80;
  memcpy(vpd->product_name, &img[7], keep);
  vpd->product_name[keep] = '\0';
  U32 pos = 7 + nameLen;
  if (img[pos] != 0x90) {
    LogMsg(ZVMAPI_LOG_DEBUG,
           "get_vpd_info_from_image(): Failed to get VPD info from image: Expected VPD-R TAG 0x%x is missing! (read 0x%x)\n",
           0x90, img[pos]);
    return ZVMAPI_ST_NOT_AVAILABLE;
  }
  // Counts the bytes of the keyword entries still to be read, their headers included.
  int budget = le16(&img[pos + 1]);
  pos += 3;
  U32 tags = 0;
  auto record = [&](const char name[2], const U8 *data, U32 n, bool raw) {
    // There is no bounds check here: the loop stops one short of kVpdTags, which leaves the last
    // slot for "P#".
    ZV_867XX_VPD_TAG_INFO_T &t = vpd->vpd_tags[tags++];
    memset(&t, 0, sizeof t);
    t.tag_name[0] = (U8)name[0];
    t.tag_name[1] = (U8)name[1];
    U32 k = n < kTagData ? n : kTagData;
    memcpy(t.tag_data, data, k);
    if (!raw) t.tag_data[k] = '\0';
    // Fits in a U8 because k never exceeds kTagData, which is 250.
    t.tag_len = (U8)k;
  };
  while (budget > 0 && at(pos, 3) && tags < kVpdTags - 1) {
    char name[2] = {(char)img[pos], (char)img[pos + 1]};
    U32 n = img[pos + 2];
    // RV ends the read-only keywords and is not recorded itself.
    if (name[0] == 'R' && name[1] == 'V') break;
    if (!at(pos + 3, n)) break;
    record(name, &img[pos + 3], n, name[0] == 'Y' && name[1] == 'B');
    // An entry is two name bytes, one length byte and the data, so a keyword with 10 data bytes
    // uses up 13.
    budget -= 3 + (int)n;
    pos += 3 + n;
  }
  record("P#", &img[7], nameLen, false);
  vpd->no_tags = tags;
  return 0;
}

ZV_STATUS b4_get_ext_phy_fw_version(ADAPTER_INFO *p, char *text, U32 size) {
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) return st;
  return extPhyVersion(p, text, size);
}

ZV_STATUS Get867XXFwInfo(ADAPTER_INFO *p, ZV_FW_INFO_867XX *info) {
  if (!info) return ZVMAPI_INVALID_PARAMETER;
  nvm_dir *dir = nullptr;
  ZV_STATUS st = loadDir(p, &dir);
  if (st != 0) return st;
  U32 wbi = 0;
  // When the word cannot be read, the field is left as it was and the call still succeeds.
  if (nvmWord(p, dir, NVM_TYPE_NVM_CFG1, offsetof(nvm_cfg1_glob, wbi_version), &wbi))
    putText(info->wbi_ver, sizeof info->wbi_ver, wbiText(wbi));
  commonTexts(p, dir, info->wba_ver, info->wcm_ver, info->mfw_ver, sizeof info->mfw_ver);
  if (get_vpd_info_from_image(p, dir, &info->vpd) != 0) LogMsg(ZVMAPI_LOG_DEBUG, "Get867XXFwInfo() VPD not read\n");
  free(dir);
  return 0;
}

ZV_STATUS Get867XXFwInfoEx(ADAPTER_INFO *p, ZV_FW_INFO_867XX_EX *info) {
  if (!info) return ZVMAPI_INVALID_PARAMETER;
  // Done before the directory is loaded, so this early return has nothing to free.
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) return st;
  nvm_dir *dir = nullptr;
  if ((st = loadDir(p, &dir)) != 0) return st;
  // The caller sets the record version beforehand, and it decides which of the later fields are
  // filled.
  const U32 v = info->version;
  commonTexts(p, dir, info->wba_ver, info->wcm_ver, info->mfw_ver, sizeof info->mfw_ver);
  if (v >= 2 && v <= 5) {
    char t[128] = "";
    // The port was identified above for this record: no second identification.
    if (extPhyVersion(p, t, sizeof t) == 0) putText(info->ext_phy_fw_ver, sizeof info->ext_phy_fw_ver, t);
    if (v >= 3) info->active_bundle = kept_public_global(p, offsetof(public_global, running_bundle_id));
  }
  if ((p->flags & ZV_867XX_KITEP) && v >= 5) {
    ZV_NVM_CFG_OPTION list[3];
    memset(list, 0, sizeof list);
    // The order matters: the results are taken by position below, as WBI version, kit version and
    // timestamp.
    list[0].option_id = 107;
    list[1].option_id = 89;
    list[2].option_id = 90;
    if (zv_kitep_get_nvm_cfg_list(p, 3, list) == 0) {
      U32 w[3];
      for (int k = 0; k < 3; ++k) memcpy(&w[k], list[k].value, 4);
      putText(info->wbi_ver, sizeof info->wbi_ver, wbiText(w[0]));
      info->mfg_kit_version = w[1];
      info->mfg_timestamp = w[2];
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get867XXFwInfoEx() zv_kitep_get_nvm_cfg_list() failed\n");
    }
  } else {
    U32 wbi = 0;
    if (nvmWord(p, dir, NVM_TYPE_NVM_CFG1, offsetof(nvm_cfg1_glob, wbi_version), &wbi))
      putText(info->wbi_ver, sizeof info->wbi_ver, wbiText(wbi));
    if (v >= 5) {
      nvmWord(p, dir, NVM_TYPE_NVM_CFG1, offsetof(nvm_cfg1_glob, manufacture_ver), &info->mfg_kit_version);
      nvmWord(p, dir, NVM_TYPE_NVM_CFG1, offsetof(nvm_cfg1_glob, manufacture_time), &info->mfg_timestamp);
      U32 pldm = 0;
      // The PLDM version is the word 8 bytes into its image, one part per byte: 0x01020304 prints
      // as 1.2.3.4.
      if (nvmWord(p, dir, NVM_TYPE_PLDM, 8, &pldm))
        putText(info->pldm_version, sizeof info->pldm_version,
                fmt("%d.%d.%d.%d", pldm >> 24, (pldm >> 16) & 255, (pldm >> 8) & 255, pldm & 255, true));
      else
        LogMsg(ZVMAPI_LOG_DEBUG, "PLDM:: Image not found\n");
    }
  }
  if (v > 3) {
    U32 start = 0, len = 0;
    if (nvm_find_image(svc(p), NVM_TYPE_INIT_HW, &start, &len, dir) == 0) {
      char t[128];
      read_fw_version(p, NVM_TYPE_INIT_HW, start, dir, t, sizeof t);
      putText(info->init_hw, sizeof info->init_hw, t);
    }
  }
  // A missing VPD is only logged, and the rest of the record stays valid. This must run before the
  // directory is freed.
  if (get_vpd_info_from_image(p, dir, &info->vpd) != 0) LogMsg(ZVMAPI_LOG_DEBUG, "Get867XXFwInfoEx() VPD not read\n");
  // This is the only release after loadDir succeeds, so a return added above would have to free
  // the directory itself.
  free(dir);
  return 0;
}

}  // extern "C"

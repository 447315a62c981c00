// 867xx secure NVM upgrade: put-files of single images and management-firmware bundles, the
// newer-only version rules, the boot agent's PCI ids, and the image load and store helpers.
#include "common_nvm_upgrade_b4.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLx2.h"
#include "OrbnHostFile.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_putback_b4.h"
#include "common_nvm_tcl.h"
#include "zvos.h"

namespace {

// nvm_load_image answers a directory length above these 16 MiB (16777216 bytes) as it does an
// absent image, so a damaged length cannot ask for a huge buffer. The limit also keeps round4 in
// range there, because 0xFFFFFFFF would round to 0.
const u32 kMaxLoadedImage = 16u << 20;

u16 le16(const u8 *b) { return (u16)(b[0] | b[1] << 8); }
// 5 becomes 8 and 8 stays 8. The sum is 32 bits wide, so n has to be at most 0xFFFFFFFC; a larger
// one wraps to 0.
u32 round4(u32 n) { return (n + 3) & ~3u; }

// A refusal's code, recorded through the request's error handler (the last one given wins).
int refuse(u32 code) {
  // The -1 lets a caller record the code and set its result in one statement, as in rc =
  // refuse(78). Without a handler the code is dropped and the -1 still stands.
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  if (nvm.m_error_handler) nvm.m_error_handler(code);
  return -1;
}

// Writes `length` bytes at NVM address 0 (the put-file channel), the last word zero-padded.
int sendBytes(const u8 *bytes, u32 length) {
  // The vector gives word alignment that `bytes` need not have, and its extra word keeps the
  // buffer non-empty for a length of 0. For 5 bytes it holds 3 words, of which 8 bytes go out, the
  // last three of them zero.
  std::vector<u32> words(round4(length) / 4 + 1, 0);
  memcpy(words.data(), bytes, length);
  return common_nvm_write_nvram(0, words.data(), round4(length), false);
}

// check_versions asks this before versionFormat and switches validation off for these types. Types
// such as 28 or 36 depend on it: versionFormat gives them neither a format nor `skip`, so with
// validation left on they would be refused.
bool noValidation(u32 type) {
  switch (type) {
    case 8: case 9: case 10: case 26: case 27: case 28: case 36: case 49: case 50: case 51: return true;
    default: return false;
  }
}

// The format a type's version text is compared in, or null when the type is never compared
// (`skip` set) or always refused.
const char *versionFormat(u32 type, bool *skip) {
  *skip = false;
  // Three outcomes leave this switch: a format (compare), null with `skip` (accept) and null
  // without it (refuse). A new type that is listed neither here nor in noValidation gets the
  // third, so validation would refuse it whenever the NVM already has a copy. Type 5 does not come
  // here, as check_versions compares it slot by slot.
  switch (type) {
    case 1: case 2: return "TIM %d.%d.%d.%d";
    case 3: case 4: return "MIM %d.%d.%d.%d";
    case 17: return "LIM %d.%d.%d.%d";
    case 29: return "ISCSI_CFG %d.%d";
    case 31: return "FCOE_CFG %d.%d";
    case 37: return "RCVR %d.%d.%d.%d";
    case 8: case 9: case 13: case 14: case 15: case 18: case 21: case 22: case 23: case 24: case 32: case 33:
    case 38:
      *skip = true;
      return nullptr;
    default: return nullptr;
  }
}

u64 versionValue(const char *text, const char *format) {
  int p[4] = {0, 0, 0, 0};
  sscanf(text, format, &p[0], &p[1], &p[2], &p[3]);
  return (u64)(u32)p[0] << 24 | (u64)(u32)(p[1] & 255) << 16 | (u64)(u32)(p[2] & 255) << 8 | (u32)(p[3] & 255);
}

// The code is n - 10 for the smallest power of two 2^n that holds the image. For 300000 bytes 2^18
// (262144) is too small and 2^19 (524288) fits, giving 9; anything up to 2048 bytes gives 1.
u32 romSizeCode(u32 bytes) {
  for (u32 n = 11; n <= 24; ++n)
    if ((1ull << n) >= bytes) return n - 10;
  return 14;  // the field holds no larger code
}

// Three 4-bit parts from bit 16 down, then a whole byte: 0x71234 prints as 7.1.2.52. Bits above
// the lowest 20 are not shown.
void part4(u32 v, int out[4]) {
  out[0] = (int)((v >> 16) & 15);
  out[1] = (int)((v >> 12) & 15);
  out[2] = (int)((v >> 8) & 15);
  out[3] = (int)(v & 255);
}

}  // namespace

namespace {

// First row of g_image_table_b4 whose option (or name) is `key`.
int findRow(const char *key, bool byName, u32 *index, const char *missing) {
  // A null key or index ends here without a log line, so `missing`, which must hold exactly one
  // %s, is never given a null text. *index is written only on a match, and the first matching row
  // wins.
  if (!key || !index) return -1;
  for (u32 i = 0; i < common_nvm_image_table_size_b4(); ++i)
    if (strcmp(byName ? g_image_table_b4[i].name : g_image_table_b4[i].option, key) == 0) {
      *index = i;
      FWUPG_LOG(PLRY_DBG_INFO, "Found image (%s) at index (%d)\n", key, (int)i);
      return 0;
    }
  FWUPG_LOG(PLRY_DBG_ERROR, missing, key);
  return -1;
}

}  // namespace

int find_image_in_table(const char *option, u32 *index) {
  return findRow(option, false, index, "Couldn't find image/bundle named (%s) in known image table\n");
}

int find_image_in_table_by_name(const char *name, u32 *index) {
  return findRow(name, true, index, "Couldn't find image (%s)\n");
}

image_header *create_image_header(u8 *image, u32 length, u32 row, upgrade_type_e upgrade_type,
                                  image_header *record) {
  if (!image || length == 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "create_image_header(), invalid parameters!!");
    return nullptr;
  }
  // A bundle starts with its own header, so the buffer is handed back unexamined;
  // secure_nvm_upgrade checks its magic.
  if (upgrade_type == NVM_UPGRADE_MFW) return reinterpret_cast<image_header *>(image);
  u32 magic = 0;
  // An image shorter than a header cannot carry one, so the magic stays 0 and a header is made for
  // it.
  if (length >= sizeof(image_header)) memcpy(&magic, image, 4);
  if (magic == B4_NVM_MAGIC) {
    FWUPG_LOG(PLRY_DBG_INFO, "Image already includes a header!!");
    image_header h;
    memcpy(&h, image, sizeof h);
    // These headers keep the type from bit 21 upwards: 0x01400000 becomes 10. The new version is
    // written back into the caller's buffer together with the shifted type, so a second pass over
    // the same buffer does not shift it again.
    if (h.version <= 2) {
      h.type >>= 21;
      h.version = 3;
      memcpy(image, &h, sizeof h);
    }
    return reinterpret_cast<image_header *>(image);
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Image does not include a header, create a header for it!!");
  if (!record || row >= common_nvm_image_table_size_b4()) return nullptr;
  memset(record, 0, sizeof *record);
  record->magic = B4_NVM_MAGIC;
  record->version = 3;
  record->type = g_image_table_b4[row].image_type;
  record->image_info = COMMON_NVM_IS_B4_J7() ? 0x200000u : 0x400000u;
  // This can promise up to 3 bytes more than the buffer has (1001 becomes 1004).
  // secure_nvm_upgrade accepts exactly that excess and fills it with zeros.
  record->byte_cnt = round4(length);
  return record;
}

int validate_wba_image_version(u32 nvm_address, const u8 *data, u32 length) {
  u32 file[WBA_CODE_SLOTS], nvm[WBA_CODE_SLOTS];
  char names[WBA_CODE_SLOTS][16];
  int rc = get_romimg_vers(image_src_buffer(data, length), file, names);
  if (rc == 0) rc = get_romimg_vers(image_src_nvm(nvm_address), nvm, names);
  if (rc != 0) {
    printfWrapper("WBA upgrade error.\n");
    // The read failure stays distinct because secure_nvm_upgrade records a different code for it
    // than for a refused version; other failures become a plain refusal.
    return rc == B4_READ_FAILED ? rc : -1;
  }
  memcpy(g_wba_versions.file_versions, file, sizeof file);
  memcpy(g_wba_versions.nvm_versions, nvm, sizeof nvm);
  memcpy(g_wba_versions.names, names, sizeof names);
  // One older slot refuses the whole image, even when other slots are newer. A file version of 0
  // against a nonzero NVM version means the code in that slot would disappear, so it is reported
  // as a removal.
  for (u32 s = 0; s < WBA_CODE_SLOTS; ++s) {
    if (file[s] >= nvm[s]) continue;
    if (file[s] == 0) {
      printfWrapper("This \"nvm upgrade\" operation involves removal of %s.\n", names[s]);
    } else {
      int f[4], n[4];
      part4(file[s], f);
      part4(nvm[s], n);
      printfWrapper("Given version (%d.%d.%d.%d) is older than NVRAM version(%d.%d.%d.%d). Upgrade aborted for image "
                    "%s.\n",
                    f[0], f[1], f[2], f[3], n[0], n[1], n[2], n[3], names[s]);
    }
    printfWrapper("Please use \"-F\" option to force downgrade.\n");
    return -1;
  }
  // No slot is older at this point, so any difference means at least one is newer and the image
  // may go ahead. Equal sets are refused below, naming just the first slot that has a version.
  if (memcmp(file, nvm, sizeof file) != 0) return 0;
  for (u32 s = 0; s < WBA_CODE_SLOTS; ++s) {
    const u32 v = file[s];
    if (!v) continue;
    // Two packings are told apart by size. Values above 0xFFFF have four parts; smaller ones have
    // three, so 0x1234 prints as 1.2.52.
    if (v > 0xFFFF) {
      int f[4];
      part4(v, f);
      printfWrapper("Given version (%d.%d.%d.%d) is same as NVRAM version(%d.%d.%d.%d). Upgrade aborted for image "
                    "%s.\n",
                    f[0], f[1], f[2], f[3], f[0], f[1], f[2], f[3], names[s]);
    } else {
      const int a = (int)(v >> 12), b = (int)((v >> 8) & 15), c = (int)(v & 255);
      printfWrapper("Given version (%d.%d.%d) is same as NVRAM version(%d.%d.%d). Upgrade aborted for image %s.\n", a,
                    b, c, a, b, c, names[s]);
    }
    break;
  }
  printfWrapper("Please use \"-F\" option to force upgrade.\n");
  return -1;
}

int check_versions(const image_header *header, const u8 *data, const nvm_dir *dir, bool validate) {
  if (!header) return -1;
  const u32 type = header->type, bytes = header->byte_cnt;
  char name[32] = "";
  find_image_name_by_type(type, name);
  if (noValidation(type)) validate = false;
  // From here `other` names the copy to look up and read in the NVM, while `type` stays the type
  // of the file's image. The two must not be mixed, since each read_fw_version call has to match
  // its own source.
  const u32 other = get_alt_image_type(255, type);
  u32 start = 0, len = 0;
  // An NVM copy that cannot be read is neither absent nor older.
  const int found = nvm_find_image(other, &start, &len, dir);
  if (found != 0 && found != -1) return B4_READ_FAILED;
  const bool inNvm = found == 0;
  char nvmText[256] = "", fileText[256] = "";
  if (inNvm && read_fw_version(image_src_nvm(start), other, nvmText, sizeof nvmText) != 0) return B4_READ_FAILED;
  // The status is not consulted: a file text that stays empty has the value 0 in versionValue and
  // so cannot pass as newer.
  read_fw_version(image_src_buffer(data, bytes), type, fileText, sizeof fileText);
  // Recorded before the decision, because post_upgrade_image_specific later writes this code into
  // the configuration images. A 300000-byte image leaves 9 here.
  if (type == 5) g_wba_versions.rom_size_code = romSizeCode(bytes);
  if (type == 3 || type == 4) {
    int *m = g_mfw_version;
    // Cleared first, so a text that does not match leaves zeros and not the parts of an earlier
    // image.
    m[0] = m[1] = m[2] = m[3] = 0;
    sscanf(fileText, "MIM %d.%d.%d.%d", &m[0], &m[1], &m[2], &m[3]);
  }
  // With no copy to compare against, the image is accepted even when validation is on.
  if (!inNvm) {
    printfWrapper("First time programming %s image version %s.\n", name, fileText);
    return 0;
  }
  if (validate) {
    bool ok = false;
    if (type == 5) {
      if (const int rc = validate_wba_image_version(start, data, bytes)) return rc;
      ok = true;
    } else {
      bool skip = false;
      const char *format = versionFormat(type, &skip);
      // The comparison is strict, so an equal version is refused too. A type with neither `skip`
      // nor a format leaves `ok` false.
      ok = skip || (format && versionValue(fileText, format) > versionValue(nvmText, format));
    }
    if (!ok) {
      if (type == 17) printfWrapper("Avoiding LIM upgrade\n");
      printfWrapper("Upgrading %s image aborted! Given version %s is not newer than NVM version %s!\n", name,
                    fileText, nvmText);
      return -1;
    }
  }
  switch (other) {
    case 10: break;
    case 7: case 8: case 9: case 26: case 27: case 28: case 36: printfWrapper("Upgrading %s image.\n", name); break;
    default: printfWrapper("Upgrading %s image from version %s to version %s.\n", name, nvmText, fileText); break;
  }
  return 0;
}

int update_wba_hdr(Tcl_Interp *interp, u8 *rom, u32 length) {
  nvm_dir *dir = nullptr;
  // The directory is loaded just to learn whether it can be read and is freed at once; the ids
  // come from get_4part_pci_ids.
  const int rc = alloc_and_get_nvm_dir(&dir, nullptr, nullptr);
  os_if_free(dir);
  if (rc == B4_READ_FAILED) return rc;
  if (rc != 0 || !rom) return -1;
  u32 vid = 0, did = 0;
  get_4part_pci_ids(interp, &vid, &did, nullptr, nullptr);
  u32 at = 0;
  // Walks the chain of images in the ROM. Each starts with 0xAA55 and has at offset 24 a pointer
  // to its PCI data structure, whose length field counts 512-byte units: 120 units move `at` on by
  // 61440. Both bounds tests add in 64 bits so that they cannot wrap. A chain that ends without a
  // last-image mark runs into the header test and is refused.
  for (;;) {
    if ((u64)at + 26 > length || le16(rom + at) != 0xAA55) {
      printfWrapper("Invalid Expansion ROM (incorrect header signature).\n");
      return -1;
    }
    const u32 ptr = le16(rom + at + 24);
    if (ptr == 0) {
      printfWrapper("Error: ROM hdr exists, but no ROM image\n");
      return -1;
    }
    u8 *pcir = rom + at + ptr;
    if ((u64)at + ptr + 22 > length) {
      printfWrapper("Invalid Expansion ROM (incorrect header signature).\n");
      return -1;
    }
    if (le16(pcir + 4) != vid || le16(pcir + 6) != did) {
      printfWrapper("Updating PCI ROM header with Vendor ID = 0x%04x Device ID = 0x%04x\n", vid, did);
      pcir[4] = (u8)vid;
      pcir[5] = (u8)(vid >> 8);
      pcir[6] = (u8)did;
      pcir[7] = (u8)(did >> 8);
      // Code type 0 images must have bytes that sum to 0 modulo 256, which new ids would upset.
      // Byte 7 takes up the difference: it is zeroed, the rest is summed and it gets the
      // complement, so a sum of 0xF3 stores 0x0D. The span is cut to what the buffer holds. An
      // image whose ids already match keeps its checksum untouched.
      if (pcir[20] == 0) {
        rom[at + 7] = 0;
        const u64 span = std::min<u64>((u64)rom[at + 2] * 512, (u64)length - at);
        u8 sum = 0;
        for (u64 i = 0; i < span; ++i) sum = (u8)(sum + rom[at + i]);
        rom[at + 7] = (u8)(0x100 - sum);
      }
    }
    const u32 units = le16(pcir + 16);
    // Bit 7 marks the last image. It is tested before the length, so a last image that gives no
    // length still ends the walk with success.
    if (pcir[21] & 0x80) return 0;
    // An image that claims no length would be visited again and again.
    if (units == 0) {
      printfWrapper("Invalid Expansion ROM (incorrect header signature).\n");
      return -1;
    }
    at += units * 512;
  }
}

int post_upgrade_image_specific(Tcl_Interp *interp) {
  const struct {
    u32 type;
    const char *name;
  } images[] = {{10, "NVM_CFG1"}, {26, "DEFAULT_CFG"}};
  int rc = 0;
  // An image that is not there (-1) is passed over. The first failed read or store ends the loop,
  // so DEFAULT_CFG is not touched once NVM_CFG1 has failed.
  for (const auto &im : images) {
    u8 *buf = nullptr;
    u32 addr = 0, len = 0;
    const int loaded = nvm_load_image(interp, im.type, &buf, &addr, &len);
    if (loaded == 0) {
      nvm_cfg1 *cfg = reinterpret_cast<nvm_cfg1 *>(buf);
      // Only the low four bits of `bar` belong to the size code; the others must survive.
      cfg->glob.bar = (cfg->glob.bar & ~0xFu) | (g_wba_versions.rom_size_code & 0xFu);
      cfg->glob.efi_version = g_wba_versions.efi_version;
      FWUPG_LOG(PLRY_DBG_INFO, "Setting WBA size(%d) and UEFI version(0x%X) in %s\n",
                (int)g_wba_versions.rom_size_code, g_wba_versions.efi_version, im.name);
      // This leads back into secure_nvm_upgrade, with type 10 or 26. It goes no deeper, because
      // that function runs these steps only after type 5.
      if (nvm_store_cfg_b4(interp, im.type, buf, sizeof(nvm_cfg1), 0) != 0) rc = FWUPG_ERR_NVRAM_UPDATE;
    } else if (loaded != -1) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read %s for the WBA size and UEFI version\n", im.name);
      rc = FWUPG_ERR_NVRAM_READ;
    }
    os_if_free(buf);
    if (rc != 0) break;
  }
  return rc;
}

int access_wbi_version_b4(Tcl_Interp *interp, u32 *version, u32 *date, bool modify, u32 type) {
  if (!version || !date || (type != 10 && type != 26)) return -1;
  u8 *buf = nullptr;
  int rc = nvm_load_image(interp, type, &buf, nullptr, nullptr);
  if (rc != 0) return rc;
  nvm_cfg1 *cfg = reinterpret_cast<nvm_cfg1 *>(buf);
  FWUPG_LOG(PLRY_DBG_INFO, "wbi_version (0x%X), modify (%d)\n", cfg->glob.wbi_version, (int)modify);
  if (modify) {
    // The top byte is not part of the version and is kept: 0x05010203 with a new version of
    // 0x020304 becomes 0x05020304.
    cfg->glob.wbi_version = (cfg->glob.wbi_version & 0xFF000000u) | (*version & 0xFFFFFFu);
    cfg->glob.wbi_date = *date;
    if (nvm_store_cfg_b4(interp, type, buf, sizeof(nvm_cfg1), 0) != 0) rc = FWUPG_ERR_NVRAM_UPDATE;
  } else {
    *version = cfg->glob.wbi_version & 0xFFFFFFu;
    *date = cfg->glob.wbi_date;
  }
  os_if_free(buf);
  return rc;
}

// Works in a fixed order: read the directory, check the versions, let B4Update::note keep the
// images in force, send, then run the type 5 follow-up. Refusals before the first sendBytes leave
// the NVM unwritten. After the directory is loaded each path runs to the end, where it is freed.
int secure_nvm_upgrade(Tcl_Interp *interp, void *header, u8 *data, u32 length, upgrade_type_e upgrade_type,
                       bool validate_version) {
  nvm_dir *dir = nullptr;
  u32 copy = 0, next = 0;
  if (const int loaded = alloc_and_get_nvm_dir(&dir, &copy, &next)) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Error allocating and getting nvm dir");
    os_if_free(dir);
    return refuse(loaded == B4_READ_FAILED ? FWUPG_ERR_NVRAM_READ : FWUPG_ERR_NVRAM_UPDATE);
  }
  FWUPG_LOG(PLRY_DBG_INFO, "p_dir(%p), dir_id(%u), next_mfw(%u)", (void *)dir, copy, next);
  int rc = 0;
  u32 sendLength = length, lastType = 0;
  std::vector<u8> image;  // a single image as sent
  if (!header || !data) {
    rc = refuse(78);
  } else if (upgrade_type == NVM_UPGRADE_IMAGE) {
    image_header *h = static_cast<image_header *>(header);
    lastType = h->type;
    // The image as sent: byte_cnt bytes, the last word zero-padded; a header that promises
    // more than the image holds is refused.
    if (h->byte_cnt > round4(length)) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Image byte count (%u) exceeds the image (%u)", h->byte_cnt, length);
      rc = refuse(78);
    } else {
      image.assign(round4(h->byte_cnt) + 4, 0);
      memcpy(image.data(), data, h->byte_cnt < length ? h->byte_cnt : length);
      // From here `data` points into `image`, so the PCI ids are patched in this copy and not in
      // the caller's buffer. `image` is declared at function level because the send at the end
      // still needs it.
      data = image.data();
      sendLength = round4(h->byte_cnt);
    }
    if (rc == 0 && h->type == 5) {
      const int checked = check_versions(h, data, dir, validate_version);
      if (checked != 0) {
        FWUPG_LOG(PLRY_DBG_ERROR, "Image header check failed for WBA image!!");
        printfWrapper("Image header check failed !!\n");
        rc = refuse(checked == B4_READ_FAILED ? (u32)FWUPG_ERR_NVRAM_READ : 35u);
      } else if (const int patched = update_wba_hdr(interp, data, h->byte_cnt)) {
        FWUPG_LOG(PLRY_DBG_ERROR, "Updating WBA header failed!!");
        printfWrapper("Updating WBA header failed!\n");
        rc = refuse(patched == B4_READ_FAILED ? (u32)FWUPG_ERR_NVRAM_READ : 78u);
      } else {
        FWUPG_LOG(PLRY_DBG_INFO, "Successfully upgraded WBA image!!");
      }
    }
    if (rc == 0) {
      // A type 5 image comes through here a second time, now with its ids patched; for other types
      // this is the one check.
      const int checked = check_versions(h, data, dir, validate_version);
      if (checked != 0) {
        FWUPG_LOG(PLRY_DBG_ERROR, "Image is not newer, so don't upgrade!!");
        rc = refuse(checked == B4_READ_FAILED ? (u32)FWUPG_ERR_NVRAM_READ : 35u);
      }
    }
    // The image in force is read before it is replaced, so that a request that fails later
    // can send it back.
    if (rc == 0 && B4Update::note(&h->type, 1, false) != 0) rc = refuse(FWUPG_ERR_NVRAM_READ);
    if (rc == 0) {
      FWUPG_LOG(PLRY_DBG_INFO, "start sending image in parts, first send the image header");
      if (sendBytes(reinterpret_cast<const u8 *>(h), sizeof *h) != 0) {
        FWUPG_LOG(PLRY_DBG_ERROR, "Failed to send the image header");
        rc = refuse(FWUPG_ERR_NVRAM_UPDATE);
      } else {
        FWUPG_LOG(PLRY_DBG_INFO, "Successfully sent image header!!");
      }
    }
  } else {
    const long running = toe_get_long_or(interp, "RUNNING_MFW_VER", -1);
    const long bank = toe_get_long_or(interp, "ACTIVE_BUNDLE", -1);
    FWUPG_LOG(PLRY_DBG_INFO, "running_mfw_ver(0x%X), running_bundle_id(%u)", (u32)running, (u32)bank);
    bundle_header b;
    memset(&b, 0, sizeof b);
    // A file shorter than the header leaves zeros in `b`, so it fails the magic test and nothing
    // past its end is read.
    memcpy(&b, data, length < sizeof b ? length : sizeof b);
    if (b.magic != B4_BUNDLE_MAGIC) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Image header check failed p_image_header->magic = %x, BUNDLE_MAGIC = %x!!\n",
                b.magic, B4_BUNDLE_MAGIC);
      printfWrapper("Image header check failed p_image_header->magic = %x, BUNDLE_MAGIC = %x!!\n", b.magic,
                    B4_BUNDLE_MAGIC);
      rc = refuse(78);
    } else if (running < 0 || bank < 0) {
      // A bank the firmware did not name (its information not read) is never guessed: a guess
      // could be the running bank, whose images would be replaced while they run.
      FWUPG_LOG(PLRY_DBG_ERROR, "Running bank unknown, the MFW bundle is not sent");
      printfWrapper("Can't read the running management firmware bank, upgrade aborted.\n");
      rc = refuse(FWUPG_ERR_NVRAM_READ);
    } else if (length > sizeof b) {
      std::vector<u32> types;
      for (u64 off = sizeof b; rc == 0 && off < length;) {
        image_header h;
        if (off + sizeof h > length) {
          rc = refuse(78);
          break;
        }
        // Copied out because nothing here guarantees that the offset is aligned. Each next header
        // follows byte_cnt bytes directly, without rounding.
        memcpy(&h, data + off, sizeof h);
        if (off + sizeof h + h.byte_cnt > length) {
          FWUPG_LOG(PLRY_DBG_ERROR, "Bundle image at (%u) runs past the bundle", (u32)off);
          rc = refuse(78);
          break;
        }
        const u32 t = h.type;
        h.type = get_alt_image_type((u32)bank, t);
        // Changes the caller's buffer, since the bundle is later sent as one piece and the adapter
        // has to see the new type in it.
        memcpy(data + off + offsetof(image_header, type), &h.type, 4);
        // Type 17 is compared even when the caller turned validation off, but a result of not
        // newer does not stop the bundle. Types 1, 3 and 37 follow the caller, and the rest go
        // unchecked. The tests use `t`, the type before it was rewritten.
        const bool validate = t == 17 || ((t == 1 || t == 3 || t == 37) && validate_version);
        const int checked = check_versions(&h, data + off + sizeof h, dir, validate);
        if (checked == B4_READ_FAILED) {
          FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read the NVM copy of image type (%u)", t);
          rc = refuse(FWUPG_ERR_NVRAM_READ);
          break;
        }
        if (checked != 0 && t != 17) {
          FWUPG_LOG(PLRY_DBG_ERROR, "Image is not newer than in NVM, so do not upgrade MFW!!");
          rc = refuse(35);
          break;
        }
        lastType = h.type;
        types.push_back(h.type);
        off += sizeof h + h.byte_cnt;
      }
      if (rc == 0 && B4Update::note(types.data(), (u32)types.size(), true) != 0) rc = refuse(FWUPG_ERR_NVRAM_READ);
      if (rc == 0) FWUPG_LOG(PLRY_DBG_INFO, "Successfully upgraded MFW image!!");
    }
  }
  if (rc == 0) {
    if (sendBytes(data, sendLength) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Failed to send image data!!");
      rc = refuse(FWUPG_ERR_NVRAM_UPDATE);
    } else {
      FWUPG_LOG(PLRY_DBG_INFO, "Successfully sent image data!!");
      if (lastType == 5) {
        const int post = post_upgrade_image_specific(interp);
        // The image is already in the NVM here, so a failure means that the configuration step
        // failed, not the transfer.
        if (post != 0) rc = refuse((u32)post);
      }
    }
  }
  os_if_free(dir);
  return rc;
}

int nvm_load_image(Tcl_Interp *, u32 type, u8 **buffer, u32 *address, u32 *length) {
  // Cleared before any return, so a caller may free the buffer whatever the result.
  if (buffer) *buffer = nullptr;
  switch (type) {
    case 7: case 10: case 26: case 28: case 29: case 31: break;
    default: return -1;
  }
  if (!buffer) return -1;
  u32 start = 0, len = 0;
  const int found = nvm_find_image(type, &start, &len, nullptr);
  if (found != 0 && found != -1) return B4_READ_FAILED;
  if (found != 0 || len == 0 || len > kMaxLoadedImage) return -1;
  u32 room = round4(len);
  // A configuration stored shorter than nvm_cfg1 still gets a full structure, its missing tail
  // zero, so callers can use every field. The 4 more bytes leave room for a word behind it.
  if ((type == 10 || type == 26) && room < sizeof(nvm_cfg1) + 4) room = sizeof(nvm_cfg1) + 4;
  u8 *buf = static_cast<u8 *>(os_if_zalloc(room));
  if (!buf) return -1;
  if (common_nvm_read_nvram(start, reinterpret_cast<u32 *>(buf), round4(len), false) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read firmware from NVM");
    os_if_free(buf);
    return B4_READ_FAILED;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "offset (%u), length (%u)", start, len);
  *buffer = buf;
  if (address) *address = start;
  if (length) *length = len;
  return 0;
}

namespace {

// Header and put-file of one image of table row `row`.
int storeRow(Tcl_Interp *interp, u32 row, u8 *buffer, u32 length) {
  image_header record;
  image_header *h = create_image_header(buffer, length, row, NVM_UPGRADE_IMAGE, &record);
  if (!h) return -1;
  // create_image_header returns the buffer itself when the image carries a header, and `record`
  // when it made one. In the first case the data starts behind the header and is shorter by its
  // size. Validation is off, so these stores may put back an equal or older version.
  if (reinterpret_cast<u8 *>(h) == buffer)
    return secure_nvm_upgrade(interp, h, buffer + sizeof record, length - (u32)sizeof record, NVM_UPGRADE_IMAGE,
                              false);
  return secure_nvm_upgrade(interp, h, buffer, length, NVM_UPGRADE_IMAGE, false);
}

}  // namespace

int nvm_store_image(Tcl_Interp *interp, const char *option, u8 *buffer, u32 length) {
  u32 row = 0;
  if (find_image_in_table(option, &row) != 0) {
    FwUpgLx2LogMsg(stderr, "Unable to locate %s image in g_image_table_b4 \n", option ? option : "");
    return -1;
  }
  const int rc = storeRow(interp, row, buffer, length);
  FWUPG_LOG(PLRY_DBG_INFO, "Upgrading (%s) image is.. (%s)", option, rc == 0 ? "Success" : "Failure");
  return rc == 0 ? 0 : -1;
}

int nvm_store_cfg_b4(Tcl_Interp *interp, u32 type, u8 *buffer, u32 length, u32) {
  if (!buffer || (type != 10 && type != 26 && type != 28)) return 2;
  char name[32] = "";
  u32 row = 0;
  // The row is needed because create_image_header takes the type of a headerless buffer from the
  // table, so the type goes through its name to reach the row.
  if (find_image_name_by_type(type, name) != 0 || find_image_in_table_by_name(name, &row) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Unable to locate %s image in g_image_table_b4\n", name);
    FwUpgLx2LogMsg(stderr, "Unable to locate %s image in g_image_table_b4\n", name);
    return -1;
  }
  const int rc = storeRow(interp, row, buffer, length);
  FWUPG_LOG(PLRY_DBG_INFO, "Storing NVM CFG option is.. (%s)", rc == 0 ? "Success" : "Failure");
  return rc == 0 ? 0 : -1;
}

int image_file_open(Tcl_Interp *, const char *path, u8 **buffer, u32 *size) {
  if (buffer) *buffer = nullptr;
  if (!path) {
    FWUPG_LOG(PLRY_DBG_ERROR, "File name not provided, Param error");
    return FWUPG_ERR_USAGE;
  }
  u32 n = 0;
  if (!size || !buffer || get_file_size(path, &n) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Couldn't find file named %s\n", path);
    printfWrapper("Couldn't find file named %s\n", path);
    return FWUPG_ERR_NO_FILE;
  }
  u8 *buf = static_cast<u8 *>(os_if_zalloc(round4(n) + 4));
  u32 count = 0;
  // An empty file asks for 1 byte, which the 4 spare bytes have room for.
  const u32 st = buf ? read_bin_file(path, buf, n ? n : 1, &count) : FWUPG_ERR_NO_MEMORY;
  if (st != 0) {
    printfWrapper("Failed to read input '%s' file from WBI\n", path);
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to read input '%s' file from WBI, status(%u)\n", path, st);
    os_if_free(buf);
    *size = 0;
    return 126;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Successfully read (%s) into memory buffer of size (%u)\n", path, n);
  *buffer = buf;
  *size = n;
  return 0;
}

int reverse_endianity_file(Tcl_Interp *interp, const char *path) {
  u8 *buf = nullptr;
  u32 size = 0;
  const int st = image_file_open(interp, path, &buf, &size);
  if (st != 0) return st;
  // 11 22 33 44 becomes 44 33 22 11, so running it twice restores the file. In a 10-byte file the
  // last 2 bytes stay as they are.
  for (u32 i = 0; i + 4 <= size; i += 4) {
    std::swap(buf[i], buf[i + 3]);
    std::swap(buf[i + 1], buf[i + 2]);
  }
  struct stat info;
  // Taken before the file is replaced, so that the new one keeps its permissions; 0600 serves when
  // they cannot be read.
  const mode_t mode = zvos_stat(path, &info) == 0 ? (info.st_mode & 07777) : 0600;
  const int rc = OrbnReplaceFile(path, buf, size, mode) == ORBN_REPLACE_OK ? 0 : (int)FWUPG_ERR_NVRAM_UPDATE;
  os_if_free(buf);
  return rc;
}

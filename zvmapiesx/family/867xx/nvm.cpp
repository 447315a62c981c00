// 867xx NVM: reads through the driver channel, the management firmware's put-file protocol,
// the two directory copies with their NVM-form CRC, image lookup and the image-table store;
// the external-PHY download's completion poll.
#include <stdlib.h>
#include <string.h>

#include "zv_867xx.h"
#include "zv_native.h"
#include "zv_native_wire.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

extern "C" {

// Finds images in flash through a checked directory and sends new ones to the management firmware.
// A lookup goes from nvm_find_image through alloc_and_get_nvm_dir to get_active_dir, which has
// validate_dir check the CRC of the preferred copy and falls back to the other. B4_DIR_UNREAD is
// kept apart from 1 all along that path, so a failed read is not taken for a missing directory.
// Writes must begin with an upgrade request before data follows; nvm_store_cfg uses this table to
// turn an option name into the image type it announces.
const image_map g_image_table[B4_IMAGE_TABLE_ROWS] = {
    {"TIM1", "-tim1", NVM_TYPE_TIM1},
    {"TIM2", "-tim2", NVM_TYPE_TIM2},
    {"MIM1", "-mim1", NVM_TYPE_MIM1},
    {"MIM2", "-mim2", NVM_TYPE_MIM2},
    {"WBA", "-wba", NVM_TYPE_WBA},
    {"OPT_MODULES", "-optm", NVM_TYPE_MODULES_PN},
    {"VPD", "-vpd", NVM_TYPE_VPD},
    {"MFW_TRACE1", "-mfwt1", NVM_TYPE_MFW_TRACE1},
    {"MFW_TRACE2", "-mfwt2", NVM_TYPE_MFW_TRACE2},
    {"NVM_CFG1", "-cfg", NVM_TYPE_NVM_CFG1},
    {"L2B", "-l2b", NVM_TYPE_L2B},
    {"DIR1", "-dir1", NVM_TYPE_DIR1},
    {"MARLIN_FW1", "-marlin1", NVM_TYPE_MARLIN_FW1},
    {"TARPON_FW1", "-tarpon1", NVM_TYPE_TARPON_FW1},
    {"PCIE_FW1", "-pcie1", NVM_TYPE_PCIE_FW1},
    {"HW_SET", "-hw_set", NVM_TYPE_HW_SET},
    {"LIM", "-lim", NVM_TYPE_LIM},
    {"AVS_FW1", "-avs1", NVM_TYPE_AVS_FW1},
    {"DIR2", "-dir2", NVM_TYPE_DIR2},
    {"WCM", "-wcm", NVM_TYPE_WCM},
    {"MARLIN_FW2", "-marlin2", NVM_TYPE_MARLIN_FW2},
    {"TARPON_FW2", "-tarpon2", NVM_TYPE_TARPON_FW2},
    {"PCIE_FW2", "-pcie2", NVM_TYPE_PCIE_FW2},
    {"AVS_FW2", "-avs2", NVM_TYPE_AVS_FW2},
    {"INIT_HW", "-init_hw", NVM_TYPE_INIT_HW},
    {"DEFAULT_CFG", "-def_cfg", NVM_TYPE_DEFAULT_CFG},
    {"CRASH_DUMP", "-mdump", NVM_TYPE_MDUMP},
    {"META", "-meta", NVM_TYPE_NVM_META},
    {"ISCSI_CFG", "-iscsi_cfg", NVM_TYPE_ISCSI_CFG},
    {"FCOE_CFG", "-fcoe_cfg", NVM_TYPE_FCOE_CFG},
    {"ETH_PHY_FW1", "-ethphy1", NVM_TYPE_ETH_PHY_FW1},
    {"ETH_PHY_FW2", "-ethphy2", NVM_TYPE_ETH_PHY_FW2},
    {"BDN", "-bdn", NVM_TYPE_BDN},
    {"PK", "-pk", NVM_TYPE_PUB_KEY},
    {"RECOVERY", "-recovery", NVM_TYPE_RECOVERY},
    {"PLDM", "-pldm", NVM_TYPE_PLDM},
    {"UPK1", "-upk1", NVM_TYPE_UPK1},
    {"UPK2", "-upk2", NVM_TYPE_UPK2},
    {"ROMTEST", "-romtest", NVM_TYPE_ROM_TEST},
    {"MASTER_KC", "-kc", NVM_TYPE_MASTER_KC},
    {"HW_DUMP", "-hw_dump", NVM_TYPE_HW_DUMP},
    {"HW_DUMP_OUT", "-hw_dump_out", NVM_TYPE_HW_DUMP_OUT},
    {"BACKUP_KC", "", NVM_TYPE_BACKUP_KC},
    {"PHY_71Z44Z0", "-phy_71z44z0", NVM_TYPE_71Z44Z0_PHY_FW},
    {"PHY_SLAVE_71Z44Z0", "-slave_phy_71z44z0", NVM_TYPE_71Z44Z0_PHY_SLAVE_FW},
    {"IDLE_CHK", "-idle_chk", NVM_TYPE_IDLE_CHK},
    {"NVMETCP_CFG", "-nvmetcp", NVM_TYPE_NVMETCP_CFG},
};

}  // extern "C"

namespace {

const U32 kDirAddr[2] = {B4_DIR1_ADDR, B4_DIR2_ADDR};
// With a zvos_usleep(50) after each unfinished poll, this caps the sleeping at 50 seconds, counted
// in microseconds.
constexpr U32 kPhyPolls = 1000000;

// The reflected CRC-32 table of polynomial 0xEDB88320 (entries of eight bytes, low half used).
struct Cr3Table {
  U64 t[256];
  Cr3Table() {
    // Each entry is its index after eight single-bit steps. Index 128 shifts down to 1 in seven
    // steps, and the eighth turns it into 0xEDB88320.
    for (U32 i = 0; i < 256; ++i) {
      U32 c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
// Filled by its constructor at load time, so compute_crc_from_buf must not be called from a static
// initialiser in another source file, where the table could still be all zeros.
const Cr3Table cr3tab_867xx;

U32 bswap32(U32 v) { return __builtin_bswap32(v); }

}  // namespace

extern "C" {

// The last argument is ignored, which makes this the same read as nvm_read.
ZV_STATUS secure_nvm_read(const char *device, U32 offset, U32 len, void *buf, U32) {
  return zv_native_read_nvram(device, offset, len, buf);
}

ZV_STATUS nvm_read(const char *device, U32 offset, U32 len, void *buf) {
  return zv_native_read_nvram(device, offset, len, buf);
}

// A failed read and a wrong magic give the same status, so a caller can't tell them apart.
ZV_STATUS ValidateNvmMagicValue(ADAPTER_INFO *p) {
  U32 magic = 0;
  if (secure_nvm_read(reinterpret_cast<const char *>(p->service_name), 0, 4, &magic, 1) != 0 ||
      magic != B4_NVM_MAGIC)
    return ZVMAPI_EEPROM_CORRUPTED;
  return 0;
}

ZV_STATUS secure_nvm_upgrade_begin(const char *device, U32 command) {
  static const char *const kKinds[] = {"", "Writing MFW \r\n", "Writing Image \r\n", "Writing WBI \r\n"};
  // The range check keeps the command inside kKinds. Other commands are still sent on, only
  // without a log line.
  if (command >= 1 && command <= 3) LogMsg(ZVMAPI_LOG_INFO, "%s", kKinds[command]);
  return zv_native_secure_nvm_upgrade_begin(device, ZV_NVM_PUT_FILE_BEGIN, command);
}

ZV_STATUS secure_nvm_upgrade_begin_ex(const char *device, ZV_NVM_UPG_START_EX start) {
  if (start.version != 1) return 29;
  U32 size = 0;
  if (start.command == ZV_NVM_UPG_WBI) {
    // A size that would wrap when rounded up announces nothing sensible.
    if (start.wbi_size > 0xFFFFFFFCu) return ZVMAPI_INVALID_PARAMETER;
    // Rounds up to whole words, so 5 becomes 8. Commands other than ZV_NVM_UPG_WBI announce a size
    // of 0.
    size = (start.wbi_size + 3) & ~3u;
    LogMsg(ZVMAPI_LOG_INFO, "Writing WBI \r\n");
  }
  return zv_native_secure_nvm_upgrade_begin_ex(device, ZV_NVM_PUT_FILE_BEGIN, start.command, size);
}

// Any code but ZV_NVM_PUT_FILE_DATA is passed on as 0, leaving the outcome to the native call.
ZV_STATUS secure_nvm_write_data(const char *device, U32 code, U32 offset, const U8 *data, U32 length) {
  return zv_native_secure_nvm_write_data(device, code == ZV_NVM_PUT_FILE_DATA ? code : 0, offset, data, length);
}

ZV_STATUS secure_nvm_write_data_internal(const char *device, U32 offset, const U8 *data, U32 length) {
  return secure_nvm_write_data(device, ZV_NVM_PUT_FILE_DATA, offset, data, length);
}

ZV_STATUS secure_nvm_write_data_phy(const char *device, U32 code, U32 offset, const U8 *data, U32 length) {
  return zv_native_secure_nvm_write_phy_data(device, code == ZV_NVM_EXT_PHY_DATA ? code : 0, offset, data, length);
}

// Success takes both an accepted send and a finished upgrade. The status of the send is only
// logged; the caller gets 0 or 1.
ZV_STATUS secure_nvm_write_data_internal_phy(U32 offset, const U8 *image, U32 length, ADAPTER_INFO adapter) {
  ZV_STATUS st = secure_nvm_write_data_phy(reinterpret_cast<const char *>(adapter.service_name),
                                           ZV_NVM_EXT_PHY_DATA, offset, image, length);
  LogMsg(ZVMAPI_LOG_INFO, "secure_nvm_write_data_internal_phy() PHY data status %u\n", st);
  U32 status = 1;
  // A refused send leaves the status of the last upgrade in place: it says nothing of this one.
  if (st == 0 && b4_ext_phy_upgrade_status(&adapter, &status) == 0 && status == 0) {
    LogMsg(ZVMAPI_LOG_INFO, "PHY FW Upgrade SUCCESS");
    return 0;
  }
  LogMsg(ZVMAPI_LOG_DIAG_ERROR, "PHY FW Upgrade FAILURE");
  return 1;
}

ZV_STATUS b4_ext_phy_upgrade_status(ADAPTER_INFO *p, U32 *pStatus) {
  U32 ptr = 0, desc = 0;
  // Set to failure first, so each early return below leaves 1 behind without setting it again.
  if (pStatus) *pStatus = 1;
  if (reg_read(p, B4_REG_PUBLIC_BASE, &ptr) != 0 || ptr == 0) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "pub_sec_addr is ZERO");
    return 1;
  }
  U32 base = ptr | B4_PUBLIC_OR;
  // The section descriptors are words that follow a leading word, hence the extra 4.
  if (reg_read(p, base + 4 + 4 * B4_SEC_GLOBAL, &desc) != 0) return 1;
  // The low 16 bits of the descriptor are an offset in words. For 0x00200123 the product is
  // 0x0080048C, and the mask leaves 0x48C, dropping the upper half.
  U32 addr = B4_SCRATCHPAD + ((desc * 4) & 0x3FFFC) + offsetof(public_global, ext_phy_upgrade_fw);
  U32 v = 1;
  for (U32 i = 0; i < kPhyPolls; ++i) {
    if (reg_read(p, addr, &v) != 0) return 1;
    // 1 in the low half means keep waiting, and any other value ends the loop. Only 3 passes the
    // check below, so running out of polls, with v still 1, counts as failure.
    if ((v & 0xFFFF) != 1) break;
    zvos_usleep(50);
  }
  if ((v & 0xFFFF) != 3) return 1;
  if (pStatus) *pStatus = 0;
  return 0;
}

void compute_crc_from_buf(const void *buf, U32 len, U32 *pCrc) {
  if (!pCrc) return;
  if (len == 0) {
    *pCrc = 0;
    return;
  }
  const U8 *b = static_cast<const U8 *>(buf);
  // The register starts as all ones and takes each word from its high byte down. On a
  // little-endian host the bytes 01 02 03 04 are therefore fed as 04 03 02 01. The final byte swap
  // and inversion belong to this stored form, so a plain CRC-32 routine would not match the
  // directories.
  U32 reg = 0xFFFFFFFFu;
  for (U32 off = 0; off < len; off += 4) {
    U32 w = 0;
    // With len 6 the second pass copies two bytes, and the other two stay 0 from the
    // initialisation of w.
    memcpy(&w, b + off, len - off < 4 ? len - off : 4);  // a short tail reads as zeros
    for (int shift = 24; shift >= 0; shift -= 8)
      reg = (U32)cr3tab_867xx.t[(reg ^ (w >> shift)) & 0xFF] ^ (reg >> 8);
  }
  *pCrc = ~bswap32(reg);
}

// Returns 0 for a matching CRC, 1 for an unusable copy and B4_DIR_UNREAD when the flash read
// fails.
U32 validate_dir(const char *device, U32 copy, U32 num_images) {
  // Keeps copy inside kDirAddr and the read inside the stack buffer, which is sized for
  // B4_MAX_IMAGES entries.
  if (copy > 1 || num_images > B4_MAX_IMAGES) return 1;
  // A 12-byte header, 20 bytes for each image, then the CRC. Three images give 72 bytes, so 76 are
  // read and the CRC sits at offset 72.
  U32 len = 12 + 20 * num_images;
  U8 buf[12 + 20 * B4_MAX_IMAGES + 4];
  if (secure_nvm_read(device, kDirAddr[copy], len + 4, buf, 1) != 0) return B4_DIR_UNREAD;
  U32 calc = 0, org = 0;
  compute_crc_from_buf(buf, len, &calc);
  memcpy(&org, buf + len, 4);
  if (calc != org) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Calc DIR crc 0x%X not equal to org dir CRC 0x%x\n", calc, org);
    return 1;
  }
  return 0;
}

U32 get_active_dir(const char *device, U32 *pCopy, U32 *pParity) {
  struct {
    S32 seq;
    U32 num;
    U32 copy;
    bool cand;
  } c[2];
  for (U32 k = 0; k < 2; ++k) {
    U32 head[2] = {0xFFFFFFFFu, 0};
    c[k].copy = k;
    // A copy that could not be read is no unusable one: the other must not stand in for it.
    if (secure_nvm_read(device, kDirAddr[k], 8, head, 1) != 0) return B4_DIR_UNREAD;
    // The two highest sequence values mark a copy as unusable. The image count is limited as well,
    // since validate_dir would refuse a larger one.
    c[k].cand = head[0] != 0xFFFFFFFEu && head[0] != 0xFFFFFFFFu && head[1] <= B4_MAX_IMAGES;
    c[k].seq = (S32)head[0];
    c[k].num = head[1];
  }
  // Higher signed seq first; DIR1 first on a tie.
  int order[2] = {0, 1};
  // With sequence 7 in the first copy and 8 in the second, the second is tried first; if its CRC
  // is wrong, the first is used. As the comparison is signed, 0x80000000 ranks below 1.
  if (c[1].cand && (!c[0].cand || c[1].seq > c[0].seq)) order[0] = 1, order[1] = 0;
  for (int k : order) {
    if (!c[k].cand) continue;
    const U32 v = validate_dir(device, c[k].copy, c[k].num);
    // A read failure here ends the search rather than falling back to the copy with the lower
    // sequence.
    if (v == B4_DIR_UNREAD) return v;
    if (v != 0) continue;
    if (pCopy) *pCopy = c[k].copy;
    if (pParity) *pParity = (U32)c[k].seq & 1;
    return 0;
  }
  // Both copies were readable but neither is usable; alloc_and_get_nvm_dir answers this by making
  // a new directory.
  return 1;
}

U32 alloc_and_get_nvm_dir(const char *device, nvm_dir **ppDir) {
  nvm_dir *d = static_cast<nvm_dir *>(calloc(1, B4_DIR_SIZE));
  // The buffer is handed over before any check, so the caller must free *ppDir after a failure
  // too.
  if (ppDir) *ppDir = d;
  if (!d || !ppDir) return 1;
  U32 copy = 0;
  const U32 active = get_active_dir(device, &copy, nullptr);
  if (active == B4_DIR_UNREAD) return active;
  if (active != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DIR was not found. Allocating new nvm dir\n");
    LogMsg(ZVMAPI_LOG_DEBUG, "Dir image was not found, creating new dir image.\n");
    // This directory exists only in memory; nothing is written to flash here. Its length of 36 is
    // the 12-byte header, one 20-byte entry and the 4-byte CRC.
    d->seq = 1;
    d->num_images = 1;
    d->code[0].image_type = NVM_TYPE_DIR1;
    d->code[0].nvm_start_addr = B4_DIR1_ADDR;
    d->code[0].len = 36;
    return 0;
  }
  U8 *raw = reinterpret_cast<U8 *>(d);
  if (secure_nvm_read(device, kDirAddr[copy], 32, raw, 1) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed reading dir header.\n");
    return B4_DIR_UNREAD;
  }
  U32 n = d->num_images;
  // 204 images are the most that fit: 12 + 4080 + 4 is exactly 4096. A directory with no images
  // passes get_active_dir but is refused here.
  if (n < 1 || 20 * n >= 4085) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Invalid number of images %d read for dir\n", (int)n);
    return 1;
  }
  if (secure_nvm_read(device, kDirAddr[copy] + 12, 20 * n + 4, raw + 12, 1) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed reading dir images\n");
    return B4_DIR_UNREAD;
  }
  U32 calc = 0, org = 0;
  // The contents were read again after validate_dir checked them, so the CRC is checked again on
  // the bytes that are handed out.
  compute_crc_from_buf(raw, 12 + 20 * n, &calc);
  memcpy(&org, raw + 12 + 20 * n, 4);
  if (calc != org) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Invalid DIR CRC (calc 0x%X, read 0x%X)\n", calc, org);
    return 1;
  }
  return 0;
}

U32 nvm_find_image_and_index(const char *device, U32 type, U32 *pStart, U32 *pLen, U32 *pIndex,
                             const nvm_dir *dir) {
  nvm_dir *own = nullptr;
  if (!dir) {
    U32 st = alloc_and_get_nvm_dir(device, &own);
    if (st != 0) {
      // alloc_and_get_nvm_dir leaves a buffer behind even when it fails, so it is freed on this
      // path as well.
      free(own);
      return st;
    }
    dir = own;
  }
  U32 rc = 1;
  // Never past the 4096-byte buffer a directory is held in.
  const U32 room = (B4_DIR_SIZE - 16) / sizeof(nvm_code_entry);
  U32 n = dir->num_images < room ? dir->num_images : room;
  const nvm_code_entry *e = nvm_dir_entries_c(dir);
  for (U32 i = 0; i < n; ++i)
    if (e[i].image_type == type) {
      if (pStart) *pStart = e[i].nvm_start_addr;
      if (pLen) *pLen = e[i].len;
      if (pIndex) *pIndex = i;
      rc = 0;
      break;
    }
  // own is null when the caller passed a directory, and free accepts null, so the caller's
  // directory is left alone.
  free(own);
  return rc;
}

U32 nvm_find_image(const char *device, U32 type, U32 *pStart, U32 *pLen, const nvm_dir *dir) {
  return nvm_find_image_and_index(device, type, pStart, pLen, nullptr, dir);
}

// The order is fixed: the begin request, then a header naming the image type, then the data. The
// first step to fail ends the sequence with 1. An unknown or null option is refused before
// anything is sent.
U32 nvm_store_cfg(const char *device, const char *option, const void *data, U32 len) {
  const image_map *row = nullptr;
  for (const image_map &m : g_image_table)
    if (option && strcmp(m.option, option) == 0) {
      row = &m;
      break;
    }
  if (!row) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Couldn't find image/bundle named %s \r\n", option ? option : "");
    return 1;
  }
  image_header h;
  memset(&h, 0, sizeof h);
  h.magic = B4_NVM_MAGIC;
  h.version = 3;
  h.type = row->image_type;
  h.byte_cnt = len & ~3u;
  if (secure_nvm_upgrade_begin(device, ZV_NVM_UPG_IMAGE) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to begin file put command IMAGE\n");
    LogMsg(ZVMAPI_LOG_DEBUG, "NVM CFG Image FAILED to Load \r\n");
    return 1;
  }
  if (secure_nvm_write_data(device, ZV_NVM_PUT_FILE_DATA, 0, reinterpret_cast<const U8 *>(&h), sizeof h) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed putting file IMAGE HEADER\n");
    return 1;
  }
  if (secure_nvm_write_data(device, ZV_NVM_PUT_FILE_DATA, 0, static_cast<const U8 *>(data), len) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed putting file DRV_MSG_CODE_NVM_PUT_FILE_DATA\n");
    return 1;
  }
  return 0;
}

}  // extern "C"

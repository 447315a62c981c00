// 86531-family image lookups and board words for the bridge's checks: the extended-directory
// lookup, the directory type of an image option or header tag, whether a dump and the
// adapter hold the same optional images, the board's identity and PHY words, and the two
// forwarding operations of the KiteP option code.
#include <string.h>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_manager.h"

namespace {

const u32 kFcoeTypes[] = {0x20000001u, 0x10000001u, 0x30000001u, 0x60000001u, 0x70000001u};
const u32 kWbaType = 0x10000000u, kNcsiCommonType = 0x20000000u, kWcmType = 0x90800003u;
const u32 kShmemRegister = 0xA2B4u;

u32 dumpWord(const u8 *image, u32 offset) {
  u32 v = 0;
  memcpy(&v, image + offset, 4);
  return v;
}

// The adapter holds the type in its primary directory.
bool inPrimary(u32 type) {
  u32 index = 0;
  return common_nvm_nvm_find_dir_entry(type, &index, nullptr) == 0;
}

// The adapter holds the type in its extended directory (a failed read counts as absent).
bool inExtended(u32 type) {
  u32 found = 0, start = 0, length = 0, index = 0;
  return common_nvm_nvm_find_image_in_extended_dir(&found, type, &start, &length, &index) == 0 && found;
}

// 0x0A00 is reported as 0x0900.
u32 phyTypeOf(u32 word) {
  u32 t = word & 0xFF00u;
  return t == 0x0A00u ? 0x0900u : t;
}

// The shared-memory word at off of the chip (its base in register 0xA2B4).
bool shmemWord(const NVM_INTERFACE &nvm, u32 base, u32 off, u32 *out) {
  return nvm.m_td_read_reg32 && nvm.m_td_read_reg32(nvm.m_current_dev_index, base + off, out) == 0;
}

bool shmemBase(const NVM_INTERFACE &nvm, u32 *base) {
  return nvm.m_td_read_reg32 && nvm.m_td_read_reg32(nvm.m_current_dev_index, kShmemRegister, base) == 0;
}

// The NVM offset of a board word of the selected function's port; false for an unknown item
// or when the port cannot be told.
bool itemOffset(u32 item, u32 last, u32 *out) {
  u32 p = 0;
  if (item < 1 || item > last || common_nvm_get_port_num(&p) != 0) return false;
  const bool path1 = DG_PATH_NUM() != 0;
  static const u32 kPath0[] = {300, 304, 684, 352, 1104}, kPath1[] = {2068, 2072, 2452, 2120, 2872};
  const u32 base = path1 ? kPath1[item - 1] : kPath0[item - 1];
  *out = item == 5 ? base : base + 400 * p;
  return true;
}

}  // namespace

int nvm_find_extended_dir_entry(NVM_INTERFACE, u32 type, u32 *out_index) {
  u32 found = 0, start = 0, length = 0, index = 0xFFFFFFFFu;
  int st = common_nvm_nvm_find_image_in_extended_dir(&found, type, &start, &length, &index);
  if (out_index) *out_index = (st == 0 && found) ? index : 0xFFFFFFFFu;
  if (st == NVM_ST_READ_FAILED) return st;
  return (st == 0 && found) ? 0 : -1;
}

int dg_find_image_type(NVM_INTERFACE, const char *option, u32 header_kind, u32 *out_type) {
  if ((option != nullptr) == (header_kind != 0)) return 0;
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT; ++i) {
    const image_map_t &row = img_table[i];
    if (option ? strcmp(row.opt, option) == 0 : row.hdr_type == header_kind) {
      if (out_type) *out_type = row.type;
      return 1;
    }
  }
  return 0;
}

int isDirEntryThereInFile(u8 *image, u32 type) {
  if (!image) return 0;
  for (u32 k = 0; k < NVM_DIR_ENTRIES; ++k) {
    const u32 entry = NVM_DIR_OFFSET + 12 * k;
    const u32 t = dumpWord(image, entry + 4) & NVM_ATTR_TYPE_MASK;
    if (t == type) return 1;
    if (t != NVM_TYPE_EXTENDED_DIR) continue;
    const u32 dir = dumpWord(image, entry + 8), count = dumpWord(image, dir);
    for (u32 j = 0; j < count && j < NVM_EXTENDED_DIR_MAX_IMAGES; ++j)
      if ((dumpWord(image, dir + 8 + 12 * j + 4) & NVM_ATTR_TYPE_MASK) == type) return 1;
  }
  return 0;
}

int dg_doWBAMatch(NVM_INTERFACE, u8 *dump) { return inPrimary(kWbaType) == (isDirEntryThereInFile(dump, kWbaType) != 0); }

int dg_doNCSIMatch(NVM_INTERFACE, u8 *dump) {
  return inPrimary(kNcsiCommonType) == (isDirEntryThereInFile(dump, kNcsiCommonType) != 0);
}

int dg_doFCOEMatch(NVM_INTERFACE, u8 *dump) {
  for (u32 t : kFcoeTypes)
    if (inExtended(t) != (isDirEntryThereInFile(dump, t) != 0)) return 0;
  return 1;
}

int dg_doWCMMatch(NVM_INTERFACE, u8 *dump) { return inExtended(kWcmType) == (isDirEntryThereInFile(dump, kWcmType) != 0); }

int dg_doImageTypeMatch(NVM_INTERFACE nvm, u8 *dump, u32 dir_type) {
  return dir_type == kWcmType ? dg_doWCMMatch(nvm, dump) : 0;
}

int get_86531_NVM_data(NVM_INTERFACE, u32 item, u8 *image, u32 *out_word) {
  if (out_word) *out_word = 0;
  u32 offset = 0, w = 0;
  if (!out_word || !itemOffset(item, 5, &offset)) return -1;
  if (image)
    w = dumpWord(image, offset);
  else if (common_nvm_read_nvram(offset, &w, 4, true) != 0)
    return -1;
  *out_word = item == 3 ? phyTypeOf(w) : w;
  return 0;
}

int get_86531_NVM_offset(NVM_INTERFACE, u32 item, u32 *out_offset) {
  if (out_offset) *out_offset = 0;
  u32 offset = 0;
  if (!out_offset || !itemOffset(item, 3, &offset)) return -1;
  *out_offset = offset;
  return 0;
}

int get_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 *out_type) {
  if (out_type) *out_type = 0;
  u32 base = 0, w = 0;
  if (!out_type || !shmemBase(nvm, &base)) return -1;
  if (!shmemWord(nvm, base, 436 + 400 * port, &w)) {
    printfWrapper("Failed to read external PHY type.\n");
    return -1;
  }
  *out_type = phyTypeOf(w);
  return 0;
}

int check_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 type) {
  u32 base = 0, w = 0;
  if (!shmemBase(nvm, &base)) return 0;
  if (!shmemWord(nvm, base, 436 + 400 * port, &w)) {
    printfWrapper("Failed to read external PHY type.\n");
    return 0;
  }
  if (phyTypeOf(w) == type) return 1;
  if (!shmemWord(nvm, base, 412 + 400 * port, &w)) {
    printfWrapper("Failed to read external PHY2 type.\n");
    return 0;
  }
  return phyTypeOf(w) == type;
}

int common_nvm_read_nvm_cfg_kitep(FWUPG_CFG_DATA *records, u32 count) {
  const NVM_INTERFACE nvm = nvm_interface(nullptr);
  int status = -1;
  if (records && nvm.m_td_read_nvm_cfg) {
    const u32 r = nvm.m_td_read_nvm_cfg(nvm.m_current_dev_index, records, count);
    if ((r & 0xFFu) == 0) return 0;
    status = (int)(signed char)(r & 0xFFu);
  }
  FWUPG_LOG(PLRY_DBG_ERROR, "Reading from NVM CFG failed with status(%d)", status);
  if (nvm.m_error_handler) nvm.m_error_handler(FWUPG_ERR_NVM_CFG_READ);
  return -1;
}

int common_nvm_write_nvm_cfg_kitep(FWUPG_CFG_DATA *records, u32 count) {
  const NVM_INTERFACE nvm = nvm_interface(nullptr);
  int status = -1;
  if (records && nvm.m_td_write_nvm_cfg) {
    status = nvm.m_td_write_nvm_cfg(nvm.m_current_dev_index, records, count);
    if (status == 0) return 0;
  }
  FWUPG_LOG(PLRY_DBG_ERROR, "Writing to NVM CFG failed with status(%d)", status);
  // Without the driver's callback the write is not supported here, rather than failed.
  if (nvm.m_error_handler)
    nvm.m_error_handler(records && !nvm.m_td_write_nvm_cfg ? FWUPG_ERR_NOT_SUPPORTED : FWUPG_ERR_NVRAM_UPDATE);
  return -1;
}

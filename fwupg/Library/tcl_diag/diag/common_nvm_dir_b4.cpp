// The 867xx NVM directory and image table.
#include "common_nvm_dir_b4.h"

#include <stdlib.h>
#include <string.h>

#include "PlryDebug.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "zv_867xx.h"

// The engine's own table: it differs from the family layer's in its last rows.
const image_map g_image_table_b4[] = {
    {"TIM1", "-tim1", 1},
    {"TIM2", "-tim2", 2},
    {"MIM1", "-mim1", 3},
    {"MIM2", "-mim2", 4},
    {"WBA", "-wba", 5},
    {"OPT_MODULES", "-optm", 6},
    {"VPD", "-vpd", 7},
    {"MFW_TRACE1", "-mfwt1", 8},
    {"MFW_TRACE2", "-mfwt2", 9},
    {"NVM_CFG1", "-cfg", 10},
    {"L2B", "-l2b", 11},
    {"DIR1", "-dir1", 12},
    {"MARLIN_FW1", "-marlin1", 13},
    {"TARPON_FW1", "-tarpon1", 14},
    {"PCIE_FW1", "-pcie1", 15},
    {"HW_SET", "-hw_set", 16},
    {"LIM", "-lim", 17},
    {"AVS_FW1", "-avs1", 18},
    {"DIR2", "-dir2", 19},
    {"WCM", "-wcm", 20},
    {"MARLIN_FW2", "-marlin2", 21},
    {"TARPON_FW2", "-tarpon2", 22},
    {"PCIE_FW2", "-pcie2", 23},
    {"AVS_FW2", "-avs2", 24},
    {"INIT_HW", "-init_hw", 25},
    {"DEFAULT_CFG", "-def_cfg", 26},
    {"CRASH_DUMP", "-mdump", 27},
    {"META", "-meta", 28},
    {"ISCSI_CFG", "-iscsi_cfg", 29},
    {"FCOE_CFG", "-fcoe_cfg", 31},
    {"ETH_PHY_FW1", "-ethphy1", 32},
    {"ETH_PHY_FW2", "-ethphy2", 33},
    {"BDN", "-bdn", 34},
    {"PK", "-pk", 36},
    {"RECOVERY", "-recovery", 37},
    {"PLDM", "-pldm", 38},
    {"UPK1", "-upk1", 39},
    {"UPK2", "-upk2", 40},
    {"ROMTEST", "-romtest", 240},
    {"MASTER_KC", "-kc", 41},
    {"HW_DUMP", "-hw_dump", 43},
    {"HW_DUMP_OUT", "-hw_dump_out", 44},
    {"BACKUP_KC", "", 42},
    {"META_BIN", "-meta_bin", 48},
    {"PHY_71Z44Z0", "-phy_71z44z0", 49},
    {"PHY_SLAVE_71Z44Z0", "-slave_phy_71z44z0", 50},
    {"PHY_NQ", "-phy_nq", 51},
};

// The header declares the table without a bound, so other files have to take its length from here.
u32 common_nvm_image_table_size_b4() { return (u32)(sizeof g_image_table_b4 / sizeof g_image_table_b4[0]); }

namespace {

// A directory is a 12-byte head, then 20 bytes per entry, then the CRC directly after the last
// entry in use. With one image the CRC covers 32 bytes and is stored at offset 32.
const u32 kHeadBytes = 12, kEntryBytes = 20;
// Primary type first, secondary second; get_alt_image_type depends on that order.
const u32 kBankPairs[][2] = {{1, 2}, {3, 4}, {8, 9}, {13, 21}, {14, 22}, {15, 23}, {18, 24}, {32, 33}};

u32 dirAddr(u32 copy) { return B4_DIR1_ADDR + copy * B4_DIR_SIZE; }

// Checks the head alone, before any CRC is computed: two reserved sequence values and a count
// above 149 rule a copy out.
bool qualifies(const nvm_dir &d) {
  return (u32)d.seq != 0xFFFFFFFEu && (u32)d.seq != 0xFFFFFFFFu && d.num_images <= B4_DIR_MAX_USABLE;
}

// The CRC of the head and entries of a directory held in `buf`, and the word stored after them.
void dirCrcs(const u8 *buf, u32 num_images, u32 *computed, u32 *stored) {
  // Callers must have bounded num_images already, since both the CRC and the word after it are
  // taken from `buf` at this length.
  const u32 n = kHeadBytes + kEntryBytes * num_images;
  compute_crc_from_buf(buf, n, computed);
  memcpy(stored, buf + n, 4);
}

}  // namespace

// A count of zero still asks for one byte, so a null result means that memory ran out.
void *os_if_zalloc(u32 count) { return calloc(1, count ? count : 1); }

void os_if_free(void *p) { free(p); }

int nvm_compute_crc(u32 address, u32 length, u32 *crc) {
  // NVM is read in whole words while the CRC covers the exact length: for 10 bytes, 12 are read
  // and 10 are summed. A length of zero reads nothing.
  u8 *buf = (u8 *)os_if_zalloc((length + 3) & ~3u);
  if (!buf) {
    printfWrapper("Failed to alloc memory - compute_crc");
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to alloc memory - compute_crc");
    return -1;
  }
  int rc = length && common_nvm_read_nvram(address, (u32 *)buf, (length + 3) & ~3u, false) != 0 ? B4_READ_FAILED : 0;
  if (rc == 0) compute_crc_from_buf(buf, length, crc);
  os_if_free(buf);
  return rc;
}

int validate_dir(u32 copy, u32 num_images) {
  // Leaves room for the head and the CRC word. In a 4096-byte directory that allows 204 entries,
  // ending exactly at the last byte.
  if (num_images > (B4_DIR_SIZE - kHeadBytes - 4) / kEntryBytes) return -1;
  u8 *buf = (u8 *)os_if_zalloc(B4_DIR_SIZE);
  if (!buf) return -1;
  u32 computed = 0, stored = 0;
  int rc = common_nvm_read_nvram(dirAddr(copy), (u32 *)buf, B4_DIR_SIZE, false) != 0 ? B4_READ_FAILED : 0;
  if (rc == 0) {
    dirCrcs(buf, num_images, &computed, &stored);
    if (computed != stored) {
      FwUpgLx2LogMsg(stderr, "Calc DIR crc 0x%X not equal to org dir CRC 0x%x\n", computed, stored);
      rc = -1;
    }
  }
  os_if_free(buf);
  return rc;
}

// Picks the copy with the higher sequence number and falls back to the other only if the first is
// unfit or its CRC fails. With numbers 7 and 8, copy 1 is chosen with parity 0; if its CRC is
// wrong, copy 0 is chosen with parity 1. Equal numbers favour copy 0.
int get_active_dir(u32 *copy, u32 *parity) {
  nvm_dir heads[2];
  // Both heads are needed to tell which copy is newer, so one failed read ends the search.
  for (u32 c = 0; c < 2; ++c)
    if (common_nvm_read_nvram(dirAddr(c), (u32 *)&heads[c], 32, false) != 0) return B4_READ_FAILED;
  u32 first = heads[1].seq > heads[0].seq ? 1 : 0;
  u32 other = 1 - first;
  bool otherToo = qualifies(heads[other]);
  if (!qualifies(heads[first])) {
    if (!otherToo) return -1;
    first = other;
    // The other copy has now become the first choice, so there is nothing left to fall back on.
    otherToo = false;
  }
  u32 chosen = first;
  // A copy that could not be read is no bad copy: the older one must not stand in for it.
  int rc = validate_dir(first, heads[first].num_images);
  if (rc == B4_READ_FAILED) return rc;
  if (rc != 0) {
    if (!otherToo) return -1;
    if ((rc = validate_dir(other, heads[other].num_images)) != 0) return rc;
    chosen = other;
  }
  if (copy) *copy = chosen;
  if (parity) *parity = (u32)heads[chosen].seq & 1u;
  return 0;
}

// Reads in two steps, because the number of entries is known only from the head. `dir` must be a
// full B4_DIR_SIZE buffer.
int secure_nvm_dir(u32 copy, nvm_dir *dir) {
  u8 *buf = (u8 *)dir;
  if (common_nvm_read_nvram(dirAddr(copy), (u32 *)buf, 32, false) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed reading dir header.");
    return B4_READ_FAILED;
  }
  const u32 n = dir->num_images;
  // Checked before the second read, which would otherwise run past the buffer for a large count.
  if (n < 1 || kHeadBytes + kEntryBytes * n + 4 > B4_DIR_SIZE) {
    printfWrapper("Invalid number of images %d read for dir\n", (int)n);
    return -1;
  }
  // Starts again right after the head, so the first entry is read twice, and takes in the CRC word
  // behind the last entry.
  if (common_nvm_read_nvram(dirAddr(copy) + kHeadBytes, (u32 *)(buf + kHeadBytes), kEntryBytes * n + 4, false) !=
      0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed reading dir images");
    return B4_READ_FAILED;
  }
  u32 computed = 0, stored = 0;
  dirCrcs(buf, n, &computed, &stored);
  if (computed != stored) {
    printfWrapper("Invalid DIR CRC (calc 0x%X, read 0x%X)\n", computed, stored);
    return -1;
  }
  return 0;
}

int init_nvm_dir(nvm_dir *dir) {
  // Clears just the head and the first entry; the rest relies on the buffer having come zeroed
  // from os_if_zalloc. The directory exists only in memory and nothing is written to NVM here.
  memset(dir, 0, kHeadBytes + kEntryBytes);
  dir->seq = 1;
  dir->num_images = 1;
  nvm_code_entry *e = nvm_dir_entries(dir);
  e->image_type = 12;
  e->nvm_start_addr = B4_DIR1_ADDR;
  // 36 is the 12-byte head, one 20-byte entry and the 4-byte CRC.
  e->len = 36;
  return 0;
}

int alloc_and_get_nvm_dir(nvm_dir **dir, u32 *copy, u32 *next_mfw) {
  nvm_dir *d = (nvm_dir *)os_if_zalloc(B4_DIR_SIZE);
  // The pointer is handed over before anything else can fail, so the caller owns the buffer
  // whatever the status is.
  if (dir) *dir = d;
  if (!d) return -1;
  u32 c = 0, parity = 0;
  int rc = get_active_dir(&c, &parity);
  if (rc == 0) {
    rc = secure_nvm_dir(c, d);
  } else if (rc != B4_READ_FAILED) {
    printfWrapper("DIR was not found. Allocating new nvm dir\n");
    rc = init_nvm_dir(d);
  }
  if (copy) *copy = c;
  if (next_mfw) *next_mfw = parity;
  return rc;
}

int find_image_by_type_in_dir(const nvm_dir *dir, u32 type, u32 *index) {
  // The index is 0 both for no match and for a match in the first entry, so callers must test the
  // status.
  if (index) *index = 0;
  if (!dir) return -1;
  const u32 n = dir->num_images < B4_DIR_MAX_USABLE ? dir->num_images : B4_DIR_MAX_USABLE;
  const nvm_code_entry *e = nvm_dir_entries_c(dir);
  for (u32 i = 0; i < n; ++i)
    if (e[i].image_type == type) {
      if (index) *index = i;
      return 0;
    }
  return -1;
}

int find_image_by_name_in_dir(const nvm_dir *dir, const char *name, u32 *index) {
  u32 type = 0;
  if (image_name_2_type(name, &type) != 0) return -1;
  return find_image_by_type_in_dir(dir, type, index);
}

int nvm_find_image(u32 type, u32 *start, u32 *length, const nvm_dir *dir) {
  // Stays null when the caller supplies a directory, and the free at the end then does nothing.
  // Only a directory loaded here is released.
  nvm_dir *loaded = nullptr;
  if (!dir) {
    const int rc = alloc_and_get_nvm_dir(&loaded, nullptr, nullptr);
    if (rc != 0) {
      os_if_free(loaded);
      return rc;
    }
    dir = loaded;
  }
  u32 i = 0;
  int rc = find_image_by_type_in_dir(dir, type, &i);
  if (rc == 0) {
    const nvm_code_entry &e = nvm_dir_entries_c(dir)[i];
    if (start) *start = e.nvm_start_addr;
    if (length) *length = e.len;
  }
  os_if_free(loaded);
  return rc;
}

int util_hasPXE_b4(NVM_INTERFACE) { return nvm_find_image(5, nullptr, nullptr, nullptr) == 0 ? 1 : 0; }

int find_image_name_by_type(u32 type, char *name) {
  for (u32 i = 0; i < common_nvm_image_table_size_b4(); ++i)
    if (g_image_table_b4[i].image_type == type) {
      // The caller's buffer must hold the longest name in the table, 17 characters plus the
      // terminator.
      if (name) strcpy(name, g_image_table_b4[i].name);
      return 0;
    }
  return -1;
}

// The match is exact and case-sensitive, and a null name is treated as unknown.
int image_name_2_type(const char *name, u32 *type) {
  for (u32 i = 0; name && i < common_nvm_image_table_size_b4(); ++i)
    if (strcmp(g_image_table_b4[i].name, name) == 0) {
      if (type) *type = g_image_table_b4[i].image_type;
      return 0;
    }
  return -1;
}

u32 get_alt_image_type(u32 selector, u32 type) {
  for (const auto &p : kBankPairs) {
    // For type 3, selector 0 gives 4 and selector 1 leaves 3. For type 4, selector 1 gives 3 and
    // selector 0 leaves 4. Any other selector swaps both, and a type outside the pairs comes back
    // unchanged.
    if (type == p[0] && selector != 1) return p[1];
    if (type == p[1] && selector != 0) return p[0];
  }
  return type;
}

// Each checked image ends in a CRC word over all the bytes before it: for a length of 0x100, 0xFC
// bytes are summed and compared with the word at start + 0xFC. The mask is complete only when 0 is
// returned, because a read failure stops the loop with later images unchecked.
int perform_crc_check(Tcl_Interp *, u32 *mask) {
  if (!mask) return 2;
  *mask = 0;
  nvm_dir *dir = nullptr;
  int rc = alloc_and_get_nvm_dir(&dir, nullptr, nullptr);
  if (rc == 0) {
    const u32 n = dir->num_images < B4_DIR_MAX_USABLE ? dir->num_images : B4_DIR_MAX_USABLE;
    const nvm_code_entry *e = nvm_dir_entries_c(dir);
    for (u32 i = 0; rc == 0 && i < n; ++i) {
      u32 bit = 0;
      switch (e[i].image_type) {
        case 10: bit = 0x1; break;
        case 26: bit = 0x2; break;
        case 7: bit = 0x4; break;
        case 28: bit = 0x8; break;
        default: continue;
      }
      u32 crc = 0, stored = 0;
      // Too short to hold a CRC, so it counts as a mismatch; the subtraction below would wrap
      // around for such a length.
      if (e[i].len < 4) {
        *mask |= bit;
      } else if (nvm_compute_crc(e[i].nvm_start_addr, e[i].len - 4, &crc) != 0 ||
                 common_nvm_read_nvram(e[i].nvm_start_addr + e[i].len - 4, &stored, 4, false) != 0) {
        rc = B4_READ_FAILED;
      } else if (crc != stored) {
        *mask |= bit;
      }
    }
  }
  os_if_free(dir);
  return rc;
}

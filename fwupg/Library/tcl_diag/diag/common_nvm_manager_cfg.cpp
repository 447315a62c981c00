// The board's own data in the 86531/864xx NVM: MAC addresses, the configuration blocks with
// the running values of the chip's shared memory, the storage boot blocks carried over a
// whole-image write, and the partition and NIV blocks rebuilt after one.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_manager.h"
#include "dg_nvm.h"
#include "toe_vpd_edit.h"
#include "zv_ids.h"

namespace {

// These blocks are found through the extended directory, so their start and length are looked up
// at each access. The manufacturing, feature, directory and VPD areas are instead read at fixed
// NVM offsets.
constexpr u32 kTypeNpar = 0x50000001u, kTypeNiv = 0xD0000001u, kTypeNivProfiles = 0xD0000003u,
              kTypeCfgShared = 0xE0000003u, kTypeVlanTable = 0x80800001u;
// Holds an address, not data: shmem_of_path reads the word 52 bytes past it to get the
// shared-memory base of path 1.
constexpr u32 kRegShmem2 = 0xA460u;

u32 bswap(u32 v) { return __builtin_bswap32(v); }

// Clears the result first, so a caller that ignores the status, as shmem_of_path partly does, sees
// 0 when the interface has no read callback.
int read_reg(u32 reg, u32 *v) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  *v = 0;
  return nvm.m_td_read_reg32 ? nvm.m_td_read_reg32(nvm.m_current_dev_index, reg, v) : -1;
}
int write_reg(u32 reg, u32 v) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  return nvm.m_td_write_reg32 ? nvm.m_td_write_reg32(nvm.m_current_dev_index, reg, v) : -1;
}

// IMAGE_MAP_IDX_COUNT serves as "no such row": it is preset and stays in place unless the lookup
// fills in a row. program_block refuses to write on it.
u32 row_of(u32 type) {
  u32 row = IMAGE_MAP_IDX_COUNT;
  common_nvm_find_entry_in_image_table(type, &row);
  return row;
}

// Programs a block into the extended directory quietly, without version check.
int program_block(u32 type, const void *block, u32 length) {
  const u32 row = row_of(type);
  if (row == IMAGE_MAP_IDX_COUNT) return -1;
  // The programming call gets a private copy, so the caller's const block cannot be changed by it.
  std::vector<u8> copy(static_cast<const u8 *>(block), static_cast<const u8 *>(block) + length);
  return common_nvm_prog_image_in_extended_dir(copy.data(), length, row, 0, 1, 0, 0);
}

// Reads an extended-directory block: 1 found, 0 absent (zeroed), <0 failure.
int fill_block(u32 type, void *out, u32 length) {
  u32 found = 0, start = 0, len = 0;
  // Cleared before the lookup, so callers that merge their part into an absent block start from
  // zeros.
  memset(out, 0, length);
  int st = common_nvm_nvm_find_image_in_extended_dir(&found, type, &start, &len, nullptr);
  if (st != 0) return st;
  if (!found) return 0;
  st = common_nvm_read_nvram(start, static_cast<u32 *>(out), length, true);
  return st == 0 ? 1 : st;
}

// Takes the whole configuration word but compares its low 16 bits only. Callers pass word 1 of a
// port's manufacturing block.
bool kessa_board(u32 pci_sub_id) { return (u16)pci_sub_id == ZV_VID_KESSA; }

// The prefix of the CFG_SHARED image, 0 without one; false when it cannot be read.
bool wwn_prefix(u32 *prefix) {
  u32 found = 0, start = 0, len = 0;
  *prefix = 0;
  if (common_nvm_nvm_find_image_in_extended_dir(&found, kTypeCfgShared, &start, &len, nullptr) != 0) return false;
  // The prefix is the word at byte 24, so a block needs at least 28 bytes to hold it. A shorter or
  // absent one is no error and leaves the prefix 0.
  if (!found || len < 28) return true;
  return common_nvm_read_nvram(start + 24, prefix, 4, true) == 0;
}

// The shared-memory base of a path, 0 when the chip does not say.
u32 shmem_of_path(u32 path) {
  u32 a = 0;
  if (path == 0) {
    read_reg(NVM_REG_SHMEM_ADDR, &a);
    return a;
  }
  u32 s2 = 0;
  // Path 1 is reached in two steps. A zero pointer has to stop here, otherwise the next read would
  // take register 52 for the base.
  if (read_reg(kRegShmem2, &s2) != 0 || s2 == 0) return 0;
  read_reg(s2 + 52, &a);
  return a;
}

// Offsets follow one layout: 40 shared bytes at 12, two 400-byte port blocks from 52, the shared
// feature word at 852 (52 + 2 * 400), then 116-byte port feature blocks from 856. Port 1 thus
// reads from 452 and 972. Statuses are ORed together, so a nonzero result means that some read
// failed but is not a particular error code.
int load_shmem(u32 addr, u8 port, nvm_cfg_b3 *cfg) {
  int st = 0;
  for (u32 k = 0; k < 10; ++k) st |= read_reg(addr + 12 + 4 * k, &cfg->shared_manuf[k]);
  for (u32 k = 0; k < 100; ++k) st |= read_reg(addr + 52 + 400 * port + 4 * k, &cfg->port_manuf[k]);
  st |= read_reg(addr + 852, &cfg->shared_feat);
  for (u32 k = 0; k < 29; ++k) st |= read_reg(addr + 856 + 116 * port + 4 * k, &cfg->port_feat[k]);
  return st;
}

bool mac_words(u32 base, u32 *upper, u32 *lower) {
  return common_nvm_read_nvram(base, upper, 4, true) == 0 && common_nvm_read_nvram(base + 4, lower, 4, true) == 0;
}

// Partition addresses of function f from the manufacturing block; npar adds the WWN defaults.
// False when the block cannot be read.
bool init_addresses(u32 f, int four, u32 prefix, bool npar, u32 *w /* ten words */) {
  // The lowest bit of the function number picks the path. With four ports the next bit picks the
  // port on that path and the rest sets the step; with two ports all remaining bits set the step.
  // Function 7 gives path 1, port 1, step 8 with four ports, but path 1, port 0, step 12 with two.
  const u32 path = f & 1;
  const u32 q = four ? (f >> 1) & 1 : 0;
  const u32 step = four ? (f >> 2) * 8 : (f >> 1) * 4;
  // Both bases are the start of the path's manufacturing area plus 44 bytes for its first word and
  // shared part: 256 + 44 = 300 and 2024 + 44 = 2068.
  const u32 port = (path ? 2068u : 300u) + 400 * q;
  u32 nu = 0, nl = 0, iu = 0, il = 0;
  if (!mac_words(port + 16, &nu, &nl) || !mac_words(port + 24, &iu, &il)) return false;
  // The step keeps functions that share a port apart: with two ports, functions 0, 2, 4 and 6 get
  // 0, 4, 8 and 12 added to the same base address.
  nl += step;
  il += step;
  // The pair read at port + 24 is used twice unchanged here, and serves again below as the base of
  // both WWNs.
  w[0] = nu, w[1] = nl, w[2] = iu, w[3] = il, w[4] = iu, w[5] = il;
  u32 node = iu, portw = iu;
  // The low half of the prefix goes into the top 16 bits of the node name, the high half into
  // those of the port name. A prefix of 0x20011000 ORs 0x10000000 into node and 0x20010000 into
  // portw. Each half falls back on its own, and only for npar; a NIV block without a prefix keeps
  // the plain address.
  if (prefix & 0xFFFF)
    node |= (prefix & 0xFFFF) << 16;
  else if (npar)
    node |= 0x10000000u;
  if (prefix & 0xFFFF0000u)
    portw |= prefix & 0xFFFF0000u;
  else if (npar)
    portw |= 0x20000000u;
  w[6] = node, w[7] = il, w[8] = portw, w[9] = il;
  return true;
}

}  // namespace

// The offset is that of the lower word; the upper one lies 4 bytes before it. No bounds are
// checked here, so the caller must pass an offset of at least 4 and an image that reaches offset +
// 4.
int common_nvm_keep_mac(u32 offset, u8 *image, u8 swap) {
  u32 upper = 0, lower = 0;
  int st = common_nvm_read_nvram(offset - 4, &upper, 4, true);
  if (st == 0) st = common_nvm_read_nvram(offset, &lower, 4, true);
  if (st != 0) return st;
  // An all-ones pair is what erased flash reads as, so it is carried over as "no address". A pair
  // with just one word of all ones is kept as it is.
  if (upper == 0xFFFFFFFFu && lower == 0xFFFFFFFFu) upper = lower = 0;
  if (swap) upper = bswap(upper), lower = bswap(lower);
  memcpy(image + offset - 4, &upper, 4);
  memcpy(image + offset, &lower, 4);
  return 0;
}

// Carries the boot blocks from the NVM into the image, one per function for at most four
// functions. The first two iSCSI blocks are looked up in the main directory, the other iSCSI
// blocks and all FCoE ones in the extended directory. A block that is absent or does not match in
// length ends the copying with 0, while failed reads give -1; blocks copied before that stay in
// the image.
int common_nvm_keep_iscsi_fcoe_boot_config(u32 L, u8 *image, u8 swap, u8 iscsi) {
  static const u32 kIscsi[4] = {0xC0000000u, 0x50000000u, 0x80000001u, 0x90000001u};
  static const u32 kFcoe[4] = {0x10000001u, 0x30000001u, 0x60000001u, 0x70000001u};
  auto img_word = [&](u32 k) {
    u32 v = 0;
    // Words beyond the image read as 0, which the directory scans take as an unused entry. The
    // 64-bit sum keeps an offset near the top of the u32 range, which may come from the image
    // itself, from wrapping past the check.
    if ((u64)k + 4 <= L) memcpy(&v, image + k, 4);
    return swap ? bswap(v) : v;
  };
  // Copies an NVM block into the image at the image's own place for it.
  auto copy_block = [&](u32 from, u32 to, u32 len) {
    // Works in whole words: a length of 10 gets a three-word buffer but reads and copies 8 bytes.
    // The target range is not checked here, so callers must compare it with L first.
    std::vector<u32> words((len + 3) / 4);
    if (!words.empty() && common_nvm_read_nvram(from, words.data(), len & ~3u, true) != 0) return -1;
    for (u32 k = 0; k + 4 <= len; k += 4) {
      u32 v = swap ? bswap(words[k / 4]) : words[k / 4];
      memcpy(image + to + k, &v, 4);
    }
    return 0;
  };
  const u32 functions = common_nvm_number_of_brava_functions();
  for (u32 slot = 0; slot < functions && slot < 4; ++slot) {
    const u32 type = iscsi ? kIscsi[slot] : kFcoe[slot];
    if (iscsi && slot < 2) {
      u32 index = 0;
      if (common_nvm_nvm_find_dir_entry(type, &index, nullptr) != 0) return 0;
      u32 start = 0, len = 0;
      if (common_nvm_nvm_get_dir_info(index, &start, &len, nullptr, nullptr, nullptr) != 0) return -1;
      bool hit = false;
      u32 istart = 0, ilen = 0;
      for (u32 i = 0; i < NVM_DIR_ENTRIES && !hit; ++i) {
        const u32 e = NVM_DIR_OFFSET + 12 * i;
        if (e + 12 > L) break;
        const u32 attr = img_word(e + 4);
        // A length of zero marks an unused entry, whatever its type bits say.
        if ((attr & NVM_ATTR_LENGTH_MASK) == 0 || (attr & NVM_ATTR_TYPE_MASK) != type) continue;
        hit = true;
        istart = img_word(e + 8);
        ilen = attr & NVM_ATTR_LENGTH_MASK;
      }
      // The image's own directory decides where the block goes, so its place is checked against L
      // before writing. The lengths must be equal, or the copy would overrun the image's block or
      // fill it only partly.
      if (!hit || (u64)istart + ilen >= L || ilen != len) return 0;
      if (copy_block(start, istart, len) != 0) return -1;
      continue;
    }
    u32 dtype = 0, dstart = 0, dlen = 0;
    // In the NVM the extended directory has a fixed entry, but that entry counts only if its type
    // confirms it. In the image it is searched for by type below.
    if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &dstart, &dlen, nullptr, &dtype, nullptr) != 0 ||
        dtype != NVM_TYPE_EXTENDED_DIR)
      return 0;
    extended_dir_image_t nvm_dir;
    if (common_nvm_nvm_parse_extended_dir_image(dstart, dlen, &nvm_dir) != 0) return -1;
    u32 start = 0, len = 0;
    if (common_nvm_nvm_find_extended_dir_entry(type, &nvm_dir, nullptr, &start, nullptr, &len, nullptr) != 0) return 0;
    u32 ext_at = 0;
    bool found = false;
    for (u32 i = 0; i < NVM_DIR_ENTRIES && !found; ++i) {
      const u32 e = NVM_DIR_OFFSET + 12 * i;
      if (e + 12 > L) break;
      const u32 attr = img_word(e + 4);
      if ((attr & NVM_ATTR_LENGTH_MASK) && (attr & NVM_ATTR_TYPE_MASK) == NVM_TYPE_EXTENDED_DIR) {
        found = true;
        ext_at = img_word(e + 8);
      }
    }
    // An image without an extended directory has no place for this block, so the loop goes on to
    // the next function.
    if (!found || ext_at == 0) continue;
    if ((u64)ext_at + sizeof(extended_dir_image_t) > L) return 0;
    extended_dir_image_t img_dir;
    u32 *w = reinterpret_cast<u32 *>(&img_dir);
    // Read through img_word word by word, so that a swapped image gives a directory in the same
    // byte order as the one parsed from the NVM.
    for (u32 k = 0; k < sizeof img_dir / 4; ++k) w[k] = img_word(ext_at + 4 * k);
    // The count comes from the image, so it must be within 1 to NVM_EXTENDED_DIR_MAX_IMAGES before
    // the directory is searched.
    if (img_dir.no_images == 0 || img_dir.no_images > NVM_EXTENDED_DIR_MAX_IMAGES) return 0;
    u32 istart = 0, ilen = 0;
    if (common_nvm_nvm_find_extended_dir_entry(type, &img_dir, nullptr, &istart, nullptr, &ilen, nullptr) != 0) return 0;
    if ((u64)istart + ilen >= L || ilen != len) return 0;
    if (copy_block(start, istart, len) != 0) return -1;
  }
  return 0;
}

int common_nvm_nvm_fill_mac_partition_info(nvm_nic_part_cfg_t *out, u32 *found) {
  int st = fill_block(kTypeNpar, out, sizeof *out);
  if (found) *found = st == 1;
  // An absent block is not an error: it reads as all zeros except for this first word, which
  // common_nvm_load_cfg passes on as macp_gbl. The found output tells the two cases apart.
  if (st == 0) out->words[0] = 1;
  return st < 0 ? st : 0;
}

int common_nvm_nvm_fill_niv_info(nvm_niv_cfg_t *out, u32 *found) {
  int st = fill_block(kTypeNiv, out, sizeof *out);
  if (found) *found = st == 1;
  return st < 0 ? st : 0;
}

int common_nvm_nvm_fill_niv_profiles_info(nvm_niv_port_profile_t *out, u32 *found) {
  int st = fill_block(kTypeNivProfiles, out, sizeof *out);
  if (found) *found = st == 1;
  return st < 0 ? st : 0;
}

// The maximum is in bytes, and the buffer is cleared over that whole size. The last four bytes of
// the stored block are left out, so a length of 84 yields 80 bytes; common_nvm_store_cfg likewise
// programs the length less four.
int common_nvm_nvm_fill_nvm_cfg_extended_shared(u32 *buffer, u32 maximum) {
  memset(buffer, 0, maximum);
  u32 found = 0, start = 0, len = 0;
  if (common_nvm_nvm_find_image_in_extended_dir(&found, kTypeCfgShared, &start, &len, nullptr) != 0) return -1;
  // This must come before the subtraction below, which would wrap to a huge value for a length
  // under 4.
  if (!found || len < 4) return 0;
  if (len - 4 > maximum) {
    printfWrapper("nvm cfg extended shared image is larger than maximum defined size\n");
    return -1;
  }
  return common_nvm_read_nvram(start, buffer, len - 4, true);
}

namespace {
// Where the selected function sits. The port counts within its path, so path and port together
// pick one of the port blocks.
struct Place {
  u32 path, port, func;
};

// Reads all parts even after one has failed and ORs the statuses, so the result only tells success
// from failure. The ext_shared buffer must have room for 256 bytes.
int read_nvm_cfg(nvm_cfg_b3 *cfg, const Place &p, media_vpd_t *vpd, dir_t *dir, nvm_nic_part_cfg_t *npar,
                 nvm_niv_cfg_t *niv, nvm_niv_port_profile_t *profiles, u32 *ext_shared) {
  int st = 0;
  const u32 manuf = p.path ? 2024u : 256u, feat = p.path ? 2872u : 1104u;
  // Skips the first word of the area, which common_nvm_store_cfg writes itself. Port blocks start
  // at 44, after that word and the 40 shared bytes.
  st |= common_nvm_read_nvram(manuf + 4, cfg->shared_manuf, 40, true);
  st |= common_nvm_read_nvram(manuf + 44 + 400 * p.port, cfg->port_manuf, 400, true);
  st |= common_nvm_read_nvram(feat, &cfg->shared_feat, 4, true);
  st |= common_nvm_read_nvram(feat + 4 + 116 * p.port, cfg->port_feat, 116, true);
  st |= common_nvm_read_nvram(NVM_VPD_OFFSET, reinterpret_cast<u32 *>(vpd), 256, true);
  st |= common_nvm_read_nvram(NVM_DIR_OFFSET, reinterpret_cast<u32 *>(dir), sizeof *dir, true);
  st |= common_nvm_nvm_fill_mac_partition_info(npar, nullptr);
  st |= common_nvm_nvm_fill_niv_info(niv, nullptr);
  st |= common_nvm_nvm_fill_niv_profiles_info(profiles, nullptr);
  st |= common_nvm_nvm_fill_nvm_cfg_extended_shared(ext_shared, 256);
  return st;
}

int place_of_selected(Place *p) {
  if (common_nvm_get_port_num(&p->port) != 0) return -1;
  p->path = DG_PATH_NUM();
  p->func = COMMON_NVM_FUNC_NUM();
  return 0;
}

// The VPD's part number into the shared manufacturing block; one the VPD cannot give (an area
// that is no VPD) leaves the block's own.
void part_number_into(nvm_cfg_b3 *cfg, const media_vpd_t *area) {
  char pn[16];
  if (vpd_store_part_number(&cfg->vpd_info, area, false, pn)) memcpy(cfg->shared_manuf, pn, 16);
}
}  // namespace

// Fills from_nvm with the parts that belong to the selected function, and hands back the whole
// partition, NIV, profile and shared blocks. common_nvm_store_cfg compares its configuration with
// such blocks to see what changed, so they should stay as loaded while from_nvm is edited. The
// extended_shared buffer needs 256 bytes, although only 80 go into from_nvm.
int common_nvm_load_cfg(nvm_cfg_b3 *from_nvm, nvm_cfg_b3 *from_shmem, nvm_nic_part_cfg_t *npar, nvm_niv_cfg_t *niv,
                        nvm_niv_port_profile_t *profiles, u32 *extended_shared) {
  Place p{};
  if (place_of_selected(&p) != 0) return -1;
  memset(from_nvm, 0, sizeof *from_nvm);
  media_vpd_t vpd{};
  dir_t dir{};
  memset(extended_shared, 0, 256);
  int st = read_nvm_cfg(from_nvm, p, &vpd, &dir, npar, niv, profiles, extended_shared);
  if (st != 0) return st;
  memcpy(from_nvm->spare_num, dir.spare_part_num, 20);
  common_nvm_get_vpd_info(&from_nvm->vpd_info, &vpd, 0);
  if (!kessa_board(from_nvm->port_manuf[1])) part_number_into(from_nvm, &vpd);
  // Numbers the ports across both paths. Path 1, port 0 gives 2, so its three partition words
  // start at word 7 and its NIV word is word 5.
  const u32 pi = 2 * p.path + p.port, fi = p.func & 7;
  from_nvm->macp_gbl = npar->words[0];
  memcpy(from_nvm->macp_port, &npar->words[1 + 3 * pi], sizeof from_nvm->macp_port);
  memcpy(from_nvm->macp_func, &npar->words[NPAR_FUNC_WORD(fi, 0)], sizeof from_nvm->macp_func);
  memcpy(from_nvm->niv_gbl, &niv->words[0], sizeof from_nvm->niv_gbl);
  from_nvm->niv_port = niv->words[3 + pi];
  memcpy(from_nvm->niv_func, &niv->words[NIV_FUNC_WORD(fi, 0)], sizeof from_nvm->niv_func);
  // The profile block has two halves of 5120 bytes. The second one is used when either the path or
  // the port is 1.
  memcpy(from_nvm->niv_port_profiles, reinterpret_cast<u8 *>(profiles) + 5120 * ((p.path | p.port) & 1), 5120);
  memcpy(from_nvm->extended_dev_info_shared, extended_shared, 80);
  if (from_shmem) {
    memset(from_shmem, 0, sizeof *from_shmem);
    const u32 addr = shmem_of_path(p.path);
    // Without a shared-memory address from_shmem stays all zeros and the load still succeeds.
    if (addr) return load_shmem(addr, (u8)p.port, from_shmem);
  }
  return 0;
}

// Writes to the same offsets that load_shmem reads. Without with_port_blocks only the shared words
// are written, which suits a path the selected port is not on.
int common_nvm_store_shmem(u32 address, u8 with_port_blocks, u8 port, nvm_cfg_b3 *cfg) {
  int st = 0;
  for (u32 k = 0; k < 10; ++k) st |= write_reg(address + 12 + 4 * k, cfg->shared_manuf[k]);
  st |= write_reg(address + 852, cfg->shared_feat);
  if (with_port_blocks) {
    for (u32 k = 0; k < 100; ++k) st |= write_reg(address + 52 + 400 * port + 4 * k, cfg->port_manuf[k]);
    for (u32 k = 0; k < 29; ++k) st |= write_reg(address + 856 + 116 * port + 4 * k, cfg->port_feat[k]);
  }
  return st;
}

// Writes the shared settings to every path, but port, function, directory and VPD data for the
// selected one only. The npar, niv, profiles and extended_shared blocks are the state before the
// edit: they decide what is rewritten and are not themselves updated. A null shm leaves the
// running copy alone.
int common_nvm_store_cfg(nvm_cfg_b3 *cfg, nvm_cfg_b3 *shm, nvm_nic_part_cfg_t *npar, nvm_niv_cfg_t *niv,
                         nvm_niv_port_profile_t *profiles, u32 *extended_shared) {
  Place p{};
  if (place_of_selected(&p) != 0) return -1;
  const u32 paths = COMMON_NVM_IS_B1x() ? 1 : 2;
  // The VPD area is written only when a VPD field changes, and a change it cannot take is
  // refused before anything is written.
  media_vpd_t vpd_now, vpd;
  if (const int st = common_nvm_read_nvram(NVM_VPD_OFFSET, reinterpret_cast<u32 *>(&vpd_now), 256, true)) return st;
  vpd = vpd_now;
  const char *why = "";
  const vpd_store_t vpd_action = vpd_store_area(&cfg->vpd_info, &vpd, false, &why);
  if (vpd_action == VPD_STORE_REFUSED) {
    printfWrapper("%s", why);
    return -1;
  }
  // Every path's blocks or none: a path that fails puts back the paths before it.
  NvmUpdate update;
  int result = 0;
  for (u32 k = 0; k < paths && result == 0; ++k) {
    const bool own = k == p.path;
    const u32 manuf_at = k ? 2024u : 256u, feat_at = k ? 2872u : 1104u;
    // Each buffer is one word longer than the length later written with NVM_PROG_CRC. The 212
    // words of manuf are 848 bytes, of which 844 are passed: 4 + 40 + 2 * 400. The 60 of feat are
    // 240, of which 236 are passed: 4 + 2 * 116.
    std::vector<u32> manuf(212), feat(60), dir(59);
    int st = 0;
    if (own) st |= common_nvm_read_nvram(NVM_DIR_OFFSET, dir.data(), 236, true);
    // Whole areas are read and then patched, so the other port's blocks go back unchanged.
    st |= common_nvm_read_nvram(feat_at, feat.data(), 240, true);
    st |= common_nvm_read_nvram(manuf_at, manuf.data(), 848, true);
    if (st != 0) {
      result = st;
      break;
    }
    // Word 12 is word 1 of the first port's block, since 11 words precede it. The check uses this
    // path's data as read, before the port block is replaced below.
    if (!kessa_board(manuf[11 + 1])) part_number_into(cfg, &vpd_now);
    // Keeps the running copy's part number equal to the one about to be written to the NVM.
    if (shm) memcpy(shm->shared_manuf, cfg->shared_manuf, 16);
    manuf[0] = 0x41000000u;
    memcpy(&manuf[1], cfg->shared_manuf, 40);
    feat[0] = cfg->shared_feat;
    if (own) {
      // Port blocks start after 11 words (44 bytes), and each is 100 words long, so port 1 begins
      // at word 111. In feat one shared word comes first, which puts port 1 at word 30.
      memcpy(&manuf[11 + 100 * p.port], cfg->port_manuf, 400);
      memcpy(&feat[1 + 29 * p.port], cfg->port_feat, 116);
      memcpy(reinterpret_cast<u8 *>(dir.data()) + offsetof(dir_t, spare_part_num), cfg->spare_num, 20);
    }
    u32 written = 0;
    // Each write only once the ones before it went well.
    auto write = [&](std::vector<u32> &block, u32 n, u32 at, u32 flags) {
      if (st == 0) st = common_nvm_program_nvm(reinterpret_cast<u8 *>(block.data()), n, at, flags, &written);
    };
    write(manuf, 844, manuf_at, NVM_PROG_CRC);
    write(feat, 236, feat_at, NVM_PROG_CRC);
    if (own) {
      write(dir, 232, NVM_DIR_OFFSET, NVM_PROG_CRC);
      if (st == 0 && vpd_action == VPD_STORE_WRITE)
        st = common_nvm_program_nvm(reinterpret_cast<u8 *>(&vpd), 256, NVM_VPD_OFFSET, 0, &written);
      // The partition, NIV, profile and shared blocks, each only when it changed.
      const u32 pi = 2 * p.path + p.port, fi = p.func & 7;
      if (st == 0 && (cfg->macp_gbl != npar->words[0] || memcmp(cfg->macp_port, &npar->words[1 + 3 * pi], 12) ||
          memcmp(cfg->macp_func, &npar->words[NPAR_FUNC_WORD(fi, 0)], 48))) {
        nvm_nic_part_cfg_t block;
        // The block is read again and only this port's and function's words are replaced, so those
        // of other functions stay as the NVM has them. If it is absent, the zeros from fill_block
        // become a new one.
        const int f = fill_block(kTypeNpar, &block, sizeof block);
        if (f < 0) {
          st |= f;
        } else {
          block.words[0] = cfg->macp_gbl;
          memcpy(&block.words[1 + 3 * pi], cfg->macp_port, 12);
          memcpy(&block.words[NPAR_FUNC_WORD(fi, 0)], cfg->macp_func, 48);
          st |= program_block(kTypeNpar, &block, sizeof block);
        }
      }
      if (st == 0 && (memcmp(cfg->niv_gbl, &niv->words[0], 12) || cfg->niv_port != niv->words[3 + pi] ||
                      memcmp(cfg->niv_func, &niv->words[NIV_FUNC_WORD(fi, 0)], 136))) {
        std::vector<nvm_niv_cfg_t> block(1);
        const int f = fill_block(kTypeNiv, block.data(), sizeof block[0]);
        if (f < 0) {
          st |= f;
        } else {
          memcpy(&block[0].words[0], cfg->niv_gbl, 12);
          block[0].words[3 + pi] = cfg->niv_port;
          memcpy(&block[0].words[NIV_FUNC_WORD(fi, 0)], cfg->niv_func, 136);
          st |= program_block(kTypeNiv, block.data(), sizeof block[0]);
          u32 had = 0;
          // A NIV block is accompanied by a profile block, so an empty one is created if none
          // exists. This comes before the profile comparison below, which then finds that block
          // and merges into it.
          if (st == 0) st = common_nvm_nvm_find_image_in_extended_dir(&had, kTypeNivProfiles, nullptr, nullptr, nullptr);
          if (st == 0 && !had) {
            std::vector<u8> zeros(sizeof(nvm_niv_port_profile_t), 0);
            st |= program_block(kTypeNivProfiles, zeros.data(), (u32)zeros.size());
          }
        }
      }
      // Must pick the same half as common_nvm_load_cfg, or one port's profiles would be compared
      // with another's.
      u8 *half = reinterpret_cast<u8 *>(profiles) + 5120 * ((p.path | p.port) & 1);
      if (st == 0 && memcmp(cfg->niv_port_profiles, half, 5120)) {
        std::vector<nvm_niv_port_profile_t> block(1);
        const int f = fill_block(kTypeNivProfiles, block.data(), sizeof block[0]);
        if (f < 0) {
          st |= f;
        } else {
          memcpy(reinterpret_cast<u8 *>(block.data()) + 5120 * ((p.path | p.port) & 1), cfg->niv_port_profiles, 5120);
          st |= program_block(kTypeNivProfiles, block.data(), sizeof block[0]);
        }
      }
      if (st == 0 && memcmp(cfg->extended_dev_info_shared, extended_shared, 80)) {
        u32 found = 0, start = 0, len = 0;
        st = common_nvm_nvm_find_image_in_extended_dir(&found, kTypeCfgShared, &start, &len, nullptr);
        // Keeps whatever an existing block holds beyond the 80 bytes edited here. A stored length
        // of 100 gives 96 bytes, of which the last 16 are written back as read. An absent or
        // shorter block gives 80.
        u32 n = found && len >= 84 ? len - 4 : 80;
        std::vector<u32> block((n + 3) / 4, 0);
        if (st == 0 && found && len >= 4) st = common_nvm_read_nvram(start, block.data(), len - 4, true);
        memcpy(block.data(), cfg->extended_dev_info_shared, 80);
        if (st == 0) st = program_block(kTypeCfgShared, block.data(), n);
      }
    }
    result = st;
  }
  result = update.finish(result);
  // The running copy follows once the NVM holds the setting of every path.
  for (u32 k = 0; k < paths && result == 0 && shm; ++k) {
    const u32 addr = shmem_of_path(k);
    if (addr && common_nvm_store_shmem(addr, k == p.path, (u8)p.port, shm) != 0)
      FWUPG_LOG(PLRY_DBG_WARNING, "shared memory of path %u not updated", k);
  }
  return result;
}

// The addresses start at word 1 of the function's entry, so its word 0 is left alone.
void common_nvm_init_npar_mac_addr(u32 func, int four_port, u32, u32 wwn, nvm_nic_part_cfg_t *block) {
  if (!block || func > 7) return;
  init_addresses(func, four_port, wwn, true, &block->words[NPAR_FUNC_WORD(func, 1)]);
}

// Here two words come before the addresses. Passing false for npar means that no default WWN
// prefixes are added.
void common_nvm_init_niv_mac_addr(u32 func, int four_port, u32 wwn, nvm_niv_cfg_t *block) {
  if (!block || func > 7) return;
  init_addresses(func, four_port, wwn, false, &block->words[NIV_FUNC_WORD(func, 2)]);
}

// Returns 1 only if every port has a nonzero address; a single unset one gives 0. The callers need
// this because they derive partition and NIV addresses from these.
int common_nvm_is_l2_mac_initialized() {
  int four = 0;
  common_nvm_is_4port(&four);
  const u32 ports = four ? 4 : 2;
  for (u32 n = 0; n < ports; ++n) {
    const u32 path = COMMON_NVM_IS_B1x() ? 0 : n & 1;
    const u32 second = COMMON_NVM_IS_B1x() ? n : (four ? n >> 1 : 0);
    // The same address that init_addresses starts from: 300 + 16 and 2068 + 16. With four ports on
    // two paths, port 3 is path 1, second port, at 2084 + 400 = 2484.
    const u32 at = (path ? 2084u : 316u) + 400 * second;
    u32 upper = 0, lower = 0;
    mac_words(at, &upper, &lower);
    if (upper == 0 && lower == 0) return 0;
  }
  return 1;
}

bool common_nvm_is_oem_npar_device(u16 vendor, u16 svid, u16 ssid) {
  static const u16 kIds[] = {0x18D3, 0x3382, 0x339D, 0x1798, 0x17A5, 0x22FA, 0x1916,
                             0x1917, 0x1930, 0x1931, 0x1932, 0x1933, 0x193A};
  if (vendor != ZV_VID_CHIP_VENDOR || svid != ZV_VID_KESSA) return false;
  for (u16 id : kIds)
    if (id == ssid) return true;
  return false;
}

// Runs after a new image is in place, with the block as it was before. The new block's settings
// are kept, while each function's 40 address bytes are put back from the old block or, if there
// was none, derived from the port MACs. Without a block in the NVM now, there is nothing to do.
int common_nvm_handle_mac_partition_data(u32 existed_before, nvm_nic_part_cfg_t before) {
  nvm_nic_part_cfg_t now;
  const int f = fill_block(kTypeNpar, &now, sizeof now);
  if (f <= 0) return f < 0 ? f : 0;
  if (existed_before) {
    for (u32 fn = 0; fn < 8; ++fn)
      memcpy(&now.words[NPAR_FUNC_WORD(fn, 1)], &before.words[NPAR_FUNC_WORD(fn, 1)], 40);
  } else if (common_nvm_is_l2_mac_initialized()) {
    int four = 0;
    common_nvm_is_4port(&four);
    u32 prefix = 0;
    // An unreadable prefix stops here, before programming, as treating it as 0 would write default
    // WWNs instead of the board's own.
    if (!wwn_prefix(&prefix)) return -1;
    for (u32 fn = 0; fn < 8; ++fn) common_nvm_init_npar_mac_addr(fn, four, 0, prefix, &now);
  } else {
    printfWrapper("can not init NPAR MAC addresses block as SF L2 MAC addr are not set\n");
  }
  return program_block(kTypeNpar, &now, sizeof now);
}

// With take_new the new NIV block stays and only receives addresses. Otherwise the former state is
// restored: old NIV and profile blocks are written back, or, if there were none, those now present
// are deleted. None of this happens until all ports have a MAC address.
int common_nvm_handle_niv_data(u8 take_new, u32 existed_before, const nvm_niv_cfg_t &before,
                               const nvm_niv_port_profile_t &profiles_before) {
  if (!common_nvm_is_l2_mac_initialized()) {
    printfWrapper("not all SF L2 MAC addresses are initialized, not configuring NPAR block\n");
    return 0;
  }
  std::vector<nvm_niv_cfg_t> now(1);
  const int f = fill_block(kTypeNiv, now.data(), sizeof now[0]);
  if (f < 0) return f;
  if (take_new) {
    if (f == 0) return 0;
    if (existed_before) {
      // Restores the ten address words from word 2 on; the two words before them keep the new
      // image's values.
      for (u32 fn = 0; fn < 8; ++fn)
        memcpy(&now[0].words[NIV_FUNC_WORD(fn, 2)], &before.words[NIV_FUNC_WORD(fn, 2)], 40);
    } else {
      int four = 0;
      common_nvm_is_4port(&four);
      u32 prefix = 0;
      if (!wwn_prefix(&prefix)) return -1;
      for (u32 fn = 0; fn < 8; ++fn) common_nvm_init_niv_mac_addr(fn, four, prefix, now.data());
    }
    return program_block(kTypeNiv, now.data(), sizeof now[0]);
  }
  if (existed_before) {
    int st = program_block(kTypeNiv, &before, sizeof before);
    if (st == 0) st = program_block(kTypeNivProfiles, &profiles_before, sizeof profiles_before);
    return st;
  }
  if (f == 1) {
    // The directory is located and parsed again for each type, because deleting the first entry
    // changes it. A type without an entry is simply passed over.
    for (u32 type : {kTypeNiv, kTypeNivProfiles}) {
      extended_dir_image_t dir;
      u32 s = 0, l = 0, t = 0, index = 0;
      if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &s, &l, nullptr, &t, nullptr) != 0 ||
          t != NVM_TYPE_EXTENDED_DIR || common_nvm_nvm_parse_extended_dir_image(s, l, &dir) != 0)
        return -1;
      if (common_nvm_nvm_find_extended_dir_entry(type, &dir, &index, nullptr, nullptr, nullptr, nullptr) == 0 &&
          common_nvm_nvm_delete_extended_dir_entry(&dir, index, 0) != 0)
        return -1;
    }
  }
  return 0;
}

// Creates an all-zero block only when none exists, so existing partition settings are never
// overwritten here.
int common_nvm_create_mac_partition_image() {
  u32 found = 0;
  int st = common_nvm_nvm_find_image_in_extended_dir(&found, kTypeNpar, nullptr, nullptr, nullptr);
  if (st != 0 || found) return st;
  nvm_nic_part_cfg_t zeros{};
  return program_block(kTypeNpar, &zeros, sizeof zeros);
}

// Writes in two cases: the table is absent and upgrade is 0, or it exists and upgrade is set. The
// other two combinations print a message and return 0. An upgrade replaces the whole table with a
// fresh one and carries nothing over from the old.
int common_nvm_create_vlan_table_image(int upgrade) {
  u32 found = 0;
  int st = common_nvm_nvm_find_image_in_extended_dir(&found, kTypeVlanTable, nullptr, nullptr, nullptr);
  if (st != 0) return st;
  // The table is 4296 bytes, or 1074 words, all zero but the first.
  std::vector<u32> table(4296 / 4, 0);
  table[0] = 1;
  if (found && !upgrade) {
    printfWrapper("Skip creating VLAN_TABLE image as it already exists.\n");
    return 0;
  }
  if (found) printfWrapper("VLAN_TABLE image exists, Upgrading to Rev%d\n", 1);
  if (!found && upgrade) {
    printfWrapper("VLAN_TABLE not found.\n");
    return 0;
  }
  return program_block(kTypeVlanTable, table.data(), 4296);
}

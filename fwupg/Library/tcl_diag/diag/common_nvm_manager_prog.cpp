// Writing images into the 86531/864xx NVM: one buffer at an address (whole images keep the
// board's own data), one image of the image table into the directory or the extended
// directory, and the upkeep of the extended directory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_manager.h"
#include "dg_nvm.h"
#include "toe_vpd_edit.h"
#include "zv_ids.h"

namespace {

// Handed to the interface's error handler by refuse_version; the programming calls themselves
// still answer -1.
constexpr u32 kErrVersionRefused = 35;
constexpr u32 kTypeWba = 0x10000000u;
constexpr u32 kTypeIscsiBoot = 0xD0000000u;
constexpr u32 kTypeIscsiCprg = 0xB0000000u;
constexpr u32 kTypeFcoeBoot = 0x20000001u;
// The four types that a kTypeFebCfg row can stand for in the extended directory. One call writes
// the first two, and the last two as well on some boards.
constexpr u32 kTypeFebCfg = 0x10000001u, kTypeFebCfg2 = 0x30000001u, kTypeFebCfg3 = 0x60000001u,
              kTypeFebCfg4 = 0x70000001u;
// Images of this type are padded to a multiple of 8 bytes before their CRC when they go into the
// extended directory.
constexpr u32 kTypeB3PcieV2 = 0x00800003u;
constexpr u32 kFwMagic = 0x45901011u;

u32 bswap(u32 v) { return __builtin_bswap32(v); }

// The copy lets p have any alignment; the word comes out in host byte order, so data kept in NVM
// order still needs bswap.
u32 rd32(const u8 *p) {
  u32 v;
  memcpy(&v, p, 4);
  return v;
}
void wr32(u8 *p, u32 v) { memcpy(p, &v, 4); }

// The handler is optional and its call does not end the operation, so each caller returns -1 after
// this.
void refuse_version() {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  if (nvm.m_error_handler) nvm.m_error_handler(kErrVersionRefused);
}

// The CRC word of a block of host-order words, in the form it reads back with swap.
u32 stored_crc(const u32 *words, u32 byte_count) {
  u32 reg = 0xFFFFFFFFu;
  common_nvm_compute_crc(const_cast<u32 *>(words), byte_count, 0, &reg);
  return bswap(~reg);
}

// Rewrites the CRC word after an NVM block from the block's bytes now in NVM.
int fix_nvm_crc(u32 start, u32 length_with_crc) {
  u32 computed = 0, stored = 0;
  int st = common_nvm_compute_image_crc(start, length_with_crc, &computed, &stored);
  if (st != 0) return st;
  return common_nvm_write_nvram(start + length_with_crc - 4, &computed, 4, true);
}

// A directory entry 15 that cannot be read is no absent directory.
int extended_dir_of_nvm(extended_dir_image_t *dir, bool *present) {
  return common_nvm_load_extended_dir(present, nullptr, nullptr, dir);
}

// Writes the extended directory (776 bytes and its CRC) at a fresh place and points entry 15 at it.
int write_extended_dir(extended_dir_image_t *dir, u32 hole_start, u32 hole_length) {
  extended_dir_image_t before, work;
  bool present = false;
  // This is the directory as it stands before the search; comparing it with work afterwards shows
  // which images the search moved.
  if (extended_dir_of_nvm(&before, &present) != 0) return -1;
  if (!present) memset(&before, 0, sizeof before);
  u32 at = 0;
  const int room = common_nvm_find_room(NVM_TYPE_EXTENDED_DIR, sizeof *dir, &work, hole_start, hole_length, &at);
  if (room != 0) return room == NVM_ERR_NO_ROOM ? NVM_ERR_NO_ROOM : -1;
  // Images the search moved: the record follows them.
  for (u32 j = 0; j < before.no_images && j < work.no_images; ++j) {
    const code_entry_t &was = before.extended_dir_images[j], &now = work.extended_dir_images[j];
    if (was.nvm_start_addr == now.nvm_start_addr) continue;
    // Address and attribute must both match, so a record the caller has just replaced or added
    // keeps its own new address and only records of moved images change.
    for (u32 i = 0; i < dir->no_images && i < NVM_EXTENDED_DIR_MAX_IMAGES; ++i)
      if (dir->extended_dir_images[i].nvm_start_addr == was.nvm_start_addr &&
          dir->extended_dir_images[i].code_attribute == was.code_attribute)
        dir->extended_dir_images[i].nvm_start_addr = now.nvm_start_addr;
  }
  u32 written = 0;
  if (common_nvm_program_nvm(reinterpret_cast<u8 *>(dir), sizeof *dir, at, NVM_PROG_CRC, &written) != 0) return -1;
  return common_nvm_update_dir_entry(NVM_EXTENDED_DIR_ENTRY, at, written, 0, NVM_TYPE_EXTENDED_DIR, 0x01000000u);
}

bool type_in(u32 t, std::initializer_list<u32> types) {
  for (u32 x : types)
    if (x == t) return true;
  return false;
}

// IMAGE_MAP_IDX_COUNT means the table has no row of this type; callers must test for it before
// indexing img_table.
u32 row_of_type(u32 type) {
  u32 row = IMAGE_MAP_IDX_COUNT;
  common_nvm_find_entry_in_image_table(type, &row);
  return row;
}

// Room for an image of n bytes; when there is none beside what it makes obsolete, that goes
// first (the hook's NO_ROOM step) and the search runs again.
int room_for(u32 type, u32 n, extended_dir_image_t *dir, u32 *at, const nvm_prog_hook_t &hook) {
  const int st = common_nvm_find_room(type, n, dir, 0, 0, at);
  // Only a full NVM makes room by deleting: a search that failed deletes nothing.
  if (st != NVM_ERR_NO_ROOM || !hook) return st;
  // A deletion that itself found no room for the records it rewrites leaves the NVM full.
  if (const int freed = hook(NVM_PROG_NO_ROOM)) return freed == NVM_ERR_NO_ROOM ? NVM_ERR_NO_ROOM : -1;
  return common_nvm_find_room(type, n, dir, 0, 0, at);
}

// An image made ready for its place: flattened when it has a firmware header (the flat copy
// freed with this record), its load address, and a boot agent with the port's ids.
struct Prepared {
  u8 *work = nullptr, *flat = nullptr;
  u32 n = 0, sram = 0;
  ~Prepared() { free(flat); }
  int prepare(u8 *image, u32 byte_count, u32 type, u32 agent) {
    work = image;
    n = byte_count;
    return common_nvm_perform_image_manipulation(&work, &flat, type, agent, &sram, &n);
  }
};

}  // namespace

// Each port's block takes 400 bytes: port 1 is at 300 + 400 = 700 on path 0 and at 2068 + 400 =
// 2468 on the other. The offset is left unset when the port number cannot be read.
int common_nvm_port_hw_offset(u32 *offset) {
  u32 port = 0;
  if (common_nvm_get_port_num(&port) != 0) return -1;
  *offset = (DG_PATH_NUM() ? 2068u : 300u) + 400u * port;
  return 0;
}

// Bytes 16 to 19 are read without a length check, so the caller must pass at least 20 bytes.
bool common_nvm_is_bcv_image_type(const u8 *image) { return image && rd32(image + 16) == 188; }

// Walks the chain of images in an expansion ROM and puts the given ids into each PCI data
// structure. It edits as it goes: an error in a later image returns -1 with the earlier ones
// already changed.
int common_nvm_update_wba_hdr(u8 *rom, u16 vendor_id, u16 device_id, u32 rom_len) {
  static const u16 kDevices[] = {0x163D, 0x163E, 0x163F, 0x164E, 0x164F, 0x1650, 0x1651, 0x1652, 0x1662, 0x1663,
                                 0x168A, 0x168D, 0x168E, 0x16A1, 0x16A2, 0x16A4, 0x16A5, 0x16AB, 0x16AE};
  u32 o = 0;
  for (;;) {
    // The test for fewer than 26 bytes comes first because rom_len - 26 is unsigned and would wrap
    // to a huge limit. The 26 bytes reach to the end of the pointer at offset 24.
    if (rom_len < 26 || o > rom_len - 26 || (rom[o] | (rom[o + 1] << 8)) != 0xAA55) {
      printfWrapper("Error: Invalid Expansion ROM (incorrect header signature).\n");
      return -1;
    }
    const u32 p = rom[o + 24] | (rom[o + 25] << 8);
    if (p == 0) {
      printfWrapper("Error: ROM hdr exists, but no ROM image\n");
      return -1;
    }
    // The fields used below end at byte 21 of the PCI data structure, hence 22 bytes; the 64-bit
    // sum cannot wrap.
    if ((u64)o + p + 22 > rom_len) {
      printfWrapper("Error: Invalid Expansion ROM (incorrect header signature).\n");
      return -1;
    }
    u8 *pcir = rom + o + p;
    const u16 vid = pcir[4] | (pcir[5] << 8), did = pcir[6] | (pcir[7] << 8);
    bool known = false;
    for (u16 d : kDevices) known = known || d == did;
    // The ids already in the image must be known ones even when they equal the wanted ids, so a
    // ROM for some other device is refused before its header is touched.
    if ((vid != ZV_VID_CHIP_VENDOR && vid != ZV_VID_MAKER) || !known) {
      printfWrapper("Error: Unknown image with DID 0x%04x & VID 0x%04x\n", did, vid);
      return -1;
    }
    if (vid != vendor_id || did != device_id) {
      printfWrapper("Updating PCI ROM header with Vendor ID = 0x%04x Device ID = 0x%04x\n", vendor_id, device_id);
      pcir[4] = (u8)vendor_id;
      pcir[5] = (u8)(vendor_id >> 8);
      pcir[6] = (u8)device_id;
      pcir[7] = (u8)(device_id >> 8);
      const u32 size = rom[o + 2] * 512u;
      // Only code type 0 (PC-AT BIOS) gets a new checksum here, and only when the size byte,
      // counted in 512-byte units, stays inside the buffer.
      if (pcir[20] == 0 && size && (u64)o + size <= rom_len) {
        rom[o + 7] = 0;
        u8 sum = 0;
        for (u32 i = 0; i < size; ++i) sum = (u8)(sum + rom[o + i]);
        // All bytes of the image must add up to 0 modulo 256. Byte 7 is cleared before the sum so
        // its old value does not count: a sum of 0x34 gives 0xCC, and 0x34 + 0xCC = 0x100.
        rom[o + 7] = (u8)(0x100 - sum);
      }
    }
    // Bit 7 of the indicator marks the last image. A length of zero units also ends the walk,
    // since o would otherwise never advance.
    if (pcir[21] & 0x80) return 0;
    const u32 units = pcir[16] | (pcir[17] << 8);
    if (units == 0) return 0;
    // The length in the PCI data structure leads to the next header: 0x80 units move o on by
    // 0x10000 bytes.
    o += units * 512;
  }
}

// Turns an image into the bytes to be stored and finds its load address. With the firmware magic
// the sections are laid out in a new buffer, which the caller owns through new_buffer, and
// byte_count becomes the flat size; otherwise image and count stay and the agent picks the
// address. Answers -1 for a bad image and -2 when memory runs out.
int common_nvm_perform_image_manipulation(u8 **image, u8 **new_buffer, u32 type, u32 agent, u32 *out_sram_start,
                                          u32 *byte_count) {
  if (new_buffer) *new_buffer = nullptr;
  u32 sram = 0;
  // The header is 22 words, or 88 bytes; a shorter buffer is taken as an image without a header.
  if (*byte_count >= 88 && rd32(*image) == kFwMagic) {
    u32 h[22];
    memcpy(h, *image, sizeof h);
    const u32 base = h[4 + 1];  // text.address
    u32 top = 0;
    // Six sections follow from word 4 on, each as file offset, address and length. The flat copy
    // runs from the text address to the highest section end: text at 0x1000 with 0x100 bytes and
    // data at 0x1200 with 0x80 give 0x1280 - 0x1000 = 0x280 bytes.
    for (u32 k = 0; k < 6; ++k) {
      const u32 addr = h[4 + 3 * k + 1], len = h[4 + 3 * k + 2];
      if ((u64)addr + len > top) top = addr + len;
    }
    if (top < base) return -1;
    const u32 size = top - base;
    // Zero filling matters: gaps between sections, and sections without a file offset, are never
    // copied into and must read as zero. In the example above, 0x100 to 0x1FF stay zero.
    u8 *flat = static_cast<u8 *>(calloc(1, (size_t)size + 4));
    if (!flat) return -2;
    for (u32 k = 0; k < 6; ++k) {
      const u32 off = h[4 + 3 * k], addr = h[4 + 3 * k + 1], len = h[4 + 3 * k + 2];
      // A section without file data, or below the text address, has nothing to copy; the sixth
      // counts only when header word 1 is nonzero.
      if (off == 0 || addr < base || (k == 5 && h[1] == 0)) continue;
      // Both ends are checked before the copy: the source must lie within the file and the target
      // within the flat buffer. The 64-bit sums keep a large offset or length from wrapping past
      // the test.
      if ((u64)off + len > *byte_count || (u64)addr - base + len > size) {
        free(flat);
        return -1;
      }
      memcpy(flat + (addr - base), *image + off, len);
    }
    *image = flat;
    if (new_buffer) *new_buffer = flat;
    *byte_count = size;
    sram = base;
  } else {
    switch (agent & NVM_ATTR_AGENT_MASK) {
      case 0x03000000u: sram = 0x1C0000; break;
      case 0x04000000u: sram = 0x240000; break;
      case 0x05000000u: sram = 0x2C0000; break;
      case 0x06000000u: sram = 0x340000; break;
      default: sram = 0x8000010; break;
    }
  }
  // These types are recorded with load address 0, whatever the agent or the firmware header gave.
  if (type_in(type, {0xB0000001u, 0xC0000001u, 0x30000000u, 0xF0000003u, 0x00800003u, 0xA0000003u, kTypeWba}))
    sram = 0;
  // The port's ids come from the first word of its NVM block, vendor in the upper half and device
  // in the lower: 0xAAAA168E means vendor 0xAAAA, device 0x168E.
  if (type == kTypeWba) {
    u32 off = 0, pci_id = 0;
    if (common_nvm_port_hw_offset(&off) != 0 || common_nvm_read_nvram(off, &pci_id, 4, true) != 0 ||
        common_nvm_update_wba_hdr(*image, (u16)(pci_id >> 16), (u16)pci_id, *byte_count) != 0) {
      // The pointer is cleared after the free so that the destructor of Prepared does not free the
      // same buffer again.
      if (new_buffer && *new_buffer) {
        free(*new_buffer);
        *new_buffer = nullptr;
      }
      return -1;
    }
  }
  if (out_sram_start) *out_sram_start = sram;
  return 0;
}

// Works on a padded copy, so the caller's buffer is not changed. At address 0 the board's data is
// first merged into the copy as the flags ask; then the copy is brought to host order, gets its
// CRC and is written, and partition data goes back last. out_written is 0 until all pieces and CRC
// repairs are done, and then counts padding and CRC too.
int common_nvm_program_nvm(u8 *buffer, u32 byte_count, u32 address, u32 flags, u32 *out_written) {
  const u32 extra = flags & NVM_PROG_PAD8 ? 4 : 0;
  std::vector<u8> data((size_t)byte_count + extra + 8, 0);
  if (byte_count) memcpy(data.data(), buffer, byte_count);
  // Rounds up to 4 bytes, or to 8 with NVM_PROG_PAD8: 10 bytes become 12, or (10 + 4 + 3) & ~7 =
  // 16. The 8 spare bytes in data leave room for the rounding and the CRC word.
  u32 L = (byte_count + extra + 3) & (flags & NVM_PROG_PAD8 ? ~7u : ~3u);
  const u32 paths = COMMON_NVM_IS_B1x() ? 1 : 2;
  if (out_written) *out_written = 0;
  u8 *img = data.data();
  const bool nvm_order = flags & NVM_PROG_NVM_ORDER;
  // While the board's data is merged in, the copy may still be in NVM byte order; get and set hide
  // this, so the code around them deals in host-order values.
  auto get = [&](u32 k) { return nvm_order ? bswap(rd32(img + k)) : rd32(img + k); };
  auto set = [&](u32 k, u32 v) { wr32(img + k, nvm_order ? bswap(v) : v); };
  bool fix_manuf = false, fix_feature = false;
  bool npar_found = false, niv_found = false;
  u32 npar_f = 0, niv_f = 0, prof_f = 0;
  nvm_nic_part_cfg_t npar{};
  nvm_niv_cfg_t niv{};
  std::vector<nvm_niv_port_profile_t> profiles(1);
  // Partition data must be read before the first write, as a whole image may replace the blocks it
  // comes from.
  const bool partitions = ((flags & NVM_PROG_PARTITIONS) && !(flags & NVM_PROG_NO_MAC)) || (flags & NVM_PROG_KEEP_CFG);
  // The board's partition blocks; one that cannot be read is no block the board lacks.
  auto read_partitions = [&]() {
    int st = common_nvm_nvm_fill_mac_partition_info(&npar, &npar_f);
    if (st == 0) st = common_nvm_nvm_fill_niv_info(&niv, &niv_f);
    if (st == 0) st = common_nvm_nvm_fill_niv_profiles_info(profiles.data(), &prof_f);
    npar_found = npar_f != 0;
    niv_found = niv_f != 0;
    return st;
  };
  bool partitions_read = false;
  if (address == 0) {
    // VPD serial and EC numbers of the board.
    if (L > NVM_VPD_OFFSET + 256 - 1 && (flags & (NVM_PROG_KEEP_EC | NVM_PROG_KEEP_SERIAL))) {
      media_vpd_t nvm_vpd{}, img_vpd{};
      int st = common_nvm_read_nvram(NVM_VPD_OFFSET, reinterpret_cast<u32 *>(&nvm_vpd), 256, true);
      if (st != 0) return st;
      memcpy(&img_vpd, img + NVM_VPD_OFFSET, 256);
      // The field merge needs both VPD copies in the same byte order, so the image's is swapped
      // for it and swapped back below before it returns to the buffer.
      if (nvm_order) dg_os_swap_bytes(reinterpret_cast<u32 *>(&img_vpd), 256);
      if (!vpd_keep_board_fields(&img_vpd, &nvm_vpd, flags & NVM_PROG_KEEP_SERIAL, flags & NVM_PROG_KEEP_EC, false)) {
        printfWrapper("VPD fields do not fit the VPD area.\n");
        return -1;
      }
      if (nvm_order) dg_os_swap_bytes(reinterpret_cast<u32 *>(&img_vpd), 256);
      memcpy(img + NVM_VPD_OFFSET, &img_vpd, 256);
    }
    // The board's configuration blocks, but the image's MAC addresses.
    if (flags & NVM_PROG_KEEP_CFG) {
      for (u32 p = 0; p < paths; ++p) {
        const u32 feat = p ? 2872u : 1104u, shared = p ? 2028u : 260u, port0 = p ? 2068u : 300u;
        // Copies word by word from NVM and stops without error where the image ends. With
        // skip_macs, bytes 16 to 39 of each 400-byte port block keep the image's content: 316 to
        // 339 and 716 to 739 on path 0.
        auto copy = [&](u32 from, u32 n, bool skip_macs) {
          for (u32 k = 0; k < n; k += 4) {
            if (from + k + 4 > L) return 0;
            if (skip_macs && (k % 400) >= 16 && (k % 400) <= 36) continue;
            u32 w = 0;
            int st = common_nvm_read_nvram(from + k, &w, 4, true);
            if (st != 0) return st;
            set(from + k, w);
          }
          return 0;
        };
        int st = copy(feat, 240, false);
        if (st == 0) st = copy(shared, 40, false);
        if (st == 0) st = copy(port0, 800, true);
        if (st != 0) return st;
      }
      fix_feature = true;
    }
    if (!(flags & NVM_PROG_NO_MAC)) {
      if (flags & NVM_PROG_PARTITIONS) {
        if (read_partitions() != 0) return -1;
        partitions_read = true;
      }
      // The offsets ascend, so the first one beyond the image ends the loop. The first six belong
      // to path 0 and the other six are used only with two paths.
      static const u32 kPairs[] = {320, 328, 696, 720, 728, 1096, 2088, 2096, 2464, 2488, 2496, 2864};
      const u32 n = paths > 1 ? 12 : 6;
      for (u32 i = 0; i < n && kPairs[i] + 4 <= L; ++i) {
        int st = common_nvm_keep_mac(kPairs[i], img, nvm_order);
        if (st != 0) return st;
      }
      fix_manuf = true;
    }
    if (!(flags & NVM_PROG_NO_ISCSI_CFG)) {
      int st = common_nvm_keep_iscsi_fcoe_boot_config(L, img, nvm_order, 1);
      if (st != 0) return st;
    }
    if (!(flags & NVM_PROG_NO_FCOE_CFG)) {
      int st = common_nvm_keep_iscsi_fcoe_boot_config(L, img, nvm_order, 0);
      if (st != 0) return st;
    }
    bool stored_any = false;
    for (u32 p = 0; p < paths; ++p) {
      const u32 start = p ? 2024u : 256u;
      // The block is 211 words (844 bytes) with its CRC behind it, at 256 + 844 = 1100 or 2024 +
      // 844 = 2868. An image that ends before that word has no place for the CRC. This must come
      // after every merge above, since they change the bytes it covers.
      if (L <= start + 844) continue;
      std::vector<u32> block(211);
      for (u32 k = 0; k < 211; ++k) block[k] = get(start + 4 * k);
      set(start + 844, stored_crc(block.data(), 844));
      stored_any = true;
    }
    // With a CRC already in the buffer, the repair from NVM after the write is left out.
    if (stored_any) fix_manuf = false;
  }
  if (partitions && !partitions_read && read_partitions() != 0) return -1;
  // From here on the buffer is in host order in either case, as both stored_crc and the swapping
  // write expect.
  if (nvm_order) dg_os_swap_bytes(reinterpret_cast<u32 *>(img), L);
  if (flags & NVM_PROG_CRC) {
    wr32(img + L, stored_crc(reinterpret_cast<const u32 *>(img), L));
    L += 4;
  }
  // Pieces of at most 1024 bytes: 2500 bytes go out as 1024, 1024 and 452. A failure stops at once
  // and leaves the earlier pieces written.
  for (u32 off = 0; off < L; off += 1024) {
    const u32 piece = L - off < 1024 ? L - off : 1024;
    if (common_nvm_write_nvram(address + off, reinterpret_cast<u32 *>(img + off), piece, true) != 0) return -1;
  }
  for (u32 p = 0; p < paths && address == 0; ++p) {
    // These repairs read the blocks back from NVM, so they can only run after the write. They
    // serve blocks whose CRC was not computed in the buffer.
    if (fix_manuf && fix_nvm_crc(p ? 2024u : 256u, 848) != 0) return -1;
    if (fix_feature && fix_nvm_crc(p ? 2872u : 1104u, 240) != 0) return -1;
  }
  if (out_written) *out_written = L;
  // The partition blocks go back as images in the extended directory. That call comes back into
  // this function with only the CRC and padding flags, so it does not reach this step a second
  // time.
  if (flags & NVM_PROG_KEEP_CFG) {
    if (npar_found) {
      const u32 row = row_of_type(0x50000001u);
      if (row == IMAGE_MAP_IDX_COUNT ||
          common_nvm_prog_image_in_extended_dir(reinterpret_cast<u8 *>(&npar), sizeof npar, row, 0, 1, 0, 0) != 0)
        return -1;
    } else if (common_nvm_handle_mac_partition_data(0, npar) != 0) {
      return -1;
    }
    if (common_nvm_handle_niv_data((flags & NVM_PROG_NIV_TAKE_NEW) != 0, niv_found, niv, profiles[0]) != 0) return -1;
  } else if ((flags & NVM_PROG_PARTITIONS) && !(flags & NVM_PROG_NO_MAC)) {
    // The board's partition data put back: one not put back is a failed programming.
    const int npar_st = common_nvm_handle_mac_partition_data(npar_found, npar);
    // Runs even when the first restore failed, so one bad block does not keep the other from being
    // put back; both results are judged afterwards.
    const int niv_st = common_nvm_handle_niv_data((flags & NVM_PROG_NIV_TAKE_NEW) != 0, niv_found, niv, profiles[0]);
    if (npar_st != 0 || niv_st != 0) return -1;
  }
  return 0;
}

// Programs one row's image into the main directory. The image is written first and recorded
// afterwards, so a failed write leaves the old record in place. A version refusal comes before any
// NVM change.
int common_nvm_prog_image_by_idx(u8 *image, u32 byte_count, u32 row, u8 check_versions) {
  if (row >= IMAGE_MAP_IDX_COUNT || !image) return -1;
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  const image_map_t &r = img_table[row];
  u32 type = r.type, agent = r.agent;
  if (strcmp(r.name, "I_B_CFG") == 0 && toe_get_long_or(nvm.m_tcl_interp, "PORT0", 1) == 0) type = 0x50000000u;
  if (type == kTypeIscsiBoot && common_nvm_is_bcv_image_type(image)) agent = 0x09000000u;
  Prepared p;
  if (p.prepare(image, byte_count, type, agent) != 0) return -1;
  u8 *work = p.work;
  const u32 n = p.n, sram = p.sram;
  u32 index = NVM_DIR_ENTRIES, prev = 0;
  const int lookup = common_nvm_nvm_find_dir_entry(type, &index, &prev);
  // -1 means the type has no entry yet, which is fine for a first image; other nonzero results are
  // real failures.
  if (lookup != 0 && lookup != -1) return -1;
  const bool found = lookup == 0;
  char old_ver[256] = {}, new_ver[256] = {};
  common_nvm_fw_ver_string_of_image(work, n, r.name, new_ver);
  if (!found) {
    if (common_nvm_find_empty_entry(&index) != 0) return -1;
  }
  // BC1 can be reported as not found and still come with an address in prev; it then counts as an
  // upgrade, and the old version is read from there.
  if (!found && (type != NVM_TYPE_BC1 || prev == 0)) {
    printfWrapper("Upgrading %s image: first time image, ver is %s\n", r.name, new_ver);
  } else {
    if (common_nvm_read_fw_ver_string(prev, r.name, old_ver) != 0) return -1;
    if (!check_versions) {
      printfWrapper("Forced upgrading %s image: from ver %s to ver %s\n", r.name, old_ver, new_ver);
    } else {
      const int ok = type == kTypeWba ? common_nvm_image_wba_version_validation(prev, (u64)(uintptr_t)work, n)
                                      : common_nvm_image_version_validation(r.name, old_ver, new_ver);
      if (ok != 0) {
        refuse_version();
        return -1;
      }
      printfWrapper("Upgrading %s image: from ver %s to ver %s\n", r.name, old_ver, new_ver);
    }
  }
  // What the new image makes obsolete goes once it is recorded.
  nvm_prog_hook_t obsolete;
  // The hook does nothing at NVM_PROG_ACCEPTED and deletes at the other steps, so one call may run
  // the deletion twice: when room is short and again once the image is recorded.
  if (type == NVM_TYPE_BC1)
    obsolete = [](nvm_prog_step_t step) {
      return step == NVM_PROG_ACCEPTED ? 0 : common_nvm_delete_mfw_and_swim_images(DELETE_MFW_CMD_DELETE_ALL_MFWS, 1);
    };
  if (type == kTypeIscsiBoot) {
    int a = 0, b = 0, c = 0;
    // Only a major version above 6 makes the old image obsolete: "v7.0.1" sets the hook, "v6.2.0"
    // does not, and neither does a text that fails to parse.
    if (sscanf(new_ver, "v%d.%d.%d", &a, &b, &c) == 3 && a > 6)
      obsolete = [](nvm_prog_step_t step) {
        return step == NVM_PROG_ACCEPTED ? 0 : common_nvm_delete_primary_entry(kTypeIscsiCprg, "Remove ISCSI_BOOT_CPRG image.\n");
      };
  }
  extended_dir_image_t dir;
  u32 at = 0, written = 0;
  const int room = room_for(type, n, &dir, &at, obsolete);
  if (room == NVM_ERR_NO_ROOM) {
    printfWrapper("Not enough space in NVM.\n");
    return NVM_ERR_NO_ROOM;
  }
  if (room != 0) return -1;
  // The room found is beside the old image, which stays whole until the new one is recorded.
  if (common_nvm_program_nvm(work, n, at, NVM_PROG_CRC, &written) != 0) {
    printfWrapper("Programming NVM failed.\n");
    return -1;
  }
  // BC1 is recorded in the bootstrap and not in a directory entry, so it returns here with its own
  // clean-up.
  if (type == NVM_TYPE_BC1) {
    if (common_nvm_update_bootstrap(sram, written, at) != 0) return -1;
    return obsolete(NVM_PROG_RECORDED) == 0 ? 0 : -1;
  }
  if (type == kTypeWba) {
    // The size is stored as a power of two above 1 KiB: 70000 bytes need 2^17, so k becomes 7, and
    // 1024 bytes or fewer give 0. The search stops at 2^23.
    u32 k = 10;
    while (k < 23 && (1u << k) < n) ++k;
    k -= 10;
    const u32 functions = common_nvm_number_of_brava_functions();
    for (u32 f = 0; f < functions; ++f) {
      std::vector<nvm_cfg_b3> cfg(2);
      std::vector<nvm_nic_part_cfg_t> npar(1);
      std::vector<nvm_niv_cfg_t> niv(1);
      std::vector<nvm_niv_port_profile_t> profiles(1);
      u32 shared[64] = {};
      int st = common_nvm_load_cfg(&cfg[0], &cfg[1], npar.data(), niv.data(), profiles.data(), shared);
      if (st == 0) {
        for (nvm_cfg_b3 &c : cfg)
          c.port_feat[NVM_CFG_WBA_CONFIG] = (c.port_feat[NVM_CFG_WBA_CONFIG] & ~0x000FF000u) | (k << 12);
        st = common_nvm_store_cfg(&cfg[0], &cfg[1], npar.data(), niv.data(), profiles.data(), shared);
      }
      if (st == 0 && functions > 1) st = common_nvm_select_other_func();
      if (st != 0) return st;
    }
  }
  // This switches the directory to the new image. The obsolete images go only after it succeeds,
  // so a failure here does not trigger that deletion.
  if (common_nvm_update_dir_entry(index, at, written, sram, type, agent) != 0) return -1;
  if (obsolete && obsolete(NVM_PROG_RECORDED) != 0) return -1;
  return 0;
}

// Programs a row's image into the extended directory, making the directory first if there is none.
// One row may stand for several types, each handled in full before the next, so an error can leave
// earlier types already updated. With info_only nothing is written; for NVM_TYPE_MFW1 the version
// is left in the new_mfw globals.
int common_nvm_prog_image_in_extended_dir(u8 *image, u32 byte_count, u32 row, u8 check_versions, u8 quiet,
                                          u8 delete_unused_swim, u8 info_only) {
  if (row >= IMAGE_MAP_IDX_COUNT || !image) return -1;
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  const image_map_t &r = img_table[row];
  // The management firmware goes in force with one write; the other MFW images (and the
  // unused SWIM group) leave with it.
  if (r.type == NVM_TYPE_MFW1 && !info_only) {
    u32 active = 0, holding = 0;
    common_nvm_find_active_unused_swim_images(&active, &holding);
    // Applied to the directory copy: put(0) records the new image, then the replaced types are
    // dropped. SWIM rows go only when the active group is known to be 1 or 2; any other value
    // leaves them all.
    const auto edit = [&](extended_dir_image_t *d, const std::function<void(size_t)> &put) {
      put(0);
      common_nvm_ext_dir_drop(d, NVM_TYPE_MFW2);
      common_nvm_ext_dir_drop(d, NVM_TYPE_MFW2_A);
      if (delete_unused_swim && (active == 1 || active == 2))
        for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) common_nvm_ext_dir_drop(d, common_nvm_swim_type(active == 1, k));
      return 0;
    };
    return common_nvm_prog_mfw_set({{image, byte_count, row}}, check_versions, edit, {}) == NVM_SET_WRITTEN ? 0 : -1;
  }
  const long port0 = toe_get_long_or(nvm.m_tcl_interp, "PORT0", 1);
  u32 off = 0, pci_id = 0, pci_sub_id = 0;
  if (common_nvm_port_hw_offset(&off) != 0 || common_nvm_read_nvram(off, &pci_id, 4, true) != 0 ||
      common_nvm_read_nvram(off + 4, &pci_sub_id, 4, true) != 0)
    return -1;
  std::vector<u32> types{r.type};
  u32 extra = 0;
  if (r.type == kTypeFebCfg) {
    // PORT0 decides which of the two types is written first; the order also matters when a version
    // is refused below.
    types = port0 != 0 ? std::vector<u32>{kTypeFebCfg, kTypeFebCfg2} : std::vector<u32>{kTypeFebCfg2, kTypeFebCfg};
    int four = 0;
    common_nvm_is_4port(&four);
    const long did = toe_get_long_or(nvm.m_tcl_interp, "DID", 0);
    if ((four && (did == 0x168D || did == 0x16A1 || did == 0x16A2 || did == 0x16A4)) ||
        common_nvm_is_oem_npar_device((u16)(pci_id >> 16), (u16)pci_sub_id, (u16)(pci_sub_id >> 16))) {
      types.push_back(kTypeFebCfg3);
      types.push_back(kTypeFebCfg4);
    }
  }
  if (r.type == kTypeB3PcieV2) extra = NVM_PROG_PAD8;
  for (size_t ti = 0; ti < types.size(); ++ti) {
    const u32 type = types[ti];
    const u32 trow = row_of_type(type);
    const char *name = trow < IMAGE_MAP_IDX_COUNT ? img_table[trow].name : r.name;
    extended_dir_image_t dir;
    bool present = false;
    if (extended_dir_of_nvm(&dir, &present) != 0) return -1;
    // A new, empty directory is written and entered before any image. present stays false, so the
    // type counts as not existing in this round.
    if (!present) {
      if (!info_only) {
        memset(&dir, 0, sizeof dir);
        u32 at = 0, written = 0;
        extended_dir_image_t work;
        if (common_nvm_find_room(NVM_TYPE_EXTENDED_DIR, sizeof dir, &work, 0, 0, &at) != 0 ||
            common_nvm_program_nvm(reinterpret_cast<u8 *>(&dir), sizeof dir, at, NVM_PROG_CRC, &written) != 0 ||
            common_nvm_update_dir_entry(NVM_EXTENDED_DIR_ENTRY, at, written, 0, NVM_TYPE_EXTENDED_DIR,
                                        0x01000000u) != 0)
          return -1;
      }
    }
    u32 index = 0, prev = 0, prev_len = 0;
    const bool existing =
        present && common_nvm_nvm_find_extended_dir_entry(type, &dir, &index, &prev, nullptr, &prev_len, nullptr) == 0;
    u32 agent = trow < IMAGE_MAP_IDX_COUNT ? img_table[trow].agent : r.agent;
    if (type == kTypeFcoeBoot && common_nvm_is_bcv_image_type(image)) agent = 0x09000000u;
    Prepared p;
    if (p.prepare(image, byte_count, type, agent) != 0) return -1;
    u8 *work = p.work;
    const u32 n = p.n, sram = p.sram;
    char old_ver[256] = {}, new_ver[256] = {};
    common_nvm_fw_ver_string_of_image(work, n, name, new_ver);
    // With info_only unset, MFW1 has already left through the set programming above, so this runs
    // only for a query. A version with fewer than four numbers gets 0 as its last one.
    if (type == NVM_TYPE_MFW1) {
      int a = 0, b = 0, c = 0, d = 0;
      if (sscanf(new_ver, "MFW1 %d.%d.%d.%d", &a, &b, &c, &d) < 4) d = 0;
      new_mfw_major = (u32)a;
      new_mfw_minor = (u32)b;
      new_mfw_build = (u32)c;
      new_mfw_drop = (u32)d;
    }
    if (info_only) return 0;
    if (existing) {
      if (common_nvm_read_fw_ver_string(prev, name, old_ver) != 0) return -1;
      if (!check_versions) {
        if (!quiet) printfWrapper("Forced upgrading %s image: from ver %s to ver %s\n", name, old_ver, new_ver);
      } else if (common_nvm_image_version_validation(name, old_ver, new_ver) == 0) {
        printfWrapper("Upgrading %s image: from ver %s to ver %s\n", name, old_ver, new_ver);
      } else {
        // A refusal of one of the first two types is passed over while another type is still to
        // come; on the last type it fails the call.
        if (ti + 1 < types.size() && (type == kTypeFebCfg || type == kTypeFebCfg2)) continue;
        refuse_version();
        return -1;
      }
    } else {
      printfWrapper("Upgrading %s image: to version %s\n", name, new_ver);
    }
    u32 at = 0, written = 0;
    // The image and then its record: the extended directory's room beside it is known first.
    const u32 image_len = extra ? ((n + 4 + 3) & ~7u) + 4 : ((n + 3) & ~3u) + 4;
    int room = common_nvm_find_room(type, n, &dir, 0, 0, &at);
    if (room == 0) {
      // Tests whether the rewritten directory still fits once the image occupies its range.
      // Without this an image could be written that no directory can record.
      const int ext = common_nvm_room_found(NVM_TYPE_EXTENDED_DIR, sizeof dir, at, image_len, nullptr);
      room = ext > 0 ? 0 : ext == 0 ? NVM_ERR_NO_ROOM : -1;
    }
    if (room == NVM_ERR_NO_ROOM) {
      printfWrapper("Not enough space in NVM.\n");
      return NVM_ERR_NO_ROOM;
    }
    if (room != 0) return -1;
    // The directory as the search and the deletions left it.
    if (extended_dir_of_nvm(&dir, &present) != 0) return -1;
    if (!present) memset(&dir, 0, sizeof dir);
    if (common_nvm_program_nvm(work, n, at, NVM_PROG_CRC | extra, &written) != 0) {
      printfWrapper("Programming NVM failed.\n");
      return -1;
    }
    if (extended_dir_of_nvm(&dir, &present) != 0) return -1;
    if (!present) memset(&dir, 0, sizeof dir);
    // The old length is taken from the directory as it is now, because the update subtracts it
    // from the total. A new type must give 0, or the total would come out too small.
    if (common_nvm_nvm_find_extended_dir_entry(type, &dir, &index, nullptr, nullptr, &prev_len, nullptr) != 0)
      prev_len = 0;
    if (common_nvm_nvm_update_extended_dir_image(&dir, type, written, at, sram, prev_len, agent) != 0) return -1;
  }
  return 0;
}

// Replaces the record of the type or appends one, then writes the directory anew. The change is
// made in a copy, so dir is untouched unless the write succeeds; after that it also holds the
// addresses of images moved on the way.
int common_nvm_nvm_update_extended_dir_image(extended_dir_image_t *dir, u32 type, u32 byte_count, u32 nvm_start,
                                             u32 sram_start, u32 previous_byte_count, u32 agent) {
  if (!dir) return -1;
  u32 index = 0;
  const bool append = common_nvm_nvm_find_extended_dir_entry(type, dir, &index, nullptr, nullptr, nullptr, nullptr) != 0;
  if (append) {
    if (dir->no_images >= NVM_EXTENDED_DIR_MAX_IMAGES) return -1;
    index = dir->no_images;
  }
  extended_dir_image_t next = *dir;
  const u32 rounded = (byte_count + 3) & ~3u;
  if (append) next.no_images++;
  // Unsigned arithmetic that wraps correctly when the image shrinks: a total of 0x1000 with 0x200
  // replaced by 0x100 gives 0x1000 + 0xFFFFFF00 = 0xF00.
  next.total_byte_cnt += rounded - previous_byte_count;
  next.extended_dir_images[index] = code_entry_t{
      sram_start,
      (type & NVM_ATTR_TYPE_MASK) | (rounded & NVM_ATTR_LENGTH_MASK) | (agent & NVM_ATTR_AGENT_MASK),
      (nvm_start + 3) & ~3u};
  // The image just written is in no directory yet, so its range is passed along to the room search
  // for the directory.
  if (write_extended_dir(&next, nvm_start, byte_count) != 0) return -1;
  *dir = next;
  return 0;
}

// The last record fills the gap, so the order is not kept and a loop over the directory must look
// at the same index again. The caller must ensure that index is below no_images, which also rules
// out an empty directory. Only memory changes here.
void common_nvm_ext_dir_remove_at(extended_dir_image_t *dir, u32 index) {
  dir->total_byte_cnt -= dir->extended_dir_images[index].code_attribute & NVM_ATTR_LENGTH_MASK;
  const u32 last = dir->no_images - 1;
  dir->extended_dir_images[index] = dir->extended_dir_images[last];
  dir->extended_dir_images[last] = code_entry_t{0, 0, 0};
  dir->no_images--;
}

// The third parameter is not used. dir is changed before the write, so after a failure it no
// longer matches the NVM and should be loaded again.
int common_nvm_nvm_delete_extended_dir_entry(extended_dir_image_t *dir, u32 index, u32) {
  if (!dir || dir->no_images == 0 || index >= dir->no_images || index >= NVM_EXTENDED_DIR_MAX_IMAGES) return -1;
  // Removing the only image clears entry 15 instead of writing a directory with no images.
  if (dir->no_images == 1) {
    if (common_nvm_update_dir_entry(NVM_EXTENDED_DIR_ENTRY, 0, 0, 0, 0, 0) != 0) return -1;
    memset(dir, 0, sizeof *dir);
    return 0;
  }
  common_nvm_ext_dir_remove_at(dir, index);
  // NVM_ERR_NO_ROOM passes through to the caller here, unlike in the update, which turns it into
  // -1.
  return write_extended_dir(dir, 0, 0);
}

// Compares the stored total with the sum of the record lengths: records of 0x110 and 0x210 must
// give 0x320. A missing directory counts as correct.
int common_nvm_validate_extended_dir_byte_cnt() {
  extended_dir_image_t dir;
  bool present = false;
  if (extended_dir_of_nvm(&dir, &present) != 0) return -1;
  if (!present) return 0;
  u32 sum = 0;
  for (u32 i = 0; i < dir.no_images; ++i) sum += dir.extended_dir_images[i].code_attribute & NVM_ATTR_LENGTH_MASK;
  if (sum == dir.total_byte_cnt) return 0;
  printfWrapper("Fixing extended dir byte_cnt value from 0x%x to 0x%x.\n", dir.total_byte_cnt, sum);
  dir.total_byte_cnt = sum;
  u32 start = 0, written = 0;
  if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &start, nullptr, nullptr, nullptr, nullptr) != 0) return -1;
  // The size does not change, so the directory is rewritten where it stands, with a new CRC, and
  // entry 15 needs no update.
  return common_nvm_program_nvm(reinterpret_cast<u8 *>(&dir), sizeof dir, start, NVM_PROG_CRC, &written) == 0 ? 0
                                                                                                             : -1;
}

namespace {
// Deletes the first image-table row whose name holds the word; missing_ok answers 0 without one.
int delete_named_image(const char *word, bool missing_ok) {
  u32 row = IMAGE_MAP_IDX_COUNT;
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT && row == IMAGE_MAP_IDX_COUNT; ++i)
    if (strstr(img_table[i].name, word)) row = i;
  extended_dir_image_t dir;
  bool present = false;
  if (extended_dir_of_nvm(&dir, &present) != 0) return -1;
  u32 index = 0;
  if (!present || row == IMAGE_MAP_IDX_COUNT ||
      common_nvm_nvm_find_extended_dir_entry(img_table[row].type, &dir, &index, nullptr, nullptr, nullptr, nullptr) != 0)
    return missing_ok ? 0 : -1;
  return common_nvm_nvm_delete_extended_dir_entry(&dir, index, 0);
}

bool shadow_ncsi_board(u16 svid, u16 ssid) {
  return svid == ZV_VID_MORRIN ||
         (svid == ZV_VID_CHIP_VENDOR && (ssid == 0x1006 || ssid == 0x1007 || ssid == 0x1008 || ssid == 0x1014));
}
bool bdn_board(u16 svid, u16) { return svid == ZV_VID_KESSA; }

// An all-zero image of the type for boards whose port-0 subsystem ids pass the test.
void add_empty_image(u32 type, u32 length) {
  if (common_nvm_empty_image_wanted(type) != 1) return;
  u32 found = 0;
  if (common_nvm_nvm_find_image_in_extended_dir(&found, type, nullptr, nullptr, nullptr) != 0 || found) return;
  const u32 row = row_of_type(type);
  if (row == IMAGE_MAP_IDX_COUNT) return;
  std::vector<u8> zeros(length, 0);
  common_nvm_prog_image_in_extended_dir(zeros.data(), length, row, 0, 0, 0, 0);
}
}  // namespace

// A missing image is an error here, whereas the WCM call below takes it as success.
int common_nvm_delete_vpd_image() { return delete_named_image("VPD", false); }
int common_nvm_delete_wcm_image() { return delete_named_image("WCM", true); }

int common_nvm_empty_image_wanted(u32 type) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  u32 shmem = 0, sub = 0;
  if (!nvm.m_td_read_reg32 || nvm.m_td_read_reg32(nvm.m_current_dev_index, NVM_REG_SHMEM_ADDR, &shmem) != 0 ||
      nvm.m_td_read_reg32(nvm.m_current_dev_index, shmem + 56, &sub) != 0)
    return -1;
  bool (*wanted)(u16, u16) = type == NVM_B3_TYPE_BDN ? bdn_board : shadow_ncsi_board;
  return wanted((u16)sub, (u16)(sub >> 16)) ? 1 : 0;
}

void add_shadow_morrin_ncsi_image() { add_empty_image(NVM_TYPE_BOOT_CFG_SHADOW, NVM_BOOT_CFG_SHADOW_BYTES); }

void add_bdn_image() { add_empty_image(NVM_B3_TYPE_BDN, NVM_BDN_BYTES); }

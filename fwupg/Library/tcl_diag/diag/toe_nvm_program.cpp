// Legacy NVM image programming: a buffer written at an NVM offset (a whole-NVM image keeps the
// board's own data), and one image of a kind placed in the image space with its CRC word,
// directory entry or bootstrap record, compacting the space when it is fragmented.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"

namespace {

const u32 kChunk = 1024;

u32 bswap(u32 v) { return __builtin_bswap32(v); }

// Words of a caller's buffer in its own form (big_endian: NVM byte order).
struct BufWords {
  u8 *buf;
  u32 len;
  bool be;
  u32 get(u32 off) const {
    u32 w;
    memcpy(&w, buf + off, 4);
    return be ? bswap(w) : w;
  }
  void set(u32 off, u32 v) {
    if (be) v = bswap(v);
    memcpy(buf + off, &v, 4);
  }
  bool has(u32 off) const { return off + 4 <= len; }
};

u32 adapter_word(const NVM_INTERFACE &nvm, u32 dev, u32 addr) {
  u32 w = 0;
  nvm.m_td_read_nv_mem32(dev, addr, &w, true);
  return w;
}

// Byte-reverses each whole word of a buffer in place.
void swap_words(u8 *buf, u32 len) {
  for (u32 a = 0; a + 4 <= len; a += 4) {
    u32 w;
    memcpy(&w, buf + a, 4);
    w = bswap(w);
    memcpy(buf + a, &w, 4);
  }
}

u32 toe_u32(Tcl_Interp *interp, const char *key) { return (u32)toe_get_long_or(interp, key, 0); }

// The stored-form CRC of a block of the buffer (host-order words of [off, off + n)).
u32 block_crc(const BufWords &b, u32 off, u32 n) {
  std::vector<u32> words(n / 4);
  for (u32 i = 0; i < n / 4; ++i) words[i] = b.get(off + 4 * i);
  return toe_stored_crc(words.data(), n);
}

// The port whose ID words are compared: the selected one, or the other with g_other_function.
bool compared_first_port(Tcl_Interp *interp) {
  bool first = toe_first_port(interp);
  return g_other_function ? !first : first;
}

}  // namespace

u32 preserve_ib_feb_cfg(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 image_idx, u32 dev_index, u32 big_endian) {
  if (image_idx != IMG_ISB_CFG && image_idx != IMG_FEB_CFG) {
    printfWrapper("Invalid image idx in preserve_ib_feb_cfg\n");
    return 0;
  }
  BufWords b{buf, byte_cnt, big_endian != 0};
  const bool two = toe_two_port_board(toe_board(nvm.m_tcl_interp));
  const bool own_first = toe_first_port(nvm.m_tcl_interp);
  u32 kinds[2] = {image_idx, image_idx + 1};
  u32 devs[2] = {dev_index, dev_index + 1};
  if (two && !own_first) {
    kinds[0] = image_idx + 1;
    kinds[1] = image_idx;
    devs[1] = dev_index - 1;
  }
  u32 status = 0;
  char text[160];
  for (u32 k = 0; k < (two ? 2u : 1u); ++k) {
    const image_map_t &row = img_table[kinds[k]];
    u32 idx = 0, addr = 0, cnt = 0;
    if (nvm_find_dir_entry_internal(nvm, row.type, &idx) != 0) continue;
    if (nvm_get_dir_info_internal(nvm, idx, &addr, &cnt, nullptr, nullptr, nullptr) != 0) continue;
    int found = -1;
    for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
      const u32 e = TOE_DIR + 12 * i;
      if (e + 12 > byte_cnt) break;
      const u32 attr = b.get(e + 4);
      if ((attr & TOE_ATTR_LEN) && (attr & TOE_ATTR_TYPE) == row.type) {
        found = (int)i;
        break;
      }
    }
    if (found < 0) {
      snprintf(text, sizeof text, "%s for dev%d is in NVRAM but not in the image file\n", row.name, (int)devs[k]);
      toe_append(nvm, text);
      continue;
    }
    const u32 e = TOE_DIR + 12 * (u32)found;
    const u32 attr = b.get(e + 4);
    const u32 imgAddr = b.get(e + 8);
    const u32 imgCnt = attr & TOE_ATTR_LEN;
    if ((u64)imgAddr + imgCnt >= byte_cnt || imgCnt != cnt) {
      snprintf(text, sizeof text, "%s for dev%d does not match with NVRAM\n", row.name, (int)devs[k]);
      toe_append(nvm, text);
      continue;
    }
    const u32 words = (cnt + 3) / 4;
    snprintf(text, sizeof text, "%s preserve 0x%x cfg words on dev %d.\n", row.name, words, (int)devs[k]);
    toe_append(nvm, text);
    for (u32 j = 0; j < words; ++j) {
      u32 w = 0;
      status |= (u32)nvm.m_td_read_nv_mem32(dev_index, addr + 4 * j, &w, true);
      if (imgAddr + 4 * j + 4 <= byte_cnt) b.set(imgAddr + 4 * j, w);
    }
  }
  return status;
}

namespace {

// buf holds the image rounded up to whole words and 4 bytes more, for the CRC word.
u32 program_words(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 offset, u32 flag, u32 *total_byte_ptr) {
  if (total_byte_ptr) *total_byte_ptr = 0;
  u32 len = (byte_cnt + 3) & ~3u;
  Tcl_Interp *interp = nvm.m_tcl_interp;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Bad device");
    return TOE_NOT_FOUND;
  }
  const bool two = toe_two_port_board(toe_board(interp));
  const bool be = (flag & PRG_BIG_ENDIAN) != 0;
  BufWords b{buf, len, be};
  const u32 idOff = two ? (compared_first_port(interp) ? 0x154u : 0x1A8u) : 0x104u;
  const u32 vid = toe_u32(interp, "VID"), did = toe_u32(interp, "DID");
  const u32 svid = toe_u32(interp, "SVID"), ssid = toe_u32(interp, "SSID");
  const u32 idWord = vid << 16 | (did & 0xFFFF);

  if (flag & PRG_MATCH_CHIP_ID) {
    if (len <= idOff) {
      toe_error(nvm, 94);
      toe_append(nvm, "No device ID/Vendor ID in NVRAM image file\n");
      return TOE_NOT_FOUND;
    }
    if (b.get(idOff) != idWord) {
      toe_error(nvm, 22);
      toe_append(nvm, "Device ID/Vendor ID not matched\n");
      return TOE_NOT_FOUND;
    }
    if (len <= idOff + 4) {
      toe_error(nvm, 94);
      toe_append(nvm, "No Subsystem ID/Subsystem Vendor ID in NVRAM image file\n");
      return TOE_NOT_FOUND;
    }
    if (b.get(idOff + 4) != (ssid << 16 | (svid & 0xFFFF))) {
      toe_error(nvm, 22);
      toe_append(nvm, "Subsystem ID/Subsystem Vendor ID not matched\n");
      return TOE_NOT_FOUND;
    }
  }

  bool hwMark = false, featMark = false;
  if (offset == 0) {
    if ((flag & (PRG_PRESERVE_EC | PRG_PRESERVE_SN)) && len > TOE_VPD) {
      media_vpd_t mine, theirs;
      if (nvm.m_td_read_nv_mem_blk(dev, TOE_VPD, sizeof mine, reinterpret_cast<u32 *>(&mine), true) != 0) {
        toe_append(nvm, "NVM VPD read failed.");
        return 1;
      }
      for (u32 i = 0; i < 64 && b.has(TOE_VPD + 4 * i); ++i) {
        u32 w;
        memcpy(&w, buf + TOE_VPD + 4 * i, 4);
        if (be) w = bswap(w);
        memcpy(reinterpret_cast<u8 *>(&theirs) + 4 * i, &w, 4);
      }
      vpd_info_t adapterVpd, imageVpd;
      get_vpd_info(&adapterVpd, &mine, 0);
      get_vpd_info(&imageVpd, &theirs, 1);
      if ((flag & PRG_PRESERVE_SN) && adapterVpd.serial_number[0])
        memcpy(imageVpd.serial_number, adapterVpd.serial_number, sizeof imageVpd.serial_number);
      if ((flag & PRG_PRESERVE_EC) && adapterVpd.ec_number[0])
        memcpy(imageVpd.ec_number, adapterVpd.ec_number, sizeof imageVpd.ec_number);
      if (set_vpd_info(&imageVpd, &theirs) != 0) {
        toe_append(nvm, "VPD fields do not fit the VPD area.");
        return 1;
      }
      for (u32 i = 0; i < 64 && b.has(TOE_VPD + 4 * i); ++i) {
        u32 w;
        memcpy(&w, reinterpret_cast<u8 *>(&theirs) + 4 * i, 4);
        if (be) w = bswap(w);
        memcpy(buf + TOE_VPD + 4 * i, &w, 4);
      }
    }
    if (!(flag & PRG_SKIP_CHIP_CHK) && len > idOff && b.get(idOff) != idWord) {
      toe_error(nvm, 22);
      toe_append(nvm, "Device ID not matched\n");
      return TOE_NOT_FOUND;
    }
    if (flag & PRG_SKIP_CFG) {
      if (len > TOE_FEAT_INFO) {
        for (u32 a = TOE_FEAT_INFO; a < TOE_FEAT_INFO + TOE_BLOCK_LEN && b.has(a); a += 4)
          b.set(a, adapter_word(nvm, dev, a));
        featMark = true;
      }
      if (len > TOE_HW_INFO) {
        static const u32 keep1[] = {0x128, 0x138, 0x150, 0x158, 0x160};
        static const u32 keep2[] = {0x17C, 0x18C, 0x1A4, 0x1AC, 0x1B4};
        for (u32 a = TOE_HW_INFO; a < TOE_HW_INFO + TOE_BLOCK_LEN && b.has(a); a += 4) {
          bool keep = a == 0x168 || (two && a == 0x1BC);
          for (u32 k : keep1) keep |= a == k;
          for (u32 k : keep2) keep |= two && a == k;
          if (!keep) b.set(a, adapter_word(nvm, dev, a));
        }
        for (u32 lo : {0x164u, 0x1B8u}) {
          if (lo == 0x1B8u && !two) continue;
          if (b.has(lo + 4) && adapter_word(nvm, dev, lo) == 0xFFFFFFFFu &&
              adapter_word(nvm, dev, lo + 4) == 0xFFFFFFFFu) {
            b.set(lo, 0);
            b.set(lo + 4, 0);
          }
        }
        hwMark = true;
      }
    }
    if (!(flag & PRG_MAC)) {
      std::vector<u32> pairs = {0x134, 0x15C};
      if (two) pairs.insert(pairs.end(), {0x188, 0x1B0});
      for (u32 lo : pairs)
        if (len > lo + 4) {
          b.set(lo, adapter_word(nvm, dev, lo));
          b.set(lo + 4, adapter_word(nvm, dev, lo + 4));
        }
      for (u32 lo : {0x164u, 0x1B8u}) {
        if ((lo == 0x1B8u && !two) || len <= lo + 4) continue;
        u32 w0 = adapter_word(nvm, dev, lo), w1 = adapter_word(nvm, dev, lo + 4);
        if (w0 == 0xFFFFFFFFu && w1 == 0xFFFFFFFFu) w0 = w1 = 0;
        b.set(lo, w0);
        b.set(lo + 4, w1);
      }
      if (len > 0x128) b.set(0x128, (b.get(0x128) & ~0x00FFF000u) | (toe_u32(interp, "NVM_SIZE") & 0x00FFF000u));
      if (len > 0x1FC) {
        b.set(0x1FC, block_crc(b, TOE_HW_INFO, 0xFC));
        hwMark = false;
      } else {
        hwMark = true;
      }
    }
    if (!(flag & PRG_SMBUS) && len > 0x244) {
      for (u32 a : {0x244u, 0x2B8u}) {
        if ((a == 0x2B8u && !two) || !b.has(a)) continue;
        b.set(a, (b.get(a) & ~0xFFu) | (adapter_word(nvm, dev, a) & 0xFFu));
      }
      if (len > 0x2FC) {
        b.set(0x2FC, block_crc(b, TOE_FEAT_INFO, 0xFC));
        featMark = false;
      }
    }
    if (!(flag & PRG_IBCFG)) preserve_ib_feb_cfg(nvm, buf, len, IMG_ISB_CFG, dev, be);
    if (!(flag & PRG_FEBCFG)) preserve_ib_feb_cfg(nvm, buf, len, IMG_FEB_CFG, dev, be);
  }

  u32 reg = 0xFFFFFFFFu;
  if (flag & PRG_CAL_CRC) compute_crc(interp, buf, len, be ? 1 : 0, &reg);
  printfWrapper("Programming from: 0x%08x to 0x%08x\n", offset, offset + len);
  if (nvm.m_toe_flush) nvm.m_toe_flush();

  if (be) swap_words(buf, len);
  u32 saved = 0;
  u32 total = len;
  if (flag & PRG_CAL_CRC) {
    memcpy(&saved, buf + len, 4);
    const u32 c = bswap(~reg);
    memcpy(buf + len, &c, 4);
    total += 4;
  }
  bool failed = false;
  std::vector<u32> chunk(kChunk / 4);
  for (u32 done = 0; done < total && !failed; done += kChunk) {
    const u32 n = total - done < kChunk ? total - done : kChunk;
    memcpy(chunk.data(), buf + done, n);
    if (nvm.m_td_write_nv_mem_blk(dev, offset + done, n, chunk.data(), true) != 0) failed = true;
    if (nvm.m_toe_flush) nvm.m_toe_flush();
  }
  if (!failed) {
    u32 computed = 0;
    if (hwMark && compute_image_crc(nvm, TOE_HW_INFO, TOE_BLOCK_LEN, &computed, nullptr) == 0)
      nvm.m_td_write_nv_mem32(dev, 0x1FC, computed, true);
    if (featMark && compute_image_crc(nvm, TOE_FEAT_INFO, TOE_BLOCK_LEN, &computed, nullptr) == 0)
      nvm.m_td_write_nv_mem32(dev, 0x2FC, computed, true);
  }
  if (flag & PRG_CAL_CRC) memcpy(buf + len, &saved, 4);
  if (be) swap_words(buf, len);
  if (failed) {
    toe_append(nvm, "NVM write failed.");
    return TOE_NOT_FOUND;
  }
  if (total_byte_ptr) *total_byte_ptr += total;
  return 0;
}

}  // namespace

u32 program_nvm(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 offset, u32 flag, u32 *total_byte_ptr) {
  // The caller's buffer need hold only the image: the words and the CRC word behind them are
  // worked on in a copy, and the image's words the programming changed go back.
  std::vector<u8> room(((size_t)byte_cnt + 3) / 4 * 4 + 4, 0);
  if (byte_cnt) memcpy(room.data(), buf, byte_cnt);
  const u32 rc = program_words(nvm, room.data(), byte_cnt, offset, flag, total_byte_ptr);
  if (byte_cnt) memcpy(buf, room.data(), byte_cnt);
  return rc;
}

u32 update_dir_entry(NVM_INTERFACE nvm, u32 entry_idx, u32 nvm_addr, u32 byte_cnt, u32 sram_addr, u32 image_type,
                     u32 agent_type) {
  if (entry_idx > 15) {
    toe_error(nvm, 30);
    toe_append(nvm, "Invalid NVM directory index.");
    return TOE_NOT_FOUND;
  }
  u32 entry[3] = {sram_addr,
                  (agent_type & TOE_ATTR_AGENT) | (byte_cnt & TOE_ATTR_LEN) | (image_type & TOE_ATTR_TYPE), nvm_addr};
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return TOE_NOT_FOUND;
  }
  if (nvm.m_td_write_nv_mem_blk(dev, TOE_DIR + 12 * entry_idx, 12, entry, true) != 0) {
    toe_error(nvm, 18);
    toe_append(nvm, "NVM write failed.");
    return TOE_NOT_FOUND;
  }
  u32 computed = 0, stored = 0;
  if (compute_image_crc(nvm, TOE_DIR, TOE_DIR_LEN, &computed, &stored) != 0 ||
      (computed != stored && nvm.m_td_write_nv_mem32(dev, TOE_DIR_CRC, computed, true) != 0)) {
    toe_error(nvm, 21);
    toe_append(nvm, "Update directory CRC failed.");
    return TOE_NOT_FOUND;
  }
  return 0;
}

u32 update_bootstrap(NVM_INTERFACE nvm, u32 sram_start_addr, u32 byte_cnt, u32 nvm_start_addr) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return 1;
  const char *type = toe_get_text(nvm.m_tcl_interp, "NVM_TYPE");
  const bool buffered = type && strcmp(type, "BUFFERED") == 0;
  u32 words[5] = {byte_cnt ? TOE_MAGIC : 0u, sram_start_addr, byte_cnt / 4,
                  buffered ? nvm_start_addr + (nvm_start_addr / 264) * 248 : nvm_start_addr, 0};
  words[4] = toe_stored_crc(words, 16);
  if (nvm.m_td_write_nv_mem_blk(dev, TOE_BOOTSTRAP, 20, words, true) != 0) return 1;
  printfWrapper("update bootstrap: start=%x; byte_cnt=%d; crc=0x%x\n", nvm_start_addr, (int)byte_cnt, words[4]);
  return 0;
}

u32 find_room(NVM_INTERFACE nvm, u32 image_type, u32 byte_cnt, u32 *nvm_addr_ptr) {
  u32 scratch = 0;
  u32 *out = nvm_addr_ptr ? nvm_addr_ptr : &scratch;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return 1;
  const u32 size = nvm_size(nvm.m_tcl_interp);
  const bool bc1 = image_type == img_table[IMG_BC1].type;
  struct Region {
    u32 start, len;
    int entry;  // -1: the bootcode
    u32 sram, type, agent;
  };
  std::vector<Region> regions;
  u32 boot[5] = {0};
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_BOOTSTRAP, 20, boot, true) != 0) return 1;
  u64 required = (u64)byte_cnt + 0x604;
  if (!bc1) {
    required += (u64)boot[2] * 4;
    if (boot[2]) regions.push_back({xlate_flash_virt_addr(nvm, boot[3], 0), boot[2] * 4, -1, boot[1], 0, 0});
  }
  u32 dir[48] = {0};
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_DIR, sizeof dir, dir, true) != 0) return 1;
  for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
    const u32 attr = dir[3 * i + 1];
    const u32 len = attr & TOE_ATTR_LEN;
    if ((attr & TOE_ATTR_TYPE) == image_type) continue;
    required += len;
    if (len) regions.push_back({dir[3 * i + 2], len, (int)i, dir[3 * i], attr & TOE_ATTR_TYPE, attr & TOE_ATTR_AGENT});
  }
  if (size < required) {
    *out = TOE_NOT_FOUND;
    return 1;
  }
  u32 cand = TOE_IMAGE_SPACE;
  while (cand < size) {
    Region *next = nullptr;
    for (Region &r : regions)
      if (r.start >= cand && (!next || r.start < next->start)) next = &r;
    if (next && next->start == cand) {
      cand += next->len;
      continue;
    }
    const u32 gap = (next ? next->start : size) - cand;
    if ((u64)gap >= (u64)byte_cnt + 4) {
      *out = cand;
      return 0;
    }
    if (!next) return 1;
    printfWrapper("Moving image size %08X from offset %08X to %08X\n", next->len, next->start, cand);
    printfWrapper("Reading data from %08X...\n", next->start);
    std::vector<u32> data;
    try {
      data.resize((next->len + 3) / 4);
    } catch (const std::bad_alloc &) {
      printfWrapper("memory allocation error\n");
      return 1;
    }
    if (nvm.m_td_read_nv_mem_blk(dev, next->start, next->len, data.data(), true) != 0) return 1;
    printfWrapper("Writing data to %08X...\n", cand);
    if (nvm.m_td_write_nv_mem_blk(dev, cand, next->len, data.data(), true) != 0) return 1;
    printfWrapper("Updating directory...\n");
    u32 st = next->entry < 0
                 ? update_bootstrap(nvm, next->sram, next->len, cand)
                 : update_dir_entry(nvm, (u32)next->entry, cand, next->len, next->sram, next->type, next->agent);
    if (st != 0) return 1;
    next->start = cand;
    cand += next->len;
  }
  return 1;
}

namespace {

// A flat copy of a sectioned firmware image (len + 4 bytes); false when a section lies
// outside the file or the image would be larger than `limit` (the NVM), before anything is
// allocated.
bool flatten(const u8 *buf, u32 byte_cnt, u32 limit, std::vector<u8> *flat, u32 *base, u32 *flat_len) {
  FWIMG_HDR h;
  memcpy(&h, buf, sizeof h);
  *base = h.text.address;
  *flat_len = fw_size(NVM_INTERFACE{}, buf, byte_cnt);
  if (*flat_len > limit) return false;
  const DIR_ENTRY *s[] = {&h.text, &h.ronly_data, &h.data, &h.sbss, &h.bss, &h.sdata};
  const auto copied = [&](int i) {
    const DIR_ENTRY &e = *s[i];
    return e.offset && !(i == 5 && h.major_ver == 0) && !(i > 0 && e.address < *base);
  };
  const auto at = [&](int i) { return i == 0 ? 0 : (u64)s[i]->address - *base; };
  for (int i = 0; i < 6; ++i)
    if (copied(i) && ((u64)s[i]->offset + s[i]->length > byte_cnt || at(i) + s[i]->length > *flat_len)) return false;
  flat->assign((size_t)*flat_len + 4, 0);
  for (int i = 0; i < 6; ++i)
    if (copied(i)) memcpy(flat->data() + at(i), buf + s[i]->offset, s[i]->length);
  return true;
}

}  // namespace

u32 prog_image_by_idx(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 image_table_idx) {
  if (image_table_idx >= IMG_ROWS) return 1;
  const image_map_t &r = img_table[image_table_idx];
  std::vector<u8> flat;
  u32 sram = r.agent == 0x01000000u ? 0 : 0x08000000u;
  if (byte_cnt >= sizeof(FWIMG_HDR) && toe_le32(buf) == FWIMG_MAGIC) {
    u32 base = 0, flatLen = 0;
    if (!flatten(buf, byte_cnt, nvm_size(nvm.m_tcl_interp), &flat, &base, &flatLen)) {
      toe_error(nvm, 26);
      toe_append(nvm, "Improper file format, a section lies outside the image.");
      return 1;
    }
    buf = flat.data();
    byte_cnt = flatLen;
    sram = base;
  }
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Can't find device index.");
    return 1;
  }
  u32 entry = 0;
  if (nvm_find_dir_entry_internal(nvm, r.type, &entry) != 0 && find_empty_entry(nvm, &entry) != 0) {
    toe_error(nvm, 25);
    toe_append(nvm, "No directory entry left.");
    return 1;
  }
  u32 addr = 0;
  if (find_room(nvm, r.type, byte_cnt, &addr) != 0) {
    toe_error(nvm, 27);
    toe_append(nvm, "Not enough space in NVM.");
    return 1;
  }
  u32 programmed = 0;
  if (program_nvm(nvm, buf, byte_cnt, addr, PRG_CAL_CRC, &programmed) != 0) {
    toe_error(nvm, 70);
    toe_append(nvm, "Programming NVM failed.");
    return 1;
  }
  if (image_table_idx == IMG_BC1) {
    char text[TOE_VER_TEXT];
    toe_fw_ver_string(nvm, nullptr, 0, addr, "BC1", text);
    printfWrapper("BC Version: %s (0x%08x)\n", text, fw_ver_code(nvm, addr));
    if (update_bootstrap(nvm, sram, programmed, addr) != 0) {
      toe_error(nvm, 71);
      toe_append(nvm, "Bootstrap update in NVM failed.");
      return 1;
    }
    return 0;
  }
  if (image_table_idx == IMG_WBA) {
    u32 n = 10;
    while (n <= 23 && (1u << n) < byte_cnt) ++n;
    nvm_cfg_t cfg{};
    if (n <= 23 && load_cfg(nvm, &cfg) == 0) {
      char value[8], err[80];
      u8 mask = 0;
      snprintf(value, sizeof value, "%u", n - 9);
      update_cfg_value(nvm, &cfg, 28, value, err, &mask);
      store_cfg(nvm, &cfg, 0xF);
    }
  } else if (image_table_idx == IMG_ISCSI_B) {
    char text[TOE_VER_TEXT];
    int a = 0, b = 0, c = 0;
    toe_fw_ver_string(nvm, nullptr, 0, addr, "ISCSI_B", text);
    if (sscanf(text, "v%d.%d.%d", &a, &b, &c) == 3 && a > 6) {
      printfWrapper("iBoot: %d.%d.%d\n", a, b, c);
      u32 cprg = 0;
      if (nvm_find_dir_entry_internal(nvm, img_table[IMG_ISB_CPRG].type, &cprg) == 0) {
        printfWrapper("deleting cprg\n");
        update_dir_entry(nvm, cprg, 0, 0, 0, 0, 0);
      }
    }
  } else if (image_table_idx == IMG_IPMI_CFG) {
    u32 init = 0, initAddr = 0;
    if (nvm_find_dir_entry_internal(nvm, img_table[IMG_IPMI_INIT].type, &init) == 0 &&
        nvm_get_dir_info_internal(nvm, init, &initAddr, nullptr, nullptr, nullptr, nullptr) == 0)
      sram = ipmi_cfg_table_location(nvm.m_tcl_interp, fw_ver_code(nvm, initAddr));
  }
  if (update_dir_entry(nvm, entry, addr, programmed, sram, r.type, r.agent) != 0) {
    toe_error(nvm, 31);
    toe_append(nvm, "Directory update in NVM failed.");
    return 1;
  }
  return 0;
}

u32 nvm_program_image_internal(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 code_image) {
  for (u32 i = 0; i < IMG_ROWS; ++i)
    if (img_table[i].type == code_image) return prog_image_by_idx(nvm, buf, byte_cnt, i);
  return 1;
}

u32 create_user_block(NVM_INTERFACE nvm, u8 *buffer, u32 byte_cnt) {
  const u32 type = img_table[IMG_USR_BLK].type;
  u32 entry = 0, addr = 0, programmed = 0;
  if (find_empty_entry(nvm, &entry) != 0) {
    toe_error(nvm, 25);
    toe_append(nvm, "No directory entry left.");
    return 1;
  }
  if (find_room(nvm, type, byte_cnt, &addr) != 0) {
    toe_error(nvm, 27);
    toe_append(nvm, "Not enough space in NVM.");
    return 1;
  }
  if (program_nvm(nvm, buffer, byte_cnt, addr, PRG_CAL_CRC, &programmed) != 0) {
    toe_error(nvm, 70);
    toe_append(nvm, "Programming NVM failed.");
    return 1;
  }
  return update_dir_entry(nvm, entry, addr, programmed, 0xFFFFFFFFu, type, img_table[IMG_USR_BLK].agent) == 0 ? 0 : 1;
}

// Legacy NVM image programming: a buffer written at an NVM offset (a whole-NVM image keeps the
// board's own data), and one image of a kind placed in the image space with its CRC word,
// directory entry or bootstrap record, compacting the space when it is fragmented.
//
// Every write sequence keeps a bootable NVM at each step: a new image goes into free room while
// the old one stays listed, one write of the directory or bootstrap makes it live, and a block
// moved onto its own bytes goes through a spare place first. A whole-NVM image moves the images
// it changes aside, then lands its head (bootstrap to VPD) in one write.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"
#include "toe_vpd_edit.h"
#include "toe_vpd_store.h"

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

// A word of the adapter's NVM kept in an image; a failed read clears *ok (the image is then
// not programmed: no board word is replaced by a guess).
u32 adapter_word(const NVM_INTERFACE &nvm, u32 dev, u32 addr, bool *ok) {
  u32 w = 0;
  if (nvm.m_td_read_nv_mem32(dev, addr, &w, true) != 0) *ok = false;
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

// Writes n bytes of host-order words at offset, kChunk bytes a request; false at a failed one.
bool write_words(const NVM_INTERFACE &nvm, u32 dev, u32 offset, const u8 *data, u32 n) {
  std::vector<u32> chunk(kChunk / 4);
  for (u32 done = 0; done < n; done += kChunk) {
    const u32 k = n - done < kChunk ? n - done : kChunk;
    memcpy(chunk.data(), data + done, k);
    const bool ok = nvm.m_td_write_nv_mem_blk(dev, offset + done, k, chunk.data(), true) == 0;
    if (nvm.m_toe_flush) nvm.m_toe_flush();
    if (!ok) return false;
  }
  return true;
}

bool is_buffered(Tcl_Interp *interp) {
  const char *type = toe_get_text(interp, "NVM_TYPE");
  return type && strcmp(type, "BUFFERED") == 0;
}

// The bootstrap's code address for a linear NVM address.
u32 encoded_code_addr(Tcl_Interp *interp, u32 lin) { return is_buffered(interp) ? lin + (lin / 264) * 248 : lin; }

// An image a head makes live: the bootcode (entry -1) or a directory entry's.
struct Live {
  int entry;
  u64 start, len;
};

// The images the head of an NVM image (host-order words from 0) lists.
std::vector<Live> live_images(const NVM_INTERFACE &nvm, const std::vector<u32> &w) {
  std::vector<Live> out;
  if (w[2]) out.push_back({-1, xlate_flash_virt_addr(nvm, w[3], 0), (u64)w[2] * 4});
  for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
    const u32 len = w[(TOE_DIR + 4 + 12 * i) / 4] & TOE_ATTR_LEN;
    if (len) out.push_back({(int)i, w[(TOE_DIR + 8 + 12 * i) / 4], len});
  }
  return out;
}

bool overlap(u64 a, u64 alen, u64 b, u64 blen) { return a < b + blen && b < a + alen; }

// Programs `want` (the whole NVM as host-order words) over `now` (what it holds, kept in step
// with each write), chunk by chunk where they differ. Old images that change are copied to room
// neither head uses and listed there by one write of the bootstrap and directory; the chunks
// over them follow; then the head of `want` in one write; the copies' room last. Nothing is
// written when there is no room for the copies.
bool program_whole(const NVM_INTERFACE &nvm, u32 dev, std::vector<u32> &now, const std::vector<u32> &want,
                   bool *no_room) {
  *no_room = false;
  const u64 size = (u64)now.size() * 4;
  const u32 chunks = (u32)((size + kChunk - 1) / kChunk);
  auto span = [&](u32 c, u64 *lo, u64 *hi) {
    *lo = (u64)c * kChunk;
    *hi = *lo + kChunk < size ? *lo + kChunk : size;
  };
  auto differs = [&](u64 lo, u64 hi) { return memcmp(&now[lo / 4], &want[lo / 4], hi - lo) != 0; };
  const std::vector<Live> olds = live_images(nvm, now), news = live_images(nvm, want);
  std::vector<Live> moved;
  for (const Live &o : olds)
    if (o.start >= TOE_IMAGE_SPACE && o.start + o.len <= size && differs(o.start, o.start + o.len)) moved.push_back(o);
  // Room for the copies: runs of whole chunks of the image space that neither head uses.
  struct Run {
    u64 at, end;
  };
  std::vector<Run> runs;
  std::vector<bool> aside(chunks, false);
  for (u32 c = 0; c < chunks; ++c) {
    u64 lo, hi;
    span(c, &lo, &hi);
    bool used = lo < TOE_IMAGE_SPACE;
    for (const auto *set : {&olds, &news})
      for (const Live &l : *set) used |= overlap(lo, hi - lo, l.start, l.len);
    if (used) continue;
    if (!runs.empty() && runs.back().end == lo)
      runs.back().end = hi;
    else
      runs.push_back({lo, hi});
  }
  std::vector<u64> copyAt(moved.size());
  for (size_t m = 0; m < moved.size(); ++m) {
    Run *fit = nullptr;
    for (Run &r : runs)
      if (r.end - r.at >= moved[m].len) {
        fit = &r;
        break;
      }
    if (!fit) return !(*no_room = true);
    copyAt[m] = fit->at;
    fit->at += moved[m].len;
    for (u64 k = copyAt[m] / kChunk; k * kChunk < copyAt[m] + moved[m].len; ++k) aside[k] = true;
  }
  auto put = [&](u64 lo, const u32 *words, u64 n) {
    if (!write_words(nvm, dev, (u32)lo, reinterpret_cast<const u8 *>(words), (u32)n)) return false;
    memcpy(&now[lo / 4], words, n);
    return true;
  };
  auto over_moved = [&](u64 lo, u64 hi) {
    for (const Live &m : moved)
      if (overlap(lo, hi - lo, m.start, m.len)) return true;
    return false;
  };
  // Pass 0: chunks clear of the changing images and of the copies; 1: those over the changing
  // images (no longer listed); 2: the copies' room (listed by no head any more).
  auto chunk_pass = [&](int pass) {
    for (u32 k = 1; k < chunks; ++k) {
      u64 lo, hi;
      span(k, &lo, &hi);
      const int kind = aside[k] ? 2 : over_moved(lo, hi) ? 1 : 0;
      if (kind == pass && differs(lo, hi) && !put(lo, &want[lo / 4], hi - lo)) return false;
    }
    return true;
  };
  if (!chunk_pass(0)) return false;
  if (!moved.empty()) {
    for (size_t m = 0; m < moved.size(); ++m) {
      std::vector<u32> bytes(&now[moved[m].start / 4], &now[(moved[m].start + moved[m].len) / 4]);
      if (!put(copyAt[m], bytes.data(), moved[m].len)) return false;
    }
    std::vector<u32> head(&now[0], &now[TOE_HW_INFO / 4]);
    for (size_t m = 0; m < moved.size(); ++m) {
      if (moved[m].entry < 0)
        head[3] = encoded_code_addr(nvm.m_tcl_interp, (u32)copyAt[m]);
      else
        head[(TOE_DIR + 8 + 12 * (u32)moved[m].entry) / 4] = (u32)copyAt[m];
    }
    head[4] = toe_stored_crc(head.data(), 16);
    head[TOE_DIR_CRC / 4] = toe_stored_crc(&head[TOE_DIR / 4], TOE_DIR_CRC - TOE_DIR);
    if (!put(0, head.data(), TOE_HW_INFO)) return false;
  }
  if (!chunk_pass(1)) return false;
  // The head goes out even when it is unchanged: the image was programmed.
  u64 lo, hi;
  span(0, &lo, &hi);
  if (!put(lo, &want[0], hi - lo)) return false;
  return chunk_pass(2);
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
    const u32 dirFound = nvm_find_dir_entry_internal(nvm, row.type, &idx);
    if (dirFound == TOE_READ_FAILED) {
      status |= 1;
      continue;
    }
    if (dirFound != 0) continue;
    if (nvm_get_dir_info_internal(nvm, idx, &addr, &cnt, nullptr, nullptr, nullptr) != 0) {
      status |= 1;
      continue;
    }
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

u32 program_nvm(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 offset, u32 flag, u32 *total_byte_ptr) {
  if (total_byte_ptr) *total_byte_ptr = 0;
  Tcl_Interp *interp = nvm.m_tcl_interp;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Bad device");
    return TOE_NOT_FOUND;
  }
  if (byte_cnt > 0xFFFFFFF0u) {
    toe_append(nvm, "NVM write failed.");
    return TOE_NOT_FOUND;
  }
  const u32 len = (byte_cnt + 3) & ~3u;
  // The engine's own copy: the rounded last word and the CRC word after it are never the
  // caller's memory.
  std::vector<u8> work;
  try {
    work.assign((size_t)len + 4, 0);
  } catch (const std::bad_alloc &) {
    toe_append(nvm, "NVM write failed.");
    return TOE_NOT_FOUND;
  }
  if (byte_cnt) memcpy(work.data(), buf, byte_cnt);
  buf = work.data();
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
  bool kept = true;  // every board word kept in the image was read
  if (offset == 0) {
    if ((flag & (PRG_PRESERVE_EC | PRG_PRESERVE_SN)) && len > TOE_VPD) {
      media_vpd_t mine, theirs;
      if (nvm.m_td_read_nv_mem_blk(dev, TOE_VPD, sizeof mine, reinterpret_cast<u32 *>(&mine), true) != 0) {
        toe_append(nvm, "NVM VPD read failed.");
        return 1;
      }
      memset(&theirs, 0, sizeof theirs);
      for (u32 i = 0; i < 64 && b.has(TOE_VPD + 4 * i); ++i) {
        const u32 w = b.get(TOE_VPD + 4 * i);
        memcpy(reinterpret_cast<u8 *>(&theirs) + 4 * i, &w, 4);
      }
      if (!vpd_keep_board_fields(&theirs, &mine, flag & PRG_PRESERVE_SN, flag & PRG_PRESERVE_EC, true)) {
        toe_append(nvm, "VPD fields do not fit the VPD area.");
        return 1;
      }
      for (u32 i = 0; i < 64 && b.has(TOE_VPD + 4 * i); ++i) {
        u32 w;
        memcpy(&w, reinterpret_cast<u8 *>(&theirs) + 4 * i, 4);
        b.set(TOE_VPD + 4 * i, w);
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
          b.set(a, adapter_word(nvm, dev, a, &kept));
        featMark = true;
      }
      if (len > TOE_HW_INFO) {
        static const u32 keep1[] = {0x128, 0x138, 0x150, 0x158, 0x160};
        static const u32 keep2[] = {0x17C, 0x18C, 0x1A4, 0x1AC, 0x1B4};
        for (u32 a = TOE_HW_INFO; a < TOE_HW_INFO + TOE_BLOCK_LEN && b.has(a); a += 4) {
          bool keep = a == 0x168 || (two && a == 0x1BC);
          for (u32 k : keep1) keep |= a == k;
          for (u32 k : keep2) keep |= two && a == k;
          if (!keep) b.set(a, adapter_word(nvm, dev, a, &kept));
        }
        for (u32 lo : {0x164u, 0x1B8u}) {
          if (lo == 0x1B8u && !two) continue;
          if (b.has(lo + 4) && adapter_word(nvm, dev, lo, &kept) == 0xFFFFFFFFu &&
              adapter_word(nvm, dev, lo + 4, &kept) == 0xFFFFFFFFu) {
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
          b.set(lo, adapter_word(nvm, dev, lo, &kept));
          b.set(lo + 4, adapter_word(nvm, dev, lo + 4, &kept));
        }
      for (u32 lo : {0x164u, 0x1B8u}) {
        if ((lo == 0x1B8u && !two) || len <= lo + 4) continue;
        u32 w0 = adapter_word(nvm, dev, lo, &kept), w1 = adapter_word(nvm, dev, lo + 4, &kept);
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
        b.set(a, (b.get(a) & ~0xFFu) | (adapter_word(nvm, dev, a, &kept) & 0xFFu));
      }
      if (len > 0x2FC) {
        b.set(0x2FC, block_crc(b, TOE_FEAT_INFO, 0xFC));
        featMark = false;
      }
    }
    if (!(flag & PRG_IBCFG) && preserve_ib_feb_cfg(nvm, buf, len, IMG_ISB_CFG, dev, be) != 0) kept = false;
    if (!(flag & PRG_FEBCFG) && preserve_ib_feb_cfg(nvm, buf, len, IMG_FEB_CFG, dev, be) != 0) kept = false;
    if (!kept) {
      toe_error(nvm, 4);
      toe_append(nvm, "NVM read failed.");
      return TOE_NOT_FOUND;
    }
  }

  u32 reg = 0xFFFFFFFFu;
  if (flag & PRG_CAL_CRC) compute_crc(interp, buf, len, be ? 1 : 0, &reg);
  printfWrapper("Programming from: 0x%08x to 0x%08x\n", offset, offset + len);
  if (nvm.m_toe_flush) nvm.m_toe_flush();

  if (be) swap_words(buf, len);
  u32 total = len;
  if (flag & PRG_CAL_CRC) {
    const u32 c = bswap(~reg);
    memcpy(buf + len, &c, 4);
    total += 4;
  }
  bool failed = false;
  if (offset != 0) {
    failed = !write_words(nvm, dev, offset, buf, total);
  } else {
    // The whole NVM as it is and as it is to be: the image over it, the blocks it leaves to
    // repair with their CRC words.
    const u32 size = nvm_size(interp) & ~3u;
    std::vector<u32> now, want;
    bool no_room = false;
    if (total > size) {
      failed = true;
    } else {
      now.assign(size / 4, 0);
      if (nvm.m_td_read_nv_mem_blk(dev, 0, size, now.data(), true) != 0) {
        toe_append(nvm, "NVM read failed.");
        return TOE_NOT_FOUND;
      }
      want = now;
      memcpy(want.data(), buf, total);
      if (hwMark) want[0x1FC / 4] = toe_stored_crc(&want[TOE_HW_INFO / 4], 0xFC);
      if (featMark) want[0x2FC / 4] = toe_stored_crc(&want[TOE_FEAT_INFO / 4], 0xFC);
      failed = !program_whole(nvm, dev, now, want, &no_room);
    }
    if (no_room) {
      toe_append(nvm, "No free NVM space to keep the old images while the new ones are written.");
      return TOE_NOT_FOUND;
    }
  }
  if (failed) {
    toe_append(nvm, "NVM write failed.");
    return TOE_NOT_FOUND;
  }
  if (total_byte_ptr) *total_byte_ptr += total;
  return 0;
}

u32 update_dir_entry(NVM_INTERFACE nvm, u32 entry_idx, u32 nvm_addr, u32 byte_cnt, u32 sram_addr, u32 image_type,
                     u32 agent_type) {
  if (entry_idx > 15) {
    toe_error(nvm, 30);
    toe_append(nvm, "Invalid NVM directory index.");
    return TOE_NOT_FOUND;
  }
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return TOE_NOT_FOUND;
  }
  // The entry and the directory's CRC word go out in one write.
  u32 dir[TOE_DIR_LEN / 4];
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_DIR, TOE_DIR_LEN, dir, true) != 0) {
    toe_error(nvm, 21);
    toe_append(nvm, "Update directory CRC failed.");
    return TOE_READ_FAILED;
  }
  u32 *e = dir + 3 * entry_idx;
  e[0] = sram_addr;
  e[1] = (agent_type & TOE_ATTR_AGENT) | (byte_cnt & TOE_ATTR_LEN) | (image_type & TOE_ATTR_TYPE);
  e[2] = nvm_addr;
  dir[TOE_DIR_LEN / 4 - 1] = toe_stored_crc(dir, TOE_DIR_LEN - 4);
  if (nvm.m_td_write_nv_mem_blk(dev, TOE_DIR, TOE_DIR_LEN, dir, true) != 0) {
    toe_error(nvm, 18);
    toe_append(nvm, "NVM write failed.");
    return TOE_NOT_FOUND;
  }
  return 0;
}

u32 update_bootstrap(NVM_INTERFACE nvm, u32 sram_start_addr, u32 byte_cnt, u32 nvm_start_addr) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return 1;
  u32 words[5] = {byte_cnt ? TOE_MAGIC : 0u, sram_start_addr, byte_cnt / 4,
                  encoded_code_addr(nvm.m_tcl_interp, nvm_start_addr), 0};
  words[4] = toe_stored_crc(words, 16);
  if (nvm.m_td_write_nv_mem_blk(dev, TOE_BOOTSTRAP, 20, words, true) != 0) return 1;
  printfWrapper("update bootstrap: start=%x; byte_cnt=%d; crc=0x%x\n", nvm_start_addr, (int)byte_cnt, words[4]);
  return 0;
}

namespace {

// A listed image in the image space: the bootcode (entry -1) or a directory entry's.
struct Region {
  u32 start, len;
  int entry;
  u32 sram, type, agent;
};

// Where a block of len bytes can stay while it moves onto its own bytes: the highest free place
// of the image space outside [lo, hi).
bool spare_place(const std::vector<Region> &regions, u32 len, u64 lo, u64 hi, u32 size, u32 *at) {
  std::vector<std::pair<u64, u64>> used{{lo, hi}};
  for (const Region &r : regions) used.push_back({r.start, (u64)r.start + r.len});
  std::sort(used.begin(), used.end());
  bool found = false;
  u64 from = TOE_IMAGE_SPACE;
  used.push_back({size, size});
  for (const auto &u : used) {
    const u64 top = u.first >= len ? (u.first - len) & ~3ull : 0;
    if (u.first >= len && top >= from) {
      *at = (u32)top;
      found = true;
    }
    if (u.second > from) from = u.second;
  }
  return found;
}

// Points the region's bootstrap record or directory entry at addr.
u32 relist(const NVM_INTERFACE &nvm, const Region &r, u32 addr) {
  return r.entry < 0 ? update_bootstrap(nvm, r.sram, r.len, addr)
                     : update_dir_entry(nvm, (u32)r.entry, addr, r.len, r.sram, r.type, r.agent);
}

}  // namespace

u32 find_room(NVM_INTERFACE nvm, u32, u32 byte_cnt, u32 *nvm_addr_ptr) {
  u32 scratch = 0;
  u32 *out = nvm_addr_ptr ? nvm_addr_ptr : &scratch;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return 1;
  const u32 size = nvm_size(nvm.m_tcl_interp);
  // Every listed image stays where it is until the new one is live, that of the same type too.
  std::vector<Region> regions;
  u32 boot[5] = {0};
  // A record that could not be read is no free room: the search fails as the read did.
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_BOOTSTRAP, 20, boot, true) != 0) return TOE_READ_FAILED;
  u64 required = (u64)byte_cnt + 0x604;
  if (boot[2]) {
    required += (u64)boot[2] * 4;
    regions.push_back({xlate_flash_virt_addr(nvm, boot[3], 0), boot[2] * 4, -1, boot[1], 0, 0});
  }
  u32 dir[48] = {0};
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_DIR, sizeof dir, dir, true) != 0) return TOE_READ_FAILED;
  for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
    const u32 attr = dir[3 * i + 1];
    const u32 len = attr & TOE_ATTR_LEN;
    required += len;
    if (len) regions.push_back({dir[3 * i + 2], len, (int)i, dir[3 * i], attr & TOE_ATTR_TYPE, attr & TOE_ATTR_AGENT});
  }
  if (size < required) {
    *out = TOE_NOT_FOUND;
    return 1;
  }
  // The moves are planned before anything is written: a search that finds no room writes nothing.
  struct Move {
    size_t region;
    u32 from, to, via;
    bool staged;
  };
  std::vector<Move> moves;
  std::vector<Region> plan = regions;
  u32 cand = TOE_IMAGE_SPACE, found = TOE_NOT_FOUND;
  while (cand < size) {
    Region *next = nullptr;
    for (Region &r : plan)
      if (r.start >= cand && (!next || r.start < next->start)) next = &r;
    if (next && next->start == cand) {
      cand += next->len;
      continue;
    }
    const u32 gap = (next ? next->start : size) - cand;
    if ((u64)gap >= (u64)byte_cnt + 4) {
      found = cand;
      break;
    }
    if (!next) return 1;
    Move m{(size_t)(next - plan.data()), next->start, cand, cand, next->start - cand < next->len};
    if (m.staged && !spare_place(plan, next->len, cand, (u64)next->start + next->len, size, &m.via)) return 1;
    moves.push_back(m);
    next->start = cand;
    cand += next->len;
  }
  if (found == TOE_NOT_FOUND) return 1;
  for (const Move &m : moves) {
    const Region &r = regions[m.region];
    printfWrapper("Moving image size %08X from offset %08X to %08X\n", r.len, m.from, m.to);
    printfWrapper("Reading data from %08X...\n", m.from);
    std::vector<u32> data;
    try {
      data.resize((r.len + 3) / 4);
    } catch (const std::bad_alloc &) {
      printfWrapper("memory allocation error\n");
      return 1;
    }
    if (nvm.m_td_read_nv_mem_blk(dev, m.from, r.len, data.data(), true) != 0) return TOE_READ_FAILED;
    // Onto its own bytes: listed at the spare place while its old place is overwritten.
    if (m.staged) {
      printfWrapper("Writing data to %08X...\n", m.via);
      if (nvm.m_td_write_nv_mem_blk(dev, m.via, r.len, data.data(), true) != 0) return 1;
      printfWrapper("Updating directory...\n");
      if (const u32 st = relist(nvm, r, m.via)) return st == TOE_READ_FAILED ? TOE_READ_FAILED : 1;
    }
    printfWrapper("Writing data to %08X...\n", m.to);
    if (nvm.m_td_write_nv_mem_blk(dev, m.to, r.len, data.data(), true) != 0) return 1;
    printfWrapper("Updating directory...\n");
    if (const u32 st = relist(nvm, r, m.to)) return st == TOE_READ_FAILED ? TOE_READ_FAILED : 1;
  }
  *out = found;
  return 0;
}

namespace {

const u32 kPlacesEnd = TOE_VPD + 256;

// A flat copy of a sectioned firmware image (flat_len + 4 bytes). Every section is checked
// against the file and the flat image before anything is allocated: 0, or the refusal's code
// (26: a section lies outside the file; 27: the flat image is larger than the NVM).
u32 flatten(const u8 *buf, u32 byte_cnt, u32 nvm_bytes, std::vector<u8> *flat, u32 *base, u32 *flat_len) {
  FWIMG_HDR h;
  memcpy(&h, buf, sizeof h);
  *base = h.text.address;
  *flat_len = fw_size(NVM_INTERFACE{}, buf, byte_cnt);
  const DIR_ENTRY *s[] = {&h.text, &h.ronly_data, &h.data, &h.sbss, &h.bss, &h.sdata};
  auto copied = [&](int i) {
    return s[i]->offset && !(i == 5 && h.major_ver == 0) && !(i > 0 && s[i]->address < *base);
  };
  auto dest = [&](int i) { return i == 0 ? (u64)0 : (u64)s[i]->address - *base; };
  for (int i = 0; i < 6; ++i)
    if (copied(i) && ((u64)s[i]->offset + s[i]->length > byte_cnt || dest(i) + s[i]->length > *flat_len)) return 26;
  if (*flat_len > nvm_bytes) return 27;
  flat->assign((size_t)*flat_len + 4, 0);
  for (int i = 0; i < 6; ++i)
    if (copied(i)) memcpy(flat->data() + dest(i), buf + s[i]->offset, s[i]->length);
  return 0;
}

// Room found and the image programmed there with its CRC word, the old images still listed.
bool place_image(const NVM_INTERFACE &nvm, u32 type, u8 *buf, u32 byte_cnt, u32 *addr, u32 *programmed) {
  const u32 room = find_room(nvm, type, byte_cnt, addr);
  if (room == TOE_READ_FAILED) {
    toe_error(nvm, 4);
    toe_append(nvm, "NVM read failed.");
    return false;
  }
  if (room != 0) {
    toe_error(nvm, 27);
    toe_append(nvm, "Not enough space in NVM.");
    return false;
  }
  if (program_nvm(nvm, buf, byte_cnt, *addr, PRG_CAL_CRC, programmed) != 0) {
    toe_error(nvm, 70);
    toe_append(nvm, "Programming NVM failed.");
    return false;
  }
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
    const u32 refused = flatten(buf, byte_cnt, nvm_size(nvm.m_tcl_interp), &flat, &base, &flatLen);
    if (refused) {
      toe_error(nvm, refused);
      toe_append(nvm, refused == 26 ? "Improper file format, a section lies outside the image."
                                    : "Not enough space in NVM.");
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
  const u32 found = nvm_find_dir_entry_internal(nvm, r.type, &entry);
  if (found == TOE_READ_FAILED) {
    toe_error(nvm, 4);
    toe_append(nvm, "NVM read failed.");
    return 1;
  }
  if (found != 0 && find_empty_entry(nvm, &entry) != 0) {
    toe_error(nvm, 25);
    toe_append(nvm, "No directory entry left.");
    return 1;
  }
  u32 addr = 0, programmed = 0;
  if (!place_image(nvm, r.type, buf, byte_cnt, &addr, &programmed)) return 1;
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
  // The configuration places (directory area to the VPD) as they were before the new agent's ROM
  // size went in: put back whole when the agent cannot be made live.
  std::vector<u32> places;
  if (image_table_idx == IMG_WBA) {
    u32 n = 10;
    while (n <= 23 && (1u << n) < byte_cnt) ++n;
    nvm_cfg_t cfg{};
    // The new agent goes live only with its ROM size in the port blocks: an unread or unwritten
    // configuration leaves the old agent listed.
    if (n <= 23) {
      char value[8], err[80];
      u8 mask = 0;
      snprintf(value, sizeof value, "%u", n - 9);
      places.assign((kPlacesEnd - TOE_DIR) / 4, 0);
      bool stored = nvm.m_td_read_nv_mem_blk(dev, TOE_DIR, kPlacesEnd - TOE_DIR, places.data(), true) == 0 &&
                    load_cfg(nvm, &cfg) == 0;
      if (stored) {
        update_cfg_value(nvm, &cfg, 28, value, err, &mask);
        stored = store_cfg(nvm, &cfg, 0xF) == 0;
      }
      if (!stored) {
        toe_error(nvm, 18);
        toe_append(nvm, "NVM configuration update failed.");
        return 1;
      }
    }
  } else if (image_table_idx == IMG_IPMI_CFG) {
    u32 init = 0, initAddr = 0;
    const u32 found = nvm_find_dir_entry_internal(nvm, img_table[IMG_IPMI_INIT].type, &init);
    u32 code = 0;
    // The table's place follows the IPMI firmware's version: never one read from nowhere.
    if (found == TOE_READ_FAILED ||
        (found == 0 && (nvm_get_dir_info_internal(nvm, init, &initAddr, nullptr, nullptr, nullptr, nullptr) != 0 ||
                        fw_ver_code_read(nvm, initAddr, &code) != 0))) {
      toe_error(nvm, 4);
      toe_append(nvm, "NVM read failed.");
      return 1;
    }
    if (found == 0) sram = ipmi_cfg_table_location(nvm.m_tcl_interp, code);
  }
  if (update_dir_entry(nvm, entry, addr, programmed, sram, r.type, r.agent) != 0) {
    toe_error(nvm, 31);
    toe_append(nvm, "Directory update in NVM failed.");
    if (!places.empty() && nvm.m_td_write_nv_mem_blk(dev, TOE_DIR, kPlacesEnd - TOE_DIR, places.data(), true) != 0) {
      toe_append(nvm, " The previous configuration could not be put back.");
      toe_note_put_back_failed();
    }
    return 1;
  }
  // What the new boot image makes obsolete goes once it is live.
  if (image_table_idx == IMG_ISCSI_B) {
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
  }
  return 0;
}

u32 nvm_program_image_internal(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 code_image) {
  for (u32 i = 0; i < IMG_ROWS; ++i)
    if (img_table[i].type == code_image) return prog_image_by_idx(nvm, buf, byte_cnt, i);
  return 1;
}

u32 create_user_block(NVM_INTERFACE nvm, u8 *buffer, u32 byte_cnt) {
  u32 entry = 0;
  if (find_empty_entry(nvm, &entry) != 0) {
    toe_error(nvm, 25);
    toe_append(nvm, "No directory entry left.");
    return 1;
  }
  return place_user_block(nvm, entry, buffer, byte_cnt);
}

u32 place_user_block(NVM_INTERFACE nvm, u32 entry, u8 *buffer, u32 byte_cnt) {
  const u32 type = img_table[IMG_USR_BLK].type;
  u32 addr = 0, programmed = 0;
  if (!place_image(nvm, type, buffer, byte_cnt, &addr, &programmed)) return 1;
  return update_dir_entry(nvm, entry, addr, programmed, 0xFFFFFFFFu, type, img_table[IMG_USR_BLK].agent) == 0 ? 0 : 1;
}

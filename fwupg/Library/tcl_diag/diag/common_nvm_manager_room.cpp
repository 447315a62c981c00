// Room for a new image in the 86531/864xx NVM: whether it fits at all, and where it goes,
// first fit from the end of the fixed blocks, moving the image that bounds a too-small gap
// down to close it. A dry run first tells whether images at fixed addresses (the active
// SWIM image, BDN) must move as well.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "FwUpgLx2.h"
#include "common_nvm_manager.h"
#include "zv_nvm_room.h"

namespace {

constexpr u32 kTypeBc2 = 0x00000000u, kTypeNcsiCmn = 0x20000000u, kTypeNcsiElib = 0x60000000u;
constexpr u32 kExtDirEntryLength = 780;

u32 area_start(u32 b1x) { return b1x ? NVM_PATH1_OFFSET : 3112u; }

u32 len_of(u32 attr) { return attr & NVM_ATTR_LENGTH_MASK; }

// What the search sees of the NVM: the bootstrap, the directory and the extended directory.
struct View {
  bootstrap_region_t boot{};
  code_entry_t dir[NVM_DIR_ENTRIES]{};
  bool ext_present = false;
  extended_dir_image_t *ext = nullptr;  // caller's record
};

int load_view(View *v) {
  u32 boot[5] = {};
  if (common_nvm_read_nvram(NVM_BOOTSTRAP_OFFSET, boot, sizeof boot, true) != 0) return -1;
  memcpy(&v->boot, boot, sizeof boot);
  u32 dir[NVM_DIR_ENTRIES * 3] = {};
  if (common_nvm_read_nvram(NVM_DIR_OFFSET, dir, sizeof dir, true) != 0) return -1;
  memcpy(v->dir, dir, sizeof dir);
  const code_entry_t &e15 = v->dir[NVM_EXTENDED_DIR_ENTRY];
  v->ext_present = len_of(e15.code_attribute) != 0 && (e15.code_attribute & NVM_ATTR_TYPE_MASK) == NVM_TYPE_EXTENDED_DIR;
  memset(v->ext, 0, sizeof *v->ext);
  if (v->ext_present &&
      common_nvm_nvm_parse_extended_dir_image(e15.nvm_start_addr, len_of(e15.code_attribute), v->ext) != 0)
    return -1;
  return 0;
}

enum class Kind { None, Bc1, Dir, Ext, Hole };

struct Block {
  Kind kind = Kind::None;
  u32 index = 0;
  u32 start = 0, length = 0, type = 0;
  bool kept = false;  // an image of the type being written: it stays until its record moves
};

enum class Scan { Block, At, Fail };

struct Search {
  u32 type;
  u32 need;
  u32 size;
  u32 hole_start, hole_length;
  // Every block of the view: BC1, the directory entries, the extended directory and its
  // entries, and the hole.
  template <class F>
  void each_block(const View &v, F f) const {
    if (hole_length) f(Block{Kind::Hole, 0, hole_start, hole_length, 0xFFFFFFFFu});
    if (v.boot.code_len) f(Block{Kind::Bc1, 0, v.boot.code_start_addr, v.boot.code_len * 4, NVM_TYPE_BC1});
    for (u32 i = 0; i < NVM_DIR_ENTRIES; ++i) {
      const code_entry_t &e = v.dir[i];
      const u32 l = len_of(e.code_attribute);
      if (l == 0) continue;
      const u32 t = e.code_attribute & NVM_ATTR_TYPE_MASK;
      f(Block{Kind::Dir, i, e.nvm_start_addr, l, t});
      if (i != NVM_EXTENDED_DIR_ENTRY || t != NVM_TYPE_EXTENDED_DIR || !v.ext_present) continue;
      for (u32 j = 0; j < v.ext->no_images && j < NVM_EXTENDED_DIR_MAX_IMAGES; ++j) {
        const code_entry_t &x = v.ext->extended_dir_images[j];
        if (len_of(x.code_attribute))
          f(Block{Kind::Ext, j, x.nvm_start_addr, len_of(x.code_attribute), x.code_attribute & NVM_ATTR_TYPE_MASK});
      }
    }
  }

  // The lowest range of `length` bytes from `from` on that meets no block and lies outside
  // [avoid_start, avoid_end): where a block can wait while its own place is written over.
  bool free_place(const View &v, u32 from, u32 length, u32 avoid_start, u32 avoid_end, u32 *at) const {
    zvnvm::Ranges used{{avoid_start, avoid_end}};
    each_block(v, [&](const Block &b) { used.push_back({b.start, (u64)b.start + b.length}); });
    return zvnvm::LowestFreePlace(used, from, length, size, at);
  }

  // The nearest block at or above cursor, or where the image goes at once.
  Scan scan(const View &v, u32 cursor, Block *best, u32 *at) {
    *best = Block{};
    u32 best_start = size;
    bool stop = false;
    auto consider = [&](Kind kind, u32 index, u32 start, u32 length, u32 t) {
      if (length == 0 || start < cursor || start > best_start) return;
      *best = Block{kind, index, start, length, t, t == type && kind != Kind::Hole};
      best_start = start;
      if (start == cursor) stop = true;
    };
    if (hole_length) consider(Kind::Hole, 0, hole_start, hole_length, 0xFFFFFFFFu);
    if (!stop) {
      if (v.boot.code_start_addr == 0xFFFFFFFFu) return Scan::Fail;
      consider(Kind::Bc1, 0, v.boot.code_start_addr, v.boot.code_len * 4, NVM_TYPE_BC1);
    }
    for (u32 i = 0; i < NVM_DIR_ENTRIES && !stop; ++i) {
      const code_entry_t &e = v.dir[i];
      const u32 t = e.code_attribute & NVM_ATTR_TYPE_MASK;
      const u32 l = len_of(e.code_attribute);
      if (l == 0) continue;
      const bool ext_dir = i == NVM_EXTENDED_DIR_ENTRY && t == NVM_TYPE_EXTENDED_DIR;
      if (ext_dir && type == NVM_TYPE_EXTENDED_DIR && l == kExtDirEntryLength) {
        *at = e.nvm_start_addr;
        return Scan::At;
      }
      consider(Kind::Dir, i, e.nvm_start_addr, l, t);
      if (!ext_dir || stop || !v.ext_present) continue;
      for (u32 j = 0; j < v.ext->no_images && j < NVM_EXTENDED_DIR_MAX_IMAGES && !stop; ++j) {
        const code_entry_t &x = v.ext->extended_dir_images[j];
        const u32 xt = x.code_attribute & NVM_ATTR_TYPE_MASK;
        consider(Kind::Ext, j, x.nvm_start_addr, len_of(x.code_attribute), xt);
      }
    }
    return Scan::Block;
  }
};

u32 running_rev() {
  u32 rev = 0;
  common_nvm_get_bc_ver(&rev);
  return rev;
}

}  // namespace

int common_nvm_get_bc_ver(u32 *out_rev) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  u32 shmem = 0, rev = 0;
  if (out_rev) *out_rev = 0;
  if (!nvm.m_td_read_reg32 || nvm.m_td_read_reg32(nvm.m_current_dev_index, NVM_REG_SHMEM_ADDR, &shmem) != 0)
    return -1;
  if (nvm.m_td_read_reg32(nvm.m_current_dev_index, shmem + 8, &rev) != 0) return -1;
  if (out_rev) *out_rev = rev;
  return 0;
}

int fixed_offset_image(u32 type, u32 nvm_start, u32 running_bc_rev) {
  return active_swim_image(type, nvm_start, running_bc_rev) || type == NVM_B3_TYPE_BDN ? 1 : 0;
}

nvm_enough_room_result_t enough_room(u32 is_b1x, u32 type, u32 bytes_needed, const u32 *hdr_list, u32 hdr_count) {
  return enough_room_freeing(is_b1x, type, bytes_needed, hdr_list, hdr_count, 0);
}

namespace {

// The room count over the bootstrap's code length, the directory's attributes and the
// extended directory, as `src` gives them: the NVM's records or a model of them.
// Src: bool code_len(u32 *), bool attr(u32 i, u32 *), and
// bool ext(u32 i, u32 attr, u64 *length, const extended_dir_image_t **) for entry 15.
template <class Src>
nvm_enough_room_result_t count_room(Src &src, u32 is_b1x, u32 type, u32 bytes_needed, const u32 *hdr_list,
                                    u32 hdr_count, u32 unused) {
  u64 used = (u64)bytes_needed + area_start(is_b1x);
  u64 bc1 = 0, bc2 = 0, ncsi = 0, swim = 0, mfw2 = 0, replaced = 0;
  if (type != NVM_TYPE_BC1) {
    u32 code_len = 0;
    if (!src.code_len(&code_len)) return NVM_ROOM_UNREAD;
    bc1 = (u64)code_len * 4;
    used += bc1;
  }
  bool mfw1_present = false;
  for (u32 i = 0; i < NVM_DIR_ENTRIES; ++i) {
    u32 attr = 0;
    // A directory that cannot be read gives no count: no room to count on, and no full NVM.
    if (!src.attr(i, &attr)) return NVM_ROOM_UNREAD;
    if (attr == 0) continue;
    const u32 t = attr & NVM_ATTR_TYPE_MASK;
    const u32 l = len_of(attr);
    if (t == kTypeBc2) bc2 = l;
    if (t == kTypeNcsiCmn || t == kTypeNcsiElib) ncsi += l;
    if (i == NVM_EXTENDED_DIR_ENTRY && t == NVM_TYPE_EXTENDED_DIR) {
      u64 length = 0;
      const extended_dir_image_t *dir = nullptr;
      if (!src.ext(i, attr, &length, &dir)) return NVM_ROOM_UNREAD;
      used += length + dir->total_byte_cnt;
      for (u32 j = 0; j < dir->no_images && j < NVM_EXTENDED_DIR_MAX_IMAGES; ++j) {
        const code_entry_t &x = dir->extended_dir_images[j];
        const u32 xt = x.code_attribute & NVM_ATTR_TYPE_MASK;
        const u32 xl = len_of(x.code_attribute);
        if (xt == NVM_TYPE_MFW1) mfw1_present = true;
        if (xt == NVM_TYPE_MFW2 || xt == NVM_TYPE_MFW2_A) mfw2 += xl;
        if (is_swim_image(xt)) swim += xl;
        if (xt != NVM_TYPE_MFW1 && xl < used && xt == type) used -= xl;
        if (type == NVM_TYPE_MFW1 && hdr_list) {
          u32 row = 0;
          if (common_nvm_find_entry_in_image_table(xt, &row) != 0) continue;
          const u32 h = img_table[row].hdr_type;
          bool own = h == 0x786C636Eu;
          for (image_map_idx_t r : {IMAGE_MAP_IDX_BC1, IMAGE_MAP_IDX_BC2, IMAGE_MAP_IDX_NCSI_CMN,
                                    IMAGE_MAP_IDX_NCSI_ELIB, IMAGE_MAP_IDX_MFW1, IMAGE_MAP_IDX_MFW2,
                                    IMAGE_MAP_IDX_MFW2_A})
            own = own || img_table[r].hdr_type == h;
          for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) own = own || img_table[IMAGE_MAP_IDX_SWIM1 + k].hdr_type == h;
          if (own) continue;
          for (u32 k = 0; k < hdr_count; ++k)
            if (hdr_list[k] == h) replaced += xl;
        }
      }
      continue;
    }
    if (t != type) used += l;
  }
  u64 total = used - (mfw1_present ? bc1 : 0);
  const u64 size = common_nvm_nvm_size();
  if (type != NVM_TYPE_MFW1) return total <= size ? NVM_ENOUGH_ROOM : NVM_NOT_ENOUGH_ROOM;
  // The code the bootstrap starts keeps its place until MFW1 is written beside it.
  const u64 freed = replaced + bc2 + ncsi + mfw2;
  if (total < freed + swim) return NVM_NOT_ENOUGH_ROOM;
  total -= freed;
  // The unused SWIM images are among those counted: without them the rest may fit whole.
  unused = (u32)std::min<u64>(unused, swim);
  total -= unused;
  swim -= unused;
  if (!hdr_list) return total <= size ? NVM_ENOUGH_ROOM : NVM_NOT_ENOUGH_ROOM;
  if (total <= size) return NVM_ENOUGH_ROOM;
  if (total - swim <= size) return NVM_ENOUGH_ROOM_EXCEPT_2_SWIM_GROUPS;
  return NVM_NOT_ENOUGH_ROOM;
}

// The NVM's records, read one field at a time in the order the count takes them.
struct NvmRecords {
  extended_dir_image_t dir;
  bool code_len(u32 *len) { return common_nvm_read_nvram(NVM_BOOTSTRAP_OFFSET + 8, len, 4, true) == 0; }
  bool attr(u32 i, u32 *attr) { return common_nvm_read_nvram(NVM_DIR_OFFSET + 12 * i + 4, attr, 4, true) == 0; }
  bool ext(u32 i, u32, u64 *length, const extended_dir_image_t **out) {
    u32 start = 0, len = 0;
    if (common_nvm_nvm_get_dir_info(i, &start, &len, nullptr, nullptr, nullptr) != 0 ||
        common_nvm_nvm_parse_extended_dir_image(start, len, &dir) != 0)
      return false;
    *length = len;
    *out = &dir;
    return true;
  }
};

struct ModelRecords {
  const nvm_room_model_t &m;
  bool code_len(u32 *len) {
    *len = m.boot.code_len;
    return true;
  }
  bool attr(u32 i, u32 *attr) {
    *attr = m.dir[i].code_attribute;
    return true;
  }
  bool ext(u32, u32 attr, u64 *length, const extended_dir_image_t **out) {
    *length = len_of(attr);
    *out = &m.ext;
    return true;
  }
};

}  // namespace

nvm_enough_room_result_t enough_room_freeing(u32 is_b1x, u32 type, u32 bytes_needed, const u32 *hdr_list,
                                             u32 hdr_count, u32 unused) {
  NvmRecords src;
  return count_room(src, is_b1x, type, bytes_needed, hdr_list, hdr_count, unused);
}

namespace {

// A move that did not take place: the block stays where it is and is stepped over.
constexpr int kStepOver = 1;

// The walk both room searches take: from `a` up, a block that leaves no room below it is
// moved down to `a` by `move` (0, kStepOver, or its failure), a block that must stay is
// stepped over; 0 with the address found, -1 when there is none, or the failure of `reload`
// or `move` (never -1).
template <class Reload, class Move, class Fixed>
int walk_for_room(Search &s, View &v, u32 a, bool keep_fixed, u32 *found, Reload reload, Move move, Fixed fixed) {
  if (a >= s.size) return -1;
  while (a < s.size) {
    if (s.hole_start <= a && a <= s.hole_start + s.hole_length) a = s.hole_start + s.hole_length;
    if (const int st = reload()) return st;
    Block b;
    u32 at = 0;
    const Scan r = s.scan(v, a, &b, &at);
    if (r == Scan::Fail) return -1;
    if (r == Scan::At) {
      *found = at;
      return 0;
    }
    const u32 next = b.kind == Kind::None ? s.size : b.start;
    if (next >= a && next - a >= s.need) {
      *found = a;
      return 0;
    }
    if (b.kind == Kind::None) return -1;
    if (b.start == a || b.kind == Kind::Hole || b.kept || (keep_fixed && fixed(b))) {
      a = b.start + b.length;
      continue;
    }
    const int st = move(b, a);
    if (st == kStepOver) {
      a = b.start + b.length;
      continue;
    }
    if (st != 0) return st;
    a += b.length;
  }
  return -1;
}

// Where a block moved down into a gap smaller than itself first waits: its copy at the new
// place would overwrite the start of the bytes its record still names.
bool needs_waiting_place(const Block &b, u32 to) { return zvnvm::NeedsWaitingPlace(b.start, b.length, to); }

// The search of common_nvm_find_room on copies of the records: whether (and where) it finds
// room, moving the images at fixed addresses too unless `keep_fixed`: 0, -1 (none), or
// NVM_ST_READ_FAILED.
// A move of a dry search: only the records of the copy learn of it (kStepOver when the block
// would need a waiting place there is none of).
int move_in_copy(const Search &s, View &v, u32 from, const Block &b, u32 to) {
  u32 via = 0;
  if (needs_waiting_place(b, to) && !s.free_place(v, from, b.length, to, b.start + b.length, &via)) return kStepOver;
  switch (b.kind) {
    case Kind::Bc1: v.boot.code_start_addr = to; break;
    case Kind::Dir: v.dir[b.index].nvm_start_addr = to; break;
    case Kind::Ext:
      v.ext->extended_dir_images[b.index].nvm_start_addr = to;
      if (b.type == NVM_TYPE_MFW1 && v.boot.code_start_addr == b.start) v.boot.code_start_addr = to;
      break;
    default: break;
  }
  return 0;
}

int dry_search(u32 type, u32 bytes_needed, u32 hole_start, u32 hole_length, u32 *cursor, u32 running_bc_rev,
               bool keep_fixed) {
  extended_dir_image_t ext;
  View v;
  v.ext = &ext;
  if (!cursor) return -1;
  if (load_view(&v) != 0) return NVM_ST_READ_FAILED;
  if (v.boot.code_start_addr == 0xFFFFFFFFu) return -1;
  Search s{type, bytes_needed, common_nvm_nvm_size(), hole_start, hole_length};
  const u32 from = area_start(COMMON_NVM_IS_B1x());
  // Only the copies learn of a move.
  const auto fixed = [&](const Block &b) { return fixed_offset_image(b.type, b.start, running_bc_rev) != 0; };
  return walk_for_room(s, v, *cursor, keep_fixed, cursor, [] { return 0; }, [&](const Block &b, u32 to) {
    return move_in_copy(s, v, from, b, to);
  }, fixed);
}

}  // namespace

int common_nvm_find_room_virtual(u32 type, u32 bytes_needed, u32 hole_start, u32 hole_length, u32 *cursor,
                                 u32 running_bc_rev) {
  return dry_search(type, bytes_needed, hole_start, hole_length, cursor, running_bc_rev, true);
}

namespace {

// The decision of common_nvm_find_room: 1 room found (*shift: only when images at fixed
// addresses move too), 0 none, -1 a read failed; the reads in the order the search makes them.
int room_found(u32 type, u32 need, u32 hole_start, u32 hole_length, u32 *rev, bool *shift) {
  const u32 b1x = COMMON_NVM_IS_B1x();
  *shift = false;
  const nvm_enough_room_result_t enough = enough_room(b1x, type, need, nullptr, 0);
  if (enough == NVM_ROOM_UNREAD) return -1;
  if (enough != NVM_ENOUGH_ROOM) return 0;
  *rev = running_rev();
  u32 dry = area_start(b1x);
  int st = common_nvm_find_room_virtual(type, need, hole_start, hole_length, &dry, *rev);
  if (st == 0) return 1;
  if (st != -1) return -1;
  dry = area_start(b1x);
  st = dry_search(type, need, hole_start, hole_length, &dry, *rev, false);
  if (st != 0) return st == -1 ? 0 : -1;
  *shift = true;
  return 1;
}

}  // namespace

int common_nvm_room_found(u32 type, u32 byte_count, u32 hole_start, u32 hole_length, bool *shift) {
  u32 rev = 0;
  bool moved = false;
  const int found = room_found(type, byte_count + 4, hole_start, hole_length, &rev, &moved);
  if (shift) *shift = moved;
  return found;
}

int common_nvm_find_room(u32 type, u32 byte_count, extended_dir_image_t *work, u32 hole_start, u32 hole_length,
                         u32 *out_address) {
  if (!out_address || !work) return -1;
  const u32 need = byte_count + 4;
  const u32 a = area_start(COMMON_NVM_IS_B1x());
  u32 rev = 0;
  bool shift = false;
  // Without room even when the images at fixed addresses move, nothing is moved.
  *out_address = 0xFFFFFFFFu;
  const int found = room_found(type, need, hole_start, hole_length, &rev, &shift);
  if (found <= 0) return found == 0 ? NVM_ERR_NO_ROOM : -1;
  const u32 size = common_nvm_nvm_size();
  if (shift) printfWrapper("WARNING: Active SWIM needs to be shifted! Reboot required after flash!\n");
  Search s{type, need, size, hole_start, hole_length};
  View v;
  v.ext = work;
  // One recorded move: the copy is whole at `to` before the record names it.
  auto move_to = [&](const Block &b, u32 to) {
    std::vector<u32> data((b.length + 3) / 4);
    if (data.empty()) return -1;
    int st = common_nvm_read_nvram(b.start, data.data(), b.length, true);
    if (st != 0) return st;
    st = common_nvm_write_nvram(to, data.data(), b.length, true);
    if (st != 0) return st;
    switch (b.kind) {
      case Kind::Bc1:
        st = common_nvm_update_bootstrap(v.boot.sram_start_addr, v.boot.code_len * 4, to);
        if (st == 0) v.boot.code_start_addr = to;
        break;
      case Kind::Ext: {
        work->extended_dir_images[b.index].nvm_start_addr = to;
        if (b.type == NVM_TYPE_MFW1 && v.boot.code_start_addr == b.start) {
          st = common_nvm_update_bootstrap(v.boot.sram_start_addr, v.boot.code_len * 4, to);
          if (st == 0) v.boot.code_start_addr = to;
        }
        const code_entry_t &e15 = v.dir[NVM_EXTENDED_DIR_ENTRY];
        u32 written = 0;
        if (st == 0 && common_nvm_program_nvm(reinterpret_cast<u8 *>(work), len_of(e15.code_attribute) - 4,
                                              e15.nvm_start_addr, 0x002, &written) != 0)
          st = -1;
        break;
      }
      case Kind::Dir: {
        const code_entry_t &e = v.dir[b.index];
        st = common_nvm_update_dir_entry(b.index, to, b.length, e.sram_start_addr, b.type,
                                         e.code_attribute & NVM_ATTR_AGENT_MASK);
        if (st == 0) v.dir[b.index].nvm_start_addr = to;
        break;
      }
      default: break;
    }
    return st;
  };
  // A read or move that failed ends the walk apart from its "none".
  constexpr int kFailed = -2;
  auto search = [&]() {
    const auto fixed = [&](const Block &b) { return fixed_offset_image(b.type, b.start, rev) != 0; };
    return walk_for_room(s, v, a, !shift, out_address, [&] { return load_view(&v) == 0 ? 0 : kFailed; },
                         [&](Block b, u32 to) {
      // A gap smaller than the block: the block first moves to a place apart from both
      // copies, so that each record names whole bytes at every step.
      if (needs_waiting_place(b, to)) {
        u32 via = 0;
        if (!s.free_place(v, a, b.length, to, b.start + b.length, &via)) return kStepOver;
        if (move_to(b, via) != 0) return kFailed;
        b.start = via;
      }
      return move_to(b, to) == 0 ? 0 : kFailed;
    }, fixed);
  };
  const int st = search();
  return st == 0 ? 0 : st == -1 ? NVM_ERR_NO_ROOM : -1;
}

nvm_room_model_t::Bytes nvm_room_model_t::bytes_at(u32 address) const {
  const auto it = content.find(address);
  if (it != content.end()) return it->second;
  Bytes b;
  b.source = address;
  return b;
}

void nvm_room_model_t::wrote(u32 address, u32 word32) {
  Bytes b;
  b.fresh = true;
  b.word32 = word32;
  content[address] = b;
}

int common_nvm_room_model_load(nvm_room_model_t *m) {
  *m = nvm_room_model_t{};
  u32 boot[5] = {};
  if (common_nvm_read_nvram(NVM_BOOTSTRAP_OFFSET, boot, sizeof boot, true) != 0) return NVM_ST_READ_FAILED;
  memcpy(&m->boot, boot, sizeof boot);
  u32 dir[NVM_DIR_ENTRIES * 3] = {};
  if (common_nvm_read_nvram(NVM_DIR_OFFSET, dir, sizeof dir, true) != 0) return NVM_ST_READ_FAILED;
  memcpy(m->dir, dir, sizeof dir);
  const code_entry_t &e15 = m->dir[NVM_EXTENDED_DIR_ENTRY];
  m->ext_present = len_of(e15.code_attribute) != 0 && (e15.code_attribute & NVM_ATTR_TYPE_MASK) == NVM_TYPE_EXTENDED_DIR;
  if (m->ext_present) {
    const int st = common_nvm_nvm_parse_extended_dir_image(e15.nvm_start_addr, len_of(e15.code_attribute), &m->ext);
    if (st != 0) return st == NVM_ST_READ_FAILED ? NVM_ST_READ_FAILED : -1;
  }
  m->rev = running_rev();
  return 0;
}

nvm_enough_room_result_t common_nvm_room_model_enough(const nvm_room_model_t &m, u32 type, u32 bytes_needed,
                                                      const u32 *hdr_list, u32 hdr_count, u32 unused) {
  ModelRecords src{m};
  return count_room(src, COMMON_NVM_IS_B1x(), type, bytes_needed, hdr_list, hdr_count, unused);
}

namespace {

bool model_fixed(const nvm_room_model_t &m, const Block &b) {
  if (b.type == NVM_B3_TYPE_BDN) return true;
  if (!is_swim_image(b.type)) return false;
  const nvm_room_model_t::Bytes at = m.bytes_at(b.start);
  return at.fresh ? at.word32 == m.rev : active_swim_image(b.type, at.source, m.rev) != 0;
}

// The walk of the search over the model itself: each move changes the model's records, and
// the bytes moved are known at their new place.
int model_walk(nvm_room_model_t *m, u32 type, u32 need, u32 hole_start, u32 hole_length, bool keep_fixed,
               u32 *found) {
  View v;
  v.boot = m->boot;
  memcpy(v.dir, m->dir, sizeof v.dir);
  v.ext_present = m->ext_present;
  v.ext = &m->ext;
  if (v.boot.code_start_addr == 0xFFFFFFFFu) return -1;
  Search s{type, need, common_nvm_nvm_size(), hole_start, hole_length};
  const u32 from = area_start(COMMON_NVM_IS_B1x());
  const int st = walk_for_room(s, v, from, keep_fixed, found, [] { return 0; }, [&](const Block &b, u32 to) {
    if (move_in_copy(s, v, from, b, to) != 0) return kStepOver;
    const nvm_room_model_t::Bytes moved = m->bytes_at(b.start);
    m->content[to] = moved;
    return 0;
  }, [&](const Block &b) { return model_fixed(*m, b); });
  m->boot = v.boot;
  memcpy(m->dir, v.dir, sizeof m->dir);
  return st;
}

// The decision of room_found on the model; *placed is the model as the search leaves it.
bool model_room(const nvm_room_model_t &m, u32 type, u32 need, u32 hole_start, u32 hole_length,
                nvm_room_model_t *placed, u32 *at) {
  if (common_nvm_room_model_enough(m, type, need, nullptr, 0, 0) != NVM_ENOUGH_ROOM) return false;
  for (bool keep_fixed : {true, false}) {
    *placed = m;
    if (model_walk(placed, type, need, hole_start, hole_length, keep_fixed, at) == 0) return true;
  }
  return false;
}

}  // namespace

int common_nvm_room_model_found(const nvm_room_model_t &m, u32 type, u32 byte_count, u32 hole_start,
                                u32 hole_length) {
  nvm_room_model_t placed;
  u32 at = 0;
  return model_room(m, type, byte_count + 4, hole_start, hole_length, &placed, &at) ? 1 : 0;
}

int common_nvm_room_model_find(nvm_room_model_t *m, u32 type, u32 byte_count, u32 hole_start, u32 hole_length,
                               u32 *out_address) {
  nvm_room_model_t placed;
  u32 at = 0;
  *out_address = 0xFFFFFFFFu;
  if (!model_room(*m, type, byte_count + 4, hole_start, hole_length, &placed, &at)) return NVM_ERR_NO_ROOM;
  *m = placed;
  *out_address = at;
  return 0;
}

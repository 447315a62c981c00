// The management firmware of an 864xx board and the images that run with it, put in force
// together: every new image goes beside the images in force, with a new extended directory
// that lists the set, and one write of the bootstrap and the directory switches to it. A kill
// before that write leaves the old set in force, a kill after it the new one.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FwUpgLx2.h"
#include "common_nvm_manager.h"

namespace {

constexpr u32 kErrVersionRefused = 35;
// A type of no image: the search for the set's place replaces nothing.
constexpr u32 kTypeOfNoImage = 0xFFFFFFFFu;
constexpr u32 kExtDirAgent = 0x01000000u;
constexpr u32 kHeadBytes = NVM_DIR_OFFSET + NVM_DIR_CRC_SPAN;  // bootstrap and directory

u32 bswap(u32 v) { return __builtin_bswap32(v); }
u32 rounded(u32 n) { return (n + 3) & ~3u; }

u32 stored_crc(const u32 *words, u32 byte_count) {
  u32 reg = 0xFFFFFFFFu;
  common_nvm_compute_crc(const_cast<u32 *>(words), byte_count, 0, &reg);
  return bswap(~reg);
}

// One image of the set made ready for its place.
struct Staged {
  u8 *work = nullptr, *flat = nullptr;
  u32 n = 0, sram = 0, type = 0, agent = 0, at = 0, written = 0;
  const char *name = "";
  ~Staged() { free(flat); }
};

// The written size of n bytes with their CRC word.
u32 written_size(u32 n) { return rounded(n) + 4; }

int extended_dir_now(extended_dir_image_t *dir) {
  u32 start = 0, length = 0, type = 0;
  memset(dir, 0, sizeof *dir);
  if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &start, &length, nullptr, &type, nullptr) != 0) return -1;
  if (type != NVM_TYPE_EXTENDED_DIR) return 0;
  return common_nvm_nvm_parse_extended_dir_image(start, length, dir);
}

// Records image s in the copy: its entry replaced in place, or appended; false when the
// directory is full or the version in force cannot be read.
bool put_entry(extended_dir_image_t *dir, const Staged &s, u8 check_versions) {
  u32 index = 0, prev_start = 0, prev_len = 0;
  char old_ver[256] = {}, new_ver[256] = {};
  common_nvm_fw_ver_string_of_image(s.work, s.n, s.name, new_ver);
  const bool existing =
      common_nvm_nvm_find_extended_dir_entry(s.type, dir, &index, &prev_start, nullptr, &prev_len, nullptr) == 0;
  if (existing) {
    if (common_nvm_read_fw_ver_string(prev_start, s.name, old_ver) != 0) return false;
    printfWrapper(check_versions ? "Upgrading %s image: from ver %s to ver %s\n"
                                 : "Forced upgrading %s image: from ver %s to ver %s\n",
                  s.name, old_ver, new_ver);
  } else {
    if (dir->no_images >= NVM_EXTENDED_DIR_MAX_IMAGES) return false;
    index = dir->no_images++;
    prev_len = 0;
    printfWrapper("Upgrading %s image: to version %s\n", s.name, new_ver);
  }
  const u32 length = rounded(s.written);
  dir->total_byte_cnt += length - prev_len;
  dir->extended_dir_images[index] = code_entry_t{
      s.sram, (s.type & NVM_ATTR_TYPE_MASK) | (length & NVM_ATTR_LENGTH_MASK) | (s.agent & NVM_ATTR_AGENT_MASK),
      rounded(s.at)};
  return true;
}

}  // namespace

int common_nvm_ext_dir_drop(extended_dir_image_t *dir, u32 type) {
  u32 index = 0;
  if (!dir || common_nvm_nvm_find_extended_dir_entry(type, dir, &index, nullptr, nullptr, nullptr, nullptr) != 0)
    return 0;
  common_nvm_ext_dir_remove_at(dir, index);
  return 1;
}

int common_nvm_prog_mfw_set(const std::vector<nvm_set_image_t> &images, u8 check_versions,
                            const nvm_set_edit_t &edit, const std::vector<u32> &primary_drops) {
  if (images.empty() || images[0].row >= IMAGE_MAP_IDX_COUNT || img_table[images[0].row].type != NVM_TYPE_MFW1)
    return NVM_SET_FAILED;
  // Entry 15 is the extended directory's, or free.
  u32 e15_type = 0, e15_len = 0;
  if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, nullptr, &e15_len, nullptr, &e15_type, nullptr) != 0 ||
      (e15_len && e15_type != NVM_TYPE_EXTENDED_DIR))
    return NVM_SET_FAILED;
  std::vector<Staged> staged(images.size());
  u32 total = 0;
  for (size_t k = 0; k < images.size(); ++k) {
    const nvm_set_image_t &im = images[k];
    if (im.row >= IMAGE_MAP_IDX_COUNT || !im.image) return NVM_SET_FAILED;
    Staged &s = staged[k];
    s.type = img_table[im.row].type;
    s.agent = img_table[im.row].agent;
    s.name = img_table[im.row].name;
    s.work = im.image;
    s.n = im.byte_count;
    if (common_nvm_perform_image_manipulation(&s.work, &s.flat, s.type, s.agent, &s.sram, &s.n) != 0)
      return NVM_SET_FAILED;
    s.at = total;
    s.written = written_size(s.n);
    total += s.written;
  }
  // The version the SWIM groups are matched with, and the check of MFW1 against the one in force.
  Staged &mfw1 = staged[0];
  char old_ver[256] = {}, new_ver[256] = {};
  common_nvm_fw_ver_string_of_image(mfw1.work, mfw1.n, mfw1.name, new_ver);
  int a = 0, b = 0, c = 0, d = 0;
  if (sscanf(new_ver, "MFW1 %d.%d.%d.%d", &a, &b, &c, &d) < 4) d = 0;
  new_mfw_major = (u32)a, new_mfw_minor = (u32)b, new_mfw_build = (u32)c, new_mfw_drop = (u32)d;
  extended_dir_image_t dir;
  if (extended_dir_now(&dir) != 0) return NVM_SET_FAILED;
  u32 prev = 0;
  if (check_versions &&
      common_nvm_nvm_find_extended_dir_entry(NVM_TYPE_MFW1, &dir, nullptr, &prev, nullptr, nullptr, nullptr) == 0) {
    // An unread version is no older one.
    if (common_nvm_read_fw_ver_string(prev, mfw1.name, old_ver) != 0) return NVM_SET_FAILED;
    if (common_nvm_image_version_validation(mfw1.name, old_ver, new_ver) != 0) {
      NVM_INTERFACE nvm = nvm_interface(nullptr);
      if (nvm.m_error_handler) nvm.m_error_handler(kErrVersionRefused);
      return NVM_SET_FAILED;
    }
  }
  // The set and its extended directory in one free range beside everything in force.
  const u32 ext_at = total;
  total += written_size(sizeof(extended_dir_image_t));
  // A read that failed on the way says nothing of the room.
  const int room = common_nvm_room_found(kTypeOfNoImage, total - 4, 0, 0, nullptr);
  if (room < 0) return NVM_SET_FAILED;
  if (room == 0) {
    printfWrapper("Not enough space in NVM.\n");
    return NVM_SET_NO_ROOM;
  }
  u32 base = 0;
  extended_dir_image_t work;
  if (const int st = common_nvm_find_room(kTypeOfNoImage, total - 4, &work, 0, 0, &base)) {
    if (st == NVM_ERR_NO_ROOM) printfWrapper("Not enough space in NVM.\n");
    return NVM_SET_FAILED;
  }
  for (Staged &s : staged) {
    s.at += base;
    u32 written = 0;
    if (common_nvm_program_nvm(s.work, s.n, s.at, NVM_PROG_CRC, &written) != 0) {
      printfWrapper("Programming NVM failed.\n");
      return NVM_SET_FAILED;
    }
    s.written = written;
  }
  // The directory as the search's moves left it, with the set laid over it.
  if (extended_dir_now(&dir) != 0) return NVM_SET_FAILED;
  u32 sum = 0;
  for (u32 i = 0; i < dir.no_images; ++i) sum += dir.extended_dir_images[i].code_attribute & NVM_ATTR_LENGTH_MASK;
  if (sum != dir.total_byte_cnt) {
    printfWrapper("Fixing extended dir byte_cnt value from 0x%x to 0x%x.\n", dir.total_byte_cnt, sum);
    dir.total_byte_cnt = sum;
  }
  bool recorded = true;
  const int edited = edit(&dir, [&](size_t k) {
    if (k < staged.size()) recorded = put_entry(&dir, staged[k], k == 0 ? check_versions : 0) && recorded;
  });
  if (edited != 0 || !recorded) return NVM_SET_FAILED;
  u32 ext_written = 0;
  if (common_nvm_program_nvm(reinterpret_cast<u8 *>(&dir), sizeof dir, base + ext_at, NVM_PROG_CRC, &ext_written) != 0)
    return NVM_SET_FAILED;
  // The switch: the bootstrap starts the new MFW1, the directory names the new extended
  // directory and no longer what goes with the old boot code.
  u32 head[kHeadBytes / 4];
  if (common_nvm_read_nvram(NVM_BOOTSTRAP_OFFSET, head, sizeof head, true) != 0) return NVM_SET_FAILED;
  head[0] = NVM_BOOTSTRAP_MAGIC;
  head[1] = mfw1.sram;
  head[2] = mfw1.written / 4;
  head[3] = mfw1.at;
  head[4] = stored_crc(head, 16);
  code_entry_t *entries = reinterpret_cast<code_entry_t *>(&head[NVM_DIR_OFFSET / 4]);
  for (u32 type : primary_drops)
    for (u32 i = 0; i < NVM_EXTENDED_DIR_ENTRY; ++i)
      if ((entries[i].code_attribute & NVM_ATTR_LENGTH_MASK) && (entries[i].code_attribute & NVM_ATTR_TYPE_MASK) == type) {
        entries[i] = code_entry_t{0, 0, 0};
        break;
      }
  entries[NVM_EXTENDED_DIR_ENTRY] =
      code_entry_t{0, NVM_TYPE_EXTENDED_DIR | kExtDirAgent | (ext_written & NVM_ATTR_LENGTH_MASK), base + ext_at};
  head[NVM_DIR_CRC_OFFSET / 4] = stored_crc(&head[NVM_DIR_OFFSET / 4], NVM_DIR_CRC_SPAN - 4);
  if (common_nvm_write_nvram(NVM_BOOTSTRAP_OFFSET, head, sizeof head, true) != 0) return NVM_SET_FAILED;
  return NVM_SET_WRITTEN;
}

// SWIM groups of the 864xx management firmware: which group runs the boot code the chip is
// executing, which holds the version being installed, and the deletion of management
// firmware, unused SWIM groups and old boot-code and NC-SI images.
#include <stdio.h>
#include <string.h>

#include <string>

#include "FwUpgLx2.h"
#include "common_nvm_manager.h"

// group_scan refills the running_bc values from the chip on each scan that gets past the
// shared-memory check, and runs_running compares against whatever they hold at that moment.
u32 running_bc_major, running_bc_minor, running_bc_build, running_bc_drop;
// These are only read here, by holds_new, so the caller must set them before asking which group
// holds the new version.
u32 new_mfw_major, new_mfw_minor, new_mfw_build, new_mfw_drop;

namespace {

// Index k is the row that common_nvm_swim_type takes. Row 0 of each table stands for its whole
// group when group_scan decides which group runs, so the order matters.
const u32 kSwimA[NVM_SWIM_ROWS] = {0xE0000001u, 0xF0000001u, 0x10000003u, 0x40000003u, 0x50000003u, 0x60000003u,
                                   0x70000003u, 0x80000003u, 0x20800001u, 0x30800001u, 0x40800001u, 0x50800001u};
const u32 kSwimB[NVM_SWIM_ROWS] = {0x10800003u, 0x20800003u, 0x30800003u, 0x40800003u, 0x50800003u, 0x60800003u,
                                   0x70800003u, 0x80800003u, 0xB0800003u, 0xE0800003u, 0x60800001u, 0x70800001u};

int read_reg(u32 reg, u32 *value) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  *value = 0;
  if (!nvm.m_td_read_reg32) return -1;
  return nvm.m_td_read_reg32(nvm.m_current_dev_index, reg, value);
}

struct SwimVersion {
  int major = 0, minor = 0, build = 0;
  int count = 0;
};

// The image's own name of a SWIM type ("SWIM3", "SWIM3B").
const char *swim_name(u32 type) {
  u32 row = 0;
  return common_nvm_find_entry_in_image_table(type, &row) == 0 ? img_table[row].name : "SWIM";
}

// A text that cannot be read is a failure, not "no version": the image may well run.
int swim_version(u32 type, u32 nvm_start, SwimVersion *v) {
  char text[64] = {};
  if (const int st = common_nvm_read_fw_ver_string(nvm_start, swim_name(type), text)) return st;
  std::string name = swim_name(type);
  // The image name is part of the format, so "SWIM3 7.13.5" read for SWIM3 gives 7, 13, 5 and a
  // count of 3, while a text with another prefix gives 0. An empty text makes sscanf return a
  // negative value, which the next line turns into 0.
  v->count = sscanf(text, (name + " %d.%d.%d").c_str(), &v->major, &v->minor, &v->build);
  if (v->count < 0) v->count = 0;
  return 0;
}

bool runs_running(const SwimVersion &v) {
  if (v.count < 3) return false;  // a text without its build never matches
  if ((u32)v.major != running_bc_major || (u32)v.minor != running_bc_minor) return false;
  // The build in the text may stand alone or have the drop folded in as two decimal digits. With
  // running build 12 and drop 3 only 1203 matches; with drop 0 both 12 and 1200 do.
  return ((u32)v.build == running_bc_build && running_bc_drop == 0) ||
         (u32)v.build == running_bc_build * 100 + running_bc_drop;
}

// The text carries no fourth number, so a new version with a nonzero drop matches no group.
bool holds_new(const SwimVersion &v) {
  return (u32)v.major == new_mfw_major && (u32)v.minor == new_mfw_minor && (u32)v.build == new_mfw_build &&
         new_mfw_drop == 0;
}

// The extended directory of entry 15: 1 present and parsed, 0 absent, -1 unreadable or
// unparsable.
int extended_dir(extended_dir_image_t *dir) {
  bool present = false;
  if (common_nvm_load_extended_dir(&present, nullptr, nullptr, dir) != 0) return -1;
  return present ? 1 : 0;
}

// Deletes the type from the extended directory when present (the directory is re-read each
// time, so earlier deletions are seen): 0, or -1 when a read or the deletion failed.
int delete_if_present(extended_dir_image_t *dir, u32 type) {
  u32 found = 0, s = 0, l = 0, index = 0;
  // The index found here stays valid for the directory loaded below because nothing is written in
  // between. A type that is absent counts as deleted.
  if (common_nvm_nvm_find_image_in_extended_dir(&found, type, &s, &l, &index) != 0) return -1;
  if (!found) return 0;
  extended_dir_image_t fresh;
  if (extended_dir(&fresh) != 1) return -1;
  *dir = fresh;
  const int st = common_nvm_nvm_delete_extended_dir_entry(dir, index, 0);
  // NVM_ERR_NO_ROOM passes through unchanged and other failures become -1.
  // common_nvm_delete_mfw_and_swim_images hands the code on; group_scan and the group B deletion
  // reduce it to -1.
  return st == 0 || st == NVM_ERR_NO_ROOM ? st : -1;
}

// The first two only report groups, judged by row 0. The last two judge each image by its own
// version, so an image can count as unused even inside the running group.
enum class Scan { ActiveUnused, SameVersion, DeleteUnused, MeasureUnused };

// Group results are 0 for none, 1 for A, 2 for B and, with SameVersion, 3 for both. MeasureUnused
// needs a non-null unused_bytes and adds to it, so the caller zeroes it first.
int group_scan(Scan op, u32 *first, u32 *second, u32 *unused_bytes = nullptr) {
  if (first) *first = 0;
  if (second) *second = 0;
  u32 shmem = 0;
  if (read_reg(NVM_REG_SHMEM_ADDR, &shmem) != 0 || shmem == 0) {
    printfWrapper("No shared memory address");
    return -1;
  }
  u32 rev = 0;
  if (common_nvm_get_bc_ver(&rev) != 0) return -1;
  // One byte per part, highest first: 0x07080C03 becomes 7, 8, 12 and 3.
  running_bc_major = rev >> 24;
  running_bc_minor = (rev >> 16) & 0xFF;
  running_bc_build = (rev >> 8) & 0xFF;
  running_bc_drop = rev & 0xFF;
  extended_dir_image_t dir;
  const int present = extended_dir(&dir);
  // Without an extended directory there are no SWIM images, which is a success with both groups
  // left at 0.
  if (present == 0) return 0;
  if (present < 0) return -1;
  for (u32 g = 0; g < 2; ++g)
    for (u32 k = 0; k < NVM_SWIM_ROWS; ++k) {
      const u32 type = common_nvm_swim_type(g, k);
      u32 found = 0, start = 0, length = 0;
      if (common_nvm_nvm_find_image_in_extended_dir(&found, type, &start, &length, nullptr) != 0) return -1;
      if (!found) continue;
      SwimVersion v;
      // An image whose version cannot be read might be the running one, so the scan stops instead
      // of treating it as unused. In DeleteUnused, images deleted earlier in the walk stay
      // deleted.
      if (swim_version(type, start, &v) != 0) return -1;
      const bool running = runs_running(v);
      if (op == Scan::MeasureUnused) {
        if (!running) *unused_bytes += length;
        continue;
      }
      if (op == Scan::DeleteUnused) {
        if (!running) {
          if (delete_if_present(&dir, type) != 0) return -1;
        } else if (k == 0 && first) {
          *first = g + 1;
        }
        continue;
      }
      // The other rows take no part in the choice of group, but they were looked up and read
      // above, so a failure on one of them still fails the scan.
      if (k != 0) continue;
      if (holds_new(v) && second) *second = g + 1;
      if (!running || !first) continue;
      // Group A is walked first, so *first is already 1 if A runs too: 1 becomes 3 and 0 becomes
      // 2. In ActiveUnused a match in B simply replaces A.
      if (op == Scan::SameVersion && g == 1)
        *first = *first == 1 ? 3 : 2;
      else
        *first = g + 1;
    }
  return 0;
}

}  // namespace

u32 common_nvm_swim_type(u32 group_b, u32 k) { return k < NVM_SWIM_ROWS ? (group_b ? kSwimB[k] : kSwimA[k]) : 0; }

int is_swim_image(u32 type) {
  for (u32 k = 0; k < NVM_SWIM_ROWS; ++k)
    if (kSwimA[k] == type || kSwimB[k] == type) return 1;
  return 0;
}

int active_swim_image(u32 type, u32 nvm_start, u32 running_bc_rev) {
  if (!is_swim_image(type)) return 0;
  u32 w = 0;
  // A failed read gives the same 0 as an image that is not running.
  if (common_nvm_read_nvram(nvm_start + 32, &w, 4, true) != 0) return 0;
  return w == running_bc_rev ? 1 : 0;
}

int common_nvm_find_active_unused_swim_images(u32 *active_group, u32 *new_version_group) {
  return group_scan(Scan::ActiveUnused, active_group, new_version_group);
}

int common_nvm_find_same_version_active(u32 *running_groups, u32 *new_version_group) {
  return group_scan(Scan::SameVersion, running_groups, new_version_group);
}

int common_nvm_delete_unused_swim_images(u32 *active_group) {
  return group_scan(Scan::DeleteUnused, active_group, nullptr);
}

int common_nvm_swim_runs_running(u32 type, u32 nvm_start) {
  SwimVersion v;
  if (swim_version(type, nvm_start, &v) != 0) return -1;
  return runs_running(v) ? 1 : 0;
}

int common_nvm_unused_swim_length(u32 *bytes) {
  *bytes = 0;
  // Only a result of 0 makes *bytes meaningful; after -1 it may hold a partial sum.
  return group_scan(Scan::MeasureUnused, nullptr, nullptr, bytes) < 0 ? -1 : 0;
}

int common_nvm_delete_mfw_and_swim_images(delete_mfw_cmd cmd, u32 delete_unused_group) {
  extended_dir_image_t dir;
  const int present = extended_dir(&dir);
  if (present == 0) return 0;
  if (present < 0) return -1;
  int st = 0;
  // Management firmware is deleted before the running group is looked up, so a later -1 does not
  // mean the NVM is unchanged. MFW1 goes only with the delete-all command, the two MFW2 types with
  // every command except DONT_DELETE.
  if (cmd == DELETE_MFW_CMD_DELETE_ALL_MFWS && (st = delete_if_present(&dir, NVM_TYPE_MFW1)) != 0) return st;
  if (cmd != DELETE_MFW_CMD_DONT_DELETE &&
      ((st = delete_if_present(&dir, NVM_TYPE_MFW2)) != 0 || (st = delete_if_present(&dir, NVM_TYPE_MFW2_A)) != 0))
    return st;
  u32 active = 0, holding = 0;
  // Without the running group nothing can tell which group is unused.
  if (common_nvm_find_active_unused_swim_images(&active, &holding) != 0) return -1;
  // The scan above runs even when no group is to be deleted, so its failure is reported either
  // way.
  if (!delete_unused_group) return 0;
  // The comparison picks the other group: active 1 passes true and deletes B, active 2 passes
  // false and deletes A. With active 0 no group is known to run and both stay.
  if (active == 1 || active == 2)
    for (u32 k = 0; k < NVM_SWIM_ROWS; ++k)
      if ((st = delete_if_present(&dir, common_nvm_swim_type(active == 1, k))) != 0) return st;
  return 0;
}

int common_nvm_delete_swim_group_b_images() {
  extended_dir_image_t dir;
  const int present = extended_dir(&dir);
  // The 0 for an absent directory and the -1 for an unreadable one already have the meaning this
  // function returns.
  if (present <= 0) return present;
  for (u32 k = 0; k < NVM_SWIM_ROWS; ++k)
    if (delete_if_present(&dir, kSwimB[k]) != 0) return -1;
  return 0;
}

int common_nvm_delete_primary_entry(u32 type, const char *message) {
  u32 index = 0;
  const int st = common_nvm_nvm_find_dir_entry(type, &index, nullptr);
  // The lookup's -1 is taken as "no such entry", which leaves nothing to delete; any other nonzero
  // status is passed on as an error.
  if (st == -1) return 0;
  if (st != 0) return st;
  if (message) printfWrapper("%s", message);
  // The entry is overwritten with zeros in its own slot, so the indexes of the other entries do
  // not change.
  return common_nvm_update_dir_entry(index, 0, 0, 0, 0, 0);
}

int common_nvm_delete_bc_and_ncsi_images() {
  // The calls stop at the first failure, and entries cleared before it stay cleared. An absent
  // entry does not stop the sequence.
  if (common_nvm_delete_primary_entry(0x00000000u, "Deleting old BC image ..\n") != 0 ||
      common_nvm_delete_primary_entry(0x20000000u, "Deleting old NCSI image ..\n") != 0 ||
      common_nvm_delete_primary_entry(0x60000000u, nullptr) != 0)
    return -1;
  return 0;
}

// The SWIM group operations of 864xx adapters: which group runs, and the removal of a B
// group that duplicates the running firmware.
#include <stdio.h>

#include "FwUpgLib.h"
#include "common_nvm_manager.h"

namespace {
bool b3_chip() { return COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443(); }
}  // namespace

int show_active_swim_group(NVM_INTERFACE) {
  if (!b3_chip()) return -1;
  u32 active = 0, unused = 0;
  const int st = common_nvm_find_active_unused_swim_images(&active, &unused);
  if (st != 0) return st;
  if (active == 1 || active == 2) printfWrapper("%-25s: %s\n", "Active SWIM", active == 1 ? "SWIM1" : "SWIM1B");
  return 0;
}

int delete_same_ver_swimb_group(NVM_INTERFACE) {
  if (!b3_chip()) return -1;
  u32 match = 0, unused = 0;
  const int st = common_nvm_find_same_version_active(&match, &unused);
  if (st != 0) return st;
  return match == 3 ? common_nvm_delete_swim_group_b_images() : 0;
}

// 86531-family image lookups and board words for the bridge's checks. The image matchers
// and board words are not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"
#include "common_nvm_manager.h"

int nvm_find_extended_dir_entry(NVM_INTERFACE, u32 type, u32 *out_index) {
  u32 found = 0, start = 0, length = 0, index = 0xFFFFFFFFu;
  int st = common_nvm_nvm_find_image_in_extended_dir(&found, type, &start, &length, &index);
  if (out_index) *out_index = (st == 0 && found) ? index : 0xFFFFFFFFu;
  return (st == 0 && found) ? 0 : -1;
}

int dg_find_image_type(NVM_INTERFACE nvm, const char *, u32, u32 *) { return fwupg_not_built(nvm); }
int dg_doWBAMatch(NVM_INTERFACE nvm, u8 *) { return fwupg_not_built(nvm); }
int dg_doNCSIMatch(NVM_INTERFACE nvm, u8 *) { return fwupg_not_built(nvm); }
int dg_doFCOEMatch(NVM_INTERFACE nvm, u8 *) { return fwupg_not_built(nvm); }
int dg_doImageTypeMatch(NVM_INTERFACE nvm, u8 *, u32) { return fwupg_not_built(nvm); }
int get_86531_NVM_data(NVM_INTERFACE nvm, u32, u8 *, u32 *) { return fwupg_not_built(nvm); }
int get_86531_NVM_offset(NVM_INTERFACE nvm, u32, u32 *) { return fwupg_not_built(nvm); }
int get_86531_ext_phy_type(NVM_INTERFACE nvm, u32, u32 *) { return fwupg_not_built(nvm); }
int check_86531_ext_phy_type(NVM_INTERFACE nvm, u32, u32) { return fwupg_not_built(nvm); }

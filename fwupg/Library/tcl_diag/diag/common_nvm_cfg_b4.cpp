// 867xx NVM option set and show. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int set_wol_cfg_867XX(NVM_INTERFACE nvm, int) { return fwupg_not_built(nvm); }
int set_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *, u32, bool) { return fwupg_not_built(nvm); }
int set_nvm_cfg_b4_kitep(NVM_INTERFACE nvm, FWUPG_CFG_DATA *, u32, bool) { return fwupg_not_built(nvm); }
int show_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *, u32) { return fwupg_not_built(nvm); }

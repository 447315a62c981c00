// 86531 configuration options. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int set_wol_cfg_86531(NVM_INTERFACE nvm, int) { return fwupg_not_built(nvm); }
int set_nvm_cfg_86531(NVM_INTERFACE nvm, FWUPG_CFG_DATA *, u32) { return fwupg_not_built(nvm); }
int show_nvm_cfg_86531(NVM_INTERFACE nvm, u32 *, u32) { return fwupg_not_built(nvm); }
int util_hasYMP_86531(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int util_hasIPMI_86531(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int util_hasNCSI_86531(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int util_hasPXE_86531(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int getFwFileVerStr(NVM_INTERFACE nvm, char *, u32, char *) { return fwupg_not_built(nvm); }

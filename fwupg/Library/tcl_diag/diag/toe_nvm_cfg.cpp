// The legacy configuration editor and its bridge operations. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int toe_nvm_cfg_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int set_wol_cfg(NVM_INTERFACE nvm, int) { return fwupg_not_built(nvm); }
int set_nvm_cfg(NVM_INTERFACE nvm, u32 *) { return fwupg_not_built(nvm); }
int show_nvm_cfg(NVM_INTERFACE nvm, u32 *) { return fwupg_not_built(nvm); }
int util_hasYMP(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int util_hasIPMI(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int util_hasNCSI(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int util_hasPXE(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }

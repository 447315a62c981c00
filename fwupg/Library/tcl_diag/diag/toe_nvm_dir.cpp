// The legacy NVM directory and CRC commands. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int toe_nvm_dir_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_crc_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_crc_check(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }

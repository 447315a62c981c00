// The legacy NVM prg and user-block commands. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int toe_nvm_prg_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_usrblk_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }

// The legacy VPD commands. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int toe_nvm_vpd_show_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }

// The NVM configuration upgrade. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int tcl_al_nvm_cfg_upgrade_cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(interp, "tcl_al_nvm_cfg_upgrade_cmd"); }

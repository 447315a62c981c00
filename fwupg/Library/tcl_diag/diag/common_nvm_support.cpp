// 86531 upgrade support and utility commands. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"
#include "FwUpgLx2.h"

int tcl_al_nvm_vlant_cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(interp, "tcl_al_nvm_vlant_cmd"); }
int tcl_al_nvm_crc_check(Tcl_Interp *interp) { return fwupg_not_built(nvm_interface(interp)); }

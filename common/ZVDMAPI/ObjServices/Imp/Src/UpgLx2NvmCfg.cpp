// The NVM-configuration option command of the bridge. Not built yet: it answers as an
// unsupported feature.
#include "UpgLx2Wrapper.h"

int FWUPG_NvmCfg_Cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return UpgCommandNotBuilt(interp); }

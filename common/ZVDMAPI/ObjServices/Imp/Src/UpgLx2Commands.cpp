// The bridge's other commands: the family dispatcher of "_upgrade", "_prg", "_dump", "_crc"
// and "dir", and "phy", "crc", "update_cfg", "_update_cfg", "xml", "dumpnvram". Not built
// yet: each answers as an unsupported feature.
#include "UpgLx2Wrapper.h"

int _toe_eval_cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return UpgCommandNotBuilt(interp); }
int FWUPG_Phy_Cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return UpgCommandNotBuilt(interp); }
int FWUPG_Crc_Cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return UpgCommandNotBuilt(interp); }
int FWUPG_Update_Cfg_Cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  return UpgCommandNotBuilt(interp);
}
int _toe_nvm_cfg_upgrade_cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  return UpgCommandNotBuilt(interp);
}
int FWUPG_ExportToXml_Cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  return UpgCommandNotBuilt(interp);
}
int FWUPG_Dump_Cmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) { return UpgCommandNotBuilt(interp); }

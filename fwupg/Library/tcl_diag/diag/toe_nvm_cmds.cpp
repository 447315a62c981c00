// The legacy NVM read, show, write, fill and dump commands. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

u32 toe_nvm_what_cb(char *, void *, u32, u32 *) { return 0xFFFFFFFFu; }
int toe_nvm_read_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_show_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_write_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_fill_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }
int toe_nvm_dump_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) { return fwupg_not_built_cmd(nvm); }

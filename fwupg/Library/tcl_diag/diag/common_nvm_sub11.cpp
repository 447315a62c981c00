// The legacy tool's text converters and VPD commands are not built yet: each refuses, so an
// upgrade of a text image fails cleanly and no VPD field is refreshed.
#include "common_nvm_sub11.h"

#include "FwUpgLib.h"
#include "FwUpgLx2.h"

u8 *tcl_al_read_fmodules(const char *, u32 *out_length) {
  if (out_length) *out_length = 0;
  return nullptr;
}

u8 *tcl_al_read_vpd_text_file(const char *, u32 *out_length, const char *, const char *, const char *, int) {
  if (out_length) *out_length = 0;
  return nullptr;
}

u8 *tcl_al_read_hw_set_text_file(const char *, u32 *out_length) {
  if (out_length) *out_length = 0;
  return nullptr;
}

int tcl_al_vpd_read_cmd(Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  Tcl_SetResult(interp, const_cast<char *>("Unknown VPD field"), TCL_STATIC);
  return 1;
}

int tcl_al_vpd_write_cmd(Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  return fwupg_not_built(nvm_interface(interp));
}

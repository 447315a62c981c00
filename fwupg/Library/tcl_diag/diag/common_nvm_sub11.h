// What the 86531 command layer takes from the legacy NVRAM tool's VPD commands and text
// converters (common_nvm_sub11.cpp until that tool has them).
#ifndef COMMON_NVM_SUB11_H
#define COMMON_NVM_SUB11_H

#include <tcl.h>

#include "NvmInterface.h"

// A new image (released with free()) from a text file, or null.
u8 *tcl_al_read_fmodules(const char *file, u32 *out_length);
u8 *tcl_al_read_vpd_text_file(const char *file, u32 *out_length, const char *keep1, const char *keep2,
                              const char *keep3, int mode);
u8 *tcl_al_read_hw_set_text_file(const char *file, u32 *out_length);
// "read" and a field; "write", a field and a text: 0 on success.
int tcl_al_vpd_read_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_vpd_write_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif

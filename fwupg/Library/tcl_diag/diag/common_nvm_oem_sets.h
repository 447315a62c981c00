// OEM option sets of 867xx boards: the NVM options some boards need after a multi-boot
// upgrade, each set written as one list of by-number requests through set_nvm_cfg_b4.
#ifndef COMMON_NVM_OEM_SETS_H
#define COMMON_NVM_OEM_SETS_H

#include <tcl.h>

#include "NvmInterface.h"

// Non-zero while a set writes the RDMA option as if FORCE_RDMA were set.
extern u32 force_rdma_b4_wren;

// Each answers set_nvm_cfg_b4's status, or 0 when the board is not one of its own.
int set_options_if_b4_ostrel(Tcl_Interp *interp);
int set_options_if_b4_wren_telvio(Tcl_Interp *interp);
int set_pldm_option_okavan(Tcl_Interp *interp);
int set_options_if_b4_wren_zavren(Tcl_Interp *interp);
int set_options_if_b4_morrin(Tcl_Interp *interp);
int set_options_if_b4_kessa(Tcl_Interp *interp);
// The option-set tables by the adapter's four ids: the write's status, or 0.
int set_options_if_B4(Tcl_Interp *interp);

// Entry points of the multi-boot upgrade: 0, or the status of the first set that failed.
int set_options_if_telvio(Tcl_Interp *interp);
int set_options_if_zavren(Tcl_Interp *interp);
int set_options_if_morrin(Tcl_Interp *interp);
int set_options_if_kessa(Tcl_Interp *interp, const char *text);

#endif

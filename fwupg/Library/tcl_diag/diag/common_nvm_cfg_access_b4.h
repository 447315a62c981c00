// Fixed-index access to the 867xx NVM_CFG1 image: 67 option numbers mapped to bit fields of
// nvm_cfg1 with a value rule each, read or written for the selected entity or for all of
// them; the network port mode with its board rules and port reshaping, and the RDMA rules.
// The access never writes the NVM: storing a changed buffer is the caller's business.
#ifndef COMMON_NVM_CFG_ACCESS_B4_H
#define COMMON_NVM_CFG_ACCESS_B4_H

#include <tcl.h>

#include "NvmInterface.h"
#include "b4_layout.h"

// Status 0 success, 0xFFFFFFFF failure. A null cfg reads (and writes) a copy of the stored
// NVM_CFG1 that is freed before return. Port options under all_entities visit ports 0 to
// COMMON_NVM_NUM_PORTS - 1 here, and all four port sections in the _v2 form.
u32 access_cfg_value_b4(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 option, u64 &value, u32 update, bool all_entities);
u32 access_cfg_value_b4_v2(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 option, u64 &value, u32 update,
                           bool all_entities);
bool is_valid_option_value_B4(u32 option, u64 value);
bool is_valid_range(u32 value, u32 low, u32 high);
// Reshapes the port configuration for the (new_mode, curr_port_mode) transition: the status
// of its last option write.
u32 set_port_mode(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 new_mode, u32 curr_port_mode);
// "2X40G", "4x25G", ... or null.
const char *get_port_mode_str(u64 mode);
void print_mac_addr(char *label, u64 mac);
// Function slot (0 to 15) of the selected function.
u32 get_fun_idx_b4();
// Function slot of PCI function pf in the order MAC addresses are handed out.
u32 SHMEM_FUNC(u32 pf);

#endif

// Repair of damaged 867xx configuration images (NVM_CFG1, DEFAULT_CFG, VPD, META, by the CRC
// mask of perform_crc_check), the factory restore of NVM_CFG1 from DEFAULT_CFG, and the
// board identity (MAC addresses, serial number) carried between images.
#ifndef COMMON_NVM_REPAIR_B4_H
#define COMMON_NVM_REPAIR_B4_H

#include <tcl.h>

#include "NvmInterface.h"
#include "b4_layout.h"
#include "common_nvm_86531.h"

#define B4_PLACEHOLDER_SERIAL "0987654321"

// Function 0's MAC address as 12 hex digits; the first 16 serial-number bytes, terminated.
int get_mac_from_cfg(const nvm_cfg1 *cfg, char *out);
int get_sn_from_cfg(const nvm_cfg1 *cfg, char *out);

// The folder "META.bin" and "NVM_CFG.bin" are taken from (ZV_REPAIR_DIR, else the program's
// folder); a file there is used only when it is a regular file owned by root, not writable
// by others, reached without a link.
const char *repair_folder();

int fix_for_crc_nvm_corruption(Tcl_Interp *interp, u32 mask);
int factory_restore(Tcl_Interp *interp);
int fix_nvm_cfg_def_cfg(Tcl_Interp *interp);
// Makes both serial numbers agree; the serial chosen (at most 16 characters) into `chosen`
// (17 bytes) when given.
int fix_serial_number(Tcl_Interp *interp, nvm_cfg1 *cfg, nvm_cfg1 *def_cfg, char *chosen);
// Writes the board's base MAC sequence, with `serial` (or the placeholder when null), into
// both images: 0, or 1 when no base MAC can be found.
int fix_mac_address(Tcl_Interp *interp, nvm_cfg1 *cfg, nvm_cfg1 *def_cfg, const char *serial);
int get_base_mac_from_nvm_cfg(const nvm_cfg1 *cfg, u64 *base);
int fix_mac_in_cfg(nvm_cfg1 *cfg, nvm_cfg1 *def_cfg, const char *serial, u32 serial_length, const char *mac_text,
                   u32 mac_length);
int fix_vpd_data(Tcl_Interp *interp, const char *mac_text, const char *serial_text);

#endif

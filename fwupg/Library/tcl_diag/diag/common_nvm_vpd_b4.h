// The 867xx VPD image (type 7): parsed into the VPD table, shown, read by keyword, and written
// back with one keyword changed or added through the secure upgrade.
#ifndef COMMON_NVM_VPD_B4_H
#define COMMON_NVM_VPD_B4_H

#include <tcl.h>

#include "NvmInterface.h"
#include "toe_vpd.h"

// Room a keyword's text needs in the callers' buffers.
#define B4_VPD_TEXT_SIZE 251u

// The VPD of the file, else of the NVM image, into the table: 0, 30 (no VPD image), 34 (no
// memory), 150 (read failed), 165 (bad tags, more than 20 fields, a product name of 80
// characters or more) or the file's status.
int get_vpd_info_from_image_b4(Tcl_Interp *interp, vpd_table_t *table, u32 *length, const char *file);
// The text of the keyword's last field (empty when it has none); `text` holds
// B4_VPD_TEXT_SIZE bytes. The parse's status.
int get_vpd_option_from_nvm(Tcl_Interp *interp, const char *keyword, char *text, u32 *length);
// One keyword set (or added) and the VPD programmed: 0, 1 (the VPD could not be read) or -1.
int prog_vpd_values_b4(Tcl_Interp *interp, const char *keyword, const char *value, const char *file);
int prog_extended_vpd_v0_b4(Tcl_Interp *interp, const char *keyword, const char *value, const char *file);
int vpd_upgrade_image(Tcl_Interp *interp, u8 *image, u32 length);
// Kessa boards: the firmware versions of the last boot-agent check into V1, V3 and V6.
int set_vpd_values_if_b4_kessa(Tcl_Interp *interp, const char *file);

#endif

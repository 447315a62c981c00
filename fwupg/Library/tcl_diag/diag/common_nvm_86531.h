// The 86531/864xx command layer: configuration options, the OEM option sets, the iSCSI boot
// rules of the upgrade walk, and the walk and steps of the single-image upgrade.
#ifndef COMMON_NVM_86531_H
#define COMMON_NVM_86531_H

#include <tcl.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "common_nvm_manager.h"
#include "toe_vpd.h"

// The record's error handler, when it has one, takes the request's code.
inline void common_nvm_error_code(const NVM_INTERFACE &nvm, u32 code) {
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}
inline void common_nvm_append(Tcl_Interp *interp, const char *a, const char *b = nullptr, const char *c = nullptr,
                              const char *d = nullptr) {
  Tcl_AppendResult(interp, a, b, c, d, (char *)nullptr);
}
// A little-endian word of a file.
inline u32 common_nvm_le32(const u8 *p) {
  return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

int util_hasMFW_86531(NVM_INTERFACE nvm);
u32 get_available_vf(const nvm_nic_part_cfg_t *npar);
int set_cfg_option_86531(Tcl_Interp *interp, u64 option_flag, u32 option_number, u32 value);
void set_cfg_option_pddv(Tcl_Interp *interp, u32 value);
void set_cfg_option_dci(Tcl_Interp *interp, u32 value);
void set_options_if_harket(Tcl_Interp *interp);
void set_options_if_sulvin(Tcl_Interp *interp);
void set_options_if_rimsk(Tcl_Interp *interp);
void set_options_if_tavel(Tcl_Interp *interp);
void set_options_if_lumox(Tcl_Interp *interp);
void set_options_if_pexa(Tcl_Interp *interp);
// Whether the option sets after a management-firmware upgrade act on this board.
bool b3_mfw_option_sets_act(Tcl_Interp *interp);
// 0, or 1 when either option was not stored.
int set_wbi_version_b3(Tcl_Interp *interp, u32 wbi_version, u32 wbi_date);
// 0, or the status of the load or store that failed.
int common_nvm_check_rev_id_ctrl(Tcl_Interp *interp, int is_mfw_exist);
// 0, or non-zero when the NVM the globals are read against could not be read.
int Initialize_Image_Version_Globals(const u8 *image, u32 length, u32 image_table_index);
int convert_mac_address(u32 to_text, char *text, u64 *value);
int common_nvm_init_npar_nvm_image(int);

// skip: 1 when the walk must not write the image itself.
int handle_iscsi_upgrade(Tcl_Interp *interp, u8 *buf, u32 idx, image_header_t *file_image, u32 byte_read,
                         u8 *iscsi_boot_new_fmt, u8 ib_opt, u8 validate_versions, u8 forced_prg, u8 forced_cfg,
                         u8 *skip);

// The options of one B3 upgrade run, as the command's grammar leaves them.
struct b3_upgrade_run {
  Tcl_Interp *interp;
  Tcl_Obj *const *objv;
  NVM_INTERFACE nvm;
  const char *option;
  u8 *buf;
  u32 length;
  u8 validate;
  u8 iscsi, ib_opt, plain_boot, iscsi_prog;
  u8 feb_c, feb_p;
  u16 vid, did, svid, ssid;
  int had_mfw;
  u8 delete_wcm;  // the boot agent's header asks for the WCM image to go once it is written
};
// The command's usage, code 2; 1.
int b3_upgrade_usage(Tcl_Interp *interp, const NVM_INTERFACE &nvm, Tcl_Obj *const objv[]);
// The image walk and the steps after it: the command's result.
int b3_upgrade_walk(b3_upgrade_run *run);
// Whether every image of a package's region commands (and the WBI version after them) finds
// room, placed as the regions will place them, before anything is written: 0 (room, or a
// region the model does not know), NVM_ERR_NO_ROOM, or NVM_ST_READ_FAILED.
int b3_package_room(Tcl_Interp *interp, const std::vector<std::string> &regions, u32 nvm_version, u32 version,
                    u32 date);

// A VPD area that reads blank (0 or all ones) gets the default fields.
void common_nvm_repair_blank_vpd();
// 1 when the VPD is an image of the extended directory, 0 when not, NVM_ST_READ_FAILED.
int is_vpd_image_exist(NVM_INTERFACE nvm, u32 *nvm_offset, u32 *length);
// The VPD fields saved around a write that could change them: entry 0 the product name,
// entry i + 1 the value of the table's tag i (YB as bytes, their count in yb_length).
#define VPD_SAVE_ENTRIES 21
// 0, or 1 when a field could not be read (what was saved is then no whole copy).
int tcl_al_nvm_preserve_vpd(Tcl_Interp *interp, char **values, vpd_table_t *table, int *yb_length);
// 0, or 1 after the first field that could not be written.
int tcl_al_nvm_restore_vpd(Tcl_Interp *interp, char **values, vpd_table_t *table, int *yb_length);
void tcl_al_nvm_release_vpd(char **values);
// The V0 field of the extended directory's VPD image rewritten: 0, or 1.
int prog_extended_vpd_v0(Tcl_Interp *interp, u32 vpd_offset, u32 vpd_length, const char *v0_text);
int common_nvm_read_nvram_wrapper(u32 nvm_offset, u32 *buffer, u32 length, bool swap);
int tcl_al_nvm_usrblk_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif

// The upgrade library's operations behind IFwUpgLx2: the 7412 family's legacy NVRAM tool
// and the NVM command layer of the 86531/864xx and 867xx families. Each takes the request's
// callback record by value (or the interpreter, for the Tcl-command forms).
#ifndef FWUPG_LIB_H
#define FWUPG_LIB_H

#include "NvmInterface.h"

// ---- legacy NVRAM tool (7412 family) ----
u32 toe_nvm_what_cb(char *buffer, void *client_data, u32 level, u32 *out_length);
int toe_nvm_read_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_write_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_fill_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_vpd_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_cfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_prg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_dump_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_dir_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_crc_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_usrblk_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_rescfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]);
int toe_nvm_crc_check(NVM_INTERFACE nvm);
int set_wol_cfg(NVM_INTERFACE nvm, int enable);
int set_nvm_cfg(NVM_INTERFACE nvm, u32 *request);
int show_nvm_cfg(NVM_INTERFACE nvm, u32 *request);
// First non-empty entry of the 16-entry primary directory whose type (attribute AND
// 0xF0000001) is type_word: 0 and its index; 0xFFFFFFFF (index 0xFFFFFFFF) otherwise.
u32 nvm_find_dir_entry_internal(NVM_INTERFACE nvm, u32 type_word, u32 *out_index);
int util_hasYMP(NVM_INTERFACE nvm);
int util_hasIPMI(NVM_INTERFACE nvm);
int util_hasNCSI(NVM_INTERFACE nvm);
int util_hasPXE(NVM_INTERFACE nvm);
u32 fw_ver_string(NVM_INTERFACE nvm, unsigned char *image, u32 length, const unsigned char *name,
                  unsigned char *out_text);
// ::toe(NVM_SIZE).
u32 nvm_size(Tcl_Interp *interp);
void swap_buffer_if_big_endian_host(u32 *words, u32 count);

// The legacy tool's whole-file helpers: 0 on success, 1 on any failure.
namespace toe {
u32 get_file_size(unsigned char *path, u32 *out_size);
u32 read_bin_file(NVM_INTERFACE nvm, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count);
u32 write_bin_file(NVM_INTERFACE nvm, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count);
}  // namespace toe

// ---- NVM command layer (86531/864xx and 867xx families) ----
int tcl_al_nvm_dir_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_crc_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_dump_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_prg_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_cfg_upgrade_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_wbi_upgrade_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_upgrade_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_vlant_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_vpd_show(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_nvm_crc_check(Tcl_Interp *interp);
// The type's entry of the extended directory: 0 and its index; -1 (index 0xFFFFFFFF) when
// the type is absent or the directory cannot be read.
int nvm_find_extended_dir_entry(NVM_INTERFACE nvm, u32 type, u32 *out_index);
int set_wol_cfg_86531(NVM_INTERFACE nvm, int enable);
int set_wol_cfg_867XX(NVM_INTERFACE nvm, int enable);
int set_nvm_cfg_86531(NVM_INTERFACE nvm, FWUPG_CFG_DATA *request, u32 mf_mode);
int set_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count, bool flag);
int set_nvm_cfg_b4_kitep(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count, bool flag);
int show_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count);
int nvm_cfg_ex_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA_EX_T *requests, u32 count);
int show_nvm_cfg_86531(NVM_INTERFACE nvm, u32 *request, u32 mf_mode);
int restore_factory_default_cfg_b4(NVM_INTERFACE nvm);
int show_active_swim_group(NVM_INTERFACE nvm);
int delete_same_ver_swimb_group(NVM_INTERFACE nvm);
int util_hasYMP_86531(NVM_INTERFACE nvm);
int util_hasIPMI_86531(NVM_INTERFACE nvm);
int util_hasNCSI_86531(NVM_INTERFACE nvm);
int util_hasPXE_86531(NVM_INTERFACE nvm);
int dg_find_image_type(NVM_INTERFACE nvm, const char *option, u32 header_kind, u32 *out_type);
int dg_doWBAMatch(NVM_INTERFACE nvm, u8 *dump);
int dg_doNCSIMatch(NVM_INTERFACE nvm, u8 *dump);
int dg_doFCOEMatch(NVM_INTERFACE nvm, u8 *dump);
int dg_doWCMMatch(NVM_INTERFACE nvm, u8 *dump);
// dg_doWCMMatch for the WCM type 0x90800003, 0 for any other.
int dg_doImageTypeMatch(NVM_INTERFACE nvm, u8 *dump, u32 dir_type);
// Whether a dump's primary directory, or its extended one, holds an entry of the type. The
// caller has checked that the dump holds both directories.
int isDirEntryThereInFile(u8 *image, u32 type);
int get_86531_NVM_data(NVM_INTERFACE nvm, u32 item, u8 *image, u32 *out_word);
int get_86531_NVM_offset(NVM_INTERFACE nvm, u32 item, u32 *out_offset);
int get_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 *out_type);
int check_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 type);
int getFwFileVerStr(NVM_INTERFACE nvm, char *path, u32 size, char *out_text);
// The KiteP option code's NVM-configuration access through the current record's callbacks:
// 0, or -1 with 148 (read) or 18 (write) recorded when the callback is missing or fails.
int common_nvm_read_nvm_cfg_kitep(FWUPG_CFG_DATA *records, u32 count);
int common_nvm_write_nvm_cfg_kitep(FWUPG_CFG_DATA *records, u32 count);

// What an operation that is not built yet answers: code 60 through the record's error
// handler, and -1 (a plain operation) or TCL_ERROR with the code's text (a command). The
// interpreter form starts like the library's commands (log level read) and uses the
// current record.
int fwupg_not_built(const NVM_INTERFACE &nvm);
int fwupg_not_built_cmd(const NVM_INTERFACE &nvm);
int fwupg_not_built_cmd(Tcl_Interp *interp, const char *name);

#endif

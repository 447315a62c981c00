// The one implementation of IFwUpgLx2, the scope guard that makes an operation's record the
// library's current one, and the accessors library code uses to find it.
#ifndef FWUPGLX2_H
#define FWUPGLX2_H

#include "IFwUpgLx2.h"

// The record of the operation in progress (its own copy); null while none runs.
extern NVM_INTERFACE *gpILx2Nvm;

// Makes a record current for the length of a scope and then brings back the one before it. Declare
// it as a named local: an unnamed temporary would be destroyed at the end of its own statement,
// before the library call it should cover.
class ILx2NvmMgr {
 public:
  // Keeps the address and does not copy or own the record, so the record must outlive the guard.
  // It is explicit so that a bare record pointer cannot turn into a guard by implicit conversion.
  explicit ILx2NvmMgr(NVM_INTERFACE *record);
  // Runs on every way out of the scope, including early returns, which is why the methods need no
  // restoring code of their own.
  ~ILx2NvmMgr();
  // Copying is deleted because each copy would restore the pointer again when destroyed, possibly
  // after another operation had installed its record.
  ILx2NvmMgr(const ILx2NvmMgr &) = delete;
  ILx2NvmMgr &operator=(const ILx2NvmMgr &) = delete;

 private:
  // The pointer that was current before this guard, not the record given to the constructor; null
  // for an outermost guard.
  NVM_INTERFACE *mpILx2Nvm;
};

// Adapts the library's mixed signatures to one interface: results become u32 and nearly every
// method takes the record by value. It adds no fields, so one shared object can serve all callers.
// A new operation that takes a record should install the guard before calling the library, or code
// that looks up the current record would get the outer one or an empty one.
class FwUpgLx2 : public IFwUpgLx2 {
 public:
  // One of two methods without a record parameter, the other being get_file_size; it leaves the
  // current record as it is.
  u32 toe_nvm_what_cb(char *buffer, void *client_data, u32 level, u32 *out_length) override;
  u32 toe_nvm_read_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_write_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_fill_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_vpd_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_cfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_prg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_dump_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_dir_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_crc_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_usrblk_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_rescfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 toe_nvm_crc_check(NVM_INTERFACE nvm) override;
  // From here to tcl_al_nvm_vpd_show the library side is a Tcl command function, so the record
  // must carry the client data and interpreter that command expects.
  u32 tcl_al_nvm_dir_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_crc_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_dump_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_prg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_cfg_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_wbi_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_vlant_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_vpd_show(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) override;
  u32 tcl_al_nvm_crc_check(NVM_INTERFACE nvm) override;
  u32 set_wol_cfg(NVM_INTERFACE nvm, int enable) override;
  u32 set_nvm_cfg(NVM_INTERFACE nvm, u32 *request) override;
  u32 show_nvm_cfg(NVM_INTERFACE nvm, u32 *request) override;
  u32 nvm_find_dir_entry_internal(NVM_INTERFACE nvm, u32 type_word, u32 *out_index) override;
  // Has no library function of its own name: it sends the request to the extended or the primary
  // directory search according to the type word.
  u32 nvm_find_dir_entry_86531(NVM_INTERFACE nvm, u32 type_word, u32 *out_index) override;
  u32 set_wol_cfg_86531(NVM_INTERFACE nvm, int enable) override;
  u32 set_wol_cfg_867XX(NVM_INTERFACE nvm, int enable) override;
  u32 set_nvm_cfg_86531(NVM_INTERFACE nvm, FWUPG_CFG_DATA *request, u32 mf_mode) override;
  // The library function has one more parameter, a bool, which this interface does not offer.
  // requests points to an array of count elements, unlike set_nvm_cfg_86531, which takes a single
  // request.
  u32 set_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) override;
  u32 set_nvm_cfg_b4_kitep(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) override;
  u32 show_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) override;
  u32 nvm_cfg_ex_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA_EX_T *requests, u32 count) override;
  u32 show_nvm_cfg_86531(NVM_INTERFACE nvm, u32 *request, u32 mf_mode) override;
  u32 restore_factory_default_cfg_b4(NVM_INTERFACE nvm) override;
  u32 show_active_swim_group(NVM_INTERFACE nvm) override;
  u32 delete_same_ver_swimb_group(NVM_INTERFACE nvm) override;
  u32 util_hasYMP(NVM_INTERFACE nvm) override;
  u32 util_hasIPMI(NVM_INTERFACE nvm) override;
  u32 util_hasNCSI(NVM_INTERFACE nvm) override;
  u32 util_hasPXE(NVM_INTERFACE nvm) override;
  u32 util_hasYMP_86531(NVM_INTERFACE nvm) override;
  u32 util_hasIPMI_86531(NVM_INTERFACE nvm) override;
  u32 util_hasNCSI_86531(NVM_INTERFACE nvm) override;
  u32 util_hasPXE_86531(NVM_INTERFACE nvm) override;
  // Like the two file methods after it, this forwards to the toe namespace and returns 0 on
  // success or 1 on failure.
  u32 get_file_size(unsigned char *path, u32 *out_size) override;
  u32 read_bin_file(NVM_INTERFACE nvm, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count) override;
  u32 write_bin_file(NVM_INTERFACE nvm, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count) override;
  u32 fw_ver_string(NVM_INTERFACE nvm, unsigned char *image, u32 length, const unsigned char *name, unsigned char *out_text) override;
  u32 nvm_size(NVM_INTERFACE nvm) override;
  u32 dg_find_image_type(NVM_INTERFACE nvm, const char *option, u32 header_kind, u32 *out_type) override;
  u32 dg_doWBAMatch(NVM_INTERFACE nvm, u8 *dump) override;
  u32 dg_doNCSIMatch(NVM_INTERFACE nvm, u8 *dump) override;
  u32 dg_doFCOEMatch(NVM_INTERFACE nvm, u8 *dump) override;
  u32 dg_doImageTypeMatch(NVM_INTERFACE nvm, u8 *dump, u32 dir_type) override;
  u32 get_86531_NVM_data(NVM_INTERFACE nvm, u32 item, u8 *image, u32 *out_word) override;
  u32 get_86531_NVM_offset(NVM_INTERFACE nvm, u32 item, u32 *out_offset) override;
  u32 get_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 *out_type) override;
  u32 check_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 type) override;
  u32 getFwFileVerStr(NVM_INTERFACE nvm, char *path, u32 size, char *out_text) override;
};

// Shared by the whole program; get_FwUpgLx2 returns its address as the interface type, so callers
// there need not depend on this class.
extern FwUpgLx2 gFwUpgLx2;
IFwUpgLx2 *get_FwUpgLx2();
// A copy of the current record (the argument is not used).
NVM_INTERFACE nvm_interface(Tcl_Interp *interp);

#endif

/*
 * Forwards calls made on the object from get_FwUpgLx2 to the library's free functions, one method
 * to one function except for a directory search that picks between two. A record reaches the
 * library in two ways: as an argument where the function accepts one, and through gpILx2Nvm, from
 * which nvm_interface hands out copies to code that was given only an interpreter. The guard sets
 * that pointer before the library call and puts the former value back afterwards, so nested
 * records behave like a stack.
 */
#include "FwUpgLx2.h"

#include "FwUpgLib.h"

// While set by an operation, this points at that method's by-value parameter, so the address must
// not be kept after the operation returns. It is one pointer for the whole process, not one per
// thread, and is changed without a lock, so operations must not overlap on different threads.
NVM_INTERFACE *gpILx2Nvm = nullptr;
FwUpgLx2 gFwUpgLx2;

// The initializer runs before the body, so the former pointer is saved before it is replaced. With
// record A current, a guard for B saves A and installs B; a guard for C inside it saves B. Ending
// them in reverse order brings back B, then A.
ILx2NvmMgr::ILx2NvmMgr(NVM_INTERFACE *record) : mpILx2Nvm(gpILx2Nvm) { gpILx2Nvm = record; }
// Restores the saved value rather than null, because an outer operation may still need its record;
// the outermost guard saved null and so leaves null behind.
ILx2NvmMgr::~ILx2NvmMgr() { gpILx2Nvm = mpILx2Nvm; }

// The object has static storage and stays owned here, so callers must not delete the pointer.
IFwUpgLx2 *get_FwUpgLx2() { return &gFwUpgLx2; }

// No operation in progress: an empty record, whose missing callbacks the library treats as
// failed accesses.
NVM_INTERFACE nvm_interface(Tcl_Interp *) {
  // Returned by value: a caller may change fields in its result without touching the installed
  // record, though pointers inside it still lead to the same objects.
  if (gpILx2Nvm) return *gpILx2Nvm;
  // The empty braces clear the fields, so a test such as the one for m_error_handler in refuse
  // finds null instead of an indeterminate pointer.
  NVM_INTERFACE none{};
  return none;
}

// Every operation installs its own copy of the record for its length (nested operations
// give the outer copy back when they end, also by an exception) and returns the library's
// answer unchanged.
#define FWUPG_GUARD ILx2NvmMgr guard(&nvm)

// Has no record parameter and so installs nothing; the library function runs under whatever record
// is already current, or under none.
u32 FwUpgLx2::toe_nvm_what_cb(char *buffer, void *client_data, u32 level, u32 *out_length) {
  return ::toe_nvm_what_cb(buffer, client_data, level, out_length);
}

// The guard needs the address of a record that outlives it. The by-value parameter gives that: the
// local guard is destroyed before the parameter, so the global pointer is never left on a dead
// record.
u32 FwUpgLx2::toe_nvm_read_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  // The leading :: is essential here and in the similar methods: inside the class the bare name
  // finds the method itself, which would call itself without end. The library call finishes before
  // the guard is destroyed, so it runs wholly under this record.
  return (u32)::toe_nvm_read_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_show_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_write_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_write_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_fill_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_fill_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_upgrade_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_vpd_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_vpd_show_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_cfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_cfg_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_prg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_prg_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_dump_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_dump_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_dir_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_dir_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_crc_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_crc_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_usrblk_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_usrblk_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_rescfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::toe_nvm_rescfg_cmd(nvm, objc, objv);
}

u32 FwUpgLx2::toe_nvm_crc_check(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  // The cast keeps the bit pattern, so an int answer of -1 from any of these functions reaches the
  // caller as 0xFFFFFFFF. Callers must not test the unsigned result for being below zero.
  return (u32)::toe_nvm_crc_check(nvm);
}

u32 FwUpgLx2::tcl_al_nvm_dir_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  // This family's functions take the Tcl command signature, with no record argument. Client data
  // and interpreter are unpacked from the record, while its callbacks can be reached only through
  // the pointer the guard has set, so the guard must come first.
  return (u32)::tcl_al_nvm_dir_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_crc_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_crc_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_dump_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_dump_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_prg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_prg_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_cfg_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_cfg_upgrade_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_wbi_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_wbi_upgrade_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_upgrade_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_upgrade_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_vlant_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_vlant_cmd(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_vpd_show(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  FWUPG_GUARD;
  return (u32)::tcl_al_nvm_vpd_show(nvm.m_client_data, nvm.m_tcl_interp, objc, objv);
}

u32 FwUpgLx2::tcl_al_nvm_crc_check(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  // Only the interpreter is passed, unlike toe_nvm_crc_check, which receives the whole record; the
  // other fields are available to the library through nvm_interface.
  return (u32)::tcl_al_nvm_crc_check(nvm.m_tcl_interp);
}

u32 FwUpgLx2::set_wol_cfg(NVM_INTERFACE nvm, int enable) {
  FWUPG_GUARD;
  return (u32)::set_wol_cfg(nvm, enable);
}

u32 FwUpgLx2::set_nvm_cfg(NVM_INTERFACE nvm, u32 *request) {
  FWUPG_GUARD;
  return (u32)::set_nvm_cfg(nvm, request);
}

u32 FwUpgLx2::show_nvm_cfg(NVM_INTERFACE nvm, u32 *request) {
  FWUPG_GUARD;
  return (u32)::show_nvm_cfg(nvm, request);
}

u32 FwUpgLx2::nvm_find_dir_entry_internal(NVM_INTERFACE nvm, u32 type_word, u32 *out_index) {
  FWUPG_GUARD;
  return (u32)::nvm_find_dir_entry_internal(nvm, type_word, out_index);
}

// Chooses the directory by bit 0 of the type word. For example, 0x90800003 ends in binary 11, so
// it goes to the extended search. A type with bit 0 clear goes to the primary search, which
// compares only the bits in 0xF0000001.
u32 FwUpgLx2::nvm_find_dir_entry_86531(NVM_INTERFACE nvm, u32 type_word, u32 *out_index) {
  FWUPG_GUARD;
  // Extended-directory types have bit 0 set; the primary directory is the legacy layout.
  if (type_word & 1u) return (u32)::nvm_find_extended_dir_entry(nvm, type_word, out_index);
  // Both branches give 0 when found and 0xFFFFFFFF when not, since the extended search's -1
  // converts to that value. The index is also 0xFFFFFFFF on failure, so check the result before
  // using it.
  return ::nvm_find_dir_entry_internal(nvm, type_word, out_index);
}

u32 FwUpgLx2::set_wol_cfg_86531(NVM_INTERFACE nvm, int enable) {
  FWUPG_GUARD;
  return (u32)::set_wol_cfg_86531(nvm, enable);
}

u32 FwUpgLx2::set_wol_cfg_867XX(NVM_INTERFACE nvm, int enable) {
  FWUPG_GUARD;
  return (u32)::set_wol_cfg_867XX(nvm, enable);
}

u32 FwUpgLx2::set_nvm_cfg_86531(NVM_INTERFACE nvm, FWUPG_CFG_DATA *request, u32 mf_mode) {
  FWUPG_GUARD;
  return (u32)::set_nvm_cfg_86531(nvm, request, mf_mode);
}

u32 FwUpgLx2::set_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) {
  FWUPG_GUARD;
  // The last argument is fixed to false because the interface has no parameter for it; a caller
  // that needs true has to use the library function directly.
  return (u32)::set_nvm_cfg_b4(nvm, requests, count, false);
}

u32 FwUpgLx2::set_nvm_cfg_b4_kitep(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) {
  FWUPG_GUARD;
  // The flag is fixed to false here too, as in set_nvm_cfg_b4.
  return (u32)::set_nvm_cfg_b4_kitep(nvm, requests, count, false);
}

u32 FwUpgLx2::show_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) {
  FWUPG_GUARD;
  return (u32)::show_nvm_cfg_b4(nvm, requests, count);
}

u32 FwUpgLx2::nvm_cfg_ex_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA_EX_T *requests, u32 count) {
  FWUPG_GUARD;
  return (u32)::nvm_cfg_ex_b4(nvm, requests, count);
}

u32 FwUpgLx2::show_nvm_cfg_86531(NVM_INTERFACE nvm, u32 *request, u32 mf_mode) {
  FWUPG_GUARD;
  return (u32)::show_nvm_cfg_86531(nvm, request, mf_mode);
}

u32 FwUpgLx2::restore_factory_default_cfg_b4(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::restore_factory_default_cfg_b4(nvm);
}

u32 FwUpgLx2::show_active_swim_group(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::show_active_swim_group(nvm);
}

u32 FwUpgLx2::delete_same_ver_swimb_group(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::delete_same_ver_swimb_group(nvm);
}

u32 FwUpgLx2::util_hasYMP(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasYMP(nvm);
}

u32 FwUpgLx2::util_hasIPMI(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasIPMI(nvm);
}

u32 FwUpgLx2::util_hasNCSI(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasNCSI(nvm);
}

u32 FwUpgLx2::util_hasPXE(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasPXE(nvm);
}

u32 FwUpgLx2::util_hasYMP_86531(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasYMP_86531(nvm);
}

u32 FwUpgLx2::util_hasIPMI_86531(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasIPMI_86531(nvm);
}

u32 FwUpgLx2::util_hasNCSI_86531(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasNCSI_86531(nvm);
}

u32 FwUpgLx2::util_hasPXE_86531(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  return (u32)::util_hasPXE_86531(nvm);
}

u32 FwUpgLx2::get_file_size(unsigned char *path, u32 *out_size) {
  // Needs no guard because neither the method nor the helper takes a record. The toe:: prefix
  // selects the helper in that namespace instead of this method.
  return toe::get_file_size(path, out_size);
}

u32 FwUpgLx2::read_bin_file(NVM_INTERFACE nvm, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count) {
  FWUPG_GUARD;
  // Failure is 1 here and in write_bin_file, not the 0xFFFFFFFF that a plain operation's -1
  // becomes, so compare with 0 to detect it.
  return toe::read_bin_file(nvm, path, buffer, size, out_count);
}

u32 FwUpgLx2::write_bin_file(NVM_INTERFACE nvm, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count) {
  FWUPG_GUARD;
  return toe::write_bin_file(nvm, path, buffer, size, out_count);
}

u32 FwUpgLx2::fw_ver_string(NVM_INTERFACE nvm, unsigned char *image, u32 length, const unsigned char *name, unsigned char *out_text) {
  FWUPG_GUARD;
  // No capacity is passed for out_text, so the caller must provide a buffer large enough for the
  // version text.
  return (u32)::fw_ver_string(nvm, image, length, name, out_text);
}

u32 FwUpgLx2::nvm_size(NVM_INTERFACE nvm) {
  FWUPG_GUARD;
  // The library function accepts only an interpreter, so the guard is what makes this record
  // available while the size is worked out.
  return (u32)::nvm_size(nvm.m_tcl_interp);
}

u32 FwUpgLx2::dg_find_image_type(NVM_INTERFACE nvm, const char *option, u32 header_kind, u32 *out_type) {
  FWUPG_GUARD;
  return (u32)::dg_find_image_type(nvm, option, header_kind, out_type);
}

u32 FwUpgLx2::dg_doWBAMatch(NVM_INTERFACE nvm, u8 *dump) {
  FWUPG_GUARD;
  // The dump travels as a bare pointer without a length, here and in the other match methods, so
  // its size has to be settled before the call.
  return (u32)::dg_doWBAMatch(nvm, dump);
}

u32 FwUpgLx2::dg_doNCSIMatch(NVM_INTERFACE nvm, u8 *dump) {
  FWUPG_GUARD;
  return (u32)::dg_doNCSIMatch(nvm, dump);
}

u32 FwUpgLx2::dg_doFCOEMatch(NVM_INTERFACE nvm, u8 *dump) {
  FWUPG_GUARD;
  return (u32)::dg_doFCOEMatch(nvm, dump);
}

u32 FwUpgLx2::dg_doImageTypeMatch(NVM_INTERFACE nvm, u8 *dump, u32 dir_type) {
  FWUPG_GUARD;
  // Only 0x90800003 leads to a comparison in the library; any other dir_type gives 0, so a 0 from
  // this method does not by itself show that the dump was examined.
  return (u32)::dg_doImageTypeMatch(nvm, dump, dir_type);
}

u32 FwUpgLx2::get_86531_NVM_data(NVM_INTERFACE nvm, u32 item, u8 *image, u32 *out_word) {
  FWUPG_GUARD;
  return (u32)::get_86531_NVM_data(nvm, item, image, out_word);
}

u32 FwUpgLx2::get_86531_NVM_offset(NVM_INTERFACE nvm, u32 item, u32 *out_offset) {
  FWUPG_GUARD;
  return (u32)::get_86531_NVM_offset(nvm, item, out_offset);
}

u32 FwUpgLx2::get_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 *out_type) {
  FWUPG_GUARD;
  return (u32)::get_86531_ext_phy_type(nvm, port, out_type);
}

u32 FwUpgLx2::check_86531_ext_phy_type(NVM_INTERFACE nvm, u32 port, u32 type) {
  FWUPG_GUARD;
  return (u32)::check_86531_ext_phy_type(nvm, port, type);
}

u32 FwUpgLx2::getFwFileVerStr(NVM_INTERFACE nvm, char *path, u32 size, char *out_text) {
  FWUPG_GUARD;
  return (u32)::getFwFileVerStr(nvm, path, size, out_text);
}

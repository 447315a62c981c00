/*
 * Builds the refusals for operations that are not available: each form reports
 * FWUPG_ERR_NOT_SUPPORTED when the record has an error handler, and the command forms also leave a
 * message in the interpreter.
 */
#include "FwUpgLib.h"

#include "FwUpgErrCodes.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"

namespace {
void refuse(const NVM_INTERFACE &nvm) {
  if (nvm.m_error_handler) nvm.m_error_handler(FWUPG_ERR_NOT_SUPPORTED);
  if (nvm.m_tcl_interp)
    Tcl_SetObjResult(nvm.m_tcl_interp, Tcl_NewStringObj("This feature is not supported on this adapter.", -1));
}
}  // namespace

int fwupg_not_built(const NVM_INTERFACE &nvm) {
  if (nvm.m_error_handler) nvm.m_error_handler(FWUPG_ERR_NOT_SUPPORTED);
  return -1;
}

int fwupg_not_built_cmd(const NVM_INTERFACE &nvm) {
  refuse(nvm);
  return TCL_ERROR;
}

int fwupg_not_built_cmd(Tcl_Interp *interp, const char *name) {
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  FWUPG_LOG(PLRY_DBG_ERROR, "%s: not supported on this adapter", name);
  // This is a copy, so putting the caller's interpreter into it leaves the installed record
  // unchanged.
  NVM_INTERFACE nvm = nvm_interface(interp);
  nvm.m_tcl_interp = interp;
  refuse(nvm);
  return TCL_ERROR;
}

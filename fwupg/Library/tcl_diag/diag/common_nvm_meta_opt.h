// 867xx NVM options reached through the adapter's META metadata: one request read or written
// in an NVM_CFG1 buffer for the selected entity (or every entity), the KiteP form that only
// resolves the option's entity instance, and per-entity batches.
#ifndef COMMON_NVM_META_OPT_H
#define COMMON_NVM_META_OPT_H

#include <tcl.h>

#include "NvmInterface.h"
#include "b4_layout.h"

// The META image (type 28) as a zero-terminated text without its CRC word, in a buffer the
// caller frees with os_if_free: 0, -1 when there is none, B4_READ_FAILED when it could not be
// read.
int load_meta_text(Tcl_Interp *interp, u8 **text);

// update non-zero writes request->param_value as option param_index, zero reads it there.
// Null images are loaded from the NVM and freed again; the buffer is never stored here.
int access_nvmcfg_option(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA *request, u32 update,
                         bool all_entities, bool print, u8 *meta);
// The write only checks the option and puts its entity instance into option_flag.
int access_nvmcfg_option_kitep(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA *request, u32 update,
                               bool all_entities, bool print, u8 *meta);
// Each record reads or writes (its op_code) one value per entity instance; a changed buffer
// is stored as NVM_CFG1 when the last access succeeded.
int access_nvmcfg_option_ex(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA_EX_T *records, u32 count,
                            u32 update_param, bool print, u8 *meta);

#endif

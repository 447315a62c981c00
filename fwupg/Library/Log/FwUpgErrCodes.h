// The upgrade result codes shared by the upgrade library, its Tcl commands and the bridge,
// with the text of each code (Err_ListLx2: row i holds code i, then the end mark).
#ifndef FWUPG_ERR_CODES_H
#define FWUPG_ERR_CODES_H

#include <stdint.h>

typedef struct _ERR_INFO {
  uint32_t uErrCode;
  const char *szErrorStr;
} ERR_INFO;

#define FWUPG_ERR_LIST_ROWS 171u
extern const ERR_INFO Err_ListLx2[FWUPG_ERR_LIST_ROWS];

// The text of a code, or null for a code without a row.
const char *FwUpgErrorText(uint32_t code);

// The codes the bridge and the library name in their own logic.
enum FwUpgResult : uint32_t {
  FWUPG_OK = 0,
  FWUPG_ERR_USAGE = 2,
  FWUPG_ERR_NVRAM_READ = 4,
  FWUPG_ERR_LOCK = 8,
  FWUPG_ERR_INIT = 14,
  FWUPG_ERR_NIC_NOT_SUPPORTED = 16,
  FWUPG_ERR_NVRAM_UPDATE = 18,
  FWUPG_ERR_NO_MEMORY = 34,
  FWUPG_ERR_INTERFACE_DOWN = 41,
  FWUPG_ERR_REG_WRITE = 43,
  FWUPG_ERR_OUTPUT_EXISTS = 50,
  FWUPG_ERR_NOT_SUPPORTED = 60,
  FWUPG_ERR_NO_FILE = 63,
  FWUPG_REBOOT_REQUIRED = 95,
  FWUPG_ERR_NVM_CFG_READ = 148,
  // A request failed and what it wrote could not be put back: the NVRAM holds part of it and
  // the adapter needs a reboot before it is trusted. No row of the table: the management
  // library's number for the same state.
  FWUPG_ERR_NVRAM_PARTLY_WRITTEN = 242,
  FWUPG_END_MARK = 0xFFFFFFFFu,
};

#endif

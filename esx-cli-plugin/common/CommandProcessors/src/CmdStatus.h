// Command status codes of the command files, beside the framework's own in CmdProcessor.h.
// One number space for every command file; each file words its messages itself.
#ifndef ZESXCLI_CMD_STATUS_H
#define ZESXCLI_CMD_STATUS_H

#include "CmdProcessor.h"

enum : U32 {
  CMD_NOT_VALID_FOR_ADAPTER = 8,   // command or value not valid for this adapter or mode
  CMD_FW_UPDATE_FAILED = 11,
  CMD_CFG_READ_FAILED = 13,
  CMD_HOST_NOT_FOUND = 14,
  CMD_TOO_MANY_STORAGE_FUNCS = 16,
  CMD_TOO_MANY_PF = 17,
  CMD_BANDWIDTH_ERROR = 18,
  CMD_CFG_UPDATE_FAILED = 20,
  CMD_ADAPTER_NOT_FOUND = 21,
  CMD_FUNCTION_NOT_FOUND = 22,
  CMD_STORAGE_INFO_FAILED = 23,
  CMD_NIC_INFO_FAILED = 24,
  CMD_NIC_STATS_FAILED = 25,
  CMD_PORTAL_NOT_FOUND = 26,
  CMD_SESSION_NOT_FOUND = 27,
  CMD_TARGET_NOT_FOUND = 28,
  CMD_LUN_NOT_FOUND = 29,
  CMD_DIAG_INIT_FAILED = 30,
  CMD_DIAG_UNINIT_FAILED = 31,
  CMD_SUSPEND_FAILED = 32,
  CMD_RESUME_FAILED = 33,
  CMD_SELFTEST_FAILED = 34,
  CMD_NOT_SUPPORTED = 35,
  CMD_SRIOV_FAILED = 36,
  CMD_EXCLUSIVE_SETTINGS = 37,
  CMD_TOO_MANY_RDMA = 38,
  CMD_ADV_PARAMS_FAILED = 39,
  CMD_PX_MODE = 40,
  CMD_VPD_FAILED = 41,
  CMD_FW_NOT_SUPPORTED = 45,
  CMD_NOT_IN_KFP_MODE = 46,
  CMD_READ_ONLY = 47,
  CMD_PROTOCOL_NOT_IN_MODE = 48,
  CMD_ABOVE_MAXIMUM = 49,
  CMD_VALUE_IN_USE = 50,
  CMD_RDMA_WITHOUT_ETHERNET = 51,
  CMD_CFG_PARTLY_UPDATED = 52,     // an update failed and what it wrote could not be put back
};

// The status of a failed configuration write: the library answers 242 when the write failed
// and the NVRAM could not be put back as it was.
inline U32 CfgUpdateFailure(U32 libraryStatus) {
  return libraryStatus == 242 ? (U32)CMD_CFG_PARTLY_UPDATED : (U32)CMD_CFG_UPDATE_FAILED;
}

#endif

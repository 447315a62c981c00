// One firmware-bridge request as the object model runs it, for zv-fwreq and the bridge
// tests: the function found by its service name, its two records copied in, the words
// written as one Tcl list, CreateInterp, ProcessCommand, Tcl_DeleteInterp.
#pragma once

#include <string.h>
#include <tcl.h>

#include <vector>

#include "UpgLx2Wrapper.h"
#include "zv_fronts.h"
#include "zv_inventory.h"

namespace zvfwreq {

// The handle of the function with that service name (library started).
inline bool FindFunction(const char *service, U32 *found) {
  U32 count = 0;
  if (ZVmapiGetNumPhyNic(&count) != 0 || count == 0) return false;
  std::vector<U32> handles(count);
  if (ZVmapiGetAllPhyNicHandles(handles.data(), count) != 0) return false;
  for (U32 h : handles) {
    ADAPTER_INFO snapshot;
    ZV_STATUS st = 0;
    if (!zv_front_lookup("zv-fwreq", h, ZV_LIST_PHY, &snapshot, &st)) continue;
    if (strncmp(reinterpret_cast<const char *>(snapshot.service_name), service, sizeof snapshot.service_name) == 0) {
      *found = h;
      return true;
    }
  }
  return false;
}

inline void CopyRecords(U32 handle) {
  memset(&g_AdapterInfoEx, 0, sizeof g_AdapterInfoEx);
  g_AdapterInfoEx.version = ZV_ADAPTER_INFO_EX_MAX_VERSION;
  ZVmapiGetPhyNic(handle, &g_AdapterInfoEx);
  memset(&g_OrbnAdapterInfoEx, 0, sizeof g_OrbnAdapterInfoEx);
  g_OrbnAdapterInfoEx.version = ZV_ORBN_ADAPTER_INFO_EX_MAX_VERSION;
  ZVmapiGetORBNNicInfoEx(handle, &g_OrbnAdapterInfoEx);
}

// The request on the records already copied in; `prepare` may add commands to the
// interpreter first. The request's result code.
inline U32 Run(int count, const char *const words[], void (*prepare)(Tcl_Interp *) = nullptr) {
  g_uUpgRetCode = SetUpgCommand(count, words);
  if (g_uUpgRetCode != 0) return g_uUpgRetCode;
  Tcl_Interp *interp = CreateInterp();
  if (!interp) return g_uUpgRetCode = 14;
  if (prepare) prepare(interp);
  ProcessCommand(interp);
  Tcl_DeleteInterp(interp);
  return g_uUpgRetCode;
}

inline U32 Run(const std::vector<const char *> &words, void (*prepare)(Tcl_Interp *) = nullptr) {
  return Run((int)words.size(), words.data(), prepare);
}

}  // namespace zvfwreq

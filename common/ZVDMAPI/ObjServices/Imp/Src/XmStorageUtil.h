// Management-library records made up from the companion storage libraries' records, for
// FCoE and iSCSI functions that only those libraries report.
#ifndef XM_STORAGE_UTIL_H
#define XM_STORAGE_UTIL_H

#include "OrbnTypes.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

// The storage drivers of the 867xx family, as the storage libraries report them.
extern const char kZvFcoeDriver867xx[];     // "kpnfc"
extern const char kZvIscsiDriver867xx[];    // "kpni"
extern const char kZvIscsiDriver867xxL[];   // "kpnil"

bool IsFcoeDriver867xx(const uint8_t (&driverName)[16]);
bool IsIscsiDriver867xx(const uint8_t (&driverName)[16]);

// 1 filled (the record zeroed first, so its version is 0), 0 the storage call failed and
// the record is untouched.
U32 util_ZVBVFC_GetAdapterInfoEx(U32 handle, ZV_ADAPTER_INFO_EX* info);
U32 util_ZVBVFC_GetOrbnAdapterInfo(U32 handle, ZV_ORBN_ADAPTER_INFO_EX* info);
U32 util_ZVBVIS_GetAdapterInfoEx(U32 handle, ZV_ADAPTER_INFO_EX* info);
U32 util_ZVBVIS_GetOrbnAdapterInfo(U32 handle, ZV_ORBN_ADAPTER_INFO_EX* info);

#endif

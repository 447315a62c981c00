// The link-status fronts: one function with its address information, or a list of them.
#include "zv_link.h"

#include "zv_started.h"
#include "zv_family.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

extern "C" {

ZV_STATUS ZVmapiRetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *pLinkStatusEx) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiRetrieveLinkStatusEx()");
  if (!pLinkStatusEx) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiRetrieveLinkStatusEx() return ZVMAPI_INVALID_PARAMETER");
    return ZVMAPI_INVALID_PARAMETER;
  }
  // The last argument is 1 here and 0 in the list front, which leaves the address information to
  // one GetAllIPInfo() call after its loop.
  ZV_STATUS st = RetrieveLinkStatusEx(handle, pLinkStatusEx, 1);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiRetrieveLinkStatusEx() RetrieveLinkStatusEx() return %lu", (unsigned long)st);
    return st;
  }
  // With version 0 the return_code field is left as the caller had it.
  if (pLinkStatusEx->version != 0) pLinkStatusEx->return_code = 0;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiRetrieveLinkStatusEx() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiRetrieveMultiLinkStatus(ZV_LINK_STATUS_EX **pp, U32 uNumOfStruct) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiRetrieveMultiLinkStatus()");
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiRetrieveMultiLinkStatus() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  // The lock only serves to learn that the library is started; this front does not hold it during
  // the queries.
  LockLeave(xmapi.global_lock);
  if (uNumOfStruct && !pp) return ZVMAPI_INVALID_PARAMETER;
  // The pointers are checked ahead of the first query, so one null entry refuses the list before a
  // structure is filled.
  for (U32 i = 0; i < uNumOfStruct; ++i)
    if (!pp[i]) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiRetrieveMultiLinkStatus() ppLinkStatusEx[%lu] == NULL", (unsigned long)i);
      return ZVMAPI_INVALID_PARAMETER;
    }
  for (U32 i = 0; i < uNumOfStruct; ++i) {
    ZV_STATUS st = RetrieveLinkStatusEx(pp[i]->handle, pp[i], 0);
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiRetrieveMultiLinkStatus() handle %lu: RetrieveLinkStatusEx() return %lu",
             (unsigned long)pp[i]->handle, (unsigned long)st);
      // A handle that fails does not stop the loop: its status goes into its own structure, and
      // the front returns what GetAllIPInfo() gives.
      pp[i]->return_code = st;
    }
  }
  return GetAllIPInfo(pp, uNumOfStruct);
}

}  // extern "C"

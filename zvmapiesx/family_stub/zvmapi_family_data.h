/* Chip-family routines behind the statistics, link-status, advanced-parameter and report
 * fronts. */
#ifndef ZVMAPI_FAMILY_DATA_H
#define ZVMAPI_FAMILY_DATA_H

#include "zvmapi_config.h"
#include "zv_link.h"
#include "zv_stats.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Link state of the function that `handle` names (lock, 39, the four lists, 4; versions 1
 * to 4, else 54); with bGetIP the address fields too. */
ZV_STATUS RetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *pLinkStatusEx, BOOL bGetIP);
/* The host's address information into every record; return_code 4 for an unknown handle. */
ZV_STATUS GetAllIPInfo(ZV_LINK_STATUS_EX **ppLinkStatusEx, U32 uNumOfStruct);

#ifdef __cplusplus
}
#endif

#endif

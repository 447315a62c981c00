/* The link and address state of a function (ZV_LINK_STATUS_EX, versions 1 to 4) for every
 * family, the address information of a list of functions, and whether a function boots from
 * iSCSI or FCoE. Lookups run under the library lock, which is released before any driver
 * request; the record found is the live list node. */
#ifndef ZV_LINK_STATUS_H
#define ZV_LINK_STATUS_H

#include "zv_link.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 39 library not started, 4 no function with that handle, 54 a version outside 1 to 4, else
 * RetrieveLinkStatus' status; with bGetIP the address fields too. */
ZV_STATUS RetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *pLinkStatusEx, BOOL bGetIP);
/* The seven link fields of a function: 20 when its interface is down, 125 when the PHY of an
 * Hr3 copper port cannot be read, or the family's driver-facts status. */
ZV_STATUS RetrieveLinkStatus(ADAPTER_INFO *pAdapter, ZV_LINK_STATUS *pStatus, BOOL bGetIP);
/* The host's address information into every record (return_code 4 for an unknown handle); 0. */
ZV_STATUS GetAllIPInfo(ZV_LINK_STATUS_EX **ppLinkStatusEx, U32 uNumOfStruct);
/* Refreshes the address information of every Hr3, 7412 and 864xx physical function; 1. */
U32 ReadTcpipInfo(void);

/* By handle (a storage child answers with its parent's bits): 1 yes, 0 no, 4 no function. */
U32 IsBootDev(U32 handle);
U32 IsISCSIBootDevNDIS(U32 handle);
U32 IsISCSIBootDevHBA(U32 handle);
U32 IsFcoeBootDevHBA(U32 handle);
/* supported_flag bit 3 (iSCSI boot) and bit 14 (FCoE boot) of a record. */
BOOL IsNicISCSIBootDev(const ADAPTER_INFO *pAdapter);
BOOL IsNicFcoeBootDev(const ADAPTER_INFO *pAdapter);

#ifdef __cplusplus
}
#endif

#endif

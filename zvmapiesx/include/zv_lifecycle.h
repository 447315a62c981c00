/* Library start, stop and refresh, and the primitives of the adapter lists. A function's
 * handle is its record's index; a refresh keeps it while the service name is present. */
#ifndef ZV_LIFECYCLE_H
#define ZV_LIFECYCLE_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVMAPI_MAJOR_VERSION 6u
#define ZVMAPI_MINOR_VERSION 40u
#define ZVMAPI_BUILD_VERSION 10u

void ZVmapiGetVersion(U32 *pMajorVersion, U32 *pMinorVersion, U32 *pBuildVersion);
/* 0, or 104 when the library lock cannot be created. Counted: every start needs a stop. */
ZV_STATUS ZVmapiInitializeEx(U32 bKeepCom);
ZV_STATUS ZVmapiInitialize(void);
/* Always 0; the last stop frees everything. */
ZV_STATUS ZVmapiUninitialize(void);
/* 0 when started, else 39. Takes no lock. */
ZV_STATUS ZVmapiIsInitialized(void);
/* Rediscovers the functions, keeping handles by service name; 0 or 39. */
ZV_STATUS ZVmapiRefreshData(void);

U32 InitInternalData(void);
U32 FreeInternalData(void);
/* Gives the records of the current lists the handles of the old lists (by service name,
 * without regard to case, within the same kind) and numbers the rest. */
void ReAssignHandle(ADAPTER_INFO *phy_list, ADAPTER_INFO *vir_list, ADAPTER_INFO *iscsi_list,
                    ADAPTER_INFO *fcoe_list);

/* List primitives; callers hold the library lock. */
int FreeAdapterList(ADAPTER_INFO *pAdapter);
ADAPTER_INFO *PopAdapterList(ADAPTER_INFO **list_head, ADAPTER_INFO **list_tail);
ADAPTER_INFO *RemoveAdapterFromList(U32 handle, ADAPTER_INFO **list_head, ADAPTER_INFO **list_tail);
/* The list record with that handle (copied whole into adapter_info_buf), or null. */
ADAPTER_INFO *FindAdapter(U32 handle, ADAPTER_INFO *adapter_list, ADAPTER_INFO *adapter_info_buf);
ADAPTER_INFO *FindAdapterByService(char *service_name, ADAPTER_INFO *adapter_list,
                                   ADAPTER_INFO *adapter_info_buf);

#ifdef __cplusplus
}
#endif

#endif

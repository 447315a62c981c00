/* Per-function driver facts and predicates: what a function's driver supports, and the
 * readers that fill the adapter record from ethtool or the native channel. */
#ifndef ZVMAPI_DEVINFO_H
#define ZVMAPI_DEVINFO_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

U32 IsNicSupported(ADAPTER_INFO *pAdapter);
U32 CanDoMgmtOperations(ADAPTER_INFO *pAdapter);
U32 CanGetEthtoolLink(ADAPTER_INFO *pAdapter);
int GetInfoFromEthtool(ADAPTER_INFO *pAdapter);
int EthtoolGetDrvInfo(ADAPTER_INFO *pAdapter);
int get_native_device_info(ADAPTER_INFO *pAdapter);
int GetIfconfigInfo(char *service_name, U32 *ifi_up);
int Ioctl(int fd, int request, void *ret_data, const char *pFunc);
int SuspendDrv(void *pHandle);
int ResumeDrv(void *pHandle);
U32 ReadDriverGenInfoLinux(ADAPTER_INFO *pAdapter);

#ifdef __cplusplus
}
#endif

#endif

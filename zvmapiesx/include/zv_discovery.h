/* Adapter discovery: the interface list built from the native driver channel and the
 * legacy drivers' device files, and the physical list of adapter records made from it. */
#ifndef ZV_DISCOVERY_H
#define ZV_DISCOVERY_H

#include "zvmapi_adapter.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_IFI_NAME 16
#define ZV_IFI_HADDR 8
#define ZV_IFI_ADDR_LEN 20

/* One interface found by the scan, kept in xmapi.pIfiHead. */
typedef struct ifi_info {
  char ifi_name[ZV_IFI_NAME];
  U8 ifi_haddr[ZV_IFI_HADDR];
  U16 ifi_hlen;
  S16 ifi_flags;
  S16 ifi_myflags;
  int ifi_mtu;
  int ifi_metric;
  char ifi_netAddr[ZV_IFI_ADDR_LEN];
  char ifi_netMask[ZV_IFI_ADDR_LEN];
  char ifi_gwAddr[ZV_IFI_ADDR_LEN];
  char ifi_bcastAddr[ZV_IFI_ADDR_LEN];
  char ifi_destAddr[ZV_IFI_ADDR_LEN];
  ZV_IP_UNICAST_ADDRESS ifi_Addr6;
  ZV_IP_ADAPTER_GATEWAY_ADDRESS ifi_gwAddr6;
  struct ifi_info *ifi_next;
} IFI_INFO_T;

/* The host version file that tells an ESX host. */
#define ZV_VMWARE_RELEASE "/etc/vmware-release"

/* The whole discovery: driver channel, interface list, physical list, PCI facts, storage
 * children. Always 0: functions that cannot be read are left out. */
U32 ReadConfigLinux(void);
IFI_INFO_T *GetAllNetInfo(void);
IFI_INFO_T *GetIfiInfo(int family, int doaliases);
/* A new entry for the interface that pIfreq names; hSocket -1 marks a native port. Null
 * when memory is short. */
IFI_INFO_T *InitIfiInfo(int hSocket, zv_ifreq *pIfreq, S16 iff_flags, S16 my_flags);
void FreeIfiInfo(IFI_INFO_T *ifihead);
U32 ifi_xmapi_print_all(void);
/* 1 keep the record, 0 drop it. */
int ifi_xmapi_print(ADAPTER_INFO *pAdapter, IFI_INFO_T *pInfo);

BOOL IsVMwareESX(void);
int CheckPhyNetDevice(char *ifi_name, int *pIsPhyNetDevice);
U8 isVnic(char *ifName);

#ifdef __cplusplus
}
#endif

#endif

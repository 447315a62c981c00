/* Link, address and offload state of a function (ZV_LINK_STATUS_EX, versions 1 to 4, filled
 * by the chip-family layer) and the two link-status fronts. */
#ifndef ZV_LINK_H
#define ZV_LINK_H

#include <stddef.h>

#include "zv_inventory.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* link_status 1 up, 0 down; duplex_mode 1 full; link_speed the line-speed code. */
typedef struct _ZV_LINK_STATUS {
  U32 link_status;
  U32 local_Rx_status;
  U32 remote_Rx_status;
  U32 auto_negotiation_mode;
  U32 requested_media_type;
  U32 duplex_mode;
  U32 link_speed;
} ZV_LINK_STATUS;

#define ZV_LINK_STATUS_EX_MAX_VERSION 4u

typedef struct _ZV_LINK_STATUS_EX {
  U32 version;
  ZV_LINK_STATUS link_status;
  U32 line_speed_Kbps;
  U32 driver_loaded;
  U32 major_version_number;
  U32 minor_version_number;
  U32 dhcp_enabled;
  S8 ip_addr[20];
  S8 subnet_mask[20];
  S8 default_gateway[20];
  S8 current_mac_addr[20];
  S8 permanent_mac_addr[20];
  ZV_IP_UNICAST_ADDRESS ipv6;
  ZV_OFFLOAD_TCP_IP_CHECKSUM ol_802_3_tcpip_chksum;
  ZV_OFFLOAD_TCP_LARGE_SEND ol_802_3_lso;
  ZV_OFFLOAD_TCP_CONNECTION ol_802_3_tcp_conn;
  ZV_TASK_OFFLOAD ol_task;
  ZV_TCP_CONNECTION_OFFLOAD ol_conn;
  U32 handle;
  ZV_IP_ADAPTER_GATEWAY_ADDRESS gateway_v6;
  U32 ipv6_flags;
  U32 return_code;
  U32 SupportedFlags;
  U32 mtu;
  U32 phy_link_speed_mbps;
  U32 flow_ctrl;
  U32 temperature_in_half_celsius;
} ZV_LINK_STATUS_EX;

ZV_STATIC_ASSERT(sizeof(ZV_LINK_STATUS) == 28, "ZV_LINK_STATUS size");
ZV_STATIC_ASSERT(sizeof(ZV_LINK_STATUS_EX) == 664, "ZV_LINK_STATUS_EX size");

/* The family layer's read with the address information; on success return_code 0 for a
 * record whose version is not 0. Any failure of the family layer is returned as it is. */
ZV_STATUS ZVmapiRetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *pLinkStatusEx);
/* Each record by its own handle, without address information, then the address fields of
 * all of them at once; a failing record only gets its return_code. */
ZV_STATUS ZVmapiRetrieveMultiLinkStatus(ZV_LINK_STATUS_EX **ppLinkStatusEx, U32 uNumOfStruct);

#ifdef __cplusplus
}
#endif

#endif

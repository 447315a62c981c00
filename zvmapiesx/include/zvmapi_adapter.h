/* The record of one managed network function (ADAPTER_INFO), with the public identity
 * record it embeds (ZV_ADAPTER_INFO), and the routines that derive or refresh its facts. */
#ifndef ZVMAPI_ADAPTER_H
#define ZVMAPI_ADAPTER_H

#include <stddef.h>

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Family codes (adapter.nic_type). */
#define ZV_NIC_UNSUPPORTED 0u
#define ZV_NIC_HR3 2u
#define ZV_NIC_UNKNOWN 3u
#define ZV_NIC_7412 4u
#define ZV_NIC_86531 5u
#define ZV_NIC_867XX 6u
#define ZV_NIC_ISCSI 103u
#define ZV_NIC_FCOE 105u

/* flags bits */
#define ZVMAPI_MINIPORT_NOT_INSTALLED 1u
#define ZVMAPI_ASF_CAPABLE 2u
#define ZVMAPI_ZVM867XX_KITEDEVICE 16u
#define ZVMAPI_ZVM867XX_WRENDEVICE 32u
#define ZVMAPI_ZVM867XX_KITEPDEVICE 64u

/* native_interface */
#define ZV_NATIVE_NONE 0u
#define ZV_NATIVE_B3 3u
#define ZV_NATIVE_B4 4u

/* Link vocabulary */
#define ZV_MEDIA_TP 1u
#define ZV_MEDIA_BNC 2u
#define ZV_MEDIA_AUI 3u
#define ZV_MEDIA_FIBRE 4u
#define ZV_MEDIA_DA 9u
#define ZV_MEDIA_UNKNOWN 0xFFFFFFFFu
#define ZV_LINK_UP 4u
#define ZV_LINK_DOWN 5u

/* The directory of the drivers' character devices. */
#define ZV_VMKDRIVER_DIR "/vmfs/devices/char/vmkdriver"

typedef struct _ZV_IP_ADDRESS {
  U16 sa_family;
  char sa_data[26];
} ZV_IP_ADDRESS;

typedef enum {
  ZVmapiIpPrefixOriginOther = 0,
  ZVmapiIpPrefixOriginManual = 1,
  ZVmapiIpPrefixOriginWellKnown = 2,
  ZVmapiIpPrefixOriginDhcp = 3,
  ZVmapiIpPrefixOriginRouterAdvertisement = 4
} ZV_IP_PREFIX_ORIGIN;

typedef enum {
  ZVmapiIpSuffixOriginOther = 0,
  ZVmapiIpSuffixOriginManual = 1,
  ZVmapiIpSuffixOriginWellKnown = 2,
  ZVmapiIpSuffixOriginDhcp = 3,
  ZVmapiIpSuffixOriginLinkLayerAddress = 4,
  ZVmapiIpSuffixOriginRandom = 5
} ZV_IP_SUFFIX_ORIGIN;

typedef enum {
  ZVmapiIpDadStateInvalid = 0,
  ZVmapiIpDadStateTentative = 1,
  ZVmapiIpDadStateDuplicate = 2,
  ZVmapiIpDadStateDeprecated = 3,
  ZVmapiIpDadStatePreferred = 4
} ZV_IP_DAD_STATE;

typedef struct _ZV_IP_UNICAST_ADDRESS {
  U32 valid;
  U32 Flags;
  ZV_IP_ADDRESS Address;
  U8 PrefixLength;
  U8 reserved1[35];
  ZV_IP_PREFIX_ORIGIN PrefixOrigin;
  ZV_IP_SUFFIX_ORIGIN SuffixOrigin;
  ZV_IP_DAD_STATE DadState;
  U32 ValidLifetime;
  U32 PreferredLifetime;
  U32 LeaseLifetime;
  U8 reserved2[32];
} ZV_IP_UNICAST_ADDRESS;

typedef struct _ZV_IP_ADAPTER_GATEWAY_ADDRESS {
  U32 valid;
  ZV_IP_ADDRESS Address;
} ZV_IP_ADAPTER_GATEWAY_ADDRESS;

struct ifreq;
typedef struct _EXT_PHY_INFO {
  int skfd;
  U16 prtad;
  struct ifreq *pIfr;
} EXT_PHY_INFO;

typedef struct _ZV_ADAPTER_INFO {
  U32 nic_type;
  U32 handle;
  S8 title[120];
  S8 product_name[80];
  U32 member_type;
  S8 description[120];
  U32 dhcp_enabled;
  S8 ip_addr[20];
  S8 subnet_mask[20];
  S8 default_gateway[20];
  U32 driver_loaded;
  S8 current_mac_addr[20];
  S8 permanent_mac_addr[20];
  U8 driver_version[40];
  U32 vlan_id;
  S8 vlan_name[40];
  U32 state;
  U32 link_speed;
} ZV_ADAPTER_INFO;

typedef struct _ADAPTER_INFO {
  struct _ADAPTER_INFO *next, *prev;
  U32 index;
  U32 team_id;
  S8 team_name[40];
  U32 team_type;
  U8 service_name[520];
  S8 network_addr[20];
  U32 advanced_failover, checksum_cap, orbn_oid_cap, tweaked;
  int hDrv;
  U32 flags;
  ZV_ADAPTER_INFO adapter;
  U32 vendor_id, device_id, subsystem_vendor_id, subsystem_id;
  U8 manufacturer[80];
  U32 revision;
  U32 bus_no, device_no;
  U32 function_no;
  U32 ui_number;
  U32 mem_base_low, mem_base_high;
  U32 irq;
  U32 phy_id;
  U32 phy_addr;
  U32 chip_rev_id;
  U32 media_type;
  U32 line_speed;
  U32 link_status;
  int hMutex;
  U8 driver_name[32];
  U32 driver_size;
  U8 driver_interface_type[16];
  U32 driver_interface_version_major, driver_interface_version_minor;
  U32 internal_ram_size;
  U32 bus_type;
  U8 pnp_id[120];
  U32 duplex_mode;
  U32 supported_flag;
  U32 dual_mac_reg;
  U8 firmware_ver_desc[32];
  U64 max_speed;
  U32 line_speed_Kbps;
  U32 drv_major, drv_minor, drv_build;
  U32 mtu;
  U32 arch_type;
  U32 auto_negotiation_mode;
  U32 RequestedMediaType;
  struct _ADAPTER_INFO *iscsi, *fcoe;
  struct _ADAPTER_INFO *vqd;
  U32 bar_size;
  U32 flow_ctrl;
  U32 bond_id;
  U32 pcie_width, pcie_speed;
  ZV_IP_UNICAST_ADDRESS ipv6;
  U32 nvram_size;
  uintptr_t pci_base_addr, pci_base_addr2;
  U32 eepromWP;
  struct _ADAPTER_INFO *partner_adapter;
  U32 eeprom_type;
  U32 function_id;
  U32 mem_base_low2, mem_base_high2;
  U32 bar_size2;
  U32 domain_no;
  U32 dev_disabled_type;
  U8 iscsi_mac_addr[8];
  U8 ext_phy_fw_ver[16];
  ZV_IP_ADAPTER_GATEWAY_ADDRESS gateway_v6;
  U32 ipv6_flags;
  U32 mf_mode;
  U32 function_per_port;
  U32 physical_link_up;
  U64 max_xmit_link_speed, max_rcv_link_speed, xmit_link_speed, rcv_link_speed;
  U32 rss_caps, rss_num_interrupt_msg, rss_num_rcv_que;
  U32 uExtPhy;
  U32 uPortDefaultCfg;
  EXT_PHY_INFO *pExtPhyInfo;
  U32 path_id, pf_id;
  U32 uMaxPhyPorts;
  U32 chip_port_mode;
  U32 uExtPhy2;
  U8 fcoe_host_name[520];
  U8 fcoe_mac_addr[8], fcoe_wwn_port_name[8], fcoe_wwn_node_name[8];
  U32 phy_link_speed_mbps;
  char con_uuid_from_network_manager[64];
  U32 virtualization_caps, virtualization_props;
  U32 temperature_in_half_celsius;
  U32 native_interface;
  U32 speed_cap_mask;
  U32 oem_mode;
  U32 IsIncompatible;
  U32 keen_an_capability;
  U32 keen_an_state;
  U32 drvr_speed, mfw_speed;
  U32 fec_an_mode, fec_an_mode_type, fec_force_mode, fec_force_mode_type;
  U32 additional_media_info;
  U32 port_shut_down_mode;
  U32 extended_speed_cap_mask;
} ADAPTER_INFO;

ZV_STATIC_ASSERT(sizeof(ZV_IP_ADDRESS) == 28, "ZV_IP_ADDRESS size");
ZV_STATIC_ASSERT(sizeof(ZV_IP_UNICAST_ADDRESS) == 128, "ZV_IP_UNICAST_ADDRESS size");
ZV_STATIC_ASSERT(sizeof(ZV_IP_ADAPTER_GATEWAY_ADDRESS) == 32, "gateway record size");
ZV_STATIC_ASSERT(sizeof(ZV_ADAPTER_INFO) == 532, "ZV_ADAPTER_INFO size");
ZV_STATIC_ASSERT(offsetof(ZV_ADAPTER_INFO, permanent_mac_addr) == 420, "permanent_mac_addr");
ZV_STATIC_ASSERT(offsetof(ADAPTER_INFO, adapter) == 632, "adapter offset");
ZV_STATIC_ASSERT(offsetof(ADAPTER_INFO, max_speed) == 1552, "max_speed offset");
ZV_STATIC_ASSERT(offsetof(ADAPTER_INFO, fcoe_host_name) == 1988, "fcoe_host_name offset");
ZV_STATIC_ASSERT(sizeof(ADAPTER_INFO) == 2672, "ADAPTER_INFO size");

typedef struct _ZV_INTERRUPT_INFO {
  U32 IntType;
  U8 characteristic[20];
} ZV_INTERRUPT_INFO;
ZV_STATIC_ASSERT(sizeof(ZV_INTERRUPT_INFO) == 24, "ZV_INTERRUPT_INFO size");

/* A new record with the library's defaults; null when memory is short. */
ADAPTER_INFO *AllocateAdapter(void);
/* Closes hDrv when open, then frees the record (null accepted); always 1. */
int FreeAdapter(ADAPTER_INFO *pAdapter);
/* Appends to a doubly linked list given by its head and tail; 0 when an argument is null. */
int AppendAdapterList(ADAPTER_INFO *pAdapter, ADAPTER_INFO **head, ADAPTER_INFO **tail);
/* Called where a list's records, links or handles change: handle look-ups index again. */
void zv_adapter_lists_changed(void);
/* A number that moves with every such change. */
unsigned long zv_adapter_lists_generation(void);

U32 MapChipRev(ADAPTER_INFO *pAdapter);
ZV_STATUS GetNicServiceName(void *pStruct, U8 *pServiceName, U32 uBufLen);
ZV_STATUS ReadDriverGenInfo(ADAPTER_INFO *pAdapter);
ZV_STATUS GetPermMacAddr(ADAPTER_INFO *pAdapter);
ZV_STATUS EthtoolGetPermAddr(ADAPTER_INFO *pAdapter);
BOOL IsNICEnabled(ADAPTER_INFO *pAdapter);
U32 GetMsiInfo(ADAPTER_INFO *pAdapter, ZV_INTERRUPT_INFO *pIntrInfo);
int readProcInterruptsFile(char **ppResultBuf);

/* Copies text into a fixed field of `cap` bytes, cut to cap-1 and always terminated. */
void zv_copy_text(void *dst, size_t cap, const char *src);
/* The start of a small file: at most `size` bytes into buf (not terminated), read until
   `lines` newlines have come (0: no such end), buf is full or the file ends. The count read (a failed read
   ends it), or -1 when the file does not open. */
long zv_read_head(const char *path, void *buf, size_t size, int lines);
/* The device path of a function: ZV_VMKDRIVER_DIR "/" name, in a 256-byte buffer. */
void zv_device_path(char out[256], const char *service_name);

#ifdef __cplusplus
}
#endif

#endif

/* The inventory interface: the number and handles of the physical functions, their public
 * identity records, and the versioned records of general (ZV_ADAPTER_INFO_EX) and
 * chip-level (ZV_ORBN_ADAPTER_INFO_EX) facts.
 *
 * Versioned records: the caller sets `version`; a call fills the fields of that version
 * and of every lower one and leaves the others as the caller passed them. */
#ifndef ZV_INVENTORY_H
#define ZV_INVENTORY_H

#include <stddef.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Upper bound of the version check. Raising it also means filling the new version's fields,
   because a caller may then ask for them and would otherwise read back its own old bytes. */
#define ZV_ADAPTER_INFO_EX_MAX_VERSION 16u
#define ZV_ORBN_ADAPTER_INFO_EX_MAX_VERSION 13u

/* Embedded by value here and in ZV_LINK_STATUS_EX, as are the four offload types below. A change
   of size in one of them moves the later fields of both records and breaks both sets of size
   checks. */
typedef struct _ZV_OFFLOAD_TCP_IP_CHECKSUM {
  U32 valid;
  U32 flags[4];
} ZV_OFFLOAD_TCP_IP_CHECKSUM;

typedef struct _ZV_OFFLOAD_TCP_LARGE_SEND {
  U32 valid, MaxOffLoadSize, MinSegmentCount, TcpOptions, IpOptions;
} ZV_OFFLOAD_TCP_LARGE_SEND;

typedef struct _ZV_OFFLOAD_TCP_CONNECTION {
  U32 valid, SupportIp4, SupportIp6, SupportIp6ExtensionHeaders, SupportSack, TcpConnectionOffloadCapacity;
} ZV_OFFLOAD_TCP_CONNECTION;

/* Built of 32-bit words only, so it has no padding: 1 + 22 + 5 + 19 + 8 + 1 = 56 words, or 224
   bytes. */
typedef struct _ZV_TASK_OFFLOAD {
  U32 valid;
  U32 Checksum[22];
  U32 LsoV1[5];
  U32 IPsecV1[19];
  U32 LsoV2[8];
  U32 Flags;
} ZV_TASK_OFFLOAD;

typedef struct _ZV_TCP_CONNECTION_OFFLOAD {
  U32 valid, Encapsulation, SupportIPv4, SupportIPv6, SupportIPv6ExtensionHeaders, SupportSack,
      TcpConnectionOffloadCapacity, Flags;
} ZV_TCP_CONNECTION_OFFLOAD;

/* The layout is part of the interface: a field inserted or widened in the middle moves everything
   after it for callers already built. The version stays first, so it can be read before anything
   else is known about the record. */
typedef struct _ZV_ADAPTER_INFO_EX {
  U32 version;
  U32 flags;
  ZV_ADAPTER_INFO adap_info;
  U32 vendor_id, device_id, subsystem_vendor_id, subsystem_id;
  U8 manufacturer[80];
  U32 revision, bus_no, device_no, function_no, ui_number, mem_base_low, mem_base_high, irq, phy_id,
      phy_addr;
  U32 chip_rev_id;
  U32 media_type, line_speed, link_status, duplex_mode;
  U32 upper_misc_host_ctrl_reg;
  U8 driver_name[32];
  U32 driver_size;
  U8 driver_interface_type[16];
  U32 driver_interface_version_major, driver_interface_version_minor;
  U32 internal_ram_size;
  U32 bus_type;
  U32 arch_type;
  U64 max_speed;
  U32 mtu;
  U32 in_diag;
  U32 bar_size, mem_base_low2, mem_base_high2, bar_size2;
  ZV_IP_UNICAST_ADDRESS ipv6;
  ZV_IP_ADAPTER_GATEWAY_ADDRESS gateway_v6;
  U32 ipv6_flags;
  U32 iscsi_handle, fcoe_handle;
  S8 team_name[40];
  U32 team_id;
  /* In kilobits a 32-bit field reaches about 4.29 Tb/s; 100 Gb/s is stored as 100000000. */
  U32 line_speed_Kbps;
  U32 team_type;
  U32 drv_build_ver_num;
  U32 reserved;
  ZV_OFFLOAD_TCP_IP_CHECKSUM ol_802_3_tcpip_chksum;
  ZV_OFFLOAD_TCP_LARGE_SEND ol_802_3_lso;
  ZV_OFFLOAD_TCP_CONNECTION ol_802_3_tcp_conn;
  ZV_TASK_OFFLOAD ol_task;
  ZV_TCP_CONNECTION_OFFLOAD ol_conn;
  U32 ndis_handle, wsd_handle, diag_handle;
  /* These need 8-byte alignment. The three handles above end at byte 1372, so four bytes of
     padding come before this line. */
  U64 max_xmit_link_speed, max_rcv_link_speed, xmit_link_speed, rcv_link_speed;
  U32 rss_caps, rss_num_interrupt_msg, rss_num_rcv_que;
  U32 major_version_number, minor_version_number;
  U32 domain_no;
  U32 keen_an_capability, keen_an_state, drvr_speed, mfw_speed, fec_an_mode, fec_an_mode_type,
      fec_force_mode, fec_force_mode_type;
  U32 fec_mode;
  U32 oem_mode;
  U32 native_interface;
  U32 port_shut_down_mode;
  U64 port_speed_caps;
  /* Spare room at the end: a new field can take bytes from here without changing the record's
     size. */
  U64 reserved1[10];
} ZV_ADAPTER_INFO_EX;

typedef struct _ZV_ORBN_ADAPTER_INFO {
  U32 bus_no, device_no, function_no, vendor_id, device_id, subsystem_vendor_id, subsystem_id;
  U32 mem_base_low, mem_base_high;
  U32 mode; /* 3 = PCI Express */
  U32 clock;
  U32 bus_size; /* PCI Express link width */
  U32 phy_id, phy_addr, irq, chip_rev;
  U8 mac_address[8];
  U32 mapped_mem_base;
  U32 media_type, line_speed, duplex_mode, link_status;
  U8 node_address[8];
  U32 drv_major_ver, drv_minor_ver;
  /* Zero is the loaded state, so a record that was merely cleared also reads as loaded. Check the
     call's status before relying on this field. */
  U32 drv_state; /* 0 = the driver is loaded */
} ZV_ORBN_ADAPTER_INFO;

/* Holds no 64-bit member, so it is aligned to four bytes, unlike ZV_ADAPTER_INFO_EX. The basic
   record sits right behind the version, at byte 4. */
typedef struct _ZV_ORBN_ADAPTER_INFO_EX {
  U32 version;
  ZV_ORBN_ADAPTER_INFO orbn_info;
  U32 SupportedFlags;
  U32 RequestedMediaType;
  U32 DisableAutoNeg;
  U32 DualMACCtrlReg;
  U32 MaxSpeed;
  U32 line_speed_Kbps;
  U32 drv_build_ver;
  U32 vlan_cfg;
  U32 wol_cfg;
  U32 bond_id;
  U32 nvram_size;
  U32 port_id;
  U32 mf_mode, function_per_port;
  U32 flow_ctrl;
  U32 pcie_width, pcie_speed;
  ZV_INTERRUPT_INFO intr_info;
  U8 iscsi_mac_addr[8];
  U32 physical_link_up;
  U8 vendor_name[16], model_num[16], serial_num[16];
  U8 revision_num[4];
  /* Six bytes ending at byte 278; two bytes of padding follow to align the next word at 280. */
  U8 mfg_date[6];
  U32 ext_phy_config, ext_phy_config2;
  U8 fcoe_mac_addr[8];
  U8 fcoe_wwn_port_name[8], fcoe_wwn_node_name[8];
  U32 phy_link_speed_mbps;
  U32 uMaxPhyPorts;
  U32 port_default_cfg;
  U32 virtualization_caps, virtualization_props;
} ZV_ORBN_ADAPTER_INFO_EX;

ZV_STATIC_ASSERT(sizeof(ZV_TASK_OFFLOAD) == 224, "ZV_TASK_OFFLOAD size");
ZV_STATIC_ASSERT(offsetof(ZV_ADAPTER_INFO_EX, max_speed) == 776, "max_speed offset");
ZV_STATIC_ASSERT(offsetof(ZV_ADAPTER_INFO_EX, ol_task) == 1104, "ol_task offset");
/* Fails to compile where U64 is aligned to only four bytes, since the gap before the link speeds
   then vanishes and they start at 1372. */
ZV_STATIC_ASSERT(offsetof(ZV_ADAPTER_INFO_EX, max_xmit_link_speed) == 1376, "link speeds offset");
/* The four speeds take 32 bytes from 1376 and the 18 words after them 72, which gives 1480 with no
   gap. */
ZV_STATIC_ASSERT(offsetof(ZV_ADAPTER_INFO_EX, port_speed_caps) == 1480, "port_speed_caps offset");
ZV_STATIC_ASSERT(sizeof(ZV_ADAPTER_INFO_EX) == 1568, "ZV_ADAPTER_INFO_EX size");
ZV_STATIC_ASSERT(sizeof(ZV_ORBN_ADAPTER_INFO) == 112, "ZV_ORBN_ADAPTER_INFO size");
/* The version and basic record take 116 bytes and the 17 words after them 68, which gives 184. */
ZV_STATIC_ASSERT(offsetof(ZV_ORBN_ADAPTER_INFO_EX, intr_info) == 184, "intr_info offset");
ZV_STATIC_ASSERT(offsetof(ZV_ORBN_ADAPTER_INFO_EX, ext_phy_config) == 280, "ext_phy_config offset");
ZV_STATIC_ASSERT(sizeof(ZV_ORBN_ADAPTER_INFO_EX) == 332, "ZV_ORBN_ADAPTER_INFO_EX size");

/* Ask for the count first and size the array for the handle or record list from it. A refresh in
   between can change the count, so the list call's status still has to be checked. */
ZV_STATUS ZVmapiGetNumPhyNicEx(U32 *pNumOfPhy);
ZV_STATUS ZVmapiGetNumPhyNic(U32 *pNumOfPhy);
/* 3 (nothing written) when there are more than uNumOfPhy. */
ZV_STATUS ZVmapiGetAllPhyNicHandles(U32 *pHandleList, U32 uNumOfPhy);
ZV_STATUS ZVmapiGetAllPhyNic(ZV_ADAPTER_INFO *pPhyList, U32 uNumOfPhy);
/* 0; 39; 4 unknown handle; 54 version not 1..16. Refreshes the function's facts first. */
ZV_STATUS ZVmapiGetPhyNic(U32 handle, ZV_ADAPTER_INFO_EX *pNicInfoEx);
/* 0; 39; 4; 15; 131; 36; 54 version not 1..13. */
ZV_STATUS ZVmapiGetORBNNicInfoEx(U32 handle, ZV_ORBN_ADAPTER_INFO_EX *pORBNNicInfoEx);

/* Works on an adapter record instead of a handle and returns nothing, so a caller cannot learn
   from it whether a fact was obtained. */
void GetInfoExFromEthtool(ADAPTER_INFO *pAdapter, ZV_ORBN_ADAPTER_INFO_EX *pORBNNicInfo);
void UpdateOrbnInfoEx(ADAPTER_INFO *pAdapter, ZV_ORBN_ADAPTER_INFO_EX *pOrbnInfoEx);

#ifdef __cplusplus
}
#endif

#endif

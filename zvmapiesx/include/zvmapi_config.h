/* Configuration and firmware records of the library API that the chip-family layers fill
 * or take and the fronts pass through unchanged. Each record is defined here once, for
 * every family. Every record begins with the u32 `version` its caller sets. */
#ifndef ZVMAPI_CONFIG_H
#define ZVMAPI_CONFIG_H

#include <stddef.h>

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Boot-agent settings (every family; versions 1 to 3). */
typedef struct _ZV_WBA_PARAMS {
  U32 version;
  U32 wba_enable;
  U32 boot_prot; /* 0 none, 1 PXE, 2 RPL, 3 BOOTP, 4 iSCSI, 5 FCoE */
  U32 bootstrap;
  U32 banner_enable;
  U32 banner_timeout;
  U32 hot_key;
  U32 link_speed;
  U32 wol_enable;
  U32 vlan_enable;
  U32 vlan_id;
  U32 retry;
  U32 prevent_fcoe;  /* version 2 on */
  U32 prevent_iscsi; /* version 3 on */
} ZV_WBA_PARAMS;
ZV_STATIC_ASSERT(sizeof(ZV_WBA_PARAMS) == 56, "ZV_WBA_PARAMS size");

/* The value of `prevent_iscsi` by which a caller asks the setter to keep the stored UEFI
 * boot mode. */
#define ZV_WBA_KEEP_UEFI_MODE 0x669955AAu

/* DCB enable kept in NVRAM (version 1). */
typedef struct _ZV_DCB_NVRAM_CFG {
  U32 version;
  U32 dcb_enable;
} ZV_DCB_NVRAM_CFG;
ZV_STATIC_ASSERT(sizeof(ZV_DCB_NVRAM_CFG) == 8, "ZV_DCB_NVRAM_CFG size");

/* NIC partitioning (versions 1 to 5). */
#define ZV_NIC_PART_NPAR10 0x1u
#define ZV_NIC_PART_NPAR15 0x2u
#define ZV_NIC_PART_KFP 0x4u

#define ZV_PART_FUNC_ENABLED 0x1u
#define ZV_PART_FUNC_ETHERNET 0x2u
#define ZV_PART_FUNC_ISCSI 0x4u
#define ZV_PART_FUNC_FCOE 0x8u

typedef struct _ZV_PART_PORT_CFG {
  U8 flow_control; /* 0 automatic, 1 to 4 */
  U8 reserved1[3];
  U32 reserved[16];
} ZV_PART_PORT_CFG;

typedef struct _ZV_PART_FUNC_CFG {
  U8 flags;
  U8 min_bw;
  U16 max_bw;
  U64 net_mac_addr; /* transmission order in the first six bytes */
  U64 iscsi_mac_addr;
  U64 fcoe_mac_addr;
  U64 fcoe_node_wwn; /* eight bytes in order */
  U64 fcoe_port_wwn;
  U32 pf_allocation;
  U32 reserved[10];
} ZV_PART_FUNC_CFG;

typedef struct _ZV_NIC_PART_CFG {
  U32 version;
  U32 flags;
  ZV_PART_PORT_CFG port_cfg[2];
  ZV_PART_FUNC_CFG func_cfg[8];
  ZV_PART_PORT_CFG port_cfg2[2]; /* version 3 on */
  U32 prevent_fcoe;              /* version 3 on */
  U32 sriov;                     /* version 4 on */
  U32 sriov_supported;           /* version 4 on */
  U32 prevent_iscsi;             /* version 5 */
} ZV_NIC_PART_CFG;
ZV_STATIC_ASSERT(sizeof(ZV_PART_PORT_CFG) == 68, "ZV_PART_PORT_CFG size");
ZV_STATIC_ASSERT(sizeof(ZV_PART_FUNC_CFG) == 96, "ZV_PART_FUNC_CFG size");
ZV_STATIC_ASSERT(offsetof(ZV_PART_FUNC_CFG, net_mac_addr) == 8, "net_mac_addr");
ZV_STATIC_ASSERT(offsetof(ZV_PART_FUNC_CFG, pf_allocation) == 48, "pf_allocation");
ZV_STATIC_ASSERT(offsetof(ZV_NIC_PART_CFG, func_cfg) == 144, "func_cfg");
ZV_STATIC_ASSERT(offsetof(ZV_NIC_PART_CFG, port_cfg2) == 912, "port_cfg2");
ZV_STATIC_ASSERT(sizeof(ZV_NIC_PART_CFG) == 1064, "ZV_NIC_PART_CFG size");

/* NIV (VN-Tag) configuration (versions 1 to 3). */
typedef struct _ZV_NIV_PORT_CFG {
  U8 flow_control;
  U8 reserved1[3];
  U32 reserved[10];
} ZV_NIV_PORT_CFG;

typedef struct _ZV_NIV_FUNC_CFG {
  U32 bw_weight;
  U32 bw_max;
  U8 flags;
  U8 remote_boot;
  U8 profile;
  U8 reserved1[5];
  U64 net_mac_addr;
  U64 iscsi_mac_addr;
  U64 fcoe_mac_addr;
  U64 fcoe_node_wwn;
  U64 fcoe_port_wwn;
  U8 profile_name[80];
  U32 reserved[10];
} ZV_NIV_FUNC_CFG;

typedef struct _ZV_NIV_CFG {
  U32 version;
  U32 flags; /* bit 0 NIV mode */
  U32 reserved[4];
  ZV_NIV_PORT_CFG port_cfg[4];
  ZV_NIV_FUNC_CFG func_cfg[8];
  U32 prevent_fcoe;  /* versions 2 and 3 */
  U32 prevent_iscsi; /* version 3 */
} ZV_NIV_CFG;
ZV_STATIC_ASSERT(sizeof(ZV_NIV_PORT_CFG) == 44, "ZV_NIV_PORT_CFG size");
ZV_STATIC_ASSERT(sizeof(ZV_NIV_FUNC_CFG) == 176, "ZV_NIV_FUNC_CFG size");
ZV_STATIC_ASSERT(offsetof(ZV_NIV_FUNC_CFG, profile_name) == 56, "profile_name");
ZV_STATIC_ASSERT(offsetof(ZV_NIV_CFG, func_cfg) == 200, "NIV func_cfg");
ZV_STATIC_ASSERT(sizeof(ZV_NIV_CFG) == 1616, "ZV_NIV_CFG size");

typedef struct _ZV_NIV_PORT_PROFILES_CFG {
  U32 version; /* 1 */
  U64 enable_bits;
  U8 profiles_list[64][80];
} ZV_NIV_PORT_PROFILES_CFG;
ZV_STATIC_ASSERT(offsetof(ZV_NIV_PORT_PROFILES_CFG, profiles_list) == 16, "profiles_list");
ZV_STATIC_ASSERT(sizeof(ZV_NIV_PORT_PROFILES_CFG) == 5136, "ZV_NIV_PORT_PROFILES_CFG size");

/* Offload resources (version 3). The 86531/864xx family fills only the last three words;
 * storage_enum bit 0 FCoE, bit 1 iSCSI enumerated. */
typedef struct _ZV_RES_CFG {
  U32 version;
  U32 cfg;
  U32 flags;
  /* connection counts and limits, pending tasks and ring sizes of the TOE, RDMA, iSCSI,
   * iSER and FCoE offloads */
  U32 offload[27];
  U32 prevent_fcoe;
  U32 prevent_iscsi;
  U32 storage_enum;
} ZV_RES_CFG;
ZV_STATIC_ASSERT(offsetof(ZV_RES_CFG, prevent_fcoe) == 120, "ZV_RES_CFG prevent_fcoe");
ZV_STATIC_ASSERT(sizeof(ZV_RES_CFG) == 132, "ZV_RES_CFG size");

/* SR-IOV switch and virtual-function records (no family fills them here). */
typedef struct _ZV_SRIOV_NAME {
  U16 length;
  U16 name[257];
} ZV_SRIOV_NAME;

typedef struct _ZV_SRIOV_SWITCH_INFO {
  U32 version;
  U8 switch_type, num_of_hw_available_vfs, num_of_available_vfs, max_vf_chains_per_vf, vf_chains_pool_size,
      vmq_chains_pool_size;
  U8 reserved[2];
  ZV_SRIOV_NAME switch_friendly_name;
} ZV_SRIOV_SWITCH_INFO;

typedef struct _ZV_SRIOV_SWITCH_STATS {
  U32 version;
  U8 switch_type, num_of_active_vfs, num_of_rejected_vfs, num_of_malicious_vfs, num_of_active_vmqs,
      num_of_rejected_vmqs;
  U8 reserved[2];
} ZV_SRIOV_SWITCH_STATS;

typedef struct _ZV_SRIOV_VF_HDR {
  U8 relative_vf_id, vf_port_instance, num_of_active_vf_chains, features_flag;
  U32 reserved[7];
} ZV_SRIOV_VF_HDR;

typedef struct _ZV_SRIOV_VF_INFO {
  U32 version;
  ZV_SRIOV_VF_HDR vf_header;
  U8 bus_no, device_no, function_no, reserve_1, num_of_QPs_requested_by_VM, num_of_QPs_requested_by_VF,
      num_of_QPs_allocated_to_VF, QPs_numbers_validator;
  U32 reserve_2[2];
  ZV_SRIOV_NAME vm_name, vm_friendly_name, vport_name, vf_vport_nic_name;
  U32 reserve_3[16];
} ZV_SRIOV_VF_INFO;

typedef struct _ZV_SRIOV_VF_STATS {
  U32 version;
  ZV_SRIOV_VF_HDR vf_header;
  U64 total_sent_bytes, total_sent_pkts, total_recv_bytes, total_recv_pkts;
  U64 reserve[48];
} ZV_SRIOV_VF_STATS;
ZV_STATIC_ASSERT(sizeof(ZV_SRIOV_NAME) == 516, "ZV_SRIOV_NAME size");
ZV_STATIC_ASSERT(sizeof(ZV_SRIOV_SWITCH_INFO) == 528, "ZV_SRIOV_SWITCH_INFO size");
ZV_STATIC_ASSERT(sizeof(ZV_SRIOV_SWITCH_STATS) == 12, "ZV_SRIOV_SWITCH_STATS size");
ZV_STATIC_ASSERT(sizeof(ZV_SRIOV_VF_HDR) == 32, "ZV_SRIOV_VF_HDR size");
ZV_STATIC_ASSERT(sizeof(ZV_SRIOV_VF_INFO) == 2180, "ZV_SRIOV_VF_INFO size");
ZV_STATIC_ASSERT(sizeof(ZV_SRIOV_VF_STATS) == 456, "ZV_SRIOV_VF_STATS size");

/* QinQ VLAN table (version 1). Entries 0 to 7 of func_cfg are the partition functions. */
typedef struct _ZV_VLAN_PORT_CFG {
  U8 vlan_mode; /* 0 to 2 */
  U8 reserved1[63];
  U32 reserved[16];
} ZV_VLAN_PORT_CFG;

typedef struct _ZV_VLAN_FUNC_CFG {
  U16 pvid;
  U8 pcp;
  U8 rsvd[61];
  U8 trunk_vlan_bitmap[512]; /* 128 words, host order */
  U32 rsvd1[16];
} ZV_VLAN_FUNC_CFG;

typedef struct _ZV_NIC_VLAN_TABLE_CFG {
  U32 version;
  U32 flags;
  ZV_VLAN_PORT_CFG port_cfg[4];
  ZV_VLAN_FUNC_CFG func_cfg[16];
  U32 reserved[16];
} ZV_NIC_VLAN_TABLE_CFG;
ZV_STATIC_ASSERT(sizeof(ZV_VLAN_PORT_CFG) == 128, "ZV_VLAN_PORT_CFG size");
ZV_STATIC_ASSERT(sizeof(ZV_VLAN_FUNC_CFG) == 640, "ZV_VLAN_FUNC_CFG size");
ZV_STATIC_ASSERT(offsetof(ZV_VLAN_FUNC_CFG, trunk_vlan_bitmap) == 64, "trunk_vlan_bitmap");
ZV_STATIC_ASSERT(sizeof(ZV_NIC_VLAN_TABLE_CFG) == 10824, "ZV_NIC_VLAN_TABLE_CFG size");

/* Firmware inventory of the 86531/864xx family (versions 1 to 11). Texts are
 * NUL-terminated. */
typedef struct _ZV_FW_MEDIA_VPD {
  U8 vpd_r[128];
  U8 vpd_w[128];
} ZV_FW_MEDIA_VPD;

typedef struct _ZV_FW_INFO_86531 {
  U32 version;
  U8 bc1_ver[16];
  U8 bc2_ver[16];
  U8 pxe_ver[16];
  U8 ymp_ver[16];
  U8 ipmi_ver[16];
  U8 iscsib[16];
  U8 iscsi_cprg[16];
  U8 iscsib_cfg[16];
  U8 iscsib_cfg2[16];
  U8 ncsi_ver[16];
  U8 l2t_ver[16];
  U8 l2c_ver[16];
  U8 l2x_ver[16];
  U8 l2u_ver[16];
  ZV_FW_MEDIA_VPD vpd;
  U8 ext_phy_fw_ver[16];
  U8 ncsi_common[16];
  U8 fcoe_boot[16];
  U8 fcoe_cprg[16];
  U8 fcoe_cfg[16];
  U8 fcoe_cfg2[16];
  U32 has_extended_vpd;
  U8 wba_ver[32];
  U8 fcode[16];
  U8 efi_x86[16];
  U8 efi_ipf[16];
  U8 efi_ebc[16];
  U8 efi_x64[16];
  U32 WbaVendorFlags;
  U8 iscsib_cfg3[16];
  U8 iscsib_cfg4[16];
  U8 fcoe_cfg3[16];
  U8 fcoe_cfg4[16];
  U8 wcm[16];
  U32 iscsi_boot_flags;
  U8 backup_mac_address[8];
  U32 mfgKit_version;
  U32 mfgKit_date;
  U32 wbi_version;
  U32 wbi_date;
} ZV_FW_INFO_86531;
ZV_STATIC_ASSERT(sizeof(ZV_FW_MEDIA_VPD) == 256, "ZV_FW_MEDIA_VPD size");
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_86531, vpd) == 228, "ZV_FW_INFO_86531 vpd");
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_86531, has_extended_vpd) == 580, "has_extended_vpd");
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_86531, WbaVendorFlags) == 696, "WbaVendorFlags");
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_86531, backup_mac_address) == 784, "backup_mac_address");
ZV_STATIC_ASSERT(sizeof(ZV_FW_INFO_86531) == 808, "ZV_FW_INFO_86531 size");

#ifdef __cplusplus
}
#endif

#endif

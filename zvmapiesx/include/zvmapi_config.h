/* Configuration and firmware records of the library API that the chip-family layers fill
 * or take and the fronts pass through unchanged. Each record is defined here once, for
 * every family. Every record begins with the u32 `version` its caller sets. */
#ifndef ZVMAPI_CONFIG_H
#define ZVMAPI_CONFIG_H

#include <stddef.h>

#include "zv_dcbx_cfg.h"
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

/* Firmware inventory of the Hr3 family (versions 1 to 11). Texts are NUL-padded. */
typedef struct _ZV_FW_INFO {
  U32 version;
  U8 eeprom_info[512]; /* copy of the NVRAM header */
  U8 firmware_ver_desc[16];
  U8 pxe_ver_desc[16];
  U32 is_selfboot;     /* version 3 on */
  U32 selfboot_format;
  U8 iscsi[16];
  U8 iscsi_cprg[16];
  U32 is_hw_selfboot; /* version 5 on */
  U8 mgmt_ver[16];
  U32 flags;
  U32 is_otp_selfboot;  /* version 7 on */
  U32 has_extended_vpd; /* version 8 on */
  U8 efi_x86[16];
  U8 efi_ipf[16];
  U8 efi_ebc[16];
  U8 efi_x64[16];
  U32 WbaVendorFlags;
  U32 iscsi_boot_flags; /* version 10 on */
  U8 iscsib_cfg[16];
  U8 iscsib_cfg2[16];
  U8 iscsib_cfg3[16];
  U8 iscsib_cfg4[16];
  U8 wba_ver[32];
  U8 fcode[16];
  U8 wcm[16];
  U8 mgmt_ver_na[16];
} ZV_FW_INFO;
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO, firmware_ver_desc) == 516, "ZV_FW_INFO firmware_ver_desc");
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO, is_selfboot) == 548, "ZV_FW_INFO is_selfboot");
ZV_STATIC_ASSERT(sizeof(ZV_FW_INFO) == 836, "ZV_FW_INFO size");

/* Firmware inventory of the 7412 family (versions 1 to 9). */
typedef struct _ZV_FW_INFO_7412 {
  U32 version;
  U8 bc1_ver[16];
  U8 bc2_ver[16];
  U8 pxe_ver[16];
  U8 l2rxp_ver[16];
  U8 ymp_ver[16];
  U8 ipmi_cfg[16];
  U8 ipmi_init[16];
  U8 ipmi_serv[16];
  U8 iscsi[16];
  U8 iscsi_cprg[16];
  U8 ncsi_common[16];
  U8 ncsi_lib7412[16];
  ZV_FW_MEDIA_VPD vpd;
  U8 iscsib_cfg[16];
  U8 iscsib_cfg2[16];
  U32 has_extended_vpd;
  U8 wba_ver[32];
  U8 fcode[16];
  U8 efi_x86[16];
  U8 efi_ipf[16];
  U8 efi_ebc[16];
  U8 efi_x64[16];
  U32 WbaVendorFlags;
  U32 iscsi_boot_flags;
  U8 wcm[16];
  U8 backup_mac_address[8];
} ZV_FW_INFO_7412;
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_7412, vpd) == 196, "ZV_FW_INFO_7412 vpd");
ZV_STATIC_ASSERT(sizeof(ZV_FW_INFO_7412) == 632, "ZV_FW_INFO_7412 size");

/* Runtime LLDP parameters of a port (version 2). */
typedef struct _ZV_LLDP_CFG_PARAMS {
  U32 overwrite_settings;
  U32 msg_tx_hold;
  U32 msg_fast_tx;
  U32 tx_credit_max;
  U32 msg_tx_interval;
  U32 tx_fast;
  U32 reserve[20];
} ZV_LLDP_CFG_PARAMS;

typedef struct _ZV_LLDP_PARAMS {
  U32 version;
  ZV_LLDP_CFG_PARAMS cfg;
  U32 admin_status;
  U32 remote_chassis_id[65];
  U32 remote_port_id[65];
  U32 local_chassis_id[2];
  U32 local_port_id[2];
} ZV_LLDP_PARAMS;
ZV_STATIC_ASSERT(sizeof(ZV_LLDP_CFG_PARAMS) == 104, "ZV_LLDP_CFG_PARAMS size");
ZV_STATIC_ASSERT(sizeof(ZV_LLDP_PARAMS) == 648, "ZV_LLDP_PARAMS size");

/* DCBX state of a port (versions 1 to 4): the administrative settings, then (version 2
 * on) the local, remote and operational state and the counters. */
typedef enum { DCBX_NONE = 0, DCBX_DCBNL = 1, DCBX_IOCTL = 2 } eDCBXType;

typedef struct _ZV_DCBX_PARAMS {
  U32 version;
  ZV_DCBX_CFG_PARAMS cfg;
  U32 local_tc_supported;
  U32 local_pfc_caps;
  U32 remote_tc_supported;
  U32 remote_pfc_cap;
  U32 remote_ets_willing;
  U32 remote_ets_reco_valid;
  U32 remote_pfc_willing;
  U32 remote_app_priority_willing;
  U32 remote_configuration_bw_percentage[8];
  U32 remote_configuration_ets_pg[8];
  U32 remote_recommendation_bw_percentage[8];
  U32 remote_recommendation_ets_pg[8];
  U32 remote_pfc_bitmap;
  ZV_DCBX_ADMIN_PRIORITY_APP_TABLE remote_priority_app[16];
  U32 local_ets_enable;
  U32 local_pfc_enable;
  U32 local_configuration_bw_percentage[8];
  U32 local_configuration_ets_pg[8];
  U32 local_pfc_bitmap;
  ZV_DCBX_ADMIN_PRIORITY_APP_TABLE local_priority_app[16];
  U32 pfc_mismatch;
  U32 priority_app_mismatch;
  U32 dcbx_frames_sent;
  U32 dcbx_frames_received;
  U64 pfc_frames_sent;
  U64 pfc_frames_received;
  U32 dcb_current_oper_state_bitmap;
  U32 dcb_retrieve_method; /* version 4: eDCBXType */
} ZV_DCBX_PARAMS;
ZV_STATIC_ASSERT(offsetof(ZV_DCBX_PARAMS, pfc_frames_sent) == 2264, "ZV_DCBX_PARAMS counters");
ZV_STATIC_ASSERT(sizeof(ZV_DCBX_PARAMS) == 2288, "ZV_DCBX_PARAMS size");

/* Raw pages of a 867xx port's transceiver (versions 1 and 2). */
typedef struct _ZV_DMIDATA {
  U32 version;
  U8 dataA0[256]; /* QSFP form: the lower page, then upper page 00h */
  U8 dataA2[256];
  U32 sfp; /* version 2: byte 0 inserted, 1 transmit disabled, 2 transmit in reset,
            * 3 receive signal lost */
  U32 reserved[6];
} ZV_DMIDATA;
ZV_STATIC_ASSERT(offsetof(ZV_DMIDATA, sfp) == 516, "ZV_DMIDATA sfp");
ZV_STATIC_ASSERT(sizeof(ZV_DMIDATA) == 544, "ZV_DMIDATA size");

/* The 867xx VPD: product name and up to 20 keyword tags. */
typedef struct _ZV_867XX_VPD_TAG_INFO_T {
  U8 tag_name[3];
  U8 tag_len;
  U8 tag_data[251];
} ZV_867XX_VPD_TAG_INFO_T;

typedef struct _ZV_867XX_VPD_TABLE_T {
  U8 product_name[81];
  U16 product_name_len;
  U32 no_tags;
  U16 vpd_len; /* not filled */
  ZV_867XX_VPD_TAG_INFO_T vpd_tags[20];
} ZV_867XX_VPD_TABLE_T;
ZV_STATIC_ASSERT(sizeof(ZV_867XX_VPD_TAG_INFO_T) == 255, "ZV_867XX_VPD_TAG_INFO_T size");
ZV_STATIC_ASSERT(offsetof(ZV_867XX_VPD_TABLE_T, no_tags) == 84, "VPD no_tags");
ZV_STATIC_ASSERT(offsetof(ZV_867XX_VPD_TABLE_T, vpd_tags) == 90, "VPD tags");
ZV_STATIC_ASSERT(sizeof(ZV_867XX_VPD_TABLE_T) == 5192, "ZV_867XX_VPD_TABLE_T size");

/* Firmware inventory of the 867xx family: 16-byte texts ... */
typedef struct _ZV_FW_INFO_867XX {
  U32 version;
  U8 mfw_ver[16];
  U8 wba_ver[16];
  ZV_867XX_VPD_TABLE_T vpd;
  U8 wcm_ver[16];
  U8 wbi_ver[16];
} ZV_FW_INFO_867XX;
ZV_STATIC_ASSERT(sizeof(ZV_FW_INFO_867XX) == 5260, "ZV_FW_INFO_867XX size");

/* ... and, versioned, 128-byte texts and more items. */
typedef struct _ZV_FW_INFO_867XX_EX {
  U32 version;
  U8 mfw_ver[128];
  U8 wba_ver[128];
  ZV_867XX_VPD_TABLE_T vpd;
  U8 wcm_ver[128];
  U8 wbi_ver[128];
  U8 ext_phy_fw_ver[128];
  U32 active_bundle;
  U8 init_hw[128];
  U32 mfg_kit_version;
  U32 mfg_timestamp;
  U8 pldm_version[16];
  U64 reserved[14];
} ZV_FW_INFO_867XX_EX;
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_867XX_EX, vpd) == 260, "ZV_FW_INFO_867XX_EX vpd");
ZV_STATIC_ASSERT(offsetof(ZV_FW_INFO_867XX_EX, reserved) == 5992, "ZV_FW_INFO_867XX_EX reserved");
ZV_STATIC_ASSERT(sizeof(ZV_FW_INFO_867XX_EX) == 6104, "ZV_FW_INFO_867XX_EX size");

/* One 867xx NVM configuration option, element of the option lists. */
typedef struct _ZV_NVM_CFG_OPTION {
  U32 version;
  U32 option_id;
  U32 size;      /* value length in bytes, at most 128 */
  U32 entity_id; /* port or function number; 0 for global options */
  U8 value[128];
  U8 default_cfg; /* 1 in a one-element list: restore the factory defaults */
  U8 reserved1[3];
  U32 reserved[15];
} ZV_NVM_CFG_OPTION;
ZV_STATIC_ASSERT(offsetof(ZV_NVM_CFG_OPTION, default_cfg) == 144, "ZV_NVM_CFG_OPTION default_cfg");
ZV_STATIC_ASSERT(sizeof(ZV_NVM_CFG_OPTION) == 208, "ZV_NVM_CFG_OPTION size");

typedef struct _ZV_NVM_CFG_OPTION_LENGTH {
  U32 version;
  U32 option_id;
  U32 size;
  U32 reserved[15];
} ZV_NVM_CFG_OPTION_LENGTH;
ZV_STATIC_ASSERT(sizeof(ZV_NVM_CFG_OPTION_LENGTH) == 72, "ZV_NVM_CFG_OPTION_LENGTH size");

/* Start of a secure NVM put-file session (version 1), passed by value. */
#define ZV_NVM_UPG_MFW 1u
#define ZV_NVM_UPG_IMAGE 2u
#define ZV_NVM_UPG_WBI 3u
typedef struct _ZV_NVM_UPG_START_EX {
  U32 version;
  U32 command;  /* ZV_NVM_UPG_* */
  U32 wbi_size; /* bytes of a multi-boot image */
  U32 reserved[15];
} ZV_NVM_UPG_START_EX;
ZV_STATIC_ASSERT(sizeof(ZV_NVM_UPG_START_EX) == 72, "ZV_NVM_UPG_START_EX size");

/* 867xx NIC partitioning (versions 1 to 8). */
#define ZV_867XX_PART_NPAR 0x1u
#define ZV_867XX_PART_CLEAR_RDMA 0x2u
#define ZV_867XX_PART_KFP 0x4u

#define ZV_867XX_FUNC_PRESENT 0x1u
#define ZV_867XX_FUNC_ETHERNET 0x2u
#define ZV_867XX_FUNC_ISCSI 0x4u
#define ZV_867XX_FUNC_FCOE 0x8u
#define ZV_867XX_FUNC_ROCE 0x10u
#define ZV_867XX_FUNC_IWARP 0x20u
#define ZV_867XX_FUNC_PERSONALITY0 0x80u

typedef struct _ZV_867XX_PART_PORT_CFG {
  U8 flow_control; /* 0 to 4 */
  U8 reserved1[3];
  U32 default_mode_protocol;
  U64 lldp_mac; /* transmission order in the first six bytes */
  U32 reserved[13];
} ZV_867XX_PART_PORT_CFG;

typedef struct _ZV_867XX_PART_FUNC_CFG {
  U8 flags;
  U8 min_bw;
  U16 max_bw;
  U64 mac_addr;
  U64 fcoe_node_wwn;
  U64 fcoe_port_wwn;
  U32 pf_allocation; /* number of VFs */
  U32 func_cap;
  U32 reserved[8];
} ZV_867XX_PART_FUNC_CFG;

typedef struct _ZV_867XX_NIC_PART_CFG {
  U32 version;
  U32 flags;
  ZV_867XX_PART_PORT_CFG port_cfg[4];
  ZV_867XX_PART_FUNC_CFG func_cfg[16];
  U32 sriov;
  U32 default_mode_dev_caps;
} ZV_867XX_NIC_PART_CFG;
ZV_STATIC_ASSERT(sizeof(ZV_867XX_PART_PORT_CFG) == 72, "ZV_867XX_PART_PORT_CFG size");
ZV_STATIC_ASSERT(sizeof(ZV_867XX_PART_FUNC_CFG) == 72, "ZV_867XX_PART_FUNC_CFG size");
ZV_STATIC_ASSERT(offsetof(ZV_867XX_PART_FUNC_CFG, mac_addr) == 8, "867xx mac_addr");
ZV_STATIC_ASSERT(offsetof(ZV_867XX_NIC_PART_CFG, func_cfg) == 296, "867xx func_cfg");
ZV_STATIC_ASSERT(sizeof(ZV_867XX_NIC_PART_CFG) == 1456, "ZV_867XX_NIC_PART_CFG size");

/* ASF management configuration of an Hr3 port (record versions 4 to 8; the version byte
 * says how much of this, the largest, layout the caller provides). */
typedef struct _ZV_ASF_INFO {
  U8 MinWatchdogResetValue;
  U8 MinPollingInterval;
  U16 SystemID;
  U8 IANAManufacturerID[4];
  U8 FeatureFlags;
  U8 Reserved[3];
} ZV_ASF_INFO;

typedef struct _ZV_ASF_ALERT_DATA {
  U8 DeviceAddress, Command, DataMask, CompareValue, EventSensorType, EventType, EventOffset,
      EventSourceType, EventSeverity, SensorNumber, Entity, EntityInstance;
} ZV_ASF_ALERT_DATA;

typedef struct _ZV_ASF_ALERT {
  U8 AssertionEventMask;
  U8 DeassertionEventMask;
  U8 NumberOfAlerts;
  U8 ArrayElementLength;
  ZV_ASF_ALERT_DATA AsfAlertData[8];
} ZV_ASF_ALERT;

typedef struct _ZV_ASF_CONTROL_DATA {
  U8 Function, DeviceAddress, Command, DataValue;
} ZV_ASF_CONTROL_DATA;

typedef struct _ZV_ASF_RCTL {
  U8 NumberOfControl;
  U8 ArrayElementLength;
  U8 Reserved[2];
  ZV_ASF_CONTROL_DATA AsfControlData[8];
} ZV_ASF_RCTL;

typedef struct _ZV_ASF_RMCP {
  U8 RemoteControlCapabilities[7];
  U8 RMCPCompletionCode;
  U8 RMCPIANA[4];
  U8 RMCPSpecialCommand;
  U8 RMCPSpecialCommandParameter[2];
  U8 RMCPBootOptions[2];
  U8 RMCPOEMParameters[2];
  U8 filler;
} ZV_ASF_RMCP;

typedef struct _ZV_ASF_ADDR {
  U8 SEEPROMAddress;
  U8 NumberOfDevices;
  U8 FixedSMBusAddresses[14];
} ZV_ASF_ADDR;

/* cfg bits of ZV_ASF_GUI */
#define ZV_ASF_ENABLE_ASF 0x1u
#define ZV_ASF_ENABLE_HEARTBEAT 0x2u
#define ZV_ASF_ENABLE_RMCP 0x4u
#define ZV_ASF_ENABLE_PET 0x8u
#define ZV_ASF_ENABLE_ASF_WOL 0x10u
#define ZV_ASF_ENABLE_SMBUS_SCAN 0x20u
#define ZV_ASF_ENABLE_SECURE_RMCP 0x40u
#define ZV_ASF_ENABLE_SECURE_ONLY 0x80u
#define ZV_ASF_ENABLE_SEND_ASD_READY 0x8000u

typedef struct _ZV_ASF_GUI {
  U32 cfg;
  U8 UuidGuid[16];
  U16 HeartBeatTimeValue;
  U8 reserved1[2];
  U8 DelayedPollTimeValue, Speed, ReTransmitTimeValue, LegacyPollTimeValue;
  U8 SysIP[4];
  U8 ManagementConsolIP[4];
  U8 GateWayIP[4];
  U8 subnetMask[4];
  U8 communityName[20];
  U8 reserved2[12];
} ZV_ASF_GUI;

typedef struct _ZV_ASF_SMB_INIT {
  U8 addr, index, andMask, orMask;
} ZV_ASF_SMB_INIT;

typedef struct _ZV_ASF20 {
  U32 kgsize;
  U8 kg[20];
  U32 kosize;
  U8 ko[20];
  U32 kasize;
  U8 ka[20];
  U32 op_rights;
  U32 admin_rights;
  U32 session_timeout;
} ZV_ASF20;

/* flags of a version-8 record */
#define ZV_ASF_FW_ABOVE_5 0x1u
#define ZV_ASF_FW_IPMI 0x2u
#define ZV_ASF_FW_YMP_CFG 0x4u

typedef struct _ZV_ASF_TABLE {
  U8 version;
  U8 smbusAddr;
  U16 size; /* as stored in a version-6 image (big-endian) */
  ZV_ASF_INFO AsfInfo;
  ZV_ASF_ALERT AsfAlert;
  ZV_ASF_RCTL AsfRCtl;
  ZV_ASF_RMCP AsfRmcp;
  ZV_ASF_ADDR AsfAddr;
  ZV_ASF_GUI AsfGui;
  ZV_ASF_SMB_INIT smbInitData[50];
  ZV_ASF20 Asf20;
  U8 reserve[1024];
  U32 chksum;
  U8 firmware_ver_desc[16];
  U32 fw_asfcfg_ver;
  U32 fw_asfcfg_size;
  U32 flags; /* version 8 on */
} ZV_ASF_TABLE;
ZV_STATIC_ASSERT(sizeof(ZV_ASF_ALERT) == 100, "ZV_ASF_ALERT size");
ZV_STATIC_ASSERT(sizeof(ZV_ASF_GUI) == 76, "ZV_ASF_GUI size");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_GUI, communityName) == 44, "communityName");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, AsfRCtl) == 116, "AsfRCtl");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, AsfRmcp) == 152, "AsfRmcp");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, AsfAddr) == 172, "AsfAddr");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, AsfGui) == 188, "AsfGui");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, smbInitData) == 264, "smbInitData");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, Asf20) == 464, "Asf20");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, chksum) == 1572, "chksum");
ZV_STATIC_ASSERT(offsetof(ZV_ASF_TABLE, flags) == 1600, "ASF flags");
ZV_STATIC_ASSERT(sizeof(ZV_ASF_TABLE) == 1604, "ZV_ASF_TABLE size");

/* Records of the iSCSI configuration calls, which this platform does not serve. */
typedef struct _ZVMAPI_ISCSI_CONFIG_LNX {
  U8 data[592];
} ZVMAPI_ISCSI_CONFIG_LNX;
typedef struct _ZV_ISCSI_IP_COUNT {
  U32 data[4];
} ZV_ISCSI_IP_COUNT;
typedef struct _ZV_ISCSI_IPV4_RT {
  U8 data[32];
} ZV_ISCSI_IPV4_RT;
typedef struct _ZV_ISCSI_IPV6_RT {
  U8 data[80];
} ZV_ISCSI_IPV6_RT;

#ifdef __cplusplus
}
#endif

#endif

/* On-chip and NVM layouts of the 867xx family: the management firmware's public area, the
 * NVM directory and image header, the NVM_CFG1 configuration image, the KiteP option record.
 * All words little-endian. */
#ifndef ZV_B4_LAYOUT_H
#define ZV_B4_LAYOUT_H

#include <stddef.h>

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- registers */
#define B4_REG_PUBLIC_BASE 0x8C20u   /* public-area pointer, ORed with 0xE00000 */
#define B4_REG_NVM_CFG 0x8C80u       /* address of the nvm_cfg wrapper */
#define B4_REG_FLASH_GEOMETRY 0xE0642Cu
#define B4_REG_AUX_POWER 0x9760u
#define B4_REG_LIVENESS 0x9778u
#define B4_SCRATCHPAD 0xE20000u
/* ORing rather than adding leaves a pointer that already carries these bits unchanged: both
   0x23000 and 0xE23000 end up as 0xE23000. */
#define B4_PUBLIC_OR 0xE00000u

/* ---- public area */
enum { B4_SEC_DRV_MB, B4_SEC_MFW_MB, B4_SEC_GLOBAL, B4_SEC_PATH, B4_SEC_PORT, B4_SEC_FUNC, B4_SEC_COUNT };

/* Fourteen words without padding, 56 bytes. Fields are found by position in the firmware's memory,
   so nothing may be inserted, dropped or resized here. */
typedef struct {
  U32 max_path;
  U32 max_ports;
  U32 debug_mb_offset;
  U32 phymod_dbg_mb_offset;
  U8 port_cmt[4];
  S32 internal_temperature;
  U32 mfw_ver;
  U32 running_bundle_id;
  S32 external_temperature;
  U32 mdump_reason;
  U32 ext_phy_upgrade_fw;
  U8 runtime_port_swap_map[4];
  U32 data_ptr;
  U32 data_size;
} public_global;

typedef struct {
  U32 aggint, opgen_addr, accum_ack;
  U32 mcp_vf_disabled[6];
  U32 process_kill;
} public_path;

typedef struct {
  U32 validity_map;
  U32 link_status;
  U32 link_status1;
  U32 ext_phy_fw_version;
  U32 drv_phy_cfg_addr;
  U32 port_stx;
  U32 stat_nig_timer;
  U32 port_mf_config[2];
  U32 rsrv0;
  /* The statistics and the LLDP and DCBX blocks are kept as plain bytes. Their sizes matter
     because they place what follows: 40 + 488 puts media_type at 528 and lfa_status at 532. */
  U8 stats[488];
  U32 media_type;
  U32 lfa_status;
  U32 link_change_count;
  U8 lldp_config_params[108];
  U8 lldp_status_params[132];
  U8 system_lldp_tlvs_buf[132];
  U8 local_admin_dcbx_mib[168];
  U8 remote_dcbx_mib[172];
  U8 operational_dcbx_mib[172];
  U32 fc_npiv_nvram_tbl_addr;
  U32 fc_npiv_nvram_tbl_size;
  U32 transceiver_data;
  U32 wol_info;
  U32 wol_pkt_len;
  U32 wol_pkt_details;
  U8 dcb_dscp_map[36];
  U32 eee_status;
  U32 eee_remote;
  U32 module_info;
  U32 oem_cfg_port;
  U8 lldp_received_tlvs[1572];
  U8 system_lldp_tlvs_buf2[128];
  U32 phy_module_temperature;
  U32 rsrv1;
} public_port;

/* One record of 120 bytes per function, so function n starts at 14728 + n * 120 in the public
   area; function 3 is at 15088. */
typedef struct {
  U32 iscsi_boot_signature;
  U32 iscsi_boot_block_offset;
  U32 mtu_size;
  U32 c2s_pcp_map_lower;
  U32 c2s_pcp_map_upper;
  U32 c2s_pcp_map_default;
  U8 generic_idc_msg[12];
  U32 num_of_msix;
  U32 config;
  U32 status;
  U32 mac_upper;
  U32 mac_lower;
  U32 fcoe_wwn_port_name_upper;
  U32 fcoe_wwn_port_name_lower;
  U32 fcoe_wwn_node_name_upper;
  U32 fcoe_wwn_node_name_lower;
  U32 ovlan_stag;
  U32 pf_allocation;
  U32 preserve_data;
  U32 driver_last_activity_ts;
  U32 drv_ack_vf_disabled[6];
  U32 drv_id;
  U32 oem_cfg_func;
} public_func;

/* Holds each section at its full array size. The offsets add up as 32 bytes of head, 16 * 56 + 16
   * 52 bytes of mailboxes up to 1760, then the global part, two paths, four ports from 1896 and
   sixteen functions from 14728, 16648 bytes in all. */
typedef struct {
  U32 num_sections;
  /* Indexed by the B4_SEC_ values, so B4_SEC_COUNT has to stay last in that enum. A section added
     before it lengthens this array and shifts the offset of everything behind it. */
  U32 sections[B4_SEC_COUNT];
  U32 rsrv0;
  U8 drv_mb[16][56];
  U8 mfw_mb[16][52];
  public_global global;
  public_path path[2];
  public_port port[4];
  public_func func[16];
} mcp_public_data;

/* These checks stop the build when an edit moves a field away from its place in the firmware's
   memory. If one fires, correct the struct; changing the number only hides the shift. */
ZV_STATIC_ASSERT(sizeof(public_global) == 56, "public_global");
ZV_STATIC_ASSERT(offsetof(public_global, ext_phy_upgrade_fw) == 40, "ext_phy_upgrade_fw");
ZV_STATIC_ASSERT(sizeof(public_path) == 40, "public_path");
ZV_STATIC_ASSERT(offsetof(public_port, stats) == 40 && offsetof(public_port, lfa_status) == 532, "public_port");
ZV_STATIC_ASSERT(offsetof(public_port, transceiver_data) == 1432, "transceiver_data");
ZV_STATIC_ASSERT(offsetof(public_port, lldp_received_tlvs) == 1500, "lldp_received_tlvs");
ZV_STATIC_ASSERT(sizeof(public_port) == 3208, "public_port size");
ZV_STATIC_ASSERT(offsetof(public_func, config) == 40 && offsetof(public_func, pf_allocation) == 76, "public_func");
ZV_STATIC_ASSERT(sizeof(public_func) == 120, "public_func size");
ZV_STATIC_ASSERT(offsetof(mcp_public_data, drv_mb) == 32 && offsetof(mcp_public_data, global) == 1760, "public");
ZV_STATIC_ASSERT(offsetof(mcp_public_data, port) == 1896 && offsetof(mcp_public_data, func) == 14728, "public");
ZV_STATIC_ASSERT(sizeof(mcp_public_data) == 16648, "mcp_public_data size");

/* link_status bits */
#define B4_LINK_UP 0x1u
/* Bits 1 to 4, so the speed code is the masked value shifted right by one: a status of 0x7 is link
   up with speed code 3. */
#define B4_LINK_SPEED_MASK 0x1Eu
#define B4_LINK_AN_COMPLETE 0x20u
/* A three-bit field at bits 27 to 29, not a set of flags. Mask first and compare the result with
   the two values below; testing single bits would take a field value of 3 for both kinds at once. */
#define B4_LINK_FEC_MASK 0x38000000u
#define B4_LINK_FEC_FIRECODE 0x08000000u
#define B4_LINK_FEC_RS 0x10000000u

/* ---- NVM start, directory and images */
#define B4_NVM_MAGIC 0x669955AAu
#define B4_DIR1_ADDR 0x2000u
#define B4_DIR2_ADDR 0x3000u
/* The two copies lie back to back, 0x2000 + 4096 = 0x3000, so a write to the first that exceeds
   this size runs into the second. */
#define B4_DIR_SIZE 4096u
/* A full directory still fits its 4096-byte buffer: 12 bytes of head, 99 * 20 bytes of entries and
   a 4-byte CRC make 1996. Check num_images against this limit before walking entries read from
   NVM. */
#define B4_MAX_IMAGES 99u

typedef struct {
  U32 magic_value, sram_start_addr, code_len, code_start_addr, crc;
} legacy_bootstrap_region;

typedef struct {
  U32 image_type;
  U32 nvm_start_addr;
  U32 len;
  U32 sram_start_addr;
  U32 sram_run_addr;
} nvm_code_entry;

/* A directory copy: the head, then num_images entries (reach them with nvm_dir_entries),
 * then the CRC. Held in 4096-byte buffers. */
typedef struct {
  S32 seq;
  U32 num_images;
  U32 rsrv;
  /* Stands for num_images entries, so sizeof(nvm_dir) is not the size of a directory. The CRC
     follows the last entry in use, at 12 + num_images * 20; with 3 images that is offset 72. */
  nvm_code_entry code[1];
} nvm_dir;
/* Goes through a byte pointer because indexing code[] past 0 would exceed its declared bound of
   one. The 12 is the offset of code, which a check below pins. The caller keeps the index under
   num_images. */
static inline nvm_code_entry *nvm_dir_entries(nvm_dir *d) { return (nvm_code_entry *)((U8 *)d + 12); }
static inline const nvm_code_entry *nvm_dir_entries_c(const nvm_dir *d) {
  return (const nvm_code_entry *)((const U8 *)d + 12);
}

typedef struct {
  U32 magic;
  U32 version;
  U32 type;
  U32 image_info;
  U32 start_addr;
  U32 run_addr;
  U32 byte_cnt;
  U32 image;
} image_header;

ZV_STATIC_ASSERT(sizeof(legacy_bootstrap_region) == 20, "bootstrap");
ZV_STATIC_ASSERT(sizeof(nvm_code_entry) == 20, "nvm_code_entry");
ZV_STATIC_ASSERT(offsetof(nvm_dir, code) == 12, "nvm_dir");
ZV_STATIC_ASSERT(sizeof(image_header) == 32 && offsetof(image_header, byte_cnt) == 24, "image_header");

/* These numbers are stored in the image_type of directory entries, so existing ones cannot be
   renumbered. The range has gaps (30 and 45 to 47), and NVM_TYPE_ROM_TEST lies beyond
   NVM_TYPE_MAX, so a table sized by NVM_TYPE_MAX has no slot for it. */
enum nvm_image_type {
  NVM_TYPE_TIM1 = 1, NVM_TYPE_TIM2 = 2, NVM_TYPE_MIM1 = 3, NVM_TYPE_MIM2 = 4, NVM_TYPE_WBA = 5,
  NVM_TYPE_MODULES_PN = 6, NVM_TYPE_VPD = 7, NVM_TYPE_MFW_TRACE1 = 8, NVM_TYPE_MFW_TRACE2 = 9,
  NVM_TYPE_NVM_CFG1 = 10, NVM_TYPE_L2B = 11, NVM_TYPE_DIR1 = 12, NVM_TYPE_MARLIN_FW1 = 13,
  NVM_TYPE_TARPON_FW1 = 14, NVM_TYPE_PCIE_FW1 = 15, NVM_TYPE_HW_SET = 16, NVM_TYPE_LIM = 17,
  NVM_TYPE_AVS_FW1 = 18, NVM_TYPE_DIR2 = 19, NVM_TYPE_WCM = 20, NVM_TYPE_MARLIN_FW2 = 21,
  NVM_TYPE_TARPON_FW2 = 22, NVM_TYPE_PCIE_FW2 = 23, NVM_TYPE_AVS_FW2 = 24, NVM_TYPE_INIT_HW = 25,
  NVM_TYPE_DEFAULT_CFG = 26, NVM_TYPE_MDUMP = 27, NVM_TYPE_NVM_META = 28, NVM_TYPE_ISCSI_CFG = 29,
  NVM_TYPE_FCOE_CFG = 31, NVM_TYPE_ETH_PHY_FW1 = 32, NVM_TYPE_ETH_PHY_FW2 = 33, NVM_TYPE_BDN = 34,
  NVM_TYPE_7342X_PHY_FW = 35, NVM_TYPE_PUB_KEY = 36, NVM_TYPE_RECOVERY = 37, NVM_TYPE_PLDM = 38,
  NVM_TYPE_UPK1 = 39, NVM_TYPE_UPK2 = 40, NVM_TYPE_MASTER_KC = 41, NVM_TYPE_BACKUP_KC = 42,
  NVM_TYPE_HW_DUMP = 43, NVM_TYPE_HW_DUMP_OUT = 44, NVM_TYPE_BIN_NVM_META = 48,
  NVM_TYPE_71Z44Z0_PHY_FW = 49, NVM_TYPE_71Z44Z0_PHY_SLAVE_FW = 50, NVM_TYPE_IDLE_CHK = 51,
  NVM_TYPE_NVMETCP_CFG = 52, NVM_TYPE_MAX = 53, NVM_TYPE_ROM_TEST = 240
};

/* Ties an image type to its name and its option text. Both texts live in fixed 32-byte arrays,
   which leaves 31 characters if they are to be terminated. */
typedef struct {
  char name[32];
  char option[32];
  U32 image_type;
} image_map;
#define B4_IMAGE_TABLE_ROWS 47
extern const image_map g_image_table[B4_IMAGE_TABLE_ROWS];

/* ---- NVM_CFG1 */
typedef struct {
  U32 mac_addr_hi, mac_addr_lo;
} nvm_cfg_mac_address;

typedef struct {
  /* Shared by all ports and functions. The boot configuration code keeps the DCB mode in bits 16
     to 19 and the SR-IOV enable in bit 29; other bits must survive an update. */
  U32 generic_cont0;
  U32 engineering_change[3];
  U32 manufacturing_id;
  U32 serial_number[4];
  U32 pcie_cfg, mgmt_traffic, core_cfg, e_lane_cfg1, e_lane_cfg2, f_lane_cfg1, f_lane_cfg2;
  U32 mps10_preemphasis, mps10_driver_current, mps25_preemphasis, mps25_driver_current;
  U32 pci_id, pci_subsys_id, bar;
  U32 mps10_txfir_main, mps10_txfir_post, mps25_txfir_main, mps25_txfir_post;
  U32 manufacture_ver, manufacture_time, led_global_settings, generic_cont1, wbi_version, wbi_date;
  U32 misc_sig, device_capabilities, power_dissipated, power_consumed, efi_version;
  U32 multi_network_modes_capability, nvm_cfg_version, nvm_cfg_new_option_seq;
  S32 nvm_cfg_removed_option_seq;
  U32 nvm_cfg_updated_value_seq;
  U32 extended_serial_number[8];
  U32 option_kit_pn[8];
  U32 spare_pn[8];
  U32 mps25_active_txfir_pre, mps25_active_txfir_main, mps25_active_txfir_post, features;
  U32 tx_rx_eq_25g_hlpc, tx_rx_eq_25g_llpc, tx_rx_eq_25g_ac, tx_rx_eq_10g_pc, tx_rx_eq_10g_ac;
  U32 tx_rx_eq_1g, tx_rx_eq_25g_bt, tx_rx_eq_10g_bt, generic_cont4;
  U32 preboot_debug_mode_std, preboot_debug_mode_ext, ext_phy_cfg1, clocks;
  U32 pre2_generic_cont_1, pre2_generic_cont_2, pre2_generic_cont_3;
  U32 tx_rx_eq_50g_hlpc, tx_rx_eq_50g_mlpc, tx_rx_eq_50g_llpc, tx_rx_eq_50g_ac;
  U32 trace_modules, pcie_class_code_fcoe, pcie_class_code_iscsi, no_provisioned_mac;
  U32 lowest_wbi_version, generic_cont5, pre2_generic_cont_4;
  /* A newly named word has to be taken out of this array. Otherwise the 552-byte size changes and
     the path, port and function parts behind it all move. */
  U32 reserved[40];
} nvm_cfg1_glob;

/* One reserved word per path. The two of them account for the step from 552 to the port array at
   560. */
typedef struct {
  U32 reserved[1];
} nvm_cfg1_path;

typedef struct {
  U32 reserved__m_relocated_to_option_123, reserved__m_relocated_to_option_124;
  /* Bit 1 of features is the wake-on-LAN enable. link_settings carries a link speed code twice, in
     bits 0 to 3 and 7 to 10. */
  U32 generic_cont0, pcie_cfg, features, speed_cap_mask, link_settings, phy_cfg, mgmt_traffic;
  /* wba_cfg1 packs the boot agent settings: enable in bit 0, bootstrap in 1 to 2, banner timeout
     in 3 to 6, hot key in 7, banner enable in 8, link speed code in 17 to 20 and retry in 21 to
     23. */
  U32 ext_phy, wba_cfg1, wba_cfg2, vf_cfg;
  nvm_cfg_mac_address lldp_mac_address;
  U32 led_port_settings, transceiver_00, device_ids, board_cfg;
  U32 mnm_10g_cap, mnm_10g_ctrl, mnm_10g_misc, mnm_25g_cap, mnm_25g_ctrl, mnm_25g_misc;
  U32 mnm_40g_cap, mnm_40g_ctrl, mnm_40g_misc, mnm_50g_cap, mnm_50g_ctrl, mnm_50g_misc;
  U32 mnm_100g_cap, mnm_100g_ctrl, mnm_100g_misc;
  U32 temperature, ext_phy_cfg1, extended_speed, extended_fec_mode;
  U32 port_generic_cont_01, port_generic_cont_02, phy_temp_monitor;
  U32 reserved[109];
} nvm_cfg1_port;

typedef struct {
  nvm_cfg_mac_address mac_address;
  /* The low three bits of cmn_cfg hold the boot protocol code, the low seven bits of pci_cfg the
     number of VFs. */
  U32 rsrv1, rsrv2, device_id, cmn_cfg, pci_cfg;
  nvm_cfg_mac_address fcoe_node_wwn_mac_addr;
  nvm_cfg_mac_address fcoe_port_wwn_mac_addr;
  /* preboot_generic_cfg holds the boot VLAN id in bits 0 to 15 and its enable in bit 16. */
  U32 preboot_generic_cfg, features, mf_mode_feature;
  U32 reserved[6];
} nvm_cfg1_func;

/* Read and stored as one block of 552 + 8 + 4 * 600 + 16 * 80 = 4240 bytes, so a change for one
   port or function rewrites the settings of all the others too. */
typedef struct {
  nvm_cfg1_glob glob;
  nvm_cfg1_path path[2];
  nvm_cfg1_port port[4];
  nvm_cfg1_func func[16];
} nvm_cfg1;

/* The runtime wrapper the management firmware keeps in its scratchpad. */
typedef struct {
  U32 num_sections;
  U32 sections_offset[1];
  nvm_cfg1 cfg1;
} nvm_cfg;

ZV_STATIC_ASSERT(offsetof(nvm_cfg1_glob, core_cfg) == 44 && offsetof(nvm_cfg1_glob, generic_cont1) == 120, "glob");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1_glob, device_capabilities) == 136 && offsetof(nvm_cfg1_glob, efi_version) == 148,
                 "glob");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1_glob, nvm_cfg_removed_option_seq) == 164, "glob");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1_glob, features) == 280 && offsetof(nvm_cfg1_glob, reserved) == 392, "glob");
ZV_STATIC_ASSERT(sizeof(nvm_cfg1_glob) == 552, "nvm_cfg1_glob");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1_port, link_settings) == 24 && offsetof(nvm_cfg1_port, wba_cfg1) == 40, "port");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1_port, lldp_mac_address) == 52 && offsetof(nvm_cfg1_port, extended_speed) == 144,
                 "port");
ZV_STATIC_ASSERT(sizeof(nvm_cfg1_port) == 600, "nvm_cfg1_port");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1_func, cmn_cfg) == 20 && offsetof(nvm_cfg1_func, preboot_generic_cfg) == 44,
                 "func");
ZV_STATIC_ASSERT(sizeof(nvm_cfg1_func) == 80, "nvm_cfg1_func");
ZV_STATIC_ASSERT(offsetof(nvm_cfg1, port) == 560 && offsetof(nvm_cfg1, func) == 2960, "nvm_cfg1");
ZV_STATIC_ASSERT(sizeof(nvm_cfg1) == 4240, "nvm_cfg1 size");
ZV_STATIC_ASSERT(sizeof(nvm_cfg) == 4248, "nvm_cfg size");

/* ---- the KiteP option record */
typedef struct {
  U32 mac_addr_hi, mac_addr_lo;
} zvmapi_nvm__mac_address;

/* Unlike NVM_CFG1, each setting has a word of its own, so no masking is needed. Arrays of 4 are
   indexed by port and arrays of 16 by function. */
typedef struct {
  U32 version;
  U32 device_capabilities, sriov_enable, mf_mode, wbi_version, wbi_date, dcbx_mode;
  U32 serial_number[4];
  U32 reserved[2];
  U32 preboot_option_rom[4], preboot_hide_setup_prompt[4], preboot_wba_delay_time[4];
  U32 preboot_setup_hot_key[4], mfw_link_speed[4], mfw_speed_cap_mask[4];
  U32 wol_on_acpi_pattern[4], wol_magic_pkt[4], drvr_flow_control[4], default_enabled_protocol[4];
  zvmapi_nvm__mac_address lldp_mac[4];
  /* preboot_vlan is the enable and preboot_vlan_value the VLAN id; the boot agent code reads them
     that way. */
  U32 preboot_vlan[16], preboot_vlan_value[16], preboot_boot_protocol[16], num_vfs_per_pf[16];
  U32 bandwidth_weight[16], max_bandwidth[16], func_personality[16], func_hide[16];
  U32 rdma_enablement[16], npar_enabled_protocol[16];
  zvmapi_nvm__mac_address mac[16], node_wwn[16], port_wwn[16];
  U32 reserverd3[8];
} kitep_nvm_cfg_options;
ZV_STATIC_ASSERT(offsetof(kitep_nvm_cfg_options, preboot_option_rom) == 52, "kitep");
ZV_STATIC_ASSERT(offsetof(kitep_nvm_cfg_options, lldp_mac) == 212, "kitep");
ZV_STATIC_ASSERT(offsetof(kitep_nvm_cfg_options, mac) == 884, "kitep");
ZV_STATIC_ASSERT(sizeof(kitep_nvm_cfg_options) == 1300, "kitep_nvm_cfg_options");

/* Link state the driver reports per port; only is_tarpon (the port's SerDes is of the TARPON
 * kind) is consulted. */
typedef struct {
  U32 mode;
  struct {
    U32 pcs_status, mac_hw_fault_status, mfw_link_status, transceiver_data, link_change_count, lfa_status;
  } port[4];
  U8 is_tarpon[4];
} link_dump;

/* Chip port modes of the link diagnostics. */
typedef enum {
  /* The numbers follow neither speed nor port count, so compare modes one by one and not by range. */
  CHIP_MODE_2X40 = 0, CHIP_MODE_2X50 = 1, CHIP_MODE_1X100 = 2, CHIP_MODE_4X10GF = 3, CHIP_MODE_4X25GF = 4,
  CHIP_MODE_4X10GE = 5, CHIP_MODE_4X20 = 6, CHIP_MODE_1X40_2X10 = 7, CHIP_MODE_1X40_2X20 = 8,
  CHIP_MODE_4X25G = 9, CHIP_MODE_2X25G = 10, CHIP_MODE_2X10G = 11, CHIP_MODE_1X40 = 12,
  CHIP_MODE_1X25G = 13, CHIP_MODE_UNKNOWN = 14
} zvmapi_chip_mode_t;

#ifdef __cplusplus
}
#endif

#endif

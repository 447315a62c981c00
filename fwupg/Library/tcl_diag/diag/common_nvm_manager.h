// The floor of the 86531/864xx NVM manager: the NVM layout (big-endian words), the adapter
// context read from ::toe and the current callback record, NVM access, the directory,
// the extended directory, the image table and the NVM form of CRC-32.
//
// Every function works through the record of the library operation in progress
// (nvm_interface) and keeps no state. Results: 0 success, -1 failure, -2 memory exhausted,
// -6 directory index over 15; null output pointers are skipped.
#ifndef COMMON_NVM_MANAGER_H
#define COMMON_NVM_MANAGER_H

#include <stddef.h>

#include "NvmInterface.h"

// ---- layout ----
#define NVM_BOOTSTRAP_OFFSET 0u
#define NVM_DIR_OFFSET 20u
#define NVM_DIR_ENTRIES 16u
#define NVM_DIR_CRC_OFFSET 252u
#define NVM_DIR_CRC_SPAN 236u  // bytes 20-255, the CRC word last
#define NVM_MANUF_INFO_OFFSET 256u
#define NVM_FEATURE_INFO_OFFSET 1104u
#define NVM_VPD_OFFSET 1344u
#define NVM_PATH1_OFFSET 2024u

#define NVM_BOOTSTRAP_MAGIC 0x669955AAu
#define NVM_TYPE_BC1 0xF0000000u
#define NVM_TYPE_EXTENDED_DIR 0xE0000000u
#define NVM_EXTENDED_DIR_ENTRY 15u
#define NVM_EXTENDED_DIR_MAX_IMAGES 64u

#define NVM_ATTR_TYPE_MASK 0xF0800003u
#define NVM_ATTR_AGENT_MASK 0x0F000000u
#define NVM_ATTR_LENGTH_MASK 0x007FFFFCu

typedef struct _bootstrap_region_t {
  u32 magic_value;
  u32 sram_start_addr;
  u32 code_len;  // 32-bit words
  u32 code_start_addr;
  u32 crc;
} bootstrap_region_t;
static_assert(sizeof(bootstrap_region_t) == 20, "bootstrap region");

typedef struct _code_entry_t {
  u32 sram_start_addr;
  u32 code_attribute;
  u32 nvm_start_addr;
} code_entry_t;
static_assert(sizeof(code_entry_t) == 12, "directory entry");

typedef struct _dir_t {
  code_entry_t code[NVM_DIR_ENTRIES];
  u32 unused[5];
  u8 spare_part_num[20];
  u32 crc;
} dir_t;
static_assert(sizeof(dir_t) == 236, "directory");
static_assert(offsetof(dir_t, crc) + NVM_DIR_OFFSET == NVM_DIR_CRC_OFFSET, "directory CRC");

typedef struct _extended_dir_image_t {
  u32 no_images;
  u32 total_byte_cnt;
  code_entry_t extended_dir_images[NVM_EXTENDED_DIR_MAX_IMAGES];
} extended_dir_image_t;
static_assert(sizeof(extended_dir_image_t) == 776, "extended directory");

typedef enum _image_map_idx_t {
  IMAGE_MAP_IDX_BC1,
  IMAGE_MAP_IDX_BC2,
  IMAGE_MAP_IDX_WBA,
  IMAGE_MAP_IDX_NCSI_CMN,
  IMAGE_MAP_IDX_NCSI_ELIB,
  IMAGE_MAP_IDX_L2T,
  IMAGE_MAP_IDX_L2C,
  IMAGE_MAP_IDX_L2X,
  IMAGE_MAP_IDX_L2U,
  IMAGE_MAP_IDX_IPMI,
  IMAGE_MAP_IDX_MODULES_PN,
  IMAGE_MAP_IDX_ISCSI_BOOT,
  IMAGE_MAP_IDX_ISCSI_BOOT_CFG,
  IMAGE_MAP_IDX_ISCSI_BOOT_CFG2,
  IMAGE_MAP_IDX_ISCSI_BOOT_CPRG,
  IMAGE_MAP_IDX_FCOE_BOOT,
  IMAGE_MAP_IDX_FCOE_BOOT_CFG,
  IMAGE_MAP_IDX_FCOE_BOOT_CFG2,
  IMAGE_MAP_IDX_FCOE_BOOT_CFG3,
  IMAGE_MAP_IDX_FCOE_BOOT_CFG4,
  IMAGE_MAP_IDX_FCOE_BOOT_CPRG,
  IMAGE_MAP_IDX_NICP_CFG,
  IMAGE_MAP_IDX_VPD,
  IMAGE_MAP_IDX_B3_WC,
  IMAGE_MAP_IDX_B3_PCIE,
  IMAGE_MAP_IDX_NIV_CFG,
  IMAGE_MAP_IDX_NIV_PROFILES_CFG,
  IMAGE_MAP_IDX_BOOT_CFG_SHADOW,
  IMAGE_MAP_IDX_CFG_EXTEBDED_SHARED,
  IMAGE_MAP_IDX_ISCSI_BOOT_CFG3,
  IMAGE_MAP_IDX_ISCSI_BOOT_CFG4,
  IMAGE_MAP_IDX_MFW1,
  IMAGE_MAP_IDX_MFW2,
  IMAGE_MAP_IDX_SWIM1,
  IMAGE_MAP_IDX_SWIM2,
  IMAGE_MAP_IDX_SWIM3,
  IMAGE_MAP_IDX_SWIM4,
  IMAGE_MAP_IDX_SWIM5,
  IMAGE_MAP_IDX_SWIM6,
  IMAGE_MAP_IDX_SWIM7,
  IMAGE_MAP_IDX_SWIM8,
  IMAGE_MAP_IDX_SWIM9,
  IMAGE_MAP_IDX_SWIM10,
  IMAGE_MAP_IDX_SWIM11,
  IMAGE_MAP_IDX_SWIM12,
  IMAGE_MAP_IDX_SWIM1_B,
  IMAGE_MAP_IDX_SWIM2_B,
  IMAGE_MAP_IDX_SWIM3_B,
  IMAGE_MAP_IDX_SWIM4_B,
  IMAGE_MAP_IDX_SWIM5_B,
  IMAGE_MAP_IDX_SWIM6_B,
  IMAGE_MAP_IDX_SWIM7_B,
  IMAGE_MAP_IDX_SWIM8_B,
  IMAGE_MAP_IDX_SWIM9_B,
  IMAGE_MAP_IDX_SWIM10_B,
  IMAGE_MAP_IDX_SWIM11_B,
  IMAGE_MAP_IDX_SWIM12_B,
  IMAGE_MAP_IDX_MFW2_A,
  IMAGE_MAP_IDX_OCNVM,
  IMAGE_MAP_IDX_B3_WCV2,
  IMAGE_MAP_IDX_B3_PCIEV2,
  IMAGE_MAP_IDX_WCM,
  IMAGE_MAP_IDX_HW_SET,
  IMAGE_MAP_IDX_USR_BLK,
  IMAGE_MAP_IDX_ISCSI_PERS,
  IMAGE_MAP_IDX_BDN,
  IMAGE_MAP_IDX_MDUMP,
  IMAGE_MAP_IDX_VLAN_TABLE,
  IMAGE_MAP_IDX_COUNT
} image_map_idx_t;

typedef struct _image_map_t {
  image_map_idx_t image_idx;
  const char *name;
  const char *opt;  // command-line option, empty when the image has none
  u32 agent;
  u32 type;
  u32 hdr_type;
} image_map_t;

extern const image_map_t img_table[IMAGE_MAP_IDX_COUNT];
u32 common_nvm_image_table_size();

// ---- context ----
u32 COMMON_NVM_IS_B1x();
u32 COMMON_NVM_IS_B1();
u32 COMMON_NVM_IS_B1H();
u32 COMMON_NVM_IS_B2();
u32 COMMON_NVM_IS_B3();
u32 COMMON_NVM_IS_B3_86443();
u32 COMMON_NVM_IS_B4();
u32 COMMON_NVM_IS_B4_Wren();
u32 COMMON_NVM_IS_B4_J7();
u32 COMMON_NVM_IS_B4_KiteP();

u32 GET_ZVMAPI_HANDLE();
u32 COMMON_NVM_PCI_DOMAIN_NUM();
u32 COMMON_NVM_PCI_BUS_NUM();
u32 COMMON_NVM_PCI_DEV_NUM();
u32 COMMON_NVM_FUNC_NUM();
u32 COMMON_NVM_NUM_PORTS();
u32 DG_PATH_NUM();
int common_nvm_get_func_num(u32 *out);
int common_nvm_get_path_num(u32 *out);
int common_nvm_get_port_num(u32 *port);
int common_nvm_is_4port(int *flag);
u32 dg_number_of_brava_functions();
u32 common_nvm_number_of_brava_functions();
// Points ::toe(FUNC_NUM) at the other function of the port pair (the next one of four on a
// four-port adapter).
int common_nvm_select_other_func();
u32 common_nvm_nvm_size();

// ---- NVM access ----
int common_nvm_read_nvram(u32 address, u32 *buffer, u32 byte_count, bool swap);
// The caller's buffer holds the same values on return.
int common_nvm_write_nvram(u32 address, u32 *buffer, u32 byte_count, bool swap);
// raw 1: the buffer holds the NVM's own byte order; 0: host values of the big-endian words.
int common_nvm_dump_nvm_into_buf(u8 *buffer, u32 raw, u32 byte_count, u32 offset, u32 *out_count);
int common_nvm_read_NVM_or_image(u8 source, u64 base, u32 offset, u32 *out, u32 byte_count);

// ---- directory ----
int common_nvm_nvm_get_dir_info(u32 index, u32 *nvm_start, u32 *length, u32 *sram_start, u32 *type,
                                u32 *agent);
int common_nvm_nvm_find_dir_entry(u32 type, u32 *out_index, u32 *out_nvm_start);
int common_nvm_find_empty_entry(u32 *out_index);
int common_nvm_update_dir_entry(u32 index, u32 nvm_start, u32 length, u32 sram_start, u32 type, u32 agent);
int common_nvm_update_bootstrap(u32 sram_start, u32 byte_count, u32 nvm_start);
// Continues the (unpreset, uninverted) CRC-32 register over the words, each fed from its
// most significant byte down; swap byte-reverses each word first.
void common_nvm_compute_crc(u32 *words, u32 byte_count, u32 swap, u32 *reg);
// computed: the block's CRC in the form its last word reads back with swap; stored: that
// last word.
int common_nvm_compute_image_crc(u32 address, u32 byte_count, u32 *out_computed, u32 *out_stored);
u32 common_nvm_xlate_flash_phy_addr(u32 address);
u32 common_nvm_xlate_flash_virt_addr(u32 address);

// ---- extended directory and image table ----
int common_nvm_nvm_parse_extended_dir_image(u32 address, u32 byte_count, extended_dir_image_t *out);
int common_nvm_nvm_find_extended_dir_entry(u32 type, extended_dir_image_t *dir, u32 *out_index,
                                           u32 *out_nvm_start, u32 *out_sram_start, u32 *out_length,
                                           u32 *out_agent);
// nvm_start and length receive the extended directory's place, then the image's on a hit.
int common_nvm_nvm_find_image_in_extended_dir(u32 *found, u32 type, u32 *nvm_start, u32 *length,
                                              u32 *out_index);
int common_nvm_find_entry_in_image_table(u32 type, u32 *out_row);
int common_nvm_get_image_in_extended_dir_info(const char *name, u32 *out_nvm_start, u32 *out_length,
                                              u32 *out_row);

#endif

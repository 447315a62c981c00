// The legacy NVRAM tool of the 7412 family: the flat NVM's map, its image kinds and image-file
// headers, and the engine's operations over the request's callback record (every callback
// with the swap flag set: NVM words are big-endian).
#ifndef TOE_NVM_H
#define TOE_NVM_H

#include <stddef.h>

#include "NvmInterface.h"
#include "image_header.h"
#include "toe_vpd.h"

// ---- NVM map ----
#define TOE_BOOTSTRAP 0x000u
#define TOE_DIR 0x014u
#define TOE_DIR_LEN 0xECu
#define TOE_DIR_CRC 0x0FCu
#define TOE_DIR_ENTRIES 16u
#define TOE_SPARE_NUM 0xE8u
#define TOE_HW_INFO 0x100u
#define TOE_FEAT_INFO 0x200u
#define TOE_BLOCK_LEN 0x100u
#define TOE_VPD 0x300u
#define TOE_IMAGE_SPACE 0x600u

#define TOE_MAGIC 0x669955AAu
#define FWIMG_MAGIC 0x45901011u
#define TOE_ATTR_LEN 0x00FFFFFCu
#define TOE_ATTR_TYPE 0xF0000001u
#define TOE_ATTR_AGENT 0x0F000000u
#define TOE_NOT_FOUND 0xFFFFFFFFu
// A directory that could not be read: never taken for one without the entry.
#define TOE_READ_FAILED 0xFFFFFFFEu

// Rows of img_table.
enum {
  IMG_BC1, IMG_BC2, IMG_WBA, IMG_L2_RXP, IMG_ISCSI_B, IMG_ISB_CFG, IMG_ISB_CFG2, IMG_ISB_CPRG,
  IMG_IPMI_CFG, IMG_IPMI_INIT, IMG_IPMI_SERV, IMG_YMP, IMG_NCSI_CMN, IMG_NCSI_XLIB, IMG_NCSI_ELIB,
  IMG_USR_BLK, IMG_FCOE_B, IMG_FEB_CFG, IMG_FEB_CFG2, IMG_FEB_CPRG, IMG_WCM, IMG_ROWS
};

// The engine's own tables (the newer families' manager has tables of the same names).
namespace toe {

typedef struct _image_map_t {
  const char *name;
  const char *opt;
  u32 agent;
  u32 type;
  u32 hdr_type;
} image_map_t;
extern const image_map_t img_table[IMG_ROWS];

typedef struct _block_entry_t {
  const char *name;
  u32 offset;
  u32 byte_cnt;
  u8 silent;
} block_entry_t;
extern const block_entry_t block_table[4];

}  // namespace toe
using toe::block_entry_t;
using toe::block_table;
using toe::image_map_t;
using toe::img_table;

// Image-file record headers (little-endian words): image_header_t, and the first format's.

typedef struct _image_header_v1_t {
  u32 magic;
  u32 version;
  u32 type;
  u32 byte_cnt;
} image_header_v1_t;
static_assert(sizeof(image_header_v1_t) == 16, "image header v1");

typedef struct _DIR_ENTRY {
  u32 offset;
  u32 address;
  u32 length;
} DIR_ENTRY;

typedef struct _FWIMG_HDR {
  u32 magic;
  u32 major_ver;
  u32 minor_ver;
  u32 start_addr;
  DIR_ENTRY text, ronly_data, data, sbss, bss, sdata;
} FWIMG_HDR;
static_assert(sizeof(FWIMG_HDR) == 88, "firmware image header");

// ---- engine flag and context ----
// Makes the configuration routines and the ID checks work on the chip's other port.
extern u8 g_other_function;

// ::toe(DEV) through the record; false (the interface's text in the result) when absent.
bool toe_dev(const NVM_INTERFACE &nvm, u32 *dev);
// ::toe(BOARD) as a decimal number (0 when absent).
u32 toe_board(Tcl_Interp *interp);
// 7419, 7423, 86390.
bool toe_two_port_board(u32 board);
// ::toe(PORT0) read with base 10: non-zero on the chip's first port.
bool toe_first_port(Tcl_Interp *interp);
void toe_append(const NVM_INTERFACE &nvm, const char *text);
void toe_error(const NVM_INTERFACE &nvm, u32 code);
// Little-endian u32 of a byte buffer.
u32 toe_le32(const u8 *p);
void toe_put_le32(u8 *p, u32 v);

// Continues the CRC-32 register over the words (the NVM manager's).
void common_nvm_compute_crc(u32 *words, u32 byte_count, u32 swap, u32 *reg);

// ---- layout and access ----
u32 xlate_flash_virt_addr(NVM_INTERFACE nvm, u32 phy_addr, u8 override_type);
u32 nvm_get_dir_info_internal(NVM_INTERFACE nvm, u32 entry_idx, u32 *nvm_addr_ptr, u32 *byte_cnt_ptr,
                              u32 *sram_addr_ptr, u32 *image_type_ptr, u32 *agent_ptr);
u32 nvm_dump_nvm_internal(NVM_INTERFACE nvm, u8 *buf, u32 big_endian, u32 byte_cnt, u32 offset, u32 *byte_dumped);
u32 compute_crc(Tcl_Interp *interp, u8 *buf, u32 byte_cnt, u32 big_endian, u32 *crc_ptr);
u32 compute_image_crc(NVM_INTERFACE nvm, u32 start_nvm_addr, u32 byte_cnt, u32 *computed, u32 *stored);
// The stored form of a block's CRC: what its last word reads back as with swap set.
u32 toe_stored_crc(const u32 *words, u32 byte_cnt);
u32 nvm_find_dir_entry(Tcl_Interp *interp, u32 image_type, u32 *entry_idx);
u32 nvm_get_dir_info(Tcl_Interp *interp, u32 entry_idx, u32 *nvm_addr_ptr, u32 *byte_cnt_ptr, u32 *sram_addr_ptr,
                     u32 *image_type_ptr, u32 *agent_ptr);
u32 nvm_dump_nvm(Tcl_Interp *interp, u8 *buf, u32 big_endian, u32 byte_cnt, u32 offset, u32 *byte_dumped);
u32 nvm_program_image(Tcl_Interp *interp, u8 *buf, u32 byte_cnt, u32 code_image);
void exec_dev(NVM_INTERFACE nvm, u32 dev_idx);
void disp_8bit_array(const u8 *array, u32 start_addr, u32 count);
void disp_32bit_array(const u32 *array, u32 start_addr, u32 count, u8 swap);
int disp_pause(Tcl_Interp *interp, const char *message);

// ---- versions ----
#define WBA_SLOTS 8
// Room for any version text of fw_ver_string.
#define TOE_VER_TEXT 256
// get_romimg_vers: a file's ROM chain runs past the file.
#define TOE_ROM_OVERRUN (-3)
u32 fw_size(NVM_INTERFACE nvm, const u8 *buf, u32 byte_cnt);
int find_empty_entry(NVM_INTERFACE nvm, u32 *entry_idx);
u32 fw_ver_code(NVM_INTERFACE nvm, u32 nvm_addr);
// The same word, 0 or -1 when it could not be read.
int fw_ver_code_read(NVM_INTERFACE nvm, u32 nvm_addr, u32 *code);
int ver_str_to_code(const u8 *ver_str, u32 *fw_code, const u8 *prefix);
int toe_nvm_compare_version(NVM_INTERFACE nvm, u32 new_version, u32 old_version, u32 type);
// The boot-agent slots from a file's chain (file_len bytes) or from NVM at nvm_addr (file_buf null).
int get_romimg_vers(NVM_INTERFACE nvm, u32 *vers, const u8 *file_buf, u32 file_len, u32 nvm_addr,
                    const char **type_str, u32 dev_index);
extern const char *const wba_slot_names[WBA_SLOTS];
// The version text into out (TOE_VER_TEXT bytes): from buf (buf_len bytes) or from NVM at
// nvm_addr. 0; 1 when a file offset runs past buf (the text empty); 2 an NVM read failed.
int toe_fw_ver_string(NVM_INTERFACE nvm, const u8 *buf, u32 buf_len, u32 nvm_addr, const char *name, char *out);
// "%d.%d.%d" of a version code in the layout of the image type (hdr_type).
void toe_format_version(u32 code, u32 type, char *out, size_t size);
u32 image_ver_str_internal(NVM_INTERFACE nvm, const u8 *image_name, u8 *buffer, u32 buf_byte_cnt);
u32 image_ver_str(Tcl_Interp *interp, const u8 *image_name, u8 *buffer, u32 buf_byte_cnt);
int print_wba_ver_string(const u8 *str_ptr);

// ---- programming ----
#define PRG_BIG_ENDIAN 0x001u
#define PRG_CAL_CRC 0x002u
#define PRG_MAC 0x004u
#define PRG_SKIP_CFG 0x010u
#define PRG_SKIP_CHIP_CHK 0x020u
#define PRG_SMBUS 0x040u
#define PRG_MATCH_CHIP_ID 0x080u
#define PRG_IBCFG 0x100u
#define PRG_FEBCFG 0x200u
#define PRG_PRESERVE_EC 0x400u
#define PRG_PRESERVE_SN 0x800u
// Writes the buffer (never past byte_cnt of it) at offset; a whole-NVM image (offset 0) in an
// order that leaves a bootable NVM, the old or the new, between any two writes.
u32 program_nvm(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 offset, u32 flag, u32 *total_byte_ptr);
u32 prog_image_by_idx(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 image_table_idx);
u32 nvm_program_image_internal(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 code_image);
// Room for byte_cnt + 4 bytes while every listed image, that of image_type too, stays intact.
// 0 found, 1 no room, TOE_READ_FAILED when an NVM read failed.
u32 find_room(NVM_INTERFACE nvm, u32 image_type, u32 byte_cnt, u32 *nvm_addr_ptr);
// 0; TOE_READ_FAILED when the directory could not be read; TOE_NOT_FOUND at any other failure.
u32 update_dir_entry(NVM_INTERFACE nvm, u32 entry_idx, u32 nvm_addr, u32 byte_cnt, u32 sram_addr, u32 image_type,
                     u32 agent_type);
u32 update_bootstrap(NVM_INTERFACE nvm, u32 sram_start_addr, u32 byte_cnt, u32 nvm_start_addr);
u32 preserve_ib_feb_cfg(NVM_INTERFACE nvm, u8 *buf, u32 byte_cnt, u32 image_idx, u32 dev_index, u32 big_endian);
u32 create_user_block(NVM_INTERFACE nvm, u8 *buffer, u32 byte_cnt);
// The user block programmed into free room and directory entry `entry` pointed at it.
u32 place_user_block(NVM_INTERFACE nvm, u32 entry, u8 *buffer, u32 byte_cnt);

// ---- IPMI configuration ----
#define IPMI_CFG_LEN 552u
typedef struct _ipmi_cfg_t {
  u8 speed;
} ipmi_cfg_t;
u32 ipmi_create_cfg(Tcl_Interp *interp);
u32 ipmi_cfg_table_location(Tcl_Interp *interp, u32 version);
const char *extract_ipmi_cfg_value(const ipmi_cfg_t *cfg, u32 item, u32 flag);
u32 update_ipmi_cfg_value(Tcl_Interp *interp, ipmi_cfg_t *cfg, u32 item, const char *value);

#endif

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

#include <functional>
#include <map>
#include <vector>

#include "NvmInterface.h"
#include "image_header.h"
#include "toe_vpd.h"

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
// Whether byte_count bytes at address lie in the NVM (always, when its size is not known).
bool common_nvm_in_nvm(u64 address, u64 byte_count);

// ---- NVM access ----
int common_nvm_read_nvram(u32 address, u32 *buffer, u32 byte_count, bool swap);
// The caller's buffer holds the same values on return.
int common_nvm_write_nvram(u32 address, u32 *buffer, u32 byte_count, bool swap);

// The lookups answer -1 for "not there"; a read that failed on the way is this status.
#define NVM_ST_READ_FAILED (-3)

// An update of the NVM in several writes that leaves the NVM as it was when it fails: every
// write made while it is open is recorded with the bytes it replaces (read first: a write
// whose old bytes cannot be read is not made) and, unless the update succeeds, written back
// newest first, so that every state a put-back passes through is one the update passed
// through; a put-back write that fails ends the put-back there, and from then on no update
// around it writes or puts back anything. Updates nest: a successful inner one hands its
// writes to the one around it. A
// read or write the driver refused while it was open fails it (and the updates around it)
// whatever its steps made of that status.
class NvmUpdate {
 public:
  NvmUpdate();
  ~NvmUpdate();
  NvmUpdate(const NvmUpdate &) = delete;
  NvmUpdate &operator=(const NvmUpdate &) = delete;
  // The update's result: the status, or -1 when a read or write failed under it; unless 0
  // the NVM is put back. put_back_failed() then says whether that put-back failed too.
  int finish(int status);
  bool refused() const { return read_failed_ || write_failed_; }
  bool read_failed() const { return read_failed_; }
  bool put_back_failed() const { return put_back_failed_; }
  static void note_read_failed();
  static void note_write_failed();
  // Records the bytes at the address before a write; false when they cannot be read, or when
  // a put-back of the request failed (nothing more is written then).
  static bool record(u32 address, u32 byte_count, bool swap);
  // Whether a put-back of the open update (or of one inside it) failed: the NVM holds a state
  // the request passed through, and neither a write nor a put-back of an enclosing update may
  // change it.
  static bool halted();
  // Records a write made past this library inside the request (a change of the management
  // library), given the bytes it replaces in NVM order; false when it may not be made.
  static bool adopt(u32 address, const u8 *before, u32 byte_count);
  // A put-back made past this library inside the request (the management library's own, the
  // 867xx road's) failed: the open updates keep the NVM as it is.
  static void note_put_back_failed();
  // Whether a put-back of the request failed: from then on nothing is written, and the request
  // answers FWUPG_ERR_NVRAM_PARTLY_WRITTEN. begin_request() starts a request afresh.
  static bool request_partly_written();
  static void begin_request();

 private:
  struct Write {
    u32 address, byte_count;
    bool swap;
    std::vector<u32> before;
  };
  void put_back();
  NvmUpdate *outer_;
  std::vector<Write> writes_;
  bool read_failed_ = false, write_failed_ = false, done_ = false, put_back_failed_ = false;
};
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
// The extended directory of directory entry 15: present false (status 0) when the entry is
// not the extended directory; NVM_ST_READ_FAILED when the entry cannot be read, -1 when the
// directory cannot be parsed. start and length (when given) receive the entry's place.
int common_nvm_load_extended_dir(bool *present, u32 *start, u32 *length, extended_dir_image_t *dir);
// nvm_start and length receive the extended directory's place, then the image's on a hit.
// Status 0 with found 0 only when the NVM says the image is not there.
int common_nvm_nvm_find_image_in_extended_dir(u32 *found, u32 type, u32 *nvm_start, u32 *length,
                                              u32 *out_index);
int common_nvm_find_entry_in_image_table(u32 type, u32 *out_row);
int common_nvm_get_image_in_extended_dir_info(const char *name, u32 *out_nvm_start, u32 *out_length,
                                              u32 *out_row);


// ---- image versions (common_nvm_manager_versions.cpp) ----
#define WBA_ROM_KINDS 9


// The text of an image's version; source 0 the NVM at base, 1 a buffer at base. Empty when a
// read fails. text holds at least 50 characters (a WBA text: its nine kinds).
void common_nvm_fw_ver_string(u64 base, const char *name, char *text, u8 source);
// The same of an image in NVM: 0, or the status of the read that failed (the text empty).
int common_nvm_read_fw_ver_string(u32 nvm_start, const char *name, char *text);
// The same of a buffer of byte_count bytes; nothing outside it is read.
void common_nvm_fw_ver_string_of_image(const u8 *image, u32 byte_count, const char *name, char *text);
// 0 when the new version may replace the NVM's, -1 (reason printed) when it may not.
int common_nvm_image_version_validation(const char *name, char *nvm_text, char *new_text);
// nvm_start: the NVM's WBA image; image: the new one (host memory), image_len its bytes.
int common_nvm_image_wba_version_validation(u64 nvm_start, u64 image, u32 image_len = 0xFFFFFFFFu);
// Walks the option-ROM chain; sets (never clears) the kinds found.
int common_nvm_get_romimg_vers(u8 source, u64 base, u32 versions[WBA_ROM_KINDS], const char *names[WBA_ROM_KINDS]);
int common_nvm_get_new_efi_version(u8 source, u64 base, u32 rom_offset, u32 rom_length, u32 *version);
u32 common_nvm_fw_ver_code(u32 nvm_start);
int common_nvm_read_mfw_version(char *text);
int common_nvm_read_wba_efi_versions(char *legacy_text, char *efi_text);
int common_nvm_nvm_is_legacy_iscsi_image(const image_header_t *header);
// The packed code of a.b.c.d (missing numbers 0).
u64 common_nvm_version_code(u32 a, u32 b, u32 c, u32 d);

// ---- SWIM groups and management-firmware deletion (common_nvm_manager_swim.cpp) ----
typedef enum _delete_mfw_cmd {
  DELETE_MFW_CMD_DONT_DELETE = 0,
  DELETE_MFW_CMD_DELETE_ALL_MFWS = 1,
  DELETE_MFW_CMD_ALL_MFWS_BESIDES_MFW1 = 2,
} delete_mfw_cmd;

#define NVM_REG_SHMEM_ADDR 0xA2B4u
#define NVM_TYPE_MFW1 0x20000003u
#define NVM_TYPE_MFW2 0x30000003u
#define NVM_TYPE_MFW2_A 0x90000003u
#define NVM_B3_TYPE_BDN 0xC0800003u
#define NVM_SWIM_ROWS 12u

// The running boot code of the last group scan, and the management firmware being installed.
extern u32 running_bc_major, running_bc_minor, running_bc_build, running_bc_drop;
extern u32 new_mfw_major, new_mfw_minor, new_mfw_build, new_mfw_drop;

// Group A type of row k (0-11), and its group B twin.
u32 common_nvm_swim_type(u32 group_b, u32 k);
int is_swim_image(u32 type);
int active_swim_image(u32 type, u32 nvm_start, u32 running_bc_rev);
int common_nvm_find_active_unused_swim_images(u32 *active_group, u32 *new_version_group);
int common_nvm_find_same_version_active(u32 *running_groups, u32 *new_version_group);
int common_nvm_delete_unused_swim_images(u32 *active_group);
// 0, NVM_ERR_NO_ROOM when the extended directory found no room to be rewritten, else -1.
int common_nvm_delete_mfw_and_swim_images(delete_mfw_cmd cmd, u32 delete_unused_group);
int common_nvm_delete_swim_group_b_images();
// Clears the primary-directory entry of the type (message printed first) when there is one:
// 0, or the status of the read or write that failed.
int common_nvm_delete_primary_entry(u32 type, const char *message);
// BC2 and the NC-SI images; the bootstrap and the code it starts are left as they are.
int common_nvm_delete_bc_and_ncsi_images();
// The bytes common_nvm_delete_unused_swim_images would free, nothing deleted: 0, or -1 when
// a read failed (*bytes then counts nothing on).
int common_nvm_unused_swim_length(u32 *bytes);
// 1 when the SWIM image at nvm_start runs the boot code of the last group scan, 0 when not,
// -1 when its version cannot be read.
int common_nvm_swim_runs_running(u32 type, u32 nvm_start);

// ---- room finding (common_nvm_manager_room.cpp) ----
typedef enum _nvm_enough_room_result_t {
  NVM_ROOM_UNREAD = -1,  // a read of the records failed: no answer either way
  NVM_NOT_ENOUGH_ROOM = 0,
  NVM_ENOUGH_ROOM = 1,
  NVM_ENOUGH_ROOM_EXCEPT_2_SWIM_GROUPS = 2,
} nvm_enough_room_result_t;

nvm_enough_room_result_t enough_room(u32 is_b1x, u32 type, u32 bytes_needed, const u32 *hdr_list, u32 hdr_count);
// The same for MFW1 with `unused` bytes of SWIM images counted as deleted already.
nvm_enough_room_result_t enough_room_freeing(u32 is_b1x, u32 type, u32 bytes_needed, const u32 *hdr_list,
                                             u32 hdr_count, u32 unused);
// 0 with the address found, NVM_ERR_NO_ROOM when there is none (nothing moved), -1 when a
// read or a move failed on the way.
int common_nvm_find_room(u32 type, u32 byte_count, extended_dir_image_t *work, u32 hole_start, u32 hole_length,
                         u32 *out_address);
// 1 when common_nvm_find_room would find room (with *shift: moving images at fixed
// addresses), 0 when not, -1 when a read failed; nothing written.
int common_nvm_room_found(u32 type, u32 byte_count, u32 hole_start, u32 hole_length, bool *shift);
int common_nvm_find_room_virtual(u32 type, u32 bytes_needed, u32 hole_start, u32 hole_length, u32 *cursor,
                                 u32 running_bc_rev);

// The records the room search reads (bootstrap, directory, extended directory) as the steps
// of a request before its writes will leave them, so that the room of every step is known
// before the first write. `content` says where the bytes now at a model address lie in
// today's NVM (no entry: at that address); an image the request writes has none there and
// is known by the word at +32 it will hold (what tells an active SWIM image).
struct nvm_room_model_t {
  struct Bytes {
    bool fresh = false;
    u32 source = 0;  // today's NVM address of the bytes, unless fresh
    u32 word32 = 0;  // fresh: the word at +32
  };
  bootstrap_region_t boot{};
  code_entry_t dir[NVM_DIR_ENTRIES]{};
  bool ext_present = false;
  extended_dir_image_t ext{};
  u32 rev = 0;  // running boot code
  std::map<u32, Bytes> content;
  Bytes bytes_at(u32 address) const;
  // The image of `type` written at `address`: its bytes are the request's own.
  void wrote(u32 address, u32 word32);
};
// Today's NVM: 0, or NVM_ST_READ_FAILED.
int common_nvm_room_model_load(nvm_room_model_t *model);
// enough_room_freeing over the model.
nvm_enough_room_result_t common_nvm_room_model_enough(const nvm_room_model_t &model, u32 type, u32 bytes_needed,
                                                      const u32 *hdr_list, u32 hdr_count, u32 unused);
// common_nvm_room_found over the model: 1 or 0.
int common_nvm_room_model_found(const nvm_room_model_t &model, u32 type, u32 byte_count, u32 hole_start,
                                u32 hole_length);
// common_nvm_find_room over the model: 0 with the address, the moves it makes applied to the
// model; NVM_ERR_NO_ROOM with the model unchanged.
int common_nvm_room_model_find(nvm_room_model_t *model, u32 type, u32 byte_count, u32 hole_start, u32 hole_length,
                               u32 *out_address);
int fixed_offset_image(u32 type, u32 nvm_start, u32 running_bc_rev);
int common_nvm_get_bc_ver(u32 *out_rev);

// ---- image programming (common_nvm_manager_prog.cpp) ----
#define NVM_PROG_NVM_ORDER 0x001u
#define NVM_PROG_CRC 0x002u
#define NVM_PROG_NO_MAC 0x004u
#define NVM_PROG_KEEP_CFG 0x010u
#define NVM_PROG_NO_ISCSI_CFG 0x020u
#define NVM_PROG_KEEP_EC 0x040u
#define NVM_PROG_KEEP_SERIAL 0x080u
#define NVM_PROG_PARTITIONS 0x100u
#define NVM_PROG_PAD8 0x200u
#define NVM_PROG_NO_FCOE_CFG 0x400u
#define NVM_PROG_NIV_TAKE_NEW 0x800u

// Steps a caller ties to the write of one image: its checks have accepted it (nothing is
// written before), the NVM has no room for it beside what it makes obsolete (which then
// goes first), it is recorded (what it made obsolete goes now). A step that answers non-zero
// ends the image's programming with a failure.
enum nvm_prog_step_t { NVM_PROG_ACCEPTED, NVM_PROG_NO_ROOM, NVM_PROG_RECORDED };
typedef std::function<int(nvm_prog_step_t)> nvm_prog_hook_t;

// What an image programmer answers when the NVM has no room for the image beside the one in
// force (nothing written); every other failure is -1. Apart from NVM_ST_READ_FAILED: a read
// that failed is never taken for a full NVM.
#define NVM_ERR_NO_ROOM (-4)

int common_nvm_program_nvm(u8 *buffer, u32 byte_count, u32 address, u32 flags, u32 *out_written);
// A new image goes into free room and its record (directory entry, bootstrap) is switched by
// one write; what it makes obsolete is cleared after that. Only an NVM without room beside
// the old image lets the new one take the old one's place, its record dropped first.
int common_nvm_prog_image_by_idx(u8 *image, u32 byte_count, u32 row, u8 check_versions);
int common_nvm_prog_image_in_extended_dir(u8 *image, u32 byte_count, u32 row, u8 check_versions, u8 quiet,
                                          u8 delete_unused_swim, u8 info_only);
int common_nvm_perform_image_manipulation(u8 **image, u8 **new_buffer, u32 type, u32 agent, u32 *out_sram_start,
                                          u32 *byte_count);
int common_nvm_update_wba_hdr(u8 *rom, u16 vendor_id, u16 device_id, u32 rom_len = 0xFFFFFFFFu);
bool common_nvm_is_bcv_image_type(const u8 *image);
int common_nvm_nvm_update_extended_dir_image(extended_dir_image_t *dir, u32 type, u32 byte_count, u32 nvm_start,
                                             u32 sram_start, u32 previous_byte_count, u32 agent);
// 0, NVM_ERR_NO_ROOM when the directory found no room to be rewritten, else -1.
int common_nvm_nvm_delete_extended_dir_entry(extended_dir_image_t *dir, u32 index, u32 unused);
int common_nvm_validate_extended_dir_byte_cnt();
int common_nvm_delete_vpd_image();
int common_nvm_delete_wcm_image();
// The all-zero images the management firmware of some boards expects beside it.
#define NVM_TYPE_BOOT_CFG_SHADOW 0x10800001u
#define NVM_BOOT_CFG_SHADOW_BYTES 12288u
#define NVM_BDN_BYTES 36864u
void add_shadow_morrin_ncsi_image();
void add_bdn_image();
// Whether the board takes that image of the type (BOOT_CFG_SHADOW or BDN): 1, 0, or -1 when
// its ids cannot be read.
int common_nvm_empty_image_wanted(u32 type);
// The port_hw_config offset of the selected port (path 0 at 300, path 1 at 2068).
int common_nvm_port_hw_offset(u32 *offset);

// ---- the management-firmware set (common_nvm_manager_set.cpp) ----
// An image of the set and the row it goes into; the first is MFW1.
struct nvm_set_image_t {
  u8 *image;
  u32 byte_count;
  u32 row;
};
// Lays the set over a copy of the extended directory in the order its records change:
// put(k) records image k, common_nvm_ext_dir_drop removes what the set makes obsolete;
// 0, or -1 when it cannot tell (nothing is then put in force).
typedef std::function<int(extended_dir_image_t *, const std::function<void(size_t)> &put)> nvm_set_edit_t;
enum { NVM_SET_WRITTEN = 0, NVM_SET_FAILED = -1, NVM_SET_NO_ROOM = NVM_ERR_NO_ROOM };
// Writes the set beside the images in force and switches to it with one write of the
// bootstrap and the directory (the primary_drops types leave the directory with it).
// NVM_SET_NO_ROOM and a refused version write nothing.
int common_nvm_prog_mfw_set(const std::vector<nvm_set_image_t> &images, u8 check_versions,
                            const nvm_set_edit_t &edit, const std::vector<u32> &primary_drops);
// 1 when the copy held the type, now removed (the last entry takes its slot).
int common_nvm_ext_dir_drop(extended_dir_image_t *dir, u32 type);
// Entry `index` taken out of the extended directory in memory: the last entry takes its place.
void common_nvm_ext_dir_remove_at(extended_dir_image_t *dir, u32 index);

// ---- board data (common_nvm_manager_cfg.cpp) ----
typedef struct _nvm_nic_part_cfg_t {
  u32 words[127];
} nvm_nic_part_cfg_t;  // NIC_PRTION: gbl_cfg, port_cfg[2][2] of 3 words, func_cfg[8] of 12 words
typedef struct _nvm_niv_cfg_t {
  u32 words[281];
} nvm_niv_cfg_t;  // NIV: global 3 words, port 4, reserved 2, func_cfg[8] of 34 words
typedef struct _nvm_niv_port_profile_t {
  u32 words[2560];
} nvm_niv_port_profile_t;
static_assert(sizeof(nvm_nic_part_cfg_t) == 508 && sizeof(nvm_niv_cfg_t) == 1124 &&
                  sizeof(nvm_niv_port_profile_t) == 10240,
              "partition blocks");
#define NPAR_FUNC_WORD(f, k) (13u + 12u * (f) + (k))  // k 0 func_cfg, 1-10 MAC and WWN words
#define NIV_FUNC_WORD(f, k) (9u + 34u * (f) + (k))    // k 0 bw, 1 func_cfg_1, 2-11 MAC and WWN words

// The working record of one port, and of the chip's shared memory.
typedef struct _nvm_cfg_b3 {
  u8 spare_num[20];
  u32 shared_manuf[10];  // shared_hw_cfg; part_num in its first 16 bytes
  u32 port_manuf[100];   // port_hw_cfg of the port
  u32 shared_feat;
  u32 port_feat[29];  // port_feat_cfg; wba_config is word 2
  vpd_info_t vpd_info;
  u32 macp_gbl;
  u32 macp_port[3];
  u32 macp_func[12];
  u32 niv_gbl[3];
  u32 niv_port;
  u32 niv_func[34];
  u8 niv_port_profiles[5120];
  u32 extended_dev_info_shared[20];
} nvm_cfg_b3;
#define NVM_CFG_WBA_CONFIG 2u

int common_nvm_keep_mac(u32 offset, u8 *image, u8 swap);
int common_nvm_keep_iscsi_fcoe_boot_config(u32 image_length, u8 *image, u8 swap, u8 iscsi);
int common_nvm_nvm_fill_mac_partition_info(nvm_nic_part_cfg_t *out, u32 *found);
int common_nvm_nvm_fill_niv_info(nvm_niv_cfg_t *out, u32 *found);
int common_nvm_nvm_fill_niv_profiles_info(nvm_niv_port_profile_t *out, u32 *found);
int common_nvm_nvm_fill_nvm_cfg_extended_shared(u32 *buffer, u32 maximum);
int common_nvm_load_cfg(nvm_cfg_b3 *from_nvm, nvm_cfg_b3 *from_shmem, nvm_nic_part_cfg_t *npar, nvm_niv_cfg_t *niv,
                        nvm_niv_port_profile_t *profiles, u32 *extended_shared);
int common_nvm_store_cfg(nvm_cfg_b3 *from_nvm, nvm_cfg_b3 *from_shmem, nvm_nic_part_cfg_t *npar, nvm_niv_cfg_t *niv,
                         nvm_niv_port_profile_t *profiles, u32 *extended_shared);
int common_nvm_store_shmem(u32 address, u8 with_port_blocks, u8 port, nvm_cfg_b3 *cfg);
int common_nvm_handle_mac_partition_data(u32 existed_before, nvm_nic_part_cfg_t before);
int common_nvm_handle_niv_data(u8 take_new, u32 existed_before, const nvm_niv_cfg_t &before,
                               const nvm_niv_port_profile_t &profiles_before);
void common_nvm_init_npar_mac_addr(u32 func, int four_port, u32 mode, u32 wwn_prefix, nvm_nic_part_cfg_t *block);
void common_nvm_init_niv_mac_addr(u32 func, int four_port, u32 wwn_prefix, nvm_niv_cfg_t *block);
int common_nvm_is_l2_mac_initialized();
bool common_nvm_is_oem_npar_device(u16 vendor, u16 subsystem_vendor, u16 subsystem_device);
int common_nvm_create_mac_partition_image();
int common_nvm_create_vlan_table_image(int upgrade);

#endif

// The read side of the 867xx NVM: the directory in force (two copies, DIR1 and DIR2), image
// lookups by type and name through the image table, the bank pairs, and the CRC check of the
// configuration images. Reached through the installed NVM_INTERFACE.
#ifndef COMMON_NVM_DIR_B4_H
#define COMMON_NVM_DIR_B4_H

#include <tcl.h>

#include "NvmInterface.h"
#include "b4_layout.h"

#define B4_DIR1_ADDR 0x2000u
#define B4_DIR_MAX_USABLE 149u
// A failed NVM read: never taken for an absent or empty directory, image or version.
#define B4_READ_FAILED (-2)

extern const image_map g_image_table_b4[];
u32 common_nvm_image_table_size_b4();

// 0 when the stored CRC of copy 0 (DIR1) or 1 (DIR2) matches its head and entries, else -1
// (B4_READ_FAILED when the copy could not be read).
int validate_dir(u32 copy, u32 num_images);
// The copy in force and bit 0 of its seq: 0, -1 when no copy qualifies, B4_READ_FAILED.
int get_active_dir(u32 *copy, u32 *parity);
// One copy read into a 4096-byte buffer and checked: 0, -1 or B4_READ_FAILED.
int secure_nvm_dir(u32 copy, nvm_dir *dir);
int init_nvm_dir(nvm_dir *dir);
// A 4096-byte buffer with the directory in force (or a fresh one-entry one when no copy
// qualifies; a failed read gives B4_READ_FAILED); the caller frees it with os_if_free in
// every case.
int alloc_and_get_nvm_dir(nvm_dir **dir, u32 *copy, u32 *next_mfw);
int find_image_by_type_in_dir(const nvm_dir *dir, u32 type, u32 *index);
int find_image_by_name_in_dir(const nvm_dir *dir, const char *name, u32 *index);
// Start and length of the first image of that type in `dir`, or in the directory in force
// when null: 0, -1 when there is none, or the loader's failure.
int nvm_find_image(u32 type, u32 *start, u32 *length, const nvm_dir *dir);
int nvm_compute_crc(u32 address, u32 length, u32 *crc);
int util_hasPXE_b4(NVM_INTERFACE nvm);
int find_image_name_by_type(u32 type, char *name);
int image_name_2_type(const char *name, u32 *type);
// Selector 0: primary bank to secondary, 1: secondary to primary, other: both ways.
u32 get_alt_image_type(u32 selector, u32 type);
// Bits of the configuration images whose CRC fails: 1 NVM_CFG1, 2 DEFAULT_CFG, 4 VPD, 8 META.
// An image that cannot be read is no mismatch: the check ends with B4_READ_FAILED.
int perform_crc_check(Tcl_Interp *interp, u32 *mask);
// Where an image's bytes come from: NVM at `base`, or a buffer of `buffer_len` bytes that
// no read passes.
typedef struct _image_src {
  bool from_buffer;
  u32 base;
  const u8 *buffer;
  u32 buffer_len;
} image_src;
image_src image_src_nvm(u32 base);
image_src image_src_buffer(const u8 *buffer, u32 length);

// length/4 whole words of an image from the buffer or from NVM at base + offset; -1 for a
// null buffer, nothing for a length below 4.
int image_read(bool from_buffer, u32 base, const u8 *buffer, u32 offset, void *out, u32 length);
// The nine option-ROM code slots of a boot-agent image (at most 9 ROM images visited).
int get_romimg_vers(const image_src &src, u32 versions[9], char names[9][16]);
// The UEFI driver version of the ROM image at `offset` (from NVM, a learned
// NVM_CFG1 efi_version wins).
int get_new_efi_version(const image_src &src, u32 offset, u32 image_length, u32 *version);
// The version of an image of that type as text (empty for types without one); from NVM, a
// failed read gives B4_READ_FAILED.
int read_fw_version(const image_src &src, u32 type, char *text, u32 size);
// Physical ports by the network port mode of the given NVM_CFG1, or of the stored one.
int read_num_ports_from_nvm(const nvm_cfg1 *cfg, u32 *ports);
// The TIM1 version inside a management-firmware bundle: major << 24 | minor << 16 | ...
int get_tim_version_from_mfw(const u8 *bundle, u32 length, u32 *version);
void *os_if_zalloc(u32 count);
void os_if_free(void *p);

#endif

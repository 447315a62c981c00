// The write side of the 867xx NVM: images and management-firmware bundles sent to the
// adapter as secure put-files (header, then data) after the newer-only version rules, the
// boot agent's PCI ids patched in, and the load and store of single images by type or option
// through which the other 867xx commands change the NVM.
#ifndef COMMON_NVM_UPGRADE_B4_H
#define COMMON_NVM_UPGRADE_B4_H

#include <tcl.h>

#include "NvmInterface.h"
#include "b4_layout.h"

#define B4_BUNDLE_MAGIC 0xBDBDBDBDu

typedef struct _bundle_header {
  u32 magic;
  u32 version;
  u32 num_images;
  u32 total_size;
} bundle_header;

typedef enum _upgrade_type_e { NVM_UPGRADE_MFW = 0, NVM_UPGRADE_IMAGE = 1 } upgrade_type_e;

// One image (header describes data, `length` bytes of it) or one bundle (header is the
// bundle, its image types rewritten to the bank not running; refused while that bank is
// unknown): 0, or -1 with 35 (not newer), 78 (bad image), 4 (NVM or running bank not read) or
// 18 (send failed) recorded.
int secure_nvm_upgrade(Tcl_Interp *interp, void *header, u8 *data, u32 length, upgrade_type_e upgrade_type,
                       bool validate_version);
// The header to send: the image itself for a bundle or an image that carries one (an old
// header is brought to version 3), else `record` filled for row `row` of g_image_table_b4.
image_header *create_image_header(u8 *image, u32 length, u32 row, upgrade_type_e upgrade_type,
                                  image_header *record);
// 0 to go ahead, -1 when the newer-only rules refuse the image (data holds byte_cnt bytes),
// B4_READ_FAILED when the NVM copy could not be read.
int check_versions(const image_header *header, const u8 *data, const nvm_dir *dir, bool validate);
int validate_wba_image_version(u32 nvm_address, const u8 *data, u32 length);
// The adapter's vendor and device id written into every image of an option ROM.
int update_wba_hdr(Tcl_Interp *interp, u8 *rom, u32 length);
// The boot agent's size code and UEFI version into NVM_CFG1 and DEFAULT_CFG (each that is
// there): 0, or the code of the failed read (4) or store (18).
int post_upgrade_image_specific(Tcl_Interp *interp);
// The multi-boot image version (low 24 bits of wbi_version) and date of NVM_CFG1 (type 10) or
// DEFAULT_CFG (26): read into, or with `modify` written from, *version and *date; 0, the
// load's status (-1 not there, B4_READ_FAILED) or 18 when the store failed.
int access_wbi_version_b4(Tcl_Interp *interp, u32 *version, u32 *date, bool modify, u32 type);
int find_image_in_table(const char *option, u32 *index);
int find_image_in_table_by_name(const char *name, u32 *index);

// A whole image (CRC word included) of type 7, 10, 26, 28, 29 or 31 in a new zero-filled
// buffer the caller frees with os_if_free; NVM_CFG1 and DEFAULT_CFG buffers hold at least a
// whole nvm_cfg1. -1 when the image is not there, B4_READ_FAILED when it could not be read.
int nvm_load_image(Tcl_Interp *interp, u32 type, u8 **buffer, u32 *address, u32 *length);
// Stores an image by its command option ("-cfg", "-def_cfg", "-vpd", ...): 0 or -1.
int nvm_store_image(Tcl_Interp *interp, const char *option, u8 *buffer, u32 length);
// Stores NVM_CFG1, DEFAULT_CFG or META by type: 0, 2 (other type or no buffer) or -1.
int nvm_store_cfg_b4(Tcl_Interp *interp, u32 type, u8 *buffer, u32 length, u32 flag);
// A whole file in a new zero-filled buffer: 0, 2 (no path), 63 (no such file), 126 (not read).
int image_file_open(Tcl_Interp *interp, const char *path, u8 **buffer, u32 *size);
// Byte-swaps every whole 32-bit word of a file, rewritten whole (trailing bytes kept): 0, the
// status of image_file_open, or 18 when it cannot be rewritten.
int reverse_endianity_file(Tcl_Interp *interp, const char *path);

#endif

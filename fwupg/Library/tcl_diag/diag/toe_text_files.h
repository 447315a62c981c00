// The text files of the newer families' NVM images: the VPD text file, the approved SFP
// module list and the HW_SET register set, each read into a new image (the caller frees it
// with free()) and written back from an image as dumped from NVM.
#ifndef TOE_TEXT_FILES_H
#define TOE_TEXT_FILES_H

#include "NvmInterface.h"
#include "toe_vpd.h"

// ---- VPD text file ----
// The image (revision word, then the stream) or null. serial_num replaces or adds the SN
// field, mac the field named mac_option; is_b3 chooses the older family's image form.
vpd_image_t *tcl_al_read_vpd_text_file(const char *file_name, u32 *byte_read, const char *serial_num,
                                       const char *mac, const char *mac_option, u32 is_b3);
// size: the image with its revision and CRC words; the buffer is byte-swapped in place.
int tcl_al_write_vpd_text_file(const char *file_name, u8 *image, u32 size);
vpd_image_t *get_default_vpd_data(const char *vpd_text, u32 *bytes_read, const char *serial_num, const char *mac);
// 0 when the name (upper-cased in place) is a VPD field name, 1 otherwise.
int verify_vpd_field_name(char *name);
// The size of a "[REGION=VPD-R, <size>]" title (split in place): 0, or 1 when it is not a number.
int tcl_al_get_vpd_r_size(char *line, u32 *size);

// ---- approved SFP module list ----
#define MAX_MODULES 32
typedef struct _module_info_t {
  u32 ctrl_flags;
  char vendor_name[16];
  u8 vendor_oui[3];
  u8 reserved;
  char vendor_pn[16];
} module_info_t;
static_assert(sizeof(module_info_t) == 40, "module entry");

typedef struct _module_image_t {
  u32 format_version;
  u32 no_modules;
  module_info_t modules[1];
} module_image_t;

module_image_t *tcl_al_read_fmodules(const char *file_name, u32 *byte_read);
// image_bytes: the bytes dumped; entries beyond them are refused.
int tcl_al_write_fmodules(const char *file_name, const module_image_t *image, u32 image_bytes);

// ---- HW_SET register set ----
#define MAX_HW_SETS 80
typedef struct _hw_set_info_t {
  u32 reg_type;
  u32 bank_num;
  u32 pf_num;
  u32 operation;
  u32 reg_addr;
  u32 reg_data;
  u32 reset_type;
} hw_set_info_t;
static_assert(sizeof(hw_set_info_t) == 28, "HW_SET entry");

typedef struct _hw_set_image_t {
  u32 format_version;
  u32 no_hw_sets;
  hw_set_info_t hw_sets[1];
} hw_set_image_t;

hw_set_image_t *tcl_al_read_hw_set_text_file(const char *file_name, u32 *byte_read);
int tcl_al_write_hw_set_text_file(const char *file_name, const hw_set_image_t *image, u32 image_bytes);

#endif

// The VPD records of the legacy NVRAM tool and their codecs: the fixed 256-byte VPD area of
// the older families (its first 128 bytes hold a PCI VPD stream: identifier string, VPD-R,
// end tag), and the VPD image of the newer families' extended directory built from a table
// of named fields.
#ifndef TOE_VPD_H
#define TOE_VPD_H

#include "NvmInterface.h"

typedef struct _vpd_info_t {
  char product_name[49];
  char part_number[17];
  char ec_number[11];
  char serial_number[17];
  char manufacturing_id[5];
  char asset_tag[17];
  char v0[17];
  char v1[17];
  u8 yb[128];
  u8 ybLen;
} vpd_info_t;
static_assert(sizeof(vpd_info_t) == 279, "VPD record");

typedef struct _media_vpd_t {
  u8 vpd_r[128];
  u8 vpd_w[128];
} media_vpd_t;
static_assert(sizeof(media_vpd_t) == 256, "VPD area");

typedef struct _vpd_tag_info_t {
  char tag_name[3];
  u8 tag_len;
  char tag_data[251];
} vpd_tag_info_t;
static_assert(sizeof(vpd_tag_info_t) == 255, "VPD field");

typedef struct _vpd_table_t {
  char product_name[81];
  u16 product_name_len;
  u32 no_tags;
  u16 vpd_len;
  vpd_tag_info_t vpd_tags[20];
} vpd_table_t;
static_assert(sizeof(vpd_table_t) == 5192, "VPD table");

typedef struct _vpd_image_t {
  u32 format_revision;
  u8 vpd_data[1];
} vpd_image_t;

// Default masks: the fields a default routine fills.
#define VPD_DEF_PRODUCT_NAME 0x01u
#define VPD_DEF_PART_NUMBER 0x02u
#define VPD_DEF_EC 0x04u
#define VPD_DEF_SERIAL 0x08u
#define VPD_DEF_MFG_ID 0x10u
#define VPD_DEF_ASSET_TAG 0x20u
#define VPD_DEF_V0 0x40u
#define VPD_DEF_V1 0x80u
// Applied by the decoders to a bad stream.
#define VPD_DEF_BAD_STREAM 0x5Eu
// The YB field in a mask of fields, beside the bits above.
#define VPD_FIELD_YB 0x100u
// The board's identity.
#define VPD_FIELDS_IDENTITY (VPD_DEF_PRODUCT_NAME | VPD_DEF_PART_NUMBER | VPD_DEF_EC | VPD_DEF_SERIAL | VPD_DEF_MFG_ID)

// The NVRAM tool's codec (7412 family).
void vpd_set_defaults(vpd_info_t *record, u32 mask);
void get_vpd_info(vpd_info_t *out, const media_vpd_t *vpd, u8 vpd_check);
// 0, or non-zero (the area cleared) when the fields leave no room for the RV checksum.
int set_vpd_info(const vpd_info_t *record, media_vpd_t *out);

// The commands' codec (VPD commands and the NVM command layer of the newer families).
void dg_vpd_set_defaults(vpd_info_t *record, u32 mask);
void dg_get_vpd_info(vpd_info_t *out, media_vpd_t *vpd, u8 vpd_check);
int dg_set_vpd_info(vpd_info_t *record, media_vpd_t *out);

// Bytes of the VPD stream the table needs.
u32 calc_vpd_info_total_length(const vpd_table_t *table);
// A new image (vpd_table_size + 4 bytes, the caller frees it with free()), or null when the
// table does not fit.
vpd_image_t *create_vpd_image(const vpd_table_t *table, u32 vpd_table_size, u32 vpd_image_rev);
vpd_image_t *create_vpd_image_b4(const vpd_table_t *table, u32 vpd_table_size, u32 vpd_image_rev);
// Writes the value of the keyword's field of an extended VPD block (512 bytes of VPD-R, then
// VPD-W) to the console.
void dg_show_vpd_info(const u8 *block, u32 len, const char *keyword);

// The VPD commands of the newer families, on the fixed area at 0x540 or, with ::toe(IS_VPD_IMAGE)
// set, on the extended directory's VPD image: 0, or 1 with the failure in the result.
int get_vpd_info_from_image(Tcl_Interp *interp, vpd_table_t *table);
int tcl_al_vpd_read_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_vpd_show_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
int tcl_al_vpd_write_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

#endif

// The VPD records of the legacy NVRAM tool and their codecs (the fixed 256-byte VPD area
// of the older families, whose first 128 bytes hold a PCI VPD image).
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
  u32 ybLen;
} vpd_info_t;

typedef struct _media_vpd_t {
  u8 bytes[256];
} media_vpd_t;
static_assert(sizeof(media_vpd_t) == 256, "VPD area");

void dg_vpd_set_defaults(vpd_info_t *record, u32 mask);
void dg_get_vpd_info(vpd_info_t *out, media_vpd_t *vpd, u8 report_missing_header);
int dg_set_vpd_info(vpd_info_t *record, media_vpd_t *out);

#endif

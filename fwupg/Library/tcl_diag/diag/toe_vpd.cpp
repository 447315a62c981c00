// VPD records and codec. Not built yet: each answers as an unsupported feature.
#include "toe_vpd.h"

#include <string.h>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"

void dg_vpd_set_defaults(vpd_info_t *, u32) { fwupg_not_built(nvm_interface(nullptr)); }

void dg_get_vpd_info(vpd_info_t *out, media_vpd_t *, u8) {
  if (out) memset(out, 0, sizeof *out);
  fwupg_not_built(nvm_interface(nullptr));
}

int dg_set_vpd_info(vpd_info_t *, media_vpd_t *) { return fwupg_not_built(nvm_interface(nullptr)); }

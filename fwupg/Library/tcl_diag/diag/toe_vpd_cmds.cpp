// The VPD commands: the 7412 family's VPD display.
#include <stdio.h>

#include <string>

#include "FwUpgLib.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"

int toe_nvm_vpd_show_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) {
  nvm_cfg_t cfg;
  const u32 rc = load_cfg(nvm, &cfg);
  if (rc != 0) return (int)rc;
  const vpd_info_t &v = cfg.vpd_info;
  printfWrapper("VPD information :\n");
  if (v.product_name[0]) printfWrapper("Product Name: %s\n", v.product_name);
  if (v.serial_number[0]) printfWrapper("Serial Number: %s\n", v.serial_number);
  if (v.v0[0]) printfWrapper("VPD (V0): %s\n", v.v0);
  if (v.v1[0]) printfWrapper("VPD (V1): %s\n", v.v1);
  if (v.ybLen) print_vpd_yb(&v);
  return 0;
}

void print_vpd_yb(const vpd_info_t *vpd) {
  std::string line = "VPD (YB): ";
  char one[8];
  for (u32 i = 0; i < vpd->ybLen; ++i) {
    snprintf(one, sizeof one, "0x%x ", vpd->yb[i]);
    line += one;
  }
  printfWrapper("%s\n", line.c_str());
}

// The IPMI configuration image of the 7412 family: its creation, its load address by IPMI
// firmware version, and the four items of its configuration byte.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toe_nvm.h"

namespace {
const char *const speed_values[] = {"10/100", "10", "100", "1000", "All"};
const char *const duplex_values[] = {"Full", "Half"};
const char *const rev_enable_values[] = {"Enabled", "Disabled"};
}  // namespace

u32 ipmi_create_cfg(Tcl_Interp *interp) {
  // The programmer appends its CRC word after the image: 4 spare bytes.
  u32 words[(IPMI_CFG_LEN + 4) / 4] = {0};
  words[0] = 0x06000000u;
  words[IPMI_CFG_LEN / 4 - 1] = toe_stored_crc(words, IPMI_CFG_LEN - 4);
  return nvm_program_image(interp, reinterpret_cast<u8 *>(words), IPMI_CFG_LEN, img_table[IMG_IPMI_CFG].type);
}

// The raw version word of the IPMI_INIT image against 1.2.0 in that form.
u32 ipmi_cfg_table_location(Tcl_Interp *, u32 version) { return version < 0x01020000u ? 0x08000000u : 0x08000010u; }

const char *extract_ipmi_cfg_value(const ipmi_cfg_t *cfg, u32 item, u32 flag) {
  static char text[80];
  if (!cfg || item < 1 || item > 4) return nullptr;
  u32 v = 0;
  const char *name = nullptr;
  switch (item) {
    case 1:
      v = cfg->speed & 7u;
      name = v <= 4 ? speed_values[v] : nullptr;
      break;
    case 2:
      v = (cfg->speed >> 5) & 1u;
      name = duplex_values[v];
      break;
    default:
      v = (cfg->speed >> (item == 3 ? 6 : 7)) & 1u;
      name = rev_enable_values[v];
      break;
  }
  if (flag)
    snprintf(text, sizeof text, "%u", v);
  else if (name)
    snprintf(text, sizeof text, "%s", name);
  else
    snprintf(text, sizeof text, "Unknown(%u)", v);
  return text;
}

u32 update_ipmi_cfg_value(Tcl_Interp *, ipmi_cfg_t *cfg, u32 item, const char *value) {
  if (!cfg || !value || item < 1 || item > 4) return 0;
  char *end = nullptr;
  const unsigned long v = strtoul(value, &end, 10);
  if (end == value) return 1;
  if (item == 1) {
    if (v > 4) return 1;
    cfg->speed = (u8)((cfg->speed & ~7u) | v);
    return 0;
  }
  if (v > 1) return 1;
  const u8 bit = (u8)(1u << (item == 2 ? 5 : item == 3 ? 6 : 7));
  cfg->speed = v ? (u8)(cfg->speed | bit) : (u8)(cfg->speed & ~bit);
  return 0;
}

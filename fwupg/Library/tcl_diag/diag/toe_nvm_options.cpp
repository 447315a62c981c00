// The 7412 family's numbered configuration options: texts, defaults, value names, the rules
// that say where each applies, and the routines that load them from the four NVM places of
// the selected port, check and change them, render them and store them back with their CRCs.
#include "toe_nvm_options.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "toe_nvm.h"
#include "toe_vpd_edit.h"
#include "toe_vpd_store.h"

// Converts the adapter's numbered options between typed text, the fields of nvm_cfg_t and packed
// NVM words. The usual path is load_cfg, then update_cfg_value for each change, which collects a
// block mask, then store_cfg with that mask; extract_cfg_value renders a field at any point. The
// option number ties everything together, so the text tables, the syntax, the block and the field
// lookups must agree on it. The flag below redirects load and store to the other port and must
// hold the same value for both, or one port's settings land in the other's area.
u8 g_other_function = 0;

namespace toe_cfg {
// The position is the option number, so entries may not be moved or removed. The empty texts
// belong to numbers that applies() refuses.
const char *const msg[NVM_CFG_OPTIONS] = {
    "Dummy String",  // 0
    "[P] MAC Address                                     : ",  // 1
    "[P] NIC Power Dissipated (D3:D2:D1:D0)              : ",  // 2
    "[P] NIC Power Consumed (D3:D2:D1:D0)                : ",  // 3
    "[P] Vendor ID                                       : ",  // 4
    "[P] Vendor Device ID                                : ",  // 5
    "[P] Subsystem Vendor ID                             : ",  // 6
    "[P] Subsystem Device ID                             : ",  // 7
    "[S] Product Name                                    : ",  // 8
    "[S] Part Number                                     : ",  // 9
    "[S] Engineering Change                              : ",  // 10
    "[S] Serial Number                                   : ",  // 11
    "[S] Manufacturing ID                                : ",  // 12
    "[P] Led Mode { MacMode(0), PhyMode1(1), \n        PhyMode2(2),..., PhyMode7(7) }                  : ",  // 13
    "[S] Design Type: {NIC(0), LOM(1)}                   : ",  // 14
    "",  // 15
    "[P] BAR size: {Disabled(0), 64K(1), 128K(2), \n        ...1M(5),...16M(9), ...64M(11), ...1G(15)}      : ",  // 16
    "[P] Magic Packet WoL { Disable(0), Enable(1) }      : ",  // 17
    "[P] WoL link speed { Auto(0), ...1000FD(6) }        : ",  // 18
    "",  // 19
    "",  // 20
    "[P] WBA { Disable(0), Enable(1) }                   : ",  // 21
    "[P] WBA Link Speed { Auto(0), ...1000FD(6), \n        2500FD(8)}                                      : ",  // 22
    "[P] WBA Boot Protocol { PXE(0), RPL(1), BOOTP(2),  \n        iSCSI boot(3), reserved(4-6), None(7) }         : ",  // 23
    "[P] WBA Boot Type { Auto(0), BBS(1), Int18(2),\n    Int19(3) }                                          : ",  // 24
    "[P] WBA Delay Time (0-15) (0 defaults to 4 seconds,     \n    15 is no delay, 1-14 is delay value in second)      : ",  // 25
    "[P] WBA Setup Hot Key {Ctrl-S(0), Ctrl-B(1)}        : ",  // 26
    "[P] WBA hide setup prompt {Disable(0), Enable(1)}   : ",  // 27
    "[S] Expansion ROM size { Disabled(0),  \n        ...64k(7),...16M(15) }                          : ",  // 28
    "[S] Mgmt Firmware { Disable(0), Enable(1) }         : ",  // 29
    "",  // 30
    "",  // 31
    "",  // 32
    "[P] iSCSI MAC Address                               : ",  // 33
    "[P] WBA VLAN { Disable(0), Enable(1) }              : ",  // 34
    "[P] WBA VLAN value                                  : ",  // 35
    "[S] Vaux current overdraw { Disable(0), Enable(1) } : ",  // 36
    "[S] YMP/NCSI uses RMII { Disable/MII only(0),\n        Enable(1) }                                     : ",  // 37
    "GPIO to decide which mgmt FW to run { Disabled(0),\n    3-7 } (7416 only)                                   : ",  // 38
    "[S] Spare Number                                    : ",  // 39
    "[S] Fiber supporting 2.5G (7416S/19S only)\n    { Disable(0), Enable(1) }                           : ",  // 40
    "[S] Backplane application (7416S/19S/23S only)\n    { Disable(0), Enable(1) }                           : ",  // 41
    "YMP CRS/RXDV select (7416 Bx only){RXDV(0), CRS(1)} : ",  // 42
    "[S] YMP/NCSI PHY Timing (7416 B0 and after) \n        {Disable(0),Enable(1)}                          : ",  // 43
    "[P] SMBus Address {one byte even hex value  \n        (i.e.bit0=0)}                                   : ",  // 44
    "",  // 45
    "Serdes TxACtrl3 value (pre-emphasis, idriver, etc;\n    7416 fiber only) { 16-bit, or Disabled(0) }         : ",  // 46
    "[S] YMP Echo mode { Disabled(0), Enable(1) }        : ",  // 47
    "[S] Allow gigabit link on Vaux \n        {Disabled(0), Enable(1)}                        : ",  // 48
    "[P] Default link setting (serdes only) {Autoneg(0),\nforced 1G(3), forced 2.5G(4), AN w/1G(19),\n    AN w/2.5G(20)}                                      : ",  // 49
    "LED application (7416S A0 and B0 only)\n    {Independent(0), Multicolor(1), All_tied(2)}        : ",  // 50
    "EPB Power Dissipated (D3:D2:D1:D0) (7416 only)      : ",  // 51
    "EPB Power Consumed (D3:D2:D1:D0) (7416 only)        : ",  // 52
    "EPB Power Budget value 0 (7416 only)                : ",  // 53
    "EPB Power Budget value 1 (7416 only)                : ",  // 54
    "EPB Power Budget value 2 (7416 only)                : ",  // 55
    "EPB Power Budget value 3 (7416 only)                : ",  // 56
    "Forced L1 workaround (7416 B1)\n    { Disable(0), Enable(1) }                           : ",  // 57
    "[S] Read only VPD Vendor Specific Data (V0)         : ",  // 58
    "[S] Port swap { Disable(0), Enable(1) } \n        (7419/23 only)                                  : ",  // 59
    "[S] Remote PHY (7416S and 7419S only)\n        { Disable(0), Enable(1) }                         : ",  // 60
    "[S] PCIE Gen2 (7419/23 only) { Disable(0),\n        Enable(1) }                                     : ",  // 61
    "[S] Function hide {None(0), Reserved(1), Func1(2)} \n        (7419/23 only)                                  : ",  // 62
    "[S] Mgmt FW load choice { Any(0), NCSI(1), YMP(2),\n    IPMI(3), NCSI/IPMI(4), YMP/IPMI(5), NCSI/YMP(6) }\n        (4, 5, 6 are determined by SPIO4 (0/1), 7419 \n        & 7423 only)                                    : ",  // 63
    "[S] NCSI Package ID assignment method { SPIO(0),\n        NVRAM(1) } (7419/23 only)                       : ",  // 64
    "[S] NCSI Package ID assigned value { 0-3 } (7419/23): ",  // 65
    "[S] SMBus Timing { 100kHz(0), 400kHz(1) } (7419/23) : ",  // 66
    "[S] PCIE power budget data 0 (Bits 20-0) (7419/23)  : ",  // 67
    "[S] PCIE power budget data 1 (Bits 20-0) (7419/23)  : ",  // 68
    "[S] PCIE power budget data 2 (Bits 20-0) (7419/23)  : ",  // 69
    "[S] PCIE power budget data 3 (Bits 20-0) (7419/23)  : ",  // 70
    "[S] PCIE power budget data 4 (Bits 20-0) (7419/23)  : ",  // 71
    "[S] PCIE power budget data 5 (Bits 20-0) (7419/23)  : ",  // 72
    "[S] PCIE power budget data 6 (Bits 20-0) (7419/23)  : ",  // 73
    "[S] PCIE power budget data 7 (Bits 20-0) (7419/23)  : ",  // 74
    "[S] Prevent PCIE L1-entry {Disable(0), Enable(1)} \n        (7416, 7419/7423 only)                          : ",  // 75
    "[P] Prevent PCIE relax ordering {Disable(0), \n    Enable(1)} (7419/23)                                : ",  // 76
    "[P] Backup primary MAC address                      : ",  // 77
    "[P] Force Expansion ROM advertisement { Disable(0),\n        Enable(1) }                                     : ",  // 78
    "[S] PCIE Gen2 Preemphasis: { HW(0), 0dB(1),         \n        3_5dB(2), 6_0dB(3) } (7419/23)                  : ",  // 79
    "[P] WBA Boot Retry Count: {0, 1,...6, 7(Indefinite)}: ",  // 80
    "[S] Keep link (no link flap) on reboot {Disable(0), \n    Enable(1)} (7419/23)                                : ",  // 81
};
// Indexed by the same numbers as msg and written as a user would type them, for example power as
// four decimals with D3 first.
const char *const default_values[NVM_CFG_OPTIONS] = {
    "Dummy string",  // 0
    "02:7a:10:00:00:01",  // 1
    "10:0:0:100",  // 2
    "10:0:0:100",  // 3
    "7a10",  // 4
    "164a",  // 5
    "7a10",  // 6
    "164a",  // 7
    "Orbanne Lorexa II Ethernet Controller",  // 8
    "OBC97412A0",  // 9
    "220197-2",  // 10
    "0123456789",  // 11
    "7a10",  // 12
    "1",  // 13
    "0",  // 14
    "0",  // 15
    "3",  // 16
    "0",  // 17
    "0",  // 18
    "0",  // 19
    "0",  // 20
    "0",  // 21
    "0",  // 22
    "0",  // 23
    "0",  // 24
    "5",  // 25
    "0",  // 26
    "0",  // 27
    "0",  // 28
    "0",  // 29
    "0",  // 30
    "00:00:00:00:00:00",  // 31
    "00:00:00:00:00:00",  // 32
    "00:00:00:00:00:00",  // 33
    "0",  // 34
    "0x0000",  // 35
    "0",  // 36
    "0",  // 37
    "0",  // 38
    "OBC97412A0",  // 39
    "0",  // 40
    "0",  // 41
    "0",  // 42
    "0",  // 43
    "0x00",  // 44
    "0",  // 45
    "0",  // 46
    "0",  // 47
    "0",  // 48
    "0",  // 49
    "0",  // 50
    "10:0:0:100",  // 51
    "10:0:0:100",  // 52
    "0",  // 53
    "0",  // 54
    "0",  // 55
    "0",  // 56
    "0",  // 57
    "0",  // 58
    "0",  // 59
    "0",  // 60
    "0",  // 61
    "0",  // 62
    "0",  // 63
    "0",  // 64
    "0",  // 65
    "0",  // 66
    "0x0",  // 67
    "0x0",  // 68
    "0x0",  // 69
    "0x0",  // 70
    "0x0",  // 71
    "0x0",  // 72
    "0x0",  // 73
    "0x0",  // 74
    "0",  // 75
    "0",  // 76
    "00:00:00:00:00:00",  // 77
    "0",  // 78
    "0",  // 79
    "0",  // 80
    "0",  // 81
};
}  // namespace toe_cfg

namespace {

// Compared by applies() for option 81, which is offered only with this subsystem vendor ID.
const u32 kBrennicSvid = 0x7A25;

const char *const enable_values[] = {"Disabled", "Enabled"};
const char *const led_values[] = {"MacMode",  "PhyMode1", "PhyMode2", "PhyMode3",
                                  "PhyMode4", "PhyMode5", "PhyMode6", "PhyMode7"};
// Option 13 on two-port boards. The order differs from led_values: value 4 is MacMode2 here but
// PhyMode4 there, so the board must be known before a value is named.
const char *const pendle_led_values[] = {"MacMode",  "PhyMode1", "PhyMode2",  "PhyMode3",  "MacMode2",
                                         "PhyMode4", "PhyMode5", "PhyMode6",  "MacMode3",  "PhyMode7",
                                         "PhyMode8", "PhyMode9", "MacMode4",  "PhyMode10", "PhyMode11"};
const char *const design_values[] = {"NIC", "LOM"};
const char *const phy_values[] = {"Copper", "Fiber"};
const char *const bar_size_values[] = {"Disabled", "64k", "128k", "256k", "512k", "1M",   "2M",   "4M",
                                       "8M",       "16M", "32M",  "64M",  "128M", "256M", "512M", "1G"};
const char *const link_values[] = {"Auto", "10HD", "10FD", "100HD", "100FD", "1000HD", "1000FD", "2.5GHD", "2.5GFD"};
const char *const windows_wol_values[] = {"Disabled", "Magic", "IntPkt", "Both"};
// The null entries hold the places of the reserved values 4 to 6, so that None stays at 7. Readers
// must test for null.
const char *const boot_agent_values[] = {"PXE", "RPL", "BOOTP", "iSCSI_boot", nullptr, nullptr, nullptr, "None"};
const char *const boot_type_values[] = {"Auto", "BBS", "Int18", "Int19"};
const char *const boot_hotkey_values[] = {"Ctrl-S", "Ctrl-B"};
const char *const exp_rom_size_values[] = {"Disabled", "1k",   "2k",   "4k", "8k", "16k", "32k", "64k",
                                           "128k",     "256k", "512k", "1M", "2M", "4M",  "8M",  "16M"};
const char *const crs_dv_sel_vals[] = {"RXDV", "CRS"};
const char *const default_link_values[] = {"Autoneg", "Dummy1", "Dummy2", "Forced_1G", "Forced_2.5G"};
const char *const led_app_values[] = {"Independent", "Multicolor", "All_tied", "Dummy"};
const char *const func_hide_vals[] = {"None", "Reserved", "Func1", "Invalid"};
const char *const pn_mfw_choice_vals[] = {"Any", "NCSI", "YMP", "IPMI", "NCSI(0)/IPMI(1)", "YMP(0)/IPMI(1)",
                                          "NCSI(0)/YMP(1)"};
const char *const pn_ncsi_id_method_vals[] = {"SPIO", "NVRAM"};
const char *const pn_smbus_timing_vals[] = {"100kHz", "400kHz"};
const char *const gen2_tx_preemp_names[] = {"HW", "0dB", "3_5dB", "6_0dB"};
// Parallel to gen2_tx_preemp_names: index 2 is 3_5dB and code 0xA0000000. The codes sit in the top
// bits just as they do in the NVM word, so no shift is needed.
const u32 kPreempCodes[] = {0, 0xC0000000u, 0xA0000000u, 0xE0000000u};

// Each value names one text form, which update_cfg_value parses and extract_cfg_value prints.
enum Syntax { S_NONE, S_MAC, S_POWER, S_HEX16, S_TEXT, S_DEC, S_VLAN, S_SMBUS, S_HEX32, S_PCIE };

Syntax syntax(u32 i) {
  switch (i) {
    case 1: case 33: case 77: return S_MAC;
    case 2: case 3: case 51: case 52: return S_POWER;
    case 4: case 5: case 6: case 7: case 46: return S_HEX16;
    case 8: case 9: case 10: case 11: case 12: case 39: case 58: return S_TEXT;
    case 35: return S_VLAN;
    case 44: return S_SMBUS;
    case 53: case 54: case 55: case 56: return S_HEX32;
    case 0: case 31: case 32: return S_NONE;
    // A number not listed above counts as decimal, so a new option with another form needs its own
    // case.
    default: return i >= 67 && i <= 74 ? S_PCIE : S_DEC;
  }
}

// Tells which block must be rewritten when option i changes. Unlisted numbers fall to the hardware
// block, so a new feature option missing from feat would set the wrong mask bit and its change
// would not reach the NVM.
u8 place(u32 i) {
  static const u32 feat[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                             29, 34, 35, 44, 45, 47, 57, 60, 64, 65, 78, 80};
  if ((i >= 8 && i <= 12) || i == 58) return CFG_BLK_VPD;
  if (i == 39) return CFG_BLK_DIR;
  for (u32 f : feat)
    if (f == i) return CFG_BLK_FEAT;
  return CFG_BLK_HW;
}

// The option's decimal field (S_DEC options and option 35).
u32 *field32(nvm_cfg_t *c, u32 i) {
  switch (i) {
    case 76: return &c->prevent_pcie_relax;
    case 79: return &c->gen2_tx_preemp;
    case 80: return &c->wba_boot_retry;
    case 81: return &c->link_flap;
    default: return nullptr;
  }
}
// Same idea for the 16-bit fields. An option number appears in just one of the three width
// lookups, and null means the field has another width or form.
u16 *field16(nvm_cfg_t *c, u32 i) {
  switch (i) {
    case 23: return &c->wba_boot_agent;
    case 35: return &c->wba_vlan_value;
    case 46: return &c->serdes_txctl3;
    default: return nullptr;
  }
}
u8 *field8(nvm_cfg_t *c, u32 i) {
  switch (i) {
    case 13: return &c->led_mode;
    case 14: return &c->design_type;
    case 15: return &c->phy_type;
    case 16: return &c->bar_size;
    case 17: return &c->wol_enable;
    case 18: return &c->wol_link_speed;
    case 19: return &c->wol_windows_default;
    case 20: return &c->wol_advertise_1000;
    case 21: return &c->wba_enable;
    case 22: return &c->wba_link_speed;
    case 24: return &c->wba_boot_type;
    case 25: return &c->wba_delay;
    case 26: return &c->wba_hotkey;
    case 27: return &c->wba_show_prompt;
    case 28: return &c->exp_rom_size;
    case 29: return &c->mfw_enable;
    case 30: return &c->imd_link_override;
    case 34: return &c->wba_vlan_enable;
    case 36: return &c->vaux_overdraw;
    case 37: return &c->ymp_use_rmii;
    case 38: return &c->gpio_choice;
    case 40: return &c->fiber_2_5g;
    case 41: return &c->backplane_app;
    case 42: return &c->crs_dv_sel;
    case 43: return &c->ymp_phy_timing;
    case 44: return &c->smbus_addr;
    case 45: return &c->smbus_enable;
    case 47: return &c->imd_echo_mode;
    case 48: return &c->vaux_gig_link;
    case 49: return &c->default_link;
    case 50: return &c->led_app;
    case 57: return &c->forced_l1_workaround;
    case 59: return &c->port_swap;
    case 60: return &c->remote_phy_enable;
    case 61: return &c->pcie_gen2_enable;
    case 62: return &c->func_hide;
    case 63: return &c->pn_mfw_choice;
    case 64: return &c->pn_ncsi_id_method;
    case 65: return &c->pn_ncsi_id;
    case 66: return &c->pn_smbus_timing;
    case 75: return &c->no_l1_entry;
    case 78: return &c->force_exp_rom_adv;
    default: return nullptr;
  }
}

// Tries the three widths in turn; an option without a numeric field reads as 0.
u32 get_num(nvm_cfg_t *c, u32 i) {
  if (u8 *p = field8(c, i)) return *p;
  if (u16 *p = field16(c, i)) return *p;
  if (u32 *p = field32(c, i)) return *p;
  return 0;
}
// Narrows to the width of the field without a check, so the range must be tested beforehand, as
// update_cfg_value does with its max.
void set_num(nvm_cfg_t *c, u32 i, u32 v) {
  if (u8 *p = field8(c, i)) *p = (u8)v;
  else if (u16 *p = field16(c, i)) *p = (u16)v;
  else if (u32 *p = field32(c, i)) *p = v;
}

// Any number other than 1 and 33 yields the backup address, so callers must have established the
// S_MAC syntax first. The two lookups below fall through in the same way.
u8 *mac_field(nvm_cfg_t *c, u32 i) { return i == 1 ? c->mac : i == 33 ? c->iscsi_mac : c->backup_mac; }
u8 *power_field(nvm_cfg_t *c, u32 i) {
  return i == 2 ? c->power_dissipated : i == 3 ? c->power_consumed : i == 51 ? c->epb_power_dissipated
                                                                              : c->epb_power_consumed;
}
u16 *id_field(nvm_cfg_t *c, u32 i) { return i == 4 ? &c->vid : i == 5 ? &c->vdid : i == 6 ? &c->svid : &c->sdid; }
// The count leaves out the terminator: the field has room for stored + 1 bytes, and
// update_cfg_value clears that many.
struct TextField {
  char *p;
  size_t stored;  // characters kept
};
// The VPD field of options 8-12 and 58.
u32 vpd_bit(u32 i) {
  switch (i) {
    case 8: return VPD_DEF_PRODUCT_NAME;
    case 9: return VPD_DEF_PART_NUMBER;
    case 10: return VPD_DEF_EC;
    case 11: return VPD_DEF_SERIAL;
    case 12: return VPD_DEF_MFG_ID;
    default: return VPD_DEF_V0;
  }
}
TextField text_field(nvm_cfg_t *c, u32 i) {
  switch (i) {
    case 8: return {c->vpd_info.product_name, 47};
    case 9: return {c->vpd_info.part_number, 16};
    case 10: return {c->vpd_info.ec_number, 10};
    case 11: return {c->vpd_info.serial_number, 16};
    case 12: return {c->vpd_info.manufacturing_id, 4};
    case 39: return {reinterpret_cast<char *>(c->spare_num), 16};
    default: return {c->vpd_info.v0, 16};
  }
}

// Value names by option: the table, or null for the options rendered otherwise.
const char *const *names_of(u32 i, bool two, size_t *n) {
  switch (i) {
    case 13:
      if (two) {
        *n = sizeof pendle_led_values / sizeof *pendle_led_values;
        return pendle_led_values;
      }
      *n = sizeof led_values / sizeof *led_values;
      return led_values;
// The argument must be a real array, not a pointer, or the sizeof quotient would not be its
// length.
#define CASE(k, t)                    \
  case k:                             \
    *n = sizeof t / sizeof *t;        \
    return t;
      CASE(14, design_values)
      CASE(15, phy_values)
      CASE(16, bar_size_values)
      CASE(18, link_values)
      CASE(22, link_values)
      CASE(19, windows_wol_values)
      CASE(23, boot_agent_values)
      CASE(24, boot_type_values)
      CASE(26, boot_hotkey_values)
      CASE(28, exp_rom_size_values)
      CASE(42, crs_dv_sel_vals)
      CASE(50, led_app_values)
      CASE(62, func_hide_vals)
      CASE(64, pn_ncsi_id_method_vals)
      CASE(66, pn_smbus_timing_vals)
#undef CASE
    default:
      *n = 0;
      return nullptr;
  }
}

// The 0/1 options shown through enable_values.
bool enable_option(u32 i) {
  // These options hold 0 or 1. The list is consulted only after names_of has found no table.
  static const u32 list[] = {17, 20, 21, 27, 29, 30, 34, 36, 37, 40, 41, 43, 45,
                             47, 48, 57, 59, 60, 61, 75, 76, 78, 81};
  for (u32 k : list)
    if (k == i) return true;
  return false;
}

// A snapshot of the board facts that the rules depend on, taken from Tcl variables at each call,
// so a change of selected device is seen the next time.
struct Ctx {
  std::string board, rev, phy;
  u32 svid = 0;
  u32 dev = 0;
  bool two = false;
  bool is(const char *b) const { return board == b; }
  bool in(std::initializer_list<const char *> l) const {
    for (const char *b : l)
      if (board == b) return true;
    return false;
  }
};

std::string text_of(Tcl_Interp *interp, const char *key) {
  const char *t = toe_get_text(interp, key);
  // A std::string may not be built from a null pointer, so an unset variable becomes an empty text
  // that matches no board name.
  return t ? t : "";
}

bool read_ctx(const NVM_INTERFACE &nvm, Ctx *c) {
  if (!toe_dev(nvm, &c->dev)) return false;
  c->board = text_of(nvm.m_tcl_interp, "BOARD");
  c->rev = text_of(nvm.m_tcl_interp, "CHIP_REV");
  c->phy = text_of(nvm.m_tcl_interp, "PHY_TYPE");
  c->svid = (u32)toe_get_long_or(nvm.m_tcl_interp, "SVID", 0);
  // The board text is read as a decimal number; one that does not begin with a number gives 0.
  c->two = toe_two_port_board((u32)strtoul(c->board.c_str(), nullptr, 10));
  return true;
}

// The rule table for where an option may be shown or changed. The incl flag matters only to the
// MAC addresses 1, 33 and 77, which callers can leave out; numbers without a rule apply to each
// board.
bool applies(const Ctx &c, u32 i, bool incl) {
  // The two tests are not opposites: a PHY text that is neither passes "not copper" and also fails
  // "serdes".
  const bool copper = c.phy == "COPPER", serdes = c.phy == "SERDES";
  const bool five = c.in({"7412", "7416", "7419", "7423", "86390"});
  const bool pair = c.in({"7419", "7423", "86390"});
  switch (i) {
    case 0: case 15: case 19: case 20: case 30: case 31: case 32: case 45: return false;
    case 1: case 77: return incl;
    case 33: return incl && !c.is("7423");
    case 37: return c.in({"7416", "7419", "7423", "86390"});
    case 38: case 51: case 52: case 53: case 54: case 55: case 56: return c.is("7416");
    case 40: return c.in({"7416", "7419"}) && !copper;
    case 41: return !c.is("86390") && !copper;
    // Applies to a 7416 later than revision A0 and to each board outside the five listed.
    case 42: return (c.is("7416") && c.rev != "A0") || !five;
    case 43: return !c.is("7412") && !(c.is("7416") && c.rev == "A0");
    case 46: return !c.is("86390") && !copper;
    case 50: return c.is("7416") && serdes;
    case 57: return c.is("7416") && (c.rev == "B0" || c.rev == "B1" || c.dev == 0);
    case 59: return !c.is("86390");
    case 60: return !c.is("7412") && !copper && !(c.is("7423") && serdes);
    case 61: case 62: case 63: case 64: case 65: case 66: case 76: case 79: return pair;
    case 75: return c.in({"7416", "7419", "7423"});
    case 81: return c.in({"7419", "7423"}) && !serdes && c.svid == kBrennicSvid;
    // 67 to 74 are the PCIe budget words of the 7419 kind; anything else applies as long as the
    // number is in range.
    default: return i >= 67 && i <= 74 ? pair : i < NVM_CFG_OPTIONS;
  }
}

bool parse_dec(const char *s, u32 *out) {
  // strtoul would accept leading blanks and a sign, turning "-1" into a huge number, so the first
  // character must be a digit.
  if (!s || !isdigit((unsigned char)*s)) return false;
  // strtoul sets errno on overflow but does not clear it, so an old value would look like a
  // failure. The comparison with 0xFFFFFFFF is for platforms where long has 64 bits.
  errno = 0;
  char *end = nullptr;
  unsigned long v = strtoul(s, &end, 10);
  if (*end || errno || v > 0xFFFFFFFFul) return false;
  *out = (u32)v;
  return true;
}

// The digit limit bounds the value, so the conversion cannot overflow. With digits at 4, "0x7a10"
// and "7a10" pass and "12345" is refused; the prefix is not counted.
bool parse_hex(const char *s, u32 digits, u32 *out) {
  if (!s) return false;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  const size_t n = strlen(s);
  if (n == 0 || n > digits) return false;
  for (size_t k = 0; k < n; ++k)
    if (!isxdigit((unsigned char)s[k])) return false;
  *out = (u32)strtoul(s, nullptr, 16);
  return true;
}

// Wants exactly six two-digit groups with colons between them. Bytes are collected in a local
// array and copied at the end, so a bad text leaves the caller's address unchanged.
bool parse_mac(const char *s, u8 *mac) {
  u8 out[6];
  for (int k = 0; k < 6; ++k) {
    // The first test fails on the terminator, so a short text is never read past its end.
    if (!isxdigit((unsigned char)s[0]) || !isxdigit((unsigned char)s[1])) return false;
    char two[3] = {s[0], s[1], 0};
    out[k] = (u8)strtoul(two, nullptr, 16);
    s += 2;
    if (k < 5 && *s++ != ':') return false;
  }
  if (*s) return false;
  memcpy(mac, out, 6);
  return true;
}

bool parse_power(const char *s, u8 *p) {
  u32 v[4];
  std::string t = s ? s : "";
  size_t from = 0;
  for (int k = 0; k < 4; ++k) {
    size_t colon = t.find(':', from);
    // The first three numbers must be followed by a colon and the fourth must not, which rules out
    // both missing and extra parts.
    if ((k < 3) != (colon != std::string::npos)) return false;
    if (!parse_dec(t.substr(from, colon == std::string::npos ? std::string::npos : colon - from).c_str(), &v[k]))
      return false;
    from = colon + 1;
  }
  // The text "10:0:0:100" puts 10 in p[3] and 100 in p[0]. Writing starts after all four parts
  // have parsed.
  for (int k = 0; k < 4; ++k) p[3 - k] = (u8)v[k];  // D3 first in the text
  return true;
}

// ---- NVM words of the selected port ----

struct Areas {
  u32 hw[64], feat[64], dir[TOE_DIR_LEN / 4];
  media_vpd_t vpd;
};

// Lets the code use absolute NVM addresses. The address must be a multiple of four within the 256
// bytes from TOE_HW_INFO, since the index is not checked; feat follows the same rule.
u32 &hw(Areas &a, u32 addr) { return a.hw[(addr - TOE_HW_INFO) / 4]; }
u32 &feat(Areas &a, u32 addr) { return a.feat[(addr - TOE_FEAT_INFO) / 4]; }

// The high word carries the first two bytes: 0x0000027A and 0x10000001 become 02:7a:10:00:00:01.
// mac_to is the inverse and leaves the upper half of the high word zero.
void mac_from(u32 hi, u32 lo, u8 *m) {
  m[0] = (u8)(hi >> 8);
  m[1] = (u8)hi;
  m[2] = (u8)(lo >> 24);
  m[3] = (u8)(lo >> 16);
  m[4] = (u8)(lo >> 8);
  m[5] = (u8)lo;
}
void mac_to(const u8 *m, u32 *hi, u32 *lo) {
  *hi = (u32)m[0] << 8 | m[1];
  *lo = (u32)m[2] << 24 | (u32)m[3] << 16 | (u32)m[4] << 8 | m[5];
}
// Shifts make the order independent of the host: d[0] is the lowest byte. The word 0x0A000064
// gives d[0] = 100 and d[3] = 10, which option 2 shows as 10:0:0:100. bytes_to reverses it.
void bytes_from(u32 w, u8 *d) {
  for (int k = 0; k < 4; ++k) d[k] = (u8)(w >> (8 * k));
}
u32 bytes_to(const u8 *d) { return (u32)d[0] | (u32)d[1] << 8 | (u32)d[2] << 16 | (u32)d[3] << 24; }

// The port areas: the selected port's, inverted by g_other_function; false (flag cleared)
// for the other function of a one-port chip.
bool port_areas(Tcl_Interp *interp, bool two, u32 *hwBase, u32 *featBase) {
  if (!two) {
    if (g_other_function) {
      // Clearing the flag lets the next call work on the only port there is.
      g_other_function = 0;
      return false;
    }
    *hwBase = 0x134;
    *featBase = 0x214;
    return true;
  }
  // With two ports the flag swaps the choice: the first port uses 0x134 and 0x214, the second
  // 0x188 and 0x288.
  bool first = toe_first_port(interp);
  if (g_other_function) first = !first;
  *hwBase = first ? 0x134u : 0x188u;
  *featBase = first ? 0x214u : 0x288u;
  return true;
}

}  // namespace

// A nonzero flag turns a code into its index, zero does the reverse. The result is 1 in each case,
// and an unknown input prints a message and leaves the output alone, so callers must give the
// output a starting value.
u32 gen2_tx_preemp_val_index(u32 *p_val, u32 *p_index, u8 flag) {
  if (flag) {
    for (u32 k = 0; k < 4; ++k)
      if (kPreempCodes[k] == *p_val) {
        *p_index = k;
        return 1;
      }
    printfWrapper("invalid gen2_tx_preemp value\n");
    return 1;
  }
  if (*p_index < 4)
    *p_val = kPreempCodes[*p_index];
  else
    printfWrapper("invalid gen2_tx_preemp index\n");
  return 1;
}

// Reads the four places into local memory and unpacks them for the selected port. Returns 0 on
// success; when a read or the port choice fails it returns 1 before any field has been changed.
u32 load_cfg(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr) {
  u32 dev = 0;
  if (!cfg_ptr || !toe_dev(nvm, &dev)) return 1;
  Areas a;
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_HW_INFO, 256, a.hw, true) != 0 ||
      nvm.m_td_read_nv_mem_blk(dev, TOE_FEAT_INFO, 256, a.feat, true) != 0 ||
      nvm.m_td_read_nv_mem_blk(dev, TOE_VPD, 256, reinterpret_cast<u32 *>(&a.vpd), true) != 0 ||
      nvm.m_td_read_nv_mem_blk(dev, TOE_DIR, TOE_DIR_LEN, a.dir, true) != 0)
    return 1;
  const u32 board = toe_board(nvm.m_tcl_interp);
  const bool two = toe_two_port_board(board);
  u32 ph = 0, pf = 0;
  if (!port_areas(nvm.m_tcl_interp, two, &ph, &pf)) {
    printfWrapper("This is a single port device or image file\n");
    return 1;
  }
  nvm_cfg_t &c = *cfg_ptr;
  u8 spare[17] = {0};
  for (u32 k = 0; k < 4; ++k) bytes_from(a.dir[(TOE_SPARE_NUM - TOE_DIR) / 4 + k], spare + 4 * k);
  memset(c.spare_num, 0, sizeof c.spare_num);
  // Copies up to the first zero byte or 16 characters; the memset before it clears what a longer
  // earlier number would leave behind.
  memcpy(c.spare_num, spare, strnlen(reinterpret_cast<const char *>(spare), 16));
  mac_from(hw(a, ph), hw(a, ph + 4), c.mac);
  mac_from(hw(a, ph + 0x28), hw(a, ph + 0x2C), c.iscsi_mac);
  mac_from(hw(a, ph + 0x30), hw(a, ph + 0x34), c.backup_mac);
  bytes_from(hw(a, 0x11C), c.power_dissipated);
  bytes_from(hw(a, 0x120), c.power_consumed);
  // Two-port boards keep the IDs with each port, others in one common pair of words. store_cfg
  // must make the same choice.
  const u32 idw = two ? hw(a, ph + 0x20) : hw(a, 0x104);
  const u32 subw = two ? hw(a, ph + 0x24) : hw(a, 0x108);
  // The halves are ordered differently in the two words. The vendor is the high half of the first,
  // so 0x7A10164A gives vendor 7A10 and device 164A, but the low half of the subsystem word.
  c.vid = (u16)(idw >> 16);
  c.vdid = (u16)idw;
  c.sdid = (u16)(subw >> 16);
  c.svid = (u16)subw;
  const u32 s = hw(a, 0x124);
  const u32 p8 = hw(a, ph + 8);
  c.design_type = s & 1;
  c.port_swap = (s >> 1) & 1;
  c.vaux_overdraw = (s >> 2) & 1;
  c.ymp_use_rmii = (s >> 3) & 1;
  c.fiber_2_5g = (s >> 5) & 1;
  c.backplane_app = (s >> 6) & 1;
  c.crs_dv_sel = (s >> 7) & 1;
  // Two-port boards have a four-bit mode in the port's own word; others have three bits in the
  // common word.
  c.led_mode = two ? (u8)((p8 >> 24) & 0xF) : (u8)((s >> 8) & 7);
  c.ymp_phy_timing = (s >> 11) & 1;
  // The same three bits mean one thing on one-port boards and another on two-port boards. Both
  // fields are filled, and store_cfg writes back the one that fits the board. The two bits at 16
  // are treated alike.
  c.gpio_choice = c.pn_mfw_choice = (u8)((s >> 12) & 7);
  c.vaux_gig_link = (s >> 15) & 1;
  c.led_app = c.func_hide = (u8)((s >> 16) & 3);
  c.pcie_gen2_enable = (s >> 18) & 1;
  c.pn_smbus_timing = (s >> 19) & 1;
  c.link_flap = (s >> 24) & 1;
  // Kept unshifted so that it can be compared with kPreempCodes directly.
  c.gen2_tx_preemp = s & 0xF0000000u;
  c.serdes_txctl3 = (u16)p8;
  c.default_link = (u8)((p8 >> 16) & 0x1F);
  if (two) c.prevent_pcie_relax = (p8 >> 21) & 1;
  // The bit lives in a word of its own on the 7416, but in the common word on the 7419 and 7423.
  if (board == 7416) c.no_l1_entry = (hw(a, 0x12C) >> 24) & 1;
  if (board == 7419 || board == 7423) c.no_l1_entry = (s >> 20) & 1;
  // The power words from 0x1DC on are unpacked twice, as the 7416's EPB values and as eight PCIe
  // budget words. Only one reading is meaningful for a given board, and store_cfg writes just that
  // one.
  bytes_from(hw(a, 0x1DC), c.epb_power_consumed);
  bytes_from(hw(a, 0x1E0), c.epb_power_dissipated);
  for (u32 k = 0; k < 4; ++k) c.epb_pwr_bgt[k] = hw(a, 0x1E8 + 4 * k);
  for (u32 k = 0; k < 8; ++k) c.pcie_pwr_bgt[k] = hw(a, 0x1DC + 4 * k);
  const u32 f0 = feat(a, pf), f4 = feat(a, pf + 4), f8 = feat(a, pf + 8), fc = feat(a, pf + 0xC);
  c.bar_size = f0 & 0xF;
  c.force_exp_rom_adv = (f0 >> 23) & 1;
  c.wol_enable = (f0 >> 24) & 1;
  c.wba_enable = (f0 >> 25) & 1;
  c.mfw_enable = (f0 >> 26) & 1;
  c.remote_phy_enable = (f0 >> 27) & 1;
  c.wol_link_speed = f4 & 0xF;
  c.wol_windows_default = (f4 >> 4) & 3;
  c.wol_advertise_1000 = (f4 >> 6) & 1;
  // The protocol has three bits that are not adjacent: the lower two at 0 and the third at bit 22.
  // With all three set the value is 7, shown as None.
  c.wba_boot_agent = (u16)((f8 & 3) | (((f8 >> 22) & 1) << 2));
  c.wba_link_speed = (f8 >> 2) & 0xF;
  c.wba_show_prompt = (f8 >> 6) & 1;
  c.wba_hotkey = (f8 >> 7) & 1;
  c.exp_rom_size = (u8)(f8 >> 8);
  c.wba_delay = (f8 >> 16) & 0xF;
  c.wba_boot_type = (f8 >> 20) & 3;
  c.wba_boot_retry = (f8 >> 23) & 7;
  c.imd_echo_mode = (fc >> 1) & 1;
  c.pn_ncsi_id_method = (fc >> 3) & 1;
  c.pn_ncsi_id = (fc >> 4) & 3;
  c.wba_vlan_value = (u16)feat(a, pf + 0x10);
  c.wba_vlan_enable = (feat(a, pf + 0x10) >> 16) & 1;
  // One byte holds both settings: 0xA5 means address 0xA4 with the enable bit on. That is why
  // option 44 accepts even values only.
  c.smbus_addr = (u8)(feat(a, pf + 0x30) & 0xFE);
  c.smbus_enable = feat(a, pf + 0x30) & 1;
  // Counts as enabled on an exact match of the whole word, the same one store_cfg writes.
  c.forced_l1_workaround = feat(a, pf + 0x38) == 0xD8000BB8u;
  get_vpd_info(&c.vpd_info, &a.vpd, 1);
  // No VPD field has been edited since this load.
  c.vpd_asked = c.vpd_defaulted = 0;
  return 0;
}

u32 store_cfg(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr, u8 block_mask) {
  u32 dev = 0;
  if (!cfg_ptr || !toe_dev(nvm, &dev)) return 1;
  const u32 board = toe_board(nvm.m_tcl_interp);
  const bool two = toe_two_port_board(board);
  u32 ph = 0, pf = 0;
  if (!port_areas(nvm.m_tcl_interp, two, &ph, &pf)) return 1;
  const nvm_cfg_t &c = *cfg_ptr;
  Areas a;
  // Every place is read before any is written: a read that fails leaves the NVM as it was.
  const bool vpdToo = (block_mask & CFG_BLK_VPD) != 0;
  if (((block_mask & CFG_BLK_DIR) && nvm.m_td_read_nv_mem_blk(dev, TOE_DIR, TOE_DIR_LEN, a.dir, true) != 0) ||
      ((block_mask & CFG_BLK_HW) && nvm.m_td_read_nv_mem_blk(dev, TOE_HW_INFO, 256, a.hw, true) != 0) ||
      ((block_mask & CFG_BLK_FEAT) && nvm.m_td_read_nv_mem_blk(dev, TOE_FEAT_INFO, 256, a.feat, true) != 0) ||
      (vpdToo && nvm.m_td_read_nv_mem_blk(dev, TOE_VPD, 256, reinterpret_cast<u32 *>(&a.vpd), true) != 0))
    return 1;
  const Areas old = a;
  // The VPD area is written only when a VPD field changes; a change it cannot take is
  // refused before any block is written.
  vpd_store_t vpd_action = VPD_STORE_UNCHANGED;
  if (vpdToo) {
    const char *why = "";
    vpd_action = vpd_store_area(&c.vpd_info, &a.vpd, true, &why, c.vpd_asked, c.vpd_defaulted);
    if (vpd_action == VPD_STORE_REFUSED) {
      printfWrapper("%s", why);
      return 1;
    }
  }
  if (block_mask & CFG_BLK_DIR)
    for (u32 k = 0; k < 4; ++k) a.dir[(TOE_SPARE_NUM - TOE_DIR) / 4 + k] = bytes_to(c.spare_num + 4 * k);
  if (block_mask & CFG_BLK_HW) {
    hw(a, 0x100) = 0x41000000u;
    mac_to(c.mac, &hw(a, ph), &hw(a, ph + 4));
    hw(a, 0x11C) = bytes_to(c.power_dissipated);
    hw(a, 0x120) = bytes_to(c.power_consumed);
    const u32 idw = (u32)c.vid << 16 | c.vdid, subw = (u32)c.sdid << 16 | c.svid;
    if (two) {
      hw(a, ph + 0x20) = idw;
      hw(a, ph + 0x24) = subw;
    } else {
      hw(a, 0x104) = idw;
      hw(a, 0x108) = subw;
    }
    if ((hw(a, 0x128) & 0x00FFF000u) == 0)
      hw(a, 0x128) |= (u32)toe_get_long_or(nvm.m_tcl_interp, "NVM_SIZE", 0) & 0x00FFF000u;
    u32 s = (c.design_type & 1u) | (c.port_swap & 1u) << 1 | (c.vaux_overdraw & 1u) << 2 |
            (c.ymp_use_rmii & 1u) << 3 | (c.fiber_2_5g & 1u) << 5 | (c.backplane_app & 1u) << 6 |
            (c.crs_dv_sel & 1u) << 7 | (c.ymp_phy_timing & 1u) << 11 | (c.vaux_gig_link & 1u) << 15 |
            (c.pcie_gen2_enable & 1u) << 18 | (c.pn_smbus_timing & 1u) << 19 | (c.link_flap & 1u) << 24 |
            (c.gen2_tx_preemp & 0xF0000000u);
    s |= ((two ? c.pn_mfw_choice : c.gpio_choice) & 7u) << 12;
    s |= ((two ? c.func_hide : c.led_app) & 3u) << 16;
    if (!two && c.led_mode >= 1 && c.led_mode <= 7) s |= (u32)c.led_mode << 8;
    if (board == 7419 || board == 7423) s |= (c.no_l1_entry & 1u) << 20;
    hw(a, 0x124) = s;
    u32 p8 = (u32)(c.default_link & 0x1F) << 16 | c.serdes_txctl3;
    if (two) p8 |= (u32)(c.led_mode & 0xF) << 24 | (c.prevent_pcie_relax & 1u) << 21;
    hw(a, ph + 8) = p8;
    mac_to(c.iscsi_mac, &hw(a, ph + 0x28), &hw(a, ph + 0x2C));
    mac_to(c.backup_mac, &hw(a, ph + 0x30), &hw(a, ph + 0x34));
    if (board == 7416) {
      hw(a, 0x12C) = (hw(a, 0x12C) & ~(1u << 24)) | (c.no_l1_entry & 1u) << 24;
      hw(a, 0x1DC) = bytes_to(c.epb_power_consumed);
      hw(a, 0x1E0) = bytes_to(c.epb_power_dissipated);
      for (u32 k = 0; k < 4; ++k) hw(a, 0x1E8 + 4 * k) = c.epb_pwr_bgt[k];
    } else {
      for (u32 k = 0; k < 8; ++k) hw(a, 0x1DC + 4 * k) = c.pcie_pwr_bgt[k];
    }
  }
  if (block_mask & CFG_BLK_FEAT) {
    feat(a, 0x200) = 0x41000000u;
    const u32 f0 = (c.bar_size & 0xFu) | (c.force_exp_rom_adv & 1u) << 23 | (c.wol_enable & 1u) << 24 |
                   (c.wba_enable & 1u) << 25 | (c.mfw_enable & 1u) << 26 | (c.remote_phy_enable & 1u) << 27;
    const u32 f4 = (c.wol_link_speed & 0xFu) | (u32)(c.wol_windows_default & 3u) << 4 |
                   (c.wol_advertise_1000 & 1u) << 6;
    const u32 f8 = (feat(a, pf + 8) & 0xFC000000u) | (c.wba_boot_agent & 3u) | ((c.wba_boot_agent >> 2) & 1u) << 22 |
                   (c.wba_link_speed & 0xFu) << 2 | (c.wba_show_prompt & 1u) << 6 | (c.wba_hotkey & 1u) << 7 |
                   (u32)c.exp_rom_size << 8 | (c.wba_delay & 0xFu) << 16 | (c.wba_boot_type & 3u) << 20 |
                   (c.wba_boot_retry & 7u) << 23;
    const u32 fc = (c.imd_echo_mode & 1u) << 1 | (c.pn_ncsi_id_method & 1u) << 3 | (c.pn_ncsi_id & 3u) << 4;
    feat(a, pf) = f0;
    feat(a, pf + 4) = f4;
    feat(a, pf + 8) = f8;
    feat(a, pf + 0xC) = fc;
    feat(a, pf + 0x10) = c.wba_vlan_value | (c.wba_vlan_enable & 1u) << 16;
    feat(a, pf + 0x30) = (feat(a, pf + 0x30) & 0xFFFFFF00u) | (c.smbus_addr & 0xFEu) | (c.smbus_enable & 1u);
    feat(a, pf + 0x38) = c.forced_l1_workaround ? 0xD8000BB8u : 0;
    if (two) {
      // The shared options live in both ports' areas.
      const u32 of = pf == 0x214u ? 0x288u : 0x214u;
      feat(a, of + 8) = (feat(a, of + 8) & ~0xFF00u) | (u32)c.exp_rom_size << 8;
      feat(a, of) = (feat(a, of) & ~(3u << 26)) | (f0 & (3u << 26));
      feat(a, of + 0xC) = (feat(a, of + 0xC) & ~0x3Au) | fc;
    }
  }
  const bool vpdWrite = vpd_action == VPD_STORE_WRITE;
  // Each place goes in one write with its check word; when one fails, those before it (and it)
  // get their old bytes back, so that the NVM holds the old configuration or the new one.
  struct Place {
    bool on;
    u32 at, len;
    u8 *now;
    const u32 *was;
    u32 flag;
  } const places[] = {
      {(block_mask & CFG_BLK_DIR) != 0, TOE_DIR, TOE_DIR_LEN, reinterpret_cast<u8 *>(a.dir), old.dir, PRG_CAL_CRC},
      {(block_mask & CFG_BLK_HW) != 0, TOE_HW_INFO, 256, reinterpret_cast<u8 *>(a.hw), old.hw, PRG_CAL_CRC},
      {(block_mask & CFG_BLK_FEAT) != 0, TOE_FEAT_INFO, 256, reinterpret_cast<u8 *>(a.feat), old.feat, PRG_CAL_CRC},
      {vpdWrite, TOE_VPD, 256, reinterpret_cast<u8 *>(&a.vpd), reinterpret_cast<const u32 *>(&old.vpd), 0},
  };
  const size_t count = sizeof places / sizeof places[0];
  for (size_t i = 0; i < count; ++i) {
    const Place &p = places[i];
    if (!p.on) continue;
    const u32 bytes = p.flag == PRG_CAL_CRC ? p.len - 4 : p.len;
    if (program_nvm(nvm, p.now, bytes, p.at, p.flag, nullptr) == 0) continue;
    bool restored = true;
    for (size_t k = i + 1; k-- > 0;) {
      if (!places[k].on) continue;
      std::vector<u32> w(places[k].was, places[k].was + places[k].len / 4);
      restored = nvm.m_td_write_nv_mem_blk(dev, places[k].at, places[k].len, w.data(), true) == 0 && restored;
    }
    if (!restored) {
      printfWrapper("Error, the previous configuration could not be put back.\n");
      // The NVM holds part of the change: the request answers so, not as a change refused whole.
      toe_note_put_back_failed();
    }
    return 1;
  }
  return 0;
}

// Returns 1 when the option applies to the selected board. err_msg may be null; otherwise it needs
// room for 80 characters, and it is emptied even when no reason is given.
u32 applicable_cfg_value(NVM_INTERFACE nvm, u32 index, u8 incl_specifics, char *err_msg) {
  Ctx c;
  if (!read_ctx(nvm, &c)) return 0;
  if (err_msg) err_msg[0] = 0;
  if (index >= NVM_CFG_OPTIONS) return 0;
  if (index == 33 && incl_specifics && c.is("7423") && err_msg) snprintf(err_msg, 80, "N/A for 7423");
  return applies(c, index, incl_specifics != 0) ? 1 : 0;
}

// Checks a typed value and puts it in its field; nothing reaches the NVM until store_cfg. Returns
// 0 when accepted, and 1 when refused, with the field unchanged. A reason is written to err_msg
// for some refusals only.
u32 update_cfg_value(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr, u32 index, const char *val_string, char *err_msg,
                     u8 *block_mask) {
  if (!cfg_ptr || !val_string) return 1;
  if (!applicable_cfg_value(nvm, index, 1, err_msg)) return 1;
  Ctx c;
  if (!read_ctx(nvm, &c)) return 1;
  if (err_msg) err_msg[0] = 0;
  const long vaux = toe_get_long_or(nvm.m_tcl_interp, "VAUX_PRESET", 0);
  if (index >= NVM_CFG_OPTIONS) return 1;
  nvm_cfg_t &cfg = *cfg_ptr;
  auto append = [&](const char *t) {
    // Limits the whole message to 79 characters plus the terminator, matching the 80 used by
    // applicable_cfg_value.
    if (err_msg) strncat(err_msg, t, 79 - strlen(err_msg));
  };
  u32 v = 0;
  switch (syntax(index)) {
    case S_NONE: return 1;
    case S_MAC:
      if (!parse_mac(val_string, mac_field(&cfg, index))) return 1;
      break;
    case S_POWER:
      if (!parse_power(val_string, power_field(&cfg, index))) return 1;
      break;
    case S_HEX16:
      if (!parse_hex(val_string, 4, &v)) return 1;
      // Option 46 shares the four-digit hex form with the IDs but has its own field, and id_field
      // would return the subsystem device ID for it.
      if (index == 46)
        cfg.serdes_txctl3 = (u16)v;
      else
        *id_field(&cfg, index) = (u16)v;
      break;
    case S_HEX32:
      if (!parse_hex(val_string, 8, &v)) return 1;
      cfg.epb_pwr_bgt[index - 53] = v;
      break;
    case S_PCIE:
      // The budget data has 21 bits, so 0x1FFFFF is the largest value accepted.
      if (!parse_hex(val_string, 8, &v) || v >= 0x200000u) return 1;
      cfg.pcie_pwr_bgt[index - 67] = v;
      break;
    case S_SMBUS:
      // Bit 0 of that byte in NVM is the enable flag, so an odd address would collide with it.
      if (!parse_hex(val_string, 2, &v) || (v & 1)) return 1;
      cfg.smbus_addr = (u8)v;
      break;
    case S_VLAN: {
      Tcl_Obj *o = Tcl_NewStringObj(val_string, -1);
      // Tcl's own number parser accepts decimal as well as 0x forms. The reference is taken before
      // the call and dropped after it, which frees the object.
      Tcl_IncrRefCount(o);
      Tcl_WideInt w = 0;
      // A text that is no integer leaves the value as it was.
      if (Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK) cfg.wba_vlan_value = (u16)w;
      Tcl_DecrRefCount(o);
      break;
    }
    case S_TEXT: {
      TextField f = text_field(&cfg, index);
      // A product name that is too long is refused, while the other texts are cut: option 10 keeps
      // its first 10 characters.
      if (index == 8 && strlen(val_string) > 47) return 1;
      // A typed pair of quotes or braces stands for empty text. extract_cfg_value prints the
      // quotes for an empty field, so its output can be fed back in.
      if (index == 58 && (!strcmp(val_string, "\"\"") || !strcmp(val_string, "{}"))) val_string = "";
      memset(f.p, 0, f.stored + 1);
      memcpy(f.p, val_string, strnlen(val_string, f.stored));
      if (index != 39) cfg.vpd_asked |= vpd_bit(index);
      break;
    }
    case S_DEC: {
      if (!parse_dec(val_string, &v)) return 1;
      // The limit of 1 suits the on/off options; those with more values raise it below. The limits
      // must stay within the name tables, for example 14 for the fifteen two-port LED modes.
      u32 max = 1;
      switch (index) {
        case 13: max = c.two ? 14 : 7; break;
        case 16: case 25: case 28: max = 15; break;
        case 18: max = 8; break;
        case 19: case 24: case 50: case 65: case 79: max = 3; break;
        case 38: case 80: max = 7; break;
        case 63: max = 6; break;
        case 23: max = 7; break;
        case 49: max = 20; break;
        case 62: max = 2; break;
        case 22: max = 8; break;
        default: break;
      }
      if (v > max) return 1;
      if (index == 23 && v > 3 && v != 7) return 1;
      // Besides the plain settings 0, 3 and 4, bit 4 may be added to the last two: 16 + 3 is 19
      // and 16 + 4 is 20.
      if (index == 49 && v != 0 && v != 3 && v != 4 && v != 19 && v != 20) return 1;
      if (index == 62 && v == 1) return 1;
      // Options 36 and 48 require an LOM design. Going back to NIC is refused while either is on,
      // and both hints are given if both are; the next test blocks the opposite order.
      if (index == 14 && v == 0 && (cfg.vaux_overdraw == 1 || cfg.vaux_gig_link == 1)) {
        if (cfg.vaux_overdraw == 1) append("Disable option 36 first. ");
        if (cfg.vaux_gig_link == 1) append("Disable option 48 first. ");
        append("Aborted. ");
        return 1;
      }
      if ((index == 36 || index == 48) && v == 1 && cfg.design_type == 0) {
        append("Set option 14 to LOM first, aborted. ");
        return 1;
      }
      // On these boards Magic Packet wake needs auxiliary power and, with a SERDES PHY, an LOM
      // design as well. Turning it off is not restricted.
      if (index == 17 && v == 1 && c.in({"7412", "7416", "7419", "7423", "86390"}) &&
          !((c.phy != "SERDES" || cfg.design_type == 1) && vaux != 0))
        return 1;
      // SERDES takes Auto, 1000FD, or 2.5GFD once option 40 is on; other PHYs stop at 1000FD,
      // value 6. Option 40 must therefore be changed first.
      if (index == 22) {
        if (c.phy == "SERDES") {
          if (!(v == 0 || v == 6 || (v == 8 && cfg.fiber_2_5g == 1))) return 1;
        } else if (v > 6) {
          return 1;
        }
      }
      if (index == 36 && v == 1) printfWrapper("Warning: make sure the system supports LOM Vaux current overdraw\n\n");
      if (index == 48 && v == 1) printfWrapper("Warning: make sure the system allows gigabit link on Vaux\n\n");
      // The user types an index from 0 to 3 but the field holds the register code, so 2 is stored
      // as 0xA0000000.
      if (index == 79) {
        u32 code = cfg.gen2_tx_preemp;
        gen2_tx_preemp_val_index(&code, &v, 0);
        v = code;
      }
      set_num(&cfg, index, v);
      break;
    }
  }
  // The bit is added to the mask, so one mask can collect several changes for a single store_cfg
  // call.
  if (block_mask) *block_mask |= place(index);
  return 0;
}

// Renders an option as text: names for display, or with flag set the plain form that can be typed
// back. The buffer is static, so the next call overwrites the result and a caller that keeps it
// must copy it. Returns null for a missing configuration and for numbers without a value.
const char *extract_cfg_value(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr, u32 index, u32 flag) {
  static char text[100];
  if (!cfg_ptr || index >= NVM_CFG_OPTIONS || index == 0 || index == 31 || index == 32) return nullptr;
  const std::string board = text_of(nvm.m_tcl_interp, "BOARD");
  const bool two = board == "7419" || board == "7423" || board == "86390";
  nvm_cfg_t &c = *cfg_ptr;
  text[0] = 0;
  const Syntax sx = syntax(index);
  // The board checks come before flag is looked at, so a value foreign to the board reads as N/A
  // in both forms.
  if ((index >= 53 && index <= 56) && board != "7416") {
    snprintf(text, sizeof text, "N/A (7416 only)");
    return text;
  }
  if (((index >= 67 && index <= 74) || index == 76) && !two) {
    snprintf(text, sizeof text, "N/A (7419/23 only)");
    return text;
  }
  if (index == 75 && board != "7416" && board != "7419" && board != "7423") {
    snprintf(text, sizeof text, "N/A (7416, 7419/23 only)");
    return text;
  }
  if (index == 33 && board == "7423") {
    snprintf(text, sizeof text, "N/A for 7423");
    return text;
  }
  if (flag && sx == S_DEC) {
    u32 v = get_num(&c, index);
    // The stored code is turned back into the index the user would type.
    if (index == 79) {
      u32 idx = 0, code = c.gen2_tx_preemp;
      gen2_tx_preemp_val_index(&code, &idx, 1);
      v = idx;
    }
    snprintf(text, sizeof text, "%u", v);
    return text;
  }
  switch (sx) {
    case S_MAC: {
      const u8 *m = mac_field(&c, index);
      snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
      break;
    }
    case S_POWER: {
      const u8 *p = power_field(&c, index);
      // The highest byte is D3 and comes first, mirroring parse_power.
      snprintf(text, sizeof text, "%d:%d:%d:%d", p[3], p[2], p[1], p[0]);
      break;
    }
    case S_HEX16:
      snprintf(text, sizeof text, "%04X", index == 46 ? c.serdes_txctl3 : *id_field(&c, index));
      break;
    case S_SMBUS: snprintf(text, sizeof text, "0x%02x", c.smbus_addr); break;
    case S_HEX32: snprintf(text, sizeof text, "%08X", c.epb_pwr_bgt[index - 53]); break;
    case S_PCIE: snprintf(text, sizeof text, "0x%06X", c.pcie_pwr_bgt[index - 67]); break;
    case S_VLAN: snprintf(text, sizeof text, "%d", c.wba_vlan_value); break;
    case S_TEXT: {
      TextField f = text_field(&c, index);
      // The precision stops at the stored length even if the field has no terminator there.
      snprintf(text, sizeof text, "%.*s", (int)f.stored, f.p);
      break;
    }
    default: {
      const u32 v = get_num(&c, index);
      size_t n = 0;
      const char *const *names = names_of(index, two, &n);
      if (index == 25) {
        snprintf(text, sizeof text, "%u", v);
      } else if (index == 38) {
        if (v)
          snprintf(text, sizeof text, "%u", v);
        else
          snprintf(text, sizeof text, "Disabled");
      } else if (index == 63) {
        if (v <= 6)
          snprintf(text, sizeof text, "%s", pn_mfw_choice_vals[v]);
        else
          snprintf(text, sizeof text, "%u", v);
      } else if (index == 65 || index == 80) {
        if (v <= (index == 65 ? 3u : 7u))
          snprintf(text, sizeof text, "%u", v);
        else
          snprintf(text, sizeof text, "Unknown(%u)", v);
      } else if (index == 49) {
        // The low three bits pick the name and bit 4 adds the prefix: 20 is 0x14, so low is 4 and
        // the text is "AN w/Forced_2.5G".
        const u32 low = v & 7;
        std::string t = (v & 0x10) ? "AN w/" : "";
        char one[24];
        if (low <= 4)
          t += default_link_values[low];
        else {
          snprintf(one, sizeof one, "Unknown(%u)", low);
          t += one;
        }
        snprintf(text, sizeof text, "%s", t.c_str());
      } else if (index == 79) {
        // idx starts at 0, so a code that is not in the table prints the conversion's message and
        // shows as HW.
        u32 idx = 0, code = c.gen2_tx_preemp;
        gen2_tx_preemp_val_index(&code, &idx, 1);
        snprintf(text, sizeof text, "%s", gen2_tx_preemp_names[idx & 3]);
      } else if (names) {
        // The null test catches the reserved boot protocols: 5 is inside the table but prints as
        // Unknown(5).
        if (v < n && names[v])
          snprintf(text, sizeof text, "%s", names[v]);
        else
          snprintf(text, sizeof text, "Unknown(%u)", v);
      } else if (enable_option(index)) {
        if (v <= 1)
          snprintf(text, sizeof text, "%s", enable_values[v]);
        else
          snprintf(text, sizeof text, "Unknown(%u)", v);
      } else {
        snprintf(text, sizeof text, "%u", v);
      }
      break;
    }
  }
  // An empty field would vanish from a generated command line or list, so it is written as a pair
  // of quotes.
  if (flag && text[0] == 0) snprintf(text, sizeof text, "\"\"");
  return text;
}

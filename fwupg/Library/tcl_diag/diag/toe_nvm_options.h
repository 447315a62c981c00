// The 7412 family's 82 numbered configuration options: the working record, the option
// texts, defaults and value names, and the routines that load, check, change, render and
// store them.
#ifndef TOE_NVM_OPTIONS_H
#define TOE_NVM_OPTIONS_H

#include "NvmInterface.h"
#include "toe_vpd.h"

#define NVM_CFG_OPTIONS 82u

// Places of store_cfg's block mask.
#define CFG_BLK_DIR 0x1u
#define CFG_BLK_HW 0x2u
#define CFG_BLK_FEAT 0x4u
#define CFG_BLK_VPD 0x8u

typedef struct _nvm_cfg_t {
  u32 bc_rev;
  u8 mac[6];
  u8 power_dissipated[4];
  u8 power_consumed[4];
  u16 vid, vdid, svid, sdid;
  vpd_info_t vpd;
  u8 led_mode;
  u8 design_type;
  u8 phy_type;
  u8 bar_size;
  u8 wol_enable;
  u8 wol_link_speed;
  u8 wol_windows_default;
  u8 wol_advertise_1000;
  u8 wba_enable;
  u8 wba_link_speed;
  u16 wba_boot_agent;
  u8 wba_boot_type;
  u8 wba_delay;
  u8 wba_hotkey;
  u8 wba_show_prompt;
  u8 exp_rom_size;
  u8 mfw_enable;
  u8 imd_link_override;
  u8 iscsi_mac[6];
  u8 wba_vlan_enable;
  u16 wba_vlan_value;
  u8 vaux_overdraw;
  u8 ymp_use_rmii;
  u8 gpio_choice;
  u8 spare_num[17];
  u8 fiber_2_5g;
  u8 backplane_app;
  u8 crs_dv_sel;
  u8 ymp_phy_timing;
  u8 smbus_addr;
  u8 smbus_enable;
  u16 serdes_txctl3;
  u8 imd_echo_mode;
  u8 vaux_gig_link;
  u8 default_link;
  u8 led_app;
  u8 epb_power_dissipated[4];
  u8 epb_power_consumed[4];
  u32 epb_pwr_bgt[4];
  u8 forced_l1_workaround;
  u8 port_swap;
  u8 remote_phy_enable;
  u8 pcie_gen2_enable;
  u8 func_hide;
  u8 pn_mfw_choice;
  u8 pn_ncsi_id_method;
  u8 pn_ncsi_id;
  u8 pn_smbus_timing;
  u32 pcie_pwr_bgt[8];
  u8 no_l1_entry;
  u32 prevent_pcie_relax;
  u8 backup_mac[6];
  u8 force_exp_rom_adv;
  u32 gen2_tx_preemp;
  u32 wba_boot_retry;
  u32 link_flap;
  vpd_info_t vpd_info;
  // VPD fields changed since load_cfg (VPD_DEF_* bits, VPD_FIELD_YB): by a value given for them
  // (vpd_asked), and by the default action (vpd_defaulted). store_cfg writes the asked values
  // whatever the decoder made of the area.
  u32 vpd_asked;
  u32 vpd_defaulted;
} nvm_cfg_t;

namespace toe_cfg {
// The display texts and default value texts, by option number.
extern const char *const msg[NVM_CFG_OPTIONS];
extern const char *const default_values[NVM_CFG_OPTIONS];
}  // namespace toe_cfg

u32 load_cfg(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr);
u32 store_cfg(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr, u8 block_mask);
// 1 the option applies to the selected adapter; 0 it does not. err_msg (80 characters) may be null.
u32 applicable_cfg_value(NVM_INTERFACE nvm, u32 index, u8 incl_specifics, char *err_msg);
u32 update_cfg_value(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr, u32 index, const char *val_string, char *err_msg,
                     u8 *block_mask);
// The option's text (flag 1: re-enterable, 0: display), or null; valid until the next call.
const char *extract_cfg_value(NVM_INTERFACE nvm, nvm_cfg_t *cfg_ptr, u32 index, u32 flag);
// Prints "VPD (YB): " and "0x%x " for each byte of the record's YB field, then the line end.
void print_vpd_yb(const vpd_info_t *vpd);
u32 gen2_tx_preemp_val_index(u32 *p_val, u32 *p_index, u8 flag);

#endif

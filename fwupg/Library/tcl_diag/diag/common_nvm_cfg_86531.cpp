// Configuration options of the 86531/864xx family: one option at a time in the configuration
// view of the selected function (loaded, changed, stored), the presence tests of the firmware
// images, the revision-ID control, the version of a new image and of a firmware file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "zv_ids.h"

namespace {

// Words of the records of the view.
enum : u32 {
  // The prefix tells which record a word index belongs to: kShared for shared_manuf, kPort for
  // port_manuf, kFeat for port_feat, kExt for extended_dev_info_shared, kNpar for macp_func and
  // the npar words. A MacUpper entry is the first of two words, the lower half following at index
  // + 1.
  kSharedConfig = 4,
  kSharedConfig2 = 5,
  kPortPciId = 0,
  kPortMacUpper = 4,
  kPortIscsiMacUpper = 6,
  kPortSpeedMask = 10,
  kPortSpeedMask2 = 11,
  kPortMultiPhy = 12,
  kPortPfAllocation = 85,
  kPortExtPhy = 96,
  kPortBackupMacUpper = 98,
  kFeatConfig = 0,
  kFeatWba = 2,
  kFeatMfwWolLink = 9,
  kFeatEee = 12,
  kExtMfwCfg = 2,
  kExtBoardCfg = 4,
  kExtDbgFlags = 7,
  kExtManufVer = 15,
  kExtManufDate = 16,
  kExtCrashDump = 17,
  kExtWbiVersion = 18,
  kExtWbiDate = 19,
  kNparFuncPf = 11,
};

constexpr u32 kErrUpdate = 18, kErrNoEntry = 30, kErrNotSupported = 60;

// Replaces one field and leaves the rest of the word alone; bits of v that do not fit are dropped.
// With shift 16, width 4 and v 3, 0x00050001 becomes 0x00030001. Width 32 has its own branch
// because shifting a 32-bit one by 32 is undefined.
void set_bits(u32 *word, u32 shift, u32 width, u64 v) {
  const u32 mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << shift;
  *word = (*word & ~mask) | (((u32)v << shift) & mask);
}
void set_bit(u32 *word, u32 bit, bool on) { set_bits(word, bit, 1, on ? 1 : 0); }
u32 bits(u32 word, u32 shift, u32 width) { return (word >> shift) & (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1)); }

// The whole view, as every option loads and stores it.
struct View {
  std::vector<nvm_cfg_b3> cfg = std::vector<nvm_cfg_b3>(2);
  std::vector<nvm_nic_part_cfg_t> npar = std::vector<nvm_nic_part_cfg_t>(1);
  std::vector<nvm_niv_cfg_t> niv = std::vector<nvm_niv_cfg_t>(1);
  std::vector<nvm_niv_port_profile_t> profiles = std::vector<nvm_niv_port_profile_t>(1);
  u32 shared[64] = {};
  nvm_cfg_b3 &c() { return cfg[0]; }
  int load() { return common_nvm_load_cfg(&cfg[0], &cfg[1], npar.data(), niv.data(), profiles.data(), shared); }
  // Hands all records back at once, so it must follow a load that returned 0; otherwise records
  // that were not read would be written over the stored ones.
  int store() { return common_nvm_store_cfg(&cfg[0], &cfg[1], npar.data(), niv.data(), profiles.data(), shared); }
  u32 force_sf() { return bits(c().shared_feat, 8, 3); }
  // 0 means single function; 1 and 2 are multi-function modes that apply_option treats
  // differently. A clear bit 8 of macp_gbl or a forced value of 1 gives 0 outright. With a forced
  // value of 0 the caller decides: 0 stays 0, 1 becomes 2, anything else becomes 1. Forced values
  // from 2 to 7 give 1.
  u32 mf_mode(u32 caller) {
    if (!(c().macp_gbl & 0x100) || force_sf() == 1) return 0;
    if (force_sf() == 0) return caller == 0 ? 0 : caller == 1 ? 2 : 1;
    return 1;
  }
  bool mosk() { return c().niv_gbl[0] != 0 && force_sf() != 1; }
};

void error_code(const NVM_INTERFACE &nvm, u32 code) {
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

struct NumberedOption {
  u32 number;
  u64 max;
};
// The highest value accepted for each numbered option. A number needs an entry here as well as a
// case in numbered_field: without the entry its limit would be 0 and any other value would be
// refused.
const NumberedOption kNumbered[] = {{9, 0xFFFF},   {16, 14}, {36, 0x0FFF}, {59, 7},           {104, 4},
                                    {109, 0x0FFF}, {239, 1}, {243, ~0ull}, {244, ~0ull}, {248, 1}};

// The field of a numbered option, or null.
u32 *numbered_field(nvm_cfg_b3 &c, u32 n, u32 *shift, u32 *width) {
  *shift = 0, *width = 32;
  // A whole word is assumed until a case narrows it. Option 16 selects bits 16 to 19 of
  // shared_manuf[4], so value 3 turns a zero word into 0x00030000. Setting and showing both come
  // here, so they agree on the place.
  switch (n) {
    case 9: *width = 16; return &c.port_manuf[kPortPciId];
    case 16: *shift = 16, *width = 4; return &c.shared_manuf[kSharedConfig];
    case 36: *width = 16; return &c.port_manuf[kPortSpeedMask];
    case 59: *shift = 16, *width = 4; return &c.port_feat[kFeatMfwWolLink];
    case 104: *width = 3; return &c.port_manuf[kPortMultiPhy];
    case 109: *width = 16; return &c.port_manuf[kPortSpeedMask2];
    case 239: *shift = 10, *width = 1; return &c.extended_dev_info_shared[kExtMfwCfg];
    case 243: return &c.extended_dev_info_shared[kExtWbiVersion];
    case 244: return &c.extended_dev_info_shared[kExtWbiDate];
    case 248: *shift = 12, *width = 1; return &c.extended_dev_info_shared[kExtMfwCfg];
    default: return nullptr;
  }
}

int has_dir_type(u32 type) {
  u32 index = 0;
  return common_nvm_nvm_find_dir_entry(type, &index, nullptr) == 0 ? 1 : 0;
}

int has_ext_type(u32 type) {
  u32 found = 0;
  return common_nvm_nvm_find_image_in_extended_dir(&found, type, nullptr, nullptr, nullptr) == 0 && found ? 1 : 0;
}

u32 available_vf(const nvm_nic_part_cfg_t *npar) {
  const u32 f = COMMON_NVM_FUNC_NUM() & 7;
  u32 sum = 0;
  // Sums the other three functions of the same parity, which share a budget of 64: for function 2
  // these are 0, 4 and 6, and counts of 16, 8 and 8 leave 32. A sum above 64 gives 0, since the
  // unsigned subtraction would wrap.
  for (u32 g = f & 1; g < 8; g += 2)
    if (g != f) sum += npar->words[NPAR_FUNC_WORD(g, kNparFuncPf)];
  return sum > 64 ? 0 : 64 - sum;
}

void print_mac(const char *label, u32 upper, u32 lower) {
  // The low half of upper holds the first two bytes and lower the other four: 0x0211 and
  // 0x22334455 print as 02:11:22:33:44:55.
  printfWrapper("%s: %2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X\n", label, (upper >> 8) & 0xFF, upper & 0xFF, lower >> 24,
                (lower >> 16) & 0xFF, (lower >> 8) & 0xFF, lower & 0xFF);
}

}  // namespace

u32 get_available_vf(const nvm_nic_part_cfg_t *npar) { return npar ? available_vf(npar) : 0; }

int util_hasYMP_86531(NVM_INTERFACE) { return 0; }
int util_hasIPMI_86531(NVM_INTERFACE) { return has_dir_type(0x40000000u); }
int util_hasPXE_86531(NVM_INTERFACE) { return has_dir_type(0x10000000u); }
int util_hasMFW_86531(NVM_INTERFACE) { return has_ext_type(NVM_TYPE_MFW1) && has_ext_type(NVM_TYPE_MFW2) ? 1 : 0; }
int util_hasNCSI_86531(NVM_INTERFACE nvm) { return has_dir_type(0x20000000u) || util_hasMFW_86531(nvm) ? 1 : 0; }

namespace {
// Loads the whole view, changes what option_flag selects and stores the view again. A case that
// ends with break reaches the store at the bottom; a refusal returns before it, so nothing of the
// changed view is written.
int apply_option(NVM_INTERFACE nvm, FWUPG_CFG_DATA *rec, u32 mf_mode) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside set nvm cfg, mf_mode (%u)", mf_mode);
  if (!rec) return 1;
  View v;
  if (v.load() != 0) return 1;
  nvm_cfg_b3 &c = v.c();
  const u32 mf = v.mf_mode(mf_mode);
  const bool mosk = v.mosk();
  FWUPG_LOG(PLRY_DBG_INFO, "isMFMode (%u)", mf);
  const u64 val = rec->param_value;
  FWUPG_LOG(PLRY_DBG_INFO, "flag (%llu), index (%u), value (%u)", (unsigned long long)rec->option_flag,
            rec->param_index, (u32)val);
  Tcl_Interp *interp = nvm.m_tcl_interp;
  auto refuse = [&](const char *text, u32 code) {
    if (interp) Tcl_AppendResult(interp, text, (char *)nullptr);
    error_code(nvm, code);
    return 1;
  };
  u32 &pconf = c.port_feat[kFeatConfig];
  switch (rec->option_flag) {
    case 0x2: c.port_manuf[kPortMacUpper] = rec->mac_addr[0], c.port_manuf[kPortMacUpper + 1] = rec->mac_addr[1]; break;
    case 0x4: set_bit(&pconf, 25, val != 0); break;
    // Three flags share bit 26, which show_nvm_cfg_86531 prints as one setting for mfw, ncsi, ymp
    // and ipmi. Changing it through one flag therefore changes it for all of them.
    case 0x8: case 0x10: case 0x20: set_bit(&pconf, 26, val != 0); break;
    case 0x40: set_bit(&pconf, 24, val != 0); break;
    case 0x200: set_bit(&c.shared_manuf[kSharedConfig2], 8, val != 0); break;
    case 0x400: set_bits(&c.port_feat[kFeatMfwWolLink], 16, 4, val); break;
    case 0x800:
      c.port_manuf[kPortBackupMacUpper] = rec->mac_addr[0], c.port_manuf[kPortBackupMacUpper + 1] = rec->mac_addr[1];
      break;
    case 0x1000: set_bits(&c.port_feat[kFeatWba], 0, 3, val); break;
    case 0x4000: {
      u32 shift = 0, width = 0;
      u32 *field = numbered_field(c, rec->param_index, &shift, &width);
      u64 max = 0;
      for (const NumberedOption &o : kNumbered)
        if (o.number == rec->param_index) max = o.max;
      if (!field) printfWrapper("Unsupported Parameter\n");
      // The limit may be tighter than the field: option 16 refuses 15 although four bits could
      // hold it. The return comes before set_bits and the store, so the old value stays in place.
      if (!field || val > max) {
        printfWrapper("Error: invalid param_value = 0x%x for param_index = %d\n", (u32)val, (int)rec->param_index);
        return 1;
      }
      set_bits(field, shift, width, val);
      break;
    }
    case 0x8000:
      c.port_manuf[kPortIscsiMacUpper] = rec->mac_addr[0], c.port_manuf[kPortIscsiMacUpper + 1] = rec->mac_addr[1];
      break;
    case 0x10000: set_bits(&pconf, 29, 3, val); break;
    case 0x20000: set_bit(&pconf, 8, val != 0); break;
    case 0x40000:
      if (!has_ext_type(0xE0000003u)) {
        if (interp)
          Tcl_AppendResult(interp, "CFG_SHARED", " entry has to be in NVRAM in order to set the feature.", (char *)nullptr);
        error_code(nvm, kErrNoEntry);
        return 1;
      }
      set_bits(&c.extended_dev_info_shared[kExtBoardCfg], 8, 1, val);
      break;
    case 0x80000: set_bit(&c.shared_feat, 12, val != 0); break;
    case 0x100000: set_bit(&c.extended_dev_info_shared[kExtBoardCfg], 9, val != 0); break;
    case 0x200000: set_bit(&c.shared_manuf[kSharedConfig], 30, val != 0); break;
    case 0x400000:
      // The mode decides where the count goes: mode 0 uses the port's word, mode 1 the function's
      // word, and mode 2 is refused. In mode 1 the other functions are counted first: if they hold
      // 40, then 24 is accepted and 25 refused.
      if (mosk) return refuse("MOSK mode does not support VF per PF!", kErrNotSupported);
      if (mf == 0) {
        c.port_manuf[kPortPfAllocation] = (u32)val;
      } else if (mf == 1) {
        if (val > available_vf(v.npar.data())) return refuse("Total VF Exceeds 64!", kErrUpdate);
        c.macp_func[kNparFuncPf] = (u32)val;
      } else {
        return refuse("Cannot Set Number of VFs for MF mode in WV!", kErrUpdate);
      }
      break;
    case 0x2000000: {
      u32 at = 0, len = 0;
      // Three outcomes: a negative result is a failed read and stops here, 1 rewrites V0 inside
      // the image, 0 falls through to the fixed area. Without an interpreter the image is not
      // looked for.
      const int image = interp ? is_vpd_image_exist(nvm, &at, &len) : 0;
      if (image < 0) return 1;
      if (image) {
        if (prog_extended_vpd_v0(interp, at, len, rec->pStr ? rec->pStr : "") != 0) {
          printfWrapper("Failed to program VPD V0 into Extended VPD.\n");
          return 1;
        }
        break;
      }
      // The fixed VPD area's field: 16 characters at most.
      memset(c.vpd_info.v0, 0, sizeof c.vpd_info.v0);
      // The memset above leaves the last byte zero and the copy stops one byte short of the field,
      // so v0 stays terminated even when pStr is too long. A null pStr clears the field.
      if (rec->pStr) strncpy(c.vpd_info.v0, rec->pStr, sizeof c.vpd_info.v0 - 1);
      if (v.store() != 0) return 1;
      if (nvm.m_tm_exec_cmd) nvm.m_tm_exec_cmd(interp, (u8 *)"_reset", 0);
      return 0;
    }
    case 0x8000000: {
      // pStr: the count n, then n bytes; the other VPD fields are written back with it.
      // A field holds at most 250 bytes.
      if (!rec->pStr || !interp || (u8)rec->pStr[0] > 250) return 1;
      // The count is read as u8 because a plain char may be signed, which would turn 200 into a
      // negative number.
      const u8 n = (u8)rec->pStr[0];
      char *values[VPD_SAVE_ENTRIES] = {};
      vpd_table_t table;
      int yb_len = 0;
      // The save comes first and must be whole, because the restore below writes the saved fields
      // back; nothing has been changed yet when this gives up.
      if (tcl_al_nvm_preserve_vpd(interp, values, &table, &yb_len) != 0) {
        tcl_al_nvm_release_vpd(values);
        printfWrapper("VPD: Does not exist.\n");
        return 1;
      }
      u32 k = 0;
      while (k < table.no_tags && strcmp(table.vpd_tags[k].tag_name, "YB") != 0) ++k;
      // A VPD without YB gets the tag appended if there is room. Entry 0 of values is the product
      // name, so tag k needs entry k + 1 below 21: k 19 still fits, k 20 does not.
      if (k == table.no_tags && k + 1 < VPD_SAVE_ENTRIES) {
        memset(&table.vpd_tags[k], 0, sizeof table.vpd_tags[k]);
        memcpy(table.vpd_tags[k].tag_name, "YB", 3);
        ++table.no_tags;
      }
      if (k < table.no_tags) {
        free(values[k + 1]);
        values[k + 1] = static_cast<char *>(malloc(n ? n : 1));
        if (values[k + 1]) memcpy(values[k + 1], rec->pStr + 1, n);
        yb_len = n;
        table.vpd_tags[k].tag_len = n;
        memcpy(table.vpd_tags[k].tag_data, rec->pStr + 1, n);
      }
      const int restored = tcl_al_nvm_restore_vpd(interp, values, &table, &yb_len);
      tcl_al_nvm_release_vpd(values);
      if (restored != 0) return 1;
      // Writes into the caller's string: its count becomes 0 once the fields are back in place, so
      // a caller that reuses the record must fill it again.
      rec->pStr[0] = 0;
      break;
    }
    case 0x4000000: set_bits(&c.extended_dev_info_shared[kExtBoardCfg], 12, 2, val); break;
    case 0x10000000:
      // Takes no value: a fixed 0x0D goes into bits 8 to 15 of one word and the vendor id into the
      // upper half of the PCI id word, whose lower half belongs to numbered option 9.
      set_bits(&c.port_manuf[kPortExtPhy], 8, 8, 0x0D);
      set_bits(&c.port_manuf[kPortPciId], 16, 16, ZV_VID_CHIP_VENDOR);
      break;
    case 0x20000000: set_bit(&pconf, 27, val != 0); break;
    case 0x40000000:
      // The field is two bits wide. A value above 3 leaves it as it was, where masking alone would
      // store 4 as 0.
      if (val <= 3) set_bits(&c.shared_manuf[kSharedConfig2], 21, 2, val);
      break;
    case 0x80000000: set_bit(&c.extended_dev_info_shared[kExtCrashDump], 0, val != 0); break;
    case 0x100000000ull: set_bit(&c.extended_dev_info_shared[kExtDbgFlags], 20, val != 0); break;
    case 0x800000000ull: set_bits(&c.port_feat[kFeatEee], 0, 8, val); break;
    case 0x8000000000ull: set_bits(&c.shared_feat, 8, 3, val); break;
    default: break;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Falshing new cfg option to NVM");
  return v.store() == 0 ? 0 : 1;
}
}  // namespace

int set_nvm_cfg_86531(NVM_INTERFACE nvm, FWUPG_CFG_DATA *rec, u32 mf_mode) {
  // An option stored in several writes (the VPD ones) is stored whole or not at all.
  NvmUpdate update;
  return update.finish(apply_option(nvm, rec, mf_mode)) == 0 ? 0 : 1;
}

// Here param_value, not option_flag, selects the item, and the two numberings differ: 0x4 sets the
// wba/pxe bit in apply_option but prints the WOL speed here. The request must point to a
// FWUPG_CFG_DATA despite its u32 type. A failed load returns its own status, an unknown item 1.
int show_nvm_cfg_86531(NVM_INTERFACE nvm, u32 *request, u32 mf_mode) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside show nvm cfg, mf_mode (%u)", mf_mode);
  if (!request) return 1;
  FWUPG_CFG_DATA *rec = reinterpret_cast<FWUPG_CFG_DATA *>(request);
  View v;
  int st = v.load();
  if (st != 0) return st;
  nvm_cfg_b3 &c = v.c();
  const u32 mf = v.mf_mode(mf_mode);
  const bool mosk = v.mosk();
  FWUPG_LOG(PLRY_DBG_INFO, "isMFMode (%u), isMoskMode (%u)", mf, (u32)mosk);
  FWUPG_LOG(PLRY_DBG_INFO, "index (%u), value (%u)", rec->param_index, (u32)rec->param_value);
  const u32 pconf = c.port_feat[kFeatConfig];
  const u32 *ext = c.extended_dev_info_shared;
  int result = 0;
  switch (rec->param_value) {
    case 0:
      if (!util_hasPXE_86531(nvm))
        printfWrapper("wba/pxe firmware not found in the NVRAM\n");
      else
        printfWrapper("wba/pxe: %u\n", bits(pconf, 25, 1));
      printfWrapper("dcbx: %u\n", bits(pconf, 8, 1));
      if (util_hasIPMI_86531(nvm) || util_hasYMP_86531(nvm) || util_hasNCSI_86531(nvm) || util_hasMFW_86531(nvm))
        printfWrapper("mgmt(mfw/ncsi/ymp/ipmi): %u\n", bits(pconf, 26, 1));
      else
        printfWrapper("management firmware not found in the NVRAM\n");
      printfWrapper("wol: %u\n", bits(pconf, 24, 1));
      if (c.vpd_info.v0[0]) printfWrapper("VPD (V0): %s\n", c.vpd_info.v0);
      printfWrapper("shadow_swim: %u\n", bits(ext[kExtBoardCfg], 8, 1));
      break;
    case 0x1: print_mac("Backup MAC Address", c.port_manuf[kPortBackupMacUpper], c.port_manuf[kPortBackupMacUpper + 1]); break;
    case 0x2: printfWrapper("WBA Boot Protocol: %d\n", (int)(c.port_feat[kFeatWba] & 7)); break;
    case 0x4: printfWrapper("MFW WOL Speed: %d\n", (int)bits(c.port_feat[kFeatMfwWolLink], 16, 4)); break;
    case 0x10: {
      u32 shift = 0, width = 0;
      const u32 *field = numbered_field(c, rec->param_index, &shift, &width);
      if (!field) {
        printfWrapper("Unsupported Parameter\n");
        result = 1;
      } else if (rec->param_index == 244) {
        const u32 d = *field;
        printfWrapper("Option #%d: date = %02d/%02d/%04d\n", (int)rec->param_index, (int)(d >> 24),
                      (int)((d >> 16) & 0xFF), (int)(((d & 0xFF) << 8) | ((d >> 8) & 0xFF)));
      } else {
        printfWrapper("Option #%d: value = 0x%x\n", (int)rec->param_index, bits(*field, shift, width));
      }
      break;
    }
    case 0x20: print_mac("iSCSI MAC Address", c.port_manuf[kPortIscsiMacUpper], c.port_manuf[kPortIscsiMacUpper + 1]); break;
    case 0x40: printfWrapper("Optic Module Verdor Enforcement: %d\n", (int)bits(pconf, 29, 3)); break;
    case 0x80: printfWrapper("Prevent FCoE: %d\n", (int)bits(c.shared_feat, 12, 1)); break;
    case 0x100: printfWrapper("SRIOV Hide Menu: %d\n", (int)bits(ext[kExtBoardCfg], 9, 1)); break;
    case 0x200: printfWrapper("SRIOV: %d\n", (int)bits(c.shared_manuf[kSharedConfig], 30, 1)); break;
    case 0x400:
      if (mosk)
        printfWrapper("MOSK mode does not support VF per PF.\n");
      else
        printfWrapper("number of VFs per PF: %d\n", mf == 0   ? (int)c.port_manuf[kPortPfAllocation]
                                                   : mf == 1 ? (int)c.macp_func[kNparFuncPf]
                                                             : 0);
      break;
    case 0x800: printfWrapper("Prevent iSCSI: %d\n", (int)bits(c.shared_feat, 14, 1)); break;
    case 0x4000: printfWrapper("REVID CTL: %d\n", (int)bits(ext[kExtBoardCfg], 12, 2)); break;
    case 0x10000: {
      const u32 m = ext[kExtManufVer];
      // Five fields of six bits each, from bit 24 down: 0x01083105 prints as 01:02:03:04:05.
      printfWrapper("Manufacture Kit ver: %02d:%02d:%02d:%02d:%02d\n", (int)bits(m, 24, 6), (int)bits(m, 18, 6),
                    (int)bits(m, 12, 6), (int)bits(m, 6, 6), (int)bits(m, 0, 6));
      break;
    }
    case 0x20000: {
      const u32 d = ext[kExtManufDate];
      printfWrapper("Manufacture Date: %02d:%02d:%02d\n", (int)bits(d, 12, 6), (int)bits(d, 6, 6), (int)bits(d, 0, 6));
      break;
    }
    case 0x40000: {
      u32 a = 0, b = 0, s = 0, d = 0;
      get_4part_pci_ids(nvm.m_tcl_interp, &a, &b, &s, &d);
      printfWrapper("%X, %X, %X, %X\n", a, b, s, d);
      break;
    }
    case 0x80000: printfWrapper("ASPM Support: %d\n", (int)bits(c.shared_manuf[kSharedConfig2], 21, 2)); break;
    case 0x100000: printfWrapper("MCP crash dump trigger: %d\n", (int)(ext[kExtCrashDump] & 0x7FFFFFFF)); break;
    case 0x200000: printfWrapper("Override Rx signal detect threshold: %d\n", (int)bits(ext[kExtDbgFlags], 20, 1)); break;
    case 0x800000: printfWrapper("EEE Power Mode: %d\n", (int)(c.port_feat[kFeatEee] & 0xFF)); break;
    case 0x8000000: printfWrapper("Force SF Mode: %d\n", (int)v.force_sf()); break;
    case 0x40000000: print_mac("MAC Address", c.port_manuf[kPortMacUpper], c.port_manuf[kPortMacUpper + 1]); break;
    case 0x80000000:
      if (c.vpd_info.serial_number[0]) printfWrapper("VPD (SN): %s\n", c.vpd_info.serial_number);
      break;
    case 0x100000000ull:
      if (c.vpd_info.v0[0]) printfWrapper("VPD (V0): %s\n", c.vpd_info.v0);
      break;
    case 0x200000000ull: printfWrapper("DCBX: %s\n", bits(pconf, 8, 1) ? "Enabled" : "Disabled"); break;
    default:
      printfWrapper("Invalid option specified.\n");
      result = 1;
      break;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "index (%u), value (%u)", rec->param_index, (u32)rec->param_value);
  return result;
}

// Shortcut for options that are a plain number. It carries neither a MAC address nor a string, so
// options that need those must go through set_nvm_cfg_86531 with a filled record. option_number
// counts only with flag 0x4000, and the mode passed on is 0.
int set_cfg_option_86531(Tcl_Interp *interp, u64 option_flag, u32 option_number, u32 value) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  FWUPG_CFG_DATA rec{};
  rec.option_flag = option_flag;
  rec.param_value = value;
  rec.param_index = option_flag == 0x4000 ? option_number : 0;
  return set_nvm_cfg_86531(nvm, &rec, 0);
}

namespace {
bool ssid_in(Tcl_Interp *interp, std::initializer_list<u16> ids) {
  const u16 ssid = (u16)toe_get_long_or(interp, "SSID", 0);
  for (u16 id : ids)
    if (is_this_adapter(ssid, id)) return true;
  return false;
}
}  // namespace

void set_cfg_option_pddv(Tcl_Interp *interp, u32 value) {
  // Option 248 is bit 12 of an extended word and its limit is 1, so value must be 0 or 1.
  if (ssid_in(interp, {0x22ED, 0x00EC, 0x1916, 0x22FA, 0x1917, 0x1933, 0x193A, 0x1930, 0x339D, 0x1931, 0x18D3, 0x8148}))
    set_cfg_option_86531(interp, 0x4000, 248, value);
}

void set_cfg_option_dci(Tcl_Interp *interp, u32 value) {
  if (ssid_in(interp, {0x1930, 0x339D, 0x1931, 0x193A, 0x18D3, 0x8148})) set_cfg_option_86531(interp, 0x4000, 239, value);
}

void set_options_if_harket(Tcl_Interp *interp) {
  if (!ssid_in(interp, {0x193A})) return;
  set_cfg_option_86531(interp, 0x80000, 0, 0);
  set_cfg_option_86531(interp, 0x800000, 0, 0);
}
void set_options_if_sulvin(Tcl_Interp *interp) {
  if (ssid_in(interp, {0x1916})) set_cfg_option_86531(interp, 0x4000, 16, 3);
}
void set_options_if_rimsk(Tcl_Interp *interp) {
  if (!ssid_in(interp, {0x22ED, 0x00EC})) return;
  set_cfg_option_86531(interp, 0x4, 0, 1);
  set_cfg_option_86531(interp, 0x20000000, 0, 1);
}
void set_options_if_tavel(Tcl_Interp *interp) {
  if (ssid_in(interp, {0x2231})) set_cfg_option_86531(interp, 0x4000, 239, 1);
}
void set_options_if_lumox(Tcl_Interp *interp) {
  if (ssid_in(interp, {0x22FA})) set_cfg_option_86531(interp, 0x8000000000ull, 0, 0);
}
bool b3_mfw_option_sets_act(Tcl_Interp *interp) {
  return ssid_in(interp, {0x193A, 0x1916, 0x22ED, 0x00EC, 0x2231, 0x22FA, 0x1917, 0x1933, 0x1930, 0x339D, 0x1931,
                          0x18D3, 0x8148});
}
void set_options_if_pexa(Tcl_Interp *interp) {
  for (u32 did : {0x16A2u, 0x16A4u, 0x16ADu})
    if (check_vid_did(interp, __builtin_bswap32(((u32)ZV_VID_CHIP_VENDOR << 16) | did),
                      __builtin_bswap32((0x8107u << 16) | ZV_VID_KESSA)) == 0) {
      set_cfg_option_86531(interp, 0x4000, 247, 2);
      return;
    }
}

// Each option opens an update of its own; the outer one ties the two together, so that a failed
// date does not leave a new version beside an old date. The date is not tried when the version
// failed.
int set_wbi_version_b3(Tcl_Interp *interp, u32 wbi_version, u32 wbi_date) {
  NvmUpdate update;
  int st = set_cfg_option_86531(interp, 0x4000, 243, wbi_version);
  if (st == 0) st = set_cfg_option_86531(interp, 0x4000, 244, wbi_date);
  return update.finish(st) == 0 ? 0 : 1;
}

int set_wol_cfg_86531(NVM_INTERFACE nvm, int enable) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside Set wol cmd, Enable (%u)", (u32)enable);
  View v;
  // A view that did not load whole is not stored: it would write back what it did not read.
  const int loaded = v.load();
  if (loaded == 0) set_bit(&v.c().port_feat[kFeatConfig], 24, enable != 0);
  // Load and store failures share this exit, so the reset below is reached only after the new bit
  // was stored.
  if (loaded != 0 || v.store() != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "new config updates not saved");
    printfWrapper("Error, new config updates not saved.\n");
    return 1;
  }
  if (nvm.m_tm_exec_cmd) nvm.m_tm_exec_cmd(nvm.m_tcl_interp, (u8 *)"_reset", 0);
  FWUPG_LOG(PLRY_DBG_INFO, "new config updates saved succesfully");
  return 0;
}

// Settles the two-bit field that is shown as REVID CTL. 1 becomes 3; 0 with management firmware
// present becomes 2 when the low four bits of the revision register are 0 and 3 otherwise; other
// cases keep their value. The view is stored even if nothing changed. A failed load or a needed
// but unread revision gives -1.
int common_nvm_check_rev_id_ctrl(Tcl_Interp *, int is_mfw_exist) {
  View v;
  if (v.load() != 0) return -1;
  u32 &board = v.c().extended_dev_info_shared[kExtBoardCfg];
  const u32 field = bits(board, 12, 2);
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  u32 rev = 0;
  const bool have_rev = nvm.m_td_read_reg32 && nvm.m_td_read_reg32(nvm.m_current_dev_index, 0x2008, &rev) == 0;
  // The field that depends on the revision waits for a revision that could be read.
  if (field == 0 && is_mfw_exist == 1 && !have_rev) return -1;
  if (field == 1)
    set_bits(&board, 12, 2, 3);
  else if (field == 0 && is_mfw_exist == 1)
    set_bits(&board, 12, 2, (rev & 0xF) ? 3 : 2);
  return v.store();
}

int Initialize_Image_Version_Globals(const u8 *image, u32 length, u32 image_table_index) {
  std::vector<u8> copy(image, image + length);
  return common_nvm_prog_image_in_extended_dir(copy.data(), length, image_table_index, 0, 0, 0, 1);
}

// To text it writes twelve hex digits without separators, so text needs 13 bytes: 0x021122334455
// gives "021122334455". The other way, strtoull stops at the first character that is not a hex
// digit, so "02:11" would yield 2.
int convert_mac_address(u32 to_text, char *text, u64 *value) {
  if (!text || !value) return 1;
  if (to_text) {
    const u64 m = *value;
    sprintf(text, "%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X", (u32)(m >> 40) & 0xFF, (u32)(m >> 32) & 0xFF,
            (u32)(m >> 24) & 0xFF, (u32)(m >> 16) & 0xFF, (u32)(m >> 8) & 0xFF, (u32)m & 0xFF);
    return 0;
  }
  *value = strtoull(text, nullptr, 16);
  return 0;
}

// Returns 1 when the file yields a version and 0 when it does not. No length is passed for out, so
// the caller must provide 34 bytes, enough for "v", three ten-digit numbers, two dots and the
// terminator.
int getFwFileVerStr(NVM_INTERFACE, char *file, u32 file_type, char *out) {
  if (!file || file_type > 15) return 0;
  u32 size = 0, count = 0;
  if (get_file_size(file, &size) != 0 || size == 0) return 0;
  std::vector<u8> b(size + 8, 0);
  if (read_bin_file(file, b.data(), size, &count) != 0) return 0;
  auto w32 = [&](u32 at) -> u32 {
    // The sum is made in 64 bits so that an offset near the top of the range cannot wrap past the
    // check. A word beyond the bytes read counts as 0.
    if ((u64)at + 4 > count) return 0;
    u32 v;
    memcpy(&v, &b[at], 4);
    return v;
  };
  auto w16 = [&](u32 at) -> u32 { return (u64)at + 2 > count ? 0 : (u32)b[at] | ((u32)b[at + 1] << 8); };
  auto put = [&](u32 a, u32 m, u32 c) {
    sprintf(out, "v%u.%u.%u", a, m, c);
    return 1;
  };
  switch (file_type) {
    case 0: case 4: case 10: {  // boot code, NC-SI, management firmware
      // Four places are possible: 0x87 or 0x8B by the bits tested at 0x0C, and 12 less when the
      // word at 0x17 is 0. The version sits in the upper three bytes: 0x07080900 gives v7.8.9.
      u32 at = (w32(0x0C) & 0x70000) ? 0x87 : 0x8B;
      if (w32(0x17) == 0) at -= 12;
      const u32 w = w32(at);
      return put(w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF);
    }
    case 1: {  // boot agent
      // The word is found through the 16-bit offset at 0x08, and its low byte is the last part:
      // 0x000E0207 gives v14.2.7.
      const u32 w = w32(w16(0x08) + 0x1C);
      return put((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
    }
    case 2: case 3: {
      const u32 w = w32(w32(0x17) == 0 ? 0x7B : 0x87);
      return put(w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF);
    }
    case 5: case 11: {
      if (w32(0x04) != 2) return 0;
      const u32 at = w16(0x17) + 0x13;
      // Keeps count - at below from wrapping when the offset taken from the file points past its
      // end.
      if (at >= count) return 0;
      // The text need not be terminated in the file, so its length is bounded by the bytes read.
      // It is then parsed and printed anew: "v07.10.2 beta" comes out as "v7.10.2".
      std::string text(reinterpret_cast<const char *>(&b[at]), strnlen(reinterpret_cast<const char *>(&b[at]), count - at));
      u32 a = 0, m = 0, c = 0;
      if (sscanf(text.c_str(), "v%u.%u.%u", &a, &m, &c) != 3) return 0;
      return put(a, m, c);
    }
    case 8:
      // The last byte used is at 0x16, so a file of at least 0x17 bytes is needed before b is
      // indexed directly.
      if (count < 0x17) return 0;
      return put(b[0x13], b[0x14], w16(0x15));
    case 14:
      if (count < 0x27) return 0;
      return put(b[0x24], b[0x25], b[0x26]);
    // Reports success without touching out, so the caller must not expect a string for this type.
    case 15: return 1;
    default: return 0;
  }
}

int common_nvm_init_npar_nvm_image(int) { return 0; }

// 867xx NVM option set and show: requests name their target by a one-bit selector; by-number
// requests go through the META metadata first and the fixed-index table second. A set list
// changes one NVM_CFG1 buffer, stored once at its end when every request succeeded.
#include <stdio.h>
#include <string.h>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_cfg_access_b4.h"
#include "FwUpgErrCodes.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_meta_opt.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "common_nvm_vpd_b4.h"
#include "nvm_cfg_parser.h"

namespace {

const u32 kWrite = 1, kRead = 0;

// A shift by 32 is undefined, hence the separate case for a whole word. For example,
// bits(0x00340000, 16, 8) gives 0x34.
u32 bits(u32 word, u32 lo, u32 width) { return (word >> lo) & ((width == 32) ? 0xFFFFFFFFu : ((1u << width) - 1)); }

// A value written straight into a field keeps to the field's width and the word's other bits.
void put_bits(u32 &word, u32 lo, u32 width, u64 value) {
  // With lo 16 and width 4 the mask is 0xF0000, so a value of 0x13 stores 3 and bits 20 and up are
  // untouched.
  const u32 mask = ((width == 32) ? 0xFFFFFFFFu : ((1u << width) - 1)) << lo;
  word = (word & ~mask) | (((u32)value << lo) & mask);
}

// The result indexes cfg->port directly, so a number outside the array falls back to port 0. port
// starts at 0 for the same reason.
u32 current_port() {
  u32 port = 0;
  common_nvm_get_port_num(&port);
  return port < NVM_CFG1_MAX_PORTS ? port : 0;
}

// The same guard for cfg->func: a slot outside the array falls back to 0.
u32 current_func() {
  const u32 f = get_fun_idx_b4();
  return f < NVM_CFG1_MAX_FUNCS ? f : 0;
}

// Caps the adapter's port count at the number of port sections, so that a loop over it stays
// inside cfg->port.
u32 port_count() {
  const u32 n = COMMON_NVM_NUM_PORTS();
  return n < NVM_CFG1_MAX_PORTS ? n : NVM_CFG1_MAX_PORTS;
}

// The high word carries the first two bytes of the address in its low 16 bits, and the mask drops
// what lies above them. A high word of 0x1122 and a low word of 0x33445566 give 0x112233445566.
u64 mac_of(const nvm_cfg_mac_address &m) { return (u64)(m.mac_addr_hi & 0xFFFF) << 32 | m.mac_addr_lo; }

void record_code(const NVM_INTERFACE &nvm, u32 code) {
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

// The two images of one operation, freed on every path.
struct Loaded {
  nvm_cfg1 *cfg = nullptr;
  u8 *meta = nullptr;
  // Lets the callers return from the middle of a request list without freeing anything. Both
  // pointers are owned, so an instance must not be copied: two destructors would free the same
  // images.
  ~Loaded() {
    os_if_free(cfg);
    os_if_free(meta);
  }
  // need_cfg: a missing NVM_CFG1 ends the load. 0, -1 (no NVM_CFG1) or B4_READ_FAILED (either
  // image not read: a failure of its own, recorded).
  int load(const NVM_INTERFACE &nvm, bool need_cfg = true) {
    u8 *buf = nullptr;
    const int rc = nvm_load_image(nvm.m_tcl_interp, NVM_TYPE_NVM_CFG1, &buf, nullptr, nullptr);
    if (rc == B4_READ_FAILED) return unread(nvm);
    // Without need_cfg the load goes on to META and still ends with -1, leaving cfg null and meta
    // possibly filled. A caller that passes false must therefore tell -1 from B4_READ_FAILED.
    if (rc != 0 && need_cfg) return -1;
    cfg = reinterpret_cast<nvm_cfg1 *>(buf);
    // Without META the by-number path loads what it needs itself; an unread one is no absent one.
    const int m = load_meta_text(nvm.m_tcl_interp, &meta);
    if (m == B4_READ_FAILED) return unread(nvm);
    if (m != 0) FWUPG_LOG(PLRY_DBG_WARNING, "Unable to load META image");
    return cfg ? 0 : -1;
  }
  static int unread(const NVM_INTERFACE &nvm) {
    record_code(nvm, FWUPG_ERR_NVRAM_READ);
    return B4_READ_FAILED;
  }
};

// A META access that read nothing: its status passed on, never retried by fixed index.
bool unread_meta_access(const NVM_INTERFACE &nvm, int status) {
  // True means the NVM could not be read and the code has been recorded: the caller has to give
  // up. Other failures return false, and the caller may then try the fixed index.
  if (status != B4_READ_FAILED) return false;
  record_code(nvm, FWUPG_ERR_NVRAM_READ);
  return true;
}

bool valid_bar2(u64 value) { return value == 0 || value == 7 || value == 8 || value == 9; }

// BAR2 sizes: the metadata write (all entities as asked), else the fixed index for the
// current entity.
int write_bar2(const NVM_INTERFACE &nvm, nvm_cfg1 *cfg, FWUPG_CFG_DATA &r, bool all, u8 *meta) {
  // The caller must have put the option number in r.param_index, since both attempts use it. The
  // metadata attempt follows all; the fixed-index fallback passes false and changes the current
  // entity alone.
  Tcl_Interp *interp = nvm.m_tcl_interp;
  int rc = access_nvmcfg_option(interp, cfg, &r, kWrite, all, false, meta);
  if (unread_meta_access(nvm, rc)) return rc;
  if (rc != 0) rc = (int)access_cfg_value_b4(interp, cfg, r.param_index, r.param_value, kWrite, false);
  return rc;
}

// Selectors 0x1000000000000 and 0x2000000000000 write speed_cap_mask with put_bits and so pass by
// the rule of options 27 and 28; this check stands in for it. Zero is refused, and the upper bound
// is lower on J7.
bool speed_mask_ok(u64 value) {
  return value >= 1 && value <= (COMMON_NVM_IS_B4_J7() ? 63u : 126u);
}

}  // namespace

// Requests are applied in list order to one loaded buffer, so a later request sees what earlier
// ones changed. Returning from inside the loop frees the buffer through Loaded and skips the
// store, which drops the field changes made so far.
int set_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count, bool all_entities) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  if (!requests) return -1;
  Loaded img;
  if (img.load(nvm) != 0) return -1;
  // The cast makes a count of 0x80000000 or more negative, so it is refused along with zero.
  if ((int)count < 1) return -1;
  nvm_cfg1 *cfg = img.cfg;
  const bool wren = COMMON_NVM_IS_B4_Wren() != 0, j7 = COMMON_NVM_IS_B4_J7() != 0;
  bool all = all_entities;
  // Starts as a failure, so a single request whose value check refuses it ends without a store.
  int status = -1;
  for (u32 i = 0; i < count; ++i) {
    FWUPG_CFG_DATA &r = requests[i];
    // A reference into the loaded buffer: the cases that change port edit the image that is stored
    // at the end.
    nvm_cfg1_port &port = cfg->port[current_port()];
    FWUPG_LOG(PLRY_DBG_INFO, "request (%u): selector (0x%llX), option (%u), value (0x%llX)", i,
              (unsigned long long)r.option_flag, r.param_index, (unsigned long long)r.param_value);
    switch (r.option_flag) {
      case 0x2: {
        // mac_addr[0] is the high word and mac_addr[1] the low one, the layout that mac_of reads
        // back. The address belongs to the selected function.
        nvm_cfg_mac_address &m = cfg->func[current_func()].mac_address;
        m.mac_addr_hi = r.mac_addr[0];
        m.mac_addr_lo = r.mac_addr[1];
        status = 0;
        break;
      }
      case 0x1000:
        status = (int)access_cfg_value_b4(interp, cfg, 69, r.param_value, kWrite, false);
        break;
      case 0x4000: {
        const u32 n = r.param_index;
        // These two skip the metadata and go to the fixed index, where the RDMA capability checks
        // and the board's port mode rule with its reshaping are applied.
        if (n == 202 || n == 38) {
          status = (int)access_cfg_value_b4(interp, cfg, n, r.param_value, kWrite, all);
        } else {
          // On Wren these options are written for all ports, whatever the caller asked for.
          if (wren && (n == 29 || n == 31 || n == 34 || n == 145 || n == 239)) all = true;
          // The BAR2 size is option 75 on J7 and 81 on Wren. It is checked before the metadata
          // write, so a bad value is refused whichever path would have taken it.
          if (((j7 && n == 75) || (wren && n == 81)) && !valid_bar2(r.param_value)) {
            printfWrapper("Invalid value provided - valid values are 0(Disabled), 7(256K), 8(512K), 9(1M)\n");
            record_code(nvm, 146);
            return -1;  // nothing was stored: never a success
          }
          status = access_nvmcfg_option(interp, cfg, &r, kWrite, all, false, img.meta);
          // An unreadable NVM ends the list here; trying the fixed index would hide the read
          // failure.
          if (unread_meta_access(nvm, status)) return -1;
          if (status != 0) status = (int)access_cfg_value_b4(interp, cfg, n, r.param_value, kWrite, all);
        }
        // A failed by-number request ends the list at once, so nothing after it is applied and the
        // store is not reached.
        if (status != 0) return status;
        break;
      }
      case 0x20000:
        put_bits(port.generic_cont0, 16, 4, r.param_value);
        status = 0;
        break;
      case 0x200000:
        // The bit that print_summary and show selector 0x200 report as SRIOV.
        put_bits(cfg->glob.generic_cont0, 29, 1, r.param_value);
        status = 0;
        break;
      case 0x2000000:
      case 0x200000000: {
        // One code path serves both keywords. A failure returns the programming status itself;
        // after a success the loop goes on and the configuration buffer is still stored at the
        // end.
        const char *keyword = r.option_flag == 0x2000000 ? "V0" : "V9";
        const int rc = prog_extended_vpd_v0_b4(interp, keyword, r.pStr, nullptr);
        if (rc != 0) {
          if (r.option_flag == 0x2000000) printfWrapper("Failed to program VPD V0 into Extended VPD.\n");
          return rc;
        }
        status = 0;
        break;
      }
      case 0x400000000:
        status = (int)access_cfg_value_b4(interp, cfg, 20, r.param_value, kWrite, false);
        break;
      case 0x800000000:
        // Option 193 has a value rule but no row in the fixed-index table, so the field is written
        // here, for the ports the adapter has. It accepts 0 to 3.
        if (!is_valid_option_value_B4(193, r.param_value)) break;
        for (u32 p = 0; p < port_count(); ++p) put_bits(cfg->port[p].ext_phy, 16, 8, r.param_value);
        status = 0;
        break;
      case 0x1000000000:
        if (!is_valid_option_value_B4(145, r.param_value)) break;
        put_bits(port.link_settings, 17, 3, r.param_value);
        status = 0;
        break;
      case 0x2000000000:
        // The setting lives in different places: on Wren it is option 34, the low 16 bits of
        // phy_cfg, written for all ports; elsewhere it is option 212, three bits of link_settings,
        // for the current port. show_nvm_cfg_b4 makes the same split when reading.
        status = wren ? (int)access_cfg_value_b4(interp, cfg, 34, r.param_value, kWrite, true)
                      : (int)access_cfg_value_b4(interp, cfg, 212, r.param_value, kWrite, false);
        break;
      case 0x4000000000:
        if (!is_valid_option_value_B4(239, r.param_value)) break;
        put_bits(port.link_settings, 23, 1, r.param_value);
        status = 0;
        break;
      case 0x10000000000:
        status = (int)access_cfg_value_b4(interp, cfg, 202, r.param_value, kWrite, false);
        break;
      case 0x20000000000:
        status = (int)access_cfg_value_b4(interp, cfg, 248, r.param_value, kWrite, false);
        break;
      case 0x40000000000:
        status = (int)access_cfg_value_b4(interp, cfg, 38, r.param_value, kWrite, false);
        break;
      case 0x80000000000:
        port.lldp_mac_address.mac_addr_hi = r.mac_addr[0];
        port.lldp_mac_address.mac_addr_lo = r.mac_addr[1];
        status = 0;
        break;
      case 0x100000000000:
        // The selector names the setting, and the chip decides the option number: 83 on Wren, 191
        // on J7. On another chip the caller's own param_index stands.
        if (wren) r.param_index = 83;
        if (j7) r.param_index = 191;
        status = write_bar2(nvm, cfg, r, all, img.meta);
        break;
      case 0x200000000000:
        // A refused size is reported as status 2 rather than -1.
        if (!valid_bar2(r.param_value)) {
          status = 2;
          break;
        }
        if (wren) r.param_index = 81;
        if (j7) r.param_index = 75;
        status = write_bar2(nvm, cfg, r, all, img.meta);
        break;
      case 0x400000000000:
        // Bits 7 to 10 of link_settings are option 31's field, and the next selector writes bits 0
        // to 3, option 29's field. Show selectors 0x2000000000 and 0x4000000000 read them back.
        put_bits(port.link_settings, 7, 4, r.param_value);
        status = 0;
        break;
      case 0x800000000000:
        put_bits(port.link_settings, 0, 4, r.param_value);
        status = 0;
        break;
      case 0x1000000000000:
        if (!speed_mask_ok(r.param_value)) break;
        put_bits(port.speed_cap_mask, 0, 16, r.param_value);
        status = 0;
        break;
      case 0x2000000000000:
        if (!speed_mask_ok(r.param_value)) break;
        put_bits(port.speed_cap_mask, 16, 16, r.param_value);
        status = 0;
        break;
      default:
        printfWrapper("Unsupported option\n");
        record_code(nvm, FWUPG_ERR_NOT_SUPPORTED);
        return -1;  // nothing was stored: never a success
    }
  }
  if (status != 0) return status;
  // The single store of the whole list. The cases above have changed the buffer in memory, and the
  // full image size is passed, not just the changed words.
  return nvm_store_cfg_b4(interp, NVM_TYPE_NVM_CFG1, reinterpret_cast<u8 *>(cfg), NVM_CFG1_BYTES, false);
}

// Here requests are translated in place, each selector becoming an option number with an entity
// index, and the whole array then goes to common_nvm_write_nvm_cfg_kitep. The caller's array is
// therefore changed, and the last parameter is ignored.
int set_nvm_cfg_b4_kitep(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count, bool) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  if (!requests) return -1;
  Loaded img;
  // A missing NVM_CFG1 is tolerated, so img.cfg may be null in the calls below; an unreadable one
  // still ends the call.
  const int loaded = img.load(nvm, false);
  if (loaded == B4_READ_FAILED) return -1;
  if (loaded != 0) FWUPG_LOG(PLRY_DBG_WARNING, "Unable to load NVM_CFG1 image");
  if ((int)count < 1) return 146;
  struct Row {
    u64 selector;
    u32 option;
    bool per_function;  // else per port (global for 70)
  };
  // The selectors are distinct, so the search below, which does not stop at a match, finds at most
  // one row. A new selector needs a row here, and its option needs a rule in
  // is_valid_option_value_B4.
  static const Row kRows[] = {{0x20000, 26, false},         {0x200000, 70, false},       {0x400000000, 20, false},
                              {0x1000000000, 145, false},   {0x2000000000, 212, false},  {0x4000000000, 239, false},
                              {0x10000000000, 202, true},   {0x400000000000, 31, false}, {0x800000000000, 29, false},
                              {0x1000000000000, 27, false}, {0x2000000000000, 28, false}};
  int status = 146;
  for (u32 i = 0; i < count; ++i) {
    FWUPG_CFG_DATA &r = requests[i];
    if (r.option_flag == 0x4000) {
      const int rc = access_nvmcfg_option_kitep(interp, img.cfg, &r, kWrite, false, false, img.meta);
      if (rc != 0) {
        // Positive results are error codes and are recorded; negative ones are plain failures and
        // are just returned.
        if (rc > 0) record_code(nvm, (u32)rc);
        return rc;
      }
      status = 0;
      continue;
    }
    if (r.option_flag == 0x2000000) {
      const int rc = prog_extended_vpd_v0_b4(interp, "V0", r.pStr, nullptr);
      if (rc != 0) printfWrapper("Failed to program VPD V0.\n");
      return rc;
    }
    const Row *row = nullptr;
    for (const Row &k : kRows)
      if (k.selector == r.option_flag) row = &k;
    if (!row) {
      printfWrapper("Unsupported option\n");
      record_code(nvm, FWUPG_ERR_NOT_SUPPORTED);
      return -1;  // nothing reached the driver: never a success
    }
    if (!is_valid_option_value_B4(row->option, r.param_value)) continue;
    // After the translation option_flag no longer holds the selector but the entity index: 0 for
    // the global option 70, the function slot for 202, the port for the rest. For selector
    // 0x10000000000 on slot 9 the request becomes option 202 with flag 9. The row has to be looked
    // up before this overwrite.
    r.param_index = row->option;
    r.option_flag = row->option == 70 ? 0 : row->per_function ? current_func() : current_port();
    status = 0;
  }
  if (status != 0) return status;
  return common_nvm_write_nvm_cfg_kitep(requests, count);
}

namespace {

// The VPD table of the NVM: 0, 1 (no VPD image: the line is printed) or 2 (unreadable).
int read_vpd(Tcl_Interp *interp, vpd_table_t &table) {
  u32 start = 0, length = 0;
  // Looking for the image first separates an adapter without VPD, which gets a printed line and 1,
  // from one whose VPD cannot be read, which gives 2 without a line from here.
  if (nvm_find_image(NVM_TYPE_VPD, &start, &length, nullptr) != 0) {
    printfWrapper("Unable to find VPD image in NVM\n");
    return 1;
  }
  memset(&table, 0, sizeof table);
  u32 size = 0;
  return get_vpd_info_from_image_b4(interp, &table, &size, nullptr) == 0 ? 0 : 2;
}

void print_vpd_fields(const vpd_table_t &table, const char *keyword) {
  char label[16];
  snprintf(label, sizeof label, "VPD (%s)", keyword);
  // no_tags comes from the image, so the loop is also held to 20 entries. The search goes on after
  // a match, so a keyword that occurs twice prints twice, and a tag of length 0 prints an empty
  // value.
  for (u32 t = 0; t < table.no_tags && t < 20; ++t)
    if (strcmp(table.vpd_tags[t].tag_name, keyword) == 0)
      printfWrapper("%-22s: %s\n", label, table.vpd_tags[t].tag_len ? table.vpd_tags[t].tag_data : "");
}

const char *enabled(u32 bit) { return bit ? "Enabled" : "Disabled"; }

void print_summary(Tcl_Interp *interp, const nvm_cfg1 *cfg) {
  vpd_table_t table;
  // The VPD fields head the summary, and without a readable VPD nothing more is printed. For a
  // missing image read_vpd has already said so.
  if (read_vpd(interp, table) != 0) return;
  for (u32 t = 0; t < table.no_tags && t < 20; ++t) {
    const vpd_tag_info_t &tag = table.vpd_tags[t];
    // Empty tags are left out of the summary, whereas print_vpd_fields shows a requested keyword
    // even when its value is empty.
    if (tag.tag_len == 0 || tag.tag_data[0] == 0) continue;
    if (strcmp(tag.tag_name, "V0") == 0 || strcmp(tag.tag_name, "V9") == 0 || strcmp(tag.tag_name, "SN") == 0) {
      char label[16];
      snprintf(label, sizeof label, "VPD (%s)", tag.tag_name);
      printfWrapper("%-22s: %s\n", label, tag.tag_data);
    }
  }
  printfWrapper("%-22s: 0x%x\n", "MF Mode", bits(cfg->glob.generic_cont0, 4, 8));
  if (util_hasPXE_b4(nvm_interface(interp))) {
    const u32 wba = cfg->port[0].wba_cfg1;
    printfWrapper("%-22s: %s\n", "WBA Option", enabled(bits(wba, 0, 1)));
    printfWrapper("%-22s: %s\n", "WBA hide setup prompt", enabled(bits(wba, 8, 1)));
    printfWrapper("%-22s: %s\n", "WBA setup hot key", bits(wba, 7, 1) ? "Ctrl B" : "Ctrl S");
  }
  printfWrapper("%-22s: %s\n", "Beacon wol", enabled(bits(cfg->glob.pcie_cfg, 2, 1)));
  printfWrapper("%-22s: %s\n", "Magic packet wol", enabled(bits(cfg->port[current_port()].features, 1, 1)));
  printfWrapper("%-22s: %s\n", "NCSI", bits(cfg->glob.e_lane_cfg2, 12, 4) ? "1" : "0");
  printfWrapper("%-22s: %s\n", "SRIOV", enabled(bits(cfg->glob.generic_cont0, 29, 1)));
  // A two-bit field, so 1, 2 and 3 alike print as Enabled.
  printfWrapper("%-22s: %s\n", "Override Secure Mode", enabled(bits(cfg->glob.core_cfg, 29, 2)));
  printfWrapper("%-22s: %s\n", "Recovery Mode", enabled(bits(cfg->glob.manufacture_ver, 31, 1)));
}

// A fixed-index read into the request: true when it succeeded.
bool fixed_read(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA &r, u32 option) {
  // Read into a local so that the request keeps its old number and value when the access fails. On
  // success param_value, which carried the selector, is replaced by the result.
  u64 value = 0;
  if (access_cfg_value_b4(interp, cfg, option, value, kRead, false) != 0) return false;
  r.param_index = option;
  r.param_value = value;
  return true;
}

// A metadata read that prints, else a fixed-index read: true when either succeeded.
bool meta_or_fixed(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA &r, u8 *meta, bool *fixed) {
  *fixed = false;
  // When this succeeds the metadata code has done the printing and *fixed stays false. When the
  // fixed index had to be used nothing has been printed, and *fixed tells the caller to print the
  // line itself.
  if (access_nvmcfg_option(interp, cfg, &r, kRead, false, true, meta) == 0) return true;
  *fixed = fixed_read(interp, cfg, r, r.param_index);
  return *fixed;
}

void store_field(FWUPG_CFG_DATA &r, u32 option, u64 value) {
  r.param_index = option;
  r.param_value = value;
}

}  // namespace

int show_nvm_cfg_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA *requests, u32 count) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  Loaded img;
  if (img.load(nvm) != 0) return -1;
  nvm_cfg1 *cfg = img.cfg;
  // Tested before the pointer, so a call for the summary may pass null requests with a count of 0.
  if (count == 0) {
    print_summary(interp, cfg);
    return 0;
  }
  if (!requests) return -1;
  const bool wren = COMMON_NVM_IS_B4_Wren() != 0, j7 = COMMON_NVM_IS_B4_J7() != 0;
  const nvm_cfg1_port &port = cfg->port[current_port()];
  // A failed option read does not stop the listing: the remaining requests are still shown, and
  // the failure turns up in the final return value.
  bool missed = false;  // a requested option that was not read
  for (u32 i = 0; i < count; ++i) {
    FWUPG_CFG_DATA &r = requests[i];
    // For show the selector arrives in param_value, not in option_flag as for set. The result is
    // written back to the same member, so the selector is copied first.
    const u64 selector = r.param_value;
    bool ok = true, fixed = false;
    switch (selector) {
      case 0:
        continue;
      case 0x2:
        if ((ok = fixed_read(interp, cfg, r, 69))) printfWrapper("WBA Boot Protocol: %d\n", (int)r.param_value);
        break;
      case 0x10:
        // Option 38 is kept off the metadata path so that its value goes through the board's mode
        // mapping and can be printed with its name.
        if (r.param_index == 38) {
          if ((ok = fixed_read(interp, cfg, r, 38))) {
            const char *text = get_port_mode_str(r.param_value);
            printfWrapper("Option #%d: 0x%llX (%s)\n", 38, (unsigned long long)r.param_value, text ? text : "");
          }
        } else if ((ok = meta_or_fixed(interp, cfg, r, img.meta, &fixed)) && fixed) {
          printfWrapper("Option #%d: 0x%llX\n", (int)r.param_index, (unsigned long long)r.param_value);
        }
        break;
      case 0x200:
        printfWrapper("SRIOV: %d\n", (int)bits(cfg->glob.generic_cont0, 29, 1));
        break;
      case 0x2000:
        if ((ok = fixed_read(interp, cfg, r, 248)))
          printfWrapper("PCIE Relaxed Ordering: %d\n", (int)r.param_value);
        break;
      case 0x40000: {
        u32 vid = 0, did = 0, svid = 0, ssid = 0;
        get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
        printfWrapper("%X, %X, %X, %X\n", vid, did, svid, ssid);
        break;
      }
      case 0x400000:
        if ((ok = fixed_read(interp, cfg, r, 38))) {
          const char *text = get_port_mode_str(r.param_value);
          printfWrapper("Option #%d: 0x%llX (%s)\n", 38, (unsigned long long)r.param_value, text ? text : "");
        }
        break;
      case 0x800000:
        // Besides being printed, the value goes back to the caller under the option number of the
        // field, here 193. The selectors below that use store_field work the same way.
        store_field(r, 193, bits(port.ext_phy, 16, 8));
        printfWrapper("EEE Power Mode: %lld\n", (long long)r.param_value);
        break;
      case 0x1000000:
        store_field(r, 145, bits(port.link_settings, 17, 3));
        printfWrapper("FEC Force Mode: %lld\n", (long long)r.param_value);
        break;
      case 0x2000000:
        // The Wren value comes from the low half of phy_cfg, option 34's field, but is returned
        // under number 212 on both kinds of chip.
        store_field(r, 212, wren ? bits(port.phy_cfg, 0, 16) : bits(port.link_settings, 20, 3));
        printfWrapper("FEC AN Mode: %lld\n", (long long)r.param_value);
        break;
      case 0x4000000:
        store_field(r, 239, bits(port.link_settings, 23, 1));
        printfWrapper("KeenAN: %lld\n", (long long)r.param_value);
        break;
      case 0x10000000:
        if ((ok = fixed_read(interp, cfg, r, 20))) printfWrapper("RoCE Priority: %d\n", (int)r.param_value);
        break;
      case 0x20000000:
        if ((ok = fixed_read(interp, cfg, r, 202))) printfWrapper("RDMA Enablement: %d\n", (int)r.param_value);
        break;
      case 0x40000000: {
        const nvm_cfg_mac_address &m = cfg->func[current_func()].mac_address;
        const u64 mac = mac_of(m);
        store_field(r, 1, mac);
        printfWrapper("MAC Address: %2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X\n", (u32)(mac >> 40) & 255,
                      (u32)(mac >> 32) & 255, (u32)(mac >> 24) & 255, (u32)(mac >> 16) & 255, (u32)(mac >> 8) & 255,
                      (u32)mac & 255);
        break;
      }
      case 0x80000000:
      case 0x100000000: {
        vpd_table_t table;
        const int rc = read_vpd(interp, table);
        // Unlike a failed option read, a VPD that is missing or unreadable ends the listing, and
        // the requests after it are not shown.
        if (rc != 0) return -1;  // the listing ends
        print_vpd_fields(table, selector == 0x80000000 ? "SN" : "V0");
        break;
      }
      case 0x200000000:
        r.param_index = 26;
        // The metadata read prints its own line here, so the DCBX line is for the fixed-index
        // fallback.
        if (access_nvmcfg_option(interp, cfg, &r, kRead, false, true, img.meta) != 0) {
          if ((ok = fixed_read(interp, cfg, r, 26))) printfWrapper("DCBX Mode: 0x%X\n", (u32)r.param_value);
        }
        break;
      case 0x400000000: {
        r.param_index = 99;
        // Printing is switched off for this read because the address is printed below in colon
        // form, whichever source it came from. If the metadata read fails, the address is taken
        // from the loaded image.
        if (access_nvmcfg_option(interp, cfg, &r, kRead, false, false, img.meta) != 0)
          store_field(r, 99, mac_of(port.lldp_mac_address));
        // An array rather than a literal, because print_mac_addr takes a non-const char pointer.
        char label[] = "LLDP MAC Address";
        print_mac_addr(label, r.param_value);
        break;
      }
      case 0x800000000:
      case 0x1000000000:
        // Both BAR selectors use the chip's option number, as on the set side: 83 or 191 for the
        // first, 81 or 75 for the second. On another chip param_index stays as the caller gave it.
        if (selector == 0x800000000) {
          if (wren) r.param_index = 83;
          if (j7) r.param_index = 191;
        } else {
          if (wren) r.param_index = 81;
          if (j7) r.param_index = 75;
        }
        if ((ok = meta_or_fixed(interp, cfg, r, img.meta, &fixed)) && fixed)
          printfWrapper("Option #%d: 0x%llX\n", (int)r.param_index, (unsigned long long)r.param_value);
        break;
      case 0x2000000000:
        store_field(r, 31, bits(port.link_settings, 7, 4));
        printfWrapper("MFW Link Speed: %d\n", (int)r.param_value);
        break;
      case 0x4000000000:
        store_field(r, 29, bits(port.link_settings, 0, 4));
        printfWrapper("DRV Link Speed: %lld\n", (long long)r.param_value);
        break;
      case 0x1000000000000:
        store_field(r, 27, bits(port.speed_cap_mask, 0, 16));
        printfWrapper("DRV Speed Capability Mask: %lld\n", (long long)r.param_value);
        break;
      case 0x2000000000000:
        store_field(r, 28, bits(port.speed_cap_mask, 16, 16));
        printfWrapper("MFW Speed Capability Mask: %lld\n", (long long)r.param_value);
        break;
      default:
        printfWrapper("Unsupported option\n");
        return -1;
    }
    if (!ok) missed = true;
  }
  return missed ? -1 : 0;
}

int set_wol_cfg_867XX(NVM_INTERFACE nvm, int enable) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  FWUPG_CFG_DATA request;
  // Clears the members that are not filled in below, so the access functions do not see stack
  // leftovers.
  memset(&request, 0, sizeof request);
  request.option_flag = 0x4000;
  request.param_index = 23;
  request.param_value = (u64)enable;
  u8 *buf = nullptr;
  if (nvm_load_image(interp, NVM_TYPE_NVM_CFG1, &buf, nullptr, nullptr) != 0) return -1;
  nvm_cfg1 *cfg = reinterpret_cast<nvm_cfg1 *>(buf);
  int rc;
  if (COMMON_NVM_IS_B4_KiteP()) {
    // Here the access call works on the request, and the write that follows takes that request,
    // not the image buffer. In the other branch it is the buffer that is changed and stored.
    rc = access_nvmcfg_option_kitep(interp, cfg, &request, kWrite, false, false, nullptr);
    if (rc == 0) rc = common_nvm_write_nvm_cfg_kitep(&request, 1);
  } else {
    rc = access_nvmcfg_option(interp, cfg, &request, kWrite, false, false, nullptr);
    // An unreadable NVM becomes -1 and must not reach the fixed-index attempt, which is meant for
    // options the metadata could not handle.
    if (unread_meta_access(nvm, rc)) rc = -1;
    else if (rc != 0) rc = (int)access_cfg_value_b4(interp, cfg, 23, request.param_value, kWrite, false);
    // Stored only after one of the two writes succeeded. The fixed index accepts 0 and 1 for
    // option 23, so another enable value that falls back to it ends here with a failure.
    if (rc == 0) rc = nvm_store_cfg_b4(interp, NVM_TYPE_NVM_CFG1, buf, NVM_CFG1_BYTES, false);
  }
  // buf is a plain pointer with no owner object, so each path after the load has to come through
  // this line; an early return added above would leak it.
  os_if_free(buf);
  return rc;
}

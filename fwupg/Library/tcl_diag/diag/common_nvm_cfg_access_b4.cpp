// The 867xx fixed-index option table and its access.
#include "common_nvm_cfg_access_b4.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "toe_text.h"

namespace {

// Picks the nvm_cfg1 section that holds an option's field. Port and function sections are arrays
// and need an index; the global section is single, so wordOf ignores the index for it.
enum Entity : u8 { kGlob, kPort, kFunc };
// Rule kinds as is_valid_option_value_B4 applies them: kRange takes a to b inclusive, kZeroOr
// takes 0 or that range, kMask needs a bit of a to be set, kAbove32 needs a value that does not
// fit in 32 bits.
enum RuleKind : u8 { kAny, kRange, kSet, kMask, kAbove32, kZeroOr };

// Which members count depends on kind: a and b for the range kinds, a alone for the mask, set and
// count for the set. The set holds 64-bit entries because they are compared with the whole value,
// while the range and mask kinds look at the low 32 bits.
struct Rule {
  RuleKind kind;
  u32 a, b;             // range bounds, or the mask
  const char *message;  // a set or mask rule's refusal text
  u64 set[12];
  u32 count;
};

// The field is width bits starting at bit lo of the 32-bit word at offset. Width 64 is the
// exception: it means two consecutive words, and lo is not used.
struct Option {
  u16 number;
  Entity entity;
  u16 offset;  // of the field's word in its section
  u8 lo, width;
  Rule rule;
};

// Each macro fills two members of a row, the entity and the offset, so the section and the field
// name cannot disagree.
#define G(f) kGlob, (u16)offsetof(nvm_cfg1_glob, f)
#define P(f) kPort, (u16)offsetof(nvm_cfg1_port, f)
#define F(f) kFunc, (u16)offsetof(nvm_cfg1_func, f)
#define ANY {kAny, 0, 0, nullptr, {0}, 0}
#define RANGE(l, h) {kRange, l, h, nullptr, {0}, 0}

const char kMsgFlow[] = "";
const char kMsg38[] = "Invalid input value, Valid input values: [ 0, 1, 2, 3, 4, 5, 11, 12, 13, 14, and 15 ].";
const char kMsg69[] = "Invalid input value, Valid input values: [ 0, 3 ,4, and 7 ].";
const char kMsgBar2[] = "Invalid input value, Valid input values: [ 0, 7, 8 and 9 ].";
const char kMsg145[] = "Invalid input value, Valid input values: [ 0, 1, 2 and 7 ].";
const char kMsg34[] = "Invalid input value, Valid input values: [ 0 to 0xFFFF ]";
const char kMsgSpeed[] =
    "Invalid input value, Valid input values: [ 1, 2, 4, 8, 16, 32 and 64 ]. Value can be logically ORed as well";
const char kMsgCaps[] =
    "Invalid input value, Valid input values: [ Ethernet(0x1), FCoE(0x2), iSCSI(0x4), RoCE(0x8), iWarp(0x10) ].";

// Rows are found by number, and several rows may share a word without overlapping: options 9 and
// 11 both live in generic_cont0, at bits 4 to 11 and at bit 12. Writing 3 to option 9 therefore
// puts 0x30 in the word and leaves bit 12 alone. A rule is often tighter than its field: option 9
// has eight bits but accepts 0 to 9.
const Option kOptions[] = {
    {9, G(generic_cont0), 4, 8, RANGE(0, 9)},
    {10, P(generic_cont0), 0, 8, RANGE(0, 16)},
    {11, G(generic_cont0), 12, 1, RANGE(0, 1)},
    {17, G(pcie_cfg), 3, 2, RANGE(0, 3)},
    {20, P(generic_cont0), 8, 8, RANGE(0, 7)},
    {23, P(features), 1, 1, RANGE(0, 1)},
    {26, P(generic_cont0), 16, 4, RANGE(0, 3)},
    {27, P(speed_cap_mask), 0, 16, {kMask, 0x7F, 0, kMsgSpeed, {0}, 0}},
    {28, P(speed_cap_mask), 16, 16, {kMask, 0x7F, 0, kMsgSpeed, {0}, 0}},
    {29, P(link_settings), 0, 4, RANGE(0, 7)},
    {30, P(link_settings), 4, 3, {kSet, 0, 0, kMsgFlow, {1, 2, 4, 6, 7}, 5}},
    {31, P(link_settings), 7, 4, RANGE(0, 7)},
    {32, P(link_settings), 11, 3, {kSet, 0, 0, kMsgFlow, {1, 2, 4, 6, 7}, 5}},
    {34, P(phy_cfg), 0, 16, {kRange, 0, 0xFFFF, kMsg34, {0}, 0}},
    {38, G(core_cfg), 0, 8, {kSet, 0, 0, kMsg38, {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15}, 11}},
    {57, P(phy_cfg), 16, 8, ANY},
    {59, P(wba_cfg1), 0, 1, RANGE(0, 1)},
    {61, P(wba_cfg1), 3, 4, ANY},
    {67, P(wba_cfg1), 17, 4, RANGE(0, 9)},
    {69, F(cmn_cfg), 0, 3, {kSet, 0, 0, kMsg69, {0, 3, 4, 7}, 4}},
    {75, F(pci_cfg), 7, 7, {kSet, 0, 0, kMsgBar2, {0, 7, 8, 9}, 4}},
    {80, G(bar), 0, 4, RANGE(0, 15)},
    {81, G(bar), 4, 4, {kSet, 0, 0, kMsgBar2, {0, 7, 8, 9}, 4}},
    {82, F(pci_cfg), 14, 4, RANGE(0, 15)},
    {83, G(bar), 8, 4, RANGE(0, 15)},
    {84, F(cmn_cfg), 3, 16, ANY},
    {95, F(cmn_cfg), 23, 8, ANY},
    {99, P(lldp_mac_address), 0, 64, {kAbove32, 0, 0, nullptr, {0}, 0}},
    {102, P(led_port_settings), 0, 32, ANY},
    {104, G(core_cfg), 26, 3, RANGE(0, 3)},
    {105, G(core_cfg), 29, 2, RANGE(0, 1)},
    {107, G(wbi_version), 0, 24, ANY},
    {108, G(wbi_date), 0, 32, ANY},
    {109, G(mgmt_traffic), 17, 8, ANY},
    {113, G(e_lane_cfg2), 12, 4, RANGE(0, 1)},
    {114, P(transceiver_00), 0, 8, RANGE(0, 32)},
    {117, G(device_capabilities), 0, 32, {kMask, 0x1F, 0, kMsgCaps, {0}, 0}},
    {118, P(device_ids), 0, 8, ANY},
    {123, G(power_dissipated), 0, 32, ANY},
    {126, P(board_cfg), 0, 8, RANGE(0, 4)},
    // No rule was ever given for TX disable; the port-mode changes and OEM sets write 0 and 27.
    {127, P(board_cfg), 8, 8, RANGE(0, 255)},
    {131, G(e_lane_cfg2), 22, 3, RANGE(0, 3)},
    {132, F(preboot_generic_cfg), 0, 16, ANY},
    {134, G(f_lane_cfg2), 8, 8, ANY},
    {135, G(f_lane_cfg2), 16, 8, ANY},
    {136, G(f_lane_cfg2), 24, 8, ANY},
    {137, G(pci_id), 16, 8, ANY},
    {139, G(e_lane_cfg2), 25, 2, RANGE(0, 3)},
    {140, P(link_settings), 15, 2, RANGE(0, 1)},
    {141, G(e_lane_cfg2), 27, 3, RANGE(0, 2)},
    {142, G(mgmt_traffic), 31, 1, RANGE(0, 1)},
    {143, G(pci_id), 24, 8, ANY},
    {144, G(bar), 12, 4, ANY},
    {145, P(link_settings), 17, 3, {kSet, 0, 0, kMsg145, {0, 1, 2, 7}, 4}},
    {187, F(pci_cfg), 26, 1, RANGE(0, 1)},
    {188, G(bar), 16, 8, RANGE(0, 15)},
    {191, F(pci_cfg), 27, 4, {kZeroOr, 5, 15, nullptr, {0}, 0}},
    {202, F(features), 0, 2, RANGE(0, 3)},
    {203, G(led_global_settings), 16, 8, ANY},
    {206, G(wbi_version), 24, 8, RANGE(0, 32)},
    {208, G(core_cfg), 31, 1, RANGE(0, 1)},
    {209, G(e_lane_cfg2), 30, 1, RANGE(0, 1)},
    {212, P(link_settings), 20, 3, RANGE(0, 6)},
    {218, G(features), 0, 8, ANY},
    {234, G(manufacture_ver), 31, 1, RANGE(0, 1)},
    {239, P(link_settings), 23, 1, RANGE(0, 1)},
    {248, G(manufacture_time), 30, 1, RANGE(0, 1)},
};
// Adding or removing a row needs this count changed too, so a row lost by accident stops the
// build.
static_assert(sizeof kOptions / sizeof kOptions[0] == 67, "fixed-index table");

#undef G
#undef P
#undef F
#undef ANY
#undef RANGE

// Returns null for a number without a row. Options 70 and 193 are such numbers: they have a value
// rule further down but no field here.
const Option *findOption(u32 number) {
  for (const Option &o : kOptions)
    if (o.number == number) return &o;
  return nullptr;
}

// No bounds check is made on index, so the caller must pass a port below 4 or a function slot
// below 16.
u32 *wordOf(nvm_cfg1 *cfg, const Option &o, u32 index) {
  u8 *base = o.entity == kGlob   ? reinterpret_cast<u8 *>(&cfg->glob)
             : o.entity == kPort ? reinterpret_cast<u8 *>(&cfg->port[index])
                                 : reinterpret_cast<u8 *>(&cfg->func[index]);
  return reinterpret_cast<u32 *>(base + o.offset);
}

// A shift of a 32-bit value by 32 is undefined in C++, so full-word fields such as option 102 take
// the constant. Width 3 gives 7.
u32 fieldMask(u32 width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
u32 getBits(u32 w, u32 lo, u32 width) { return (w >> lo) & fieldMask(width); }
// Replaces one field and keeps the word's other bits. Bits of v beyond the width are dropped
// instead of spilling into the next field: with lo 4 and width 3 the mask is 0x70, so v = 6 stores
// 0x60 and v = 9 stores 0x10.
void setBits(u32 *w, u32 lo, u32 width, u32 v) {
  const u32 m = fieldMask(width) << lo;
  *w = (*w & ~m) | ((v << lo) & m);
}

u64 readField(nvm_cfg1 *cfg, const Option &o, u32 index) {
  const u32 *w = wordOf(cfg, o, index);
  // The high half comes first in the image: words 0x1122 and 0x33445566 read as 0x112233445566.
  // writeField splits the value in the same order.
  if (o.width == 64) return (u64)w[0] << 32 | w[1];
  return getBits(*w, o.lo, o.width);
}

void writeField(nvm_cfg1 *cfg, const Option &o, u32 index, u64 value) {
  u32 *w = wordOf(cfg, o, index);
  if (o.width == 64) {
    w[0] = (u32)(value >> 32);
    w[1] = (u32)value;
    return;
  }
  setBits(w, o.lo, o.width, (u32)value);
}

// Hands a code to the error handler of the current interface, if one is installed; without a
// handler the code is dropped and the caller's return value alone reports the failure.
void refusalCode(u32 code) {
  NVM_INTERFACE nvm = nvm_interface(nullptr);
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

bool inMainListBoard(Tcl_Interp *interp, u16 wantedDid, u16 wantedSsid) {
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  get_4part_pci_ids(interp, &vid, &did, &svid, &ssid);
  return is_this_adapter((u16)vid, (u16)did, (u16)svid, (u16)ssid, wantedDid, wantedSsid);
}

// A board's port mode rule. accepted is what a caller may ask for, format and args build the
// refusal text, and curr is the current mode handed to set_port_mode. args is separate from
// accepted because the text may list the modes in another order, as for 0x1656, which accepts {2,
// 3} but prints 3 first.
struct ModeRule {
  u16 did, ssid;
  u32 accepted[2];
  u32 count;
  const char *format;
  int args[2];
  u32 curr;
};

// curr is a constant of the board here; it is not read from the NVM. Each accepted value together
// with its row's curr has a column in transition(), so a new row needs a matching column there.
const ModeRule kModeRules[] = {
    {0x1644, 0xE4F8, {3, 14}, 2, "%d (4x10G), %d (4x25G)", {3, 14}, 0},
    {0x1656, 0xE4F8, {2, 3}, 2, "%d (4x10G), %d (1x100G)", {3, 2}, 0},
    {0x1666, 0xE4F8, {2, 14}, 2, "%d (4x25G), %d (1x100G)", {14, 2}, 0},
    {0x1666, 0xE4F3, {0}, 1, "%d", {0}, 2},
    {0x1634, 0xE4F3, {3}, 1, "%d", {3}, 2},
    {0x1666, 0xE4F4, {11}, 1, "%d", {11}, 1},
    {0x1634, 0xE4F4, {3}, 1, "%d", {3}, 1},
};

// The stored mode can differ from the requested one. Board 0x1644 stores 3 for both 3 and 14;
// board 0x1666 with 0xE4F8 stores 14 as 3 and 2 as 2. Rows that reach the last line accept a
// single value, which is what they store.
u32 storedMode(const ModeRule &r, u32 value) {
  if (r.did == 0x1644) return 3;
  if (r.did == 0x1656 && r.ssid == 0xE4F8) return value;
  if (r.did == 0x1666 && r.ssid == 0xE4F8) return value == 14 ? 3 : 2;
  return r.accepted[0];
}

// Option 38 read: a stored mode reads as the value whose write stored it, so that what the
// board's rule accepted reads back as written (14 where the board keeps 4x25G as mode 3).
u32 readPortMode(Tcl_Interp *interp, u32 mode) {
  for (const ModeRule &r : kModeRules) {
    if (!inMainListBoard(interp, r.did, r.ssid)) continue;
    // Accepted values are tried before the reverse mapping. On 0x1644 a stored 3 comes back as 3,
    // although 14 is stored as 3 as well. On 0x1666 with 0xE4F8, 3 is not accepted, so the second
    // loop finds that 14 stores 3 and returns 14.
    for (u32 i = 0; i < r.count; ++i)
      if (r.accepted[i] == mode) return mode;
    for (u32 i = 0; i < r.count; ++i)
      if (storedMode(r, r.accepted[i]) == mode) return r.accepted[i];
    // A stored mode that no accepted value leads to is returned unchanged, as is the mode of a
    // board without a row.
    return mode;
  }
  return mode;
}

// Option 38 write: the board's rule decides what is stored, then the ports are reshaped.
u32 writePortMode(Tcl_Interp *interp, nvm_cfg1 *cfg, const Option &o, u32 value) {
  for (const ModeRule &r : kModeRules) {
    if (!inMainListBoard(interp, r.did, r.ssid)) continue;
    bool ok = false;
    for (u32 i = 0; i < r.count; ++i) ok = ok || r.accepted[i] == value;
    if (!ok) {
      char text[96], msg[160];
      // Both args are passed even for formats with one %d; printf-style functions ignore surplus
      // arguments.
      snprintf(text, sizeof text, r.format, r.args[0], r.args[1]);
      snprintf(msg, sizeof msg, "Invalid input value, Valid input value: [ %s ]\n", text);
      print_msg(msg, 1);
      refusalCode(146);
      return 0xFFFFFFFFu;
    }
    // The field gets the mapped mode, but the reshaping gets the requested value, because
    // transition() tells 14 from 3 and the stored mode may not. For 14 on 0x1644 the field becomes
    // 3 while the ports take the column for 14.
    writeField(cfg, o, 0, storedMode(r, value));
    set_port_mode(interp, cfg, value, r.curr);
    return 0;
  }
  print_msg("This cfg option is not available on this Adapter", 1);
  refusalCode(145);
  return 0xFFFFFFFFu;
}

// SHMEM_FUNC maps 0 to 15 onto the sixteen slots without repeats, so the loops visit each slot
// once and f == cur picks out the selected function. With the force setting the value goes in
// without the capability checks below.
u32 writeRdma(nvm_cfg1 *cfg, const Option &o, u32 value, bool all) {
  const u32 cur = get_fun_idx_b4();
  if (force_rdma_env()) {
    for (u32 i = 0; i < 16; ++i) {
      const u32 f = SHMEM_FUNC(i);
      if (all || f == cur) writeField(cfg, o, f, value);
    }
    return 0;
  }
  const u32 caps = cfg->glob.device_capabilities;
  bool roce = false, iwarp = false;
  for (u32 i = 0; i < 16; ++i) {
    const u32 f = SHMEM_FUNC(i);
    if (f != cur && !all) continue;
    if (getBits(cfg->func[cur].cmn_cfg, 19, 4) & 0xB) continue;
    // Capability bit 0x8 stands for RoCE and 0x10 for iWarp, so a value below 8 has neither. The
    // error is given when this slot's own field is zero as well.
    if (getBits(cfg->func[f].preboot_generic_cfg, 17, 8) == 0 && caps < 8) {
      print_msg("Error: Device does not support RDMA\n", 1);
      return 0xFFFFFFFFu;
    }
    u32 &features = cfg->func[f].features;
    features &= ~3u;
    if (value == 0) features = 0;
    if ((value & 1) && (caps & 0x8)) {
      features |= 1;
      roce = true;
    }
    if ((value & 2) && (caps & 0x10)) {
      features |= 2;
      iwarp = true;
    }
  }
  // roce and iwarp record what was really enabled in at least one visited slot. By now the two low
  // feature bits of those slots have been rewritten, so a refusal here leaves the buffer changed.
  if (value == 1 && !roce) {
    print_msg("Error: Device does not support RoCE\n", 1);
    return 0xFFFFFFFFu;
  }
  if (value == 2 && !iwarp) {
    print_msg("Error: Device does not support iWarp\n", 1);
    return 0xFFFFFFFFu;
  }
  // A request for both succeeds when one can be had. With capabilities 0x9 a value of 3 enables
  // RoCE, prints the note about iWarp and returns 0.
  if (value == 3 && !(roce && iwarp)) {
    if (iwarp) {
      print_msg("Info: Device does not support RoCE, enabling iWarp\n", 7);
      return 0;
    }
    if (roce) {
      print_msg("Info: Device does not support iWarp, enabling RoCE\n", 7);
      return 0;
    }
    print_msg("Error: Device does not support RoCE or iWarp\n", 1);
    return 0xFFFFFFFFu;
  }
  return 0;
}

// Read or write of one table option on a buffer, by the entity rules.
u32 accessOption(Tcl_Interp *interp, nvm_cfg1 *cfg, const Option &o, u64 &value, bool write, bool all,
                 bool allFourPorts) {
  // Options with rules of their own come first; those that break out of the switch go on to the
  // general path below.
  switch (o.number) {
    case 20:
      if (write && !(cfg->glob.device_capabilities & 0x8)) {
        print_msg("Error: RoCE Priority cannot be set as RoCE is disabled on the adapter\r\n", 1);
        return 0xFFFFFFFFu;
      }
      break;
    case 38:
      if (write) return writePortMode(interp, cfg, o, (u32)value);
      value = readPortMode(interp, (u32)readField(cfg, o, 0));
      return 0;
    case 187:
      // For all entities the write is confined to two-port adapters and to slots 4 to 7 and 12 to
      // 15, where f & 7 is at least 4. A read for all entities leaves value as the caller passed
      // it. A single-entity access takes the general path.
      if (!all) break;
      if (write && COMMON_NVM_NUM_PORTS() == 2)
        for (u32 f = 0; f < 16; ++f)
          if ((f & 7) >= 4) writeField(cfg, o, f, value);
      return 0;
    case 202:
      if (write) return writeRdma(cfg, o, (u32)value, all);
      value = readField(cfg, o, get_fun_idx_b4());
      return 0;
    default: break;
  }
  if (o.entity == kGlob) {
    if (write)
      writeField(cfg, o, 0, value);
    else
      value = readField(cfg, o, 0);
  } else if (o.entity == kPort) {
    u32 first = 0, end = 0;
    // Option 99 is a MAC address, so it stays with the selected port even when all entities are
    // asked for; otherwise one address would be copied to several ports.
    if (all && o.number != 99) {
      end = allFourPorts ? 4 : COMMON_NVM_NUM_PORTS();
      if (end > 4) end = 4;
    } else {
      common_nvm_get_port_num(&first);
      if (first > 3) first = 3;
      end = first + 1;
    }
    // A read over several ports overwrites value on each pass, so the caller gets the last port's
    // field.
    for (u32 p = first; p < end; ++p) {
      if (write)
        writeField(cfg, o, p, value);
      else
        value = readField(cfg, o, p);
    }
  } else if (all) {
    // Reading a function option for all entities has no single answer: value is left as it was and
    // the status is still 0.
    if (write)
      for (u32 f = 0; f < 16; ++f) writeField(cfg, o, f, value);
  } else if (write) {
    writeField(cfg, o, get_fun_idx_b4(), value);
  } else {
    value = readField(cfg, o, get_fun_idx_b4());
  }
  return 0;
}

u32 accessCfg(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 option, u64 &value, u32 update, bool all, bool allFourPorts) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside access_cfg_value_b4(), param_index (%u), param_value (%u), update_param (%u)",
            option, (u32)value, update);
  // The value is checked before anything is loaded, so a refused update costs no NVM read and
  // leaves the buffer untouched.
  if (update && !is_valid_option_value_B4(option, value)) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Inside access_cfg_value_b4(), invalid value provided for option");
    return 0xFFFFFFFFu;
  }
  // Stays null when the caller supplied cfg, which keeps the caller's buffer out of the free
  // below.
  u8 *loaded = nullptr;
  if (!cfg) {
    if (const int rc = nvm_load_image(interp, 10, &loaded, nullptr, nullptr)) {
      FwUpgLx2LogMsg(stderr, "Unable to load NVM_CFG1 IMAGE\n");
      // An NVM that could not be read keeps its own status, so that callers can tell it from the
      // other failures.
      return rc == B4_READ_FAILED ? (u32)B4_READ_FAILED : 0xFFFFFFFFu;
    }
    cfg = reinterpret_cast<nvm_cfg1 *>(loaded);
  }
  // Passing the value check does not imply a field: options 70 and 193 are validated but have no
  // row, so an update of either ends as an unsupported parameter.
  const Option *o = option >= 9 && option <= 248 ? findOption(option) : nullptr;
  u32 rc = 0xFFFFFFFFu;
  if (!o)
    printfWrapper("Unsupported Parameter\n");
  else
    rc = accessOption(interp, cfg, *o, value, update != 0, all, allFourPorts);
  os_if_free(loaded);
  if (rc != 0) return rc;
  FWUPG_LOG(PLRY_DBG_INFO, "Returning param_index (%u), param_value (%u)", option, (u32)value);
  return 0;
}

}  // namespace

u32 access_cfg_value_b4(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 option, u64 &value, u32 update, bool all_entities) {
  return accessCfg(interp, cfg, option, value, update, all_entities, false);
}

u32 access_cfg_value_b4_v2(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 option, u64 &value, u32 update,
                           bool all_entities) {
  return accessCfg(interp, cfg, option, value, update, all_entities, true);
}

// Both bounds are accepted. The comparison is unsigned but the message prints signed numbers, so a
// refused 0xFFFFFFFF is shown as -1.
bool is_valid_range(u32 value, u32 low, u32 high) {
  if (value >= low && value <= high) return true;
  char msg[128];
  snprintf(msg, sizeof msg, "Invalid input value, %d is out of valid range [ %d - %d ].", (int)value, (int)low,
           (int)high);
  print_msg(msg, 1);
  return false;
}

bool is_valid_option_value_B4(u32 option, u64 value) {
  if (option < 9 || option > 248) return false;
  const Option *o = findOption(option);
  if (!o) {
    // These two have no row because their callers write the fields themselves; the rule is kept
    // here so that such callers can check a value first.
    if (option == 70) return is_valid_range((u32)value, 0, 1);
    if (option == 193) return is_valid_range((u32)value, 0, 3);
    return false;
  }
  const Rule &r = o->rule;
  switch (r.kind) {
    case kAny: return true;
    case kRange:
      if (r.message) {
        if ((u32)value >= r.a && (u32)value <= r.b) return true;
        print_msg(r.message, 1);
        return false;
      }
      return is_valid_range((u32)value, r.a, r.b);
    // For option 191 this accepts 0 and 5 to 15. A 3 is refused with a message that names 5 to 15
    // and does not mention 0.
    case kZeroOr: return (u32)value == 0 || is_valid_range((u32)value, r.a, r.b);
    case kAbove32: return value > 0xFFFFFFFFull;
    case kMask:
      // One bit inside the mask is enough, so combinations pass and 0 is refused. For option 117,
      // 0x19 & 0x1F is nonzero and is accepted.
      if ((u32)value & r.a) return true;
      print_msg(r.message, 1);
      if (option == 117) print_msg("Combination of these valid values are also allowed. Example: 0x19", 1);
      return false;
    case kSet:
      for (u32 i = 0; i < r.count; ++i)
        if (r.set[i] == value) return true;
      if (r.message && r.message[0]) print_msg(r.message, 1);
      return false;
  }
  return false;
}

namespace {

// One option write of the reshaping, with a value for each column that transition() can return. v2
// makes a port option reach all four port sections instead of the ports in use.
struct Step {
  u32 option;
  bool v2;
  u32 values[6];  // (3,0) (3,1|2) (2,0) (14,0) (11,1) (0,2)
};

// The order matters: option 117 sets the capabilities that the later writes of options 20 and 202
// test. Its values 25 and 9 both contain 0x8, so the RoCE priority write is allowed; 9 lacks 0x10,
// so in that column the RDMA value 3 ends up as RoCE alone.
const Step kModeSteps[] = {
    {83, false, {4, 4, 3, 4, 4, 4}},          {117, false, {25, 25, 9, 25, 25, 25}},
    {9, false, {1, 1, 1, 1, 1, 1}},           {218, false, {95, 95, 95, 95, 95, 95}},
    {203, false, {95, 95, 95, 95, 95, 95}},   {10, true, {16, 16, 0, 16, 0, 0}},
    {118, true, {102, 102, 68, 86, 52, 52}},  {27, true, {2, 2, 64, 8, 18, 18}},
    {28, true, {2, 2, 64, 8, 18, 18}},        {29, true, {2, 2, 0, 0, 0, 0}},
    {31, true, {2, 2, 0, 0, 0, 0}},           {30, true, {6, 6, 7, 6, 6, 6}},
    {32, true, {6, 6, 7, 6, 6, 6}},           {239, true, {0, 0, 1, 1, 0, 0}},
    {57, true, {9, 9, 34, 49, 18, 18}},       {127, true, {0, 0, 0, 0, 27, 27}},
    {145, true, {0, 7, 7, 7, 7, 7}},          {67, true, {2, 2, 0, 0, 0, 0}},
    {102, true, {127, 127, 127, 127, 127, 127}}, {59, true, {1, 1, 1, 1, 1, 1}},
    {61, true, {15, 15, 15, 15, 15, 15}},     {26, true, {0, 0, 0, 0, 0, 0}},
    {20, true, {0, 0, 0, 0, 0, 0}},           {82, true, {4, 4, 2, 4, 4, 4}},
    {202, false, {3, 3, 3, 3, 3, 3}},
};

// Column of the (new, current) pair, or -1 for a pair without a transition.
int transition(u32 mode, u32 curr) {
  if (mode == 3 && curr == 0) return 0;
  // Mode 3 has two columns. They differ in the step for option 145 alone, 0 when coming from mode
  // 0 and 7 from mode 1 or 2, and in the direct field writes tied to column 0.
  if (mode == 3 && (curr == 1 || curr == 2)) return 1;
  if (mode == 2 && curr == 0) return 2;
  if (mode == 14 && curr == 0) return 3;
  if (mode == 11 && curr == 1) return 4;
  if (mode == 0 && curr == 2) return 5;
  return -1;
}

}  // namespace

u32 set_port_mode(Tcl_Interp *interp, nvm_cfg1 *cfg, u32 new_mode, u32 curr_port_mode) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside set_port_mode(), new_mode (%u), curr_port_mode (%u)", new_mode, curr_port_mode);
  if (!cfg) return 0xFFFFFFFFu;
  const int t = transition(new_mode, curr_port_mode);
  if (t >= 0) {
    // These fields are changed directly, before the option steps run on the same buffer. The four
    // sections are covered whatever the adapter's port count.
    for (u32 p = 0; p < 4; ++p) {
      nvm_cfg1_port &port = cfg->port[p];
      setBits(&port.generic_cont0, 20, 4, 1);
      if (t == 0) setBits(&port.wba_cfg1, 17, 4, 2);
      // Four-port modes. The low 16 bits of transceiver_00 become 0x0011, 0x0100, 0x1000 and
      // 0x1100 for ports 0 to 3, and the low byte of board_cfg is 1 for port 0 and 4 for the
      // others.
      if (t == 0 || t == 1 || t == 3) {
        static const u32 kHigh[4] = {0, 0x01, 0x10, 0x11};
        setBits(&port.transceiver_00, 0, 8, p == 0 ? 0x11 : 0);
        setBits(&port.transceiver_00, 8, 8, kHigh[p]);
        setBits(&port.board_cfg, 0, 8, p == 0 ? 1 : 4);
      } else if (t == 2 || t == 4) {
        setBits(&port.transceiver_00, 0, 16, p == 0 ? 0x0011 : 0);
        setBits(&port.board_cfg, 0, 8, 1);
      } else {
        setBits(&port.transceiver_00, 0, 16, p < 2 ? 0x0011 : 0);
        setBits(&port.board_cfg, 0, 8, 1);
      }
    }
    if (t == 0 || t == 2 || t == 3) setBits(&cfg->glob.generic_cont0, 29, 1, 0);
  }
  u32 rc = 0;
  // No step writes option 38, so these calls cannot come back into set_port_mode.
  for (const Step &s : kModeSteps) {
    u64 v = 0;
    if (t >= 0)
      v = s.values[t];
    else if (s.option == 9)
      v = 1;
    else if (s.option == 218 || s.option == 203)
      v = 95;
    else if (s.option == 202)
      v = 3;
    rc = s.v2 ? access_cfg_value_b4_v2(interp, cfg, s.option, v, 1, true)
              : access_cfg_value_b4(interp, cfg, s.option, v, 1, true);
  }
  return rc;
}

const char *get_port_mode_str(u64 mode) {
  // The named modes are the values that option 38's rule accepts. Numbers 6 to 10 have no name, so
  // callers must handle null before printing.
  switch (mode) {
    case 0: return "2X40G";
    case 1: return "2X50G";
    case 2: return "1X100G";
    case 3: return "4x10G_F";
    case 4: return "4x10G_E";
    case 5: return "4x20G";
    case 11: return "1x40G";
    case 12: return "2x25G";
    case 13: return "1x25G";
    case 14: return "4x25G";
    case 15: return "2x10G";
    default: return nullptr;
  }
}

void print_mac_addr(char *label, u64 mac) {
  char text[128];
  int n = 0;
  if (label && label[0]) n = snprintf(text, sizeof text, "%s: ", label);
  // snprintf returns the length the text would have needed. A label that does not fit is dropped
  // by going back to position 0, which keeps text + n inside the buffer.
  if (n < 0 || n >= (int)sizeof text) n = 0;
  snprintf(text + n, sizeof text - n, "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X\n", (u32)(mac >> 40) & 255,
           (u32)(mac >> 32) & 255, (u32)(mac >> 24) & 255, (u32)(mac >> 16) & 255, (u32)(mac >> 8) & 255,
           (u32)mac & 255);
  printfWrapper("%s\n", text);
  FWUPG_LOG(PLRY_DBG_INFO, "%s", text);
}

// Device and function numbers form one index, device * 8 + function. On Wren odd indexes go to the
// upper eight slots: index 5 gives 1 * 8 + 2 = 10. The & 15 keeps the result inside the sixteen
// function sections.
u32 get_fun_idx_b4() {
  const u32 index = COMMON_NVM_PCI_DEV_NUM() * 8 | COMMON_NVM_FUNC_NUM();
  const u32 slot = (COMMON_NVM_IS_B4_Wren() ? (index & 1) * 8 + (index >> 1) : index) & 15;
  FWUPG_LOG(PLRY_DBG_INFO, "get_fun_idx_b4(), func (%u)", slot);
  return slot;
}

// Outside J7 even functions fill slots 0 to 7 and odd ones 8 to 15, so pf 2 gives 1 and pf 3 gives
// 9. On J7 pf is returned as it is, so callers must keep it below 16.
u32 SHMEM_FUNC(u32 pf) {
  FWUPG_LOG(PLRY_DBG_INFO, "SHMEM_FUNC, pf_num (%u)", pf);
  return COMMON_NVM_IS_B4_J7() ? pf : (pf & 1) * 8 + (pf >> 1);
}

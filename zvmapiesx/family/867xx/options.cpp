// 867xx NVM configuration options on both roads: one option at a time through the driver
// (the KiteP road), or the nine per-port options edited in the stored NVM_CFG1 (the legacy
// road); and the KiteP option record filled from the two fixed option tables.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "zv_867xx.h"
#include "zv_native.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Moves option values between callers and the adapter's configuration by two separate routes. The
// KiteP functions send a native request for each four-byte piece, with flag bits marking the first
// request of a read sequence and its closing one. The legacy functions read the whole nvm_cfg1
// image, pick or change bit fields described by kLegacy, and store the image again through
// nvm_store_cfg. fillRecord runs an option table over the KiteP reads and uses slotOf to place
// each answer.
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

constexpr U32 kValueRoom = 128;  // bytes of ZV_NVM_CFG_OPTION.value
// Bounds the index into nvm_cfg1's port array; portWord does no check of its own.
constexpr U32 kLegacyPorts = 4;

// The kind decides how many instances fillRecord asks for: one for kGlobal, four for kPort,
// sixteen for kFunc.
enum Entity { kGlobal = 1, kPort = 2, kFunc = 3 };

struct OptionRow {
  // size is in bytes and may not exceed 8, the room fillRecord has for one value.
  U32 id, entity, size, reserved;
};

// The partitioning options, in this order.
const OptionRow nvm_option_list[18] = {
    {117, kGlobal, 1, 0}, {70, kGlobal, 1, 0}, {9, kGlobal, 1, 0},   {31, kPort, 1, 0},  {30, kPort, 1, 0},
    {122, kPort, 1, 0},   {28, kPort, 1, 0},   {99, kPort, 8, 0},    {74, kFunc, 1, 0},  {95, kFunc, 1, 0},
    {96, kFunc, 1, 0},    {92, kFunc, 1, 0},   {187, kFunc, 1, 0},   {202, kFunc, 1, 0}, {213, kFunc, 1, 0},
    {1, kFunc, 8, 0},     {93, kFunc, 8, 0},   {94, kFunc, 8, 0},
};

// The boot-agent options.
const OptionRow nvm_option_list_wba[12] = {
    {9, kGlobal, 1, 0}, {59, kPort, 1, 0}, {63, kPort, 1, 0}, {61, kPort, 1, 0}, {62, kPort, 1, 0},  {31, kPort, 1, 0},
    {22, kPort, 1, 0},  {23, kPort, 1, 0}, {69, kFunc, 1, 0}, {133, kFunc, 1, 0}, {132, kFunc, 1, 0}, {74, kFunc, 1, 0},
};

// Where each option of the tables lands in the record: a scalar array (of 1, 4 or 16) or a
// MAC pair array.
struct Slot {
  // At most one of the two pointers is set; both stay null for an option that has no place in the
  // record.
  U32 *scalar = nullptr;
  zvmapi_nvm__mac_address *pair = nullptr;
};

// A row added to a table needs a case here, and the array behind it must hold as many elements as
// fillRecord reads for that entity. Without a case the value is read and then dropped.
Slot slotOf(kitep_nvm_cfg_options *o, U32 id) {
  Slot s;
  switch (id) {
    case 117: s.scalar = &o->device_capabilities; break;
    case 70: s.scalar = &o->sriov_enable; break;
    case 9: s.scalar = &o->mf_mode; break;
    case 31: s.scalar = o->mfw_link_speed; break;
    case 30: s.scalar = o->drvr_flow_control; break;
    case 122: s.scalar = o->default_enabled_protocol; break;
    case 28: s.scalar = o->mfw_speed_cap_mask; break;
    case 99: s.pair = o->lldp_mac; break;
    case 74: s.scalar = o->num_vfs_per_pf; break;
    case 95: s.scalar = o->bandwidth_weight; break;
    case 96: s.scalar = o->max_bandwidth; break;
    case 92: s.scalar = o->func_personality; break;
    case 187: s.scalar = o->func_hide; break;
    case 202: s.scalar = o->rdma_enablement; break;
    case 213: s.scalar = o->npar_enabled_protocol; break;
    case 1: s.pair = o->mac; break;
    case 93: s.pair = o->node_wwn; break;
    case 94: s.pair = o->port_wwn; break;
    case 59: s.scalar = o->preboot_option_rom; break;
    case 63: s.scalar = o->preboot_hide_setup_prompt; break;
    case 61: s.scalar = o->preboot_wba_delay_time; break;
    case 62: s.scalar = o->preboot_setup_hot_key; break;
    case 22: s.scalar = o->wol_on_acpi_pattern; break;
    case 23: s.scalar = o->wol_magic_pkt; break;
    case 69: s.scalar = o->preboot_boot_protocol; break;
    case 133: s.scalar = o->preboot_vlan; break;
    case 132: s.scalar = o->preboot_vlan_value; break;
    default: break;
  }
  return s;
}

// The closing request that ends an option read sequence.
ZV_STATUS closingRead(ADAPTER_INFO *p, U32 flags) {
  // The request must name some option, so it asks for option 9 and discards the answer; only the
  // flags and the status matter.
  U8 scratch[4] = {0};
  return zv_kitep_get_nvm_cfg_option(p, 9, flags, 0, scratch, 4);
}

ZV_STATUS fillRecord(ADAPTER_INFO *p, kitep_nvm_cfg_options *o, const OptionRow *rows, size_t n) {
  if (!o) return ZVMAPI_INVALID_PARAMETER;
  // Clears the whole record, so filling one record from both tables keeps only the results of the
  // later call.
  memset(o, 0, sizeof *o);
  U32 flags = 2;
  for (size_t r = 0; r < n; ++r) {
    const OptionRow &row = rows[r];
    U32 count = row.entity == kGlobal ? 1 : row.entity == kPort ? 4 : 16;
    // Bit 2 goes only with the first row, and bit 16 joins from the first port or function row on.
    // In nvm_option_list the first row uses 2, the next two global rows 0 and the rest 16; the
    // closing read then sends 24. Global rows must come first for this to hold.
    U32 use = row.entity == kGlobal ? flags : (flags | 16);
    flags = row.entity == kGlobal ? 0 : use;
    Slot slot = slotOf(o, row.id);
    for (U32 e = 0; e < count; ++e) {
      U8 v[8] = {0};
      ZV_STATUS st = zv_kitep_get_nvm_cfg_option(p, row.id, use, e, v, row.size);
      if (st != 0) return st;
      if (slot.pair) {
        // The first four bytes of the answer are the high part of the address and the next four
        // the low part, both copied in host byte order.
        memcpy(&slot.pair[e].mac_addr_hi, v, 4);
        memcpy(&slot.pair[e].mac_addr_lo, v + 4, 4);
      } else if (slot.scalar) {
        // Only the first byte is kept, which is enough because the scalar rows in both tables have
        // size 1.
        slot.scalar[e] = v[0];
      }
    }
  }
  return closingRead(p, flags | 8);
}

// The legacy per-port options: where each lives in nvm_cfg1_port.
struct LegacyOpt {
  U32 id, size;
  size_t offset;  // of the word in nvm_cfg1_port
  U32 shift, width;
  bool settable;
};

// Settable rows may be at most 8 bits wide, because the setter takes its value from value[0]
// alone; option 27 is 16 bits wide and read-only. Shift and width must match the layout
// Identify867XXPort decodes from link_settings.
const LegacyOpt kLegacy[] = {
    {20, 1, offsetof(nvm_cfg1_port, generic_cont0), 8, 8, true},
    {26, 1, offsetof(nvm_cfg1_port, generic_cont0), 16, 4, true},
    {27, 2, offsetof(nvm_cfg1_port, speed_cap_mask), 0, 16, false},
    {29, 1, offsetof(nvm_cfg1_port, link_settings), 0, 4, true},
    {31, 1, offsetof(nvm_cfg1_port, link_settings), 7, 4, true},
    {145, 1, offsetof(nvm_cfg1_port, link_settings), 17, 3, true},
    {212, 1, offsetof(nvm_cfg1_port, link_settings), 20, 3, true},
    {239, 1, offsetof(nvm_cfg1_port, link_settings), 23, 1, true},
    {272, 1, offsetof(nvm_cfg1_port, transceiver_00), 16, 1, true},
};

// Null means an unknown id. The legacy functions then report size 0 for that entry instead of
// failing the whole list.
const LegacyOpt *legacyOpt(U32 id) {
  for (const LegacyOpt &o : kLegacy)
    if (o.id == id) return &o;
  return nullptr;
}

// port must already be checked against kLegacyPorts, and offset must come from a kLegacy row.
U32 *portWord(nvm_cfg1 *cfg, U32 port, size_t offset) {
  return reinterpret_cast<U32 *>(reinterpret_cast<U8 *>(&cfg->port[port]) + offset);
}

}  // namespace

extern "C" {

// Stops at the first failure; entries before it already have their size filled in.
ZV_STATUS zv_kitep_get_nvm_cfg_option_length_list(ADAPTER_INFO *p, U32 count, ZV_NVM_CFG_OPTION_LENGTH *list) {
  if (!list) return ZVMAPI_INVALID_PARAMETER;
  for (U32 i = 0; i < count; ++i) {
    U32 len = 0;
    ZV_STATUS st = zv_kitep_native_get_nvm_cfg_length(svc(p), (U16)list[i].option_id, &len);
    if (st != 0) return st;
    list[i].size = len;
  }
  return 0;
}

ZV_STATUS zv_kitep_get_nvm_cfg_option(ADAPTER_INFO *p, U32 option, U32 flags, U32 entity, U8 *value, U32 length) {
  // A zero length succeeds without sending a request, even if value is null.
  if (length == 0) return 0;
  if (!value) return ZVMAPI_INVALID_PARAMETER;
  // Answers come in four-byte pieces: a length of 6 takes two requests and an 8-byte buffer, of
  // which 6 bytes are handed back.
  U32 pieces = (length + 3) / 4;
  std::unique_ptr<U8[]> buf(new (std::nothrow) U8[pieces * 4]);
  if (!buf) return ZVMAPI_ST_NO_MEMORY;
  for (U32 k = 0; k < pieces; ++k) {
    U32 f = flags;
    // Bit 2 marks the start of a read sequence, so it may go only with the first piece: flags 18
    // are sent as 18, then as 16.
    if (length > 4 && k > 0) f &= ~2u;
    U32 v = 0;
    ZV_STATUS st = zv_kitep_native_get_nvm_cfg_data(svc(p), (U16)option, (U16)f, (U8)entity, 4 * k, &v);
    if (st != 0) return st;
    memcpy(buf.get() + 4 * k, &v, 4);
  }
  // Copied only once all pieces have arrived, so a failure halfway leaves the caller's value
  // untouched.
  memcpy(value, buf.get(), length);
  return 0;
}

ZV_STATUS zv_kitep_get_nvm_cfg_list(ADAPTER_INFO *p, U32 count, ZV_NVM_CFG_OPTION *list) {
  if (!list && count) return ZVMAPI_INVALID_PARAMETER;
  // All lengths are fetched before the first value, so a bad option id ends the call before a read
  // sequence is opened. The caller's size fields are overwritten here.
  for (U32 i = 0; i < count; ++i) {
    U32 len = 0;
    ZV_STATUS st = zv_kitep_native_get_nvm_cfg_length(svc(p), (U16)list[i].option_id, &len);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_kitep_get_nvm_cfg_option_length() Getlength %d for %d ", (int)st,
             (int)list[i].option_id);
      return st;
    }
    list[i].size = len;
  }
  for (U32 i = 0; i < count; ++i) {
    // A length the value cannot hold is refused before any value request.
    if (list[i].size > kValueRoom) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_kitep_get_nvm_cfg_list() option %u length %u past the value\n",
             list[i].option_id, list[i].size);
      // The sequence is closed on this error path as well. The status of the closing request is
      // ignored, so the caller sees the original error.
      closingRead(p, 8);
      return ZVMAPI_INVALID_PARAMETER;
    }
    U8 value[kValueRoom];
    memset(value, 0, sizeof value);
    // The first entry is sent with 18, which is 16 with the starting bit 2, and later entries with
    // 16.
    ZV_STATUS st = zv_kitep_get_nvm_cfg_option(p, list[i].option_id & 0xFFFF, i == 0 ? 18 : 16,
                                               list[i].entity_id & 0xFF, value, list[i].size);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_kitep_get_nvm_cfg_list() zv_kitep_get_nvm_cfg_option() failed %d", (int)st);
      closingRead(p, 8);
      return st;
    }
    memcpy(list[i].value, value, list[i].size);
  }
  // The closing request's status becomes the result, so the call can still fail after all values
  // are filled in. An empty list sends this request too.
  return closingRead(p, 8);
}

ZV_STATUS zv_kitep_set_nvm_cfg_option(ADAPTER_INFO *p, U32 option, U32 flags, U32 entity, const U8 *value,
                                      U32 length, BOOL) {
  if (!value) return ZVMAPI_INVALID_PARAMETER;
  U32 pieces = (length + 3) / 4;
  for (U32 k = 0; k < pieces; ++k) {
    U32 v = 0;
    // A short last piece is padded with zeros. With length 6 the second piece holds two bytes of
    // value and two zeros, and is still sent as four bytes at offset 4.
    memcpy(&v, value + 4 * k, length - 4 * k < 4 ? length - 4 * k : 4);
    ZV_STATUS st = zv_kitep_native_set_nvm_cfg_data(svc(p), (U16)option, (U16)flags, (U8)entity, v, 4, 4 * k);
    if (st != 0) return st;
  }
  return 0;
}

ZV_STATUS zv_kitep_set_nvm_cfg_list(ADAPTER_INFO *p, U32 count, ZV_NVM_CFG_OPTION *list) {
  // An empty list writes nothing; a size past the value field is refused before any write.
  if (!list || count == 0) return ZVMAPI_INVALID_PARAMETER;
  for (U32 i = 0; i < count; ++i)
    if (list[i].size > kValueRoom) return ZVMAPI_INVALID_PARAMETER;
  // Entries before a failing one have already been sent and are not undone.
  for (U32 i = 0; i < count; ++i) {
    // Each entry carries the flags 30, that is 16, 8, 4 and 2 together, so the bits that open and
    // close a read sequence go with every write.
    ZV_STATUS st = zv_kitep_set_nvm_cfg_option(p, list[i].option_id, 30, list[i].entity_id, list[i].value,
                                               list[i].size, i + 1 == count);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_kitep_set_nvm_cfg_list() zv_kitep_set_nvm_cfg_option() failed %d", (int)st);
      return st;
    }
  }
  return 0;
}

ZV_STATUS zv_kitep_restore_nvm_cfg_default(ADAPTER_INFO *p) {
  ZV_STATUS st = zv_kitep_native_set_nvm_cfg_default(svc(p), 0, 33, 0, 0, 4, 0);
  // Status 3 from the native call is reported as an unavailable feature; other statuses pass
  // through.
  return st == 3 ? ZVMAPI_FEATURE_NOT_AVAILABLE : st;
}

ZV_STATUS GetKitePNvmCfgConfig(ADAPTER_INFO *p, kitep_nvm_cfg_options *o) {
  return fillRecord(p, o, nvm_option_list, sizeof nvm_option_list / sizeof nvm_option_list[0]);
}

ZV_STATUS GetKitePNvmCfgConfigWba(ADAPTER_INFO *p, kitep_nvm_cfg_options *o) {
  return fillRecord(p, o, nvm_option_list_wba, sizeof nvm_option_list_wba / sizeof nvm_option_list_wba[0]);
}

// Answers from kLegacy without touching the adapter. An unknown option gets size 0 and the call
// still succeeds.
ZV_STATUS zv_legacy_get_nvm_cfg_length_list(ADAPTER_INFO *, U32 count, ZV_NVM_CFG_OPTION_LENGTH *list) {
  if (!list && count) return ZVMAPI_INVALID_PARAMETER;
  for (U32 i = 0; i < count; ++i) {
    const LegacyOpt *o = legacyOpt(list[i].option_id);
    list[i].size = o ? o->size : 0;
  }
  return 0;
}

ZV_STATUS zv_legacy_get_nvm_cfg_list(ADAPTER_INFO *p, U32 count, ZV_NVM_CFG_OPTION *list) {
  if (!list && count) return ZVMAPI_INVALID_PARAMETER;
  // The image holds four ports: another instance is refused before the image is read.
  for (U32 i = 0; i < count; ++i)
    if (legacyOpt(list[i].option_id) && list[i].entity_id >= kLegacyPorts) return ZVMAPI_INVALID_PARAMETER;
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  U32 st = read_stored_nvm_cfg1(p, NVM_TYPE_NVM_CFG1, cfg.get(), nullptr);
  if (st != 0) return st;
  for (U32 i = 0; i < count; ++i) {
    const LegacyOpt *o = legacyOpt(list[i].option_id);
    if (!o) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_legacy_get_nvm_cfg_list() unsupported option id %d", (int)list[i].option_id);
      list[i].size = 0;
      continue;
    }
    // Option 31 has shift 7 and width 4, so a link_settings word of 0x380 gives 7.
    U32 v = (*portWord(cfg.get(), list[i].entity_id, o->offset) >> o->shift) & ((1u << o->width) - 1);
    list[i].size = o->size;
    // Copies the low bytes of v, which relies on a little-endian host. Bytes of value beyond size
    // are left as they were.
    memcpy(list[i].value, &v, o->size);
  }
  return 0;
}

ZV_STATUS zv_legacy_set_nvm_cfg_list(ADAPTER_INFO *p, U32 count, ZV_NVM_CFG_OPTION *list) {
  if (!list && count) return ZVMAPI_INVALID_PARAMETER;
  // Values wider than their field and instances past the four ports are refused first.
  for (U32 i = 0; i < count; ++i) {
    const LegacyOpt *o = legacyOpt(list[i].option_id);
    // For option 31, four bits wide, 15 is accepted and 16 refused. Unknown and read-only options
    // pass here and are given size 0 in the editing loop.
    if (o && o->settable && (list[i].entity_id >= kLegacyPorts || list[i].value[0] >= (1u << o->width)))
      return ZVMAPI_INVALID_PARAMETER;
  }
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  // Edits start from the stored image, not the runtime copy, so all settings outside the list are
  // written back as they were stored.
  U32 st = read_stored_nvm_cfg1(p, NVM_TYPE_NVM_CFG1, cfg.get(), nullptr);
  if (st != 0) return st;
  for (U32 i = 0; i < count; ++i) {
    const LegacyOpt *o = legacyOpt(list[i].option_id);
    if (!o || !o->settable) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_legacy_set_nvm_cfg_list() unsupported option id %d", (int)list[i].option_id);
      list[i].size = 0;
      continue;
    }
    // For option 31 the mask is 0x780, and a value of 5 goes in as 0x280. The other bits of the
    // word are kept.
    U32 mask = ((1u << o->width) - 1) << o->shift;
    // Edits gather in the same in-memory image, so if an option and port occur twice the later
    // entry wins.
    U32 *w = portWord(cfg.get(), list[i].entity_id, o->offset);
    *w = (*w & ~mask) | (((U32)list[i].value[0] << o->shift) & mask);
  }
  // The whole image is stored once, after all edits, even when the list held no settable option.
  return nvm_store_cfg(svc(p), "-cfg", cfg.get(), sizeof *cfg);
}

}  // extern "C"

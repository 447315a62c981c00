// 867xx runtime values (RoCE, RoCE MTU, FEC mode) recorded as advanced parameters, the FEC
// setter, the one-choice RoCE lists, FEC error counts, the link diagnostic record and the
// transceiver pages.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "zv_867xx.h"
#include "zv_advparam.h"
#include "zv_advparam_file.h"
#include "zv_native.h"
#include "zv_stats.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Reads and sets 867xx runtime settings and gathers link and transceiver diagnostics through the
// native driver. The three current-value readers pass through runtimeValue, which prefers the text
// in the persistent file, asks the driver when there is none, and hands the result to deliver.
// SetFECModeCurVal writes the same "FECMode" key that GetFECCurVal reads, so the file is state
// they share. The enumeration calls skip that file and format a fresh driver answer with
// oneChoice. The FEC, link and transceiver calls run Identify867XXPort first, because they then
// rely on the adapter record for the port and chip flags.
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }
// Functions are dealt round the ports: with 2 ports, function 3 is on port 1. A port count of zero
// answers port 0 instead of dividing by zero.
U32 portOf(const ADAPTER_INFO *p) { return p->uMaxPhyPorts ? p->function_no % p->uMaxPhyPorts : 0; }

// The reader contract of the advanced parameters for a value already produced.
int deliver(const std::string &text, char *pCurVal, U32 *pCurValLen) {
  // The length counts the terminator, so "0" needs 2. It is stored before any check, which lets a
  // caller pass a null buffer to learn the size, or retry after -2.
  U32 needed = static_cast<U32>(text.size() + 1);
  U32 room = *pCurValLen;
  *pCurValLen = needed;
  if (!pCurVal) return 0;
  if (needed > room) return -2;
  memcpy(pCurVal, text.c_str(), needed);
  return 0;
}

// On status 0 the function has set the text to record; on any other status runtimeValue puts "0"
// in its place.
typedef ZV_STATUS (*DriverValue)(ADAPTER_INFO *, std::string *);

// The shared road of the three readers: the recorded value, else the driver's, recorded
// under `key`.
int runtimeValue(ADAPTER_INFO *p, const char *key, DriverValue ask, char *pCurVal, U32 *pCurValLen) {
  // Lookup results: 0 means a recorded text was found and the driver is not asked, 1 means no
  // entry yet, and anything else is an error, returned with an empty text. A value recorded once
  // therefore keeps being answered from the file.
  if (p->adapter.nic_type != ZV_NIC_867XX) return ZVMAPI_NOT_SUPPORTED_NIC;
  if (!pCurValLen) return ZVMAPI_INVALID_PARAMETER;
  if (pCurVal) pCurVal[0] = '\0';
  char stored[ZV_ADVPARAM_VALUE_LEN] = {0};
  int found = GetAdvKeyInPersistentFile(p, key, stored);
  std::string text;
  int result = 0;
  if (found == 0) {
    text = stored;
    LogMsg(ZVMAPI_LOG_INFO, "Successfully get value of %s from persistent file, value = %s\n", key, stored);
  } else if (found == 1) {
    ZV_STATUS st = ask(p, &text);
    // The driver's status is kept apart from the text, so the caller gets both the "0" and the
    // failure code.
    if (st != 0) {
      text = "0";
      result = static_cast<int>(st);
    }
    // Failing to record is only logged, since the value in hand can still be delivered.
    if (SetAdvKeyInPersistentFile(p, key, text.c_str()) != 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to update %s to %s in persistent file\n", key, text.c_str());
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "Error encountered when trying to get value of %s from persistent file\n", key);
    result = found;
  }
  int d = deliver(text, pCurVal, pCurValLen);
  // A delivery error such as -2 takes precedence over the lookup or driver status.
  return d != 0 ? d : result;
}

// The position in this table is the parameter value, so reordering it would change the meaning of
// values already recorded: 1024 is stored as "3".
const U32 kMtus[] = {0, 256, 512, 1024, 2048, 4096};

ZV_STATUS askRoCE(ADAPTER_INFO *p, std::string *out) {
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  ZV_STATUS st = zv_native_rdma_info(svc(p), &info);
  if (st == 0) *out = info.status != 0 ? "1" : "0";
  return st;
}

// Answers the index in kMtus, not the byte count: 4096 gives "5". RDMA that is not in status 1
// gives "0" whatever MTU the driver reports.
ZV_STATUS askRoCEMtu(ADAPTER_INFO *p, std::string *out) {
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  ZV_STATUS st = zv_native_rdma_info(svc(p), &info);
  if (st != 0) return st;
  if (info.status != 1) {
    *out = "0";
    return 0;
  }
  out->clear();  // an MTU outside the list has no index
  for (U32 i = 0; i < sizeof kMtus / sizeof kMtus[0]; ++i)
    if (info.mtu == kMtus[i]) *out = std::to_string(i);
  return 0;
}

// Turns the driver's one-bit mask into a bit number, the reverse of SetFECModeCurVal: 4 becomes
// "2". A mask of zero, or with several bits set, matches no round and stays "0".
ZV_STATUS askFec(ADAPTER_INFO *p, std::string *out) {
  U32 bit = 0;
  ZV_STATUS st = zv_native_get_fec_mode(svc(p), &bit);
  if (st != 0) return st;
  U32 mode = 0;
  for (U32 m = 0; m <= 4; ++m)
    if (bit == (1u << m)) mode = m;
  *out = std::to_string(mode);
  return 0;
}

// A one-choice list: value and name texts, then the final empty text.
U32 oneChoice(const char *routine, const std::string &value, const std::string &name, char *buf, U32 *len) {
  if (!len) return ZVMAPI_INVALID_PARAMETER;
  // For "1" and "Enabled" this is 2 + 8 + 1 = 11 bytes; the last one is the empty text that ends
  // the list.
  U32 needed = static_cast<U32>(value.size() + 1 + name.size() + 1 + 1);
  U32 room = *len;
  *len = needed;
  if (!buf) return ZVMAPI_OK;
  // Each text is copied only if it fits whole. With room for 5 of those 11 bytes the value is
  // written, the name is not, and the call answers ZVMAPI_BUFSHORT with 11 in *len.
  if (value.size() + 1 <= room) memcpy(buf, value.c_str(), value.size() + 1);
  if (value.size() + 1 + name.size() + 1 <= room) memcpy(buf + value.size() + 1, name.c_str(), name.size() + 1);
  if (room < needed) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s return ZVMAPI_BUFSHORT, *pParamEnumLen(%u) req(%u)\r\n", routine, room, needed);
    return ZVMAPI_BUFSHORT;
  }
  buf[needed - 1] = '\0';
  return ZVMAPI_OK;
}

// One 256-byte module page, answered as text (two hexadecimal digits and a blank per byte).
ZV_STATUS modulePage(ADAPTER_INFO *p, U32 port, int addr, U8 *page) {
  char text[256 * 3 + 1];
  memset(text, 0, sizeof text);
  // The driver is offered one byte less than the buffer, so the zero set above always ends the
  // text for sscanf.
  sfp_read_data rq = {static_cast<int>(port), addr, 0, 256};
  ZV_STATUS st = zv_native_get_sfp_data(svc(p), rq, text, sizeof text - 1);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s zv_native_get_sfp_data failed [%d]\n", addr == 0xA0 ? "A0" : "A2", (int)st);
    return st;
  }
  const char *s = text;
  for (int i = 0; i < 256; ++i) {
    int used = 0;
    // %n gives the characters consumed, including the blank, and moves s to the next byte. Text
    // that ends early stops the loop, still answers 0 and leaves the rest of the page as the
    // caller had it.
    if (sscanf(s, "%2hhx %n", &page[i], &used) != 1 || used == 0) break;
    s += used;
  }
  return 0;
}

// The pages of an identified port: A0h, and A2h when the module has diagnostics.
ZV_STATUS readPages(ADAPTER_INFO *p, ZV_DMIDATA *d) {
  if (d->version != 1 && d->version != 2) {
    LogMsg(ZVMAPI_LOG_DEBUG, "B4_SFP_Decode_Cmd_internal() unsupported version %lu\r\n", (unsigned long)d->version);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  const U32 port = portOf(p);
  ZV_STATUS st = modulePage(p, port, 0xA0, d->dataA0);
  // The A0h page has to be read first, as its byte 92 decides whether A2h is read at all. Without
  // bit 0x40, dataA2 is left untouched.
  if (st == 0 && (d->dataA0[92] & 0x40)) st = modulePage(p, port, 0xA2, d->dataA2);
  return st;
}

// Chip port mode of the core_cfg code (an unassigned code gives CHIP_MODE_UNKNOWN).
U64 chipMode(U32 b) {
  switch (b) {
    case 0: return CHIP_MODE_2X40;
    case 1: return CHIP_MODE_2X50;
    case 2: return CHIP_MODE_1X100;
    case 4: return CHIP_MODE_4X10GE;
    case 5: return CHIP_MODE_4X20;
    case 11: return CHIP_MODE_1X40;
    case 12: return CHIP_MODE_2X25G;
    case 13: return CHIP_MODE_1X25G;
    case 14: return CHIP_MODE_4X25G;
    case 15: return CHIP_MODE_2X10G;
    default: return CHIP_MODE_UNKNOWN;
  }
}

}  // namespace

extern "C" {

int GetRoCECurVal(ADAPTER_INFO *p, char *pCurVal, U32 *pCurValLen) {
  return runtimeValue(p, "RoCE", askRoCE, pCurVal, pCurValLen);
}

int GetRoCECurMtuVal(ADAPTER_INFO *p, char *pCurVal, U32 *pCurValLen) {
  return runtimeValue(p, "RoCECurrMTU", askRoCEMtu, pCurVal, pCurValLen);
}

int GetFECCurVal(ADAPTER_INFO *p, char *pCurVal, U32 *pCurValLen) {
  return runtimeValue(p, "FECMode", askFec, pCurVal, pCurValLen);
}

// Accepts 0 to 4 and sends the driver a single bit, so 3 becomes 8. The file is written first; if
// the driver then refuses, the new value is already recorded and the answer is
// ZVMAPI_REBOOT_REQUIRED.
int SetFECModeCurVal(ADAPTER_INFO *p, const char *pNewVal) {
  U32 v = 0;
  if (!pNewVal || !zv_parse_param_value(pNewVal, &v) || v > 4) return 16;
  if (SetAdvKeyInPersistentFile(p, "FECMode", pNewVal) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to update %s to %s in persistent file\n", "FECMode", pNewVal);
    return 16;
  }
  return zv_native_set_fec_mode(svc(p), 1u << v) == 0 ? 0 : static_cast<int>(ZVMAPI_REBOOT_REQUIRED);
}

U32 GetRoCEStatusEnumFromSysfs(ADAPTER_INFO *p, char *buf, U32 *len) {
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  if (zv_native_rdma_info(svc(p), &info) != 0) return 8;
  const bool on = info.status == 1;
  return oneChoice("GetRoCeStatusEnumFromSysfs", on ? "1" : "0", on ? "Enabled" : "Disabled", buf, len);
}

// Answers index and size as a pair: 1024 gives "3" and "1024", 8 bytes in all. An unlisted MTU
// falls back to index 0, whereas askRoCEMtu leaves its text empty.
U32 GetRoCEMtuEnumFromSysfs(ADAPTER_INFO *p, char *buf, U32 *len) {
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  if (zv_native_rdma_info(svc(p), &info) != 0) return 8;
  U32 index = 0;
  for (U32 i = 0; i < sizeof kMtus / sizeof kMtus[0]; ++i)
    if (info.mtu == kMtus[i]) index = i;
  return oneChoice("GetRoCeMtuEnumFromSysfs", std::to_string(index), std::to_string(kMtus[index]), buf, len);
}

U32 get_fec_data(ADAPTER_INFO *p, U32 *type, U32 *core_err, U32 *uncore_err) {
  if (!type || !core_err || !uncore_err) return ZVMAPI_INVALID_PARAMETER;
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) return st;
  U32 port = portOf(p), link = 0;
  if ((st = read_mcp_public(p, port, offsetof(public_port, link_status), &link)) != 0) return st;
  U32 fec = link & B4_LINK_FEC_MASK;
  *type = fec == B4_LINK_FEC_FIRECODE || fec == B4_LINK_FEC_RS ? fec : 0;
  // Wren reports the FEC type alone and leaves both counters as the caller set them.
  if (p->flags & ZV_867XX_WREN) return 0;
  if (p->flags & ZV_867XX_KITEP) {
    // Eight consecutive words per port: the first four add up to core_err, the last four to
    // uncore_err. Port 1 starts at 0x900200 + 0x310BC = 0x9312BC.
    U32 base = 0x900000 + 0x200 * port, sum[2] = {0, 0};
    for (U32 k = 0; k < 8; ++k) {
      U32 v = 0;
      reg_read(p, base + 0x310BC + 4 * k, &v);
      sum[k / 4] += v;
    }
    *core_err = sum[0];
    *uncore_err = sum[1];
    return 0;
  }
  if (!(p->flags & ZV_867XX_KITE)) return 0;
  *core_err = *uncore_err = 0;
  if (*type == 0 || port > 3) return 0;
  // Rows are corrected then uncorrected counts, columns are ports. The fire-code registers are not
  // evenly spaced, so they are listed rather than computed.
  static const struct {
    U32 reg;
    const char *name;
  } kFc[2][4] = {{{0x8000A8, "NWM_REG_FC_FEC_CERR_COUNT_0"}, {0x8000B8, "NWM_REG_FC_FEC_CERR_COUNT_4"},
                  {0x8000C0, "NWM_REG_FC_FEC_CERR_COUNT_6"}, {0x8000C4, "NWM_REG_FC_FEC_CERR_COUNT_7"}},
                 {{0x8000C8, "NWM_REG_FC_FEC_NCERR_COUNT_0"}, {0x8000D8, "NWM_REG_FC_FEC_NCERR_COUNT_4"},
                  {0x8000E0, "NWM_REG_FC_FEC_NCERR_COUNT_6"}, {0x8000E4, "NWM_REG_FC_FEC_NCERR_COUNT_7"}}};
  static const U32 kRs[2][4] = {{0x801408, 0x801808, 0x801C08, 0x802008}, {0x801410, 0x801810, 0x801C10, 0x802010}};
  U32 *out[2] = {core_err, uncore_err};
  for (int k = 0; k < 2; ++k) {
    bool fc = *type == B4_LINK_FEC_FIRECODE;
    U32 reg = fc ? kFc[k][port].reg : kRs[k][port];
    if ((st = reg_read(p, reg, out[k])) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "get_fec_data() %s 0x%X read failed %u\n", fc ? kFc[k][port].name : "RS FEC counter",
             reg, st);
      return st;
    }
  }
  return 0;
}

// Kite and KiteP keep four 2-bit port numbers from bit 10 up, one per lane, and the last lane
// naming the port wins: 0, 1, 2, 3 puts port 2 on lane 2. Wren keeps a 4-bit lane per port, so
// 0x3210 gives port 2 lane 2, and ports above 3 get lane 1. Without a match the lane is 0.
U32 get_master_lane_for_port(ADAPTER_INFO *p, U32 port, U32 *lane, const nvm_cfg1 *cfg, const link_dump *dump) {
  *lane = 0;
  if (p->flags & (ZV_867XX_KITE | ZV_867XX_KITEP)) {
    U32 w = cfg->glob.generic_cont1;
    for (U32 k = 0; k < 4; ++k)
      if (((w >> (10 + 2 * k)) & 3) == port) *lane = k;
    return 0;
  }
  if (p->flags & ZV_867XX_WREN) {
    bool tarpon = dump && port < 4 && dump->is_tarpon[port] == 1;
    U32 w = tarpon ? cfg->glob.f_lane_cfg1 : cfg->glob.e_lane_cfg1;
    *lane = port < 4 ? (w >> (4 * port)) & 0xF : 1;
  }
  return 0;
}

U32 get_link_data(ADAPTER_INFO *p, link_dump_data_t *d) {
  if (!d) return ZVMAPI_INVALID_PARAMETER;
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  ZV_STATUS st = Identify867XXPort(p, cfg.get(), nullptr);
  if (st != 0) return st;
  const U32 port = portOf(p);
  U32 start = 0, len = 0, core = 0;
  d->chip_mode = CHIP_MODE_UNKNOWN;
  // The port mode comes from the stored image, not the runtime copy in cfg. Failing to read it is
  // only logged, and chip_mode stays CHIP_MODE_UNKNOWN.
  if (nvm_find_image(svc(p), NVM_TYPE_NVM_CFG1, &start, &len, nullptr) != 0 ||
      secure_nvm_read(svc(p), start + offsetof(nvm_cfg1_glob, core_cfg), 4, &core, 1) != 0)
    LogMsg(ZVMAPI_LOG_DEBUG, "get_link_data() chip port mode not read\n");
  else
    d->chip_mode = chipMode(core & 0xFF);
  // The SerDes kind of each port is not reported here: every port counts as the E kind.
  link_dump dump;
  memset(&dump, 0, sizeof dump);
  U32 lane = 0;
  get_master_lane_for_port(p, port, &lane, cfg.get(), &dump);
  U32 ls = 0, xcvr = 0, changes = 0, lfa = 0;
  if ((st = read_mcp_public(p, port, offsetof(public_port, link_status), &ls)) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "get_link_data() read_mcp_public ");
    return st;
  }
  if ((st = read_mcp_public(p, port, offsetof(public_port, transceiver_data), &xcvr)) != 0 ||
      (st = read_mcp_public(p, port, offsetof(public_port, link_change_count), &changes)) != 0 ||
      (st = read_mcp_public(p, port, offsetof(public_port, lfa_status), &lfa)) != 0)
    return st;
  const bool up = ls & 1, an = ls & (1u << 5);
  d->mfw_link_state = up;
  d->mac_fault = (ls >> 24) & 3;
  d->rx_signal_detect = (ls >> 23) & 1;
  d->link_speed = 0;
  if (up) {
    // The speed field is compared in place, without shifting out bit 0, so the cases are even
    // numbers: a status ending in 0x0D is up with field 12, which gives 9. Unlisted fields leave
    // 0.
    switch (ls & 0x1E) {
      case 2: case 4: d->link_speed = 3; break;
      case 6: d->link_speed = 5; break;
      case 8: d->link_speed = 6; break;
      case 10: d->link_speed = 8; break;
      case 12: d->link_speed = 9; break;
      case 14: d->link_speed = 10; break;
      case 16: d->link_speed = 7; break;
      default: break;
    }
  }
  U32 module = (xcvr >> 8) & 0xFF;
  d->module = (module >= 1 && module <= 34) || (module >= 48 && module <= 85) ? module : 0xFF;
  // The order matters: bit 8 overrides the pause bits, and bits 21 and 22 together have to be
  // tested before either one alone.
  d->flow_control = !up ? 0 : (ls & (1u << 8)) ? 4 : (ls & (3u << 21)) == (3u << 21) ? 3 : (ls & (1u << 22)) ? 1
                            : (ls & (1u << 21)) ? 2 : 0;
  d->autoneg = (ls & (1u << 6)) ? 2 : (ls & (1u << 7)) ? 3 : an ? 1 : 0;
  if (an) {
    U64 s = 0;
    // Bits 9 and 10 share one speed flag, and bit 16 maps to 8, between bits 12 and 13. Bits 11
    // and 16 set together give 2 + 8 = 10.
    if (ls & (3u << 9)) s |= 1;
    if (ls & (1u << 11)) s |= 2;
    if (ls & (1u << 12)) s |= 4;
    if (ls & (1u << 16)) s |= 8;
    if (ls & (1u << 13)) s |= 16;
    if (ls & (1u << 14)) s |= 32;
    if (ls & (1u << 15)) s |= 64;
    d->an_lp_adv_speeds = s;
    d->an_lp_adv_flow_control = ls & 0xC0000;
  } else {
    // All ones marks partner data as absent, which a plain 0 could not tell from a partner
    // advertising nothing.
    d->an_lp_adv_speeds = ~0ull;
    d->an_lp_adv_flow_control = ~0ull;
  }
  d->link_change_count = changes;
  d->lfa_count = (lfa >> 8) & 0xFF;
  d->lfa_state = lfa & 0xFF;
  d->mfw_raw_link_status = ls;
  // One SerDes value: where it goes, its register with and without autonegotiation, and the bits
  // to keep. A mask of 0 reduces the word to 0 or 1.
  struct Serdes {
    U64 *field;
    U32 withAn, withoutAn, mask;
  };
  // Lanes lie `step` bytes apart, so lane 2 of tx_pre2_fir with autonegotiation on KiteP is
  // 0x1A20020 + 0x10000 = 0x1A30020. A failed read leaves the field 0 and does not fail the
  // record.
  auto readSerdes = [&](const Serdes *rows, size_t n, U32 step) {
    for (size_t k = 0; k < n; ++k) {
      U32 v = 0;
      *rows[k].field = 0;
      if (reg_read(p, (an ? rows[k].withAn : rows[k].withoutAn) + lane * step, &v) == 0)
        *rows[k].field = rows[k].mask ? v & rows[k].mask : v != 0;
    }
  };
  if (p->flags & ZV_867XX_KITEP) {
    const Serdes rows[] = {{&d->tx_pre2_fir, 0x1A20020, 0x1A200C0, 0xF}, {&d->tx_pre_fir, 0x1A20024, 0x1A200C4, 0xF},
                           {&d->tx_main_fir, 0x1A20028, 0x1A200C8, 0xF}, {&d->tx_post_fir, 0x1A2002C, 0x1A200CC, 0xF},
                           {&d->rx_dfe, 0x1A20844, 0x1A20844, 0}};
    readSerdes(rows, 5, 0x8000);
  } else if (p->flags & ZV_867XX_KITE) {
    // Kite fills three fields only; tx_pre2_fir and rx_dfe keep what the caller had there.
    const Serdes rows[] = {{&d->tx_pre_fir, 0x727D6C, 0x726E50, 0xF},
                           {&d->tx_main_fir, 0x727D70, 0x726E58, 0xFF},
                           {&d->tx_post_fir, 0x727D68, 0x726E48, 0x1F}};
    readSerdes(rows, 3, 0x2000);
  }
  return 0;
}

ZV_STATUS B4_SFP_Decode_Cmd_internal(ADAPTER_INFO *p, ZV_DMIDATA *d) {
  if (!d) return ZVMAPI_BUFSHORT;
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) return st;
  return readPages(p, d);
}

ZV_STATUS B4_SFP_Decode_Cmd(ADAPTER_INFO *p, ZV_DMIDATA *d) {
  LogMsg(ZVMAPI_LOG_INFO, "B4_SFP_Decode_Cmd() Entered\r\n");
  if (!d) {
    LogMsg(ZVMAPI_LOG_DEBUG, "B4_SFP_Decode_Cmd() data is null\r\n");
    return ZVMAPI_BUFSHORT;
  }
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) return st;
  st = readPages(p, d);
  // The sfp word is written for version 2 records only. It is all ones when the pages could not be
  // read, else one flag per byte: inserted and receive loss alone give 0x01000001.
  if (d->version == 2) {
    if (st != 0) {
      d->sfp = 0xFFFFFFFFu;
      return st;
    }
    sfp_info s;
    memset(&s, 0, sizeof s);
    zv_native_sfp_params(svc(p), portOf(p), &s);
    d->sfp = static_cast<U32>(s.SfpInserted) | static_cast<U32>(s.SfpTxdisable) << 8 |
             static_cast<U32>(s.SfpTxreset) << 16 | static_cast<U32>(s.SfpRxlos) << 24;
  }
  return st;
}

}  // extern "C"

// Least form of the family routines behind the statistics, link-status, advanced-parameter
// and report fronts. Link status, the 867xx RoCE and FEC values and the module pages work
// from the driver channel and the adapter record; the DCB switch is kept per function in
// memory; the 867xx diagnostics answer failure; the firmware inventory comes from texts a
// test may set.
#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>

#include "zv_advparam.h"
#include "zv_advparam_file.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zv_netinfo.h"
#include "../src/zv_started.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_family.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

std::mutex g_mu;
std::map<std::string, U32> g_dcb;                                  // service -> stored switch

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

bool isChild(const ADAPTER_INFO *p) {
  return p->adapter.nic_type == ZV_NIC_ISCSI || p->adapter.nic_type == ZV_NIC_FCOE;
}

// The link part of the record, after the driver facts are refreshed: 20 when the interface is
// down (all seven fields 0).
ZV_STATUS linkOf(ADAPTER_INFO *p, ZV_LINK_STATUS *ls, BOOL bGetIP) {
  LockEnter(xmapi.global_lock);
  p->link_status = ZV_LINK_DOWN;
  p->line_speed = 0;
  ReadDriverGenInfo(p);
  if (bGetIP) ReadTcpipInfoNET(p);
  LockLeave(xmapi.global_lock);
  U32 up = 0;
  GetIfconfigInfo(reinterpret_cast<char *>(p->service_name), &up);
  p->adapter.driver_loaded = up;
  if (!up) {
    memset(ls, 0, sizeof *ls);
    LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatus(): miniport driver is not loaded\r\n");
    return 20;
  }
  if (p->adapter.nic_type == ZV_NIC_867XX) {
    U32 v = 0;
    ZV_STATUS st = zv_native_get_link_status(svc(p), &v);
    if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_link_status returns %d\r\n", (int)st);
    ls->link_status = st == 0 && v == 1 ? 1 : 0;
  } else {
    ls->link_status = p->link_status == ZV_LINK_UP ? 1 : 0;
  }
  ls->link_speed = p->line_speed;
  ls->duplex_mode = p->duplex_mode == 2 ? 1 : 0;
  ls->requested_media_type = p->RequestedMediaType;
  ls->auto_negotiation_mode = p->auto_negotiation_mode;
  return 0;
}

// The record of `handle` in the physical, virtual, iSCSI and FCoE lists (or those of `lists`),
// under the library lock; 39 or 4 in *st when there is none.
ADAPTER_INFO *findLive(U32 handle, bool withVirtual, ZV_STATUS *st) {
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "RetrieveLinkStatusEx() return ZVMAPI_ZVMAPI_NOT_INITIALIZED\r\n");
    *st = ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    return nullptr;
  }
  ADAPTER_INFO copy;
  ADAPTER_INFO *heads[] = {xmapi.phy_list_head, withVirtual ? xmapi.vir_list_head : nullptr, xmapi.iscsi_list_head,
                           xmapi.fcoe_list_head};
  ADAPTER_INFO *rec = nullptr;
  for (ADAPTER_INFO *h : heads)
    if (!rec && h) rec = FindAdapter(handle, h, &copy);
  LockLeave(xmapi.global_lock);
  *st = rec ? ZVMAPI_OK : 4;
  return rec;
}

void copyAddresses(const ADAPTER_INFO *p, ZV_LINK_STATUS_EX *r) {
  r->ipv6_flags = p->ipv6_flags;
  r->gateway_v6 = p->gateway_v6;
  r->ipv6 = p->ipv6;
  r->dhcp_enabled = p->adapter.dhcp_enabled;
  memcpy(r->ip_addr, p->adapter.ip_addr, sizeof r->ip_addr);
  memcpy(r->subnet_mask, p->adapter.subnet_mask, sizeof r->subnet_mask);
  memcpy(r->default_gateway, p->adapter.default_gateway, sizeof r->default_gateway);
}

// The reader contract of the advanced parameters for a value already produced.
int deliver(const std::string &text, char *pCurVal, U32 *pCurValLen) {
  U32 needed = static_cast<U32>(text.size() + 1);
  U32 room = *pCurValLen;
  *pCurValLen = needed;
  if (!pCurVal) return 0;
  if (needed > room) return -2;
  memcpy(pCurVal, text.c_str(), needed);
  return 0;
}

typedef ZV_STATUS (*DriverValue)(ADAPTER_INFO *, std::string *);

// The shared road of the three 867xx readers: the driver's value, recorded under `key`.
int runtimeValue(ADAPTER_INFO *p, const char *key, DriverValue ask, char *pCurVal, U32 *pCurValLen) {
  if (p->adapter.nic_type != ZV_NIC_867XX) return ZVMAPI_NOT_SUPPORTED_NIC;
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
    if (st != 0) {
      text = "0";
      result = static_cast<int>(st);
    }
    if (SetAdvKeyInPersistentFile(p, key, text.c_str()) != 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to update %s to %s in persistent file\n", key, text.c_str());
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "Error encountered when trying to get value of %s from persistent file\n", key);
    result = found;
  }
  int d = deliver(text, pCurVal, pCurValLen);
  return d != 0 ? d : result;
}

const U32 kMtus[] = {0, 256, 512, 1024, 2048, 4096};

ZV_STATUS askRoCE(ADAPTER_INFO *p, std::string *out) {
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  ZV_STATUS st = zv_native_rdma_info(svc(p), &info);
  if (st == 0) *out = info.status != 0 ? "1" : "0";
  return st;
}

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
  U32 needed = static_cast<U32>(value.size() + 1 + name.size() + 1 + 1);
  U32 room = *len;
  *len = needed;
  if (!buf) return ZVMAPI_OK;
  if (value.size() + 1 <= room) memcpy(buf, value.c_str(), value.size() + 1);
  if (value.size() + 1 + name.size() + 1 <= room) memcpy(buf + value.size() + 1, name.c_str(), name.size() + 1);
  if (room < needed) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s return ZVMAPI_BUFSHORT, *pParamEnumLen(%u) req(%u)\r\n", routine, room, needed);
    return ZVMAPI_BUFSHORT;
  }
  buf[needed - 1] = '\0';
  return ZVMAPI_OK;
}

ZV_STATUS dcbGet(const char *name, ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) {
  zvmapi_family_record(name, p);
  if (!c) return ZVMAPI_INVALID_PARAMETER;
  if (c->version != 1) return ZVMAPI_UNSUPPORTED_VERSION;
  U32 st = zvmapi_family_answer(name, 0);
  if (st != 0) return st;
  std::lock_guard<std::mutex> l(g_mu);
  c->dcb_enable = g_dcb[svc(p)];
  return 0;
}

ZV_STATUS dcbSet(const char *name, ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c, U32 limit) {
  zvmapi_family_record(name, p);
  if (!c) return ZVMAPI_INVALID_PARAMETER;
  if (c->version != 1) return ZVMAPI_UNSUPPORTED_VERSION;
  if (c->dcb_enable > limit) return ZVMAPI_INVALID_PARAMETER;
  U32 st = zvmapi_family_answer(name, ZVMAPI_REBOOT_REQUIRED);
  if (st != ZVMAPI_REBOOT_REQUIRED) return st;
  std::lock_guard<std::mutex> l(g_mu);
  g_dcb[svc(p)] = c->dcb_enable;
  return st;
}

// The 867xx port of the function: its number among the adapter's ports.
U32 portOf(ADAPTER_INFO *p) {
  if (p->uMaxPhyPorts) return p->function_no % p->uMaxPhyPorts;
  U32 port = 0;
  if (zv_native_get_port_number(svc(p), &port) == 0) return port;
  return 0;
}

// One 256-byte module page, answered as text (two hexadecimal digits and a blank per byte).
ZV_STATUS modulePage(ADAPTER_INFO *p, U32 port, int addr, U8 *page) {
  char text[256 * 3 + 1];
  memset(text, 0, sizeof text);
  sfp_read_data rq = {static_cast<int>(port), addr, 0, 256};
  ZV_STATUS st = zv_native_get_sfp_data(svc(p), rq, text, sizeof text - 1);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s zv_native_get_sfp_data failed [%d]\n", addr == 0xA0 ? "A0" : "A2", (int)st);
    return st;
  }
  const char *s = text;
  for (int i = 0; i < 256; ++i) {
    int used = 0;
    if (sscanf(s, "%2hhx %n", &page[i], &used) != 1 || used == 0) break;
    s += used;
  }
  return 0;
}

}  // namespace

extern "C" {

int Is3925(ADAPTER_INFO *p) {
  zvmapi_family_record("Is3925", p);
  return 0;
}

U32 get_fec_data(ADAPTER_INFO *p, U32 *, U32 *, U32 *) {
  zvmapi_family_record("get_fec_data", p);
  return zvmapi_family_answer("get_fec_data", 1);
}

U32 get_link_data(ADAPTER_INFO *p, link_dump_data_t *) {
  zvmapi_family_record("get_link_data", p);
  return zvmapi_family_answer("get_link_data", 1);
}

ZV_STATUS RetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *r, BOOL bGetIP) {
  zvmapi_family_record("RetrieveLinkStatusEx", nullptr);
  ZV_STATUS st;
  ADAPTER_INFO *p = findLive(handle, true, &st);
  if (!p) {
    if (st == 4) LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() invald adapter handle\r\n");
    return st;
  }
  if (r->version < 1 || r->version > ZV_LINK_STATUS_EX_MAX_VERSION) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  if (isChild(p)) {
    if (r->version >= 2) r->phy_link_speed_mbps = 0;
    r->return_code = 0;
    r->handle = handle;
    p->adapter.driver_loaded = IsNICEnabled(p) ? 1 : 0;
    r->driver_loaded = p->adapter.driver_loaded;
    return 0;
  }
  st = linkOf(p, &r->link_status, bGetIP);
  if (st != 0) return st;
  if (r->version >= 2) r->phy_link_speed_mbps = p->phy_link_speed_mbps;
  if (r->version >= 3) r->flow_ctrl = p->flow_ctrl;
  r->mtu = p->mtu;
  r->return_code = 0;
  r->handle = handle;
  r->SupportedFlags = p->supported_flag;
  memcpy(r->current_mac_addr, p->adapter.current_mac_addr, sizeof r->current_mac_addr);
  memcpy(r->permanent_mac_addr, p->adapter.permanent_mac_addr, sizeof r->permanent_mac_addr);
  r->major_version_number = p->drv_major;
  r->minor_version_number = p->drv_minor;
  r->driver_loaded = p->adapter.driver_loaded;
  if (bGetIP) copyAddresses(p, r);
  r->line_speed_Kbps = r->driver_loaded ? p->line_speed_Kbps : 0;
  return 0;
}

ZV_STATUS GetAllIPInfo(ZV_LINK_STATUS_EX **records, U32 count) {
  zvmapi_family_record("GetAllIPInfo", nullptr);
  if (zvLockIfStarted()) {
    for (ADAPTER_INFO *p = xmapi.phy_list_head; p; p = p->next) {
      U32 nic = p->adapter.nic_type;
      if (nic == ZV_NIC_HR3 || nic == ZV_NIC_7412 || nic == ZV_NIC_86531) ReadTcpipInfoNET(p);
    }
    LockLeave(xmapi.global_lock);
  }
  for (U32 i = 0; i < count; ++i) {
    ZV_LINK_STATUS_EX *r = records[i];
    ZV_STATUS st;
    ADAPTER_INFO *p = findLive(r->handle, false, &st);
    if (!p) {
      LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() invald adapter handle (%lu)\r\n", (unsigned long)r->handle);
      r->return_code = st;
      continue;
    }
    if (!isChild(p)) copyAddresses(p, r);
  }
  return 0;
}

int GetRoCECurVal(ADAPTER_INFO *p, char *pCurVal, U32 *pCurValLen) {
  zvmapi_family_record("GetRoCECurVal", p);
  return runtimeValue(p, "RoCE", askRoCE, pCurVal, pCurValLen);
}

int GetRoCECurMtuVal(ADAPTER_INFO *p, char *pCurVal, U32 *pCurValLen) {
  zvmapi_family_record("GetRoCECurMtuVal", p);
  return runtimeValue(p, "RoCECurrMTU", askRoCEMtu, pCurVal, pCurValLen);
}

int GetFECCurVal(ADAPTER_INFO *p, char *pCurVal, U32 *pCurValLen) {
  zvmapi_family_record("GetFECCurVal", p);
  return runtimeValue(p, "FECMode", askFec, pCurVal, pCurValLen);
}

int SetFECModeCurVal(ADAPTER_INFO *p, const char *pNewVal) {
  zvmapi_family_record("SetFECModeCurVal", p);
  U32 v = 0;
  if (!zv_parse_param_value(pNewVal, &v) || v > 4) return 16;
  if (SetAdvKeyInPersistentFile(p, "FECMode", pNewVal) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to update %s to %s in persistent file\n", "FECMode", pNewVal);
    return 16;
  }
  return zv_native_set_fec_mode(svc(p), 1u << v) == 0 ? 0 : static_cast<int>(ZVMAPI_REBOOT_REQUIRED);
}

U32 GetRoCEStatusEnumFromSysfs(ADAPTER_INFO *p, char *buf, U32 *len) {
  zvmapi_family_record("GetRoCEStatusEnumFromSysfs", p);
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  if (zv_native_rdma_info(svc(p), &info) != 0) return 8;
  const bool on = info.status == 1;
  return oneChoice("GetRoCeStatusEnumFromSysfs", on ? "1" : "0", on ? "Enabled" : "Disabled", buf, len);
}

U32 GetRoCEMtuEnumFromSysfs(ADAPTER_INFO *p, char *buf, U32 *len) {
  zvmapi_family_record("GetRoCEMtuEnumFromSysfs", p);
  native_rdma_info_t info;
  memset(&info, 0, sizeof info);
  if (zv_native_rdma_info(svc(p), &info) != 0) return 8;
  U32 index = 0;
  for (U32 i = 0; i < sizeof kMtus / sizeof kMtus[0]; ++i)
    if (info.mtu == kMtus[i]) index = i;
  return oneChoice("GetRoCeMtuEnumFromSysfs", std::to_string(index), std::to_string(kMtus[index]), buf, len);
}

ZV_STATUS GetDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) { return dcbGet("GetDcbNvramCfg", p, c); }
ZV_STATUS SetDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) {
  if (c && c->dcb_enable > 1) c->dcb_enable = 1;
  return dcbSet("SetDcbNvramCfg", p, c, 1);
}

ZV_STATUS B4_SFP_Decode_Cmd(ADAPTER_INFO *p, ZV_DMIDATA *d) {
  zvmapi_family_record("B4_SFP_Decode_Cmd", p);
  LogMsg(ZVMAPI_LOG_INFO, "B4_SFP_Decode_Cmd() Entered\r\n");
  if (!d) {
    LogMsg(ZVMAPI_LOG_DEBUG, "B4_SFP_Decode_Cmd() data is null\r\n");
    return ZVMAPI_BUFSHORT;
  }
  if (d->version != 1 && d->version != 2) {
    LogMsg(ZVMAPI_LOG_DEBUG, "B4_SFP_Decode_Cmd_internal() unsupported version %lu\r\n", (unsigned long)d->version);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  const U32 port = portOf(p);
  ZV_STATUS st = modulePage(p, port, 0xA0, d->dataA0);
  if (st == 0 && (d->dataA0[92] & 0x40)) st = modulePage(p, port, 0xA2, d->dataA2);
  if (d->version == 2) {
    if (st != 0) {
      d->sfp = 0xFFFFFFFFu;
      return st;
    }
    sfp_info s;
    memset(&s, 0, sizeof s);
    zv_native_sfp_params(svc(p), port, &s);
    d->sfp = static_cast<U32>(s.SfpInserted) | static_cast<U32>(s.SfpTxdisable) << 8 |
             static_cast<U32>(s.SfpTxreset) << 16 | static_cast<U32>(s.SfpRxlos) << 24;
  }
  return st;
}

void zvmapi_family_clear_dcb(void) {
  std::lock_guard<std::mutex> l(g_mu);
  g_dcb.clear();
}

}  // extern "C"

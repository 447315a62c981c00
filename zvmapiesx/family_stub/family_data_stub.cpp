// Least form of the family routines behind the link-status fronts: link status works from
// the driver channel and the adapter record.
#include <stdio.h>
#include <string.h>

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

// Answers link status and IP address queries by adapter handle, refreshing adapter records through
// the driver channel and copying from them into the caller's records. RetrieveLinkStatusEx looks
// the handle up with findLive, then either gives a storage child a short answer or has linkOf
// refresh the record and fill the link part before the rest is copied. GetAllIPInfo refreshes the
// physical list once and then serves a whole array from it. Both depend on findLive, which refuses
// when the library is not started.
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

bool isChild(const ADAPTER_INFO *p) {
  return p->adapter.nic_type == ZV_NIC_ISCSI || p->adapter.nic_type == ZV_NIC_FCOE;
}

// The link part of the record, after the driver facts are refreshed: 20 when the interface is
// down (all seven fields 0).
ZV_STATUS linkOf(ADAPTER_INFO *p, ZV_LINK_STATUS *ls, BOOL bGetIP) {
  LockEnter(xmapi.global_lock);
  // Link state and speed are reset before the driver is read, so a read that fills nothing in
  // reports a link that is down at speed 0 rather than the values of an earlier call.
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
    // This family takes its link state from the native query instead of the refreshed record. A
    // failed query is logged and shown as link down, while the function still answers 0; speed and
    // duplex come from the record either way.
    ZV_STATUS st = zv_native_get_link_status(svc(p), &v);
    if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_link_status returns %d\r\n", (int)st);
    ls->link_status = st == 0 && v == 1 ? 1 : 0;
  } else {
    ls->link_status = p->link_status == ZV_LINK_UP ? 1 : 0;
  }
  ls->link_speed = p->line_speed;
  // The record's 2 becomes 1 for the caller; every other value becomes 0.
  ls->duplex_mode = p->duplex_mode == 2 ? 1 : 0;
  ls->requested_media_type = p->RequestedMediaType;
  ls->auto_negotiation_mode = p->auto_negotiation_mode;
  return 0;
}

// The record of `handle` in the physical, virtual, iSCSI and FCoE lists (or those of `lists`),
// under the library lock; 39 or 4 in *st when there is none.
ADAPTER_INFO *findLive(U32 handle, bool withVirtual, ZV_STATUS *st) {
  // A true answer means the global lock is now held, so each path below this point has to pass the
  // LockLeave.
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "RetrieveLinkStatusEx() return ZVMAPI_ZVMAPI_NOT_INITIALIZED\r\n");
    *st = ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    return nullptr;
  }
  ADAPTER_INFO copy;
  // The order is the search order: the first list that holds the handle wins, and a null head,
  // such as the virtual one when withVirtual is false, is skipped.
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

}  // namespace

extern "C" {

ZV_STATUS RetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *r, BOOL bGetIP) {
  zvmapi_family_record("RetrieveLinkStatusEx", nullptr);
  ZV_STATUS st;
  ADAPTER_INFO *p = findLive(handle, true, &st);
  if (!p) {
    if (st == 4) LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() invald adapter handle\r\n");
    return st;
  }
  // The caller sets version before the call. It decides which fields may be written: a version 1
  // record gets neither phy_link_speed_mbps nor flow_ctrl, version 2 gets the first, version 3
  // both.
  if (r->version < 1 || r->version > ZV_LINK_STATUS_EX_MAX_VERSION) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // An iSCSI or FCoE child never reaches linkOf. Its link and address fields stay as the caller
  // left them, and a disabled child still answers 0, with driver_loaded 0.
  if (isChild(p)) {
    if (r->version >= 2) r->phy_link_speed_mbps = 0;
    r->return_code = 0;
    r->handle = handle;
    p->adapter.driver_loaded = IsNICEnabled(p) ? 1 : 0;
    r->driver_loaded = p->adapter.driver_loaded;
    return 0;
  }
  st = linkOf(p, &r->link_status, bGetIP);
  // When the interface is down this returns 20 with the link part zeroed and the remaining fields,
  // return_code and handle included, not written.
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

// Works in two passes, so the addresses are read once per adapter however many records name it.
// The function answers 0 in every case; a handle that is not found puts its status in that
// record's return_code and the loop goes on. If the library is not started, the first pass is
// skipped and each record gets the not-initialized status.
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
    // Virtual adapters are left out here, so a handle held only by the virtual list gets 4,
    // although RetrieveLinkStatusEx would find it.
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


}  // extern "C"

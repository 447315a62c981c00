// Link status, address information and boot-device checks of every family.
#include <string.h>

#include "../../src/zv_started.h"
#include "zv_family.h"
#include "zv_inventory.h"
#include "zv_link_status.h"
#include "zv_native.h"
#include "zv_netinfo.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_list.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Answers link, address and boot questions by finding an adapter's list record by handle,
// refreshing it from the driver and copying it out. RetrieveLinkStatusEx looks the handle up,
// answers storage children at once and sends the rest through RetrieveLinkStatus, which branches
// on nic_type and leaves the Hr3 path to hr3Link. Addresses are copied from the record, so their
// refresh has to run before the copy. The boot checks share one lookup and test masks of
// supported_flag.
constexpr U32 kIscsiBoot = 0x8, kIscsiBootHba = 0x400, kIscsiBootNdis = 0x800, kFcoeBoot = 0x4000;

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

bool isChild(const ADAPTER_INFO *p) {
  return p->adapter.nic_type == ZV_NIC_ISCSI || p->adapter.nic_type == ZV_NIC_FCOE;
}

// The live record of `handle` in the physical, (virtual,) iSCSI and FCoE lists, under the
// library lock; null with 39 or 4 in *st. `who` names the routine in the log lines.
ADAPTER_INFO *findLive(U32 handle, bool withVirtual, const char *who, ZV_STATUS *st) {
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_ZVMAPI_NOT_INITIALIZED\r\n", who);
    *st = ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    return nullptr;
  }
  ADAPTER_INFO copy;
  // The virtual slot stays null unless asked for, and the loop skips null heads. The physical list
  // comes first and the first match wins.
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

// The Hr3 part of RetrieveLinkStatus: duplex, media and autonegotiation from the chip-level
// record, the receive states from PHY register 17.
ZV_STATUS hr3Link(ADAPTER_INFO *p, ZV_LINK_STATUS *ls) {
  ls->link_status = p->link_status == ZV_LINK_UP ? 1 : 0;
  ls->link_speed = p->line_speed;
  ZV_ORBN_ADAPTER_INFO_EX o;
  memset(&o, 0, sizeof o);
  o.version = 13;
  const bool tenHundred = Is3925(p) != 0;
  auto fixedPart = [&] {
    ls->auto_negotiation_mode = 1;
    ls->requested_media_type = 0;
    ls->local_Rx_status = 0;
    ls->remote_Rx_status = 0;
  };
  ZV_STATUS st = ZVmapiGetORBNNicInfoEx(p->adapter.handle, &o);
  // A failed chip-level request does not fail the call, because link state and speed are already
  // stored from the record. A 3925 still gets its fixed values; for other chips the remaining
  // fields keep what the caller passed in.
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatus() call ZVmapiGetORBNNicInfo failed %lu\r\n", (unsigned long)st);
    if (tenHundred) fixedPart();
    return ZVMAPI_OK;
  }
  ls->duplex_mode = o.orbn_info.duplex_mode == 2 ? 1 : 0;
  if (tenHundred) {
    fixedPart();
    return ZVMAPI_OK;
  }
  ls->requested_media_type = o.RequestedMediaType;
  // Media type 0 counts as autonegotiation whatever the flag says. With type 3 and DisableAutoNeg
  // 1 the result is 0; with type 0 and the same flag it is 1.
  ls->auto_negotiation_mode = o.RequestedMediaType == 0 ? 1 : !o.DisableAutoNeg;
  ls->local_Rx_status = 0;
  ls->remote_Rx_status = 0;
  if (p->media_type == ZV_MEDIA_FIBRE) return ZVMAPI_OK;
  U32 v = 0;
  // The first read clears the latched bits.
  if (!EthtoolPhyRd(p, 17, &v) || !EthtoolPhyRd(p, 17, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatus() EthtoolPhyRd() failed\r\n");
    return 125;
  }
  // Bit 10 is the local state and bit 11 the remote one: 0x0400 gives 1 and 0, 0x0C00 gives 1 and
  // 1.
  ls->local_Rx_status = (v >> 10) & 1;
  ls->remote_Rx_status = (v >> 11) & 1;
  return ZVMAPI_OK;
}

// The boot bits of the function with that handle (its parent's for a storage child).
U32 bootCheck(const char *who, U32 handle, U32 all, U32 any) {
  ZV_STATUS st;
  ADAPTER_INFO *a = findLive(handle, false, who, &st);
  if (!a) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() invalid adapter handle (%lu)\r\n", who, (unsigned long)handle);
    return 4;
  }
  // A child without a parent pointer falls back to its own bits.
  const ADAPTER_INFO *src = isChild(a) && a->vqd ? a->vqd : a;
  const U32 bits = src->supported_flag;
  return (bits & all) == all && (bits & any) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

ZV_STATUS RetrieveLinkStatus(ADAPTER_INFO *p, ZV_LINK_STATUS *ls, BOOL bGetIP) {
  LockEnter(xmapi.global_lock);
  // Cleared before the driver is read, so values of an earlier call cannot pass for current ones.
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
  const U32 t = p->adapter.nic_type;
  if (t == ZV_NIC_867XX) {
    U32 v = 0;
    ZV_STATUS st = zv_native_get_link_status(svc(p), &v);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_link_status returns %d\r\n", (int)st);
    // A failed native request is only logged: the port is reported as down and the call still
    // returns OK.
    ls->link_status = st == ZVMAPI_OK && v == 1 ? 1 : 0;
  } else if (t == ZV_NIC_7412 || t == ZV_NIC_86531) {
    ZV_STATUS st = t == ZV_NIC_7412 ? Read7412VqdDrvInfo(p) : ReadObc20VqdDrvInfo(nullptr, p, nullptr);
    if (st != ZVMAPI_OK) return st;
    ls->link_status = p->link_status == ZV_LINK_UP ? 1 : 0;
  } else {
    return hr3Link(p, ls);
  }
  ls->link_speed = p->line_speed;
  ls->duplex_mode = p->duplex_mode == 2 ? 1 : 0;
  ls->requested_media_type = p->RequestedMediaType;
  ls->auto_negotiation_mode = p->auto_negotiation_mode;
  return ZVMAPI_OK;
}

ZV_STATUS RetrieveLinkStatusEx(U32 handle, ZV_LINK_STATUS_EX *r, BOOL bGetIP) {
  ZV_STATUS st;
  ADAPTER_INFO *p = findLive(handle, true, "RetrieveLinkStatusEx", &st);
  if (!p) {
    if (st == 4) LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() invald adapter handle\r\n");
    return st;
  }
  // The caller must set version before the call. It is checked after the lookup, so a bad handle
  // is reported ahead of a bad version.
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
    return ZVMAPI_OK;
  }
  st = RetrieveLinkStatus(p, &r->link_status, bGetIP);
  if (st != ZVMAPI_OK) return st;
  // Later fields are written just for callers whose version covers them: version 2 gets the PHY
  // speed, version 3 flow control as well, and version 4 also the temperature.
  if (r->version >= 2) r->phy_link_speed_mbps = p->phy_link_speed_mbps;
  if (r->version >= 3) r->flow_ctrl = p->flow_ctrl;
  if (r->version == 4) {
    const U32 t = p->adapter.nic_type;
    ZV_STATUS temp = t == ZV_NIC_86531  ? get_curr_temperature(p)
                     : t == ZV_NIC_867XX ? get_curr_temperature_b4(p)
                                         : ZVMAPI_NOT_SUPPORTED_NIC;
    if (temp == ZVMAPI_OK) r->temperature_in_half_celsius = p->temperature_in_half_celsius;
  }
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
  return ZVMAPI_OK;
}

// Holds the lock for the whole walk, because it follows the next pointers of the shared list.
// Returns 1 even when the library is not started, so the result says nothing about success.
U32 ReadTcpipInfo(void) {
  if (!zvLockIfStarted()) return 1;
  for (ADAPTER_INFO *p = xmapi.phy_list_head; p; p = p->next) {
    const U32 t = p->adapter.nic_type;
    if (t == ZV_NIC_HR3 || t == ZV_NIC_7412 || t == ZV_NIC_86531) ReadTcpipInfoNET(p);
  }
  LockLeave(xmapi.global_lock);
  return 1;
}

// One refresh serves all records, then each handle is looked up on its own. The call returns OK
// even when lookups fail, so the caller reads return_code; it is written on failure only and must
// be cleared beforehand.
ZV_STATUS GetAllIPInfo(ZV_LINK_STATUS_EX **records, U32 count) {
  ReadTcpipInfo();
  for (U32 i = 0; i < count; ++i) {
    ZV_LINK_STATUS_EX *r = records[i];
    ZV_STATUS st;
    ADAPTER_INFO *p = findLive(r->handle, false, "GetAllIPInfo", &st);
    if (!p) {
      LogMsg(ZVMAPI_LOG_DEBUG, "RetrieveLinkStatusEx() invald adapter handle (%lu)\r\n", (unsigned long)r->handle);
      r->return_code = st;
      continue;
    }
    if (!isChild(p)) copyAddresses(p, r);
  }
  return ZVMAPI_OK;
}

// With `all` at 0 the first test passes trivially and either boot bit is enough: flags of 0x4000
// masked with 0x4008 are nonzero, giving 1.
U32 IsBootDev(U32 handle) { return bootCheck("IsBootDev", handle, 0, kIscsiBoot | kFcoeBoot); }
U32 IsISCSIBootDevNDIS(U32 handle) {
  // Both bits are required: 0x808 gives 1, while 0x8 alone gives 0 because 0x8 & 0x808 is not
  // 0x808.
  return bootCheck("IsISCSIBootDevNDIS", handle, kIscsiBoot | kIscsiBootNdis, kIscsiBoot);
}
U32 IsISCSIBootDevHBA(U32 handle) {
  return bootCheck("IsISCSIBootDevHBA", handle, kIscsiBoot | kIscsiBootHba, kIscsiBoot);
}
U32 IsFcoeBootDevHBA(U32 handle) { return bootCheck("IsFcoeBootDevHBA", handle, kFcoeBoot, kFcoeBoot); }

// These two test the given record itself, without a lookup, a lock or the switch to a child's
// parent.
BOOL IsNicISCSIBootDev(const ADAPTER_INFO *p) { return (p->supported_flag & kIscsiBoot) ? 1 : 0; }
BOOL IsNicFcoeBootDev(const ADAPTER_INFO *p) { return (p->supported_flag & kFcoeBoot) ? 1 : 0; }

}  // extern "C"

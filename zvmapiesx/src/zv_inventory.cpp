// The inventory interface: counts, handles and the public records of the functions. The
// record calls refresh the function's facts from its driver before they copy them.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "zv_fronts.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zv_netinfo.h"
#include "zv_started.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

// Command number of the Linux ethtool request ETHTOOL_GWOL, which reads the wake-on-LAN settings
// of an interface.
constexpr U32 kEthtoolGwol = 5;

// Buffer passed to the ethtool ioctl, so its layout must match the kernel's. Three 32-bit words
// and six password bytes make 18, and the 4-byte alignment pads the struct to the 20 that the
// assertion below checks.
typedef struct {
  uint32_t cmd, supported, wolopts;
  uint8_t sopass[6];
} zv_ethtool_wolinfo;
ZV_STATIC_ASSERT(sizeof(zv_ethtool_wolinfo) == 20, "ethtool_wolinfo");

const char *svc(const ADAPTER_INFO *a) { return reinterpret_cast<const char *>(a->service_name); }

// The families whose driver facts the record call re-reads directly through ReadDriverGenInfo. The
// 867xx is not among them because it has its own update call.
bool isLegacyFamily(U32 t) { return t == ZV_NIC_HR3 || t == ZV_NIC_7412 || t == ZV_NIC_86531; }
// Storage functions that hang off a network function. They live in their own lists, and their
// driver facts are read through the parent in vqd.
bool isChild(U32 t) { return t == ZV_NIC_ISCSI || t == ZV_NIC_FCOE; }

// The 867xx management firmware's media code as a media code of the record.
U32 media867xx(U32 additional) {
  // Several firmware codes fold into one record code: 1, 2, 5 and 6 all become fibre, while 240
  // becomes the bare value 10. A code not listed gives the unknown medium rather than an error.
  switch (additional) {
    case 4:
      return ZV_MEDIA_TP;
    case 240:
      return 10;
    case 1:
    case 2:
    case 5:
    case 6:
      return ZV_MEDIA_FIBRE;
    case 3:
      return ZV_MEDIA_DA;
    default:
      return ZV_MEDIA_UNKNOWN;
  }
}

// Stores the result in the inventory record, not in the caller's, so it has to run before
// media_type is copied out. It reads additional_media_info, which is why both record calls invoke
// it after Update867xxAdapterInfo.
void map867xxMedia(ADAPTER_INFO *r, const char *front) {
  r->media_type = media867xx(r->additional_media_info);
  (void)front;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetPhyNic: 867XX_media_type: 0x%X\r\n", r->media_type);
}

// Started check and lookup; the lock is released on return. Null with *st set on failure.
ADAPTER_INFO *lookup(const char *front, U32 handle, bool children, ZV_STATUS *st) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter %s()", front);
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_ZVMAPI_NOT_INITIALIZED", front);
    *st = ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    return nullptr;
  }
  ADAPTER_INFO snap;
  // The physical list is searched first, and the child lists only after a miss and only if the
  // caller asked for children. A handle that belongs to an iSCSI or FCoE function is therefore
  // reported as invalid when children is false.
  ADAPTER_INFO *r = FindAdapter(handle, xmapi.phy_list_head, &snap);
  if (!r && children) r = FindAdapter(handle, xmapi.iscsi_list_head, &snap);
  if (!r && children) r = FindAdapter(handle, xmapi.fcoe_list_head, &snap);
  // Released before the result is tested, so the found and not-found paths both leave without the
  // lock.
  LockLeave(xmapi.global_lock);
  if (!r) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s(): invald adapter handle", front);
    *st = 4;
    return nullptr;
  }
  *st = ZVMAPI_OK;
  return r;
}

// The plain started check of the counting and listing calls.
bool startedOrTrace(const char *front) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter %s()", front);
  // True means the global lock is now held, and the caller must release it with LockLeave on every
  // path out. False means the library is not started and there is nothing to release.
  if (zvLockIfStarted()) return true;
  LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_ZVMAPI_NOT_INITIALIZED", front);
  return false;
}

// Turns bits per second into the speed codes that UpdateOrbnInfoEx also decodes for line_speed.
// Only exact values match: 1000000000 gives 3, while 2500000000 gives 0. Code 4 is not produced.
U32 maxSpeedCode(U64 bps) {
  switch (bps) {
    case 10000000ull:
      return 1;
    case 100000000ull:
      return 2;
    case 1000000000ull:
      return 3;
    case 10000000000ull:
      return 5;
    default:
      return 0;
  }
}

// The physical functions a list call reports: all of them, or only those whose driver is
// installed.
bool reported(const ADAPTER_INFO *a, bool installedOnly) {
  return !installedOnly || !(a->flags & ZVMAPI_MINIPORT_NOT_INSTALLED);
}

// Walks the global list, so it must be called with the global lock held, as both callers do after
// startedOrTrace.
U32 physicalCount(bool installedOnly) {
  U32 n = 0;
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
    if (reported(a, installedOnly)) ++n;
  return n;
}

// The counting calls: the started check, then the count of the physical list.
ZV_STATUS countPhysical(const char *front, bool installedOnly, U32 *pNumOfPhy) {
  if (!startedOrTrace(front)) return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  U32 n = physicalCount(installedOnly);
  LockLeave(xmapi.global_lock);
  // The pointer is tested only after the started check and the release, so a stopped library is
  // reported ahead of a null argument and no path keeps the lock.
  if (!pNumOfPhy) return ZVMAPI_INVALID_PARAMETER;
  *pNumOfPhy = n;
  LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_OK", front);
  return ZVMAPI_OK;
}

// The listing calls: one entry (made by `entry`) per reported function, into the caller's
// array of `room` entries.
template <typename T, typename Entry>
ZV_STATUS listPhysical(const char *front, bool installedOnly, T *list, U32 room, Entry entry) {
  if (!startedOrTrace(front)) return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  // Counted under the same hold of the lock and with the same filter as the copy loop below. That
  // match is what keeps the loop's index below n, and so within room.
  U32 n = physicalCount(installedOnly);
  // All or nothing: with three reported functions and room for two, the call fails before anything
  // is written. With room for five, entries 0 to 2 are filled and the last two stay as they were.
  if (n > room) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "%s(): physical NIC array too short", front);
    return ZVMAPI_BUFSHORT;
  }
  // A null array is accepted when there is nothing to report, so an empty inventory gives
  // ZVMAPI_OK. Since the room test comes first, null with a room of 0 gives ZVMAPI_BUFSHORT if
  // functions exist.
  if (n && !list) {
    LockLeave(xmapi.global_lock);
    return ZVMAPI_INVALID_PARAMETER;
  }
  U32 i = 0;
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
    if (reported(a, installedOnly)) list[i++] = entry(a);
  LockLeave(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_OK", front);
  return ZVMAPI_OK;
}

}  // namespace

extern "C" {

// Counts functions without an installed driver too, so this is the count that sizes the array for
// ZVmapiGetAllPhyNicHandles.
ZV_STATUS ZVmapiGetNumPhyNicEx(U32 *pNumOfPhy) {
  return countPhysical("ZVmapiGetNumPhyNicEx", false, pNumOfPhy);
}

// Counts only functions whose driver is installed, matching the filter of ZVmapiGetAllPhyNic.
// Sizing a handle array with it can be too small.
ZV_STATUS ZVmapiGetNumPhyNic(U32 *pNumOfPhy) { return countPhysical("ZVmapiGetNumPhyNic", true, pNumOfPhy); }

ZV_STATUS ZVmapiGetAllPhyNicHandles(U32 *pHandleList, U32 uNumOfPhy) {
  return listPhysical("ZVmapiGetAllPhyNicHandles", false, pHandleList, uNumOfPhy,
                      [](const ADAPTER_INFO *a) { return a->index; });
}

ZV_STATUS ZVmapiGetAllPhyNic(ZV_ADAPTER_INFO *pPhyList, U32 uNumOfPhy) {
  return listPhysical("ZVmapiGetAllPhyNic", true, pPhyList, uNumOfPhy,
                      [](const ADAPTER_INFO *a) { return a->adapter; });
}

// Works in two stages: it refreshes the inventory record for the function's family, then copies to
// the caller the field groups that the caller's version covers. The caller must set version before
// the call, because it is input and decides both the lookup and the copy.
ZV_STATUS ZVmapiGetPhyNic(U32 handle, ZV_ADAPTER_INFO_EX *pNicInfoEx) {
  if (!pNicInfoEx) {
    // A stopped library answers 39 whatever else is wrong with the arguments.
    if (!startedOrTrace("ZVmapiGetPhyNic")) return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetPhyNic(): null record");
    return ZVMAPI_INVALID_PARAMETER;
  }
  // Child functions are found only for records of version 9 or later; a version 8 caller that
  // passes an iSCSI handle gets the invalid-handle status.
  const U32 v = pNicInfoEx->version;
  ZV_STATUS st;
  ADAPTER_INFO *r = lookup("ZVmapiGetPhyNic", handle, v > 8, &st);
  if (!r) return st;
  const U32 type = r->adapter.nic_type;

  // Refresh of the driver facts and identity.
  if (isLegacyFamily(type)) {
    ChkWriteProtect(r);
    // A failure here is logged and not returned. The call goes on with what the record holds.
    st = ReadDriverGenInfo(r);
    if (st != ZVMAPI_OK)
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetPhyNic() %s ReadDriverGenInfo() uRet = %d ", svc(r), (int)st);
  } else if (isChild(type) && r->vqd) {
    // A child's facts come from its parent, so the parent is refreshed first and its MTU is then
    // taken over. Reversing the two steps would copy the MTU from before the refresh.
    st = ReadDriverGenInfo(r->vqd);
    if (st != ZVMAPI_OK)
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetPhyNic() %s ReadDriverGenInfo() uRet = %d ", svc(r->vqd), (int)st);
    r->mtu = r->vqd->mtu;
    ChildAddresses(r);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetPhyNic() %s MTU = %d ", svc(r), (int)r->mtu);
  }
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetPhyNic: nic_type = 0x%x", type);
  if (type == ZV_NIC_867XX) {
    Update867xxAdapterInfo(r);
    map867xxMedia(r, "ZVmapiGetPhyNic");
    U8 keen = 0;
    if (zv_native_get_keen_an_info(svc(r), &keen) == 0) {
      r->keen_an_capability = keen;
      LogMsg(ZVMAPI_LOG_INFO, "[%s] keen_an 0x%X\n\n", svc(r), (unsigned)keen);
    } else {
      // Cleared on failure so that a capability read by an earlier call does not linger in the
      // record.
      r->keen_an_capability = 0;
      LogMsg(ZVMAPI_LOG_INFO, "zv_native_get_keen_an_info() failed \n");
    }
  } else if (type == ZV_NIC_86531) {
    Identify86531Port(r);
  } else if (type == ZV_NIC_HR3) {
    st = Identify6830Port(r);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "ZVmapiGetPhyNic: Identify6830Port() failed %lu\r\n", (unsigned long)st);
  }

  // Tested after the refresh and before the first write to the caller's fields. An unsupported
  // version therefore still updates the inventory record but leaves the output untouched, and an
  // invalid handle is reported ahead of it.
  if (v == 0 || v > ZV_ADAPTER_INFO_EX_MAX_VERSION) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetPhyNic(): unsupported version");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  ZV_ADAPTER_INFO_EX *o = pNicInfoEx;
  const bool fam45 = type == ZV_NIC_7412 || type == ZV_NIC_86531;
  const bool fam6 = type == ZV_NIC_867XX;

  // The groups run from newest to oldest, and each is skipped if the caller's version is lower, so
  // fields that a caller did not declare are not written. A new field needs its own version test.
  // The cast comes before the shift so that the upper half is formed in 64 bits: an extended mask
  // of 0x1 with a base mask of 0x20 gives 0x100000020.
  if (v >= 16 && fam6)
    o->port_speed_caps = (r->flags & ZVMAPI_ZVM867XX_KITEPDEVICE)
                             ? ((U64)r->extended_speed_cap_mask << 32) | r->speed_cap_mask
                             : (U64)r->speed_cap_mask;
  if (v >= 15 && fam6) o->port_shut_down_mode = r->port_shut_down_mode;
  if (v >= 14) o->native_interface = r->native_interface;
  if (v >= 13 && (type == ZV_NIC_86531 || fam6)) o->oem_mode = r->oem_mode;
  if (v >= 12 && fam6) {
    o->keen_an_capability = r->keen_an_capability;
    o->keen_an_state = r->keen_an_state;
    o->drvr_speed = r->drvr_speed;
    o->mfw_speed = r->mfw_speed;
    o->fec_an_mode = r->fec_an_mode;
    o->fec_an_mode_type = r->fec_an_mode_type;
    o->fec_force_mode = r->fec_force_mode;
    o->fec_force_mode_type = r->fec_force_mode_type;
  }
  if (v >= 11) o->domain_no = r->domain_no;
  if (v >= 10) {
    o->major_version_number = r->drv_major;
    o->minor_version_number = r->drv_minor;
  }
  if (v >= 9) {
    if (fam45) {
      // A handle of 0 tells the caller that the function has no such child.
      o->iscsi_handle = r->iscsi ? r->iscsi->adapter.handle : 0;
      o->fcoe_handle = r->fcoe ? r->fcoe->adapter.handle : 0;
      o->max_xmit_link_speed = r->max_xmit_link_speed;
      o->max_rcv_link_speed = r->max_rcv_link_speed;
      o->xmit_link_speed = r->xmit_link_speed;
      o->rcv_link_speed = r->rcv_link_speed;
    }
    o->line_speed_Kbps = r->line_speed_Kbps;
    o->drv_build_ver_num = r->drv_build;
    if (isChild(type)) {
      // Written to the inventory record, not to the output. It reaches the caller through the copy
      // of r->adapter further down, so it must stay ahead of that copy.
      r->adapter.driver_loaded = IsNICEnabled(r) ? 1 : 0;
      LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetPhyNic: nic_type = 0x%x, ISCSI or FCOE device...\r\n", type);
    } else {
      LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetPhyNic: nic_type = 0x%x, NOT...ISCSI or FCOE device...\r\n", type);
    }
  }
  if (v >= 8) {
    o->ipv6 = r->ipv6;
    o->gateway_v6 = r->gateway_v6;
    o->ipv6_flags = r->ipv6_flags;
  }
  if (v >= 7) {
    o->mem_base_low2 = r->mem_base_low2;
    o->mem_base_high2 = r->mem_base_high2;
    o->bar_size2 = r->bar_size2;
    o->bar_size = r->bar_size;
  }
  if (v >= 6) o->arch_type = r->arch_type;
  if (v >= 5) {
    o->max_speed = r->max_speed;
    o->mtu = r->mtu;
    if (IsNicSupported(r)) {
      // A function whose lock (and its siblings') was never made is in nobody's
      // diagnostics: the locks need not be made and taken to tell.
      if (zv_diag_locks_unmade(r)) {
        o->in_diag = 0;
      } else {
        // Probes by trying to enter diagnostics. Only a failure to take the function's lock counts
        // as being in use; other errors give 0. A successful attempt is undone at once, otherwise
        // this query would itself leave the function in diagnostics.
        ZV_STATUS d = ZVmapiInitDiag(handle);
        o->in_diag = d == ZVMAPI_LOCK_NIC_FAILED ? 1 : 0;
        if (d == ZVMAPI_OK) ZVmapiUnInitDiag(handle);
      }
    }
  }
  if (v >= 4) {
    memcpy(o->driver_name, r->driver_name, sizeof o->driver_name);
    o->driver_size = r->driver_size;
    memcpy(o->driver_interface_type, r->driver_interface_type, sizeof o->driver_interface_type);
    o->driver_interface_version_major = r->driver_interface_version_major;
    o->driver_interface_version_minor = r->driver_interface_version_minor;
    // Must precede the next line, which copies the size from the record.
    GetInternalMemSize(r);
    o->internal_ram_size = r->internal_ram_size;
    o->bus_type = r->bus_type;
  }
  if (v >= 3) {
    // This field takes the record's chip_rev_id as stored, while the output field named
    // chip_rev_id gets the value mapped by MapChipRev below.
    o->upper_misc_host_ctrl_reg = r->chip_rev_id;
    LogMsg(ZVMAPI_LOG_WARNING, "Product_name: %s\n", r->adapter.product_name);
    LogMsg(ZVMAPI_LOG_WARNING, "Title: %s\n", r->adapter.title);
  }
  if (v >= 2 && isLegacyFamily(type)) {
    // Updates driver_loaded in place through the pointer, ahead of the copy of r->adapter that
    // carries it to the caller.
    GetIfconfigInfo(reinterpret_cast<char *>(r->service_name), &r->adapter.driver_loaded);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetPhyNic(): driver_loaded = %d\n", (int)r->adapter.driver_loaded);
  }
  // From here on the fields belong to every supported version, starting with 1.
  o->flags = r->flags;
  LogMsg(ZVMAPI_LOG_WARNING, "ZVmapiGetPhyNic: copy ZV_ADAPTER_INFO...");
  o->adap_info = r->adapter;
  o->vendor_id = r->vendor_id;
  o->device_id = r->device_id;
  o->subsystem_vendor_id = r->subsystem_vendor_id;
  o->subsystem_id = r->subsystem_id;
  memcpy(o->manufacturer, r->manufacturer, sizeof o->manufacturer);
  o->revision = r->revision;
  o->bus_no = r->bus_no;
  o->device_no = r->device_no;
  o->function_no = r->function_no;
  o->ui_number = r->ui_number;
  o->mem_base_low = r->mem_base_low;
  o->mem_base_high = r->mem_base_high;
  o->irq = r->irq;
  o->phy_id = r->phy_id;
  o->phy_addr = r->phy_addr;
  U32 chip = MapChipRev(r);
  // A mapping result of 0 is turned into all ones, so the caller sees 0xFFFFFFFF and not 0 for a
  // chip without a mapped revision.
  o->chip_rev_id = chip ? chip : 0xFFFFFFFFu;
  o->media_type = r->media_type;
  // The media and link fields are copied after this call so that they carry any values it
  // refreshes in the record.
  if (fam6 || r->native_interface == ZV_NATIVE_B3) get_native_device_info(r);
  o->media_type = r->media_type;
  o->line_speed = r->line_speed;
  o->link_status = r->link_status;
  o->duplex_mode = r->duplex_mode;
  o->line_speed_Kbps = r->line_speed_Kbps;
  o->mtu = r->mtu;
  // Gives callers of every version the base speed mask, in a field named reserved; port_speed_caps
  // needs version 16 and an 867xx.
  o->reserved = r->speed_cap_mask;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetPhyNic() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

// Fills in only wol_cfg, by asking the driver through an ethtool ioctl. If the device cannot be
// opened or the request fails, the error is logged and wol_cfg keeps the value it had, so a caller
// that needs a default must set it beforehand.
void GetInfoExFromEthtool(ADAPTER_INFO *pAdapter, ZV_ORBN_ADAPTER_INFO_EX *pORBNNicInfo) {
  char dev[256];
  zv_device_path(dev, svc(pAdapter));
  LogMsg(ZVMAPI_LOG_INFO, "GetInfoFromEthtool: pAdapter->service_name = %s, intf = %s\n", svc(pAdapter), dev);
  int fd = zv_device_open(svc(pAdapter));
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoExFromEthtool() socket() failed! %s", strerror(errno));
    return;
  }
  zv_ethtool_wolinfo wol;
  memset(&wol, 0, sizeof wol);
  wol.cmd = kEthtoolGwol;
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, svc(pAdapter));
  ifr.u.ifr_data = &wol;
  if (zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr) < 0)
    LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoExFromEthtool() ioctl() %s ETHTOOL_GWOLfailed! %s ", svc(pAdapter),
           strerror(errno));
  else
    pORBNNicInfo->wol_cfg = ((wol.wolopts & 0x7Fu) != 0 && wol.supported != 0) ? 1 : 0;
  zv_device_done(fd);
}

// Copies the common facts of the inventory record into the caller's record and does no refresh of
// the driver facts itself. The caller must have run the family's refresh first.
void UpdateOrbnInfoEx(ADAPTER_INFO *p, ZV_ORBN_ADAPTER_INFO_EX *o) {
  o->vlan_cfg = 0;
  ZV_ORBN_ADAPTER_INFO &c = o->orbn_info;
  c.bus_no = p->bus_no;
  c.device_no = p->device_no;
  c.function_no = p->function_no;
  c.vendor_id = p->vendor_id;
  c.device_id = p->device_id;
  c.subsystem_vendor_id = p->subsystem_vendor_id;
  c.subsystem_id = p->subsystem_id;
  c.mem_base_low = p->mem_base_low;
  c.mem_base_high = p->mem_base_high;
  c.phy_id = p->phy_id;
  c.phy_addr = p->phy_addr;
  c.irq = p->irq;
  c.chip_rev = MapChipRev(p);
  // Twelve digits give six bytes and a terminating zero; the room holds them all.
  char mac[sizeof p->adapter.permanent_mac_addr / 2 + 2];
  memset(mac, 0, sizeof mac);
  // Room for twelve hex digits and the terminator. An address text of 001122AABBCC becomes the
  // bytes 00 11 22 AA BB CC.
  char digits[13];
  zv_copy_text(digits, sizeof digits, p->adapter.permanent_mac_addr);
  HexStrToNum(digits, mac);
  // Seven bytes are the six of the address and the zero after them.
  memcpy(c.mac_address, mac, 7);
  c.media_type = p->media_type;
  c.line_speed = p->line_speed;
  c.duplex_mode = p->duplex_mode;
  c.link_status = p->link_status;
  // Taken from the address set just above, so the two steps cannot be swapped.
  memcpy(c.node_address, c.mac_address, sizeof c.node_address);
  if (p->adapter.driver_loaded) c.drv_state = 0;
  c.drv_major_ver = p->drv_major;
  c.drv_minor_ver = p->drv_minor;
  o->drv_build_ver = p->drv_build;
  o->SupportedFlags = p->supported_flag;
  o->RequestedMediaType = p->RequestedMediaType;
  // The sense is inverted: a mode of 0 means that auto-negotiation is off and sets this to 1, and
  // other modes set it to 0.
  o->DisableAutoNeg = p->auto_negotiation_mode == 0 ? 1 : 0;
  o->MaxSpeed = maxSpeedCode(p->max_speed);
  // Uses the same codes as maxSpeedCode but yields kilobits per second: code 3 is 1000000, or 1
  // Gbit/s. For other codes the field is not written and keeps its earlier value.
  switch (p->line_speed) {
    case 1:
      o->line_speed_Kbps = 10000;
      break;
    case 2:
      o->line_speed_Kbps = 100000;
      break;
    case 3:
      o->line_speed_Kbps = 1000000;
      break;
    case 5:
      o->line_speed_Kbps = 10000000;
      break;
    default:
      break;
  }
}

// Follows the same pattern as ZVmapiGetPhyNic, refresh first and versioned copy second, but
// accepts physical functions only and refuses those without an installed or supported driver.
ZV_STATUS ZVmapiGetORBNNicInfoEx(U32 handle, ZV_ORBN_ADAPTER_INFO_EX *pORBNNicInfoEx) {
  if (!pORBNNicInfoEx) {
    if (!startedOrTrace("ZVmapiGetORBNNicInfoEx")) return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicInfoEx(): null record");
    return ZVMAPI_INVALID_PARAMETER;
  }
  ZV_STATUS st;
  ADAPTER_INFO *r = lookup("ZVmapiGetORBNNicInfoEx", handle, false, &st);
  if (!r) return st;
  if (r->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicInfoEx(): miniport driver is not installed");
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  if (!IsNicSupported(r)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicInfoEx(): return ZVMAPI_NOT_SUPPORTED_DRV");
    return ZVMAPI_NOT_SUPPORTED_DRV;
  }
  GetIfconfigInfo(reinterpret_cast<char *>(r->service_name), &r->adapter.driver_loaded);
  ChkWriteProtect(r);
  st = ReadDriverGenInfo(r);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicInfoEx() %s ReadDriverGenInfo() uRet = %d ", svc(r), (int)st);
  ZV_ORBN_ADAPTER_INFO_EX *o = pORBNNicInfoEx;
  const U32 type = r->adapter.nic_type;
  switch (type) {
    case ZV_NIC_867XX:
      Get867XXPCIeInfo(r);
      Update867xxAdapterInfo(r);
      map867xxMedia(r, "ZVmapiGetORBNNicInfoEx");
      LogMsg(ZVMAPI_LOG_INFO, "pAdapter->uMaxPhyPorts %d\n", (int)r->uMaxPhyPorts);
      // The status of the family's refresh calls is logged and does not end the call; only an
      // unknown family does that, in the default case.
      st = get_867xx_wol_capability(r);
      if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "get_867xx_wol_capability() returns %d", (int)st);
      break;
    case ZV_NIC_7412:
    case ZV_NIC_86531:
      if (type == ZV_NIC_7412) {
        Read7412VqdDrvInfo(r);
        st = Obc12GetORBNNicInfo(o, r, nullptr);
      } else {
        st = ReadObc20VqdDrvInfo(o, r, nullptr);
      }
      if (st != ZVMAPI_OK)
        LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetORBNNicInfoEx: ZVmapiGetORBNNicInfoEx() return %lu\r\n", (unsigned long)st);
      else
        LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetORBNNicInfoEx: ZVmapiGetORBNNicInfoEx() return ZVMAPI_OK\r\n");
      break;
    case ZV_NIC_HR3:
      if (!IsPCIE(r)) Get6830PciBusInfo(r, &o->orbn_info);
      break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicInfoEx() not supported NIC card\r\n");
      return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // As in ZVmapiGetPhyNic, the version is examined only after the refresh has run.
  const U32 v = o->version;
  if (v == 0 || v > ZV_ORBN_ADAPTER_INFO_EX_MAX_VERSION) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicInfoEx(): unsupported version");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  const bool pcie = IsPCIE(r) != 0;
  if (v >= 13) {
    o->virtualization_caps = r->virtualization_caps;
    o->virtualization_props = r->virtualization_props;
  }
  if (v >= 12) {
    o->phy_link_speed_mbps = r->phy_link_speed_mbps;
    o->port_default_cfg = r->uPortDefaultCfg;
  }
  if (v >= 11) {
    o->uMaxPhyPorts = r->uMaxPhyPorts;
    // The six address bytes sit at offsets 2 to 7 of the record's field, so the first two bytes
    // are skipped. The iSCSI address below is stored the same way.
    memcpy(o->fcoe_mac_addr, r->fcoe_mac_addr + 2, 6);
    memcpy(o->fcoe_wwn_port_name, r->fcoe_wwn_port_name, sizeof o->fcoe_wwn_port_name);
    memcpy(o->fcoe_wwn_node_name, r->fcoe_wwn_node_name, sizeof o->fcoe_wwn_node_name);
  }
  if (v >= 9) {
    o->ext_phy_config = r->uExtPhy;
    o->ext_phy_config2 = r->uExtPhy2;
  }
  if (v >= 8) {
    memcpy(o->iscsi_mac_addr, r->iscsi_mac_addr + 2, 6);
    ZV_INTERRUPT_INFO info;
    memset(&info, 0, sizeof info);
    if (GetMsiInfo(r, &info) == 0) {
      // Bit 31 records whether interrupt information could be read. It is set or cleared on each
      // call, so an earlier result does not stick, and it must be settled before supported_flag is
      // copied out.
      r->supported_flag |= 0x80000000u;
      o->intr_info.IntType = info.IntType;
      o->intr_info.characteristic[0] = info.characteristic[0];
      // The interrupt type decides which part of the characteristics is passed on: type 0 uses
      // element 1, other types use the eight bytes that start at element 12.
      if (info.IntType != 0)
        memcpy(o->intr_info.characteristic + 12, info.characteristic + 12, 8);
      else
        o->intr_info.characteristic[1] = info.characteristic[1];
    } else {
      r->supported_flag &= ~0x80000000u;
    }
    o->SupportedFlags = r->supported_flag;
    o->flow_ctrl = r->flow_ctrl;
    if (pcie) {
      o->pcie_speed = r->pcie_speed;
      o->pcie_width = r->pcie_width;
      o->orbn_info.bus_size = r->pcie_width;
    }
  }
  if (v >= 7) {
    o->mf_mode = r->mf_mode;
    o->function_per_port = r->function_per_port;
    o->port_id = r->function_id;
  }
  if (v >= 6) o->nvram_size = r->nvram_size;
  if (v >= 5) o->bond_id = r->bond_id;
  if (v >= 4) {
    GetInfoExFromEthtool(r, o);
    // Runs after the interrupt step, because it copies supported_flag again and would otherwise
    // overwrite SupportedFlags with a value whose bit 31 is out of date.
    UpdateOrbnInfoEx(r, o);
  }
  if (v >= 3) o->drv_build_ver = r->drv_build;
  // dual_mac_reg is used only if the port was identified in this call; on failure the caller gets
  // 0 and not a value left from before.
  if (v >= 2 && type == ZV_NIC_HR3) o->DualMACCtrlReg = Identify6830Port(r) == ZVMAPI_OK ? r->dual_mac_reg : 0;
  if (pcie) o->orbn_info.mode = 3;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetORBNNicInfoEx() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

}  // extern "C"

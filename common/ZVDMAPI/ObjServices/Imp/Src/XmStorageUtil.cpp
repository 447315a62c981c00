/*
 * Translates FCoE and iSCSI port data from the storage libraries into two adapter record layouts.
 * Each of the four util_ functions queries the library into local records first, and only after
 * success zeroes the caller's record and fills it. The fill helpers are templates, so the FCoE and
 * iSCSI records share one mapping through their equally named fields. Speeds and port states are
 * turned into the target record's own codes along the way.
 */
#include "XmStorageUtil.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "OrbnDebug.h"

const char kZvFcoeDriver867xx[] = "kpnfc";
const char kZvIscsiDriver867xx[] = "kpni";
const char kZvIscsiDriver867xxL[] = "kpnil";

namespace {

// A fixed-size text field as a terminated string: copied up to its first zero byte and
// never beyond the field.
template <size_t N>
std::string FieldText(const uint8_t (&field)[N]) {
  // The bound is tested before the byte is read, so a 16-byte field with no zero byte yields all
  // 16 characters.
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// Cuts the text to max and then to N - 1, so the terminator always fits: with N and max both 32,
// at most 31 characters are copied. The length counts bytes, so T has to be a one-byte type.
template <typename T, size_t N>
void CopyText(T (&dst)[N], const std::string& src, size_t max = N - 1) {
  size_t n = src.size();
  if (n > max) n = max;
  if (n > N - 1) n = N - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// One rate in three forms: the record's speed code and the same speed in kilobits and megabits per
// second.
struct Speed {
  U32 code, kbps, mbps;
};

// Matches whole values, not bits: 1024 gives code 10 and 100000 Mbps, while a combination such as
// 1024 + 8 falls to the default and gives zeros. The value 2048 is recognised only when with25G is
// set.
Speed SpeedOf(U64 portSpeed, bool with25G) {
  switch (portSpeed) {
    case 8: return {5, 10000000, 10000};
    case 128: return {6, 20000000, 20000};
    case 256: return {8, 40000000, 40000};
    case 512: return {9, 50000000, 50000};
    case 1024: return {10, 100000000, 100000};
    case 2048:
      if (with25G) return {7, 25000000, 25000};
      return {0, 0, 0};
    default: return {0, 0, 0};
  }
}

// Twelve upper-case hex digits without separators, so bytes 00 1A 2B 3C 4D 5E become 001A2B3C4D5E;
// with the terminator that takes 13 of the 20 places.
void MacText(S8 (&dst)[20], const uint8_t (&mac)[6]) {
  snprintf(reinterpret_cast<char*>(dst), sizeof dst, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1],
           mac[2], mac[3], mac[4], mac[5]);
}

// Has to run after the caller has zeroed the record, or its values would be wiped. The source's
// single MAC field serves as both the current and the permanent address.
template <typename R>
void FillCommon(ZV_ADAPTER_INFO_EX* info, const R& r, U32 handle) {
  info->adap_info.handle = handle;
  info->adap_info.driver_loaded = 1;
  MacText(info->adap_info.current_mac_addr, r.MAC);
  MacText(info->adap_info.permanent_mac_addr, r.MAC);
  info->mtu = r.MTU;
  info->domain_no = r.PciDomainNum;
  info->bus_no = r.PciBusNum;
  info->device_no = r.PciDeviceNum;
  info->function_no = r.PciFunctionNum;
  info->revision = r.PciRevision;
  info->vendor_id = r.VendorID;
  info->device_id = r.DeviceID;
  info->subsystem_vendor_id = r.SubVendorID;
  info->subsystem_id = r.SubSystemID;
  CopyText(info->manufacturer, "Zavren Corporation");
  info->bus_type = 2;
  info->duplex_mode = 2;
  info->chip_rev_id = r.ChipRevId;
  info->media_type = r.MediaType;
}

// The PCIe width goes into two places, pcie_width and the nested bus_size, so a change to one
// belongs in the other too.
template <typename R>
void FillOrbnCommon(ZV_ORBN_ADAPTER_INFO_EX* info, const R& r) {
  info->function_per_port = 1;
  info->orbn_info.bus_no = r.PciBusNum;
  info->orbn_info.device_no = r.PciDeviceNum;
  info->orbn_info.function_no = r.PciFunctionNum;
  info->orbn_info.vendor_id = r.VendorID;
  info->orbn_info.device_id = r.DeviceID;
  info->orbn_info.subsystem_vendor_id = r.SubVendorID;
  info->orbn_info.subsystem_id = r.SubSystemID;
  info->orbn_info.mode = 3;
  info->orbn_info.duplex_mode = 2;
  info->pcie_speed = r.PCIESpeed;
  info->pcie_width = r.PCIEWidth;
  info->orbn_info.bus_size = r.PCIEWidth;
  info->orbn_info.chip_rev = r.ChipRevId;
  info->orbn_info.media_type = r.MediaType;
}

// Passes false for with25G, so a port speed of 2048 leaves the code and both rates at 0 in this
// layout, whereas the ZV_ADAPTER_INFO_EX functions report code 7 and 25000000 Kbps for it.
void SetSpeed(ZV_ORBN_ADAPTER_INFO_EX* info, U64 portSpeed) {
  const Speed s = SpeedOf(portSpeed, false);
  info->orbn_info.line_speed = s.code;
  info->phy_link_speed_mbps = s.mbps;
  info->line_speed_Kbps = s.kbps;
}

// True only if both queries succeed. When the second one fails, f is already filled, but the
// callers discard both records.
bool QueryFcoe(U32 handle, ZVBVFC_FCOE_INFO& f, ZVBVFC_VNPORT_INFO& n) {
  memset(&f, 0, sizeof f);
  // Must follow the memset, which would clear the version again before the library sees it.
  f.Version = 2;
  U32 rc = ZVBVFC_GetFcoeInfo(handle, &f);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVBVFC_GetFcoeInfo(%u) FAILED with status=0x%X\n\n", handle, rc);
    return false;
  }
  memset(&n, 0, sizeof n);
  n.Version = 2;
  // Only entry 0 is queried; its speed and state stand for the whole function in the records built
  // from it.
  rc = ZVBVFC_GetVNPortInfo(handle, 0, &n);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVBVFC_GetVNPortInfo(%u) FAILED with status=0x%X\n\n", handle, rc);
    return false;
  }
  OrbnDebug::Print(1, "ZVBVFC_GetVNPortInfo(%u) NPIV(0) SUCCESSFUL\n\n", handle);
  return true;
}

bool QueryIscsi(U32 handle, ZVBVIS_PHY_PORT_INFO& p) {
  memset(&p, 0, sizeof p);
  p.Version = 2;
  U32 rc = ZVBVIS_GetPhyPortInfo(handle, &p);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVBVIS_GetPhyPortInfo(%u) FAILED with status=0x%X\n\n", handle, rc);
    return false;
  }
  OrbnDebug::Print(1, "ZVBVIS_GetPhyPortInfo(%u) SUCCESSFUL\n\n", handle);
  return true;
}

}  // namespace

// Compares the whole name without regard to case: KPNFC matches, kpnfc2 does not.
bool IsFcoeDriver867xx(const uint8_t (&driverName)[16]) {
  return strcasecmp(FieldText(driverName).c_str(), kZvFcoeDriver867xx) == 0;
}

bool IsIscsiDriver867xx(const uint8_t (&driverName)[16]) {
  const std::string n = FieldText(driverName);
  return strcasecmp(n.c_str(), kZvIscsiDriver867xxL) == 0 ||
         strcasecmp(n.c_str(), kZvIscsiDriver867xx) == 0;
}

U32 util_ZVBVFC_GetAdapterInfoEx(U32 handle, ZV_ADAPTER_INFO_EX* info) {
  OrbnDebug::Print(1, "util_ZVBVFC_GetAdapterInfoEx() Entered()\r\n");
  ZVBVFC_FCOE_INFO f;
  ZVBVFC_VNPORT_INFO n;
  // The null test comes first, so a null record returns 0 without a library call, the same result
  // as a failed query.
  if (info == nullptr || !QueryFcoe(handle, f, n)) return 0;
  memset(info, 0, sizeof *info);
  info->flags = 0x4;
  info->adap_info.nic_type = IsFcoeDriver867xx(f.DriverName) ? 6 : 5;
  info->fcoe_handle = handle;
  CopyText(info->adap_info.title, FieldText(f.ModelName));
  CopyText(info->adap_info.product_name, FieldText(f.DriverName));
  CopyText(info->driver_name, FieldText(f.DriverName));
  CopyText(info->adap_info.description, FieldText(f.ModelDesc), 119);
  CopyText(info->adap_info.driver_version, FieldText(f.DriverVersion));
  FillCommon(info, f, handle);
  // Speed and link state come from the virtual port record n; the other queried values come from
  // f.
  const Speed s = SpeedOf(n.PortSpeed, true);
  info->line_speed = s.code;
  info->line_speed_Kbps = s.kbps;
  info->adap_info.link_speed = s.code;
  // Port state 8 is the only one reported as up, giving state 0 and link status 4; any other value
  // gives 1 and 5.
  const bool up = n.PortState == 8;
  info->adap_info.state = up ? 0 : 1;
  info->link_status = up ? 4 : 5;
  return 1;
}

U32 util_ZVBVFC_GetOrbnAdapterInfo(U32 handle, ZV_ORBN_ADAPTER_INFO_EX* info) {
  OrbnDebug::Print(1, "util_ZVBVFC_GetOrbnAdapterInfo() Entered()\r\n");
  ZVBVFC_FCOE_INFO f;
  ZVBVFC_VNPORT_INFO n;
  if (info == nullptr || !QueryFcoe(handle, f, n)) return 0;
  memset(info, 0, sizeof *info);
  memcpy(info->fcoe_mac_addr, f.MAC, 6);
  memcpy(info->fcoe_wwn_port_name, f.WWPN, 8);
  memcpy(info->fcoe_wwn_node_name, f.WWNN, 8);
  FillOrbnCommon(info, f);
  SetSpeed(info, n.PortSpeed);
  info->orbn_info.link_status = n.PortState == 8 ? 4 : 5;
  return 1;
}

U32 util_ZVBVIS_GetAdapterInfoEx(U32 handle, ZV_ADAPTER_INFO_EX* info) {
  OrbnDebug::Print(1, "util_ZVBVIS_GetAdapterInfoEx() Entered()\r\n");
  ZVBVIS_PHY_PORT_INFO p;
  if (info == nullptr || !QueryIscsi(handle, p)) return 0;
  memset(info, 0, sizeof *info);
  info->flags = 0x8;
  info->adap_info.nic_type = IsIscsiDriver867xx(p.DriverName) ? 6 : 5;
  info->iscsi_handle = handle;
  // The limits passed here are upper bounds only; CopyText still lowers them to leave room for the
  // terminator in the actual field.
  CopyText(info->adap_info.title, FieldText(p.ModelName), 120);
  CopyText(info->adap_info.product_name, FieldText(p.DriverName), 80);
  CopyText(info->adap_info.description, FieldText(p.ModelDesc), 120);
  CopyText(info->adap_info.driver_version, FieldText(p.DriverVersion), 40);
  CopyText(info->driver_name, FieldText(p.DriverName), 32);
  FillCommon(info, p, handle);
  const Speed s = SpeedOf(p.PortSpeed, true);
  info->line_speed = s.code;
  info->line_speed_Kbps = s.kbps;
  info->adap_info.link_speed = s.code;
  // Unlike the FCoE function, this one tells three cases apart: 4 gives state 1, 8 gives state 0
  // and anything else gives state 2. The last group shares link status 5 with port state 4.
  if (p.PortState == 4) {
    info->adap_info.state = 1;
    info->link_status = 5;
  } else if (p.PortState == 8) {
    info->adap_info.state = 0;
    info->link_status = 4;
  } else {
    info->adap_info.state = 2;
    info->link_status = 5;
  }
  return 1;
}

U32 util_ZVBVIS_GetOrbnAdapterInfo(U32 handle, ZV_ORBN_ADAPTER_INFO_EX* info) {
  OrbnDebug::Print(1, "util_ZVBVIS_GetOrbnAdapterInfo() Entered()\r\n");
  ZVBVIS_PHY_PORT_INFO p;
  if (info == nullptr || !QueryIscsi(handle, p)) return 0;
  memset(info, 0, sizeof *info);
  memcpy(info->iscsi_mac_addr, p.MAC, 6);
  FillOrbnCommon(info, p);
  SetSpeed(info, p.PortSpeed);
  // Only the link status is set here, so port state 4 and unknown states both end up as 5.
  info->orbn_info.link_status = p.PortState == 8 ? 4 : 5;
  return 1;
}

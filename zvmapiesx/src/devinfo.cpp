// What a function's driver supports, and the readers of its driver facts.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "zv_native.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zv_scan.h"
#include "zvos.h"

namespace {

const char *drv(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->driver_name); }
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

// "major.minor.build", each part set as far as it reads; the parts read.
int dottedVersion(const char *text, unsigned *a, unsigned *b, unsigned *c) {
  zvscan::ScanCursor cur(text);
  unsigned long v = 0;
  if (cur.dec(&v)) *a = static_cast<unsigned>(v);
  if (cur.lit('.') && cur.dec(&v)) *b = static_cast<unsigned>(v);
  if (cur.lit('.') && cur.dec(&v)) *c = static_cast<unsigned>(v);
  return cur.count();
}

// A bus text "bus:device.function", or "domain:bus:device.function" when `withDomain`;
// the numbers are set only when every one of them reads.
bool busText(const char *text, bool withDomain, unsigned *d, unsigned *bus, unsigned *dv, unsigned *f) {
  zvscan::ScanCursor cur(text);
  unsigned long n[4] = {0};
  // Without a domain the filling starts at n[1], so bus, device and function land in n[1] to n[3]
  // in both forms.
  int i = withDomain ? 0 : 1;
  bool ok = cur.hex(&n[i++]);
  // A dot stands before the last number only. With a domain, "0000:3b:00.1" reads as 0, 0x3b = 59,
  // 0 and 1.
  for (; ok && i < 4; ++i) ok = cur.lit(i == 3 ? '.' : ':') && cur.hex(&n[i]);
  if (!ok) return false;
  if (withDomain) *d = static_cast<unsigned>(n[0]);
  *bus = static_cast<unsigned>(n[1]);
  *dv = static_cast<unsigned>(n[2]);
  *f = static_cast<unsigned>(n[3]);
  return true;
}

// Wraps an ethtool record, whose cmd the caller has set, in an interface request. A negative
// result leaves errno for the caller to log.
int ethtool(int fd, const char *name, void *data) {
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, name);
  ifr.u.ifr_data = data;
  return zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr);
}

// Text after a marker, four characters on, at most 15 characters.
void phyVersion(U8 out[16], const char *fw, const char *m1, const char *m2) {
  memset(out, 0, 16);
  const char *p = strstr(fw, m1);
  if (!p) p = strstr(fw, m2);
  if (!p) return;
  zv_copy_text(out, 16, p + 4);
}

}  // namespace

extern "C" {

// Depends on driver_name or native_interface, so it answers correctly only after the driver facts
// were read.
U32 IsNicSupported(ADAPTER_INFO *p) {
  if (p->native_interface == ZV_NATIVE_B3 || p->native_interface == ZV_NATIVE_B4) return 1;
  return strcmp(drv(p), "vrn2x") == 0 || strcmp(drv(p), "vrn2") == 0;
}

// The legacy hrx3 driver qualifies from 3.37 on: 3.36 gives 0, 3.37 and 4.0 give 1. Register
// access through the Ethtool functions and ReadDriverGenInfoLinux() depend on this answer, so the
// version numbers must be in the record before.
U32 CanDoMgmtOperations(ADAPTER_INFO *p) {
  if (strcmp(drv(p), "hrx3") == 0 && (p->drv_major > 3 || (p->drv_major == 3 && p->drv_minor > 36)))
    return 1;
  if (strcmp(drv(p), "vrn2") == 0 || strcmp(drv(p), "vrn2x") == 0) return 1;
  return p->native_interface == ZV_NATIVE_B3 || p->native_interface == ZV_NATIVE_B4;
}

// Excludes one exact version text of one driver from the link request; every other driver is
// asked.
U32 CanGetEthtoolLink(ADAPTER_INFO *p) {
  return !(strcmp(drv(p), "hrx3") == 0 &&
           strcmp(reinterpret_cast<const char *>(p->adapter.driver_version), "0.97") == 0);
}

// pFunc names the caller in the log line. The request goes through unsigned so that a set top bit
// is not sign-extended into the wider argument.
int Ioctl(int fd, int request, void *ret_data, const char *pFunc) {
  int rc = zvos_ioctl(fd, (unsigned long)(unsigned)request, ret_data);
  if (rc < 0) LogMsg(ZVMAPI_LOG_DEBUG, "%s: ioctl() %d failed: %s", pFunc, request, strerror(errno));
  return rc;
}

int GetIfconfigInfo(char *service_name, U32 *ifi_up) {
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  ESXi_Ioctl(service_name, ORBN_VMWARE_CIM_CMD_GET_NIC_STATUS, &req);
  LogMsg(ZVMAPI_LOG_WARNING, "GetIfconfigInfo: nic_status = 0x%x\n", req.cmd_req.get_nic_status_req.nic_status);
  if (ifi_up) *ifi_up = 1;
  return 0;
}

// Fills name, version, bus position, firmware text and NIC type from the driver. When the device
// does not open or the request fails, the result is negative and the record stays unchanged.
int EthtoolGetDrvInfo(ADAPTER_INFO *p) {
  char dev[256];
  zv_device_path(dev, svc(p));
  LogMsg(ZVMAPI_LOG_INFO, "EthtoolGetDrvInfo: pAdapter->service_name = %s, intf = %s\n", svc(p), dev);
  int fd = zv_device_open(svc(p));
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetDrvInfo: socket() failed! %s", strerror(errno));
    return -1;
  }
  zv_ethtool_drvinfo di;
  memset(&di, 0, sizeof di);
  di.cmd = ZV_ETHTOOL_GDRVINFO;
  int rc = ethtool(fd, svc(p), &di);
  if (rc < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetDrvInfo: ioctl() %s ETHTOOL_GDRVINFO failed! %d, %s ", svc(p),
           errno, strerror(errno));
    zv_device_done(fd);
    return rc;
  }
  // One byte more than the 32-byte text fields of the ethtool driver record, so a field filled to
  // its last byte still gets a terminator.
  char text[33];
  p->nvram_size = di.eedump_len;
  zv_copy_text(text, sizeof text, di.driver);
  zv_copy_text(p->adapter.product_name, sizeof p->adapter.product_name, text);
  zv_copy_text(p->driver_name, sizeof p->driver_name, text);
  zv_copy_text(text, sizeof text, di.version);
  zv_copy_text(p->adapter.driver_version, sizeof p->adapter.driver_version, text);
  // Preset to 0 because dottedVersion() leaves the parts it cannot read alone.
  unsigned a = 0, b = 0, c = 0;
  dottedVersion(text, &a, &b, &c);
  p->drv_major = a;
  p->drv_minor = b;
  p->drv_build = c;
  zv_copy_text(text, sizeof text, di.bus_info);
  unsigned d = 0, bus = 0, dv = 0, f = 0;
  // The short form is tried first. For "0000:3b:00.1" it fails at the second colon, where it wants
  // a dot, and sets nothing, so the form with a domain can follow. A short text leaves domain_no
  // as it was.
  if (busText(text, false, &d, &bus, &dv, &f)) {
    p->bus_no = bus;
    p->device_no = dv;
    p->function_no = f;
  } else if (busText(text, true, &d, &bus, &dv, &f)) {
    p->domain_no = d;
    p->bus_no = bus;
    p->device_no = dv;
    p->function_no = f;
  }
  zv_copy_text(text, sizeof text, di.fw_version);
  memcpy(p->firmware_ver_desc, di.fw_version, sizeof p->firmware_ver_desc);
  phyVersion(p->ext_phy_fw_ver, text, "PHY:", "phy ");
  // The type can be chosen only now, because IsNicSupported() and the comparisons look at the
  // driver name stored above.
  if (!IsNicSupported(p))
    p->adapter.nic_type = ZV_NIC_UNSUPPORTED;
  else if (strcmp(drv(p), "vrn2") == 0)
    p->adapter.nic_type = ZV_NIC_7412;
  else if (strcmp(drv(p), "vrn2x") == 0)
    p->adapter.nic_type = ZV_NIC_86531;
  else if (p->native_interface == ZV_NATIVE_B4)
    p->adapter.nic_type = ZV_NIC_867XX;
  else if (p->native_interface == ZV_NATIVE_B3)
    p->adapter.nic_type = ZV_NIC_86531;
  else
    p->adapter.nic_type = ZV_NIC_HR3;
  zv_device_done(fd);
  return 0;
}

// Fills the record through the native channel, for functions whose device file does not open.
// Returns 1 when the driver name and function facts were read, else 0 with the record unchanged.
// Flash or NVRAM size and MTU are extras: if one cannot be read, its old value stays.
int get_native_device_info(ADAPTER_INFO *p) {
  zvnative::ReadOnce once;
  char name[32];
  if (zv_native_get_driver_name(svc(p), name, sizeof name) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "get_native_device_info() failed!\n");
    return 0;
  }
  native_func_info info;
  memset(&info, 0, sizeof info);
  ZV_STATUS st = zv_native_get_function_info(svc(p), &info);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "In get_native_device_info() zv_native_get_function_info failed ret %d\n", (int)st);
    return 0;
  }
  LogMsg(ZVMAPI_LOG_INFO, "NativeDevice [%s]->[%d]\n", svc(p), (int)info.dev_type);
  p->media_type = ZV_MEDIA_UNKNOWN;
  switch (info.media) {
    case 1: p->media_type = ZV_MEDIA_TP; break;
    case 2: p->media_type = ZV_MEDIA_AUI; break;
    case 8: p->media_type = ZV_MEDIA_FIBRE; break;
    case 16: p->media_type = ZV_MEDIA_BNC; break;
    case 32: p->media_type = ZV_MEDIA_DA; break;
    default: break;
  }
  // Turns megabits per second into the record's speed codes: 25000 becomes 7. A speed not listed
  // is stored as the plain number, whereas GetInfoFromEthtool() stores 0 for it.
  switch (info.line_speed) {
    case 1000: p->line_speed = 3; break;
    case 10000: p->line_speed = 5; break;
    case 25000: p->line_speed = 7; break;
    case 40000: p->line_speed = 8; break;
    case 50000: p->line_speed = 9; break;
    case 100000: p->line_speed = 10; break;
    default: p->line_speed = info.line_speed; break;
  }
  // Kept beside the code as a real rate: 25000 Mbit/s gives 25000000.
  p->line_speed_Kbps = info.line_speed * 1000;
  p->duplex_mode = info.duplex_mode == 2 ? 2 : info.duplex_mode == 1 ? 1 : 0;
  p->phy_addr = info.phy_addr;
  // Every value other than 1 counts as link down.
  p->link_status = info.link_status == 1 ? ZV_LINK_UP : ZV_LINK_DOWN;
  zv_copy_text(p->adapter.product_name, sizeof p->adapter.product_name, info.driver_name);
  zv_copy_text(p->driver_name, sizeof p->driver_name, info.driver_name);
  zv_copy_text(p->adapter.driver_version, sizeof p->adapter.driver_version, info.driver_version);
  p->bus_no = info.bus_no;
  p->device_no = info.device_no;
  p->function_no = info.function_no;
  p->domain_no = info.domain_no;
  // nic_type and native_interface are set together, because later calls use either one to choose
  // the channel. A device type other than these two leaves both as they were.
  if (info.dev_type == ZV_DEV_TYPE_B4) {
    p->adapter.nic_type = ZV_NIC_867XX;
    p->native_interface = ZV_NATIVE_B4;
    // The upper byte of the 16-bit device id tells the group: 0x1657 >> 8 is 0x16. The flag is
    // only added, so flags set earlier remain.
    switch (info.device_id >> 8) {
      case 0x80: p->flags |= ZVMAPI_ZVM867XX_KITEDEVICE; break;
      case 0x16: p->flags |= ZVMAPI_ZVM867XX_WRENDEVICE; break;
      case 0x81: p->flags |= ZVMAPI_ZVM867XX_KITEPDEVICE; break;
      default: break;
    }
    LogMsg(ZVMAPI_LOG_INFO, "867XX device_id 0x%X flags 0x%X\n", info.device_id, p->flags);
  } else if (info.dev_type == ZV_DEV_TYPE_B3) {
    p->adapter.nic_type = ZV_NIC_86531;
    p->native_interface = ZV_NATIVE_B3;
    U32 nv = 0;
    if (zv_native_get_nvram_size(svc(p), &nv) == 0) p->nvram_size = nv;
    phyVersion(p->ext_phy_fw_ver, info.fw_version, "phy", "PHY");
  }
  unsigned a, b, c;
  // The three numbers are used only when all were read. Otherwise they may be unset, and the
  // record keeps its earlier version.
  if (dottedVersion(info.driver_version, &a, &b, &c) == 3) {
    p->drv_major = a;
    p->drv_minor = b;
    p->drv_build = c;
  }
  p->adapter.driver_loaded = 1;
  if (p->adapter.nic_type == ZV_NIC_867XX) {
    U32 fs = 0;
    if (get_flash_size_b4(p, &fs) == 0) p->nvram_size = fs;
  }
  U32 mtu = 0;
  if (zv_native_get_mtu(svc(p), &mtu) == 0) p->mtu = mtu;
  return 1;
}

// Collects the driver facts with four requests: settings, driver info, link and pause. Each
// failure sets its own bit in failed and the rest go on, so the record can be filled in part.
// Without a device file the native channel is asked instead. Returns 1 for success, like
// get_native_device_info().
int GetInfoFromEthtool(ADAPTER_INFO *p) {
  char dev[256];
  zv_device_path(dev, svc(p));
  LogMsg(ZVMAPI_LOG_INFO, "GetInfoFromEthtool: pAdapter->service_name = %s, intf = %s\n", svc(p), dev);
  int fd = zv_device_open(svc(p));
  if (fd < 0) return get_native_device_info(p);
  unsigned failed = 0;
  zv_ethtool_cmd ec;
  memset(&ec, 0, sizeof ec);
  ec.cmd = ZV_ETHTOOL_GSET;
  if (ethtool(fd, svc(p), &ec) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoFromEthtool() ioctl() %s ETHTOOL_GSET failed! %d, %s ", svc(p), errno,
           strerror(errno));
    failed |= 1;
  } else {
    // The comparison is with exact values, so only a single advertised mode counts as a requested
    // one. 0x8 gives 6, while 0xC, two modes at once, gives 0.
    switch (ec.advertising) {
      case 0x1: p->RequestedMediaType = 3; break;
      case 0x2: p->RequestedMediaType = 4; break;
      case 0x4: p->RequestedMediaType = 5; break;
      case 0x8: p->RequestedMediaType = 6; break;
      case 0x10: p->RequestedMediaType = 7; break;
      case 0x20: p->RequestedMediaType = 8; break;
      default: p->RequestedMediaType = 0; break;
    }
    // The speed comes in two 16-bit halves: 100000 is 1 in the upper and 34464 in the lower, 65536
    // + 34464.
    U32 speed = ((U32)ec.speed_hi << 16) | ec.speed;
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "GetInfoFromEthtool() for %s: speed = %u, duplex = %u, port = %u", svc(p),
           speed, ec.duplex, ec.port);
    switch (speed) {
      case 10: p->line_speed = 1; p->line_speed_Kbps = 10000; break;
      case 100: p->line_speed = 2; p->line_speed_Kbps = 100000; break;
      case 1000: p->line_speed = 3; p->line_speed_Kbps = 1000000; break;
      case 10000: p->line_speed = 5; p->line_speed_Kbps = 10000000; break;
      case 20000: p->line_speed = 6; p->line_speed_Kbps = 20000000; break;
      case 25000: p->line_speed = 7; p->line_speed_Kbps = 25000000; break;
      case 40000: p->line_speed = 8; p->line_speed_Kbps = 40000000; break;
      case 50000: p->line_speed = 9; p->line_speed_Kbps = 50000000; break;
      default: p->line_speed = 0; break;
    }
    // Ethtool has 0 for half and 1 for full duplex; the record uses 1 and 2, and 0 for unknown.
    p->duplex_mode = ec.duplex == 0 ? 1 : ec.duplex == 1 ? 2 : 0;
    switch (ec.port) {
      // Port 0 is twisted pair, but the fibre bit 0x400 among the supported modes overrides it.
      case 0: p->media_type = (ec.supported & 0x400) ? ZV_MEDIA_FIBRE : ZV_MEDIA_TP; break;
      case 1: p->media_type = ZV_MEDIA_AUI; break;
      case 3: p->media_type = ZV_MEDIA_FIBRE; break;
      case 4: p->media_type = ZV_MEDIA_BNC; break;
      default: p->media_type = ZV_MEDIA_UNKNOWN; break;
    }
    LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoFromEthtool() for %s: media_type = %d", svc(p), (int)p->media_type);
    // The tests run from slow to fast and each match overwrites the one before, so the highest
    // supported speed remains. With 0x3F the result is 1000000000. This field is in bits per
    // second, unlike line_speed_Kbps.
    if (ec.supported & 0x3) p->max_speed = 10000000ull;
    if (ec.supported & 0xC) p->max_speed = 100000000ull;
    if (ec.supported & 0x30) p->max_speed = 1000000000ull;
    if (ec.supported & 0x1000) p->max_speed = 10000000000ull;
    p->phy_addr = ec.phy_address;
    p->auto_negotiation_mode = ec.autoneg;
    // Has to follow the switch on advertising: under autonegotiation no fixed mode is requested,
    // even if only one is advertised.
    if (p->auto_negotiation_mode == 1) p->RequestedMediaType = 0;
  }
  // Must run before CanGetEthtoolLink(), which compares the driver name and version that this call
  // stores.
  if (EthtoolGetDrvInfo(p) < 0) failed |= 2;
  if (CanGetEthtoolLink(p)) {
    zv_ethtool_value v;
    memset(&v, 0, sizeof v);
    v.cmd = ZV_ETHTOOL_GLINK;
    if (ethtool(fd, svc(p), &v) < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoFromEthtool() ioctl() %s ETHTOOL_GLINK failed! %d, %s ", svc(p), errno,
             strerror(errno));
      failed |= 4;
    } else {
      p->link_status = v.data ? ZV_LINK_UP : ZV_LINK_DOWN;
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG,
         "GetInfoFromEthtool: DO_ETHTOOL_GPAUSEPARAM ******************************************\n");
  zv_ethtool_pauseparam pp;
  memset(&pp, 0, sizeof pp);
  pp.cmd = ZV_ETHTOOL_GPAUSEPARAM;
  if (ethtool(fd, svc(p), &pp) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoFromEthtool() ioctl() %s ETHTOOL_GPAUSEPARAM failed! %d, %s ", svc(p),
           errno, strerror(errno));
    failed |= 8;
  } else {
    // The top bit stands for autonegotiation, bit 0 for receive and bit 1 for transmit pause. All
    // three together give 0x80000003.
    p->flow_ctrl = (pp.autoneg ? 0x80000000u : 0) | (pp.rx_pause ? 1u : 0) | (pp.tx_pause ? 2u : 0);
    LogMsg(ZVMAPI_LOG_DEBUG, "GetInfoFromEthtool: autoneg = 0x%x, rx_pause = 0x%x, tx_pause = 0x%x\n",
           pp.autoneg, pp.rx_pause, pp.tx_pause);
  }
  zv_device_done(fd);
  p->rss_caps = p->rss_num_interrupt_msg = p->rss_num_rcv_que = 0;
  // These speeds are not read here; all ones keeps them apart from a real speed of 0.
  p->max_xmit_link_speed = p->max_rcv_link_speed = p->xmit_link_speed = p->rcv_link_speed = ~0ull;
  // Only when all four requests failed (1 + 2 + 4 + 8 = 0xF) is the refresh a failure. Settings
  // and pause alone give 9, which still returns 1.
  return failed == 0xF ? 0 : 1;
}

// One diagnostic command of the legacy driver's private request; 1 when it was done (or the
// driver is managed through its channel, which needs none), else 0.
static int diagDriverCommand(void *pHandle, U32 command) {
  ADAPTER_INFO *p = static_cast<ADAPTER_INFO *>(pHandle);
  if (CanDoMgmtOperations(p)) return 1;
  return Hr3NiceRequest(p, command, nullptr, 0, nullptr, nullptr) == ZVMAPI_OK ? 1 : 0;
}

int SuspendDrv(void *pHandle) { return diagDriverCommand(pHandle, 6); }

int ResumeDrv(void *pHandle) { return diagDriverCommand(pHandle, 7); }

// Finds the PHY address and then has GetPhyId() identify the PHY. Drivers open to management are
// asked through their device file, and copper ZV_NIC_HR3 functions through an ordinary socket. For
// anything else it returns 0 and leaves the record alone. Driver name, version, NIC type and media
// type must already be filled in.
U32 ReadDriverGenInfoLinux(ADAPTER_INFO *p) {
  if (CanDoMgmtOperations(p)) {
    U32 up = 0;
    GetIfconfigInfo(reinterpret_cast<char *>(p->service_name), &up);
    char dev[256];
    zv_device_path(dev, svc(p));
    LogMsg(ZVMAPI_LOG_INFO, "EthtoolGetEeprom: pAdapter->service_name = %s, intf = %s\n", svc(p), dev);
    int fd = zv_device_open(svc(p));
    if (fd < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetPhyAddr() %s socket() failed! %s", svc(p), strerror(errno));
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    zv_ifreq ifr;
    zv_ifreq_init(&ifr, svc(p));
    if (zvos_ioctl(fd, ZV_SIOCGMIIPHY, &ifr) < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetPhyAddr() %s ioctl() SIOCGMIIPHY failed! %s", svc(p), strerror(errno));
      zv_device_done(fd);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    // Stored before GetPhyId() is called, which is given only the record and so finds the address
    // there.
    p->phy_addr = ifr.u.mii.phy_id;
    zv_device_done(fd);
    return GetPhyId(p);
  }
  if (p->adapter.nic_type == ZV_NIC_HR3 && p->media_type == ZV_MEDIA_TP) {
    int s = zvos_socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ReadDriverGenInfoLinux() socket() failed! %s", strerror(errno));
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    zv_ifreq ifr;
    zv_ifreq_init(&ifr, svc(p));
    if (zvos_ioctl(s, ZV_SIOCGMIIPHY, &ifr) < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ReadDriverGenInfoLinux() ioctl() SIOCGMIIPHY failed! %s", strerror(errno));
      zvos_close(s);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    p->phy_addr = ifr.u.mii.phy_id;
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadDriverGenInfoLinux: phy_addr = 0x%x\n", p->phy_addr);
    // Closed directly and not through zv_device_done(), because this socket was opened here and
    // never entered the table of kept devices.
    zvos_close(s);
    return GetPhyId(p);
  }
  return 0;
}

}  // extern "C"

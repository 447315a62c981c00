// The adapter record: defaults, derived facts and the refresh of driver facts.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "OrbnHostFile.h"
#include "zv_ids.h"
#include "zvmapi_access.h"
#include "zvmapi_adapter.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zv_format.h"

extern "C" {

// Leaves dst terminated whenever cap is not 0, cutting src to cap - 1 bytes. A null src gives an
// empty text. At most cap - 1 bytes of src are looked at, so a fixed-size field without a
// terminator can be copied if it is at least that long.
void zv_copy_text(void *dst, size_t cap, const char *src) {
  if (!dst || cap == 0) return;
  char *d = static_cast<char *>(dst);
  size_t n = src ? strnlen(src, cap - 1) : 0;
  if (n) memcpy(d, src, n);
  d[n] = '\0';
}

// Reads until the buffer is full, the wanted number of newlines was seen, or the file ends.
// Returns the byte count, or -1 when the file does not open. The text is not terminated, and it
// may run past the last wanted line because each chunk is kept whole. A count of 0 or less means
// no line limit.
long zv_read_head(const char *path, void *buf, size_t size, int lines) {
  // One open, a read (a small file comes whole) and a close: what a stdio stream costs
  // without its status call and its second read.
  int fd = OrbnOpenInput(path, ORBN_INPUT_SYSTEM, 0);
  if (fd < 0) return -1;
  if (lines <= 0) lines = INT_MAX;
  char *b = static_cast<char *>(buf);
  size_t have = 0;
  int seen = 0;
  while (have < size && seen < lines) {
    ssize_t n = read(fd, b + have, size - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char *p = b + have, *end = p + n;
    // seen carries over from chunk to chunk, so a line split between two reads counts once, at its
    // newline.
    while (seen < lines && (p = static_cast<const char *>(memchr(p, '\n', (size_t)(end - p)))) != nullptr) {
      ++seen;
      ++p;
    }
    have += (size_t)n;
  }
  // Kept across the close, which could replace the errno of a failed read.
  int e = errno;
  zvos_close(fd);
  errno = e;
  return (long)have;
}

void zv_device_path(char out[256], const char *service_name) {
  const char *n = service_name ? service_name : "";
  // Built with copies: it is made for every driver request of the legacy channel.
  static const size_t dirLen = strlen(ZV_VMKDRIVER_DIR);
  size_t len = strnlen(n, 256);
  // A name too long for the path names no device (never a cut name of another one).
  if (dirLen + 1 + len >= 256) len = 0;
  memcpy(out, ZV_VMKDRIVER_DIR, dirLen);
  out[dirLen] = '/';
  memcpy(out + dirLen + 1, n, len);
  // The check above keeps dirLen + 1 + len at 255 or less, so the terminator still falls inside
  // the 256 bytes.
  out[dirLen + 1 + len] = '\0';
}

// Gives a zeroed record in which facts not yet known are all ones, since 0 is a valid bus, device
// or descriptor number. Returns null when memory is short. The caller owns the record and ends it
// with FreeAdapter().
ADAPTER_INFO *AllocateAdapter(void) {
  ADAPTER_INFO *a = static_cast<ADAPTER_INFO *>(calloc(1, sizeof(ADAPTER_INFO)));
  if (!a) return nullptr;
  a->hDrv = -1;
  a->hMutex = -1;
  a->vendor_id = a->device_id = a->subsystem_vendor_id = a->subsystem_id = 0xFFFFFFFFu;
  a->revision = a->bus_no = a->device_no = a->ui_number = a->irq = 0xFFFFFFFFu;
  a->media_type = a->bond_id = 0xFFFFFFFFu;
  a->adapter.nic_type = ZV_NIC_UNKNOWN;
  a->function_per_port = 1;
  return a;
}

// Closes the record's socket and frees it, but does not unlink it: neighbours in a list keep
// pointing to it unless the caller takes it out first. Returns 1 for null as well.
int FreeAdapter(ADAPTER_INFO *pAdapter) {
  if (!pAdapter) return 1;
  if (pAdapter->hDrv != -1) zvos_close(pAdapter->hDrv);
  zv_adapter_lists_changed();
  free(pAdapter);
  return 1;
}

int AppendAdapterList(ADAPTER_INFO *pAdapter, ADAPTER_INFO **head, ADAPTER_INFO **tail) {
  if (!pAdapter || !head || !tail) return 0;
  zv_adapter_lists_changed();
  pAdapter->next = nullptr;
  // Takes the old tail before *tail moves on. It is null for an empty list, in which case the
  // record also becomes the head.
  pAdapter->prev = *tail;
  if (*tail)
    (*tail)->next = pAdapter;
  else
    *head = pAdapter;
  *tail = pAdapter;
  return 1;
}

// Brings the raw chip revision into the form used for comparison. Four types just drop the low
// four bits: 0x16800010 gives 0x1680001. ZV_NIC_HR3 has special cases by device id, and one of
// them also changes the record.
U32 MapChipRev(ADAPTER_INFO *p) {
  U32 c = p->chip_rev_id;
  switch (p->adapter.nic_type) {
    case ZV_NIC_7412:
    case ZV_NIC_86531:
    case ZV_NIC_ISCSI:
    case ZV_NIC_FCOE:
      return c >> 4;
    case ZV_NIC_HR3: {
      U32 r = c;
      bool chip = p->vendor_id == ZV_VID_CHIP_VENDOR;
      if (chip) {
        if (p->device_id == 0x1645 && ((c >> 8) & 0xF) == 1) {
          // With device 0x1645, 0x0105 gives 0x0003 here. Other low bytes only lose the second
          // digit: 0x0102 gives 0x0002.
          if ((c & 0xFF) == 5) return (c & 0xF000) | 3;
          r = c & 0xF0FF;
        } else if (p->device_id == 0x1644 && ((c >> 8) & 0xF) == 1 && (c & 0xFF) == 4) {
          // With device 0x1644, 0x7104 becomes 0x7103.
          r = (c & 0xFF00) | 3;
        }
      }
      if ((c >> 12) == 9 && (c & 0xFF) == 1 && p->revision == 0xA2) {
        // Stored in the record too, so code that reads chip_rev_id directly agrees with the
        // result. A second call finds 0x9002, which no longer matches this test, and returns it
        // unchanged.
        p->chip_rev_id = 0x9002;
        r = 0x9002;
      }
      // Clears the second digit for revisions 0xA2xx of this device: 0xA201 becomes 0xA001.
      if (chip && p->device_id == 0x165A && (p->chip_rev_id >> 12) == 0xA &&
          ((p->chip_rev_id >> 8) & 0xF) == 2)
        r &= 0xF0FF;
      return r;
    }
    default:
      return c;
  }
}

// Copies the service name into the caller's buffer. On every failure a non-null buffer with any
// room holds an empty text, so it never keeps an old name.
ZV_STATUS GetNicServiceName(void *pStruct, U8 *pServiceName, U32 uBufLen) {
  ADAPTER_INFO *a = static_cast<ADAPTER_INFO *>(pStruct);
  if (!pServiceName) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNicServiceName(): service name buffer is NULL");
    return ZVMAPI_INVALID_PARAMETER;
  }
  if (uBufLen > 0) pServiceName[0] = '\0';
  if (!a) return ZVMAPI_INVALID_PARAMETER;
  if (a->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNicServiceName(): miniport driver is not installed");
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  // Brought up to date before the length is measured, because this call may replace the name in
  // the record.
  if (a->adapter.nic_type == ZV_NIC_FCOE) UpdateFcoeServiceName(a);
  size_t n = strnlen(reinterpret_cast<const char *>(a->service_name), sizeof a->service_name);
  // The terminator needs room too: "vmnic0" has six characters and takes a buffer of at least
  // seven bytes.
  if (n + 1 <= uBufLen) {
    memcpy(pServiceName, a->service_name, n);
    pServiceName[n] = '\0';
    LogMsg(ZVMAPI_LOG_INFO, "GetNicServiceName() return ZVMAPI_OK");
    return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetNicServiceName(): service name buffer is too short");
  return ZVMAPI_BUFSHORT;
}

ZV_STATUS GetPermMacAddr(ADAPTER_INFO *p) {
  if (!IsNicSupported(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  switch (p->adapter.nic_type) {
    case ZV_NIC_HR3:
      return GetHrx3PermMacAddr(p);
    case ZV_NIC_7412:
      return GetVrn2PermMacAddr(p);
    case ZV_NIC_86531:
      return Get86531PermMacAddr(p);
    case ZV_NIC_867XX:
      return Get867XXPermMacAddr(p);
    default:
      return ZVMAPI_NOT_SUPPORTED_NIC;
  }
}

ZV_STATUS ReadDriverGenInfo(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_INFO, "ReadDriverGenInfo: enter\n");
  // Has to come first: it sets nic_type and the driver name, by which GetPermMacAddr() below
  // chooses its reader.
  if (!GetInfoFromEthtool(p)) return ZVMAPI_ST_NO_DRIVER_FACTS;
  LogMsg(ZVMAPI_LOG_INFO, "ReadDriverGenInfo: call GetInfoFromEthtool, returned sucessfully\n");
  p->mtu = 1500;
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  // A failure here is not an error for the refresh. The MTU stays at the 1500 set above, and the
  // current MAC address keeps its earlier text.
  if (ESXi_Ioctl(reinterpret_cast<char *>(p->service_name), ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM, &req) >= 0) {
    const orbn_vmware_ioctl_get_nic_param_req &r = req.cmd_req.get_nic_param_req;
    p->mtu = r.mtu;
    const U8 *m = r.current_mac_addr;
    zvfmt::putMac(p->adapter.current_mac_addr, m);
    LogMsg(ZVMAPI_LOG_WARNING, "InitIfiInfo: mtu = %d\n", (int)p->mtu);
    LogMsg(ZVMAPI_LOG_WARNING,
           "InitIfiInfo: current MAC addr = %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n", m[0], m[1],
           m[2], m[3], m[4], m[5]);
  }
  LogMsg(ZVMAPI_LOG_INFO, "ReadDriverGenInfo: current_mac_addr = %s for %s",
         p->adapter.current_mac_addr, p->service_name);
  ZV_STATUS st = GetPermMacAddr(p);
  if (st == 0) {
    const U8 *m = p->iscsi_mac_addr;
    LogMsg(ZVMAPI_LOG_INFO,
           "SetIscsiBootFlagsForDevice: Adapter iSCSI MAC address = 0x%2.2x, 0x%2.2x, 0x%2.2x, "
           "0x%2.2x, 0x%2.2x, 0x%2.2x\n",
           m[2], m[3], m[4], m[5], m[6], m[7]);
    // Reached only when the permanent address was read. After a failure the record keeps these
    // flag bits as they were.
    p->supported_flag &= ~0x4C08u;
    LogMsg(ZVMAPI_LOG_INFO, "Unable to locate iBFT region\n");
    LogMsg(ZVMAPI_LOG_DIAG_ERROR,
           "ReadDriverGenInfo: supported_flag = 0x%x after SetIscsiBootFlagsForDevice()\n",
           p->supported_flag);
  } else {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "ReadDriverGenInfo: failed in GetPermMacAddr, uRet = 0x%x\n", st);
  }
  LogMsg(ZVMAPI_LOG_INFO, "ReadDriverGenInfo: exit\n");
  return st;
}

ZV_STATUS EthtoolGetPermAddr(ADAPTER_INFO *p) {
  char dev[256];
  zv_device_path(dev, reinterpret_cast<const char *>(p->service_name));
  LogMsg(ZVMAPI_LOG_INFO, "EthtoolGetEeprom: pAdapter->service_name = %s, intf = %s\n",
         p->service_name, dev);
  int fd = zv_device_open(reinterpret_cast<const char *>(p->service_name));
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetEeprom() socket() failed! %s", strerror(errno));
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  zv_ethtool_perm_addr pa;
  memset(&pa, 0, sizeof pa);
  pa.cmd = ZV_ETHTOOL_GPERMADDR;
  // Tells the driver how many address bytes fit into data.
  pa.size = sizeof pa.data;
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, reinterpret_cast<const char *>(p->service_name));
  ifr.u.ifr_data = &pa;
  ZV_STATUS st;
  if (zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr) < 0) {
    // Saved because the first LogMsg() may change errno before the second one prints it.
    int e = errno;
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetPermAddr: errno = %d\n", e);
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetPermAddr() ioctl() %s ETHTOOL_GPERMADDR failed! %d ",
           p->service_name, e);
    st = ZVMAPI_ST_IOCTL_FAILED;
  } else {
    const U8 *m = pa.data;
    zvfmt::putMac(p->adapter.permanent_mac_addr, m);
    LogMsg(ZVMAPI_LOG_WARNING,
           "EthtoolGetPermAddr(): permanent_mac_addr = %2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X\n",
           m[0], m[1], m[2], m[3], m[4], m[5]);
    st = ZVMAPI_OK;
  }
  zv_device_done(fd);
  return st;
}

BOOL IsNICEnabled(ADAPTER_INFO *p) {
  U32 up = 0;
  switch (p->adapter.nic_type) {
    case ZV_NIC_HR3:
    case ZV_NIC_7412:
    case ZV_NIC_86531:
      GetIfconfigInfo(reinterpret_cast<char *>(p->service_name), &up);
      return up ? 1 : 0;
    case ZV_NIC_ISCSI:
      return IscsiDevBound(p) ? 1 : 0;
    case ZV_NIC_FCOE:
      return FcoeDeviceOnLine(p) ? 1 : 0;
    default:
      return 0;
  }
}

U32 GetMsiInfo(ADAPTER_INFO *pAdapter, ZV_INTERRUPT_INFO *pIntrInfo) { return 0; }

// On success the caller owns the terminated text and releases it with free(). On failure the
// result is 0 and *ppResultBuf is left untouched, so the caller should set it beforehand.
int readProcInterruptsFile(char **ppResultBuf) {
  if (!ppResultBuf) return 0;
  std::string text;
  if (!OrbnReadInput("/proc/interrupts", ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX, text)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetMsiInfo: failed to open /proc/interrupts, errno = %d, errmsg = %s",
           errno, strerror(errno));
    return 0;
  }
  char *buf = static_cast<char *>(malloc(text.size() + 1));
  if (!buf) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetMsiInfo: failed to allocate buffer");
    return 0;
  }
  // The extra byte is the terminator that c_str() guarantees.
  memcpy(buf, text.c_str(), text.size() + 1);
  *ppResultBuf = buf;
  return 1;
}

}  // extern "C"

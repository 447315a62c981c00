// Adapter discovery: native ports from the driver channel first, then the legacy drivers'
// device files in reverse name order; one adapter record per interface whose facts read.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "zv_children.h"
#include "zv_discovery.h"
#include "zv_native.h"
#include "zv_pci.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "OrbnHostFile.h"
#include "zvos.h"
#include "zv_format.h"

namespace {

// Byte order, whatever the locale: "vmnic10" sorts before "vmnic2".
int byName(const struct dirent **a, const struct dirent **b) { return strcmp((*a)->d_name, (*b)->d_name); }

// scandir allocates the array and its entries separately, so both are freed. n must be the count
// it returned; callers leave earlier when that count is negative.
void freeEntries(struct dirent **list, int n) {
  for (int i = 0; i < n; ++i) free(list[i]);
  free(list);
}

bool isLegacyDriver(const char *name) {
  // Whole names are compared, so "vrn2" and "vrn2x" each need their own entry. GetIfiInfo passes
  // over a vmnic whose driver is not among these three.
  return strcmp(name, "vrn2x") == 0 || strcmp(name, "vrn2") == 0 || strcmp(name, "hrx3") == 0;
}

// Keeping the tail makes an append one step and preserves arrival order, which later becomes
// handle order. The new entry's ifi_next must already be null; InitIfiInfo ensures it with calloc.
void append(IFI_INFO_T **head, IFI_INFO_T **tail, IFI_INFO_T *e) {
  if (!e) return;
  if (*tail)
    (*tail)->ifi_next = e;
  else
    *head = e;
  *tail = e;
}

// The names of every native port, the 867xx driver's first; count 0 when the channel has none.
char (*nativePorts(unsigned *count))[ZV_NATIVE_NAME_LEN] {
  *count = 0;
  unsigned cap = zv_native_num_instances();
  // With no instances reported the port query is still made, with room for one name, so that
  // calloc is not asked for zero bytes.
  if (cap == 0) cap = 1;
  // The instance count is only a first guess. If there is room for 2 names and the driver answers
  // ZVMAPI_BUFSHORT with 5, the block is freed, 5 slots are allocated and the query runs once
  // more. A second short answer ends the loop with null.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto *names = static_cast<char (*)[ZV_NATIVE_NAME_LEN]>(calloc(cap, ZV_NATIVE_NAME_LEN));
    if (!names) return nullptr;
    unsigned n = 0;
    ZV_STATUS st = zv_native_get_adapter_ports(names, cap, &n);
    if (st == ZVMAPI_BUFSHORT && n > cap) {
      free(names);
      cap = n;
      continue;
    }
    // ZVMAPI_BUFSHORT without a larger count lands here as well, since a retry at the same size
    // would gain nothing.
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_adapter_ports()returns %d\n", (int)st);
      free(names);
      return nullptr;
    }
    *count = n < cap ? n : cap;
    // The count is cut to the slots allocated, so a caller can index by it. The caller owns the
    // block and frees it.
    return names;
  }
  return nullptr;
}

}  // namespace

extern "C" {

IFI_INFO_T *InitIfiInfo(int hSocket, zv_ifreq *pIfreq, S16 iff_flags, S16 my_flags) {
  (void)iff_flags;
  (void)my_flags;
  // calloc matters beyond the name: the next pointer, the flags and the address texts that are not
  // filled here must read as null, zero and empty. Null is returned only when this allocation
  // fails.
  IFI_INFO_T *e = static_cast<IFI_INFO_T *>(calloc(1, sizeof(IFI_INFO_T)));
  if (!e) return nullptr;
  memcpy(e->ifi_name, pIfreq->ifr_name, ZV_IFI_NAME);
  e->ifi_name[ZV_IFI_NAME - 1] = '\0';
  // 1500 stands until a driver reports an MTU. If every query fails the entry still carries 1500,
  // so ifi_xmapi_print sees an MTU of 0 only when a driver gave it.
  e->ifi_mtu = 1500;
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  // This query is tried first for native and legacy names alike. The native channel is a second
  // choice, open just to callers that pass -1 as the socket.
  if (ESXi_Ioctl(e->ifi_name, ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM, &req) >= 0) {
    const orbn_vmware_ioctl_get_nic_param_req &r = req.cmd_req.get_nic_param_req;
    e->ifi_mtu = (int)r.mtu;
    memcpy(e->ifi_haddr, r.current_mac_addr, ZV_IFI_HADDR);
    const U8 *m = e->ifi_haddr;
    LogMsg(ZVMAPI_LOG_WARNING, "InitIfiInfo: mtu = %d\n", e->ifi_mtu);
    LogMsg(ZVMAPI_LOG_WARNING,
           "InitIfiInfo: current MAC addr = %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x, len = %d\n",
           m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], (int)e->ifi_hlen);
  } else if (hSocket == -1) {
    // Address and MTU are asked for separately, so losing one keeps the other. A legacy entry does
    // not come here: after a failed ioctl it keeps a zero address and MTU 1500.
    mac_addr mac;
    memset(&mac, 0, sizeof mac);
    ZV_STATUS st = zv_native_get_mac_address(e->ifi_name, &mac);
    if (st == 0)
      memcpy(e->ifi_haddr, &mac, ZV_IFI_HADDR);
    else
      LogMsg(ZVMAPI_LOG_INFO, "InitIfiInfo: zv_native_get_mac_address ret %d\n", (int)st);
    U32 mtu = 0;
    st = zv_native_get_mtu(e->ifi_name, &mtu);
    if (st == 0)
      e->ifi_mtu = (int)mtu;
    else
      LogMsg(ZVMAPI_LOG_INFO, "InitIfiInfo: zv_native_get_mtu ret %d\n", (int)st);
  }
  return e;
}

void FreeIfiInfo(IFI_INFO_T *ifihead) {
  while (ifihead) {
    // The link is read before the entry that holds it is freed.
    IFI_INFO_T *next = ifihead->ifi_next;
    free(ifihead);
    ifihead = next;
  }
}

IFI_INFO_T *GetIfiInfo(int family, int doaliases) {
  LogMsg(ZVMAPI_LOG_INFO, "GetIfiInfo: enter, family = 0x%x, doaliases = 0x%x\n", (unsigned)family,
         (unsigned)doaliases);
  // Without this socket nothing is listed, native ports included. It is not used for I/O in this
  // function; InitIfiInfo merely compares it with -1 to tell a legacy entry from a native one.
  int sockfd = zvos_socket(AF_INET, SOCK_DGRAM, 0);
  if (sockfd < 0) {
    LogMsg(ZVMAPI_LOG_INFO, "GetIfiInfo: socket() failed - sockfd=%d\n", sockfd);
    return nullptr;
  }
  IFI_INFO_T *head = nullptr, *tail = nullptr;
  int entries = 0;

  unsigned nports = 0;
  auto *ports = nativePorts(&nports);
  for (unsigned i = 0; i < nports; ++i) {
    zv_ifreq ifr;
    // The slots have a fixed width, so the last byte is forced to a terminator before the name is
    // used as a string.
    ports[i][ZV_NATIVE_NAME_LEN - 1] = '\0';
    if (ports[i][0] == '\0') continue;
    zv_ifreq_init(&ifr, ports[i]);
    IFI_INFO_T *e = InitIfiInfo(-1, &ifr, 0, 0);
    if (e) {
      append(&head, &tail, e);
      ++entries;
    }
  }
  free(ports);

  struct dirent **list = nullptr;
  // From here on head may already hold native entries. A failed scan of the driver directory
  // returns them and not null.
  int n = zvos_scandir(ZV_VMKDRIVER_DIR, &list, nullptr, byName);
  if (n < 0) {
    int e = errno;
    LogMsg(ZVMAPI_LOG_INFO, "GetIfiInfo: scandir() failed, %s, errno = %d\n", strerror(e), e);
    zvos_close(sockfd);
    return head;
  }
  // Walking the sorted names from the end gives vmnic2, vmnic10, vmnic1, vmnic0 for those four
  // devices. Records and handles are later made in this order, so changing it renumbers adapters.
  for (int i = n - 1; i >= 0; --i) {
    const char *name = list[i]->d_name;
    if (strncmp(name, "vmnic", 5) != 0) continue;
    char dev[256];
    zv_device_path(dev, name);
    int fd = zv_device_open(name);
    // A device that cannot be opened, or that refuses the driver query below, ends the walk; a
    // foreign name or driver just moves on to the next entry. What was gathered so far is returned
    // in each case.
    if (fd < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetIfiInfo() socket() failed! %s", strerror(errno));
      break;
    }
    zv_ethtool_drvinfo drv;
    memset(&drv, 0, sizeof drv);
    drv.cmd = ZV_ETHTOOL_GDRVINFO;
    zv_ifreq ifr;
    zv_ifreq_init(&ifr, name);
    ifr.u.ifr_data = &drv;
    int r = zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr);
    // The descriptor is given back before the result is judged, so the failing path does not leak
    // it.
    zv_device_done(fd);
    if (r < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetIfiInfo() ioctl() %s ETHTOOL_GDRVINFO failed! %d ", name, errno);
      break;
    }
    drv.driver[sizeof drv.driver - 1] = '\0';
    LogMsg(ZVMAPI_LOG_INFO, "drvInfo.driver = %s\n", drv.driver);
    if (!isLegacyDriver(drv.driver)) continue;
    // The first request's union still points at drv, so InitIfiInfo is handed a fresh one that
    // carries just the name.
    zv_ifreq named;
    zv_ifreq_init(&named, name);
    IFI_INFO_T *e = InitIfiInfo(sockfd, &named, 0, 0);
    if (e) {
      append(&head, &tail, e);
      ++entries;
    }
  }
  freeEntries(list, n);
  LogMsg(ZVMAPI_LOG_INFO, "GetIfiInfo: entries = %d\n", entries);
  zvos_close(sockfd);
  return head;
}

IFI_INFO_T *GetAllNetInfo(void) {
  IFI_INFO_T *head = GetIfiInfo(2, 1);
  for (IFI_INFO_T *e = head; e; e = e->ifi_next)
    LogMsg(ZVMAPI_LOG_INFO, "%s: %s %s %s\n", e->ifi_name, e->ifi_netAddr, e->ifi_netMask, e->ifi_gwAddr);
  return head;
}

// Returns 1 when the record is worth keeping and 0 when it must be dropped; ifi_xmapi_print_all
// frees it in the second case.
int ifi_xmapi_print(ADAPTER_INFO *pAdapter, IFI_INFO_T *pInfo) {
  zv_copy_text(pAdapter->service_name, sizeof pAdapter->service_name, pInfo->ifi_name);
  const U8 *m = pInfo->ifi_haddr;
  zvfmt::putMac(pAdapter->adapter.current_mac_addr, m);
  // Nothing in the entry tells the permanent address apart from the current one, so it starts as a
  // copy.
  memcpy(pAdapter->adapter.permanent_mac_addr, pAdapter->adapter.current_mac_addr,
         sizeof pAdapter->adapter.permanent_mac_addr);
  zv_copy_text(pAdapter->adapter.ip_addr, sizeof pAdapter->adapter.ip_addr, pInfo->ifi_netAddr);
  zv_copy_text(pAdapter->adapter.subnet_mask, sizeof pAdapter->adapter.subnet_mask, pInfo->ifi_netMask);
  // A gateway already in the record is kept; the entry's gateway fills just an empty one.
  if (pAdapter->adapter.default_gateway[0] == '\0')
    zv_copy_text(pAdapter->adapter.default_gateway, sizeof pAdapter->adapter.default_gateway,
                 pInfo->ifi_gwAddr);
  pAdapter->ipv6 = pInfo->ifi_Addr6;
  pAdapter->gateway_v6 = pInfo->ifi_gwAddr6;
  pAdapter->adapter.driver_loaded = (U32)(pInfo->ifi_flags & 1);
  pAdapter->mtu = (U32)pInfo->ifi_mtu;
  // An interface reporting MTU 0 is kept without asking ethtool, so a failing ethtool query cannot
  // drop it.
  if (pAdapter->mtu == 0) return 1;
  return GetInfoFromEthtool(pAdapter) ? 1 : 0;
}

U32 ifi_xmapi_print_all(void) {
  for (IFI_INFO_T *e = static_cast<IFI_INFO_T *>(xmapi.pIfiHead); e; e = e->ifi_next) {
    LogMsg(ZVMAPI_LOG_INFO, "********** ifi_xmapi_print_all: ifi_name = %s\n", e->ifi_name);
    // Names with a colon are alias interfaces on Linux ("eth0:1" belongs to eth0) and get no
    // record of their own.
    if (strchr(e->ifi_name, ':')) continue;
    ADAPTER_INFO *a = AllocateAdapter();
    if (!a) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ifi_xmapi_print_all() memory allocation failed");
      continue;
    }
    if (!ifi_xmapi_print(a, e)) {
      // The record is on no list yet, so freeing it here leaves no pointer behind.
      FreeAdapter(a);
      continue;
    }
    AppendAdapterList(a, &xmapi.phy_list_head, &xmapi.phy_list_tail);
    // Index and handle get the same number. The counter moves on only for a kept record, so a
    // dropped interface uses up no handle.
    a->index = a->adapter.handle = xmapi.handle_count;
    zv_adapter_lists_changed();
    // After 0xFFFFFFFF the counter goes on at 1, because ZVmapiGetHandleByServiceName uses 0 for
    // "not found".
    xmapi.handle_count = xmapi.handle_count == 0xFFFFFFFFu ? 1 : xmapi.handle_count + 1;
    LogMsg(ZVMAPI_LOG_DEBUG, "handle = %d, handle_count = %d\n", (int)a->index, (int)xmapi.handle_count);
  }
  return 0;
}

U32 ReadConfigLinux(void) {
  LogMsg(ZVMAPI_LOG_INFO, "CheckIscsiBoot: enter\n");
  xmapi.ibft_loc = nullptr;
  LogMsg(ZVMAPI_LOG_INFO, "CheckIscsiBoot: iSCSI boot is not supported in PPC64 system\n");
  LogMsg(ZVMAPI_LOG_INFO, "CheckIscsiBoot: exit, xmapi.ibft_loc = %p, uRet = 0x%x\n", xmapi.ibft_loc, 0u);
  // The native handle is set up before interfaces are listed, as GetAllNetInfo queries the native
  // channel. A failure is traced and discovery goes on, so legacy adapters can still be found.
  ZV_STATUS st = zv_native_init_handle();
  if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_init_handle()returns %d\n", (int)st);
  xmapi.pIfiHead = GetAllNetInfo();
  // The order counts: records are built from xmapi.pIfiHead, and the child loop at the end walks
  // the physical list that this call fills.
  ifi_xmapi_print_all();
  UpdateAdapterInfo();
  xmapi.iscsi_mode = FindIscsi();
  LogMsg(ZVMAPI_LOG_DEBUG, "ReadConfigLinux(): iscsi_mode = 0x%x ", xmapi.iscsi_mode);
  // The object lives until the function returns, so it spans all GetChildInfo calls of the loop.
  ZvChildScan scan;
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) {
    if (a->adapter.nic_type != ZV_NIC_7412 && a->adapter.nic_type != ZV_NIC_86531) continue;
    LogMsg(ZVMAPI_LOG_INFO, "service_name: %s\n", a->service_name);
    GetChildInfo(a);
  }
  return 0;
}

BOOL IsVMwareESX(void) {
  // A release file that cannot be opened counts as "not ESX".
  FILE *fp = OrbnOpenInputStream(ZV_VMWARE_RELEASE, ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
  if (!fp) return 0;
  char line[256];
  BOOL found = 0;
  while (!found && fgets(line, sizeof line, fp))
    if (strstr(line, "VMware ESX")) found = 1;
  fclose(fp);
  return found;
}

int CheckPhyNetDevice(char *ifi_name, int *pIsPhyNetDevice) {
  *pIsPhyNetDevice = 0;
  // The return value says whether the check could be made; the answer itself is in
  // *pIsPhyNetDevice. On ESX each name counts as physical without a look at sysfs.
  if (IsVMwareESX()) {
    *pIsPhyNetDevice = 1;
    return 1;
  }
  char dir[256];
  snprintf(dir, sizeof dir, "%s/%s", "/sys/class/net", ifi_name);
  struct dirent **list = nullptr;
  int n = zvos_scandir(dir, &list, nullptr, byName);
  if (n < 0) {
    int e = errno;
    LogMsg(ZVMAPI_LOG_INFO, "GetIfiInfo: scandir() failed, %s, errno = %d\n", strerror(e), e);
    return 0;
  }
  LogMsg(ZVMAPI_LOG_INFO, "GetFileList: Directory %s has %d files\n", dir, n);
  for (int i = n - 1; i >= 0; --i) {
    // An interface without a "device" entry has no hardware behind it in sysfs: the flag stays 0
    // and the call still returns 1.
    if (strcmp(list[i]->d_name, "device") != 0) continue;
    char path[300];
    snprintf(path, sizeof path, "%s/device/modalias", dir);
    FILE *fp = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
    if (fp) {
      char line[256];
      // The modalias of a PCI device begins with its bus name, as in "pci:v...". A USB adapter's
      // line begins with "usb:", so it is not counted as physical.
      if (fgets(line, sizeof line, fp) && strstr(line, "pci")) *pIsPhyNetDevice = 1;
      fclose(fp);
    }
    break;
  }
  freeEntries(list, n);
  return 1;
}

U8 isVnic(char *ifName) {
  LogMsg(ZVMAPI_LOG_INFO, "isVnic: ifName = %s\n", ifName);
  // This file exists only while the kernel's VLAN support is loaded, so failing to open it means
  // the name is no VLAN interface.
  FILE *fp = OrbnOpenInputStream("/proc/net/vlan/config", ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
  if (!fp) {
    LogMsg(ZVMAPI_LOG_INFO, "isVnic: fopen() failed\n");
    return 0;
  }
  char line[256];
  U8 found = 0;
  while (!found && fgets(line, sizeof line, fp)) {
    if (strstr(line, "VLAN Dev name") || strstr(line, "Name-Type:")) continue;
    // A row looks like "eth0.5 | 5 | eth0". Cutting at the bar leaves "eth0.5 ", and cutting at
    // the first blank leaves "eth0.5". The whole name is then compared, so "eth0.50" does not
    // match, nor does the parent in the last column.
    char *bar = strchr(line, '|');
    if (bar) *bar = '\0';
    size_t len = strcspn(line, " \t\r\n");
    line[len] = '\0';
    if (len && strcmp(line, ifName) == 0) found = 1;
  }
  fclose(fp);
  return found;
}

}  // extern "C"

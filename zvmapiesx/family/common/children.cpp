// iSCSI and FCoE child-device discovery from the host's sysfs classes.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "zv_family.h"
#include "zv_children.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvos.h"
#include "zv_format.h"

namespace {

const char kTransports[] = "/sys/class/iscsi_transport";
const char kIscsiHosts[] = "/sys/class/iscsi_host";
const char kUio[] = "/sys/class/uio";
const char kFcHosts[] = "/sys/class/fc_host";

// The record keeps its names as byte arrays, so the casts let the C string functions and
// std::string comparisons read them as zero-terminated text.
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }
const char *drv(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->driver_name); }

// The entries of a directory, "." and ".." left out, sorted; false when it cannot be listed.
bool sortedEntries(const char *dir, std::vector<std::string> *names) {
  // scandir allocates both the array and each entry in it. The loop therefore frees every entry,
  // the two skipped ones included, before the array itself goes; on a negative count there is
  // nothing to free.
  struct dirent **list = nullptr;
  int n = zvos_scandir(dir, &list, nullptr, alphasort);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    if (strcmp(list[i]->d_name, ".") != 0 && strcmp(list[i]->d_name, "..") != 0) names->push_back(list[i]->d_name);
    free(list[i]);
  }
  free(list);
  return true;
}

// The buffer starts zeroed because ReadFileContent leaves it untouched when it fails. A missing or
// unreadable file thus comes back as an empty string, which callers treat as no match. At most 254
// characters of the first line are returned.
std::string fileText(const std::string &dir, const char *file) {
  char buf[256] = {0};
  ReadFileContent(dir.c_str(), file, buf, sizeof buf);
  return buf;
}

// The network device of an FC host named by the FCoE driver: the token after "over " of a
// symbolic name holding "vrn2fc" ("vrn2fc v1.0 over vmnic4.100" names vmnic4).
bool fcoeNetdev(const std::string &symbolic, std::string *netdev) {
  if (symbolic.find("vrn2fc") == std::string::npos) return false;
  size_t at = symbolic.find("over ");
  if (at == std::string::npos) return false;
  std::string tail = symbolic.substr(at + 5);
  // With "over vmnic4.100" the tail is "vmnic4.100", the first delimiter is at 6 and the result is
  // "vmnic4". Without a delimiter find_first_of gives npos, min turns that into 63, and substr
  // stops at the end of a shorter tail.
  size_t n = std::min<size_t>(tail.find_first_of(" .-"), 63);
  *netdev = tail.substr(0, n);
  // A delimiter directly after "over " leaves an empty name, which must not count as a device.
  return !netdev->empty();
}

// Index and handle get the same number, then the counter moves on; after 0xFFFFFFFF it restarts at
// 1, so the wrap skips 0. Callers run this only once the record is in its list, so a failed append
// uses up no number.
void nextHandle(ADAPTER_INFO *c) {
  c->index = c->adapter.handle = xmapi.handle_count;
  zv_adapter_lists_changed();
  xmapi.handle_count = xmapi.handle_count == 0xFFFFFFFFu ? 1 : xmapi.handle_count + 1;
}

// A child record of the parent with its PCI facts, or null (logged, nothing kept).
ADAPTER_INFO *newChild(ADAPTER_INFO *parent, U32 type, const char *name, const char *who) {
  ADAPTER_INFO *c = AllocateAdapter();
  if (!c) {
    LogMsg(ZVMAPI_LOG_WARNING, "%s: memory allocation failed\r\n", who);
    return nullptr;
  }
  c->bus_type = parent->bus_type;
  c->ui_number = parent->ui_number;
  c->bus_no = parent->bus_no;
  c->device_no = parent->device_no;
  c->function_no = parent->function_no;
  c->mem_base_low = parent->mem_base_low;
  c->mem_base_high = parent->mem_base_high;
  c->irq = parent->irq;
  c->phy_id = parent->phy_id;
  c->phy_addr = parent->phy_addr;
  c->chip_rev_id = parent->chip_rev_id;
  c->media_type = parent->media_type;
  // The parent link and the type must be set before ChildAddresses runs: it returns at once
  // without a parent and picks the iSCSI or FCoE addresses by type.
  c->vqd = parent;
  c->adapter.nic_type = type;
  ChildAddresses(c);
  // Gives names such as "iscsi_vmnic4" or "fcoe_vmnic4", cut to the size of the field.
  snprintf(reinterpret_cast<char *>(c->service_name), sizeof c->service_name, "%s_%s",
           type == ZV_NIC_ISCSI ? "iscsi" : "fcoe", name);
  // The record is not in any list yet, so freeing it here is enough to undo the work.
  if (!GetDevInfoFromEnum(c)) {
    LogMsg(ZVMAPI_LOG_WARNING, "%s: GetDevInfoFromEnum() failed\r\n", who);
    FreeAdapter(c);
    return nullptr;
  }
  return c;
}

// What the child search reads of the storage classes: each host's name and the words it
// looks at, in listing order. A discovery reads them once for all its functions (ZvChildScan);
// outside one they are read at each search.
struct IscsiHost {
  std::string name, netdev;
};
struct FcHost {
  std::string name;
  // Whether the host's directory has npiv_vports_inuse. The symbolic name is read only when it
  // does and is empty otherwise.
  bool npiv;
  std::string symbolic;
};
}  // namespace

struct ZvClassScan {
  // Read and listed are separate flags so that a class that could not be listed is remembered as
  // such and not tried again during the same scan.
  bool iscsiRead = false, iscsiListed = false, fcRead = false, fcListed = false;
  std::vector<IscsiHost> iscsi;
  std::vector<FcHost> fc;
};

namespace {

// The scan shared by the searches, or null when none is in progress; iscsiChildren and
// fcoeChildren then fill a local one that ends with the call.
ZvClassScan *g_scan = nullptr;

// The iSCSI hosts with their network devices; false when the class cannot be listed.
bool iscsiHosts(ZvClassScan &c) {
  if (!c.iscsiRead) {
    std::vector<std::string> names;
    c.iscsiListed = sortedEntries(kIscsiHosts, &names);
    // After a failed listing the names are empty, so no host is added and only the flags record
    // the outcome.
    for (const std::string &h : names) c.iscsi.push_back({h, fileText(std::string(kIscsiHosts) + "/" + h, "netdev")});
    c.iscsiRead = true;
  }
  return c.iscsiListed;
}

bool fcHosts(ZvClassScan &c) {
  if (!c.fcRead) {
    std::vector<std::string> names;
    c.fcListed = sortedEntries(kFcHosts, &names);
    for (const std::string &h : names) {
      const std::string dir = std::string(kFcHosts) + "/" + h;
      const bool npiv = FileFoundInDir(dir.c_str(), "npiv_vports_inuse") != 0;
      c.fc.push_back({h, npiv, npiv ? fileText(dir, "symbolic_name") : std::string()});
    }
    c.fcRead = true;
  }
  return c.fcListed;
}

// Finds the iSCSI host whose netdev equals the parent's service name and adds one child for it.
// The modes tested are the values FindIscsi returns: 1 and anything other than 2 end the search
// before sysfs is read.
void iscsiChildren(ADAPTER_INFO *p) {
  if (xmapi.iscsi_mode == 1) {
    LogMsg(ZVMAPI_LOG_INFO, "GetChildInfo: iSCSI device in the system, obc683x in /sys/class/iscsi_transport\n");
    return;
  }
  if (xmapi.iscsi_mode != 2) {
    LogMsg(ZVMAPI_LOG_INFO, "GetChildInfo: No iSCSI device in the system\n");
    return;
  }
  ZvClassScan here;
  ZvClassScan &c = g_scan ? *g_scan : here;
  if (!iscsiHosts(c) || c.iscsi.empty()) {
    LogMsg(ZVMAPI_LOG_INFO, "GetChildInfo: no host in %s\n", kIscsiHosts);
    return;
  }
  // Hosts are tried from the end of the sorted list. The sort is by text, so host10 comes before
  // host2 and host2 is tried first.
  for (auto h = c.iscsi.rbegin(); h != c.iscsi.rend(); ++h) {
    const std::string &netdev = h->netdev;
    if (netdev.empty() || netdev != svc(p)) continue;
    if (strcmp(drv(p), "vrn2") != 0 && strcmp(drv(p), "vrn2x") != 0) {
      LogMsg(ZVMAPI_LOG_INFO, "GetChildInfo: %s can't have a VALID iSCSI device.\n", svc(p));
      continue;
    }
    // A parent holds one iSCSI child at most, so a repeated discovery adds no duplicate. The
    // search ends after one attempt to add, whatever its result.
    if (!p->iscsi) {
      AddIscsiChild(p);
      return;
    }
  }
}

// Matches hosts by the device named in their symbolic name, since an FC host is not looked up by a
// netdev file here. Only a parent driven by vrn2x gets a child.
void fcoeChildren(ADAPTER_INFO *p) {
  ZvClassScan here;
  ZvClassScan &c = g_scan ? *g_scan : here;
  if (!fcHosts(c) || c.fc.empty()) {
    LogMsg(ZVMAPI_LOG_INFO, "GetChildInfo: no host in %s\n", kFcHosts);
    return;
  }
  for (auto h = c.fc.rbegin(); h != c.fc.rend(); ++h) {
    if (!h->npiv) continue;
    std::string netdev;
    if (!fcoeNetdev(h->symbolic, &netdev) || netdev != svc(p)) continue;
    if (strcmp(drv(p), "vrn2x") != 0) {
      LogMsg(ZVMAPI_LOG_INFO, "GetChildInfo: %s can't have a VALID FCoE device.\n", svc(p));
      continue;
    }
    // The test for an existing child comes first so that AddFcoeChild is not called for a parent
    // that has one. If adding fails, the next host is tried.
    if (p->fcoe || !AddFcoeChild(p, netdev.c_str())) continue;
    zv_copy_text(p->fcoe->fcoe_host_name, sizeof p->fcoe->fcoe_host_name, h->name.c_str());
    // FcoeDeviceOnLine builds its path from fcoe_host_name, so the host name has to be copied in
    // before this call.
    p->fcoe->adapter.driver_loaded = FcoeDeviceOnLine(p->fcoe) ? 1 : 0;
    return;
  }
}

// "dir/name" into `out` when the whole of it fits; false (and nothing promised) otherwise.
bool joinPath(char *out, size_t cap, const char *dir, const char *name) {
  size_t a = strlen(dir), b = strlen(name);
  // Room is needed for the slash and the terminator. With a capacity of 256, a directory of 200
  // characters takes a name of up to 54; 55 is refused.
  if (a + 1 + b >= cap) return false;
  memcpy(out, dir, a);
  out[a] = '/';
  memcpy(out + a + 1, name, b + 1);
  return true;
}

}  // namespace

extern "C" {

int FileFoundInDir(const char *dir, const char *name) {
  // One name is looked up, not listed: an entry is there when its own status (a link's, not
  // its target's) is found in a directory this process may list. Any other failure than a
  // missing name is left to the listing.
  char path[4096];
  struct stat st;
  // An empty name, one with a slash or a path too long for the buffer skips the direct lookup and
  // is compared with the listed entries instead.
  if (name && *name && !strchr(name, '/') && joinPath(path, sizeof path, dir, name)) {
    if (zvos_lstat(path, &st) == 0) {
      if (zvos_access(dir, R_OK) == 0) return 1;
    } else if (errno == ENOENT) {
      return 0;
    }
  }
  DIR *d = zvos_opendir(dir);
  if (!d) return 0;
  int found = 0;
  while (struct dirent *e = readdir(d))
    if (strcmp(e->d_name, name) == 0) {
      found = 1;
      break;
    }
  closedir(d);
  return found;
}

// Puts the first line of a file into buf without its newline, always terminated. On failure buf is
// not written, so the caller has to initialise it. A size below 2 is refused because size - 2
// would wrap around to a huge length.
void ReadFileContent(const char *dir, const char *file, char *buf, size_t size) {
  char path[256];
  if (!joinPath(path, sizeof path, dir, file) || size < 2) return;
  std::string line(size - 2, '\0');
  long got = zv_read_head(path, &line[0], line.size(), 1);
  if (got < 0) return;
  line.resize((size_t)got);
  size_t nl = line.find('\n');
  if (nl != std::string::npos) line.resize(nl);
  memcpy(buf, line.c_str(), line.size() + 1);
}

void ChildAddresses(ADAPTER_INFO *c) {
  const ADAPTER_INFO *p = c->vqd;
  if (!p) return;
  const U8 *m;
  if (c->adapter.nic_type == ZV_NIC_ISCSI) {
    memcpy(c->iscsi_mac_addr, p->iscsi_mac_addr, sizeof c->iscsi_mac_addr);
    // The address passed to putMac begins at the third byte of the stored field; the first two
    // bytes are left out.
    m = c->iscsi_mac_addr + 2;
  } else {
    memcpy(c->fcoe_mac_addr, p->fcoe_mac_addr, sizeof c->fcoe_mac_addr);
    memcpy(c->fcoe_wwn_port_name, p->fcoe_wwn_port_name, sizeof c->fcoe_wwn_port_name);
    memcpy(c->fcoe_wwn_node_name, p->fcoe_wwn_node_name, sizeof c->fcoe_wwn_node_name);
    m = c->fcoe_mac_addr + 2;
  }
  zvfmt::putMac(c->adapter.permanent_mac_addr, m);
  memcpy(c->adapter.current_mac_addr, c->adapter.permanent_mac_addr, sizeof c->adapter.current_mac_addr);
}

// Returns 2 for an entry named exactly vrn2i, 1 for one containing obc683x, and 0 when neither is
// found or the class cannot be opened. The first match in directory order decides.
U32 FindIscsi(void) {
  DIR *d = zvos_opendir(kTransports);
  if (!d) {
    LogMsg(ZVMAPI_LOG_INFO, "FindIscsi: %s is not existing\n", kTransports);
    return 0;
  }
  U32 mode = 0;
  while (struct dirent *e = readdir(d)) {
    if (strcmp(e->d_name, "vrn2i") == 0) {
      mode = 2;
      break;
    }
    if (strstr(e->d_name, "obc683x")) {
      mode = 1;
      break;
    }
  }
  closedir(d);
  return mode;
}

// The result is left in the parent's iscsi and fcoe pointers; the return value is 0 in every case.
// iSCSI goes first, so when both children are created here it gets the earlier handle.
U32 GetChildInfo(ADAPTER_INFO *p) {
  iscsiChildren(p);
  fcoeChildren(p);
  return 0;
}

U32 AddIscsiChild(ADAPTER_INFO *p) {
  ADAPTER_INFO *c = newChild(p, ZV_NIC_ISCSI, svc(p), "AddIscsiChild");
  if (!c) return 0;
  c->adapter.driver_loaded = IscsiDevBound(c) ? 1 : 0;
  // The parent's pointer is set only after the append succeeds, so it never refers to the record
  // freed here.
  if (!AppendAdapterList(c, &xmapi.iscsi_list_head, &xmapi.iscsi_list_tail)) {
    LogMsg(ZVMAPI_LOG_WARNING, "AddIscsiChild: AppendAdapterList() iscsi failed\r\n");
    FreeAdapter(c);
    return 0;
  }
  nextHandle(c);
  p->iscsi = c;
  return 1;
}

// Returns 1 with p->fcoe set, or 0 with the parent unchanged. The host name and driver_loaded are
// left to the caller, as fcoeChildren does.
U32 AddFcoeChild(ADAPTER_INFO *p, const char *netdev) {
  ADAPTER_INFO *c = newChild(p, ZV_NIC_FCOE, netdev, "AddFcoeChild");
  if (!c) return 0;
  if (!AppendAdapterList(c, &xmapi.fcoe_list_head, &xmapi.fcoe_list_tail)) {
    LogMsg(ZVMAPI_LOG_WARNING, "AddFcoeChild: AppendAdapterList() fcoe failed\r\n");
    FreeAdapter(c);
    return 0;
  }
  nextHandle(c);
  p->fcoe = c;
  return 1;
}

// Follows sysfs from the uio device to the network device: uio0 with name "vrn2x_cnic" may hold
// device/host3, and iscsi_host/host3/netdev must then equal the parent's service name.
BOOL IscsiDevBound(ADAPTER_INFO *c) {
  if (!c->vqd) return 0;
  std::vector<std::string> devices;
  if (!sortedEntries(kUio, &devices)) return 0;
  for (auto d = devices.rbegin(); d != devices.rend(); ++d) {
    const std::string dir = std::string(kUio) + "/" + *d;
    const std::string name = fileText(dir, "name");
    if (name != "vrn2_cnic" && name != "vrn2x_cnic") continue;
    std::vector<std::string> entries;
    if (!sortedEntries((dir + "/device").c_str(), &entries)) continue;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      // The match is on "host" anywhere in the name. An entry that is no iSCSI host has no netdev
      // to read, gives an empty text and is passed over below.
      if (e->find("host") == std::string::npos) continue;
      const std::string netdev = fileText(std::string(kIscsiHosts) + "/" + *e, "netdev");
      if (!netdev.empty() && netdev == svc(c->vqd)) {
        LogMsg(ZVMAPI_LOG_INFO, "IscsiDevBound: iSCSI device for %s is found\n", svc(c->vqd));
        return 1;
      }
    }
  }
  return 0;
}

// Needs fcoe_host_name to be filled in. The comparison is exact, which works because the newline
// has been cut off; an unreadable port_state counts as not online.
BOOL FcoeDeviceOnLine(ADAPTER_INFO *c) {
  const std::string state =
      fileText(std::string(kFcHosts) + "/" + reinterpret_cast<const char *>(c->fcoe_host_name), "port_state");
  return state == "Online" ? 1 : 0;
}

// Reads the class afresh instead of using the shared scan. Unlike fcoeChildren it accepts only a
// host whose port is online, and it writes to the record only after every test has passed, so a
// return of 0 leaves it unchanged.
BOOL UpdateFcoeServiceName(ADAPTER_INFO *c) {
  if (!c->vqd) return 0;
  std::vector<std::string> hosts;
  if (!sortedEntries(kFcHosts, &hosts)) return 0;
  for (auto h = hosts.rbegin(); h != hosts.rend(); ++h) {
    const std::string dir = std::string(kFcHosts) + "/" + *h;
    if (!FileFoundInDir(dir.c_str(), "npiv_vports_inuse")) continue;
    std::string netdev;
    if (!fcoeNetdev(fileText(dir, "symbolic_name"), &netdev) || netdev != svc(c->vqd)) continue;
    if (strcmp(drv(c->vqd), "vrn2x") != 0 || fileText(dir, "port_state") != "Online") continue;
    snprintf(reinterpret_cast<char *>(c->service_name), sizeof c->service_name, "fcoe_%s", netdev.c_str());
    zv_copy_text(c->fcoe_host_name, sizeof c->fcoe_host_name, h->c_str());
    c->adapter.driver_loaded = 1;
    return 1;
  }
  return 0;
}

}  // extern "C"

// g_scan is visible in this file only and no other statement here assigns it, so sharing a scan
// between searches depends on what scope_ does with the reference.
ZvChildScan::ZvChildScan() : scope_(g_scan) {}

// Defined here because ZvClassScan is a complete type at this point, which destroying an owned one
// requires.
ZvChildScan::~ZvChildScan() = default;

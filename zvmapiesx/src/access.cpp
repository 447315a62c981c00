// The private driver request and the register access built on it.
#include <errno.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "zv_native.h"
#include "zv_refresh_pass.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

// The kept device files by service name; an entry that did not open keeps its errno.
struct KeptDevice {
  int fd;
  int err;
};
struct KeptDevices {
  // Changed only by zv_devices_reset(). While false, zv_device_open() opens a new descriptor for
  // each call and byName stays empty.
  bool keep = false;
  std::map<std::string, KeptDevice> byName;
  // Lets zv_device_done() tell by index, without a search through byName, whether a descriptor
  // belongs to the table or to the caller.
  std::vector<bool> fds;  // by descriptor: kept ones
  // The last name asked for: requests come in runs on one function.
  const std::pair<const std::string, KeptDevice> *last = nullptr;
  bool isKept(int fd) const { return fd >= 0 && (size_t)fd < fds.size() && fds[fd]; }
};
// Allocated once and never deleted, so no static destructor at exit takes the table away from a
// late request.
KeptDevices &kept() {
  static KeptDevices *k = new KeptDevices;
  return *k;
}

// The private commands that only read; any other one may change an adapter.
bool readOnlyCommand(U32 cmd) {
  switch (cmd) {
    case ORBN_VMWARE_CIM_CMD_REG_READ:
    case ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM:
    case ORBN_VMWARE_CIM_CMD_GET_NIC_STATUS:
    case ORBN_VMWARE_CIM_CMD_PCI_CFG_READ:
    case ORBN_VMWARE_CIM_CMD_GET_LLDP_PARAM:
    case ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The configuration words read in the thread's refresh pass, by function record (its service
// name kept to tell a record made again at the same place) and offset: whether the read went
// through, and the word.
struct ZvRefreshMemo {
  struct Word {
    // ok is the 0 or 1 that ReadObcReg() returned. Failed reads are remembered too, so one pass
    // does not ask again for a register that cannot be read.
    U32 reg, ok, value;
  };
  struct Function {
    char service[sizeof(ADAPTER_INFO::service_name)];
    unsigned changes;  // a native 864xx function's: its channel's change count when read
    std::vector<Word> words;  // a walk reads a few dozen
  };
  std::unordered_map<const ADAPTER_INFO *, Function> words;
  // Whether a diagnostic lock set with the key exists, as the pass's first look found it.
  std::unordered_map<int, bool> locks;
};

namespace {
// Null outside a refresh pass, which turns the memo off. Each thread has its own pointer, so the
// memo needs no lock, and clearing it affects the calling thread's pass alone.
thread_local ZvRefreshMemo *t_refresh = nullptr;
}  // namespace

ZvRefreshPass::ZvRefreshPass() : scope_(t_refresh) {}
ZvRefreshPass::~ZvRefreshPass() = default;

// Three answers: 1 the set exists, 0 it does not, -1 nothing is known because no pass runs or the
// key was not noted yet. A caller must look for itself on -1.
int zv_pass_lock_seen(int key) {
  if (!t_refresh) return -1;
  auto at = t_refresh->locks.find(key);
  return at == t_refresh->locks.end() ? -1 : at->second ? 1 : 0;
}

void zv_pass_lock_note(int key, bool exists) {
  if (t_refresh) t_refresh->locks[key] = exists;
}

// Drops the findings for every key, so the next zv_pass_lock_seen() gives -1 and the set is looked
// for again.
void zv_pass_locks_changed() {
  if (t_refresh) t_refresh->locks.clear();
}

// Forgets the words of all functions, not just those of the one that was changed. The lock
// findings stay, as they do not depend on register contents.
void zv_pass_adapter_changed() {
  if (t_refresh) t_refresh->words.clear();
}

// Any command that is not listed gives false, even one that would only read. A new reading command
// has to be added here to count as one.
bool zv_ethtool_reads(unsigned cmd) {
  switch (cmd) {
    case ETHTOOL_GSET:
    case ETHTOOL_GDRVINFO:
    case ETHTOOL_GREGS:
    case ETHTOOL_GWOL:
    case ETHTOOL_GMSGLVL:
    case ETHTOOL_GLINK:
    case ETHTOOL_GEEPROM:
    case ETHTOOL_GCOALESCE:
    case ETHTOOL_GRINGPARAM:
    case ETHTOOL_GPAUSEPARAM:
    case ETHTOOL_GRXCSUM:
    case ETHTOOL_GTXCSUM:
    case ETHTOOL_GSG:
    case ETHTOOL_GSTRINGS:
    case ETHTOOL_GSTATS:
    case ETHTOOL_GTSO:
    case ETHTOOL_GPERMADDR:
      return true;
    default:
      return false;
  }
}

extern "C" {

// Returns a descriptor, or a negative value with errno set. Every result goes back through
// zv_device_done(), which knows whether to close it. In keep mode a name is opened once, and a
// failed open is remembered like a good one: later calls get the same errno back without a new
// attempt until zv_devices_reset().
int zv_device_open(const char *service_name) {
  char dev[256];
  KeptDevices &k = kept();
  if (!k.keep) {
    zv_device_path(dev, service_name);
    return zvos_open(dev, O_RDWR | O_CLOEXEC);  // a driver's descriptor is never a child's
  }
  const char *name = service_name ? service_name : "";
  if (!k.last || k.last->first != name) {
    auto at = k.byName.find(name);
    if (at == k.byName.end()) {
      zv_device_path(dev, service_name);  // only for a name not opened yet
      int fd = zvos_open(dev, O_RDWR | O_CLOEXEC);  // held for the process: not for its children
      // errno is taken into the entry right after the open, before the map allocates its node and
      // could change it.
      at = k.byName.emplace(name, KeptDevice{fd, fd < 0 ? errno : 0}).first;
      if (fd >= 0) {
        // The flags grow to the highest kept descriptor: with an empty vector, descriptor 7 makes
        // eight entries, of which only the last becomes true.
        if ((size_t)fd >= k.fds.size()) k.fds.resize((size_t)fd + 1);
        k.fds[fd] = true;
      }
    }
    // The address of a std::map element stays valid while others are inserted, so this pointer
    // holds until the map is cleared.
    k.last = &*at;
  }
  // Callers log errno after a failed open, so a remembered failure has to set it again.
  if (k.last->second.fd < 0) errno = k.last->second.err;
  return k.last->second.fd;
}

// Counterpart of zv_device_open(). A negative descriptor is ignored, so the result of a failed
// open may be passed in as well.
void zv_device_done(int fd) {
  if (fd >= 0 && !kept().isKept(fd)) zvos_close(fd);
}

// Closes all kept descriptors and sets the mode for later opens. A kept descriptor still in use
// elsewhere becomes invalid here, so no request may be under way.
void zv_devices_reset(int keep) {
  KeptDevices &k = kept();
  for (const auto &e : k.byName)
    if (e.second.fd >= 0) zvos_close(e.second.fd);
  k.byName.clear();
  k.fds.clear();
  // It points into the map just cleared and would dangle.
  k.last = nullptr;
  k.keep = keep != 0;
}

// The copy stops one byte short of the field, and the memset before it supplies the terminator. A
// longer name is cut, and a null name leaves the field empty.
void zv_ifreq_init(zv_ifreq *ifr, const char *name) {
  memset(ifr, 0, sizeof *ifr);
  if (name) strncpy(ifr->ifr_name, name, sizeof ifr->ifr_name - 1);
}

// Sends one private command to the function's driver and returns the ioctl result, negative on
// failure. The caller fills the request part and reads the answer from the same record. Commands
// that may change the adapter clear the refresh memo first, whether or not the request then
// succeeds.
int ESXi_Ioctl(char *service_name, U32 vmware_cim_cmd, orbn_vmware_ioctl_req *ioctlReq) {
  if (!readOnlyCommand(vmware_cim_cmd)) zv_pass_adapter_changed();
  int fd = zv_device_open(service_name);
  if (!ioctlReq) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ESXi_Ioctl() ioctlReq NULL!");
    zv_device_done(fd);
    return -1;
  }
  // Saved at once, because the calls that follow may change errno before the failed open is
  // logged. The value has a meaning only when fd is negative.
  int openErr = errno;
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, service_name);
  ifr.u.ifr_data = ioctlReq;
  ioctlReq->cmd = vmware_cim_cmd;
  switch (vmware_cim_cmd) {
    case ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM:
      ioctlReq->cmd_req.get_nic_param_req.version = 1;
      break;
    case ORBN_VMWARE_CIM_CMD_GET_NIC_STATUS:
      // Preset to all ones, so a status the driver did not fill in reads as 0xFFFFFFFF and not as
      // 0.
      ioctlReq->cmd_req.get_nic_status_req.nic_status = 0xFFFFFFFFu;
      break;
    case ORBN_VMWARE_CIM_CMD_GET_LLDP_PARAM:
      ioctlReq->cmd_req.lldp_params_read_req.ver_num = 2;
      break;
    case ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM:
      // Wipes the whole request part, including whatever the caller put there, so the version has
      // to be set after it.
      memset(&ioctlReq->cmd_req, 0, sizeof ioctlReq->cmd_req);
      ioctlReq->cmd_req.dcbx_params_read_req.ver_num = 3;
      break;
    default:
      break;
  }
  // The record carries its command and presets even when the device did not open.
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ESXi_Ioctl %s command param 0x%x failed %d ", service_name,
           vmware_cim_cmd, openErr);
    return -1;
  }
  int rc = zvos_ioctl(fd, ZV_SIOCDEVPRIVATE, &ifr);
  if (rc < 0)
    LogMsg(ZVMAPI_LOG_DEBUG, "ESXi_Ioctl %s command param 0x%x failed %d ", service_name,
           vmware_cim_cmd, errno);
  zv_device_done(fd);
  return rc;
}

// Returns 1 when the register was read and 0 when not, the reverse of the ZV_STATUS convention.
// ZV_NATIVE_B3 functions go through the native channel, all others through the private ioctl. On
// the ioctl path a failure leaves *pData as it was.
U32 ReadObcReg(ADAPTER_INFO *p, U32 reg_id, U32 *pData) {
  char *svc = reinterpret_cast<char *>(p->service_name);
  if (p->native_interface == ZV_NATIVE_B3) {
    ZV_STATUS st = zv_native_read_device_regs(svc, 0, reg_id, 4, pData);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ReadObcReg() %s zv_native_read_device_regs(0x%x) returns %u", svc,
             reg_id, st);
      return 0;
    }
    return 1;
  }
  // Refused before any request is sent. The caller sees the same 0 as for a failed read.
  if (reg_id == 0x160000 && strcmp(reinterpret_cast<const char *>(p->driver_name), "vrn2") == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadObcReg() register 0x%x is not read on driver vrn2", reg_id);
    return 0;
  }
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  req.cmd_req.reg_read_req.reg_offset = reg_id;
  req.cmd_req.reg_read_req.reg_value = 0;
  // Access type 0 reads a device register. ReadObcCfgReg() sets type 1 to reach PCI configuration
  // space.
  req.cmd_req.reg_read_req.reg_access_type = 0;
  if (ESXi_Ioctl(svc, ORBN_VMWARE_CIM_CMD_REG_READ, &req) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadObcReg() %s register 0x%x read failed", svc, reg_id);
    return 0;
  }
  if (pData) *pData = req.cmd_req.reg_read_req.reg_value;
  return 1;
}

// ReadObcReg() with a memory for the length of a refresh pass; without a pass it reads directly.
// Only for words that change through a write or a command, since a value that moves by itself
// would stay frozen until the memo is cleared.
U32 ReadCfgWord(ADAPTER_INFO *p, U32 reg_id, U32 *pData) {
  ZvRefreshMemo *m = t_refresh;
  if (!m) return ReadObcReg(p, reg_id, pData);
  // The first use of a record creates an empty entry. Its blank service name differs from a real
  // one, so the check below fills it in.
  ZvRefreshMemo::Function &f = m->words[p];
  // A native function's words go with any change its channel sent, however it was sent.
  const unsigned changes = p->native_interface == ZV_NATIVE_B3 ? zv_b3_native_changes() : 0;
  if (strncmp(f.service, reinterpret_cast<const char *>(p->service_name), sizeof f.service) != 0 ||
      f.changes != changes) {
    memcpy(f.service, p->service_name, sizeof f.service);
    f.changes = changes;
    f.words.clear();
  }
  for (const ZvRefreshMemo::Word &w : f.words)
    if (w.reg == reg_id) {
      if (w.ok && pData) *pData = w.value;
      return w.ok;
    }
  // Read into a local first, so the word can be remembered even when the caller passes a null
  // pData.
  U32 v = 0;
  // On the ioctl path f stays valid across this call because REG_READ is on the read-only list. A
  // command that cleared the memo would destroy the entry f refers to.
  const U32 ok = ReadObcReg(p, reg_id, &v);
  f.words.push_back({reg_id, ok, v});
  if (ok && pData) *pData = v;
  return ok;
}

U32 WriteObcReg(ADAPTER_INFO *p, U32 reg_id, U32 uData) {
  // Done here and not left to ESXi_Ioctl(), because the native branch never passes through it.
  zv_pass_adapter_changed();
  char *svc = reinterpret_cast<char *>(p->service_name);
  if (p->native_interface == ZV_NATIVE_B3) {
    ZV_STATUS st = zv_native_write_device_regs(svc, 0, reg_id, 4, uData);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "WriteObcReg() %s zv_native_write_device_regs(0x%x) returns %u", svc,
             reg_id, st);
      return 0;
    }
    return 1;
  }
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  req.cmd_req.reg_write_req.reg_offset = reg_id;
  req.cmd_req.reg_write_req.reg_value = uData;
  req.cmd_req.reg_write_req.reg_access_type = 0;
  LogMsg(ZVMAPI_LOG_WARNING, "WriteObcReg() %s register 0x%x = 0x%x", svc, reg_id, uData);
  if (ESXi_Ioctl(svc, ORBN_VMWARE_CIM_CMD_REG_WRITE, &req) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "WriteObcReg() %s register 0x%x write failed", svc, reg_id);
    return 0;
  }
  return 1;
}

// Reads a word of PCI configuration space, always from the device and never from the memo. Unlike
// ReadObcReg() it sets *pData to 0 first, so a failed read leaves 0 there.
U32 ReadObcCfgReg(ADAPTER_INFO *p, U32 reg_id, U32 *pData) {
  char *svc = reinterpret_cast<char *>(p->service_name);
  if (pData) *pData = 0;
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  req.cmd_req.reg_read_req.reg_offset = reg_id;
  req.cmd_req.reg_read_req.reg_value = 0;
  req.cmd_req.reg_read_req.reg_access_type = 1;
  U32 cmd = p->adapter.nic_type == ZV_NIC_86531 ? ORBN_VMWARE_CIM_CMD_PCI_CFG_READ
                                                : ORBN_VMWARE_CIM_CMD_REG_READ;
  if (ESXi_Ioctl(svc, cmd, &req) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadObcCfgReg() %s offset 0x%x read failed", svc, reg_id);
    return 0;
  }
  if (pData) *pData = req.cmd_req.reg_read_req.reg_value;
  LogMsg(ZVMAPI_LOG_WARNING, "ReadObcCfgReg() %s offset 0x%x = 0x%x", svc, reg_id,
         req.cmd_req.reg_read_req.reg_value);
  return 1;
}

U32 EthtoolMemRd(ADAPTER_INFO *p, U32 uOffset, U32 *pVal) {
  return CanDoMgmtOperations(p) ? ReadObcReg(p, uOffset, pVal) : 0;
}
U32 EthtoolRegRd(ADAPTER_INFO *p, U32 uOffset, U32 *pVal) { return EthtoolMemRd(p, uOffset, pVal); }
U32 EthtoolMemWr(ADAPTER_INFO *p, U32 uOffset, U32 uVal) {
  return CanDoMgmtOperations(p) ? WriteObcReg(p, uOffset, uVal) : 0;
}
U32 EthtoolRegWr(ADAPTER_INFO *p, U32 uOffset, U32 uVal) { return EthtoolMemWr(p, uOffset, uVal); }

// Copies the 256 bytes of configuration space and walks the capability list to the power
// management entry. A 0 means not in D0, but also a type not handled here, a failed read, or no
// such entry, so it does not prove a low-power state.
BOOL IsDeviceInD0State(ADAPTER_INFO *p) {
  U32 t = p->adapter.nic_type;
  if (t != ZV_NIC_HR3 && t != ZV_NIC_7412 && t != ZV_NIC_86531) return 0;
  U8 cfg[256];
  for (U32 off = 0; off < 256; off += 4) {
    U32 v;
    if (!ReadObcCfgReg(p, off, &v)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read PCI config data from offset = 0x%x", off);
      return 0;
    }
    memcpy(cfg + off, &v, 4);
  }
  U8 ptr = cfg[0x34];
  // A well-formed list has at most 48 entries after the header; a loop ends there.
  for (int hops = 0; ptr != 0 && hops < 48; ++hops) {
    // The state byte lies at ptr + 4, so 251 is the last usable start: 251 + 4 = 255, the final
    // byte of cfg.
    if (ptr > 256 - 5) return 0;
    // Capability id 1 is power management, and the low two bits of its control word are the state.
    // 0x08 & 3 = 0 is D0 and gives 1; 0x0B & 3 = 3 is D3hot and gives 0.
    if (cfg[ptr] == 1) return (cfg[ptr + 4] & 3) == 0 ? 1 : 0;
    ptr = cfg[ptr + 1];
  }
  return 0;
}

// Opens a socket on first use and leaves it in p->hDrv, where FreeAdapter() closes it. *ioctlErrNo
// is 0 unless a system call failed, so a missing miniport driver shows only in the status.
U32 DoNicIOCTL(void *pStruct, int ioctlReq, char *pInBuf, int *ioctlErrNo) {
  ADAPTER_INFO *p = static_cast<ADAPTER_INFO *>(pStruct);
  if (ioctlErrNo) *ioctlErrNo = 0;
  if (p->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DoNicIOCTL(): %s miniport driver is not installed", p->service_name);
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  if (p->hDrv == -1) {
    int s = zvos_socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
      if (ioctlErrNo) *ioctlErrNo = errno;
      LogMsg(ZVMAPI_LOG_DEBUG, "DoNicIOCTL() %s socket() failed! %s", p->service_name, strerror(errno));
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    p->hDrv = s;
  }
  // The step through unsigned stops sign extension: with a 64-bit long, 0xC0000001 as an int would
  // otherwise become 0xFFFFFFFFC0000001.
  if (zvos_ioctl(p->hDrv, (unsigned long)(unsigned)ioctlReq, pInBuf) < 0) {
    int e = errno;
    if (ioctlErrNo) *ioctlErrNo = e;
    LogMsg(ZVMAPI_LOG_DEBUG, "DoNicIOCTL() %s ioctl() 0x%08X failed! %s", p->service_name,
           (unsigned)ioctlReq, strerror(e));
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  return ZVMAPI_OK;
}

int GetIfFlags(int fd, char *ifname, short *flag) {
  if (flag) *flag = 0;
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, ifname);
  if (Ioctl(fd, ZV_SIOCGIFFLAGS, &ifr, "GetIfFlags") < 0) return -1;
  if (flag) *flag = ifr.u.ifr_flags;
  return 0;
}

// Reads the flags, changes them and writes them back, without a lock of its own. Clearing comes
// after setting, so a bit in both masks ends up clear. Setting 0x1 in 0x1002 gives 0x1003, and
// clearing it gives 0x1002 again.
static int changeIfFlags(int fd, char *ifname, short set, short clear, const char *tag) {
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, ifname);
  if (Ioctl(fd, ZV_SIOCGIFFLAGS, &ifr, tag) < 0) return -1;
  ifr.u.ifr_flags = (short)((ifr.u.ifr_flags | set) & ~clear);
  if (Ioctl(fd, ZV_SIOCSIFFLAGS, &ifr, tag) < 0) return -1;
  return 0;
}

int SetIfFlags(int fd, char *ifname, short flag) { return changeIfFlags(fd, ifname, flag, 0, "SetIfFlags"); }
int ClrIfFlags(int fd, char *ifname, short flag) { return changeIfFlags(fd, ifname, 0, flag, "ClrIfFlags"); }

// The two values are fetched one after the other. When the link speed fails, *bw has already been
// written although the status is an error.
ZV_STATUS GetObcDynamicBW(ADAPTER_INFO *p, U32 *bw, U32 *line_speed) {
  const char *svc = reinterpret_cast<const char *>(p->service_name);
  zv_native_pf_data pf;
  memset(&pf, 0, sizeof pf);
  ZV_STATUS st = zv_native_get_npar_bw(svc, &pf);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_npar_bw()returns %d\n", (int)st);
    return st;
  }
  if (bw) *bw = pf.max_bw;
  U32 speed = 0;
  st = zv_native_get_link_speed(svc, &speed);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_link_speed()returns %d\n", (int)st);
    return st;
  }
  if (line_speed) *line_speed = speed;
  return 0;
}

ZV_STATUS SetObcDynamicBW(ADAPTER_INFO *p, U32 *bw) {
  zv_native_pf_data pf;
  memset(&pf, 0, sizeof pf);
  pf.max_bw = bw ? *bw : 0;
  ZV_STATUS st = zv_native_set_npar_bw(reinterpret_cast<const char *>(p->service_name), &pf);
  if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_set_npar_bw()returns %d\n", (int)st);
  return st;
}

// Reverses the byte order: 0x12345678 becomes 0x78563412.
U32 SwapByteU32(U32 v) {
  return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

}  // extern "C"

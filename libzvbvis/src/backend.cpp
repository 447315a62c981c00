// Driver back-ends of the storage library: the management channel of the native drivers and
// the character devices of the others, and the port database that discovery fills from them.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

#include "OrbnHostFile.h"
#include "zv_ids.h"
#include "zv_vmkmgmt.h"
#include "zvbv.h"
#include "zvos.h"

namespace zvbv {

// Finds storage ports, keeps them in two linked lists and routes queries, SCSI commands and opens
// to the right driver interface. discoverAll tries a family's management channel first, then its
// character device where it has one, and adds a PrivDb per port to g_pdb with its HwInfo in g_hw.
// Lookups turn an instance number or handle into a port, and query and sendScsi pick the interface
// from native_driver and the device id. Discovery must run before lookups, and cleanup_hbas needs
// the lists, so it has to come before freePortDatabase.
Dlist *g_pdb = nullptr;
// Holds one record per physical port. VN ports in the FC build borrow the record of their physical
// port, so handle, open count and descriptor are shared between them.
Dlist *g_hw = nullptr;

namespace {

// Driver instances probed on a character device, and HBAs asked of a channel, at most: a
// driver whose answers keep failing (or that reports an absurd count) cannot keep discovery
// going for ever.
constexpr uint32_t kMaxHbas = 256;

// The driver name from Family::charDev is appended to form the device path, for example
// /dev/char/vmkdriver/vrn2fc.
constexpr const char *kCharDir = "/dev/char/vmkdriver/";
constexpr const char *kProcDir = "/proc/scsi/vrn2fc";

// ---- families ----
struct Family {
  // Serves both as the name in the channel signature and as the prefix of log lines for native
  // requests.
  const char *sigName;
  uint64_t cookie;
  // When null, discovery skips the character-device fallback, and query and sendScsi return 1 for
  // a port that is not native.
  const char *charDev;    // nullptr: no character-device back-end
  const char *ioctlSig;   // header signature
  unsigned ioctlType;
  // Selects the port record layout in the FC build and the way the physical port number is worked
  // out.
  bool newer;
};

#if ZVBV_FC
// Index 0 is the older family and index 1 the newer one. familyOf, g_handle and the static tables
// in signature use the same index, so the order must not change.
const Family kFamilies[2] = {
    {"zv_fcoe", 601, "vrn2fc", "VRN2FC", 0x62, false},
    {"kpnnativefc", 501, nullptr, nullptr, 0, true},
};
#else
const Family kFamilies[2] = {
    {"vbre3i", 701, "vrn2i", "VRN2I", 0x62, false},
    {"kpni", 701, "kpq", "KPQ", 0x71, true},
};
#endif

// One channel per family, null while not open. It is filled by the first successful native
// discovery and then reused by queries and SCSI commands until closeChannels.
vmk_MgmtUserHandle g_handle[2] = {nullptr, nullptr};

// Callback ids and record sizes of the channel.
enum : uint64_t { kCbCount = 16, kCbHostNo = 17, kCbPci = 18, kCbPort = 19 };
#if ZVBV_FC
// Each id equals 16 plus the position of its record size in signature(). kCbScsi = 23 is therefore
// entry 7, with 262444 bytes, so a new id and its size have to be added at matching places.
constexpr uint64_t kCbStats = 20, kCbTgt = 21, kCbFcf = 22, kCbScsi = 23;
#else
// As in the FC build, the id is 16 plus the index into the size table: kCbScsi = 22 is entry 6,
// with 262444 bytes.
constexpr uint64_t kCbSess = 20, kCbTgt = 21, kCbScsi = 22;
#endif

// Builds the signatures of both families on the first call and returns pointers into static
// storage. The storage has to be static because each signature keeps a pointer to its callback
// array after this function returns.
const vmk_MgmtApiSignature *signature(int fam) {
  static vmk_MgmtCallbackInfo cbs[2][10];
  static vmk_MgmtApiSignature sigs[2];
  static bool made = false;
  if (!made) {
    for (int f = 0; f < 2; ++f) {
#if ZVBV_FC
      const uint32_t sizes[] = {8, 16, 72, 520, 520, 72, 72, 262444, 24, 262172};
      // The older family registers only the first eight callbacks, ids 16 to 23; the newer one
      // also registers 24 and 25.
      uint32_t n = f == 0 ? 8 : 10;
#else
      const uint32_t sizes[] = {8, 16, 72, 776, 1032, 392, 262444};
      uint32_t n = 7;
#endif
      for (uint32_t i = 0; i < n; ++i) {
        vmk_MgmtCallbackInfo &c = cbs[f][i];
        memset(&c, 0, sizeof c);
        c.location = VMK_MGMT_CALLBACK_KERNEL;
        c.callback = nullptr;
        c.synchronous = 1;
        // Every callback takes a single record that travels both ways, so request fields and
        // results share one buffer of exactly the size registered here.
        c.numParms = 1;
        c.parmSizes[0] = sizes[i];
        c.parmTypes[0] = VMK_MGMT_PARMTYPE_INOUT;
        c.callbackId = 16 + i;
      }
      vmk_MgmtApiSignature &s = sigs[f];
      memset(&s, 0, sizeof s);
      s.version = VMK_MGMT_VERSION(1, 0, 0, 0);
      // The structure was cleared just before and at most VMK_MISC_NAME_MAX - 1 characters are
      // copied, so the name stays NUL-terminated even if it fills the field.
      strncpy(s.name.string, kFamilies[f].sigName, VMK_MISC_NAME_MAX - 1);
      strncpy(s.vendor.string, "Zavren", VMK_MISC_NAME_MAX - 1);
      s.numCallbacks = n;
      s.callbacks = cbs[f];
    }
    made = true;
  }
  return &sigs[fam];
}

// A port without a hardware record counts as the older family, since there is no device id to
// judge by.
int familyOf(const PrivDb *p) { return p->hw_info && isNewerFamily(p->hw_info->device_id) ? 1 : 0; }

// ---- per-query texts ----
struct OpInfo {
  // Starts with "):" because nativeQuery writes an opening parenthesis and the host number in
  // front of it. The other four texts end in "=" and are followed by a number.
  const char *allocMsg;       // channel record allocation failure
  const char *cbStatusMsg;    // channel: driver status
  const char *cbInvokeMsg;    // channel: invocation failed
  const char *ioStatusMsg;    // device: driver status
  const char *ioErrnoMsg;     // device: request failed
};

// Returns a reference to static texts, so the result stays valid indefinitely. A value outside the
// enumeration falls back to the port texts.
const OpInfo &opInfo(Op op) {
  static const OpInfo pci = {"): pci_cb alloc failed.", ": Get pci info callback failed, status=",
                             ": Get pci info callback function failed, errno=",
                             ": Get pci info ioctl failed, ioctl_status=",
                             ": Get pci info ioctl function failed, errno="};
  static const OpInfo port = {"): port_info_cb alloc failed.", ": Get port info callback failed, status=",
                              ": Get port info callback function failed, errno=",
                              ": Get port info ioctl failed, ioctl_status=",
                              ": Get port info ioctl function failed, errno="};
  static const OpInfo sess = {"): psess_cb alloc failed.", ": Get session info native failed, status=",
                              ": Get session info native function failed, errno=",
                              ": Get session info ioctl failed, ioctl_status=",
                              ": Get session info ioctl function failed, errno="};
  static const OpInfo stats = {"): pstats_cb alloc failed.", ": Get port stats native failed, status=",
                               ": Get port stats native function failed, errno=",
                               ": Get port stats ioctl failed, ioctl_status=",
                               ": Get port stats ioctl function failed, errno="};
  static const OpInfo tgt = {"): ptgt_cb alloc failed.", ": Get tgt info native failed, status=",
                             ": Get tgt info native function failed, errno=",
                             ": Get tgt info ioctl failed, ioctl_status=",
                             ": Get tgt info ioctl function failed, errno="};
  static const OpInfo fcf = {"): pfcf_cb alloc failed.", ": Get fcf info native failed, status=",
                             ": Get fcf info native function failed, errno=",
                             ": Get fcf info ioctl failed, ioctl_status=",
                             ": Get fcf info ioctl function failed, errno="};
  switch (op) {
    case Op::Pci: return pci;
    case Op::Port: return port;
    case Op::Sess: return sess;
    case Op::Stats: return stats;
    case Op::Tgt: return tgt;
    case Op::Fcf: return fcf;
  }
  return port;
}

// Maps a query to its channel callback id. The answer 0 means that this build has no such
// callback: sessions in the FC build, port statistics and FCF data in the iSCSI build.
uint64_t callbackOf(Op op) {
  switch (op) {
    case Op::Pci: return kCbPci;
    case Op::Port: return kCbPort;
#if ZVBV_FC
    case Op::Stats: return kCbStats;
    case Op::Fcf: return kCbFcf;
    case Op::Sess: return 0;
#else
    case Op::Sess: return kCbSess;
    case Op::Stats:
    case Op::Fcf: return 0;
#endif
    case Op::Tgt: return kCbTgt;
  }
  return 0;
}

// Sess and Stats share request 5, so for a character device the choice between them changes only
// the log text. Requests 1, 2 and 8 are issued directly by get_hba_count, get_hostno and sendScsi.
unsigned ioctlNumber(Op op) {
  switch (op) {
    case Op::Pci: return 3;
    case Op::Port: return 4;
    case Op::Sess:
    case Op::Stats: return 5;
    case Op::Tgt: return 6;
    case Op::Fcf: return 7;
  }
  return 0;
}

// ---- management channel ----
int nativeQuery(int fam, uint32_t hostNo, Op op, void *payload, size_t len, uint32_t *drv) {
  // Sends header and payload as one contiguous record and copies the payload back only on success,
  // so on failure the caller's buffer is unchanged. Header size plus len has to match the size
  // registered for this callback in signature().
  const OpInfo &oi = opInfo(op);
  size_t total = sizeof(wire::Header) + len;
  uint8_t *rec = (uint8_t *)calloc(1, total);
  if (!rec) {
    Msg(kDbgErr, "native")("(", hostNo, 10)(oi.allocMsg);
    *drv = 10;
    return 1;
  }
  wire::Header hdr = {hostNo, 0};
  memcpy(rec, &hdr, sizeof hdr);
  memcpy(rec + sizeof hdr, payload, len);
  // A channel that is not open is treated as a failed invocation: rc is -1 and the header status
  // stays 0, which leads to the second error branch.
  int rc = g_handle[fam] ? vmk_MgmtUserCallbackInvokeInt(g_handle[fam], 0, callbackOf(op), 1, rec)
                         : -1;
  // Saved at once, because logging and free may change errno before it is printed.
  int err = errno;
  memcpy(&hdr, rec, sizeof hdr);
  *drv = hdr.status;
  // The driver's own status is checked before rc, so when both report a failure the log and the
  // caller get the more specific reason.
  if (hdr.status != 0) {
    Msg(kDbgErr, kFamilies[fam].sigName)(oi.cbStatusMsg, hdr.status, 10);
    free(rec);
    return 1;
  }
  if (rc != 0) {
    Msg(kDbgErr, kFamilies[fam].sigName)(oi.cbInvokeMsg, (uint64_t)err, 16);
    free(rec);
    return 1;
  }
  memcpy(payload, rec + sizeof hdr, len);
  free(rec);
  return 0;
}

// ---- character devices ----
void setupHeader(int fam, uint16_t subcode, void *payload, const PrivDb *p, wire::IoctlHeader *h) {
  // Clearing the header also sets its status to 0. charRequest relies on this when the request
  // never reaches the driver.
  memset(h, 0, sizeof *h);
  // NUL-padded, not terminated: "VRN2FC" and the others are shorter than the field.
  memcpy(h->signature, kFamilies[fam].ioctlSig, strnlen(kFamilies[fam].ioctlSig, sizeof h->signature));
  h->addrmode = 2;
  h->version = 1;
  h->subcode = subcode;
  // The driver instance selects the adapter, cut to 16 bits. Without a port, as when asking for
  // the HBA count, instance 0 is addressed.
  h->hbaselect = p ? (uint16_t)p->drvr_inst : 0;
  // The driver receives the address of the payload, not a copy, so the buffer must stay valid
  // until the ioctl returns.
  h->ioctlstructaddr = (uint64_t)(uintptr_t)payload;
}

int charRequest(int fam, int fd, unsigned nr, const PrivDb *p, void *payload, uint32_t *drv,
                const char *statusMsg, const char *errnoMsg) {
  // Common path of all character-device requests. Unlike nativeQuery it hands over the caller's
  // own payload buffer, so its content should not be relied on after a failure.
  wire::IoctlHeader h;
  setupHeader(fam, 0, payload, p, &h);
  int rc = fd >= 0 ? zvos_ioctl(fd, wire::ioctlCode(kFamilies[fam].ioctlType, nr), &h) : -1;
  // No ioctl is made with a negative descriptor, so errno is set by hand to give the log line a
  // meaningful cause.
  if (fd < 0) errno = EBADF;
  int err = errno;
  *drv = h.status;
  // A driver status wins over a failed ioctl, the same precedence as in nativeQuery.
  if (h.status != 0) {
    Msg(kDbgErr, kFamilies[fam].charDev)(statusMsg, h.status, 10);
    return 1;
  }
  if (rc < 0) {
    Msg(kDbgErr, kFamilies[fam].charDev)(errnoMsg, (uint64_t)err, 16);
    return 1;
  }
  return 0;
}

int charQuery(int fam, int fd, const PrivDb *p, Op op, void *payload, uint32_t *drv) {
  const OpInfo &oi = opInfo(op);
  return charRequest(fam, fd, ioctlNumber(op), p, payload, drv, oi.ioStatusMsg, oi.ioErrnoMsg);
}

// Asks the driver as a whole, hence no port is passed. On failure *count is left as it was.
int ZVBV_FN(get_hba_count)(int fam, int fd, int *count) {
  struct { int32_t hba_cnt, reserved; } pl = {0, 0};
  uint32_t drv = 0;
  if (charRequest(fam, fd, 1, nullptr, &pl, &drv, ": Get HBA Count ioctl failed, ioctl_status=",
                  ": Get HBA Count ioctl function failed, errno="))
    return 1;
  *count = pl.hba_cnt;
  return 0;
}

// Needs p->drvr_inst to be set already, because setupHeader takes the adapter selection from it.
// The host number is written only on success.
int ZVBV_FN(get_hostno)(int fam, const PrivDb *p, int fd, uint32_t *hostNo) {
  struct { uint32_t host_no, reserved; } pl = {0, 0};
  uint32_t drv = 0;
  if (charRequest(fam, fd, 2, p, &pl, &drv, ": Get Host number ioctl failed, ioctl_status=",
                  ": Get Host number ioctl function failed, errno="))
    return 1;
  *hostNo = pl.host_no;
  return 0;
}

// ---- records ----
template <size_t N, size_t M>
void copyBytes(uint8_t (&dst)[N], const uint8_t (&src)[M]) {
  // A field whose size differs between the wire record and the database stops the build instead of
  // being cut or read past its end.
  static_assert(N == M, "same size");
  memcpy(dst, src, N);
}

// Allocates a zeroed record and links it into the list. It is freed here only if that fails; once
// linked, callers drop it through removeRecord or by destroying the list, not with free.
void *newRecord(Dlist *l, size_t size, const char *what) {
  void *r = calloc(1, size);
  if (!r || !ZVBV_FN(dlist_insert)(l, r, 1)) {
    free(r);
    Msg(kDbgErr, kLibName)(what);
    Msg(kDbgErr, kLibName)(": failed.");
    return nullptr;
  }
  return r;
}

// The object is constructed in place in the block the list already holds, so initialisers declared
// by PrivDb run on top of zeroed memory.
PrivDb *newPort() {
  void *mem = newRecord(g_pdb, sizeof(PrivDb), ": not enough memory for api_priv_data instance.");
  return mem ? new (mem) PrivDb : nullptr;
}

HwInfo *newHw() {
  void *mem = newRecord(g_hw, sizeof(HwInfo), ": not enough memory for api_phy_info instance.");
  return mem ? new (mem) HwInfo : nullptr;
}

// Removes `rec` from `l`; the cursor is left on the list head.
void removeRecord(Dlist *l, void *rec) {
  if (!l || !rec) return;
  ZVBV_FN(dlist_start)(l);
  // Each move makes the returned record the current one, and the delete call then acts on that
  // current record. The walk stops right after the deletion, so it does not continue from a node
  // that is gone.
  while (void *d = _zvbv_dlist_mark_move(l, 1)) {
    if (d == rec) {
      ZVBV_FN(dlist_delete)(l, 1);
      break;
    }
  }
  ZVBV_FN(dlist_start)(l);
}

// Existing lists are kept, so the discoveries of both families append to the same database. If
// only one list can be created the result is false and discoveryOutOfMemory releases the other.
bool ensureLists() {
  if (!g_pdb) g_pdb = ZVBV_FN(dlist_new)(sizeof(PrivDb));
  if (!g_hw) g_hw = ZVBV_FN(dlist_new)(sizeof(HwInfo));
  return g_pdb && g_hw;
}

void fillHwFromPci(HwInfo *hw, const wire::PciInfo &pci, bool newer, bool chipRev) {
  hw->vendor_id = pci.vendor_id;
  hw->device_id = pci.device_id;
  hw->ssvendor_id = pci.subvendor_id;
  hw->ssdevice_id = pci.subsystem_id;
  hw->pci_domain = pci.domain_num;
  hw->pci_bus = pci.bus_num;
  hw->pci_dev = pci.device_num;
  hw->pci_func = pci.function_num;
  hw->pci_rev = pci.revision;
  hw->pcie_speed = pci.pcie_speed;
  hw->pcie_width = pci.pcie_width;
  // When the caller declines the chip revision, the field keeps its initial value.
  if (chipRev) hw->chip_rev_id = pci.chip_rev_id;
  if (!newer) {
    hw->phy_port_number = (uint8_t)pci.port_num;
  } else {
    // The newer family derives the port number from the PCI function. Function 6 gives (6 & 3) + 1
    // = 3 on a quad-port board and (6 & 1) + 1 = 1 on any other.
    unsigned f = pci.function_num;
    // The lookup answers 0 for a match, so the comparison with 0 means "is a quad-port board".
    bool quad = ZVBV_FN(is_quad_port_b4)(pci.vendor_id, pci.device_id, pci.subvendor_id,
                                         pci.subsystem_id) == 0;
    hw->phy_port_number = (uint8_t)(quad ? (f & 3) + 1 : (f & 1) + 1);
  }
}

void fillHwFromHead(HwInfo *hw, const wire::PortHead &h) {
  copyBytes(hw->manufacturer, h.manufacturer);
  copyBytes(hw->model_name, h.model_name);
  copyBytes(hw->model_desc, h.model_desc);
  copyBytes(hw->serial_num, h.serial_num);
  copyBytes(hw->driver_version, h.driver_version);
  copyBytes(hw->driver_date, h.driver_date);
  copyBytes(hw->driver_name, h.driver_name);
  copyBytes(hw->fw_version, h.fw_version);
  // Set without a test, on the grounds that a driver answered the discovery requests.
  hw->driver_loaded = 1;
}

// All four parts are needed: bus, device and function numbers can repeat in another PCI domain,
// and the ports of one board often differ only in the function.
[[maybe_unused]] bool atLocation(const HwInfo *h, const wire::PciInfo &pci) {
  return h->pci_domain == pci.domain_num && h->pci_bus == pci.bus_num &&
         h->pci_dev == pci.device_num && h->pci_func == pci.function_num;
}

// Walks the nodes directly and leaves the list cursor alone, unlike parentAt. The list is circular
// with a head node that carries no record, so reaching the head again ends the search.
[[maybe_unused]] HwInfo *hwAt(const wire::PciInfo &pci) {
  if (!g_hw || g_hw->count == 0) return nullptr;
  for (DlNode *n = g_hw->head->next; n != g_hw->head; n = n->next) {
    HwInfo *h = (HwInfo *)n->data;
    if (atLocation(h, pci)) return h;
  }
  return nullptr;
}

// The first physical port at the PCI location; the cursor stays on it (or on the head).
[[maybe_unused]] PrivDb *parentAt(const wire::PciInfo &pci) {
  ZVBV_FN(dlist_start)(g_pdb);
  while (PrivDb *p = (PrivDb *)_zvbv_dlist_mark_move(g_pdb, 1)) {
    // VN ports share the HwInfo of their physical port and would match the same location, so they
    // have to be skipped to get the real parent.
    if (p->port_type == kNpivPortType || !p->hw_info) continue;
    if (atLocation(p->hw_info, pci)) return p;
  }
  return nullptr;
}

#if ZVBV_FC
struct FcTail {
  uint32_t mfw;
  const uint8_t *hbaName;
};
// The newer layout places a 4-byte firmware version before the adapter name, the older one starts
// with the name. hbaName points into r, so the result must not be used after r is gone.
FcTail fcTail(const wire::FcPortInfo &r, bool newerLayout) {
  FcTail t;
  if (newerLayout) {
    // Copied bytewise because the tail is a byte array with no promise of alignment for a 32-bit
    // read.
    memcpy(&t.mfw, r.tail, 4);
    t.hbaName = r.tail + 4;
  } else {
    t.mfw = 0;
    t.hbaName = r.tail;
  }
  return t;
}

// The link facts of a port record, the part a refresh reads again.
void fillFcLink(PrivDb *p, const wire::FcPortInfo &r) {
  // Identity fields such as the WWNs and the MAC address are left out, so refreshPort cannot
  // change which port a record stands for.
  p->port_id = r.portid;
  p->port_state = r.link_state;
  p->port_sup_speed = r.port_sup_speed;
  p->port_speed = r.port_speed;
  p->tgt_cnt = r.tgt_cnt;
}

// Fills identity and link facts once, at discovery. newerLayout has to match the driver that
// produced the record, or the adapter name is read four bytes off.
void fillFcPort(PrivDb *p, const wire::FcPortInfo &r, bool newerLayout) {
  p->wwnn = r.wwnn;
  p->wwpn = r.wwpn;
  fillFcLink(p, r);
  p->port_type = r.port_type;
  memcpy(p->mac, r.mac, 6);
  p->fcf_cnt = r.fcf_cnt;
  p->mtu = r.mtu;
  p->vlan = r.vlan;
  p->npiv_index = r.npiv_index;
  memcpy(p->hba_name, fcTail(r, newerLayout).hbaName, 32);
}
#else
// The addressing and link facts of a port record, the part a refresh reads again.
void fillIscsiLink(PrivDb *p, const wire::IscsiPortInfo &r) {
  p->ipv4_port = r.ipv4_port;
  copyBytes(p->ipv4addr, r.ipv4addr);
  copyBytes(p->subnet, r.subnet);
  copyBytes(p->gateway, r.gateway);
  p->ipv6_port = r.ipv6_port;
  copyBytes(p->ipv6addr, r.ipv6addr);
  copyBytes(p->ipv6_linklocal, r.ipv6_linklocal);
  copyBytes(p->ipv6_router, r.ipv6_router);
  p->vlan_enabled = r.vlan_enabled;
  p->vlan_priority = r.vlan_priority;
  // Only the low 16 bits are kept: 0x00020064 is stored as 0x0064, which is 100.
  p->vlan_id = (uint16_t)(r.vlan & 0xFFFF);
  p->state = r.port_state;
  p->port_sup_speed = r.port_sup_speed;
  p->port_speed = r.port_speed;
  p->session_cnt = r.session_cnt;
  p->mtu = r.mtu;
}

// Adds the fields that stay fixed after discovery (IQN, MAC address and adapter name) to the part
// shared with refreshPort.
void fillIscsiPort(PrivDb *p, const wire::IscsiPortInfo &r) {
  copyBytes(p->iqn, r.iqn);
  copyBytes(p->mac, r.mac);
  fillIscsiLink(p, r);
  copyBytes(p->hba_name, r.hba_name);
}
#endif

#if ZVBV_FC
using PortPayload = wire::FcPortInfo;
#else
using PortPayload = wire::IscsiPortInfo;
#endif

// Rejected costs only the port at hand and discovery goes on; NoMemory makes the caller give up
// and free the whole database.
enum class Accept { Yes, Rejected, NoMemory };

// Links the hardware record (or, for a VN port, its physical port's) to a new port and
// applies the device filter.
Accept attachHardware(int fam, PrivDb *p, const PortPayload &rec, const wire::PciInfo &pci,
                      const char *physPath, bool native) {
  const bool newer = kFamilies[fam].newer;
#if ZVBV_FC
  // A VN port gets no record of its own and skips the device filter, because the record it borrows
  // has already passed it. Its physical port must therefore have been discovered earlier, or the
  // VN port is rejected.
  if (p->port_type == kNpivPortType) {
    HwInfo *hw = hwAt(pci);
    if (!hw) return Accept::Rejected;  // no physical port known at that location
    p->hw_info = hw;
    // The VN port is itself in g_pdb by now with hw_info set, so this lookup finds the parent only
    // because parentAt passes over VN ports.
    p->parent = parentAt(pci);
    return Accept::Yes;
  }
#endif
  HwInfo *hw = newHw();
  if (!hw) return Accept::NoMemory;
  // openPort later opens this path. Ports found through the channel get an empty one, as they need
  // no device node.
  snprintf(hw->phys_path, sizeof hw->phys_path, "%s", physPath);
  // The last argument is false only for a character device in the FC build; in the other three
  // combinations the chip revision is taken from the PCI record.
  fillHwFromPci(hw, pci, newer, !(kFc && !native));
  fillHwFromHead(hw, rec.h);
  hw->native_driver = native ? 1 : 0;
#if ZVBV_FC
  hw->npiv_count = rec.npiv_count;
  // Only the newer FC layout carries this value, so for other ports the field keeps its initial
  // value.
  if (native && newer) hw->mfw_version = fcTail(rec, true).mfw;
  if (!native) {
    // The description reported by the driver is replaced by a fixed text. Clearing the whole field
    // first leaves no remains of a longer description behind the new one.
    memset(hw->model_desc, 0, sizeof hw->model_desc);
    strcpy((char *)hw->model_desc, "Zavren 10G FCoE Adapter");
  }
#else
  hw->mfw_version = rec.mfw_version;
#endif
  p->hw_info = hw;
  // The record is already linked at this point and has to be taken out again. p->hw_info still
  // holds the old address afterwards, so a caller that gets Rejected must drop p without using it;
  // both discoveries do so.
  if (!deviceAccepted(hw->device_id)) {
    removeRecord(g_hw, hw);
    return Accept::Rejected;
  }
  return Accept::Yes;
}

}  // namespace

// ---- device tables ----
namespace {
// Vendor, device, subsystem vendor and subsystem device id; a board matches only if all four
// agree.
struct QuadRow {
  uint16_t vid, did, svid, sdid;
};
#if ZVBV_FC
// The row of 0xFFFF values ends the search loop and must stay last, because no element count is
// used.
const QuadRow kQuad[] = {
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0036}, {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0037},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0003}, {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0004},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0005}, {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0006},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x0010}, {ZV_VID_MAKER, 0x8080, ZV_VID_TAVORN, 0x1010},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};
#else
// Board vendors of the quad-port boards: Kessa, Tavorn and Morrin.
const QuadRow kQuad[] = {
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0036},  {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0037},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0041},  {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x0062},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x0063},  {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0065},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0066},  {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0003},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0004},  {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0005},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0006},  {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x0010},
    {ZV_VID_MAKER, 0x808C, ZV_VID_KESSA, 0x0228},  {ZV_VID_MAKER, 0x808C, ZV_VID_KESSA, 0x027B},
    {ZV_VID_MAKER, 0x8084, ZV_VID_TAVORN, 0x1010}, {ZV_VID_MAKER, 0x808C, ZV_VID_MORRIN, 0x807B},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MORRIN, 0x8081}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};
#endif
}  // namespace

// The result is inverted compared with a usual predicate: 0 means the board is in the table, 1
// that it is not.
int ZVBV_FN(is_quad_port_b4)(uint16_t vid, uint16_t did, uint16_t svid, uint16_t sdid) {
  for (const QuadRow *r = kQuad; r->vid != 0xFFFF; ++r)
    if (r->vid == vid && r->did == did && r->svid == svid && r->sdid == sdid) return 0;
  return 1;
}

bool isNewerFamily(uint16_t did) {
  // The mask 0xFEFF ignores bit 8, so in the FC build both 0x8080 and 0x8180 qualify (0x8180 &
  // 0xFEFF = 0x8080). The iSCSI build treats 0x8084 and 0x8184 alike.
  return kFc ? ((did & 0xFEFF) == 0x8080 || did == 0x165C) : ((did & 0xFEFF) == 0x8084 || did == 0x165E);
}

bool deviceAccepted(uint16_t did) {
  // These ids are accepted in both builds. Newer devices are split by build below, so the FC
  // library does not list the iSCSI functions and vice versa.
  switch (did) {
    case 0x16A1: case 0x16A2: case 0x16A4: case 0x16A5: case 0x16AE:
    case 0x1662: case 0x1663: case 0x168E:
      return true;
    default:
      break;
  }
  if (kFc) return did == 0x165C || (did & 0xFEFF) == 0x8080;
  return did == 0x165E || (did & 0xFEFF) == 0x8084;
}

// ---- discovery ----
static int discoveryOutOfMemory(int fd) {
  // Drops both lists completely, including ports that an earlier discovery added, so no PrivDb or
  // HwInfo pointer may be used afterwards. Channel discovery passes -1 because it has no
  // descriptor to close.
  freePortDatabase();
  if (fd >= 0) zvos_close(fd);
  return 1;
}

// Through a character device.
int ZVBV_FN(find_all_instances)(int fam, const char *drvName, int *count) {
  const char *fn = kFc ? "zvbvfc_find_all_instances" : (fam ? "zvbvis_find_all_instances_b4" : "zvbvis_find_all_instances");
  char path[256];
  snprintf(path, sizeof path, "%s%s", kCharDir, drvName);
  {
    // The node is first opened read-only and checked with fstat, so a path that is not a character
    // device is turned down before it is opened for writing and sent ioctls.
    int fd = zvos_open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    bool ok = false;
    if (fd < 0) {
      Msg(kDbgErr, fn)(": file open failed.");
    } else {
      if (zvos_fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) ok = true;
      else Msg(kDbgErr, fn)(": file not char node.");
      zvos_close(fd);
    }
    if (!ok) {
      Msg(kDbgErr, fn)(": not found: ")(path);
      return 1;
    }
  }
  int fd = zvos_open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    Msg(kDbgErr, fn)(": char device open error.");
    return 1;
  }
  int hbaCount = 0;
  if (ZVBV_FN(get_hba_count)(fam, fd, &hbaCount) != 0) {
    Msg(kDbgErr, fn)(": hba count failed.");
    zvos_close(fd);
    return 1;
  }
  if (!ensureLists()) return discoveryOutOfMemory(fd);
  // A negative count from the driver is treated as no adapters.
  int remaining = hbaCount < 0 ? 0 : hbaCount;
  int found = 0;
  // d numbers driver instances while remaining counts adapters still expected. With a count of 2
  // and no host number from instance 0, remaining stays 2, instances 1 and 2 are tried, and the
  // loop ends after them with drvr_inst values 1 and 2.
  for (uint32_t d = 0; remaining > 0 && d < kMaxHbas; ++d) {
    PrivDb *p = newPort();
    if (!p) {
      Msg(kDbgErr, fn)(": inst=", d, 10)(" mem alloc failed, exiting");
      return discoveryOutOfMemory(fd);
    }
    // Has to be set before the first request for this port, since every request header takes its
    // adapter selection from it.
    p->drvr_inst = d;
    uint32_t hostNo = 0;
    if (ZVBV_FN(get_hostno)(fam, p, fd, &hostNo) != 0) {
      Msg(kDbgErr, fn)(": host no failed.");
      removeRecord(g_pdb, p);
      continue;
    }
    p->host_no = hostNo;
    PortPayload rec;
    memset(&rec, 0, sizeof rec);
    uint32_t drv = 0;
    if (charQuery(fam, fd, p, Op::Port, &rec, &drv) == 0) {
#if ZVBV_FC
      fillFcPort(p, rec, false);
#else
      fillIscsiPort(p, rec);
#endif
    } else {
      // A failed port query is only logged. The fields it would have filled keep their initial
      // values, and the PCI query that follows decides whether the port is kept.
      Msg(kDbgErr, fn)("(", (uint64_t)fd, 10)("): get port info ioctl failed. stat=", drv, 16)(" errno=", (uint64_t)errno, 16);
    }
    wire::PciInfo pci;
    memset(&pci, 0, sizeof pci);
    if (charQuery(fam, fd, p, Op::Pci, &pci, &drv) != 0) {
      Msg(kDbgErr, fn)("(", (uint64_t)fd, 10)("): get pci info ioctl failed. stat=", drv, 16)(" errno=", (uint64_t)errno, 16);
      // The instance had a host number, so it uses up one of the expected adapters even though its
      // port is dropped.
      removeRecord(g_pdb, p);
      --remaining;
      continue;
    }
    Accept a = attachHardware(fam, p, rec, pci, path, false);
    if (a == Accept::NoMemory) {
      Msg(kDbgErr, fn)(": inst=", d, 10)(" hw info mem alloc failed, exiting");
      return discoveryOutOfMemory(fd);
    }
    if (a == Accept::Rejected) {
      removeRecord(g_pdb, p);
      --remaining;
      continue;
    }
#if ZVBV_FC
    // Runs after fillFcPort because it searches the proc files for the WWPN, and it replaces the
    // port_state taken from the driver's record.
    ZVBV_FN(get_vrn2fc_link_state)(p);
#endif
    ZVBV_FN(print_priv_data)(p);
    ++found;
    --remaining;
  }
  // This descriptor serves discovery only; openPort opens the device again through phys_path.
  zvos_close(fd);
  *count = found;
  Msg(kDbgTrace, fn)(": found ", (uint64_t)found, 10)(" instances, exiting ret=", 0, 10);
  return 0;
}

// Through the management channel.
int ZVBV_FN(lx2nt_find_all_instances)(int fam, const char *drvName, uint32_t *count) {
  const char *fn = drvName;
  // The channel is opened once and stays open after this function, also when a later step fails,
  // because queries and SCSI commands go through it.
  if (!g_handle[fam]) {
    int rc = vmk_MgmtUserInit(const_cast<vmk_MgmtApiSignature *>(signature(fam)),
                              kFamilies[fam].cookie, &g_handle[fam]);
    if (rc != 0) {
      // Reset so that the null tests elsewhere see the channel as closed and a later discovery
      // tries again.
      g_handle[fam] = nullptr;
      Msg(kDbgErr, fn)(": vmk init failed. rc=", (uint64_t)(int64_t)rc, 10);
      return 1;
    }
  }
  wire::HbaCount cnt = {0, 0};
  // Success needs both the invocation result and the status in the record to be 0. Unlike the
  // other queries this record has no separate header, so nativeQuery is not used.
  if (vmk_MgmtUserCallbackInvokeInt(g_handle[fam], 0, kCbCount, 1, &cnt) != 0 || cnt.status != 0) {
    Msg(kDbgErr, fn)(": get hba count failed.");
    return 1;
  }
  if (!ensureLists()) return discoveryOutOfMemory(-1);
  // A negative count becomes 0 and a large one is capped at 256, which bounds the number of kernel
  // calls below.
  uint32_t n = cnt.hba_cnt < 0 ? 0 : (uint32_t)cnt.hba_cnt;
  if (n > kMaxHbas) n = kMaxHbas;
  uint32_t found = 0;
  for (uint32_t i = 0; i < n; ++i) {
    wire::HostNo hn;
    memset(&hn, 0, sizeof hn);
    hn.inst = i;
    if (vmk_MgmtUserCallbackInvokeInt(g_handle[fam], 0, kCbHostNo, 1, &hn) != 0 || hn.status != 0)
      continue;
    PortPayload rec;
    memset(&rec, 0, sizeof rec);
    uint32_t drv = 0;
    // Both queries have to succeed before a port record is created, so skipping an instance leaves
    // nothing to undo. The character-device discovery is more lenient and keeps a port whose port
    // query failed.
    if (nativeQuery(fam, hn.host_no, Op::Port, &rec, sizeof rec, &drv) != 0) continue;
    wire::PciInfo pci;
    memset(&pci, 0, sizeof pci);
    if (nativeQuery(fam, hn.host_no, Op::Pci, &pci, sizeof pci, &drv) != 0) continue;
    PrivDb *p = newPort();
    if (!p) return discoveryOutOfMemory(-1);
    p->host_no = hn.host_no;
#if ZVBV_FC
    // Native requests address the port by host number; the driver instance is merely recorded.
    p->drvr_inst = i;
    fillFcPort(p, rec, kFamilies[fam].newer);
#else
    fillIscsiPort(p, rec);
#endif
    // Must follow the fill step above, because in the FC build attachHardware decides by
    // p->port_type whether the port is a VN port.
    Accept a = attachHardware(fam, p, rec, pci, "", true);
    if (a == Accept::NoMemory) return discoveryOutOfMemory(-1);
    if (a == Accept::Rejected) {
      removeRecord(g_pdb, p);
      continue;
    }
    ZVBV_FN(print_priv_data)(p);
    ++found;
  }
  *count = found;
  Msg(kDbgTrace, fn)(": found ", found, 10)(" instances, exiting rval=", 0, 10);
  return 0;
}

// Runs the discoveries of the load sequence; answers the number of ports found, and through
// `fail` whether the load must fail for want of ports.
int discoverAll(bool *fail) {
  *fail = false;
  int total = 0;
  bool olderCharFailed = false, newerFailed = false;
  // Older family: channel first, else its character device.
  uint32_t n = 0;
  // A channel that answers with zero ports counts as success, so the character device is tried
  // only if the channel itself fails.
  if (ZVBV_FN(lx2nt_find_all_instances)(0, kFamilies[0].sigName, &n) == 0) {
    total += (int)n;
  } else {
    int c = 0;
    if (ZVBV_FN(find_all_instances)(0, kFamilies[0].charDev, &c) == 0) total += c;
    else olderCharFailed = true;
  }
  n = 0;
  if (ZVBV_FN(lx2nt_find_all_instances)(1, kFamilies[1].sigName, &n) == 0) {
    // In the FC build the newer family has no character device, so a failed channel goes straight
    // to the last branch.
    total += (int)n;
  } else if (kFamilies[1].charDev) {
    int c = 0;
    if (ZVBV_FN(find_all_instances)(1, kFamilies[1].charDev, &c) == 0) total += c;
    else newerFailed = true;
  } else {
    newerFailed = true;
  }
  // An allocation failure in a discovery freed everything found so far.
  if (!g_pdb || g_pdb->count == 0) total = 0;
  // Having no ports fails the load only if the older family's character device failed too. If its
  // channel answered and simply listed none, the load goes on with an empty database.
  if (total == 0) {
    *fail = olderCharFailed;
    (void)newerFailed;
  }
  return total;
}

// Clearing each handle makes later native requests fail without a kernel call and lets a new
// discovery open the channel again.
void closeChannels() {
  for (auto &h : g_handle) {
    if (h) vmk_MgmtUserDestroy(h);
    h = nullptr;
  }
}

void freePortDatabase() {
  // Resetting the pointers makes a second call harmless and lets ensureLists start afresh. Nothing
  // here closes the descriptors held in oshandle, which is the job of cleanup_hbas.
  if (g_pdb) ZVBV_FN(dlist_destroy)(g_pdb);
  if (g_hw) ZVBV_FN(dlist_destroy)(g_hw);
  g_pdb = g_hw = nullptr;
}

// ---- lookups ----
PrivDb *ZVBV_FN(get_pdb_from_user_instance)(uint32_t instance) {
  // Instances number the ports in list order without VN ports. For a list of physical, VN,
  // physical, instance 1 is the third entry.
  if (!g_pdb || g_pdb->count == 0) return nullptr;
  uint32_t i = 0;
  for (DlNode *n = g_pdb->head->next; n != g_pdb->head; n = n->next) {
    PrivDb *p = (PrivDb *)n->data;
    if (kFc && p->port_type == kNpivPortType) continue;
    if (i++ == instance) return p;
  }
  return nullptr;
}

namespace {
// The first port of the open handle that `match` accepts; handle 0 is logged and has none.
template <typename Match>
PrivDb *portOfHandle(uint32_t handle, Match match) {
  // Closed ports carry handle 0, so without this test a zero handle would match the first of them.
  if (handle == 0) {
    Msg(kDbgErr, kLibName)(": invalid handle");
    return nullptr;
  }
  if (!g_pdb || g_pdb->count == 0) return nullptr;
  for (DlNode *n = g_pdb->head->next; n != g_pdb->head; n = n->next) {
    PrivDb *p = (PrivDb *)n->data;
    // A VN port shares the handle of its physical port, so a handle alone may fit several entries
    // and the predicate decides between them.
    if (p->hw_info && p->hw_info->apihandle == handle && match(p)) return p;
  }
  return nullptr;
}
}  // namespace

PrivDb *ZVBV_FN(get_pdb_from_user_handle)(uint32_t handle) {
  return portOfHandle(handle, [](const PrivDb *p) { return !(kFc && p->port_type == kNpivPortType); });
}

// Compares the index alone and does not look at the port type, so the first port under the handle
// with that index is returned.
PrivDb *ZVBV_FN(get_vn_pdb_from_user_handle)(uint32_t handle, uint32_t npivIndex) {
  return portOfHandle(handle, [npivIndex](const PrivDb *p) { return p->npiv_index == npivIndex; });
}

// Inverse of get_pdb_from_user_instance. In a list of physical, VN, physical the third entry gives
// 1, the VN port also gives 1 because one physical port precedes it, and a port not in the list
// gives 2, the count of physical ports.
uint32_t ZVBV_FN(get_instance_from_pdb)(const PrivDb *p) {
  uint32_t i = 0;
  if (!g_pdb || g_pdb->count == 0) return 0;
  for (DlNode *n = g_pdb->head->next; n != g_pdb->head; n = n->next) {
    const PrivDb *q = (const PrivDb *)n->data;
    if (q == p) return i;
    if (!(kFc && q->port_type == kNpivPortType)) ++i;
  }
  return i;
}

// ---- queries ----
int query(PrivDb *p, Op op, void *payload, size_t len, uint32_t *drv) {
  *drv = 0;
  // native_driver picks the interface and the device id picks the family. len matters only for the
  // channel, since a character device just gets the payload's address.
  int fam = familyOf(p);
  if (p->hw_info && p->hw_info->native_driver) return nativeQuery(fam, p->host_no, op, payload, len, drv);
  if (!kFamilies[fam].charDev) return 1;
  // A port that has not been opened has no usable descriptor; charRequest turns a negative one
  // into a logged error.
  return charQuery(fam, p->hw_info ? p->hw_info->oshandle : -1, p, op, payload, drv);
}

int refreshPort(PrivDb *p, uint32_t *drv) {
  PortPayload rec;
  memset(&rec, 0, sizeof rec);
  int rc = query(p, Op::Port, &rec, sizeof rec, drv);
  // The answer is read into a local record, so a failed refresh leaves the port's last known
  // values in place.
  if (rc != 0 || *drv != 0) return 1;
#if ZVBV_FC
  fillFcLink(p, rec);
  // The older FC driver's port state comes from its proc files, so it has to be read again after
  // fillFcLink has overwritten it.
  if (p->hw_info && !p->hw_info->native_driver) ZVBV_FN(get_vrn2fc_link_state)(p);
#else
  fillIscsiLink(p, rec);
#endif
  return 0;
}

int sendScsi(PrivDb *p, const ScsiCmnd *cmd, uint32_t dataLen, uint8_t *data, uint8_t *sense,
             uint16_t *senseLen, uint32_t *drv) {
  *drv = 0;
  // Direction 1 reads from the device and 2 writes to it; other values are sent as 0, a command
  // without data.
  uint8_t dir = (cmd->Direction == 1 || cmd->Direction == 2) ? cmd->Direction : 0;
  uint8_t cdbLen = cmd->CDBLength > 16 ? 16 : cmd->CDBLength;
  // Unusable arguments give -1, before anything is sent and with *senseLen untouched, while driver
  // and transport failures give 1.
  if (dir && dataLen && !data) return -1;
  // At most 256 sense bytes are requested, and the caller's sense buffer must hold that many or
  // SenseLength, whichever is smaller.
  uint16_t room = cmd->SenseLength > 256 ? 256 : cmd->SenseLength;
  int fam = familyOf(p);
  if (p->hw_info && p->hw_info->native_driver) {
    // The channel carries the data inside the record, which limits its size. A character device
    // gets the buffer's address instead, so this limit does not apply there.
    if (dir && dataLen > wire::kScsiDataMax) return -1;
    using R = wire::Rec<wire::ScsiCmdInline>;
    // A quarter megabyte of room for data: only the head and the data this command can move are
    // cleared, as the driver reads and writes no further.
    constexpr size_t kHead = offsetof(R, p) + offsetof(wire::ScsiCmdInline, data_buffer);
    R *r = (R *)malloc(sizeof(R));
    if (r) memset(r, 0, kHead + (dir ? dataLen : 0));
    if (!r) {
      Msg(kDbgErr, kFamilies[fam].sigName)("(", p->host_no, 10)("): pcmd_cb alloc failed.");
      *drv = 10;
      return 1;
    }
    r->hdr.host_no = p->host_no;
    r->p.lun_ext = cmd->ScsiLunNumExt;
    r->p.tgt = cmd->ScsiTgtNum;
    r->p.lun = cmd->ScsiLunNum;
    r->p.direction = dir;
    r->p.cdb_len = cdbLen;
    memcpy(r->p.cdb, cmd->CDB, cdbLen);
    r->p.sense_len = room;
    if (dir) r->p.data_len = dataLen;
    // Data for the device has to be in the record before the call; data read from it is copied out
    // afterwards, for direction 1 only.
    if (dir == 2 && dataLen) memcpy(r->p.data_buffer, data, dataLen);
    int rc = g_handle[fam] ? vmk_MgmtUserCallbackInvokeInt(g_handle[fam], 0, kCbScsi, 1, r) : -1;
    int err = errno;
    *drv = r->hdr.status;
    int out = 0;
    if (r->hdr.status != 0) {
      Msg(kDbgErr, kFamilies[fam].sigName)(": send scsi cmd native failed, status=", r->hdr.status, 10);
      out = 1;
    } else if (rc != 0) {
      Msg(kDbgErr, kFamilies[fam].sigName)(": send scsi cmd native function failed, errno=", (uint64_t)err, 16);
      out = 1;
    }
    if (out == 0 && dir == 1) {
      // The length reported by the driver is capped by what the caller has room for: with dataLen
      // 512, an answer of 36 copies 36 bytes and an answer of 4096 copies 512.
      uint32_t n = r->p.data_len;
      if (n > dataLen) n = dataLen;
      if (n > wire::kScsiDataMax) n = wire::kScsiDataMax;
      if (n) memcpy(data, r->p.data_buffer, n);
    }
    // Sense data is copied on failure as well, because that is when it explains what went wrong.
    // With room for 256 bytes and 18 reported, 18 are copied.
    uint16_t sl = r->p.sense_len < room ? r->p.sense_len : room;
    memcpy(sense, r->p.sense, sl);
    *senseLen = sl;
    free(r);
    return out;
  }
  if (!kFamilies[fam].charDev) return 1;
  wire::ScsiCmdAddr c;
  memset(&c, 0, sizeof c);
  c.lun_ext = cmd->ScsiLunNumExt;
  c.tgt = cmd->ScsiTgtNum;
  c.lun = cmd->ScsiLunNum;
  c.direction = dir;
  c.cdb_len = cdbLen;
  // Copies 16 bytes whatever the command length, so the CDB array must be readable to that extent;
  // cdb_len tells the driver how many count.
  memcpy(c.cdb, cmd->CDB, 16);
  c.sense_len = room;
  if (dir) {
    c.data_len = dataLen;
    // The driver works directly on the caller's buffer, so no copy is needed before or after the
    // request.
    c.data_addr = (uint64_t)(uintptr_t)data;
  }
  int rc = charRequest(fam, p->hw_info ? p->hw_info->oshandle : -1, 8, p, &c, drv,
                       ": send scsi cmd ioctl failed, ioctl_status=",
                       ": send scsi cmd ioctl function failed, errno=");
  uint16_t sl = c.sense_len < room ? c.sense_len : room;
  memcpy(sense, c.sense, sl);
  *senseLen = sl;
  return rc;
}

// ---- open and close ----
int openPort(PrivDb *p, uint32_t instance, uint32_t *handle) {
  HwInfo *hw = p->hw_info;
  if (!hw) return 1;
  if (hw->native_driver) {
    // Adding 1 keeps instance 0 apart from handle 0, which stands for a closed port. Instance 0
    // gets handle 1.
    hw->apihandle = instance + 1;
    ++hw->open_cnt;
    *handle = hw->apihandle;
    return 0;
  }
  // Further opens share the descriptor and handle of the first and only raise the count, so each
  // needs its own closePort.
  if (hw->open_cnt != 0) {
    ++hw->open_cnt;
    *handle = hw->apihandle;
    return 0;
  }
  const char *fn = kFc ? "zvbvfc_open_adapter" : "zvbvis_open_adapter";
  int fd = zvos_open(hw->phys_path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    Msg(kDbgErr, fn)("(", instance, 10)("): error opening adapter=", (uint64_t)err, 10)(", fd=", (uint64_t)(int64_t)fd, 10);
    // The result is the positive errno of the failed open, or -1 if none was set, and the open
    // count stays unchanged.
    return err > 0 ? err : -1;
  }
  hw->oshandle = fd;
  hw->apihandle = instance + 1;
  ++hw->open_cnt;
  Msg(kDbgErr, fn)("(", instance, 10)("): opened adapter instance.");
  *handle = hw->apihandle;
  return 0;
}

int closePort(PrivDb *p) {
  HwInfo *hw = p->hw_info;
  if (!hw || hw->open_cnt == 0) return 0;
  // Only the last close goes on to release the descriptor; until then the handle stays valid for
  // the other users.
  if (hw->open_cnt > 1) {
    --hw->open_cnt;
    return 0;
  }
  if (!hw->native_driver && hw->oshandle >= 0) {
    if (zvos_close(hw->oshandle) != 0) return errno > 0 ? errno : -1;
  }
  // With the handle back at 0, portOfHandle no longer finds the port, and -1 keeps cleanup_hbas
  // from closing the descriptor a second time.
  hw->oshandle = -1;
  hw->apihandle = 0;
  hw->open_cnt = 0;
  return 0;
}

void ZVBV_FN(cleanup_hbas)() {
  if (!g_pdb || g_pdb->count == 0) return;
  for (DlNode *n = g_pdb->head->next; n != g_pdb->head; n = n->next) {
    PrivDb *p = (PrivDb *)n->data;
    HwInfo *hw = p->hw_info;
    if (!hw) continue;
    // Closes regardless of how many users are left, so outstanding handles stop working.
    hw->open_cnt = 0;
    if (hw->oshandle != -1) {
      Msg(kDbgTrace, kLibName)(": closing handle=", (uint64_t)hw->oshandle, 10);
      zvos_close(hw->oshandle);
    }
    // A VN port leads to the same HwInfo as its physical port. Setting -1 on the first visit makes
    // sure the descriptor is closed just once.
    hw->oshandle = -1;
    hw->apihandle = 0;
    // Without a path a character-device port cannot be opened again until a new discovery fills
    // the list.
    hw->phys_path[0] = '\0';
  }
}

// ---- older FCoE driver's proc files ----
static int procEntry(const struct dirent *e) {
  // Filter for scandir: a nonzero result keeps the entry, so the two directory links are left out.
  return strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
}

void ZVBV_FN(get_vrn2fc_link_state)(PrivDb *p) {
  // The state is 4 unless a proc file shows this port as ready, so a missing directory or
  // unreadable file also ends in 4.
  p->port_state = 4;
  struct dirent **list = nullptr;
  int n = zvos_scandir(kProcDir, &list, procEntry, alphasort);
  // A negative result means the scan failed; list may then still be null, which free accepts.
  if (n <= 0) {
    free(list);
    return;
  }
  char wwpn[32];
  // Written as lower-case hexadecimal without a prefix, so 0x500A becomes "500a". The search below
  // is case-sensitive and depends on that form.
  snprintf(wwpn, sizeof wwpn, "%02llx", (unsigned long long)p->wwpn);
  bool matched = false;
  // At most 128 files are read and the search ends at the first match, but all n entries are freed
  // afterwards.
  for (int i = 0; i < n && i < 128 && !matched; ++i) {
    char name[33];
    snprintf(name, sizeof name, "%.32s", list[i]->d_name);
    char path[300];
    snprintf(path, sizeof path, "%s/%s", kProcDir, name);
    FILE *f = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
    if (!f) continue;
    char line[256];
    // The three texts must appear in order and on separate lines, as one line advances the stage
    // by at most one. This ties the ready state to the WWPN found before it instead of to another
    // port in the file.
    int stage = 0;
    while (fgets(line, sizeof line, f)) {
      if (stage == 0 && strstr(line, "SCSI Device Information")) stage = 1;
      else if (stage == 1 && strstr(line, wwpn)) stage = 2;
      else if (stage == 2 && strstr(line, "LPORT_ST_READY")) {
        p->port_state = 8;
        matched = true;
        stage = 0;
      }
    }
    fclose(f);
  }
  for (int i = 0; i < n; ++i) free(list[i]);
  free(list);
}

// ---- trace dump of a port ----
namespace {
void dumpText(const char *label, const uint8_t *s, size_t n) {
  char buf[260];
  // The driver's text fields need not be NUL-terminated, so the length is limited by the field
  // size and by the buffer, leaving one byte for the terminator.
  size_t len = strnlen((const char *)s, n < sizeof buf - 1 ? n : sizeof buf - 1);
  memcpy(buf, s, len);
  buf[len] = '\0';
  Msg(kDbgTrace, nullptr)(label)(buf);
}
void dumpBytes(const char *label, const uint8_t *b, size_t n) {
  char buf[64];
  size_t k = 0;
  // Each byte after the first takes three characters, so 16 bytes need 2 + 15 * 3 = 47 and fit
  // into 64. n has to be at least 1, since only this loop fills the buffer; callers pass 4, 6 or
  // 16.
  for (size_t i = 0; i < n && k < sizeof buf; ++i)
    k += (size_t)snprintf(buf + k, sizeof buf - k, i ? ":%02x" : "%02x", b[i]);
  Msg(kDbgTrace, nullptr)(label)(buf);
}
void dumpNum(const char *label, uint64_t v, int radix) { Msg(kDbgTrace, nullptr)(label, v, radix); }
}  // namespace

void ZVBV_FN(print_priv_data)(const PrivDb *p) {
  // Checked up front so that a discovery without tracing does not format several dozen lines per
  // port.
  if (!(g_dbgMask & kDbgTrace)) return;
  const HwInfo *h = p->hw_info;
  // An empty record stands in for a missing one, so the lines below need no null test of their
  // own.
  static const HwInfo none;
  if (!h) h = &none;
  Msg(kDbgTrace, nullptr)(" API Private Data:");
  dumpText(" phys_path: ", (const uint8_t *)h->phys_path, sizeof h->phys_path);
  dumpNum(" drvr_inst: ", p->drvr_inst, 10);
  dumpNum(" host_no: ", p->host_no, 10);
#if ZVBV_FC
  dumpNum(" wwnn: ", p->wwnn, 16);
  dumpNum(" wwpn: ", p->wwpn, 16);
  dumpNum(" port_id: ", p->port_id, 16);
  dumpNum(" port_type: ", p->port_type, 16);
  dumpNum(" port_state: ", p->port_state, 16);
  dumpBytes(" mac: ", p->mac, 6);
  dumpNum(" tgt_cnt: ", p->tgt_cnt, 10);
  dumpNum(" fcf_cnt: ", p->fcf_cnt, 10);
  dumpNum(" vlan: ", p->vlan, 10);
  dumpNum(" npiv_count: ", h->npiv_count, 10);
  dumpNum(" npiv_index: ", p->npiv_index, 10);
#else
  dumpText(" iqn: ", p->iqn, sizeof p->iqn);
  dumpBytes(" mac: ", p->mac, 6);
  dumpNum(" ipv4_port: ", p->ipv4_port, 10);
  dumpBytes(" ipv4addr: ", p->ipv4addr, 4);
  dumpBytes(" subnet: ", p->subnet, 4);
  dumpBytes(" gateway: ", p->gateway, 4);
  dumpNum(" ipv6_port: ", p->ipv6_port, 10);
  dumpBytes(" ipv6addr: ", p->ipv6addr, 16);
  dumpBytes(" ipv6_linklocal: ", p->ipv6_linklocal, 16);
  dumpBytes(" ipv6_router: ", p->ipv6_router, 16);
  dumpNum(" vlan_enabled: ", p->vlan_enabled, 10);
  dumpNum(" vlan_priority: ", p->vlan_priority, 10);
  dumpNum(" vlan_id: ", p->vlan_id, 10);
#endif
  dumpText(" manufacturer: ", h->manufacturer, sizeof h->manufacturer);
  dumpText(" model_name: ", h->model_name, sizeof h->model_name);
  dumpText(" model_desc: ", h->model_desc, sizeof h->model_desc);
  dumpText(" serial_num: ", h->serial_num, sizeof h->serial_num);
  dumpText(" driver_version: ", h->driver_version, sizeof h->driver_version);
  dumpText(" driver_date: ", h->driver_date, sizeof h->driver_date);
  dumpText(" driver_name: ", h->driver_name, sizeof h->driver_name);
  dumpNum(" driver_loaded: ", h->driver_loaded, 16);
  dumpText(" fw_version: ", h->fw_version, sizeof h->fw_version);
  dumpNum(" vendor_id: ", h->vendor_id, 16);
  dumpNum(" device_id: ", h->device_id, 16);
  dumpNum(" ssvendor_id: ", h->ssvendor_id, 16);
  dumpNum(" ssdevice_id: ", h->ssdevice_id, 16);
  dumpNum(" pci_domain: ", h->pci_domain, 16);
  dumpNum(" pci_bus: ", h->pci_bus, 16);
  dumpNum(" pci_dev: ", h->pci_dev, 16);
  dumpNum(" pci_func: ", h->pci_func, 16);
  dumpNum(" pci_rev: ", h->pci_rev, 16);
  dumpNum(" port_sup_speed: ", p->port_sup_speed, 16);
  dumpNum(" port_speed: ", p->port_speed, 16);
  dumpNum(" mtu: ", p->mtu, 10);
  dumpNum(" phy port_number: ", h->phy_port_number, 16);
}

}  // namespace zvbv

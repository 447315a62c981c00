// The model of the simulated host in use, for the simulated drivers, the OS seam, the stand-in
// libvmkmgmt, the tools and tests. Never included by product code.
//
//   zvsim::HostPtr h = zvsim::currentHost();      // loads or reloads as needed
//   const zvsim::Function *f = h->functionByNic("vmnic30");
//   zvsim::BoardModel &b = h->board(*f->adapter);
//   uint8_t buf[4096]; b.nvmRead(0, buf, sizeof buf);
//   std::string ring = h->setting(*f, "ring");    // "rx 1019/4078 tx 4078/4078"
//   h->setSetting(*f, "mtu", "9000");              // seen by the next process too
//
// Which host: ZV_SIMHOST names the folder (read on every currentHost() call, so a Session
// that exports another folder is followed). Unset: the built-in host in
// ${XDG_STATE_HOME:-$HOME/.local/state}/fendrocli/host, made on first use and remade when
// the embedded description changes. A folder holding only host.conf is generated on first
// use; a folder without host.conf is an empty host (no adapters, [host] defaults).
//
// Locking: never hold a StateLock while calling a get/set of this header; flock belongs to the
// descriptor, so the nested call would wait for the outer one.
//
// Lifetime: a HostPtr is a snapshot of the description; hold it for one request, never
// across requests. currentHost() gives a fresh one when the generation word changed
// (zvsim-ctl set/hotplug/reset, a Session change). Mutable stores (settings, port state, NVM,
// registers, faults) are files: a get answers from the process's copy while the host's state
// word has not moved (no system call), a set writes under the exclusive lock and moves it, so
// every process reads its copy again at its next request.
//
// Errors: a description that does not load throws LoadError from currentHost();
// currentHostOrExit() prints "zvsim: FILE:LINE: message" to stderr and exits with 78.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zvsim/host_spec.h"
#include "zvsim/journal.h"

namespace zvsim {

class BoardModel;
struct HostRuntime;
struct Function;
struct Port;
struct Store;

// The [host] section with defaults applied.
struct HostInfo {
  std::string nodename = "localhost", sysname = "VMkernel", release = "6.7.0", version = "#1 SMP",
              machine = "x86_64";
  std::string ftVmkVersion, vmwareRelease, hostnqn;  // empty: file not rendered
  std::string iscsiInitiator;                        // empty: no initiator-name file
  uint32_t euid = 0;
  std::string rootGroup = "root";
  int mappers = -1;  // -1: count the real mappers
  std::string mem;   // /dev/mem image name, or empty
  std::vector<std::string> driversOff;
  std::string journal = "on";  // on | off | files
  uint32_t sleepCapUs = 1000;
  uint32_t ipcSalt = 0;  // never 0 once loaded (auto: from the lock page)
  bool driverOff(const std::string &name) const;
};

// Chip families of [adapter] kind.
enum class Family { Hr3, F7412, F86531, F867xx };

struct Adapter {
  std::string name;
  const Section *spec = nullptr;
  std::string board;  // catalogue name, or empty when given by ids
  uint32_t vid = 0, did = 0, svid = 0, sdid = 0;
  Family family = Family::F867xx;
  std::string kind;  // hr3 | 7412 | 86531 | 867xx
  std::string chip;  // 7419, b3, kite, wren, kitep ...
  uint8_t rev = 0;
  unsigned domain = 0, bus = 0, dev = 0;
  std::string pci;  // "0000:3b:00"
  unsigned ports = 1;
  std::string nvm;       // as written
  std::string shmem;     // recipe of the boot-time shared memory (86531/864xx), or empty
  uint32_t nvmSize = 0;  // bytes of state/adapters/A/nvm.bin
  std::string model;     // pci.ids text (catalogue model unless given)
  std::string mfw;
  int temperature = 0;
  bool portSwap = false;  // 86531/864xx: the board's port-swap strap
  std::vector<const Function *> functions;  // in [function] order
  std::vector<const Port *> portList;       // index order
  unsigned index = 0;                       // in Host::adapters()
};

struct Port {
  std::string adapterName;
  const Adapter *adapter = nullptr;
  unsigned index = 0;
  std::string id;  // "K25.0"
  const Section *spec = nullptr;  // may be a default (empty) section
};

struct Function {
  std::string pci;  // "0000:3b:00.0"
  unsigned domain = 0, bus = 0, dev = 0, fn = 0;
  const Section *spec = nullptr;
  const Adapter *adapter = nullptr;
  const Port *port = nullptr;
  uint32_t vid = 0, did = 0, svid = 0, sdid = 0;  // adapter's unless `ids` overrides
  uint8_t rev = 0;
  std::string nic;                     // service name; empty: storage-only function
  std::string driver, driverVersion;   // "kpnentv", "8.50.7.0"
  bool native = false;                 // kpnentv / vbre3 (no device file)
  bool legacy = false;                 // has a device file: a NIC whose driver is not native
  uint64_t instance = 0;               // native instance id (given or derived)
  std::vector<std::string> faultNames;  // nic, pci, adapter, driver: see Host::faultTargets
  std::string nativeTarget;            // "\tdrv=..\tinst=..\tif=..": its requests' journal fields
  std::string nicTarget;               // "\tif=..\tdrv=..": its device and socket requests' fields
  std::string devicePath() const;      // "/vmfs/devices/char/vmkdriver/<nic>" (legacy only)
};

// HBA-side sections are stored as sections for the storage drivers: [hba], [vnport],
// [session], [target], [lun]; the indexes are parsed from the names.
struct Hba {
  std::string name;
  const Section *spec = nullptr;
  std::string driver;
  const Function *function = nullptr;
  unsigned hostNo = 0;
};

class Host {
 public:
  ~Host();
  const std::string &dir() const { return dir_; }
  std::string rootPath(const std::string &hostPath = "") const;  // <dir>/root<hostPath>
  const HostSpec &spec() const { return spec_; }
  const HostInfo &info() const { return info_; }
  uint64_t generation() const { return generation_; }
  // Different for every model this process made: what a thread remembers of one is its own.
  uint64_t serial() const { return serial_; }
  // The per-process runtime of the folder this model was loaded from (null without one).
  HostRuntime *runtime() const { return runtime_; }

  const std::vector<Adapter> &adapters() const { return adapters_; }
  const std::vector<Function> &functions() const { return functions_; }  // [function] order
  const std::vector<Port> &ports() const { return ports_; }
  const std::vector<Hba> &hbas() const { return hbas_; }
  const Adapter *adapter(const std::string &name) const;
  const Port *port(const std::string &adapter, unsigned index) const;
  const Function *functionByNic(const std::string &nic) const;
  const Function *functionByPci(const std::string &pci) const;
  // Native functions of driver `driver` in [function] order.
  std::vector<const Function *> nativeFunctions(const std::string &driver) const;
  const Function *functionByInstance(const std::string &driver, uint64_t instance) const;
  const Hba *hba(const std::string &name) const;
  // Sections of a kind ("vnport", "session", "target", "lun", "file") in order.
  std::vector<const Section *> sections(const std::string &kind) const;
  // The [file] section of a host path ("/etc/vmware-release"), or nullptr: the seam answers
  // `open = fail` and `type = chr|blk MAJ:MIN` from it.
  const Section *fileSection(const std::string &hostPath) const;
  // A device node the storage model renders for a LUN (/dev/sdX block, /dev/sgN character):
  // true with S_IFBLK or S_IFCHR in `type` and the device numbers.
  bool deviceNode(const std::string &hostPath, unsigned *type, unsigned *major, unsigned *minor) const;
  // The names a request on `f` goes by, for checkFault(): nic, pci, adapter, driver.
  const std::vector<std::string> &faultTargets(const Function &f) const { return f.faultNames; }

  // Live per-function settings: every key of [function] (mtu, mac, pause, ring, coalesce,
  // wol, offload, link_modes, ifup, power, stat, selftest, rdma ...). A value set by a driver
  // or zvsim-ctl wins over the description; a driver may also keep keys of its own there.
  // List keys come back joined by "\n".
  std::string setting(const Function &f, const std::string &key) const;
  // Several keys of one function from one look-up of its live store: out[i] for keys[i].
  void settings(const Function &f, const char *const *keys, size_t n, std::string *out) const;
  std::vector<std::string> settingList(const Function &f, const std::string &key) const;
  // Calls `each(arg, value)` for each value settingList() gives, in its order, without a list made.
  void eachSetting(const Function &f, const std::string &key, void (*each)(void *, const std::string &),
                   void *arg) const;
  // The live store of a function's settings now (null without a folder), and the two above
  // read from one given: as portStore().
  std::shared_ptr<const Store> functionStore(const Function &f) const;
  void settings(const Function &f, const Store *s, const char *const *keys, size_t n, std::string *out) const;
  void eachSetting(const Function &f, const Store *s, const std::string &key,
                   void (*each)(void *, const std::string &), void *arg) const;
  // A number that stays the same while every live store this thread reads of this model stays
  // the one it read (the host's state word), or 0 when none can be promised (no folder, a
  // write under way, a folder removed): what was derived from the stores at a nonzero number
  // holds while the same number comes back.
  uint64_t storesWord() const;
  void setSetting(const Function &f, const std::string &key, const std::string &value);
  void setSettingList(const Function &f, const std::string &key, const std::vector<std::string> &v);
  // Live per-port state: keys of [port] (link, media, autoneg, phy, module, cage, fec, keenan,
  // speed, dcbx, lldp) plus any key a driver stores (e.g. mii.0 ... mii.31, dcbx.set).
  std::string portState(const Port &p, const std::string &key) const;
  // Several keys of one port from one look-up of its live store: out[i] for keys[i].
  void portStates(const Port &p, const char *const *keys, size_t n, std::string *out) const;
  // The live store those values come from now (null without a folder): a store does not
  // change, so what was derived from one holds while the same one comes back.
  std::shared_ptr<const Store> portStore(const Port &p) const;
  void portStates(const Port &p, const Store *s, const char *const *keys, size_t n, std::string *out) const;
  void setPortState(const Port &p, const std::string &key, const std::string &value);
  // Live link of a function's port, parsed.
  Link link(const Function &f) const;

  // The 256-byte configuration space of `f` (identity, command word, BARs, subsystem,
  // capabilities with PM D-state from `power` and PCIe link status from the port's link,
  // then `config` overrides). The same bytes on every road.
  std::array<uint8_t, 256> configSpace(const Function &f) const;

  // The board model of an adapter (identity, registers, NVM, mailbox ...).
  BoardModel &board(const Adapter &a) const {
    if (boardSlots_ && a.index < adapters_.size() && &adapters_[a.index] == &a)
      if (BoardModel *b = boardSlots_[a.index].load(std::memory_order_acquire)) return *b;
    return makeBoardOf(a);
  }
  BoardModel &board(const Function &f) const { return board(*f.adapter); }

  // Re-renders root/ from the description and the live state (the tools call this after a
  // change; product requests never do).
  void render() const;

 private:
  friend class HostLoader;
  Host() = default;
  BoardModel &makeBoardOf(const Adapter &a) const;
  // The live store of a function (slot = its index) or a port (functions, then its index).
  template <typename Path>
  std::shared_ptr<const Store> liveStore(const void *obj, const void *base, size_t count, size_t size, size_t first,
                                         Path path) const;
  std::string dir_;
  HostSpec spec_;
  HostInfo info_;
  uint64_t generation_ = 0;
  uint64_t serial_ = 0;
  HostRuntime *runtime_ = nullptr;
  std::vector<Adapter> adapters_;
  std::vector<Function> functions_;
  std::vector<Port> ports_;
  std::vector<Hba> hbas_;
  std::vector<const Function *> byInstance_;  // native functions by instance id
  std::vector<const Function *> byNic_;       // named functions by name, [function] order among equals
  std::vector<Section> defaultPorts_;
  mutable std::map<std::string, std::unique_ptr<BoardModel>> boards_;
  std::unique_ptr<std::atomic<BoardModel *>[]> boardSlots_;  // by adapter index, once made
  // Function and port stores as read at the state word `storesAt_`, by slot.
  mutable std::mutex storeMu_;
  mutable uint64_t storesAt_ = ~0ull;
  mutable std::vector<std::shared_ptr<const Store>> stores_;
  mutable std::map<std::string, std::set<std::string>> storeFolders_;  // store kind's folder -> object folders
};

using HostPtr = std::shared_ptr<Host>;

// The host in use (see above). Throws LoadError.
HostPtr currentHost();
// The same, printing "zvsim: FILE:LINE: message" and exiting 78 when it does not load.
HostPtr currentHostOrExit();
// The host in use for the length of one request, found as currentHostOrExit() finds it but
// without a reference count of its own: the thread's reference keeps the model, and a model
// the thread replaces while one of its leases is open lives until the last of them ends.
class HostLease {
 public:
  HostLease();
  ~HostLease() {
    if (--open_->count == 0 && open_->kept) dropKept();
  }
  HostLease(const HostLease &) = delete;
  HostLease &operator=(const HostLease &) = delete;
  Host &operator*() const { return *h_; }
  Host *operator->() const { return h_; }

  // The thread's leases now open, and whether it keeps replaced models for them.
  struct Open {
    unsigned count = 0;
    bool kept = false;
  };

 private:
  void dropKept();
  Host *h_;
  Open *open_;
};
// The folder of the host in use (ZV_SIMHOST, else the built-in location); no loading.
std::string currentHostDir();
// The same without a copy (valid until the thread's environment changes), with a number that
// moves whenever the thread's folder name changes.
const std::string &hostDirRef(uint64_t *serial);
// Opens the host of folder `dir` (generating it when only host.conf is there).
HostPtr openHost(const std::string &dir);
// The registry of semaphore sets made through the seam (<host>/ipc): record a set, forget a
// removed one, remove the sets whose processes are all gone (a load, `zvsim-ctl reset`) or
// every recorded set (`destroy`), each only while the system still shows the recorded set.
void ipcRecord(const std::string &dir, unsigned long key, int id);
// Enters this process (once) among the users of a recorded set it met without making it, so
// that the clean-up leaves the set while any process that made or met it lives.
void ipcNoteUser(const std::string &dir, int id);
void ipcForget(const std::string &dir, int id);
// Whether a line of the registry names set `id` (a set made through the seam).
bool ipcRecorded(const std::string &dir, int id);
void ipcSweepGone(const std::string &dir);
void ipcRemoveAll(const std::string &dir);
// Marks a change of the description or of rendered state: bumps the generation word.
void bumpGeneration(const std::string &dir);

// The host folder's flock, held for one request. Shared for reads, exclusive for writes.
// An exclusive hold is a write: the process's buffered journal lines are written first, and
// the host's state word moves on (every process reads its copies of the stores again). Holds
// nest within a thread; the descriptor stays open for the life of the process.
class StateLock {
 public:
  enum Mode { Shared, Exclusive };
  StateLock(const std::string &hostDir, Mode m);
  ~StateLock();
  StateLock(const StateLock &) = delete;
  StateLock &operator=(const StateLock &) = delete;

 private:
  void *rt_ = nullptr;
  bool began_ = false;
};

// Renderers of more host files (storage sysfs classes, /proc/scsi ...), registered from a
// static initialiser in their own .cpp inside libzvsim; run by Host::render() after the core
// files and before [file] sections. Files written must be recorded with noteRendered() so a
// later render removes them first.
using RenderHook = void (*)(const Host &h, const std::string &rootDir);
void registerRenderHook(RenderHook hook);
struct RenderHookRegistration {
  explicit RenderHookRegistration(RenderHook hook) { registerRenderHook(hook); }
};
// Writes a rendered file (host path, e.g. "/sys/class/fc_host/host5/port_state"), creating
// its folders, and records it.
void writeRendered(const Host &h, const std::string &hostPath, const std::string &data);

// ---- value helpers for drivers and tools ----
// Number in decimal or 0x hex, with optional K/M suffix; false on anything else.
bool parseNumber(const std::string &s, uint64_t *out);
// 12 hex digits or colon pairs.
bool parseMac(const std::string &s, std::array<uint8_t, 6> *out);
std::string macText(const std::array<uint8_t, 6> &m);  // "027a113b0000"
// "up 25000 full" | "up 1000 half" | "down".
bool parseLink(const std::string &s, Link *out);
// "k=v k=v ..." words (fec, phy, cage, wol, rdma, coalesce, offload, params) into pairs.
Fields parseWords(const std::string &s);
std::string wordsText(const Fields &f);
// "A.B.C.D/N [gw A.B.C.D]" (addresses in network order as in struct in_addr).
bool parseIpv4(const std::string &s, uint32_t *addr, uint32_t *mask, uint32_t *gw);
// A `stat`-style list entry "name=value".
bool parseNamedValue(const std::string &s, std::string *name, uint64_t *value);

}  // namespace zvsim

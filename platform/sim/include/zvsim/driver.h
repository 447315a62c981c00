// How simulated drivers plug into the stand-in libvmkmgmt and the OS seam.
//
// Two kinds of driver exist on the simulated host:
//  - a management-API driver (the native NIC drivers, the storage channel drivers) publishes
//    one API signature and a list of instances; libvmkmgmt matches a caller's signature
//    against the registered ones and hands each callback to the driver's invoke();
//  - a character-device driver owns device paths (the legacy NIC placeholders under
//    /vmfs/devices/char/vmkdriver, the storage devices under /dev/char/vmkdriver); the seam
//    asks it to open such a path and sends every ioctl on the descriptor to it.
// Drivers register themselves from a static initialiser in their own .cpp inside libzvsim:
//
//   namespace { MyDriver g_drv; zvsim::MgmtDriverRegistration g_reg(&g_drv); }
//
// Registered objects live for the whole process. Drivers reach host state only through the
// model API (host.h), so nothing here depends on which host is in use; each request they
// answer goes through a zvsim::Request (driver_request.h), which journals it and applies the
// fault plan.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace zvsim {

// ---- management-API drivers (libvmkmgmt) ----

struct MgmtCallbackDecl {
  uint64_t id = 0;
  std::vector<uint32_t> parmSizes;  // one entry per parameter, in call order
};

struct MgmtApiDecl {
  std::string name;    // e.g. "kpnentv"
  std::string vendor;  // e.g. "Zavren"
  uint32_t version = 0;
  uint64_t cookie = 0;
  std::vector<MgmtCallbackDecl> callbacks;

  const MgmtCallbackDecl *callback(uint64_t id) const {
    for (const auto &c : callbacks)
      if (c.id == id) return &c;
    return nullptr;
  }
};

struct MgmtInstance {
  uint64_t id = 0;
  std::string name;  // the interface name (vmnicN) for NIC drivers
};

class MgmtDriver {
 public:
  virtual ~MgmtDriver() = default;
  // The signature the driver registers (fixed for the process).
  virtual const MgmtApiDecl &api() const = 0;
  // Whether the host in use has the driver loaded: some function or HBA uses it and the
  // host does not list it in `drivers_off`. An unloaded driver makes init fail.
  virtual bool loaded() = 0;
  // The instances, in host order.
  virtual std::vector<MgmtInstance> instances() = 0;
  // Runs callback `cb` on instance `inst`; parms[i] points at api().callback(cb)->parmSizes[i]
  // bytes (libvmkmgmt has checked the count). Returns 0, or non-zero when the invoke itself
  // fails (the caller's records are then left as they are).
  virtual int invoke(uint64_t inst, uint64_t cb, void *const *parms, uint32_t nparms) = 0;
};

void registerMgmtDriver(MgmtDriver *d);
// Every registered driver, in registration order.
std::vector<MgmtDriver *> mgmtDrivers();
// The registered driver whose API name is `name`, or nullptr.
MgmtDriver *findMgmtDriver(const std::string &name);

struct MgmtDriverRegistration {
  explicit MgmtDriverRegistration(MgmtDriver *d) { registerMgmtDriver(d); }
};

// ---- character-device drivers (OS seam) ----

// One open descriptor of a simulated device.
class DeviceFile {
 public:
  virtual ~DeviceFile() = default;
  // Answers an ioctl: >= 0 on success, or -1 with errno set.
  virtual int ioctl(unsigned long request, void *arg) = 0;
  // Lets a device adjust what fstat reports (type, rdev); the seam has filled `st` from the
  // descriptor it holds. Default: unchanged.
  virtual void fstat(struct stat *st) { (void)st; }
};

class CharDevDriver {
 public:
  virtual ~CharDevDriver() = default;
  // True when `hostPath` (absolute, normalised, in host form: "/vmfs/devices/...") is one of
  // this driver's device files on the host in use.
  virtual bool owns(const std::string &hostPath) = 0;
  // Opens it; nullptr with errno set when the device refuses (an `open = fail` function, an
  // injected dev:open fault).
  virtual std::unique_ptr<DeviceFile> open(const std::string &hostPath, int flags) = 0;
};

void registerCharDevDriver(CharDevDriver *d);
// The first registered driver that owns `hostPath`, or nullptr.
CharDevDriver *findCharDevDriver(const std::string &hostPath);

struct CharDevDriverRegistration {
  explicit CharDevDriverRegistration(CharDevDriver *d) { registerCharDevDriver(d); }
};

// ---- sockets (OS seam) ----

// An ioctl on a simulated socket: interface requests looked up by ifr_name (address, mask,
// flags, index; ethtool, MII and private requests go to the interface's driver).
// >= 0 on success, or -1 with errno set. Implemented by the NIC drivers.
int socketIoctl(unsigned long request, void *arg);

// Raw packet sockets (AF_PACKET) on the simulated interfaces, by interface index and the
// socket's protocol (network byte order, as socket() and bind() take it). A frame sent on an
// interface whose port is in a loopback mode (set by the legacy driver's loopback requests)
// comes back on it, to a socket bound to the frame's EtherType; a `sock:recv` fault's data=
// arrives first, as a frame from elsewhere. -1 with errno set on failure (ENODEV no such
// interface, EAGAIN nothing arrived within the receive time).
int packetBind(int ifindex, uint16_t protocol);
long packetSend(int ifindex, uint16_t protocol, const void *frame, size_t len);
long packetRecv(int ifindex, uint16_t protocol, void *buf, size_t cap);

}  // namespace zvsim

// The board model: what a simulated driver may ask of an adapter. Drivers reach adapters only
// through this interface; chip families are subclasses (GenericBoard now: flat NVM, stored
// registers; Board86531 in boards/b86531.cpp, Board867xx in boards/b867xx.cpp). Obtain one with Host::board(adapter).
//
// Every call is one request: it takes the host's flock for itself (shared for reads,
// exclusive for writes) and never keeps it. Offsets beyond the NVM size fail; nothing is
// written beyond the caller's `len`.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

namespace zvsim {

class Host;
struct Adapter;
struct Function;

// How written NVM bytes arrive: as given, or with every 32-bit word byte-reversed (stored
// un-reversed).
enum class NvmWriteForm { Raw, WordReversed };

class BoardModel {
 public:
  BoardModel(const Host &host, const Adapter &adapter) : host_(host), adapter_(adapter) {}
  virtual ~BoardModel() = default;
  const Adapter &adapter() const { return adapter_; }

  // Configuration space of one of the adapter's functions (Host::configSpace is the same).
  virtual std::array<uint8_t, 256> configSpace(const Function &f) const;

  // Registers: stored writes win over the description's `reg` values; an unknown register
  // reads 0. Returns true (the generic board has every register).
  virtual bool regRead(uint32_t addr, uint32_t *value) const;
  virtual bool regWrite(uint32_t addr, uint32_t value);
  // A read on behalf of function `f`: boards whose registers depend on the asking function
  // (the 86531/864xx identity and shared-memory base registers) answer for it; the rest
  // answer as regRead(addr, value). Drivers read registers through this form.
  virtual bool regRead(const Function &f, uint32_t addr, uint32_t *value) const { return regRead(addr, value); }

  // NVM bytes (state/adapters/A/nvm.bin). 0 on success, else an errno value (EINVAL for a
  // range outside the store, EIO when the store cannot be read or written).
  virtual uint32_t nvmSize() const;
  virtual int nvmRead(uint32_t offset, void *buf, uint32_t len) const;
  virtual int nvmWrite(uint32_t offset, const void *buf, uint32_t len,
                       NvmWriteForm form = NvmWriteForm::Raw);

  // Management-firmware mailbox of later chip families; the generic board answers nothing
  // (returns false: the driver answers as for an unknown command).
  virtual bool mailbox(uint32_t cmd, uint32_t param, const void *in, uint32_t inLen, void *out,
                       uint32_t *outLen, uint32_t *resp) {
    return false;
  }

  // The NVM directories as `zvsim-ctl nvm dir` prints them, in the board's form (86531/864xx:
  // lines "DIRECTORY INDEX TYPE START LENGTH"; 867xx: each copy with its seq, CRC and whether
  // it is in force, then its entries); empty for a board whose NVM has no directory the sim
  // knows.
  virtual std::string nvmDirectory() const { return ""; }

  // Hook for families that render extra host files (sysfs child trees); default none.
  virtual void render(const std::string &rootDir) const {}

  // Power-on and reboot: the board takes its boot-time state from what is stored (867xx: the
  // runtime NVM_CFG1 := the stored one). Run when the host folder is made and by
  // `zvsim-ctl reboot`; takes the lock itself. Default: nothing to take.
  virtual void reboot() {}

  // NVM options of the management firmware, one request of the driver's option commands
  // (35 length, 36 read 4 bytes at byte offset `len`, 37 write them): fills the record and
  // *rv (0, or 1 for an option or entity the firmware refuses, 2 when it cannot reach its
  // configuration). False: the board has no option store.
  struct Option {
    uint16_t id = 0;
    uint8_t entity = 0;
    uint16_t flags = 0;
    uint32_t data = 0;
    uint32_t len = 0;
  };
  virtual bool nvmOption(uint32_t cmd, Option &o, uint32_t *rv) { return false; }

 protected:
  std::string stateDir() const;  // <host>/state/adapters/<A>
  const Host &host_;
  const Adapter &adapter_;
};

class GenericBoard : public BoardModel {
 public:
  using BoardModel::BoardModel;
};

}  // namespace zvsim

// The board model: what a simulated driver may ask of an adapter. Drivers reach adapters only
// through this interface; chip families are subclasses registered by chip kind (see
// BoardRegistration below and platform/sim/README.md). Obtain one with Host::board(adapter).
//
// A board answers reads from memory: the model of the host's current generation (Host owns
// one board per adapter and is loaded again when the generation moves) plus copies of its
// state files kept while the host's state word has not moved. A read makes no system call
// unless another process (or this one) wrote state since. Writes go to state under the
// host's exclusive lock, one request at a time, in an order a kill cannot break: text and
// binary state files through a temporary file and a rename, NVM bytes with one pwrite.
// Offsets beyond the NVM size fail; nothing is written beyond the caller's `len`.
#pragma once

#include <stdint.h>
#include <string.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>

namespace zvsim {

class Host;
class LazyImage;
struct Adapter;
struct Function;

// How written NVM bytes arrive: as given, or with every 32-bit word byte-reversed (stored
// un-reversed).
enum class NvmWriteForm { Raw, WordReversed };

class BoardModel {
 public:
  BoardModel(const Host &host, const Adapter &adapter);
  virtual ~BoardModel();
  BoardModel(const BoardModel &) = delete;
  BoardModel &operator=(const BoardModel &) = delete;
  const Adapter &adapter() const { return adapter_; }
  const Host &host() const { return host_; }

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

  // A board's plain register reads laid out for the drivers' most frequent request: while the
  // host's state word is `at`, register `r.lo + 4i` reads the 4 bytes at `r.bytes + 4i` of the
  // first of the two ranges holding it, for any function, unless a register is stored or
  // described there or it is `skip` (a read that changes state).
  struct ReadView {
    uint64_t at = 1;  // odd: none
    struct Range {
      const uint8_t *bytes = nullptr;
      uint32_t lo = 0, count = 0;  // count: of words
    } r[2];
    uint32_t skip = 1;
  };
  // The view as of the state word now; false when the board has none (or cannot give it now).
  bool readView(ReadView *v) const;
  // regRead(addr) through a view the caller has just found to hold for the state word now,
  // without a call; false when the view does not answer for `addr` (ask regRead() then).
  __attribute__((always_inline)) bool viewRead(const ReadView &v, uint32_t addr, uint32_t *value) const {
    const ReadView::Range *r = &v.r[0];
    uint32_t off = addr - r->lo;
    if (((off >> 2) | (off << 30)) >= r->count) {  // unaligned: past the end
      r = &v.r[1];
      off = addr - r->lo;
      if (((off >> 2) | (off << 30)) >= r->count) return false;
    }
    uint32_t h = regBit(addr);
    if (addr == v.skip || (regBits_[h >> 6].load(std::memory_order_relaxed) >> (h & 63) & 1)) return false;
    memcpy(value, r->bytes + off, 4);
    return true;
  }

  // NVM bytes (state/adapters/A/nvm.bin). 0 on success, else an errno value (EINVAL for a
  // range outside the store, EIO when the store cannot be read or written).
  virtual uint32_t nvmSize() const;
  virtual int nvmRead(uint32_t offset, void *buf, uint32_t len) const;
  virtual int nvmWrite(uint32_t offset, const void *buf, uint32_t len,
                       NvmWriteForm form = NvmWriteForm::Raw);

  // Address spaces of a chip beside its registers, one 32-bit word at a time: on-chip memory
  // (the legacy driver's memory requests) and the management processor's BAR1 window (register
  // requests of access type 2). False: the chip has no such space (the driver refuses).
  enum class Space { Memory, Bar1 };
  virtual bool spaceRead(Space s, uint32_t addr, uint32_t *value) const { return false; }
  virtual bool spaceWrite(Space s, uint32_t addr, uint32_t value) { return false; }

  // Clause-45 registers of an external PHY behind the function's port at MDIO address
  // `prtad` (device.register): false when none answers there (reads give 0xFFFF).
  virtual bool extPhyRead(const Function &f, unsigned prtad, unsigned dev, unsigned reg, uint16_t *value) {
    *value = 0xFFFF;
    return false;
  }
  virtual bool extPhyWrite(const Function &f, unsigned prtad, unsigned dev, unsigned reg, uint16_t value) {
    return false;
  }
  // An external-PHY upgrade command the function's driver was given (prepare, restore link,
  // upgrade completed).
  virtual void extPhyCommand(const Function &f, uint32_t cmd) {}

  // Management-firmware mailbox of later chip families; the generic board answers nothing
  // (returns false: the driver answers as for an unknown command).
  virtual bool mailbox(uint32_t cmd, uint32_t param, const void *in, uint32_t inLen, void *out,
                       uint32_t *outLen, uint32_t *resp) {
    return false;
  }

  // The NVM directories as `zvsim-ctl nvm dir` prints them, in the board's form (86531/864xx:
  // lines "DIRECTORY INDEX TYPE START LENGTH"; 867xx: each copy with its seq, CRC and whether
  // it is in force, then its entries, those of a bundle not yet booted marked pending and
  // those of the running bank running); empty for a board whose NVM has no directory the sim
  // knows.
  virtual std::string nvmDirectory() const { return ""; }

  // Hook for families that render extra host files (sysfs child trees); default none.
  virtual void render(const std::string &rootDir) const {}

  // The firmware text a function's driver reports (its `fw` setting; a board whose running
  // firmware changes at a reboot names that one).
  virtual std::string firmwareText(const Function &f) const;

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
  // ---- the in-memory model, for subclasses (no system call while nothing moved) ----

  // Called before the first read after the host's state moved (a write by any process, this
  // one included), and before the first read at all: a subclass drops or rebuilds here what
  // it derived from state (a parsed NVM directory, live words). Runs under the board's lock.
  virtual void refresh() {}

  // For readView(): the words as of the even state word `w`, on a board whose reads do not
  // depend on the asking function (its ranges and skip filled); false: none.
  virtual bool viewAt(uint64_t w, ReadView *v) const { return false; }

  // The host's state word now (a load from the shared page; odd while a write is under way).
  uint64_t stateNow() const { return __atomic_load_n(word_, __ATOMIC_ACQUIRE); }
  // storedReg(addr) || describedReg(addr). The common case, a register neither stored nor
  // described as of the state word now, is a compare and a bit test.
  bool ownReg(uint32_t addr, uint32_t *value) const { return ownRegAt(stateNow(), addr, value); }
  // The same for the state word `w` the caller has just loaded.
  bool ownRegAt(uint64_t w, uint32_t addr, uint32_t *value) const {
    return noOwnRegAt(w, addr) ? false : ownRegLong(addr, value);
  }
  // Whether, as of the even state word `w`, no register `addr` is stored or described: the
  // test without a call (false: ask ownRegAt()).
  bool noOwnRegAt(uint64_t w, uint32_t addr) const {
    if ((w & 1) || regsAt_.load(std::memory_order_acquire) != w) return false;
    uint32_t h = regBit(addr);
    return !(regBits_[h >> 6].load(std::memory_order_relaxed) >> (h & 63) & 1);
  }
  // The two lookups, kept out of the callers' frames.
  __attribute__((noinline)) bool ownRegLong(uint32_t addr, uint32_t *value) const {
    return storedReg(addr, value) || describedReg(addr, value);
  }

  // Brings the copies of state up to the state word now (refresh() when it moved) and returns
  // the word they belong to: odd while they are not kept (this thread is writing, or another
  // process is).
  uint64_t syncedWord() const;

  // The description's `reg` values (the last one given for an address wins).
  bool describedReg(uint32_t addr, uint32_t *value) const;
  // Registers written through storeReg()/regWrite() (state/adapters/A/regs).
  bool storedReg(uint32_t addr, uint32_t *value) const;
  // NVM bytes as stored: the store's mapping; an NVM never written reads its recipe's image
  // (or 0xFF for a blank one) from memory, and is made in state by its first write. Same
  // errors as nvmRead().
  int nvmBytes(uint32_t offset, void *buf, uint32_t len) const;
  // A file of the adapter's state folder (state/adapters/A/NAME, NAME may hold '/'), as last
  // written by any process; false when absent.
  bool stateFile(const std::string &name, std::string *data) const;

  // ---- writes: each one is a request's state change under the exclusive lock ----
  bool storeReg(uint32_t addr, uint32_t value);
  // NVM bytes as they are to be stored (no transform).
  int storeNvm(uint32_t offset, const void *data, uint32_t len);
  // Replaces (temporary file + rename) or removes a state file.
  bool writeStateFile(const std::string &name, const std::string &data);
  bool removeStateFile(const std::string &name);

  // Several writes of one request under one hold of the exclusive lock, e.g. an image then
  // the directory that points at it (directory last: a kill in between leaves the old one in
  // force). The helpers above nest inside it.
  class Update {
   public:
    explicit Update(const BoardModel &b);
    ~Update();
    Update(const Update &) = delete;
    Update &operator=(const Update &) = delete;

   private:
    struct Hold;
    std::unique_ptr<Hold> hold_;
  };

  std::string stateDir() const;  // <host>/state/adapters/<A>
  const Host &host_;
  const Adapter &adapter_;

 private:
  struct Model;
  void sync() const;  // Model::mu held
  void parseDescribed() const;
  const LazyImage *recipeNvm() const;
  std::unique_ptr<Model> model_;
  static uint32_t regBit(uint32_t addr) { return ((addr >> 2) ^ (addr >> 14)) & 4095; }
  void noteRegs(uint64_t word) const;  // Model::mu held, stored and described registers at hand
  const uint64_t *word_;  // the host's state word (a constant 0 without a folder)
  // A bit for every register stored or described at some time (only ever set: a bit wrongly
  // set only sends a read the long way), complete as of the even word `regsAt_`.
  mutable std::atomic<uint64_t> regsAt_{1};
  mutable std::atomic<uint64_t> regBits_[64] = {};
};

class GenericBoard : public BoardModel {
 public:
  using BoardModel::BoardModel;
};

// Chip families register their board by [adapter] kind ("hr3", "7412", "86531", "867xx")
// from a static object in their own .cpp under platform/sim/boards/:
//   static zvsim::BoardRegistration reg("86531", [](const zvsim::Host &h, const zvsim::Adapter &a) {
//     return std::unique_ptr<zvsim::BoardModel>(new Board86531(h, a));
//   });
// An adapter of a kind with no registered board gets GenericBoard.
using BoardFactory = std::unique_ptr<BoardModel> (*)(const Host &host, const Adapter &adapter);
void registerBoard(const std::string &kind, BoardFactory make);
struct BoardRegistration {
  BoardRegistration(const char *kind, BoardFactory make) { registerBoard(kind, make); }
};

}  // namespace zvsim

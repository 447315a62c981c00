// The Harrow3 board: the ASIC revision its `chip` names, the control registers of its class's
// register test with their read-only and read/write bits, the NVRAM and configuration straps
// and port registers, the two on-chip CPUs (halt, run, breakpoint report), the LED control,
// the ASF block (SMBus control with its reset, timer flags and event numbers, the event
// registers), on-chip memory, and the management processor's BAR1 window on the parts that
// carry one. NVRAM writes are stored as given.
//
// Registers and the BAR1 words keep their writes in the host's state. On-chip memory keeps
// the writes of the process that made them (a chip's RAM, not a store of the host); unwritten
// words read the description's `reg` value at their address, or the firmware's words.
#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <unordered_map>

#include "core/internal.h"
#include "zv_hr3_asic.h"
#include "zv_hr3_regs.h"
#include "zvsim/board.h"
#include "zvsim/hr3.h"

namespace zvsim {

namespace {

enum class Class { R6876, R6881, R6895, R6841, Base };

bool in(uint32_t v, std::initializer_list<uint32_t> set) {
  for (uint32_t x : set)
    if (v == x) return true;
  return false;
}

Class classOf(uint32_t a) {
  if (a == 6) return Class::R6876;
  if (a == 10) return Class::R6881;
  if (in(a, {11, ASIC_6889, ASIC_6892, ASIC_SENNA, ASIC_PASKO})) return Class::R6895;
  if (in(a, {3, 4, 5, 8, 9, 12, ASIC_MIRREL, ASIC_VINDEL, ASIC_TROPE, ASIC_MONARO, ASIC_DUNMOR, ASIC_CEDRA,
             ASIC_CEDRA + 1, ASIC_CEDRA_C0}))
    return Class::R6841;
  return Class::Base;
}

struct Row {
  uint32_t ro, rw;
};

// The power-on value of a register's read-only bits.
uint32_t roBits(uint32_t off) {
  uint32_t x = off * 0x9E3779B1u;
  return x ^ (x >> 13) ^ 0x5A5AA5A5u;
}

constexpr uint32_t kCpuHalted = 0x400, kCpuPassed = 0x00AA0000;
constexpr uint32_t kRxMode = 0x5000, kTxMode = 0x5400, kState = 4, kBp = 0x34;
constexpr uint32_t kSmbusCtrl = 0x6C00, kSmbusLast = 0x6C20, kTsc = 0x6C20;
constexpr uint32_t kRxEvent = 0x6810, kTxEvent = 0x6820;
constexpr uint32_t kFlags = 0x7C, kTscEnable = 0x2, kReset = 0x1;
constexpr uint32_t kEventBits[16] = {0, 1, 2, 3, 5, 7, 12, 14, 0, 1, 3, 5, 7, 12, 14, 16};
constexpr uint32_t kMgmtCfg = 0xB58, kMailbox = 0xC00, kFirmwareUp = 0x4B657654;
constexpr uint32_t kPortId = 0x362C, kDualMac = 0xB8;
// BAR1 words are kept among the stored registers above every register address.
constexpr uint32_t kBar1Store = 0x80000000u;
constexpr uint32_t kMpeMutexes[] = {0x4C, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x8420, 0x8424,
                                    0x8428, 0x842C, 0x8430, 0x8434, 0x8438, 0x843C};

uint32_t timerFlag(uint32_t reg) {
  switch (reg) {
    case 0x6C0C: return 1u << 2;  // watchdog
    case 0x6C10: return 1u << 3;  // heartbeat
    case 0x6C14: return 1u << 4;  // poll ASF
    case 0x6C18: return 1u << 5;  // poll legacy
    case 0x6C1C: return 1u << 6;  // retransmission
    default: return 0;
  }
}

uint32_t be32(const uint8_t *b) { return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]; }

class BoardHr3 : public BoardModel {
 public:
  BoardHr3(const Host &h, const Adapter &a) : BoardModel(h, a) {
    asic_ = hr3ChipRevId(a) >> 12;
    mpe_ = in(asic_, {ASIC_MIRREL, ASIC_VINDEL, ASIC_TROPE, ASIC_MONARO, ASIC_DUNMOR});
#define ZV_ROW(o, ro, rw) rows_[o] = Row{ro, rw};
    switch (classOf(asic_)) {
      case Class::R6876: ZV_HR3_REGS_6876(ZV_ROW) break;
      case Class::R6881: ZV_HR3_REGS_6881(ZV_ROW) break;
      case Class::R6895: ZV_HR3_REGS_6895(ZV_ROW) break;
      case Class::R6841: ZV_HR3_REGS_6841(ZV_ROW) break;
      case Class::Base: ZV_HR3_REGS_BASE(ZV_ROW) break;
    }
#undef ZV_ROW
  }

  bool regRead(uint32_t addr, uint32_t *value) const override {
    if (addr == kTsc) {
      uint32_t c = 0;
      regRead(kSmbusCtrl, &c);
      *value = (c & kTscEnable) ? 0x00010203 : 0;
      return true;
    }
    if (ownReg(addr, value)) return true;
    *value = 0;
    auto r = rows_.find(addr);
    if (r != rows_.end()) *value = roBits(addr) & r->second.ro;
    else if (addr == kMgmtCfg || addr == kMailbox) spaceRead(Space::Memory, addr, value);
    return true;
  }

  bool regRead(const Function &f, uint32_t addr, uint32_t *value) const override {
    const unsigned port = f.port ? f.port->index : 0;
    if ((addr == kPortId || addr == kDualMac) && !ownReg(addr, value)) {
      if (addr == kDualMac)
        *value = (port & 1) << 2;
      else if (asic_ == ASIC_VINDEL)
        *value = (uint32_t)(port & 3) << 30;
      else if (asic_ == ASIC_TROPE)
        *value = (uint32_t)(port & 1) << 30;
      else
        *value = (uint32_t)(port & 1) << 29;
      return true;
    }
    return regRead(addr, value);
  }

  bool regWrite(uint32_t addr, uint32_t v) override {
    uint32_t cur = 0;
    regRead(addr, &cur);
    auto r = rows_.find(addr);
    if (r != rows_.end()) return storeReg(addr, (cur & ~r->second.rw) | (v & r->second.rw));
    if (addr == kRxMode || addr == kTxMode) return cpuMode(addr, v);
    if (addr == kRxMode + kState || addr == kTxMode + kState) return storeReg(addr, cur & ~v);
    if (addr == kSmbusCtrl) return smbusControl(cur, v);
    if (uint32_t flag = timerFlag(addr)) {
      Update u(*this);
      uint32_t c = 0;
      regRead(kSmbusCtrl, &c);
      return storeReg(addr, 0) && (v == 0 || storeReg(kSmbusCtrl, c | flag));
    }
    return storeReg(addr, v);
  }

  bool spaceRead(Space s, uint32_t addr, uint32_t *value) const override {
    if (s == Space::Bar1) return bar1Read(addr, value);
    {
      std::lock_guard<std::mutex> g(ramMu_);
      auto it = ram_.find(addr);
      if (it != ram_.end()) {
        *value = it->second;
        return true;
      }
    }
    if (describedReg(addr, value)) return true;
    *value = 0;
    if (addr == kMailbox) {
      uint32_t cfg = 0;
      spaceRead(Space::Memory, kMgmtCfg, &cfg);
      *value = cfg >= 128 ? kFirmwareUp : 0;
    }
    return true;
  }

  bool spaceWrite(Space s, uint32_t addr, uint32_t value) override {
    if (s == Space::Bar1) {
      if (!mpe_) return false;
      for (uint32_t m : kMpeMutexes)
        if (addr == m) return true;  // a release leaves nothing to read back
      return storeReg(kBar1Store | (addr & 0xFFFF), value);
    }
    std::lock_guard<std::mutex> g(ramMu_);
    ram_[addr] = value;
    return true;
  }

  std::string nvmDirectory() const override {
    uint8_t head[116];
    if (adapter_.nvmSize < sizeof head || nvmRead(0, head, sizeof head) != 0) return "";
    if (be32(head) != 0x669955AAu) return "";  // no legacy directory
    char t[96];
    std::string out;
    snprintf(t, sizeof t, "%-9s %3s  %4s  0x%08x  %u\n", "bootcode", "-", "-", be32(head + 12), be32(head + 8) * 4);
    out += t;
    for (unsigned i = 0; i < 8; ++i) {
      const uint8_t *e = head + 20 + 12 * i;
      const uint32_t len = be32(e + 4);
      if ((len & 0x3FFFFF) == 0) continue;
      snprintf(t, sizeof t, "%-9s %3u  %4u  0x%08x  %u\n", "entry", i, len >> 24, be32(e + 8), (len * 4) & 0xFFFFFC);
      out += t;
    }
    return out;
  }

 private:
  bool cpuMode(uint32_t mode, uint32_t v) {
    Update u(*this);
    uint32_t st = 0;
    regRead(mode + kState, &st);
    if (v & kCpuHalted) return storeReg(mode + kState, st | kCpuHalted) && storeReg(mode, v);
    if (v == 0)  // running the loaded test program: it reports at its breakpoint
      return storeReg(mode + kState, st & ~kCpuHalted) && storeReg(mode + kBp, kCpuPassed) && storeReg(mode, 0);
    return storeReg(mode, v);
  }

  // The SMBus control register: bit 0 resets the ASF block (and clears itself), bits 2-6 are
  // timer flags a 1 clears, bit 1 enables the time-stamp counter, bits 15-8 raise an event.
  bool smbusControl(uint32_t cur, uint32_t v) {
    Update u(*this);
    if (v & kReset) {
      for (uint32_t r = kSmbusCtrl; r < kSmbusLast; r += 4)
        if (!storeReg(r, 0)) return false;
      return true;
    }
    const uint32_t event = (v >> 8) & 0xFF;
    if (event >= 1 && event <= 15) {
      const uint32_t reg = (event & 8) ? kRxEvent : kTxEvent;
      uint32_t e = 0;
      regRead(reg, &e);
      if (!storeReg(reg, e | 1u << kEventBits[event])) return false;
    }
    return storeReg(kSmbusCtrl, ((cur & kFlags) & ~(v & kFlags)) | (v & kTscEnable));
  }

  bool bar1Read(uint32_t off, uint32_t *value) const {
    if (!mpe_) return false;
    if (storedReg(kBar1Store | (off & 0xFFFF), value)) return true;
    switch (off) {
      case 0x0000: *value = 0x1; break;  // running
      case 0x00C0: *value = 0x4B455931; break;
      case 0x00C4: *value = 0x4B455932; break;
      case 0x4000: *value = MPE_SIGNATURE; break;
      case 0x400C: *value = 0x100; break;  // firmware ready
      default: *value = 0; break;
    }
    return true;
  }

  uint32_t asic_ = 0;
  bool mpe_ = false;
  std::unordered_map<uint32_t, Row> rows_;
  mutable std::mutex ramMu_;
  mutable std::unordered_map<uint32_t, uint32_t> ram_;
};

std::unique_ptr<BoardModel> makeBoardHr3(const Host &h, const Adapter &a) {
  return std::unique_ptr<BoardModel>(new BoardHr3(h, a));
}

static BoardRegistration g_registration("hr3", makeBoardHr3);

}  // namespace

uint32_t hr3ChipRevId(const Adapter &a) {
  const uint32_t asic = (uint32_t)strtoul(a.chip.c_str(), nullptr, 16) & 0xFFFFF;
  return asic << 12 | (uint32_t)(a.rev >> 4) << 8 | (a.rev & 0xF);
}

}  // namespace zvsim

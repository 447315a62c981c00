// The external PHYs of an 864xx board and the downloads they take (see ext_phy.h).
#include "boards/ext_phy.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

namespace zvsim {

namespace {

// Models the external PHYs at register level. The constructor builds one Phy for each
// configuration word that parses, keyed by port and MDIO address; read() and write() find it and
// pass on a packed device and register address. A write is stored first and then drives the
// download steps of the PHY's kind, which end in program() filling flash and clearing `stored`.
// command() then hands out each image not yet stored, so it has to follow the register traffic of
// the download.
enum class Kind { Sfx7101, Ram7316, Ram731x5, Obc8051 };

// Only bits 8-15 count: 0x0D05 masks to 0x0D00 and gives Ram731x5. A type not listed, 0 included,
// is taken as an 8051 PHY.
Kind kindOf(uint32_t type) {
  switch (type & 0xFF00) {
    case 0x0800: return Kind::Sfx7101;
    case 0x0700: return Kind::Ram7316;
    case 0x0B00:
    case 0x0D00:
    case 0x1100:
    case 0x1200: return Kind::Ram731x5;
    default: return Kind::Obc8051;
  }
}

// Packs both numbers into one map key: at(1, 0xC000) is 0x1C000. `reg` must fit 16 bits or it
// would run into the device number, so callers mask it.
constexpr uint32_t at(unsigned dev, unsigned reg) { return (uint32_t)dev << 16 | reg; }

// Registers the downloads drive (device.register).
constexpr uint32_t kSfxReset = at(1, 0xC000), kSfxMode = at(3, 0xD000), kSfxVer1 = at(1, 0xC026),
                   kSfxVer2 = at(1, 0xC027), kSpiMux = at(3, 0xD008), kSpiCtrl = at(3, 0xE12A),
                   kSpiFifo = at(3, 0xE02A), kSpiBytes = at(3, 0xE028);
constexpr uint32_t kRamCtrl = at(1, 0xA817), kRamReady = at(1, 0xA818), kRamDataLo = at(1, 0xA81B),
                   kRamDataHi = at(1, 0xA81C), kCpuCtrl = at(30, 0x4181), kCrcStatus = at(30, 0x400D);
constexpr uint32_t kMsgIn = at(1, 0xCA12), kMsgOut = at(1, 0xCA13), kLasiStatus = at(1, 0x9005),
                   kRxAlarm = at(1, 0x9003);

constexpr uint32_t kCmdRestoreLink = 0x50485952u, kCmdUpgradeDone = 0x53985943u;
constexpr size_t kRomLen = 16384;

const uint16_t kBlockHead[] = {0x6602, 0xC400, 0x8200, 0x0100, 0x6624, 0xD000, 0x0140, 0x4006, 0x0243};
const uint16_t kBlockTail[] = {0x6602, 0xC000, 0x0501, 0x0003};
// Matched one word back from the newest message, because the word that follows it says whether the
// ROM is enabled or disabled.
const uint16_t kEnableHead[] = {0x6602, 0xC400, 0x8200, 0x0100, 0x6604, 0xD000, 0x0140, 0x4006, 0x0102};

}  // namespace

struct ExtPhys::Phy {
  Kind kind = Kind::Obc8051;
  std::unordered_map<uint32_t, uint16_t> regs;
  std::string flash;  // what a download programmed
  // `stored` is false while flash holds a change command() has not handed out; it starts true so
  // that an untouched PHY yields no sink.
  bool programmed = false, stored = true;
  // SFX7101
  std::vector<uint8_t> fifo;
  // `waiting` lasts from a soft reset to the restore-link command, `completed` from the
  // upgrade-done command to the next soft reset.
  bool waiting = false, wel = false, completed = false;
  // 7316 and 731x5
  bool autoload = false;
  std::string ram;
  // The last value written to kCpuCtrl, kept so that a release shows as the step from 0x40 to 0.
  uint16_t cpu = 0;
  // 8051
  std::deque<uint16_t> recent;
  bool lasi = false, romWel = false;
  int block = 0;  // 0 none, 1 address due, 2 data, 3 complete
  uint32_t blockAt = 0;
  std::string blockData;

  uint16_t reg(uint32_t a) const {
    auto it = regs.find(a);
    return it == regs.end() ? 0 : it->second;
  }

  bool ends(const uint16_t *seq, size_t n) const {
    if (recent.size() < n) return false;
    return std::equal(seq, seq + n, recent.end() - (std::ptrdiff_t)n);
  }

  void program(uint32_t off, const std::string &bytes) {
    // A gap before `off` is filled with 0xFF: 4 bytes at 256 into an empty flash give 260 bytes,
    // the first 256 of them 0xFF.
    if (flash.size() < off + bytes.size()) flash.resize(off + bytes.size(), '\xFF');
    flash.replace(off, bytes.size(), bytes);
    programmed = true;
    stored = false;
  }

  uint16_t read(uint32_t a) {
    switch (kind) {
      case Kind::Sfx7101:
        if (a == kSfxMode) return completed && programmed ? 0x001A : waiting ? 0x000A : 0x0002;
        if (completed && flash.size() >= 338 && (a == kSfxVer1 || a == kSfxVer2)) {
          // The version words lie in the image low byte first, at 334-335 and 336-337, hence the
          // 338 bytes required above.
          size_t o = a == kSfxVer2 ? 334 : 336;
          return (uint16_t)((uint8_t)flash[o] | (uint8_t)flash[o + 1] << 8);
        }
        break;
      case Kind::Ram7316:
      case Kind::Ram731x5:
        // Words are loaded within the write itself, so the window is ready at each poll.
        if (a == kRamReady) return 1;
        if (a == kCrcStatus) return programmed ? 0x4000 : 0;
        break;
      case Kind::Obc8051:
        if (a == kLasiStatus) return lasi ? 0x0004 : 0;
        if (a == kRxAlarm) {
          // Reading the alarm register acknowledges the message; kLasiStatus then reads 0 until
          // the next one.
          lasi = false;
          return 0;
        }
        break;
    }
    return reg(a);
  }

  void write(uint32_t a, uint16_t v) {
    // Stored before the handlers run, since they read operands back through reg(): loadWord()
    // needs the low word that triggered it.
    regs[a] = v;
    switch (kind) {
      case Kind::Sfx7101: sfxWrite(a, v); break;
      case Kind::Ram7316:
      case Kind::Ram731x5: ramWrite(a, v); break;
      case Kind::Obc8051:
        if (a == kMsgIn) message(v);
        break;
    }
  }

  // The SFX7101: a soft reset puts the DSP in download wait; control 1 runs the FIFO's
  // command (write enable, chip erase, page program) with the SPI muxed to MDIO.
  void sfxWrite(uint32_t a, uint16_t v) {
    if (a == kSfxReset && (v & 0x8000)) {
      // The reset bit clears itself, so 0x8000 reads back as 0.
      regs[a] = v & 0x7FFF;
      waiting = true;
      completed = false;
    } else if (a == kSpiFifo) {
      fifo.push_back((uint8_t)v);
    } else if (a == kSpiCtrl && v == 1) {
      // Capped at the bytes really queued, so spiCommand() stays inside the FIFO; it also needs n
      // to be at least 1 for its opcode.
      size_t n = std::min<size_t>(reg(kSpiBytes), fifo.size());
      if (reg(kSpiMux) == 1 && waiting && n) spiCommand(n);
      fifo.clear();
    }
  }

  void spiCommand(size_t n) {
    const uint8_t op = fifo[0];
    if (op == 0x06) {
      wel = true;
      return;
    }
    if (op == 0xC7 && wel) {
      flash.clear();
      stored = false;
    } else if (op == 0x02 && wel && n >= 4) {
      // The address is three bytes, high byte first: 02 01 00 00 programs from 0x10000, with data
      // from the fifth byte on.
      uint32_t off = (uint32_t)fifo[1] << 16 | (uint32_t)fifo[2] << 8 | fifo[3];
      program(off, std::string(fifo.begin() + 4, fifo.begin() + (std::ptrdiff_t)n));
    }
    // Any command other than write enable uses up the latch, so each erase or page program needs
    // its own 0x06 before it.
    wel = false;
  }

  // The RAM download window: control 0x39 loads a word at each low-word write, 0x29 loads
  // the word given and moves on; 0x0A reads the programming status. Releasing the halted
  // CPU (0x40, then 0) with code loaded programs the flash from RAM.
  void ramWrite(uint32_t a, uint16_t v) {
    // Appends the low word first, each low byte first: lo 0x1234 and hi 0x5678 add 34 12 78 56.
    // With autoload on, the high word must be written before the low one, which triggers the load.
    auto loadWord = [&] {
      uint16_t lo = reg(kRamDataLo), hi = reg(kRamDataHi);
      ram += std::string{(char)(lo & 0xFF), (char)(lo >> 8), (char)(hi & 0xFF), (char)(hi >> 8)};
    };
    if (a == kRamCtrl) {
      if (v == 0x0039) {
        autoload = true;
        ram.clear();
      } else if (v == 0x0029) {
        loadWord();
      } else if (v == 0) {
        autoload = false;
      } else if (v == 0x000A) {
        regs[kRamDataLo] = regs[kRamDataHi] = programmed ? 0x600D : 0;
      }
    } else if (a == kRamDataLo && autoload) {
      loadWord();
    } else if (a == kCpuCtrl) {
      // The window must be closed first. Flash is cleared so that a shorter image leaves no old
      // tail, and `ram` so that another halt and release does not program again.
      if (v == 0 && cpu == 0x0040 && !autoload && !ram.empty()) {
        flash.clear();
        program(0, ram);
        ram.clear();
      }
      cpu = v;
    }
  }

  // A message to the 8051: SPI control reads answer bit 8 (written), SPI status reads 0
  // (idle); a 64-byte block is programmed when its closing sequence comes with the ROM
  // write-enabled.
  void message(uint16_t m) {
    recent.push_back(m);
    // Sixteen words are enough history, as the longest match looks back ten.
    if (recent.size() > 16) recent.pop_front();
    uint16_t reply = 0;
    if (block == 1) {
      // The address arrives byte-swapped: 0x4001 means 0x0140.
      blockAt = (uint32_t)(m & 0xFF) << 8 | m >> 8;
      blockData.clear();
      block = 2;
    } else if (block == 2) {
      // Data words skip the sequence matching below, so block contents cannot be taken for a
      // command. 32 messages fill the 64 bytes.
      blockData += (char)(m & 0xFF);
      blockData += (char)(m >> 8);
      if (blockData.size() == 64) block = 3;
    } else {
      if (m == 0xC000 && recent.size() >= 2 && recent[recent.size() - 2] == 0xEE01) reply = 0x0100;
      if (ends(kBlockHead, 9)) block = 1;
      if (recent.size() >= 10 && std::equal(kEnableHead, kEnableHead + 9, recent.end() - 10)) {
        if (m == 0x0202) romWel = true;
        if (m == 0x0C0C) romWel = false;
      }
      if (block == 3 && ends(kBlockTail, 4)) {
        // The last block that fits starts at 0x3FC0. A block past the ROM or sent with it
        // write-protected is dropped, and the state returns to 0 either way.
        if (romWel && blockAt + 64 <= kRomLen) {
          // Sized to the full ROM up front, so the stored image is 16384 bytes even after a single
          // block.
          if (flash.size() < kRomLen) flash.resize(kRomLen, '\xFF');
          program(blockAt, blockData);
        }
        block = 0;
      }
    }
    // Each message replaces the previous reply, so a reply must be read before the next message is
    // sent.
    regs[kMsgOut] = reply;
    lasi = true;
  }
};

ExtPhys::ExtPhys(const Adapter &a) {
  for (const Port *p : a.portList) {
    if (!p->spec || !p->spec->has("extphy")) continue;
    for (const auto &kv : parseWords(p->spec->get("extphy"))) {
      uint64_t v = 0;
      if (!parseNumber(kv.second, &v)) continue;
      const bool second = kv.first == "cfg2";
      cfg_[second ? 1 : 0][p->index] = (uint32_t)v;
      auto phy = std::make_unique<Phy>();
      phy->kind = kindOf((uint32_t)v);
      // Port 1 with address 0x12 gets key 0x112. If both words of a port name the same address,
      // the PHY made last replaces the other.
      phys_[p->index << 8 | (v & 0xFF)] = std::move(phy);
    }
  }
}

// Defined here because destroying the unique_ptr<Phy> entries needs the complete Phy, which the
// header only declares.
ExtPhys::~ExtPhys() = default;

bool ExtPhys::cfg(unsigned port, bool second, uint32_t *word) const {
  auto it = cfg_[second ? 1 : 0].find(port);
  if (it == cfg_[second ? 1 : 0].end()) return false;
  *word = it->second;
  return true;
}

ExtPhys::Phy *ExtPhys::find(unsigned port, unsigned prtad) {
  auto it = phys_.find(port << 8 | (prtad & 0xFF));
  return it == phys_.end() ? nullptr : it->second.get();
}

bool ExtPhys::read(unsigned port, unsigned prtad, unsigned dev, unsigned reg, uint16_t *value) {
  Phy *p = find(port, prtad);
  *value = p ? p->read(at(dev & 0x1F, reg & 0xFFFF)) : 0xFFFF;
  return p != nullptr;
}

bool ExtPhys::write(unsigned port, unsigned prtad, unsigned dev, unsigned reg, uint16_t value) {
  Phy *p = find(port, prtad);
  if (p) p->write(at(dev & 0x1F, reg & 0xFFFF), value);
  return p != nullptr;
}

std::map<std::string, std::string> ExtPhys::command(unsigned port, uint32_t cmd) {
  std::map<std::string, std::string> sinks;
  for (auto &e : phys_) {
    if (e.first >> 8 != port) continue;
    Phy &p = *e.second;
    if (cmd == kCmdUpgradeDone) p.completed = true;
    // Both commands can hand out the image, but `stored` lets it go once per change: a restore
    // right after an upgrade-done returns nothing.
    if ((cmd == kCmdUpgradeDone || cmd == kCmdRestoreLink) && !p.stored) {
      sinks["extphy." + std::to_string(port) + "." + std::to_string(e.first & 0xFF)] = p.flash;
      p.stored = true;
    }
    if (cmd == kCmdRestoreLink) p.waiting = false;
  }
  return sinks;
}

}  // namespace zvsim

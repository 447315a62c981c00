// The 7412 board: the chip-id, media, auxiliary-power, flash, revision registers and the boot
// code's condition word in shared memory, answered from the description; NVRAM written as
// given (the driver checks the EEPROM magic).
#include <stdio.h>
#include <stdlib.h>

#include "core/internal.h"
#include "wire/b7412_wire.h"
#include "zvsim/board.h"

namespace zvsim {

namespace {

using namespace b7412;

// Answers register reads from values computed on demand and lists the directory held in NVRAM. The
// constructor settles chip number and media once, and regRead() combines them with the adapter's
// revision. nvmDirectory() decodes the first 256 bytes of NVRAM through readBe(), as big-endian
// words.
uint32_t readBe(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

class Board7412 : public BoardModel {
 public:
  Board7412(const Host &h, const Adapter &a) : BoardModel(h, a) {
    chipNum_ = (uint32_t)strtoul(a.chip.c_str(), nullptr, 16) & 0xFFFF;
    const Port *p0 = a.portList.empty() ? nullptr : a.portList[0];
    // Only the first port decides the media; an adapter without ports reads as copper.
    fibre_ = p0 && host_.portState(*p0, "media") == "fibre";
  }

  bool regRead(uint32_t addr, uint32_t *value) const override {
    // Whatever ownReg() answers takes precedence over the computed values below.
    if (ownReg(addr, value)) return true;
    *value = 0;
    switch (addr) {
      // Chip 0x7412 at revision 2 with fibre media reads 0x74120201.
      case kRegChipId:
        // Chips other than the 7419 say SERDES with bit 0.
        *value = chipNum_ << 16 | (adapter_.rev & 0xFu) << 8 | (chipNum_ != 0x7419 && fibre_ ? 1u : 0u);
        break;
      case kRegMediaCfg: *value = fibre_ ? kMediaSerdes : kMediaCopper; break;
      case kRegMiscCfg: *value = kAuxPower; break;
      case kRegPciRevision: *value = adapter_.rev & 0xFu; break;
      case kShmemBase + kShmemCondition: *value = 0x0000A000; break;
      // An unlisted register still succeeds, reading as the 0 set above.
      default: break;
    }
    return true;
  }

  std::string nvmDirectory() const override {
    std::string out;
    uint8_t head[256];
    // NVRAM too short for the whole head, or unreadable, gives an empty listing.
    if (adapter_.nvmSize < sizeof head || nvmRead(0, head, sizeof head) != 0) return out;
    char t[96];
    uint32_t bcLen = readBe(head + 8);
    if (bcLen) {
      snprintf(t, sizeof t, "%-9s %2s  0x%08x  0x%08x  %u\n", "bootstrap", "-", 0xF0000000u, readBe(head + 12), bcLen);
      out += t;
    }
    for (unsigned i = 0; i < kNvmDirEntries; ++i) {
      const uint8_t *e = head + kNvmDir + kNvmEntrySize * i;
      uint32_t attr = readBe(e + 4);
      // A zero length marks an unused slot; later entries keep their slot number, so printed
      // indexes may have gaps.
      if ((attr & kLenMask) == 0) continue;
      snprintf(t, sizeof t, "%-9s %2u  0x%08x  0x%08x  %u\n", "primary", i, attr & kKindMask, readBe(e + 8),
               attr & kLenMask);
      out += t;
    }
    return out;
  }

 private:
  uint32_t chipNum_ = 0;
  bool fibre_ = false;
};

std::unique_ptr<BoardModel> makeBoard7412(const Host &h, const Adapter &a) {
  return std::unique_ptr<BoardModel>(new Board7412(h, a));
}

static BoardRegistration g_registration("7412", makeBoard7412);

}  // namespace

}  // namespace zvsim

// The 86531/864xx board: chip registers that depend on the asking function, the boot-time
// shared memory of its recipe with live words and the driver's writes laid over it, and an
// NVRAM whose written words arrive byte-reversed. Everything but the NVRAM, the two writable
// registers and the written shared-memory words is answered from memory.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "boards/ext_phy.h"
#include "core/internal.h"
#include "wire/b86531_wire.h"
#include "zvsim/board.h"
#include "zvsim/driver_request.h"

namespace zvsim {

namespace {

using namespace b86531;

struct Generation {
  const char *chip;
  std::vector<uint32_t> numbers;  // the first is the default
};

const Generation kGenerations[] = {
    {"b1", {0x164E}},
    {"b1h", {0x164F, 0x1650}},
    {"b2", {0x1651, 0x1652, 0x1662, 0x1663}},
    {"b3", {0x168E, 0x163D, 0x163E, 0x168A, 0x168D, 0x16A1, 0x16A2, 0x16A4, 0x16A5, 0x16AB, 0x16AE}},
};

uint32_t readBe(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// port_mb link_status of a link: bit 0 up, the speed code in bits 1-4.
uint32_t linkStatusWord(const Link &l) {
  if (!l.isUp) return 0;
  uint32_t code = l.speed >= 20000 ? 22 : l.speed >= 10000 ? 20 : l.speed >= 2500 ? 16 : l.speed >= 1000 ? 12
                  : l.speed >= 100 ? 6 : 2;
  return code | kLinkUp;
}

class Board86531 : public BoardModel {
 public:
  Board86531(const Host &h, const Adapter &a) : BoardModel(h, a) {
    for (const auto &g : kGenerations) {
      if (a.chip != g.chip) continue;
      chipNum_ = g.numbers[0];
      if (std::find(g.numbers.begin(), g.numbers.end(), a.did) != g.numbers.end()) chipNum_ = a.did;
    }
    b1x_ = a.chip == "b1" || a.chip == "b1h";
    // The head and the regions straight out of the image, each into its words (no copy of the
    // whole image, no list grown a word at a time).
    std::shared_ptr<const LazyImage> img = a.shmem.empty() ? nullptr : recipeImageLazy(a.shmem, "shmem");
    ShmemBlobHeader hd;
    if (img && img->size() >= sizeof hd && img->read(0, &hd, sizeof hd) && memcmp(&hd, "ZV86SHM1", 8) == 0) {
      const size_t size = img->size();
      memcpy(shmem_, hd.shmem_base, sizeof shmem_);
      memcpy(shmem2_, hd.shmem2_base, sizeof shmem2_);
      size_t at = sizeof hd + (size_t)hd.regions * sizeof(ShmemRegion);
      for (uint32_t i = 0; i < hd.regions && at <= size; ++i) {
        ShmemRegion r;
        if (!img->read(sizeof hd + i * sizeof r, &r, sizeof r) || r.len % 4 || at + r.len > size) break;
        Region reg{r.addr, std::vector<uint32_t>(r.len / 4)};
        if (r.len && !img->read(at, reg.words.data(), r.len)) break;  // words in host order, as stored
        regions_.push_back(std::move(reg));
        at += r.len;
      }
    }
  }

  bool regRead(uint32_t addr, uint32_t *value) const override {
    const Function *f0 = adapter_.functions.empty() ? nullptr : adapter_.functions[0];
    return read(f0, addr, value);
  }
  bool regRead(const Function &f, uint32_t addr, uint32_t *value) const override { return read(&f, addr, value); }

  // The writable registers, and the words of the shared memory: the firmware takes what the
  // driver writes there, and later reads see it.
  bool regWrite(uint32_t addr, uint32_t value) override {
    if (!writable(addr) && !inShmem(addr)) return false;
    return BoardModel::regWrite(addr, value);
  }

  std::string nvmDirectory() const override;

  bool extPhyRead(const Function &f, unsigned prtad, unsigned dev, unsigned reg, uint16_t *value) override {
    return f.port ? phys_.read(f.port->index, prtad, dev, reg, value) : BoardModel::extPhyRead(f, prtad, dev, reg, value);
  }
  bool extPhyWrite(const Function &f, unsigned prtad, unsigned dev, unsigned reg, uint16_t value) override {
    return f.port && phys_.write(f.port->index, prtad, dev, reg, value);
  }
  // The end of an upgrade stores what the PHY programmed.
  void extPhyCommand(const Function &f, uint32_t cmd) override {
    if (!f.port) return;
    for (const auto &s : phys_.command(f.port->index, cmd)) {
      Request r("phy", "phy:sink", {{"adapter", adapter_.name}, {"port", std::to_string(f.port->index)}});
      r.field("file", s.first).answer("bytes", s.second.size());
      writeStateFile(s.first, s.second);
    }
  }

 private:
  struct Region {
    uint32_t addr;
    std::vector<uint32_t> words;
  };

  static bool writable(uint32_t addr) {
    for (uint32_t w : kRegWritable)
      if (w == addr) return true;
    return false;
  }

  // Path and physical-function number the chip answers for PCI function `fn`: function_id
  // comes out as fn modulo the port count, and the port inside the path as pf & 1.
  void identity(unsigned fn, uint32_t *pf, uint32_t *path) const {
    if (b1x_) {
      *pf = fn & 1, *path = 0;
    } else if (adapter_.ports >= 4) {
      *pf = (fn >> 1) & 7, *path = fn & 1;
    } else {
      *pf = fn & 6, *path = fn & 1;
    }
  }

  // The physical port behind port index p of a path's shared memory.
  const Port *portOf(uint32_t path, uint32_t p) const {
    unsigned n = b1x_ ? p : adapter_.ports >= 4 ? 2 * p + path : path;
    return n < adapter_.portList.size() ? adapter_.portList[n] : nullptr;
  }

  bool read(const Function *f, uint32_t addr, uint32_t *value) const {
    if (writable(addr)) return BoardModel::regRead(addr, value);
    // Neither stored nor described as of the state word now (most reads): no look-up.
    const bool own = !noOwnRegAt(stateNow(), addr);
    if (own && describedReg(addr, value)) return true;
    *value = 0;
    if (shmemWord(addr, value, own)) return true;
    uint32_t pf = 0, path = 0;
    if (f) identity(f->fn, &pf, &path);
    switch (addr) {
      case kRegFunction: *value = pf | path << 16; break;
      case kRegPort4Ovwr: *value = 0; break;
      case kRegPort4: *value = adapter_.ports >= 4 ? 1 : 0; break;
      case kRegShmemBase: *value = shmem_[path & 1]; break;
      case kRegShmem2Path0: *value = shmem2_[0]; break;
      case kRegShmem2Path1: *value = shmem2_[1]; break;
      case kRegChipNum: *value = chipNum_; break;
      case kRegSpio: *value = adapter_.portSwap ? kSpioPortSwap : 0; break;
      case kRegPcieLink:
        if (f) {
          std::array<uint8_t, 256> cs = configSpace(*f);
          memcpy(value, &cs[0xBC], 4);
        }
        break;
      default: break;
    }
    return true;
  }

  // Whether `addr` may be one of the live words shmemWord() lays over the boot-time ones.
  bool nearLive(uint32_t addr) const {
    constexpr uint32_t kSpan = std::max(kPortMbLinkStatus + kPortMbStride, kPortHwStride + std::max(kPortExtPhy, kPortExtPhy2));
    for (uint32_t path = 0; path < 2; ++path)
      if ((shmem_[path] && addr - shmem_[path] <= kSpan) || (shmem2_[path] && addr == shmem2_[path] + kShmem2Temperature))
        return true;
    return false;
  }

  bool inShmem(uint32_t addr) const {
    for (const Region &r : regions_)
      if (addr >= r.addr && addr < r.addr + 4 * r.words.size() && (addr - r.addr) % 4 == 0) return true;
    return false;
  }

  // A word of the boot-time shared memory, with the live words and what was written laid
  // over it.
  bool shmemWord(uint32_t addr, uint32_t *value, bool own) const {
    for (const Region &r : regions_) {
      if (addr < r.addr || addr >= r.addr + 4 * r.words.size() || (addr - r.addr) % 4) continue;
      if (!own || !storedReg(addr, value)) *value = r.words[(addr - r.addr) / 4];
      if (!nearLive(addr)) return true;  // most words: none of the live ones below
      for (uint32_t path = 0; path < 2; ++path) {
        for (uint32_t p = 0; p < 2; ++p) {
          const Port *pt = shmem_[path] && addr == shmem_[path] + kPortMbLinkStatus + kPortMbStride * p ? portOf(path, p)
                                                                                                          : nullptr;
          if (!pt) continue;
          Link l = Link::down();
          std::string t = host_.portState(*pt, "link");
          if (!t.empty()) parseLink(t, &l);
          *value = linkStatusWord(l);
          return true;
        }
        for (uint32_t p = 0; p < 2 && shmem_[path]; ++p) {
          const Port *pt = portOf(path, p);
          const uint32_t base = shmem_[path] + kPortHwStride * p;
          if (pt && addr == base + kPortExtPhy && phys_.cfg(pt->index, false, value)) return true;
          if (pt && addr == base + kPortExtPhy2 && phys_.cfg(pt->index, true, value)) return true;
        }
        if (shmem2_[path] && addr == shmem2_[path] + kShmem2Temperature) {
          *value = (uint32_t)(adapter_.temperature * 2);
          return true;
        }
      }
      return true;
    }
    return false;
  }

  ExtPhys phys_{adapter_};
  bool b1x_ = false;
  uint32_t chipNum_ = 0;
  uint32_t shmem_[2] = {0, 0};
  uint32_t shmem2_[2] = {0, 0};
  std::vector<Region> regions_;
};

std::string Board86531::nvmDirectory() const {
  std::string out;
  uint8_t head[256];
  if (adapter_.nvmSize < sizeof head || nvmRead(0, head, sizeof head) != 0) return out;
  auto line = [&](const char *dir, unsigned idx, uint32_t type, uint32_t start, uint32_t len) {
    char t[96];
    snprintf(t, sizeof t, "%-9s %2u  0x%08x  0x%08x  %u\n", dir, idx, type, start, len);
    out += t;
  };
  uint32_t extAt = 0, extLen = 0;
  for (unsigned i = 0; i < kNvmDirEntries; ++i) {
    const uint8_t *e = head + kNvmDir + kNvmEntrySize * i;
    uint32_t attr = readBe(e + 4), start = readBe(e + 8);
    if ((attr & kLenMask) == 0) continue;
    line("primary", i, attr & kTypeMask, start, attr & kLenMask);
    if (i == kNvmDirEntries - 1 && (attr & kTypeMask) == kExtDirType) extAt = start, extLen = attr & kLenMask;
  }
  std::vector<uint8_t> ext(8 + kExtDirMax * kNvmEntrySize);
  if (!extAt || extLen < ext.size() || nvmRead(extAt, ext.data(), (uint32_t)ext.size()) != 0) return out;
  uint32_t n = std::min(readBe(ext.data()), kExtDirMax);
  for (unsigned i = 0; i < n; ++i) {
    const uint8_t *e = ext.data() + 8 + kNvmEntrySize * i;
    uint32_t attr = readBe(e + 4);
    if ((attr & kLenMask) == 0) continue;
    line("extended", i, attr & kTypeMask, readBe(e + 8), attr & kLenMask);
  }
  return out;
}

}  // namespace

std::unique_ptr<BoardModel> makeBoard86531(const Host &h, const Adapter &a) {
  return std::unique_ptr<BoardModel>(new Board86531(h, a));
}

static BoardRegistration g_registration("86531", makeBoard86531);

}  // namespace zvsim

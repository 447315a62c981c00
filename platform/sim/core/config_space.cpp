// The 256-byte PCI configuration space of a simulated function, derived from its identity,
// its power state and the adapter's family; `config` entries override single bytes.
#include <string.h>

#include "core/internal.h"

namespace zvsim {

namespace {

void put16(std::array<uint8_t, 256> &c, unsigned off, uint16_t v) {
  c[off] = (uint8_t)v;
  c[off + 1] = (uint8_t)(v >> 8);
}
void put32(std::array<uint8_t, 256> &c, unsigned off, uint32_t v) {
  put16(c, off, (uint16_t)v);
  put16(c, off + 2, (uint16_t)(v >> 16));
}

// PCI Express link facts per family: generation and width.
void pcieLink(const Function &f, unsigned *gen, unsigned *width) {
  switch (f.adapter->family) {
    case Family::Hr3: *gen = 1, *width = 1; break;
    case Family::F7412: *gen = 2, *width = 4; break;
    case Family::F86531: *gen = 2, *width = 8; break;
    case Family::F867xx: *gen = 3, *width = 8; break;
  }
}

// Its place in the model's functions (0 when not one of them): from its address, not a walk.
unsigned functionIndex(const Host &h, const Function &f) {
  const std::vector<Function> &fns = h.functions();
  const uintptr_t at = (uintptr_t)&f, base = (uintptr_t)fns.data();
  if (at < base || (at - base) % sizeof(Function) || (at - base) / sizeof(Function) >= fns.size()) return 0;
  return (unsigned)((at - base) / sizeof(Function));
}

}  // namespace

uint64_t barBase(const Function &f) {
  // 32 MiB per function: BAR0 (8 MiB) at +0, BAR2 (64 KiB) at +16 MiB, BAR4 (64 KiB) at +24 MiB.
  uint64_t slot = ((uint64_t)f.bus * 32 + f.dev) * 8 + f.fn;
  return 0x38000000000ull + slot * 0x2000000ull;
}

unsigned functionIrq(const Host &h, const Function &f) { return 32 + functionIndex(h, f); }

std::array<uint8_t, 256> buildConfigSpace(const Host &h, const Function &f) {
  std::array<uint8_t, 256> c{};
  put16(c, 0x00, (uint16_t)f.vid);
  put16(c, 0x02, (uint16_t)f.did);
  put16(c, 0x04, 0x0406);  // memory space, bus master, INTx disabled
  put16(c, 0x06, 0x0010);  // capability list
  c[0x08] = f.rev;
  uint32_t cls = 0x020000;  // Ethernet controller
  for (const Hba &b : h.hbas())
    if (b.function == &f && f.nic.empty()) {
      bool fc = b.driver == "vrn2fc" || b.driver == "kpnnativefc" || b.driver == "zv_fcoe";
      cls = fc ? 0x0C0400 : 0x010000;
    }
  c[0x09] = (uint8_t)cls;
  c[0x0A] = (uint8_t)(cls >> 8);
  c[0x0B] = (uint8_t)(cls >> 16);
  c[0x0C] = 0x10;  // cache line
  c[0x0E] = f.adapter->functions.size() > 1 ? 0x80 : 0x00;
  uint64_t base = barBase(f);
  put32(c, 0x10, (uint32_t)base | 0xC);
  put32(c, 0x14, (uint32_t)(base >> 32));
  put32(c, 0x18, (uint32_t)(base + 0x1000000) | 0xC);
  put32(c, 0x1C, (uint32_t)((base + 0x1000000) >> 32));
  put32(c, 0x20, (uint32_t)(base + 0x1800000) | 0xC);
  put32(c, 0x24, (uint32_t)((base + 0x1800000) >> 32));
  put16(c, 0x2C, (uint16_t)f.svid);
  put16(c, 0x2E, (uint16_t)f.sdid);
  c[0x34] = 0x40;
  c[0x3C] = (uint8_t)functionIrq(h, f);
  c[0x3D] = 0x01;

  // Link control/status lands on dword 0x80 for the 0x80xx/0x81xx devices, 0xBC otherwise.
  unsigned hi = (f.did >> 8) & 0xFF;
  unsigned pcie = (hi == 0x80 || hi == 0x81) ? 0x70 : 0xAC;
  bool loop = h.setting(f, "caps") == "loop";
  // Power management at 0x40.
  c[0x40] = 0x01;
  // A looping list: the PM capability points at itself, the PCI Express one is off the list.
  c[0x41] = loop ? 0x40 : (uint8_t)pcie;
  put16(c, 0x42, 0xC803);
  unsigned dstate = h.setting(f, "power") == "D3" ? 3 : 0;
  put16(c, 0x44, (uint16_t)(0x0008 | dstate));  // no soft reset, D-state in the low bits
  // PCI Express (version 2, endpoint).
  unsigned gen = 1, width = 1;
  pcieLink(f, &gen, &width);
  c[pcie] = 0x10;
  c[pcie + 1] = 0x00;
  put16(c, pcie + 0x02, 0x0002);
  put32(c, pcie + 0x04, 0x00008FC2);
  put16(c, pcie + 0x08, 0x2810);
  put32(c, pcie + 0x0C, (uint32_t)(gen | (width << 4) | (0x3u << 10)));
  put16(c, pcie + 0x10, 0x0040);
  put16(c, pcie + 0x12, (uint16_t)(gen | (width << 4)));

  for (const std::string &e : h.settingList(f, "config")) {
    size_t eq = e.find('=');
    uint64_t off;
    if (eq == std::string::npos || !parseNumber(e.substr(0, eq), &off)) continue;
    std::string hex = e.substr(eq + 1);
    for (size_t i = 0; i + 1 < hex.size() && off + i / 2 < 256; i += 2)
      c[off + i / 2] = (uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16);
  }
  return c;
}

}  // namespace zvsim

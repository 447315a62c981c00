// What the simulated NIC drivers share: the live state of a function read from the host
// model in the forms the drivers answer, and the stores they write back.
#pragma once

#include <ctype.h>
#include <stdint.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "zvsim/journal.h"
#include "zvsim/host.h"
#include "zvsim/board.h"
#include "zvsim/driver_request.h"

namespace zvsim {
namespace nic {

// Linux ethtool port codes; the native drivers report 1 << code as their cable types.
enum PortType : uint8_t { kTp = 0, kAui = 1, kMii = 2, kFibre = 3, kBnc = 4, kDa = 5, kOther = 0xff };

struct LinkView {
  bool up = false;
  uint32_t speed = 0;  // Mb/s, 0 when down
  uint32_t lineSpeed = 0;  // Mb/s, as the port's link line gives it
  bool full = true;
  uint8_t port = kTp;
  bool autoneg = true;
  uint8_t phyAddr = 0;
  uint16_t phyId2 = 0x0141, phyId3 = 0x0cc0;  // MII registers 2 and 3
};
LinkView linkOf(const Host &h, const Function &f);
// Host::portState(p, key) for a key asked often (`key` a literal), kept with the port's link.
std::string portValueOf(const Host &h, const Port &p, const char *key);

struct Ring {
  uint32_t rxMax = 4078, rxMiniMax = 0, rxJumboMax = 0, txMax = 4078;
  uint32_t rx = 1019, rxMini = 0, rxJumbo = 0, tx = 4078;
};
Ring ringOf(const Host &h, const Function &f);
void storeRing(Host &h, const Function &f, const Ring &r);

struct Pause {
  bool autoneg = true, rx = true, tx = true;
};
Pause pauseOf(const Host &h, const Function &f);
void storePause(Host &h, const Function &f, const Pause &p);

struct Wol {
  uint32_t supported = 0x20;  // magic packet
  uint32_t enabled = 0;
  std::array<uint8_t, 16> password{};
};
Wol wolOf(const Host &h, const Function &f);
void storeWol(Host &h, const Function &f, const Wol &w);

// Offload flags: rx, tx (checksums), sg, tso, vxlan.
uint32_t offloadOf(const Host &h, const Function &f, const std::string &name);
void storeOffload(Host &h, const Function &f, const std::string &name, uint32_t on);

// Coalescing: the 22 ethtool fields by name, in ethtool order.
extern const char *const kCoalesceNames[22];
std::array<uint32_t, 22> coalesceOf(const Host &h, const Function &f);
void storeCoalesce(Host &h, const Function &f, const std::array<uint32_t, 22> &c);

std::array<uint8_t, 6> macOf(const Host &h, const Function &f);
std::array<uint8_t, 6> permMacOf(const Host &h, const Function &f);
uint32_t mtuOf(const Host &h, const Function &f);
// Whether the `npar` setting is on ("1", "yes" or "on").
bool nparOf(const Host &h, const Function &f);
// The same from a "mac" or "mtu" setting's text already read.
std::array<uint8_t, 6> macFrom(const std::string &text, const Function &f);
uint32_t mtuFrom(const std::string &text);

// Statistics "name=value" in the description's order.
std::vector<std::pair<std::string, uint64_t>> namedList(const Host &h, const Function &f,
                                                        const std::string &key);
// How many entries namedList() would give, without making them.
size_t namedCount(const Host &h, const Function &f, const std::string &key);

// Self-test result of test `id`: 0 pass, else the failure word (fail gives 1, rv=N gives N).
uint64_t selftestResult(const Host &h, const Function &f, unsigned id);
// Number of self-test result words the driver reports (at least 6).
uint32_t selftestCount(const Host &h, const Function &f);

// MII registers of the function's PHY (stored writes win).
uint16_t miiRead(const Host &h, const Function &f, unsigned reg);
void miiWrite(Host &h, const Function &f, unsigned reg, uint16_t value);

// Firmware text and bus information as GDRVINFO reports them.
std::string fwText(const Host &h, const Function &f);
std::string busInfo(const Host &h, const Function &f);

// The 1128-byte DCBX record of a port: fixed answer with any stored 252-byte settings merged
// at offset 12, ver_num left to the caller.
// The DCBX answer of a function's port in its driver's form (864xx record or 867xx buffer): the
// port's `dcbx` fixture or zeros, with the settings of the last private set laid over it.
std::vector<uint8_t> dcbxRecord(const Host &h, const Function &f);
// The port's `lldp` fixture (160 bytes) or zeros.
std::vector<uint8_t> lldpRecord(const Host &h, const Function &f);
void storeDcbxSettings(Host &h, const Function &f, const uint8_t *cfg252);

// Module page bytes of a port (`addr` 0xA0 or 0xA2), 256 bytes, or empty when no module.
std::vector<uint8_t> modulePage(const Host &h, const Port &p, uint32_t addr);
struct Cage {
  bool inserted = false, txdisable = false, txreset = false, rxlos = false;
};
Cage cageOf(const Host &h, const Port &p);
void storeCage(Host &h, const Port &p, const Cage &c);

// Calls `each` on every blank-separated word of s, in order, as parseWords() splits them
// (without making the list).
template <typename F>
void forEachWord(std::string_view s, F each) {
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && isspace((unsigned char)s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isspace((unsigned char)s[j])) ++j;
    if (j > i) each(s.substr(i, j - i));
    i = j;
  }
}

std::string hexBytes(const uint8_t *p, size_t n);
std::vector<uint8_t> unhexBytes(const std::string &s);

// Copies `n` bytes of a fault's data= effect over `dst` (bounded by `cap`).
void applyData(const FaultHit &f, void *dst, size_t cap);

}  // namespace nic
}  // namespace zvsim

// The legacy NIC driver (vrn2, vrn2x, hrx3 and any other non-native NIC driver): its device
// file under /vmfs/devices/char/vmkdriver, ethtool, the private request and MII, on the
// device file and on sockets; and the interface ioctls of sockets.
#include <arpa/inet.h>
#include <errno.h>
#include <linux/ethtool.h>
#include <linux/if_ether.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/internal.h"
#include "nic_common.h"
#include "wire/legacy_wire.h"
#include "zvsim/driver.h"

namespace zvsim {
namespace {

using namespace nic;

// What follows this prefix is the interface name. devNic() and LegacyDriver::open() both cut it
// off by length, so the trailing slash has to stay part of it.
const char kDevDir[] = "/vmfs/devices/char/vmkdriver/";

// The name becomes the part of the operation after "ethtool:". Null makes ethtool() refuse the
// command with EOPNOTSUPP before its switch is reached, so a command added to that switch needs a
// line here too.
const char *ethtoolName(uint32_t cmd) {
  switch (cmd) {
    case ETHTOOL_GSET: return "GSET";
    case ETHTOOL_SSET: return "SSET";
    case ETHTOOL_GDRVINFO: return "GDRVINFO";
    case ETHTOOL_GREGS: return "GREGS";
    case ETHTOOL_GWOL: return "GWOL";
    case ETHTOOL_SWOL: return "SWOL";
    case ETHTOOL_GLINK: return "GLINK";
    case ETHTOOL_GEEPROM: return "GEEPROM";
    case ETHTOOL_SEEPROM: return "SEEPROM";
    case ETHTOOL_GCOALESCE: return "GCOALESCE";
    case ETHTOOL_SCOALESCE: return "SCOALESCE";
    case ETHTOOL_GRINGPARAM: return "GRINGPARAM";
    case ETHTOOL_SRINGPARAM: return "SRINGPARAM";
    case ETHTOOL_GPAUSEPARAM: return "GPAUSEPARAM";
    case ETHTOOL_SPAUSEPARAM: return "SPAUSEPARAM";
    case ETHTOOL_GRXCSUM: return "GRXCSUM";
    case ETHTOOL_SRXCSUM: return "SRXCSUM";
    case ETHTOOL_GTXCSUM: return "GTXCSUM";
    case ETHTOOL_STXCSUM: return "STXCSUM";
    case ETHTOOL_GSG: return "GSG";
    case ETHTOOL_SSG: return "SSG";
    case ETHTOOL_TEST: return "TEST";
    case ETHTOOL_GSTRINGS: return "GSTRINGS";
    case ETHTOOL_PHYS_ID: return "PHYS_ID";
    case ETHTOOL_GSTATS: return "GSTATS";
    case ETHTOOL_GTSO: return "GTSO";
    case ETHTOOL_STSO: return "STSO";
    case ETHTOOL_GPERMADDR: return "GPERMADDR";
    default: return nullptr;
  }
}

// Self-test names in the order of the result words: the Harrow3 driver puts the NVRAM test
// first; the other drivers put the offline tests first and the NVRAM test at word 4.
const char *const kHrx3TestNames[] = {"nvram test     (online)", "link test      (online)",
                                      "register test  (offline)", "memory test    (offline)",
                                      "loopback test  (offline)", "interrupt test (online)"};
const char *const kTestNames[] = {"register test  (offline)", "memory test    (offline)",
                                  "int loopback   (offline)", "ext loopback   (offline)",
                                  "nvram test     (online)",  "interrupt test (online)",
                                  "link test      (online)"};

// Index i is that of the result word in ETHTOOL_TEST. A count beyond the table still gets names:
// hrx3 has six, so index 6 gives "test 6".
std::string testName(const std::string &driver, uint32_t i) {
  if (driver == "hrx3") {
    if (i < sizeof kHrx3TestNames / sizeof *kHrx3TestNames) return kHrx3TestNames[i];
  } else if (i < sizeof kTestNames / sizeof *kTestNames) {
    return kTestNames[i];
  }
  return "test " + std::to_string(i);
}

// Driver commands of the external-PHY upgrade: prepare, restore link, upgrade completed.
bool isPhyCommand(uint32_t magic) {
  return magic == 0x50485950u || magic == 0x50485952u || magic == 0x53985943u;
}

// Clears the whole field first, so no old bytes stay behind the text, and copies at most cap - 1
// bytes, so a null ends it. `cap` must not be 0.
void copyText(char *dst, size_t cap, const std::string &s) {
  memset(dst, 0, cap);
  memcpy(dst, s.data(), std::min(cap - 1, s.size()));
}

// The fast modes follow the speed passed in and not the port: 10000 sets both the 1000 and the
// 10000 mode. The 10 and 100 modes are added for twisted pair alone.
uint32_t supportedModes(const LinkView &l, uint32_t speed) {
  uint32_t m = 0;
  if (l.autoneg) m |= SUPPORTED_Autoneg;
  switch (l.port) {
    case kFibre: m |= SUPPORTED_FIBRE; break;
    case kTp: m |= SUPPORTED_TP; break;
    case kAui: m |= SUPPORTED_AUI; break;
    case kBnc: m |= SUPPORTED_BNC; break;
    default: break;
  }
  m |= SUPPORTED_Pause;
  if (l.port == kTp) m |= SUPPORTED_10baseT_Full | SUPPORTED_100baseT_Full;
  if (speed >= 1000) m |= SUPPORTED_1000baseT_Full;
  if (speed >= 10000) m |= SUPPORTED_10000baseT_Full;
  return m;
}

// The legacy Harrow3 driver (obc6830) publishes each interface in an information file.
const char kNicInfoDir[] = "/proc/net/nicinfo/";
const char kNicInfoState[] = "nicinfo_state";  // a setting of the driver's own

// Six pairs and five colons fill the 17 characters exactly. There is no terminating null, so the
// string is built with its length.
std::string colonMac(const std::array<uint8_t, 6> &m) {
  char t[17];
  char *w = t;
  for (uint8_t x : m) {
    if (w != t) *w++ = ':';
    w = putHexDigits(w, x, 2);
  }
  return std::string(t, sizeof t);
}

// Builds the text from the function's present settings. State reads "up" until setNicState() has
// stored something else.
std::string nicInfoText(const Host &h, const Function &f) {
  LinkView l = linkOf(h, f);
  std::string state = h.setting(f, kNicInfoState);
  Wol w = wolOf(h, f);
  char t[2048];
  // The strings behind the c_str() calls are temporaries that live until this call ends, so they
  // must stay inside it. Text beyond the buffer is cut off at the end of the file, not written
  // past it.
  snprintf(t, sizeof t,
           "Description\t%s\nDriver_Name\t%s\nDriver_Version\t%s\nPCI_Vendor\t0x%04x\nPCI_Device_ID\t0x%04x\n"
           "PCI_Subsystem_Vendor\t0x%04x\nPCI_Subsystem_ID\t0x%04x\nPCI_Bus\t%u\nPCI_Slot\t%u\nPCI_Function\t%u\n"
           "PCI_Bus_Speed\t32-bit PCI 33MHz\nMemory\t0xf7ff0000\nIRQ\t11\nPermanent_HWaddr\t%s\nCurrent_HWaddr\t%s\n"
           "Link\t%s\nSpeed\t%s\nDuplex\t%s\nAuto_Negotiate\t%s\n"
           "Speed_Advertisement\t10half 10full 100half 100full 1000full\nVLAN\ton\nWake_On_LAN\t%s\nState\t%s\n",
           f.adapter ? f.adapter->model.c_str() : "", f.driver.c_str(), f.driverVersion.c_str(), f.vid, f.did, f.svid,
           f.sdid, f.bus, f.dev, f.fn, colonMac(permMacOf(h, f)).c_str(), colonMac(macOf(h, f)).c_str(),
           l.up ? "up" : "down", l.up ? std::to_string(l.speed).c_str() : "n/a", l.full ? "full" : "half",
           l.autoneg ? "on" : "off", w.enabled ? "on" : "off", state.empty() ? "up" : state.c_str());
  return t;
}

// Suspension and resumption rewrite the State line of the file as it stands.
void setNicState(Host &h, const Function &f, const char *state) {
  // Stored before the file is touched, because nicInfoText() takes the State from this setting,
  // both just below when the file can't be read and when the file is rendered anew.
  h.setSetting(f, kNicInfoState, state);
  const std::string path = kNicInfoDir + f.nic + ".info";
  std::string text, out;
  if (!readFileText(h.rootPath(path), &text)) text = nicInfoText(h, f);
  bool replaced = false;
  size_t at = 0;
  while (at < text.size()) {
    // The last line may lack its newline. `at` then goes to the end of the text so that the loop
    // stops, and the line is written back with a newline.
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    // The tab is part of the comparison, so a field whose name merely begins with "State" is left
    // alone.
    if (line.compare(0, 6, "State\t") == 0) {
      line = std::string("State\t") + state;
      replaced = true;
    }
    out += line + "\n";
  }
  // A file that has lost its State line gets one at the end.
  if (!replaced) out += std::string("State\t") + state + "\n";
  writeRendered(h, path, out);
}

// A function needs both the legacy flag and this driver name to get a file; the other functions
// are passed over.
void renderNicInfo(const Host &h, const std::string &) {
  for (const Function &f : h.functions())
    if (f.legacy && f.driver == "obc6830") writeRendered(h, kNicInfoDir + f.nic + ".info", nicInfoText(h, f));
}

// Registers the hook during static initialisation, so nothing in this file calls renderNicInfo()
// directly.
RenderHookRegistration g_nicInfo(renderNicInfo);

// A legacy function's requests: ethtool, private, MII and 0x89F7 (the Harrow3 driver's).
class LegacyNic {
 public:
  // `h` is kept alive by the caller (a lease or a HostPtr) while the requests run.
  // `regRead`, when given: the shape of this channel's register reads of `f` (kept alive by
  // the caller).
  LegacyNic(Host &h, const Function &f, const char *ch, const PreparedShape *regRead = nullptr)
      : h_(&h), f_(f), ch_(ch), regRead_(regRead) {}

  // The shape of a private register read ("priv:3") on `f` through `ch`, as priv() makes it.
  static PreparedShape *regReadShape(const Function &f, const char *ch) {
    // priv() fills a request of this shape by position: offset, access type, value, ret. The order
    // here and the order of its value() calls have to change together, or values end up under the
    // wrong names. The caller owns the returned object.
    return new PreparedShape(ch, OpName("priv:", (uint64_t)wire::kPrivRegRead), TargetText(f.nicTarget),
                             {{kTagHex, "reg"},
                              {kTagDecimal, "type"},
                              {kTagHex | kTagAnswer, "value"},
                              {kTagDecimal | kTagAnswer, "ret"}});
  }

  // Both channels come through here, one LegacyNic per request. Each handler makes its own
  // Request, since the operation's name depends on what the caller's record holds; an unknown
  // request still gets one, named by its number, before it fails.
  int ioctl(unsigned long request, struct ifreq *ifr) {
    switch (request) {
      case SIOCETHTOOL: return ethtool(ifr);
      case wire::kSiocDevPrivate: return priv(ifr);
      case SIOCGMIIPHY:
      case SIOCGMIIREG:
      case SIOCSMIIREG: return mii(request, ifr);
      // The same pointer is read as a different record here. Both callers have by then compared or
      // looked up the interface name at its start, as they do for an ifreq.
      case wire::kSiocNice: return nice(reinterpret_cast<wire::NiceReq *>(ifr));
      default: {
        Request r(ch_, OpName("ioctl:", Hex{request}), target());
        return r.fail(ENOTTY);
      }
    }
  }

 private:
  // The runtime rides along so that the fault check and the journal need not look it up.
  TargetText target() const { return TargetText(f_.nicTarget, h_->runtime()); }

  // Works in a fixed order: name the operation, add the fields a fault may narrow on, ask for the
  // fault, then run the command. A fault with an error returns before the switch, so the command
  // neither changes a setting nor writes to the caller's record.
  int ethtool(struct ifreq *ifr) {
    void *data = ifr->ifr_data;
    if (!data) {
      Request r(ch_, "ethtool", target());
      return r.fail(EFAULT);
    }
    uint32_t cmd;
    // An ethtool record starts with its 32-bit command, so this can be read before the record's
    // type is known. Copying the bytes asks nothing of the pointer's alignment.
    memcpy(&cmd, data, 4);
    const char *name = ethtoolName(cmd);
    char op[48] = "ethtool:";
    char *end = op + 8;
    if (name) {
      // The 9 bytes held back are the 8 of "ethtool:" and one spare, so at most 39 of a name are
      // copied into the 48.
      size_t k = strnlen(name, sizeof op - 9);
      memcpy(end, name, k);
      end += k;
    } else {
      // An unknown command is named by its number, so the refusal below still tells which one was
      // asked.
      end = putHex(end, cmd);
    }
    Request r(ch_, std::string_view(op, (size_t)(end - op)), target());
    if (!name) return r.fail(EOPNOTSUPP);
    Host &h = *h_;
    BoardModel &b = h.board(f_);
    // Fields that a fault may narrow on, before the plan is asked.
    if (cmd == ETHTOOL_GEEPROM || cmd == ETHTOOL_SEEPROM) {
      auto *e = static_cast<struct ethtool_eeprom *>(data);
      r.field("off", Hex{e->offset}).field("len", e->len);
      if (cmd == ETHTOOL_SEEPROM) r.field("magic", Hex{e->magic});
    } else if (cmd == ETHTOOL_PHYS_ID) {
      r.field("data", static_cast<struct ethtool_value *>(data)->data);
    }
    const FaultHit &fh = r.check(h.faultTargets(f_));
    if (fh.err) return r.fail(fh.err);
    LinkView l = linkOf(h, f_);
    switch (cmd) {
      case ETHTOOL_GSET: {
        auto *c = static_cast<struct ethtool_cmd *>(data);
        memset(c, 0, sizeof *c);
        c->cmd = cmd;
        uint32_t speed = l.up ? l.speed : 0;
        // With the link down `speed` is 0 and the line speed decides: a function with a line speed
        // of 10000 still lists its 10000 mode without a link.
        c->supported = supportedModes(l, std::max(speed, l.lineSpeed));
        c->advertising = c->supported;
        // Words of this setting replace the computed masks one at a time: "advertising=0x3"
        // changes advertising and leaves supported as computed. Words without '=' or without a
        // valid number are skipped. ETHTOOL_SSET keeps its mask in the same word.
        forEachWord(h.setting(f_, "link_modes"), [c](std::string_view w) {
          const size_t eq = w.find('=');
          uint64_t v;
          if (eq == std::string_view::npos || !parseNumberView(w.substr(eq + 1), &v)) return;
          const std::string_view k = w.substr(0, eq);
          if (k == "supported") c->supported = (uint32_t)v;
          if (k == "advertising") c->advertising = (uint32_t)v;
        });
        // The record holds the speed in two 16-bit halves, so setting and reading it both go
        // through the ethtool helpers. Writing the `speed` member alone would lose the upper half.
        ethtool_cmd_speed_set(c, l.up ? speed : (uint32_t)SPEED_UNKNOWN);
        c->duplex = l.up ? (l.full ? DUPLEX_FULL : DUPLEX_HALF) : DUPLEX_UNKNOWN;
        c->port = l.port == kOther ? PORT_OTHER : l.port;
        c->phy_address = l.phyAddr;
        c->transceiver = XCVR_INTERNAL;
        c->autoneg = l.autoneg ? AUTONEG_ENABLE : AUTONEG_DISABLE;
        r.answer("speed", ethtool_cmd_speed(c));
        break;
      }
      case ETHTOOL_SSET: {
        auto *c = static_cast<struct ethtool_cmd *>(data);
        uint32_t speed = ethtool_cmd_speed(c);
        r.field("speed", speed).field("duplex", c->duplex).field("autoneg", c->autoneg);
        // Without autonegotiation the speed is a forced one and has to be a real value. The test
        // comes before the first store, so a refused request changes nothing.
        if (c->autoneg == AUTONEG_DISABLE && (speed == 0 || speed == (uint32_t)SPEED_UNKNOWN))
          return r.fail(EINVAL);
        if (f_.port) {
          h.setPortState(*f_.port, "autoneg", c->autoneg == AUTONEG_ENABLE ? "on" : "off");
          Link cur = h.link(f_);
          // A forced speed rewrites the link text only while the link is up; a link that is down
          // stays down. With autonegotiation on, the link keeps the speed it had.
          if (c->autoneg == AUTONEG_DISABLE && cur.isUp)
            h.setPortState(*f_.port, "link", Link::up(speed, c->duplex == DUPLEX_FULL).text());
        }
        // Replaces or appends the advertising word alone, so a "supported" override in the same
        // setting goes back as it was.
        Fields modes = parseWords(h.setting(f_, "link_modes"));
        bool found = false;
        for (auto &p : modes)
          if (p.first == "advertising") {
            p.second = hex(c->advertising);
            found = true;
          }
        if (!found) modes.emplace_back("advertising", hex(c->advertising));
        h.setSetting(f_, "link_modes", wordsText(modes));
        break;
      }
      case ETHTOOL_GDRVINFO: {
        auto *d = static_cast<struct ethtool_drvinfo *>(data);
        memset(d, 0, sizeof *d);
        d->cmd = cmd;
        copyText(d->driver, sizeof d->driver, f_.driver);
        copyText(d->version, sizeof d->version, f_.driverVersion);
        copyText(d->fw_version, sizeof d->fw_version, fwText(h, f_));
        copyText(d->bus_info, sizeof d->bus_info, busInfo(h, f_));
        // Callers size their buffers by these counts, so they have to agree with the other
        // commands: the "stat" list behind ETHTOOL_GSTATS, selftestCount() behind ETHTOOL_TEST,
        // and the 256 bytes at which ETHTOOL_GREGS stops.
        d->n_stats = (uint32_t)namedCount(h, f_, "stat");
        d->testinfo_len = selftestCount(h, f_);
        d->eedump_len = b.nvmSize();
        d->regdump_len = 256;
        r.answer("driver", f_.driver).answer("n_stats", d->n_stats);
        break;
      }
      case ETHTOOL_GREGS: {
        auto *g = static_cast<struct ethtool_regs *>(data);
        // Whole 32-bit words, at most 256 bytes: a length of 10 becomes 8, and 300 becomes 256.
        // The length used is written back below.
        uint32_t len = std::min<uint32_t>(g->len, 256) & ~3u;
        g->version = 1;
        for (uint32_t i = 0; i < len; i += 4) {
          // Set to 0 for each register, because the result of regRead() is not looked at: one
          // register's value can't carry over into the next.
          uint32_t v = 0;
          b.regRead(i, &v);
          memcpy(g->data + i, &v, 4);
        }
        g->len = len;
        r.answer("len", len);
        break;
      }
      case ETHTOOL_GWOL: {
        auto *w = static_cast<struct ethtool_wolinfo *>(data);
        Wol s = wolOf(h, f_);
        w->supported = s.supported;
        w->wolopts = s.enabled;
        memcpy(w->sopass, s.password.data(), sizeof w->sopass);
        break;
      }
      case ETHTOOL_SWOL: {
        auto *w = static_cast<struct ethtool_wolinfo *>(data);
        // Starts from the stored record so that the supported mask survives the store.
        Wol s = wolOf(h, f_);
        r.field("wolopts", Hex{w->wolopts});
        // Refuses a bit outside the supported mask: with 0x21 supported, 0x20 is taken and 0x02
        // fails. The stored options and password are still untouched at this point.
        if (w->wolopts & ~s.supported) return r.fail(EINVAL);
        s.enabled = w->wolopts;
        memcpy(s.password.data(), w->sopass, sizeof w->sopass);
        storeWol(h, f_, s);
        break;
      }
      case ETHTOOL_GLINK: {
        auto *v = static_cast<struct ethtool_value *>(data);
        v->data = l.up ? 1 : 0;
        r.answer("data", v->data);
        break;
      }
      case ETHTOOL_GEEPROM: {
        auto *e = static_cast<struct ethtool_eeprom *>(data);
        uint32_t size = b.nvmSize();
        // Compares the length with the room left instead of adding it to the offset, which could
        // wrap. With a size of 0x1000 and an offset of 0xFF0, at most 0x10 bytes pass.
        if (e->offset > size || e->len > size - e->offset) return r.fail(EINVAL);
        uint32_t n = e->len;
        // A fault may shorten the read. That is still a success: the caller learns of it from the
        // smaller `len` written back.
        if (fh.hasShort && fh.shortLen < n) n = fh.shortLen;
        if (n && b.nvmRead(e->offset, e->data, n) != 0) return r.fail(EIO);
        // Comes after the read, which would otherwise overwrite the fault's data.
        applyData(fh, e->data, n);
        // Device ID in the upper half, vendor ID in the lower: 0x1234 and 0x5678 as vendor and
        // device give 0x56781234. ETHTOOL_SEEPROM below tests for a fixed magic, not for this
        // value.
        e->magic = f_.vid | (f_.did << 16);
        e->len = n;
        r.answer("len", n);
        break;
      }
      case ETHTOOL_SEEPROM: {
        auto *e = static_cast<struct ethtool_eeprom *>(data);
        uint32_t size = b.nvmSize();
        // The magic carries the external-PHY upgrade commands too: those write nothing.
        if (isPhyCommand(e->magic)) {
          // Handled before the magic and range tests, so offset and length don't matter to a PHY
          // command. It is kept as the port's "phy.cmd" when there is a port, and is handed to the
          // board model in either case.
          r.answer("phycmd", Hex{e->magic});
          if (f_.port) h.setPortState(*f_.port, "phy.cmd", hex(e->magic));
          b.extPhyCommand(f_, e->magic);
          break;
        }
        // NVRAM data carries the EEPROM magic; the Harrow3 driver also takes 0 on sockets.
        if (e->magic != 0x669955AAu && !(e->magic == 0 && f_.driver == "hrx3")) return r.fail(EINVAL);
        if (e->offset > size || e->len > size - e->offset) return r.fail(EINVAL);
        // Tells the model how the caller's bytes lie. The F86531 family is the one exception; a
        // function without an adapter is written raw.
        NvmWriteForm form = f_.adapter && f_.adapter->family == Family::F86531
                                ? NvmWriteForm::WordReversed
                                : NvmWriteForm::Raw;
        // A length of 0 passes the range test and succeeds without a write.
        if (e->len && b.nvmWrite(e->offset, e->data, e->len, form) != 0) return r.fail(EIO);
        r.answer("len", e->len);
        break;
      }
      case ETHTOOL_GCOALESCE: {
        auto *c = static_cast<struct ethtool_coalesce *>(data);
        std::array<uint32_t, 22> v = coalesceOf(h, f_);
        // The members after the 4-byte command are 22 consecutive 32-bit words, so one copy moves
        // them in the record's own order. ETHTOOL_SCOALESCE copies them back the same way, and the
        // array's order must stay that of the struct.
        memcpy(reinterpret_cast<uint8_t *>(c) + 4, v.data(), sizeof(uint32_t) * v.size());
        break;
      }
      case ETHTOOL_SCOALESCE: {
        auto *c = static_cast<struct ethtool_coalesce *>(data);
        std::array<uint32_t, 22> v;
        memcpy(v.data(), reinterpret_cast<uint8_t *>(c) + 4, sizeof(uint32_t) * v.size());
        storeCoalesce(h, f_, v);
        break;
      }
      case ETHTOOL_GRINGPARAM: {
        auto *g = static_cast<struct ethtool_ringparam *>(data);
        Ring s = ringOf(h, f_);
        g->rx_max_pending = s.rxMax;
        g->rx_mini_max_pending = s.rxMiniMax;
        g->rx_jumbo_max_pending = s.rxJumboMax;
        g->tx_max_pending = s.txMax;
        g->rx_pending = s.rx;
        g->rx_mini_pending = s.rxMini;
        g->rx_jumbo_pending = s.rxJumbo;
        g->tx_pending = s.tx;
        break;
      }
      case ETHTOOL_SRINGPARAM: {
        auto *g = static_cast<struct ethtool_ringparam *>(data);
        // Starting from the stored ring keeps the maxima, which the caller can't change. The four
        // sizes are checked together before the first is taken over, so a refused request leaves
        // the ring as it was.
        Ring s = ringOf(h, f_);
        r.field("rx", g->rx_pending).field("tx", g->tx_pending);
        // The driver checks against its maxima (the library does not).
        if (g->rx_pending > s.rxMax || g->tx_pending > s.txMax ||
            g->rx_mini_pending > s.rxMiniMax || g->rx_jumbo_pending > s.rxJumboMax)
          return r.fail(EINVAL);
        s.rx = g->rx_pending;
        s.tx = g->tx_pending;
        s.rxMini = g->rx_mini_pending;
        s.rxJumbo = g->rx_jumbo_pending;
        storeRing(h, f_, s);
        break;
      }
      case ETHTOOL_GPAUSEPARAM: {
        auto *p = static_cast<struct ethtool_pauseparam *>(data);
        Pause s = pauseOf(h, f_);
        p->autoneg = s.autoneg;
        p->rx_pause = s.rx;
        p->tx_pause = s.tx;
        break;
      }
      case ETHTOOL_SPAUSEPARAM: {
        auto *p = static_cast<struct ethtool_pauseparam *>(data);
        Pause s{p->autoneg != 0, p->rx_pause != 0, p->tx_pause != 0};
        r.field("autoneg", p->autoneg).field("rx", p->rx_pause).field("tx", p->tx_pause);
        storePause(h, f_, s);
        break;
      }
      case ETHTOOL_GRXCSUM:
      case ETHTOOL_GTXCSUM:
      case ETHTOOL_GSG:
      case ETHTOOL_GTSO: {
        auto *v = static_cast<struct ethtool_value *>(data);
        v->data = offloadOf(h, f_, offloadKey(cmd));
        r.answer("data", v->data);
        break;
      }
      case ETHTOOL_SRXCSUM:
      case ETHTOOL_STXCSUM:
      case ETHTOOL_SSG:
      case ETHTOOL_STSO: {
        auto *v = static_cast<struct ethtool_value *>(data);
        r.field("data", v->data);
        // Any nonzero value is stored as 1. The key is the one the matching get command uses.
        storeOffload(h, f_, offloadKey(cmd), v->data ? 1 : 0);
        break;
      }
      case ETHTOOL_TEST: {
        auto *t = static_cast<struct ethtool_test *>(data);
        // The caller's record needs room for this many words, the number ETHTOOL_GDRVINFO gave as
        // testinfo_len. A result of 0 is a pass; one other value is enough to set the failed flag.
        uint32_t n = selftestCount(h, f_);
        r.field("flags", Hex{t->flags});
        bool failed = false;
        for (uint32_t i = 0; i < n; ++i) {
          t->data[i] = selftestResult(h, f_, i);
          failed = failed || t->data[i];
        }
        t->len = n;
        if (failed) t->flags |= ETH_TEST_FL_FAILED;
        r.answer("len", n);
        break;
      }
      case ETHTOOL_GSTRINGS: {
        auto *g = static_cast<struct ethtool_gstrings *>(data);
        r.field("set", g->string_set);
        std::vector<std::string> names;
        if (g->string_set == ETH_SS_STATS) {
          // Names come from the same list as the values of ETHTOOL_GSTATS, so string i belongs to
          // value i.
          for (const auto &s : namedList(h, f_, "stat")) names.push_back(s.first);
        } else if (g->string_set == ETH_SS_TEST) {
          uint32_t n = selftestCount(h, f_);
          for (uint32_t i = 0; i < n; ++i) names.push_back(testName(f_.driver, i));
        } else {
          return r.fail(EOPNOTSUPP);
        }
        // Each name has a fixed slot of ETH_GSTRING_LEN (32) bytes: name 2 starts at byte 64.
        // copyText() cuts a longer name to 31 characters and clears the rest of the slot.
        for (size_t i = 0; i < names.size(); ++i)
          copyText(reinterpret_cast<char *>(g->data) + i * ETH_GSTRING_LEN, ETH_GSTRING_LEN, names[i]);
        g->len = (uint32_t)names.size();
        r.answer("len", g->len);
        break;
      }
      // Changes nothing in the model. The request has been recorded with its data, and a fault
      // could already have failed it.
      case ETHTOOL_PHYS_ID:
        break;
      case ETHTOOL_GSTATS: {
        auto *s = static_cast<struct ethtool_stats *>(data);
        auto list = namedList(h, f_, "stat");
        for (size_t i = 0; i < list.size(); ++i) s->data[i] = list[i].second;
        s->n_stats = (uint32_t)list.size();
        r.answer("n", s->n_stats);
        break;
      }
      case ETHTOOL_GPERMADDR: {
        auto *p = static_cast<struct ethtool_perm_addr *>(data);
        // A buffer that is too small fails, but the size needed is written back so that the caller
        // can ask again.
        if (p->size < 6) {
          p->size = 6;
          return r.fail(EOVERFLOW);
        }
        std::array<uint8_t, 6> m = permMacOf(h, f_);
        memcpy(p->data, m.data(), 6);
        p->size = 6;
        r.answer("mac", macText(m));
        break;
      }
    }
    r.answer("ret", 0);
    return 0;
  }

  // The get and the set of one offload share a key. The default stands for both TSO commands, so a
  // command other than the eight offload ones would wrongly be taken for TSO.
  static const char *offloadKey(uint32_t cmd) {
    switch (cmd) {
      case ETHTOOL_GRXCSUM:
      case ETHTOOL_SRXCSUM: return "rx";
      case ETHTOOL_GTXCSUM:
      case ETHTOOL_STXCSUM: return "tx";
      case ETHTOOL_GSG:
      case ETHTOOL_SSG: return "sg";
      default: return "tso";
    }
  }

  // The old diagnostic request: only the Harrow3 driver obc6830 answers it.
  int nice(wire::NiceReq *q) {
    Request r(ch_, OpName("nice:", (uint64_t)q->cmd), target());
    uint32_t a = 0, v = 0;
    // The first word holds a register, an address or a speed, the second the value to write;
    // command 37 uses the first two bytes instead. They are read and recorded ahead of the driver
    // test, so a refused request shows what it asked.
    memcpy(&a, q->data, 4);
    memcpy(&v, q->data + 4, 4);
    const uint32_t cmd = q->cmd;
    if (cmd >= 8 && cmd <= 11) r.field("reg", hex(a));
    if (cmd == 9 || cmd == 11) r.field("value", hex(v));
    if (cmd == 20) r.field("speed", a);
    if (cmd == 37) r.field("type", q->data[0]).field("speed", q->data[1]);
    if (f_.driver != "obc6830") return r.fail(EOPNOTSUPP);
    Host &h = *h_;
    const FaultHit &fh = r.check(h.faultTargets(f_));
    if (fh.err) return r.fail(fh.err);
    BoardModel &b = h.board(f_);
    switch (cmd) {
      case 6:
      // 6 suspends and 7 resumes; both also rewrite the State line of the information file.
      case 7: setNicState(h, f_, cmd == 6 ? "suspended" : "up"); break;
      case 8:
        if (!b.regRead(f_, a, &v)) return r.fail(EIO);
        // Fault data replaces the value only after the read has worked, so a bad register still
        // fails with EIO. Fewer than four bytes are ignored, and the four are taken in the
        // machine's own byte order.
        if (fh.hasData && fh.data.size() >= 4) memcpy(&v, fh.data.data(), 4);
        memcpy(q->data + 4, &v, 4);
        r.answer("value", hex(v));
        break;
      case 9:
        if (!b.regWrite(a, v)) return r.fail(EIO);
        break;
      case 10:
        // Commands 10 and 11 reach the memory space, where a refused address gives EINVAL; the
        // register commands 8 and 9 give EIO.
        if (!b.spaceRead(BoardModel::Space::Memory, a, &v)) return r.fail(EINVAL);
        if (fh.hasData && fh.data.size() >= 4) memcpy(&v, fh.data.data(), 4);
        memcpy(q->data + 4, &v, 4);
        r.answer("value", hex(v));
        break;
      case 11:
        if (!b.spaceWrite(BoardModel::Space::Memory, a, v)) return r.fail(EINVAL);
        break;
      // 12, 14 and 20 switch on the "mac", "phy" and "ext" loopback, and 13, 15 and 21 clear it.
      // packetSend() reads the same port setting to decide whether a frame comes back.
      case 12:
      case 14:
      case 20:
        if (f_.port) h.setPortState(*f_.port, "loopback", cmd == 12 ? "mac" : cmd == 14 ? "phy" : "ext");
        break;
      case 13:
      case 15:
      case 21:
        if (f_.port) h.setPortState(*f_.port, "loopback", "");
        break;
      case 16: {
        // The answer is 1 unless fault data gives another result.
        uint32_t passed = 1;
        if (fh.hasData && fh.data.size() >= 4) memcpy(&passed, fh.data.data(), 4);
        memcpy(q->data, &passed, 4);
        r.answer("result", passed);
        break;
      }
      case 37: break;  // the driver's own loopback test passed
      default: return r.fail(EOPNOTSUPP);
    }
    r.answer("ret", 0);
    return 0;
  }

  uint32_t cfgDword(uint32_t off) const {
    std::array<uint8_t, 256> cs = h_->board(f_).configSpace(f_);
    // Drops the low two bits, so the word copied is aligned and its four bytes stay within the
    // 256: 0x0E reads the word at 0x0C, and the highest start is 0xFC.
    off &= 0xFC;
    uint32_t v;
    memcpy(&v, &cs[off], 4);
    return v;
  }

  // Follows the order of ethtool(): request, fields, fault, then the command. The ioctl's data
  // pointer leads to a PrivReq, whose `cmd_req` holds a record that depends on the command.
  int priv(struct ifreq *ifr) {
    auto *q = static_cast<wire::PrivReq *>(static_cast<void *>(ifr->ifr_data));
    if (!q) {
      Request r(ch_, "priv", target());
      return r.fail(EFAULT);
    }
    // Just another view of `cmd_req`, meaningful for the register and configuration commands. For
    // the others the same bytes are a different record, so `reg` must not be used there.
    wire::PrivRegReq *reg = reinterpret_cast<wire::PrivRegReq *>(q->cmd_req);
    // A register read, most requests of a legacy function, on its prepared shape.
    const bool prepared = regRead_ && q->cmd == wire::kPrivRegRead;
    // The two kinds of request have different constructors, and which is needed is known only once
    // the command is read. The optional builds the chosen one in place.
    std::optional<Request> req;
    if (prepared) {
      req.emplace(*regRead_, h_->runtime());
      // By position, as regReadShape() lists them: offset and type here, the value after the read,
      // ret at the end.
      req->value(reg->reg_offset).value(reg->reg_access_type);
    } else {
      req.emplace(ch_, OpName("priv:", (uint64_t)q->cmd), target());
    }
    Request &r = *req;
    Host &h = *h_;
    BoardModel &b = h.board(f_);
    // A prepared request already holds these two, so they are added by name only to the others.
    if (!prepared && (q->cmd == wire::kPrivRegRead || q->cmd == wire::kPrivRegWrite || q->cmd == wire::kPrivPciCfgRead))
      r.field("reg", Hex{reg->reg_offset}).field("type", reg->reg_access_type);
    const FaultHit &fh = r.check(h.faultTargets(f_));
    if (fh.err) return r.fail(fh.err);
    switch (q->cmd) {
      case wire::kPrivEnable:
      case wire::kPrivDisable: {
        std::string key = q->cmd == wire::kPrivEnable ? "enable_count" : "disable_count";
        uint64_t n = 0;
        // A setting that is empty or not a number leaves `n` at 0, so the first enable or disable
        // stores "1".
        parseNumber(h.setting(f_, key), &n);
        h.setSetting(f_, key, std::to_string(n + 1));
        break;
      }
      case wire::kPrivRegRead: {
        uint32_t v = 0;
        // The access type picks the space: 0 the registers, 1 the configuration space, 2 BAR 1.
        // Other types fail with EINVAL.
        if (reg->reg_access_type == 1) {
          if (reg->reg_offset > 0xFC) return r.fail(EINVAL);
          v = cfgDword(reg->reg_offset);
        } else if (reg->reg_access_type == 0) {
          if (!b.regRead(f_, reg->reg_offset, &v)) return r.fail(EIO);
        } else if (reg->reg_access_type == 2) {
          if (!b.spaceRead(BoardModel::Space::Bar1, reg->reg_offset, &v)) return r.fail(EINVAL);
        } else {
          return r.fail(EINVAL);
        }
        // Laid over the value after the read, so an offset the model refuses fails even when the
        // fault brings data.
        if (fh.hasData && fh.data.size() >= 4) memcpy(&v, fh.data.data(), 4);
        reg->reg_value = v;
        if (prepared) r.value(v);
        else r.answer("value", Hex{v});
        break;
      }
      case wire::kPrivRegWrite: {
        r.field("value", Hex{reg->reg_value});
        // Writes take types 2 and 0. Type 1, the configuration space, can be read but ends in the
        // EINVAL below.
        if (reg->reg_access_type == 2) {
          if (!b.spaceWrite(BoardModel::Space::Bar1, reg->reg_offset, reg->reg_value)) return r.fail(EINVAL);
          break;
        }
        if (reg->reg_access_type != 0) return r.fail(EINVAL);
        if (!b.regWrite(reg->reg_offset, reg->reg_value)) return r.fail(EIO);
        break;
      }
      case wire::kPrivGetNicParam: {
        auto *p = reinterpret_cast<wire::PrivNicParam *>(q->cmd_req);
        p->mtu = mtuOf(h, f_);
        std::array<uint8_t, 6> m = macOf(h, f_);
        // Six bytes are copied into the field, so it is cleared whole first and the rest reads as
        // zero.
        memset(p->current_mac_addr, 0, sizeof p->current_mac_addr);
        memcpy(p->current_mac_addr, m.data(), 6);
        r.answer("mtu", p->mtu).answer("mac", macText(m));
        break;
      }
      case wire::kPrivGetNicStatus: {
        uint32_t st = linkOf(h, f_).up ? 1 : 0;
        memcpy(q->cmd_req, &st, 4);
        r.answer("status", st);
        break;
      }
      case wire::kPrivPciCfgRead: {
        if (reg->reg_offset > 0xFC) return r.fail(EINVAL);
        reg->reg_value = cfgDword(reg->reg_offset);
        r.answer("value", Hex{reg->reg_value});
        break;
      }
      case wire::kPrivGetLldp: {
        auto *l = reinterpret_cast<wire::PrivLldpGet *>(q->cmd_req);
        // The record copied in covers the caller's version number, so that is saved here and put
        // back afterwards. lldpRecord() has to return at least sizeof *l bytes, since that many
        // are copied.
        uint32_t ver = l->ver_num;
        std::vector<uint8_t> rec = lldpRecord(h, f_);
        memcpy(l, rec.data(), sizeof *l);
        l->ver_num = ver;
        applyData(fh, q->cmd_req, sizeof *l);
        r.field("ver", ver);
        break;
      }
      case wire::kPrivGetDcbx: {
        // The version is the first four bytes of the record and is kept across the copy. The copy
        // is as long as what dcbxRecord() returns, which must not exceed `cmd_req`.
        uint32_t ver;
        memcpy(&ver, q->cmd_req, 4);
        std::vector<uint8_t> rec = dcbxRecord(h, f_);
        memcpy(q->cmd_req, rec.data(), rec.size());
        memcpy(q->cmd_req, &ver, 4);
        applyData(fh, q->cmd_req, sizeof q->cmd_req);
        r.field("ver", ver);
        break;
      }
      case wire::kPrivSetDcbx: {
        uint32_t ver;
        memcpy(&ver, q->cmd_req, 4);
        r.field("ver", ver);
        // Stores what lies from the configuration offset on; the version is recorded but not kept.
        storeDcbxSettings(h, f_, q->cmd_req + wire::kDcbxConfigOffset);
        break;
      }
      case wire::kPrivSelfTest: {
        auto *t = reinterpret_cast<wire::PrivSelfTest *>(q->cmd_req);
        // Stops at 16 results, where ETHTOOL_TEST writes selftestCount() of them.
        uint32_t n = std::min<uint32_t>(selftestCount(h, f_), 16);
        r.field("flags", Hex{t->flags});
        for (uint32_t i = 0; i < n; ++i) t->data[i] = selftestResult(h, f_, i);
        t->len = n;
        break;
      }
      default:
        return r.fail(EINVAL);
    }
    // The last place of the prepared shape, "ret".
    if (prepared) r.value(0);
    else r.answer("ret", 0);
    return 0;
  }

  int mii(unsigned long request, struct ifreq *ifr) {
    // The MII record lies inside the ifreq itself, not behind its data pointer, so there is no
    // pointer to test as in ethtool() and priv().
    auto *m = reinterpret_cast<struct mii_ioctl_data *>(&ifr->ifr_ifru);
    const char *op = request == SIOCGMIIPHY ? "mii:phy" : request == SIOCGMIIREG ? "mii:read" : "mii:write";
    Request r(ch_, op, target());
    Host &h = *h_;
    LinkView l = linkOf(h, f_);
    if (request != SIOCGMIIPHY) r.field("phy", m->phy_id).field("reg", m->reg_num);
    const FaultHit &fh = r.check(h.faultTargets(f_));
    if (fh.err) return r.fail(fh.err);
    if (request != SIOCGMIIPHY && (m->phy_id & 0x8000)) {
      // Clause 45: 0x8000 | address << 5 | device; an external PHY of the port answers.
      BoardModel &b = h.board(f_);
      // For example 0x8023 gives address 1 and device 3.
      const unsigned prtad = (m->phy_id >> 5) & 0x1F, dev = m->phy_id & 0x1F;
      if (request == SIOCGMIIREG) {
        b.extPhyRead(f_, prtad, dev, m->reg_num, &m->val_out);
        // Fault bytes are taken high byte first, unlike the 32-bit reads above: 12 34 gives
        // 0x1234. The plain register read below does the same.
        if (fh.hasData && fh.data.size() >= 2) m->val_out = (uint16_t)(fh.data[0] << 8 | fh.data[1]);
        r.answer("val", hex(m->val_out));
      } else {
        r.field("val", hex(m->val_in));
        if (!b.extPhyWrite(f_, prtad, dev, m->reg_num, m->val_in)) return r.fail(EIO);
      }
    } else if (request == SIOCGMIIPHY) {
      // Answers with the port's PHY address and also reads the register the caller named, so one
      // request yields both.
      m->phy_id = l.phyAddr;
      m->val_out = miiRead(h, f_, m->reg_num);
      r.answer("phy", m->phy_id);
    } else if (request == SIOCGMIIREG) {
      if (m->phy_id != l.phyAddr) {
        m->val_out = 0xFFFF;  // nothing answers at another address
      } else {
        m->val_out = miiRead(h, f_, m->reg_num);
      }
      if (fh.hasData && fh.data.size() >= 2) m->val_out = (uint16_t)(fh.data[0] << 8 | fh.data[1]);
      r.answer("val", Hex{m->val_out});
    } else {
      r.field("val", Hex{m->val_in});
      // A write to another address fails, while a read there succeeds with 0xFFFF.
      if (m->phy_id != l.phyAddr) return r.fail(EIO);
      miiWrite(h, f_, m->reg_num, m->val_in);
    }
    r.answer("ret", 0);
    return 0;
  }

  Host *h_;
  const Function &f_;
  // A plain pointer, so the text has to outlive the object; the callers in this file pass
  // literals.
  const char *ch_;
  const PreparedShape *regRead_;
};

// An open device file of a legacy function.
class LegacyDevice : public DeviceFile {
 public:
  // `f` is the function in the model of `serial` that the open found.
  LegacyDevice(std::string nic, uint64_t serial, const Function *f) : nic_(std::move(nic)), serial_(serial), f_(f) {}

  int ioctl(unsigned long request, void *arg) override {
    // Held to the end of the request, since `f` and the LegacyNic made below refer into the model.
    HostLease h;
    // `f_` points into the model it was found in and may be used only while the host still has
    // that serial. After a change the function is looked up again by name.
    const Function *f = h->serial() == serial_ ? f_ : h->functionByNic(nic_);
    if (!f) return refuse(*h, request, nullptr, ENODEV);  // hot-unplugged since the open
    auto *ifr = static_cast<struct ifreq *>(arg);
    if (!ifr) return refuse(*h, request, nullptr, EFAULT);
    // The driver answers only requests that name its own interface.
    if (strncmp(ifr->ifr_name, nic_.c_str(), IFNAMSIZ) != 0) return refuse(*h, request, ifr, EINVAL);
    // Only a private request can be a register read, so other requests don't cause a shape to be
    // made.
    LegacyNic n(*h, *f, "dev", request == wire::kSiocDevPrivate ? regReadShape(*h, *f) : nullptr);
    return n.ioctl(request, ifr);
  }

 private:
  // Kept out of line so that the text building for refusals stays out of the path of ordinary
  // requests. The target is built from the name because there may be no function left to take it
  // from.
  __attribute__((noinline, cold)) int refuse(Host &h, unsigned long request, const struct ifreq *ifr, int e) {
    Request r("dev", OpName("ioctl:", Hex{request}), TargetText(Target{{"if", nic_}}.text(), h.runtime()));
    // Set only when the names differ; the other two refusals pass null. The name may fill its
    // IFNAMSIZ bytes without a null, hence the bounded length.
    if (ifr) {
      r.field("ifr_name", std::string_view(ifr->ifr_name, strnlen(ifr->ifr_name, IFNAMSIZ)));
      r.answer("note", "interface name differs from the device");
    }
    return r.fail(e);
  }

  // The register reads' shape of the function in the model asked, made on its first read. A
  // shape once published stays as long as the device (a request on another thread may still
  // use it while the next is made): a read finds the current one with a load and a compare.
  struct Shape {
    // The model the shape was made for; a different serial on the host makes the shape stale.
    uint64_t serial;
    std::unique_ptr<const PreparedShape> shape;
  };
  const PreparedShape *regReadShape(const Host &h, const Function &f) {
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // shape behind it.
    const Shape *s = shape_.load(std::memory_order_acquire);
    if (s && s->serial == h.serial()) return s->shape.get();
    std::lock_guard<std::mutex> g(shapeMu_);
    // Looked at again under the lock, as another thread may have made the shape while this one
    // waited. The mutex gives the ordering here, so a relaxed load is enough.
    s = shape_.load(std::memory_order_relaxed);
    if (!s || s->serial != h.serial()) {
      shapes_.push_back(std::unique_ptr<Shape>(new Shape{h.serial(), std::unique_ptr<const PreparedShape>(
                                                                           LegacyNic::regReadShape(f, "dev"))}));
      // Growing the vector moves the owning pointers but not the shapes, so addresses given out
      // earlier stay good.
      s = shapes_.back().get();
      shape_.store(s, std::memory_order_release);
    }
    return s->shape.get();
  }

  std::string nic_;
  uint64_t serial_;
  // To be followed only while the host's serial equals `serial_`.
  const Function *f_;
  // Guards `shapes_` and the making of a shape; a read that finds the current shape does not take
  // it.
  std::mutex shapeMu_;
  std::atomic<const Shape *> shape_{nullptr};
  std::vector<std::unique_ptr<Shape>> shapes_;  // every one made, the last current
};

// The interface name of a device path under kDevDir ("" when the path is not one).
std::string_view devNic(const std::string &hostPath) {
  // sizeof counts the terminating null, hence the - 1. The bare directory and a path with a
  // further slash both give an empty name. The view points into `hostPath` and must not outlive
  // it.
  constexpr size_t n = sizeof kDevDir - 1;
  if (hostPath.size() <= n || memcmp(hostPath.data(), kDevDir, n) != 0) return {};
  std::string_view nic(hostPath.data() + n, hostPath.size() - n);
  return nic.find('/') == std::string_view::npos ? nic : std::string_view();
}

// open() cuts the prefix off by length without comparing it, so it takes only paths that owns()
// accepts. The function may be gone between the two calls, so open() looks it up again and fails
// with ENOENT when it is not there.
class LegacyDriver : public CharDevDriver {
 public:
  bool owns(const std::string &hostPath) override {
    std::string_view nic = devNic(hostPath);
    if (nic.empty()) return false;
    HostLease h;
    const Function *f = h->functionByNic(std::string(nic));
    // A function that is not legacy is not claimed, even though its name fits the path.
    return f && f->legacy;
  }

  std::unique_ptr<DeviceFile> open(const std::string &hostPath, int flags) override {
    std::string nic = hostPath.substr(sizeof kDevDir - 1);
    HostLease h;
    const Function *f = h->functionByNic(nic);
    Request r("dev", "dev:open", TargetText(Target{{"if", nic}}.text(), h->runtime()));
    if (!f) {
      r.fail(ENOENT);
      return nullptr;
    }
    const FaultHit &fh = r.check(h->faultTargets(*f));
    if (fh.err) {
      r.fail(fh.err);
      return nullptr;
    }
    // A setting of the function can make the open fail without a fault in the plan.
    if (h->setting(*f, "open") == "fail") {
      r.fail(ENXIO);
      return nullptr;
    }
    r.answer("ret", 0);
    // Serial and function are taken under one lease, so they belong together. The device keeps no
    // hold on the model afterwards, which is why each ioctl compares the serial first.
    return std::make_unique<LegacyDevice>(std::move(nic), h->serial(), f);
  }
};

LegacyDriver g_legacy;
// Objects of one file are constructed in the order they are defined, so the driver exists before
// its address is registered.
CharDevDriverRegistration g_reg(&g_legacy);

// Interface index: the loopback interface is 1, then the host's NIC functions in order, as
// in the rendered sysfs `ifindex` and `/proc/net/if_inet6`.
int ifIndex(const Host &h, const Function &f) {
  // Functions without an interface name take no index, so the first named one gets 2. The
  // comparison is by address: `f` must be an element of this host's own list, and a copy would
  // give 0.
  int i = 1;
  for (const Function &g : h.functions()) {
    if (g.nic.empty()) continue;
    ++i;
    if (&g == &f) return i;
  }
  return 0;
}

// The inverse of ifIndex() and built on it, so the two can't number differently. The loopback's 1
// and an unknown index give null.
const Function *functionByIfIndex(const Host &h, int index) {
  for (const Function &f : h.functions())
    if (!f.nic.empty() && ifIndex(h, f) == index) return &f;
  return nullptr;
}

// Frames that looped back on an interface, by its index: the receiving socket is in the
// process that sent them.
std::mutex g_wireMu;
// One queue for each interface index, oldest frame first, guarded by g_wireMu. A frame stays until
// packetRecv() takes it.
std::map<int, std::deque<std::vector<uint8_t>>> g_looped;

// Makes the request even when no function has the index, with the number as the target, so the
// caller can record the failure on it. The function returned lives in `h`, which the caller has to
// keep.
const Function *packetTarget(const Host &h, int ifindex, const char *op, std::unique_ptr<Request> *r) {
  const Function *f = functionByIfIndex(h, ifindex);
  r->reset(new Request("sock", op, {{"if", f ? f->nic : std::to_string(ifindex)}}));
  return f;
}

// "192.0.2.10/24 ..." -> address and prefix length.
bool ipv4Of(const Host &h, const Function &f, struct in_addr *addr, int *prefix) {
  std::string ip = h.setting(f, "ip");
  if (ip.empty()) return false;
  // Cuts at the first slash or blank, so just the first address of the setting is used.
  std::string a = ip.substr(0, ip.find_first_of(" /"));
  *prefix = 24;  // as the rendered route table takes an address without a length
  size_t slash = ip.find('/');
  if (slash != std::string::npos) *prefix = atoi(ip.c_str() + slash + 1);
  // The range also keeps the shift in SIOCGIFNETMASK within the width of its value.
  if (*prefix < 0 || *prefix > 32) return false;
  return inet_pton(AF_INET, a.c_str(), addr) == 1;
}

// Null makes socketIoctl() refuse the request with ENOTTY, so a new request needs a name here as
// well as a case there.
const char *sockOpName(unsigned long request) {
  switch (request) {
    case SIOCGIFADDR: return "sock:SIOCGIFADDR";
    case SIOCGIFNETMASK: return "sock:SIOCGIFNETMASK";
    case SIOCGIFFLAGS: return "sock:SIOCGIFFLAGS";
    case SIOCSIFFLAGS: return "sock:SIOCSIFFLAGS";
    case SIOCGIFINDEX: return "sock:SIOCGIFINDEX";
    default: return nullptr;
  }
}

}  // namespace

// Keeps no binding: it answers whether the index names a function and whether a fault is planned.
// Send and receive are given the index again on each call.
int packetBind(int ifindex, uint16_t protocol) {
  HostPtr h = currentHostOrExit();
  std::unique_ptr<Request> r;
  const Function *f = packetTarget(*h, ifindex, "sock:bind", &r);
  // The protocol comes in network byte order, as in a packet socket's address.
  r->field("proto", hex(ntohs(protocol)));
  if (!f) return r->fail(ENODEV);
  const FaultHit &fh = r->check(h->faultTargets(*f));
  if (fh.err) return r->fail(fh.err);
  r->answer("ret", 0);
  return 0;
}

long packetSend(int ifindex, uint16_t protocol, const void *frame, size_t len) {
  HostPtr h = currentHostOrExit();
  std::unique_ptr<Request> r;
  const Function *f = packetTarget(*h, ifindex, "sock:send", &r);
  r->field("len", len);
  if (!f) return r->fail(ENODEV);
  const FaultHit &fh = r->check(h->faultTargets(*f));
  if (fh.err) return r->fail(fh.err);
  // The frame comes back only while the port has a loopback mode set. Otherwise it goes nowhere,
  // but the caller still gets the full length as sent.
  const std::string mode = f->port ? h->portState(*f->port, "loopback") : "";
  if (!mode.empty()) {
    const uint8_t *b = static_cast<const uint8_t *>(frame);
    std::lock_guard<std::mutex> g(g_wireMu);
    g_looped[ifindex].emplace_back(b, b + len);
  }
  r->answer("looped", mode.empty() ? "no" : mode);
  return (long)len;
}

long packetRecv(int ifindex, uint16_t protocol, void *buf, size_t cap) {
  HostPtr h = currentHostOrExit();
  std::unique_ptr<Request> r;
  const Function *f = packetTarget(*h, ifindex, "sock:recv", &r);
  if (!f) return r->fail(ENODEV);
  const FaultHit &fh = r->check(h->faultTargets(*f));
  if (fh.err) return r->fail(fh.err);
  // Fault data plays the part of a frame from outside. It is returned ahead of looped frames,
  // whatever protocol was asked, and leaves the queue as it is.
  if (fh.hasData) {
    const size_t n = std::min(cap, fh.data.size());
    memcpy(buf, fh.data.data(), n);
    r->answer("len", n).answer("from", "elsewhere");
    return (long)n;
  }
  const uint16_t want = ntohs(protocol);
  std::lock_guard<std::mutex> g(g_wireMu);
  auto &q = g_looped[ifindex];
  for (auto it = q.begin(); it != q.end(); ++it) {
    // The type follows the two six-byte addresses, high byte first: 08 06 gives 0x0806. A frame
    // shorter than the 14-byte header counts as type 0, so ETH_P_ALL still takes it.
    const uint16_t type = it->size() >= 14 ? (uint16_t)((*it)[12] << 8 | (*it)[13]) : 0;
    if (want != ETH_P_ALL && type != want) continue;
    // A frame longer than the buffer is cut, and its rest is lost because the whole frame leaves
    // the queue.
    const size_t n = std::min(cap, it->size());
    memcpy(buf, it->data(), n);
    // Erasing ends the use of `it`, so the length is taken before and the loop is left right
    // after.
    q.erase(it);
    r->answer("len", n);
    return (long)n;
  }
  // Does not wait for a frame: without a matching one the caller gets EAGAIN and may try again.
  return r->fail(EAGAIN);
}

// Serves two groups. Driver requests go to a LegacyNic and need a legacy function; the interface
// requests after them are answered here from the host's settings, for legacy and other functions
// alike.
int socketIoctl(unsigned long request, void *arg) {
  auto *ifr = static_cast<struct ifreq *>(arg);
  std::string name = ifr ? std::string(ifr->ifr_name, strnlen(ifr->ifr_name, IFNAMSIZ)) : "";
  HostPtr h = currentHostOrExit();
  const Function *f = name.empty() ? nullptr : h->functionByNic(name);
  if (request == SIOCETHTOOL || request == wire::kSiocDevPrivate || request == SIOCGMIIPHY ||
      request == SIOCGMIIREG || request == SIOCSMIIREG || request == wire::kSiocNice) {
    // A null argument gave an empty name and so no function. It ends here, and LegacyNic is not
    // handed a null record from this side.
    if (!f) {
      Request r("sock", "sock:" + hex(request), {{"if", name}});
      return r.fail(ENODEV);
    }
    if (!f->legacy) {
      Request r("sock", "sock:" + hex(request), {{"if", name}});
      return r.fail(EOPNOTSUPP);
    }
    // Given no prepared shape, so register reads on sockets are recorded field by field.
    LegacyNic n(*h, *f, "sock");
    return n.ioctl(request, ifr);
  }
  const char *op = sockOpName(request);
  Request r("sock", op ? op : "sock:" + hex(request), {{"if", name}});
  // The request exists before these tests, so each refusal is recorded. Their order decides the
  // error: a null argument gives EFAULT even for an unknown request.
  if (!ifr) return r.fail(EFAULT);
  if (!op) return r.fail(ENOTTY);
  if (!f) return r.fail(ENODEV);
  const FaultHit &fh = r.check(h->faultTargets(*f));
  if (fh.err) return r.fail(fh.err);
  switch (request) {
    case SIOCGIFADDR:
    case SIOCGIFNETMASK: {
      struct in_addr a;
      int prefix;
      // No address: the request fails and leaves the caller's record as it was.
      if (!ipv4Of(*h, *f, &a, &prefix)) return r.fail(EADDRNOTAVAIL);
      struct sockaddr_in sin;
      memset(&sin, 0, sizeof sin);
      sin.sin_family = AF_INET;
      if (request == SIOCGIFADDR) {
        sin.sin_addr = a;
      } else {
        // A prefix of 24 gives 0xFFFFFF00, put into network order. 0 is taken apart because
        // shifting a 32-bit value by 32 is undefined.
        sin.sin_addr.s_addr = htonl(prefix ? 0xFFFFFFFFu << (32 - prefix) : 0);
      }
      memcpy(request == SIOCGIFADDR ? &ifr->ifr_addr : &ifr->ifr_netmask, &sin, sizeof sin);
      char t[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &sin.sin_addr, t, sizeof t);
      r.answer("addr", t);
      break;
    }
    case SIOCGIFFLAGS: {
      std::string up = h->setting(*f, "ifup");
      // Up unless the setting is one of these four words, so a function without the setting counts
      // as up. Running needs the link as well.
      bool isUp = !(up == "no" || up == "0" || up == "down" || up == "off");
      short flags = IFF_BROADCAST | IFF_MULTICAST;
      if (isUp) flags |= IFF_UP;
      if (isUp && linkOf(*h, *f).up) flags |= IFF_RUNNING;
      ifr->ifr_flags = flags;
      r.answer("flags", hex((unsigned short)flags));
      break;
    }
    case SIOCSIFFLAGS:
      r.field("flags", hex((unsigned short)ifr->ifr_flags));
      // Only the up flag is kept; other flags the caller sets are dropped. "no" is one of the
      // words SIOCGIFFLAGS reads as down.
      h->setSetting(*f, "ifup", (ifr->ifr_flags & IFF_UP) ? "yes" : "no");
      break;
    case SIOCGIFINDEX:
      ifr->ifr_ifindex = ifIndex(*h, *f);
      r.answer("index", ifr->ifr_ifindex);
      break;
  }
  r.answer("ret", 0);
  return 0;
}

}  // namespace zvsim

// The 867xx board and its management firmware: the public area (a fixgen blob with live words)
// and the runtime NVM_CFG1 in the scratchpad, answered from memory; the NVM put-file engine
// (kind 2 placed first fit, the directory rewritten last); the PHY image sink; NVM options
// through the option map; the boot snapshot.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <sstream>

#include "core/internal.h"
#include "drivers/nic_common.h"
#include "wire/b867xx_wire.h"
#include "zvsim/board.h"
#include "zvsim/driver_request.h"

namespace zvsim {
namespace {

using namespace wire867;

constexpr uint32_t kMcpOk = 0x10000, kMcpAccepted = 0x400000, kMcpRefused = 0x200000;
constexpr uint32_t kPutBegin = 0x10000, kPutData = 0x20000, kPhyData = 0x2A0000;
constexpr uint32_t kRvOk = 0, kRvRefused = 1, kRvNoConfig = 2;
constexpr uint16_t kFlagsDefault = 33;

uint32_t rd32(const std::string &b, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= b.size()) memcpy(&v, b.data() + off, 4);
  return v;
}

void wr32(std::string &b, size_t off, uint32_t v) {
  if (off + 4 <= b.size()) memcpy(&b[off], &v, 4);
}

// The 867xx CRC: CRC-32 of the data with every 4-byte group reversed, stored big-endian.
std::string nvmCrc(const std::string &data) {
  std::string w = data;
  w.resize((w.size() + 3) / 4 * 4, '\0');
  for (size_t i = 0; i < w.size(); i += 4) {
    std::swap(w[i], w[i + 3]);
    std::swap(w[i + 1], w[i + 2]);
  }
  uint32_t c = (uint32_t)crc32(0L, reinterpret_cast<const Bytef *>(w.data()), (uInt)w.size());
  if (data.empty()) c = 0;
  char out[4] = {(char)(c >> 24), (char)(c >> 16), (char)(c >> 8), (char)c};
  return std::string(out, 4);
}

struct Dir {
  uint32_t addr = 0;
  int32_t seq = 0;
  std::vector<DirEntry> entries;
};

// The copy in force: candidates by signed seq, higher first (DIR1 on a tie), the first whose
// CRC holds. False when none.
bool activeDir(const std::string &nvm, Dir *out) {
  struct Cand {
    int32_t seq;
    int k;
    uint32_t addr, n;
  };
  std::vector<Cand> c;
  const uint32_t addrs[2] = {kDir1, kDir2};
  for (int k = 0; k < 2; ++k) {
    uint32_t seq = rd32(nvm, addrs[k]), n = rd32(nvm, addrs[k] + 4);
    if (seq == 0xFFFFFFFE || seq == 0xFFFFFFFF || n > kMaxImages) continue;
    c.push_back({(int32_t)seq, k, addrs[k], n});
  }
  std::stable_sort(c.begin(), c.end(), [](const Cand &a, const Cand &b) { return a.seq > b.seq; });
  for (const Cand &d : c) {
    std::string body = nvm.substr(d.addr, 12 + 20 * d.n);
    if (nvmCrc(body) != nvm.substr(d.addr + 12 + 20 * d.n, 4)) continue;
    out->addr = d.addr;
    out->seq = d.seq;
    out->entries.resize(d.n);
    if (d.n) memcpy(out->entries.data(), nvm.data() + d.addr + 12, 20 * d.n);
    return true;
  }
  return false;
}

std::string dirBytes(int32_t seq, const std::vector<DirEntry> &e) {
  DirHead h{seq, (uint32_t)e.size(), 0};
  std::string d(reinterpret_cast<const char *>(&h), sizeof h);
  if (!e.empty()) d.append(reinterpret_cast<const char *>(e.data()), 20 * e.size());
  return d + nvmCrc(d);
}

const char *typeName(uint32_t t) {
  static const std::map<uint32_t, const char *> names = {
      {1, "TIM1"}, {2, "TIM2"}, {3, "MIM1"}, {4, "MIM2"}, {5, "WBA"}, {6, "MODULES_PN"}, {7, "VPD"},
      {10, "NVM_CFG1"}, {11, "L2B"}, {12, "DIR1"}, {16, "HW_SET"}, {17, "LIM"}, {19, "DIR2"}, {20, "WCM"},
      {25, "INIT_HW"}, {26, "DEFAULT_CFG"}, {27, "MDUMP"}, {28, "META"}, {29, "ISCSI_CFG"}, {31, "FCOE_CFG"},
      {32, "ETH_PHY_FW1"}, {33, "ETH_PHY_FW2"}, {38, "PLDM"}};
  auto it = names.find(t);
  return it == names.end() ? "?" : it->second;
}

// One row of the option map: where option `id` lives (entity 0 global, 1 port, 2 function).
struct OptDef {
  uint16_t id = 0;
  int entity = 0;
  uint32_t size = 0;  // bytes
  bool store = false;  // kept in state/adapters/A/options, not in NVM_CFG1
  uint32_t off = 0, bit = 0, width = 0;
};

std::map<uint16_t, OptDef> parseOptMap(const std::string &text) {
  std::map<uint16_t, OptDef> m;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string kw, ent, where;
    OptDef d;
    unsigned id = 0;
    if (!(w >> kw >> id >> ent >> d.size >> where) || kw != "opt") continue;
    d.id = (uint16_t)id;
    d.entity = ent == "port" ? 1 : ent == "func" ? 2 : 0;
    if (where == "store") {
      d.store = true;
    } else {
      d.off = (uint32_t)strtoul(where.c_str(), nullptr, 10);
      if (!(w >> d.bit >> d.width)) continue;
    }
    m[d.id] = d;
  }
  return m;
}

uint32_t cfg1Offset(const OptDef &d, unsigned entity) {
  if (d.entity == 1) return kCfg1PortBase + kCfg1PortSize * entity + d.off;
  if (d.entity == 2) return kCfg1FuncBase + kCfg1FuncSize * entity + d.off;
  return d.off;
}

uint64_t fieldRead(const std::string &cfg, uint32_t off, uint32_t bit, uint32_t width) {
  uint64_t v = 0;
  size_t n = std::min<size_t>(8, cfg.size() > off ? cfg.size() - off : 0);
  memcpy(&v, cfg.data() + off, n);
  v >>= bit;
  return width >= 64 ? v : v & ((1ull << width) - 1);
}

void fieldWrite(std::string &cfg, uint32_t off, uint32_t bit, uint32_t width, uint64_t value) {
  uint64_t v = 0;
  size_t n = std::min<size_t>(8, cfg.size() > off ? cfg.size() - off : 0);
  memcpy(&v, cfg.data() + off, n);
  uint64_t mask = width >= 64 ? ~0ull : ((1ull << width) - 1) << bit;
  v = (v & ~mask) | ((value << bit) & mask);
  memcpy(&cfg[off], &v, n);
}

// Speed code of the link_status word, and the partner-advertisement bit of that speed.
void speedBits(uint32_t mbps, uint32_t *code, uint32_t *partner) {
  struct S {
    uint32_t mbps, code, partner;
  } t[] = {{1000, 2, 1u << 9},     {10000, 6, 1u << 11},  {20000, 8, 1u << 12}, {25000, 16, 1u << 16},
           {40000, 10, 1u << 13}, {50000, 12, 1u << 14}, {100000, 14, 1u << 15}};
  *code = 0;
  *partner = 0;
  for (const S &s : t)
    if (s.mbps == mbps) *code = s.code, *partner = s.partner;
}

uint32_t mfwVersion(const std::string &text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) < 1) return 0;
  return (a & 0xFF) << 24 | (b & 0xFF) << 16 | (c & 0xFF) << 8 | (d & 0xFF);
}

// Transceiver type of the module a port carries, as the management firmware reports it.
uint32_t moduleType(const std::string &name) {
  if (name.compare(0, 6, "qsfp28") == 0) return 48;
  if (name.compare(0, 5, "sfp28") == 0) return 22;
  if (name.compare(0, 3, "sfp") == 0) return 9;
  return 0;
}

class Board867xx : public BoardModel {
 public:
  using BoardModel::BoardModel;
  using BoardModel::regRead;

  bool regRead(uint32_t addr, uint32_t *value) const override {
    *value = 0;
    // Stored writes and the description's values win (this also notes moved state).
    if (storedReg(addr, value) || describedReg(addr, value)) return true;
    std::lock_guard<std::mutex> g(mu_);
    load();
    if (!hasPub_) return true;
    if (addr == kRegPublic) {
      *value = head_.pubPtr;
    } else if (addr == kRegNvmCfg) {
      *value = head_.nvmCfgAddr;
    } else if (addr == extPhyAddr_ && phyPolls_ >= 0) {
      *value = const_cast<Board867xx *>(this)->phyPoll();
    } else if (addr >= cfg1Addr() && addr - cfg1Addr() + 4 <= kCfg1Size) {
      *value = rd32(runtime_, addr - cfg1Addr());
    } else if (addr >= head_.start && addr - head_.start + 4 <= scratch_.size()) {
      *value = rd32(scratch_, addr - head_.start);
    }
    return true;
  }

  bool mailbox(uint32_t cmd, uint32_t param, const void *in, uint32_t inLen, void *, uint32_t *,
               uint32_t *resp) override {
    if (host_.dir().empty()) return false;
    switch (cmd) {
      case kPutBegin: *resp = begin(param, inLen); return true;
      case kPutData: *resp = data(static_cast<const char *>(in), inLen); return true;
      case kPhyData: *resp = phyData(static_cast<const char *>(in), inLen); return true;
      default: return false;
    }
  }

  void reboot() override {
    if (host_.dir().empty()) return;
    Update u(*this);
    std::string cfg;
    uint32_t start = 0, len = 0;
    if (!storedCfg(kTypeNvmCfg1, &start, &len, &cfg)) cfg.clear();
    if (cfg.empty())
      removeStateFile("boot/nvm_cfg1");
    else
      writeStateFile("boot/nvm_cfg1", cfg);
  }

  bool nvmOption(uint32_t cmd, Option &o, uint32_t *rv) override {
    std::lock_guard<std::mutex> g(mu_);
    *rv = option(cmd, o);
    return true;
  }

  std::string nvmDirectory() const override {
    std::string nvm = readNvm();
    Dir act;
    bool any = activeDir(nvm, &act);
    std::ostringstream o;
    const uint32_t addrs[2] = {kDir1, kDir2};
    for (int k = 0; k < 2; ++k) {
      uint32_t a = addrs[k], seq = rd32(nvm, a), n = rd32(nvm, a + 4);
      char line[160];
      if (seq == 0xFFFFFFFE || seq == 0xFFFFFFFF) {
        snprintf(line, sizeof line, "DIR%d at 0x%x: not in use (seq 0x%x)\n", k + 1, a, seq);
        o << line;
        continue;
      }
      if (n > kMaxImages) {
        snprintf(line, sizeof line, "DIR%d at 0x%x: seq %d, %u images: not usable\n", k + 1, a, (int32_t)seq, n);
        o << line;
        continue;
      }
      bool good = nvmCrc(nvm.substr(a, 12 + 20 * n)) == nvm.substr(a + 12 + 20 * n, 4);
      snprintf(line, sizeof line, "DIR%d at 0x%x: seq %d, %u images, crc %s%s\n", k + 1, a, (int32_t)seq, n,
               good ? "good" : "bad", any && act.addr == a ? ", in force" : "");
      o << line;
      for (uint32_t i = 0; i < n; ++i) {
        DirEntry e;
        memcpy(&e, nvm.data() + a + 12 + 20 * i, sizeof e);
        snprintf(line, sizeof line, "  type %u %s at 0x%x, %u bytes\n", e.image_type, typeName(e.image_type),
                 e.nvm_start_addr, e.len);
        o << line;
      }
    }
    if (!any) o << "no copy in force\n";
    return o.str();
  }

 protected:
  // Another process (or this one) wrote state: what was derived from it is built again.
  void refresh() override { stale_ = true; }

 private:
  uint32_t cfg1Addr() const { return head_.nvmCfgAddr + kNvmCfgHead; }

  // The NVM as stored (a blank one reads erased).
  std::string readNvm() const {
    std::string s(adapter_.nvmSize, '\0');
    if (s.empty() || nvmBytes(0, &s[0], (uint32_t)s.size()) != 0) s.clear();
    return s;
  }

  bool writeNvm(uint32_t off, const std::string &bytes) {
    return storeNvm(off, bytes.data(), (uint32_t)bytes.size()) == 0;
  }

  static bool findImage(const Dir &d, uint32_t type, uint32_t *start, uint32_t *len) {
    for (const DirEntry &e : d.entries)
      if (e.image_type == type) {
        *start = e.nvm_start_addr;
        *len = e.len;
        return true;
      }
    return false;
  }

  // ---------------------------------------------------------------- the scratchpad

  void load() const {
    if (loaded_ && !stale_) return;
    stale_ = false;
    loaded_ = true;
    runtime_.clear();
    phyPolls_ = -1;
    hasPub_ = false;
    extPhyAddr_ = 0;
    stateFile("boot/nvm_cfg1", &runtime_);
    std::string phy;
    uint64_t polls = 0;
    if (stateFile("phy", &phy) && parseNumber(phy.substr(0, phy.find('\n')), &polls)) phyPolls_ = (int)polls;
    std::string blob;
    if (!recipeImage(adapter_.spec->get("pub", adapter_.nvm), "pub", &blob) || blob.size() < sizeof head_) return;
    memcpy(&head_, blob.data(), sizeof head_);
    if (memcmp(head_.magic, "ZVPUB867", 8) != 0 || blob.size() - sizeof head_ < head_.length) return;
    scratch_ = blob.substr(sizeof head_, head_.length);
    hasPub_ = true;
    liveWords();
  }

  // Offset in the scratchpad image of element `i` of section `sec`, and its size.
  bool element(PubSection sec, unsigned i, uint32_t *off, uint32_t *size) const {
    uint32_t pub = (head_.pubPtr | 0xE00000) - head_.start;
    uint32_t d = rd32(scratch_, pub + kSectionDesc + 4 * sec);
    *size = (d >> 16) * 4;
    uint64_t a = kScratch + ((d * 4) & 0x3FFFC) + (uint64_t)i * *size;
    if (a < head_.start || a - head_.start + *size > scratch_.size()) return false;
    *off = (uint32_t)(a - head_.start);
    return true;
  }

  // Words the firmware keeps current: link, flow control, FEC and signal of each port, media
  // and transceiver type, temperature, running version; the PHY upgrade status.
  void liveWords() const {
    uint32_t g, gsize;
    if (element(kGlobal, 0, &g, &gsize)) {
      if (adapter_.spec->has("temperature") && gsize >= kGlobTemperature + 4)
        wr32(scratch_, g + kGlobTemperature, (uint32_t)(adapter_.temperature * 2));
      if (!adapter_.mfw.empty() && gsize >= kGlobMfwVer + 4) wr32(scratch_, g + kGlobMfwVer, mfwVersion(adapter_.mfw));
      if (gsize >= kGlobExtPhyUpgrade + 4) extPhyAddr_ = head_.start + g + kGlobExtPhyUpgrade;
    }
    for (unsigned p = 0; p < adapter_.portList.size() && p < 4; ++p) {
      uint32_t e, size;
      if (!element(kPort, p, &e, &size)) continue;
      const Port &port = *adapter_.portList[p];
      Link l = Link::down();
      parseLink(host_.portState(port, "link"), &l);
      uint32_t w = rd32(scratch_, e + kPortLinkStatus);
      w &= ~(kLinkUp | kLinkSpeedMask | kLinkAnDone | kLinkPartnerMask | kLinkRxPause | kLinkTxPause |
             kLinkSignal | kLinkFecMask);
      if (l.isUp) {
        uint32_t code, partner;
        speedBits(l.speed, &code, &partner);
        w |= kLinkUp | code | kLinkSignal;
        if (host_.portState(port, "autoneg") != "off") w |= kLinkAnDone | partner;
        for (const Function *f : adapter_.functions)
          if (f->port == &port && !f->nic.empty()) {
            nic::Pause pz = nic::pauseOf(host_, *f);
            if (pz.rx) w |= kLinkRxPause;
            if (pz.tx) w |= kLinkTxPause;
            break;
          }
        Fields fec = parseWords(host_.portState(port, "fec"));
        for (const auto &kv : fec)
          if (kv.first == "active") {
            if (kv.second == "fc" || kv.second == "firecode" || kv.second == "baser") w |= kLinkFecFc;
            if (kv.second == "rs" || kv.second == "rs544") w |= kLinkFecRs;
          }
      }
      if (size >= kPortLinkStatus + 4) wr32(scratch_, e + kPortLinkStatus, w);
      std::string media = host_.portState(port, "media");
      uint32_t code = media == "fibre" ? 1 : media == "tp" ? 4 : media == "da" ? 3 : media == "kr" ? 240 : 0;
      if (size >= kPortLfa + 4) wr32(scratch_, e + kPortLfa, (rd32(scratch_, e + kPortLfa) & ~0xFFu) | code);
      nic::Cage cage = nic::cageOf(host_, port);
      std::string module = host_.portState(port, "module");
      uint32_t t = cage.inserted && module != "none" ? moduleType(module) : 0;
      if (size >= kPortTransceiver + 4) wr32(scratch_, e + kPortTransceiver, t ? (t << 8 | 1) : 0);
    }
  }

  // ext_phy_upgrade_fw during a PHY upgrade: 1 for `phy_polls` reads, then 3.
  uint32_t phyPoll() {
    if (phyPolls_ == 0) return 3;
    writeStateFile("phy", std::to_string(--phyPolls_) + "\n");
    return 1;
  }

  // ---------------------------------------------------------------- put-file

  Fields target() const { return {{"adapter", adapter_.name}}; }

  // The session of a put-file: "KIND" or "KIND due" (an image still expecting bytes).
  bool session(std::string *kind, bool *due) const {
    std::string s;
    if (!stateFile("putfile", &s)) return false;
    std::istringstream in(s);
    std::string d;
    in >> *kind >> d;
    *due = d == "due";
    return !kind->empty();
  }

  uint32_t begin(uint32_t kind, uint32_t size) {
    Request r("mfw", "mfw:begin", target());
    r.field("kind", kind).field("size", size);
    const FaultHit &fh = r.check({adapter_.name});
    if (fh.hasMcp) return fh.mcp;
    Update u(*this);
    std::string old;
    bool due = false;
    if (session(&old, &due) && due) r.answer("replaced", old);
    writeStateFile("putfile", std::to_string(kind) + (kind == kKindImage ? " due" : "") + "\n");
    writeStateFile("putfile.bin", "");
    return kMcpOk;
  }

  uint32_t data(const char *buf, uint32_t len) {
    if (len && !buf) return kMcpRefused;
    std::string kind, got;
    bool due = false;
    {
      Update u(*this);
      if (!session(&kind, &due)) return kMcpRefused;
      stateFile("putfile.bin", &got);
      got.append(buf, len);
      if (kind != std::to_string(kKindImage)) {
        // Management firmware and multi-boot images are only recorded.
        writeStateFile("putfile.bin", got);
        return kMcpOk;
      }
      if (!due) return kMcpRefused;  // the image was placed already
      writeStateFile("putfile.bin", got);
    }
    if (got.size() < sizeof(ImageHeader)) return kMcpAccepted;
    ImageHeader h;
    memcpy(&h, got.data(), sizeof h);
    if (got.size() - len < sizeof(ImageHeader)) {
      Request r("mfw", "mfw:header", target());
      r.field("type", h.type).field("byte_cnt", h.byte_cnt).field("version", h.version);
    }
    if (h.magic != kBootMagic || h.version != 3 || h.byte_cnt == 0 || h.byte_cnt % 4 ||
        h.byte_cnt > adapter_.nvmSize || h.type == 0 || h.type == kTypeDir1 || h.type == kTypeDir2)
      return refuse("header");
    if (got.size() - sizeof h < h.byte_cnt) return kMcpAccepted;
    std::string image = got.substr(sizeof h, h.byte_cnt);
    size_t extra = got.size() - sizeof h - h.byte_cnt;
    uint32_t mcp = place(h.type, image, extra);
    endSession();
    return mcp;
  }

  void endSession() {
    Update u(*this);
    removeStateFile("putfile");
    removeStateFile("putfile.bin");
  }

  uint32_t refuse(const char *why) {
    {
      Request r("mfw", "mfw:refuse", target());
      r.field("reason", why);
    }
    endSession();
    return kMcpRefused;
  }

  // Places an image first fit on a page boundary, never over an image in force (the one it
  // replaces included): data and CRC first, then the other directory copy with seq + 1. The
  // old copy stays in force until that last write.
  uint32_t place(uint32_t type, const std::string &image, size_t extra) {
    std::string nvm = readNvm();
    Dir d;
    bool have = activeDir(nvm, &d);
    uint32_t need = (uint32_t)image.size() + 4;
    std::vector<std::pair<uint64_t, uint64_t>> used = {{0, kFirstImage}};
    for (const DirEntry &e : d.entries) used.push_back({e.nvm_start_addr, (uint64_t)e.nvm_start_addr + e.len});
    std::sort(used.begin(), used.end());
    uint64_t at = kFirstImage;
    bool found = false;
    while (at + need <= nvm.size()) {
      bool clash = false;
      for (const auto &u : used)
        if (at < u.second && u.first < at + need) {
          clash = true;
          at = (u.second + kPage - 1) / kPage * kPage;
          break;
        }
      if (!clash) {
        found = true;
        break;
      }
    }
    std::vector<DirEntry> next = d.entries;
    bool replaced = false;
    for (DirEntry &e : next)
      if (e.image_type == type) {
        e.nvm_start_addr = (uint32_t)at;
        e.len = need;
        replaced = true;
        break;
      }
    if (!replaced) next.push_back(DirEntry{type, (uint32_t)at, need, 0, 0});
    if (!found || next.size() > kMaxImages) return refuse("room");
    {
      Request r("mfw", "mfw:place", target());
      r.field("type", type).field("at", hex(at)).field("len", need).field("extra", extra);
      const FaultHit &fh = r.check({adapter_.name});
      if (fh.hasMcp) return fh.mcp;
      if (!writeNvm((uint32_t)at, image + nvmCrc(image))) return kMcpRefused;
    }
    uint32_t copy = have && d.addr == kDir1 ? kDir2 : kDir1;
    int32_t seq = have ? d.seq + 1 : 1;
    Request r("mfw", "mfw:dir", target());
    r.field("copy", copy == kDir1 ? 1 : 2).field("dir_seq", (uint64_t)(uint32_t)seq).field("images", next.size());
    const FaultHit &fh = r.check({adapter_.name});
    if (fh.hasMcp) return fh.mcp;
    if (!writeNvm(copy, dirBytes(seq, next))) return kMcpRefused;
    return kMcpOk;
  }

  uint32_t phyData(const char *buf, uint32_t len) {
    if (len && !buf) return kMcpRefused;
    Request r("mfw", "mfw:phy", target());
    r.field("len", len);
    const FaultHit &fh = r.check({adapter_.name});
    if (fh.hasMcp) return fh.mcp;
    uint64_t polls = 2;
    if (adapter_.spec->has("phy_polls")) parseNumber(adapter_.spec->get("phy_polls"), &polls);
    Update u(*this);
    writeStateFile("phy.bin", std::string(buf ? buf : "", len));
    writeStateFile("phy", std::to_string(polls) + "\n");
    return kMcpOk;
  }

  // ---------------------------------------------------------------- options

  const std::map<uint16_t, OptDef> &options() {
    if (!optLoaded_) {
      optLoaded_ = true;
      // The adapter's map, else the recipe's, else the one of every 867xx board.
      std::string text;
      if (recipeImage(adapter_.spec->get("optmap", adapter_.nvm), "optmap", &text) ||
          recipeImage("867xx", "optmap", &text))
        opts_ = parseOptMap(text);
    }
    return opts_;
  }

  // The options the firmware keeps itself: lines "ID.ENTITY HEX".
  std::map<std::string, std::string> ownOptions() const {
    std::map<std::string, std::string> m;
    std::string text;
    if (!stateFile("options", &text)) return m;
    std::istringstream in(text);
    std::string k, v;
    while (in >> k >> v) m[k] = v;
    return m;
  }

  bool storeOwnOptions(const std::map<std::string, std::string> &m) {
    std::string text;
    for (const auto &kv : m) text += kv.first + " " + kv.second + "\n";
    return writeStateFile("options", text);
  }

  // The entry of `type` in the copy in force, from the directory pages alone.
  bool findInForce(uint32_t type, uint32_t *start, uint32_t *len) const {
    std::string head(kFirstImage, '\0');
    Dir d;
    return adapter_.nvmSize >= kFirstImage && nvmBytes(0, &head[0], kFirstImage) == 0 && activeDir(head, &d) &&
           findImage(d, type, start, len);
  }

  // The stored NVM_CFG1 (or DEFAULT_CFG); false when absent or shorter than the image.
  bool storedCfg(uint32_t type, uint32_t *start, uint32_t *len, std::string *cfg) const {
    if (!findInForce(type, start, len) || *len < kCfg1Size + 4 || (uint64_t)*start + *len > adapter_.nvmSize)
      return false;
    cfg->assign(kCfg1Size, '\0');
    return nvmBytes(*start, &(*cfg)[0], kCfg1Size) == 0;
  }

  uint32_t option(uint32_t cmd, Option &o) {
    if (host_.dir().empty()) return kRvNoConfig;
    bool restore = cmd == 37 && o.flags == kFlagsDefault;
    if (restore && o.id == 0) return restoreAll();
    auto it = options().find(o.id);
    if (it == options().end()) return kRvRefused;
    const OptDef &d = it->second;
    if (cmd == 35) {
      o.len = d.size;
      return kRvOk;
    }
    unsigned entity = d.entity == 0 ? 0 : o.entity;
    if ((d.entity == 1 && entity >= 4) || (d.entity == 2 && entity >= 16) || o.len >= d.size) return kRvRefused;
    std::string written;  // the value a write left, for the journal line once the lock is given back
    uint32_t rv = d.store ? ownOption(cmd, d, entity, restore, o, &written) : cfgOption(cmd, d, entity, restore, o, &written);
    if (rv == kRvOk && !written.empty()) {
      Request r("mfw", "mfw:opt", target());
      r.field("id", d.id).field("entity", entity).field("value", written);
    }
    return rv;
  }

  uint32_t ownOption(uint32_t cmd, const OptDef &d, unsigned entity, bool restore, Option &o, std::string *written) {
    std::string key = std::to_string(d.id) + "." + std::to_string(entity);
    if (cmd == 36) {
      auto own = ownOptions();
      std::vector<uint8_t> v = own.count(key) ? nic::unhexBytes(own[key]) : std::vector<uint8_t>();
      v.resize(d.size, 0);
      o.data = 0;
      memcpy(&o.data, v.data() + o.len, std::min<uint32_t>(4, d.size - o.len));
      return kRvOk;
    }
    {
      Update u(*this);
      auto own = ownOptions();
      std::vector<uint8_t> v = own.count(key) ? nic::unhexBytes(own[key]) : std::vector<uint8_t>();
      v.resize(d.size, 0);
      if (restore) std::fill(v.begin(), v.end(), 0);
      else memcpy(v.data() + o.len, &o.data, std::min<uint32_t>(4, d.size - o.len));
      own[key] = nic::hexBytes(v.data(), v.size());
      storeOwnOptions(own);
      *written = own[key];
      return kRvOk;
    }
  }

  uint32_t cfgOption(uint32_t cmd, const OptDef &d, unsigned entity, bool restore, Option &o, std::string *written) {
    std::unique_ptr<Update> u(cmd == 36 ? nullptr : new Update(*this));
    uint32_t start, len;
    std::string cfg;
    if (!storedCfg(kTypeNvmCfg1, &start, &len, &cfg)) return kRvNoConfig;
    uint32_t off = cfg1Offset(d, entity);
    uint64_t value = fieldRead(cfg, off, d.bit, d.width);
    if (cmd == 36) {
      o.data = (uint32_t)(value >> (8 * o.len));
      return kRvOk;
    }
    if (restore) {
      uint32_t ds, dl;
      std::string def;
      if (!storedCfg(kTypeDefaultCfg, &ds, &dl, &def)) return kRvNoConfig;
      value = fieldRead(def, off, d.bit, d.width);
    } else {
      // The piece replaces its bytes of the value; what does not fit the field is refused.
      uint32_t n = std::min<uint32_t>(4, d.size - o.len);
      uint64_t mask = (n == 4 ? 0xFFFFFFFFull : ((1ull << (8 * n)) - 1)) << (8 * o.len);
      uint64_t piece = ((uint64_t)o.data << (8 * o.len)) & mask;
      if (n < 4 && (o.data >> (8 * n)) != 0) return kRvRefused;
      value = (value & ~mask) | piece;
      if (d.width < 64 && (value >> d.width) != 0) return kRvRefused;
    }
    fieldWrite(cfg, off, d.bit, d.width, value);
    if (!storeCfg(start, len, cfg)) return kRvNoConfig;
    *written = hex(value);
    return kRvOk;
  }

  // Rewrites the stored NVM_CFG1 in place with its CRC (over the whole image the entry gives).
  bool storeCfg(uint32_t start, uint32_t len, const std::string &cfg) {
    std::string img(len - 4, '\0');
    if (nvmBytes(start, &img[0], len - 4) != 0) return false;
    img.replace(0, cfg.size(), cfg);
    return writeNvm(start, img + nvmCrc(img));
  }

  // Option 0 with flags 33: NVM_CFG1 := DEFAULT_CFG, and the firmware's own store emptied.
  uint32_t restoreAll() {
    {
      Update u(*this);
      uint32_t start, len, ds, dl;
      std::string cfg, def;
      if (!storedCfg(kTypeNvmCfg1, &start, &len, &cfg) || !storedCfg(kTypeDefaultCfg, &ds, &dl, &def))
        return kRvNoConfig;
      if (!storeCfg(start, len, def)) return kRvNoConfig;
      removeStateFile("options");
    }
    Request r("mfw", "mfw:opt", target());
    r.field("id", 0).field("restore", "all");
    return kRvOk;
  }

  mutable std::mutex mu_;
  mutable std::atomic<bool> stale_{false};
  mutable bool loaded_ = false, hasPub_ = false;
  mutable PubBlobHead head_{};
  mutable std::string scratch_, runtime_;
  mutable uint32_t extPhyAddr_ = 0;
  mutable int phyPolls_ = -1;  // -1: no PHY image received
  bool optLoaded_ = false;
  std::map<uint16_t, OptDef> opts_;
};

}  // namespace

std::unique_ptr<BoardModel> makeBoard867xx(const Host &h, const Adapter &a) {
  return std::unique_ptr<BoardModel>(new Board867xx(h, a));
}

static BoardRegistration g_registration("867xx", makeBoard867xx);

}  // namespace zvsim

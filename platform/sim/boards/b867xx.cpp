// The 867xx board and its management firmware: the public area (a fixgen blob with live words)
// and the runtime NVM_CFG1 in the scratchpad, answered from memory; the NVM put-file engine
// (kind 2 placed first fit, the directory rewritten last; kind 1 bundles placed whole into one
// directory and marked pending; kind 3 kept whole); the PHY image sink; NVM options through the
// option map; the boot snapshot and the bank switch of a reboot.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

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

// An image of a put-file, to be placed under `type`.
struct Placed {
  uint32_t type;
  std::string data;
};

// The images of the last bundle still pending (those of its entries the copy in force holds as
// they were placed), and the bank they belong to (-1: none of the banks).
struct Pending {
  int bank = -1;
  std::vector<DirEntry> entries;
};

constexpr uint32_t kBundleMagic = 0xBDBDBDBD, kBundleHead = 16;
constexpr uint64_t kMaxWbi = 64u << 20;  // the largest multi-boot file kept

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
      {8, "MFW_TRACE1"}, {9, "MFW_TRACE2"}, {10, "NVM_CFG1"}, {11, "L2B"}, {12, "DIR1"}, {13, "MARLIN_FW1"},
      {14, "TARPON_FW1"}, {15, "PCIE_FW1"}, {16, "HW_SET"}, {17, "LIM"}, {18, "AVS_FW1"}, {19, "DIR2"},
      {20, "WCM"}, {21, "MARLIN_FW2"}, {22, "TARPON_FW2"}, {23, "PCIE_FW2"}, {24, "AVS_FW2"}, {25, "INIT_HW"}, {26, "DEFAULT_CFG"}, {27, "MDUMP"}, {28, "META"}, {29, "ISCSI_CFG"}, {31, "FCOE_CFG"},
      {32, "ETH_PHY_FW1"}, {33, "ETH_PHY_FW2"}, {37, "RECOVERY"}, {38, "PLDM"}};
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

// The version a firmware text carries ("8.51.3.0", "MIM 8.51.3.0"): from its first digit on.
std::string versionText(const std::string &text) {
  size_t b = text.find_first_of("0123456789"), e = text.find_first_of(std::string("\0 ", 2), b);
  return b == std::string::npos ? "" : text.substr(b, e == std::string::npos ? e : e - b);
}

// Image types of the two management-firmware banks, pairwise.
const uint32_t kBankPairs[][2] = {{1, 2}, {3, 4}, {8, 9}, {13, 21}, {14, 22}, {15, 23}, {18, 24}, {32, 33}};
constexpr uint32_t kTypeMim[2] = {3, 4};

// The bank (0 or 1) of an image type; -1 for images outside the banks.
int bankOf(uint32_t type) {
  for (const auto &p : kBankPairs)
    for (int b = 0; b < 2; ++b)
      if (p[b] == type) return b;
  return -1;
}

// Transceiver type of the module a port carries, as the management firmware reports it.
uint32_t moduleType(const std::string &name) {
  if (name.compare(0, 6, "qsfp28") == 0) return 48;
  if (name.compare(0, 5, "sfp28") == 0) return 22;
  if (name.compare(0, 3, "sfp") == 0) return 9;
  return 0;
}

class Board867xx final : public BoardModel {
 public:
  using BoardModel::BoardModel;

  // Every function reads the same registers: the drivers' form is the plain read, called
  // without a second virtual call.
  bool regRead(const Function &, uint32_t addr, uint32_t *value) const override { return readAt(addr, value); }
  bool regRead(uint32_t addr, uint32_t *value) const override { return readAt(addr, value); }

 private:
  // The common case makes no call (so saves no registers): no register of its own as of the
  // state word now, and the words published for that word.
  __attribute__((always_inline)) bool readAt(uint32_t addr, uint32_t *value) const {
    uint64_t w = stateNow();
    const Words *k = words_.load(std::memory_order_acquire);
    if (__builtin_expect(noOwnRegAt(w, addr) && k && k->word.load(std::memory_order_acquire) == w &&
                             !(k->polled && addr == k->extPhyAddr),
                         1)) {
      *value = 0;
      return answer(k->hasPub, k->head, *k->scratch, k->runtime, addr, value);
    }
    return readLong(addr, value);
  }

  __attribute__((noinline)) bool readLong(uint32_t addr, uint32_t *value) const {
    *value = 0;
    // Stored writes and the description's values win.
    uint64_t w = stateNow();
    if (ownRegAt(w, addr, value)) return true;
    // The words as of that state word, without a lock (a PHY poll is a write: not here).
    const Words *k = words_.load(std::memory_order_acquire);
    if (k && !(w & 1) && k->word.load(std::memory_order_acquire) == w && !(k->polled && addr == k->extPhyAddr))
      return answer(k->hasPub, k->head, *k->scratch, k->runtime, addr, value);
    return regReadLocked(addr, value);
  }

  // The words loaded again under the lock (kept out of the read's own frame).
  __attribute__((noinline)) bool regReadLocked(uint32_t addr, uint32_t *value) const {
    std::lock_guard<std::mutex> g(mu_);
    uint64_t w = syncedWord();
    load();
    if (hasPub_ && addr == extPhyAddr_ && phyPolls_ >= 0) {
      *value = const_cast<Board867xx *>(this)->phyPoll();
      return true;
    }
    if (w & 1) return answer(hasPub_, head_, *pub_, runtime_, addr, value);  // this thread is writing
    const Words *k = publish(w);
    return answer(k->hasPub, k->head, *k->scratch, k->runtime, addr, value);
  }

 public:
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

  // The board takes its boot-time state: the runtime NVM_CFG1 := the stored one, and the bank
  // of a pending bundle runs, its MIM's text the running firmware.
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
    std::string nvm = readNvm();
    Dir d;
    if (!activeDir(nvm, &d)) return;
    Pending p = pending(d);
    if (p.entries.empty()) return;
    if (p.bank >= 0) {
      std::string mfw;
      if (!imageVersion(nvm, d, kTypeMim[p.bank], &mfw)) mfw = runningMfw();
      Request r("mfw", "mfw:boot", target());
      r.field("bank", p.bank).field("mfw", mfw);
      writeStateFile("boot/mfw", "bank " + std::to_string(p.bank) + "\nmfw " + mfw + "\n");
    }
    removeStateFile("mfw.pending");
  }

  // The functions' firmware text names the running management firmware.
  std::string firmwareText(const Function &f) const override {
    std::string fw = BoardModel::firmwareText(f), mfw;
    {
      std::lock_guard<std::mutex> g(mu_);
      load();
      mfw = bootMfw_;
    }
    if (mfw.empty()) return fw;
    size_t p = fw.compare(0, 4, "mfw ") == 0 ? 0 : fw.find(" mfw ");
    if (p == std::string::npos) return "mfw " + mfw + (fw.empty() ? "" : " " + fw);
    size_t b = fw.find("mfw ", p) + 4, e = fw.find(' ', b);
    return fw.substr(0, b) + mfw + (e == std::string::npos ? "" : fw.substr(e));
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
    Pending pend = any ? pending(act) : Pending();
    int running = runningBank();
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
        const char *mark = "";
        if (any && act.addr == a && isPending(pend, e))
          mark = ", pending";
        else if (any && act.addr == a && (running == 0 || running == 1) && bankOf(e.image_type) == running)
          mark = ", running";
        snprintf(line, sizeof line, "  type %u %s at 0x%x, %u bytes%s\n", e.image_type, typeName(e.image_type),
                 e.nvm_start_addr, e.len, mark);
        o << line;
      }
    }
    if (!any) o << "no copy in force\n";
    return o.str();
  }

 protected:
  // Another process (or this one) wrote state: what was derived from it is built again.
  void refresh() override { stale_ = true; }

  // The scratchpad's words as published for `w` (a poll of the PHY upgrade word is a write).
  bool viewAt(uint64_t w, ReadView *v) const override {
    const Words *k = words_.load(std::memory_order_acquire);
    if (!k || k->word.load(std::memory_order_acquire) != w) {
      std::lock_guard<std::mutex> g(mu_);
      if (syncedWord() != w) return false;
      load();
      k = publish(w);
    }
    if (!k->hasPub) return false;
    // The scratchpad, then the runtime NVM_CFG1 (read from `runtime` first): laid out as they
    // are when apart, and neither holds the two pointer registers.
    const uint64_t lo = k->head.start, cfg1 = (uint32_t)(k->head.nvmCfgAddr + kNvmCfgHead);
    const uint64_t end = lo + k->scratch->size() / 4 * 4;
    auto inside = [&](uint64_t a) { return (a >= lo && a < end) || (a >= cfg1 && a < cfg1 + kCfg1Size); };
    if (end > 1ull << 32 || cfg1 + kCfg1Size > 1ull << 32 || (cfg1 < end && lo < cfg1 + kCfg1Size) ||
        inside(kRegPublic) || inside(kRegNvmCfg))
      return false;
    const std::string &c = k->cfg1.empty() ? k->runtime : k->cfg1;
    v->r[0] = {reinterpret_cast<const uint8_t *>(k->scratch->data()), (uint32_t)lo, (uint32_t)((end - lo) / 4)};
    v->r[1] = {reinterpret_cast<const uint8_t *>(c.data()), (uint32_t)cfg1, kCfg1Size / 4};
    v->skip = k->polled ? k->extPhyAddr : (uint32_t)lo + 1;
    return true;
  }

 private:
  uint32_t cfg1Addr() const { return head_.nvmCfgAddr + kNvmCfgHead; }

  // What a register read answers from, as of one state word. Readers take it without a lock:
  // it is never changed once published, only its word moved on while the state it came
  // from still gives the same words; each one lives as long as the board.
  struct Words {
    std::atomic<uint64_t> word{1};  // odd: none
    bool hasPub = false, polled = false;
    PubBlobHead head{};
    uint32_t extPhyAddr = 0;
    std::shared_ptr<const std::string> scratch;  // the load's, shared with the board
    std::string runtime;
    std::string cfg1;  // the runtime NVM_CFG1 word by word as answer() reads it, when `runtime` is shorter
  };
  static bool answer(bool hasPub, const PubBlobHead &head, const std::string &scratch, const std::string &runtime,
                     uint32_t addr, uint32_t *value) {
    if (!hasPub) return true;
    uint32_t cfg1 = head.nvmCfgAddr + kNvmCfgHead;
    if (addr == kRegPublic) {
      *value = head.pubPtr;
    } else if (addr == kRegNvmCfg) {
      *value = head.nvmCfgAddr;
    } else if (addr >= cfg1 && addr - cfg1 + 4 <= kCfg1Size) {
      *value = rd32(runtime, addr - cfg1);
    } else if (addr >= head.start && addr - head.start + 4 <= scratch.size()) {
      *value = rd32(scratch, addr - head.start);
    }
    return true;
  }

  // The words as loaded, kept for the even state word `w`. mu_ held, load() done.
  const Words *publish(uint64_t w) const {
    Words *cur = words_.load(std::memory_order_relaxed);
    bool same = cur && cur->hasPub == hasPub_ && cur->polled == (phyPolls_ >= 0) &&
                memcmp(&cur->head, &head_, sizeof head_) == 0 && cur->extPhyAddr == extPhyAddr_ &&
                (cur->scratch == pub_ || *cur->scratch == *pub_) && cur->runtime == runtime_;
    if (!same) {
      allWords_.emplace_back(new Words);
      cur = allWords_.back().get();
      cur->hasPub = hasPub_;
      cur->polled = phyPolls_ >= 0;
      cur->head = head_;
      cur->extPhyAddr = extPhyAddr_;
      cur->scratch = pub_;
      cur->runtime = runtime_;
      if (hasPub_ && runtime_.size() < kCfg1Size) {
        cur->cfg1.assign(kCfg1Size, '\0');
        for (uint32_t o = 0; o + 4 <= kCfg1Size; o += 4) wr32(cur->cfg1, o, rd32(runtime_, o));
      }
      words_.store(cur, std::memory_order_release);
    }
    cur->word.store(w, std::memory_order_release);
    return cur;
  }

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
    // Brought up to the state word first: a first sync in the middle would mark this load stale.
    syncedWord();
    stale_ = false;
    loaded_ = true;
    runtime_.clear();
    phyPolls_ = -1;
    hasPub_ = false;
    extPhyAddr_ = 0;
    stateFile("boot/nvm_cfg1", &runtime_);
    bootBank_ = -1;
    bootMfw_.clear();
    std::string boot;
    if (stateFile("boot/mfw", &boot)) {
      std::istringstream in(boot);
      std::string w;
      while (in >> w)
        if (w == "bank") in >> bootBank_;
        else if (w == "mfw") in >> bootMfw_;
    }
    std::string phy;
    uint64_t polls = 0;
    if (stateFile("phy", &phy) && parseNumber(phy.substr(0, phy.find('\n')), &polls)) phyPolls_ = (int)polls;
    // The head, then the scratchpad straight out of the image (no copy of the whole of it).
    const std::string recipe = adapter_.spec->get("pub", adapter_.nvm);
    std::shared_ptr<const LazyImage> pub = recipeImageLazy(recipe, "pub");
    decltype(head_) head;
    if (!pub || pub->size() < sizeof head || !pub->read(0, &head, sizeof head)) return;
    head_ = head;
    if (memcmp(head_.magic, "ZVPUB867", 8) != 0 || pub->size() - sizeof head_ < head_.length) return;
    std::string scratch;
    if (!pub->append(sizeof head_, head_.length, &scratch)) return;
    pub_ = std::make_shared<std::string>(std::move(scratch));  // a new one: the words published keep theirs
    hasPub_ = true;
    liveWords();
    pub_ = sharedScratch(recipe, std::move(pub_));
  }

  // Boards of one image whose live words came out the same (copies of one adapter) share one
  // scratchpad, never changed after its live words: a copy of its own is pages first touched
  // for every board. The copy just made is given back, and the next board's goes there.
  static std::shared_ptr<std::string> sharedScratch(const std::string &recipe, std::shared_ptr<std::string> mine) {
    constexpr size_t kKeptPerImage = 8;
    static std::mutex mu;
    static auto *kept = new std::map<std::string, std::vector<std::weak_ptr<std::string>>>;
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::weak_ptr<std::string>> &same = (*kept)[recipe];
    size_t out = 0;
    std::shared_ptr<std::string> found;
    for (size_t i = 0; i < same.size(); ++i) {
      std::shared_ptr<std::string> s = same[i].lock();
      if (!s) continue;
      if (!found && *s == *mine) found = s;
      same[out++] = same[i];
    }
    same.resize(out);
    if (found) return found;
    if (same.size() < kKeptPerImage) same.push_back(mine);
    return mine;
  }

  // Offset in the scratchpad image of element `i` of section `sec`, and its size.
  bool element(PubSection sec, unsigned i, uint32_t *off, uint32_t *size) const {
    uint32_t pub = (head_.pubPtr | 0xE00000) - head_.start;
    uint32_t d = rd32(*pub_, pub + kSectionDesc + 4 * sec);
    *size = (d >> 16) * 4;
    uint64_t a = kScratch + ((d * 4) & 0x3FFFC) + (uint64_t)i * *size;
    if (a < head_.start || a - head_.start + *size > pub_->size()) return false;
    *off = (uint32_t)(a - head_.start);
    return true;
  }

  // Words the firmware keeps current: link, flow control, FEC and signal of each port, media
  // and transceiver type, temperature, running version; the PHY upgrade status.
  void liveWords() const {
    uint32_t g, gsize;
    if (element(kGlobal, 0, &g, &gsize)) {
      if (adapter_.spec->has("temperature") && gsize >= kGlobTemperature + 4)
        wr32(*pub_, g + kGlobTemperature, (uint32_t)adapter_.temperature);  // whole degrees
      const std::string &mfw = bootMfw_.empty() ? adapter_.mfw : bootMfw_;
      if (!mfw.empty() && gsize >= kGlobMfwVer + 4) wr32(*pub_, g + kGlobMfwVer, mfwVersion(mfw));
      if (bootBank_ >= 0 && gsize >= kGlobBundle + 4) wr32(*pub_, g + kGlobBundle, (uint32_t)bootBank_);
      if (gsize >= kGlobExtPhyUpgrade + 4) extPhyAddr_ = head_.start + g + kGlobExtPhyUpgrade;
    }
    for (unsigned p = 0; p < adapter_.portList.size() && p < 4; ++p) {
      uint32_t e, size;
      if (!element(kPort, p, &e, &size)) continue;
      const Port &port = *adapter_.portList[p];
      // The port's live values in one look at its store.
      static const char *const kKeys[] = {"link", "autoneg", "fec", "media", "module"};
      std::string live[5];
      host_.portStates(port, kKeys, 5, live);
      const std::string &media = live[3], &module = live[4];
      Link l = Link::down();
      parseLink(live[0], &l);
      uint32_t w = rd32(*pub_, e + kPortLinkStatus);
      w &= ~(kLinkUp | kLinkSpeedMask | kLinkAnDone | kLinkPartnerMask | kLinkRxPause | kLinkTxPause |
             kLinkSignal | kLinkFecMask);
      if (l.isUp) {
        uint32_t code, partner;
        speedBits(l.speed, &code, &partner);
        w |= kLinkUp | code | kLinkSignal;
        if (live[1] != "off") w |= kLinkAnDone | partner;
        for (const Function *f : adapter_.functions)
          if (f->port == &port && !f->nic.empty()) {
            nic::Pause pz = nic::pauseOf(host_, *f);
            if (pz.rx) w |= kLinkRxPause;
            if (pz.tx) w |= kLinkTxPause;
            break;
          }
        Fields fec = parseWords(live[2]);
        for (const auto &kv : fec)
          if (kv.first == "active") {
            if (kv.second == "fc" || kv.second == "firecode" || kv.second == "baser") w |= kLinkFecFc;
            if (kv.second == "rs" || kv.second == "rs544") w |= kLinkFecRs;
          }
      }
      if (size >= kPortLinkStatus + 4) wr32(*pub_, e + kPortLinkStatus, w);
      uint32_t code = media == "fibre" ? 1 : media == "tp" ? 4 : media == "da" ? 3 : media == "kr" ? 240 : 0;
      if (size >= kPortLfa + 4) wr32(*pub_, e + kPortLfa, (rd32(*pub_, e + kPortLfa) & ~0xFFu) | code);
      nic::Cage cage = nic::cageOf(host_, port);
      uint32_t t = cage.inserted && module != "none" ? moduleType(module) : 0;
      if (size >= kPortTransceiver + 4) wr32(*pub_, e + kPortTransceiver, t ? (t << 8 | 1) : 0);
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

  // The session of a put-file: "KIND", "KIND due" (bytes still expected) and, for a kind 3
  // file, its announced size.
  bool session(std::string *kind, bool *due, uint64_t *size = nullptr) const {
    std::string s;
    if (!stateFile("putfile", &s)) return false;
    std::istringstream in(s);
    std::string d;
    uint64_t n = 0;
    in >> *kind >> d >> n;
    *due = d == "due";
    if (size) *size = n;
    return !kind->empty();
  }

  uint32_t begin(uint32_t kind, uint32_t size) {
    Request r("mfw", "mfw:begin", target());
    r.field("kind", kind).field("size", size);
    const FaultHit &fh = r.check({adapter_.name});
    if (fh.hasMcp) return fh.mcp;
    // A multi-boot file is kept whole: it announces its size, at most what a state file holds.
    if (kind == kKindWbi && (size == 0 || size > kMaxWbi)) return refuse("size");
    Update u(*this);
    std::string old;
    bool due = false;
    if (session(&old, &due) && due) r.answer("replaced", old);
    std::string text = std::to_string(kind);
    if (kind == kKindImage || kind == kKindMfw) text += " due";
    if (kind == kKindWbi) text += " due " + std::to_string(size);
    writeStateFile("putfile", text + "\n");
    writeStateFile("putfile.bin", "");
    return kMcpOk;
  }

  uint32_t data(const char *buf, uint32_t len) {
    if (len && !buf) return kMcpRefused;
    std::string kind, got;
    bool due = false;
    uint64_t size = 0;
    {
      Update u(*this);
      if (!session(&kind, &due, &size)) return kMcpRefused;
      stateFile("putfile.bin", &got);
      got.append(buf, len);
      const bool known = kind == std::to_string(kKindImage) || kind == std::to_string(kKindMfw) ||
                         kind == std::to_string(kKindWbi);
      if (!known) {
        // Other kinds are only recorded.
        writeStateFile("putfile.bin", got);
        return kMcpOk;
      }
      const bool wbi = kind == std::to_string(kKindWbi);
      if (!due && !wbi) return kMcpRefused;  // the image or bundle was placed already
      if (got.size() > kMaxWbi) return refuse("size");
      writeStateFile("putfile.bin", got);
      if (wbi) {
        if (got.size() < size) return kMcpAccepted;
        // The file is kept whole as it came (later data of the same put-file too); the NVM is
        // untouched.
        Request r("mfw", "mfw:wbi", target());
        r.field("size", got.size());
        const FaultHit &fh = r.check({adapter_.name});
        if (fh.hasMcp) return fh.mcp;
        writeStateFile("wbi.bin", got);
        if (due) writeStateFile("putfile", std::to_string(kKindWbi) + " kept " + std::to_string(size) + "\n");
        return kMcpOk;
      }
    }
    return kind == std::to_string(kKindMfw) ? bundleData(got) : imageData(got, len);
  }

  // Kind 2: the 32-byte header, then `byte_cnt` bytes (extra ones ignored).
  uint32_t imageData(const std::string &got, uint32_t len) {
    if (got.size() < sizeof(ImageHeader)) return kMcpAccepted;
    ImageHeader h;
    memcpy(&h, got.data(), sizeof h);
    if (got.size() - len < sizeof(ImageHeader)) {
      Request r("mfw", "mfw:header", target());
      r.field("type", h.type).field("byte_cnt", h.byte_cnt).field("version", h.version);
    }
    if (!goodHeader(h)) return refuse("header");
    if (got.size() - sizeof h < h.byte_cnt) return kMcpAccepted;
    std::vector<Placed> one = {{h.type, got.substr(sizeof h, h.byte_cnt)}};
    uint32_t mcp = place(one, nullptr, got.size() - sizeof h - h.byte_cnt);
    endSession();
    return mcp;
  }

  bool goodHeader(const ImageHeader &h) const {
    return h.magic == kBootMagic && h.version == 3 && h.byte_cnt != 0 && h.byte_cnt % 4 == 0 &&
           h.byte_cnt <= adapter_.nvmSize && h.type != 0 && h.type != kTypeDir1 && h.type != kTypeDir2;
  }

  // Kind 1: {0xBDBDBDBD, version, num_images, total_size}, then `num_images` headed images
  // (a total of 0 names no size). Placed only once whole, into one directory.
  uint32_t bundleData(const std::string &got) {
    if (got.size() < kBundleHead) return kMcpAccepted;
    uint32_t magic = rd32(got, 0), version = rd32(got, 4), count = rd32(got, 8), total = rd32(got, 12);
    if (magic != kBundleMagic || count == 0 || count > kMaxImages) return refuse("bundle");
    std::vector<Placed> images;
    size_t off = kBundleHead;
    for (uint32_t i = 0; i < count; ++i) {
      if (got.size() < off + sizeof(ImageHeader)) return kMcpAccepted;
      ImageHeader h;
      memcpy(&h, got.data() + off, sizeof h);
      if (!goodHeader(h)) return refuse("header");
      for (const Placed &p : images)
        if (p.type == h.type) return refuse("header");  // one image per type
      if (got.size() - off - sizeof h < h.byte_cnt) return kMcpAccepted;
      images.push_back({h.type, got.substr(off + sizeof h, h.byte_cnt)});
      off += sizeof h + h.byte_cnt;
    }
    if (total != 0 && total != off - kBundleHead) return refuse("bundle");
    Pending bundle;
    for (const Placed &p : images)
      if (bundle.bank < 0) bundle.bank = bankOf(p.type);
    {
      Request r("mfw", "mfw:bundle", target());
      r.field("version", version).field("images", count);
      r.field("bank", bundle.bank < 0 ? std::string("none") : std::to_string(bundle.bank));
    }
    uint32_t mcp = place(images, &bundle, got.size() - off);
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

  // ---------------------------------------------------------------- banks

  Pending pending(const Dir &inForce) const {
    Pending p;
    std::string text;
    if (!stateFile("mfw.pending", &text)) return p;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      if (word == "bank") {
        in >> p.bank;
      } else if (word == "image") {
        DirEntry e{};
        in >> e.image_type >> std::hex >> e.nvm_start_addr >> std::dec >> e.len;
        for (const DirEntry &f : inForce.entries)
          if (f.image_type == e.image_type && f.nvm_start_addr == e.nvm_start_addr && f.len == e.len)
            p.entries.push_back(e);
      }
    }
    return p;
  }

  bool storePending(const Pending &p) {
    if (p.entries.empty()) return removeStateFile("mfw.pending");
    std::ostringstream o;
    o << "bank " << p.bank << "\n";
    for (const DirEntry &e : p.entries) o << "image " << e.image_type << " " << hex(e.nvm_start_addr) << " " << e.len << "\n";
    return writeStateFile("mfw.pending", o.str());
  }

  static bool isPending(const Pending &p, const DirEntry &e) {
    for (const DirEntry &f : p.entries)
      if (f.image_type == e.image_type && f.nvm_start_addr == e.nvm_start_addr) return true;
    return false;
  }

  // The running bank: what the last reboot made run, else the public area's.
  int runningBank() const {
    std::lock_guard<std::mutex> g(mu_);
    load();
    uint32_t e, size;
    return hasPub_ && element(kGlobal, 0, &e, &size) && size >= kGlobBundle + 4 ? (int)rd32(*pub_, e + kGlobBundle)
                                                                                : -1;
  }

  std::string runningMfw() const {
    std::lock_guard<std::mutex> g(mu_);
    load();
    return bootMfw_.empty() ? adapter_.mfw : bootMfw_;
  }

  // The version text of an image in force (its first 16 bytes, each word byte-reversed).
  bool imageVersion(const std::string &nvm, const Dir &d, uint32_t type, std::string *text) const {
    uint32_t start, len;
    if (!findImage(d, type, &start, &len) || len < 20 || (uint64_t)start + 16 > nvm.size()) return false;
    std::string t = nvm.substr(start, 16);
    for (size_t i = 0; i < 16; i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
    *text = versionText(t.substr(0, t.find('\0')));
    return !text->empty();
  }

  // Places images first fit on page boundaries, never over an image in force (the ones they
  // replace included) nor over each other: data and CRC of each first, then the other
  // directory copy with seq + 1 holding all of them. The old copy stays in force until that
  // last write. A bundle marks its images pending before the directory write; the marks name
  // the entries, so a mark whose directory never landed marks nothing.
  uint32_t place(const std::vector<Placed> &images, Pending *bundle, size_t extra) {
    Update u(*this);
    std::string nvm = readNvm();
    Dir d;
    bool have = activeDir(nvm, &d);
    Pending was = pending(d);
    std::vector<std::pair<uint64_t, uint64_t>> used = {{0, kFirstImage}};
    for (const DirEntry &e : d.entries) used.push_back({e.nvm_start_addr, (uint64_t)e.nvm_start_addr + e.len});
    std::vector<DirEntry> next = d.entries, placed;
    for (const Placed &im : images) {
      uint32_t need = (uint32_t)im.data.size() + 4;
      uint64_t at = kFirstImage;
      bool found = false;
      while (at + need <= nvm.size()) {
        bool clash = false;
        for (const auto &r : used)
          if (at < r.second && r.first < at + need) {
            clash = true;
            at = (r.second + kPage - 1) / kPage * kPage;
            break;
          }
        if (!clash) {
          found = true;
          break;
        }
      }
      bool replaced = false;
      for (DirEntry &e : next)
        if (e.image_type == im.type) {
          e.nvm_start_addr = (uint32_t)at;
          e.len = need;
          replaced = true;
          break;
        }
      if (!replaced) next.push_back(DirEntry{im.type, (uint32_t)at, need, 0, 0});
      if (!found || next.size() > kMaxImages) return refuse("room");
      used.push_back({at, at + need});
      placed.push_back(DirEntry{im.type, (uint32_t)at, need, 0, 0});
    }
    for (size_t i = 0; i < images.size(); ++i) {
      Request r("mfw", "mfw:place", target());
      r.field("type", images[i].type).field("at", hex(placed[i].nvm_start_addr)).field("len", placed[i].len);
      if (i + 1 == images.size()) r.field("extra", extra);
      const FaultHit &fh = r.check({adapter_.name});
      if (fh.hasMcp) return fh.mcp;
      if (!writeNvm(placed[i].nvm_start_addr, images[i].data + nvmCrc(images[i].data))) return kMcpRefused;
    }
    // Marks of images no longer in force are dropped; a bundle's marks replace them all.
    if (bundle) {
      bundle->entries = placed;
      storePending(*bundle);
    } else if (!stateFileSame(was)) {
      storePending(was);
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

  // Whether the stored marks are exactly `p` (nothing stale to drop).
  bool stateFileSame(const Pending &p) const {
    std::string text;
    if (!stateFile("mfw.pending", &text)) return p.entries.empty();
    size_t lines = (size_t)std::count(text.begin(), text.end(), '\n');
    return lines == p.entries.size() + 1;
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
    if (!opts_) {
      // The adapter's map, else the recipe's, else the one of every 867xx board.
      opts_ = optMap(adapter_.spec->get("optmap", adapter_.nvm));
      if (!opts_) opts_ = optMap("867xx");
      if (!opts_) opts_ = std::make_shared<const std::map<uint16_t, OptDef>>();
    }
    return *opts_;
  }

  // A recipe's option map (null when it has none), parsed once a process: the recipes are
  // compiled in, and the boards of one recipe share it.
  static std::shared_ptr<const std::map<uint16_t, OptDef>> optMap(const std::string &recipe) {
    static std::mutex mu;
    static auto *maps = new std::map<std::string, std::shared_ptr<const std::map<uint16_t, OptDef>>>;
    std::lock_guard<std::mutex> g(mu);
    auto it = maps->find(recipe);
    if (it != maps->end()) return it->second;
    std::string text;
    std::shared_ptr<const std::map<uint16_t, OptDef>> m;
    if (recipeImage(recipe, "optmap", &text)) m = std::make_shared<const std::map<uint16_t, OptDef>>(parseOptMap(text));
    (*maps)[recipe] = m;
    return m;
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
  mutable std::atomic<Words *> words_{nullptr};
  mutable std::vector<std::unique_ptr<Words>> allWords_;  // under mu_
  mutable std::atomic<bool> stale_{false};
  mutable bool loaded_ = false, hasPub_ = false;
  mutable PubBlobHead head_{};
  mutable std::shared_ptr<std::string> pub_ = std::make_shared<std::string>();  // the scratchpad as loaded
  mutable std::string runtime_;
  mutable uint32_t extPhyAddr_ = 0;
  mutable int bootBank_ = -1;  // the bank the last reboot made run; -1: the description's
  mutable std::string bootMfw_;
  mutable int phyPolls_ = -1;  // -1: no PHY image received
  std::shared_ptr<const std::map<uint16_t, OptDef>> opts_;
};

}  // namespace

std::unique_ptr<BoardModel> makeBoard867xx(const Host &h, const Adapter &a) {
  return std::unique_ptr<BoardModel>(new Board867xx(h, a));
}

static BoardRegistration g_registration("867xx", makeBoard867xx);

}  // namespace zvsim

// The native NIC drivers kpnentv (867xx) and vbre3 (864xx): their management APIs and every
// callback the library sends, answered from the host model through the board model.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/runtime.h"
#include "core/thread_host.h"
#include "nic_common.h"
#include "wire/native_wire.h"
#include "zvsim/driver.h"

namespace zvsim {
namespace {

using namespace nic;
using namespace wire;

constexpr int kInvokeFailed = 1;
constexpr uint32_t kRvOk = 0, kRvInvalid = 1, kRvError = 2, kRvNotImpl = 3;

void copyName(char *dst, const std::string &s) {
  memset(dst, 0, 32);
  memcpy(dst, s.data(), std::min<size_t>(31, s.size()));
}

// Speed list of the modes array: the speeds up to the port's.
std::vector<uint32_t> modeSpeeds(uint32_t top) {
  static const uint32_t all[] = {1000, 10000, 25000, 40000, 50000, 100000};
  std::vector<uint32_t> v;
  for (uint32_t s : all)
    if (s <= top) v.push_back(s);
  if (v.empty()) v.push_back(1000);
  return v;
}

// FEC modes as the drivers report them: mode m is bit 1 << m (none, FireCode, Reed-Solomon,
// auto, unsupported).
uint32_t fecBit(const std::string &name) {
  if (name == "none" || name == "off") return 1;
  if (name == "fc" || name == "firecode" || name == "baser") return 2;
  if (name == "rs" || name == "rs544") return 4;
  if (name == "auto") return 8;
  if (name == "unsupported") return 16;
  uint64_t v;
  if (parseNumber(name, &v)) return (uint32_t)v;
  return 1;
}

const char *fecName(uint32_t bit) {
  switch (bit) {
    case 1: return "none";
    case 2: return "fc";
    case 4: return "rs";
    case 8: return "auto";
    case 16: return "unsupported";
    default: return nullptr;
  }
}

std::string wordOf(const Fields &f, const std::string &k, const std::string &def = "") {
  for (const auto &p : f)
    if (p.first == k) return p.second;
  return def;
}

// The op of a generic command ("cb16:3"): the usual ones from a table made at load, others
// written into `buf`.
struct GenericOps {
  char text[64][8];
  uint8_t len[64];
  GenericOps() {
    for (uint32_t i = 0; i < 64; ++i) {
      OpName o("cb16:", i);
      std::string_view v = o;
      memcpy(text[i], v.data(), v.size());
      len[i] = (uint8_t)v.size();
    }
  }
};
const GenericOps g_genericOps;

std::string_view genericOp(uint32_t cmd, char (&buf)[32]) {
  if (cmd < 64) return std::string_view(g_genericOps.text[cmd], g_genericOps.len[cmd]);
  int n = snprintf(buf, sizeof buf, "cb16:%u", cmd);
  return std::string_view(buf, (size_t)n);
}

class NativeDriver : public MgmtDriver {
 public:
  const MgmtApiDecl &api() const override { return api_; }

  bool loaded() override {
    HostPtr h = currentHostOrExit();
    if (h->info().driverOff(api_.name)) return false;
    return !h->nativeFunctions(api_.name).empty();
  }

  std::vector<MgmtInstance> instances() override {
    HostPtr h = currentHostOrExit();
    std::vector<MgmtInstance> out;
    for (const Function *f : h->nativeFunctions(api_.name)) out.push_back({f->instance, f->nic});
    return out;
  }

  // The body of both drivers' invoke, their own dispatch inlined into it: one frame.
  template <typename Dispatch>
  __attribute__((always_inline)) int invokeWith(uint64_t inst, uint64_t cb, void *const *parms, Dispatch dispatch) {
    HostLease h;
    // Runs of requests name one instance: the thread keeps the last answer of this model.
    struct Last {
      uint64_t host = 0;
      const NativeDriver *drv = nullptr;
      uint64_t inst = 0;
      const Function *f = nullptr;
    };
    static thread_local Last last __attribute__((tls_model("initial-exec")));
    if (last.host != h->serial() || last.drv != this || last.inst != inst) {
      const Function *f = h->functionByInstance(fnDriver_, inst);
      if (f && h->info().driverOff(fnDriver_)) f = nullptr;
      last = Last{h->serial(), this, inst, f};
    }
    const Function *f = last.f;
    if (!f) return noInstance(inst, cb);
    Ctx c{*h, *f, inst};
    return dispatch(c, cb, parms);
  }

  // An invoke on an instance the host does not have (kept out of the invoke's own frame).
  __attribute__((noinline, cold)) int noInstance(uint64_t inst, uint64_t cb) {
    Request r("vmk", OpName("cb", cb), {{"drv", fnDriver_}, {"inst", Hex{inst}}});
    r.answer("error", "no-instance");
    return r.invokeFail(kInvokeFailed);
  }

 protected:
  struct Ctx {
    Host &h;
    const Function &f;
    uint64_t inst;
  };

  // {{"drv", api_.name}, {"inst", Hex{c.inst}}, {"if", c.f.nic}}, made with the model.
  static TargetText target(const Ctx &c) { return TargetText(c.f.nativeTarget, c.h.runtime()); }

  // The answered `rv` of a generic command, a fault's rv= winning.
  static uint32_t rvOf(const FaultHit &fh, uint32_t rv) { return fh.hasRv ? fh.rv : rv; }

  static uint32_t cfgDword(const std::array<uint8_t, 256> &cs, uint64_t off) {
    uint32_t v = 0;
    memcpy(&v, &cs[off & 0xFC], 4);
    return v;
  }

  // The interval an LED test asks for, journalled with its request.
  static void blinkInterval(const MgmtData *d, Request &r) {
    if (d->cmd != 20) return;
    uint32_t secs;
    memcpy(&secs, d->u, 4);
    r.field("secs", secs);
  }

  // Commands common to both drivers' generic record. Returns false for a command the
  // caller handles itself.
  bool commonGeneric(Ctx &c, MgmtData *d, Request &r, const FaultHit &fh) {
    if (d->cmd != 3) return otherCommon(c, d, r, fh);
    // Register reads: most requests of all.
    uint32_t v = 0;
    if (readWord(c, d, &v)) r.answer("value", Hex{v});
    return true;
  }

  // A register (cmd 3) or configuration (cmd 1) word into `d` with its rv; true when read.
  __attribute__((always_inline)) bool readWord(const Ctx &c, MgmtData *d, uint32_t *v) const {
    if (d->cmd == 1 && d->off > 0xFC) {
      d->rv = kRvInvalid;
      return false;
    }
    if (d->cmd == 3 && !c.h.board(c.f).regRead(c.f, (uint32_t)d->off, v)) {
      d->rv = kRvError;
      return false;
    }
    if (d->cmd == 1) *v = cfgDword(c.h.board(c.f).configSpace(c.f), d->off);
    memcpy(d->u, v, 4);
    d->size = 4;
    d->rv = kRvOk;
    return true;
  }

  __attribute__((noinline)) bool otherCommon(Ctx &c, MgmtData *d, Request &r, const FaultHit &fh) {
    BoardModel &b = c.h.board(c.f);
    switch (d->cmd) {
      case 1: {  // configuration read
        uint32_t v = 0;
        if (readWord(c, d, &v)) r.answer("value", Hex{v});
        break;
      }
      case 4: {  // register write
        uint32_t v;
        memcpy(&v, d->u, 4);
        r.field("value", Hex{v});
        d->rv = b.regWrite((uint32_t)d->off, v) ? kRvOk : kRvError;
        break;
      }
      case 9: {  // self-test
        uint32_t id;
        memcpy(&id, d->u, 4);
        uint64_t res = selftestResult(c.h, c.f, id);
        d->rv = id > 5 ? kRvInvalid : res == 0 ? kRvOk : res == 1 ? kRvError : (uint32_t)res;
        r.answer("test", id);
        break;
      }
      case 20: {  // identify by blinking
        uint32_t secs;
        memcpy(&secs, d->u, 4);
        d->rv = kRvOk;
        break;
      }
      default:
        return false;
    }
    (void)fh;
    return true;
  }

  void moduleCommon(Ctx &c, char *drv, char *ver, char *fw, char *bus, uint32_t *nvm) {
    copyName(drv, c.f.driver);
    copyName(ver, c.f.driverVersion);
    copyName(fw, fwText(c.h, c.f));
    char t[64];
    char *w = putDecimal(t, c.f.domain);
    for (unsigned v : {c.f.bus, c.f.dev, c.f.fn}) {
      *w++ = ':';
      w = putDecimal(w, v);
    }
    *w = '\0';
    copyName(bus, t);
    uint32_t n = c.h.board(c.f).nvmSize();
    memcpy(nvm, &n, 4);
  }

  template <typename Info>
  void instanceCommon(Ctx &c, Info *i, size_t modes) {
    memset(i, 0, sizeof *i);
    std::array<uint8_t, 6> mac = macOf(c.h, c.f);
    memcpy(i->MAC, mac.data(), 6);
    uint32_t mtu = mtuOf(c.h, c.f);
    memcpy(&i->MTU, &mtu, 4);
    LinkView l = linkOf(c.h, c.f);
    uint16_t sp = (uint16_t)std::min<uint32_t>(l.speed, 0xFFFF);
    memcpy(&i->link_speed, &sp, 2);
    i->link_status = l.up ? 1 : 0;
    i->duplexity = l.up ? (l.full ? 2 : 1) : 0;
    i->port_type = l.port;
    uint32_t cable = l.port < 32 ? 1u << l.port : 0;
    memcpy(&i->supportedCableTypes, &cable, 4);
    i->phy_addr = c.f.port ? (uint8_t)c.f.port->index : 0;
    i->transceiver_type = 0;
    i->autonegotiationSupported = 1;
    i->autonegotiation = l.autoneg ? 1 : 0;
    std::vector<uint32_t> sp2 = modeSpeeds(std::max(l.lineSpeed, l.speed));
    size_t n = std::min(modes, sp2.size());
    for (size_t k = 0; k < n; ++k) memcpy(&i->supportedModesArray[k], &sp2[k], 4);
    i->supportedModesArraySize = (uint8_t)n;
    i->npar_mode = nparOf(c.h, c.f) ? 1 : 0;
  }

  void statsCommon(Ctx &c, void *rec, uint32_t size) {
    memset(rec, 0, size);
    StatsHead head{};
    auto *w = reinterpret_cast<uint64_t *>(&head);
    static const char *const kNames[26] = {
        "rxPkts", "txPkts", "rxBytes", "txBytes", "rxErrors", "txErrors", "rxDrops",
        "txDrops", "rxMulticastPkts", "rxBroadcastPkts", "txMulticastPkts",
        "txBroadcastPkts", "collisions", "rxLengthErrors", "rxOverflowErrors",
        "rxCRCErrors", "rxFrameAlignErrors", "rxFifoErrors", "rxMissErrors",
        "txAbortedErrors", "txCarrierErrors", "txFifoErrors", "txHeartbeatErrors",
        "txWindowErrors", "num_fp_queues", "num_tc"};
    for (const auto &s : namedList(c.h, c.f, "native_stat"))
      for (int k = 0; k < 26; ++k)
        if (s.first == kNames[k]) w[k] = s.second;
    memcpy(rec, &head, sizeof head);
  }

  // NVM mailbox: reads, and (vbre3) writes in place; the put-file steps go to the board's
  // management firmware.
  int nvmMailbox(Ctx &c, NvmData *n, bool writable) {
    // A read, most of them, on the function's prepared shape.
    std::shared_ptr<const PreparedShape> shape;
    std::optional<Request> req;
    if (n->cmd == kNvmRead) {
      shape = nvmReadShape(c);
      req.emplace(*shape, c.h.runtime());
      req->value(n->param_offset).value(n->param_size);
    } else {
      req.emplace("vmk", OpName("cb23:", Hex{n->cmd}), target(c));
      req->field("param_offset", Hex{n->param_offset}).field("param_size", n->param_size);
      if (n->cmd == kPutFileBegin) req->field("kind", n->param);
    }
    Request &r = *req;
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    BoardModel &b = c.h.board(c.f);
    uint32_t rv = kRvOk, mcp = kMcpOk;
    void *buf = reinterpret_cast<void *>((uintptr_t)n->buf);
    switch (n->cmd) {
      case kNvmRead: {
        uint32_t len = n->param_size;
        if (!buf || len > 4096 || b.nvmRead(n->param_offset, buf, len) != 0) {
          mcp = kMcpRefused;
          break;
        }
        if (fh.hasShort && fh.shortLen < len) memset((uint8_t *)buf + fh.shortLen, 0, len - fh.shortLen);
        applyData(fh, buf, len);
        break;
      }
      case kNvmWrite: {
        uint32_t len = n->param_size;
        if (!writable) {
          mcp = kMcpRefused;
          break;
        }
        if (fh.hasRv || fh.hasMcp) break;  // refused by a fault: nothing is written
        if (!buf || len > 4096 ||
            b.nvmWrite(n->param_offset, buf, len, NvmWriteForm::WordReversed) != 0)
          mcp = kMcpRefused;
        break;
      }
      default: {
        // Put-file and the other management-firmware requests belong to the board.
        uint32_t outLen = 0, resp = 0;
        if (fh.hasRv || fh.hasMcp) break;  // refused by a fault: the firmware never sees it
        if (b.mailbox(n->cmd, n->param, buf, n->param_size, nullptr, &outLen, &resp))
          mcp = resp;
        else
          rv = kRvInvalid;
        break;
      }
    }
    n->rv = rvOf(fh, rv);
    n->mcp_resp = fh.hasMcp ? fh.mcp : mcp;
    if (shape) r.value(n->rv).value(n->mcp_resp);
    else r.answer("rv", n->rv).answer("mcp", Hex{n->mcp_resp});
    return 0;
  }

  // Prepared shapes of one model by function (its place in the model) and op: made on a
  // function's first request of the op; a request holds its own reference while another
  // thread may find a newer model.
  class ShapeCache {
   public:
    template <typename Make>
    std::shared_ptr<const PreparedShape> get(const Ctx &c, std::string_view op, Make make) {
      const std::vector<Function> &fns = c.h.functions();
      const uintptr_t at = (uintptr_t)&c.f, base = (uintptr_t)fns.data();
      const size_t i = (at - base) / sizeof(Function);
      if (at < base || i >= fns.size()) return std::shared_ptr<const PreparedShape>(make());  // not the model's own
      std::lock_guard<std::mutex> g(mu_);
      if (serial_ != c.h.serial()) {
        byFn_.clear();
        serial_ = c.h.serial();
      }
      if (byFn_.size() < fns.size()) byFn_.resize(fns.size());
      for (const auto &e : byFn_[i])
        if (e.first == op) return e.second;
      byFn_[i].emplace_back(std::string(op), std::shared_ptr<const PreparedShape>(make()));
      return byFn_[i].back().second;
    }

   private:
    std::mutex mu_;
    uint64_t serial_ = 0;
    std::vector<std::vector<std::pair<std::string, std::shared_ptr<const PreparedShape>>>> byFn_;
  };

  // The shape of an NVM read on `c`'s function.
  std::shared_ptr<const PreparedShape> nvmReadShape(const Ctx &c) {
    return shapes_.get(c, "nvm", [&c] {
      return new PreparedShape("vmk", OpName("cb23:", Hex{kNvmRead}), target(c),
                               {{kTagHex, "param_offset"},
                                {kTagDecimal, "param_size"},
                                {kTagDecimal | kTagAnswer, "rv"},
                                {kTagHex | kTagAnswer, "mcp"}});
    });
  }

  // The shape of simple()'s requests of op `op` on `c`'s function: the answer `ret` alone.
  std::shared_ptr<const PreparedShape> simpleShape(const Ctx &c, std::string_view op) {
    return shapes_.get(c, op, [&c, op] {
      return new PreparedShape("vmk", op, target(c), {{kTagDecimal | kTagAnswer, "ret"}});
    });
  }

  ShapeCache shapes_;

  MgmtApiDecl api_;
  std::string fnDriver_;  // the driver's name as the host's functions give it
};

// ---------------------------------------------------------------- kpnentv

class Kpnentv final : public NativeDriver {
 public:
  Kpnentv() {
    api_.name = fnDriver_ = "kpnentv";
    api_.vendor = "Zavren";
    api_.version = 0x01000101;
    api_.cookie = 401;
    api_.callbacks = {{16, {96}},      {17, {4, 26}}, {18, {4, 172}}, {19, {132}},
                      {20, {91}},      {21, {kKpnStatsSize}}, {22, {56}}, {23, {44}},
                      {24, {283}},     {25, {36}}};
  }

  int invoke(uint64_t inst, uint64_t cb, void *const *parms, uint32_t) override {
    if (cb == 16) return expressOr(inst, parms, false);
    return invokeAll(inst, cb, parms);
  }

 protected:
  __attribute__((always_inline)) int dispatch(Ctx &c, uint64_t cb, void *const *p) {
    switch (cb) {
      case 16: return generic(c, static_cast<MgmtData *>(p[0]));
      case 17: return partition(c, *static_cast<uint32_t *>(p[0]), static_cast<KpnPfData *>(p[1]));
      case 19: return simple(c, "cb19", [&] {
        auto *m = static_cast<KpnModuleData *>(p[0]);
        memset(m, 0, sizeof *m);
        moduleCommon(c, m->drv_name, m->drv_version, m->fw_version, m->pci_bus_info, &m->nvm_size);
      });
      case 20: return simple(c, "cb20", [&] { instanceCommon(c, static_cast<KpnInstanceInfo20 *>(p[0]), 16); });
      case 24: return simple(c, "cb24", [&] { instanceCommon(c, static_cast<KpnInstanceInfo24 *>(p[0]), 64); });
      case 21: return simple(c, "cb21", [&] { statsCommon(c, p[0], kKpnStatsSize); });
      case 23: return nvmMailbox(c, static_cast<NvmData *>(p[0]), false);
      case 25: return sfp(c, static_cast<KpnSfpData *>(p[0]));
      default: return simple(c, OpName("cb", cb), [] {});  // declared, unused
    }
  }

 private:
  template <typename F>
  __attribute__((noinline)) int simple(Ctx &c, std::string_view op, F fill) {
    std::shared_ptr<const PreparedShape> shape = simpleShape(c, op);
    Request r(*shape, c.h.runtime());
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    fill();
    r.value(0);  // ret
    return 0;
  }

  // The generic commands of this driver alone (kept out of the register reads' frame).
  __attribute__((noinline)) void ownGeneric(Ctx &c, MgmtData *d, Request &r) {
    void *ptr = reinterpret_cast<void *>((uintptr_t)d->ptr);
    switch (d->cmd) {
      case 10: {  // DCBX size
        uint32_t n = kKpnDcbxSize;
        memcpy(d->u, &n, 4);
        d->size = 4;
        d->rv = kRvOk;
        break;
      }
      case 11: {  // DCBX read into ptr, at most the asked size
        std::vector<uint8_t> rec = dcbxRecord(c.h, c.f);
        rec.resize(kKpnDcbxSize);
        uint32_t off = (uint32_t)std::min<uint64_t>(d->off, rec.size());
        uint32_t n = std::min<uint32_t>(d->size, (uint32_t)rec.size() - off);
        if (!ptr && n) {
          d->rv = kRvInvalid;
          break;
        }
        memcpy(ptr, rec.data() + off, n);
        d->size = n;
        d->rv = kRvOk;
        break;
      }
      case 26: {  // RDMA
        std::string s = c.h.setting(c.f, "rdma");
        if (s.empty() || s == "off") {
          d->rv = kRvError;
          break;
        }
        Fields k = parseWords(s);
        KpnRdmaInfo ri{};
        uint64_t mtu = 0;
        parseNumber(wordOf(k, "mtu", "1024"), &mtu);
        ri.mtu = (uint32_t)mtu;
        std::string dev = wordOf(k, "dev");
        memcpy(ri.dev_name, dev.data(), std::min<size_t>(15, dev.size()));
        memcpy(d->u, &ri, sizeof ri);
        d->rv = kRvOk;
        break;
      }
      case 27: {  // KeenAN capability
        uint64_t v = 0;
        if (c.f.port) parseNumber(portValueOf(c.h, *c.f.port, "keenan"), &v);
        d->u[0] = (uint8_t)v;
        d->rv = kRvOk;
        break;
      }
      case 31: {  // live link speed
        uint64_t v = 0;
        std::string s = c.f.port ? portValueOf(c.h, *c.f.port, "speed") : "";
        if (s.empty() || !parseNumber(s, &v)) v = linkOf(c.h, c.f).speed;
        uint32_t sp = (uint32_t)v;
        memcpy(d->u, &sp, 4);
        d->rv = kRvOk;
        break;
      }
      case 32: {  // FEC get
        if (!ptr) {
          d->rv = kRvInvalid;
          break;
        }
        Fields k = parseWords(c.f.port ? c.h.portState(*c.f.port, "fec") : "");
        KpnFecParam fp{};
        fp.fec_active = fecBit(wordOf(k, "active", "none"));
        std::string modes = wordOf(k, "modes");
        if (modes.empty()) {
          fp.fec = fp.fec_active;
        } else {
          size_t s = 0;
          while (s <= modes.size()) {
            size_t e = modes.find_first_of(",|+", s);
            if (e == std::string::npos) e = modes.size();
            if (e > s) fp.fec |= fecBit(modes.substr(s, e - s));
            s = e + 1;
          }
        }
        memcpy(ptr, &fp, sizeof fp);
        d->rv = kRvOk;
        break;
      }
      case 33: {  // FEC set: one mode bit
        uint32_t m;
        memcpy(&m, d->u, 4);
        r.field("mode", Hex{m});
        const char *name = fecName(m);
        if (!name || !c.f.port) {
          d->rv = kRvInvalid;
          break;
        }
        Fields k = parseWords(c.h.portState(*c.f.port, "fec"));
        bool found = false;
        for (auto &w : k)
          if (w.first == "active") {
            w.second = name;
            found = true;
          }
        if (!found) k.insert(k.begin(), {"active", name});
        c.h.setPortState(*c.f.port, "fec", wordsText(k));
        d->rv = kRvOk;
        break;
      }
      case 34: {  // RDMA statistics
        if (!ptr) {
          d->rv = kRvInvalid;
          break;
        }
        static const char *const kNames[27] = {
            "sent_bytes", "sent_pkts", "rcv_bytes", "rcv_pkts", "icrc_errors",
            "retransmit_events", "silent_drops", "rnr_nacks_sent", "implied_nak_seq_err",
            "duplicate_request", "local_ack_timeout_err", "out_of_sequence",
            "packet_seq_err", "rnr_nak_retry_err", "req_cqe_error",
            "req_remote_access_errors", "req_remote_invalid_request", "resp_cqe_error",
            "resp_local_length_error", "resp_remote_access_errors", "ecn_pkt_rcv",
            "cnp_pkt_rcv", "cnp_pkt_sent", "cnp_pkt_reject", "iwarp_tx_fast_rxmit_cnt",
            "iwarp_tx_slow_start_cnt", "unalign_rx_comp"};
        KpnRdmaStats st{};
        for (const auto &s : namedList(c.h, c.f, "rdma_stat"))
          for (int k = 0; k < 27; ++k)
            if (s.first == kNames[k]) st.counters[k] = s.second;
        memcpy(ptr, &st, sizeof st);
        d->rv = kRvOk;
        break;
      }
      case 35:
      case 36:
      case 37:
        d->rv = option(c, d->cmd, static_cast<KpnNvmCfgParam *>(ptr), r);
        break;
      default:
        d->rv = kRvNotImpl;
        break;
    }
  }

  // The option a request names, so that a fault can pick it.
  __attribute__((noinline)) static void optionFields(const MgmtData *d, Request &r) {
    KpnNvmCfgParam p;
    memcpy(&p, reinterpret_cast<void *>((uintptr_t)d->ptr), sizeof p);
    r.field("option", p.option_id).field("entity", p.entity_id).field("flags", p.flags);
    if (d->cmd == 37) r.field("data", Hex{p.data}).field("len", p.len);
  }

  // A read's shape on one function of one model, and what the express lane needs of that
  // function: the instance that names it, its board, its host's runtime; the thread's model,
  // folder name and lock page the lane holds for, and the state word its view holds for.
  struct Made {
    uint64_t host = 0;
    const Function *f = nullptr;
    const PreparedShape *s = nullptr;
    // Every function's shape of this kind made on the model `host` names: the reads of a
    // refresh go from one function to the next and back.
    std::unordered_map<const Function *, std::unique_ptr<PreparedShape>> shapes;
    std::string_view bytes;  // the whole shape's
    uint64_t inst = 0;
    const BoardModel *board = nullptr;
    HostRuntime *rt = nullptr;
    const uint64_t *lane = &kNoLane;  // the thread's lane word, as `laneAt` when filled
    uint64_t laneAt = 1;
    const SeenEnv *env = nullptr;
    uint64_t gen = 0;
    const LockPage *page = nullptr;
    uint64_t at = 1;  // state word with nothing armed (and the view) as checked; odd: none
    BoardModel::ReadView view;
    uint64_t nums[6] = {0, 0, 0, 0, kRvOk, 4};
    std::atomic<uint64_t> *slot = nullptr;  // the shape's
  };
  static constexpr uint64_t kNoLane = 0;
  // The thread's two shapes, through a pointer the thread's end frees: a thread-local with a
  // destructor would be found through a lookup call on every request.
  static Made *&madeSlot() {
    static thread_local Made *made __attribute__((tls_model("initial-exec"))) = nullptr;
    return made;
  }
  static Made *madeShapes() {
    Made *&made = madeSlot();
    if (__builtin_expect(made != nullptr, 1)) return made;
    return newMadeShapes(made);
  }
  __attribute__((noinline)) static Made *newMadeShapes(Made *&made) {
    struct Drop {
      Made *m = nullptr;
      ~Drop() {
        madeSlot() = nullptr;  // a request made later in the thread's end takes the long way
        delete[] m;
      }
    };
    static thread_local Drop drop;
    drop.m = made = new Made[2];
    return made;
  }

  // The shape of a register or configuration read (cmd 3 or 1: most requests of all) on this
  // function, made once per thread while the model stands; the lane's key taken again.
  static const PreparedShape &readShape(const Ctx &c, uint32_t cmd) {
    Made &m = madeShapes()[cmd == 3];
    if (m.host != c.h.serial() || m.f != &c.f) {
      if (m.host != c.h.serial()) m.shapes.clear();
      std::unique_ptr<PreparedShape> &s = m.shapes[&c.f];
      if (!s)
        s.reset(new PreparedShape("vmk", cmd == 3 ? "cb16:3" : "cb16:1", target(c),
                                  {{kTagDecimal, "hwfn"},
                                   {kTagHex, "off"},
                                   {kTagDecimal, "size"},
                                   {kTagHex | kTagAnswer, "value"},
                                   {kTagDecimal | kTagAnswer, "rv"},
                                   {kTagDecimal | kTagAnswer, "size"}}));
      m.s = s.get();
      m.bytes = m.s->bytes(m.s->keys());
      m.board = &c.h.board(c.f);
      m.rt = c.h.runtime();
      m.host = c.h.serial();
      m.f = &c.f;
      m.at = 1;
      m.slot = &m.s->slotCache();
    }
    m.inst = c.inst;
    // The thread's model is the one asked, through the lock page of its runtime.
    ThreadHost *t = t_host;
    if (t && t->host.get() == &c.h && m.rt && t->page == m.rt->page && t->env && t->env->serial == t->serial) {
      m.lane = &t->lane;
      m.laneAt = t->lane;
      m.env = t->env;
      m.gen = t->generation;
      m.page = t->page;
    } else {
      m.lane = &kNoLane;
      m.laneAt = 1;
    }
    return *m.s;
  }

  // A register or configuration read with nothing armed, on the instance and model of the
  // thread's last read of its kind: readGeneric()'s answer and record, without a Request or
  // the invoke's lookups; anything else the long way. Nothing of the model is used after the
  // record is handed over (its parts are the thread's own), so no lease is taken: only that
  // can find another model while the lane runs. Every road off it is a tail call, so that
  // the lane itself keeps no register across a call.
  __attribute__((always_inline)) int expressOr(uint64_t inst, void *const *parms, bool again) {
    MgmtData *d = static_cast<MgmtData *>(parms[0]);
    const uint32_t cmd = d->cmd;
    Made *made = madeSlot();
    if ((cmd != 3 && (cmd != 1 || d->off > 0xFC)) || !made) return invokeAll(inst, 16, parms);
    Made &m = made[cmd == 3];
    // The thread's model, folder name and environment as when the key was taken.
    if (*m.lane != m.laneAt || m.inst != inst || !envSame(*m.env)) return invokeAll(inst, 16, parms);
    const LockPage *p = m.page;
    if (__builtin_expect(__atomic_load_n(&p->state, __ATOMIC_ACQUIRE) != m.at, 0))
      return again ? invokeAll(inst, 16, parms) : relaneOr(inst, parms);
    if (__atomic_load_n(&p->retired, __ATOMIC_ACQUIRE) || __atomic_load_n(&p->generation, __ATOMIC_ACQUIRE) != m.gen)
      return invokeAll(inst, 16, parms);
    if (cmd == 1) return configRead(m, d);
    uint32_t v;
    if (!m.board->viewRead(m.view, (uint32_t)d->off, &v)) return boardRead(m, d);
    return recordRead(m, d, v);
  }

  // The lane's answer and record (the record's registers saved here, not by the lane).
  __attribute__((noinline)) static int recordRead(Made &m, MgmtData *d, uint32_t v) {
    answerRead(m, d, v);
    return 0;
  }

  // The lane's answer and record of word `v`.
  __attribute__((always_inline)) static void answerRead(Made &m, MgmtData *d, uint32_t v) {
    m.nums[0] = d->hwfn;
    m.nums[1] = d->off;
    m.nums[2] = d->size;
    m.nums[3] = v;
    memcpy(d->u, &v, 4);
    d->size = 4;
    d->rv = kRvOk;
    journalRequest(RecordParts{m.bytes, m.nums, 6, std::string_view()}, {}, m.rt, m.slot);  // constants: folded
  }

  // The lane's configuration read, and its register read that the board's view does not answer.
  __attribute__((noinline)) static int configRead(Made &m, MgmtData *d) {
    answerRead(m, d, cfgDword(m.board->configSpace(*m.f), d->off));
    return 0;
  }
  __attribute__((noinline)) static int boardRead(Made &m, MgmtData *d) {
    uint32_t v = 0;
    if (!m.board->regRead(*m.f, (uint32_t)d->off, &v)) readRefused(*m.s, m.rt, d);
    else answerRead(m, d, v);
    return 0;
  }

  // The state word moved since the lane last held: the lane once more when it holds now.
  __attribute__((noinline)) int relaneOr(uint64_t inst, void *const *parms) {
    const uint32_t cmd = static_cast<MgmtData *>(parms[0])->cmd;
    Made &m = madeSlot()[cmd == 3];
    if (!relane(m, __atomic_load_n(&m.page->state, __ATOMIC_ACQUIRE), cmd)) return invokeAll(inst, 16, parms);
    return expressOr(inst, parms, true);
  }

  // The lane's state word moved on: nothing armed as of `w` (a request the long way saw the
  // plan there) and, for a register read, the board's view as of `w`.
  __attribute__((noinline)) static bool relane(Made &m, uint64_t w, uint32_t cmd) {
    if ((w & 1) || m.rt->planEmptyAt.load(std::memory_order_acquire) != w) return false;
    if (cmd == 3) {
      BoardModel::ReadView v;
      if (!m.board->readView(&v) || v.at != w) v = BoardModel::ReadView();
      m.view = v;
    }
    m.at = w;
    return true;
  }

  // Every other invoke (kept out of the express lane's frame).
  __attribute__((noinline)) int invokeAll(uint64_t inst, uint64_t cb, void *const *parms) {
    return invokeWith(inst, cb, parms, [this](Ctx &c, uint64_t id, void *const *p) { return dispatch(c, id, p); });
  }

  // A register the board refuses, as readGeneric() records it.
  __attribute__((noinline, cold)) static void readRefused(const PreparedShape &s, HostRuntime *rt, MgmtData *d) {
    Request r(s, rt);
    r.value(d->hwfn).value(d->off).value(d->size);
    d->rv = kRvError;
    r.answer("rv", d->rv).answer("size", d->size);
  }

  // A register or configuration read: generic() on the prepared shape.
  int readGeneric(Ctx &c, MgmtData *d) {
    Request r(readShape(c, d->cmd), c.h.runtime());
    r.value(d->hwfn).value(d->off).value(d->size);
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    uint32_t v = 0;
    bool read = readWord(c, d, &v);
    if (read) r.value(v);
    d->rv = rvOf(fh, d->rv);
    if (fh.hasSize) d->size = fh.size;
    if (fh.hasData) applyData(fh, d->u, sizeof d->u);
    if (read) r.value(d->rv).value(d->size);
    else r.answer("rv", d->rv).answer("size", d->size);
    return 0;
  }

  int generic(Ctx &c, MgmtData *d) {
    if (d->cmd == 3 || d->cmd == 1) return readGeneric(c, d);
    char op[32];
    Request r("vmk", genericOp(d->cmd, op), target(c));
    r.field("hwfn", d->hwfn).field("off", Hex{d->off}).field("size", d->size);
    if (d->cmd >= 35 && d->cmd <= 37 && d->ptr) optionFields(d, r);
    blinkInterval(d, r);
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    if (!commonGeneric(c, d, r, fh)) {
      ownGeneric(c, d, r);
    }
    d->rv = rvOf(fh, d->rv);
    if (fh.hasSize) d->size = fh.size;
    if (fh.hasData) applyData(fh, d->u, sizeof d->u);
    r.answer("rv", d->rv).answer("size", d->size);
    return 0;
  }

  // NVM options: answered by the board's management firmware (its option map).
  uint32_t option(Ctx &c, uint32_t cmd, KpnNvmCfgParam *o, Request &r) {  // fields noted by generic()
    if (!o) return kRvInvalid;
    KpnNvmCfgParam p;
    memcpy(&p, o, sizeof p);
    BoardModel::Option q;
    q.id = p.option_id;
    q.entity = p.entity_id;
    q.flags = p.flags;
    q.data = p.data;
    q.len = p.len;
    uint32_t rv = kRvNotImpl;
    if (!c.h.board(c.f).nvmOption(cmd, q, &rv)) return kRvNotImpl;
    if (rv == kRvOk) {
      p.data = q.data;
      p.len = q.len;
      memcpy(o, &p, sizeof p);
      if (cmd != 37) r.answer("data", Hex{p.data}).answer("len", p.len);
    }
    return rv;
  }

  int partition(Ctx &c, uint32_t cmd, KpnPfData *pf) {
    Request r("vmk", "cb17:" + std::to_string(cmd), target(c));
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    Fields bw = parseWords(c.h.setting(c.f, "pf_bw"));
    uint64_t mn = 0, mx = 100;
    parseNumber(wordOf(bw, "min", "0"), &mn);
    parseNumber(wordOf(bw, "max", "100"), &mx);
    uint32_t rv = kRvOk;
    switch (cmd) {
      case 4:
        pf->min_bw = (uint32_t)mn;
        pf->max_bw = (uint32_t)mx;
        pf->pfid = c.f.fn;
        break;
      case 5:
        r.field("min_bw", pf->min_bw).field("max_bw", pf->max_bw);
        if (pf->max_bw > 100 || pf->min_bw > 100) {
          rv = kRvInvalid;
          break;
        }
        c.h.setSetting(c.f, "pf_bw",
                       "min=" + std::to_string(pf->min_bw) + " max=" + std::to_string(pf->max_bw));
        break;
      case 0:
      case 2: {
        std::array<uint8_t, 6> mac = macOf(c.h, c.f);
        pf->pfid = c.f.fn;
        memcpy(pf->mac_addr, mac.data(), 6);
        pf->enabled = 1;
        break;
      }
      default:
        rv = kRvNotImpl;
        break;
    }
    pf->rv = rvOf(fh, rv);
    r.answer("rv", pf->rv);
    return 0;
  }

  int sfp(Ctx &c, KpnSfpData *s) {
    Request r("vmk", "cb25:" + std::to_string(s->sub_cmd), target(c));
    r.field("port", s->port).field("addr", Hex{s->addr}).field("off", s->offset).field("size", s->size);
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    uint32_t rv = kRvOk;
    const Adapter &a = *c.f.adapter;
    char *buf = reinterpret_cast<char *>((uintptr_t)s->buf);
    if (s->cmd != kSfpMailbox || s->port >= a.portList.size()) {
      rv = kRvInvalid;
    } else {
      const Port &p = *a.portList[s->port];
      Cage cg = cageOf(c.h, p);
      switch (s->sub_cmd) {
        case 0: {  // page bytes as text, three characters per byte
          // An empty cage reads as zero bytes.
          std::vector<uint8_t> pg = cg.inserted ? modulePage(c.h, p, s->addr) : std::vector<uint8_t>(256, 0);
          if (pg.empty()) {
            rv = kRvError;
            break;
          }
          if (!buf || s->offset > 256 || s->size > 256 - s->offset) {
            rv = kRvInvalid;
            break;
          }
          uint32_t n = s->size;
          if (fh.hasShort && fh.shortLen < n) n = fh.shortLen;
          for (uint32_t i = 0; i < n; ++i) {
            char t[4];
            snprintf(t, sizeof t, "%02x ", pg[s->offset + i]);
            memcpy(buf + 3 * i, t, 3);
          }
          break;
        }
        case 1:
        case 2:
        case 4:
        case 5: {
          if (!buf) {
            rv = kRvInvalid;
            break;
          }
          uint8_t st = s->sub_cmd == 1 ? cg.inserted
                       : s->sub_cmd == 2 ? cg.txdisable
                       : s->sub_cmd == 4 ? cg.txreset
                                         : cg.rxlos;
          uint8_t rec[5] = {st, 0, 0, 0, 0};
          memcpy(buf, rec, sizeof rec);
          r.answer("state", st);
          break;
        }
        case 3: {
          if (!buf) {
            rv = kRvInvalid;
            break;
          }
          cg.txdisable = buf[0] != 0;
          storeCage(c.h, p, cg);
          break;
        }
        default:
          rv = kRvNotImpl;
          break;
      }
    }
    s->rv = rvOf(fh, rv);
    r.answer("rv", s->rv);
    return 0;
  }
};

// ---------------------------------------------------------------- vbre3

class Vbre3 final : public NativeDriver {
 public:
  Vbre3() {
    api_.name = "VBRE3";
    fnDriver_ = "vbre3";
    api_.vendor = "Zavren";
    api_.version = 0x01000001;
    api_.cookie = 0;
    api_.callbacks = {{16, {96}}, {17, {4, 22}}, {18, {4, 172}},         {19, {136}}, {20, {281}},
                      {21, {kVb3StatsSize}},      {22, {0}},  {23, {44}}, {24, {4, 16}}};
  }

  // The host's functions name the driver in lower case.
  bool loaded() override {
    HostPtr h = currentHostOrExit();
    if (h->info().driverOff("vbre3") || h->info().driverOff("VBRE3")) return false;
    return !h->nativeFunctions("vbre3").empty();
  }

  std::vector<MgmtInstance> instances() override {
    HostPtr h = currentHostOrExit();
    std::vector<MgmtInstance> out;
    for (const Function *f : h->nativeFunctions("vbre3")) out.push_back({f->instance, f->nic});
    return out;
  }

  int invoke(uint64_t inst, uint64_t cb, void *const *parms, uint32_t) override {
    return invokeWith(inst, cb, parms, [this](Ctx &c, uint64_t id, void *const *p) { return dispatch(c, id, p); });
  }

 protected:
  __attribute__((always_inline)) int dispatch(Ctx &c, uint64_t cb, void *const *p) {
    switch (cb) {
      case 16: return generic(c, static_cast<MgmtData *>(p[0]));
      case 17: return partition(c, *static_cast<uint32_t *>(p[0]), static_cast<Vb3PfData *>(p[1]));
      case 19: return simple(c, "cb19", [&] {
        auto *m = static_cast<Vb3ModuleData *>(p[0]);
        memset(m, 0, sizeof *m);
        moduleCommon(c, m->drv_name, m->drv_version, m->fw_version, m->pci_bus_info, &m->nvm_size);
        m->vmkapi = 0x02040000;
      });
      case 20: return simple(c, "cb20", [&] { instanceCommon(c, static_cast<Vb3InstanceInfo *>(p[0]), 64); });
      case 21: return simple(c, "cb21", [&] { statsCommon(c, p[0], kVb3StatsSize); });
      case 23: return nvmMailbox(c, static_cast<NvmData *>(p[0]), true);
      case 24: return phy(c, *static_cast<uint32_t *>(p[0]), static_cast<Vb3PhyData *>(p[1]));
      default: return simple(c, OpName("cb", cb), [] {});
    }
  }

 private:
  template <typename F>
  __attribute__((noinline)) int simple(Ctx &c, std::string_view op, F fill) {
    std::shared_ptr<const PreparedShape> shape = simpleShape(c, op);
    Request r(*shape, c.h.runtime());
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    fill();
    r.value(0);  // ret
    return 0;
  }

  // The generic commands of this driver alone (kept out of the register reads' frame).
  __attribute__((noinline)) void ownGeneric(Ctx &c, MgmtData *d, Request &r) {
    void *ptr = reinterpret_cast<void *>((uintptr_t)d->ptr);
    d->rv = kRvOk;
    switch (d->cmd) {
      case 11: {  // DCBX values, the whole 1128-byte record
        if (!ptr) {
          d->rv = kRvInvalid;
          break;
        }
        std::vector<uint8_t> rec = dcbxRecord(c.h, c.f);
        uint32_t n = std::min<uint32_t>(d->size, kDcbxGetSize);
        memcpy(ptr, rec.data(), n);
        d->size = n;
        break;
      }
      case 14: {
        Wol w = wolOf(c.h, c.f);
        Vb3Wol v{w.supported, w.enabled, {}};
        memcpy(v.secureONPassword, w.password.data(), 16);
        memcpy(d->u, &v, sizeof v);
        break;
      }
      case 15: {
        Vb3Wol v;
        memcpy(&v, d->u, sizeof v);
        r.field("enabled", Hex{v.enabled});
        Wol w = wolOf(c.h, c.f);
        if (v.enabled & ~w.supported) {
          d->rv = kRvInvalid;
          break;
        }
        w.enabled = v.enabled;
        memcpy(w.password.data(), v.secureONPassword, 16);
        storeWol(c.h, c.f, w);
        break;
      }
      case 16: {
        Pause p = pauseOf(c.h, c.f);
        Vb3Pause v{};
        v.autoNegotiate = p.autoneg;
        v.rxPauseEnabled = p.rx;
        v.txPauseEnabled = p.tx;
        v.localDeviceAdvertise = 1 | 2;  // symmetric and asymmetric pause
        v.linkPartnerAdvertise = linkOf(c.h, c.f).up ? 1 : 0;
        memcpy(d->u, &v, sizeof v);
        break;
      }
      case 17: {
        Vb3Pause v;
        memcpy(&v, d->u, sizeof v);
        r.field("autoneg", v.autoNegotiate).field("rx", v.rxPauseEnabled).field("tx", v.txPauseEnabled);
        storePause(c.h, c.f, Pause{v.autoNegotiate != 0, v.rxPauseEnabled != 0, v.txPauseEnabled != 0});
        break;
      }
      case 21:
        d->u[0] = (uint8_t)offloadOf(c.h, c.f, "rx");
        d->u[1] = (uint8_t)offloadOf(c.h, c.f, "tso");
        d->u[2] = (uint8_t)offloadOf(c.h, c.f, "vxlan");
        break;
      case 22:
        storeOffload(c.h, c.f, "rx", d->u[0]);
        storeOffload(c.h, c.f, "tx", d->u[0]);
        storeOffload(c.h, c.f, "tso", d->u[1]);
        storeOffload(c.h, c.f, "vxlan", d->u[2]);
        break;
      case 24: {
        Ring s = ringOf(c.h, c.f);
        Vb3Ring v{s.rxMax, s.rxMiniMax, s.rxJumboMax, s.txMax, s.rx, s.rxMini, s.rxJumbo, s.tx};
        memcpy(d->u, &v, sizeof v);
        break;
      }
      case 25: {
        Vb3Ring v;
        memcpy(&v, d->u, sizeof v);
        Ring s = ringOf(c.h, c.f);
        r.field("rx", v.rxPending).field("tx", v.txPending);
        if (v.rxPending > s.rxMax || v.txPending > s.txMax) {
          d->rv = kRvInvalid;
          break;
        }
        s.rx = v.rxPending;
        s.tx = v.txPending;
        s.rxMini = v.rxMiniPending;
        s.rxJumbo = v.rxJumboPending;
        storeRing(c.h, c.f, s);
        break;
      }
      default:
        d->rv = kRvInvalid;
        break;
    }
  }

  int generic(Ctx &c, MgmtData *d) {
    if (d->cmd == 1 || d->cmd == 3) return readGeneric(c, d);
    char op[32];
    Request r("vmk", genericOp(d->cmd, op), target(c));
    r.field("off", Hex{d->off}).field("size", d->size);
    blinkInterval(d, r);
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    if ((d->cmd == 1 || d->cmd == 3 || d->cmd == 4) && d->size != 4) {
      d->rv = kRvInvalid;
    } else if (!commonGeneric(c, d, r, fh)) {
      ownGeneric(c, d, r);
    }
    d->rv = rvOf(fh, d->rv);
    if (fh.hasSize) d->size = fh.size;
    if (fh.hasData) applyData(fh, d->u, sizeof d->u);
    r.answer("rv", d->rv).answer("size", d->size);
    return 0;
  }

  // A register (cmd 3) or configuration (cmd 1) read: generic()'s record, on the function's
  // prepared shape while the answer takes its usual fields, the fields one by one otherwise.
  int readGeneric(Ctx &c, MgmtData *d) {
    std::shared_ptr<const PreparedShape> shape = readShape(c, d->cmd);
    Request r(*shape, c.h.runtime());
    r.value(d->off).value(d->size);
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    bool read = false;
    uint32_t v = 0;
    if (d->size != 4) d->rv = kRvInvalid;
    else read = readWord(c, d, &v);
    d->rv = rvOf(fh, d->rv);
    if (fh.hasSize) d->size = fh.size;
    if (fh.hasData) applyData(fh, d->u, sizeof d->u);
    if (read) r.value(v).value(d->rv).value(d->size);
    else r.answer("rv", d->rv).answer("size", d->size);
    return 0;
  }

  // The read shape of cmd `cmd` (1 or 3) on `c`'s function.
  std::shared_ptr<const PreparedShape> readShape(const Ctx &c, uint32_t cmd) {
    char op[32];
    const std::string_view name = genericOp(cmd, op);
    return shapes_.get(c, name, [&c, name] {
      return new PreparedShape("vmk", name, target(c),
                               {{kTagHex, "off"},
                                {kTagDecimal, "size"},
                                {kTagHex | kTagAnswer, "value"},
                                {kTagDecimal | kTagAnswer, "rv"},
                                {kTagDecimal | kTagAnswer, "size"}});
    });
  }

  int partition(Ctx &c, uint32_t cmd, Vb3PfData *pf) {
    Request r("vmk", "cb17:" + std::to_string(cmd), target(c));
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    Fields bw = parseWords(c.h.setting(c.f, "pf_bw"));
    uint64_t mx = 100;
    parseNumber(wordOf(bw, "max", "100"), &mx);
    switch (cmd) {
      case 4:
        pf->max_bw = (uint32_t)mx;
        break;
      case 5:
        r.field("max_bw", pf->max_bw);
        // No result field: a refusal shows as a failed invoke.
        if (pf->max_bw > 100) return r.invokeFail(kInvokeFailed);
        c.h.setSetting(c.f, "pf_bw", "min=0 max=" + std::to_string(pf->max_bw));
        break;
      case 0:
      case 2: {
        std::array<uint8_t, 6> mac = macOf(c.h, c.f);
        pf->pfid = c.f.fn;
        memcpy(pf->mac_addr, mac.data(), 6);
        pf->enabled = 1;
        break;
      }
      default:
        return r.invokeFail(kInvokeFailed);
    }
    r.answer("ret", 0);
    return 0;
  }

  int phy(Ctx &c, uint32_t cmd, Vb3PhyData *d) {
    Request r("vmk", "cb24:" + std::to_string(cmd), target(c));
    r.field("phy", d->phy_id).field("reg", d->reg_num);
    const FaultHit &fh = r.check(c.h.faultTargets(c.f));
    if (fh.invokeFail) return r.invokeFail(kInvokeFailed);
    // The driver addresses its own PHY whatever the id; only the register must exist.
    uint32_t rv = kRvOk;
    const bool cl45 = (d->phy_id >> 16) != 0 && !(cmd == 1 && d->magic);
    if (cl45) {
      // Clause 45: the address word is address << 21 | device << 16 | register.
      BoardModel &b = c.h.board(c.f);
      const unsigned prtad = (d->phy_id >> 21) & 0x1F, dev = (d->phy_id >> 16) & 0x1F;
      if (cmd == 0) {
        uint16_t v = 0xFFFF;
        b.extPhyRead(c.f, prtad, dev, d->reg_num, &v);
        d->val_out = v;
        r.answer("val", hex(d->val_out));
      } else if (cmd == 1) {
        r.field("val", hex(d->val_in));
        if (!fh.hasRv && !b.extPhyWrite(c.f, prtad, dev, d->reg_num, (uint16_t)d->val_in)) rv = kRvInvalid;
      } else {
        rv = kRvInvalid;
      }
    } else if (d->reg_num > 31) {
      rv = kRvInvalid;
    } else if (cmd == 0) {
      d->val_out = miiRead(c.h, c.f, d->reg_num);
      r.answer("val", Hex{d->val_out});
    } else if (cmd == 1 && d->magic) {
      // A driver command (the external-PHY upgrade steps) travels in the PHY id word.
      r.answer("phycmd", Hex{d->phy_id});
      if (!fh.hasRv && c.f.port) c.h.setPortState(*c.f.port, "phy.cmd", hex(d->phy_id));
      if (!fh.hasRv) c.h.board(c.f).extPhyCommand(c.f, d->phy_id);
    } else if (cmd == 1) {
      r.field("val", Hex{d->val_in});
      if (!fh.hasRv) miiWrite(c.h, c.f, d->reg_num, d->val_in);
    } else {
      rv = kRvInvalid;
    }
    d->rv = rvOf(fh, rv);
    r.answer("rv", d->rv);
    return 0;
  }
};

Kpnentv g_kpnentv;
Vbre3 g_vbre3;
MgmtDriverRegistration g_regK(&g_kpnentv);
MgmtDriverRegistration g_regV(&g_vbre3);

}  // namespace
}  // namespace zvsim

// The simulated storage drivers: iSCSI and FC management channels (vbre3i, kpni, zv_fcoe,
// kpnnativefc) and the character devices vrn2i, kpq and vrn2fc under /dev/char/vmkdriver,
// with the host files they render (/proc/scsi/vrn2fc, storage sysfs classes).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "storage_model.h"
#include "zvsim/driver.h"
#include "zvsim/driver_request.h"

namespace zvsim {
namespace {

using namespace storage;
using namespace storwire;

// Two ways to fail: kInvokeFailed is the result of the call itself when a rule makes it fail,
// while kStNoHba goes into the record's status and the call still returns 0.
constexpr int kInvokeFailed = 1;
constexpr uint32_t kStNoHba = 2;

// ---- management channels ----
class StorageChannel : public MgmtDriver {
 public:
  // `newer` has an effect only together with `fc`: it adds callbacks 24 and 25 and is passed on to
  // fillFcPort().
  StorageChannel(const char *name, uint64_t cookie, bool fc, bool newer) : fc_(fc), newer_(newer) {
    api_.name = name;
    api_.vendor = "Zavren";
    api_.version = 0x01000000;
    api_.cookie = cookie;
    // Each entry pairs a callback number with the size of its parameter. FC has an extra record at
    // 22, which moves the inline SCSI request from 22 to 23; the `dir` field and the switch in
    // invoke() depend on the same shift, so change all three together.
    if (!fc)
      api_.callbacks = {{16, {8}}, {17, {16}}, {18, {72}}, {19, {776}}, {20, {1032}}, {21, {392}}, {22, {262444}}};
    else
      api_.callbacks = {{16, {8}}, {17, {16}}, {18, {72}}, {19, {520}}, {20, {520}}, {21, {72}}, {22, {72}}, {23, {262444}}};
    if (fc && newer) {
      api_.callbacks.push_back({24, {24}});
      api_.callbacks.push_back({25, {262172}});
    }
  }

  const MgmtApiDecl &api() const override { return api_; }

  // The host is looked up on each call, so a section added or removed between requests counts at
  // the next one. A driver switched off is not loaded even if HBAs name it, and one without HBAs
  // is not loaded either.
  bool loaded() override {
    HostPtr h = currentHostOrExit();
    if (h->info().driverOff(api_.name)) return false;
    for (const Hba &b : h->hbas())
      if (b.driver == api_.name) return true;
    return false;
  }

  // There is one instance per driver, numbered 0. Ports are picked by a field of the record, so
  // invoke() ignores its `inst` argument.
  std::vector<MgmtInstance> instances() override { return {{0, api_.name}}; }

  // A caller walks the ports in three steps: 16 gives their count, 17 turns an index below that
  // count into a SCSI host number, and the callbacks from 18 on take that host number in their
  // Hdr. Rules are checked before the record is answered, so an injected invoke failure leaves it
  // as the caller passed it.
  int invoke(uint64_t inst, uint64_t cb, void *const *parms, uint32_t nparms) override {
    HostPtr h = currentHostOrExit();
    std::vector<SPort> ports = portsOf(*h, api_.name);
    void *rec = nparms ? parms[0] : nullptr;
    std::string op = "cb" + std::to_string(cb);
    if (cb == 16) {
      Request r("vmk", op, {{"drv", api_.name}});
      const FaultHit &f = r.check({api_.name});
      if (f.invokeFail) return r.invokeFail(kInvokeFailed);
      auto *c = static_cast<CountRec *>(rec);
      c->hba_cnt = (int32_t)ports.size();
      c->status = f.hasStatus ? (int32_t)f.status : 0;
      // Rule data is laid over the record from its first byte, after count and status are set, so
      // it can replace both; it is cut to the record's size. The journal then shows the real port
      // count but the status as it stands in the record.
      if (f.hasData) memcpy(c, f.data.data(), std::min(f.data.size(), sizeof *c));
      r.answer("count", (uint64_t)ports.size()).answer("status", (uint64_t)(uint32_t)c->status);
      return 0;
    }
    if (cb == 17) {
      auto *c = static_cast<HostNoRec *>(rec);
      Request r("vmk", op, {{"drv", api_.name}});
      r.field("inst", c->inst);
      // The driver's name can match a rule even when the index is out of range; the port's own
      // names join only when there is such a port.
      std::vector<std::string> targets = {api_.name};
      if (c->inst < ports.size())
        for (const std::string &t : faultTargets(*h, ports[c->inst])) targets.push_back(t);
      const FaultHit &f = r.check(targets);
      if (f.invokeFail) return r.invokeFail(kInvokeFailed);
      // With two ports, `inst` 0 and 1 get a host number and status 0, while 2 gets status
      // kStNoHba and host_no keeps the caller's value.
      if (c->inst >= ports.size()) {
        c->status = kStNoHba;
      } else {
        c->host_no = ports[c->inst].hostNo;
        c->status = 0;
      }
      // Applied last, so a rule's status replaces either outcome above, and a host number already
      // filled in stays.
      if (f.hasStatus) c->status = f.status;
      r.answer("host", c->host_no).answer("status", c->status);
      return 0;
    }
    auto *hdr = static_cast<Hdr *>(rec);
    uint8_t *payload = static_cast<uint8_t *>(rec) + sizeof(Hdr);
    // The search covers this driver's ports only, so a host number belonging to another driver
    // finds nothing.
    const SPort *p = byHostNo(ports, hdr->host_no);
    Request r("vmk", op, {{"drv", api_.name}, {"hba", p ? p->name : std::string()}});
    r.field("host", hdr->host_no);
    // The selectors are journalled before the switch because the fill functions write into the
    // same payload. The target number is the payload's second 32-bit word; the iSCSI session
    // number is its first. FC callback 20 returns statistics and has no selector.
    if (cb == 21) r.field("tgt", *reinterpret_cast<uint32_t *>(payload + 4));
    if (cb == 20 && !fc_) r.field("sess", *reinterpret_cast<uint32_t *>(payload));
    if (cb == (fc_ ? 23u : 22u)) r.field("dir", reinterpret_cast<ScsiInline *>(payload)->direction);
    std::vector<std::string> targets = {api_.name};
    if (p)
      for (const std::string &t : faultTargets(*h, *p)) targets.push_back(t);
    const FaultHit &f = r.check(targets);
    if (f.invokeFail) return r.invokeFail(kInvokeFailed);
    (void)inst;
    // An unknown host number ends here with the payload untouched, before a rule's status is
    // applied, so the answer is kStNoHba even if a rule sets another status.
    if (!p) {
      hdr->status = kStNoHba;
      r.answer("status", hdr->status);
      return 0;
    }
    // Stays 0 for the fills that report no status of their own: 18, 19 and the FC form of 20.
    uint32_t st = 0;
    switch (cb) {
      case 18: fillPci(*h, *p, reinterpret_cast<Pci *>(payload), true); break;
      case 19:
        if (fc_) fillFcPort(*h, *p, reinterpret_cast<FcPort *>(payload), newer_, true);
        else fillIscsiPort(*h, *p, reinterpret_cast<IscsiPort *>(payload));
        break;
      case 20:
        if (fc_) {
          fillStats(*h, *p, reinterpret_cast<FcStats *>(payload));
        } else {
          auto *s = reinterpret_cast<IscsiSess *>(payload);
          // The session number is passed by value next to the record it came from, so it stays
          // valid while the record is overwritten. The target calls below do the same with
          // scsi_tgt_num.
          st = fillSession(*h, *p, s->sess_num, s);
        }
        break;
      case 21:
        if (fc_) {
          auto *t = reinterpret_cast<FcTgt *>(payload);
          st = fillFcTarget(*h, *p, t->scsi_tgt_num, t);
        } else {
          auto *t = reinterpret_cast<IscsiTgt *>(payload);
          st = fillIscsiTarget(*h, *p, t->scsi_tgt_num, t);
        }
        break;
      case 22:
        if (fc_) st = fillFcf(*h, *p, reinterpret_cast<Fcf *>(payload));
        else st = scsiInline(*h, *p, reinterpret_cast<ScsiInline *>(payload));
        break;
      case 23:
        if (fc_) st = scsiInline(*h, *p, reinterpret_cast<ScsiInline *>(payload));
        break;
      default:
        break;  // 24, 25: declared, answered with nothing
    }
    // The payload has already been filled, so a rule's status gives a record with an error status
    // and real data.
    if (f.hasStatus) st = f.status;
    hdr->status = st;
    r.answer("status", st);
    return 0;
  }

 private:
  // Runs a SCSI command whose data travels inside the record. data_len and sense_len are both
  // input and output: they come in as the caller's room and go out as the bytes delivered, so a
  // caller reusing the record must set them again.
  uint32_t scsiInline(const Host &h, const SPort &p, ScsiInline *c) {
    uint32_t room = std::min(c->data_len, kInlineData);
    // Only direction 1 brings data back to the caller; with any other value no room is offered.
    if (c->direction != 1) room = 0;
    // The 64-bit LUN is built from two halves: lun_ext 1 and lun 2 give 0x100000002. The cast
    // comes before the shift, as shifting a 32-bit value by 32 would be undefined. At most 16 CDB
    // bytes are used.
    ScsiResult res = scsi(h, p, c->tgt, (uint64_t)c->lun_ext << 32 | c->lun, c->cdb,
                          std::min<unsigned>(c->cdb_len, 16), room, "scsi");
    if (!res.data.empty()) memcpy(c->data, res.data.data(), res.data.size());
    c->data_len = (uint32_t)res.data.size();
    // The smallest of three limits counts: the sense produced, the caller's sense_len and the
    // array itself. For example, 18 bytes of sense with a sense_len of 8 copy 8.
    uint16_t sl = (uint16_t)std::min<size_t>({res.sense.size(), c->sense_len, sizeof c->sense});
    if (sl) memcpy(c->sense, res.sense.data(), sl);
    c->sense_len = sl;
    return res.status;
  }

  MgmtApiDecl api_;
  bool fc_, newer_;
};

// The channels are defined ahead of their registrations, which take their addresses; objects in
// one source file are constructed in order of definition, so each channel is complete when it is
// registered.
StorageChannel g_vbre3i("vbre3i", 701, false, false);
StorageChannel g_kpni("kpni", 701, false, true);
StorageChannel g_zvfcoe("zv_fcoe", 601, true, false);
StorageChannel g_kpnfc("kpnnativefc", 501, true, true);
MgmtDriverRegistration g_r1(&g_vbre3i);
MgmtDriverRegistration g_r2(&g_kpni);
MgmtDriverRegistration g_r3(&g_zvfcoe);
MgmtDriverRegistration g_r4(&g_kpnfc);

// ---- character devices ----
constexpr char kCharDir[] = "/dev/char/vmkdriver/";

// What tells one character device from another: the signature its header must carry, the type byte
// of its request codes, and whether its records take the FC or the iSCSI form.
struct CharDevInfo {
  const char *name;
  const char *signature;
  unsigned type;
  bool fc;
};
// Open devices keep a reference to their entry, so the table must live as long as the process.
// vrn2i and vrn2fc share a type byte, so only the signature in the header separates their
// requests.
const CharDevInfo kCharDevs[] = {
    {"vrn2i", "VRN2I", 0x62, false},
    {"kpq", "KPQ", 0x71, false},
    {"vrn2fc", "VRN2FC", 0x62, true},
};

class StorageDevice : public DeviceFile {
 public:
  explicit StorageDevice(const CharDevInfo &d) : d_(d) {}

  // renderStorage() writes the node as an empty file, so the file type bits are swapped for those
  // of a character device; the permission bits are kept.
  void fstat(struct stat *st) override {
    st->st_mode = (st->st_mode & ~S_IFMT) | S_IFCHR;
  }

  // Checks run from the outside in: request code, header, rules, payload pointer, then port and
  // command. The early ones fail with an errno and leave the header's status alone; an unknown
  // port is reported in that status with a return of 0.
  int ioctl(unsigned long request, void *arg) override {
    HostPtr h = currentHostOrExit();
    // The low byte is the command and the remaining bits must match exactly: command 3 of vrn2i is
    // 0xC0406203, that of kpq 0xC0407103.
    unsigned nr = request & 0xFF;
    Request r("dev", "stor:" + std::to_string(nr), {{"drv", d_.name}});
    r.field("code", hex(request));
    auto *hdr = static_cast<IoHdr *>(arg);
    // The header must be the device's own: read-write, 64 bytes, the device's type byte.
    if ((request & ~0xFFul) != (0xC0000000ul | (64ul << 16) | ((unsigned long)d_.type << 8))) {
      r.answer("note", "request code of another device");
      return r.fail(ENOTTY);
    }
    if (!hdr) return r.fail(EFAULT);
    // Padded with zeros to 8 bytes and compared in full, so the bytes after a short signature such
    // as KPQ must be zero in the caller's header too.
    char sig[8] = {};
    memcpy(sig, d_.signature, strnlen(d_.signature, sizeof sig));
    if (memcmp(hdr->signature, sig, 8) != 0 || hdr->addrmode != 2 || hdr->version != 1) {
      r.answer("note", "bad header");
      return r.fail(EINVAL);
    }
    r.field("hba", hdr->hbaselect);
    // The header only carries the address of the command's record, as an integer; the record
    // itself is a separate buffer of the caller's.
    void *payload = reinterpret_cast<void *>((uintptr_t)hdr->ioctlstructaddr);
    std::vector<SPort> ports = portsOf(*h, d_.name);
    // Here the port is chosen by its index from 0, not by SCSI host number as on the management
    // channels; command 2 translates one into the other.
    const SPort *p = hdr->hbaselect < ports.size() ? &ports[hdr->hbaselect] : nullptr;
    std::vector<std::string> targets = {d_.name};
    if (p)
      for (const std::string &t : faultTargets(*h, *p)) targets.push_back(t);
    const FaultHit &f = r.check(targets);
    if (f.err) return r.fail(f.err);
    if (!payload) return r.fail(EFAULT);
    uint32_t st = 0;
    // The count needs no port, so it is answered before the port check and works on any hbaselect,
    // even with no ports at all. Rule data may replace both words, 8 bytes at most.
    if (nr == 1) {
      auto *c = static_cast<int32_t *>(payload);
      c[0] = (int32_t)ports.size();
      c[1] = 0;
      if (f.hasData) memcpy(c, f.data.data(), std::min<size_t>(f.data.size(), 8));
    } else if (!p) {
      st = kStNoHba;
    } else {
      switch (nr) {
        case 2: static_cast<uint32_t *>(payload)[0] = p->hostNo; break;
        case 3: fillPci(*h, *p, static_cast<Pci *>(payload), !d_.fc); break;
        case 4:
          if (d_.fc) fillFcPort(*h, *p, static_cast<FcPort *>(payload), false, false);
          else fillIscsiPort(*h, *p, static_cast<IscsiPort *>(payload));
          break;
        case 5:
          if (d_.fc) {
            fillStats(*h, *p, static_cast<FcStats *>(payload));
          } else {
            auto *s = static_cast<IscsiSess *>(payload);
            st = fillSession(*h, *p, s->sess_num, s);
          }
          break;
        case 6:
          if (d_.fc) {
            auto *t = static_cast<FcTgt *>(payload);
            st = fillFcTarget(*h, *p, t->scsi_tgt_num, t);
          } else {
            auto *t = static_cast<IscsiTgt *>(payload);
            st = fillIscsiTarget(*h, *p, t->scsi_tgt_num, t);
          }
          break;
        case 7:
          // Only the FC device knows command 7; on the others it fails just like an unknown
          // command.
          if (!d_.fc) return r.fail(ENOTTY);
          st = fillFcf(*h, *p, static_cast<Fcf *>(payload));
          break;
        case 8: {
          auto *c = static_cast<ScsiAddr *>(payload);
          // Unlike the inline form, the data goes to a separate buffer of the caller's. The
          // journal notes only whether an address was given, not its value.
          uint8_t *data = reinterpret_cast<uint8_t *>((uintptr_t)c->data_addr);
          r.field("dir", c->direction).field("addr", data ? "set" : "0");
          // A null buffer or a direction other than 1 leaves no room, so that scsi() has nothing
          // to return and the copy below is skipped.
          uint32_t room = (c->direction == 1 && data) ? c->data_len : 0;
          ScsiResult res = scsi(*h, *p, c->tgt, (uint64_t)c->lun_ext << 32 | c->lun, c->cdb,
                                std::min<unsigned>(c->cdb_len, 16), room, "scsi");
          if (!res.data.empty()) memcpy(data, res.data.data(), res.data.size());
          uint16_t sl = (uint16_t)std::min<size_t>({res.sense.size(), c->sense_len, sizeof c->sense});
          if (sl) memcpy(c->sense, res.sense.data(), sl);
          c->sense_len = sl;
          st = res.status;
          break;
        }
        default:
          // Reached only with a valid port: an unknown command on an unknown hbaselect returns 0
          // with kStNoHba in the header.
          return r.fail(ENOTTY);
      }
    }
    // Covers the port count and the missing port as well, since both paths come through here.
    if (f.hasStatus) st = f.status;
    hdr->status = st;
    r.answer("status", st);
    return 0;
  }

 private:
  const CharDevInfo &d_;
};

class StorageCharDriver : public CharDevDriver {
 public:
  // A path is owned only while the host has an HBA of that driver, so a known device name alone is
  // not enough.
  bool owns(const std::string &hostPath) override { return info(hostPath) != nullptr; }

  // The path is looked up again here, so an HBA that has gone since owns() was asked gives ENOENT.
  // A rule can make the open fail with its own errno.
  std::unique_ptr<DeviceFile> open(const std::string &hostPath, int flags) override {
    const CharDevInfo *d = info(hostPath);
    Request r("dev", "dev:open", {{"drv", d ? d->name : ""}});
    if (!d) {
      r.fail(ENOENT);
      return nullptr;
    }
    const FaultHit &f = r.check({d->name});
    if (f.err) {
      r.fail(f.err);
      return nullptr;
    }
    r.answer("ret", 0);
    (void)flags;
    return std::make_unique<StorageDevice>(*d);
  }

 private:
  const CharDevInfo *info(const std::string &hostPath) {
    // The sizeof counts the closing NUL, hence the - 1. "/dev/char/vmkdriver/kpq" leaves "kpq"; a
    // path shorter than the prefix compares unequal and is refused.
    if (hostPath.compare(0, sizeof kCharDir - 1, kCharDir) != 0) return nullptr;
    std::string name = hostPath.substr(sizeof kCharDir - 1);
    for (const CharDevInfo &d : kCharDevs) {
      if (name != d.name) continue;
      HostPtr h = currentHostOrExit();
      for (const Hba &b : h->hbas())
        if (b.driver == d.name) return &d;
    }
    return nullptr;
  }
};

StorageCharDriver g_charDriver;
CharDevDriverRegistration g_charReg(&g_charDriver);

// ---- rendered files ----
std::string wwnHex(const std::string &s) {
  // Keeps hex digits only, in lower case: "20:00:00:AB" becomes "200000ab". Callers put the 0x in
  // front themselves; one in the input would lose its x but leave its 0 as a digit.
  std::string out;
  for (char c : s)
    if (isxdigit((unsigned char)c)) out += (char)tolower((unsigned char)c);
  return out;
}

std::string hctl(uint32_t host, unsigned tgt, uint64_t lun) { return hctlName(host, tgt, lun); }

// The running SCSI devices of a target below `dir`: target<H>:0:<T>/<H>:0:<T>:<L>/state.
void renderScsiDevices(const Host &h, const std::string &dir, uint32_t host, const STarget &t) {
  std::string td = dir + "/target" + std::to_string(host) + ":0:" + std::to_string(t.index);
  for (const SLun &l : t.luns) writeRendered(h, td + "/" + hctl(host, t.index, l.number) + "/state", "running\n");
}

// The negotiated parameters, credentials and digests of a session as the iSCSI session and
// connection classes show them; a credential not given reads "(null)".
void renderSessionAttributes(const Host &h, const Section &s, const std::string &sb, const std::string &cb) {
  Fields params = parseWords(s.get("params"));
  // The first word with the key wins, and the default stands in when there is none. The keys are
  // shorter than the file names: `first_burst` feeds first_burst_len, for example.
  auto param = [&](const char *k, const char *def) {
    for (const auto &kv : params)
      if (kv.first == k) return kv.second;
    return std::string(def);
  };
  const std::pair<const char *, std::string> files[] = {
      {"initial_r2t", param("initial_r2t", "1")},       {"immediate_data", param("imm_data", "1")},
      {"max_outstanding_r2t", param("max_r2t", "1")},   {"first_burst_len", param("first_burst", "65536")},
      {"max_burst_len", param("max_burst", "262144")},  {"data_seq_in_order", "1"},
      {"data_pdu_in_order", "1"},                       {"recovery_tmo", param("recovery_tmo", "120")},
      {"erl", param("erl", "0")}};
  for (const auto &f : files) writeRendered(h, sb + "/" + f.first, f.second + "\n");
  Fields auth = parseWords(s.get("auth"));
  for (const char *k : {"username", "password", "username_in", "password_in"}) {
    std::string v = "(null)";
    for (const auto &kv : auth)
      if (kv.first == k) v = kv.second;
    writeRendered(h, sb + "/" + k, v + "\n");
  }
  // "both" sets the two files to 1, "header" or "data" sets its own, and any other word leaves
  // both at 0.
  const std::string d = s.get("digests", "none");
  writeRendered(h, cb + "/header_digest", std::string(d == "header" || d == "both" ? "1" : "0") + "\n");
  writeRendered(h, cb + "/data_digest", std::string(d == "data" || d == "both" ? "1" : "0") + "\n");
}

void renderStorage(const Host &h, const std::string &rootDir) {
  (void)rootDir;
  for (const CharDevInfo &d : kCharDevs)
    for (const Hba &b : h.hbas())
      if (b.driver == d.name) {
        // One node per driver, however many HBAs use it. The condition is the same one info()
        // applies, so the nodes rendered are those the driver agrees to open.
        writeRendered(h, std::string(kCharDir) + d.name, "");
        break;
      }
  // Both counters run across all drivers and ports, because the sysfs classes number their entries
  // host-wide. The numbers therefore depend on the order of the driver list and the ports: a
  // session added to an earlier port shifts the later ones.
  unsigned uio = 0, sessionNo = 0;
  for (const char *drv : {"vrn2i", "kpq", "vbre3i", "kpni"})
    for (const SPort &p : portsOf(h, drv)) {
      std::string host = "host" + std::to_string(p.hostNo);
      std::string base = "/sys/class/iscsi_host/" + host;
      writeRendered(h, base + "/netdev", p.hba->spec->get("netdev") + "\n");
      writeRendered(h, base + "/initiatorname", p.hba->spec->get("iqn") + "\n");
      std::string ip = p.hba->spec->get("ip");
      writeRendered(h, base + "/ipaddress", ip.substr(0, ip.find('/')) + "\n");
      if (std::string(drv) == "vrn2i") {
        // The offload's user-space I/O device, bound to its SCSI host.
        std::string u = "/sys/class/uio/uio" + std::to_string(uio++);
        const std::string &nicDrv = p.hba->function->driver;
        writeRendered(h, u + "/name", (nicDrv == "vrn2" ? "vrn2_cnic" : "vrn2x_cnic") + std::string("\n"));
        writeRendered(h, u + "/device/" + host + "/netdev", p.hba->spec->get("netdev") + "\n");
      }
      for (const Section *s : p.sessions) {
        const unsigned n = sessionNo++;
        std::string sb = "/sys/class/iscsi_session/session" + std::to_string(n);
        writeRendered(h, sb + "/targetname", s->get("target") + "\n");
        writeRendered(h, sb + "/state", std::string(s->get("state", "4") == "4" ? "LOGGED_IN" : "FAILED") + "\n");
        renderSessionAttributes(h, *s, sb, "/sys/class/iscsi_connection/connection" + std::to_string(n) + ":0");
        // Devices appear below a session only for targets of the same name; a session without such
        // a target still gets its other files.
        for (const STarget &t : p.targets)
          if (t.spec->get("name") == s->get("target")) renderScsiDevices(h, sb + "/device", p.hostNo, t);
      }
    }
  for (const char *drv : {"vrn2fc", "zv_fcoe", "kpnnativefc"}) {
    std::vector<SPort> ports = portsOf(h, drv);
    for (const SPort &p : ports) {
      // A port with a `vn` section takes its link and WWNs from there, but the driver name,
      // version and netdev below still come from its HBA.
      const Section *own = p.vn ? p.vn : p.hba->spec;
      // Only the first two characters are compared, so a value with more text after "up" also
      // counts as up.
      bool up = own->get("link", "up").compare(0, 2, "up") == 0;
      std::string host = "host" + std::to_string(p.hostNo);
      std::string base = "/sys/class/fc_host/" + host;
      writeRendered(h, base + "/port_name", "0x" + wwnHex(own->get("wwpn")) + "\n");
      writeRendered(h, base + "/node_name", "0x" + wwnHex(own->get("wwnn")) + "\n");
      writeRendered(h, base + "/port_state", std::string(up ? "Online" : "Linkdown") + "\n");
      // Without driver_name, kpnnativefc shows as kpnfc, zv_fcoe as vbre3f and vrn2fc under its
      // own name.
      std::string name = p.hba->spec->get("driver_name", std::string(drv) == "kpnnativefc" ? "kpnfc" : drv == std::string("zv_fcoe") ? "vbre3f" : drv);
      writeRendered(h, base + "/symbolic_name",
                    name + " v" + p.hba->spec->get("driver_version", "1.0") + " over " + p.hba->spec->get("netdev") + "\n");
      // A port without a `vn` section lists those of the same HBA that have one, numbered from 0
      // in port order: on host 5 the first two are vport-5:0-0 and vport-5:0-1. The count written
      // afterwards must come from the same loop.
      if (!p.vn) {
        unsigned vns = 0;
        for (const SPort &q : ports)
          if (q.hba == p.hba && q.vn) {
            std::string vp = "vport-" + std::to_string(p.hostNo) + ":0-" + std::to_string(vns++);
            writeRendered(h, base + "/device/" + vp + "/fc_vports/" + vp + "/port_name",
                          "0x" + wwnHex(q.vn->get("wwpn")) + "\n");
          }
        writeRendered(h, base + "/npiv_vports_inuse", std::to_string(vns) + "\n");
      }
      for (const STarget &t : p.targets) {
        std::string rb = "/sys/class/fc_remote_ports/rport-" + std::to_string(p.hostNo) + ":0-" + std::to_string(t.index);
        char pid[16];
        // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. The result has at
        // least six digits: 0x10200 is written as 0x010200.
        snprintf(pid, sizeof pid, "0x%06llx", (unsigned long long)strtoull(t.spec->get("port_id", "0").c_str(), nullptr, 0));
        writeRendered(h, rb + "/port_name", "0x" + wwnHex(t.spec->get("wwpn")) + "\n");
        writeRendered(h, rb + "/node_name", "0x" + wwnHex(t.spec->get("wwnn")) + "\n");
        writeRendered(h, rb + "/port_id", std::string(pid) + "\n");
        writeRendered(h, rb + "/port_state", std::string(t.online ? "Online" : "Blocked") + "\n");
        // An offline target keeps its remote port entry, shown as Blocked, but has no SCSI devices
        // below it.
        if (t.online) renderScsiDevices(h, rb + "/device", p.hostNo, t);
      }
      if (std::string(drv) == "vrn2fc") {
        // The older FCoE driver's proc file: the markers its readers look for.
        char wwpn[32];
        unsigned long long v = strtoull(wwnHex(own->get("wwpn")).c_str(), nullptr, 16);
        // The WWPN goes through a number here, so leading zeros are not printed, unlike in
        // port_name above.
        snprintf(wwpn, sizeof wwpn, "%02llx", v);
        std::string t = "Zavren vrn2fc FCoE driver\n";
        t += "Host Device Name vmhba" + std::to_string(p.hostNo) + "\n";
        t += "SCSI Device Information:\n";
        t += "  WWPN " + std::string(wwpn) + "\n";
        t += std::string("  Port state ") + (up ? "LPORT_ST_READY" : "LPORT_ST_RESET") + "\n";
        writeRendered(h, "/proc/scsi/vrn2fc/" + std::to_string(p.hostNo), t);
      }
    }
  }
}

// Every LUN's SCSI device (iSCSI and FC alike): its sysfs directory with the disk and
// generic nodes' numbers, the nodes under /dev, and the sysfs mount that names /sys.
void renderScsiNodes(const Host &h, const std::string &rootDir) {
  (void)rootDir;
  for (const ScsiNode &n : scsiNodes(h)) {
    const Section &l = *n.lun;
    std::string lb = "/sys/bus/scsi/devices/" + n.hctl;
    writeRendered(h, lb + "/vendor", l.get("vendor", "ZSIM") + "\n");
    writeRendered(h, lb + "/model", l.get("product", "VDISK") + "\n");
    writeRendered(h, lb + "/rev", l.get("revision", "1.0") + "\n");
    writeRendered(h, lb + "/type", l.get("type", "0") + "\n");
    writeRendered(h, lb + "/state", "running\n");
    // The major:minor pair and the empty node in /dev written below share the name in `n.sd`,
    // which is how a reader gets from the SCSI address to the disk node; `n.sg` does the same for
    // the generic node.
    writeRendered(h, lb + "/block/" + n.sd + "/dev", std::to_string(n.sdMajor) + ":" + std::to_string(n.sdMinor) + "\n");
    writeRendered(h, lb + "/scsi_generic/" + n.sg + "/dev", "21:" + std::to_string(n.sgMinor) + "\n");
    writeRendered(h, "/dev/" + n.sd, "");
    writeRendered(h, "/dev/" + n.sg, "");
  }
  // Written outside the loop, so the mount table is there even on a host without LUNs.
  writeRendered(h, "/proc/mounts",
                "rootfs / rootfs rw 0 0\nproc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n");
}

// Two separate hooks: renderStorage() writes what hangs on HBAs and ports, renderScsiNodes() what
// hangs on LUNs. They share no state, so neither relies on the other having run.
RenderHookRegistration g_render(renderStorage);
RenderHookRegistration g_renderNodes(renderScsiNodes);

}  // namespace
}  // namespace zvsim

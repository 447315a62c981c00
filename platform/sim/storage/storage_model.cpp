// Storage content of the simulated host: records and SCSI answers of the storage drivers.
#include "storage_model.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "zvsim/driver_request.h"

namespace zvsim {
namespace storage {

namespace {

// Driver statuses of the simulated storage drivers (the drivers' own numbering).
constexpr uint32_t kStNoDevice = 4;    // no such LUN or target
constexpr uint32_t kStBadRequest = 3;  // opcode not supported
// fillFcf returns this when the adapter's section has no "fcf" key.
constexpr uint32_t kStNoFcf = 5;
constexpr uint32_t kStOffline = 13;    // target offline

// Zeroes the whole field first, so no old bytes remain and the string ends in a NUL even when it
// is cut to cap - 1 characters. cap must be at least 1, or cap - 1 wraps around.
void text(char *dst, size_t cap, const std::string &s) {
  memset(dst, 0, cap);
  memcpy(dst, s.data(), std::min(cap - 1, s.size()));
}

// A null section, a missing key and a value that parseNumber rejects all give def, so a mistyped
// number acts like an absent one.
uint64_t number(const Section *s, const std::string &key, uint64_t def) {
  uint64_t v;
  if (s && s->has(key) && parseNumber(s->get(key), &v)) return v;
  return def;
}

// Collects hex digits and skips every other character, so "50:0a" and "500a" both give 0x500a.
// Beyond 16 digits the earliest ones are shifted out; a string without digits gives 0.
uint64_t wwn(const std::string &s) {
  uint64_t v = 0;
  int n = 0;
  for (char c : s) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) continue;
    v = v << 4 | (uint64_t)d;
    ++n;
  }
  return n ? v : 0;
}

// mask and gw may be null when the caller wants the address alone. On failure nothing is written,
// so callers that cleared their record keep zeros.
bool ipv4(const std::string &s, uint8_t addr[4], uint8_t mask[4], uint8_t gw[4]) {
  uint32_t a = 0, m = 0, g = 0;
  if (!parseIpv4(s, &a, &m, &g)) return false;
  memcpy(addr, &a, 4);
  if (mask) memcpy(mask, &m, 4);
  if (gw) memcpy(gw, &g, 4);
  return true;
}

// inet_pton accepts a bare address only, so a prefix length and anything after a space are cut off
// first: "2001:db8::1/64" becomes "2001:db8::1". An empty string gives false.
bool ipv6(const std::string &s, uint8_t out[16]) {
  std::string a = s.substr(0, s.find('/'));
  a = a.substr(0, a.find(' '));
  return inet_pton(AF_INET6, a.c_str(), out) == 1;
}

// "192.0.2.100:3260" or "[2001:db8::1]:3260".
void portal(const std::string &s, uint8_t v4[4], uint16_t *v4port, uint8_t v6[16], uint16_t *v6port) {
  // Outputs stay as the caller set them, so they must be initialised beforehand. Only one address
  // family is filled per call.
  if (s.empty()) return;
  if (s[0] == '[') {
    // In "[2001:db8::1]:3260" the bracket closes at e = 12, the address is the 11 characters from
    // 1, and the port starts at e + 2 = 14. With nothing there, the iSCSI port 3260 is used.
    size_t e = s.find(']');
    if (e == std::string::npos) return;
    inet_pton(AF_INET6, s.substr(1, e - 1).c_str(), v6);
    *v6port = (uint16_t)(e + 2 < s.size() ? atoi(s.c_str() + e + 2) : 3260);
    return;
  }
  // Without a colon c is npos, so substr takes the whole string as the address and the port falls
  // back to 3260.
  size_t c = s.rfind(':');
  std::string a = s.substr(0, c);
  struct in_addr in;
  if (inet_pton(AF_INET, a.c_str(), &in) == 1) memcpy(v4, &in.s_addr, 4);
  *v4port = (uint16_t)(c != std::string::npos ? atoi(s.c_str() + c + 1) : 3260);
}

// Fallback for fillIdent when the adapter's section gives no "driver_name"; a driver not listed
// here reports its own name.
std::string defaultDriverName(const std::string &drv) {
  if (drv == "zv_fcoe") return "vbre3f";
  if (drv == "kpnnativefc") return "kpnfc";
  return drv;
}

uint32_t versionWord(const std::string &s) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (sscanf(s.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) < 1) return 0;
  return (a & 0xFF) << 24 | (b & 0xFF) << 16 | (c & 0xFF) << 8 | (d & 0xFF);
}

// Uses the configured "mac", or builds one from bus, device and function under a 02 first byte,
// which marks a locally administered address. Bus 3, device 0, function 1 gives 02:7a:11:03:00:01.
std::array<uint8_t, 6> macOf(const Host &h, const SPort &p) {
  std::array<uint8_t, 6> m{};
  const Function &f = *p.hba->function;
  if (!parseMac(h.setting(f, "mac"), &m)) {
    m = {0x02, 0x7a, 0x11, (uint8_t)f.bus, (uint8_t)f.dev, (uint8_t)f.fn};
  }
  // VN ports share the function's base address and differ by their index in the last byte. The sum
  // wraps at 256 without a carry into the byte before.
  m[5] = (uint8_t)(m[5] + p.npivIndex);
  return m;
}

// Requires the port's HBA to have a section, a function and an adapter, as all are dereferenced
// unchecked. Keys of the HBA's section win over adapter data, so a description can override single
// strings.
void fillIdent(const Host &h, const SPort &p, storwire::Ident *id) {
  const Section *s = p.hba->spec;
  const Function &f = *p.hba->function;
  const Adapter &a = *f.adapter;
  text(id->manufacturer, sizeof id->manufacturer, "Zavren");
  std::string model = a.board.empty() ? a.name : a.board;
  text(id->model_name, sizeof id->model_name, model);
  text(id->model_desc, sizeof id->model_desc, a.model.empty() ? model : a.model);
  text(id->serial_num, sizeof id->serial_num, "ZVSIM" + a.name + std::to_string(f.fn));
  text(id->driver_version, sizeof id->driver_version, s->get("driver_version", "1.0.0.0"));
  text(id->driver_date, sizeof id->driver_date, s->get("driver_date", "2026-01-15"));
  text(id->driver_name, sizeof id->driver_name, s->get("driver_name", defaultDriverName(p.hba->driver)));
  id->driver_loaded = 1;
  // Firmware version falls through four sources: the "fw_version" key, the function's "fw"
  // setting, the adapter's mfw, then "1.0.0".
  std::string fw = s->get("fw_version", h.setting(f, "fw"));
  if (fw.empty()) fw = a.mfw.empty() ? "1.0.0" : a.mfw;
  text(id->fw_version, sizeof id->fw_version, fw);
}

// A VN port looks at its own "link" key and not at the one of its HBA; without it, both kinds of
// port follow the function's physical link. Only the first two characters count, so text may
// follow "up". A function without a port counts as up.
bool linkUp(const Host &h, const SPort &p) {
  const Section *s = p.vn ? p.vn : p.hba->spec;
  if (s->has("link")) return s->get("link").compare(0, 2, "up") == 0;
  if (p.hba->function->port) return h.link(*p.hba->function).isUp;
  return true;
}

// A link speed of 0, or no port at all, falls back to a speed by adapter family, so a port that is
// down still reports a plausible figure.
uint32_t speedMbps(const Host &h, const SPort &p) {
  Link l{};
  if (p.hba->function->port) l = h.link(*p.hba->function);
  if (l.speed) return l.speed;
  return p.hba->function->adapter->family == Family::F867xx ? 25000 : 10000;
}

// FC targets are addressed by position in the port's sorted list, not by the number in their name:
// targets numbered 2 and 5 answer as 0 and 1. iSCSI lookups compare STarget::index instead.
const STarget *fcTarget(const SPort &p, uint32_t index) {
  return index < p.targets.size() ? &p.targets[index] : nullptr;
}

}  // namespace

// Besides naming the FC drivers, this answer decides whether VN ports exist, how targets are
// addressed and whether offline targets lose their device nodes.
bool isFcDriver(const std::string &drv) {
  return drv == "vrn2fc" || drv == "zv_fcoe" || drv == "kpnnativefc";
}

namespace {

// Joins sections to HBAs by their dotted names. The results point into the host's HBA list and
// sections, so they hold only while that model stays in place.
std::vector<SPort> portsFromDescription(const Host &h, const std::string &drv) {
  std::vector<SPort> out;
  std::vector<const Section *> vnports = h.sections("vnport"), targets = h.sections("target"),
                               luns = h.sections("lun"), sessions = h.sections("session");
  // The dot is part of the comparison, so "vmhba1" does not claim "vmhba10.0".
  auto prefixed = [](const Section *s, const std::string &hba) {
    return s->name.compare(0, hba.size() + 1, hba + ".") == 0;
  };
  // Reads the number after dot at + 1: for "vmhba2.3.1", at 0 gives 3 and at 1 gives 1. This
  // counts on HBA names without dots. If a dot is missing, npos + 1 wraps to 0 and parsing starts
  // at the name's beginning, which gives 0 for a name starting with a letter.
  auto idx = [](const Section *s, size_t at) {
    size_t p = 0;
    for (size_t i = 0; i <= at; ++i) p = s->name.find('.', p) + 1;
    return (unsigned)strtoul(s->name.c_str() + p, nullptr, 10);
  };
  for (const Hba &b : h.hbas()) {
    if (b.driver != drv) continue;
    bool fc = isFcDriver(drv);
    std::vector<SPort> group;
    SPort phys;
    phys.hba = &b;
    phys.hostNo = b.hostNo;
    phys.name = b.name;
    // The physical port goes in before its VN ports, and byHostNo returns the first match.
    group.push_back(phys);
    if (fc)
      for (const Section *v : vnports)
        if (prefixed(v, b.name)) {
          SPort vp;
          vp.hba = &b;
          vp.vn = v;
          vp.npivIndex = idx(v, 0);
          // Host 2 with VN port 3 becomes 3002. Indexes should start at 1, since 0 would repeat
          // the physical port's number.
          vp.hostNo = b.hostNo + 1000 * vp.npivIndex;  // a VN port's own SCSI host
          vp.name = v->name;
          group.push_back(vp);
        }
    std::vector<STarget> all;
    for (const Section *t : targets) {
      if (!prefixed(t, b.name)) continue;
      STarget st;
      st.spec = t;
      st.index = idx(t, 0);
      // Only the exact word "offline" takes a target down; any other state counts as online.
      st.online = t->get("state", "online") != "offline";
      for (const Section *l : luns) {
        if (!prefixed(l, b.name) || idx(l, 0) != st.index) continue;
        SLun sl;
        sl.spec = l;
        // A "number" key overrides the number in the name, which allows LUN numbers that differ
        // from the section's numbering: "vmhba2.0.5" is LUN 5 of target 0 unless the key says
        // otherwise.
        sl.number = number(l, "number", idx(l, 1));
        st.luns.push_back(sl);
      }
      all.push_back(st);
    }
    // fcTarget goes by position, so the order must follow the target numbers and not the order of
    // sections in the description.
    std::sort(all.begin(), all.end(), [](const STarget &a, const STarget &c) { return a.index < c.index; });
    for (SPort &p : group) {
      if (fc) {
        // The "vnport" key of a target picks the port that sees it. Without the key it is 0, which
        // leaves the target to the physical port.
        for (const STarget &t : all)
          if (number(t.spec, "vnport", 0) == p.npivIndex) p.targets.push_back(t);
      } else {
        p.targets = all;
        for (const Section *s : sessions)
          if (prefixed(s, b.name)) p.sessions.push_back(s);
        // fillSession takes a session by position, so sessions too are ordered by the number in
        // their name.
        std::sort(p.sessions.begin(), p.sessions.end(),
                  [&](const Section *a, const Section *c) { return idx(a, 0) < idx(c, 0); });
      }
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace

// The ports come from the description alone: made once for each model of the process (a
// storage request asks for them every time).
std::vector<SPort> portsOf(const Host &h, const std::string &drv) {
  static std::mutex mu;
  static uint64_t madeFor = 0;
  static std::map<std::string, std::vector<SPort>> byDriver;
  // Held while the list is built and copied out, so two threads never build or clear at once. The
  // mutex is not recursive: portsFromDescription must not call portsOf.
  std::lock_guard<std::mutex> g(mu);
  // A new serial drops the lists of all drivers, because their pointers refer to the model they
  // were made from.
  if (madeFor != h.serial()) {
    byDriver.clear();
    madeFor = h.serial();
  }
  auto at = byDriver.find(drv);
  if (at == byDriver.end()) at = byDriver.emplace(drv, portsFromDescription(h, drv)).first;
  // Callers get their own copy, made before the lock is released, so a later clear cannot pull the
  // vector away from them.
  return at->second;
}

// The result points into the caller's vector, so that vector must outlive it; null means no port
// has this number.
const SPort *byHostNo(const std::vector<SPort> &ports, uint32_t hostNo) {
  for (const SPort &p : ports)
    if (p.hostNo == hostNo) return &p;
  return nullptr;
}

// Names under which a fault can be aimed at this port, from the port itself out to its HBA, its
// driver and the names of its function.
std::vector<std::string> faultTargets(const Host &h, const SPort &p) {
  std::vector<std::string> t = {p.name, p.hba->name, p.hba->driver};
  for (const std::string &s : h.faultTargets(*p.hba->function)) t.push_back(s);
  return t;
}

void fillPci(const Host &h, const SPort &p, storwire::Pci *out, bool withChipRev) {
  memset(out, 0, sizeof *out);
  const Function &f = *p.hba->function;
  out->vendor_id = (uint16_t)f.vid;
  out->device_id = (uint16_t)f.did;
  out->subvendor_id = (uint16_t)f.svid;
  out->subsystem_id = (uint16_t)f.sdid;
  out->domain_num = (uint16_t)f.domain;
  out->bus_num = (uint16_t)f.bus;
  out->device_num = (uint16_t)f.dev;
  out->function_num = (uint16_t)f.fn;
  out->revision = f.rev;
  // The storage drivers number a function's physical port from 1 (0: none).
  out->port_num = (uint16_t)(f.port ? f.port->index + 1 : 0);
  // Link speed and width from the function's PCI Express link status, so the storage
  // driver and the configuration space agree (speed code 1, 2, 3 -> 20, 21, 22).
  std::array<uint8_t, 256> cs = h.configSpace(f);
  unsigned hi = (f.did >> 8) & 0xFF;
  // Offset of the 32-bit word holding link control and status; it depends on the high byte of the
  // device id.
  unsigned at = hi == 0x80 || hi == 0x81 ? 0x80 : 0xBC;
  uint32_t link = 0;
  memcpy(&link, &cs[at], 4);
  // Link status is the upper half of the word: speed in its bits 0 to 3, width in bits 4 to 9. A
  // word of 0x00830000 gives code 3 and width 8, so speed 22. Code 0, no speed given, is reported
  // as 20.
  unsigned code = (link >> 16) & 0xF;
  out->pcie_speed = code ? 19 + code : 20;
  out->pcie_width = (link >> 20) & 0x3F;
  if (withChipRev) out->chip_rev_id = f.adapter->rev;
}

void fillIscsiPort(const Host &h, const SPort &p, storwire::IscsiPort *out) {
  memset(out, 0, sizeof *out);
  const Section *s = p.hba->spec;
  fillIdent(h, p, &out->id);
  text(out->iqn, sizeof out->iqn, s->get("iqn"));
  auto m = macOf(h, p);
  memcpy(out->mac, m.data(), 6);
  out->ipv4_port = 3260;
  // The result is not needed: without a valid "ip" the address fields keep the zeros from memset,
  // while the port number stays 3260.
  ipv4(s->get("ip"), out->ipv4addr, out->subnet, out->gateway);
  if (ipv6(s->get("ipv6"), out->ipv6addr)) {
    out->ipv6_port = 3260;
    // Link-local address in EUI-64 form: the universal/local bit of the MAC's first byte is
    // flipped and ff:fe goes in the middle. 02:7a:11:03:00:01 gives fe80::7a:11ff:fe03:1.
    uint8_t ll[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, (uint8_t)(m[0] ^ 2), m[1], m[2], 0xff, 0xfe, m[3], m[4], m[5]};
    memcpy(out->ipv6_linklocal, ll, 16);
  }
  uint64_t vlan = number(s, "vlan", 0);
  // A vlan of 0 means untagged, so a missing key and an explicit 0 look the same.
  out->vlan_enabled = vlan ? 1 : 0;
  out->vlan = (uint32_t)vlan;
  out->port_state = linkUp(h, p) ? 1 : 0;
  // The field holds Mbit/s in 16 bits. Faster links are capped instead of wrapping: 100000 is
  // reported as 65535.
  out->port_speed = (uint16_t)std::min<uint32_t>(speedMbps(h, p), 0xFFFF);
  out->port_sup_speed = out->port_speed;
  out->session_cnt = (uint32_t)p.sessions.size();
  out->mtu = (uint32_t)number(s, "mtu", 1500);
  out->mfw_version = versionWord(s->get("mfw_version", p.hba->function->adapter->mfw));
  text(out->hba_name, sizeof out->hba_name, "vmhba" + std::to_string(p.hostNo));
}

// Names, port id and link belong to the port, so a VN port reads them from its own section; fcf,
// mtu and vlan come from the HBA's section for both kinds.
void fillFcPort(const Host &h, const SPort &p, storwire::FcPort *out, bool newerLayout, bool native) {
  memset(out, 0, sizeof *out);
  const Section *s = p.hba->spec;
  const Section *own = p.vn ? p.vn : s;
  fillIdent(h, p, &out->id);
  out->wwnn = wwn(own->get("wwnn"));
  out->wwpn = wwn(own->get("wwpn"));
  out->portid = (uint32_t)number(own, "port_id", 0);
  out->port_type = p.vn ? 7 : 1;
  bool up = linkUp(h, p);
  // The native layout has its own codes for the same state: 2 for up and 7 for down, against 1 and
  // 0.
  out->link_state = native ? (up ? 2 : 7) : (up ? 1 : 0);
  // Unlike the iSCSI record, this field is in Gbit/s: 25000 becomes 25.
  out->port_speed = (uint16_t)(speedMbps(h, p) / 1000);
  out->port_sup_speed = out->port_speed;
  auto m = macOf(h, p);
  memcpy(out->mac, m.data(), 6);
  uint32_t online = 0;
  for (const STarget &t : p.targets) online += t.online ? 1 : 0;
  out->tgt_cnt = online;
  out->fcf_cnt = s->has("fcf") ? 1 : 0;
  out->mtu = (uint32_t)number(s, "mtu", 2500);
  out->vlan = (uint32_t)number(s, "vlan", 1002);
  if (!p.vn) {
    // Siblings are recognised by comparing HBA pointers, which works because every port of one HBA
    // holds the same pointer.
    for (const SPort &q : portsOf(h, p.hba->driver))
      if (q.hba == p.hba && q.vn) ++out->npiv_count;
    // A driver may report more NPIV ports than it answers for.
    if (s->has("npiv_count")) out->npiv_count = (uint32_t)number(s, "npiv_count", 0);
  }
  out->npiv_index = p.npivIndex;
  std::string name = "vmhba" + std::to_string(p.hostNo);
  // Both layouts share the fields before rest. The newer one puts the 4-byte firmware version
  // ahead of the name, the older one starts with the name, so a wrong flag shifts the name by 4
  // bytes.
  if (newerLayout) {
    uint32_t mfw = versionWord(s->get("mfw_version", p.hba->function->adapter->mfw));
    memcpy(out->rest, &mfw, 4);
    text((char *)out->rest + 4, 32, name);
  } else {
    text((char *)out->rest, 32, name);
  }
}

uint32_t fillSession(const Host &h, const SPort &p, uint32_t index, storwire::IscsiSess *out) {
  // sess_num is an input inside the output record, so it is saved across the memset and handed
  // back even when the session does not exist.
  uint32_t asked = out->sess_num;
  memset(out, 0, sizeof *out);
  out->sess_num = asked;
  if (index >= p.sessions.size()) return kStNoDevice;
  const Section *s = p.sessions[index];
  const Section *hb = p.hba->spec;
  // Host number in the upper half, index + 1 in the lower: host 2, index 0 gives
  // 0x0000000200000001. The + 1 keeps the id from being 0 for the first session of host 0.
  out->sess_unique = (uint64_t)p.hostNo << 32 | (index + 1);
  text(out->init_iqn, sizeof out->init_iqn, hb->get("iqn"));
  std::string init = s->get("init_ip");
  uint8_t v6[16] = {};
  // Only an IPv6 "init_ip" fills the IPv6 field; otherwise the IPv4 path runs, with the HBA's own
  // "ip" standing in when the session names none.
  if (!init.empty() && ipv6(init, v6) && init.find(':') != std::string::npos) {
    memcpy(out->init_ipv6addr, v6, 16);
  } else {
    ipv4(init.empty() ? hb->get("ip") : init, out->init_ipv4addr, nullptr, nullptr);
  }
  auto m = macOf(h, p);
  memcpy(out->init_mac, m.data(), 6);
  text(out->tgt_iqn, sizeof out->tgt_iqn, s->get("target"));
  // portal sets only the port of the family it finds, so the other one stays 0.
  uint16_t p4 = 0, p6 = 0;
  portal(s->get("portal"), out->tgt_ipv4addr, &p4, out->tgt_ipv6addr, &p6);
  out->tgt_ipv4_port = p4;
  out->tgt_ipv6_port = p6;
  text(out->isid, sizeof out->isid, s->get("isid"));
  out->state = (uint32_t)number(s, "state", 4);
  Fields params = parseWords(s->get("params"));
  // Takes the first entry for the key whose value parses. An unparsable one is passed over in
  // favour of a later duplicate or, failing that, the default.
  auto param = [&](const char *k, uint32_t def) {
    for (const auto &kv : params)
      if (kv.first == k) {
        uint64_t v;
        if (parseNumber(kv.second, &v)) return (uint32_t)v;
      }
    return def;
  };
  out->words[storwire::kWInitialR2t] = param("initial_r2t", 1);
  out->words[storwire::kWMaxR2t] = param("max_r2t", 1);
  out->words[storwire::kWImmData] = param("imm_data", 1);
  out->words[storwire::kWFirstBurst] = param("first_burst", 65536);
  out->words[storwire::kWMaxBurst] = param("max_burst", 262144);
  out->words[storwire::kWPduInorder] = 1;
  out->words[storwire::kWDataseqInorder] = 1;
  out->words[storwire::kWErl] = param("erl", 0);
  out->words[storwire::kWNumActiveConn] = 1;
  out->words[storwire::kWMaxConns] = 1;
  out->tail[storwire::kTCid] = index;
  out->tail[storwire::kTIscsiCid] = index;
  return 0;
}

// Looks the target up by its number and tells an unknown target (kStNoDevice) from an offline one
// (kStOffline). In both cases the record is zero except for the number asked for.
uint32_t fillIscsiTarget(const Host &h, const SPort &p, uint32_t index, storwire::IscsiTgt *out) {
  memset(out, 0, sizeof *out);
  out->scsi_tgt_num = index;
  const STarget *t = nullptr;
  for (const STarget &c : p.targets)
    if (c.index == index) t = &c;
  if (!t) return kStNoDevice;
  if (!t->online) return kStOffline;
  text(out->iqn, sizeof out->iqn, t->spec->get("name"));
  uint16_t p4 = 0, p6 = 0;
  portal(t->spec->get("portal"), out->ipv4addr, &p4, out->ipv6addr, &p6);
  out->ipv4_port = p4;
  out->ipv6_port = p6;
  // The first session that names this target supplies the isid; since sessions are sorted, that is
  // the lowest numbered one. Without a session the field stays empty.
  for (const Section *s : p.sessions)
    if (s->get("target") == t->spec->get("name")) {
      text(out->isid, sizeof out->isid, s->get("isid"));
      break;
    }
  out->lun_count = (uint32_t)t->luns.size();
  (void)h;
  return 0;
}

uint32_t fillFcTarget(const Host &h, const SPort &p, uint32_t index, storwire::FcTgt *out) {
  memset(out, 0, sizeof *out);
  out->scsi_tgt_num = index;
  const STarget *t = fcTarget(p, index);
  // Missing and offline targets share one status here, unlike in fillIscsiTarget.
  if (!t || !t->online) return kStOffline;
  out->wwnn = wwn(t->spec->get("wwnn"));
  out->wwpn = wwn(t->spec->get("wwpn"));
  out->portid = (uint32_t)number(t->spec, "port_id", 0);
  out->port_state = 2;
  (void)h;
  return 0;
}

uint32_t fillFcf(const Host &h, const SPort &p, storwire::Fcf *out) {
  memset(out, 0, sizeof *out);
  if (!p.hba->spec->has("fcf")) return kStNoFcf;
  const Function &f = *p.hba->function;
  // The host number fills the zero low 16 bits, so each HBA has its own names: host 2 gives a
  // switch name ending in 11220002. The HBA's number is used, so VN ports report the same FCF as
  // their physical port.
  out->switch_name = 0x1000000011220000ull | p.hba->hostNo;
  out->fabric_name = 0x2000000011220000ull | p.hba->hostNo;
  out->fc_map = 0x0EFC00;
  out->vfid = 1002;
  uint8_t mac[6] = {0x02, 0x7a, 0x11, 0xfc, (uint8_t)f.bus, (uint8_t)f.fn};
  memcpy(out->fcf_mac, mac, 6);
  auto m = macOf(h, p);
  memcpy(out->fcoe_mac, m.data(), 6);
  out->flogi_sent = 1;
  out->priority = 128;
  out->ka_timeout = 8000;
  out->fcf_selected = 1;
  return 0;
}

// The position of a name in kNames is its position in the counter array, so the two orders must
// stay in step.
void fillStats(const Host &h, const SPort &p, storwire::FcStats *out) {
  static const char *const kNames[30] = {
      "rx_fcoe_frames", "rx_fcoe_bytes", "rx_fcp_frames", "tx_fcoe_frames", "tx_fcoe_bytes",
      "tx_fcp_frames", "fcoe_dropped_frames", "seq_dropped", "fc_crc_err_frames",
      "wrong_fcoe_ver_frames", "eofa_frames", "missing_frames", "seq_timeouts", "read_req",
      "write_req", "ctrl_req", "read_megabytes", "write_megabytes", "fip_vlan_negotiations",
      "fip_fabric_discoveries", "flogi_cnt", "fdisc_cnt", "ulp_tov_expirations",
      "rec_expirations", "abts_cnt", "srr_cnt", "reset_lun_cnt", "reset_tgt_cnt",
      "sess_level_recovery_cnt", "link_failures"};
  memset(out, 0, sizeof *out);
  // Once one "stat" entry exists, counters not named are 0 and the made-up values disappear.
  // Without entries, host 2 gets 1002 for the first counter and 30002 for the last. For a repeated
  // name the last value wins.
  std::vector<std::string> given = p.hba->spec->all("stat");
  for (int i = 0; i < 30; ++i) {
    // Without a `stat` list: distinct counters per port, so a field mix-up shows.
    out->c[i] = given.empty() ? (uint64_t)(i + 1) * 1000 + p.hostNo : 0;
    for (const std::string &g : given) {
      std::string n;
      uint64_t v;
      if (parseNamedValue(g, &n, &v) && n == kNames[i]) out->c[i] = v;
    }
  }
  (void)h;
}

namespace {

// Gives the request its name for fault matching and the log; opcodes without a name of their own
// share "scsi:OTHER".
const char *opName(uint8_t op) {
  switch (op) {
    case 0xA0: return "scsi:REPORT_LUNS";
    case 0x12: return "scsi:INQUIRY";
    case 0x25: return "scsi:READ_CAPACITY_10";
    case 0x9E: return "scsi:READ_CAPACITY_16";
    default: return "scsi:OTHER";
  }
}

// SCSI data is big-endian. The buffer is not grown, so the caller must have sized it to at least
// at + 4 bytes.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

// INQUIRY text is filled with spaces and has no terminating NUL; longer text is cut to n.
void padded(std::vector<uint8_t> &b, size_t at, size_t n, const std::string &s) {
  for (size_t i = 0; i < n; ++i) b[at + i] = i < s.size() ? (uint8_t)s[i] : ' ';
}

// Reads blocks, "x", block size: "2097152x512" is 1 GiB. A number alone means 512-byte blocks.
// Outputs are written only when everything parses, so on failure the caller's starting values
// stand.
bool capacityOf(const SLun &l, uint64_t *blocks, uint32_t *size) {
  std::string c = l.spec->get("capacity", "2097152x512");
  size_t x = c.find('x');
  uint64_t b = 0, s = 512;
  if (!parseNumber(c.substr(0, x), &b)) return false;
  if (x != std::string::npos && !parseNumber(c.substr(x + 1), &s)) return false;
  *blocks = b;
  *size = (uint32_t)s;
  return true;
}

uint32_t be(const uint8_t *b, unsigned n) {
  uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}

// The allocation length of a data-in command, where its CDB carries one.
uint32_t allocationLength(const uint8_t *cdb, unsigned cdbLen) {
  // A CDB too short to hold its length field gives 0, which empties the answer. UINT32_MAX means
  // the command sets no limit, as with READ CAPACITY(10).
  switch (cdbLen ? cdb[0] : 0) {
    case 0x12: return cdbLen >= 5 ? be(cdb + 3, 2) : 0;    // INQUIRY
    case 0xA0: return cdbLen >= 10 ? be(cdb + 6, 4) : 0;   // REPORT LUNS
    case 0x9E: return cdbLen >= 14 ? be(cdb + 10, 4) : 0;  // READ CAPACITY(16)
    default: return UINT32_MAX;
  }
}

// Fixed-format sense data with key 5, ILLEGAL REQUEST. Byte 7 counts the bytes after it, 10 of the
// 18. The callers pass 0x25 for an unsupported LUN and 0x20 for an unknown opcode.
std::vector<uint8_t> illegalRequest(uint8_t asc) {
  std::vector<uint8_t> s(18, 0);
  s[0] = 0x70;
  s[2] = 0x05;
  s[7] = 10;
  s[12] = asc;
  return s;
}

}  // namespace

// Runs in a fixed order: injected status, target, LUN, answer, injected data, then the length
// limits. Each exit records a status on the request, so a new early return must do so too.
ScsiResult scsi(const Host &h, const SPort &p, uint32_t tgt, uint64_t lun, const uint8_t *cdb,
                unsigned cdbLen, uint32_t room, const char *ch) {
  ScsiResult r;
  uint8_t op = cdbLen ? cdb[0] : 0;
  Request req(ch, opName(op), {{"hba", p.name}});
  req.field("tgt", tgt).field("lun", hex(lun)).field("len", room);
  const FaultHit &fh = req.check(faultTargets(h, p));
  // Checked before any lookup, so a fault can also answer for a target or LUN that does not exist.
  if (fh.hasStatus) {
    r.status = fh.status;
    req.answer("status", r.status);
    return r;
  }
  const STarget *t = nullptr;
  if (isFcDriver(p.hba->driver)) {
    t = fcTarget(p, tgt);
  } else {
    for (const STarget &c : p.targets)
      if (c.index == tgt) t = &c;
  }
  // Offline and unknown targets look alike to a SCSI command and carry no sense data, since no
  // target is there to supply it.
  if (!t || !t->online) {
    r.status = kStNoDevice;
    req.answer("status", r.status);
    return r;
  }
  const SLun *l = nullptr;
  for (const SLun &c : t->luns)
    if (c.number == lun) l = &c;
  std::vector<uint8_t> d;
  // REPORT LUNS comes before the check for a missing LUN, because it concerns the whole target and
  // must work even if the addressed LUN is absent.
  if (op == 0xA0) {
    // An 8-byte header, then 8 bytes per LUN. The header's length field excludes the header
    // itself: three LUNs make 32 bytes with a length of 24.
    d.assign(8 + 8 * t->luns.size(), 0);
    put32(d, 0, (uint32_t)(8 * t->luns.size()));
    for (size_t i = 0; i < t->luns.size(); ++i) {
      // The number is split into 16-bit pieces, lowest piece first, each big-endian: LUN 5 becomes
      // 00 05 followed by zeros, and 0x00020001 becomes 00 01 00 02 followed by zeros.
      uint32_t lo = (uint32_t)t->luns[i].number, hi = (uint32_t)(t->luns[i].number >> 32);
      uint8_t *e = &d[8 + 8 * i];
      e[0] = (uint8_t)(lo >> 8), e[1] = (uint8_t)lo, e[2] = (uint8_t)(lo >> 24), e[3] = (uint8_t)(lo >> 16);
      e[4] = (uint8_t)(hi >> 8), e[5] = (uint8_t)hi, e[6] = (uint8_t)(hi >> 24), e[7] = (uint8_t)(hi >> 16);
    }
  } else if (!l) {
    r.status = kStNoDevice;
    r.sense = illegalRequest(0x25);
    req.answer("status", r.status);
    return r;
  } else if (op == 0x12) {
    d.assign(96, 0);
    d[0] = (uint8_t)number(l->spec, "type", 0);
    d[2] = 6;
    d[3] = 2;
    // Additional length: the bytes after byte 4, so 96 - 5. It has to change together with the
    // buffer size.
    d[4] = 91;
    padded(d, 8, 8, l->spec->get("vendor", "ZSIM"));
    padded(d, 16, 16, l->spec->get("product", "VDISK"));
    padded(d, 32, 4, l->spec->get("revision", "1.0"));
  } else if (op == 0x25 || op == 0x9E) {
    uint64_t blocks = 0;
    uint32_t size = 512;
    capacityOf(*l, &blocks, &size);
    // The commands report the address of the last block, not the count: 2097152 blocks give
    // 2097151. The test keeps a count of 0 from wrapping to the largest address.
    uint64_t last = blocks ? blocks - 1 : 0;
    if (op == 0x25) {
      d.assign(8, 0);
      // An address that does not fit in 32 bits is reported as 0xFFFFFFFF, which tells the
      // initiator to ask with READ CAPACITY(16).
      put32(d, 0, last > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)last);
      put32(d, 4, size);
    } else {
      d.assign(32, 0);
      put32(d, 0, (uint32_t)(last >> 32));
      put32(d, 4, (uint32_t)last);
      put32(d, 8, size);
    }
  } else {
    r.status = kStBadRequest;
    r.sense = illegalRequest(0x20);
    req.answer("status", r.status);
    return r;
  }
  // Injected data replaces the answer only after the lookups have succeeded, and the cuts below
  // still apply to it.
  if (fh.hasData) d = fh.data;
  if (fh.hasShort && d.size() > fh.shortLen) d.resize(fh.shortLen);
  // A target returns no more than the command's allocation length asks for.
  uint32_t alloc = allocationLength(cdb, cdbLen);
  if (d.size() > alloc) d.resize(alloc);
  // After the allocation length, the caller's buffer limits the answer as well, so the smallest
  // bound wins. The logged size is the one after all cuts.
  if (d.size() > room) d.resize(room);
  r.data = d;
  req.answer("status", 0).answer("size", (uint64_t)d.size());
  return r;
}

// Host, channel, target and LUN; the channel is fixed at 0.
std::string hctlName(uint32_t host, unsigned tgt, uint64_t lun) {
  return std::to_string(host) + ":0:" + std::to_string(tgt) + ":" + std::to_string(lun);
}

namespace {

// sda..sdz, sdaa..: the disk name of index k, and back.
std::string sdName(unsigned k) {
  std::string n;
  // Letters count from 1 here, as there is no zero digit, hence the step up and the step down in
  // each round. Index 26 becomes 27, yields 'a' and leaves 1, which yields another 'a': "sdaa".
  ++k;
  while (k) {
    --k;
    n.insert(n.begin(), (char)('a' + k % 26));
    k /= 26;
  }
  return "sd" + n;
}

// Inverse of sdName: "sdaa" is 1 * 26 + 1 - 1 = 26. Partition names such as "sda1" are refused,
// and the bound on v stops long names before they overflow. k is written only on success.
bool sdIndex(const std::string &name, unsigned *k) {
  if (name.size() < 3 || name.compare(0, 2, "sd") != 0) return false;
  unsigned v = 0;
  for (size_t i = 2; i < name.size(); ++i) {
    if (name[i] < 'a' || name[i] > 'z' || v > 100000) return false;
    v = v * 26 + (unsigned)(name[i] - 'a' + 1);
  }
  *k = v - 1;
  return true;
}

}  // namespace

// Two passes: the first gathers all nodes and the names fixed by a "device" key, the second hands
// out the rest. Fixed names must all be known before a free one can be chosen. The order of
// kDrivers sets the numbering, so changing it renames disks.
std::vector<ScsiNode> scsiNodes(const Host &h) {
  std::vector<ScsiNode> out;
  static const char *const kDrivers[] = {"vrn2i", "kpq", "vbre3i", "kpni", "vrn2fc", "zv_fcoe", "kpnnativefc"};
  std::vector<unsigned> used;
  for (const char *drv : kDrivers) {
    bool fc = isFcDriver(drv);
    for (const SPort &p : portsOf(h, drv))
      for (const STarget &t : p.targets) {
        // An offline FC target loses its nodes, while an offline iSCSI target keeps them.
        if (fc && !t.online) continue;
        for (const SLun &l : t.luns) {
          ScsiNode n;
          n.hctl = hctlName(p.hostNo, t.index, l.number);
          n.lun = l.spec;
          unsigned k = 0;
          // A "device" value that is not a valid disk name is treated as absent, and the LUN gets
          // the next free name.
          if (l.spec->has("device") && sdIndex(l.spec->get("device"), &k)) {
            n.sd = l.spec->get("device");
            used.push_back(k);
          }
          out.push_back(n);
        }
      }
  }
  // next only moves forward and skips the fixed indexes: with "sda" taken, the first unnamed LUN
  // becomes "sdb".
  unsigned next = 0, sg = 0;
  for (ScsiNode &n : out) {
    unsigned k = 0;
    if (n.sd.empty()) {
      while (std::find(used.begin(), used.end(), next) != used.end()) ++next;
      k = next++;
      n.sd = sdName(k);
    } else {
      // The first pass kept only the name, so the index needed for the device numbers is worked
      // out again.
      sdIndex(n.sd, &k);
    }
    // Disk numbers: major 8 for the first 16 disks, then 65 to 71, 16 minors each.
    n.sdMajor = k < 16 ? 8 : 65 + (k / 16 - 1) % 7;
    // Index 17, "sdr", gets major 65 and minor 16; the 15 minors after a disk's own belong to its
    // partitions.
    n.sdMinor = (k % 16) * 16;
    n.sgMinor = sg;
    // sg numbers follow list order whatever the disk is called, so a LUN fixed as "sdc" can still
    // be sg0.
    n.sg = "sg" + std::to_string(sg++);
  }
  return out;
}

}  // namespace storage
}  // namespace zvsim

namespace zvsim {

// Works from a fresh node list on every call, so the numbers match scsiNodes for the current
// model. Names must match exactly: a partition path such as "/dev/sda1" gives false, and then the
// outputs are untouched.
bool Host::deviceNode(const std::string &hostPath, unsigned *type, unsigned *major, unsigned *minor) const {
  if (hostPath.compare(0, 5, "/dev/") != 0) return false;
  std::string name = hostPath.substr(5);
  for (const storage::ScsiNode &n : storage::scsiNodes(*this)) {
    if (name == n.sd) {
      *type = S_IFBLK, *major = n.sdMajor, *minor = n.sdMinor;
      return true;
    }
    if (name == n.sg) {
      *type = S_IFCHR, *major = 21, *minor = n.sgMinor;
      return true;
    }
  }
  return false;
}

}  // namespace zvsim

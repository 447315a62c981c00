// The host model: adapters, ports, functions and HBAs derived from a description, with the
// checks of references that a description must pass.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <unordered_map>

#include "core/internal.h"
#include "core/runtime.h"
#include "core/schema.h"
#include "zvsim/board.h"
#include "zvsim/driver_request.h"
#include "zvsim/fault.h"

namespace zvsim {

std::string sectionWhere(const Section &s) {
  if (s.file.empty()) return "builder: " + s.header();
  return s.file + ":" + std::to_string(s.line) + ": " + s.header();
}

void failAt(const Section &s, const std::string &msg) {
  if (s.file.empty()) throw LoadError("builder: " + s.header() + ": " + msg);
  throw LoadError(s.file, s.line, s.header() + ": " + msg);
}

uint32_t defaultNvmSize(Family f) {
  switch (f) {
    case Family::Hr3: return 64 * 1024;
    case Family::F7412: return 256 * 1024;
    case Family::F86531: return 512 * 1024;
    case Family::F867xx: return 1024 * 1024;
  }
  return 0;
}

namespace {

uint64_t num(const Section &s, const std::string &key, uint64_t def) {
  if (!s.has(key)) return def;
  uint64_t v;
  if (!parseNumber(s.get(key), &v)) failAt(s, "bad number '" + s.get(key) + "' for " + key);
  return v;
}

void parseIds(const std::string &v, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d) {
  uint32_t *out[4] = {a, b, c, d};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t e = v.find(':', pos);
    uint64_t x = 0;
    parseNumber(v.substr(pos, e == std::string::npos ? std::string::npos : e - pos), &x);
    *out[i] = (uint32_t)x;
    pos = e == std::string::npos ? v.size() : e + 1;
  }
}

Family familyOfKind(const std::string &k) {
  if (k == "hr3") return Family::Hr3;
  if (k == "7412") return Family::F7412;
  if (k == "86531") return Family::F86531;
  return Family::F867xx;
}

void kindOfBoard(const zv::BoardId &b, std::string *kind, std::string *chip) {
  if (b.flags & ZV_FLAG_7412) *kind = "7412", *chip = "7419";
  else if (b.flags & ZV_FLAG_864XX) *kind = "86531", *chip = "b3";
  else if (b.flags & ZV_FLAG_KITEP) *kind = "867xx", *chip = "kitep";
  else if (b.flags & ZV_FLAG_WREN) *kind = "867xx", *chip = "wren";
  else if (b.flags & ZV_FLAG_KITE) *kind = "867xx", *chip = "kite";
  else if ((b.did >> 8) == 0x80 || (b.did >> 8) == 0x81) *kind = "867xx", *chip = "kite";
  else *kind = "hr3", *chip = "5780";
}

// "A.p", "H.t.l": the leading name and numeric indexes.
bool splitIndexed(const std::string &name, size_t nidx, std::string *head, std::vector<unsigned> *idx) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    size_t d = name.find('.', pos);
    parts.push_back(name.substr(pos, d == std::string::npos ? std::string::npos : d - pos));
    if (d == std::string::npos) break;
    pos = d + 1;
  }
  if (parts.size() != nidx + 1 || parts[0].empty()) return false;
  *head = parts[0];
  idx->clear();
  for (size_t i = 1; i < parts.size(); ++i) {
    uint64_t v;
    if (parts[i].empty() || parts[i].find_first_not_of("0123456789") != std::string::npos || !parseNumber(parts[i], &v) ||
        v > 0xFFFF)
      return false;
    idx->push_back((unsigned)v);
  }
  return true;
}

bool isNativeDriver(const std::string &d) { return d == "kpnentv" || d == "vbre3"; }

void checkValues(const std::vector<Section> &secs) {
  for (const Section &s : secs) {
    const KindDef *k = findKind(s.kind);
    if (!k) failAt(s, "unknown section kind");
    // Names of objects become file names in the host folder: short and plain.
    if (s.kind != "file" && s.name.size() > kMaxObjectName)
      failAt(s, "name longer than " + std::to_string(kMaxObjectName) + " characters");
    if (s.kind != "file" && s.name.find_first_of("/\\") != std::string::npos) failAt(s, "name holds '/' or '\\'");
    std::set<std::string> single;
    for (const auto &kv : s.keys) {
      const KeyDef *d = findKey(*k, kv.first);
      if (!d) failAt(s, "unknown key '" + kv.first + "'");
      if (!d->list && !single.insert(kv.first).second) failAt(s, "duplicate key '" + kv.first + "'");
      std::string m = checkValue(*d, kv.second);
      if (!m.empty()) failAt(s, m);
      if (kv.first == "rule") {
        try {
          FaultRule::parse(kv.second);
        } catch (const std::exception &e) {
          failAt(s, e.what());
        }
      }
    }
  }
}

}  // namespace

class HostLoader {
 public:
  static void build(HostSpec spec, const std::string &dir, Host &h, bool checked = false);
  static std::shared_ptr<Host> make() {
    static std::atomic<uint64_t> made{0};
    std::shared_ptr<Host> h(new Host());
    h->serial_ = ++made;
    return h;
  }
  static void runtime(Host &h, uint64_t gen, uint32_t salt) {
    h.generation_ = gen;
    if (!h.dir_.empty()) h.runtime_ = hostRuntime(h.dir_);
    if (h.info_.ipcSalt == 0) h.info_.ipcSalt = salt;
  }
};

void setHostRuntime(Host &h, uint64_t gen, uint32_t salt) { HostLoader::runtime(h, gen, salt); }

void buildModel(HostSpec spec, const std::string &dir, Host &h, bool checked) {
  HostLoader::build(std::move(spec), dir, h, checked);
}

void HostLoader::build(HostSpec spec, const std::string &dir, Host &h, bool checked) {
  h.dir_ = dir;
  h.spec_ = std::move(spec);
  const std::vector<Section> &secs = h.spec_.sections();

  // Values first: builder sections were not checked key by key on the way in.
  if (!checked) checkValues(secs);

  // [host]
  HostInfo &in = h.info_;
  for (const Section &s : secs) {
    if (s.kind != "host") continue;
    in.nodename = s.get("nodename", in.nodename);
    in.sysname = s.get("sysname", in.sysname);
    in.release = s.get("release", in.release);
    in.version = s.get("version", in.version);
    in.machine = s.get("machine", in.machine);
    in.ftVmkVersion = s.get("ft_vmk_version");
    in.vmwareRelease = s.get("vmware_release");
    in.hostnqn = s.get("hostnqn");
    in.iscsiInitiator = s.get("iscsi_initiator");
    in.euid = (uint32_t)num(s, "euid", 0);
    in.rootGroup = s.get("root_group", in.rootGroup);
    in.mappers = s.has("mappers") ? (int)num(s, "mappers", 0) : -1;
    in.mem = s.get("mem");
    in.driversOff.clear();
    for (const auto &w : parseWords(s.get("drivers_off"))) in.driversOff.push_back(w.first);
    in.journal = s.get("journal", "on");
    in.sleepCapUs = (uint32_t)num(s, "sleep_cap_us", 1000);
    std::string salt = s.get("ipc_salt", "auto");
    if (salt != "auto") {
      in.ipcSalt = (uint32_t)num(s, "ipc_salt", 0);
      if (in.ipcSalt == 0) failAt(s, "ipc_salt must not be 0");
    }
  }

  // Adapters.
  std::map<std::string, std::string> adapterPci;
  size_t nAdapters = 0;
  for (const Section &s : secs)
    if (s.kind == "adapter") ++nAdapters;
  h.adapters_.reserve(nAdapters);
  for (const Section &s : secs) {
    if (s.kind != "adapter") continue;
    if (s.name.find_first_of(". /") != std::string::npos) failAt(s, "adapter names take no '.', '/' or blank");
    Adapter a;
    a.name = s.name;
    a.spec = &s;
    if (s.has("board")) {
      a.board = s.get("board");
      for (const zv::BoardId *b : zv::board::kAll)
        if (a.board == b->name) {
          a.vid = b->vid, a.did = b->did, a.svid = b->svid, a.sdid = b->sdid;
          a.model = b->model;
          kindOfBoard(*b, &a.kind, &a.chip);
        }
      if (s.has("ids")) parseIds(s.get("ids"), &a.vid, &a.did, &a.svid, &a.sdid);
      if (s.has("kind")) a.kind = s.get("kind");
      if (s.has("chip")) a.chip = s.get("chip");
    } else {
      if (!s.has("ids") || !s.has("kind")) failAt(s, "needs board, or ids with kind");
      parseIds(s.get("ids"), &a.vid, &a.did, &a.svid, &a.sdid);
      a.kind = s.get("kind");
      a.chip = s.get("chip");
    }
    a.family = familyOfKind(a.kind);
    a.rev = (uint8_t)num(s, "rev", a.family == Family::F867xx ? 0x02 : 0x10);
    if (!s.has("pci")) failAt(s, "needs pci");
    a.pci = s.get("pci");
    for (auto &c : a.pci) c = (char)tolower(c);
    if (!parsePlainPci(a.pci, &a.domain, &a.bus, &a.dev, nullptr)) sscanf(a.pci.c_str(), "%x:%x:%x", &a.domain, &a.bus, &a.dev);
    if (adapterPci.count(a.pci)) failAt(s, "PCI address " + a.pci + " already used by adapter " + adapterPci[a.pci]);
    adapterPci[a.pci] = a.name;
    uint64_t ports = num(s, "ports", 1);
    if (ports < 1 || ports > 8) failAt(s, "ports must be 1 to 8");
    a.ports = (unsigned)ports;
    a.nvm = s.get("nvm");
    if (a.nvm.empty()) {
      a.nvmSize = defaultNvmSize(a.family);
    } else if (a.nvm.compare(0, 6, "blank:") == 0) {
      uint64_t n = 0;
      parseNumber(a.nvm.substr(6), &n);
      a.nvmSize = (uint32_t)n;
    } else if (a.nvm.compare(0, 5, "file:") == 0) {
      struct stat st;
      std::string store = dir + "/state/adapters/" + a.name + "/nvm.bin";
      std::string data;
      if (!dir.empty() && ::stat(store.c_str(), &st) == 0 && st.st_size > 0) {
        a.nvmSize = (uint32_t)st.st_size;  // made from the image already
      } else {
        std::string why;
        if (!readImage(a.nvm.substr(5), &data, defaultNvmSize(a.family), &why))
          failAt(s, "NVM image '" + a.nvm.substr(5) + "' " + why);
        if (data.empty()) failAt(s, "empty image '" + a.nvm.substr(5) + "'");
        a.nvmSize = (uint32_t)data.size();
      }
    } else {
      if (!recipeImageSize(a.nvm, "nvm", &a.nvmSize)) failAt(s, "missing image '" + a.nvm + "' (no such NVM recipe)");
    }
    // Boot-time shared memory (86531/864xx): the named recipe's blob, else the NVM recipe's.
    if (s.has("shmem")) {
      a.shmem = s.get("shmem");
      if (!recipeImage(a.shmem, "shmem", nullptr)) failAt(s, "missing image '" + a.shmem + "' (no such shmem recipe)");
    } else if (recipeImage(a.nvm, "shmem", nullptr)) {
      a.shmem = a.nvm;
    }
    // 867xx: the management firmware's public area and option map, named like shmem.
    for (const char *blob : {"pub", "optmap"})
      if (s.has(blob) && !recipeImage(s.get(blob), blob, nullptr))
        failAt(s, std::string("missing image '") + s.get(blob) + "' (no such " + blob + " recipe)");
    if (s.has("model")) a.model = s.get("model");
    a.mfw = s.get("mfw");
    a.temperature = (int)num(s, "temperature", 0);
    a.portSwap = s.get("port_swap") == "on";
    a.index = (unsigned)h.adapters_.size();
    h.adapters_.push_back(a);
  }

  // Ports: every adapter has `ports` ports; [port] sections describe some of them.
  size_t nPorts = 0;
  h.boardSlots_.reset(new std::atomic<BoardModel *>[h.adapters_.size()]());
  for (const Adapter &a : h.adapters_) nPorts += a.ports;
  h.ports_.reserve(nPorts);
  h.defaultPorts_.reserve(nPorts);
  // Adapters and [port] sections by name: a host of many functions looks each up often.
  std::unordered_map<std::string, const Adapter *> adapterByName;
  for (const Adapter &a : h.adapters_) adapterByName.emplace(a.name, &a);
  auto adapterNamed = [&](const std::string &name) -> const Adapter * {
    auto it = adapterByName.find(name);
    return it == adapterByName.end() ? nullptr : it->second;
  };
  std::unordered_map<std::string, const Section *> portSections;
  for (const Section &s : secs) {
    if (s.kind != "port") continue;
    portSections.emplace(s.name, &s);
    std::string an;
    std::vector<unsigned> idx;
    if (!splitIndexed(s.name, 1, &an, &idx)) failAt(s, "port names are ADAPTER.INDEX");
    const Adapter *a = adapterNamed(an);
    if (!a) failAt(s, "no adapter " + an);
    if (idx[0] >= a->ports)
      failAt(s, "port " + std::to_string(idx[0]) + " out of range (adapter " + an + " has " + std::to_string(a->ports) +
                    " port" + (a->ports == 1 ? "" : "s") + ")");
    // A DCBX answer is the record of the adapter's driver form.
    std::string answer;
    if (s.has("dcbx") && answerImage("dcbx", s.get("dcbx"), &answer)) {
      size_t form = a->family == Family::F867xx ? kDcbxBufferSize : kDcbxRecordSize;
      if (answer.size() != form)
        failAt(s, "DCBX answer '" + s.get("dcbx") + "' holds " + std::to_string(answer.size()) + " bytes; the drivers of adapter " +
                      an + " answer " + std::to_string(form));
    }
  }
  for (Adapter &a : h.adapters_) {
    for (unsigned p = 0; p < a.ports; ++p) {
      Port pt;
      pt.adapterName = a.name;
      pt.adapter = &a;
      pt.index = p;
      pt.id = a.name + "." + std::to_string(p);
      auto described = portSections.find(pt.id);
      pt.spec = described == portSections.end() ? nullptr : described->second;
      if (!pt.spec) {
        Section d;
        d.kind = "port";
        d.name = pt.id;
        h.defaultPorts_.push_back(d);
        pt.spec = &h.defaultPorts_.back();
      }
      h.ports_.push_back(pt);
    }
  }
  for (const Port &p : h.ports_) {
    Adapter *a = const_cast<Adapter *>(p.adapter);
    a->portList.push_back(&p);
  }

  // Functions.
  size_t nFns = 0;
  for (const Section &s : secs)
    if (s.kind == "function") ++nFns;
  h.functions_.reserve(nFns);
  std::map<std::string, std::string> nics;
  std::map<std::string, std::map<uint64_t, std::string>> instances;
  std::map<std::string, unsigned> nativeCount;
  for (const Section &s : secs) {
    if (s.kind != "function") continue;
    Function f;
    f.spec = &s;
    f.pci = s.name;
    for (auto &c : f.pci) c = (char)tolower(c);
    KeyDef pciKey{"function", ValueType::Pci, false, {}};
    if (!checkValue(pciKey, f.pci).empty()) failAt(s, "bad PCI address '" + s.name + "' (DDDD:BB:DD.F)");
    if (!parsePlainPci(f.pci, &f.domain, &f.bus, &f.dev, &f.fn))
      sscanf(f.pci.c_str(), "%x:%x:%x.%x", &f.domain, &f.bus, &f.dev, &f.fn);
    if (!s.has("adapter")) failAt(s, "needs adapter");
    const Adapter *a = adapterNamed(s.get("adapter"));
    if (!a) failAt(s, "no adapter " + s.get("adapter"));
    if (f.pci.compare(0, a->pci.size(), a->pci) != 0)
      failAt(s, "function is not at adapter " + a->name + "'s PCI address " + a->pci);
    f.adapter = a;
    f.vid = a->vid, f.did = a->did, f.svid = a->svid, f.sdid = a->sdid;
    if (s.has("ids")) parseIds(s.get("ids"), &f.vid, &f.did, &f.svid, &f.sdid);
    f.rev = a->rev;
    uint64_t port = num(s, "port", f.fn % a->ports);
    if (port >= a->ports)
      failAt(s, "port " + std::to_string(port) + " out of range (adapter " + a->name + " has " + std::to_string(a->ports) +
                    " port" + (a->ports == 1 ? "" : "s") + ")");
    f.port = a->portList[port];
    f.nic = s.get("nic");
    if (!f.nic.empty()) {
      if (f.nic.find_first_of("/ \t") != std::string::npos) failAt(s, "bad service name '" + f.nic + "'");
      if (nics.count(f.nic)) failAt(s, "service name " + f.nic + " already used by function " + nics[f.nic]);
      nics[f.nic] = f.pci;
    }
    std::string drv = s.get("driver");
    if (!drv.empty()) {
      size_t sp = drv.find(' ');
      f.driver = drv.substr(0, sp);
      f.driverVersion = drv.substr(sp + 1);
    }
    f.native = !f.nic.empty() && isNativeDriver(f.driver);
    f.legacy = !f.nic.empty() && !f.native;
    if (f.native) {
      unsigned pos = nativeCount[f.driver]++;
      f.instance = num(s, "instance", pos + 1);
      auto &m = instances[f.driver];
      if (m.count(f.instance))
        failAt(s, "instance " + hexText(f.instance) + " of " + f.driver + " already used by function " + m[f.instance]);
      m[f.instance] = f.pci;
    } else if (s.has("instance")) {
      failAt(s, "instance is for functions of a native driver (kpnentv, vbre3)");
    }
    h.functions_.push_back(f);
  }
  for (Function &f : h.functions_) {
    const_cast<Adapter *>(f.adapter)->functions.push_back(&f);
    if (!f.nic.empty()) {
      h.byNic_.push_back(&f);
      f.faultNames.push_back(f.nic);
    }
    f.faultNames.push_back(f.pci);
    f.faultNames.push_back(f.adapter->name);
    if (!f.driver.empty()) f.faultNames.push_back(f.driver);
    f.nicTarget = std::string(Target{{"if", f.nic}, {"drv", f.driver}}.text());
    if (f.native) {
      h.byInstance_.push_back(&f);
      f.nativeTarget = std::string(Target{{"drv", f.driver}, {"inst", Hex{f.instance}}, {"if", f.nic}}.text());
    }
  }
  std::stable_sort(h.byInstance_.begin(), h.byInstance_.end(),
                   [](const Function *a, const Function *b) { return a->instance < b->instance; });
  std::stable_sort(h.byNic_.begin(), h.byNic_.end(),
                   [](const Function *a, const Function *b) { return a->nic < b->nic; });

  // HBAs and what hangs on them.
  std::map<uint64_t, std::string> hostNos;
  for (const Section &s : secs) {
    if (s.kind != "hba") continue;
    if (s.name.find_first_of(". /") != std::string::npos) failAt(s, "HBA names take no '.', '/' or blank");
    Hba b;
    b.name = s.name;
    b.spec = &s;
    b.driver = s.get("driver");
    if (b.driver.empty()) failAt(s, "needs driver");
    if (s.has("function")) {
      b.function = h.functionByPci(s.get("function"));
      if (!b.function) failAt(s, "no function " + s.get("function"));
    } else {
      failAt(s, "needs function");
    }
    uint64_t hn = num(s, "host_no", h.hbas_.size() + 1);
    if (hostNos.count(hn)) failAt(s, "host number " + std::to_string(hn) + " already used by HBA " + hostNos[hn]);
    hostNos[hn] = b.name;
    b.hostNo = (unsigned)hn;
    h.hbas_.push_back(b);
  }
  for (const Section &s : secs) {
    size_t n = s.kind == "vnport" || s.kind == "session" || s.kind == "target" ? 1 : s.kind == "lun" ? 2 : 0;
    if (!n) continue;
    std::string hb;
    std::vector<unsigned> idx;
    if (!splitIndexed(s.name, n, &hb, &idx)) failAt(s, n == 1 ? "names are HBA.INDEX" : "names are HBA.TARGET.LUN");
    if (!h.hba(hb)) failAt(s, "no HBA " + hb);
    if (s.kind == "vnport" && idx[0] < 1) failAt(s, "VN port numbers start at 1");
    if (s.kind == "lun" && !h.spec_.find("target", hb + "." + std::to_string(idx[0])))
      failAt(s, "no target " + hb + "." + std::to_string(idx[0]));
    if (s.kind == "target" && s.has("vnport") && num(s, "vnport", 0) > 0 &&
        !h.spec_.find("vnport", hb + "." + std::to_string(num(s, "vnport", 0))))
      failAt(s, "no VN port " + hb + "." + std::to_string(num(s, "vnport", 0)));
  }
  for (const Section &s : secs) {
    if (s.kind != "iscsi_node") continue;
    if (s.name.find_first_of("/ ") != std::string::npos) failAt(s, "node names take no '/' or blank");
    if (!s.has("target") || s.get("target").find_first_of("/ ") != std::string::npos)
      failAt(s, "needs a target name without '/' or blank");
    std::string portal = s.get("portal");
    size_t c = portal.find(',');
    if (c == std::string::npos || c == 0 || portal.find('/') != std::string::npos)
      failAt(s, "portal is ADDRESS,PORT[,TPGT]");
  }
  for (const Section &s : secs) {
    if (s.kind != "file") continue;
    if (s.name.empty() || s.name[0] != '/') failAt(s, "file paths are absolute host paths");
    if (s.name.find("/../") != std::string::npos || (s.name.size() >= 3 && s.name.compare(s.name.size() - 3, 3, "/..") == 0))
      failAt(s, "file paths take no '..'");
    if (s.has("from")) {
      std::string data;
      std::string why;
      if (!readRegular(s.get("from"), kMaxDescriptionBytes, &data, &why)) failAt(s, "file '" + s.get("from") + "' " + why);
    }
  }
}

void HostSpec::validate() const {
  std::shared_ptr<Host> h = HostLoader::make();
  HostLoader::build(*this, "", *h);
}

std::shared_ptr<Host> makeHost() { return HostLoader::make(); }

}  // namespace zvsim

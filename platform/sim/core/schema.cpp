// The keys of every section kind of a host description, and their value checks.
#include "core/schema.h"

#include <ctype.h>

#include "zvsim/host.h"

namespace zvsim {

namespace {
using T = ValueType;

std::vector<KindDef> makeSchema() {
  return {
      {"host", false,
       {{"nodename", T::Text, false, {}},
        {"sysname", T::Text, false, {}},
        {"release", T::Text, false, {}},
        {"version", T::Text, false, {}},
        {"machine", T::Text, false, {}},
        {"ft_vmk_version", T::Text, false, {}},
        {"vmware_release", T::Text, false, {}},
        {"hostnqn", T::Text, false, {}},
        {"euid", T::Number, false, {}},
        {"root_group", T::Text, false, {}},
        {"mappers", T::Number, false, {}},
        {"mem", T::Text, false, {}},
        {"drivers_off", T::Text, false, {}},
        {"journal", T::Enum, false, {"on", "off", "files"}},
        {"sleep_cap_us", T::Number, false, {}},
        {"ipc_salt", T::Salt, false, {}}}},
      {"adapter", true,
       {{"board", T::Board, false, {}},
        {"ids", T::Ids, false, {}},
        {"kind", T::Enum, false, {"hr3", "7412", "86531", "867xx"}},
        {"chip", T::Text, false, {}},
        {"rev", T::Number, false, {}},
        {"pci", T::AdapterPci, false, {}},
        {"ports", T::Number, false, {}},
        {"nvm", T::Nvm, false, {}},
        {"shmem", T::Text, false, {}},
        {"pub", T::Text, false, {}},
        {"optmap", T::Text, false, {}},
        {"reg", T::Reg, true, {}},
        {"mfw", T::Text, false, {}},
        {"temperature", T::Number, false, {}},
        {"model", T::Text, false, {}}}},
      {"port", true,
       {{"link", T::Link, false, {}},
        {"media", T::Enum, false, {"tp", "fibre", "da", "kr", "bnc", "aui"}},
        {"autoneg", T::Enum, false, {"on", "off"}},
        {"phy", T::Words, false, {}},
        {"module", T::Text, false, {}},
        {"cage", T::Words, false, {}},
        {"dcbx", T::Text, false, {}},
        {"lldp", T::Text, false, {}},
        {"fec", T::Words, false, {}},
        {"keenan", T::Number, false, {}},
        {"speed", T::Number, false, {}}}},
      {"function", true,
       {{"adapter", T::Text, false, {}},
        {"ids", T::Ids, false, {}},
        {"port", T::Number, false, {}},
        {"nic", T::Text, false, {}},
        {"driver", T::Driver, false, {}},
        {"fw", T::Text, false, {}},
        {"bus_info", T::Text, false, {}},
        {"instance", T::Number, false, {}},
        {"mac", T::Mac, false, {}},
        {"perm_mac", T::Mac, false, {}},
        {"mtu", T::Number, false, {}},
        {"ifup", T::Enum, false, {"yes", "no"}},
        {"open", T::Enum, false, {"ok", "fail"}},
        {"power", T::Enum, false, {"D0", "D3"}},
        {"config", T::Config, true, {}},
        {"caps", T::Enum, false, {"normal", "loop"}},
        {"ip", T::Text, false, {}},
        {"ipv6", T::Text, true, {}},
        {"gw6", T::Text, false, {}},
        {"lease", T::Text, true, {}},
        {"pause", T::Text, false, {}},
        {"ring", T::Text, false, {}},
        {"coalesce", T::Words, false, {}},
        {"wol", T::Words, false, {}},
        {"offload", T::Words, false, {}},
        {"link_modes", T::Words, false, {}},
        {"stat", T::Named, true, {}},
        {"native_stat", T::Named, true, {}},
        {"rdma_stat", T::Named, true, {}},
        {"rdma", T::Words, false, {}},
        {"selftest", T::Selftest, true, {}}}},
      {"hba", true,
       {{"driver", T::Enum, false, {"vrn2i", "kpq", "vrn2fc", "vbre3i", "kpni", "zv_fcoe", "kpnnativefc"}},
        {"function", T::Pci, false, {}},
        {"host_no", T::Number, false, {}},
        {"netdev", T::Text, false, {}},
        {"driver_name", T::Text, false, {}},
        {"driver_version", T::Text, false, {}},
        {"driver_date", T::Text, false, {}},
        {"fw_version", T::Text, false, {}},
        {"mfw_version", T::Text, false, {}},
        {"iqn", T::Text, false, {}},
        {"ip", T::Text, false, {}},
        {"ipv6", T::Text, false, {}},
        {"vlan", T::Number, false, {}},
        {"mtu", T::Number, false, {}},
        {"wwnn", T::Text, false, {}},
        {"wwpn", T::Text, false, {}},
        {"port_id", T::Number, false, {}},
        {"link", T::Text, false, {}},
        {"fcf", T::Text, false, {}},
        {"stat", T::Named, true, {}}}},
      {"vnport", true,
       {{"wwnn", T::Text, false, {}},
        {"wwpn", T::Text, false, {}},
        {"port_id", T::Number, false, {}},
        {"link", T::Text, false, {}}}},
      {"session", true,
       {{"target", T::Text, false, {}},
        {"portal", T::Text, false, {}},
        {"state", T::Number, false, {}},
        {"isid", T::Text, false, {}},
        {"init_ip", T::Text, false, {}},
        {"params", T::Words, false, {}},
        {"digests", T::Text, false, {}}}},
      {"target", true,
       {{"name", T::Text, false, {}},
        {"portal", T::Text, false, {}},
        {"vnport", T::Number, false, {}},
        {"wwnn", T::Text, false, {}},
        {"wwpn", T::Text, false, {}},
        {"port_id", T::Number, false, {}},
        {"state", T::Enum, false, {"online", "offline"}}}},
      {"lun", true,
       {{"number", T::Number, false, {}},
        {"type", T::Number, false, {}},
        {"vendor", T::Text, false, {}},
        {"product", T::Text, false, {}},
        {"revision", T::Text, false, {}},
        {"capacity", T::Text, false, {}},
        {"device", T::Text, false, {}}}},
      {"file", true,
       {{"text", T::Text, true, {}},
        {"from", T::Text, false, {}},
        {"absent", T::Enum, false, {"yes", "no"}},
        {"open", T::Enum, false, {"ok", "fail"}},
        {"type", T::Text, false, {}}}},
      {"fault", false, {{"rule", T::Text, true, {}}}},
  };
}

bool isHexStr(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isxdigit((unsigned char)c)) return false;
  return true;
}

bool isNum(const std::string &s) {
  uint64_t v;
  return parseNumber(s, &v);
}

}  // namespace

const std::vector<KindDef> &schema() {
  static const std::vector<KindDef> s = makeSchema();
  return s;
}

const KindDef *findKind(const std::string &kind) {
  for (const auto &k : schema())
    if (kind == k.kind) return &k;
  return nullptr;
}

const KeyDef *findKey(const KindDef &k, const std::string &key) {
  for (const auto &d : k.keys)
    if (key == d.key) return &d;
  return nullptr;
}

size_t keyOrder(const KindDef &k, const std::string &key) {
  for (size_t i = 0; i < k.keys.size(); ++i)
    if (key == k.keys[i].key) return i;
  return k.keys.size();
}

std::string checkValue(const KeyDef &k, const std::string &v) {
  auto bad = [&](const char *what) { return std::string("bad ") + what + " '" + v + "' for " + k.key; };
  switch (k.type) {
    case T::Text:
      return "";
    case T::Number:
      return isNum(v) ? "" : bad("number");
    case T::Salt:
      return v == "auto" || isNum(v) ? "" : bad("salt");
    case T::Mac:
      return parseMac(v, nullptr) ? "" : bad("MAC");
    case T::AdapterPci:
    case T::Pci: {
      unsigned d, b, dv, f;
      char tail;
      bool ok = k.type == T::Pci
                    ? sscanf(v.c_str(), "%4x:%2x:%2x.%1x%c", &d, &b, &dv, &f, &tail) == 4 && v.size() == 12 && dv < 32 && f < 8
                    : sscanf(v.c_str(), "%4x:%2x:%2x%c", &d, &b, &dv, &tail) == 3 && v.size() == 10 && dv < 32;
      return ok ? "" : bad("PCI address");
    }
    case T::Ids: {
      size_t n = 0, pos = 0;
      while (true) {
        size_t c = v.find(':', pos);
        std::string part = v.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
        uint64_t x;
        if (!parseNumber(part, &x) || x > 0xFFFF) return bad("IDs (v:d:sv:sd)");
        ++n;
        if (c == std::string::npos) break;
        pos = c + 1;
      }
      return n == 4 ? "" : bad("IDs (v:d:sv:sd)");
    }
    case T::Link:
      return parseLink(v, nullptr) ? "" : bad("link (up SPEED full|half | down)");
    case T::Board:
      for (const zv::BoardId *b : zv::board::kAll)
        if (v == b->name) return "";
      return "unknown board '" + v + "'";
    case T::Enum:
      for (const auto &c : k.choices)
        if (v == c) return "";
      return bad("value");
    case T::Nvm:
      if (v.compare(0, 6, "blank:") == 0) {
        uint64_t n;
        if (!parseNumber(v.substr(6), &n) || n == 0 || n > (64u << 20)) return bad("NVM size");
        return "";
      }
      if (v.compare(0, 5, "file:") == 0) return v.size() > 5 ? "" : bad("NVM file");
      return v.empty() ? bad("NVM") : "";
    case T::Reg: {
      size_t eq = v.find('=');
      uint64_t a, x;
      if (eq == std::string::npos || !parseNumber(v.substr(0, eq), &a) || !parseNumber(v.substr(eq + 1), &x) ||
          a > 0xFFFFFFFFull || x > 0xFFFFFFFFull)
        return bad("register (0xADDR=0xVAL)");
      return "";
    }
    case T::Driver: {
      size_t sp = v.find(' ');
      if (sp == std::string::npos || sp == 0 || v.find(' ', sp + 1) != std::string::npos || sp + 1 == v.size())
        return bad("driver (NAME VERSION)");
      return "";
    }
    case T::Named:
      return parseNamedValue(v, nullptr, nullptr) ? "" : bad("name=value");
    case T::Selftest: {
      size_t eq = v.find('=');
      uint64_t id;
      if (eq == std::string::npos || !parseNumber(v.substr(0, eq), &id)) return bad("self-test (ID=pass|fail|rv=N)");
      std::string r = v.substr(eq + 1);
      if (r == "pass" || r == "fail") return "";
      if (r.compare(0, 3, "rv=") == 0 && isNum(r.substr(3))) return "";
      return bad("self-test (ID=pass|fail|rv=N)");
    }
    case T::Config: {
      size_t eq = v.find('=');
      uint64_t off;
      if (eq == std::string::npos || !parseNumber(v.substr(0, eq), &off)) return bad("config (OFFSET=HEXBYTES)");
      std::string h = v.substr(eq + 1);
      if (!isHexStr(h) || h.size() % 2 || off + h.size() / 2 > 256) return bad("config (OFFSET=HEXBYTES)");
      return "";
    }
    case T::Words:
      return "";
  }
  return "";
}

}  // namespace zvsim

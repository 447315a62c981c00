// The keys of every section kind of a host description, and their value checks.
#include "core/schema.h"
#include "core/internal.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <unordered_map>

#include "zvsim/host.h"

namespace zvsim {

namespace {
using T = ValueType;

// Rows hold the kind, a flag and its keys; each key has a type, a flag and the choices that
// checkValue() reads for Enum alone. The position of a key in its kind is what keyOrder() returns,
// so moving a row changes that order. A new Words key also needs a branch in wordsOk() and a text
// in wordsForm(), or any name=value pair passes for it.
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
        {"iscsi_initiator", T::Text, false, {}},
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
        {"phy_polls", T::Number, false, {}},
        {"temperature", T::Number, false, {}},
        {"port_swap", T::Enum, false, {"on", "off"}},
        {"model", T::Text, false, {}}}},
      {"port", true,
       {{"link", T::Link, false, {}},
        {"media", T::Enum, false, {"tp", "fibre", "da", "kr", "bnc", "aui"}},
        {"autoneg", T::Enum, false, {"on", "off"}},
        {"phy", T::Words, false, {}},
        {"extphy", T::Words, false, {}},
        {"module", T::Words, false, {}},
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
        {"ip", T::Words, false, {}},
        {"ipv6", T::Words, true, {}},
        {"gw6", T::Words, false, {}},
        {"lease", T::Words, true, {}},
        {"pause", T::Words, false, {}},
        {"ring", T::Words, false, {}},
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
        {"ip", T::Words, false, {}},
        {"ipv6", T::Words, false, {}},
        {"vlan", T::Number, false, {}},
        {"mtu", T::Number, false, {}},
        {"wwnn", T::Words, false, {}},
        {"wwpn", T::Words, false, {}},
        {"port_id", T::Number, false, {}},
        {"link", T::Enum, false, {"up", "down"}},
        {"fcf", T::Text, false, {}},
        {"npiv_count", T::Number, false, {}},
        {"stat", T::Named, true, {}}}},
      {"vnport", true,
       {{"wwnn", T::Words, false, {}},
        {"wwpn", T::Words, false, {}},
        {"port_id", T::Number, false, {}},
        {"link", T::Enum, false, {"up", "down"}}}},
      {"session", true,
       {{"target", T::Text, false, {}},
        {"portal", T::Text, false, {}},
        {"state", T::Number, false, {}},
        {"isid", T::Text, false, {}},
        {"init_ip", T::Text, false, {}},
        {"params", T::Words, false, {}},
        {"auth", T::Words, false, {}},
        {"digests", T::Enum, false, {"none", "header", "data", "both"}}}},
      {"iscsi_node", true,
       {{"target", T::Text, false, {}},
        {"portal", T::Text, false, {}},
        {"startup", T::Text, false, {}},
        {"iface", T::Text, false, {}},
        {"transport", T::Text, false, {}},
        {"discovery", T::Enum, false, {"static", "send_targets", "isns"}}}},
      {"target", true,
       {{"name", T::Text, false, {}},
        {"portal", T::Text, false, {}},
        {"vnport", T::Number, false, {}},
        {"wwnn", T::Words, false, {}},
        {"wwpn", T::Words, false, {}},
        {"port_id", T::Number, false, {}},
        {"state", T::Enum, false, {"online", "offline"}}}},
      {"lun", true,
       {{"number", T::Number, false, {}},
        {"type", T::Number, false, {}},
        {"vendor", T::Text, false, {}},
        {"product", T::Text, false, {}},
        {"revision", T::Text, false, {}},
        {"capacity", T::Words, false, {}},
        {"device", T::Words, false, {}}}},
      {"file", true,
       {{"text", T::Text, true, {}},
        {"from", T::Text, false, {}},
        {"absent", T::Enum, false, {"yes", "no"}},
        {"open", T::Enum, false, {"ok", "fail"}},
        {"type", T::Words, false, {}}}},
      {"fault", false, {{"rule", T::Text, true, {}}}},
  };
}

// An empty string is refused, so callers need no length test of their own. The cast matters
// because isxdigit() is undefined for a negative char.
bool isHexStr(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isxdigit((unsigned char)c)) return false;
  return true;
}

// Only the syntax is tested and the parsed value is dropped; a caller that needs a range has to
// parse the number itself, as isPhyId() does.
bool isNum(const std::string &s) {
  uint64_t v;
  return parseNumber(s, &v);
}

bool isFlag(const std::string &s) { return s == "0" || s == "1"; }

// A mode is one of these exact lower-case names or else a number.
bool isFecMode(const std::string &m) {
  static const char *const kModes[] = {"none", "off", "auto", "fc", "firecode", "baser", "rs", "rs544", "unsupported"};
  for (const char *k : kModes)
    if (m == k) return true;
  return isNum(m);
}

// A comma, a bar and a plus all separate modes, so "fc,rs|auto" is tested as "fc", "rs" and
// "auto". Pieces are not skipped when empty: a trailing separator hands isFecMode() an empty
// string.
bool isFecList(const std::string &v) {
  size_t s = 0;
  while (true) {
    size_t e = v.find_first_of(",|+", s);
    std::string m = v.substr(s, e == std::string::npos ? std::string::npos : e - s);
    if (!isFecMode(m)) return false;
    if (e == std::string::npos) return true;
    // `e` is a valid index, so `s` is at most the length of `v`, where substr() still returns an
    // empty string instead of throwing.
    s = e + 1;
  }
}

// Two 16-bit halves around the first colon: "1:65535" passes and "1:65536" does not. The order of
// the tests matters, since `a` and `b` are uninitialized until both parses have succeeded.
bool isPhyId(const std::string &v) {
  size_t c = v.find(':');
  uint64_t a, b;
  return c != std::string::npos && parseNumber(v.substr(0, c), &a) && parseNumber(v.substr(c + 1), &b) && a <= 0xFFFF &&
         b <= 0xFFFF;
}

// "P/M" or "P": pending and maximum ring entries.
bool isPendingMax(const std::string &v) {
  // Only the first slash splits: "256/1024" is tested as 256 and 1024, while "1/2/3" leaves "2/3"
  // to be parsed as one number.
  size_t sl = v.find('/');
  if (sl == std::string::npos) return isNum(v);
  return isNum(v.substr(0, sl)) && isNum(v.substr(sl + 1));
}

std::vector<std::string> blankWords(const std::string &v) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && isspace((unsigned char)v[i])) ++i;
    size_t j = i;
    while (j < v.size() && !isspace((unsigned char)v[j])) ++j;
    // Trailing blanks bring `i` to the end with nothing after it, and this test keeps an empty
    // word out. " rx  tx " gives "rx" and "tx", then a last round with i == j == 8 that adds
    // nothing.
    if (j > i) w.push_back(v.substr(i, j - i));
    i = j;
  }
  return w;
}

// Keys whose value is a list of words: each word and its value checked, so that a typing
// error is reported rather than read as the default.
bool wordsOk(const std::string &key, const std::string &v) {
  // The rule is picked by the key's name alone, so kinds that share a name (`ip` of a function and
  // of an hba) share its rule. The `wwnn`, `wwpn` and `device` branches test `v` itself and not
  // these words, so blanks around their values are refused.
  std::vector<std::string> w = blankWords(v);
  if (key == "pause") {
    // "off" is accepted only as the single word: "off" passes, "rx off" fails. An empty value
    // passes, since there is no word to refuse.
    for (const auto &x : w)
      if (x != "autoneg" && x != "rx" && x != "tx" && !(x == "off" && w.size() == 1)) return false;
    return true;
  }
  if (key == "ring") {
    // Words come in name and size pairs, such as "rx 256/1024 tx 512". Refusing an odd count first
    // is what keeps w[i + 1] inside the vector below.
    if (w.size() % 2) return false;
    for (size_t i = 0; i < w.size(); i += 2)
      if ((w[i] != "rx" && w[i] != "tx" && w[i] != "mini" && w[i] != "jumbo") || !isPendingMax(w[i + 1])) return false;
    return true;
  }
  if (key == "capacity") {
    // The split is at the first 'x': "2048x512" gives 2048 and 512. A block count written with a
    // 0x prefix would therefore be cut at its own prefix.
    size_t x = v.find('x');
    return x != std::string::npos && isNum(v.substr(0, x)) && isNum(v.substr(x + 1));
  }
  if (key == "type") {  // [file]: chr|blk MAJ:MIN
    // The `type` of a [lun] is a Number and does not come here. The count is tested first so that
    // w[0] and w[1] exist.
    if (w.size() != 2 || (w[0] != "chr" && w[0] != "blk")) return false;
    size_t c = w[1].find(':');
    return c != std::string::npos && isNum(w[1].substr(0, c)) && isNum(w[1].substr(c + 1));
  }
  if (key == "ip") {  // A.B.C.D[/N] [gw A.B.C.D]
    if ((w.size() != 1 && w.size() != 3) || (w.size() == 3 && w[1] != "gw")) return false;
    struct in_addr in;
    size_t sl = w[0].find('/');
    // Without a slash `sl` is npos and substr() takes the whole word, so one call serves both
    // forms. inet_pton() returns 1 only for a full dotted quad.
    if (inet_pton(AF_INET, w[0].substr(0, sl).c_str(), &in) != 1) return false;
    if (sl != std::string::npos) {
      std::string n = w[0].substr(sl + 1);
      // The length and digit tests come before atoi(), which then sees one or two plain digits and
      // can meet neither a sign nor an overflow. "/32" passes and "/33" fails.
      if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos || atoi(n.c_str()) > 32)
        return false;
    }
    // The gateway goes to inet_pton() whole, so a prefix length on it is refused.
    return w.size() == 1 || inet_pton(AF_INET, w[2].c_str(), &in) == 1;
  }
  if (key == "wwnn" || key == "wwpn") {  // eight colon pairs, or 16 hex digits
    if (v.size() == 16) return isHexStr(v);
    // Eight pairs and seven colons make 8 * 2 + 7 = 23 characters; the colons are at indexes 2, 5,
    // 8 and so on to 20, where i % 3 is 2.
    if (v.size() != 23) return false;
    for (size_t i = 0; i < v.size(); ++i)
      if (i % 3 == 2 ? v[i] != ':' : !isxdigit((unsigned char)v[i])) return false;
    return true;
  }
  // "sd" alone is too short, and the upper bound leaves room for one to five lower-case letters
  // after it: "sda" passes, "sda1" fails on the digit.
  if (key == "device")  // [lun]: the disk node sdX
    return v.size() > 2 && v.size() < 8 && v.compare(0, 2, "sd") == 0 &&
           v.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 2) == std::string::npos;
  if (key == "lease") {  // dhclient|dhcpcd A.B.C.D expire Y/M/D h:m:s | dhcpv6 ADDR/N start= valid= preferred= rebind=
    // Guards the reads of w[1] in both forms below.
    if (w.size() < 2) return false;
    if (w[0] == "dhclient" || w[0] == "dhcpcd") {
      struct in_addr in;
      unsigned y, mo, d, hh, mm, ss;
      char tail;
      // The `%c` after the last number catches trailing text: "2031/4/9" converts three items,
      // "2031/4/9x" converts four and is refused. The ranges are compared only after the count is
      // right, as the variables are unset before that. Second 60 is let through, as a leap second
      // has it.
      return w.size() == 5 && inet_pton(AF_INET, w[1].c_str(), &in) == 1 && w[2] == "expire" &&
             sscanf(w[3].c_str(), "%u/%u/%u%c", &y, &mo, &d, &tail) == 3 && y >= 1970 && mo >= 1 && mo <= 12 && d >= 1 &&
             d <= 31 && sscanf(w[4].c_str(), "%u:%u:%u%c", &hh, &mm, &ss, &tail) == 3 && hh < 24 && mm < 60 && ss < 61;
    }
    if (w[0] != "dhcpv6") return false;
    struct in6_addr in6;
    if (inet_pton(AF_INET6, w[1].substr(0, w[1].find('/')).c_str(), &in6) != 1) return false;
    // The options may come in any order, and none is required.
    for (size_t i = 2; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      std::string n = w[i].substr(0, eq);
      // The test for a missing '=' has to come first: npos + 1 wraps to 0, and substr() would then
      // hand the whole word to isNum().
      if (eq == std::string::npos || (n != "start" && n != "valid" && n != "preferred" && n != "rebind") ||
          !isNum(w[i].substr(eq + 1)))
        return false;
    }
    return true;
  }
  if (key == "ipv6" || key == "gw6") {  // ADDR[/N] [global|link|site|host] [flags=N]; gw6: ADDR
    // `gw6` shares this branch but is held to one word without a slash, so the prefix and scope
    // checks below apply to `ipv6` alone. The test for an empty list comes first because w[0] is
    // read right after it.
    if (w.empty() || (key == "gw6" && (w.size() != 1 || w[0].find('/') != std::string::npos))) return false;
    struct in6_addr in6;
    size_t sl = w[0].find('/');
    if (inet_pton(AF_INET6, w[0].substr(0, sl).c_str(), &in6) != 1) return false;
    if (sl != std::string::npos) {
      std::string n = w[0].substr(sl + 1);
      // As for IPv4, digits and length are settled before atoi(): "/128" passes, "/129" and
      // "/0064" fail.
      if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos || atoi(n.c_str()) > 128)
        return false;
    }
    // Scope words and flags may follow the address in any order. compare() is harmless on a word
    // shorter than "flags=", and substr(6) runs only once the prefix has matched.
    for (size_t i = 1; i < w.size(); ++i)
      if (w[i] != "global" && w[i] != "link" && w[i] != "site" && w[i] != "host" &&
          !(w[i].compare(0, 6, "flags=") == 0 && isNum(w[i].substr(6))))
        return false;
    return true;
  }
  // Has to precede the loop, which refuses a word without '='. With more words, as in "off
  // mtu=1500", the value falls through and fails there.
  if (key == "rdma" && w.size() == 1 && w[0] == "off") return true;
  // The remaining keys are lists of name=value words. An empty list passes.
  for (const auto &x : w) {
    size_t eq = x.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    // The first '=' splits, so a value may hold further ones: "password=a=b" has the value "a=b".
    std::string n = x.substr(0, eq), val = x.substr(eq + 1);
    bool ok;
    // One branch per key; a key without a branch accepts any name. The `auth` values are not
    // looked at and may be empty. A `wol` password is whole bytes in hex, 2 to 32 digits, thus at
    // most 16 bytes; isHexStr() refuses an empty one.
    if (key == "phy") ok = (n == "addr" && isNum(val)) || (n == "id" && isPhyId(val));
    else if (key == "extphy") ok = (n == "cfg" || n == "cfg2") && isNum(val);
    else if (key == "cage") ok = (n == "inserted" || n == "txdisable" || n == "txreset" || n == "rxlos") && isFlag(val);
    else if (key == "fec") ok = (n == "active" && isFecMode(val)) || (n == "modes" && isFecList(val));
    else if (key == "wol") ok = ((n == "supported" || n == "enabled") && isNum(val)) ||
                               (n == "password" && isHexStr(val) && val.size() % 2 == 0 && val.size() <= 32);
    else if (key == "rdma") ok = (n == "mtu" && isNum(val)) || (n == "dev" && !val.empty());
    else if (key == "offload") ok = (n == "rx" || n == "tx" || n == "sg" || n == "tso" || n == "vxlan") && isFlag(val);
    else if (key == "link_modes") ok = (n == "supported" || n == "advertising") && isNum(val);
    else if (key == "params")
      ok = (n == "initial_r2t" || n == "max_r2t" || n == "imm_data" || n == "first_burst" || n == "max_burst" ||
            n == "erl" || n == "recovery_tmo") && isNum(val);
    else if (key == "auth")
      ok = n == "username" || n == "password" || n == "username_in" || n == "password_in";
    else if (key == "coalesce") {
      // The name must match one of these exactly, and its value must be a number, the adaptive_*
      // switches included.
      static const char *const kNames[] = {
          "rx_usecs", "rx_frames", "rx_usecs_irq", "rx_frames_irq", "tx_usecs", "tx_frames", "tx_usecs_irq",
          "tx_frames_irq", "stats_block_usecs", "adaptive_rx", "adaptive_tx", "pkt_rate_low", "rx_usecs_low",
          "rx_frames_low", "tx_usecs_low", "tx_frames_low", "pkt_rate_high", "rx_usecs_high", "rx_frames_high",
          "tx_usecs_high", "tx_frames_high", "sample_interval"};
      ok = false;
      for (const char *c : kNames) ok = ok || n == c;
      ok = ok && isNum(val);
    } else ok = true;
    if (!ok) return false;
  }
  return true;
}

// Text for the error message of checkValue() only. Nothing here is enforced, so a change to a rule
// in wordsOk() has to be repeated by hand. `module` has no entry because checkValue() reports it
// with its own message.
const char *wordsForm(const std::string &key) {
  if (key == "ip") return "A.B.C.D[/N] [gw A.B.C.D]";
  if (key == "ipv6") return "ADDR[/N] [global|link|site|host] [flags=N]";
  if (key == "gw6") return "IPv6 address";
  if (key == "lease") return "dhclient|dhcpcd ADDR expire Y/M/D h:m:s | dhcpv6 ADDR/N start= valid= preferred= rebind=";
  if (key == "device") return "sdX";
  if (key == "wwnn" || key == "wwpn") return "WWN as eight colon pairs";
  if (key == "pause") return "autoneg|rx|tx... | off";
  if (key == "ring") return "rx P/M tx P/M [mini P/M] [jumbo P/M]";
  if (key == "capacity") return "BLOCKSxSIZE";
  if (key == "type") return "chr|blk MAJ:MIN";
  if (key == "phy") return "addr=N id=0xHHHH:0xHHHH";
  if (key == "extphy") return "cfg=0xTTAA cfg2=0xTTAA (PHY type TT, MDIO address AA)";
  if (key == "cage") return "inserted txdisable txreset rxlos as 0/1";
  if (key == "fec") return "active=MODE modes=MODE,...";
  if (key == "wol") return "supported=N enabled=N password=HEX";
  if (key == "rdma") return "mtu=N dev=NAME | off";
  if (key == "offload") return "rx tx sg tso vxlan as 0/1";
  if (key == "link_modes") return "supported=N advertising=N";
  if (key == "params") return "initial_r2t= max_r2t= imm_data= first_burst= max_burst= erl= recovery_tmo=";
  if (key == "auth") return "username= password= username_in= password_in=";
  if (key == "coalesce") return "ethtool coalescing name=N";
  return "words";
}

}  // namespace

// Built on the first call, which C++11 makes safe between threads, and constant afterwards. The
// pointers handed out by findKind() and findKey() rely on this vector never being copied or
// changed.
const std::vector<KindDef> &schema() {
  static const std::vector<KindDef> s = makeSchema();
  return s;
}

// Null for an unknown kind. The result points into schema(), as keyIndex() requires of its
// argument.
const KindDef *findKind(const std::string &kind) {
  for (const auto &k : schema())
    if (kind == k.kind) return &k;
  return nullptr;
}

namespace {

// Each kind's keys by name (a description has thousands of keys to place).
const std::unordered_map<std::string, size_t> &keyIndex(const KindDef &k) {
  // One map per kind, in the order of schema(), giving a key's position in `keys`. emplace() keeps
  // the first entry, so a key listed twice in a kind would resolve to its first row.
  static const std::vector<std::unordered_map<std::string, size_t>> index = [] {
    std::vector<std::unordered_map<std::string, size_t>> v;
    for (const KindDef &d : schema()) {
      v.emplace_back();
      for (size_t i = 0; i < d.keys.size(); ++i) v.back().emplace(d.keys[i].key, i);
    }
    return v;
  }();
  // The kind's number is its distance from the start of the table: the third entry, `port`, gives
  // 2. `k` must therefore be an element of schema() itself; the subtraction is meaningless for a
  // copy.
  return index[(size_t)(&k - schema().data())];
}

}  // namespace

// Null when the kind has no such key, which leaves the error to the caller.
const KeyDef *findKey(const KindDef &k, const std::string &key) {
  const auto &ix = keyIndex(k);
  auto it = ix.find(key);
  return it == ix.end() ? nullptr : &k.keys[it->second];
}

// An unknown key gets the number of keys, one past the last known position: in `vnport`, `port_id`
// is 2 and any unknown key is 4. Unknown keys thus sort last and tie with each other.
size_t keyOrder(const KindDef &k, const std::string &key) {
  const auto &ix = keyIndex(k);
  auto it = ix.find(key);
  return it == ix.end() ? k.keys.size() : it->second;
}

// The largest value a number key's field holds: checked before it is narrowed.
uint64_t numberMax(const std::string &key) {
  // Limits go by the key's name without its kind, so a number key added elsewhere under one of
  // these names takes the same limit.
  if (key == "number" || key == "instance") return UINT64_MAX;  // LUN numbers, instance ids
  if (key == "rev" || key == "type") return 0xFF;
  if (key == "euid") return 0xFFFFFFFEull;  // (uid_t)-1 names nobody
  if (key == "mappers" || key == "temperature" || key == "phy_polls") return 0x7FFFFFFF;
  // Number keys not named above get the full unsigned 32-bit range.
  return 0xFFFFFFFFull;
}

// An empty result means the value is good; otherwise it is the message to show. The key's type
// picks the check, and Text, Number and Words then look at the key's name as well.
std::string checkValue(const KeyDef &k, const std::string &v) {
  // For the value "zz" of the key `mac`, bad("MAC") gives: bad MAC 'zz' for mac.
  auto bad = [&](const char *what) { return std::string("bad ") + what + " '" + v + "' for " + k.key; };
  switch (k.type) {
    case T::Text:
      // These texts name an image that has to exist; the null argument asks for the lookup alone.
      // An empty `mem` is accepted without a lookup, while an empty `dcbx` or `lldp` is looked up
      // like any other name.
      if (std::string(k.key) == "dcbx" || std::string(k.key) == "lldp")
        return answerImage(k.key, v, nullptr) ? "" : "missing image '" + v + "' (no such " + k.key + " answer)";
      if (std::string(k.key) == "mem")
        return v.empty() || memImage(v, nullptr) ? "" : "missing image '" + v + "' (no such memory image)";
      return "";
    case T::Number: {
      uint64_t n;
      if (!parseNumber(v, &n)) return bad("number");
      uint64_t max = numberMax(k.key);
      // The comparison is made in 64 bits, so an `mtu` of 4294967296 is refused here and cannot
      // become 0 in a 32-bit field. For `rev`, 255 passes and 256 is out of range.
      return n <= max ? "" : std::string(k.key) + " " + v + " out of range (at most " + std::to_string(max) + ")";
    }
    case T::Salt: {
      uint64_t n;
      if (v == "auto") return "";
      if (!parseNumber(v, &n)) return bad("salt");
      return n <= 0xFFFFFFFFull ? "" : std::string(k.key) + " " + v + " out of range (at most 4294967295)";
    }
    case T::Mac:
      return parseMac(v, nullptr) ? "" : bad("MAC");
    case T::AdapterPci:
    case T::Pci: {
      // `f` starts at 0 because an adapter's address has no function part and leaves it unset, yet
      // the test below reads it.
      unsigned d, b, dv, f = 0;
      char tail;
      // The plain form (nearly every address) without the scan; anything else as before.
      if (parsePlainPci(v, &d, &b, &dv, k.type == T::Pci ? &f : nullptr)) return dv < 32 && f < 8 ? "" : bad("PCI address");
      // The widths in the format are only upper limits, so the length is tested too: "0:3:0.1"
      // scans as four numbers but is not the full 12 characters of "0000:03:00.1". The adapter
      // form "0000:03:00" has 10. PCI allows 32 devices on a bus and 8 functions in a device.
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
      // The loop ends at the last colon-free part, so `n` is the number of parts: "1:2:3" parses
      // cleanly but counts 3 and is refused.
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
      // The size runs from 1 to 64 << 20, which is 67108864.
      if (v.compare(0, 6, "blank:") == 0) {
        uint64_t n;
        if (!parseNumber(v.substr(6), &n) || n == 0 || n > (64u << 20)) return bad("NVM size");
        return "";
      }
      // Only a name after the prefix is required; whether the file exists is not tested here.
      if (v.compare(0, 5, "file:") == 0) return v.size() > 5 ? "" : bad("NVM file");
      return v.empty() ? bad("NVM") : "";
    case T::Reg: {
      size_t eq = v.find('=');
      uint64_t a, x;
      // Address and value are each held to 32 bits. The order of the tests keeps `a` and `x` from
      // being read before both are parsed.
      if (eq == std::string::npos || !parseNumber(v.substr(0, eq), &a) || !parseNumber(v.substr(eq + 1), &x) ||
          a > 0xFFFFFFFFull || x > 0xFFFFFFFFull)
        return bad("register (0xADDR=0xVAL)");
      return "";
    }
    case T::Driver: {
      size_t sp = v.find(' ');
      // Exactly one space, with text on both sides: a leading, trailing or doubled space is
      // refused, and so is a third word.
      if (sp == std::string::npos || sp == 0 || v.find(' ', sp + 1) != std::string::npos || sp + 1 == v.size())
        return bad("driver (NAME VERSION)");
      return "";
    }
    case T::Named:
      return parseNamedValue(v, nullptr, nullptr) ? "" : bad("name=value");
    case T::Selftest: {
      size_t eq = v.find('=');
      uint64_t id;
      // Sixteen result words at most (the private request's record holds no more).
      if (eq == std::string::npos || !parseNumber(v.substr(0, eq), &id) || id > 15)
        return bad("self-test (ID=pass|fail|rv=N)");
      // For "3=rv=7" the first '=' leaves "rv=7", and the number tested is "7".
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
      // Two digits make a byte, so an odd count is refused, and isHexStr() refuses an empty list.
      // "0xFC=01020304" ends at 252 + 4 = 256 and passes; the same bytes at 0xFD give 257 and
      // fail.
      if (!isHexStr(h) || h.size() % 2 || off + h.size() / 2 > 256) return bad("config (OFFSET=HEXBYTES)");
      return "";
    }
    case T::Words:
      // `module` is typed as words but holds "none" or the name of a fixture, which the name=value
      // loop of wordsOk() would refuse.
      if (std::string(k.key) == "module")
        return v == "none" || moduleImage(v, nullptr) ? "" : "missing image '" + v + "' (no such module fixture)";
      // The joined text is a temporary that lives until the end of the full expression, long
      // enough for bad() to copy it into its message.
      return wordsOk(k.key, v) ? "" : bad((std::string(k.key) + " (" + wordsForm(k.key) + ")").c_str());
  }
  // Reached only by a type without a case above, whose value is then accepted unchecked.
  return "";
}

}  // namespace zvsim

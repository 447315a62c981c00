// One NVM read or write failed at each N in turn along a write road: the request answers as a
// clean run does, with the same images, or it answers a failure and leaves what it was not to
// change as it was. 867xx (K25): the multi-boot package, an option set and the iSCSI and FCoE
// boot setters, images compared by content; 7412 (L19): the legacy configuration store and the
// boot-agent setter, the whole NVM compared.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board867xx.h"
#include "../support/crash_86531.h"
#include "../support/crash_run.h"
#include "../support/fw_fixtures.h"
#include "../support/fwreq_process.h"
#include "../support/vpd_area.h"
#include "fixgen_verify.h"
#include "test_root.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

const bool g_inMemory = zvtest::hostsInMemory();

// ---------------------------------------------------------------- what a run leaves

uint32_t le32(const std::string &b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}

// An image of the 867xx directory copy in force: its bytes and whether a bundle not yet booted
// holds it.
struct Image {
  std::string bytes;
  bool pending = false;
  bool operator==(const Image &o) const { return bytes == o.bytes && pending == o.pending; }
  bool operator!=(const Image &o) const { return !(*this == o); }
};
using Images = std::map<uint32_t, Image>;  // by image type, the first entry of each

// The copy in force, read here as the board keeps it: the higher signed seq first (DIR1 on a
// tie), the first whose check word holds.
struct Copy {
  uint32_t at;
  int32_t seq;
  uint32_t n;
};

std::vector<Copy> validCopies(const std::string &nvm) {
  std::vector<Copy> copies;
  for (uint32_t at : {0x2000u, 0x3000u}) {
    const int32_t seq = (int32_t)le32(nvm, at);
    const uint32_t n = le32(nvm, at + 4);
    if ((uint32_t)seq == 0xFFFFFFFFu || (uint32_t)seq == 0xFFFFFFFEu || n > 149) continue;
    const uint32_t crc = zvmtest::Board867::crc(nvm.substr(at, 12 + 20 * n));
    if (__builtin_bswap32(crc) != le32(nvm, at + 12 + 20 * n)) continue;
    copies.push_back({at, seq, n});
  }
  std::stable_sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) { return a.seq > b.seq; });
  return copies;
}

// Where the image's check word lies, for every entry of every valid directory copy.
std::vector<uint32_t> checkWords(const std::string &nvm) {
  std::vector<uint32_t> out;
  for (const Copy &c : validCopies(nvm))
    for (uint32_t i = 0; i < c.n; ++i) {
      const uint32_t e = c.at + 12 + 20 * i, start = le32(nvm, e + 4), len = le32(nvm, e + 8);
      if (len >= 8) out.push_back(start + len - 4);
    }
  return out;
}

Images imagesInForce(const std::string &nvm, const std::string &pendingText) {
  const std::vector<Copy> copies = validCopies(nvm);
  Images out;
  if (copies.empty()) return out;
  std::vector<std::string> marks;
  std::istringstream in(pendingText);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 6, "image ") == 0) marks.push_back(line.substr(6));
  const Copy &c = copies.front();
  for (uint32_t i = 0; i < c.n; ++i) {
    const uint32_t e = c.at + 12 + 20 * i;
    const uint32_t type = le32(nvm, e), start = le32(nvm, e + 4), len = le32(nvm, e + 8);
    if (out.count(type)) continue;
    char mark[64];
    snprintf(mark, sizeof mark, "%u 0x%x %u", type, start, len);
    Image im;
    im.bytes = start < nvm.size() ? nvm.substr(start, len) : "";
    im.pending = std::find(marks.begin(), marks.end(), mark) != marks.end();
    out[type] = im;
  }
  return out;
}

// What an L19 NVM holds for the board: the images its head lists (the boot code and the first
// entry of each kind, by content and load address, wherever they lie), the spare number and the
// configuration blocks to the VPD.
std::map<std::string, std::string> legacyRecords(const std::string &nv) {
  auto word = [&](uint32_t at) { return __builtin_bswap32(le32(nv, at)); };
  std::map<std::string, std::string> m;
  m["spare number"] = nv.substr(0xE8, 16);
  m["configuration"] = nv.substr(0x100, 0x300);
  if (word(8)) m["boot code"] = nv.substr(word(12), 4 * word(8));
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t attr = word(0x18 + 12 * i);
    char name[24];
    snprintf(name, sizeof name, "type %08x", attr & 0xF0000001u);
    if ((attr & 0xFFFFFC) && !m.count(name)) {
      m[name] = nv.substr(word(0x1C + 12 * i), attr & 0xFFFFFC);
      // Where the chip loads it: the IPMI configuration table's follows the IPMI firmware.
      m[std::string(name) + " load address"] = nv.substr(0x14 + 12 * i, 4);
    }
  }
  return m;
}

// The image kinds an L19 directory lists more than once: a lookup that took a failed read for
// "not there" adds a second entry.
std::string twiceListed(const std::string &nv) {
  auto word = [&](uint32_t at) { return __builtin_bswap32(le32(nv, at)); };
  std::map<uint32_t, int> seen;
  std::string out;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t attr = word(0x18 + 12 * i);
    if ((attr & 0xFFFFFC) && ++seen[attr & 0xF0000001u] == 2) {
      char name[24];
      snprintf(name, sizeof name, "type %08x; ", attr & 0xF0000001u);
      out += name;
    }
  }
  return out;
}

// The records of `now` that are neither the old ones nor a clean run's.
std::string neitherOldNorNew(const std::string &now, const std::string &before, const std::string &after) {
  auto n = legacyRecords(now), b = legacyRecords(before), a = legacyRecords(after);
  std::vector<std::string> keys;
  for (const auto *m : {&n, &b, &a})
    for (const auto &kv : *m) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::string out;
  for (const std::string &k : keys)
    if (n[k] != b[k] && n[k] != a[k]) out += k + "; ";
  return out;
}

std::string describe(const Images &a, const Images &b) {
  std::string out;
  std::vector<uint32_t> types;
  for (const auto *m : {&a, &b})
    for (const auto &kv : *m) types.push_back(kv.first);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  for (uint32_t t : types) {
    auto x = a.find(t), y = b.find(t);
    if (x != a.end() && y != b.end() && x->second == y->second) continue;
    out += "type " + std::to_string(t) + (x == a.end() ? " absent" : x->second.pending ? " pending" : "") + " vs" +
           (y == b.end() ? " absent" : y->second.pending ? " pending" : "") + "; ";
  }
  return out;
}

// ---------------------------------------------------------------- the roads

enum class Family { k867xx, k7412, k864xx };

// A write road: what is run (fendrocli or zv-fwreq words), on a host of one adapter, after
// the files and requests that bring the board to where it starts.
struct Road {
  const char *name;
  Family family;
  const char *adapter;
  bool storage;  // the adapter's storage functions too (the boot setters find them)
  const char *program;
  Strings words;
  std::vector<std::pair<std::string, std::string>> files;  // host path, fixture
  std::vector<Strings> setup;                              // fendrocli words
  const char *staging;   // the staging file a setter keeps on failure, or null
  const char *readBack;  // fendrocli words (space-separated) whose answer must stay the old one
  // 867xx: a failure may leave the images a clean run changes half way (the package's regions
  // go one after the other); every other image stays as it was. 7412: the images move (room is
  // made by compaction), so what the NVM lists is compared, not its bytes.
  bool regions;
  std::vector<std::pair<uint32_t, std::string>> areas = {};  // NVM offset, bytes placed first
  std::vector<std::pair<std::string, std::string>> made = {};  // host path, bytes
  bool rebootAfterSetup = false;  // the bank the set-up's bundle made pending runs
  const char *hostFile = nullptr;  // a host of tests/hosts the adapter is taken from, else the built-in one
  // 7412 bundle: its images go in one after the other, so a failure may leave those before the
  // failing one new; each record is then the old one or a clean run's.
  bool bundle = false;
  // 7412 image upgrade: every EEPROM read before the first write is one the request needs (the
  // package check's, the directory lookups', the room search's): failed, it answers the read
  // failure with the NVM as it was, never "no room" or "no entry".
  bool readsBeforeWrite = false;
};

// ---------------------------------------------------------------- 867xx bundles

// A version text as the 867xx firmware images keep it: 16 bytes, every 4-byte group reversed.
std::string b4Text(std::string t) {
  t.resize(16, '\0');
  for (size_t i = 0; i < t.size(); i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
  return t;
}

std::string le32s(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) out.append(reinterpret_cast<const char *>(&w), 4);
  return out;
}

// A management-firmware bundle of a TIM1 8.51.2.0 and a MIM1 8.51.3.0 of `mimBytes` bytes.
std::string b4Bundle(uint32_t mimBytes) {
  std::string tim = b4Text("TIM 8.51.2.0"), mim = b4Text("MIM 8.51.3.0");
  mim.resize(mimBytes, '\0');
  std::string images = le32s({0x669955AA, 3, 1, 0x400000, 0, 0, (uint32_t)tim.size(), 0}) + tim +
                       le32s({0x669955AA, 3, 3, 0x400000, 0, 0, (uint32_t)mim.size(), 0}) + mim;
  return le32s({0xBDBDBDBD, 1, 2, (uint32_t)images.size()}) + images;
}

// The MIM1 size that leaves K25's NVM, after the bundle, too little room for the package
// version clear that follows it (a page short of an NVM_CFG1).
constexpr uint32_t kK25FillingMim = 0xE3000;

// L19's VPD with a 56-character name the decoder does not take.
const std::string kLongNameVpd = zvtest::vpdArea("Zavren Lorexa II 7419 Dual Port 1GbE Adapter (rev B) OEM",
                                                 {{"PN", "ZV-7419-SIM"}, {"EC", "E1"}, {"SN", "L19SIM0001"}, {"MN", "7a11"}});

const Road kRoads[] = {
    {"K25Package", Family::k867xx, "K25", false, "fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.wbi"},
     {{"/tmp/k25.wbi", "k25.wbi"}}, {}, nullptr, nullptr, true},
    {"K25Option", Family::k867xx, "K25", false, "zv-fwreq", {"vmnic30", "cfg", "9=1", "-noreset"}, {}, {}, nullptr, nullptr,
     false},
    {"K25IscsiBoot", Family::k867xx, "K25", true, "fendrocli", {"-t", "port", "-b", "iscsibootcfg867xx", "setcli", "Port_0_59_0_1"},
     {}, {{"-t", "port", "-b", "iscsibootcfg867xx", "setgenparamscli", "Port_0_59_0_1", "-o", "iSCSI"}},
     "/tmp/ISCSIBootCfg_Port_0_59_0_1", nullptr, false},
    {"K25FcoeBoot", Family::k867xx, "K25", true, "fendrocli", {"-t", "port", "-b", "fcoebootcfg867xx", "setcli", "Port_0_59_0_1"},
     {}, {{"-t", "port", "-b", "fcoebootcfg867xx", "setgenparamscli", "Port_0_59_0_1", "-v", "7"}},
     "/tmp/FCoEBootCfg_Port_0_59_0_1", nullptr, false},
    {"L19ConfigSave", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "toe-cfg", "58=1", "save"}, {}, {}, nullptr,
     nullptr, false},
    // Over a VPD the decoder does not take whole: a store that leaves it, and an edit of it.
    {"L19SaveLongVpd", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "toe-cfg", "13=1", "save"}, {}, {}, nullptr,
     nullptr, false, {{0x300, kLongNameVpd}}},
    {"L19VpdEditLongVpd", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "toe-cfg", "58=X", "save"}, {}, {}, nullptr,
     nullptr, false, {{0x300, kLongNameVpd}}},
    // The defaults take the chip's device IDs from a register read.
    {"L19Defaults", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "toe-cfg", "default", "save"}, {}, {}, nullptr,
     nullptr, false},
    {"L19BootAgent", Family::k7412, "L19", false, "fendrocli", {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_3_0_0", "-n", "7"},
     {}, {}, nullptr, "-t port -b wbabootcfg getcli Port_0_3_0_0", false},
    {"L19BootAgentImage", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "_upgrade", "-F", "-wba", "/tmp/wba.bin"},
     {{"/tmp/wba.bin", "l7412-wba-1639.bin"}}, {}, nullptr, nullptr, true, {}, {}, false, nullptr, false, true},
    // Three images, each written after the one before: the directory lookups of the second and
    // third are the first reads after a write.
    {"L19IpmiBundle", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "_upgrade", "-F", "-ipmi", "/tmp/ipmi.bin"},
     {{"/tmp/ipmi.bin", "l7412-ipmi-bundle.bin"}}, {}, nullptr, nullptr, true, {}, {}, false, nullptr, true, true},
    // The same through the bridge's upgrade command: the package check looks the IPMI images up
    // in the directory first.
    {"L19IpmiBundleChecked", Family::k7412, "L19", false, "zv-fwreq", {"vmnic0", "upgrade", "-F", "-ipmi", "/tmp/ipmi.bin"},
     {{"/tmp/ipmi.bin", "l7412-ipmi-bundle.bin"}}, {}, nullptr, nullptr, true, {}, {}, false, nullptr, true, true},
    // The boot agent of a KeenAN port with a booting iSCSI partition: the boot record, the
    // partition's record and the link settings, old or new together.
    {"K25BootAgent", Family::k867xx, "K25", true, "fendrocli",
     {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_0", "-s", "25_Gbps"}, {}, {}, nullptr,
     "-t port -b wbabootcfg getcli Port_0_59_0_0", false},
    // A port whose KeenAN capability comes from the management firmware version.
    {"K1PBootAgent", Family::k867xx, "K1P", false, "fendrocli",
     {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_97_0_0", "-s", "25_Gbps"}, {}, {}, nullptr,
     "-t port -s linkSettings getcli Port_0_97_0_0", false, {}, {}, false, "npar-867xx-edges.conf"},
    // Port 1's staged FCoE: the record of every port is read before the defaults are written.
    // Port 0's staged iSCSI goes in first, so a failure of port 1's write (cb23:0x60000: this
    // road writes no SEEPROM) puts it back.
    {"BN4DefaultCfg", Family::k864xx, "BN4", false, "fendrocli", {"-t", "adapter", "-s", "defCfg", "setcli", "Adapter_0_7_0"},
     {}, {{"-t", "adapter", "-s", "defCfg", "setFilecli", "Adapter_0_7_0", "1", "--fcoe", "Enabled"},
          {"-t", "adapter", "-s", "defCfg", "setFilecli", "Adapter_0_7_0", "0", "--iscsi", "Enabled"}},
     "/tmp/DefaultCfg_Adapter_0_7_0", "-t adapter -s defCfg getcli Adapter_0_7_0", false},
    // The package over a board that runs the bank a first package made pending: the new
    // bundle goes to a bank that has images, so a failure withdraws it whole.
    {"K25PackageOverBank", Family::k867xx, "K25", false, "fendrocli",
     {"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.wbi"}, {{"/tmp/k25.wbi", "k25.wbi"}},
     {{"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.wbi"}}, nullptr, nullptr, true, {}, {}, true},
    {"K25BootAgentImage", Family::k867xx, "K25", false, "zv-fwreq", {"vmnic30", "upgrade", "-noreset", "-F", "-wba", "/tmp/wba.rom"},
     {{"/tmp/wba.rom", "wba-chain.rom"}}, {}, nullptr, nullptr, false},
    {"K25Bundle", Family::k867xx, "K25", false, "zv-fwreq", {"vmnic30", "upgrade", "-noreset", "-F", "-mfw", "/tmp/mfw.bin"},
     {}, {}, nullptr, nullptr, false, {}, {{"/tmp/mfw.bin", b4Bundle(16)}}},
    // The same bundle while bank 1 runs: it goes to bank 0, whose images it can give back.
    {"K25BundleOverBank", Family::k867xx, "K25", false, "zv-fwreq",
     {"vmnic30", "upgrade", "-noreset", "-F", "-mfw", "/tmp/mfw.bin"}, {{"/tmp/k25.wbi", "k25.wbi"}},
     {{"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.wbi"}}, nullptr, nullptr, false, {},
     {{"/tmp/mfw.bin", b4Bundle(16)}}, true},
};

// The request failed: its op and effect, and the shards its sweep is cut into.
struct Rule {
  const char *road;
  const char *op, *effect;
  int shards;
  size_t stride = 1;  // every stride-th request of the clean run failed (a sample of a long sweep)
};

const Rule kRules[] = {
    {"K25Package", "cb23:0x50000", "rv=1", 10},  {"K25Package", "cb23:0x20000", "rv=1", 1},
    {"K25Package", "cb23:0x10000", "rv=1", 1},   {"K25Option", "cb23:0x50000", "rv=1", 1},
    {"K25Option", "cb23:0x20000", "rv=1", 1},    {"K25Option", "cb23:0x10000", "rv=1", 1},
    {"K25IscsiBoot", "cb23:0x50000", "rv=1", 3}, {"K25IscsiBoot", "cb23:0x20000", "rv=1", 1},
    {"K25FcoeBoot", "cb23:0x50000", "rv=1", 1}, {"K25FcoeBoot", "cb23:0x20000", "rv=1", 1},
    {"L19ConfigSave", "ethtool:GEEPROM", "errno=EIO", 1}, {"L19ConfigSave", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19SaveLongVpd", "ethtool:GEEPROM", "errno=EIO", 1}, {"L19SaveLongVpd", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19VpdEditLongVpd", "ethtool:GEEPROM", "errno=EIO", 1}, {"L19VpdEditLongVpd", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19Defaults", "priv:3", "errno=EIO", 1}, {"L19Defaults", "ethtool:GEEPROM", "errno=EIO", 1},
    {"L19Defaults", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19BootAgent", "ethtool:GEEPROM", "errno=EIO", 1},  {"L19BootAgent", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19BootAgentImage", "ethtool:GEEPROM", "errno=EIO", 1}, {"L19BootAgentImage", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19IpmiBundle", "ethtool:GEEPROM", "errno=EIO", 1}, {"L19IpmiBundle", "ethtool:SEEPROM", "errno=EIO", 1},
    {"L19IpmiBundleChecked", "ethtool:GEEPROM", "errno=EIO", 1},
    {"K25BootAgent", "cb23:0x50000", "rv=1", 1}, {"K25BootAgent", "cb23:0x20000", "rv=1", 1},
    {"K25BootAgent", "cb23:0x10000", "rv=1", 1}, {"K1PBootAgent", "cb23:0x50000", "rv=1", 1},
    {"BN4DefaultCfg", "cb23:0x50000", "rv=1", 1}, {"BN4DefaultCfg", "cb23:0x60000", "rv=1", 1},
    // Some 500 reads: every third, in shards; every put-file request.
    {"K25PackageOverBank", "cb23:0x50000", "rv=1", 4, 3}, {"K25PackageOverBank", "cb23:0x20000", "rv=1", 1},
    {"K25PackageOverBank", "cb23:0x10000", "rv=1", 1},
    {"K25BootAgentImage", "cb23:0x50000", "rv=1", 1}, {"K25BootAgentImage", "cb23:0x20000", "rv=1", 1},
    {"K25BootAgentImage", "cb23:0x10000", "rv=1", 1},
    {"K25Bundle", "cb23:0x50000", "rv=1", 1}, {"K25Bundle", "cb23:0x20000", "rv=1", 1},
    {"K25Bundle", "cb23:0x10000", "rv=1", 1},
    {"K25BundleOverBank", "cb23:0x50000", "rv=1", 1}, {"K25BundleOverBank", "cb23:0x20000", "rv=1", 1},
    {"K25BundleOverBank", "cb23:0x10000", "rv=1", 1},
};

const Road &roadOf(const Rule &r) {
  for (const Road &road : kRoads)
    if (strcmp(road.name, r.road) == 0) return road;
  return kRoads[0];
}

// The built-in host's adapter alone, with its storage functions when asked.
zvsim::HostSpec hostOf(const Road &road) {
  zvsim::HostSpec h = zvtest::oneAdapterHost(road.adapter);
  if (road.hostFile) {
    const zvsim::HostSpec file = zvsim::HostSpec::fromFile(std::string(ZV_HOSTS_DIR) + "/" + road.hostFile);
    const auto ours = [&](const std::string &a) { return a == road.adapter; };
    h.sections().clear();
    for (const zvsim::Section &s : file.sections())
      if (s.kind == "host" || (s.kind == "adapter" && ours(s.name)) ||
          (s.kind == "port" && ours(s.name.substr(0, s.name.find('.')))) ||
          (s.kind == "function" && ours(s.get("adapter"))))
        h.sections().push_back(s);
  }
  if (!road.storage) return h;
  std::string prefix = road.adapter;
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::tolower);
  prefix += "-";
  const zvsim::HostSpec all = zvsim::HostSpec::builtin();
  for (const zvsim::Section &s : all.sections())
    if (s.name.compare(0, prefix.size(), prefix) == 0) h.sections().push_back(s);
  return h;
}

std::string answerOf(const zvtest::FwReqRun &r) {
  if (r.killed) return "killed";
  const size_t p = r.out.rfind("result=");
  if (p != std::string::npos) return r.out.substr(p, r.out.find('\n', p) - p);
  const size_t m = r.out.rfind("Message: ");
  return m == std::string::npos ? r.out : r.out.substr(m, r.out.find('\n', m) - m);
}

// zv-fwreq's 95: written, the adapter to be reset.
bool failure(const std::string &answer) {
  return answer.compare(0, 15, "Message: Failed") == 0 ||
         (answer.compare(0, 7, "result=") == 0 && answer != "result=0" && answer != "result=95");
}

// ---------------------------------------------------------------- reads that may fail

// Who made a read of a clean run, told from what the reads read: a directory load starts a
// group (the upgrade engine reads the 32-byte heads of DIR1 and then DIR2, the adapter layer 8
// bytes of each), and a group that reads an image's check word alone is a CRC check. Of the
// adapter layer's groups, one that starts with the 4-byte NVM magic word is the firmware
// information (versions, VPD), and the first that reads one whole NVM_CFG1 after the start or
// after a write is the port identification's stored features (the library keeps them until it
// writes); every other group is a reader of the records a request works on.
enum class Reader { engine, adapterLayer, crcCheck, firmwareInfo, storedFeatures, legacyHead };

// The readers whose failed reads may leave the clean answer, and why. Any other read of an
// 867xx road (the engine's directory, image and configuration loads, the adapter layer's loads
// of the records a setter reads) is a failure when it fails: before the first write the request
// answers a read failure and leaves the NVM byte for byte as it was; after it, never the clean
// answer (the writes are put back, or the answer says what is in force). Not on the other
// roads: the 7412 ones read their EEPROM in 1 KiB pieces with no directory that would tell a
// reader (their image roads tell the adapter layer's 512-byte reads apart: `readsBeforeWrite`),
// and BN4's reads are the 864xx engine's, whose sweep (nvm_fault_sweep_test) checks its reads
// before the first write itself.
struct MayFail {
  Reader reader;
  const char *why;
};
const MayFail kMayFail[] = {
    {Reader::firmwareInfo,
     "the firmware information of the adapter list (the magic word, the boot-agent chain, the version words of "
     "NVM_CFG1, the WCM, PLDM and init-HW versions, the VPD): its texts fill the version and VPD lines, which no "
     "write road decides from or shows; a request reads again, through its own loads, all it writes from"},
    {Reader::storedFeatures,
     "the port identification's features of the stored NVM_CFG1: they give the port shutdown mode alone, a line "
     "of the port information that no write road decides from or shows; the setters read the stored NVM_CFG1 "
     "again whole before they edit it"},
    {Reader::legacyHead,
     "the 7412 adapter layer's 512-byte reads of the NVM head (the identity, version and VPD lines): a request "
     "goes on without them and reads again, through the engine, all it writes from"},
    {Reader::crcCheck,
     "the CRC check of every image before a package (and the listing after it): a mismatch, or an image it "
     "could not read, only warns; the package's own loads read again what they need"},
};

const MayFail *mayFail(Reader r) {
  for (const MayFail &m : kMayFail)
    if (m.reader == r) return &m;
  return nullptr;
}

const char *readerName(Reader r) {
  switch (r) {
    case Reader::engine: return "engine";
    case Reader::adapterLayer: return "adapter layer";
    case Reader::crcCheck: return "CRC check";
    case Reader::firmwareInfo: return "firmware information";
    case Reader::storedFeatures: return "port identification";
    case Reader::legacyHead: return "7412 adapter layer";
  }
  return "?";
}

// The 7412 engine reads before the first write whose failure has an answer of its own, and why.
struct OwnAnswer {
  const char *road;
  uint32_t offset, size;
  const char *answer, *why;
};
const OwnAnswer kOwnAnswers[] = {
    {"L19BootAgentImage", 0x154, 4, "result=99",
     "the boot agent's PCI ID check: \"Reading VID/DID from NVM failed.\" with no code of its own"},
};

struct CleanRead {
  uint32_t offset, size;
  size_t writesBefore;  // put-file and write requests of the clean run before it
  Reader reader;
  size_t group = 0;  // the directory load it follows, counted from the run's first
};

bool nvmWriteOp(const std::string &op) { return op == "cb23:0x10000" || op == "cb23:0x20000" || op == "cb23:0x60000"; }

constexpr uint32_t kNvmCfg1Bytes = 4240;  // one NVM_CFG1, read in pieces after its directory load

// The NVM reads of an 867xx clean run in order, each with its reader. `words`: where the images'
// check words lie, before and after the run.
std::vector<CleanRead> cleanReads(const zvsim::Journal &run, const std::vector<uint32_t> &words) {
  std::vector<CleanRead> out;
  size_t writes = 0;
  for (const zvsim::JournalEntry &e : run.entries()) {
    const std::string op = e.get("op");
    if (op == "cb23:0x50000")
      out.push_back({(uint32_t)strtoul(e.get("param_offset").c_str(), nullptr, 0),
                     (uint32_t)strtoul(e.get("param_size").c_str(), nullptr, 0), writes, Reader::engine});
    else if (nvmWriteOp(op))
      ++writes;
  }
  size_t from = 0;
  Reader kind = Reader::engine;
  bool featuresDue = true;  // no identification has read the stored features since the start or a write
  size_t writesSeen = 0, groups = 0;
  const auto close = [&](size_t to) {
    bool crc = false;
    for (size_t i = from; i < to; ++i)
      crc |= out[i].size == 4 && std::find(words.begin(), words.end(), out[i].offset) != words.end();
    Reader r = crc ? Reader::crcCheck : kind;
    if (r == Reader::adapterLayer && from < to) {
      if (out[from].writesBefore != writesSeen) featuresDue = true, writesSeen = out[from].writesBefore;
      // Past the directory load: the heads, the copy in force checked, its header and entries.
      uint32_t past = 0;
      for (size_t i = from + 5; i < to; ++i) past += out[i].size;
      if (to - from > 5 && past == kNvmCfg1Bytes && featuresDue) r = Reader::storedFeatures, featuresDue = false;
    }
    for (size_t i = from; i < to; ++i) out[i].reader = r, out[i].group = groups;
    ++groups;
  };
  for (size_t i = 0; i < out.size(); ++i) {
    const bool adapter = out[i].offset == 0x2000 && out[i].size == 8;
    const bool engine = out[i].offset == 0x2000 && out[i].size == 32 && i + 1 < out.size() &&
                        out[i + 1].offset == 0x3000 && out[i + 1].size == 32;
    const bool magic = out[i].offset == 0 && out[i].size == 4 && i + 1 < out.size() && out[i + 1].offset == 0x2000 &&
                       out[i + 1].size == 8;
    if (!adapter && !engine && !magic) continue;
    close(i);
    from = i;
    kind = magic ? Reader::firmwareInfo : adapter ? Reader::adapterLayer : Reader::engine;
    if (magic) ++i;  // the directory load that follows is the same group's
  }
  close(out.size());
  return out;
}

// The answer of a request whose NVM read failed, as each program gives the engine's code 4.
std::string readFailure(const Road &road) {
  return strcmp(road.program, "zv-fwreq") == 0 ? "result=4" : "Message: Failed, nvram read error";
}

bool bootSetter(const Road &road) {
  return std::find(road.words.begin(), road.words.end(), "-b") != road.words.end();
}

// A boot setter answers the read failure of its records; the reads the library's set makes
// just before its first write (the stored NVM_CFG1 it edits, or the directory that finds the
// image it replaces) answer as that set fails.
bool readFailureAnswer(const Road &road, const std::vector<CleanRead> &reads, size_t at, const std::string &answer) {
  if (!bootSetter(road)) return answer == readFailure(road);
  size_t last = 0;
  for (const CleanRead &r : reads)
    if (r.writesBefore == 0) last = r.group;
  return answer == "Message: Failed, Cfg Read Error" ||
         (reads[at].group == last && answer == "Message: Failed, Cfg Update Error");
}

Strings split(const char *words) {
  Strings out;
  std::istringstream in(words ? words : "");
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string readOr(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "(absent)";
  fclose(f);
  return zvtest::readFile(path);
}

// The rest of the line that starts with `head`, or "".
std::string lineAfter(const std::string &text, const std::string &head) {
  const size_t at = text.find(head);
  if (at == std::string::npos) return "";
  const size_t from = at + head.size();
  return text.substr(from, text.find('\n', from) - from);
}

std::string b4Name(uint32_t type) {
  static const std::map<uint32_t, std::string> names = {{1, "TIM1"}, {2, "TIM2"}, {3, "MIM1"}, {4, "MIM2"}, {17, "LIM"}};
  const auto it = names.find(type);
  return it == names.end() ? "type " + std::to_string(type) : it->second;
}

// What a run leaves: the NVM, and for a setter its staging file.
struct State {
  std::string nvm, pending, staging;
};

State stateOf(const zvsim::Session &s, const Road &road) {
  const std::string dir = s.dir() + "/state/adapters/" + road.adapter + "/";
  return {zvtest::readFile(dir + "nvm.bin"), zvtest::readFile(dir + "mfw.pending"),
          road.staging ? zvtest::readFile(s.root(road.staging)) : ""};
}

struct Sweep {
  const Rule *rule;
  int shard;
};

std::string sweepName(const testing::TestParamInfo<Sweep> &p) {
  std::string op = p.param.rule->op;
  op = op.substr(op.find_first_of(":") + 1);
  std::string name = std::string(p.param.rule->road) + "_" + op;
  if (p.param.rule->shards > 1) name += "_" + std::to_string(p.param.shard + 1) + "of" + std::to_string(p.param.rule->shards);
  for (char &c : name)
    if (!isalnum((unsigned char)c)) c = '_';
  return name;
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> out;
  for (const Rule &r : kRules)
    for (int k = 0; k < r.shards; ++k) out.push_back({&r, k});
  return out;
}

void PrintTo(const Sweep &s, std::ostream *os) { *os << s.rule->road << " " << s.rule->op << " shard " << s.shard; }

class FailedRequest : public testing::TestWithParam<Sweep> {};

TEST_P(FailedRequest, AnswersAsACleanRunOrFailsWithTheOldNvm) {
  const Rule &rule = *GetParam().rule;
  const Road &road = roadOf(rule);
  zvsim::Session s(hostOf(road));
  for (const auto &f : road.files) zvtest::placeFile(s.root(), f.first, zvtest::fwFixture(f.second));
  for (const auto &f : road.made) zvtest::placeFile(s.root(), f.first, f.second);
  for (const auto &a : road.areas) ASSERT_EQ(zvtest::writeNvm(s.dir(), road.adapter, a.first, a.second), "");
  for (const Strings &w : road.setup) {
    const std::string answer = answerOf(zvtest::runProgram("fendrocli", w));
    ASSERT_FALSE(failure(answer)) << answer;
  }
  if (road.rebootAfterSetup) {
    ASSERT_EQ(zvtest::runProgram("zvsim-ctl", {"reboot", road.adapter}).err, "");
  }
  const std::string bootFile = s.dir() + "/state/adapters/" + road.adapter + "/boot/mfw";
  const zvtest::StateCopy start(s);
  const State before = stateOf(s, road);
  const Strings readBack = split(road.readBack);
  const std::string oldReadBack = readBack.empty() ? "" : zvtest::runProgram("fendrocli", readBack).out;

  // A clean run: its answer, what it leaves, and how many of the requests it makes.
  const auto mark = s.journal().mark();
  const std::string clean = answerOf(zvtest::runProgram(road.program, road.words));
  const size_t requests = s.journal().since(mark).where(std::string("op=") + rule.op).size();
  const State after = stateOf(s, road);
  ASSERT_FALSE(failure(clean)) << clean;
  ASSERT_GT(requests, 0u);
  ASSERT_NE(before.nvm, after.nvm) << "a clean run writes";
  const Images imagesBefore = imagesInForce(before.nvm, before.pending);
  const Images imagesAfter = imagesInForce(after.nvm, after.pending);
  // The reads of an 867xx road, told apart by what they read.
  std::vector<CleanRead> reads;
  if (road.family == Family::k867xx && strcmp(rule.op, "cb23:0x50000") == 0) {
    std::vector<uint32_t> words = checkWords(before.nvm), later = checkWords(after.nvm);
    words.insert(words.end(), later.begin(), later.end());
    reads = cleanReads(s.journal().since(mark).where("op=cb23:*"), words);
    ASSERT_EQ(reads.size(), requests);
  }
  // The EEPROM reads of a 7412 road, with the writes of the clean run before each: the adapter
  // layer reads the head in 512-byte pieces (identity and VPD), the engine and the package check
  // in 1 KiB pieces or less.
  std::vector<CleanRead> legacyReads;
  if (road.readsBeforeWrite && strcmp(rule.op, "ethtool:GEEPROM") == 0) {
    size_t writes = 0;
    const zvsim::Journal run = s.journal().since(mark).where("op=ethtool:*");
    for (const zvsim::JournalEntry &e : run.entries()) {
      const std::string op = e.get("op");
      const uint32_t len = (uint32_t)strtoul(e.get("len").c_str(), nullptr, 0);
      if (op == "ethtool:GEEPROM")
        legacyReads.push_back({(uint32_t)strtoul(e.get("off").c_str(), nullptr, 0), len, writes,
                               len == 512 ? Reader::legacyHead : Reader::engine});
      else if (op == "ethtool:SEEPROM")
        ++writes;
    }
    ASSERT_EQ(legacyReads.size(), requests);
  }

  zvtest::KillScratch kept;
  std::vector<std::string> failed;
  const size_t per = (requests + rule.shards - 1) / rule.shards;
  const size_t first = 1 + per * GetParam().shard, last = std::min(requests, per * (GetParam().shard + 1));
  const std::string bootBefore = readOr(bootFile);
  for (size_t n = first; n <= last; ++n) {
    if ((n - 1) % rule.stride != 0) continue;
    SCOPED_TRACE(std::string(road.name) + ": request " + std::to_string(n) + " of " + std::to_string(requests) + " (" +
                 rule.op + ") failed");
    start.restore();
    if (road.staging) zvtest::placeFile(s.root(), road.staging, before.staging);
    s.fault(std::string(road.adapter) + " " + rule.op + " " + rule.effect + " nth=" + std::to_string(n));
    const zvtest::FwReqRun run = zvtest::runProgram(road.program, road.words);
    const std::string answer = answerOf(run);
    s.clearFaults();
    const State now = stateOf(s, road);
    if (!reads.empty() && !mayFail(reads[n - 1].reader)) {
      const CleanRead &r = reads[n - 1];
      char what[96];
      snprintf(what, sizeof what, "%u bytes at 0x%x, read by the %s", r.size, r.offset, readerName(r.reader));
      if (r.writesBefore == 0) {
        EXPECT_TRUE(readFailureAnswer(road, reads, n - 1, answer)) << what << ", failed before the first write: " << answer;
        EXPECT_TRUE(now.nvm == before.nvm && now.pending == before.pending)
            << what << ": a request refused before its first write leaves the NVM as it was";
      } else {
        EXPECT_NE(answer, clean) << what << ", failed after a write, answered as if it had been read";
      }
    }
    // The clean run found room: a failed read is never "no room", before the first write or after it.
    if (!legacyReads.empty()) {
      EXPECT_NE(answer, "result=27") << "a failed read answered as no room";
    }
    if (!legacyReads.empty() && legacyReads[n - 1].writesBefore == 0 && !mayFail(legacyReads[n - 1].reader)) {
      const CleanRead &r = legacyReads[n - 1];
      char what[96];
      snprintf(what, sizeof what, "%u bytes at 0x%x, read by the %s", r.size, r.offset, readerName(r.reader));
      std::string expected = readFailure(road);
      for (const OwnAnswer &o : kOwnAnswers)
        if (strcmp(o.road, road.name) == 0 && o.offset == r.offset && o.size == r.size) expected = o.answer;
      EXPECT_EQ(answer, expected) << what << ", failed before the first write";
      EXPECT_TRUE(now.nvm == before.nvm) << what << ": a request refused before its first write leaves the NVM as it was";
    }
    if (road.family == Family::k867xx && answer != clean && !failure(answer)) {
      // Firmware in force whose package version clear failed after it: a success that says a
      // reboot is due, the firmware as a clean run leaves it, NVM_CFG1 as it was.
      EXPECT_EQ(answer, "result=95");
      Images expected = imagesAfter;
      if (imagesBefore.count(10)) expected[10] = imagesBefore.at(10);
      EXPECT_EQ(describe(imagesInForce(now.nvm, now.pending), expected), "") << "images of a success with a warning";
      continue;
    }
    if (answer == clean) {
      if (road.family == Family::k867xx) {
        EXPECT_EQ(describe(imagesInForce(now.nvm, now.pending), imagesAfter), "") << "images unlike a clean run's";
      } else if (road.regions) {
        EXPECT_TRUE(legacyRecords(now.nvm) == legacyRecords(after.nvm)) << "images unlike a clean run's";
        EXPECT_EQ(twiceListed(now.nvm), "") << "kinds listed twice";
      } else {
        EXPECT_TRUE(now.nvm == after.nvm) << "NVM unlike a clean run's";
      }
      if (road.staging) {
        EXPECT_EQ(now.staging, "") << "a clean run takes the staging file";
      }
      continue;
    }
    EXPECT_TRUE(failure(answer)) << answer;
    if (road.family != Family::k867xx) {
      if (road.bundle) {
        EXPECT_EQ(neitherOldNorNew(now.nvm, before.nvm, after.nvm), "") << "records neither old nor new";
        EXPECT_EQ(twiceListed(now.nvm), "") << "kinds listed twice";
        failed.push_back(kept.keep(zvtest::nvmPath(s, road.adapter), std::to_string(n)));
      } else if (road.regions) {
        EXPECT_TRUE(legacyRecords(now.nvm) == legacyRecords(before.nvm)) << "images changed by a failed request";
        failed.push_back(kept.keep(zvtest::nvmPath(s, road.adapter), std::to_string(n)));
      } else {
        EXPECT_TRUE(now.nvm == before.nvm) << "NVM changed by a failed request";
      }
    } else {
      // Every image as it was, but those of a bundle that could not be withdrawn: the answer
      // says a reboot runs them and names them.
      const Images images = imagesInForce(now.nvm, now.pending);
      const bool rebootSaid = run.out.find("Reboot Required: true") != std::string::npos;
      const std::string named = " " + lineAfter(run.out, "Pending Images: ") + " ";
      Images left = images;
      for (auto &kv : left) {
        if (rebootSaid && kv.second.pending && named.find(" " + b4Name(kv.first) + " ") != std::string::npos)
          kv.second = imagesBefore.count(kv.first) ? imagesBefore.at(kv.first) : Image{"(absent)", false};
      }
      for (auto it = left.begin(); it != left.end();)
        it = it->second.bytes == "(absent)" ? left.erase(it) : std::next(it);
      EXPECT_EQ(describe(left, imagesBefore), "") << "images changed by a failed request";
      // A bundle named pending stays whole, as a clean run places it: no bank mixes images.
      if (rebootSaid) {
        for (const auto &kv : imagesAfter) {
          if (!kv.second.pending) continue;
          EXPECT_NE(named.find(" " + b4Name(kv.first) + " "), std::string::npos) << "type " << kv.first << " not named";
          EXPECT_TRUE(images.count(kv.first) && images.at(kv.first) == kv.second) << "type " << kv.first;
        }
      }
      if (road.regions) failed.push_back(kept.keep(zvtest::nvmPath(s, road.adapter), std::to_string(n)));
      // After a reboot the old firmware runs, unless the answer said otherwise.
      EXPECT_EQ(zvtest::runProgram("zvsim-ctl", {"reboot", road.adapter}).err, "");
      if (!rebootSaid) {
        EXPECT_EQ(readOr(bootFile), bootBefore) << "the firmware that runs after a reboot";
      }
    }
    if (road.staging) {
      EXPECT_EQ(now.staging, before.staging) << "the staging file stays for another try";
    }
    if (!readBack.empty()) {
      EXPECT_EQ(zvtest::runProgram("fendrocli", readBack).out, oldReadBack) << "read back";
    }
  }
  if (!failed.empty()) {
    EXPECT_EQ(zvtest::fixgenVerify(road.family == Family::k867xx ? "867xx" : "7412", failed), "")
        << "every NVM a failure left is sound";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, FailedRequest, testing::ValuesIn(sweeps()), sweepName);

}  // namespace

namespace {

// A bundle that fits K25's NVM only without the package version clear that must follow it:
// refused before its first write (27), the NVM byte for byte as it was, nothing pending; the
// same bundle a page smaller goes in, the version cleared.
TEST(FailedRequestRoom, ABundleWithoutRoomForTheWritesAfterItIsRefusedWhole) {
  zvsim::Session s(zvtest::oneAdapterHost("K25"));
  const std::string dir = s.dir() + "/state/adapters/K25/";
  for (const uint32_t mim : {kK25FillingMim, kK25FillingMim - 0x2000}) {
    SCOPED_TRACE("MIM1 of " + std::to_string(mim) + " bytes");
    const zvtest::StateCopy start(s);
    zvtest::placeFile(s.root(), "/tmp/mfw.bin", b4Bundle(mim));
    const std::string before = readOr(dir + "nvm.bin");
    const std::string answer =
        answerOf(zvtest::runProgram("zv-fwreq", {"vmnic30", "upgrade", "-noreset", "-F", "-mfw", "/tmp/mfw.bin"}));
    const Images images = imagesInForce(readOr(dir + "nvm.bin"), readOr(dir + "mfw.pending"));
    if (mim == kK25FillingMim) {
      EXPECT_EQ(answer, "result=27");
      EXPECT_TRUE(readOr(dir + "nvm.bin") == before) << "NVM changed by a refusal";
      EXPECT_EQ(readOr(dir + "mfw.pending"), "(absent)");
    } else {
      EXPECT_EQ(answer, "result=0");
      ASSERT_TRUE(images.count(4) && images.count(10));
      EXPECT_TRUE(images.at(4).pending) << "MIM2 to run after a reboot";
      EXPECT_EQ(le32(images.at(10).bytes, 124) & 0xFFFFFFu, 0u) << "no package version left standing";
    }
    start.restore();
  }
}

}  // namespace

namespace {

// K25 filled by an iSCSI and an FCoE configuration so that its package no longer fits (the
// firmware would refuse a put-file for room half way, after the bundle): refused before its
// first write, the NVM byte for byte as it was, nothing pending.
TEST(FailedRequestRoom, APackageWithoutRoomForItsLaterWritesIsRefusedWhole) {
  zvsim::Session s(zvtest::oneAdapterHost("K25"));
  const std::string dir = s.dir() + "/state/adapters/K25/";
  zvtest::placeFile(s.root(), "/tmp/k25.wbi", zvtest::fwFixture("k25.wbi"));
  zvtest::placeFile(s.root(), "/tmp/iscsi.bin", "ISCSI" + std::string(0xE4000 - 5, '\0'));
  zvtest::placeFile(s.root(), "/tmp/fcoe.bin", "FCOE" + std::string(0x3FF0 - 4, '\0'));
  for (const char *option : {"-iscsi_cfg", "-fcoe_cfg"}) {
    const std::string file = option[1] == 'i' ? "/tmp/iscsi.bin" : "/tmp/fcoe.bin";
    ASSERT_EQ(answerOf(zvtest::runProgram("zv-fwreq", {"vmnic30", "upgrade", "-noreset", "-F", option, file})),
              "result=0");
  }
  const std::string before = readOr(dir + "nvm.bin");
  EXPECT_EQ(answerOf(zvtest::runProgram("fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.wbi"})),
            "Message: Failed, nvram full error");
  EXPECT_TRUE(readOr(dir + "nvm.bin") == before) << "NVM changed by a refusal";
  EXPECT_EQ(readOr(dir + "mfw.pending"), "(absent)");
}

}  // namespace

namespace {

// K25's package over a bank with images: a put-file after the bundle is refused, and so is the
// first put-file of the put-back that follows. Nothing more is written after that; the answer
// says the NVRAM is partly written, with the reboot it needs and the images it runs, and the
// NVM left boots.
TEST(FailedRequestPutBack, APutBackPutFileRefusedAnswersPartlyWritten) {
  const Road &road = roadOf({"K25PackageOverBank", "", "", 1});
  zvsim::Session s(hostOf(road));
  for (const auto &f : road.files) zvtest::placeFile(s.root(), f.first, zvtest::fwFixture(f.second));
  for (const Strings &w : road.setup) ASSERT_FALSE(failure(answerOf(zvtest::runProgram("fendrocli", w))));
  ASSERT_EQ(zvtest::runProgram("zvsim-ctl", {"reboot", road.adapter}).err, "");
  const zvtest::StateCopy start(s);
  // The data request that fails: the first of the image after the bundle (the bundle's begin,
  // its data, the next image's begin, then this one's data).
  const char *const data = "K25 cb23:0x20000 rv=1 nth=4";
  s.fault(data);
  auto mark = s.journal().mark();
  ASSERT_TRUE(failure(answerOf(zvtest::runProgram(road.program, road.words))));
  s.clearFaults();
  // The put-back's first put-file: the first begin after the refused data request.
  size_t begins = 0, putBack = 0;
  bool fired = false;
  const zvsim::Journal first = s.journal().since(mark).where("op=cb23:*");
  for (const auto &e : first.entries()) {
    const std::string op = e.get("op");
    if (op == "cb23:0x20000" && e.has("fault")) fired = true;
    if (op == "cb23:0x10000" && ++begins && fired && !putBack) putBack = begins;
  }
  ASSERT_GT(putBack, 0u) << "the put-back sends an image back";
  start.restore();
  s.fault(data);
  s.fault("K25 cb23:0x10000 rv=1 nth=" + std::to_string(putBack));
  mark = s.journal().mark();
  const zvtest::FwReqRun run = zvtest::runProgram(road.program, road.words);
  s.clearFaults();
  EXPECT_EQ(answerOf(run), "Message: Failed, Flash Update Error, NVRAM Partly Written");
  EXPECT_NE(run.out.find("Reboot Required: true\n"), std::string::npos) << run.out;
  EXPECT_NE(lineAfter(run.out, "Pending Images: "), "") << run.out;
  const zvsim::Journal after = s.journal().since(mark).where("op=cb23:*");
  size_t refused = 0, writesAfter = 0;
  for (const auto &e : after.entries()) {
    const std::string op = e.get("op");
    if (op != "cb23:0x10000" && op != "cb23:0x20000") continue;
    if (refused == 2) ++writesAfter;
    if (e.has("fault")) ++refused;
  }
  EXPECT_EQ(refused, 2u);
  EXPECT_EQ(writesAfter, 0u) << "nothing is sent after the put-back failed";
  EXPECT_EQ(zvtest::fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");
}

}  // namespace

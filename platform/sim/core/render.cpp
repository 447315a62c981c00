// The renderer of host files under <host>/root: PCI listings and sysfs entries, PCI-ID
// databases, version files, network tables and leases, device placeholders, the physical
// memory, [file] sections.
#include <arpa/inet.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <sstream>

#include "core/internal.h"
#include "zvsim/board.h"

namespace zvsim {

namespace {

// Turns a host's description into the files programs on it would read, such as PCI listings, sysfs
// entries, network tables and version files. Host::render runs the renderers one after another
// under this mutex. Files written through writeRaw, linkRendered or renderMem have their host
// paths recorded in g_written. That list is compared with the one saved by the last render, and
// paths found only in the old list are removed. Order matters: the [file] sections run last, so
// that they can replace or remove what earlier steps made.
std::mutex g_renderMutex;
// A static local exists from its first use, so hooks may be registered from static initialisers in
// other files whatever their order. It takes no lock itself; both users hold g_renderMutex.
std::vector<RenderHook> &hooks() {
  static std::vector<RenderHook> v;
  return v;
}
// Points at a local vector of Host::render and is null outside it, so writes made then are not
// recorded for the next cleanup.
std::vector<std::string> *g_written = nullptr;  // during a render

// Output beyond 1023 characters is cut, so text of open length is joined as strings around it. The
// attribute lets the compiler check the arguments against the format.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// Recording the host path, not the real one, keeps the saved list independent of where the host
// folder lies.
void writeRaw(const Host &h, const std::string &hostPath, const std::string &data) {
  std::string path = h.rootPath(hostPath);
  mkdirs(path.substr(0, path.rfind('/')), 0755);
  writeFileAtomic(path, data, 0644);
  if (g_written) g_written->push_back(hostPath);
}

// symlink fails on an existing name, so the link of an earlier render is removed first. Only a
// link that was made is recorded.
void linkRendered(const Host &h, const std::string &hostPath, const std::string &target) {
  std::string path = h.rootPath(hostPath);
  mkdirs(path.substr(0, path.rfind('/')), 0755);
  ::unlink(path.c_str());
  if (::symlink(target.c_str(), path.c_str()) == 0 && g_written) g_written->push_back(hostPath);
}

// The ftVmkVersion text wins over release. Each must start with three dotted numbers to count, so
// "7.0.3" gives 7 while "7.0" is passed over. With neither usable the answer is 6.
int versionMajor(const HostInfo &in) {
  int a = 0, b = 0, c = 0;
  if (!in.ftVmkVersion.empty() && sscanf(in.ftVmkVersion.c_str(), "%d.%d.%d", &a, &b, &c) == 3) return a;
  if (sscanf(in.release.c_str(), "%d.%d.%d", &a, &b, &c) == 3) return a;
  return 6;
}

// Sorts pointers into h.functions(), so they are good only while that container is unchanged. The
// PCI listing uses this order; ifIndex counts in the unsorted order instead.
std::vector<const Function *> byLocation(const Host &h) {
  std::vector<const Function *> v;
  for (const auto &f : h.functions()) v.push_back(&f);
  std::stable_sort(v.begin(), v.end(), [](const Function *a, const Function *b) {
    return std::make_tuple(a->domain, a->bus, a->dev, a->fn) < std::make_tuple(b->domain, b->bus, b->dev, b->fn);
  });
  return v;
}

// An empty field writes no file, and since its path is then not recorded, a copy left by an
// earlier render is removed at the end.
void renderVersionFiles(const Host &h) {
  const HostInfo &in = h.info();
  if (!in.vmwareRelease.empty()) writeRaw(h, "/etc/vmware-release", in.vmwareRelease + "\n");
  if (!in.ftVmkVersion.empty()) writeRaw(h, "/etc/vmware/ft-vmk-version", "product-version = " + in.ftVmkVersion + "\n");
  if (!in.hostnqn.empty()) writeRaw(h, "/etc/nvme/hostnqn", in.hostnqn + "\n");
}

// Goes from the highest byte down, so bytes 78 56 34 12 give 0x12345678. The caller must have
// checked that four bytes exist at that offset.
uint32_t le32(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)b[at + i];
  return v;
}

// /dev/mem from the host's memory image: a sparse file as large as the memory, holding the
// image's segments at their physical addresses.
void renderMem(const Host &h) {
  const std::string &name = h.info().mem;
  std::string img;
  // The magic ends in two zero bytes, so its length is given explicitly; a plain C string would
  // stop at the first of them.
  if (name.empty() || !memImage(name, &img) || img.size() < 16 || img.compare(0, 8, std::string("ZVMEM1\0\0", 8)) != 0)
    return;
  const uint32_t size = le32(img, 8), count = le32(img, 12);
  std::string path = h.rootPath("/dev/mem");
  mkdirs(path.substr(0, path.rfind('/')), 0755);
  std::string tmp = path + ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Sizing the file before any data is written leaves the gaps between segments as holes that read
  // as zeros.
  bool ok = ::ftruncate(fd, size) == 0;
  size_t at = 16;
  for (uint32_t i = 0; ok && i < count; ++i) {
    // Each segment is a 16-byte header (64-bit address, 32-bit length, four bytes not read here)
    // followed by its data. An image that ends before the next header stops the loop and keeps
    // what was copied.
    if (at + 16 > img.size()) break;
    uint64_t addr = le32(img, at) | (uint64_t)le32(img, at + 4) << 32;
    uint32_t len = le32(img, at + 8);
    at += 16;
    // The data must lie inside the image and its target inside the declared size. One segment that
    // fails this, or a short write, drops the whole new file.
    ok = at + len <= img.size() && addr + len <= size &&
         ::pwrite(fd, img.data() + at, len, (off_t)addr) == (ssize_t)len;
    at += len;
  }
  // close comes first in the expression so the descriptor is released even when ok is already
  // false.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
    // Recorded only after the rename. If any step fails, a /dev/mem listed by the last render
    // counts as stale and is removed.
    if (g_written) g_written->push_back("/dev/mem");
  } else {
    ::unlink(tmp.c_str());
  }
}

void renderPci(const Host &h) {
  // The leading domain column appears from major version 5 on.
  bool withDomain = versionMajor(h.info()) > 4;
  std::string devices;
  for (const Function *f : byLocation(h)) {
    uint64_t b = barBase(*f);
    // The low bits 0xC mark a 64-bit prefetchable memory BAR. Such a BAR takes two slots, which is
    // why every second entry is zero.
    uint64_t base[6] = {b | 0xC, 0, (b + 0x1000000) | 0xC, 0, (b + 0x1800000) | 0xC, 0};
    uint64_t size[6] = {0x800000, 0, 0x10000, 0, 0x10000, 0};
    // Bus in the high byte, then five bits of device and three of function: bus 5, device 2,
    // function 1 gives 0x0511.
    unsigned devfn = (f->bus << 8) | (f->dev << 3) | f->fn;
    std::string line;
    if (withDomain) line += fmt("%04x\t", f->domain);
    line += fmt("%04x\t%04x%04x\t%x", devfn, f->vid, f->did, functionIrq(h, *f));
    for (uint64_t x : base) line += fmt("\t%016llx", (unsigned long long)x);
    // The seventh column, after the six BARs, is the expansion ROM, shown as absent here and again
    // after the sizes.
    line += fmt("\t%016llx", 0ull);
    for (uint64_t x : size) line += fmt("\t%016llx", (unsigned long long)x);
    line += fmt("\t%016llx", 0ull);
    devices += line + "\n";

    auto cfg = h.configSpace(*f);
    std::string cfgs(reinterpret_cast<const char *>(cfg.data()), cfg.size());
    if (f->domain == 0) writeRaw(h, fmt("/proc/bus/pci/%02x/%02x.%x", f->bus, f->dev, f->fn), cfgs);
    else writeRaw(h, fmt("/proc/bus/pci/%04x:%02x/%02x.%x", f->domain, f->bus, f->dev, f->fn), cfgs);

    std::string sys = "/sys/bus/pci/devices/" + f->pci;
    writeRaw(h, sys + "/vendor", fmt("0x%04x\n", f->vid));
    writeRaw(h, sys + "/device", fmt("0x%04x\n", f->did));
    writeRaw(h, sys + "/subsystem_vendor", fmt("0x%04x\n", f->svid));
    writeRaw(h, sys + "/subsystem_device", fmt("0x%04x\n", f->sdid));
    // Config space stores the class low byte first, so the bytes are taken from 0x0B down to 0x09
    // to print base class, subclass and programming interface.
    writeRaw(h, sys + "/class", fmt("0x%02x%02x%02x\n", cfg[0x0B], cfg[0x0A], cfg[0x09]));
    writeRaw(h, sys + "/revision", fmt("0x%02x\n", f->rev));
    writeRaw(h, sys + "/irq", fmt("%u\n", functionIrq(h, *f)));
    writeRaw(h, sys + "/modalias", fmt("pci:v%08Xd%08Xsv%08Xsd%08Xbc%02Xsc%02Xi%02X\n", f->vid, f->did, f->svid, f->sdid,
                                       cfg[0x0B], cfg[0x0A], cfg[0x09]));
    std::string res;
    for (int i = 0; i < 13; ++i) {
      uint64_t start = i < 6 && size[i] ? (base[i] & ~0xFull) : 0;
      uint64_t end = start ? start + size[i] - 1 : 0;
      uint64_t flags = start ? 0x14220c : 0;
      res += fmt("0x%016llx 0x%016llx 0x%016llx\n", (unsigned long long)start, (unsigned long long)end,
                 (unsigned long long)flags);
    }
    writeRaw(h, sys + "/resource", res);
    writeRaw(h, sys + "/config", cfgs);
  }
  writeRaw(h, "/proc/bus/pci/devices", devices);
}

// pci.ids line format: vendor "vvvv  name", device "\tdddd  name", subsystem "\t\tssss ssss  name".
std::string vendorName(unsigned vid) {
  switch (vid) {
    case ZV_VID_CHIP_VENDOR: return "Zavren Semiconductor";
    case ZV_VID_MAKER: return "Zavren Corporation";
    case ZV_VID_KESSA: return "Kessa";
    case ZV_VID_TAVORN: return "Tavorn";
    case ZV_VID_TELVIO: return "Telvio";
    case ZV_VID_MORRIN: return "Morrin";
    case ZV_VID_BRENNIC: return "Brennic";
    case ZV_VID_SUNDRAL: return "Sundral";
    case ZV_VID_WEAVE: return "Weave";
  }
  return fmt("Vendor %04x", vid);
}

// Collects ids from several sources and prints them as one database. The ordered maps drop
// duplicates and give ascending ids, so the text does not depend on the order of adding, except
// for which name wins.
struct IdsDb {
  // vendor -> device -> (name, subsystems (sv, sd) -> name)
  std::map<unsigned, std::map<unsigned, std::pair<std::string, std::map<std::pair<unsigned, unsigned>, std::string>>>> v;
  void add(unsigned vid, unsigned did, unsigned sv, unsigned sd, const std::string &model, const std::string &devName) {
    auto &d = v[vid][did];
    // The first name given to a device or subsystem stays; later adds with the same ids change
    // nothing.
    if (d.first.empty()) d.first = devName;
    if (!d.second.count({sv, sd})) d.second[{sv, sd}] = model;
  }
  std::string text(bool onlyChipVendor864) const {
    std::string o = "# PCI-ID database of the simulated host\n";
    for (const auto &ve : v) {
      if (onlyChipVendor864 && ve.first != ZV_VID_CHIP_VENDOR) continue;
      o += fmt("%04x  %s\n", ve.first, vendorName(ve.first).c_str());
      for (const auto &de : ve.second) {
        o += fmt("\t%04x  %s\n", de.first, de.second.first.c_str());
        for (const auto &se : de.second.second)
          o += fmt("\t\t%04x %04x  %s\n", se.first.first, se.first.second, se.second.c_str());
      }
    }
    return o;
  }
};

std::string deviceName(unsigned did, const std::string &model) {
  // The controller's own text: the model without its OEM or board wording.
  if (did == 0x8080 || did == 0x8180 || did == 0x165C) return fmt("%04x FCoE Function", did);
  // Only the device id decides the text: 0x165E gives "165e iSCSI Function".
  if (did == 0x8084 || did == 0x8184 || did == 0x165E) return fmt("%04x iSCSI Function", did);
  (void)model;
  return fmt("Zavren %04x Ethernet Controller", did);
}

void renderPciIds(const Host &h) {
  IdsDb db;
  // Known boards go in first, then the host's adapters, then its functions, so a board's model
  // name wins over a host's text for the same ids.
  for (const zv::BoardId *b : zv::board::kAll) db.add(b->vid, b->did, b->svid, b->sdid, b->model, deviceName(b->did, b->model));
  for (const auto &a : h.adapters()) db.add(a.vid, a.did, a.svid, a.sdid, a.model, deviceName(a.did, a.model));
  for (const auto &f : h.functions()) {
    std::string m = f.adapter->model;
    // A function with a device id of its own, such as an iSCSI one, is not the adapter's Ethernet
    // device, so it gets the generic name instead of the model.
    if (f.did != f.adapter->did) m = deviceName(f.did, m);
    db.add(f.vid, f.did, f.svid, f.sdid, m, deviceName(f.did, m));
  }
  std::string all = db.text(false);
  writeRaw(h, "/usr/share/hwdata/pci.ids", all);
  writeRaw(h, "/usr/share/zvrn_pci.ids", all);
  writeRaw(h, "/usr/share/hwdata/driver.pciids.d/vrn2x.ids", db.text(true));
}

std::string hex16(const uint8_t *a) {
  std::string o;
  for (int i = 0; i < 16; ++i) o += fmt("%02x", a[i]);
  return o;
}

// Counting starts so that the first named interface gets 2, as index 1 is the loopback's on Linux.
// The comparison is by address: f must be the element of h.functions() itself, and a copy would
// give 0.
unsigned ifIndex(const Host &h, const Function &f) {
  unsigned i = 1;
  for (const auto &g : h.functions()) {
    if (g.nic.empty()) continue;
    ++i;
    if (&g == &f) return i;
  }
  return 0;
}

unsigned scopeOf(const uint8_t *a) {
  static const uint8_t loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (memcmp(a, loop, 16) == 0) return 0x10;
  // The mask keeps the top two bits of the second byte, so the whole of fe80::/10 up to febf
  // matches, and fec0::/10 falls to the next test.
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return 0x20;
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return 0x40;
  return 0x00;
}

// "Y/M/D H:M:S" into a UTC time; false when malformed.
bool parseWhen(const std::string &d, const std::string &t, time_t *out) {
  struct tm tm{};
  int Y, M, D, hh, mm, ss;
  if (sscanf(d.c_str(), "%d/%d/%d", &Y, &M, &D) != 3 || sscanf(t.c_str(), "%d:%d:%d", &hh, &mm, &ss) != 3) return false;
  // struct tm counts years from 1900 and months from 0, so 2031/4/9 is stored as 131, 3, 9. timegm
  // then reads it as UTC whatever the local time zone.
  tm.tm_year = Y - 1900, tm.tm_mon = M - 1, tm.tm_mday = D, tm.tm_hour = hh, tm.tm_min = mm, tm.tm_sec = ss;
  *out = timegm(&tm);
  return true;
}

// One pass over the named interfaces writes their sysfs files at once and gathers the shared
// tables as text, which is written after the loop because each table covers all interfaces.
void renderNetwork(const Host &h) {
  std::string inet6, route6, route4 = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  std::map<std::string, std::string> dhclient, dhcpcd;
  std::string dhcpv6;
  for (const auto &f : h.functions()) {
    if (f.nic.empty()) continue;
    std::string sys = "/sys/class/net/" + f.nic;
    std::array<uint8_t, 6> mac{};
    parseMac(h.setting(f, "mac"), &mac);
    writeRaw(h, sys + "/address",
             fmt("%02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]));
    std::string mtu = h.setting(f, "mtu");
    writeRaw(h, sys + "/mtu", (mtu.empty() ? "1500" : mtu) + "\n");
    // Anything but "no" counts as up, but operstate also needs the link itself to be up.
    bool up = h.setting(f, "ifup") != "no";
    writeRaw(h, sys + "/operstate", std::string(up && h.link(f).isUp ? "up" : "down") + "\n");
    writeRaw(h, sys + "/ifindex", fmt("%u\n", ifIndex(h, f)));
    linkRendered(h, sys + "/device", "../../../bus/pci/devices/" + f.pci);

    uint32_t a, m, gw;
    // Every address has its subnet's route; only a gateway adds the default route.
    if (parseIpv4(h.setting(f, "ip"), &a, &m, &gw)) {
      if (gw) route4 += fmt("%s\t00000000\t%08X\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", f.nic.c_str(), gw);
      route4 += fmt("%s\t%08X\t00000000\t0001\t0\t0\t0\t%08X\t0\t0\t0\n", f.nic.c_str(), a & m, m);
    }
    for (const std::string &e : h.settingList(f, "ipv6")) {
      auto w = parseWords(e);
      if (w.empty()) continue;
      std::string addr = w[0].first;
      size_t sl = addr.find('/');
      unsigned plen = sl == std::string::npos ? 64 : (unsigned)atoi(addr.c_str() + sl + 1);
      uint8_t bin[16];
      if (inet_pton(AF_INET6, addr.substr(0, sl).c_str(), bin) != 1) continue;
      // The scope follows from the address and 0x80 marks it permanent; the words after the
      // address can override both.
      unsigned scope = scopeOf(bin), flags = 0x80;
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i].first == "global") scope = 0x00;
        else if (w[i].first == "link") scope = 0x20;
        else if (w[i].first == "site") scope = 0x40;
        else if (w[i].first == "host") scope = 0x10;
        else if (w[i].first == "flags") flags = (unsigned)strtoul(w[i].second.c_str(), nullptr, 0);
      }
      inet6 += fmt("%s %02x %02x %02x %02x %8s\n", hex16(bin).c_str(), ifIndex(h, f), plen, scope, flags, f.nic.c_str());
      uint8_t net[16];
      memcpy(net, bin, 16);
      // Clears the host bits byte by byte. With a /60 prefix, bytes 0 to 6 stay, byte 7 is masked
      // with 0xF0 and bytes 8 to 15 become zero.
      for (unsigned i = 0; i < 16; ++i) {
        if (plen <= 8 * i) net[i] = 0;
        else if (plen < 8 * (i + 1)) net[i] &= (uint8_t)(0xFF << (8 * (i + 1) - plen));
      }
      static const uint8_t zero[16] = {};
      route6 += fmt("%s %02x %s %02x %s %08x %08x %08x %08x %8s\n", hex16(net).c_str(), plen, hex16(zero).c_str(), 0,
                    hex16(zero).c_str(), 0x100, 1, 0, 0x1, f.nic.c_str());
    }
    std::string gw6 = h.setting(f, "gw6");
    uint8_t g6[16];
    if (!gw6.empty() && inet_pton(AF_INET6, gw6.c_str(), g6) == 1) {
      static const uint8_t zero[16] = {};
      // The default route: an all-zero destination of length 0, with flags 0x3 for up and gateway,
      // and metric 0x400 against 0x100 for the subnet routes.
      route6 += fmt("%s %02x %s %02x %s %08x %08x %08x %08x %8s\n", hex16(zero).c_str(), 0, hex16(zero).c_str(), 0,
                    hex16(g6).c_str(), 0x400, 1, 0, 0x3, f.nic.c_str());
    }
    for (const std::string &l : h.settingList(f, "lease")) {
      auto w = parseWords(l);
      if (w.size() < 2) continue;
      std::string kind = w[0].first, addr = w[1].first;
      time_t exp = 0;
      // "expire" is followed by a date word and a time word, so the loop stops where two more
      // words no longer exist. Without a valid one exp stays 0, the epoch.
      for (size_t i = 2; i + 2 < w.size(); ++i)
        if (w[i].first == "expire") parseWhen(w[i + 1].first, w[i + 2].first, &exp);
      if (kind == "dhclient") {
        struct tm tm;
        gmtime_r(&exp, &tm);
        dhclient[f.nic] += "lease {\n  interface \"" + f.nic + "\";\n  fixed-address " + addr + ";\n" +
                           fmt("  expire %d %04d/%02d/%02d %02d:%02d:%02d;\n", tm.tm_wday, tm.tm_year + 1900, tm.tm_mon + 1,
                               tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) +
                           "}\n";
      } else if (kind == "dhcpcd") {
        // The start is worked back from the expiry, so that start plus lease time gives it again:
        // an expiry of 1900000000 gives LEASEDFROM 1899913600.
        dhcpcd[f.nic] += "INTERFACE='" + f.nic + "'\nIPADDR='" + addr + "'\n" +
                         fmt("LEASEDFROM='%lld'\nLEASETIME='86400'\n", (long long)exp - 86400);
      } else if (kind == "dhcpv6") {
        // These values are copied as text from the entry's own keys, not derived from "expire"; a
        // missing key leaves "0".
        std::string start = "0", valid = "0", pref = "0", rebind = "0";
        for (const auto &kv : w) {
          if (kv.first == "start") start = kv.second;
          if (kv.first == "valid") valid = kv.second;
          if (kv.first == "preferred") pref = kv.second;
          if (kv.first == "rebind") rebind = kv.second;
        }
        dhcpv6 += "lease " + addr + " {\n  interface " + f.nic + ";\n  start date: " + start + "\n  RebindTime: " + rebind +
                  "\n  ValidLifeTime: " + valid + "\n  PreferredLifeTime: " + pref + "\n}\n";
      }
    }
  }
  // The tables are written even when empty, whereas a lease file appears only if some lease of its
  // kind exists.
  writeRaw(h, "/proc/net/if_inet6", inet6);
  writeRaw(h, "/proc/net/ipv6_route", route6);
  writeRaw(h, "/proc/net/route", route4);
  writeRaw(h, "/proc/net/vlan/config", "VLAN Dev name\t | VLAN ID\nName-Type: VLAN_NAME_TYPE_RAW_PLUS_VID_NO_PAD\n");
  for (const auto &kv : dhclient) writeRaw(h, "/var/lib/dhcp/dhclient-" + kv.first + ".leases", kv.second);
  for (const auto &kv : dhcpcd) writeRaw(h, "/var/lib/dhcpcd/dhcpcd-" + kv.first + ".info", kv.second);
  if (!dhcpv6.empty()) writeRaw(h, "/var/lib/dhcpv6/client6.leases", dhcpv6);
}

void renderDevices(const Host &h) {
  // Only legacy functions have a device file; native ones are reached through the channel.
  bool any = false;
  for (const auto &f : h.functions())
    if (f.legacy) {
      writeRaw(h, f.devicePath(), "");
      any = true;
    }
  // Keeps the driver directory present, though empty, on a host with no legacy function.
  if (!any) mkdirs(h.rootPath("/vmfs/devices/char/vmkdriver"));
  // Several HBAs can share a driver; the set makes one handle file for each transport.
  std::set<std::string> transports;
  for (const auto &b : h.hbas())
    if (b.driver == "vrn2i") transports.insert(b.driver);
  for (const auto &t : transports) writeRaw(h, "/sys/class/iscsi_transport/" + t + "/handle", "0\n");
}

void renderFiles(const Host &h) {
  for (const Section *s : h.sections("file")) {
    // Removes a file that an earlier step of this same render may have just written, which works
    // only because the sections come last.
    if (s->get("absent") == "yes") {
      ::unlink(h.rootPath(s->name).c_str());
      continue;
    }
    std::string data;
    if (s->has("from")) {
      readRegular(s->get("from"), kMaxDescriptionBytes, &data);
    } else {
      // Each text line gets its own newline; a section with neither "from" nor "text" makes an
      // empty file.
      for (const auto &l : s->all("text")) data += l + "\n";
    }
    writeRaw(h, s->name, data);
  }
}

}  // namespace

// render holds the same mutex while it calls the hooks, so a hook must not register another one:
// it would block on itself.
void registerRenderHook(RenderHook hook) {
  std::lock_guard<std::mutex> g(g_renderMutex);
  hooks().push_back(hook);
}

// The way for hooks to write files that the next render's cleanup knows about; what they write
// directly under the root is not tracked.
void writeRendered(const Host &h, const std::string &hostPath, const std::string &data) { writeRaw(h, hostPath, data); }

// Reads "address[/length] [gw address]" and returns all three values in network byte order, with
// gw 0 meaning none. On false the outputs must not be used, since a bad gateway fails after the
// address and mask were already stored.
bool parseIpv4(const std::string &s, uint32_t *addr, uint32_t *mask, uint32_t *gw) {
  auto w = parseWords(s);
  if (w.empty()) return false;
  std::string a = w[0].first;
  size_t sl = a.find('/');
  unsigned plen = 24;
  if (sl != std::string::npos) {
    char *end;
    unsigned long p = strtoul(a.c_str() + sl + 1, &end, 10);
    // Rejects text after the number as well as lengths over 32, which would make the mask's shift
    // count wrap.
    if (*end || p > 32) return false;
    plen = (unsigned)p;
  }
  struct in_addr in;
  // The address comes out in network order, so the mask is converted to match. Length 0 is handled
  // apart because shifting a 32-bit value by 32 is undefined.
  if (inet_pton(AF_INET, a.substr(0, sl).c_str(), &in) != 1) return false;
  *addr = in.s_addr;
  *mask = htonl(plen ? 0xFFFFFFFFu << (32 - plen) : 0);
  *gw = 0;
  // The bound ensures a word after "gw"; a "gw" at the very end is ignored.
  for (size_t i = 1; i + 1 < w.size(); ++i)
    if (w[i].first == "gw") {
      struct in_addr g;
      if (inet_pton(AF_INET, w[i + 1].first.c_str(), &g) != 1) return false;
      *gw = g.s_addr;
    }
  return true;
}

void Host::render() const {
  std::lock_guard<std::mutex> g(g_renderMutex);
  std::string list = dir_ + "/state/rendered";
  std::vector<std::string> written;
  g_written = &written;
  mkdirs(rootPath("/tmp"));
  mkdirs(rootPath("/var/tmp"));
  mkdirs(rootPath("/var/log"));
  renderVersionFiles(*this);
  renderMem(*this);
  renderPci(*this);
  renderPciIds(*this);
  renderNetwork(*this);
  renderDevices(*this);
  for (const auto &a : adapters_) board(a).render(rootPath());
  for (RenderHook hk : hooks()) hk(*this, rootPath());
  renderFiles(*this);
  // Must be cleared before the vector goes out of scope, or a later write outside a render would
  // use a dead pointer.
  g_written = nullptr;
  // Sorting serves both unique, which only drops neighbouring repeats such as a file a [file]
  // section wrote again, and the binary search below.
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  // Files of the last render that this one did not write again go; every file written again
  // was replaced in one rename, so a reader never finds it missing. Product output stays.
  std::string old;
  if (readFileText(list, &old)) {
    std::istringstream in(old);
    std::string p;
    while (std::getline(in, p))
      if (!p.empty() && !std::binary_search(written.begin(), written.end(), p)) ::unlink(rootPath(p).c_str());
  }
  // The list is saved after the cleanup, so a render cut short before this point leaves the
  // previous list for the next one to work from.
  std::string out;
  for (const auto &p : written) out += p + "\n";
  mkdirs(dir_ + "/state");
  writeFileAtomic(list, out);
}

}  // namespace zvsim

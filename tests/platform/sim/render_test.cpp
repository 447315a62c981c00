// Rendered host files, read back the way the management library reads them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "test_root.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

// The lines come back without their newline. A file that cannot be opened gives an empty vector,
// just as an empty file does, so a caller that loops over the result needs its own check that
// something was read.
std::vector<std::string> lines(const std::string &path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// The PCI-ID lookup as the library does it: vendor line, then device line, then subsystem.
std::string productText(const std::string &db, unsigned vid, unsigned did, unsigned sv, unsigned sd) {
  auto ls = lines(db);
  char vs[32], ds[32];
  // %x writes lowercase digits without padding, so 0x168E becomes "168e" plus two spaces. Those
  // spaces belong to the key: they keep an id from matching when another separator or digit
  // follows it.
  snprintf(vs, sizeof vs, "%x  ", vid);
  snprintf(ds, sizeof ds, "%x  ", did);
  size_t n = 0;
  while (n < ls.size() && ls[n].find(vs) == std::string::npos) ++n;
  if (n == ls.size()) return "";
  // The device search starts below the vendor line, so an equal device id listed under an earlier
  // vendor is not taken.
  size_t m = n + 1;
  while (m < ls.size() && ls[m].find(ds) == std::string::npos) ++m;
  if (m == ls.size()) return "";
  // Subsystem lines are indented by two tabs. The first line without them, such as the next device
  // with its single tab, ends the block.
  for (size_t k = m + 1; k < ls.size() && ls[k].compare(0, 2, "\t\t") == 0; ++k) {
    unsigned a, b;
    char name[256];
    // The + 2 steps over the tabs, and the width of 255 leaves room for the terminator in name.
    // Both subsystem ids must match before the name counts.
    if (sscanf(ls[k].c_str() + 2, "%x %x %255[^\n]", &a, &b, name) == 3 && a == sv && b == sd) return name;
  }
  // Without a matching subsystem line the device's own text is the answer, cut after the id and
  // its two spaces. An empty result therefore points to a vendor or device line that was not
  // found.
  return ls[m].substr(ls[m].find(ds) + strlen(ds));
}

bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(Render, PciListingSysfsAndConfigFilesAgree) {
  zvsim::Session s;
  zvsim::HostPtr h = s.host();
  auto ls = lines(s.root("/proc/bus/pci/devices"));
  ASSERT_EQ(ls.size(), h->functions().size());
  unsigned seen = 0;
  for (const auto &l : ls) {
    unsigned dom, bdf, vd, irq;
    unsigned long base[6], rom, size[6], romsize;
    // The 18 fields are four leading numbers, six base addresses, the ROM base, six sizes and the
    // ROM size.
    int n = sscanf(l.c_str(), "%x %x %x %x %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx", &dom, &bdf, &vd, &irq,
                   &base[0], &base[1], &base[2], &base[3], &base[4], &base[5], &rom, &size[0], &size[1], &size[2], &size[3],
                   &size[4], &size[5], &romsize);
    ASSERT_EQ(n, 18) << l;
    char pci[32];
    // The bus sits above bit 7, the device in the next five bits and the function in the low
    // three: with domain 0, 0x3b00 gives "0000:3b:00.0" and 0x0301 gives "0000:03:00.1".
    snprintf(pci, sizeof pci, "%04x:%02x:%02x.%d", dom, bdf >> 8, (bdf >> 3) & 0x1F, bdf & 7);
    const zvsim::Function *f = h->functionByPci(pci);
    // This has to stop the test, because f is dereferenced right below.
    ASSERT_TRUE(f) << pci;
    EXPECT_EQ(vd >> 16, f->vid);
    EXPECT_EQ(vd & 0xFFFF, f->did);
    // The domain search: vendor, device, irq and BAR0 of sysfs match the listing.
    std::string sys = s.root("/sys/bus/pci/devices/") + pci;
    // Base 0 lets strtoul follow the prefix, so hexadecimal text with 0x and plain decimal both
    // parse, and a trailing newline ends the number.
    EXPECT_EQ(strtoul(zvtest::readFile(sys + "/vendor").c_str(), nullptr, 0), f->vid);
    EXPECT_EQ(strtoul(zvtest::readFile(sys + "/device").c_str(), nullptr, 0), f->did);
    EXPECT_EQ(strtoul(zvtest::readFile(sys + "/irq").c_str(), nullptr, 0), irq);
    auto res = lines(sys + "/resource");
    unsigned long start, end, flags, start2;
    ASSERT_EQ(sscanf(res.at(0).c_str(), "%lx %lx %lx", &start, &end, &flags), 3);
    // The low four bits of a PCI memory BAR carry type flags, not address bits, so both sides are
    // compared without them.
    EXPECT_EQ(start >> 4, base[0] >> 4);
    // The end address is inclusive: 0x1000 to 0x1fff is a size of 0x1000.
    EXPECT_EQ(end - start + 1, size[0]);
    ASSERT_EQ(sscanf(res.at(2).c_str(), "%lx", &start2), 1);
    EXPECT_EQ(start2 >> 4, base[2] >> 4);
    // The same 256 bytes in sysfs, /proc and the model.
    auto cfg = h->configSpace(*f);
    // The length is passed explicitly because configuration space contains zero bytes, which would
    // cut a C string short.
    std::string want(reinterpret_cast<const char *>(cfg.data()), cfg.size());
    EXPECT_EQ(zvtest::readFile(sys + "/config"), want);
    char proc[64];
    // Unlike the sysfs name, this path has no domain, and the bus is a directory of its own.
    snprintf(proc, sizeof proc, "/proc/bus/pci/%02x/%02x.%d", bdf >> 8, (bdf >> 3) & 0x1F, bdf & 7);
    EXPECT_EQ(zvtest::readFile(s.root(proc)), want);
    ++seen;
  }
  EXPECT_EQ(seen, h->functions().size());
}

TEST(Render, OlderPlatformVersionGivesTheListingWithoutDomain) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.host().ftVmkVersion("4.1.0");
  zvsim::Session s(spec);
  auto ls = lines(s.root("/proc/bus/pci/devices"));
  ASSERT_FALSE(ls.empty());
  unsigned long f[18];
  // The format still asks for 18 numbers. A line without the domain runs out after 17, and that
  // count is what tells the two forms apart.
  int n = sscanf(ls[0].c_str(), "%lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx %lx", &f[0], &f[1],
                 &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &f[12], &f[13], &f[14], &f[15],
                 &f[16], &f[17]);
  EXPECT_EQ(n, 17);
  EXPECT_EQ(zvtest::readFile(s.root("/etc/vmware/ft-vmk-version")), "product-version = 4.1.0\n");
}

TEST(Render, PciIdDatabasesGiveTheCatalogueModels) {
  zvsim::Session s;
  for (const char *db : {"/usr/share/hwdata/pci.ids", "/usr/share/zvrn_pci.ids"})
    for (const zv::BoardId *b : zv::board::kAll)
      EXPECT_EQ(productText(s.root(db), b->vid, b->did, b->svid, b->sdid), b->model) << db << " " << b->name;
  // The driver-supplied database holds the chip vendor's devices only.
  std::string drv = s.root("/usr/share/hwdata/driver.pciids.d/vrn2x.ids");
  EXPECT_EQ(productText(drv, ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_CHIP_VENDOR, 0x1002), zv::board::kB3_10G2P.model);
  // The lookup above has already found an entry in this file, so the empty answer here cannot come
  // from a file that failed to open.
  EXPECT_EQ(productText(drv, ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1010), "");
}

TEST(Render, VersionFilesDevicePlaceholdersAndNetworkFiles) {
  zvsim::Session s;
  EXPECT_EQ(zvtest::readFile(s.root("/etc/vmware-release")), "VMware ESXi 6.7.0 GA\n");
  EXPECT_EQ(zvtest::readFile(s.root("/etc/nvme/hostnqn")),
            "nqn.2014-08.org.nvmexpress:uuid:5a5a0000-0000-0000-0000-000000000001\n");
  // Device files for legacy functions only.
  EXPECT_TRUE(exists(s.root("/vmfs/devices/char/vmkdriver/vmnic0")));
  EXPECT_TRUE(exists(s.root("/vmfs/devices/char/vmkdriver/vmnic18")));
  EXPECT_FALSE(exists(s.root("/vmfs/devices/char/vmkdriver/vmnic30")));
  EXPECT_FALSE(exists(s.root("/vmfs/devices/char/vmkdriver/vmnic20")));
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/net/vmnic30/address")), "02:7a:11:3b:00:00\n");

  // if_inet6 in the library's field form: the global address and a link-local one.
  int global = 0, link = 0;
  for (const auto &l : lines(s.root("/proc/net/if_inet6"))) {
    unsigned char a[16];
    unsigned char idx, plen, scope, flags;
    char name[32];
    // The address is 32 hex digits with no separators, so the width of two splits it into 16
    // bytes. With four more numbers and the name that makes 21 conversions.
    int n = sscanf(l.c_str(),
                   "%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx%02hhx"
                   " %02hhx %02hhx %02hhx %02hhx %31s",
                   &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9], &a[10], &a[11], &a[12], &a[13],
                   &a[14], &a[15], &idx, &plen, &scope, &flags, name);
    ASSERT_EQ(n, 21) << l;
    EXPECT_STREQ(name, "vmnic30");
    EXPECT_EQ(plen, 64);
    // Scope 0x00 is global and 0x20 is link-local; the first address byte must agree, 0x20 for
    // 2001:... and 0xfe for fe80:...
    if (scope == 0x00) {
      ++global;
      EXPECT_EQ(a[0], 0x20);
    }
    if (scope == 0x20) {
      ++link;
      EXPECT_EQ(a[0], 0xfe);
    }
  }
  // The counts also catch an empty file, for which the loop above would check nothing.
  EXPECT_EQ(global, 1);
  EXPECT_EQ(link, 1);
  // The default route: prefix 0 with the gateway bit and a next hop.
  bool dflt = false;
  for (const auto &l : lines(s.root("/proc/net/ipv6_route"))) {
    // Addresses are 32 hex digits without colons, so 33 bytes hold one with its terminator.
    char dst[33], src[33], hop[33], name[32];
    unsigned dpl, spl, metric, ref, use, flags;
    ASSERT_EQ(sscanf(l.c_str(), "%32s %x %32s %x %32s %x %x %x %x %31s", dst, &dpl, src, &spl, hop, &metric, &ref, &use, &flags,
                     name),
              10)
        << l;
    if (dpl == 0 && (flags & 2)) dflt = std::string(hop) == "20010db8003000000000000000000001";
  }
  EXPECT_TRUE(dflt);
  // IPv4 routes: a subnet route for every address, the default route only with a gateway.
  std::string r4 = zvtest::readFile(s.root("/proc/net/route"));
  // Addresses in this table are little-endian hex: 010200C0 read backwards by bytes is C0 00 02
  // 01, or 192.0.2.1. Flags 0003 mean up and via a gateway, while the subnet routes below have
  // 0001, up without one.
  EXPECT_NE(r4.find("vmnic2\t00000000\t010200C0\t0003\t"), std::string::npos) << r4;
  EXPECT_NE(r4.find("vmnic2\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t"), std::string::npos) << r4;
  EXPECT_NE(r4.find("vmnic30\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t"), std::string::npos) << r4;
  EXPECT_EQ(r4.find("vmnic30\t00000000\t"), std::string::npos) << r4;
  // Leases.
  std::string dh = zvtest::readFile(s.root("/var/lib/dhcp/dhclient-vmnic2.leases"));
  EXPECT_NE(dh.find("lease {\n  interface \"vmnic2\";\n  fixed-address 192.0.2.10;\n  expire 4 2099/01/01 00:00:00;\n}\n"),
            std::string::npos)
      << dh;
  std::string dc = zvtest::readFile(s.root("/var/lib/dhcpcd/dhcpcd-vmnic30.info"));
  long long from = 0, time = 0;
  for (const auto &l : lines(s.root("/var/lib/dhcpcd/dhcpcd-vmnic30.info"))) {
    // A line that does not match leaves the variable as it was, so each value survives the
    // remaining lines, and a missing one stays 0 and spoils the sum.
    sscanf(l.c_str(), "LEASEDFROM='%lld'", &from);
    sscanf(l.c_str(), "LEASETIME='%lld'", &time);
  }
  // The file stores a start and a duration, so the end of the lease is their sum, the same instant
  // as the expire line of the dhclient lease above.
  EXPECT_EQ(from + time, 4070908800LL);  // 2099-01-01 00:00:00 UTC
  EXPECT_NE(dc.find("INTERFACE='vmnic30'\nIPADDR='192.0.2.30'\n"), std::string::npos);
}

TEST(Render, Dhcpv6LeasesAndHostScopeAddresses) {
  zvsim::Session s(zvsim::HostSpec::fromFile(std::string(ZV_SOURCE_DIR) + "/tests/hosts/network-edges.conf"));
  // The DHCPv6 lease as the library reads it: "lease ADDR/PREFIX", then "Name: value" lines.
  bool inLease = false, found = false;
  std::map<std::string, unsigned long> v;
  for (const auto &l : lines(s.root("/var/lib/dhcpv6/client6.leases"))) {
    char addr[64];
    unsigned long n;
    if (!inLease && sscanf(l.c_str(), "lease %63[^/]/%lu", addr, &n) == 2) {
      // A lease for another address or prefix leaves inLease false, so its values are skipped and
      // its closing brace does not set found.
      inLease = std::string(addr) == "2001:db8:31::10" && n == 64;
      continue;
    }
    if (inLease && l.compare(0, 1, "}") == 0) {
      found = true;
      inLease = false;
      continue;
    }
    char name[64];
    // The leading blank skips indentation and the name runs up to the colon, so "start date" is
    // one key. Lines whose value is not a number are dropped.
    if (inLease && sscanf(l.c_str(), " %63[^:]: %lu", name, &n) == 2) v[name] = n;
  }
  EXPECT_TRUE(found);
  // Looking up a missing name in the map yields 0, so an absent line fails the comparison.
  EXPECT_EQ(v["start date"], 1700000000ul);
  EXPECT_EQ(v["ValidLifeTime"], 86400ul);
  EXPECT_EQ(v["PreferredLifeTime"], 43200ul);
  EXPECT_EQ(v["RebindTime"], 69120ul);
  // Host scope for ::1, and the second function's own lines.
  std::string inet6 = zvtest::readFile(s.root("/proc/net/if_inet6"));
  EXPECT_NE(inet6.find("00000000000000000000000000000001 "), std::string::npos);
  // These fields are hex: prefix length 80 is 128, scope 10 is host, and flags 80 mark a permanent
  // address.
  EXPECT_NE(inet6.find(" 80 10 80  vmnic32\n"), std::string::npos) << inet6;
  EXPECT_NE(inet6.find("20010db8003100000000000000000010 "), std::string::npos);
  // Two interfaces with leases in their own dhclient files.
  EXPECT_NE(zvtest::readFile(s.root("/var/lib/dhcp/dhclient-vmnic3.leases")).find("expire 1 2001/01/01 00:00:00;"),
            std::string::npos);
}

TEST(Render, FileSectionsWinAndRenderingAgainKeepsProductOutput) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  // Each text call adds one line, and the rendered file ends every line with a newline.
  spec.file("/etc/vmware-release").text("VMware ESX 4.0").text("second line");
  spec.file("/etc/nvme/hostnqn").absent();
  spec.file("/proc/net/nicinfo/vmnic18.info").text("Harrow3");
  zvsim::Session s(spec);
  EXPECT_EQ(zvtest::readFile(s.root("/etc/vmware-release")), "VMware ESX 4.0\nsecond line\n");
  EXPECT_FALSE(exists(s.root("/etc/nvme/hostnqn")));
  EXPECT_EQ(zvtest::readFile(s.root("/proc/net/nicinfo/vmnic18.info")), "Harrow3\n");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next rendering starts.
  std::ofstream(s.root("/tmp/product-output")) << "kept";
  s.set("vmnic30", "mtu", "9000");  // renders again
  EXPECT_EQ(zvtest::readFile(s.root("/tmp/product-output")), "kept");
  EXPECT_EQ(zvtest::readFile(s.root("/etc/vmware-release")), "VMware ESX 4.0\nsecond line\n");
}

}  // namespace

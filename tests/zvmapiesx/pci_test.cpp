// PCI information: the platform listing in its 18- and 17-field forms with the domain search
// and configuration space, window sizes, resource addresses, and the PCI-ID lookups.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_root.h"
#include "zv_boards.h"
#include "zv_ids.h"
#include "zv_pci.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zvmapi_adapter.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvsim/session.h"

namespace fs = std::filesystem;

namespace {

// Every test on this fixture gets its own simulated host, since gtest builds a new object per
// test. The tests lay out platform files under the session's root with put, version and sysfs,
// then call the library, which finds them by their ordinary host paths.
class PciInfoFiles : public ::testing::Test {
 protected:
  zvsim::Session s{zvsim::HostSpec()};
  // Takes a path as the host sees it and maps it under the session root. Binary mode keeps the
  // text byte for byte, and the temporary stream closes at the end of the statement, so the file
  // is complete before the library reads it. An existing file is truncated and rewritten, not
  // replaced by a new one.
  void put(const std::string &hostPath, const std::string &text) {
    std::string p = s.root(hostPath);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::trunc | std::ios::binary) << text;
  }
  void version(const char *v) { put("/etc/vmware/ft-vmk-version", std::string("product-version = ") + v + "\n"); }
  // A function's sysfs entry as the platform writes it.
  void sysfs(const char *bdf, unsigned vid, unsigned did, unsigned irq, unsigned long bar0, const std::string &config) {
    const std::string d = std::string(ZV_SYS_PCI_DEVICES) + "/" + bdf;
    char buf[128];
    snprintf(buf, sizeof buf, "0x%04x\n", vid);
    put(d + "/vendor", buf);
    snprintf(buf, sizeof buf, "0x%04x\n", did);
    put(d + "/device", buf);
    put(d + "/irq", std::to_string(irq) + "\n");
    // The end address is inclusive: 0xfd000000 gives 0xfd00ffff.
    snprintf(buf, sizeof buf, "0x%016lx 0x%016lx 0x0000000000040200\n", bar0, bar0 + 0xFFFF);
    // The second resource is all zero and the third is a fixed 8 MiB window at 0xfc000000, which
    // the base address test expects as the second base.
    put(d + "/resource", buf + std::string("0x0 0x0 0x0\n0x00000000fc000000 0x00000000fc7fffff 0x40200\n"));
    put(d + "/config", config);
  }
  // All bytes are zero but two: the revision at 0x08 and a tag at 0x3C. The tag lies in the last
  // four of the 64 bytes a record keeps, so it shows whether the read got that far, and different
  // values show which file was read.
  static std::string config(uint8_t revision, uint8_t tag) {
    std::string c(256, '\0');
    c[0x08] = static_cast<char>(revision);
    c[0x3C] = static_cast<char>(tag);
    return c;
  }
  // Copies the records out, so the vector stays valid after the list is freed. A null node starts
  // the walk, and the cast holds only for lists whose nodes carry PCI_DEV_INFO_T.
  static std::vector<PCI_DEV_INFO_T> records(_LIST_T *l) {
    std::vector<PCI_DEV_INFO_T> out;
    for (LIST_NODE_T *n = GetNextNode(l, nullptr); n; n = GetNextNode(l, n))
      out.push_back(*reinterpret_cast<PCI_DEV_INFO_T *>(GetNodeData(n)));
    return out;
  }
};

TEST_F(PciInfoFiles, EighteenFieldListingWithDomainsAndConfigurationSpace) {
  // This version selects the form with a leading domain field. The second field packs the bus into
  // its high byte and device and function into its low byte: 0401 is bus 4, device 0, function 1.
  // The driver name after the eighteenth field of the first line must not disturb the parse.
  version("6.7.0");
  put("/proc/bus/pci/devices",
      "0000\t0300\t7a10164a\tb\tfd000004\t0\t0\t0\t0\t0\t0\t10000\t0\t0\t0\t0\t0\t0\tvrn2\n"
      "0001 0401 7a10168e 10 fe000000 0 fc000000 0 0 0 0 800000 0 800000 0 0 0 0\n"
      "0000 0500 7a101680\n"
      "0000 0600 7a1016a1 5 fa000000 0 0 0 0 0 0 10000 0 0 0 0 0 0\n"
      "0000 0700 7a1016a4 6 f9000000 0 0 0 0 0 0 10000 0 0 0 0 0 0\n");
  // Only the functions on buses 3 and 4 get a sysfs entry. Those on buses 6 and 7 have just a
  // /proc/bus/pci file, one without and one with the domain in its folder name, so both fallbacks
  // are exercised.
  sysfs("0000:03:00.0", 0x7a10, 0x164a, 11, 0xfd000000, config(0x10, 0x31));
  sysfs("0001:04:00.1", 0x7a10, 0x168e, 16, 0xfe000000, config(0x20, 0x32));
  put("/proc/bus/pci/06/00.0", config(0x30, 0x33));
  // Twenty bytes still cover the revision at 0x08 but end before the tag at 0x3C, which must then
  // read as zero.
  put("/proc/bus/pci/0000:07/00.0", config(0x40, 0x34).substr(0, 20));  // short

  _LIST_T *l = GetAllPciDevInfo();
  ASSERT_NE(nullptr, l);
  std::vector<PCI_DEV_INFO_T> r = records(l);
  ASSERT_EQ(4u, r.size()) << "the three-field line is skipped";
  // newest first: the reverse order of the listing
  EXPECT_EQ(7, r[0].bus_num);
  EXPECT_EQ(6, r[1].bus_num);
  const PCI_DEV_INFO_T &b = r[2], &a = r[3];
  EXPECT_EQ(3, a.bus_num);
  EXPECT_EQ(0, a.dev_num);
  EXPECT_EQ(0, a.func_num);
  EXPECT_EQ(0x7a10, a.vendor_id);
  EXPECT_EQ(0x164a, a.device_id);
  EXPECT_EQ(11, a.irq_num);
  EXPECT_EQ(0u, a.domain_num);
  // The base address is the listing's own value with its low bits kept, not the 0xfd000000 of the
  // sysfs resource file.
  EXPECT_EQ(0xfd000004u, a.base_addr[0]);
  EXPECT_EQ(0x10000u, a.region_size[0]);
  // The record keeps 64 bytes although the file holds 256.
  EXPECT_EQ(64u, a.cfg_data_len);
  EXPECT_EQ(0x10, a.cfgData[0x08]);
  EXPECT_EQ(0x31, a.cfgData[0x3C]);
  EXPECT_EQ(4, b.bus_num);
  EXPECT_EQ(1, b.func_num);
  EXPECT_EQ(1u, b.domain_num);
  EXPECT_EQ(0x800000u, b.region_size[2]);
  EXPECT_EQ(0x20, b.cfgData[0x08]);
  EXPECT_EQ(0x30, r[1].cfgData[0x08]) << "no sysfs entry: the /proc/bus/pci file";
  EXPECT_EQ(0x40, r[0].cfgData[0x08]) << "second fallback, read short";
  EXPECT_EQ(0, r[0].cfgData[0x3C]);

  // The arguments are list, domain, bus, device and function. The same bus, device and function in
  // domain 0 must not match.
  EXPECT_NE(nullptr, zv_find_pci_dev(l, 1, 4, 0, 1));
  EXPECT_EQ(nullptr, zv_find_pci_dev(l, 0, 4, 0, 1));
  FreePciDevList(l);
  FreePciDevList(nullptr);
}

// The library trace of what `run` does, with the debug level on.
template <typename F>
std::string libraryTrace(const zvsim::Session &s, F run) {
  // The log is removed first, so the returned text holds nothing from an earlier run.
  fs::create_directories(s.root("/var/tmp"));
  fs::remove(s.root("/var/tmp/zvmapiesx.log"));
  // The level is set before the log is opened and cleared after it is closed, so it does not leak
  // into later tests.
  setenv("DebugLevel", "0x4", 1);
  InitializeLogFile();
  // What the run prints to stderr is caught and dropped; the log file alone is examined.
  testing::internal::CaptureStderr();
  run();
  testing::internal::GetCapturedStderr();
  // The log is closed before it is read back, so no line is missing from the text.
  UnInitializeLogFile();
  unsetenv("DebugLevel");
  return zvtest::readFile(s.root("/var/tmp/zvmapiesx.log"));
}

TEST_F(PciInfoFiles, DomainSearchTracesTheWholeFirstResourceLine) {
  version("6.7.0");
  put("/proc/bus/pci/devices", "0000 0300 7a10164a b fd000004 0 0 0 0 0 0 10000 0 0 0 0 0 0\n");
  sysfs("0000:03:00.0", 0x7a10, 0x164a, 11, 0xfd000000, config(0x10, 0x31));
  // The records are freed at once, because this test looks at the trace and not at the list.
  std::string log = libraryTrace(s, [] { FreePciDevList(GetAllPciDevInfo()); });
  // The three traced values are the start, end and flags of the first line, not three windows:
  // 0xfd000000 + 0xffff = 0xfd00ffff.
  EXPECT_NE(std::string::npos, log.find(" base_addr0 = 0xfd000000, base_addr1 = 0xfd00ffff, base_addr2 = 0x40200\n"))
      << log;
  EXPECT_NE(std::string::npos, log.find(" GetPciCfgData: pDev->domain_num = 0x0\n")) << log;
}

TEST_F(PciInfoFiles, ListingFormFollowsThePlatformVersion) {
  // The number in each name is the line's field count. There is no domain field, so 0300 comes
  // first. With 4.1.0 the 17-, 9- and 10-field lines yield records and the 12-field line does not.
  const std::string f17 = "0300 7a10164a b fd000004 0 0 0 0 0 0 10000 0 0 0 0 0 0\n";
  const std::string f9 = "0400 7a10168e 10 fe000000 0 0 0 0 0\n";
  const std::string f10 = "0500 7a101680 5 fa000000 0 0 0 0 0 0\n";
  const std::string f12 = "0600 7a1016a1 5 fa000000 0 0 0 0 0 0 0 0\n";
  struct Case {
    const char *version;
    std::string listing;
    std::vector<int> buses;  // newest first
  } cases[] = {
      {"4.1.0", f17 + f9 + f10 + f12, {5, 4, 3}},
      {"6.0.0", f17 + f9, {}},  // a newer platform writes 18 fields: none of these parse
      {"3.5.0", f17, {}},
  };
  for (const Case &c : cases) {
    // The version file is rewritten before each listing, so the library must look at the version
    // again on every call.
    version(c.version);
    put("/proc/bus/pci/devices", c.listing);
    _LIST_T *l = GetAllPciDevInfo();
    // A listing without one usable line gives an empty list, not null. Null is the answer to a
    // listing that cannot be opened, as the end of the test shows.
    ASSERT_NE(nullptr, l) << c.version;
    std::vector<int> buses;
    for (const PCI_DEV_INFO_T &d : records(l)) {
      buses.push_back(d.bus_num);
      // Lines without a domain field belong to domain 0.
      EXPECT_EQ(0u, d.domain_num);
    }
    EXPECT_EQ(c.buses, buses) << c.version;
    FreePciDevList(l);
  }
  fs::remove(s.root("/proc/bus/pci/devices"));
  EXPECT_EQ(nullptr, GetAllPciDevInfo());
}

// A location's record as a walk of the list finds it, whatever the list went through: a record
// added, the list freed and another made, the same location twice.
TEST(PciInfoLookUp, FollowsTheListItIsAsked) {
  // The tag goes into the first configuration byte, to tell apart records that share a location.
  auto rec = [](U32 domain, U16 bus, U8 dev, U8 fn, U8 tag) {
    PCI_DEV_INFO_T r;
    memset(&r, 0, sizeof r);
    r.domain_num = domain;
    r.bus_num = bus;
    r.dev_num = dev;
    r.func_num = fn;
    r.cfgData[0] = tag;
    return r;
  };
  // The record is a by-value parameter that is gone when the lambda returns, so the look-ups below
  // depend on the list holding its own copy of the bytes.
  auto add = [](_LIST_T *l, PCI_DEV_INFO_T r) { ASSERT_EQ(0, AddNode(l, reinterpret_cast<char *>(&r), sizeof r)); };
  // A missing record reads as tag 0, which no record here uses, so a failed look-up shows as a
  // wrong number instead of a crash.
  auto tag = [](PCI_DEV_INFO_T *p) { return p ? p->cfgData[0] : 0; };
  // The second round repeats the same steps on a new list, so an answer remembered from the freed
  // list would surface as a wrong tag or an unexpected hit.
  for (int round = 0; round < 2; ++round) {
    _LIST_T *l = static_cast<_LIST_T *>(calloc(1, sizeof(_LIST_T)));
    ASSERT_EQ(0, InitList(l));
    add(l, rec(0, 4, 0, 1, 1));
    EXPECT_EQ(1, tag(zv_find_pci_dev(l, 0, 4, 0, 1)));
    // Asked before the record exists, so that a remembered miss would make the look-up after the
    // next add fail.
    EXPECT_EQ(nullptr, zv_find_pci_dev(l, 0, 4, 0, 2));
    add(l, rec(0, 4, 0, 2, 2));
    EXPECT_EQ(2, tag(zv_find_pci_dev(l, 0, 4, 0, 2))) << "a record added since the last look-up";
    add(l, rec(0, 4, 0, 1, 3));
    EXPECT_EQ(3, tag(zv_find_pci_dev(l, 0, 4, 0, 1))) << "the walk meets the newest record first";
    // Cut to 16 bits, 0x10004 becomes 4 and would match the records on bus 4, so the bus has to be
    // compared at full width.
    EXPECT_EQ(nullptr, zv_find_pci_dev(l, 0, 0x10004, 0, 1)) << "a bus the record cannot hold";
    EXPECT_EQ(nullptr, zv_find_pci_dev(l, 1, 4, 0, 1));
    FreePciDevList(l);  // the next round's list may take the same memory
  }
}

TEST(PciInfoBarSize, WindowSizesAreTableIndexes) {
  // Index 1 stands for 0x10000 and each doubling adds one: 0x800000 is 0x10000 shifted left by 7,
  // giving 8, and 0x40000000 is shifted by 14, giving 15. The next doubling, 0x80000000, is past
  // the table's end. It gets 0, as do zero and sizes between two steps such as 0x18000.
  struct Case {
    U64 size;
    U32 index;
  } cases[] = {{0x10000, 1}, {0x40000000, 15}, {0x18000, 0}, {0, 0}, {0x800000, 8}, {0x80000000ull, 0}};
  for (const Case &c : cases) EXPECT_EQ(c.index, zv_bar_size_index(c.size)) << std::hex << c.size;
}

TEST_F(PciInfoFiles, BaseAddressesFromTheResourceFile) {
  sysfs("0000:03:00.1", 0x7a10, 0x164a, 11, 0xfd010000, config(0, 0));
  ADAPTER_INFO *a = AllocateAdapter();
  // These four numbers select the sysfs folder 0000:03:00.1 written above.
  a->domain_no = 0, a->bus_no = 3, a->device_no = 0, a->function_no = 1;
  GetPciBaseAddr(a);
  EXPECT_EQ(0xfd010000u, a->pci_base_addr);
  // The second base comes from the third resource line; the all-zero second line is passed over.
  EXPECT_EQ(0xfc000000u, a->pci_base_addr2);
  a->function_no = 2;  // no such entry: nothing changes
  GetPciBaseAddr(a);
  EXPECT_EQ(0xfd010000u, a->pci_base_addr);
  FreeAdapter(a);
}

// The resource file's lines as a 256-byte line reader meets them: the first gives the window,
// the third the second one; a line longer than 255 bytes comes as pieces, each a line, and a
// line without a number leaves its window alone.
TEST_F(PciInfoFiles, BaseAddressesFollowTheLinesOfTheResourceFile) {
  const std::string res = std::string(ZV_SYS_PCI_DEVICES) + "/0000:03:00.1/resource";
  // The cases cover extra lines, missing lines and lines without a number. In the long one, "0x10"
  // and 300 spaces fill 304 characters, so a 255-byte piece and its remainder count as lines one
  // and two, and 0x20 becomes line three. The next case shows that the 0x prefix is optional, that
  // an empty line still counts, and that -1 wraps to all ones.
  const struct {
    std::string text;
    uintptr_t base, base2;
  } cases[] = {
      {"0x10 0x1f 0x0\n0x20 0 0\n0x30 0 0\n0x40 0 0\n", 0x10, 0x30},
      {"0x10 0x1f 0x0\n0x20 0 0\n", 0x10, 0xEE},
      {"zz\n0x20\n0x30\n", 0xEE, 0x30},
      {"0x10" + std::string(300, ' ') + "\n0x20\n0x30\n", 0x10, 0x20},
      {"  fd010000\n\n-1\n", 0xfd010000, static_cast<uintptr_t>(-1)},
      {"", 0xEE, 0xEE},
  };
  ADAPTER_INFO *a = AllocateAdapter();
  a->domain_no = 0, a->bus_no = 3, a->device_no = 0, a->function_no = 1;
  for (const auto &c : cases) {
    put(res, c.text);
    // 0xEE marks a window the call did not touch, so an unchanged field can be told from one set
    // to zero.
    a->pci_base_addr = a->pci_base_addr2 = 0xEE;
    GetPciBaseAddr(a);
    EXPECT_EQ(a->pci_base_addr, c.base) << c.text;
    EXPECT_EQ(a->pci_base_addr2, c.base2) << c.text;
  }
  FreeAdapter(a);
}

// Vendors start in the first column, devices after one tab and subsystems after two. The text
// "164b" stands in a subsystem line of 1001 ahead of the real device 164b, and 7a10 0001 exists
// only under fff0; the product cases rest on both.
const char *kDb =
    "# test database\n"
    "7a10  Zavren Semiconductor\n"
    "\t1001  First Controller\n"
    "\t\t7a10 164b  Board Using 164b As Subsystem\n"
    "\t164b  Second Controller\n"
    "\t\t7a22 1003  Tavorn Board\n"
    "\t\t7a10 1002  Zavren Board\n"
    "\t1680  Third Controller\n"
    "\tfff0  Other\n"
    "\t\t7a10 0001  Late Board\n"
    "1234  Other Vendor\n"
    "\t5678  Foreign Device\n";

// Builds a record with only its ids set. The subsystem ids go into configuration space low byte
// first: 0x1002 is stored as 0x02 at 0x2E and 0x10 at 0x2F.
PCI_DEV_INFO_T dev(unsigned vid, unsigned did, unsigned svid, unsigned sdid) {
  PCI_DEV_INFO_T d;
  memset(&d, 0, sizeof d);
  d.vendor_id = static_cast<U16>(vid);
  d.device_id = static_cast<U16>(did);
  d.cfgData[0x2C] = static_cast<U8>(svid), d.cfgData[0x2D] = static_cast<U8>(svid >> 8);
  d.cfgData[0x2E] = static_cast<U8>(sdid), d.cfgData[0x2F] = static_cast<U8>(sdid >> 8);
  return d;
}

TEST_F(PciInfoFiles, ProductAndVendorTextsFromTheDatabases) {
  put("/usr/share/zvtest.ids", kDb);
  put("/usr/share/systest.ids", "1234  System Vendor\n\t5678  System Device\n");
  // With both file names empty the call fails with -1 but still fills in the unknown texts. A
  // named file that does not exist gives 0 and two empty texts. For a device unknown to the
  // maker's file, flag 0 keeps the vendor found there, while flag 1 takes both texts from the
  // driver's database, or leaves the vendor empty when there is none.
  struct Case {
    PCI_DEV_INFO_T d;
    const char *sys, *obc;
    int flag;
    bool driverDb;
    int result;
    const char *vendor, *prod;
  } cases[] = {
      {dev(0x7a10, 0x164b, 0x7a10, 0x1002), "", "/usr/share/zvtest.ids", 1, false, 0, "Zavren Semiconductor",
       // the search is by substring: the subsystem line of 1001 is taken as the device line
       "Board Using 164b As Subsystem"},
      {dev(0x7a10, 0x1001, 0x7a10, 0x164b), "", "/usr/share/zvtest.ids", 1, false, 0, "Zavren Semiconductor",
       "Board Using 164b As Subsystem"},
      {dev(0x7a10, 0x1001, 0x7a10, 0x9999), "", "/usr/share/zvtest.ids", 1, false, 0, "Zavren Semiconductor",
       "First Controller"},
      {dev(0x7a10, 0x1680, 0x7a10, 0x0001), "", "/usr/share/zvtest.ids", 1, false, 0, "Zavren Semiconductor",
       "Third Controller"},  // subsystem lines count only right after the device line
      {dev(0x7a10, 0xfff0, 0x7a10, 0x0001), "", "/usr/share/zvtest.ids", 1, false, 0, "Zavren Semiconductor",
       "Late Board"},
      {dev(0x7a10, 0x4321, 0, 0), "", "/usr/share/zvtest.ids", 0, false, 0, "Zavren Semiconductor",
       "Unknown device 4321 "},
      {dev(0x7a10, 0x4321, 0, 0), "", "/usr/share/zvtest.ids", 1, false, 0, "", "Unknown device 4321 "},
      {dev(0x7a10, 0x4321, 0, 0), "", "/usr/share/zvtest.ids", 1, true, 0, "Chip Vendor", "Driver Known"},
      {dev(0x7a10, 0x4321, 0, 0), "", "", 1, false, -1, "Unknown vendor 7a10", "Unknown device 4321"},
      {dev(0x1234, 0x5678, 0, 0), "/usr/share/systest.ids", "/usr/share/zvtest.ids", 1, false, 0, "System Vendor",
       "System Device"},
      // the maker's id is looked up in the maker's file; without its vendor line no device is found
      {dev(0x7a11, 0x5678, 0, 0), "/usr/share/systest.ids", "/usr/share/zvtest.ids", 0, false, 0, "",
       "Unknown device 5678 "},
      {dev(0x7a10, 0x1001, 0, 0), "", "/usr/share/missing.ids", 1, false, 0, "", ""},
  };
  for (const Case &c : cases) {
    // The driver's database is written or removed for every case, so one left by an earlier case
    // cannot answer a later one.
    if (c.driverDb)
      put(ZV_DRIVER_PCI_IDS, "7a10  Chip Vendor\n\t4321  Driver Known\n");
    else
      fs::remove(s.root(ZV_DRIVER_PCI_IDS));
    // The call takes non-const pointers, so the record and both names are handed over as copies
    // and the case table stays as it was.
    PCI_DEV_INFO_T d = c.d;
    char vendor[80] = "", prod[512] = "";
    std::string sys = c.sys, obc = c.obc;
    EXPECT_EQ(c.result, GetProdInfo(&d, &sys[0], &obc[0], vendor, prod, c.flag))
        << std::hex << c.d.device_id;
    EXPECT_STREQ(c.vendor, vendor) << std::hex << c.d.device_id;
    EXPECT_STREQ(c.prod, prod) << std::hex << c.d.device_id;
  }
}

// The database text is kept between lookups only while nothing about the file moved: an old
// file rewritten in place, to the same size and with its modification time put back, is read
// again, and so is one replaced within the same second.
TEST_F(PciInfoFiles, DatabaseChangesAreSeenByTheNextLookup) {
  const std::string db = "/usr/share/zvkept.ids";
  // Each look-up starts with fresh, empty buffers and joins vendor and product with a slash, so
  // one comparison covers both and stale text cannot pass for an answer.
  auto lookup = [&](unsigned did) {
    PCI_DEV_INFO_T d = dev(0x7a10, did, 0, 0);
    char vendor[80] = "", prod[512] = "";
    std::string name = db;
    char none[] = "";
    EXPECT_EQ(0, GetProdInfo(&d, none, &name[0], vendor, prod, 0));
    return std::string(vendor) + "/" + prod;
  };
  const std::string real = s.root(db);
  put(db, "7a10  Old Vendor\n\t1001  Old Device\n");
  // An hour back, so the file is plainly old at the first look-up and its time can be set to the
  // same value after the rewrite.
  const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, real.c_str(), old, 0));
  EXPECT_EQ("Old Vendor/Old Device", lookup(0x1001));
  // The repeat, with nothing changed, must give the same answer whether the text was kept or read
  // again.
  EXPECT_EQ("Old Vendor/Old Device", lookup(0x1001));
  {
    // Opening for input and output does not truncate, so the same file is overwritten in place,
    // and "New" is as long as "Old". The block closes the stream before the time is put back; a
    // later flush would move it again.
    std::fstream f(real, std::ios::in | std::ios::out | std::ios::binary);
    f << "7a10  New Vendor\n\t1001  New Device\n";
  }
  // Size, modification time and inode now match the earlier look-up. The change time does not,
  // because writing and utimensat both update it and utimensat cannot set it back.
  ASSERT_EQ(0, utimensat(AT_FDCWD, real.c_str(), old, 0));
  EXPECT_EQ("New Vendor/New Device", lookup(0x1001));
  put(db, "7a10  Fresh Vendor\n\t1002  Fresh Device\n");
  EXPECT_EQ("Fresh Vendor/Fresh Device", lookup(0x1002));
  // "Other" is as long as "Fresh" and the rewrite follows at once, so neither the size nor a time
  // in whole seconds need differ.
  put(db, "7a10  Fresh Vendor\n\t1002  Other Device\n");
  EXPECT_EQ("Fresh Vendor/Other Device", lookup(0x1002));
  fs::remove(real);
  // With the file gone the kept text must not answer: both parts are empty and only the joining
  // slash remains.
  EXPECT_EQ("/", lookup(0x1002));
}

TEST_F(PciInfoFiles, MakerDatabaseSearchOrder) {
  // A value inherited from the caller's environment would be searched ahead of the folders tested
  // here.
  unsetenv("ZVMAPI_PCI_LOCATION");
  const char *oldPwd = getenv("PWD");
  // Copied into a string, because the pointer from getenv may not survive the setenv that follows.
  std::string pwd = oldPwd ? oldPwd : "";
  setenv("PWD", "/opt/zvpwd", 1);
  char name[ZV_PCI_IDS_NAME_LEN];
  // The earlier files stay in place while better candidates are added, so each step shows the new
  // one winning: the share folder, then PWD, then ZVMAPI_PCI_LOCATION.
  put(ZV_MAKER_PCI_IDS_SHARE, kDb);
  FindObcPciIdsFile(name);
  EXPECT_STREQ(ZV_MAKER_PCI_IDS_SHARE, name);
  put("/opt/zvpwd/zvrn_pci.ids", kDb);
  FindObcPciIdsFile(name);
  EXPECT_STREQ("/opt/zvpwd/zvrn_pci.ids", name);
  put("/opt/zvloc/zvrn_pci.ids", kDb);
  setenv("ZVMAPI_PCI_LOCATION", "/opt/zvloc", 1);
  FindObcPciIdsFile(name);
  EXPECT_STREQ("/opt/zvloc/zvrn_pci.ids", name);
  // a folder too long for the 512-byte name is passed over, not cut into another name
  std::string longLoc = "/opt";
  while (longLoc.size() < ZV_PCI_IDS_NAME_LEN) longLoc += "/" + std::string(99, 'l');
  // The folder becomes 512 - 1 - 8 = 503 characters long. With "/zvrn_pc" it makes 511, which
  // exactly fills the buffer with its terminator, while the full "/zvrn_pci.ids" would need 516.
  longLoc.resize(ZV_PCI_IDS_NAME_LEN - 1 - strlen("/zvrn_pc"));  // the cut name: longLoc/zvrn_pc
  put(longLoc + "/zvrn_pc", kDb);
  // Without this bait file a cut name would find nothing and the test would pass for the wrong
  // reason.
  ASSERT_TRUE(fs::exists(s.root(longLoc + "/zvrn_pc")));
  setenv("ZVMAPI_PCI_LOCATION", longLoc.c_str(), 1);
  FindObcPciIdsFile(name);
  EXPECT_STREQ("/opt/zvpwd/zvrn_pci.ids", name);
  unsetenv("ZVMAPI_PCI_LOCATION");
  setenv("PWD", pwd.c_str(), 1);

  // With the first system location gone the second is used; with both gone the name is set to an
  // empty string instead of keeping the previous result.
  fs::remove(s.root(ZV_SYS_PCI_IDS_1));
  put(ZV_SYS_PCI_IDS_2, kDb);
  FindSysPciIdsFile(name);
  EXPECT_STREQ(ZV_SYS_PCI_IDS_2, name);
  fs::remove(s.root(ZV_SYS_PCI_IDS_2));
  FindSysPciIdsFile(name);
  EXPECT_STREQ("", name);
}

// Each candidate of the maker's database beats every one tried after it: added from the
// last to the first, each new file wins.
TEST_F(PciInfoFiles, MakerDatabaseCandidatesFromLastToFirst) {
  const char *oldPwd = getenv("PWD");
  const std::string pwd = oldPwd ? oldPwd : "";
  // These paths are process-wide, so they are saved here and put back at the end for the tests
  // that follow.
  const std::string inst = gpInstallationPath, mod = gpModuleNamePath;
  unsetenv("ZVMAPI_PCI_LOCATION");
  setenv("PWD", "/opt/zvpwd", 1);
  zv_copy_text(gpInstallationPath, sizeof gpInstallationPath, "/opt/zvinst/WsPlugIn");
  zv_copy_text(gpModuleNamePath, sizeof gpModuleNamePath, "/opt/zvinst/WsPlugIn/libzvmapiesx.so");
  const char *order[] = {ZV_MAKER_PCI_IDS_SHARE, "/opt/zvinst/WsPlugIn/zvrn_pci.ids",
                         "/opt/zvinst/WsPlugIn/zvrn_wsplugin_pci.ids", ZV_MAKER_PCI_IDS_OPT,
                         "/opt/zvpwd/zvrn_pci.ids", "/opt/zvloc/zvrn_pci.ids"};
  char name[ZV_PCI_IDS_NAME_LEN];
  for (const char *path : order) {
    put(path, kDb);
    // The variable is set only for the last entry, the one it leads to.
    if (strcmp(path, "/opt/zvloc/zvrn_pci.ids") == 0) setenv("ZVMAPI_PCI_LOCATION", "/opt/zvloc", 1);
    FindObcPciIdsFile(name);
    EXPECT_STREQ(path, name);
  }
  // without the plug-in word in the program's path its own file is not looked for
  for (const char *path : {"/opt/zvloc/zvrn_pci.ids", "/opt/zvpwd/zvrn_pci.ids", ZV_MAKER_PCI_IDS_OPT})
    fs::remove(s.root(path));
  FindObcPciIdsFile(name);
  EXPECT_STREQ("/opt/zvinst/WsPlugIn/zvrn_wsplugin_pci.ids", name) << "the word in any letter case";
  // Only the module path loses the word. The installation path still contains it and the plug-in's
  // file still exists, yet the plain file is chosen, so the module path is what decides.
  zv_copy_text(gpModuleNamePath, sizeof gpModuleNamePath, "/opt/zvinst/lib/libzvmapiesx.so");
  FindObcPciIdsFile(name);
  EXPECT_STREQ("/opt/zvinst/WsPlugIn/zvrn_pci.ids", name);

  unsetenv("ZVMAPI_PCI_LOCATION");
  setenv("PWD", pwd.c_str(), 1);
  zv_copy_text(gpInstallationPath, sizeof gpInstallationPath, inst.c_str());
  zv_copy_text(gpModuleNamePath, sizeof gpModuleNamePath, mod.c_str());
}

// The database installed with the program names every board of the catalogue.
TEST(PciInfoInstalledDatabase, NamesEveryCatalogueBoard) {
  // The library opens the file through the seam, so it is placed on the simulated host:
  // the source tree itself may lie under a mapped folder such as /tmp.
  std::string db = "/usr/share/zvrn_pci.ids";
  std::filesystem::create_directories(zvtest::rootPath("/usr/share"));
  // Overwriting is allowed, because the copy would otherwise throw when the file is already there.
  std::filesystem::copy_file(ZV_PCI_IDS_DATA, zvtest::rootPath(db),
                             std::filesystem::copy_options::overwrite_existing);
  for (const zv::BoardId *b : zv::board::kAll) {
    PCI_DEV_INFO_T d = dev(b->vid, b->did, b->svid, b->sdid);
    char vendor[80] = "", prod[512] = "";
    char none[] = "";
    // Flag 0 with no system database leaves the installed file as the source named here. The
    // subsystem ids in the record are what select the board's own text.
    ASSERT_EQ(0, GetProdInfo(&d, none, &db[0], vendor, prod, 0)) << b->name;
    EXPECT_STREQ(b->model, prod) << b->name;
    EXPECT_STREQ(b->vid == ZV_VID_MAKER ? "Zavren Corporation" : "Zavren Semiconductor", vendor) << b->name;
  }
}

// Builds a record and appends it to the global list, so the order of calls is the order of the
// list. The list owns the record, and each test frees it through FreeAdapterList.
ADAPTER_INFO *found(const char *service, U32 domain, U32 bus, U32 dev, U32 fn, const char *driver, U32 nic,
                    U32 native, U32 index) {
  ADAPTER_INFO *a = AllocateAdapter();
  zv_copy_text(a->service_name, sizeof a->service_name, service);
  zv_copy_text(a->driver_name, sizeof a->driver_name, driver);
  a->domain_no = domain, a->bus_no = bus, a->device_no = dev, a->function_no = fn;
  a->adapter.nic_type = nic;
  a->native_interface = native;
  a->index = a->adapter.handle = index;
  AppendAdapterList(a, &xmapi.phy_list_head, &xmapi.phy_list_tail);
  return a;
}

// Records as discovery leaves them, completed on the built-in host plus one unmanaged device.
TEST(PciInfoUpdateAdapterInfo, CompletesRecordsFromTheBusAndDropsUnmanagedIds) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  // GONE and KEEP share device id 0x16AF and differ in vendor id, so dropping by device id alone
  // would lose both.
  h.adapter("GONE").ids(ZV_VID_CHIP_VENDOR, 0x16AF, ZV_VID_CHIP_VENDOR, 0x1099).kind("86531").chip("b2")
      .pci("0000:70:00").ports(1);
  h.function("0000:70:00.0").adapter("GONE").nic("vmnic95").driver("vrn2x", "7.15.2").mac("027A11090000");
  h.adapter("KEEP").ids(ZV_VID_MAKER, 0x16AF, ZV_VID_MAKER, 0x1098).kind("86531").chip("b2").pci("0000:71:00").ports(1);
  h.function("0000:71:00.0").adapter("KEEP").nic("vmnic96").driver("vrn2x", "7.15.2").mac("027A11710000");
  zvsim::Session s(h);
  ADAPTER_INFO *b3 = found("vmnic2", 0, 4, 0, 0, "vrn2x", ZV_NIC_86531, 0, 1);
  found("vmnic96", 0, 0x71, 0, 0, "vrn2x", ZV_NIC_86531, 0, 5);  // the same id under the maker's id stays
  found("vmnic95", 0, 0x70, 0, 0, "vrn2x", ZV_NIC_86531, 0, 2);
  ADAPTER_INFO *kite = found("vmnic30", 0, 0x3b, 0, 0, "kpnentv", ZV_NIC_867XX, ZV_NATIVE_B4, 3);
  ADAPTER_INFO *lost = found("vmnic77", 0, 0x77, 0, 0, "vrn2x", ZV_NIC_86531, 0, 4);

  zv_native_init_handle();  // discovery opens the driver channel first
  // The journal is marked after the channel is open, so only the traffic of the update is counted.
  const uint64_t m = s.journal().mark();
  UpdateAdapterInfo();
  zv_native_close_handle();
  ASSERT_NE(nullptr, pPciDevList);
  // Of a native function's configuration space the dwords its record takes are read alone.
  std::set<std::string> offsets;
  // The set folds repeated reads of one offset, so this checks which dwords are read and not how
  // often.
  for (const std::string &o : s.journal().since(m).where("op=cb16:1", "if=vmnic30").values("off")) offsets.insert(o);
  EXPECT_EQ(offsets, (std::set<std::string>{"0x0", "0x8", "0x2c", "0x80"}));
  std::vector<std::string> left;
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) left.push_back(reinterpret_cast<char *>(a->service_name));
  // Only vmnic95 is gone and the others keep their order. vmnic77 stays although the bus does not
  // list it, because an unsupported record is not a dropped one.
  EXPECT_EQ((std::vector<std::string>{"vmnic2", "vmnic96", "vmnic30", "vmnic77"}), left);

  PCI_DEV_INFO_T *p = GetPciCfgInfo(b3);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(ZV_VID_CHIP_VENDOR, b3->vendor_id);
  EXPECT_EQ(0x168Eu, b3->device_id);
  EXPECT_EQ(ZV_VID_CHIP_VENDOR, b3->subsystem_vendor_id);
  EXPECT_EQ(0x1002u, b3->subsystem_id);
  EXPECT_EQ(p->cfgData[0x08], b3->revision);
  EXPECT_STREQ("Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter", b3->adapter.description);
  char title[256];
  // The revision appears in the title as two hex digits, and only when it is not zero.
  if (p->cfgData[0x08] != 0)
    snprintf(title, sizeof title, "%s rev %02x (vmnic2)", b3->adapter.description, p->cfgData[0x08]);
  else
    snprintf(title, sizeof title, "%s (vmnic2)", b3->adapter.description);
  EXPECT_STREQ(title, b3->adapter.title);
  EXPECT_STREQ("Zavren Corporation", reinterpret_cast<char *>(b3->manufacturer));
  // The upper half is the device id, 0x168E; the same holds for 0x8070 in the native record below.
  EXPECT_EQ(0x168E0010u, b3->chip_rev_id);
  EXPECT_EQ(2u, b3->bus_type);
  EXPECT_EQ(2u, b3->arch_type);

  EXPECT_EQ(ZV_VID_MAKER, kite->vendor_id);
  EXPECT_EQ(0x8070u, kite->device_id);
  EXPECT_STREQ("Zavren 86712 Dual Port 25GbE Kite Adapter", kite->adapter.description);
  EXPECT_TRUE(std::regex_match(std::string(kite->adapter.title),
                               std::regex("Zavren 86712 Dual Port 25GbE Kite Adapter( rev [0-9a-f]{2})? \\(vmnic30\\)")))
      << kite->adapter.title;
  EXPECT_EQ(0x80700100u, kite->chip_rev_id);
  EXPECT_EQ(2u, kite->bus_type);

  // not in the platform listing: the vendor stays unknown and the function unsupported
  EXPECT_EQ(ZV_NIC_UNSUPPORTED, lost->adapter.nic_type);
  EXPECT_EQ(1u, lost->bus_type);

  FreeAdapterList(xmapi.phy_list_head);
  // Head and tail are cleared together, since the next append would otherwise go through a pointer
  // to freed memory.
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  FreePciDevList(pPciDevList);
  pPciDevList = nullptr;
}

}  // namespace

namespace {

// A pass reads each function's resource file once: the listing's domain search and the
// record's base addresses take the same text.
TEST(PciInfoUpdateAdapterInfo, APassReadsEachResourceFileOnce) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  // Turns on the journal of file accesses, from which the opens are counted below.
  h.host().journal("files");
  zvsim::Session s(h);
  ADAPTER_INFO *b3 = found("vmnic2", 0, 4, 0, 0, "vrn2x", ZV_NIC_86531, 0, 1);
  found("vmnic30", 0, 0x3b, 0, 0, "kpnentv", ZV_NIC_867XX, ZV_NATIVE_B4, 2);
  zv_native_init_handle();
  const uint64_t m = s.journal().mark();
  UpdateAdapterInfo();
  zv_native_close_handle();
  // One function is on an ordinary driver and one on a native interface, so both paths are held to
  // a single read.
  for (const char *fn : {"0000:04:00.0", "0000:3b:00.0"})
    EXPECT_EQ(s.journal().since(m).where("op=file:open", std::string("path=/sys/bus/pci/devices/") + fn + "/resource").size(),
              1u)
        << fn;
  EXPECT_NE(0u, b3->pci_base_addr) << "the record took the pass's text";
  // Outside a pass the file is read again.
  const uint64_t again = s.journal().mark();
  GetPciBaseAddr(b3);
  EXPECT_EQ(s.journal().since(again).where("op=file:open", "path=/sys/bus/pci/devices/0000:04:00.0/resource").size(), 1u);
  FreeAdapterList(xmapi.phy_list_head);
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  FreePciDevList(pPciDevList);
  pPciDevList = nullptr;
}

// The window-size table is traced once per function completed from the bus.
TEST(PciInfoUpdateAdapterInfo, WindowSizeTableIsTracedOncePerFunction) {
  zvsim::Session s(zvsim::HostSpec::builtin());
  found("vmnic2", 0, 4, 0, 0, "vrn2x", ZV_NIC_86531, 0, 1);
  std::string log = libraryTrace(s, [] {
    zv_native_init_handle();
    UpdateAdapterInfo();
    zv_native_close_handle();
  });
  size_t n = 0;
  // The search resumes one character past each hit, so every occurrence is counted.
  for (size_t at = log.find(" bar_size_table size = 16\n"); at != std::string::npos;
       at = log.find(" bar_size_table size = 16\n", at + 1))
    ++n;
  EXPECT_EQ(1u, n) << log;
  EXPECT_NE(std::string::npos, log.find(" vmnic2-1:region_size0=0x")) << log;
  FreeAdapterList(xmapi.phy_list_head);
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  FreePciDevList(pPciDevList);
  pPciDevList = nullptr;
}

}  // namespace

// Host utilities, the SMBIOS scan, the ASIC text and the records made up from the
// storage libraries' records.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "XmFunction.h"
#include "XmHostImp.h"
#include "XmPhysicalPort.h"
#include "XmPhysicalAdapterImp.h"
#include "XmStorageUtil.h"
#include "XmUtility.h"
#include "test_root.h"
#include "zv_boards.h"
#include "zvbvfc.h"
#include "zvbvis.h"
#include "zvsim/session.h"

namespace {

// Checks host helpers that turn text, small files, firmware tables and library records into the
// values the object services report. File tests write below zvtest::rootPath and then hand the
// code the path without that prefix. The SMBIOS tests build a table with Append, wrap it with
// Image and publish it through g_mem, which must be set before ScanSMBios calls FakeReader. The
// adapter tests reach the implementation through AdapterProbe and give it records with
// SetIdAndHandles before they initialize or refresh it. The storage tests load both libraries,
// open a handle and compare the made-up record with the library's own.
TEST(HostUtility, ParsesScsiAddressesPortalsAndTrailingValues) {
  // The last field is 2^64 - 1, the largest U64, so a parser that went through a signed or 32-bit
  // type would lose it.
  char four[] = "3:0:12:18446744073709551615";
  HCTL_INFO h{};
  ASSERT_TRUE(XmUtility::parseColonStr(four, &h));
  EXPECT_EQ(h.host, 3u);
  EXPECT_EQ(h.channel, 0u);
  EXPECT_EQ(h.target, 12u);
  EXPECT_EQ(h.lun, 18446744073709551615ull);
  // All four fields are required: an address without the LUN is refused, as is a null pointer.
  char three[] = "3:0:12";
  EXPECT_FALSE(XmUtility::parseColonStr(three, &h));
  EXPECT_FALSE(XmUtility::parseColonStr(nullptr, &h));

  // The address ends at the comma, not at a colon, which is why the fe80::1:2 row keeps its whole
  // address and yields port 860. The tag after a second comma is optional, but text with no comma
  // fails.
  struct Portal {
    const char* text;
    bool ok;
    const char* address;
    U16 port;
  } portals[] = {{"192.0.2.7,3260,1", true, "192.0.2.7", 3260},
                 {"fe80::1:2,860", true, "fe80::1:2", 860},
                 {"192.0.2.7", false, "", 0}};
  for (const Portal& p : portals) {
    // The preset text shows that a refused portal leaves the caller's address alone.
    OrbnStringT<char> text(p.text), address("unchanged");
    U16 port = 0;
    EXPECT_EQ(XmUtility::GetPortalIPAndPort(text, address, port), p.ok) << p.text;
    if (p.ok) {
      EXPECT_EQ(address, p.address);
      EXPECT_EQ(port, p.port);
    } else {
      EXPECT_EQ(address, "unchanged");
    }
  }

  // The line is edited in place: what follows '=' stays, and the comment from '#', the blanks and
  // the CR LF go, which leaves "120". Empty text returns false.
  OrbnStringT<char> line("  node.session.timeo = 120 # seconds\r\n");
  EXPECT_TRUE(XmUtility::ReverseFindStr(line, '='));
  EXPECT_EQ(line, "120");
  OrbnStringT<char> empty("");
  EXPECT_FALSE(XmUtility::ReverseFindStr(empty, '='));
}

TEST(HostUtility, ReadsNumbersAndNamesFromSmallFiles) {
  // This makes one level only, so /tmp must already exist below the test root. The result is not
  // checked; if the directory were missing, the readWWN assertion would stop the test.
  mkdir(zvtest::rootPath("/tmp/fc").c_str(), 0700);
  std::ofstream(zvtest::rootPath("/tmp/fc/port_name")) << "0x1000027a11600000\n";
  std::ofstream(zvtest::rootPath("/tmp/fc/count")) << "42abc\n";
  std::ofstream(zvtest::rootPath("/tmp/fc/speed")) << "25 Gbit\n";
  HBA_wwn wwn{};
  ASSERT_TRUE(XmUtility::readWWN("/tmp/fc", "port_name", wwn));
  // The hex text becomes bytes with the most significant first, whatever the byte order of the
  // host.
  const U8 expected[8] = {0x10, 0x00, 0x02, 0x7a, 0x11, 0x60, 0x00, 0x00};
  EXPECT_EQ(memcmp(wwn.wwn, expected, 8), 0);
  U32 value = 0;
  // Trailing letters make the call return false, yet the digits before them are still stored.
  // Callers therefore can't take an unchanged value as the sign of failure.
  EXPECT_FALSE(XmUtility::read_u32("/tmp/fc", "count", value));
  EXPECT_EQ(value, 42u);
  U64 speed = 0;
  // The number is scaled by 1000 for Gbit: 25 becomes 25000.
  EXPECT_TRUE(XmUtility::GetSpeed("/tmp/fc", "speed", speed));
  EXPECT_EQ(speed, 25000u);
  EXPECT_FALSE(XmUtility::readWWN("/tmp/fc", "absent", wwn));
}

TEST(HostUtility, NothingRunsThroughTheShell) {
  OrbnStringT<char> cmd("iscsiadm -m node"), text("kept");
  // The outputs in this test start with recognizable values, so the checks show that the refused
  // calls write nothing to them. ExecShellCmd reports refusal with false, the three device queries
  // with 1.
  char out[8] = "same";
  EXPECT_FALSE(XmUtility::ExecShellCmd(cmd, out, sizeof out, false));
  EXPECT_STREQ(out, "same");
  _SCSI_DEVICE_TYPE type = SCSI_TYPE_UNKNOWN;
  U64 bytes = 7;
  EXPECT_EQ(XmUtility::GetDeviceType("/dev/sda", type), 1u);
  EXPECT_EQ(XmUtility::GetReadCapacity("/dev/sda", bytes), 1u);
  EXPECT_EQ(XmUtility::GetVendorID("/dev/sda", text), 1u);
  EXPECT_EQ(type, SCSI_TYPE_UNKNOWN);
  EXPECT_EQ(bytes, 7u);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(XmUtility::getDistroType(), DISTRO_ESXI);
  // The second name ends in "root", so a substring or suffix comparison would wrongly accept it.
  char root[] = "root", other[] = "vpxuser-not-root";
  EXPECT_TRUE(XmUtility::IsUserInRootGroup(root));
  EXPECT_FALSE(XmUtility::IsUserInRootGroup(other));
}

TEST(HostUtility, PlatformFactsComeFromUname) {
  zvsim::HostSpec h;
  // The host description is completed before the session is built from it, and the session stays
  // in scope for the queries below.
  h.host().release("6.7.0").machine("x86_64");
  zvsim::Session s(h);
  ISCSI_PLATFORM_INFO info;
  XmUtility::getISCIDistroProperties(DISTRO_ESXI, info);
  EXPECT_EQ(info.os.name, "Vmware ESXi");
  EXPECT_EQ(info.os.versionText, "6.7.0");
  // Major and minor are cut from the release text, "6.7.0" giving 6 and 7, and x86_64 is reported
  // as architecture 1.
  EXPECT_EQ(info.os.major, 6u);
  EXPECT_EQ(info.os.minor, 7u);
  EXPECT_EQ(info.os.architecture, 1u);
  EXPECT_TRUE(info.nodeDir.empty());
  EXPECT_EQ(info.connectionClassDir, "/sys/class/iscsi_connection");
  ISCSI_PLATFORM_INFO rh;
  // The directories follow the distro argument and not the simulated host: the same session gives
  // an empty nodeDir for ESXi and a filled one for Red Hat.
  XmUtility::getISCIDistroProperties(DISTRO_REDHAT, rh);
  EXPECT_EQ(rh.nodeDir, "/var/lib/iscsi/nodes");
}

TEST(HostUtility, UniqueIdOfARecordWithoutServiceName) {
  ZV_ADAPTER_INFO_EX r{};
  r.bus_no = 59;
  r.device_no = 0;
  r.function_no = 3;
  OrbnStringT<char> id;
  EXPECT_EQ(XmUtility::GetUniqueID(r, id, false), 0u);
  // The parts are decimal, so bus 59 is not written as 3b.
  EXPECT_EQ(id, "59:0:3");
}

// ---- SMBIOS ----

struct Mem {
  std::vector<U8> table;
  // Must equal the address that Image writes into the entry point, because FakeReader refuses any
  // other.
  U32 address = 0x000F8000;
};
// The reader callback has no context argument, so the table reaches it through this pointer. It
// borrows a Mem on the stack of the running test, which sets it back to null at the end.
Mem* g_mem = nullptr;

U32 FakeReader(U64 address, U8* buffer, U32 length) {
  // A nonzero result means refusal. A request shorter than the table is served from its start,
  // while a longer one is refused and not cut down.
  if (g_mem == nullptr || address != g_mem->address || length > g_mem->table.size()) return 107;
  memcpy(buffer, g_mem->table.data(), length);
  return 0;
}

// An image with the 2.x entry point at `at`, describing `table`.
std::vector<U8> Image(U32 size, U32 at, U8 major, U8 minor, const std::vector<U8>& table, U16 count) {
  std::vector<U8> img(size, 0);
  // The entry point takes 0x1F bytes. When they don't fit, only the anchor is written: at 0xFF0 in
  // a 0x1000 image the end would be 0x100F. The caller must still leave room for the four anchor
  // bytes.
  if (at + 0x1F > size) {
    memcpy(&img[at], "_SM_", 4);
    return img;
  }
  // Neither a checksum nor the _DMI_ anchor is filled in, so the cases that expect success depend
  // on the scan not asking for them.
  memcpy(&img[at], "_SM_", 4);
  img[at + 6] = major;
  img[at + 7] = minor;
  // The table length is stored low byte first in 16 bits.
  img[at + 0x16] = static_cast<U8>(table.size());
  img[at + 0x17] = static_cast<U8>(table.size() >> 8);
  const U32 addr = 0x000F8000;
  memcpy(&img[at + 0x18], &addr, 4);
  img[at + 0x1C] = static_cast<U8>(count);
  return img;
}

// A structure: type, formatted length, the formatted bytes after the header, strings.
void Append(std::vector<U8>& t, U8 type, std::vector<U8> body, const std::string& strings) {
  t.push_back(type);
  // The length counts the four header bytes but not the strings, so a body of 22 bytes gives 26.
  // It is a single byte, which limits the body to 251.
  t.push_back(static_cast<U8>(body.size() + 4));
  t.push_back(0);
  t.push_back(0);
  t.insert(t.end(), body.begin(), body.end());
  t.insert(t.end(), strings.begin(), strings.end());
  // One zero ends the last string and the second ends the string set. Without strings the two
  // zeros are still required, or a scan would run on into the next structure.
  t.push_back(0);
  t.push_back(0);
}

std::vector<U8> SystemInfoBody() {
  std::vector<U8> body(4 + 16 + 2, 0);
  // The UUID follows four string numbers, at offset 8 of the whole structure. Its bytes run 0x00,
  // 0x11 up to 0xFF and all differ, so a swapped pair would show.
  for (int i = 0; i < 16; ++i) body[4 + i] = static_cast<U8>(i * 0x11);
  return body;
}

TEST(SmbiosScan, FindsTheSystemUuidInStoredOrder) {
  Mem mem;
  // This structure comes first so that the scan has to step over its strings: 4 + 14 + 11 + 2 puts
  // the type 1 structure at byte 31.
  Append(mem.table, 0, std::vector<U8>(14, 0), "BIOS vendor");
  Append(mem.table, 1, SystemInfoBody(), "maker");
  Append(mem.table, 127, {}, "");
  g_mem = &mem;
  U8 uuid[16] = {};
  std::vector<U8> img = Image(0x10000, 0x40, 2, 7, mem.table, 3);
  ASSERT_EQ(ScanSMBios(uuid, img.data(), static_cast<U32>(img.size()), 0xF0000, FakeReader), 1u);
  // No field of the UUID is byte-swapped on the way out.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(uuid[i], static_cast<U8>(i * 0x11));
  g_mem = nullptr;
}

TEST(SmbiosScan, RefusedOrMissingOrCorruptTables) {
  Mem good;
  Append(good.table, 1, SystemInfoBody(), "");
  Append(good.table, 127, {}, "");
  Mem corruptAfter = good;
  // The last zero of the table is replaced by 0x7F at the same length, so the damage lies behind
  // the UUID and must not spoil the result.
  corruptAfter.table.resize(good.table.size() - 1);
  corruptAfter.table.push_back(0x7F);
  Mem broken;
  // The structure claims 0xF0 bytes in a table of four.
  broken.table = {1, 0xF0, 0, 0};
  // The version limit is 2.1, compared as a pair: 1.9 fails despite its high minor number and 3.0
  // passes despite its zero.
  struct Case {
    const char* name;
    Mem* mem;
    U32 imageSize, at;
    U8 major, minor;
    U32 expected;
  } cases[] = {
      {"version 2.0", &good, 0x1000, 0x10, 2, 0, 0},
      {"version 1.9", &good, 0x1000, 0x10, 1, 9, 0},
      {"version 2.1", &good, 0x1000, 0x10, 2, 1, 1},
      {"version 3.0 with a 2.x anchor", &good, 0x1000, 0x10, 3, 0, 1},
      {"anchor too near the end", &good, 0x1000, 0xFF0, 2, 7, 0},
      {"damage after the UUID", &corruptAfter, 0x1000, 0x10, 2, 7, 1},
      {"first structure longer than the table", &broken, 0x1000, 0x10, 2, 7, 0},
  };
  for (const Case& c : cases) {
    g_mem = c.mem;
    // The count of 5 is more than these tables hold, so it can't be relied on to end the walk.
    std::vector<U8> img = Image(c.imageSize, c.at, c.major, c.minor, c.mem->table, 5);
    U8 uuid[16] = {};
    EXPECT_EQ(ScanSMBios(uuid, img.data(), c.imageSize, 0xF0000, FakeReader), c.expected) << c.name;
  }
  // An image without any anchor gives 0.
  std::vector<U8> none(0x1000, 0);
  U8 uuid[16];
  EXPECT_EQ(ScanSMBios(uuid, none.data(), static_cast<U32>(none.size()), 0xF0000, FakeReader), 0u);
  g_mem = nullptr;
}

// ---- adapter information ----

ZV_ADAPTER_INFO_EX Record(const zv::BoardId& b, U32 family, U32 chipRev, U32 loaded) {
  // Fields not set below stay zero, among them the service name and the bus position.
  ZV_ADAPTER_INFO_EX r{};
  r.vendor_id = b.vid;
  r.device_id = b.did;
  r.subsystem_vendor_id = b.svid;
  r.subsystem_id = b.sdid;
  r.adap_info.nic_type = family;
  r.adap_info.driver_loaded = loaded;
  r.chip_rev_id = chipRev;
  return r;
}

TEST(AsicText, TableRowWithSteppingOfTheChipRevision) {
  // The count includes the closing "N/A" row, so it changes whenever a row is added or removed.
  EXPECT_EQ(DeviceIdToAsicVersionList().size(), 913u);
  EXPECT_STREQ(DeviceIdToAsicVersionList().back().text, "N/A");
  // The stepping comes from the low 16 bits of the revision: 0x0102 gives letter B for 1 and digit
  // 2, while 0x0305 has no letter for 3 and gives a blank before the 5. With no driver loaded,
  // both the S and the stepping are left out. A family that doesn't fit gives empty text even for
  // a listed board, whereas unlisted IDs give "Unknown".
  struct Case {
    const char* name;
    ZV_ADAPTER_INFO_EX r;
    const char* text;
  } cases[] = {
      {"7412 B2, driver loaded", Record(zv::board::k7419_1G2P, 4, 0x0102, 1), "7419S B2"},
      {"driver not loaded", Record(zv::board::k7419_1G2P, 4, 0x0102, 0), "7419"},
      {"867xx A0", Record(zv::board::kKite25G2P, 6, 0x80700000, 1), "86712S A0"},
      {"step 3 gives a blank", Record(zv::board::kKite25G2P, 6, 0x0305, 1), "86712S  5"},
      {"other family", Record(zv::board::kKite25G2P, 2, 0x0102, 1), ""},
      {"unknown IDs", Record(zv::BoardId{"x", 1, 2, 3, 4, "", 0}, 6, 0, 1), "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetASICVer(c.r, nullptr), c.text) << c.name;
}

// Deriving opens the inherited mpObjImp to the tests. The cast is unchecked and relies on the base
// class having created an XmPhysicalAdapterImp.
struct AdapterProbe : XmPhysicalAdapter {
  XmPhysicalAdapterImp* imp() { return static_cast<XmPhysicalAdapterImp*>(mpObjImp); }
};

TEST(AdapterInfoRecord, FilledFromTheFirstRecordAndTheVendorRecord) {
  AdapterProbe a;
  ZV_ADAPTER_INFO_EX r = Record(zv::board::k7419_1G2P, 4, 0x0102, 1);
  strcpy(reinterpret_cast<char*>(r.adap_info.title), "T");
  ZV_ORBN_ADAPTER_INFO_EX v{};
  v.nvram_size = 0x40000;
  v.pcie_speed = 80;
  v.uMaxPhyPorts = 2;
  v.intr_info.IntType = 1;
  v.intr_info.characteristic[0] = 3;
  v.orbn_info.bus_size = 6;
  // Without bit 31 of SupportedFlags only the interrupt type is taken.
  std::vector<U32> handles;
  a.imp()->SetIdAndHandles("0#3#0", handles, std::vector<ZV_ADAPTER_INFO_EX>{r});
  a.imp()->initPhyAdapterInfo(r, &v);
  PHYSICAL_ADAPTER_R_INFO info;
  a.GetPhyAdapterInfo(info);
  EXPECT_EQ(info.valid, 1u);
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(info.title, "T");
  // The vendor speed is translated, not copied: 80 is reported as 4, and 160 further down as 0.
  EXPECT_EQ(info.pcie_speed, 4u);
  EXPECT_EQ(info.bus_width, 6u);
  EXPECT_EQ(info.nvram_size, 0x40000u);
  EXPECT_EQ(info.max_phy_ports, 2u);
  EXPECT_EQ(info.intr_info.IntType, 1u);
  // The 3 set above is dropped because SupportedFlags is 0 here.
  EXPECT_EQ(info.intr_info.characteristic[0], 0u);
  // The family is not set by a refresh here: the ASIC text is refused.
  EXPECT_EQ(info.asic_version, "N/A");

  // Without a vendor record the kept fields stay; the bus facts become 0.
  strcpy(reinterpret_cast<char*>(r.adap_info.description), "D");
  v.pcie_speed = 160;
  a.imp()->initPhyAdapterInfo(r, &v);
  a.GetPhyAdapterInfo(info);
  EXPECT_EQ(info.pcie_speed, 0u);
  // A description that isn't empty takes the place of the title, although the record still holds
  // "T". In the first pass the description was empty and the title was used.
  EXPECT_EQ(info.title, "D");
  v.pcie_speed = 50;
  a.imp()->initPhyAdapterInfo(r, &v);
  // Both calls run before the next read, so the checks below see the state left by the null vendor
  // record: speed and width cleared, NVRAM size and port count kept from before.
  a.imp()->initPhyAdapterInfo(r, nullptr);
  a.GetPhyAdapterInfo(info);
  EXPECT_EQ(info.pcie_speed, 0u);
  EXPECT_EQ(info.bus_width, 0u);
  EXPECT_EQ(info.nvram_size, 0x40000u);
  EXPECT_EQ(info.max_phy_ports, 2u);

  // With valid interrupt data an MSI record gives its version, reserved byte and message
  // counts; the message data and addresses stay 0.
  v.SupportedFlags = 0x80000000u;
  // Bytes 2 to 11 are nonzero here and zero in the expected array, which proves that they are
  // dropped and not merely empty.
  const U8 msi[20] = {3, 9, 0x55, 0x55, 1, 2, 3, 4, 5, 6, 7, 8, 4, 0, 0, 0, 8, 0, 0, 0};
  memcpy(v.intr_info.characteristic, msi, sizeof msi);
  a.imp()->initPhyAdapterInfo(r, &v);
  a.GetPhyAdapterInfo(info);
  const U8 kept[20] = {3, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(memcmp(info.intr_info.characteristic, kept, sizeof kept), 0);
  // Family 3 gets no interrupt data even with the flag set, and what the previous pass stored must
  // be cleared.
  r.adap_info.nic_type = 3;
  a.imp()->initPhyAdapterInfo(r, &v);
  a.GetPhyAdapterInfo(info);
  EXPECT_EQ(info.intr_info.characteristic[0], 0u);
}

TEST(HostUtility, ScsiDeviceDirectoriesAreReadWithoutMovingTheWorkingDirectory) {
  const std::string dev = "/tmp/scsi/1:0:0:0";
  std::filesystem::create_directories(zvtest::rootPath(dev + "/block/sdb"));
  std::ofstream(zvtest::rootPath(dev + "/block/sdb/dev")) << "8:16\n";
  const std::string sg = "/tmp/scsi/1:0:0:1";
  std::filesystem::create_directories(zvtest::rootPath(sg + "/generic/sg3"));
  // The last argument of Process_hctl_Entry selects the generic device, which is found through
  // this link. The link target needs the full root path because the kernel resolves it.
  std::filesystem::create_directory_symlink(zvtest::rootPath(sg + "/generic"),
                                            zvtest::rootPath(sg + "/scsi_generic:sg3"));
  std::ofstream(zvtest::rootPath(sg + "/generic/dev")) << "21:3\n";
  char before[4096], after[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  int major = -1, minor = -1;
  ASSERT_TRUE(XmUtility::Process_hctl_Entry(dev.c_str(), major, minor, false));
  EXPECT_EQ(major, 8);
  EXPECT_EQ(minor, 16);
  ASSERT_TRUE(XmUtility::Process_hctl_Entry(sg.c_str(), major, minor, true));
  EXPECT_EQ(major, 21);
  EXPECT_EQ(minor, 3);
  // This directory has a block device but no scsi_generic entry, so asking for the generic one
  // fails.
  EXPECT_FALSE(XmUtility::Process_hctl_Entry(dev.c_str(), major, minor, true));
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(HostUtility, RunningTargetsBelowARemotePort) {
  const std::string rport = "/tmp/rport-5:0-1";
  // Two logical units and one directory whose name is no address; the last must be skipped and not
  // parsed.
  for (const char* d : {"/target5:0:1/5:0:1:0", "/target5:0:1/5:0:1:1", "/target5:0:1/power"})
    std::filesystem::create_directories(zvtest::rootPath(rport + d));
  std::ofstream(zvtest::rootPath(rport + "/target5:0:1/5:0:1:0/state")) << "running\n";
  std::ofstream(zvtest::rootPath(rport + "/target5:0:1/5:0:1:1/state")) << "offline\n";
  // The upper-case prefix has to match "target5:0:1", so letter case is ignored.
  OrbnStringT<char> dir(rport.c_str()), prefix("TARGET");
  std::vector<HCTL_INFO> list;
  ASSERT_EQ(XmUtility::GetHctlList(dir, prefix, list), 0u);
  // Only the unit whose state file says "running" is listed; the offline LUN 1 is left out.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].target, 1u);
  EXPECT_EQ(list[0].lun, 0u);
  // The directory argument is also an output: it now names the target directory that was found.
  EXPECT_EQ(dir, (rport + "/target5:0:1").c_str());
  OrbnStringT<char> none("/tmp/rport-absent");
  EXPECT_EQ(XmUtility::GetHctlList(none, prefix, list), 1u);
}

TEST(AdapterPortNumber, VendorPortCountOrHandleCount) {
  // The expected value is the function number modulo the port count in use. The 7412 row tells the
  // two counts apart: 3 modulo the vendor's 4 would be 3, but modulo the two handles it is 1. A
  // vendor count of 0 must fall back to the handles, or the division would be by zero.
  struct Case {
    const char* name;
    U32 family, chip, maxPorts, functionNo, expected;
  } cases[] = {
      {"867xx uses the vendor port count", 6, 0x8070, 2, 3, 1},
      {"later 86531 uses it too", 5, 0x168E, 2, 2, 0},
      {"first 86531 generation ignores it", 5, 0x164E, 2, 3, 1},
      {"7412 ignores it", 4, 0x164A, 4, 3, 1},
      {"no vendor port count", 6, 0x8070, 0, 5, 1},
  };
  for (const Case& c : cases) {
    AdapterProbe a;
    ZV_ADAPTER_INFO_EX r{};
    r.adap_info.nic_type = c.family;
    // The chip number sits above the low 12 bits, so 0x8070 becomes 0x08070000.
    r.chip_rev_id = c.chip << 12;
    ZV_ADAPTER_INFO_EX r2 = r;
    r2.function_no = 1;
    a.imp()->SetIdAndHandles("0#1#0", std::vector<U32>{7, 8}, std::vector<ZV_ADAPTER_INFO_EX>{r, r2});
    ZV_ORBN_ADAPTER_INFO_EX v{};
    v.uMaxPhyPorts = c.maxPorts;
    EXPECT_EQ(a.imp()->GetLX2PortNum(c.functionNo, v), c.expected) << c.name;
  }
}

// Lists the identifiers by index, so a comparison checks the order of the ports as well as their
// presence.
std::vector<std::string> PortIds(XmPhysicalAdapter& a) {
  std::vector<std::string> ids;
  for (U16 i = 0; i < a.GetPhyPortsCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> p;
    EXPECT_EQ(a.GetPhyPort(i, p), 0u);
    ids.push_back(p->GetId());
  }
  return ids;
}

TEST(AdapterRefresh, NicPortsInKeyOrderThenStoragePortsByPortNumber) {
  AdapterProbe a;
  ZV_ADAPTER_INFO_EX fn1 = Record(zv::board::k7419_1G2P, 4, 0, 1), fn0 = fn1;
  fn1.bus_no = fn0.bus_no = 3;
  fn1.function_no = 1;
  // Function 1 is handed over before function 0, so the expected order can't come from the order
  // of input.
  ASSERT_EQ(a.SetIdAndHandles("0#3#0", std::vector<U32>{11, 10}, std::vector<ZV_ADAPTER_INFO_EX>{fn1, fn0}), 0u);
  std::vector<ZVBVFC_FCOE_INFO> fcoe(3);
  // The port index is this number less one. Port 1 joins NIC port 0, which then has functions
  // 3:0:0 and 3:0:4; port 3 becomes index 2; and 0 wraps to 4294967295, which sorts last.
  const U16 portNums[] = {1, 3, 0};
  for (size_t i = 0; i < fcoe.size(); ++i) {
    memset(&fcoe[i], 0, sizeof fcoe[i]);
    fcoe[i].PhyPortNum = portNums[i];
    fcoe[i].PciBusNum = 3;
    fcoe[i].PciFunctionNum = static_cast<U16>(4 + i);
  }
  // Handles the FC/FCoE library never opened: no records are made up for them.
  ASSERT_EQ(a.SetIdAndHandles("0#3#0", std::vector<U32>{0xF0, 0xF1, 0xF2}, fcoe), 0u);
  ASSERT_EQ(a.refresh(0xFFFFFFFFu), 0u);
  const std::vector<std::string> expected = {"0#3#0#0", "0#3#0#1", "0#3#0#2", "0#3#0#4294967295"};
  EXPECT_EQ(PortIds(a), expected);
  VrnAutoRefCountObjPtr<XmPhysicalPort> port0;
  ASSERT_EQ(a.GetPhyPort("0#3#0#0", port0), 0u);
  ASSERT_EQ(port0->GetFunctionCount(), 2u);
  VrnAutoRefCountObjPtr<XmFunction> f;
  ASSERT_EQ(port0->GetFunction(U16(0), f), 0u);
  EXPECT_STREQ(f->GetId(), "3:0:0");
  ASSERT_EQ(port0->GetFunction(U16(1), f), 0u);
  EXPECT_STREQ(f->GetId(), "3:0:4");
  // The lookup by identifier finds the port of a function, and a port in other letter
  // case is not found.
  VrnAutoRefCountObjPtr<XmPhysicalPort> byFn;
  EXPECT_EQ(a.GetPhyPort("3:0:1", byFn), 0u);
  EXPECT_STREQ(byFn->GetId(), "0#3#0#1");
  EXPECT_EQ(a.GetPhyPort("0#3#0#X", byFn), 1u);
  // A failed lookup leaves the caller's pointer on the port it held before.
  EXPECT_STREQ(byFn->GetId(), "0#3#0#1");
  // Bit 0x1 clear: the ports stay as they are.
  XmPhysicalPort* kept = port0.get();
  ASSERT_EQ(a.refresh(0x2), 0u);
  VrnAutoRefCountObjPtr<XmPhysicalPort> again;
  // The cast selects the lookup by index, since a plain 0 could also convert to a null identifier.
  ASSERT_EQ(a.GetPhyPort(U16(0), again), 0u);
  EXPECT_EQ(again.get(), kept);
}

// ---- storage-only records ----

TEST(StorageRecords, FcoeAndIscsiPortsOfTheBuiltinHost) {
  zvsim::Session s;
  ASSERT_EQ(ZVBVFC_LoadLibrary(), 0u);
  ASSERT_EQ(ZVBVIS_LoadLibrary(), 0u);
  U32 n = 0;
  ASSERT_EQ(ZVBVFC_GetPortCount(&n), 0u);
  bool sawKite = false;
  for (U32 i = 0; i < n; ++i) {
    U32 h = 0;
    ASSERT_EQ(ZVBVFC_OpenAdapter(i, &h), 0u);
    ZVBVFC_FCOE_INFO f{};
    f.Version = 2;
    ASSERT_EQ(ZVBVFC_GetFcoeInfo(h, &f), 0u);
    ZV_ADAPTER_INFO_EX rec;
    // The filler shows that zero fields such as version are really written by the call.
    memset(&rec, 0xA5, sizeof rec);
    // The util_ functions return 1 for success and 0 for failure, the reverse of the library calls
    // around them.
    ASSERT_EQ(util_ZVBVFC_GetAdapterInfoEx(h, &rec), 1u);
    EXPECT_EQ(rec.version, 0u);
    EXPECT_EQ(rec.flags, 0x4u);
    EXPECT_EQ(rec.fcoe_handle, h);
    EXPECT_STREQ(reinterpret_cast<char*>(rec.manufacturer), "Zavren Corporation");
    // Twelve hex digits and the terminating zero.
    char mac[13];
    snprintf(mac, sizeof mac, "%02X%02X%02X%02X%02X%02X", f.MAC[0], f.MAC[1], f.MAC[2], f.MAC[3], f.MAC[4], f.MAC[5]);
    EXPECT_STREQ(rec.adap_info.permanent_mac_addr, mac);
    EXPECT_EQ(rec.bus_no, f.PciBusNum);
    if (IsFcoeDriver867xx(f.DriverName)) {
      sawKite = true;
      EXPECT_EQ(rec.adap_info.nic_type, 6u);
    } else {
      EXPECT_EQ(rec.adap_info.nic_type, 5u);
    }
    ZV_ORBN_ADAPTER_INFO_EX orbn{};
    ASSERT_EQ(util_ZVBVFC_GetOrbnAdapterInfo(h, &orbn), 1u);
    EXPECT_EQ(memcmp(orbn.fcoe_wwn_port_name, f.WWPN, 8), 0);
    EXPECT_EQ(orbn.function_per_port, 1u);
    EXPECT_EQ(orbn.orbn_info.mode, 3u);
    ZVBVFC_CloseAdapter(h);
  }
  // Without this the family 6 branch could go untested if the built-in host lost its 867xx port.
  EXPECT_TRUE(sawKite);
  // A handle the library never opened leaves the caller's record as it was.
  ZV_ADAPTER_INFO_EX untouched;
  memset(&untouched, 0x5A, sizeof untouched);
  ZV_ADAPTER_INFO_EX copy = untouched;
  EXPECT_EQ(util_ZVBVFC_GetAdapterInfoEx(0xDEAD, &untouched), 0u);
  EXPECT_EQ(memcmp(&untouched, &copy, sizeof copy), 0);
  EXPECT_EQ(util_ZVBVIS_GetAdapterInfoEx(0xDEAD, &untouched), 0u);
  EXPECT_EQ(memcmp(&untouched, &copy, sizeof copy), 0);

  ASSERT_EQ(ZVBVIS_GetPortCount(&n), 0u);
  ASSERT_GT(n, 0u);
  U32 h = 0;
  ASSERT_EQ(ZVBVIS_OpenAdapter(0, &h), 0u);
  ZVBVIS_PHY_PORT_INFO p{};
  p.Version = 2;
  ASSERT_EQ(ZVBVIS_GetPhyPortInfo(h, &p), 0u);
  ZV_ADAPTER_INFO_EX rec{};
  ASSERT_EQ(util_ZVBVIS_GetAdapterInfoEx(h, &rec), 1u);
  EXPECT_EQ(rec.flags, 0x8u);
  EXPECT_EQ(rec.iscsi_handle, h);
  // Port state 4 maps to 1, 8 to 0 and the rest to 2, while the link status tells only state 8
  // from the others.
  const U32 state = p.PortState == 4 ? 1 : p.PortState == 8 ? 0 : 2;
  EXPECT_EQ(rec.adap_info.state, state);
  EXPECT_EQ(rec.link_status, p.PortState == 8 ? 4u : 5u);
  // The handle is closed before its library is unloaded.
  ZVBVIS_CloseAdapter(h);
  ZVBVFC_FreeLibrary();
  ZVBVIS_FreeLibrary();
}

}  // namespace

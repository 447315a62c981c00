// The adapter's data: the firmware-version maps of each family and the KeenAN texts (records
// built here), the VPD walks and Tavorn tests, and on the built-in host the 7412 board's
// versions, VPD and backup MAC from its recipe, K25's KeenAN, the NVM directory maps of a
// refresh (also while another process holds an adapter's lock) and the lookup by MAC address.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "OrbnDebug.h"
#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalAdapterImp.h"
#include "adapter_helpers.h"
#include "test_root.h"
#include "zv_ids.h"
#include "zvsim/session.h"

namespace {

// Clears the field to its full width before copying, so a shorter text leaves no tail of an
// earlier one, and copies at most N - 1 bytes, so the last byte stays zero and a longer text is
// cut. N comes from the array type, which is why a plain pointer does not compile here.
template <size_t N>
void Put(U8 (&field)[N], const char* text) {
  memset(field, 0, N);
  strncpy(reinterpret_cast<char*>(field), text, N - 1);
}

std::string At(const FwVersionMap& m, eFirmwareType k) {
  auto it = m.find(k);
  return it == m.end() ? "<none>" : it->second;
}

// One map goes through the three families in turn, so what an earlier call left in it also tests
// the next call. A refused record (version still 0) returns 1 and leaves the map as it was; an
// accepted one starts it afresh.
TEST(AdapterFirmware, VersionMapsOfEachFamily) {
  FwVersionMap m;
  m[FW_TYPE_ASF] = "left from before";
  ZV_FW_INFO_86531 b{};
  EXPECT_EQ(XmPhysicalAdapterImp::Get86531FwVersion(b, m), 1u) << "a record never read";
  EXPECT_EQ(m.size(), 1u);
  b.version = 11;
  Put(b.bc1_ver, "MFW2 7.15.0");
  Put(b.wba_ver, "PCI30 WBA v7.15.2");
  // The upper three bytes, 01 02 03, become "1.2.3" in the check below; the lowest byte, 00 here,
  // does not show in the text.
  b.wbi_version = 0x01020300;
  ASSERT_EQ(XmPhysicalAdapterImp::Get86531FwVersion(b, m), 0u);
  EXPECT_EQ(At(m, FW_TYPE_MFW), "MFW2 7.15.0");
  EXPECT_EQ(At(m, FW_TYPE_BOOTCODE), "<none>");
  EXPECT_EQ(At(m, FW_TYPE_BOOTCODE2), "<none>") << "empty texts are left out";
  EXPECT_EQ(At(m, FW_TYPE_PXE), "PCI30 WBA v7.15.2") << "the boot agent's text when pxe_ver is empty";
  EXPECT_EQ(At(m, FW_TYPE_WBI), "1.2.3");
  EXPECT_EQ(At(m, FW_TYPE_ASF), "<none>") << "the map is emptied first";
  Put(b.bc2_ver, "MFW1 7.14.9");
  Put(b.pxe_ver, "7.15.2");
  ASSERT_EQ(XmPhysicalAdapterImp::Get86531FwVersion(b, m), 0u);
  EXPECT_EQ(At(m, FW_TYPE_MFW), "MFW1 7.14.9") << "the second MFW text replaces the first";
  EXPECT_EQ(At(m, FW_TYPE_PXE), "7.15.2");

  ZV_FW_INFO_7412 l{};
  l.version = 9;
  Put(l.wcm, "v7.1.2");
  ASSERT_EQ(XmPhysicalAdapterImp::Get7412FwVersion(l, m), 0u);
  EXPECT_EQ(At(m, FW_TYPE_BOOTCODE), "") << "the boot codes are always there";
  EXPECT_EQ(At(m, FW_TYPE_BOOTCODE2), "");
  EXPECT_EQ(At(m, FW_TYPE_WCM), "v7.1.2");
  // Two boot codes and WCM make three. An entry surviving from the 86531 record, such as its PXE
  // text, would raise the count.
  EXPECT_EQ(m.size(), 3u);

  ZV_FW_INFO_867XX_EX k{};
  OrbnStringT<char> mfw = "stale";
  EXPECT_EQ(XmPhysicalAdapterImp::Get867XXFwVersion(k, m, mfw), 1u);
  k.version = 5;
  Put(k.mfw_ver, "8.50.12.0");
  Put(k.pldm_version, "1.0.4");
  // Hours sit from bit 12 up, minutes in bits 6 to 11 and seconds in bits 0 to 5: 49152 + 2176 +
  // 56 = 51384, read back as "12:34:56".
  k.mfg_timestamp = (12u << 12) | (34u << 6) | 56u;
  ASSERT_EQ(XmPhysicalAdapterImp::Get867XXFwVersion(k, m, mfw), 0u);
  EXPECT_EQ(At(m, FW_TYPE_BOOTCODE), "8.50.12.0");
  EXPECT_EQ(mfw, "8.50.12.0");
  EXPECT_EQ(At(m, FW_TYPE_MFG_KIT_VERSION), "00.00.00.00.00") << "always there";
  EXPECT_EQ(At(m, FW_TYPE_MFG_KIT_TIME), "12:34:56");
  EXPECT_EQ(At(m, FW_TYPE_PLDM), "1.0.4");
  EXPECT_EQ(At(m, FW_TYPE_EXT_PHY), "<none>");
}

TEST(AdapterFirmware, KeenANNeedsAManagementFirmwareLaterThan8_20_2_0) {
  struct Case {
    const char* mfw;
    bool yes;
  } cases[] = {{"8.20.2.0", false}, {"8.20.2.1", true}, {"8.20.3", true},       {"8.21", true},
               {"9", true},         {"8", false},       {"8.20", false},        {"7.99.99.99", false},
               {"", false},         {" 8.50.12.0 ", true}, {"8. 21 .0", true}};
  for (const Case& c : cases) EXPECT_EQ(XmPhysicalAdapterImp::KeenANVersion(c.mfw), c.yes) << "'" << c.mfw << "'";
}

// A VPD image: the identifier, then areas given as (tag, fields...), then the end tag.
std::vector<U8> Vpd(const std::vector<std::pair<U8, std::vector<std::pair<std::string, std::string>>>>& areas,
                    bool end = true) {
  // The identifier is a tag byte, a two-byte length with the low byte first, and two bytes of
  // text, so the first area starts at offset 5.
  std::vector<U8> v = {0x82, 2, 0, 'I', 'D'};
  for (const auto& a : areas) {
    std::vector<U8> body;
    for (const auto& f : a.second) {
      body.push_back((U8)f.first[0]);
      body.push_back((U8)f.first[1]);
      // A field is two keyword bytes, one length byte and the data: PN with "ABC" takes six bytes.
      // The single length byte limits a value to 255 bytes.
      body.push_back((U8)f.second.size());
      body.insert(body.end(), f.second.begin(), f.second.end());
    }
    v.push_back(a.first);
    // The high byte of the area length is fixed at 0 on the next line, so the fields of an area
    // must total less than 256 bytes.
    v.push_back((U8)body.size());
    v.push_back(0);
    v.insert(v.end(), body.begin(), body.end());
  }
  if (end) v.push_back(0x78);
  // Pads with zeros to 128 bytes, the size some calls below pass as a plain number. A longer image
  // would be cut here, end tag included.
  v.resize(128, 0);
  return v;
}

TEST(AdapterVpd, WalksFindKeywordsWithinTheImage) {
  const std::vector<U8> pn = Vpd({{0x90, {{"PN", "ABC"}, {"RV", std::string(1, '\0')}}}});
  OrbnStringT<char> v;
  ASSERT_EQ(XmPhysicalAdapterImp::ReadVPDValue(pn.data(), (U32)pn.size(), "PN", v), 0u);
  EXPECT_EQ(v, "ABC");
  VpdMap tags;
  U8 n = 0;
  XmPhysicalAdapterImp::WalkVPD(pn.data(), (U32)pn.size(), tags, n);
  // The area holds PN and RV, yet one is counted: RV reaches neither the count nor the map.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags["PN"], "ABC");
  EXPECT_EQ(XmPhysicalAdapterImp::ReadVPDValue(pn.data(), (U32)pn.size(), "P", v), 1u);
  EXPECT_EQ(XmPhysicalAdapterImp::ReadVPDValue(nullptr, 128, "PN", v), 1u);

  // The writable area after the read-only one; "YB" as hex bytes.
  const std::vector<U8> w = Vpd({{0x90, {{"SN", "R1"}, {"RV", std::string(1, '\0')}}},
                                 {0x91, {{"V1", "w"}, {"YB", std::string("\x01\x0A", 2)}, {"RW", ""}}}});
  ASSERT_EQ(XmPhysicalAdapterImp::ReadVPDValue(w.data(), (U32)w.size(), "V1", v), 0u);
  EXPECT_EQ(v, "w");
  ASSERT_EQ(XmPhysicalAdapterImp::ReadVPDValue(w.data(), (U32)w.size(), "YB", v), 0u);
  EXPECT_EQ(v, "0x01 0x0a");

  // Lengths that run past the image end the walk rather than reading beyond it.
  std::vector<U8> bad = pn;
  // Byte 1 is the low length byte, so the identifier now claims 255 bytes and would end at 3 + 255
  // = 258, past the 128 there are.
  bad[1] = 0xFF;  // an identifier longer than the image
  EXPECT_EQ(XmPhysicalAdapterImp::ReadVPDValue(bad.data(), (U32)bad.size(), "PN", v), 1u);
  // An SN field claiming 250 bytes of a 128-byte image.
  std::vector<U8> cut = {0x82, 2, 0, 'I', 'D', 0x90, 0x78, 0, 'P', 'N', 3, 'A', 'B', 'C', 'S', 'N', 250};
  // The area starts at offset 8 and claims 0x78 = 120 bytes, ending exactly at 128, so the area
  // itself fits. SN's data would start at 17 and run to 267, so that field alone is out of bounds,
  // and PN before it must still be found.
  cut.resize(128, 'x');
  tags.clear();
  n = 0;
  XmPhysicalAdapterImp::WalkVPD(cut.data(), 128, tags, n);
  EXPECT_EQ(tags.count("PN"), 1u);
  EXPECT_EQ(tags.count("SN"), 0u);

  // Both images of the record hold "SN": the map keeps the first walked (the writable image).
  const std::vector<U8> r = Vpd({{0x90, {{"SN", "from-r"}, {"RV", std::string(1, '\0')}}}});
  const std::vector<U8> wr = Vpd({{0x90, {{"SN", "from-w"}, {"RV", std::string(1, '\0')}}}});
  tags.clear();
  n = 0;
  // The order of these two walks decides which SN stays. Neither the map nor n is reset between
  // them, so n adds up across both images while the map holds one SN.
  XmPhysicalAdapterImp::WalkVPD(wr.data(), 128, tags, n);
  XmPhysicalAdapterImp::WalkVPD(r.data(), 128, tags, n);
  EXPECT_EQ(tags["SN"], "from-w");
  EXPECT_EQ(n, 2) << "duplicates count";
}

TEST(AdapterVpd, TableOf867xxAndTavornBoards) {
  ZV_867XX_VPD_TABLE_T t;
  memset(&t, 0, sizeof t);
  VpdMap tags;
  U32 count = 0;
  ASSERT_EQ(XmPhysicalAdapterImp::VPD867XX(t, tags, count), 0u);
  // The product name counts as an entry, even as "NONE" for a zeroed table; that is why three tags
  // give 4 further down.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(tags["ProductName"], "NONE");
  Put(t.product_name, "Zavren Kite 25GbE");
  t.product_name_len = 17;
  Put(t.vpd_tags[0].tag_name, "PN");
  Put(t.vpd_tags[0].tag_data, "ZV-K25");
  Put(t.vpd_tags[1].tag_name, "YB");
  // YB is binary, so its bytes and length are set by hand. PN and SN leave tag_len at 0 and are
  // still counted.
  t.vpd_tags[1].tag_data[0] = 0x01;
  t.vpd_tags[1].tag_data[1] = 0x0A;
  t.vpd_tags[1].tag_len = 2;
  Put(t.vpd_tags[2].tag_name, "SN");
  Put(t.vpd_tags[2].tag_data, "K25SIM");
  t.no_tags = 21;
  tags.clear();
  ASSERT_EQ(XmPhysicalAdapterImp::VPD867XX(t, tags, count), 0u);
  EXPECT_EQ(count, 1u) << "more tags than the table holds: none taken";
  t.no_tags = 3;
  tags.clear();
  ASSERT_EQ(XmPhysicalAdapterImp::VPD867XX(t, tags, count), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(tags["YB"], "0x01 0x0a ") << "the table's form keeps its last blank";
  EXPECT_EQ(tags["ProductName"], "Zavren Kite 25GbE");

  PHYSICAL_ADAPTER_R_INFO i;
  i.vendor_id = ZV_VID_MAKER;
  i.device_id = 0x168E;
  i.subsystem_vendor_id = ZV_VID_MORRIN;
  // The first four calls share the same IDs and differ just in the text arguments; after them the
  // subsystem vendor changes, which is enough without a text.
  EXPECT_EQ(XmPhysicalAdapterImp::TavornBoard(i, false, ""), 0);
  EXPECT_EQ(XmPhysicalAdapterImp::TavornBoard(i, true, "Tavorn 2x10GbE"), 1) << "by its MN text alone";
  EXPECT_EQ(XmPhysicalAdapterImp::TavornBoard(i, true, "OEM 0x7a22 board"), 1);
  EXPECT_EQ(XmPhysicalAdapterImp::TavornBoard(i, true, "Morrin"), 0);
  i.subsystem_vendor_id = ZV_VID_TAVORN;
  EXPECT_EQ(XmPhysicalAdapterImp::TavornBoard(i, false, ""), 1);
  PHYSICAL_ADAPTER_R_INFO row;
  row.vendor_id = row.subsystem_vendor_id = ZV_VID_CHIP_VENDOR;
  row.device_id = 0x1663;
  row.subsystem_id = 0x1102;
  EXPECT_EQ(XmPhysicalAdapterImp::TavornBoard(row, false, ""), 1) << "a row of the board list";
}

// ---- the built-in host

struct HostGuard {
  // Declared after the Session and before the host and adapter pointers in the tests, so by
  // reverse destruction the pointers let go first, then the host is destroyed, and the simulated
  // session ends last.
  ~HostGuard() { DestroyXmHost(); }
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed lookup is
// therefore reported but still returns, so callers that go on to use the pointer check IsEmpty
// first.
VrnAutoRefCountObjPtr<XmPhysicalAdapter> Adapter(XmHost* host, const char* id) {
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
  EXPECT_EQ(host->GetPhyAdapter(id, a), 0u) << id;
  return a;
}

TEST(AdapterData, BoardsOfTheBuiltinHost) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> l19 = Adapter(host.get(), "0#3#0");
  ASSERT_FALSE(l19.IsEmpty());
  FwVersionMap m;
  ASSERT_EQ(l19->GetFwVersion(m), 0u);
  const FwVersionMap want = {{FW_TYPE_BOOTCODE, "bc1 v5.2.3"}, {FW_TYPE_BOOTCODE2, "bc2 v5.2.3"},
                             {FW_TYPE_PXE, "PCI30 WBA v2.3.5"}, {FW_TYPE_ISCSI_BOOT, "v2.14.0"},
                             {FW_TYPE_YMP, "ymp v1.4.0"},       {FW_TYPE_IPMI, "ipmi-i v1.2"},
                             {FW_TYPE_NCSI, "ncsi v1.2.5"},     {FW_TYPE_WCM, "v7.1.2"}};
  // Comparing whole maps also catches an entry too many, which single lookups would miss.
  EXPECT_EQ(m, want);
  VpdMap tags;
  U32 count = 0;
  ASSERT_EQ(l19->ZV_GetVPD(tags, count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(tags["SN"], "L19SIM0001");
  OrbnStringT<char> sn;
  ASSERT_EQ(l19->GetVPDValue("SN", sn), 0u);
  EXPECT_EQ(sn, "L19SIM0001");
  EXPECT_EQ(l19->GetBackupMACAddress(), "027A11032000");
  EXPECT_EQ(l19->IsTavorn(), 0);
  EXPECT_FALSE(l19->IsKeenANSupported()) << "not a 867xx board";

  // The directory maps of the refresh: each image of the recipe, with its kind and tag.
  const DirEntriesMap dir = l19->GetDirEntriesMap();
  EXPECT_EQ(dir.size(), 15u);
  EXPECT_EQ(dir.at(0x00000000), FW_IMAGE_BOOTCODE);
  EXPECT_EQ(dir.count(0xF0000000), 0u) << "boot code 1 has no directory entry to find";
  EXPECT_EQ(dir.at(0x10000000), FW_IMAGE_BOOT_AGENT);
  EXPECT_EQ(dir.at(0x40000001), FW_IMAGE_WCM);
  EXPECT_EQ(dir.count(0xA0000000), 0u);
  const DirEntriesTypeMap tagsOf = l19->GetDirEntriesTypeMap();
  // The tag begins with a zero byte, so the four bytes are compared raw; a string comparison would
  // stop at once.
  const char bc2[4] = {0, 'b', 'c', '2'};
  EXPECT_EQ(memcmp(&tagsOf.at(0x00000000), bc2, 4), 0);

  VrnAutoRefCountObjPtr<XmPhysicalAdapter> k25 = Adapter(host.get(), "0#59#0");
  ASSERT_FALSE(k25.IsEmpty());
  EXPECT_TRUE(k25->IsKeenANSupported()) << "management firmware 8.50.12.0";

  // The Tavorn board of the host and the lookup by MAC address.
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> bt4 = Adapter(host.get(), "0#5#0");
  ASSERT_FALSE(bt4.IsEmpty());
  EXPECT_EQ(bt4->IsTavorn(), 1);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> found;
  const OrbnStringT<char> backup = bt4->GetBackupMACAddress();
  // Without a backup address the lookup below would be searching for an empty text and prove
  // nothing about MAC addresses.
  ASSERT_FALSE(backup.empty());
  ASSERT_EQ(host->GetPhyAdapterFromMACAddress(backup.c_str(), found), 0u);
  EXPECT_STREQ(found->GetId(), bt4->GetId());
  EXPECT_EQ(host->GetPhyAdapterFromMACAddress(l19->GetId(), found), 0u) << "another board by its identifier";
  EXPECT_STREQ(found->GetId(), l19->GetId());
  EXPECT_EQ(host->GetPhyAdapterFromMACAddress("000000000000", found), 1u);
}

// A refresh leaves the NVM directory of a 7412 or 86531 adapter alone: the probe runs when
// its maps are first asked for.
TEST(AdapterData, TheDirectoryIsProbedWhenItsMapsAreFirstAskedFor) {
  zvsim::Session s;
  HostGuard guard;
  // The mark is set before the host is built, so the count includes whatever NVM reads the refresh
  // itself makes. The test relies on the growth after that, not on a count of zero.
  const uint64_t m = s.journal().mark();
  auto nvmReads = [&] { return s.journal().since(m).where("op=ethtool:GEEPROM", "if=vmnic0").size(); };
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  ASSERT_FALSE(host.IsEmpty());
  const size_t refresh = nvmReads();
  EXPECT_EQ(Adapter(host.get(), "0#3#0")->GetDirEntriesMap().size(), 15u);
  EXPECT_GT(nvmReads(), refresh) << "the probe reads the directory";
  const size_t probed = nvmReads();
  // The second map comes from the same probe as the first, so asking for it must add no reads.
  EXPECT_EQ(Adapter(host.get(), "0#3#0")->GetDirEntriesTypeMap().size(), 15u);
  EXPECT_EQ(nvmReads(), probed) << "once a refresh";
}

TEST(AdapterData, TheProbeRunsUnderTheDiagnosticLockAndLeavesALockedAdapterOut) {
  zvsim::Session s;
  setenv("DEBUG_LEVEL", "1", 1);
  OrbnDebug::Initialize();
  zvmtest::HoldProgram other("vmnic0");  // L19's lock, held by another process
  // The lock has to be held before the host is built; otherwise the empty maps expected for L19
  // would show nothing.
  ASSERT_EQ(other.line(), "status=0");
  {
    // The inner scope destroys the host while the other process still holds the lock, and before
    // the log is read.
    HostGuard guard;
    VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
    ASSERT_FALSE(host.IsEmpty()) << "the refresh succeeds";
    EXPECT_TRUE(Adapter(host.get(), "0#3#0")->GetDirEntriesMap().empty()) << "L19, locked elsewhere";
    EXPECT_TRUE(Adapter(host.get(), "0#3#0")->GetDirEntriesTypeMap().empty());
    EXPECT_FALSE(Adapter(host.get(), "0#4#0")->GetDirEntriesMap().empty()) << "BX2";
  }
  EXPECT_EQ(other.release(), 0);
  // Initialize runs again with level 0 before the variable is removed, so later tests in this
  // process do not inherit level 1.
  setenv("DEBUG_LEVEL", "0", 1);
  OrbnDebug::Initialize();
  unsetenv("DEBUG_LEVEL");
  const std::string log = zvtest::readFile(s.root("/var/tmp/objservices_adapter_data_test.log"));
  // The two messages cover both outcomes: the lock refused with 63 for an adapter held elsewhere,
  // and the diagnostic session closed with 0 after a probe that got in.
  EXPECT_NE(log.find("XmFunctionImp::PopulateDirEntriesMap(): ZVmapiInitDiag Failed uRet = 63."), std::string::npos);
  EXPECT_NE(log.find("XmFunctionImp::PopulateDirEntriesMap(): ZVmapiUnInitDiag returned (0)."), std::string::npos);
}

}  // namespace

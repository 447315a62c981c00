// The management processor of the Harrow3 parts that carry one, and the platform's SMBIOS,
// ACPI and ASF tables.
#include <fstream>
#include <sstream>

#include "hr3_fixture.h"
#include "zv_asf.h"
#include "zvmapi_log.h"

namespace {

using hr3test::Hr3Copy;
using hr3test::Hr3Test;
using hr3test::Strings;

// The fixture loads hr3-chips.conf, and its tests share one pattern. They take a copy of an
// interface's record by name, mark the journal, call the library, then filter the requests logged
// since the mark. In those filters op=priv:4 selects register writes and op=priv:3 register reads.
class Hr3Mpe : public Hr3Test {
 protected:
  Hr3Mpe() : Hr3Test("hr3-chips.conf") {}
  // An identified copy, as the fronts' records are once the inventory has run.
  void identify(Hr3Copy &c) { ASSERT_EQ(Identify6830Port(c.get()), 0u); }
};

// Both parts get 0x3 written to register 0, but what follows depends on the chip. The first part
// goes on to eight mutex registers with 0xffff. The second writes register 0 again as 0x2003,
// which is 0x3 with bit 13 added, and touches no mutex.
TEST_F(Hr3Mpe, HaltingReleasesTheMutexesOnlyOnTheParts6848Class) {
  Hr3Copy vindel("vmnic64"), monaro("vmnic68");
  auto m = s.journal().mark();
  ASSERT_EQ(HaltMPE(vindel.get()), 0u);
  // Filtering on the interface name keeps the other copy's traffic out of the counts.
  zvsim::Journal w = since(m).where("if=vmnic64", "op=priv:4", "type=2");
  EXPECT_EQ(w.where("reg=0x0").values("value"), (Strings{"0x3"}));
  EXPECT_EQ(w.values("reg").size(), 9u) << "the mode word once, eight mutexes";
  EXPECT_EQ(w.where("reg=0x843c").values("value"), (Strings{"0xffff"}));
  m = s.journal().mark();
  ASSERT_EQ(HaltMPE(monaro.get()), 0u);
  w = since(m).where("if=vmnic68", "op=priv:4", "type=2");
  // An exact list comparison also proves the order and that no further register was written.
  EXPECT_EQ(w.values("reg"), (Strings{"0x0", "0x0"}));
  EXPECT_EQ(w.values("value"), (Strings{"0x3", "0x2003"}));
  EXPECT_FALSE(IsMPERunning(monaro.get()));
  EXPECT_TRUE(IsMPEHalted(monaro.get()));
  ASSERT_EQ(RunMPE(monaro.get()), 0u) << "management firmware disabled: no wait";
  EXPECT_TRUE(IsMPERunning(monaro.get()));
}

// The running test reads a different number of registers per chip, and ReadMPE repeats a read that
// returns 0. The journal counts make both visible, since the returned values alone would not.
TEST_F(Hr3Mpe, RunningTestAndTheKeyReads) {
  Hr3Copy vindel("vmnic64"), monaro("vmnic68");
  auto m = s.journal().mark();
  EXPECT_TRUE(IsMPERunning(vindel.get()));
  EXPECT_EQ(since(m).where("op=priv:3", "type=2").values("reg"), (Strings{"0x0"})) << "no signature on the 6848 class";
  m = s.journal().mark();
  EXPECT_TRUE(IsMPERunning(monaro.get()));
  // Here the mode register alone is not enough. 0x4000 must also hold the signature, which the
  // window read further down confirms, and 0x400c is read after it.
  EXPECT_EQ(since(m).where("op=priv:3", "type=2").values("reg"), (Strings{"0x0", "0x4000", "0x400c"}));
  // Starting from 1 shows that the 0 checked later was stored by ReadMPE and not left over.
  U32 v = 1;
  // The fault has to last for every read. With a single faulted read, the second attempt could
  // return a real value and end the repetition early.
  s.fault("vmnic68 priv:3@reg=0xc0 data=00000000 always");
  m = s.journal().mark();
  ASSERT_EQ(ReadMPE(monaro.get(), 0xC0, &v), 0u);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(since(m).where("op=priv:3").size(), 10u) << "a register reading 0 is read ten times";
  m = s.journal().mark();
  ASSERT_EQ(ReadMPE(monaro.get(), 0x4000, &v), 0u);
  // The signature is not 0, so the first read is accepted and no repeat follows.
  EXPECT_EQ(since(m).where("op=priv:3").size(), 1u);
  U32 window[4];
  // This call reports success as 1 and failure as 0, the reverse of the status codes returned by
  // ReadMPE.
  ASSERT_EQ(ReadObcBAR1(monaro.get(), 0x4000, window, sizeof window), 1u);
  EXPECT_EQ(window[0], MPE_SIGNATURE);
  // The fault hits one request, so a retry would succeed. Getting status 8 shows that a failed
  // request ends the read at once, unlike a value of 0.
  s.fault("vmnic68 priv:3 errno=EIO once");
  EXPECT_EQ(ReadMPE(monaro.get(), 0x400C, &v), 8u);
  Hr3Copy none("vmnic62");
  EXPECT_EQ(ReadObcBAR1(none.get(), 0, window, 4), 0u) << "a part without the MPE";
}

// The calls on the second port return 0 without a single register request, so success there means
// skipped. The first port shows the full path: event attempts, halt, then restart.
TEST_F(Hr3Mpe, ShutdownAndResetActOnFunction0Only) {
  Hr3Copy p0("vmnic64"), p1("vmnic65");
  // Both copies are identified first because a bare copy lacks what the inventory run fills in.
  identify(p0);
  identify(p1);
  auto m = s.journal().mark();
  EXPECT_EQ(ShutdownMPE(p1.get()), 0u);
  EXPECT_EQ(ResetMPE(p1.get()), 0u);
  EXPECT_TRUE(since(m).where("type=2").empty());
  m = s.journal().mark();
  EXPECT_EQ(ShutdownMPE(p0.get()), 0u) << "the event is never posted, the halt is";
  EXPECT_GE(since(m).where("op=priv:3", "type=2").size(), 10u) << "ten event attempts";
  EXPECT_FALSE(IsMPERunning(p0.get()));
  // With the processor halted the event fails with 232. ShutdownMPE met a failing event too and
  // still returned 0, so it does not pass that status on.
  EXPECT_EQ(SendMpeEvent(p0.get(), 1, 0, 0, nullptr, 0), 232u);
  EXPECT_EQ(ResetMPE(p0.get()), 0u);
  EXPECT_TRUE(IsMPERunning(p0.get()));
}

// The test compares the flash byte by byte before and after the commit, so a stray write anywhere
// in the first 2048 bytes shows up.
TEST_F(Hr3Mpe, ManagementEnableOfPort3ChangesOnlyItsBitAndTheChecksum) {
  Hr3Copy p3("vmnic67");
  U8 header[512];
  ASSERT_EQ(GetNvramAsfReady(p3.get(), header, 1), 0u);
  U32 on = 0;
  ASSERT_EQ(GetMgmtEnableState(p3.get(), header, &on), 0u);
  EXPECT_EQ(on, 1u);
  // 2048 bytes cover region B, which starts at 512, with room on both sides.
  const std::vector<U8> before = nvm("HVI", 0, 2048);
  ASSERT_EQ(CommitMgmtEnableState(p3.get(), 0, header), 0u);
  const std::vector<U8> after = nvm("HVI", 0, 2048);
  std::vector<size_t> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed.push_back(i);
  // This must stop the test when nothing changed, because the next check indexes the first
  // element.
  ASSERT_FALSE(changed.empty());
  // The word occupies offsets 96 to 99 of the region. Being big-endian, its lowest byte is the
  // last one, so bit 7 lies in byte 512 + 99 = 611 as 0x80.
  EXPECT_EQ(changed[0], 512u + 99) << "bit 7 of the big-endian word at region-B offset 96";
  EXPECT_EQ(before[611] ^ after[611], 0x80);
  // Offsets 648 to 651 are 512 + 136 to 512 + 139, the four checksum bytes. Not all of them need
  // to change, so a range is tested and not a fixed list.
  for (size_t k = 1; k < changed.size(); ++k) EXPECT_TRUE(changed[k] >= 648 && changed[k] < 652) << changed[k];
  EXPECT_EQ(verify("hr3-b", "HVI"), "");
  ASSERT_EQ(GetMgmtEnableState(p3.get(), header, &on), 0u);
  EXPECT_EQ(on, 0u);
  // A function the port registers cannot place is refused before anything is written.
  Hr3Copy teamed("vmnic76");
  auto m = s.journal().mark();
  EXPECT_EQ(CommitMgmtEnableState(teamed.get(), 1, header), 36u);
  EXPECT_TRUE(since(m).where("op=ethtool:SEEPROM").empty());
}

// An absent image is reported as success with length 0, whereas a device without the legacy header
// gives 58. Callers must therefore check the length as well as the status.
TEST_F(Hr3Mpe, ManagementImages) {
  Hr3Copy vindel("vmnic64"), senna("vmnic74");
  U8 header[512];
  // The odd starting values 9 and -1 cannot be mistaken for results, so the checks prove that the
  // calls stored something.
  U32 len = 0, mpe = 9;
  S32 index = -1;
  ASSERT_EQ(GetMgmtDataLen(vindel.get(), &len, header, &index), 0u);
  EXPECT_EQ(len, 512u);
  EXPECT_EQ(index, 3);
  ASSERT_EQ(GetMgmtWebDataLen(senna.get(), &len, header, &index), 0u);
  EXPECT_EQ(len, 0u) << "absent";
  ASSERT_EQ(GetMgmtCfgLen(vindel.get(), &len, header, &index, &mpe), 0u);
  EXPECT_EQ(len, 256u);
  EXPECT_EQ(mpe, 1u);
  EXPECT_EQ(GetMgmtCfgLen(senna.get(), &len, header, &index, &mpe), 0u) << "the ASF configuration";
  EXPECT_EQ(mpe, 0u);
  std::vector<U32> cfg(64);
  // The configuration is 256 bytes long, so a buffer one byte short is refused.
  EXPECT_EQ(GetMgmtCfg(vindel.get(), cfg.data(), 255), 3u);
  // Only the first byte is 0x11 and the other 99 are 0, which makes the end of the data easy to
  // tell from the 0xFF fill.
  const U8 data[100] = {0x11};
  ASSERT_EQ(SetMgmtCfg(vindel.get(), data, sizeof data), 0u);
  // Offset 99 holds the last data byte, 0x00, and offset 100 the first fill byte, 0xFF.
  EXPECT_EQ(nvm("HVI", 0x0D00 + 99, 2), (std::vector<U8>{0x00, 0xFF})) << "the MPE form fills the rest";
  EXPECT_EQ(nvm("HVI", 0x0D00 + 255, 1), (std::vector<U8>{0xFF}));
  // The vector holds 64 words, or 256 bytes, so a length of 257 has to be refused before the data
  // is read.
  EXPECT_EQ(SetMgmtCfg(vindel.get(), cfg.data(), 257), 3u);
  Hr3Copy otp("vmnic72");
  EXPECT_EQ(GetMgmtCfgLen(otp.get(), &len, header, &index, &mpe), 58u) << "no legacy header";
}

// The records are built by hand, without a simulated host. Neighbouring rows vary one input: chip
// 3 loses ASF when the driver changes from vrn2x to hrx3, and ASIC_6892 loses it when the device
// changes from 0x16B4 to 0x1680. The last ASIC_DUNMOR row shows that the second answer can be 1
// while ASF is 0.
TEST(Hr3Capabilities, AsfAndSolvaneByChipAndDevice) {
  struct Case {
    U32 asic, device, bond;
    const char *driver;
    int asf;
    BOOL solvane;
  } cases[] = {
      {3, 0x1680, 0, "vrn2x", 1, 0},           {7, 0x1680, 0, "vrn2x", 0, 0},
      {3, 0x1680, 0, "hrx3", 0, 0},            {ASIC_MONARO, 0x1680, 0, "vrn2x", 1, 1},
      {ASIC_6892, 0x16B4, 0, "vrn2x", 1, 0},   {ASIC_6892, 0x1680, 0, "vrn2x", 0, 0},
      {ASIC_CEDRA_C0, 0x1686, 0, "vrn2x", 1, 0}, {ASIC_DUNMOR, 0x1687, 0, "vrn2x", 1, 1},
      {ASIC_DUNMOR, 0x1643, 0x80000000, "hrx3", 0, 1}, {2, DEVICE_ID_3925, 0, "vrn2x", 0, 0},
  };
  for (const Case &c : cases) {
    ADAPTER_INFO a;
    memset(&a, 0, sizeof a);
    a.adapter.nic_type = ZV_NIC_HR3;
    a.vendor_id = ZV_VID_CHIP_VENDOR;
    a.device_id = c.device;
    // The chip number sits above the low 12 bits, so chip 3 becomes 0x3000.
    a.chip_rev_id = c.asic << 12;
    a.bond_id = c.bond;
    strcpy(reinterpret_cast<char *>(a.driver_name), c.driver);
    EXPECT_EQ(IsASFPossible(&a), c.asf) << std::hex << c.asic << " " << c.device;
    EXPECT_EQ(IsSolvane(&a), c.solvane) << std::hex << c.asic << " " << c.device;
  }
}

// ---- platform tables

class AsfTables : public ::testing::Test {
 protected:
  // The memory image must be chosen before the session is made, and the session must exist before
  // the library initialises against it.
  void start(const char *mem) {
    zvsim::HostSpec h = zvsim::HostSpec::builtin();
    h.host().mem(mem);
    s.reset(new zvsim::Session(h));
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  // The library is stopped while the session still exists, because the session member is destroyed
  // later. At a count of 0 the loop does nothing, so a test may call this itself.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // The path is resolved inside the simulated root. If the file cannot be opened the result is an
  // empty string, and the searches for a message then fail.
  std::string log() {
    std::ifstream f(s->root("/var/tmp/zvmapiesx.log"));
    std::stringstream b;
    b << f.rdbuf();
    return b.str();
  }
  std::unique_ptr<zvsim::Session> s;
};

// Three memory images lead to the same tables by different routes, so one set of expected values
// serves them all. Only the log tells the routes apart.
TEST_F(AsfTables, EverySectionFromTheAsfTableAndTheUuidFromSmbios) {
  for (const char *mem : {"asf-tables", "asf-rsdt", "asf-bad-xsdt"}) {
    // The variable is set before the library starts and removed after the tables are read, since
    // the environment would otherwise carry over into later tests.
    setenv("DebugLevel", "0x4", 1);
    start(mem);
    ZV_ASF_TABLE t;
    memset(&t, 0, sizeof t);
    t.version = 8;
    testing::internal::CaptureStderr();
    ASSERT_EQ(ZVmapiGetSystemASFTables(&t), 0u) << mem;
    testing::internal::GetCapturedStderr();
    unsetenv("DebugLevel");
    const U8 uuid[16] = {0x00, 0x00, 0x5a, 0x5a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(memcmp(t.AsfGui.UuidGuid, uuid, 16), 0) << mem;
    EXPECT_EQ(t.AsfInfo.MinWatchdogResetValue, 5);
    EXPECT_EQ(t.AsfInfo.SystemID, 0x1234);
    // Nine alerts are present and eight are stored, so index 7 is the last one. The log agrees: it
    // lists alert 8 and has no alert 9.
    EXPECT_EQ(t.AsfAlert.NumberOfAlerts, 8) << "one of nine is over the limit";
    EXPECT_EQ(t.AsfAlert.ArrayElementLength, 12);
    EXPECT_EQ(t.AsfAlert.AsfAlertData[7].DeviceAddress, 0x17);
    EXPECT_EQ(t.AsfRCtl.NumberOfControl, 2);
    EXPECT_EQ(t.AsfRCtl.AsfControlData[1].DataValue, 0x02);
    EXPECT_EQ(t.AsfRmcp.RemoteControlCapabilities[1], 0x1F);
    EXPECT_EQ(t.AsfRmcp.RMCPBootOptions[1], 0x04) << "creator revision 0: every RMCP field";
    EXPECT_EQ(t.AsfRmcp.RMCPOEMParameters[1], 0x06);
    EXPECT_EQ(t.AsfAddr.NumberOfDevices, 3);
    EXPECT_EQ(t.AsfAddr.FixedSMBusAddresses[2], 0x8C);
    const std::string l = log();
    EXPECT_NE(l.find("9 Alert Data records exceed limit.\nA network adapter is allowed up to 8 Alert Data records only."),
              std::string::npos) << mem;
    EXPECT_NE(l.find("Unsupported ASF record type 0x85."), std::string::npos);
    EXPECT_NE(l.find("ALRT #8:"), std::string::npos);
    EXPECT_EQ(l.find("ALRT #9:"), std::string::npos);
    // Comparing the two conditions demands the message for the damaged XSDT and its absence for
    // the other two images.
    EXPECT_EQ(l.find("XSDT PTR corrupted, using RSDT") != std::string::npos, std::string(mem) == "asf-bad-xsdt");
    // The library has to be stopped before its host goes away, as the next round starts a new
    // session.
    TearDown();
    s.reset();
  }
}

TEST_F(AsfTables, Smbios20IsRefused) {
  start("smbios20");
  ZV_ASF_TABLE t;
  memset(&t, 0, sizeof t);
  // The record is prepared as in the accepted case, so the refusal comes from the memory image and
  // not from the version.
  t.version = 8;
  EXPECT_EQ(ZVmapiGetSystemASFTables(&t), 94u);
}

// A table of the standard's form around the given records.
std::vector<U8> asfTable(const std::vector<U8> &records, U32 creator = 0) {
  // The header is 36 bytes, and apart from the signature, length and creator revision it stays
  // zero.
  std::vector<U8> t(36, 0);
  memcpy(t.data(), "ASF!", 4);
  t.insert(t.end(), records.begin(), records.end());
  // The length is taken after the records are added: 8 bytes of records give 36 + 8 = 44.
  const U32 n = (U32)t.size();
  memcpy(&t[4], &n, 4);
  memcpy(&t[32], &creator, 4);
  return t;
}

// ScanASF returns 0 for a corrupted record and 1 when the walk ends properly. A record starts with
// its type, whose top bit marks the last record, and has its length in bytes 2 and 3, low byte
// first.
TEST(AsfRecords, DamagedAndShortRecordsEndTheWalkWithinTheTable) {
  ZV_ASF_TABLE t;
  // The result is cleared once for all cases, so each later check for 0 also relies on the earlier
  // scans having stored nothing there.
  memset(&t, 0, sizeof t);
  // A record whose length is 0 would never advance: corrupted.
  std::vector<U8> zero = asfTable({0x00, 0, 0, 0, 1, 2, 3, 4});
  EXPECT_EQ(ScanASF(&t, zero.data(), (U32)zero.size()), 0u);
  // Longer than what is left of the table.
  std::vector<U8> longer = asfTable({0x00, 0, 40, 0, 1, 2, 3, 4});
  // The record claims 40 bytes, but only 8 follow the header.
  EXPECT_EQ(ScanASF(&t, longer.data(), (U32)longer.size()), 0u);
  // An unsupported type marked last ends the walk with 1; the record after it is not read.
  std::vector<U8> last = asfTable({0x85, 0, 4, 0, 0x00, 0, 16, 0, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ScanASF(&t, last.data(), (U32)last.size()), 1u);
  // Had the walk gone on, the second record's leading 9 would have been stored here.
  EXPECT_EQ(t.AsfInfo.MinWatchdogResetValue, 0);
  // RMCP of 19 bytes in a table whose creator revision is not 0: the fields it holds only;
  // the OEM parameters past the table read as 0.
  std::vector<U8> rmcp = asfTable({0x83, 0, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9}, 1);
  EXPECT_EQ(ScanASF(&t, rmcp.data(), (U32)rmcp.size()), 1u);
  // After the 4-byte record header come seven capability bytes, 1 to 7, then the completion code
  // 8. The 9s behind them would show up in the next field if it were read.
  EXPECT_EQ(t.AsfRmcp.RemoteControlCapabilities[6], 7);
  EXPECT_EQ(t.AsfRmcp.RMCPCompletionCode, 8);
  EXPECT_EQ(t.AsfRmcp.RMCPIANA[0], 0) << "creator revision 1";
  EXPECT_EQ(t.AsfRmcp.RMCPOEMParameters[0], 0);
  // A header shorter than 36 bytes holds no records.
  EXPECT_EQ(ScanASF(&t, zero.data(), 20), 1u);
}

// Strings are numbered from 1, and 0 stands for no string. An empty string ends the set, so number
// 3 is not found here, and a set that starts with its terminator has no string 1.
TEST(AsfRecords, StringsOfAStructure) {
  const U8 set[] = {'a', 0, 'b', 'c', 0, 0};
  const U8 *end = set + sizeof set;
  EXPECT_EQ(FindString(set, end, 0), nullptr);
  EXPECT_STREQ(FindString(set, end, 1), "a");
  EXPECT_STREQ(FindString(set, end, 2), "bc");
  EXPECT_EQ(FindString(set, end, 3), nullptr);
  const U8 empty[] = {0, 0};
  EXPECT_EQ(FindString(empty, empty + 2, 1), nullptr);
}

}  // namespace

// libzvbvis loaded as the plug-in loads it, against simulated hosts: discovery on every
// back-end, count-then-fill records, the shared data file and the debug log.
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <regex>

#include "forked_child.h"
#include "storage_lib.h"
#include "test_root.h"
#include "zvbvis.h"
#include "zvos.h"
#include "zvsim/host_spec.h"
#include "zvsim/session.h"

namespace {

using zvtest::field;
using zvtest::fileBytes;
using zvtest::ForkedChild;
using zvtest::StorageLib;
using zvtest::word;

// Typed pointers to the library's exported functions, looked up by name in the loaded library.
// decltype takes each type from the declaration in zvbvis.h, so a signature changed there changes
// the pointer here too, while a renamed export shows only when the name is looked up at run time.
struct Api {
  explicit Api(const StorageLib &l)
      : GetVersion(l.fn<decltype(ZVBVIS_GetVersion)>("ZVBVIS_GetVersion")),
        Load(l.fn<decltype(ZVBVIS_LoadLibrary)>("ZVBVIS_LoadLibrary")),
        Free(l.fn<decltype(ZVBVIS_FreeLibrary)>("ZVBVIS_FreeLibrary")),
        PortCount(l.fn<decltype(ZVBVIS_GetPortCount)>("ZVBVIS_GetPortCount")),
        Open(l.fn<decltype(ZVBVIS_OpenAdapter)>("ZVBVIS_OpenAdapter")),
        Close(l.fn<decltype(ZVBVIS_CloseAdapter)>("ZVBVIS_CloseAdapter")),
        PhyPort(l.fn<decltype(ZVBVIS_GetPhyPortInfo)>("ZVBVIS_GetPhyPortInfo")),
        Portal(l.fn<decltype(ZVBVIS_GetIscsiPortal)>("ZVBVIS_GetIscsiPortal")),
        Sessions(l.fn<decltype(ZVBVIS_GetSessionInfo)>("ZVBVIS_GetSessionInfo")),
        Targets(l.fn<decltype(ZVBVIS_GetTgtInfo)>("ZVBVIS_GetTgtInfo")),
        Luns(l.fn<decltype(ZVBVIS_GetLunInfo)>("ZVBVIS_GetLunInfo")),
        Scsi(l.fn<decltype(ZVBVIS_SendScsiCommand)>("ZVBVIS_SendScsiCommand")) {}
  decltype(ZVBVIS_GetVersion) *GetVersion;
  decltype(ZVBVIS_LoadLibrary) *Load;
  decltype(ZVBVIS_FreeLibrary) *Free;
  decltype(ZVBVIS_GetPortCount) *PortCount;
  decltype(ZVBVIS_OpenAdapter) *Open;
  decltype(ZVBVIS_CloseAdapter) *Close;
  decltype(ZVBVIS_GetPhyPortInfo) *PhyPort;
  decltype(ZVBVIS_GetIscsiPortal) *Portal;
  decltype(ZVBVIS_GetSessionInfo) *Sessions;
  decltype(ZVBVIS_GetTgtInfo) *Targets;
  decltype(ZVBVIS_GetLunInfo) *Luns;
  decltype(ZVBVIS_SendScsiCommand) *Scsi;
};

// Every test makes its simulated host as a local variable of the test body, so the host is gone
// before TearDown frees the library. A test that checks what a free does to the shared file or the
// semaphore therefore calls Free itself while its host still stands, and TearDown's call is then a
// second one. Load comes after the host in each test, since discovery runs against it.
class Zvbvis : public ::testing::Test {
 protected:
  // Members are initialized in the order they are declared: lib has to stand before api, whose
  // constructor looks its functions up in it.
  StorageLib lib{ZVBVIS_SO};
  Api api{lib};
  // The plug-in frees the library once at the end; so does every test.
  void TearDown() override { api.Free(); }

  // Opens every port and gives back (handle, PCI function text "bus:dev.fn") pairs.
  std::vector<std::pair<uint32_t, ZVBVIS_PHY_PORT_INFO>> openAll() {
    // Asks for the count, then opens index 0 to n-1. A handle is the index plus 1, so four ports
    // give handles 1 to 4 and 0 is never a handle. Each call adds one more open to every port, and
    // the library counts opens: a test that calls this twice would need two closes before a port
    // is really closed.
    std::vector<std::pair<uint32_t, ZVBVIS_PHY_PORT_INFO>> v;
    uint32_t n = 0;
    EXPECT_EQ(api.PortCount(&n), 0u);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t h = 0;
      EXPECT_EQ(api.Open(i, &h), 0u);
      EXPECT_EQ(h, i + 1);
      ZVBVIS_PHY_PORT_INFO info{};
      // Version is input: it tells the library how much of the record the caller has room for, so
      // it is set before the call.
      info.Version = 2;
      EXPECT_EQ(api.PhyPort(h, &info), 0u);
      v.push_back({h, info});
    }
    return v;
  }
  // The first port on the bus wins. When there is none the test is marked as failed and 0 comes
  // back, which the library refuses as a handle, so the calls that follow cannot reach a wrong
  // port.
  uint32_t handleOfBus(const std::vector<std::pair<uint32_t, ZVBVIS_PHY_PORT_INFO>> &v, unsigned bus) {
    for (const auto &p : v)
      if (p.second.PciBusNum == bus) return p.first;
    ADD_FAILURE() << "no port on bus " << bus;
    return 0;
  }
};

TEST_F(Zvbvis, ExportsOnlyItsOperations) {
  std::vector<std::string> syms = zvtest::exportedSymbols(ZVBVIS_SO);
  ASSERT_FALSE(syms.empty());
  // rfind with start position 0 can match only at the beginning, which makes this a test for the
  // prefix: a symbol with ZVBVIS_ further in still fails.
  for (const auto &s : syms) EXPECT_EQ(s.rfind("ZVBVIS_", 0), 0u) << s;
  EXPECT_FALSE(lib.has("zvbvis_load_lib"));
  // Exactly the room the text needs: 12 characters of "v5.00 build2" and the terminating zero.
  char text[13];
  EXPECT_EQ(api.GetVersion(text), 0x05000200u);
  EXPECT_STREQ(text, "v5.00 build2");
}

// Built-in host: BX2 through the vrn2i device (L19's function is dropped by the device
// filter), then K25, PM2 and WKP through the kpni channel, in discovery order.
TEST_F(Zvbvis, FindsEveryPortOfTheBuiltInHost) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  auto ports = openAll();
  ASSERT_EQ(ports.size(), 4u);
  const unsigned buses[] = {0x04, 0x3b, 0x3d, 0x3e};
  const unsigned devices[] = {0x168E, 0x8084, 0x8184, 0x165E};
  for (size_t i = 0; i < 4; ++i) {
    // The unary plus passes a promoted copy instead of the record's field: a byte-wide field then
    // prints as a number and not as a character, and no reference into the record is bound.
    EXPECT_EQ(+ports[i].second.PciBusNum, buses[i]) << i;
    EXPECT_EQ(+ports[i].second.DeviceID, devices[i]) << i;
    EXPECT_EQ(+ports[i].second.DriverLoaded, 1);
  }
  // Only the character-device port opened a device file.
  EXPECT_EQ(s.journal().where("op=dev:open", "drv=vrn2i").size(), 3u);  // probe, discovery, open
  EXPECT_TRUE(s.journal().where("drv=kpq").empty());
  // Port-record requests name the driver instance: L19 (0) and BX2 (1) at discovery, then
  // BX2 for its record.
  EXPECT_EQ(s.journal().where("op=stor:4").values("code").front(), "0xc0406204");
  EXPECT_EQ(s.journal().where("op=stor:4").values("hba"), (std::vector<std::string>{"0", "1", "1"}));
  // openAll opened each port once, so one close for each handle balances it.
  for (const auto &p : ports) EXPECT_EQ(api.Close(p.first), 0u);
  EXPECT_EQ(api.Free(), 0u);
}

TEST_F(Zvbvis, PhysicalPortRecordOfANewerFamilyPort) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  auto ports = openAll();
  // Ports are picked by PCI bus and not by a fixed handle, so the test does not depend on the
  // discovery order. Bus 0x3b is K25, reached through the kpni channel.
  uint32_t h = handleOfBus(ports, 0x3b);
  ZVBVIS_PHY_PORT_INFO v2{};
  v2.Version = 2;
  ASSERT_EQ(api.PhyPort(h, &v2), 0u);
  EXPECT_EQ(+v2.VendorID, 0x7A11);
  EXPECT_EQ(+v2.SubSystemID, 0x1010);
  EXPECT_EQ(+v2.PciFunctionNum, 2);
  EXPECT_EQ(+v2.PhyPortNum, 1);  // not a quad-port board: (2 & 1) + 1
  EXPECT_EQ(+v2.SessCount, 2u);
  EXPECT_EQ(+v2.MTU, 1500u);
  EXPECT_EQ(+v2.PCIESpeed, 80u);
  EXPECT_EQ(+v2.PCIEWidth, 6u);
  EXPECT_EQ(+v2.PortState, 8u);
  EXPECT_EQ(+v2.PortSpeed, 2048u);
  EXPECT_EQ(+v2.MediaType, 4u);
  EXPECT_EQ(field(v2.DriverName, 16), "kpni");
  EXPECT_EQ(field(v2.DriverVersion, 32), "8.50.3.0");
  EXPECT_EQ(field(v2.HbaName, 32), "vmhba5");
  EXPECT_EQ(field(v2.MFWVersion, 32), "08.50.12.00");

  // Version 1 ends at SessCount: the caller's bytes after it stay.
  ZVBVIS_PHY_PORT_INFO v1;
  // Marks every byte first and sets Version afterwards, as the fill would overwrite it. A byte the
  // library writes, even a zero, then differs from the mark.
  memset(&v1, 0xA5, sizeof v1);
  v1.Version = 1;
  ASSERT_EQ(api.PhyPort(h, &v1), 0u);
  EXPECT_EQ(+v1.SessCount, 2u);
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&v1);
  // 343 is where the version 1 record ends. Writing the longer version 2 record here would run
  // over the memory of a caller that was built with the short one.
  for (size_t i = 343; i < sizeof v1; ++i) ASSERT_EQ(b[i], 0xA5) << i;

  EXPECT_EQ(api.PhyPort(h, nullptr), ZVBVIS_STATUS_INVALID_PARAM);
  // 0 is never given out and 77 lies beyond the four ports, so both are handles without a port.
  // That is answered with FAILED, and a null record with INVALID_PARAM.
  EXPECT_EQ(api.PhyPort(0, &v2), ZVBVIS_STATUS_FAILED);
  EXPECT_EQ(api.PhyPort(77, &v2), ZVBVIS_STATUS_FAILED);
}

TEST_F(Zvbvis, PortalIsCountThenFillOfOneRecord) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t h = handleOfBus(openAll(), 0x3b);
  uint32_t count = 0;
  // A count of 0 with no array is the size query: the answer is MORE_DATA and the count becomes
  // the number of records to make room for.
  EXPECT_EQ(api.Portal(h, &count, nullptr), ZVBVIS_STATUS_MORE_DATA);
  EXPECT_EQ(count, 1u);
  ZVBVIS_ISCSI_PORTAL p[2]{};
  ZVBVIS_ISCSI_PORTAL *arr[2] = {&p[0], &p[1]};
  // More room than there are records. The one portal is filled in and the count stays at the
  // caller's 5, so after a successful fill it does not tell how many records were written.
  count = 5;
  ASSERT_EQ(api.Portal(h, &count, arr), 0u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(+p[0].IsIPv4, 1);
  const uint8_t ip[4] = {192, 0, 2, 30};
  EXPECT_EQ(memcmp(p[0].IPv4Addr, ip, 4), 0);
  EXPECT_EQ(+p[0].IPv4PortNum, 3260);
  EXPECT_EQ(p[0].IPv6Addr[0], 0x20);
  EXPECT_EQ(+p[1].IPv4PortNum, 0);  // one record only
  // With a count above 0 the caller claims to have room, so a null array is an error and no longer
  // a size query.
  count = 1;
  EXPECT_EQ(api.Portal(h, &count, nullptr), ZVBVIS_STATUS_INVALID_PARAM);
  EXPECT_EQ(api.Portal(99, &count, arr), ZVBVIS_STATUS_FAILED);
}

TEST_F(Zvbvis, SessionsAndTargetsByCountThenFill) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t h = handleOfBus(openAll(), 0x3b);

  std::vector<ZVBVIS_SESS_INFO> sess(2);
  // A marker in the second record's Version: the fill writes the other fields of that record and
  // must leave this one to the caller.
  sess[1].Version = 0x5A5A5A5A;
  ZVBVIS_SESS_INFO *sp[2] = {&sess[0], &sess[1]};
  uint32_t count = 1;
  // Room for one of two sessions: nothing is filled in, not even the first, and the count is
  // raised to 2. The next call passes that count back as it is and succeeds.
  EXPECT_EQ(api.Sessions(h, &count, sp), ZVBVIS_STATUS_MORE_DATA);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(+sess[0].SessionNum, 0u);  // untouched
  ASSERT_EQ(api.Sessions(h, &count, sp), 0u);
  EXPECT_EQ(+sess[1].Version, 0x5A5A5A5Au);  // never written
  EXPECT_EQ(+sess[0].SessionState, 4);
  EXPECT_EQ(+sess[0].TgtIsIPv4, 1);
  EXPECT_EQ(+sess[0].TgtIPv4PortNum, 3260);
  EXPECT_EQ(+sess[0].InitIsIPv4, 1);
  EXPECT_EQ(+sess[0].FirstBurstLength, 262144u);
  EXPECT_EQ(+sess[0].InitialR2T, 1);
  EXPECT_EQ(field(sess[0].TargetName, 256), "iqn.2001-05.com.example:tgt0");
  EXPECT_EQ(field(sess[0].InitiatorName, 256), "iqn.1998-01.com.zavren:sim-esx-01:k25");
  EXPECT_EQ(+sess[1].SessionNum, 1u);
  EXPECT_EQ(+sess[1].SessionState, 2);
  EXPECT_EQ(+sess[1].TgtIsIPv4, 0);
  EXPECT_EQ(+sess[1].InitIsIPv4, 0);
  EXPECT_EQ(sess[1].TgtIPv6Addr[0], 0x20);
  EXPECT_EQ(+sess[1].ConnID, 1u);
  // Two sessions of one port need different identifiers, whatever their values are.
  EXPECT_NE(+sess[0].SessionUnique, +sess[1].SessionUnique);

  std::vector<ZVBVIS_TGT_INFO> tgt(2);
  ZVBVIS_TGT_INFO *tp[2] = {&tgt[0], &tgt[1]};
  count = 0;
  EXPECT_EQ(api.Targets(h, &count, nullptr), ZVBVIS_STATUS_MORE_DATA);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(api.Targets(h, &count, tp), 0u);
  EXPECT_EQ(+tgt[0].ScsiTgtNum, 0u);
  EXPECT_EQ(+tgt[0].LunCount, 2u);
  const uint8_t isid[6] = {0x00, 0x02, 0x3d, 0x00, 0x00, 0x01};
  EXPECT_EQ(memcmp(tgt[0].Isid, isid, 6), 0);
  EXPECT_EQ(field(tgt[1].TargetName, 256), "iqn.2001-05.com.example:tgt1");
  EXPECT_EQ(+tgt[1].LunCount, 0u);
  EXPECT_EQ(+tgt[1].IPv4Port, 3260);
}

// A LUN list longer than the 16384-byte answer holds: only the entries received count.
TEST_F(Zvbvis, LunCountStopsAtTheReceivedEntries) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t h = handleOfBus(openAll(), 0x3b);
  // The rule is set after the ports are open and holds for every REPORT LUNS that follows, so both
  // targets get the same oversized answer.
  s.fault("k25-iscsi scsi:REPORT_LUNS data=00010000 always");  // 8192 entries claimed
  std::vector<ZVBVIS_TGT_INFO> tgt(2);
  // One pointer for two records: the library fills the records one after another from the first
  // pointer on, so tgt[1] is written although the array never names it. The records must therefore
  // lie in one block.
  ZVBVIS_TGT_INFO *tp[1] = {tgt.data()};
  uint32_t count = 2;
  ASSERT_EQ(api.Targets(h, &count, tp), 0u);
  // The answer claims 0x00010000 = 65536 bytes of entries, 8192 at 8 bytes each. The buffer holds
  // 16384 bytes, of which 8 are the header: (16384 - 8) / 8 = 2047 entries really arrived.
  // Trusting the claimed length would read far past the buffer.
  EXPECT_EQ(+tgt[0].LunCount, 2047u);
  EXPECT_EQ(+tgt[1].LunCount, 2047u);
}

TEST_F(Zvbvis, LunRecordsFollowTheFirstRecordsVersion) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t h = handleOfBus(openAll(), 0x3b);
  uint32_t count = 1;
  // Raw bytes instead of an array of records, because the distance between two records depends on
  // the version asked for. The block has room for two of the larger, version 2 records.
  std::vector<uint8_t> block(2 * sizeof(ZVBVIS_LUN_INFO), 0);
  auto *first = reinterpret_cast<ZVBVIS_LUN_INFO *>(block.data());
  ZVBVIS_LUN_INFO *lp[1] = {first};
  // The first record's Version decides the layout of all records in the call, so it is set again
  // after each fill of the block below.
  first->Version = 2;
  EXPECT_EQ(api.Luns(h, 0, &count, lp), ZVBVIS_STATUS_MORE_DATA);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(api.Luns(h, 0, &count, lp), 0u);
  ZVBVIS_LUN_INFO l0, l1;
  memcpy(&l0, block.data(), sizeof l0);
  memcpy(&l1, block.data() + sizeof l0, sizeof l1);
  EXPECT_EQ(+l0.ScsiLunNum, 0u);
  EXPECT_EQ(+l0.DeviceType, 0);
  // Capacity is in bytes: 33554432 blocks of 512 bytes are 17179869184, which already needs more
  // than 32 bits.
  EXPECT_EQ(+l0.Capacity, 33554432ull * 512);
  // INQUIRY pads its 8, 16 and 4 character name fields with blanks, and the library hands them on
  // untrimmed.
  EXPECT_EQ(field(l0.VendorName, 16), "ZSIM    ");
  EXPECT_EQ(field(l0.ProductName, 32), "VDISK           ");
  EXPECT_EQ(field(l0.ProductRevision, 16), "1.0 ");
  // The 64-bit LUN: its high half, and a block count past 32 bits (READ CAPACITY(16)).
  EXPECT_EQ(+l1.ScsiLunNum, 0u);
  EXPECT_EQ(+l1.ScsiLunNumExt, 0x40010000u);
  EXPECT_EQ(+l1.Capacity, 8589934592ull * 512);
  // 8589934592 blocks is 2 to the power of 33, more than the 32-bit answer of READ CAPACITY(10)
  // can express. One long command in the whole journal means that LUN 0 did without it.
  EXPECT_EQ(s.journal().where("op=scsi:READ_CAPACITY_16").size(), 1u);

  // Version 1: 213-byte stride, no ScsiLunNumExt.
  std::fill(block.begin(), block.end(), 0xEE);
  first->Version = 1;
  ASSERT_EQ(api.Luns(h, 0, &count, lp), 0u);
  EXPECT_EQ(word(block, 213), 0xEEEEEEEEu);  // the second record's Version: no ScsiLunNumExt over it
  memcpy(&l1, block.data() + 213, 213);
  EXPECT_EQ(+l1.Capacity, 8589934592ull * 512);
  // Offset 426 is the first byte behind two records of 213 bytes; it keeps the fill, so nothing
  // was written past the second record.
  EXPECT_EQ(block[2 * 213], 0xEE);

  // No size query here as the other getters have it: the version is read from the first record, so
  // both a count of 0 and a null array are refused.
  count = 0;
  EXPECT_EQ(api.Luns(h, 0, &count, lp), ZVBVIS_STATUS_INVALID_PARAM);
  count = 2;
  EXPECT_EQ(api.Luns(h, 0, &count, nullptr), ZVBVIS_STATUS_INVALID_PARAM);

  // A target without LUNs: no records, so the count comes back 0 and the array is untouched.
  std::fill(block.begin(), block.end(), 0xEE);
  first->Version = 2;
  count = 2;
  ASSERT_EQ(api.Luns(h, 1, &count, lp), 0u);
  EXPECT_EQ(count, 0u);
  // Byte 4 is the first one after the Version the test wrote itself, and it still carries the
  // fill.
  EXPECT_EQ(block[4], 0xEE);
}

TEST_F(Zvbvis, ScsiReadReturnsTheDriversData) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  for (unsigned bus : {0x04u, 0x3bu}) {  // character device and channel
    uint32_t h = handleOfBus(openAll(), bus);
    ZVBVIS_SCSI_CMND c{};
    c.Direction = 1;
    c.CDBLength = 6;
    // A 6-byte INQUIRY with an allocation length of 36, the same as the buffer below.
    c.CDB[0] = 0x12;
    c.CDB[4] = 36;
    c.SenseLength = 256;
    uint8_t data[36] = {};
    uint32_t len = sizeof data;
    ASSERT_EQ(api.Scsi(h, &c, &len, data), 0u) << bus;
    EXPECT_EQ(len, 36u);
    // The vendor name starts at byte 8 of INQUIRY data, so this shows that the device's own answer
    // reached the caller's buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data + 8), 4), "ZSIM") << bus;
    // An unknown LUN: the driver's status comes back, with sense data.
    c.ScsiLunNum = 77;
    uint32_t st = api.Scsi(h, &c, &len, data);
    // The same number as an invalid parameter, so the status alone does not show that the command
    // was sent. The sense data does: 0x70 marks a current error in fixed format.
    EXPECT_EQ(st, 0x80000004u) << bus;
    EXPECT_EQ(c.Sense[0], 0x70) << bus;
    // Neither in nor out: sent without data.
    c.ScsiLunNum = 0;
    c.Direction = 3;
    // The first INQUIRY left its answer in the buffer. Without clearing it, the check of data[8]
    // at the end could not tell old bytes from new ones.
    memset(data, 0, sizeof data);
    // The journal already holds the INQUIRY commands sent before; the mark limits the checks below
    // to this one.
    auto m = s.journal().mark();
    EXPECT_EQ(api.Scsi(h, &c, &len, data), 0u) << bus;
    EXPECT_EQ(s.journal().since(m).where("op=scsi:INQUIRY").values("len"), std::vector<std::string>{"0"}) << bus;
    // The driver sees direction 0 (and, on the device, no buffer address), never 3.
    const char *op = bus == 0x04 ? "op=stor:8" : "op=cb22";
    EXPECT_EQ(s.journal().since(m).where(op).values("dir"), std::vector<std::string>{"0"}) << bus;
    if (bus == 0x04) {
      EXPECT_EQ(s.journal().since(m).where(op).values("addr"), std::vector<std::string>{"0"});
    }
    EXPECT_EQ(data[8], 0) << bus;
  }
}

// Port numbers of newer-family functions follow the quad-port table; the device filter
// takes the storage device IDs only.
TEST_F(Zvbvis, PortNumbersAndDeviceFilter) {
  struct Case {
    unsigned did, sdid;
    int phyPort;  // 0: dropped
  };
  // All cases use PCI function 2. On the quad-port board 0x0036 it is port 3; on other boards it
  // is (2 & 1) + 1 = 1. Device 0x1664 is not a storage ID, so the function is dropped and the host
  // has three ports instead of four.
  const Case cases[] = {{0x8084, 0x0036, 3}, {0x8084, 0x1010, 1}, {0x8184, 0x1010, 1}, {0x1664, 0x1010, 0}};
  for (const auto &c : cases) {
    zvsim::HostSpec spec = zvsim::HostSpec::builtin();
    spec.function("0000:3b:00.2").ids(0x7A11, c.did, 0x7A11, c.sdid);
    zvsim::Session s(spec);
    ASSERT_EQ(api.Load(), 0u);
    uint32_t n = 0;
    ASSERT_EQ(api.PortCount(&n), 0u);
    bool found = false;
    for (const auto &p : openAll())
      if (p.second.PciBusNum == 0x3b) {
        found = true;
        EXPECT_EQ(+p.second.PhyPortNum, c.phyPort) << std::hex << c.did << ":" << c.sdid;
      }
    EXPECT_EQ(found, c.phyPort != 0) << std::hex << c.did;
    EXPECT_EQ(n, c.phyPort ? 4u : 3u);
    // A load of a library that is already loaded changes nothing, so without this free the next
    // case would still see the ports of this host.
    EXPECT_EQ(api.Free(), 0u);
  }
}

TEST_F(Zvbvis, ChannelDataAreaIsNotOverrun) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t h = handleOfBus(openAll(), 0x3b);
  ZVBVIS_SCSI_CMND c{};
  c.Direction = 2;
  c.CDBLength = 10;
  c.CDB[0] = 0x2A;
  // 512 bytes more than the 262144 allowed. The command is refused as a whole rather than cut
  // short, and no write reaches the journal.
  std::vector<uint8_t> big(262144 + 512, 0x11);
  uint32_t len = (uint32_t)big.size();
  EXPECT_EQ(api.Scsi(h, &c, &len, big.data()), ZVBVIS_STATUS_INVALID_PARAM);
  EXPECT_TRUE(s.journal().where("op=scsi:OTHER").empty());
}

struct DriverFault {
  const char *rule;
  uint32_t status;
};

// A failing port-record query: the driver's status 1..13 passes through, anything else
// (a status beyond 13, a failed invocation, a failed ioctl) is a driver failure.
TEST_F(Zvbvis, PortRecordFailuresMapToStatusCodes) {
  const DriverFault cases[] = {
      {"k25-iscsi cb19 status=5", 0x80000005u},
      {"k25-iscsi cb19 status=9", 0x80000009u},
      {"k25-iscsi cb19 status=14", 0x8000000Bu},
      {"k25-iscsi cb19 invoke=fail", 0x8000000Bu},
      {"bx2-iscsi stor:4 status=5", 0x80000005u},
      {"bx2-iscsi stor:4 errno=EIO", 0x8000000Bu},
  };
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  // Opened before any fault is set: openAll reads the port records itself and would use up or trip
  // over the fault.
  auto ports = openAll();
  for (const auto &c : cases) {
    s.fault(c.rule);
    // The rule's first letters name the adapter it hits, and with it the port to ask: bx2 is on
    // bus 0x04 behind the character device, k25 on bus 0x3b behind the channel.
    unsigned bus = strncmp(c.rule, "bx2", 3) == 0 ? 0x04 : 0x3b;
    ZVBVIS_PHY_PORT_INFO info{};
    EXPECT_EQ(api.PhyPort(handleOfBus(ports, bus), &info), c.status) << c.rule;
    // Takes the rule away again, so the next case meets only its own fault.
    s.clearFaults();
  }
}

TEST_F(Zvbvis, OpenAndCloseCountOpens) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  uint32_t h1 = 0, h2 = 0, n = 0;
  ASSERT_EQ(api.PortCount(&n), 0u);
  // Indices run from 0 to n-1, so n is the first one without a port.
  EXPECT_EQ(api.Open(n, &h1), ZVBVIS_STATUS_NO_INSTANCE);
  EXPECT_EQ(api.Open(0, nullptr), ZVBVIS_STATUS_INVALID_PARAM);
  ASSERT_EQ(api.Open(0, &h1), 0u);
  ASSERT_EQ(api.Open(0, &h2), 0u);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(api.Close(h1), 0u);
  ZVBVIS_PHY_PORT_INFO info{};
  EXPECT_EQ(api.PhyPort(h1, &info), 0u);  // still open
  EXPECT_EQ(api.Close(h1), 0u);
  // Two opens gave the same handle, so only the second close really closes it; from then on the
  // handle is unknown, also to a third close.
  EXPECT_EQ(api.PhyPort(h1, &info), ZVBVIS_STATUS_FAILED);
  EXPECT_EQ(api.Close(h1), ZVBVIS_STATUS_FAILED);
  // A device that refuses to open: the error number comes back.
  s.fault("vrn2i dev:open errno=EACCES");
  // Port 0 is BX2, the one behind a device file. The plain system error number comes back here,
  // without the high bit that the library's own status codes carry.
  EXPECT_EQ(api.Open(0, &h1), (uint32_t)EACCES);
}

TEST_F(Zvbvis, LoadNeedsRootAndTheHypervisor) {
  for (int variant = 0; variant < 2; ++variant) {
    zvsim::HostSpec spec = zvsim::HostSpec::builtin();
    if (variant == 0) spec.host().euid(1000);
    else spec.host().sysname("Linux");
    zvsim::Session s(spec);
    EXPECT_EQ(api.Load(), ZVBVIS_STATUS_FAILED) << variant;
    uint32_t n = 0;
    // After a refused load there is no port list at all: asking for the count fails instead of
    // giving 0.
    EXPECT_EQ(api.PortCount(&n), ZVBVIS_STATUS_FAILED);
    EXPECT_TRUE(fileBytes(s.root("/tmp/zvbvis_shared.dat")).empty());
  }
}

TEST_F(Zvbvis, OtherBackEndsOfScenarioHosts) {
  struct Case {
    const char *conf;
    const char *op;
    unsigned bus;
  };
  const Case cases[] = {
      {"storage-vbre3i.conf", "drv=vbre3i", 0x04},
      {"storage-kpq.conf", "drv=kpq", 0x3b},
  };
  for (const auto &c : cases) {
    zvsim::Session s = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/" + c.conf);
    ASSERT_EQ(api.Load(), 0u) << c.conf;
    auto ports = openAll();
    EXPECT_EQ(ports.size(), 4u) << c.conf;
    uint32_t h = handleOfBus(ports, c.bus);
    uint32_t count = 4;
    std::vector<ZVBVIS_TGT_INFO> tgt(4);
    ZVBVIS_TGT_INFO *tp[1] = {tgt.data()};
    // Only the first pointer is given although the count says 4; the records behind it are one
    // block, and unused ones stay zero.
    ASSERT_EQ(api.Targets(h, &count, tp), 0u) << c.conf;
    EXPECT_GE(+tgt[0].LunCount, 1u) << c.conf;
    EXPECT_FALSE(s.journal().where(c.op).empty()) << c.conf;
    EXPECT_EQ(api.Free(), 0u);
  }
}

// Driver instances are probed until as many as the driver counts have answered: with a count
// of 2 and instance 0 silent, instances 1 and 2 become ports. The silent one's removal leaves
// the list cursor on the head, so they land in front of the port found before them.
TEST_F(Zvbvis, SilentInstanceIsSkippedAndMovesTheCursor) {
  zvsim::Session s = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/storage-kpq.conf");
  s.fault("kpq stor:1 data=0200000000000000 always");
  s.fault("k25-iscsi stor:2 status=1 always");
  ASSERT_EQ(api.Load(), 0u);
  auto ports = openAll();
  ASSERT_EQ(ports.size(), 3u);
  // Instances 1 and 2 of kpq land in front of BX2 (0x04), which was found first. K25 on 0x3b is
  // the silent instance 0 and is missing.
  const unsigned buses[] = {0x3d, 0x3e, 0x04};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(+ports[i].second.PciBusNum, buses[i]) << i;
  // Three probes for a count of 2: the silent instance does not count as an answer, so probing
  // goes on to number 2.
  EXPECT_EQ(s.journal().where("drv=kpq", "op=stor:2").values("hba"), (std::vector<std::string>{"0", "1", "2"}));
}

// A device whose host-number queries keep failing does not keep discovery going.
TEST_F(Zvbvis, DiscoveryEndsWhenADeviceKeepsFailing) {
  zvsim::Session s;
  s.fault("vrn2i stor:2 status=1 always");
  // The bytes are little-endian: 0x7fffffff, over two billion adapters. Probing that many would
  // keep the load from ever ending in practice.
  s.fault("kpni cb16 data=ffffff7f00000000 always");  // an absurd HBA count
  ASSERT_EQ(api.Load(), 0u);
  uint32_t n = 0;
  ASSERT_EQ(api.PortCount(&n), 0u);
  // The three ports on the kpni channel; BX2 is lost with the failing vrn2i queries.
  EXPECT_EQ(n, 3u);
}

TEST_F(Zvbvis, NoAcceptedPortLoadsEmpty) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  for (const char *h : {"bx2-iscsi", "k25-iscsi", "pm2-iscsi", "wkp-iscsi"}) spec.section("hba", h).set("driver", "vrn2fc");
  zvsim::Session s(spec);
  // An empty result is not a failed load as long as the vrn2i device is there, but no port list
  // and no shared file come of it.
  EXPECT_EQ(api.Load(), 0u);  // only L19's dropped function on vrn2i
  uint32_t n = 0;
  EXPECT_EQ(api.PortCount(&n), ZVBVIS_STATUS_FAILED);
  EXPECT_TRUE(fileBytes(s.root("/tmp/zvbvis_shared.dat")).empty());
}

// No port anywhere and the older family's device missing: the load itself fails.
TEST_F(Zvbvis, NoPortAndNoOlderDeviceFailsTheLoad) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  for (const char *h : {"l19-iscsi", "bx2-iscsi", "k25-iscsi", "pm2-iscsi", "wkp-iscsi"})
    spec.section("hba", h).set("driver", "vrn2fc");
  zvsim::Session s(spec);
  EXPECT_EQ(api.Load(), ZVBVIS_STATUS_FAILED);
  uint32_t n = 0;
  EXPECT_EQ(api.PortCount(&n), ZVBVIS_STATUS_FAILED);
}

// ---- shared data file ----

TEST_F(Zvbvis, SharedFileHoldsTheSlotAndGoesWithTheLastUser) {
  // Parallel test processes on other hosts map the library too: count this one only.
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.host().mappers(1);
  zvsim::Session s(spec);
  ASSERT_EQ(api.Load(), 0u);
  std::vector<uint8_t> f = fileBytes(s.root("/tmp/zvbvis_shared.dat"));
  ASSERT_EQ(f.size(), 163840u);
  // The file begins with eight 32-bit slots, one for each user. 5 marks a taken slot and 0 a free
  // one.
  EXPECT_EQ(word(f, 0), 5u);
  EXPECT_EQ(word(f, 4), 0u);
  struct stat st;
  ASSERT_EQ(stat(s.root("/tmp/zvbvis_shared.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(api.Load(), 0u);  // loaded already: nothing changes
  // A second load must not claim a second slot, as the single free that follows would leave it
  // behind.
  EXPECT_EQ(fileBytes(s.root("/tmp/zvbvis_shared.dat")), f);
  EXPECT_EQ(api.Free(), 0u);
  EXPECT_NE(access(s.root("/tmp/zvbvis_shared.dat").c_str(), F_OK), 0);
  EXPECT_FALSE(s.journal().where("op=sem:rm").empty());
}

TEST_F(Zvbvis, SharedFileStaysWhileOthersUseIt) {
  for (int mappers : {0, 2}) {
    zvsim::HostSpec spec = zvsim::HostSpec::builtin();
    spec.host().mappers(mappers);
    zvsim::Session s(spec);
    ASSERT_EQ(api.Load(), 0u);
    // Marked after the load, so that only what the free does to the semaphore is looked at.
    auto m = s.journal().mark();
    ASSERT_EQ(api.Free(), 0u);
    EXPECT_EQ(access(s.root("/tmp/zvbvis_shared.dat").c_str(), F_OK), 0) << mappers;
    // No user counted: the semaphore goes, the file stays; two users: both stay.
    EXPECT_EQ(s.journal().since(m).where("op=sem:rm").empty(), mappers == 2) << mappers;
    std::vector<uint8_t> f = fileBytes(s.root("/tmp/zvbvis_shared.dat"));
    EXPECT_EQ(word(f, 0), 0u);  // the slot was given back
  }
}

// A child that loaded first keeps the file and the semaphore: see shared_users_test.cpp, a
// table over both storage libraries.

void writeFile(const std::string &path, const std::vector<uint8_t> &data, mode_t mode) {
  FILE *f = fopen(path.c_str(), "wb");
  // ASSERT leaves only this helper, not the test that called it; the test goes on with the failure
  // recorded.
  ASSERT_NE(f, nullptr) << path;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  // The mode given at creation is cut by the umask: with 022 a file meant to be 0666 would come
  // out as 0644. chmod sets exactly what the test asks for.
  chmod(path.c_str(), mode);
}

TEST_F(Zvbvis, StaleShortFileIsGrownWithItsBytesKept) {
  zvsim::Session s;
  std::string path = s.root("/tmp/zvbvis_shared.dat");
  std::vector<uint8_t> old(4096, 0);
  // Slot 0 is free and the other seven hold distinct values, so a load that moved, cleared or
  // rewrote any of them would show.
  uint32_t flags[8] = {0, 5, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700};  // slot 1 held elsewhere
  memcpy(old.data(), flags, sizeof flags);
  writeFile(path, old, 0644);
  ASSERT_EQ(api.Load(), 0u);
  std::vector<uint8_t> f = fileBytes(path);
  ASSERT_EQ(f.size(), 163840u);
  EXPECT_EQ(word(f, 0), 5u);  // the first free slot
  for (int i = 1; i < 8; ++i) EXPECT_EQ(word(f, 4 * i), flags[i]) << i;
  EXPECT_TRUE(std::all_of(f.begin() + 4096, f.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Zvbvis, EighthClaimantFindsAllSlotsTaken) {
  zvsim::Session s;
  std::vector<uint8_t> full(163840, 0);
  // Writes the low byte of each little-endian slot, which then reads as 5.
  for (int i = 0; i < 8; ++i) full[4 * i] = 5;
  writeFile(s.root("/tmp/zvbvis_shared.dat"), full, 0644);
  ASSERT_EQ(api.Load(), 0u);
  std::vector<uint8_t> f = fileBytes(s.root("/tmp/zvbvis_shared.dat"));
  // With no slot free the load still succeeds: the loader gets slot 0 and the other seven are set
  // to 1.
  EXPECT_EQ(word(f, 0), 5u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(word(f, 4 * i), 1u) << i;
}

// The file lives in a world-writable folder: a link or a file others may write is refused.
TEST_F(Zvbvis, UntrustedSharedFileIsRefused) {
  for (int variant = 0; variant < 3; ++variant) {
    zvsim::Session s;
    std::string path = s.root("/tmp/zvbvis_shared.dat");
    std::string victim = s.root("/tmp/victim");
    writeFile(victim, std::vector<uint8_t>(16, 0x42), 0644);
    if (variant == 0) ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    else if (variant == 1) writeFile(path, std::vector<uint8_t>(163840, 0), 0666);
    else ASSERT_GE(zvos_semget(0x33F, 1, IPC_CREAT | 0666), 0);  // a set anyone may change
    EXPECT_EQ(api.Load(), ZVBVIS_STATUS_FAILED) << variant;
    // The load would grow a short file to 163840 bytes. The target of the link still has its 16
    // bytes, so it was not opened for writing through the link.
    EXPECT_EQ(fileBytes(victim), std::vector<uint8_t>(16, 0x42));
    uint32_t n = 0;
    EXPECT_EQ(api.PortCount(&n), ZVBVIS_STATUS_FAILED);
  }
}

// Processes loading at the same moment each get their own slot.
TEST_F(Zvbvis, ConcurrentProcessesClaimDistinctSlots) {
  zvsim::Session s;
  constexpr int kChildren = 3;
  std::vector<std::unique_ptr<ForkedChild>> kids;
  for (int i = 0; i < kChildren; ++i) {
    kids.push_back(std::make_unique<ForkedChild>([this](const ForkedChild::Ends &e) {
      // The start signal: each child waits here until all of them exist, so that their loads
      // really overlap. The return codes differ by step and tell where a child stopped.
      if (e.receive() < 0) return 2;
      if (!e.send(api.Load() == 0 ? 'y' : 'n')) return 3;
      if (e.receive() < 0) return 4;  // hold the slot until told
      return api.Free() == 0 ? 0 : 1;
    }));
    ASSERT_TRUE(kids.back()->started());
  }
  for (auto &k : kids) ASSERT_TRUE(k->send('x'));
  // Every child has its slot once it has answered; only then does the parent load and count.
  for (auto &k : kids) EXPECT_EQ(k->receive(), 'y');
  ASSERT_EQ(api.Load(), 0u);
  std::vector<uint8_t> f = fileBytes(s.root("/tmp/zvbvis_shared.dat"));
  int used = 0;
  for (int i = 0; i < 8; ++i) used += word(f, 4 * i) == 5 ? 1 : 0;
  // Three children and the parent make four taken slots. Two processes sharing one would give a
  // smaller number.
  EXPECT_EQ(used, kChildren + 1);
  for (auto &k : kids) ASSERT_TRUE(k->send('x'));
  for (auto &k : kids) EXPECT_TRUE(zvtest::exitedWith(k->wait(), 0));
  EXPECT_EQ(api.Free(), 0u);
}

// ---- debug log ----

TEST_F(Zvbvis, DebugLogGoesWhereTheMaskSays) {
  struct Case {
    const char *mask;
    bool stderrLines, fileLines;
  };
  // 6 writes to stderr only; 7 adds the lowest bit, and with it the log file. Without the variable
  // nothing is written anywhere.
  const Case cases[] = {{nullptr, false, false}, {"6", true, false}, {"7", true, true}};
  for (const auto &c : cases) {
    zvsim::Session s;
    if (c.mask) setenv("ZVBVIS_API_DEBUG", c.mask, 1);
    else unsetenv("ZVBVIS_API_DEBUG");
    testing::internal::CaptureStderr();
    ASSERT_EQ(api.Load(), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    std::string log = zvtest::readFile(s.root("/var/tmp/libzvbvis.log"));
    EXPECT_EQ(err.find("zvbvis_open_database: assigned api_lib_instance=0\n") != std::string::npos, c.stderrLines) << err;
    EXPECT_EQ(!log.empty(), c.fileLines);
    if (c.fileLines) {
      std::regex stamp("^[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: zvbvis_open_database: assigned api_lib_instance=0$");
      bool found = false;
      size_t at = 0;
      while (at < log.size()) {
        size_t e = log.find('\n', at);
        // regex_match has to cover the whole line, so a line with anything before the time or
        // after the message does not count.
        if (std::regex_match(log.substr(at, e - at), stamp)) found = true;
        at = e == std::string::npos ? log.size() : e + 1;
      }
      EXPECT_TRUE(found) << log;
    }
    EXPECT_EQ(api.Free(), 0u);
    unsetenv("ZVBVIS_API_DEBUG");
  }
}

// The list getters log why they stop: a handle without a port, a port without records, a
// caller's room short of the records.
TEST_F(Zvbvis, ListGettersLogWhyTheyStop) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  setenv("ZVBVIS_API_DEBUG", "6", 1);  // read again by every open
  // Opening also picks up the mask. It is done before stderr is captured, so its own lines stay
  // out of the text checked below.
  auto ports = openAll();
  uint32_t busy = handleOfBus(ports, 0x3b), idle = 0;
  for (const auto &p : ports)
    if (p.second.SessCount == 0) idle = p.first;
  ASSERT_NE(idle, 0u) << "a port without sessions";
  std::vector<ZVBVIS_SESS_INFO> sess(2);
  ZVBVIS_SESS_INFO *sp[2] = {&sess[0], &sess[1]};
  std::vector<ZVBVIS_TGT_INFO> tgt(2);
  ZVBVIS_TGT_INFO *tp[2] = {&tgt[0], &tgt[1]};
  uint32_t count = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(api.Sessions(99, &count, sp), ZVBVIS_STATUS_FAILED);
  EXPECT_EQ(api.Sessions(busy, &count, sp), ZVBVIS_STATUS_MORE_DATA);
  // The refused call raised the count to 2, which would be room enough; it is put back to 1 so
  // that the targets run short as well.
  count = 1;
  EXPECT_EQ(api.Targets(busy, &count, tp), ZVBVIS_STATUS_MORE_DATA);
  EXPECT_EQ(api.Sessions(idle, &count, sp), 0u);
  EXPECT_EQ(count, 0u);
  count = 2;
  EXPECT_EQ(api.Targets(idle, &count, tp), 0u);
  EXPECT_EQ(count, 0u);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZVBVIS_API_DEBUG");
  const std::string b = std::to_string(busy), i = std::to_string(idle);
  // Each line is looked for letter by letter, with its handle and line end, but in no fixed order.
  for (const std::string &line :
       {std::string("ZVBVIS_GetSessionInfo(99): get pdb failed.\n"),
        "ZVBVIS_GetSessionInfo(" + b + "): API sesion count > apps session count.\n",
        "ZVBVIS_GetTgtInfo(" + b + "): API tgt count greater than apps tgt count.\n",
        "ZVBVIS_GetSessionInfo(" + i + "): No sessions present.\n",
        "ZVBVIS_GetTgtInfo(" + i + "): No targets present.\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "in:\n" << err;
  // The library may still log by the mask it read at the last open, so what the free writes is
  // caught and dropped.
  testing::internal::CaptureStderr();
  EXPECT_EQ(api.Free(), 0u);  // while the host is there
  testing::internal::GetCapturedStderr();
}

// A null count, record or array is an invalid parameter, logged like every failure; so is
// a command to a handle without a port.
TEST_F(Zvbvis, NullArgumentsAreLoggedInvalidParameters) {
  zvsim::Session s;
  ASSERT_EQ(api.Load(), 0u);
  setenv("ZVBVIS_API_DEBUG", "4", 1);
  auto ports = openAll();
  const uint32_t h = handleOfBus(ports, 0x3b);
  const std::string hs = "(" + std::to_string(h) + ")";
  // Not 0: with a count of 0 a null array would be the portal's size query and no error.
  uint32_t count = 1;
  ZVBVIS_SCSI_CMND cmd{};
  testing::internal::CaptureStderr();
  // The calls are made while this table is built, from top to bottom, so it has to stand between
  // the start and the end of the capture.
  const struct {
    uint32_t status;
    std::string line;
  } cases[] = {
      {api.PortCount(nullptr), "ZVBVIS_GetPortCount: invalid parameter.\n"},
      {api.PhyPort(h, nullptr), "ZVBVIS_GetPhyPortInfo" + hs + ": invalid parameter.\n"},
      {api.Portal(h, nullptr, nullptr), "ZVBVIS_GetIscsiPortal" + hs + ": invalid parameter.\n"},
      {api.Portal(h, &count, nullptr), "ZVBVIS_GetIscsiPortal" + hs + ": invalid parameter.\n"},
      {api.Sessions(h, nullptr, nullptr), "ZVBVIS_GetSessionInfo" + hs + ": invalid parameter.\n"},
      {api.Targets(h, nullptr, nullptr), "ZVBVIS_GetTgtInfo" + hs + ": invalid parameter.\n"},
      {api.Scsi(h, nullptr, nullptr, nullptr), "ZVBVIS_SendScsiCommand" + hs + ": invalid parameter.\n"},
  };
  // The command record is given and the handle is unknown: the answer is FAILED with the message
  // about the handle, although length and data are null.
  const uint32_t unknown = api.Scsi(99, &cmd, nullptr, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZVBVIS_API_DEBUG");
  for (const auto &c : cases) {
    EXPECT_EQ(c.status, 0x80000004u) << c.line;
    EXPECT_NE(err.find(c.line), std::string::npos) << c.line << "in:\n" << err;
  }
  EXPECT_EQ(unknown, ZVBVIS_STATUS_FAILED);
  EXPECT_NE(err.find("ZVBVIS_SendScsiCommand(99): get pdb failed.\n"), std::string::npos) << err;
}

TEST_F(Zvbvis, DebugLogNeverFollowsALink) {
  zvsim::Session s;
  std::string victim = s.root("/tmp/victim.txt");
  writeFile(victim, {'k', 'e', 'e', 'p'}, 0644);
  ASSERT_EQ(symlink(victim.c_str(), s.root("/var/tmp/libzvbvis.log").c_str()), 0);
  setenv("ZVBVIS_API_DEBUG", "7", 1);
  testing::internal::CaptureStderr();
  // A log file that cannot be used does not stop the load, and the lines for stderr still come;
  // only the file is left out.
  EXPECT_EQ(api.Load(), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZVBVIS_API_DEBUG");
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(zvtest::readFile(victim), "keep");
}

TEST_F(Zvbvis, PortDumpWritesNumbersInTheirRadix) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  // 24 characters and 200 more: the dump has to write a name of 224 characters whole, without
  // cutting it at a line buffer's end.
  std::string longIqn = "iqn.2001-05.com.example:" + std::string(200, 'x');
  spec.section("hba", "k25-iscsi").set("iqn", longIqn);
  zvsim::Session s(spec);
  setenv("ZVBVIS_API_DEBUG", "2", 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(api.Load(), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZVBVIS_API_DEBUG");
  EXPECT_NE(err.find(" iqn: " + longIqn + "\n"), std::string::npos);
  // Device ID and bus are written in hexadecimal with an h behind them, host number and function
  // in decimal. The load alone writes the dump; no port is opened here.
  EXPECT_NE(err.find(" device_id: 8084h\n"), std::string::npos);
  EXPECT_NE(err.find(" host_no: 5\n"), std::string::npos);
  EXPECT_NE(err.find(" pci_func: 2\n"), std::string::npos);
  EXPECT_NE(err.find(" pci_bus: 3Bh\n"), std::string::npos);
}

}  // namespace

// Harrow3 offline diagnostics on the legacy driver obc6830: suspension, the register, MII,
// memory, interrupt and CPU tests, the raw-socket loopback, the LED, NVRAM and ASF tests, and
// the driver's information file.
#include <fstream>
#include <sstream>

#include "hr3_fixture.h"
#include "zv_inventory.h"

namespace {

using hr3test::Hr3Copy;
using hr3test::Hr3Test;
using hr3test::Strings;

// Little-endian bytes of a word, as a fault's data= gives an answer.
std::string leHex(U32 v) {
  // Lowest byte first: 0x00AA0001 becomes "0100aa00". The buffer of 16 holds the eight digits and
  // the terminator with room to spare.
  char t[16];
  snprintf(t, sizeof t, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
  return t;
}

class Hr3Diag : public Hr3Test {
 protected:
  Hr3Diag() : Hr3Test("hr3-legacy.conf") {}
  // Reads the file below the session's root, so a test sees what the simulated driver shows at
  // that moment. A file that cannot be opened gives an empty text, in which a later find() gives
  // npos.
  std::string nicInfo(const char *nic) {
    std::ifstream f(s.root(std::string("/proc/net/nicinfo/") + nic + ".info"));
    std::stringstream b;
    b << f.rdbuf();
    return b.str();
  }
  // Opening the stream truncates, so the text replaces the whole file and no line of an earlier
  // case is left for the parser.
  void writeNicInfo(const char *nic, const std::string &text) {
    std::ofstream f(s.root(std::string("/proc/net/nicinfo/") + nic + ".info"));
    f << text;
  }
};

TEST_F(Hr3Diag, TestsNeedTheSuspendedDriverAndSuspensionRewritesItsState) {
  Hr3Copy c("vmnic18");
  // This one mark serves both checks below. The two refused calls leave no socket entry, so the
  // memory reads listed after the suspension come from the suspension alone.
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestRegisters(c.get()), 64u);
  EXPECT_EQ(Hr3diagTestIntMemory(c.get()), 64u);
  EXPECT_TRUE(since(m).where("ch=sock").empty()) << "nothing touched";
  ASSERT_EQ(Hr3diagSuspendDrv(c.get()), 0u);
  EXPECT_NE(nicInfo("vmnic18").find("State\tsuspended\n"), std::string::npos);
  EXPECT_TRUE(InDiagMode(c.get()));
  EXPECT_EQ(since(m).where("op=nice:10").values("reg"), (Strings{"0xb58", "0xc00"})) << "the firmware wait";
  ASSERT_EQ(Hr3diagResumeDriver(c.get()), 0u);
  EXPECT_FALSE(InDiagMode(c.get()));
  // Each fault fails one driver request, nice:6 for the suspension and nice:7 for the resumption.
  // The two failures have codes of their own, 61 and 74, both different from the 64 of a test
  // started without suspension.
  s.fault("vmnic18 nice:6 errno=EIO once");
  EXPECT_EQ(Hr3diagSuspendDrv(c.get()), 61u);
  s.fault("vmnic18 nice:7 errno=EIO once");
  EXPECT_EQ(Hr3diagResumeDriver(c.get()), 74u);
}

// The first half records what a passing run writes. The second half makes one register misbehave
// and checks that the failure path still restores that register and resets the PHY.
TEST_F(Hr3Diag, RegisterTestPassesAndAChangingReadOnlyBitFails) {
  Hr3Copy c("vmnic18");
  ASSERT_EQ(Hr3diagSuspendDrv(c.get()), 0u);
  auto m = s.journal().mark();
  ASSERT_EQ(Hr3diagTestRegisters(c.get()), 0u);
  EXPECT_EQ(since(m).where("op=nice:9", "reg=0x504").values("value"), (Strings{"0x0", "0x0", "0x0"}));
  EXPECT_EQ(since(m).where("op=mii:write").values("val"), (Strings{"0x400", "0x8000"}));
  // 0x404 has read-only bits: the read after writing 0 finds them changed.
  const U32 saved = reg("HR3", 0x404);
  // Makes sure that at least one of the bits 8, 23, 24 and 25 is set in the saved value before the
  // fault below flips all four.
  ASSERT_NE(saved & 0x03800100u, 0u);
  // With nth=2 the first read, which fetches the value to save, passes unchanged. Only the second
  // read, after the write of 0, gets the flipped bits, so the saved value itself stays right.
  s.fault("vmnic18 nice:8@reg=0x404 data=" + leHex(saved ^ 0x03800100u) + " nth=2");
  m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestRegisters(c.get()), 65u);
  // Exactly two writes are expected: the 0 pattern and the restore. Any further pattern written
  // after the mismatch would show up as a third entry.
  EXPECT_EQ(since(m).where("op=nice:9", "reg=0x404").values("value"), (Strings{"0x0", zvsim::hex(saved)}))
      << "written back with its saved value";
  EXPECT_EQ(reg("HR3", 0x404), saved);
  EXPECT_EQ(since(m).where("op=mii:write").values("val").back(), "0x8000") << "the PHY reset also on failure";
}

TEST_F(Hr3Diag, MiiTestOnCopperAndOnFibre) {
  Hr3Copy copper("vmnic18"), fibre("vmnic61");
  ASSERT_EQ(Hr3diagSuspendDrv(copper.get()), 0u);
  EXPECT_EQ(Hr3diagTestMii(copper.get()), 0u);
  // The fibre port is suspended as well, so the 36 below stands for the medium and cannot come
  // from a missing suspension. The empty list of PHY writes shows that the refusal comes before
  // the PHY is written.
  ASSERT_EQ(Hr3diagSuspendDrv(fibre.get()), 0u);
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestMii(fibre.get()), 36u);
  EXPECT_TRUE(since(m).where("op=mii:write").empty());
}

TEST_F(Hr3Diag, CpuTestAndTheReceiveCpusFailureReport) {
  Hr3Copy c("vmnic18"), base("vmnic60");
  ASSERT_EQ(Hr3diagSuspendDrv(c.get()), 0u);
  U32 mailbox = 0;
  ASSERT_EQ(Hr3MemRd(c.get(), 0xC00, &mailbox), 1u);
  EXPECT_EQ(Hr3diagTestCPU(c.get()), 0u);
  // The answer for register 0x5034 is replaced once. The fault can be set before the mailbox write
  // because that write does not read this register, so the CPU test is the one to meet it.
  s.fault("vmnic18 nice:8@reg=0x5034 data=" + leHex(0xAA0001) + " once");
  // A recognisable value goes into the mailbox word before the failing run. Finding 0x1234 there
  // afterwards shows that the test puts the word back on its failure path too.
  ASSERT_EQ(Hr3MemWr(c.get(), 0xC00, 0x1234), 1u);
  EXPECT_EQ(Hr3diagTestCPU(c.get()), 72u);
  U32 v = 0;
  ASSERT_EQ(Hr3MemRd(c.get(), 0xC00, &v), 1u);
  EXPECT_EQ(v, 0x1234u) << "the mailbox word restored";
  // A part outside the 6841 class loads both CPUs through the register window.
  ASSERT_EQ(Hr3diagSuspendDrv(base.get()), 0u);
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestCPU(base.get()), 0u);
  EXPECT_FALSE(since(m).where("op=nice:9", "reg=0x34000").empty());
  // Register 0x5400 gets 0x400 and then 0x0, so the bit set for the test is cleared again before
  // the call returns.
  EXPECT_EQ(since(m).where("op=nice:9", "reg=0x5400").values("value"), (Strings{"0x400", "0x0"}));
}

TEST_F(Hr3Diag, MemoryTests) {
  Hr3Copy c("vmnic18");
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestExtMemory(c.get(), 1), 0u) << "one block, without the suspension";
  // A block of 4096 bytes has 1024 words, and each is written 6 * 2 times, which makes 12288
  // memory write requests. A change in the number of passes changes this count.
  EXPECT_EQ(since(m).where("op=nice:11").size(), 4096u / 4 * 6 * 2);
  EXPECT_EQ(Hr3diagTestExtMemory(c.get(), 0xFFFE0000u), 5u) << "an end past the address space";
  // 0x20008 is the third of the four words in the 16 bytes from 0x20000. Its first read is
  // answered normally and the second gives 0xDEAD, so the mismatch arises inside the range and not
  // on its first word.
  s.fault("vmnic18 nice:10@reg=0x20008 data=" + leHex(0xDEAD) + " nth=2");
  EXPECT_EQ(MemoryTest(c.get(), 0x20000, 16), 67u) << "the read-back differs";
  ASSERT_EQ(Hr3diagSuspendDrv(c.get()), 0u);
  EXPECT_EQ(Hr3diagTestIntMemory(c.get()), 0u);
}

TEST_F(Hr3Diag, InterruptTest) {
  Hr3Copy c("vmnic18");
  EXPECT_EQ(Hr3diagTestInterrupt(c.get()), 0u);
  // The request itself succeeds here, but its answer is zero, which is reported as 68. The
  // interrupt test needs no suspended driver, as the first call shows.
  s.fault("vmnic18 nice:16 data=00000000 once");
  EXPECT_EQ(Hr3diagTestInterrupt(c.get()), 68u);
}

// Type 0 is the MAC loopback, 1 the PHY and 3 the external one, while 2 is refused with 5. Three
// ports cover the three ways through the code: a driver before 7.4.12, one that runs the test
// itself, and a fibre port.
TEST_F(Hr3Diag, LoopbackTests) {
  Hr3Copy own("vmnic18"), driver("vmnic60"), fibre("vmnic61");
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestLoopBack(own.get(), 2), 5u);
  EXPECT_TRUE(since(m).empty()) << "type 2 sends nothing";
  // The 7.4.11 driver: the library's own frame on a MAC loopback.
  m = s.journal().mark();
  ASSERT_EQ(Hr3diagTestLoopBack(own.get(), 0), 0u);
  // The whole order is fixed: the loopback request comes first, two sockets are bound before the
  // frame is sent, and nice:13 closes the run. Binding after the send could miss the returning
  // frame.
  EXPECT_EQ(since(m).where("ch=sock").values("op"),
            (Strings{"nice:12", "sock:SIOCGIFINDEX", "sock:bind", "sock:SIOCGIFINDEX", "sock:bind", "sock:send",
                     "sock:recv", "nice:13"}));
  // A frame of the test's type from another sender is passed over.
  s.fault("vmnic18 sock:recv data=ffffffffffff02000000000a5a564c424b3031 once");
  m = s.journal().mark();
  ASSERT_EQ(Hr3diagTestLoopBack(own.get(), 1), 0u);
  // The first receive takes the planted frame and the second the library's own. A single receive
  // would mean that the foreign frame had been accepted as the answer.
  EXPECT_EQ(since(m).where("op=sock:recv").size(), 2u);
  // Nothing comes back: five rounds, then 78.
  s.fault("vmnic18 nice:14 errno=EIO always");
  // A refused loopback request is reported as 28, apart from the 78 that stands for a frame that
  // did not return. The fault is set to "always", so it must be cleared before the next case.
  EXPECT_EQ(Hr3diagTestLoopBack(own.get(), 1), 28u);
  s.clearFaults();
  s.fault("vmnic18 sock:send errno=ENETDOWN always");
  m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestLoopBack(own.get(), 0), 78u);
  // The loopback is requested anew in each round: five failed sends go with five nice:12 requests.
  EXPECT_EQ(since(m).where("op=nice:12").size(), 5u);
  s.clearFaults();
  // The 7.4.12 driver runs the test itself: no frame of the library's.
  m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestLoopBack(driver.get(), 1), 0u);
  // The driver's own test has its own type numbers: the library's type 1 goes out as type 2 in the
  // request.
  EXPECT_EQ(since(m).where("op=nice:37").values("type"), (Strings{"2"}));
  EXPECT_TRUE(since(m).where("op=sock:send").empty());
  m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestLoopBack(driver.get(), 3), 0u);
  // One external call runs the driver's test three times, once for each speed code. These are
  // codes, unlike the 1000 of the nice:20 request below, which is in Mb/s.
  EXPECT_EQ(since(m).where("op=nice:37").values("speed"), (Strings{"1", "2", "3"}));
  // Fibre: no PHY loopback, and the external one at 1000 Mb/s only.
  EXPECT_EQ(Hr3diagTestLoopBack(fibre.get(), 1), 36u);
  m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestLoopBack(fibre.get(), 3), 0u);
  EXPECT_EQ(since(m).where("op=nice:20").values("speed"), (Strings{"1000"}));
}

TEST_F(Hr3Diag, LedTest) {
  Hr3Copy c("vmnic18");
  auto m = s.journal().mark();
  // A count of 0 succeeds without touching the port, even though the driver is not suspended. The
  // next call, with 2, shows that the suspension is checked for any real work.
  EXPECT_EQ(Hr3diagTestLEDs(c.get(), 0), 0u);
  EXPECT_TRUE(since(m).empty());
  EXPECT_EQ(Hr3diagTestLEDs(c.get(), 2), 64u);
  ASSERT_EQ(Hr3diagSuspendDrv(c.get()), 0u);
  // Read before the run, because the steps overwrite this register. The last check compares with
  // it to show that the LED is given back as it was.
  const U32 led = reg("HR3", 0x40C);
  m = s.journal().mark();
  ASSERT_EQ(Hr3diagTestLEDs(c.get(), 500), 0u);
  Strings w = since(m).where("op=nice:9", "reg=0x40c").values("value");
  ASSERT_EQ(w.size(), 241u) << "120 seconds of 500 ms steps, then the saved value";
  EXPECT_EQ(w[0], "0x800");
  EXPECT_EQ(w[1], "0x7f");
  EXPECT_EQ(reg("HR3", 0x40C), led);
}

TEST_F(Hr3Diag, NvramTest) {
  Hr3Copy c("vmnic18");
  EXPECT_EQ(Hr3diagTestEEPROM(c.get()), 0u);
  // Changes a stored byte behind the library's back. Byte 3 lies in the part that the test reads,
  // so the next run must end with 58.
  poke("HR3", 3, {0xAB});
  auto m = s.journal().mark();
  EXPECT_EQ(Hr3diagTestEEPROM(c.get()), 58u);
  // Offsets are journalled in hexadecimal, hence the base 16. A transfer of 16 bytes from 0xF0
  // ends exactly at 256.
  for (const std::string &off : since(m).where("op=ethtool:GEEPROM").values("off"))
    EXPECT_LE(std::stoul(off, nullptr, 16), 0xF0u) << "only the first 256 bytes are read";
}

TEST_F(Hr3Diag, AsfHardwareTest) {
  Hr3Copy c("vmnic18");
  EXPECT_EQ(Hr3DiagTestASF(c.get()), 64u);
  ASSERT_EQ(Hr3diagSuspendDrv(c.get()), 0u);
  EXPECT_EQ(Hr3DiagTestASF(c.get()), 0u);
  // The 5780 has one event register: its third read is the first of event 8, whose bit is set.
  s.fault("vmnic18 nice:8@reg=0x6810 data=" + leHex(0x1) + " nth=3");
  // The two codes tell the failures apart: 85 for an event bit that is found set, 81 for a timer
  // register that is not zero.
  EXPECT_EQ(Hr3DiagTestASF(c.get()), 85u);
  s.fault("vmnic18 nice:8@reg=0x6c08 data=" + leHex(0x1) + " once");
  EXPECT_EQ(Hr3DiagTestASF(c.get()), 81u) << "a timer register the reset left set";
}

TEST_F(Hr3Diag, DriverInformationFile) {
  Hr3Copy c("vmnic18");
  Hr3_OID_DRIVER_INFO d;
  memset(&d, 0, sizeof d);
  ASSERT_EQ(GetDrvInfo(c.get(), &d, sizeof d), 1u);
  EXPECT_EQ(d.VendorId, 0x7A10);
  EXPECT_EQ(d.DeviceId, 0x1680);
  EXPECT_EQ(d.Bus, 9);
  EXPECT_EQ(d.LinkStatus, 4u);
  EXPECT_EQ(d.LineSpeed, 3u);
  EXPECT_EQ(d.DuplexMode, 2u);
  EXPECT_EQ(c->drv_build, 11u);
  EXPECT_EQ(c->media_type, ZV_MEDIA_TP);
  const U8 mac[6] = {0x02, 0x7A, 0x11, 0x09, 0x00, 0x00};
  EXPECT_EQ(memcmp(d.MacAddress, mac, 6), 0);
  // The order of the lines matters. In the first case Auto_Negotiate is off before the
  // advertisement line comes, so "100full 1000full" gives 8. In the last case the same
  // advertisement comes before the "off" line and gives 0, though DisableAutoNeg is still 1.
  struct Case {
    const char *lines;
    U32 link, speed, busSize, mode, clockEx, clock, adv, disable;
  } cases[] = {
      {"Link\tUP\nSpeed\t2500\nPCI_Bus_Speed\t64-bit PCIX 133MHz\nAuto_Negotiate\toff\n"
       "Speed_Advertisement\t100full 1000full\n",
       4, 0, 2, 2, 0x87, 3, 8, 1},
      {"Link\tdown\nSpeed\tn/a\nPCI_Bus_Speed\t32-bit PCI 33MHz\nAuto_Negotiate\ton\n"
       "Speed_Advertisement\t100full 1000full\n",
       5, 0, 1, 1, 0x80, 0, 0, 0},
      {"Speed_Advertisement\t100full 1000full\nAuto_Negotiate\toff\nState\tup\n", 0, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const auto &k : cases) {
    // Every case needs the "State up" line, since a driver that is down makes GetDrvInfo return 0.
    // The version has only two numbers on purpose: the check after the loop shows that the build
    // number of the first call survives it.
    writeNicInfo("vmnic18", std::string("State\tup\nDriver_Version\t7.4\n") + k.lines);
    // Without this clearing, values of the previous case would pass for results. The last case
    // relies on it: it has no Link, Speed or bus line and expects 0 in those fields.
    memset(&d, 0, sizeof d);
    GetDrvInfo(c.get(), &d, sizeof d);
    EXPECT_EQ(d.LinkStatus, k.link) << k.lines;
    EXPECT_EQ(d.LineSpeed, k.speed) << k.lines;
    EXPECT_EQ(d.BusSize, k.busSize) << k.lines;
    EXPECT_EQ(d.Mode, k.mode) << k.lines;
    EXPECT_EQ(d.ClockEx, k.clockEx) << k.lines;
    EXPECT_EQ(d.RequestedMediaType, k.adv) << k.lines;
    EXPECT_EQ(d.DisableAutoNeg, k.disable) << k.lines;
    ZV_ORBN_ADAPTER_INFO o;
    FillORBNAdapterInfo(c.get(), &o, &d);
    EXPECT_EQ(o.clock, k.clock) << k.lines;
  }
  EXPECT_EQ(c->drv_build, 11u) << "a version of two numbers is only copied";
  EXPECT_STREQ(reinterpret_cast<char *>(c->adapter.driver_version), "7.4");
  writeNicInfo("vmnic18", "State\tdown\nVLAN\ton\nWake_On_LAN\toff\n");
  EXPECT_EQ(GetDrvInfo(c.get(), &d, sizeof d), 0u) << "the driver is down";
  ZV_ORBN_ADAPTER_INFO_EX ex;
  memset(&ex, 0, sizeof ex);
  ex.version = 5;
  // Set to 7 beforehand, so the 0 expected below proves that the "off" line was stored and not
  // just left over from the memset. GetOrbnInfo still answers here although the driver is down.
  ex.wol_cfg = 7;
  ASSERT_EQ(GetOrbnInfo(c.get(), &ex), 1u);
  EXPECT_EQ(ex.vlan_cfg, 1u);
  EXPECT_EQ(ex.wol_cfg, 0u);
  ex.version = 3;
  EXPECT_EQ(GetOrbnInfo(c.get(), &ex), 0u);
  // Comes last, because it changes the record's driver name for the rest of the test.
  strcpy(reinterpret_cast<char *>(c->driver_name), "hrx3");
  EXPECT_EQ(GetDrvInfo(c.get(), &d, sizeof d), 0u) << "only the driver obc6830 has the file";
}

}  // namespace

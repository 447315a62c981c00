// The native driver channel against the simulated kpnentv and vbre3 drivers.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "zv_boards.h"
#include "zv_native.h"
#include "zv_refresh_pass.h"
#include "zvmapi_access.h"
#include "zvmapi_adapter.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the native channel functions against a simulated host and checks both what they answer and
// which driver requests they cause. nativeHost describes two kpnentv functions and one vbre3
// function; the fixture starts a session from it, opens the channel before a test and closes it
// afterwards. A typical test marks the journal, makes a call, then filters the entries since the
// mark by op code, offset or interface name. Fault rules name an interface and an op code and make
// the driver refuse or the invoke fail, which is how the error codes are reached. The last test
// builds its own session, because it needs the same host with both drivers off.
zvsim::HostSpec nativeHost() {
  zvsim::HostSpec h;
  h.host().nodename("sim-esx-04").release("6.7.0");
  // The value 3 in register 0xE0642C has to agree with the blank 1M flash: the register tests
  // expect 3 back, and the function record test expects an nvram_size of 1 << 20 derived from it.
  h.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm("blank:1M").reg(0xE0642C, 0x3);
  h.port("K25", 0).link(zvsim::Link::up(25000)).media("fibre").module("sfp28-25g-sr-ddm");
  // The instance numbers 0x1001, 0x1002 and 0x2001 come back as inst in the journal, where the
  // register read test uses them to tell which function a request reached. The MTU of 9000 is
  // expected back by the record tests.
  h.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0")
      .fw("mfw 8.50.12.0").instance(0x1001).mac("027A113B0000").mtu(9000);
  h.function("0000:3b:00.1").adapter("K25").nic("vmnic31").driver("kpnentv", "8.50.7.0").instance(0x1002)
      .mac("027A113B0001");
  h.adapter("BN4").board(zv::board::kB3nSundral2P).pci("0000:07:00").ports(2).nvm("blank:512K");
  h.port("BN4", 0).link(zvsim::Link::up(10000)).phy(2, 0x0020, 0x60B0);
  h.function("0000:07:00.0").adapter("BN4").nic("vmnic20").driver("vbre3", "7.15.0").instance(0x2001)
      .mac("027A11070000");
  return h;
}

class ZvmapiNative : public ::testing::Test {
 protected:
  // The session is a member, so it exists before SetUp opens the channel and is still there when
  // TearDown closes it.
  zvsim::Session s{nativeHost()};
  void SetUp() override { ASSERT_EQ(zv_native_init_handle(), 0u); }
  void TearDown() override { zv_native_close_handle(); }
  // Journal entries from mark m onward. Take the mark just before the call under test, or requests
  // made earlier in the test are counted as well.
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
};

TEST_F(ZvmapiNative, PortsComeKpnentvFirstAndNamesKnowTheirDriver) {
  char ports[4][ZV_NATIVE_NAME_LEN];
  unsigned n = 0;
  EXPECT_EQ(zv_native_get_adapter_ports(ports, 4, &n), 0u);
  ASSERT_EQ(n, 3u);
  // The order is by driver, not by number or by PCI address: vmnic20 comes last although its name
  // and its bus 07 sort before the others.
  EXPECT_EQ(Strings(ports, ports + 3), (Strings{"vmnic30", "vmnic31", "vmnic20"}));
  EXPECT_EQ(zv_native_num_instances(), 3u);
  memset(ports, 0, sizeof ports);
  // With room for two names the call answers 3 but still reports the full count of 3 and fills the
  // two slots it has, so a caller can learn the size to allocate. The buffer is zeroed first so
  // that an untouched third slot is visible.
  EXPECT_EQ(zv_native_get_adapter_ports(ports, 2, &n), 3u) << "the list does not fit";
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(ports[1], "vmnic31");
  EXPECT_EQ(ports[2][0], 0) << "nothing written past the room given";
  unsigned t = 0;
  // Device type 4 stands for a kpnentv interface and 3 for a vbre3 one; the same numbers return
  // later as dev_type and native_interface.
  for (auto c : {std::make_pair("vmnic30", 4u), std::make_pair("vmnic31", 4u), std::make_pair("vmnic20", 3u)}) {
    EXPECT_EQ(zv_native_get_device_type(c.first, &t), 0u);
    EXPECT_EQ(t, c.second) << c.first;
  }
  // vmnic2 is a prefix of vmnic20, so the answer 1 shows that names are compared whole.
  EXPECT_EQ(zv_native_get_device_type("vmnic2", &t), 1u);
}

TEST_F(ZvmapiNative, OperationsADriverDoesNotOfferAnswerWithoutARequest) {
  // The mark covers the eight calls that follow. The code for an operation that is not offered
  // depends on the function, 3 or 5, while an unknown interface name gives 1. None of them may
  // reach the driver, which the empty journal at the end confirms.
  auto m = s.journal().mark();
  U32 v = 0;
  U8 buf[4] = {};
  EXPECT_EQ(zv_native_write_device_regs("vmnic30", 0, 0x100, 4, 1), 3u);
  EXPECT_EQ(zv_native_write_nvram("vmnic30", 0, 4, buf), 3u);
  EXPECT_EQ(zv_native_get_nvram_size("vmnic30", &v), 3u);
  EXPECT_EQ(zv_native_phy_read("vmnic30", 1, 2, &v), 5u);
  EXPECT_EQ(zv_native_get_autoneg_capability("vmnic30", &v), 5u);
  EXPECT_EQ(zv_native_get_fec_mode("vmnic20", &v), 3u);
  EXPECT_EQ(zv_native_rdma_info("vmnic20", nullptr), 5u);
  EXPECT_EQ(zv_native_get_mtu("vmnic99", &v), 1u);
  EXPECT_TRUE(since(m).where("ch=vmk").empty()) << since(m).text();
}

TEST_F(ZvmapiNative, FunctionInformationFillsEveryFieldButNameAndMtu) {
  native_func_info info;
  memset(&info, 0, sizeof info);
  // The odd MTU value is a sentinel: the function has to leave this field as the caller set it, so
  // a change here would show as a lost 0xABCD.
  info.mtu = 0xABCD;
  auto m = s.journal().mark();
  ASSERT_EQ(zv_native_get_function_info("vmnic30", &info), 0u);
  EXPECT_EQ(info.mtu, 0xABCDu);
  EXPECT_EQ(info.name[0], 0);
  EXPECT_EQ(info.dev_type, 4u);
  EXPECT_EQ(info.vendor_id, zv::board::kKite25G2P.vid);
  EXPECT_EQ(info.device_id, zv::board::kKite25G2P.did);
  EXPECT_EQ(info.subsystem_vendor_id, zv::board::kKite25G2P.svid);
  EXPECT_EQ(info.subsystem_device_id, zv::board::kKite25G2P.sdid);
  EXPECT_EQ(info.bus_no, 0x3bu);
  EXPECT_EQ(info.function_no, 0u);
  EXPECT_STREQ(info.driver_name, "kpnentv");
  EXPECT_STREQ(info.driver_version, "8.50.7.0");
  EXPECT_EQ(info.line_speed, 25000u);
  EXPECT_EQ(info.link_status, 1u);
  // The 0x80xx devices keep their link status at configuration dword 0x80.
  EXPECT_FALSE(since(m).where("op=cb16:1", "off=0x80").empty()) << since(m).text();
  EXPECT_TRUE(since(m).where("op=cb16:1", "off=0xbc").empty());
  // The vbre3 function takes its link status from configuration offset 0xbc instead of 0x80. A
  // fresh mark is needed, since the check before it relies on no read of 0xbc having been
  // journalled for vmnic30.
  m = s.journal().mark();
  ASSERT_EQ(zv_native_get_function_info("vmnic20", &info), 0u);
  EXPECT_EQ(info.dev_type, 3u);
  EXPECT_FALSE(since(m).where("op=cb16:1", "off=0xbc").empty()) << since(m).text();
  EXPECT_EQ(zv_native_get_function_info("vmnic30", nullptr), 1u);
}

// A function's facts ask each record of the driver once a call: the module record, the
// instance record and each configuration dword. The kpnentv IDs and subsystem dwords are
// kept from the first call until a request that may change an adapter.
TEST_F(ZvmapiNative, AFunctionsFactsAskEachRecordOnce) {
  // The instance record is op cb24 for kpnentv on this 6.7.0 host and cb20 for vbre3. The kept
  // flag marks the driver whose IDs and subsystem dwords survive from one call to the next.
  const struct {
    const char *nic, *instance;
    bool kept;
  } cases[] = {{"vmnic30", "op=cb24", true}, {"vmnic20", "op=cb20", false}};
  for (const auto &c : cases) {
    for (int call = 0; call < 2; ++call) {
      native_func_info info;
      memset(&info, 0, sizeof info);
      auto m = s.journal().mark();
      ASSERT_EQ(zv_native_get_function_info(c.nic, &info), 0u) << c.nic;
      EXPECT_EQ(since(m).where("op=cb19").size(), 1u) << c.nic;
      EXPECT_EQ(since(m).where(c.instance).size(), 1u) << c.nic;
      // Expected reads of the fixed dwords 0x0 and 0x2c: for vmnic30 one in the first call and
      // none in the second, for vmnic20 one in both. The module and instance records are expected
      // once in either call, because they are kept no longer than the call itself.
      const size_t fixed = c.kept && call > 0 ? 0u : 1u;
      EXPECT_EQ(since(m).where("op=cb16:1", "off=0x0").size(), fixed) << c.nic << " call " << call;
      EXPECT_EQ(since(m).where("op=cb16:1", "off=0x2c").size(), fixed) << c.nic << " call " << call;
      if (c.kept) {
        // The record was zeroed before the call, so in the second pass these values can come
        // solely from what the channel kept, not from the caller's memory.
        EXPECT_EQ(info.vendor_id, zv::board::kKite25G2P.vid) << "as first read";
        EXPECT_EQ(info.subsystem_device_id, zv::board::kKite25G2P.sdid);
      }
    }
  }
  // The write's own answer is not checked. What counts is that a request able to change the
  // adapter was sent, after which dword 0x0 has to be read from the driver again.
  zv_kitep_native_set_nvm_cfg_data("vmnic30", 40, 0x1234, 0, 1, 4, 0);
  native_func_info info;
  auto m = s.journal().mark();
  ASSERT_EQ(zv_native_get_function_info("vmnic30", &info), 0u);
  EXPECT_EQ(since(m).where("op=cb16:1", "off=0x0").size(), 1u) << "read again after a change";
}

// An outer scope (a refresh of the host) keeps the records across calls and functions, past
// the few a single call keeps, until the library sends a request that may change an adapter.
TEST_F(ZvmapiNative, AnOuterScopeKeepsTheRecordsUntilAChange) {
  // Keeps records for as long as this object lives, here to the end of the test body, so it is
  // gone before TearDown closes the channel.
  zvnative::ReadOnce refresh;
  // One round asks both functions for their information and then reads 32 configuration dwords of
  // vmnic30, offsets 0x0 to 0x7c in steps of 4. That is more than a single call would keep, so the
  // second round shows that the outer scope's store holds them.
  auto round = [&] {
    native_func_info info;
    for (const char *nic : {"vmnic30", "vmnic20"}) ASSERT_EQ(zv_native_get_function_info(nic, &info), 0u) << nic;
    for (U32 off = 0; off < 0x80; off += 4) {
      U32 v = 0;
      ASSERT_EQ(zv_native_read_pci_config("vmnic30", off, 4, &v), 0u) << off;
    }
  };
  auto m = s.journal().mark();
  round();
  const size_t first = since(m).where("ch=vmk").size();
  // The 32 dwords of the loop are one request apiece, and the module and instance records of two
  // functions come on top, hence more than 32. Without this check the zero counts of the second
  // round could pass on a host that was never asked.
  EXPECT_GT(first, 32u);
  m = s.journal().mark();
  round();
  EXPECT_EQ(since(m).where("op=cb19").size(), 0u);
  EXPECT_EQ(since(m).where("op=cb24").size() + since(m).where("op=cb20").size(), 0u);
  EXPECT_EQ(since(m).where("op=cb16:1").size(), 0u) << "every configuration dword kept";
  zv_kitep_native_set_nvm_cfg_data("vmnic30", 40, 0x1234, 0, 1, 4, 0);
  m = s.journal().mark();
  native_func_info info;
  ASSERT_EQ(zv_native_get_function_info("vmnic30", &info), 0u);
  EXPECT_EQ(since(m).where("op=cb19").size(), 1u) << "asked again after a change";
  EXPECT_EQ(since(m).where("op=cb24").size(), 1u);
  // The 864xx channel's changes count too: a setting, a register write.
  U32 on = 1;
  // The first pass changes a setting, the second writes a register. The information call at the
  // end of the first pass stores the instance record again, so the second pass proves that the
  // register write drops it by itself.
  for (int change = 0; change < 2; ++change) {
    if (change == 0)
      zv_native_set_wol_magic("vmnic20", &on);
    else
      zv_native_write_device_regs("vmnic20", 0, 0x2000, 4, 0);
    m = s.journal().mark();
    ASSERT_EQ(zv_native_get_function_info("vmnic20", &info), 0u);
    EXPECT_EQ(since(m).where("op=cb20").size(), 1u) << change;
  }
}

TEST_F(ZvmapiNative, KpnentvNvramReadsIn4096ByteChunksAndStopsAtARefusal) {
  std::vector<uint8_t> out(10000, 0xEE);
  auto m = s.journal().mark();
  ASSERT_EQ(zv_native_read_nvram("vmnic30", 0, 10000, out.data()), 0u);
  auto j = since(m).where("op=cb23:0x50000");
  // 10000 bytes split into 4096 + 4096 + 1808, and each offset is the sum of the sizes before it:
  // 0, 0x1000, 0x2000.
  EXPECT_EQ(j.values("param_size"), (Strings{"4096", "4096", "1808"}));
  EXPECT_EQ(j.values("param_offset"), (Strings{"0x0", "0x1000", "0x2000"}));
  // nth=2 lets the first chunk through and refuses the second. The buffer is refilled with 0xEE
  // because the read above already overwrote it; blank flash reads as 0xFF, so the two values tell
  // arrived bytes from untouched ones. The call fails with 59 even though part of the data was
  // delivered.
  s.fault("vmnic30 cb23:0x50000 mcp=0x200000 nth=2");
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(zv_native_read_nvram("vmnic30", 0, 10000, out.data()), 59u);
  EXPECT_EQ(out[0], 0xFF) << "the first chunk arrived";
  EXPECT_EQ(out[4096], 0xEE) << "the refused one did not";
}

TEST_F(ZvmapiNative, Vbre3NvramChunksAndTheTailRule) {
  std::vector<uint8_t> out(4096);
  auto m = s.journal().mark();
  // 2052 is two chunks of 1024 and a tail of 4, which is sent as a request of its own.
  EXPECT_EQ(zv_native_read_nvram("vmnic20", 0, 2052, out.data()), 0u);
  EXPECT_EQ(since(m).where("op=cb23:0x50000").values("param_size"), (Strings{"1024", "1024", "4"}));
  m = s.journal().mark();
  // 2050 leaves a tail of 2 bytes. No request goes out for it: the two full chunks are read and
  // then the call answers 59, so a failure here does not mean that the buffer is unchanged.
  EXPECT_EQ(zv_native_read_nvram("vmnic20", 0, 2050, out.data()), 59u);
  EXPECT_EQ(since(m).where("op=cb23:0x50000").values("param_size"), (Strings{"1024", "1024"}));
  std::vector<uint8_t> img(2500, 0x5A);
  m = s.journal().mark();
  // Writes are chunked like reads: 2500 is 1024 + 1024 + 452, and the offsets advance by 0x400
  // from the start address 0x1000.
  EXPECT_EQ(zv_native_write_nvram("vmnic20", 0x1000, 2500, img.data()), 0u);
  auto w = since(m).where("op=cb23:0x60000");
  EXPECT_EQ(w.values("param_size"), (Strings{"1024", "1024", "452"}));
  EXPECT_EQ(w.values("param_offset"), (Strings{"0x1000", "0x1400", "0x1800"}));
}

TEST_F(ZvmapiNative, Vbre3TransfersTheDriverRefusesAreFailures) {
  std::vector<uint8_t> buf(1024, 1);
  struct Case { const char *rule; bool write; };
  // Each direction is refused in two ways, through the driver's return value and through the mcp
  // value of an answer that did arrive. Both have to surface as the same code, 59 for a read and
  // 80 for a write.
  const Case cases[] = {{"vmnic20 cb23:0x50000 rv=2", false},
                        {"vmnic20 cb23:0x50000 mcp=0x200000", false},
                        {"vmnic20 cb23:0x60000 rv=2", true},
                        {"vmnic20 cb23:0x60000 mcp=0x200000", true}};
  for (const Case &c : cases) {
    // Rules left from the previous case are dropped first, so the failure seen belongs to the rule
    // named in the message.
    s.clearFaults();
    s.fault(c.rule);
    ZV_STATUS st = c.write ? zv_native_write_nvram("vmnic20", 0, 1024, buf.data())
                           : zv_native_read_nvram("vmnic20", 0, 1024, buf.data());
    EXPECT_EQ(st, c.write ? 80u : 59u) << c.rule;
  }
  s.clearFaults();
  s.fault("vmnic20 cb24:1 rv=2");
  EXPECT_EQ(zv_native_phy_write("vmnic20", 2, 0, 0, 0x1200), 80u);
  s.fault("vmnic20 cb16:4 rv=2");
  EXPECT_EQ(zv_native_write_device_regs("vmnic20", 0, 0x100, 4, 7), 80u);
  U32 v = 0xDEAD;
  // A refused configuration read answers 2, unlike the 59 of a refused NVRAM read, and must not
  // touch the output. The value 0xDEAD is there to show that.
  s.fault("vmnic20 cb16:1 rv=2");
  EXPECT_EQ(zv_native_read_pci_config("vmnic20", 0, 4, &v), 2u);
  EXPECT_EQ(v, 0xDEADu) << "left unwritten";
}

TEST_F(ZvmapiNative, KpnentvRegisterReadAnswersMapToChannelCodes) {
  struct Case { const char *effect; ZV_STATUS want; };
  // Driver answers 1, 2 and 4 have channel codes of their own, 16, 17 and 18. Answer 3 and a
  // failed invoke both give 13, so a caller cannot tell these two apart.
  const Case cases[] = {{"rv=1", 16}, {"rv=2", 17}, {"rv=3", 13}, {"rv=4", 18}, {"invoke=fail", 13}};
  for (const Case &c : cases) {
    s.clearFaults();
    s.fault(std::string("vmnic30 cb16:3 ") + c.effect);
    U32 v = 0;
    EXPECT_EQ(zv_native_read_device_regs("vmnic30", 0, 0xE0642C, 4, &v), c.want) << c.effect;
  }
  s.clearFaults();
  U32 v = 0;
  EXPECT_EQ(zv_native_read_device_regs("vmnic30", 0, 0xE0642C, 4, &v), 0u);
  EXPECT_EQ(v, 3u);
}

// The channel remembers the last name it resolved; a caller that rewrites the same buffer in
// place is still served by the name it now holds, wherever the buffer lies (here its last bytes
// end a page whose next page cannot be read).
TEST_F(ZvmapiNative, ARegisterReadFollowsTheNameInTheBufferAsItChanges) {
  // Two adjacent pages are mapped and the second is made unreadable. A lookup that reads a fixed
  // number of bytes instead of stopping at the name's terminator then faults at once.
  long page = sysconf(_SC_PAGESIZE);
  char *map = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
  char inRecord[520] = {};
  // The order of the names matters, because each one is resolved right after a different one.
  // vmnic3 is a prefix of the vmnic31 just served and vmnic310 extends it, so a comparison that
  // stops too early would serve the wrong function. A known name follows each unknown one to show
  // that a miss leaves nothing behind.
  struct Case {
    const char *name;
    ZV_STATUS want;
    const char *inst;  // of the request sent, "" for none
  } cases[] = {
      {"vmnic30", 0, "0x1001"}, {"vmnic31", 0, "0x1002"}, {"vmnic3", 1, ""},      {"vmnic30", 0, "0x1001"},
      {"vmnic20", 0, "0x2001"}, {"vmnic31", 0, "0x1002"}, {"vmnic310", 1, ""},   {"vmnic31", 0, "0x1002"},
      {"", 1, ""},              {"vmnic30", 0, "0x1001"}, {"vmnic30-longer-than-sixteen", 1, ""}, {"vmnic31", 0, "0x1002"},
  };
  for (bool pageEnd : {false, true}) {
    for (const Case &c : cases) {
      size_t n = strlen(c.name) + 1;
      // For "vmnic30" n is 8, so the name starts 8 bytes before the page boundary and its
      // terminator is the last readable byte.
      char *at = pageEnd ? map + page - n : inRecord;  // at the page's end, ending on its last byte
      // The filling has to come before the copy, as both may target the same buffer. It also
      // removes the earlier name's terminator, so a shorter name is followed by x characters and
      // not by old text.
      memset(inRecord, 'x', sizeof inRecord);          // bytes past the name's end must not matter
      memcpy(at, c.name, n);
      auto m = s.journal().mark();
      U32 v = 0;
      EXPECT_EQ(zv_native_read_device_regs(at, 0, 0xE0642C, 4, &v), c.want) << c.name << pageEnd;
      // The instance in the journal proves which function was asked, which the returned value
      // alone would not. For an unknown name no register request may be sent at all.
      EXPECT_EQ(since(m).where("op=cb16:3").values("inst"), c.inst[0] ? Strings{c.inst} : Strings{})
          << c.name << pageEnd;
    }
  }
  // A table rebuilt serves the name again; a closed channel serves nothing.
  strcpy(inRecord, "vmnic30");
  U32 v = 0;
  // Closing has to forget resolved names too; otherwise the read would still be answered from the
  // last one. The channel is opened again below, which also leaves TearDown an open channel to
  // close.
  zv_native_close_handle();
  EXPECT_EQ(zv_native_read_device_regs(inRecord, 0, 0xE0642C, 4, &v), 1u);
  ASSERT_EQ(zv_native_init_handle(), 0u);
  EXPECT_EQ(zv_native_read_device_regs(inRecord, 0, 0xE0642C, 4, &v), 0u);
  EXPECT_EQ(v, 3u);
  munmap(map, 2 * page);
}

TEST_F(ZvmapiNative, KitePOptionWritesSendFlags30AndMapTheDriverAnswer) {
  auto m = s.journal().mark();
  // None of the arguments is 30, so the flags value in the journal is put there by the function
  // itself. The answer is left unchecked, as the test looks at the request.
  zv_kitep_native_set_nvm_cfg_data("vmnic30", 40, 0x1234, 0, 1, 4, 0);
  EXPECT_EQ(since(m).where("op=cb16:37").values("flags"), (Strings{"30"})) << since(m).text();
  // Driver answer 3 is passed on as 3, while answer 1 becomes 5.
  s.fault("vmnic30 cb16:37 rv=3");
  EXPECT_EQ(zv_kitep_native_set_nvm_cfg_data("vmnic30", 40, 0, 0, 1, 4, 0), 3u);
  s.fault("vmnic30 cb16:37 rv=1");
  EXPECT_EQ(zv_kitep_native_set_nvm_cfg_data("vmnic30", 40, 0, 0, 1, 4, 0), 5u);
}

// Option reads give back what a write left, per option and entity, with the record's length
// (option 150, of a port, is one the firmware keeps itself); a refusal is 5, no room 1, an interface that
// is not the driver's 5.
TEST_F(ZvmapiNative, KitePOptionReadsAnswerTheValueAndLength) {
  // Stores 0x55 for entity 1 of option 150. The reads below must find it under entity 1 and get 0
  // under entity 2, where v still holds 0x55 beforehand, so the 0 is a real answer.
  ASSERT_EQ(zv_kitep_native_set_nvm_cfg_data("vmnic30", 150, 0, 1, 0x55, 4, 0), 0u);
  U32 v = 0, len = 0;
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_data("vmnic30", 150, 0, 1, 0, &v), 0u);
  EXPECT_EQ(v, 0x55u);
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_data("vmnic30", 150, 0, 2, 0, &v), 0u);
  EXPECT_EQ(v, 0u) << "another entity";
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_length("vmnic30", 150, &len), 0u);
  EXPECT_EQ(len, 4u);
  auto m = s.journal().mark();
  // Checks how the arguments are placed in the request: option 9, entity 3, and flags 0x21, which
  // the journal prints in decimal as 33. Neither the answer nor v is of interest here.
  zv_kitep_native_get_nvm_cfg_data("vmnic30", 9, 0x21, 3, 0, &v);
  const zvsim::Journal j = since(m).where("op=cb16:36");
  EXPECT_EQ(j.values("option"), (Strings{"9"})) << since(m).text();
  EXPECT_EQ(j.values("entity"), (Strings{"3"})) << since(m).text();
  EXPECT_EQ(j.values("flags"), (Strings{"33"})) << since(m).text();
  s.fault("vmnic30 cb16:36 rv=2");
  // A refused read must leave the caller's value alone, and 7 differs from the 0x55 that a served
  // read would give.
  v = 7;
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_data("vmnic30", 150, 0, 1, 0, &v), 5u);
  EXPECT_EQ(v, 7u);
  s.fault("vmnic30 cb16:35 rv=2");
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_length("vmnic30", 150, &len), 5u);
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_length("vmnic30", 150, nullptr), 1u);
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_data("vmnic30", 150, 0, 1, 0, nullptr), 1u);
  EXPECT_EQ(zv_kitep_native_get_nvm_cfg_data("vmnic20", 150, 0, 1, 0, &v), 5u);
}

TEST_F(ZvmapiNative, TransceiverStatesAndCopiesIntoTheCallersRoom) {
  sfp_info info;
  memset(&info, 0, sizeof info);
  EXPECT_EQ(zv_native_sfp_params("vmnic30", 0, &info), 0u);
  EXPECT_EQ(info.SfpInserted, 1u);
  // With the driver refusing, the call as a whole still answers 0. Callers must look at the
  // states, which turn to 255, and at the return field beside them, here 22, to see that nothing
  // was learned about the module.
  s.fault("vmnic30 cb25 rv=1 always");
  EXPECT_EQ(zv_native_sfp_params("vmnic30", 0, &info), 0u);
  for (U8 st : {info.SfpInserted, info.SfpTxdisable, info.SfpTxreset, info.SfpRxlos}) EXPECT_EQ(st, 255);
  EXPECT_EQ(info.uRetSfpRxlos, 22u);
  s.clearFaults();
  // The data comes back as text, three characters per byte, so 256 bytes need 768 characters. One
  // character less is answered with 3, and a null buffer with 2.
  char page[3 * 256];
  sfp_read_data rd{0, 0xA0, 0, 256};
  EXPECT_EQ(zv_native_get_sfp_data("vmnic30", rd, page, sizeof page - 1), 3u) << "more than the room given";
  EXPECT_EQ(zv_native_get_sfp_data("vmnic30", rd, page, sizeof page), 0u);
  EXPECT_EQ(page[2], ' ') << "two digits and a blank per byte";
  EXPECT_EQ(zv_native_get_sfp_data("vmnic30", rd, nullptr, 256), 2u);
}

TEST_F(ZvmapiNative, DcbxBufferOf864xxNeedsRoomForTheWholeRecord) {
  std::vector<uint8_t> small(100, 0xCC), whole(ZV_DCBX_VALUES_SIZE);
  U32 got = 0;
  // A buffer that is too small gets no partial record: the call answers 3, leaves the 0xCC bytes
  // alone and reports the needed size in got. That is the way to learn the size on this driver,
  // since the separate size query at the end of the test answers 3.
  EXPECT_EQ(zv_native_get_dcbx_buffer_data("vmnic20", 0, 100, small.data(), &got), 3u);
  EXPECT_EQ(got, ZV_DCBX_VALUES_SIZE);
  EXPECT_EQ(small[0], 0xCC);
  EXPECT_EQ(zv_native_get_dcbx_buffer_data("vmnic20", 0, ZV_DCBX_VALUES_SIZE, whole.data(), &got), 0u);
  U32 size = 0;
  EXPECT_EQ(zv_native_get_dcbx_buffer_size("vmnic20", &size), 3u);
}

TEST_F(ZvmapiNative, LinkAndIdentityGettersAndThePartitionBandwidth) {
  U32 v = 0;
  EXPECT_EQ(zv_native_get_link_speed("vmnic30", &v), 0u);
  EXPECT_EQ(v, 25000u);
  mac_addr mac;
  memset(&mac, 0, sizeof mac);
  EXPECT_EQ(zv_native_get_mac_address("vmnic20", &mac), 0u);
  EXPECT_EQ(mac.addr[0], 0x02);
  EXPECT_EQ(mac.addr[5], 0x00);
  char text[8];
  EXPECT_EQ(zv_native_get_driver_name("vmnic30", text, sizeof text), 0u);
  EXPECT_STREQ(text, "kpnentv");
  EXPECT_EQ(zv_native_get_driver_version("vmnic30", text, 4), 0u);
  EXPECT_STREQ(text, "8.5") << "at most len - 1 characters";
  ADAPTER_INFO *a = AllocateAdapter();
  // The adapter functions find the interface through service_name, so it has to be set before the
  // bandwidth calls. The value 40 written is read back together with the link speed of 25000.
  strcpy(reinterpret_cast<char *>(a->service_name), "vmnic30");
  U32 bw = 40;
  EXPECT_EQ(SetObcDynamicBW(a, &bw), 0u);
  U32 got = 0, speed = 0;
  EXPECT_EQ(GetObcDynamicBW(a, &got, &speed), 0u);
  EXPECT_EQ(got, 40u);
  EXPECT_EQ(speed, 25000u);
  FreeAdapter(a);
}

TEST_F(ZvmapiNative, NativeFunctionRecordsAreFilledFromTheChannel) {
  ADAPTER_INFO *k = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(k->service_name), "vmnic30");
  ASSERT_EQ(GetInfoFromEthtool(k), 1) << "no device file: the native channel answers";
  // nic_type and native_interface are separate numberings: 6 and 4 for the kpnentv function, 5 and
  // 3 for the vbre3 one.
  EXPECT_EQ(k->adapter.nic_type, 6u);
  EXPECT_EQ(k->native_interface, 4u);
  EXPECT_EQ(k->flags & 0x70u, ZVMAPI_ZVM867XX_KITEDEVICE) << "device 0x8070 is a Kite";
  EXPECT_EQ(k->nvram_size, 1u << 20) << "flash size from register 0xE0642C";
  // line_speed is a code and not a rate, 7 for the 25000 link and 5 for the 10000 one. The rate
  // itself is in line_speed_Kbps, 25000 * 1000.
  EXPECT_EQ(k->line_speed, 7u);
  EXPECT_EQ(k->line_speed_Kbps, 25000000u);
  EXPECT_EQ(k->link_status, 4u);
  EXPECT_EQ(k->mtu, 9000u);
  EXPECT_EQ(k->adapter.driver_loaded, 1u);
  EXPECT_EQ(k->drv_major, 8u);
  EXPECT_STREQ(reinterpret_cast<char *>(k->driver_name), "kpnentv");
  ADAPTER_INFO *b = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(b->service_name), "vmnic20");
  ASSERT_EQ(GetInfoFromEthtool(b), 1);
  EXPECT_EQ(b->adapter.nic_type, 5u);
  EXPECT_EQ(b->native_interface, 3u);
  EXPECT_EQ(b->line_speed, 5u);
  EXPECT_EQ(b->flags, 0u);
  ADAPTER_INFO *none = AllocateAdapter();
  // An interface that no driver serves makes the call return 0, yet the record is not left blank:
  // nic_type becomes 3.
  strcpy(reinterpret_cast<char *>(none->service_name), "vmnic99");
  EXPECT_EQ(GetInfoFromEthtool(none), 0);
  EXPECT_EQ(none->adapter.nic_type, 3u);
  for (ADAPTER_INFO *a : {k, b, none}) FreeAdapter(a);
}

// A host refresh asks an 864xx function's configuration words once, until its channel sends
// a request that may change the adapter.
TEST_F(ZvmapiNative, ARefreshPassKeepsAn864xxFunctionsWordsUntilAChange) {
  ADAPTER_INFO *b = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(b->service_name), "vmnic20");
  // Set by hand because this record is never filled by GetInfoFromEthtool. It has to match the
  // interface's driver for the words to be read through the vbre3 channel.
  b->native_interface = ZV_NATIVE_B3;
  // Counts reads of this one word since the mark. The mark is taken once, so the expected counts
  // run on: 1 after two reads inside the pass, 2 after the change, 3 after the pass has ended.
  auto reads = [&](uint64_t m) { return since(m).where("op=cb16:3", "if=vmnic20", "off=0xa2b4").size(); };
  auto m = s.journal().mark();
  {
    // The pass lasts to the end of this block, and leaving the block is what makes the later read
    // go to the driver again.
    ZvRefreshPass pass;
    U32 first = 0, again = 0;
    EXPECT_EQ(ReadCfgWord(b, 0xA2B4, &first), 1u);
    EXPECT_EQ(ReadCfgWord(b, 0xA2B4, &again), 1u);
    EXPECT_EQ(again, first);
    EXPECT_EQ(reads(m), 1u);
    U32 on = 1;
    zv_native_set_wol_magic("vmnic20", &on);
    EXPECT_EQ(ReadCfgWord(b, 0xA2B4, &again), 1u);
    EXPECT_EQ(reads(m), 2u) << "a change drops what the pass kept";
  }
  U32 v = 0;
  EXPECT_EQ(ReadCfgWord(b, 0xA2B4, &v), 1u);
  EXPECT_EQ(reads(m), 3u) << "outside a pass every read asks";
  FreeAdapter(b);
}

TEST_F(ZvmapiNative, KpnentvFieldsComeFromTheInstanceFormOfTheHostVersion) {
  struct Case { const char *release; const char *op; ZV_STATUS want; };
  // 6.0.0 selects the cb20 form, 6.7.0 and 7.0.3 the cb24 form. A release that does not give three
  // numbers, such as "6.1", answers 1 and sends nothing. The final 6.0.0 shows that such a failure
  // does not stick.
  const Case cases[] = {{"6.0.0", "op=cb20", 0}, {"6.7.0", "op=cb24", 0}, {"7.0.3", "op=cb24", 0},
                        {"release", "", 1},       {"6.1", "", 1},          {"6.0.0", "op=cb20", 0}};
  for (const Case &c : cases) {
    // The release changes while the channel stays open, so the form has to be chosen at the call
    // and not when the channel is initialised.
    s.set("host", "release", c.release);
    auto m = s.journal().mark();
    U32 speed = 0;
    EXPECT_EQ(zv_b4_native_get_link_speed("vmnic30", &speed), c.want) << c.release;
    auto j = since(m).where("ch=vmk");
    if (c.want == 0) {
      EXPECT_EQ(speed, 25000u) << c.release;
      EXPECT_EQ(j.where(c.op).size(), 1u) << c.release << "\n" << j.text();
    } else {
      EXPECT_TRUE(j.empty()) << j.text();
    }
  }
}

TEST_F(ZvmapiNative, KpnentvInstanceRecordsAreZeroedEvenWhenTheDriverDoesNotAnswer) {
  kpnentv_instance_info_t i;
  kpnentv_instance_info_6_1_t j;
  // Fills both records with a non-zero pattern, so that the comparison with zeroed records proves
  // the functions cleared them before or despite the failed invoke.
  memset(&i, 0xAB, sizeof i);
  memset(&j, 0xAB, sizeof j);
  s.fault("vmnic30 cb20 invoke=fail");
  s.fault("vmnic30 cb24 invoke=fail");
  EXPECT_EQ(zv_native_get_instance_info("vmnic30", &i), 13u);
  EXPECT_EQ(zv_native_get_instance_info_6_1("vmnic30", &j), 13u);
  const kpnentv_instance_info_t zi{};
  const kpnentv_instance_info_6_1_t zj{};
  EXPECT_EQ(memcmp(&i, &zi, sizeof i), 0);
  EXPECT_EQ(memcmp(&j, &zj, sizeof j), 0);
  // No clearFaults comes in between, so this relies on the earlier rule having been used up by the
  // request it failed.
  ASSERT_EQ(zv_native_get_instance_info("vmnic30", &i), 0u);
  EXPECT_EQ(i.MTU, 9000u);
}

// The 867xx driver's answers carried in the record itself: the value; 5 for an interface that
// is not the driver's (checked before the room) or an answer the driver refused, which leaves
// the caller's value alone; 1 for no room; the invoke's own failure code.
TEST_F(ZvmapiNative, KpnentvInlineAnswersAndTheirFailures) {
  U8 cap = 0xEE;
  U32 speed = 0;
  EXPECT_EQ(zv_b4_native_get_link_speed_v2("vmnic30", &speed), 0u);
  EXPECT_EQ(speed, 25000u);
  EXPECT_EQ(zv_b4_native_get_keen_an_info("vmnic30", &cap), 0u);
  EXPECT_EQ(cap, 0u);
  EXPECT_EQ(zv_b4_native_get_keen_an_info("vmnic20", &cap), 5u) << "a vbre3 interface";
  // Both arguments are bad here, and the answer 5 rather than 1 shows that the interface is looked
  // at before the pointer.
  EXPECT_EQ(zv_b4_native_get_link_speed_v2("vmnic99", nullptr), 5u);
  EXPECT_EQ(zv_b4_native_get_keen_an_info("vmnic30", nullptr), 1u);
  EXPECT_EQ(zv_b4_native_get_link_speed_v2("vmnic30", nullptr), 1u);
  s.fault("vmnic30 cb16:31 rv=2");
  speed = 7;
  EXPECT_EQ(zv_b4_native_get_link_speed_v2("vmnic30", &speed), 5u);
  EXPECT_EQ(speed, 7u);
  // A failed invoke answers 1 in this group, the same code as a null pointer, where the instance
  // record functions answer 13. The 0xEE must survive.
  s.fault("vmnic30 cb16:27 invoke=fail");
  cap = 0xEE;
  EXPECT_EQ(zv_b4_native_get_keen_an_info("vmnic30", &cap), 1u);
  EXPECT_EQ(cap, 0xEE);
}

// The 864xx driver's generic commands answer the driver's own code: 5 for an interface that is
// not the driver's, 13 when the invoke fails, else the driver's answer (0 or its refusal).
TEST_F(ZvmapiNative, Vbre3GenericCommandsAnswerTheDriversCode) {
  // The lambdas bring functions with different parameters into one signature taking the interface
  // name. cmd must be the command the function really sends, because it forms the fault rule; with
  // another number the rule would not match and the call would answer 0.
  struct Case {
    const char *what;
    uint32_t cmd;
    std::function<ZV_STATUS(const char *)> call;
  };
  const Case cases[] = {
      {"offload get", VBRE3_OFFLOAD_GET,
       [](const char *d) { offload_param o{}; return zv_b3_native_get_offload_params(d, &o); }},
      {"offload set", VBRE3_OFFLOAD_SET,
       [](const char *d) { offload_param o{}; return zv_b3_native_set_offload_params(d, o); }},
      {"ring get", VBRE3_RING_GET, [](const char *d) { ring_param r{}; return zv_b3_native_get_ring_buffers(d, &r); }},
      {"pause get", VBRE3_PAUSE_GET,
       [](const char *d) { pause_params p{}; return zv_b3_native_get_pause_params(d, &p); }},
      {"pause set", VBRE3_PAUSE_SET,
       [](const char *d) { pause_params p{}; return zv_b3_native_set_pause_params(d, &p); }},
      {"wol get", VBRE3_CMD_WOL_GET, [](const char *d) { wol_params w{}; return zv_b3_native_get_wol_info(d, &w); }},
      {"wol set", VBRE3_CMD_WOL_SET, [](const char *d) { U32 on = 1; return zv_b3_native_set_wol_magic(d, &on); }},
      {"identify", VBRE3_PHYSICAL_ID, [](const char *d) { return zv_b3_native_led_test(d, 1, 0); }},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.call("vmnic20"), 0u) << c.what;
    EXPECT_EQ(c.call("vmnic30"), 5u) << c.what << ": a kpnentv interface";
    s.fault("vmnic20 cb16:" + std::to_string(c.cmd) + " rv=2");
    EXPECT_EQ(c.call("vmnic20"), 2u) << c.what;
    s.fault("vmnic20 cb16:" + std::to_string(c.cmd) + " invoke=fail");
    EXPECT_EQ(c.call("vmnic20"), 13u) << c.what;
  }
}

// Statistics of both drivers: 5 for an interface the driver does not serve, 1 for no record,
// 20 when the invoke fails.
TEST_F(ZvmapiNative, StatisticsOfBothDriversAndTheirFailures) {
  std::vector<zvmapi_statistics_t> st(1);
  for (const char *dev : {"vmnic30", "vmnic20"}) {
    EXPECT_EQ(zv_native_get_stats(dev, st.data()), 0u) << dev;
    EXPECT_EQ(zv_native_get_stats(dev, nullptr), 1u) << dev;
  }
  // The general function picks the driver by the interface name, whereas these two belong to one
  // driver and have to turn away the other's interface with 5.
  EXPECT_EQ(zv_b4_native_get_stats("vmnic20", st.data()), 5u);
  EXPECT_EQ(zv_b3_native_get_stats("vmnic30", st.data()), 5u);
  s.fault("vmnic30 cb21 invoke=fail");
  EXPECT_EQ(zv_native_get_stats("vmnic30", st.data()), 20u);
  s.fault("vmnic20 cb21 invoke=fail");
  EXPECT_EQ(zv_native_get_stats("vmnic20", st.data()), 20u);
}

TEST_F(ZvmapiNative, FamilyLayerNvramTransport) {
  ADAPTER_INFO *b = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(b->service_name), "vmnic20");
  ASSERT_EQ(GetInfoFromEthtool(b), 1);
  std::vector<uint8_t> buf(4096);
  auto m = s.journal().mark();
  // The same chunk sizes hold when the read comes through the family layer: 2048 bytes take two
  // vbre3 requests of 1024, and 4096 bytes take a single kpnentv request.
  EXPECT_EQ(Hr3ReadEeprom(b, 0, buf.data(), 2048), 0u);
  EXPECT_EQ(since(m).where("if=vmnic20", "op=cb23:0x50000").size(), 2u);
  m = s.journal().mark();
  EXPECT_EQ(secure_nvm_read("vmnic30", 0, 4096, buf.data(), 1), 0u);
  EXPECT_EQ(since(m).where("if=vmnic30", "op=cb23:0x50000").size(), 1u);
  FreeAdapter(b);
}

TEST(ZvmapiNativeAbsent, NoDriversMeansNoPortsAndEveryRequestAnswers1) {
  zvsim::HostSpec h = nativeHost();
  h.host().driversOff("kpnentv vbre3");
  zvsim::Session s(h);
  // Opening the channel succeeds even when it finds no driver, so a result of 0 does not promise
  // any ports. n starts at 7 to show that the port call sets it to 0.
  EXPECT_EQ(zv_native_init_handle(), 0u);
  unsigned n = 7;
  char ports[2][ZV_NATIVE_NAME_LEN];
  EXPECT_EQ(zv_native_get_adapter_ports(ports, 2, &n), 0u);
  EXPECT_EQ(n, 0u);
  U32 v;
  EXPECT_EQ(zv_native_get_mtu("vmnic30", &v), 1u);
  EXPECT_EQ(zv_native_read_nvram("vmnic20", 0, 4, &v), 1u);
  zv_native_close_handle();
}

}  // namespace

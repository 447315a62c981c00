// The native kpnentv and vbre3 drivers through the stand-in libvmkmgmt.
#include <gtest/gtest.h>
#include <stdint.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nic_test_host.h"
#include "test_root.h"
#include "zv_vmkmgmt.h"
#include "zvos.h"
#include "zvsim/board.h"
#include "zvsim/fault.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

#pragma pack(push, 1)
// Record of callback 16. Packed, its fields lie at 0, 4, 8, 16, 20, 24 and 88, 96 bytes in all.
// The driver's own status comes back in rv, apart from the result of the invoke, so the tests
// check both.
struct Generic {
  uint32_t cmd, hwfn;
  uint64_t off;
  uint32_t size, rv;
  // Small arguments and answers share this area: a register value, a self-test number or a short
  // record, depending on cmd.
  uint8_t u[64];
  // Address of a caller's buffer for answers too large for u, such as the 1128-byte DCBX record.
  // The buffer must live until the invoke returns.
  uint64_t ptr;
};
// Record of callback 23. Nine 32-bit words put buf at byte 36; natural alignment would move it to
// 40 and make the record 48 bytes instead of 44.
struct Nvm {
  // Three levels can refuse a request: the invoke's result, rv, and the firmware's answer in
  // mcp_resp, where 0x10000 stands for success in these tests.
  uint32_t cmd, param_offset, param_size, param, mcp_resp, mcp_param, txn_size, rv, unused;
  uint64_t buf;
};
// Record of callback 25. Seven words put buf at byte 28, which also needs the packing. sub_cmd 0
// reads a page, other values ask for a one-byte state.
struct Sfp {
  uint32_t cmd, offset, size, addr, port, rv, sub_cmd;
  uint64_t buf;
};
#pragma pack(pop)
// These sizes must equal the parameter sizes that the fixture declares for callbacks 16, 23 and
// 25.
static_assert(sizeof(Generic) == 96 && sizeof(Nvm) == 44 && sizeof(Sfp) == 36, "records");

// One open connection to a driver. The signature points into cbs, so both live here beside the
// handle, and the destructor gives the handle back. Helpers take an Api by reference or pointer to
// keep one owner per handle.
struct Api {
  std::vector<vmk_MgmtCallbackInfo> cbs;
  vmk_MgmtApiSignature sig{};
  vmk_MgmtUserHandle h = nullptr;
  // Each inner list holds the parameter sizes of one callback, and its place in the outer list
  // decides the callback's number.
  Api(const char *name, uint32_t version, uint64_t cookie, const std::vector<std::vector<uint32_t>> &sizes) {
    sig.version = version;
    strcpy(sig.name.string, name);
    strcpy(sig.vendor.string, "Zavren");
    // Numbers run from 16 in list order: the first entry is 16 and the eighth is 23. Inserting an
    // entry in the middle would renumber those after it.
    uint64_t id = 16;
    for (const auto &s : sizes) {
      vmk_MgmtCallbackInfo c{};
      c.location = VMK_MGMT_CALLBACK_KERNEL;
      c.synchronous = 1;
      c.numParms = (uint32_t)s.size();
      for (size_t i = 0; i < s.size(); ++i) c.parmSizes[i] = s[i];
      c.callbackId = id++;
      cbs.push_back(c);
    }
    // Taken after the loop because push_back may move the vector's storage, which would leave an
    // earlier data() pointer dangling.
    sig.numCallbacks = (uint32_t)cbs.size();
    sig.callbacks = cbs.data();
    // A constructor can't return the failure, so a null handle records it. SetUp checks for that,
    // and the destructor skips the release.
    if (vmk_MgmtUserInit(&sig, cookie, &h) != 0) h = nullptr;
  }
  ~Api() {
    if (h) vmk_MgmtUserDestroy(h);
  }
};

// Both native drivers open on one small host. In these tests instance 0x1001 is vmnic30 and 0x1002
// vmnic31, both of kpnentv, while 0x2001 is vmnic20 of vbre3.
class Native : public ::testing::Test {
 protected:
  // The session is built first because the Api constructors already call into the library. The
  // lists differ between drivers: callback 24 is a 283-byte instance record on kpnentv, but a
  // command and a 16-byte PHY record on vbre3.
  Native()
      : s(nictest::smallHost()),
        kpn("kpnentv", 0x01000101, 401, {{96}, {4, 26}, {4, 172}, {132}, {91}, {39760}, {56}, {44}, {283}, {36}}),
        vb3("VBRE3", 0x01000001, 0, {{96}, {4, 22}, {4, 172}, {136}, {281}, {38992}, {0}, {44}, {4, 16}}) {}
  // Done here because ASSERT macros can't be used in a constructor.
  void SetUp() override {
    ASSERT_NE(kpn.h, nullptr);
    ASSERT_NE(vb3.h, nullptr);
  }
  // Returns the invoke's result only. A command refused by the driver still gives 0 here and shows
  // in g.rv.
  int generic(Api &a, uint64_t inst, Generic &g) {
    return vmk_MgmtUserCallbackInvokeInt(a.h, inst, 16, 1, &g);
  }
  // Runs `read` on three threads while `change` runs on this one: how many reads were wrong.
  int wrongReadsWhile(const std::function<bool()> &read, const std::function<void()> &change) {
    // Shared by the readers and the calling thread, hence atomic. read itself is called from three
    // threads at once and must allow that.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
      readers.emplace_back([&] {
        while (!stop.load()) {
          if (!read()) ++wrong;
          ++reads;
        }
      });
    // Runs on the calling thread, so the readers keep going until the last change has been made.
    change();
    stop = true;
    // The threads use the locals above by reference, so they must end before the counts are read
    // and the function returns.
    for (auto &r : readers) r.join();
    // Without a single read, a count of zero wrong ones would say nothing.
    EXPECT_GT(reads.load(), 0);
    return wrong.load();
  }
  // A register read on vmnic30 (cmd 3): the invoke's result, the record's rv and value.
  int regRead(uint32_t off, uint32_t *rv, uint32_t *value) {
    Generic g{};
    g.cmd = 3;
    g.off = off;
    g.size = 4;
    int rc = generic(kpn, 0x1001, g);
    *rv = g.rv;
    // Copied whatever the invoke returned; a caller looks at the result before using the value.
    memcpy(value, g.u, 4);
    return rc;
  }
  // Declared before the two connections and so destroyed after them: the handles are released
  // while the host still exists.
  zvsim::Session s;
  Api kpn, vb3;
};

TEST_F(Native, ModuleAndInstanceRecords) {
  // Four 32-byte strings (driver, version, firmware, PCI address) and the NVM size at byte 128
  // make 132 bytes.
  uint8_t mod[132] = {};
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 19, 1, mod), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(mod), "kpnentv");
  EXPECT_STREQ(reinterpret_cast<char *>(mod + 32), "8.50.7.0");
  EXPECT_STREQ(reinterpret_cast<char *>(mod + 64), "mfw 8.50.12.0");
  // Bus 3b of the PCI address is hexadecimal and appears here as 59.
  EXPECT_STREQ(reinterpret_cast<char *>(mod + 96), "0:59:0:0") << "decimal bus";
  uint32_t nvm;
  memcpy(&nvm, mod + 128, 4);
  EXPECT_EQ(nvm, 1024u * 1024);

  // Both instance forms share the head: MTU at 8, speed at 12, status 14, duplex 15.
  for (uint64_t cb : {20u, 24u}) {
    // Filled with 0xEE so that a field the driver doesn't write can't pass, above all the port
    // number, which is expected to be zero.
    std::vector<uint8_t> rec(cb == 20 ? 91 : 283, 0xEE);
    ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, cb, 1, rec.data()), 0);
    const uint8_t mac[6] = {0x02, 0x7A, 0x11, 0x3B, 0x00, 0x00};
    EXPECT_EQ(memcmp(rec.data(), mac, 6), 0) << cb;
    uint32_t mtu;
    uint16_t speed;
    // The field offsets are those of a byte record, so values are copied out instead of read
    // through a cast pointer.
    memcpy(&mtu, &rec[8], 4);
    memcpy(&speed, &rec[12], 2);
    EXPECT_EQ(mtu, 9000u) << cb;
    EXPECT_EQ(speed, 25000u) << cb;
    EXPECT_EQ(rec[14], 1) << cb;
    EXPECT_EQ(rec[15], 2) << cb;
    EXPECT_EQ(rec[21], 0) << "port number" << cb;
  }
  // vbre3's record has MTU at 6.
  std::vector<uint8_t> v(281, 0xEE);
  // The MTU follows the six address bytes directly, two bytes earlier than in the kpnentv record,
  // and the fields after it move as well.
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 20, 1, v.data()), 0);
  uint32_t mtu;
  memcpy(&mtu, &v[6], 4);
  EXPECT_EQ(mtu, 1500u);
  EXPECT_EQ(v[12], 1);
  uint8_t m3[136] = {};
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 19, 1, m3), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(m3), "vbre3");
  EXPECT_STREQ(reinterpret_cast<char *>(m3 + 96), "0:7:0:0");
}

TEST_F(Native, GenericCommands) {
  // Each row is one request with the first word expected back in u. The instance must belong to
  // the driver in the same row.
  struct Case {
    Api *api;
    uint64_t inst;
    uint32_t cmd;
    uint64_t off;
    uint32_t want;
  } cases[] = {
      {&kpn, 0x1001, 1, 0, 0x80707A11},   // configuration dword 0
      {&kpn, 0x1001, 1, 0x2C, 0x10107A11},
      {&kpn, 0x1001, 3, 0x976C, 0x8070},  // chip number register
      {&kpn, 0x1001, 27, 0, 1},           // KeenAN capability byte
      {&kpn, 0x1001, 31, 0, 25000},       // live link speed
      {&kpn, 0x1001, 10, 0, 644},         // DCBX size
      {&vb3, 0x2001, 1, 0, 0x16A17A10},
  };
  for (const Case &c : cases) {
    Generic g{};
    g.cmd = c.cmd;
    g.off = c.off;
    g.size = 4;
    ASSERT_EQ(generic(*c.api, c.inst, g), 0);
    EXPECT_EQ(g.rv, 0u) << c.cmd;
    uint32_t v;
    memcpy(&v, g.u, 4);
    // This answer is a single byte, so the other three bytes of the word are left out of the
    // comparison.
    if (c.cmd == 27) v &= 0xFF;
    EXPECT_EQ(v, c.want) << "cmd " << c.cmd << " off " << c.off;
  }
  // vbre3 register and configuration access take size 4 only.
  Generic g{};
  g.cmd = 1;
  g.size = 2;
  ASSERT_EQ(generic(vb3, 0x2001, g), 0);
  // The invoke succeeds and the refusal is in rv: 1 for the wrong size here, 3 for the unknown
  // command below.
  EXPECT_EQ(g.rv, 1u);
  // A command the 867xx driver does not implement.
  g = Generic{};
  g.cmd = 29;
  ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  EXPECT_EQ(g.rv, 3u);
  // Self-tests: test 4 fails on vmnic30.
  for (uint32_t id : {0u, 4u}) {
    g = Generic{};
    g.cmd = 9;
    g.size = 4;
    // The test number goes in through u, the area that carries answers for other commands.
    memcpy(g.u, &id, 4);
    ASSERT_EQ(generic(kpn, 0x1001, g), 0);
    // One check covers both runs: rv must be zero for test 0 and non-zero for test 4.
    EXPECT_EQ(g.rv != 0, id == 4) << id;
  }
}

TEST_F(Native, ConfigurationReadsMatchTheSysfsFile) {
  struct {
    Api *api;
    uint64_t inst;
    const char *pci;
  } fns[] = {{&kpn, 0x1001, "0000:3b:00.0"}, {&vb3, 0x2001, "0000:07:00.0"}};
  for (auto &fn : fns) {
    FILE *f = zvos_fopen((std::string("/sys/bus/pci/devices/") + fn.pci + "/config").c_str(), "rb");
    ASSERT_NE(f, nullptr) << fn.pci;
    uint8_t file[64];
    ASSERT_EQ(fread(file, 1, sizeof file, f), sizeof file);
    fclose(f);
    // Walks the 64-byte header in 16 steps of four, as both drivers accept that size.
    for (uint32_t off = 0; off < 64; off += 4) {
      Generic g{};
      g.cmd = 1;
      g.off = off;
      g.size = 4;
      ASSERT_EQ(generic(*fn.api, fn.inst, g), 0);
      // Compared as bytes against the file, so the order of bytes within each dword is checked
      // too.
      EXPECT_EQ(memcmp(g.u, file + off, 4), 0) << fn.pci << " offset " << off;
    }
  }
}

TEST_F(Native, RdmaFecAndStatistics) {
  Generic g{};
  g.cmd = 26;
  ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  ASSERT_EQ(g.rv, 0u);
  uint32_t mtu;
  // The answer in u starts with a 32-bit MTU, and the device name follows at byte 4.
  memcpy(&mtu, g.u, 4);
  EXPECT_EQ(mtu, 4096u);
  EXPECT_STREQ(reinterpret_cast<char *>(g.u + 4), "vmrdma0");
  g = Generic{};
  g.cmd = 26;
  ASSERT_EQ(generic(kpn, 0x1002, g), 0);
  EXPECT_NE(g.rv, 0u) << "no RDMA on vmnic31";

  // Filled through ptr. The first word is the mode in use and the second a mask of the supported
  // ones: 1 (none) + 4 (rs) = 5.
  uint32_t fec[3] = {};
  g = Generic{};
  g.cmd = 32;
  g.ptr = (uintptr_t)fec;
  ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  EXPECT_EQ(fec[0], 4u) << "rs";
  EXPECT_EQ(fec[1], 5u) << "none and rs";
  g = Generic{};
  g.cmd = 33;
  // A mode to set must be a single bit. 3 is 1 + 2 and is refused, while the plain 1 sent next is
  // accepted and read back.
  uint32_t mode = 3;  // two bits: refused
  memcpy(g.u, &mode, 4);
  ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  EXPECT_NE(g.rv, 0u);
  mode = 1;
  memcpy(g.u, &mode, 4);
  ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  EXPECT_EQ(g.rv, 0u);
  g = Generic{};
  g.cmd = 32;
  g.ptr = (uintptr_t)fec;
  ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  EXPECT_EQ(fec[0], 1u);

  // 39760 / 8 = 4970 counters, preset to a value that isn't zero so that the zeroed blocks show.
  std::vector<uint64_t> st(39760 / 8, 0xFFFF);
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 21, 1, st.data()), 0);
  EXPECT_EQ(st[0], 77u);  // rxPkts
  EXPECT_EQ(st[3], 88u);  // txBytes
  EXPECT_EQ(st[100], 0u) << "the per-queue blocks are zeroed";
}

TEST_F(Native, PartitionBandwidth) {
  // The minimum is at byte 4, the maximum at 8, and the driver's status in the last four bytes,
  // from 22 on.
  uint8_t pf[26] = {};
  // The command is a parameter of its own in front of the record: 5 sets the bandwidth and 4 reads
  // it.
  uint32_t cmd = 5;
  uint32_t mn = 10, mx = 60;
  memcpy(pf + 4, &mn, 4);
  memcpy(pf + 8, &mx, 4);
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 17, 2, &cmd, pf), 0);
  uint32_t rv;
  memcpy(&rv, pf + 22, 4);
  EXPECT_EQ(rv, 0u);
  // Cleared so that the 10 and 60 read next can't be the ones just sent.
  memset(pf, 0, sizeof pf);
  cmd = 4;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 17, 2, &cmd, pf), 0);
  memcpy(&mn, pf + 4, 4);
  memcpy(&mx, pf + 8, 4);
  EXPECT_EQ(mn, 10u);
  EXPECT_EQ(mx, 60u);

  // 22 bytes, ending where the kpnentv record has its status. With no such field a refusal has to
  // come back as the invoke's result.
  uint8_t p3[22] = {};
  cmd = 5;
  mx = 101;
  memcpy(p3 + 8, &mx, 4);
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 17, 2, &cmd, p3), 0) << "vbre3 refuses by invoke";
}

// The kpnentv read loop of the library: 4096-byte chunks, mcp 0x10000 required.
int kpnRead(Api &a, uint64_t inst, uint32_t off, uint8_t *out, uint32_t len) {
  // The driver writes here and not into out, so a refused chunk leaves the caller's bytes
  // untouched. The length sent never exceeds this buffer.
  std::vector<uint8_t> bounce(4096);
  for (uint32_t done = 0; done < len;) {
    // A length of 10000 gives 4096, 4096 and 1808.
    uint32_t n = std::min<uint32_t>(4096, len - done);
    Nvm r{};
    r.cmd = 0x50000;
    r.param_offset = off + done;
    r.param_size = n;
    r.buf = (uintptr_t)bounce.data();
    if (vmk_MgmtUserCallbackInvokeInt(a.h, inst, 23, 1, &r) != 0) return -1;
    // A failed invoke gives -1, a refusal by the driver or its firmware 59. Both end the loop at
    // once, with the earlier chunks already in out.
    if (r.rv != 0 || r.mcp_resp != 0x10000) return 59;
    memcpy(out + done, bounce.data(), n);
    done += n;
  }
  return 0;
}

TEST_F(Native, NvmReadChunksAndAnInjectedRefusal) {
  s.fault("vmnic30 cb23:0x50000 mcp=0x200000 nth=2");
  // 0xEE marks bytes that no chunk has reached; the blank image itself reads as 0xFF.
  std::vector<uint8_t> out(10000, 0xEE);
  auto m = s.journal().mark();
  EXPECT_EQ(kpnRead(kpn, 0x1001, 0, out.data(), 10000), 59);
  EXPECT_EQ(out[0], 0xFF) << "the first chunk arrived (a blank image)";
  EXPECT_EQ(out[4096], 0xEE) << "the refused chunk did not";
  // The fault was spent on the second request, so the same read now runs to its end.
  EXPECT_EQ(kpnRead(kpn, 0x1001, 0, out.data(), 10000), 0);
  auto j = s.journal().since(m).where("op=cb23:0x50000");
  // Five requests: two from the first read, which stopped at the refused chunk, and three from the
  // second.
  EXPECT_EQ(j.values("param_size"),
            (std::vector<std::string>{"4096", "4096", "4096", "4096", "1808"}));
  EXPECT_EQ(j.values("mcp"),
            (std::vector<std::string>{"0x10000", "0x200000", "0x10000", "0x10000", "0x10000"}));
}

TEST_F(Native, Vbre3NvmWritesAreWordReversedAndReadBackInNvramOrder) {
  // Each group of four bytes is reversed on its own and the groups keep their order: 44 33 22 11
  // is stored as 11 22 33 44, then 88 77 66 55 as 55 66 77 88.
  uint8_t data[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  Nvm w{};
  w.cmd = 0x60000;
  w.param_offset = 0x1000;
  w.param_size = 8;
  w.buf = (uintptr_t)data;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 23, 1, &w), 0);
  EXPECT_EQ(w.mcp_resp, 0x10000u);
  uint8_t back[8] = {};
  Nvm r{};
  r.cmd = 0x50000;
  r.param_offset = 0x1000;
  r.param_size = 8;
  r.buf = (uintptr_t)back;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 23, 1, &r), 0);
  const uint8_t want[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(memcmp(back, want, 8), 0);

  // A refused write leaves the NVM as it was.
  s.fault("vmnic20 cb23:0x60000 rv=2");
  uint8_t other[4] = {1, 2, 3, 4};
  // The record still carries offset 0x1000, so the refused write aims at the bytes just stored.
  // The read after it would show any change.
  w.buf = (uintptr_t)other;
  w.param_size = 4;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 23, 1, &w), 0);
  EXPECT_EQ(w.rv, 2u);
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 23, 1, &r), 0);
  EXPECT_EQ(memcmp(back, want, 8), 0);
  // The 867xx driver takes NVM changes by put-file only.
  Nvm k = w;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 23, 1, &k), 0);
  // Both the invoke and the comparison above it succeed; the firmware's answer alone tells that
  // the write was refused.
  EXPECT_EQ(k.mcp_resp, 0x200000u);
}

TEST_F(Native, KillEndsTheProcessBeforeTheRequestIsApplied) {
  // Armed before the fork, so the rule is in place when the child sends its first write.
  s.fault("vmnic20 cb23:0x60000 kill nth=2");
  pid_t pid = fork();
  if (pid == 0) {
    // The child opens its own connection instead of using the handle inherited from the parent.
    Api a("VBRE3", 0x01000001, 0, {{96}, {4, 22}, {4, 172}, {136}, {281}, {38992}, {0}, {44}, {4, 16}});
    uint8_t chunk[1024];
    for (uint32_t i = 0; i < 2; ++i) {
      // Chunk 0 is filled with 0x10 and chunk 1 with 0x11, at offsets 0 and 1024. The second write
      // is the one that meets the fault.
      memset(chunk, 0x10 + i, sizeof chunk);
      Nvm w{};
      w.cmd = 0x60000;
      w.param_offset = i * 1024;
      w.param_size = 1024;
      w.buf = (uintptr_t)chunk;
      vmk_MgmtUserCallbackInvokeInt(a.h, 0x2001, 23, 1, &w);
    }
    // Reached only if the fault didn't strike. _exit skips destructors and exit handlers, so the
    // child can't tear down the session it shares with the parent, and the check for a signal then
    // fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  uint8_t back[2048];
  Nvm r{};
  r.cmd = 0x50000;
  // Reads both chunks at once from offset 0, through the parent's connection: byte 1024 is the
  // first of the chunk that must be missing.
  r.param_size = 2048;
  r.buf = (uintptr_t)back;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 23, 1, &r), 0);
  EXPECT_EQ(back[0], 0x10) << "the first chunk was written";
  EXPECT_EQ(back[1024], 0xFF) << "the second was not";
}

// A put-file's data requests reach the board's firmware in order: a multi-boot file (kind 3)
// announces its size, is answered "more" until it has come and then kept whole (bundles and
// images are placed: see the board's tests).
TEST_F(Native, PutFileStepsReachTheFirmwareInOrder) {
  // The opening request carries the kind of file in param and its total size, 6 bytes, in
  // param_size.
  Nvm b{};
  b.cmd = 0x10000;
  b.param = 3;
  b.param_size = 6;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 23, 1, &b), 0);
  EXPECT_EQ(b.mcp_resp, 0x10000u);
  const char part1[] = "abc", part2[] = "def";
  std::vector<uint32_t> answers;
  for (const char *p : {part1, part2}) {
    Nvm d{};
    d.cmd = 0x20000;
    // Three bytes per step. The terminating zero of each array isn't counted, so it doesn't reach
    // the file.
    d.param_size = d.txn_size = 3;
    d.buf = (uintptr_t)p;
    ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 23, 1, &d), 0);
    answers.push_back(d.mcp_resp);
  }
  // After "abc" three bytes are still to come, which gives 0x400000; "def" completes the six and
  // gives 0x10000.
  EXPECT_EQ(answers, (std::vector<uint32_t>{0x400000u, 0x10000u}));
  std::ifstream in(s.dir() + "/state/adapters/K25/wbi.bin", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "abcdef");
  EXPECT_EQ(s.journal().where("op=cb23:0x10000", "kind=3").size(), 1u);
}

// The pages are those of the module's fixture: the base-ID checksum holds, the vendor OUI is
// in place and a module with diagnostics reports its temperature on A2h.
TEST_F(Native, TransceiverPagesAreTheModuleFixture) {
  // Fetches one 256-byte page and turns the driver's text back into bytes, so the checks below can
  // use the offsets of the module's memory map.
  auto page = [&](uint32_t addr) {
    // The text takes three characters per byte, two hex digits and a blank; the extra byte leaves
    // a terminator.
    std::vector<char> buf(3 * 256 + 1, 0);
    Sfp r{};
    r.cmd = 0x160000;
    r.addr = addr;
    r.size = 256;
    r.buf = (uintptr_t)buf.data();
    EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 25, 1, &r), 0);
    EXPECT_EQ(r.rv, 0u);
    std::vector<uint8_t> b(256);
    // Byte i starts at character 3 * i. Byte 1 of "03 04 " is read from characters 3 and 4.
    for (size_t i = 0; i < 256; ++i) b[i] = (uint8_t)strtoul(std::string(buf.data() + 3 * i, 2).c_str(), nullptr, 16);
    return b;
  };
  std::vector<uint8_t> a0 = page(0xA0);
  unsigned sum = 0;
  // Adds bytes 0 to 62. Byte 63 holds the low eight bits of that sum.
  for (int i = 0; i < 63; ++i) sum += a0[i];
  EXPECT_EQ(a0[63], sum & 0xFF) << "base-ID checksum";
  EXPECT_EQ(a0[37], 0x7A);
  EXPECT_EQ(a0[38], 0x11);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&a0[40]), 15), "ZS-SFP28-25G-SR");
  std::vector<uint8_t> a2 = page(0xA2);
  EXPECT_EQ(a2[96], 40) << "temperature 40 C";
}

TEST_F(Native, TransceiverPagesAsTextWithinTheAskedSize) {
  const uint32_t size = 20;
  // Room for 20 bytes as text (60 characters) and eight more, all marked with '#', so that
  // anything written past the end shows.
  std::vector<char> buf(3 * size + 8, '#');
  Sfp r{};
  r.cmd = 0x160000;
  r.addr = 0xA0;
  r.size = size;
  r.port = 0;
  r.buf = (uintptr_t)buf.data();
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 25, 1, &r), 0);
  ASSERT_EQ(r.rv, 0u);
  EXPECT_EQ(std::string(buf.data(), 6), "03 04 ") << "SFP identifier, extended identifier";
  EXPECT_EQ(std::string(buf.data() + 3 * size, 8), "########") << "nothing past 3 x size";

  // Port 0 holds a module and port 1 is empty. Sub-command 1 answers 1 for the filled cage, and
  // sub-command 5 answers 1 for the empty one.
  struct {
    uint32_t port, sub;
    uint8_t want;
  } states[] = {{0, 1, 1}, {1, 1, 0}, {0, 2, 0}, {0, 5, 0}, {1, 5, 1}};
  for (auto st : states) {
    // The first byte starts as 0xEE, so an expected answer of 0 must really have been written.
    uint8_t rec[5] = {0xEE};
    Sfp q{};
    q.cmd = 0x160000;
    q.port = st.port;
    q.sub_cmd = st.sub;
    q.buf = (uintptr_t)rec;
    ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 25, 1, &q), 0);
    EXPECT_EQ(q.rv, 0u);
    EXPECT_EQ(rec[0], st.want) << "port " << st.port << " sub " << st.sub;
  }
  // An empty cage reads as zero bytes.
  r.port = 1;
  // buf still holds the text of port 0's page, so the zeros must come from this request.
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 25, 1, &r), 0);
  EXPECT_EQ(r.rv, 0u);
  EXPECT_EQ(std::string(buf.data(), 6), "00 00 ");
}

TEST_F(Native, Vbre3ParametersAndPhy) {
  Generic g{};
  g.cmd = 16;
  ASSERT_EQ(generic(vb3, 0x2001, g), 0);
  EXPECT_EQ(g.u[0], 1);
  EXPECT_EQ(g.u[1], 1);
  EXPECT_EQ(g.u[2], 0);
  // Reuses the record just read: the first two bytes go back unchanged and only the third is
  // switched on.
  g.cmd = 17;
  g.u[2] = 1;
  ASSERT_EQ(generic(vb3, 0x2001, g), 0);
  g = Generic{};
  g.cmd = 16;
  ASSERT_EQ(generic(vb3, 0x2001, g), 0);
  EXPECT_EQ(g.u[2], 1);

  g = Generic{};
  g.cmd = 14;
  ASSERT_EQ(generic(vb3, 0x2001, g), 0);
  uint32_t sup;
  memcpy(&sup, g.u, 4);
  EXPECT_EQ(sup, 0x20u);

  uint8_t dcbx[1128];
  // Preset to 0xEE so that the zero in the last byte shows that all 1128 bytes were filled.
  memset(dcbx, 0xEE, sizeof dcbx);
  g = Generic{};
  g.cmd = 11;
  g.size = 1128;
  g.ptr = (uintptr_t)dcbx;
  ASSERT_EQ(generic(vb3, 0x2001, g), 0);
  EXPECT_EQ(g.size, 1128u);
  EXPECT_EQ(dcbx[1127], 0);

  // The PHY record has the PHY's number at byte 0, the register at 4 and the value read at 8. The
  // command in front of it is 0 for a read and 1 for a write.
  uint8_t phy[16] = {};
  uint32_t cmd = 0, id = 2;
  uint16_t reg = 3;
  memcpy(phy, &id, 4);
  memcpy(phy + 4, &reg, 2);
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 24, 2, &cmd, phy), 0);
  uint16_t val;
  memcpy(&val, phy + 8, 2);
  EXPECT_EQ(val, 0x60B0);

  // A write with the magic word set is a driver command, not a register write.
  auto readReg0 = [&] {
    uint8_t q[16] = {};
    uint32_t rd = 0;
    ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 24, 2, &rd, q), 0);
    memcpy(&val, q + 8, 2);
  };
  readReg0();
  // The value before the command. The command below names register 0 by its zero bytes, so a plain
  // write would change what readReg0 finds.
  uint16_t before = val;
  uint8_t w[16] = {};
  uint32_t wr = 1, phycmd = 0x50485950;
  uint16_t one = 1;
  memcpy(w, &phycmd, 4);
  memcpy(w + 10, &one, 2);
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(vb3.h, 0x2001, 24, 2, &wr, w), 0);
  readReg0();
  EXPECT_EQ(val, before);
  EXPECT_EQ(s.journal().where("op=cb24:1", "phycmd=0x50485950").size(), 1u);
}

// Between two invokes of this process another one writes a register, arms a fault, turns the
// driver off (a new model) and on again: each invoke answers as the host then stands.
TEST_F(Native, EachInvokeSeesWhatAnotherProcessDidJustBefore) {
  uint32_t rv = 9, v = 0;
  ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  EXPECT_EQ(rv, 0u);
  EXPECT_EQ(v, 0x8070u);
  // The callback runs in another process and its return value comes back here, so 0 means that
  // both the invoke and the driver accepted the write.
  ASSERT_EQ(zvtest::inChild([&] {
              Generic w{};
              w.cmd = 4;
              w.off = 0x976C;
              w.size = 4;
              const uint32_t nv = 0x1234;
              memcpy(w.u, &nv, 4);
              return generic(kpn, 0x1001, w) == 0 && w.rv == 0 ? 0 : 1;
            }),
            0);
  ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  EXPECT_EQ(v, 0x1234u) << "the other process's register write";
  ASSERT_EQ(zvtest::inChild([&] {
              zvsim::addFault("vmnic30 cb16:3 rv=2 once", s.dir());
              return 0;
            }),
            0);
  ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  EXPECT_EQ(rv, 2u) << "the fault armed since the last read";
  ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  EXPECT_EQ(rv, 0u) << "once";
  ASSERT_EQ(zvtest::inChild([&] {
              s.set("host", "drivers_off", "kpnentv");
              return 0;
            }),
            0);
  // The invoke itself fails, unlike the faulted read above, which returned 0 and carried its
  // refusal in rv.
  EXPECT_NE(regRead(0x976C, &rv, &v), 0) << "the instance is gone with its driver";
  ASSERT_EQ(zvtest::inChild([&] {
              s.set("host", "drivers_off", "");
              return 0;
            }),
            0);
  ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  // The register written earlier outlasts the change of model, so it isn't kept in the model that
  // was replaced.
  EXPECT_EQ(v, 0x1234u);
}

// Threads reading registers while the host's model is replaced under them, generation after
// generation: every read answers from a whole model.
// Register and configuration reads journal the lines of any request, refused or faulted ones
// too, before and after the model is made again.
TEST_F(Native, ReadsJournalTheirLinesAcrossAModelChange) {
  // The condition on the offset limits the rule to reads of 0x9770; the other three reads of each
  // round pass untouched.
  s.fault("vmnic30 cb16:3@off=0x9770 rv=2 once");
  // The journal repeats the rule's text in the entry it struck, so the expected line is built from
  // the text as stored.
  const std::string rule = zvsim::listFaults(s.dir())[0].rule.text();
  uint64_t m = s.journal().mark();
  auto read = [&](uint32_t cmd, uint64_t off) {
    Generic g{};
    g.cmd = cmd;
    g.off = off;
    g.size = 4;
    ASSERT_EQ(generic(kpn, 0x1001, g), 0);
  };
  const std::string head = "\tch=vmk\top=cb16:";
  const std::string fn = "\tdrv=kpnentv\tinst=0x1001\tif=vmnic30\thwfn=0\toff=";
  std::vector<std::string> want;
  for (int round = 0; round < 2; ++round) {
    read(3, 0x976C);
    read(1, 0);
    read(1, 0x100);
    read(3, 0x9770);
    want.push_back(head + "3" + fn + "0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4");
    want.push_back(head + "1" + fn + "0x0\tsize=4\t->\tvalue=0x80707a11\trv=0\tsize=4");
    // Offset 0x100 is refused with rv 1, and such a line has no value field.
    want.push_back(head + "1" + fn + "0x100\tsize=4\t->\trv=1\tsize=4");
    // The fault is spent in round 0. There the line has rv 2 and ends with the rule; in round 1
    // the same read gives rv 0 and no fault field.
    want.push_back(head + "3" + fn + "0x9770\tsize=4\t->\tvalue=0x0\trv=" + (round ? "0" : "2") + "\tsize=4" +
                   (round ? "" : "\tfault=" + rule));
    s.set("vmnic31", "mtu", "1500");  // the model is made again
  }
  std::vector<std::string> got;
  zvsim::Journal j = s.journal().since(m).where("op=cb16:*");
  for (const auto &e : j.entries()) {
    std::string line = e.line();
    // Compares from the ch field on; whatever the line has before it is left out.
    got.push_back(line.substr(line.find("\tch=")));
  }
  EXPECT_EQ(got, want);
}

// Runs of reads, on one instance and across instances and kinds: every read answers and
// journals as the first of its kind did, whichever way it was served.
TEST_F(Native, RepeatedReadsAnswerAndJournalAsTheFirst) {
  // The first fields are the request, rv and value the expected answer, and the last one a short
  // form of the expected journal line.
  struct Read {
    uint64_t inst;
    uint32_t cmd, hwfn;
    uint64_t off;
    uint32_t size, rv, value;
    const char *answer;  // the journal line from "op="
  };
  const std::string k30 = "\tdrv=kpnentv\tinst=0x1001\tif=vmnic30", k31 = "\tdrv=kpnentv\tinst=0x1002\tif=vmnic31";
  // The order matters: the same read twice in a row, then another command, size, hwfn or instance,
  // and finally back to the first. An answer kept from the wrong predecessor would show.
  const Read reads[] = {
      {0x1001, 3, 0, 0x976C, 4, 0, 0x8070, "3@30\thwfn=0\toff=0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4"},
      {0x1001, 3, 0, 0x976C, 4, 0, 0x8070, "3@30\thwfn=0\toff=0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4"},
      {0x1001, 3, 2, 0x9770, 8, 0, 0, "3@30\thwfn=2\toff=0x9770\tsize=8\t->\tvalue=0x0\trv=0\tsize=4"},
      {0x1001, 1, 0, 0x0, 4, 0, 0x80707a11, "1@30\thwfn=0\toff=0x0\tsize=4\t->\tvalue=0x80707a11\trv=0\tsize=4"},
      {0x1001, 1, 0, 0x0, 4, 0, 0x80707a11, "1@30\thwfn=0\toff=0x0\tsize=4\t->\tvalue=0x80707a11\trv=0\tsize=4"},
      {0x1001, 1, 0, 0x100, 4, 1, 0, "1@30\thwfn=0\toff=0x100\tsize=4\t->\trv=1\tsize=4"},
      {0x1001, 1, 1, 0x8, 4, 0, 0x02000002, "1@30\thwfn=1\toff=0x8\tsize=4\t->\tvalue=0x2000002\trv=0\tsize=4"},
      {0x1002, 3, 0, 0x976C, 4, 0, 0x8070, "3@31\thwfn=0\toff=0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4"},
      {0x1002, 3, 0, 0x976C, 4, 0, 0x8070, "3@31\thwfn=0\toff=0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4"},
      {0x1001, 3, 0, 0x976C, 4, 0, 0x8070, "3@30\thwfn=0\toff=0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4"},
      {0x1001, 3, 0, 0x976C, 4, 0, 0x8070, "3@30\thwfn=0\toff=0x976c\tsize=4\t->\tvalue=0x8070\trv=0\tsize=4"},
  };
  uint64_t m = s.journal().mark();
  std::vector<std::string> want;
  for (const Read &r : reads) {
    Generic g{};
    g.cmd = r.cmd;
    g.hwfn = r.hwfn;
    g.off = r.off;
    g.size = r.size;
    // 9 is none of the expected results, so a read that leaves rv alone fails.
    g.rv = 9;
    ASSERT_EQ(generic(kpn, r.inst, g), 0) << r.answer;
    uint32_t v = 0;
    memcpy(&v, g.u, 4);
    EXPECT_EQ(g.rv, r.rv) << r.answer;
    // A refused read has no value to compare. A successful one reports size 4, even where 8 was
    // asked.
    if (r.rv == 0) {
      EXPECT_EQ(v, r.value) << r.answer;
      EXPECT_EQ(g.size, 4u) << r.answer;
    }
    std::string a = r.answer;
    // Expands the short form: in "3@30..." character 0 is the command, characters 2 and 3 choose
    // the text for vmnic30 or vmnic31, and the rest follows from character 4.
    want.push_back("\tch=vmk\top=cb16:" + a.substr(0, 1) + (a.substr(2, 2) == "30" ? k30 : k31) + a.substr(4));
  }
  std::vector<std::string> got;
  const zvsim::Journal j = s.journal().since(m).where("op=cb16:*");
  for (const auto &e : j.entries()) {
    std::string line = e.line();
    got.push_back(line.substr(line.find("\tch=")));
  }
  EXPECT_EQ(got, want);
}

// A thread's reads follow ZV_SIMHOST from one request to the next: another folder's host
// answers (and journals) the read after the change, and the first one's after the change back.
TEST_F(Native, ReadsFollowTheHostTheEnvironmentNames) {
  uint32_t rv = 9, v = 0;
  // Reads twice so that the change of host comes after a repeated read, which may be served
  // another way than the first.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  EXPECT_EQ(v, 0x8070u);
  uint64_t mine = s.journal().mark();
  {
    zvsim::HostSpec spec = nictest::smallHost();
    // A different value in the same register tells the two hosts apart.
    spec.adapter("K25").reg(0x976C, 0x5151);
    // From here to the end of the block this session's folder is the one in ZV_SIMHOST; afterwards
    // the fixture's host is named again.
    zvsim::Session other(spec);
    uint64_t theirs = other.journal().mark();
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
      EXPECT_EQ(v, 0x5151u) << "read " << i << " on the host ZV_SIMHOST now names";
    }
    EXPECT_EQ(other.journal().since(theirs).where("op=cb16:3", "value=0x5151").size(), 2u);
  }
  ASSERT_EQ(regRead(0x976C, &rv, &v), 0);
  EXPECT_EQ(v, 0x8070u) << "the first host again";
  // Exactly one entry since the mark: the two reads made in between went into the other host's
  // journal.
  EXPECT_EQ(s.journal().since(mine).where("op=cb16:3").values("value"), (std::vector<std::string>{"0x8070"}));
}

// Reads of the management firmware's public area, of the runtime configuration after it and
// of the words around them answer as the board itself does, the second time (from the words
// laid out for reads) as the first; a register stored there, by this process or another, is
// read at the next request; the PHY upgrade word is polled by every read.
TEST_F(Native, PublicAreaReadsAnswerAsTheBoardDoes) {
  zvsim::HostSpec spec = nictest::smallHost();
  spec.adapter("K25").nvm("kite-2p-npar");
  zvsim::Session kite(spec);
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::BoardModel &b = h->board(*h->adapter("K25"));
  // Asks the board model directly, past the callback, and so gives the reference value. h must
  // stay alive, as b refers into it.
  auto boardReg = [&](uint32_t a) {
    uint32_t v = 0;
    EXPECT_TRUE(b.regRead(a, &v));
    return v;
  };
  auto read = [&](uint32_t a) {
    uint32_t rv = 9, v = 0;
    EXPECT_EQ(regRead(a, &rv, &v), 0);
    EXPECT_EQ(rv, 0u) << std::hex << a;
    return v;
  };
  // The addresses are worked out from two registers of the board and not written down, so the list
  // below follows the image: pub starts the public area, cfg1 the configuration, and last is 4236
  // bytes further on.
  const uint32_t pub = boardReg(0x8C20) | 0xE00000, cfg1 = boardReg(0x8C80) + 8, last = cfg1 + 4236;
  ASSERT_EQ(pub, 0xE20000u);
  // Chosen around the edges: one word before and after each area, and unaligned addresses such as
  // pub + 2 and cfg1 - 1, where a range check that is off by one would show.
  const uint32_t addrs[] = {0x8C20, 0x8C80, 0xE00000, pub - 4, pub, pub + 2, pub + 4, pub + 12, cfg1 - 4, cfg1 - 1,
                            cfg1, cfg1 + 4, last, last + 4, last + 0x10000};
  uint64_t m = kite.journal().mark();
  for (uint32_t a : addrs) {
    uint32_t want = boardReg(a);
    EXPECT_EQ(read(a), want) << std::hex << a;
    EXPECT_EQ(read(a), want) << std::hex << a << ", again";
  }
  // Guards for the loop above: comparing words that are all zero or all alike would prove little.
  EXPECT_NE(boardReg(pub + 12), 0u);
  EXPECT_NE(boardReg(cfg1), boardReg(cfg1 + 4)) << "words of the configuration, not all alike";
  const zvsim::Journal j = kite.journal().since(m).where("op=cb16:3");
  // Two entries for each of the 15 addresses, 30 in all. The reference reads leave none.
  ASSERT_EQ(j.entries().size(), 2 * (sizeof addrs / sizeof addrs[0]));
  for (size_t i = 0; i < j.entries().size(); i += 2) {
    std::string a = j.entries()[i].line(), b2 = j.entries()[i + 1].line();
    EXPECT_EQ(a.substr(a.find("\tch=")), b2.substr(b2.find("\tch="))) << "the lines of one address";
  }

  // Returns 0 for success so that it can also serve as the result of a child process.
  auto write = [&](uint32_t a, uint32_t v) {
    Generic w{};
    w.cmd = 4;
    w.off = a;
    w.size = 4;
    memcpy(w.u, &v, 4);
    return generic(kpn, 0x1001, w) == 0 && w.rv == 0 ? 0 : 1;
  };
  ASSERT_EQ(write(pub + 0x40, 0x1234), 0);
  EXPECT_EQ(read(pub + 0x40), 0x1234u);
  EXPECT_EQ(read(pub + 0x40), 0x1234u) << "the stored register wins over the public area";
  // The neighbouring configuration word must still match the board after a register was stored in
  // the public area.
  EXPECT_EQ(read(cfg1 + 4), boardReg(cfg1 + 4));
  ASSERT_EQ(zvtest::inChild([&] { return write(cfg1 + 4, 0x4321); }), 0);
  EXPECT_EQ(read(cfg1 + 4), 0x4321u) << "the other process's write";

  // The word at pub + 12 is scaled by 4 and masked to an aligned offset below 0x40000. A word of
  // 0x100, for example, would give 0xE20000 + 0x400 + 40 = 0xE20428.
  const uint32_t g = 0xE20000 + ((boardReg(pub + 12) * 4) & 0x3FFFC) + 40;
  Nvm n{};
  const char image[] = "PHYIMAGE";
  n.cmd = 0x2A0000;
  n.param_size = 8;
  n.buf = (uint64_t)(uintptr_t)image;
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 23, 1, &n), 0);
  std::vector<uint32_t> polls;
  // Each read counts as a poll and moves the state on, so the word isn't read anywhere else: two
  // polls give 1, the following ones 3.
  for (int i = 0; i < 6; ++i) polls.push_back(read(g) & 0xFFFF);
  EXPECT_EQ(polls, (std::vector<uint32_t>{1, 1, 3, 3, 3, 3}));
}

// However the environment comes to name another folder (setenv, putenv, an entry of environ
// replaced in place, the name removed and given again), the next read answers from that host.
TEST_F(Native, ReadsFollowEveryWayTheEnvironmentNamesAnotherHost) {
  zvsim::HostSpec spec = nictest::smallHost();
  spec.adapter("K25").reg(0x976C, 0x5151);
  zvsim::Session other(spec);
  // Complete NAME=value entries, because putenv and the in-place change put these very strings
  // into environ. They must stay alive and unmoved as long as environ points to them.
  std::string mine = "ZV_SIMHOST=" + s.dir(), theirs = "ZV_SIMHOST=" + other.dir();
  // Reads twice and wants the same answer, so the repeated read is checked after each switch too.
  auto value = [&] {
    uint32_t rv = 9, v = 0, again = 0;
    EXPECT_EQ(regRead(0x976C, &rv, &v), 0);
    EXPECT_EQ(regRead(0x976C, &rv, &again), 0);
    EXPECT_EQ(v, again);
    return v;
  };
  // Swaps the pointer in environ without calling the C library, so nothing that watches setenv or
  // putenv would notice.
  auto inPlace = [](std::string &entry) {
    for (char **e = environ; *e; ++e)
      if (strncmp(*e, "ZV_SIMHOST=", 11) == 0) *e = &entry[0];
  };
  struct Way {
    const char *name;
    std::function<void(std::string &)> to;  // names the folder of the entry "ZV_SIMHOST=..."
  };
  const Way ways[] = {
      {"setenv", [](std::string &e) { setenv("ZV_SIMHOST", e.c_str() + 11, 1); }},
      {"putenv", [](std::string &e) { putenv(&e[0]); }},
      {"in place", inPlace},
      {"unset, then set", [](std::string &e) {
         // The name is absent for a moment, and its new entry may take another place in environ.
         unsetenv("ZV_SIMHOST");
         setenv("ZV_SIMHOST", e.c_str() + 11, 1);
       }},
  };
  setenv("ZVTEST_AFTER", "1", 1);  // the name is not the environment's last entry
  EXPECT_EQ(value(), 0x5151u);
  for (const Way &w : ways) {
    // Every way is tried in both directions, starting while the other host is named.
    w.to(mine);
    EXPECT_EQ(value(), 0x8070u) << w.name;
    w.to(theirs);
    EXPECT_EQ(value(), 0x5151u) << w.name;
  }
  // setenv stores a copy of its own. Without it environ would keep pointing into the local string
  // theirs after the test has returned.
  setenv("ZV_SIMHOST", other.dir().c_str(), 1);  // no entry of ours left in environ
  unsetenv("ZVTEST_AFTER");
}

TEST_F(Native, ReadsOnThreadsWhileTheModelIsReplaced) {
  // True only if invoke, status and value are all right, so a mixed or half-built model counts as
  // wrong.
  auto read = [&] {
    uint32_t rv = 9, v = 0;
    return regRead(0x976C, &rv, &v) == 0 && rv == 0 && v == 0x8070;
  };
  EXPECT_EQ(wrongReadsWhile(read, [&] {
              // Changes vmnic31 while vmnic30 is read: the expected register value stays the same
              // through all twelve changes.
              for (int i = 0; i < 12; ++i) s.set("vmnic31", "mtu", i % 2 ? "1500" : "9000");
            }),
            0);
}

// Threads reading a live setting (the MTU of the instance record) while another thread of the
// process writes it, state word after state word: each read sees one of the values written.
TEST_F(Native, LiveSettingsReadOnThreadsWhileAnotherThreadWritesThem) {
  auto mtu = [&] {
    uint8_t rec[91] = {};
    uint32_t m = 0;
    // 0 is neither of the two accepted values, so a failed invoke counts as a wrong read.
    if (vmk_MgmtUserCallbackInvokeInt(kpn.h, 0x1001, 20, 1, rec) != 0) return 0u;
    memcpy(&m, rec + 8, 4);
    return m;
  };
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::Function *f = h->functionByNic("vmnic30");
  EXPECT_EQ(wrongReadsWhile([&] { uint32_t m = mtu(); return m == 9000 || m == 1500; },
                            [&] {
                              // Writes through the model in this process. i runs to 19, and odd
                              // steps write 9000, which is therefore the last value.
                              for (int i = 0; i < 20; ++i) h->setSetting(*f, "mtu", i % 2 ? "9000" : "1500");
                            }),
            0);
  EXPECT_EQ(mtu(), 9000u) << "the last value written";
}

// A request's model stays whole while its own thread meets a newer one.
TEST_F(Native, AModelInUseOutlivesItsReplacementOnTheSameThread) {
  // Holds the current model for as long as the lease lives; f points into that model.
  zvsim::HostLease lease;
  const zvsim::Function *f = lease->functionByNic("vmnic30");
  ASSERT_NE(f, nullptr);
  // Made by another process, so this thread learns of it only when it next asks for the current
  // host.
  ASSERT_EQ(zvtest::inChild([&] {
              s.set("vmnic31", "mtu", "1500");
              return 0;
            }),
            0);
  zvsim::HostPtr now = zvsim::currentHost();
  EXPECT_NE(now.get(), &*lease);
  // The same pointer as before the change: the old model is still whole, and the new value is seen
  // through now alone.
  EXPECT_EQ(lease->functionByNic("vmnic30"), f);
  EXPECT_EQ(f->nic, "vmnic30");
  EXPECT_EQ(now->setting(*now->functionByNic("vmnic31"), "mtu"), "1500");
}

}  // namespace

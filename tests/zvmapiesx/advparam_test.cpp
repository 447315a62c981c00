// Advanced parameter values: value checks, readers and writers against a simulated
// 864xx function, and the restore of recorded values at start.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "OrbnHostFile.h"
#include "adapter_helpers.h"
#include "test_root.h"
#include "zv_advparam.h"
#include "zv_advparam_file.h"
#include "zv_lifecycle.h"
#include "zvmapi_adapter.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace fs = std::filesystem;

namespace {

using zvmtest::byService;
using zvmtest::inChild;

ADAPTER_INFO *makeRecord(const char *service, const char *driver, U32 nic, U32 native, const char *mac) {
  ADAPTER_INFO *a = AllocateAdapter();
  zv_copy_text(a->service_name, sizeof a->service_name, service);
  zv_copy_text(a->driver_name, sizeof a->driver_name, driver);
  a->adapter.nic_type = nic;
  a->native_interface = native;
  zv_copy_text(a->adapter.permanent_mac_addr, sizeof a->adapter.permanent_mac_addr, mac);
  return a;
}

std::string advFile(const zvsim::Session &s, const char *mac) {
  return s.root(std::string(ZV_PERSIST_LIB_DIR) + "/" + mac + "/advParam");
}

TEST(AdvParamValue, DigitsWithinThirtyTwoBits) {
  struct Case {
    const char *text;
    bool ok;
    U32 value;
  } cases[] = {
      {"", true, 0},          {"0", true, 0},           {"0012", true, 12},
      {"4294967295", true, 0xFFFFFFFFu}, {"4294967296", false, 0}, {"4294967302", false, 0},
      {"99999999999999999999", false, 0}, {"12a", false, 0}, {"-1", false, 0},
      {" 1", false, 0},
  };
  for (const Case &c : cases) {
    U32 v = 777;
    EXPECT_EQ(c.ok, zv_parse_param_value(c.text, &v) != 0) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
}

// Values refused, or answered, before any device request.
TEST(AdvParamWriters, RefuseValuesTheFunctionCannotTake) {
  zvsim::Session s{zvsim::HostSpec()};
  struct Case {
    U32 nic, native;
    const char *key, *value;
    int result;
  } cases[] = {
      {ZV_NIC_7412, 0, "SpeedDuplex", "12", 16},
      {ZV_NIC_HR3, 0, "SpeedDuplex", "4", 16},
      {ZV_NIC_HR3, 0, "SpeedDuplex", "5", 16},
      {ZV_NIC_86531, 0, "SpeedDuplex", "7", 16},
      {ZV_NIC_86531, 0, "SpeedDuplex", "11", 16},
      {ZV_NIC_86531, 0, "SpeedDuplex", "4294967302", 16},  // would wrap to 6
      {ZV_NIC_86531, 0, "FlowControl", "8", 16},
      {ZV_NIC_86531, 0, "FlowControl", "x1", 16},
      {ZV_NIC_86531, 0, "WakeUpCapability", "2", 16},
      {ZV_NIC_86531, 0, "InterruptModeration", "2", 16},
      {ZV_NIC_86531, 0, "ChecksumOffload", "4", 16},
      {ZV_NIC_86531, 0, "TcpSegOffload", "2", 16},
      {ZV_NIC_86531, 0, "JumboPacket", "9001", 16},
      {ZV_NIC_86531, 0, "JumboPacket", "1000", 16},
      {ZV_NIC_86531, 0, "JumboPacket", "9500", 16},
      {ZV_NIC_86531, 0, "JumboPacket", "9000", 201},
      {ZV_NIC_86531, 0, "Bogus", "1", -1},
      {ZV_NIC_867XX, ZV_NATIVE_B4, "RoCE", "1", -1},
      // not applied on the native 864xx path: said so, and nothing recorded
      {ZV_NIC_86531, ZV_NATIVE_B3, "ReceiveBuffer", "512", 200},
      {ZV_NIC_86531, ZV_NATIVE_B3, "TransmitBuffer", "512", 200},
      {ZV_NIC_86531, ZV_NATIVE_B3, "TcpSegOffload", "1", 200},
      // no device file behind vmnic99: recorded, not in force
      {ZV_NIC_86531, 0, "FlowControl", "", 201},
      {ZV_NIC_HR3, 0, "SpeedDuplex", "6", 201},
  };
  for (const Case &c : cases) {
    fs::remove_all(s.root("/var/tmp"));
    fs::create_directories(s.root("/var/tmp"));
    ADAPTER_INFO *a = makeRecord("vmnic99", "vrn2x", c.nic, c.native, "027A11990000");
    EXPECT_EQ(c.result, SetCurrentVal(a, c.key, c.value)) << c.key << "=" << c.value << " nic " << c.nic;
    const std::string file = zvtest::readFile(advFile(s, "027A11990000"));
    const std::string want = c.result == 201 ? std::string(c.key) + "=" + c.value + "\n" : "";
    EXPECT_EQ(want, file) << c.key << "=" << c.value;
    FreeAdapter(a);
  }
}

// A family without the DCB NVRAM block shows no value and refuses every change, which is
// recorded all the same once it is 0 or 1 in its low byte.
TEST(AdvParamNvmDcbx, FamiliesWithoutTheNvramBlock) {
  zvsim::Session s{zvsim::HostSpec()};
  for (U32 nic : {ZV_NIC_7412, ZV_NIC_HR3}) {
    SCOPED_TRACE(nic);
    fs::remove_all(s.root("/var/tmp"));
    fs::create_directories(s.root("/var/tmp"));
    ADAPTER_INFO *a = makeRecord("vmnic99", "vbre3", nic, ZV_NATIVE_B3, "027A11990000");
    char buf[8] = "x";
    U32 len = sizeof buf;
    EXPECT_EQ(1, GetCurrentVal(a, "NvmDcbxCFg", buf, &len));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(1u, len);
    EXPECT_EQ("NvmDcbxCFg=\n", zvtest::readFile(advFile(s, "027A11990000")));
    struct Case {
      const char *value, *recorded;
    } cases[] = {{"1", "1"}, {"2", "1"}, {"x", "1"}, {"256", "256"}, {"0", "0"}};
    for (const Case &c : cases) {
      EXPECT_EQ(16, SetCurrentVal(a, "NvmDcbxCFg", c.value)) << c.value;
      EXPECT_EQ(std::string("NvmDcbxCFg=") + c.recorded + "\n", zvtest::readFile(advFile(s, "027A11990000")))
          << c.value;
    }
    FreeAdapter(a);
  }
}

TEST(AdvParamReaders, UnknownKeyAndNpartitionSpeed) {
  ADAPTER_INFO *a = makeRecord("vmnic99", "vrn2x", ZV_NIC_86531, 0, "");
  U32 len = 8;
  char buf[8] = "x";
  EXPECT_EQ(-1, GetCurrentVal(a, "Bogus", buf, &len));
  EXPECT_STREQ("", buf);
  struct Case {
    U32 phy;
    const char *code;
  } cases[] = {{10, "1"}, {100, "3"}, {1000, "5"}, {10000, "12"}, {25000, "6"}, {0, "6"}};
  for (const Case &c : cases) {
    a->phy_link_speed_mbps = c.phy;
    char out[8];
    fix_npar_speed(a, out);
    EXPECT_STREQ(c.code, out) << c.phy;
  }
  FreeAdapter(a);
}

TEST(AdvParamDriverChecks, NvmOptionVersions) {
  ADAPTER_INFO *a = AllocateAdapter();
  struct Case {
    U32 ma, mi, b, cfg, restore;
  } cases[] = {{2, 99, 99, 1, 0}, {3, 49, 0, 1, 0}, {3, 50, 10, 0, 0}, {3, 50, 11, 0, 1}, {3, 51, 0, 0, 1},
               {4, 0, 0, 0, 1}};
  for (const Case &c : cases) {
    a->drv_major = c.ma, a->drv_minor = c.mi, a->drv_build = c.b;
    U32 cfg = 9, restore = 9;
    EXPECT_EQ(0u, zv_chk_drvr_for_nvm_cfg(a, &cfg));
    EXPECT_EQ(0u, zv_chk_drvr_for_nvm_default_restore(a, &restore));
    EXPECT_EQ(c.cfg, cfg) << c.ma << "." << c.mi << "." << c.b;
    EXPECT_EQ(c.restore, restore) << c.ma << "." << c.mi << "." << c.b;
  }
  U32 x;
  EXPECT_EQ(ZVMAPI_INVALID_PARAMETER, zv_chk_drvr_for_nvm_cfg(nullptr, &x));
  EXPECT_EQ(ZVMAPI_INVALID_PARAMETER, zv_chk_drvr_for_nvm_default_restore(a, nullptr));
  FreeAdapter(a);
}

// vmnic2 of the built-in host: an 864xx function of the legacy vrn2x driver, 10 Gb/s full.
class AdvParamVmnic2 : public ::testing::Test {
 protected:
  static zvsim::HostSpec spec() {
    zvsim::HostSpec h = zvsim::HostSpec::builtin();
    h.function("0000:04:00.0").offload("rx=1 tx=1 sg=0 tso=0");
    return h;
  }
  zvsim::Session s{spec()};
  ADAPTER_INFO *a = nullptr;
  void SetUp() override {
    fs::create_directories(s.root("/var/tmp"));
    a = makeRecord("vmnic2", "vrn2x", ZV_NIC_86531, 0, "027A11040000");
  }
  void TearDown() override { FreeAdapter(a); }
  std::string file() const { return zvtest::readFile(advFile(s, "027A11040000")); }
  std::string get(const char *key) {
    char buf[ZV_ADVPARAM_VALUE_LEN] = "";
    U32 len = sizeof buf;
    int rc = GetCurrentVal(a, key, buf, &len);
    return rc < 0 ? "error " + std::to_string(rc) : std::string(buf);
  }
  zvsim::Journal requests(uint64_t mark, const char *op) const {
    return s.journal().since(mark).where("if=vmnic2", std::string("op=ethtool:") + op);
  }
};

TEST_F(AdvParamVmnic2, ReadersRecordWhatTheyReadExceptSpeedDuplex) {
  U32 len = 0;
  EXPECT_EQ(0, GetCurrentVal(a, "FlowControl", nullptr, &len));
  EXPECT_EQ(2u, len);
  char small[1] = {'x'};
  len = 1;
  EXPECT_EQ(-2, GetCurrentVal(a, "FlowControl", small, &len));
  EXPECT_EQ(2u, len);
  EXPECT_EQ('\0', small[0]);
  EXPECT_EQ("0", get("FlowControl"));
  EXPECT_EQ("12", get("SpeedDuplex"));
  EXPECT_EQ("3", get("ChecksumOffload"));
  EXPECT_EQ("4078", get("TransmitBuffer"));
  EXPECT_EQ("1019", get("ReceiveBuffer"));
  EXPECT_EQ("0", get("WakeUpCapability"));
  EXPECT_EQ("0", get("TcpSegOffload"));
  EXPECT_EQ("FlowControl=0\nChecksumOffload=3\nTransmitBuffer=4078\nReceiveBuffer=1019\nWakeUpCapability=0\n"
            "TcpSegOffload=0\n",
            file());
}

TEST_F(AdvParamVmnic2, WritersSendOnlyTheChangesTheValueNeeds) {
  uint64_t m = s.journal().mark();
  EXPECT_EQ(0, SetCurrentVal(a, "ChecksumOffload", "2"));
  EXPECT_EQ(std::vector<std::string>{"0"}, requests(m, "STXCSUM").values("data"));
  EXPECT_TRUE(requests(m, "SRXCSUM").empty());
  EXPECT_EQ("2", get("ChecksumOffload"));

  m = s.journal().mark();
  EXPECT_EQ(0, SetCurrentVal(a, "TcpSegOffload", "1"));
  std::vector<std::string> ops;
  const zvsim::Journal all = s.journal().since(m).where("if=vmnic2");
  for (const auto &e : all.entries())
    if (e.get("op").rfind("ethtool:S", 0) == 0) ops.push_back(e.get("op") + "=" + e.get("data"));
  EXPECT_EQ((std::vector<std::string>{"ethtool:STXCSUM=1", "ethtool:SSG=1", "ethtool:STSO=1"}), ops);

  m = s.journal().mark();
  EXPECT_EQ(0, SetCurrentVal(a, "FlowControl", "3"));
  auto pause = requests(m, "SPAUSEPARAM");
  ASSERT_EQ(1u, pause.size());
  EXPECT_EQ("1", pause[0].get("autoneg"));
  EXPECT_EQ("0", pause[0].get("rx"));
  EXPECT_EQ("0", pause[0].get("tx"));
  EXPECT_EQ("3", get("FlowControl"));

  EXPECT_EQ(0, SetCurrentVal(a, "TransmitBuffer", "512"));
  EXPECT_EQ("512", get("TransmitBuffer"));
  EXPECT_EQ("1019", get("ReceiveBuffer"));
}

TEST_F(AdvParamVmnic2, WritersThenReadersAgree) {
  struct Case {
    const char *key, *value;
    int result;
    const char *readBack;
  } cases[] = {
      {"WakeUpCapability", "1", 0, "1"},      {"WakeUpCapability", "0", 0, "0"},
      {"InterruptModeration", "0", 0, "1"},  // the 864xx "off" leaves frame counts as read
      {"InterruptModeration", "1", 0, "1"},   {"SpeedDuplex", "12", 0, "12"},
      {"ChecksumOffload", "0", 0, "0"},       {"ChecksumOffload", "3", 0, "3"},
      {"ReceiveBuffer", "256", 0, "256"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.result, SetCurrentVal(a, c.key, c.value)) << c.key << "=" << c.value;
    EXPECT_EQ(c.readBack, get(c.key)) << c.key << "=" << c.value;
  }
  uint64_t m = s.journal().mark();
  EXPECT_EQ(0, SetCurrentVal(a, "SpeedDuplex", "6"));
  auto sset = requests(m, "SSET");
  ASSERT_EQ(1u, sset.size());
  EXPECT_EQ("1", sset[0].get("autoneg"));

  // a family without moderation values: recorded, then -1
  a->adapter.nic_type = ZV_NIC_867XX;
  EXPECT_EQ(-1, SetCurrentVal(a, "InterruptModeration", "1"));
  EXPECT_NE(std::string::npos, file().find("InterruptModeration=1\n"));
}

TEST_F(AdvParamVmnic2, DeviceRefusalIsRecordedButNotInForce) {
  s.fault("vmnic2 ethtool:SPAUSEPARAM errno=EIO always");
  EXPECT_EQ(201, SetCurrentVal(a, "FlowControl", "5"));
  EXPECT_EQ("FlowControl=5\n", file());
}

// A value written for a restart (the device refused it for now) is pending: a read of the
// device does not record over it until the device runs it, and a mark that cannot be read
// records nothing. Each row: what the pending file holds, then a read of FlowControl (the
// device runs 0) over the recorded "FlowControl=5".
TEST_F(AdvParamVmnic2, APendingValueStaysUntilTheDeviceRunsIt) {
  const std::string pendingFile = s.root(std::string(ZV_PERSIST_LIB_DIR) + "/027A11040000/" + ZV_ADVPENDING_FILE);
  struct Case {
    const char *what, *pending;  // nullptr: no pending file
    mode_t mode;
    const char *recorded;  // advParam after the read
    int markAfter;         // ReadAdvKeyPending of FlowControl after the read
  } cases[] = {
      {"no pending file", nullptr, 0600, "FlowControl=0\n", 1},
      {"another key pending", "ReceiveBuffer=256\n", 0600, "FlowControl=0\n", 1},
      {"a value the device does not run yet", "FlowControl=5\n", 0600, "FlowControl=5\n", 0},
      {"the value the device runs now", "FlowControl=0\n", 0600, "FlowControl=0\n", 1},
      {"a pending file others may write", "FlowControl=0\n", 0666, "FlowControl=5\n", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(s.root(ZV_PERSIST_LIB_DIR));
    ASSERT_EQ(0, SetAdvKeyInPersistentFile(a, "FlowControl", "5"));
    if (c.pending) {
      std::ofstream(pendingFile) << c.pending;
      chmod(pendingFile.c_str(), c.mode);
    }
    EXPECT_EQ("0", get("FlowControl"));
    EXPECT_EQ(c.recorded, file());
    char mark[ZV_ADVPARAM_VALUE_LEN] = "";
    EXPECT_EQ(c.markAfter, ReadAdvKeyPending(a, "FlowControl", mark));
  }
  // No folder at all: no mark, and the read records.
  fs::remove_all(s.root(ZV_PERSIST_LIB_DIR));
  char mark[ZV_ADVPARAM_VALUE_LEN] = "";
  EXPECT_EQ(1, ReadAdvKeyPending(a, "FlowControl", mark));
  EXPECT_EQ("0", get("FlowControl"));
  EXPECT_EQ("FlowControl=0\n", file());

  // A library folder that cannot be looked into (a file at its name): the mark is unread,
  // not absent.
  fs::remove_all(s.root(ZV_PERSIST_LIB_DIR));
  std::ofstream(s.root(ZV_PERSIST_LIB_DIR)) << "x\n";
  EXPECT_EQ(-1, ReadAdvKeyPending(a, "FlowControl", mark));
  fs::remove(s.root(ZV_PERSIST_LIB_DIR));

  // The writer marks a value the device refused and clears the mark once one is in force.
  s.fault("vmnic2 ethtool:SPAUSEPARAM errno=EIO always");
  EXPECT_EQ(201, SetCurrentVal(a, "FlowControl", "5"));
  EXPECT_EQ(0, ReadAdvKeyPending(a, "FlowControl", mark));
  EXPECT_STREQ("5", mark);
  EXPECT_EQ("0", get("FlowControl"));
  EXPECT_EQ("FlowControl=5\n", file()) << "the pending value stays recorded";
  s.clearFaults();
  EXPECT_EQ(0, SetCurrentVal(a, "FlowControl", "5"));
  EXPECT_EQ(1, ReadAdvKeyPending(a, "FlowControl", mark));
}

// Segmentation offload reads both checksum states and scatter-gather before anything is
// recorded or sent; a failed read refuses the value.
TEST_F(AdvParamVmnic2, SegmentationOffloadNeedsEveryPrerequisiteRead) {
  for (const char *op : {"GRXCSUM", "GTXCSUM", "GSG"}) {
    s.clearFaults();
    s.fault(std::string("vmnic2 ethtool:") + op + " errno=EIO always");
    uint64_t m = s.journal().mark();
    EXPECT_EQ(16, SetCurrentVal(a, "TcpSegOffload", "1")) << op;
    for (const char *set : {"op=ethtool:STXCSUM", "op=ethtool:SSG", "op=ethtool:STSO"})
      EXPECT_TRUE(s.journal().since(m).where("if=vmnic2", set).empty()) << op << " " << set;
    EXPECT_FALSE(fs::exists(advFile(s, "027A11040000"))) << op;
  }
}

TEST_F(AdvParamVmnic2, SpeedByBandwidthScalesTheLinkSpeed) {
  uint64_t m = s.journal().mark();
  EthtoolSetSpeedWithBW(a, 25);
  EXPECT_EQ(std::vector<std::string>{"2500"}, requests(m, "SSET").values("speed"));
}

TEST_F(AdvParamVmnic2, RestoreAppliesOnlyValuesThatDiffer) {
  const std::string dir = fs::path(advFile(s, "027A11040000")).parent_path();
  fs::create_directories(dir);
  for (const char *d : {ZV_PERSIST_MAKER_DIR, ZV_PERSIST_LIB_DIR})
    fs::permissions(s.root(d), fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(advFile(s, "027A11040000")) << "FlowControl=3\nReceiveBuffer=1019\n";

  // an 867xx function and one without folder are left alone
  ADAPTER_INFO *kite = makeRecord("vmnic30", "kpnentv", ZV_NIC_867XX, ZV_NATIVE_B4, "027A113B0000");
  fs::create_directories(s.root(std::string(ZV_PERSIST_LIB_DIR) + "/027A113B0000"));
  ADAPTER_INFO *bare = makeRecord("vmnic3", "vrn2x", ZV_NIC_86531, 0, "027A11040001");
  a->next = kite;
  kite->next = bare;

  uint64_t m = s.journal().mark();
  EXPECT_EQ(0, zv_restore_adv_params(a));
  auto pause = requests(m, "SPAUSEPARAM");
  ASSERT_EQ(1u, pause.size());
  EXPECT_EQ("1", pause[0].get("autoneg"));
  EXPECT_EQ("0", pause[0].get("rx"));
  EXPECT_EQ("0", pause[0].get("tx"));
  EXPECT_TRUE(requests(m, "SRINGPARAM").empty()) << "an equal value is not set again";
  EXPECT_TRUE(s.journal().since(m).where("if=vmnic30").empty());
  EXPECT_TRUE(s.journal().since(m).where("if=vmnic3").empty());
  EXPECT_EQ("FlowControl=3\nReceiveBuffer=1019\n", file());

  m = s.journal().mark();
  EXPECT_EQ(0, zv_restore_adv_params(a));  // the device now holds the recorded values
  EXPECT_TRUE(requests(m, "SPAUSEPARAM").empty());
  a->next = nullptr;
  kite->next = nullptr;
  FreeAdapter(kite);
  FreeAdapter(bare);
}

TEST(AdvParamRestore, AValueSetInOneProcessIsReappliedByTheNextStart) {
  zvsim::Session s;
  fs::create_directories(s.root("/var/tmp"));
  ASSERT_EQ(0, inChild([] {
    if (ZVmapiInitializeEx(1) != 0) return 1;
    ADAPTER_INFO *a = byService("vmnic2");
    int rc = a ? SetCurrentVal(a, "FlowControl", "3") : 2;
    ZVmapiUninitialize();
    return rc;
  }));
  s.set("vmnic2", "pause", "autoneg rx tx");  // the driver comes back with its defaults
  uint64_t m = s.journal().mark();
  ASSERT_EQ(0, inChild([] {
    int rc = ZVmapiInitializeEx(1);
    ZVmapiUninitialize();
    return rc;
  }));
  auto pause = s.journal().since(m).where("if=vmnic2", "op=ethtool:SPAUSEPARAM");
  ASSERT_EQ(1u, pause.size());
  EXPECT_EQ("1", pause[0].get("autoneg"));
  EXPECT_EQ("0", pause[0].get("rx"));
  EXPECT_EQ("0", pause[0].get("tx"));
  EXPECT_TRUE(s.journal().since(m).where("op=ethtool:SPAUSEPARAM", "!if=vmnic2").empty())
      << "functions without recorded values get no set request";
}


// The value of key in a key=value text, "<none>" without a line for it.
std::string valueIn(const std::string &text, const std::string &key) {
  const std::string head = key + "=";
  size_t at = text.rfind("\n" + head) != std::string::npos ? text.rfind("\n" + head) + 1
                                                           : (text.rfind(head, 0) == 0 ? 0 : std::string::npos);
  if (at == std::string::npos) return "<none>";
  at += head.size();
  return text.substr(at, text.find('\n', at) - at);
}

// Processes setting parameters of one function at once, as concurrent commands do: in
// each round two children set a value each and check their answers, and the file and the
// pending mark then hold the values last asked for. 30 rounds, as a user would try it: the
// writes of the two meet in several of them.
TEST(AdvParamConcurrency, ForkedSettersOfOneFunctionLoseNoWrite) {
  zvsim::Session s;
  fs::create_directories(s.root("/var/tmp"));
  const std::string dir = s.root(std::string(ZV_PERSIST_LIB_DIR) + "/027A11040000");
  struct Set {
    const char *key, *value;
    int answer;  // JumboPacket waits for the restart, flow control is in force at once
  };
  auto together = [&](const std::vector<Set> &sets) {
    std::vector<pid_t> pids;
    for (const Set &w : sets) {
      pid_t pid = fork();
      if (pid == 0) {
        ADAPTER_INFO *a = makeRecord("vmnic2", "vrn2x", ZV_NIC_86531, 0, "027A11040000");
        _exit(SetCurrentVal(a, w.key, w.value) == w.answer ? 0 : 1);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) {
      int st = 0;
      waitpid(pid, &st, 0);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a set answered otherwise";
    }
  };
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const bool even = round % 2 == 0;
    // Two keys: each keeps its own last value.
    together({{"JumboPacket", even ? "9000" : "2000", 201}, {"FlowControl", even ? "3" : "5", 0}});
    const std::string file = zvtest::readFile(dir + "/advParam");
    EXPECT_EQ(valueIn(file, "JumboPacket"), even ? "9000" : "2000");
    EXPECT_EQ(valueIn(file, "FlowControl"), even ? "3" : "5");
    EXPECT_EQ(zvtest::readFile(dir + "/advParamPending"), even ? "JumboPacket=9000\n" : "JumboPacket=2000\n");
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // One key from two processes: the file and the mark name the same one of the two.
    together({{"JumboPacket", "4000", 201}, {"JumboPacket", "6000", 201}});
    const std::string jumbo = valueIn(zvtest::readFile(dir + "/advParam"), "JumboPacket");
    EXPECT_TRUE(jumbo == "4000" || jumbo == "6000") << jumbo;
    EXPECT_EQ(zvtest::readFile(dir + "/advParamPending"), "JumboPacket=" + jumbo + "\n");
  }
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"advParam", "advParamPending"})) << "no temporary file stays";
}

// A set answers what will change at the restart, and the mark follows the last value asked
// for: set, set again, set back to the running value, and a set the driver refuses (in force
// at the restart, as JumboPacket always is).
TEST_F(AdvParamVmnic2, ThePendingMarkFollowsTheLastValueAskedFor) {
  const std::string pending = s.root(std::string(ZV_PERSIST_LIB_DIR) + "/027A11040000/advParamPending");
  struct Step {
    const char *key, *value;
    const char *fault;  // a driver refusal of the set, or null
    int answer;
    const char *recorded, *marked;  // the file's value of the key; the mark's ("<none>": none)
  } steps[] = {
      {"JumboPacket", "9000", nullptr, 201, "9000", "9000"},
      {"JumboPacket", "9000", nullptr, 201, "9000", "9000"},   // set twice: still at the restart
      {"JumboPacket", "4000", nullptr, 201, "4000", "4000"},   // another value replaces it
      {"JumboPacket", "1500", nullptr, 0, "1500", "<none>"},   // back to the running MTU
      {"FlowControl", "5", "vmnic2 ethtool:SPAUSEPARAM errno=EIO always", 201, "5", "5"},
      {"FlowControl", "5", "vmnic2 ethtool:SPAUSEPARAM errno=EIO always", 201, "5", "5"},
      {"FlowControl", "0", "vmnic2 ethtool:SPAUSEPARAM errno=EIO always", 0, "0", "<none>"},  // runs 0
      {"FlowControl", "3", nullptr, 0, "3", "<none>"},
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(std::string(st.key) + "=" + st.value);
    s.clearFaults();
    if (st.fault) s.fault(st.fault);
    EXPECT_EQ(SetCurrentVal(a, st.key, st.value), st.answer);
    EXPECT_EQ(valueIn(file(), st.key), st.recorded);
    EXPECT_EQ(valueIn(fs::exists(pending) ? zvtest::readFile(pending) : "", st.key), st.marked);
  }
  s.clearFaults();
  // A read records the running value now that nothing waits.
  EXPECT_EQ(get("JumboPacket"), "1500");
  EXPECT_EQ(valueIn(file(), "JumboPacket"), "1500");
}

// The same text again leaves the file as it is: the same file, not a copy of it.
TEST_F(AdvParamVmnic2, RecordingTheSameValueAgainWritesNothing) {
  auto inode = [&] {
    struct stat st;
    return stat(advFile(s, "027A11040000").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  ASSERT_EQ(SetAdvKeyInPersistentFile(a, "FlowControl", "3"), 0);
  ASSERT_EQ(SetAdvKeyInPersistentFile(a, "SpeedDuplex", "6"), 0);
  const unsigned written = zv_advparam_rewrites();
  const ino_t was = inode();
  EXPECT_EQ(SetAdvKeyInPersistentFile(a, "FlowControl", "3"), 0);
  EXPECT_EQ(ClearAdvKeyPending(a, "FlowControl"), 0);  // nothing marked: no file made
  EXPECT_EQ(get("FlowControl"), "0");                  // the device's value differs
  EXPECT_EQ(get("FlowControl"), "0");
  EXPECT_EQ(zv_advparam_rewrites(), written + 1);
  EXPECT_NE(inode(), was);
  EXPECT_EQ(file(), "FlowControl=0\nSpeedDuplex=6\n");
  EXPECT_FALSE(fs::exists(s.root(std::string(ZV_PERSIST_LIB_DIR) + "/027A11040000/advParamPending")));
}

// What the starts of one child process cost: for each, the parameter files written and the
// system calls of the outside-file opener.
struct StartCost {
  unsigned written;
  uint64_t openerCalls;
};
std::vector<StartCost> startsInAChild(int count) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    for (int i = 0; i < count; ++i) {
      StartCost c = {zv_advparam_rewrites(), OrbnOpenerCalls()};
      if (ZVmapiInitializeEx(1) != 0) _exit(1);
      ZVmapiUninitialize();
      c = {zv_advparam_rewrites() - c.written, OrbnOpenerCalls() - c.openerCalls};
      if (write(fds[1], &c, sizeof c) != static_cast<ssize_t>(sizeof c)) _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<StartCost> out;
  StartCost c;
  while (read(fds[0], &c, sizeof c) == static_cast<ssize_t>(sizeof c)) out.push_back(c);
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) out.clear();
  return out;
}

// Once every function has its folder, a start reads the saved values and, the devices
// running them, sets none and writes no file. The later starts of a process (one for each
// prompt line) put back nothing and read no parameter file: the first one did.
TEST(AdvParamRestore, StartsWithEveryFolderRewriteNothingAndRestoreOncePerProcess) {
  zvsim::Session s;
  fs::create_directories(s.root("/var/tmp"));
  // Only the restore asks for segmentation offload: one request a restored function.
  auto reads = [&](uint64_t m) { return s.journal().since(m).where("op=ethtool:GTSO").size(); };
  auto sets = [&](uint64_t m) {
    size_t n = 0;
    const zvsim::Journal since = s.journal().since(m);
    for (const auto &e : since.entries()) n += e.get("op").rfind("ethtool:S", 0) == 0;
    return n;
  };
  uint64_t m = s.journal().mark();
  const std::vector<StartCost> bare = startsInAChild(1);  // no folder: nothing to put back
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(reads(m), 0u);
  ASSERT_EQ(0, inChild([] {
    if (ZVmapiInitializeEx(1) != 0) return 1;
    for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
      for (const char *key : B3AdvParamKeyList) {
        char buf[ZV_ADVPARAM_VALUE_LEN] = "";
        U32 len = sizeof buf;
        GetCurrentVal(a, key, buf, &len);
      }
    ZVmapiUninitialize();
    return 0;
  }));
  auto inodeOf = [](const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  std::map<std::string, ino_t> files;
  for (const auto &e : fs::recursive_directory_iterator(s.root(ZV_PERSIST_LIB_DIR)))
    if (e.is_regular_file()) files[e.path().string()] = inodeOf(e.path().string());
  ASSERT_GE(files.size(), 10u);

  m = s.journal().mark();
  const std::vector<StartCost> one = startsInAChild(1);
  ASSERT_EQ(one.size(), 1u);
  const size_t oneStart = reads(m);
  EXPECT_GE(oneStart, 10u) << "the start reads the running values of the functions with saved ones";
  EXPECT_EQ(sets(m), 0u);
  EXPECT_EQ(one[0].written, 0u);
  // Each saved value read costs the opener a few calls: hundreds, where discovery's files
  // differ by a handful at most from one start to the next.
  EXPECT_GT(one[0].openerCalls, bare[0].openerCalls + 5 * oneStart) << "the start reads the parameter files";

  m = s.journal().mark();
  const std::vector<StartCost> three = startsInAChild(3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(reads(m), oneStart);
  EXPECT_EQ(sets(m), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three[i].written, 0u) << i;
  for (int i = 1; i < 3; ++i) EXPECT_LT(three[i].openerCalls + 5 * oneStart, three[0].openerCalls) << i;
  for (const auto &f : files) EXPECT_EQ(inodeOf(f.first), f.second) << f.first << " was written again";
}

}  // namespace

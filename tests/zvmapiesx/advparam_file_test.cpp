// Persistent parameter files: layout, update rules, the private-folder and no-link checks,
// and the dcbxParam store.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_root.h"
#include "zv_advparam_file.h"
#include "zvmapi_adapter.h"
#include "zvmapi_log.h"
#include "zvsim/session.h"

namespace fs = std::filesystem;

namespace {

// Runs the parameter-file functions on a simulated host's folder tree and checks their answers,
// the exact text they leave and the modes of what they create. The function's MAC address names
// its folder below the library folder, so `fnDir` and `advFile` follow whatever `setMac` last
// stored. The library is given paths without the session's root, while the tests reach the same
// files through `s.root`. A test either plants text or entries by hand, or lets a first set create
// the folders, then calls a setter or reader and compares the file.
class AdvParamFile : public ::testing::Test {
 protected:
  zvsim::Session s{zvsim::HostSpec()};
  ADAPTER_INFO *a = nullptr;
  void SetUp() override {
    fs::create_directories(s.root("/var/tmp"));
    a = AllocateAdapter();
    ASSERT_NE(nullptr, a);
    setMac("027A11040000");
  }
  void TearDown() override { FreeAdapter(a); }
  void setMac(const char *mac) { zv_copy_text(a->adapter.permanent_mac_addr, sizeof a->adapter.permanent_mac_addr, mac); }
  std::string fnDir() const { return s.root(std::string(ZV_PERSIST_LIB_DIR) + "/" + a->adapter.permanent_mac_addr); }
  std::string advFile() const { return fnDir() + "/advParam"; }
  std::string read(const std::string &p) const { return zvtest::readFile(p); }
  // Replaces the whole file. Parent folders made here get their mode from the umask, not the 0700
  // the library gives, so tests that plant entries set the mode themselves.
  void write(const std::string &p, const std::string &text) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::trunc) << text;
  }
  // Uses lstat so that a planted link is judged itself, not its target. The mask keeps real modes
  // at 07777 or below, so 0xFFFF can only mean that lstat failed, as for an absent file.
  static unsigned mode(const std::string &p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
  }
  // The answer is 0 when a value was found and 1 when none was taken. Zeroing the buffer first
  // makes the value read as empty in the second case.
  int readKey(const char *key, std::string *value) {
    char buf[ZV_ADVPARAM_VALUE_LEN];
    memset(buf, 0, sizeof buf);
    int rc = ReadAdvKeyInPersistentFile(a, key, buf);
    *value = buf;
    return rc;
  }
};

TEST_F(AdvParamFile, FirstValueCreatesPrivateFoldersAndAOneLineFile) {
  ASSERT_EQ(0, SetAdvKeyInPersistentFile(a, "FlowControl", "3"));
  EXPECT_EQ(0700u, mode(s.root(ZV_PERSIST_MAKER_DIR)));
  EXPECT_EQ(0700u, mode(s.root(ZV_PERSIST_LIB_DIR)));
  EXPECT_EQ(0700u, mode(fnDir()));
  EXPECT_EQ(0600u, mode(advFile()));
  EXPECT_EQ("FlowControl=3\n", read(advFile()));
  // Counts every entry of the folder: advParam must be the only one.
  EXPECT_EQ(1u, static_cast<unsigned>(std::distance(fs::directory_iterator(fnDir()), fs::directory_iterator())))
      << "no temporary file is left behind";
}

// A set killed before its rename leaves "advParam.tmp.<pid>": the next write into the folder
// removes those of processes that are gone, and keeps one of a process that lives.
TEST_F(AdvParamFile, TheNextWriteRemovesTemporariesOfKilledWriters) {
  // The child must be waited for: until then it stays a zombie whose process id still exists, and
  // its file would count as that of a living process.
  const pid_t gone = [] {
    const pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return p;
  }();
  // The parent's id belongs to a process that surely lives and is not the writer itself, whose own
  // id would name the file it is about to use.
  const std::string left = advFile() + ".tmp." + std::to_string(gone), lives = advFile() + ".tmp." + std::to_string(getppid());
  write(left, "FlowControl=1\n");
  write(lives, "FlowControl=2\n");
  ASSERT_EQ(0, SetAdvKeyInPersistentFile(a, "FlowControl", "3"));
  EXPECT_EQ(0xFFFFu, mode(left));
  EXPECT_NE(0xFFFFu, mode(lives));
  EXPECT_EQ("FlowControl=3\n", read(advFile()));
}

// A known key keeps its place and a new one goes to the end. When the last line lacks its line
// break, one is added first; otherwise "SpeedDuplex=6" and the new key would run together.
TEST_F(AdvParamFile, UpdateReplacesOnlyTheValueOfItsKey) {
  struct Case {
    const char *before, *key, *value, *after;
  } cases[] = {
      {"FlowControl=0\nSpeedDuplex=6\nJumboPacket=1500\n", "SpeedDuplex", "12",
       "FlowControl=0\nSpeedDuplex=12\nJumboPacket=1500\n"},
      {"FlowControl=0\nSpeedDuplex=6\n", "JumboPacket", "9000", "FlowControl=0\nSpeedDuplex=6\nJumboPacket=9000\n"},
      // a shorter value leaves no stale tail
      {"TransmitBuffer=4078\nReceiveBuffer=1019\n", "TransmitBuffer", "64", "TransmitBuffer=64\nReceiveBuffer=1019\n"},
      {"FlowControl=\nSpeedDuplex=6\n", "FlowControl", "3", "FlowControl=3\nSpeedDuplex=6\n"},
      // keys are whole and exact: a longer or differently cased key is another key
      {"FlowControlX=1\nflowcontrol=2\n", "FlowControl", "5", "FlowControlX=1\nflowcontrol=2\nFlowControl=5\n"},
      {"FlowControl=0\nSpeedDuplex=6", "JumboPacket", "1500", "FlowControl=0\nSpeedDuplex=6\nJumboPacket=1500\n"},
      {"FlowControl=0\n", "FlowControl", "", "FlowControl=\n"},
  };
  for (const Case &c : cases) {
    write(advFile(), c.before);
    EXPECT_EQ(0, SetAdvKeyInPersistentFile(a, c.key, c.value)) << c.before;
    EXPECT_EQ(c.after, read(advFile())) << c.before;
  }
}

// An empty value answers 1, just like a missing key, and of two lines with the same key the first
// one counts. 63 characters are taken in full, while 64 are refused outright rather than cut.
TEST_F(AdvParamFile, ReaderSkipsEmptyValuesAndBoundsTheCopy) {
  write(advFile(), "FlowControl=\nSpeedDuplex=6\nWakeUpCapability=1\nWakeUpCapability=0\nLong=" +
                       std::string(64, '7') + "\nJust=" + std::string(63, '8') + "\n");
  std::string v;
  EXPECT_EQ(1, readKey("FlowControl", &v));
  EXPECT_EQ(0, readKey("SpeedDuplex", &v));
  EXPECT_EQ("6", v);
  EXPECT_EQ(0, readKey("WakeUpCapability", &v));
  EXPECT_EQ("1", v);
  EXPECT_EQ(1, readKey("Long", &v)) << "a value over 63 characters is not taken";
  EXPECT_EQ("", v);
  EXPECT_EQ(0, readKey("Just", &v));
  EXPECT_EQ(std::string(63, '8'), v);
  EXPECT_EQ(1, readKey("Missing", &v));
}

// A read has a side effect: it creates the folders, but not the parameter file.
TEST_F(AdvParamFile, ReadingAFunctionWithoutFolderCreatesTheFolders) {
  std::string v;
  EXPECT_EQ(1, readKey("FlowControl", &v));
  EXPECT_TRUE(fs::is_directory(fnDir()));
  EXPECT_FALSE(fs::exists(advFile()));
}

TEST_F(AdvParamFile, EmptyMacUsesTheLibraryFolder) {
  setMac("");
  ASSERT_EQ(0, SetAdvKeyInPersistentFile(a, "FlowControl", "1"));
  EXPECT_EQ("FlowControl=1\n", read(s.root(std::string(ZV_PERSIST_LIB_DIR) + "/advParam")));
}

TEST_F(AdvParamFile, OverlongLineIsRefused) {
  EXPECT_EQ(-1, SetAdvKeyInPersistentFile(a, "FlowControl", std::string(300, '1').c_str()));
  EXPECT_FALSE(fs::exists(advFile()));
}

TEST_F(AdvParamFile, PlantedLinksAreNeverFollowed) {
  const std::string victim = s.root("/etc/victim");
  write(victim, "precious\n");
  // the file itself is a link
  fs::create_directories(fnDir());
  // The folder is made private so that the link alone can be the reason for the refusal.
  fs::permissions(fnDir(), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink(victim, advFile());
  std::string v;
  EXPECT_EQ(-1, SetAdvKeyInPersistentFile(a, "FlowControl", "3"));
  // The reader reports a refused file as a value not found, where the setter answers -1.
  EXPECT_EQ(1, readKey("FlowControl", &v));
  EXPECT_EQ("precious\n", read(victim));
  fs::remove(advFile());

  // the function folder is a link
  fs::remove_all(fnDir());
  fs::create_directories(s.root("/etc/elsewhere"));
  fs::permissions(s.root("/etc/elsewhere"), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(s.root("/etc/elsewhere"), fnDir());
  EXPECT_EQ(-1, SetAdvKeyInPersistentFile(a, "FlowControl", "3"));
  EXPECT_FALSE(fs::exists(s.root("/etc/elsewhere/advParam")));
  // FindDir must not take a link to a folder for a folder, even when its target is private.
  EXPECT_EQ(0, FindDir((std::string(ZV_PERSIST_LIB_DIR) + "/" + a->adapter.permanent_mac_addr).c_str()));
}

// A FIFO planted at the file is refused at once: a reader or writer that waited in its open
// would be ended by the alarm.
TEST_F(AdvParamFile, APlantedFifoIsRefusedWithoutWaiting) {
  fs::create_directories(fnDir());
  fs::permissions(fnDir(), fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(0, ::mkfifo(advFile().c_str(), 0600));
  EXPECT_EQ(0, zvtest::inChild([this] {
              // Opening a FIFO normally waits for the other end. The alarm is set in the child, so
              // a wait ends that process and not the test run; 1 and 2 tell which call answered
              // wrongly.
              alarm(20);
              std::string v;
              if (readKey("FlowControl", &v) != 1) return 1;
              if (SetAdvKeyInPersistentFile(a, "FlowControl", "3") != -1) return 2;
              return 0;
            }));
  struct stat st;
  ASSERT_EQ(0, ::lstat(advFile().c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(AdvParamFile, FoldersOthersCanWriteOrOwnAreRefused) {
  ASSERT_EQ(0, SetAdvKeyInPersistentFile(a, "FlowControl", "3"));
  const std::string maker = s.root(ZV_PERSIST_MAKER_DIR);
  ::chmod(maker.c_str(), 0777);
  // Only the topmost folder is open to others here, yet the set is refused: the parents count as
  // well as the function's own folder.
  EXPECT_EQ(-1, SetAdvKeyInPersistentFile(a, "FlowControl", "4"));
  std::string v;
  EXPECT_EQ(1, readKey("FlowControl", &v));
  EXPECT_EQ("FlowControl=3\n", read(advFile()));
  ::chmod(maker.c_str(), 0700);
  // The same file reads again once the mode is back, so the refusal came from the mode and changed
  // nothing.
  EXPECT_EQ(0, readKey("FlowControl", &v));

  if (::geteuid() != 0) GTEST_SKIP() << "a foreign owner needs root to plant";
  ASSERT_EQ(0, ::chown(fnDir().c_str(), 4242, 4242));
  EXPECT_EQ(-1, SetAdvKeyInPersistentFile(a, "FlowControl", "4"));
  EXPECT_EQ(1, readKey("FlowControl", &v));
  // The folder goes back to root before the file changes hands, so that the file's owner is the
  // only thing wrong.
  ASSERT_EQ(0, ::chown(fnDir().c_str(), 0, 0));
  ASSERT_EQ(0, ::chown(advFile().c_str(), 4242, 4242));
  EXPECT_EQ(1, readKey("FlowControl", &v)) << "a file of another user is not read";
  EXPECT_EQ(-1, SetAdvKeyInPersistentFile(a, "FlowControl", "4"));
}

TEST_F(AdvParamFile, DcbxFileHoldsEveryKeyInOrderAndReadsBack) {
  ZV_DCBX_CFG_PARAMS in;
  memset(&in, 0, sizeof in);
  in.dcb_enable = 1;
  in.admin_configuration_bw_percentage[7] = 40;
  in.admin_priority_app[0].app_id = 0x8906;
  in.admin_priority_app[3].traffic_type = 2;
  // Values are written as signed numbers: all bits set becomes -1 in the file and must come back
  // as 0xFFFFFFFF.
  in.admin_default_priority = 0xFFFFFFFFu;
  ASSERT_EQ(0, SetDcbxCfgInfoToPersistentFile(a, &in));
  const std::string text = read(fnDir() + "/dcbxParam");
  std::vector<std::string> lines;
  // Only text ended by a line break counts as a line, so the last key needs one too.
  for (size_t p = 0, n; (n = text.find('\n', p)) != std::string::npos; p = n + 1) lines.push_back(text.substr(p, n - p));
  ASSERT_EQ(65u, lines.size());
  EXPECT_EQ("DcbEnable=1", lines.front());
  EXPECT_EQ("AdminDefaultPriority=-1", lines.back());
  EXPECT_EQ("AdminConfigurationBwPercentage7=40", lines[22]);
  EXPECT_EQ("AdminPriorityAppTable0AppId=35078", lines[51]);
  EXPECT_EQ("AdminPriorityAppTable3TrafficType=2", lines[62]);
  EXPECT_EQ(std::string::npos, text.find("None"));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(0u, lines[i].find(dcbxCfgKeyList[i].key)) << i;

  ZV_DCBX_CFG_PARAMS out;
  memset(&out, 0, sizeof out);
  ASSERT_EQ(0, GetDcbxCfgInfoFromPersistentFile(a, &out));
  // Compares the whole structure byte by byte, which works because both were zeroed before use.
  EXPECT_EQ(0, memcmp(&in, &out, sizeof in));

  write(fnDir() + "/dcbxParam", "AdminPfcBitmap=8\nUnknown=5\n");
  memset(&out, 0x11, sizeof out);
  ASSERT_EQ(0, GetDcbxCfgInfoFromPersistentFile(a, &out));
  EXPECT_EQ(8u, out.admin_pfc_bitmap);
  EXPECT_EQ(0x11111111u, out.dcb_enable) << "fields without a line keep their values";

  write(fnDir() + "/dcbxParam", "");
  // A file without any line is a failure, not a success that changes nothing.
  EXPECT_EQ(-1, GetDcbxCfgInfoFromPersistentFile(a, &out));
}

// A dcbxParam file that cannot be created answers -1 and says so in the library trace.
TEST_F(AdvParamFile, DcbxFileThatCannotBeCreatedIsTraced) {
  ZV_DCBX_CFG_PARAMS in;
  memset(&in, 0, sizeof in);
  // The folder bears the temporary name of this very process. Error 17 below, rather than one
  // about a directory, shows that the new file is created exclusively.
  fs::create_directories(fnDir() + "/dcbxParam.tmp." + std::to_string(getpid()));  // blocks the new file
  fs::remove(s.root("/var/tmp/zvmapiesx.log"));
  setenv("DebugLevel", "0x4", 1);
  InitializeLogFile();
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, SetDcbxCfgInfoToPersistentFile(a, &in));
  testing::internal::GetCapturedStderr();
  UnInitializeLogFile();
  unsetenv("DebugLevel");
  const std::string log = read(s.root("/var/tmp/zvmapiesx.log"));
  // The trace names the final file without the session's root, not the temporary one that failed.
  const std::string line = std::string(" Failed to open/create ") + ZV_PERSIST_LIB_DIR +
                           "/027A11040000/dcbxParam, errno = 17, error = File exists\n";
  const size_t at = log.find(line);
  ASSERT_NE(std::string::npos, at) << log;
  EXPECT_NE('\n', log[at + line.size()]) << "one line break only";
  EXPECT_FALSE(fs::exists(fnDir() + "/dcbxParam"));
}

}  // namespace

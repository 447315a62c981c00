// The library trace, parameter file, text routines, list utility and adapter record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "test_root.h"
#include "zvmapi_access.h"
#include "zvmapi_adapter.h"
#include "zvmapi_instance.h"
#include "zvmapi_list.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

// Every test runs against its own simulated session, with /var/tmp made beforehand so that the
// trace file has a place to be created. TearDown closes the trace and drops DebugLevel, otherwise
// one test's mask would still be in the environment of the next.
class ZvmapiTrace : public ::testing::Test {
 protected:
  zvsim::Session s{zvsim::HostSpec()};
  void SetUp() override { std::filesystem::create_directories(s.root("/var/tmp")); }
  void TearDown() override {
    UnInitializeLogFile();
    unsetenv("DebugLevel");
  }
  std::string file() const { return zvtest::readFile(s.root(ZVMAPI_LOG_FILE)); }
  // The order matters: the trace is closed, the variable is set, and then the trace is opened
  // again, so InitializeLogFile runs with the new mask already in the environment.
  void level(const char *v) {
    UnInitializeLogFile();
    setenv("DebugLevel", v, 1);
    InitializeLogFile();
  }
};

TEST_F(ZvmapiTrace, NothingIsWrittenWhenTheMaskIsUnsetOrZero) {
  // The null entry stands for an unset variable and "0" for a zero mask. The loop repeats the
  // steps of level() by hand because setenv cannot take a null value.
  for (const char *v : {(const char *)nullptr, "0"}) {
    UnInitializeLogFile();
    if (v) setenv("DebugLevel", v, 1); else unsetenv("DebugLevel");
    InitializeLogFile();
    testing::internal::CaptureStderr();
    for (U32 l : {1u, 2u, 4u, 0x10u, 0xFFu}) LogMsg(l, "Enter %s()", "X");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(file(), "");
}

TEST_F(ZvmapiTrace, LinesGoToStandardErrorAndTheFileInTheirExactForm) {
  // 0x5 is 0x1 + 0x4, so the messages of level 1 and 4 pass and the one of level 2 is masked out.
  // The expressions below must match the whole text, so a stray "never" line would fail them.
  level("0x5");
  testing::internal::CaptureStderr();
  LogMsg(1, "Enter %s()", "X");
  LogMsg(2, "never");
  LogMsg(4, "ends with its own newline\n");
  std::string err = testing::internal::GetCapturedStderr();
  std::string pid = std::to_string(getpid());
  // Labels are padded to the eleven characters of "INFORMATION", so DEBUG is followed by six
  // blanks before the separating one. The writer adds a newline even when the text already ends
  // with one, hence the two at the end. The file form below differs in its prefix, ZVMAPI instead
  // of XMAPI.
  std::regex errForm("XMAPI\\[" + pid + "\\]: INFORMATION [0-9A-F]{8}:[0-9A-F]{8} Enter X\\(\\)\n"
                     "XMAPI\\[" + pid + "\\]: DEBUG       [0-9A-F]{8}:[0-9A-F]{8} ends with its own newline\n\n");
  EXPECT_TRUE(std::regex_match(err, errForm)) << err;
  std::regex fileForm("ZVMAPI\\[" + pid + "\\]: INFORMATION [0-9A-F]{8}:[0-9A-F]{8} Enter X\\(\\)\n"
                      "ZVMAPI\\[" + pid + "\\]: DEBUG       [0-9A-F]{8}:[0-9A-F]{8} ends with its own newline\n\n");
  EXPECT_TRUE(std::regex_match(file(), fileForm)) << file();
  struct stat st;
  ASSERT_EQ(stat(s.root(ZVMAPI_LOG_FILE).c_str(), &st), 0);
  // The trace file is created readable and writable by its owner and by nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ZvmapiTrace, LabelIsThatOfTheLowestKnownBit) {
  level("0xFF");
  struct Case { U32 level; const char *label; };
  // A level with several bits takes the label of its lowest known bit: 0x06 is 0x02 + 0x04 and
  // gives WARNING, while 0x18 is 0x08 + 0x10 and gives DIAG_ERROR, because 0x08 has no label. On
  // its own 0x08 is still logged, with an empty label between two blanks.
  const Case cases[] = {{0x01, "INFORMATION"}, {0x02, "WARNING    "}, {0x04, "DEBUG      "},
                        {0x10, "DIAG_ERROR "}, {0x18, "DIAG_ERROR "}, {0x06, "WARNING    "},
                        {0x08, ""}};
  for (const Case &c : cases) {
    // The file is appended to, so it is removed before each case; otherwise the search could find
    // the label of an earlier line.
    std::filesystem::remove(s.root(ZVMAPI_LOG_FILE));
    testing::internal::CaptureStderr();
    LogMsg(c.level, "t");
    testing::internal::GetCapturedStderr();
    // 0xFF holds the system-log bits, so the file line is the one to look at.
    std::string want = std::string("]: ") + c.label + " ";
    EXPECT_NE(file().find(want), std::string::npos) << c.level << ": " << file();
  }
}

TEST_F(ZvmapiTrace, SystemLogBitsSendTheLineThereAndStillAppendTheFile) {
  // 0x29 is 0x20 + 0x08 + 0x01. The lowest bit lets the level 1 message through, and the rest of
  // the mask sends it to the system log in place of standard error.
  level("0x29");
  testing::internal::CaptureStderr();
  LogMsg(1, "to syslog");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::string sys = zvtest::readFile(s.dir() + "/syslog");
  // The leading <14> is the syslog priority: facility 1 (user) times 8 plus severity 6
  // (informational).
  std::regex form("<14>XMAPI\\[" + std::to_string(getpid()) +
                  "\\]: INFORMATION [0-9A-F]{8}:[0-9A-F]{8} to syslog\n");
  EXPECT_TRUE(std::regex_match(sys, form)) << sys;
  EXPECT_NE(file().find("INFORMATION"), std::string::npos);
}

TEST_F(ZvmapiTrace, TheFileIsNeverFollowedThroughALinkNorWrittenWhenNotOurs) {
  level("0x1");
  std::string target = s.dir() + "/elsewhere";
  { std::ofstream(target) << ""; }
  // The link appears after InitializeLogFile has run, so the check has to hold at the moment a
  // line is written and not just when the trace is opened.
  std::filesystem::create_symlink(target, s.root(ZVMAPI_LOG_FILE));
  testing::internal::CaptureStderr();
  LogMsg(1, "must not land");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(zvtest::readFile(target), "");
  std::filesystem::remove(s.root(ZVMAPI_LOG_FILE));
  // With a directory in the way no line can be appended, yet the message must still reach standard
  // error: a refused file does not swallow the line.
  std::filesystem::create_directory(s.root(ZVMAPI_LOG_FILE));  // not a regular file
  testing::internal::CaptureStderr();
  LogMsg(1, "must not land either");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("must not land either"), std::string::npos);
}

TEST_F(ZvmapiTrace, AFileOfAnotherUserIsLeftAlone) {
  if (getuid() != 0) GTEST_SKIP() << "needs to give a file away";
  level("0x1");
  { std::ofstream(s.root(ZVMAPI_LOG_FILE)) << ""; }
  // The file is empty when it changes owner, so an empty file after the message shows that nothing
  // was appended. Giving a file away needs root, hence the skip above.
  ASSERT_EQ(chown(s.root(ZVMAPI_LOG_FILE).c_str(), 4242, 4242), 0);
  testing::internal::CaptureStderr();
  LogMsg(1, "not into a stranger's file");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(file(), "");
}

TEST_F(ZvmapiTrace, LongTextIsCutAt8191Characters) {
  level("0x1");
  std::string big(9000, 'a');
  testing::internal::CaptureStderr();
  LogMsg(1, "%s", big.c_str());
  testing::internal::GetCapturedStderr();
  std::string f = file();
  // Finds where the message text starts. "INFORMATION" is 11 characters, so adding 12 steps over
  // it and its blank to the hexadecimal stamp; the next blank ends the stamp, and the text begins
  // one character later.
  size_t start = f.find(' ', f.find("INFORMATION") + 12) + 1;
  EXPECT_EQ(f.size() - start, 8191u + 1) << "8191 characters and the newline";
}

// Points HOME at a directory of the test host, so that the parameter file read is the one the test
// writes. TearDown releases the table before it puts the old HOME back.
class ZvmapiParams : public ::testing::Test {
 protected:
  std::string home = zvtest::hostDir() + "/home";
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  void SetUp() override {
    std::filesystem::create_directories(home);
    // A file left by an earlier test would be read again; the test without a parameter file
    // depends on this removal.
    std::filesystem::remove(home + "/.xmapi.conf");
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    UnInitializeParams();
    setenv("HOME", oldHome.c_str(), 1);
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // InitializeParams reads it. Binary mode keeps the bytes, and the missing last newline, just as
  // given.
  void write(const std::string &text) { std::ofstream(home + "/.xmapi.conf", std::ios::binary) << text; }
  // Copies the table into strings, so that tests compare contents and order rather than pointers.
  std::vector<std::pair<std::string, std::string>> table() {
    std::vector<std::pair<std::string, std::string>> t;
    for (int i = 0; i < xmapi.rc_argc; ++i) t.emplace_back(xmapi.rc_argv[i].name, xmapi.rc_argv[i].value);
    return t;
  }
};

TEST_F(ZvmapiParams, LinesAreAcceptedAndSkippedByTheirRules) {
  // Three of these lines survive. Leading blanks are dropped from "key", "x=a=b" is split at its
  // first equals sign, and the blanks inside a value stay. Lines that are blank, start with #, or
  // lack a name, a value or the equals sign are skipped, and so is the final "a=b", which has no
  // newline.
  write("   key=value\n"
        "#comment=1\n"
        "=nokey\n"
        "empty=\n"
        "\n"
        "  \t \n"
        "x=a=b\n"
        "ab\n"
        "short=verylongvalue  with blanks\n"
        "a=b");
  InitializeParams();
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(table(), (std::vector<P>{{"key", "value"}, {"x", "a=b"}, {"short", "verylongvalue  with blanks"}}));
  // Every text of the table lives in one block that starts at the first name.
  EXPECT_EQ(xmapi.rc_argv[1].name, xmapi.rc_argv[0].value + strlen("value") + 1);
}

TEST_F(ZvmapiParams, AFourCharacterLastLineCountsOnlyWithItsNewline) {
  // The same "a=b" that was dropped at the end of the previous test is accepted here, because its
  // newline makes the line four characters long.
  write("a=b\n");
  InitializeParams();
  ASSERT_EQ(xmapi.rc_argc, 1);
  EXPECT_STREQ(xmapi.rc_argv[0].name, "a");
  UnInitializeParams();
  // Release resets both the count and the pointer, so a loop over the table afterwards finds
  // nothing instead of reading freed memory.
  EXPECT_EQ(xmapi.rc_argc, 0);
  EXPECT_EQ(xmapi.rc_argv, nullptr);
}

TEST_F(ZvmapiParams, NoFileLeavesTheTableEmptyAndLookupsReadTheEnvironment) {
  InitializeParams();
  EXPECT_EQ(xmapi.rc_argc, 0);
  EXPECT_EQ(xmapi.rc_argv, nullptr);
  setenv("ZV_TEST_PARAM", "7", 1);
  ASSERT_NE(GetZVmapiParameter("ZV_TEST_PARAM"), nullptr);
  EXPECT_STREQ(GetZVmapiParameter("ZV_TEST_PARAM"), "7");
  EXPECT_EQ(GetZVmapiParameter("ZV_TEST_PARAM_UNSET"), nullptr);
}

TEST(ZvmapiTextRoutines, DigitsCommandRunnerAndNetworkManagerGeneration) {
  // An empty string passes because it holds no character that is not a digit; a caller that needs
  // a number has to check for emptiness itself.
  EXPECT_EQ(IsAllDigitsStr(""), 1);
  EXPECT_EQ(IsAllDigitsStr("0123456789"), 1);
  EXPECT_EQ(IsAllDigitsStr("12a"), 0);
  EXPECT_EQ(IsAllDigitsStr("-1"), 0);
  char cmd[] = "anything";
  char buf[8] = "keep";
  // The runner answers 235 and leaves the caller's buffer as it was, so after this status the
  // buffer still holds old text.
  EXPECT_EQ(ExecCmdStr(cmd, buf, sizeof buf), 235);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(nmcliVersion(), 0);
}

TEST(ZvmapiList, ElementsComeBackInReverseOrderAndOwnTheirBytes) {
  _LIST_T l;
  ASSERT_EQ(InitList(&l), 0);
  EXPECT_EQ(IsEmptyList(&l), 1);
  char x[] = "X", y[] = "Y", z[] = "Z";
  // Each element is two bytes, the letter and its terminator. A later element comes out before an
  // earlier one, so adding X, Y, Z reads back as Z, Y, X.
  for (char *p : {x, y, z}) ASSERT_EQ(AddNode(&l, p, 2), 0);
  x[0] = 'Q';  // the list holds its own copy
  std::string order;
  for (LIST_NODE_T *n = GetNextNode(&l, nullptr); n; n = GetNextNode(&l, n)) order += GetNodeData(n)[0];
  EXPECT_EQ(order, "ZYX");
  EXPECT_EQ(GetNodeCount(&l), 3);
  char y2[] = "Y";
  // y2 is a different array with the same two bytes, so this finds the node by content and not by
  // address.
  LIST_NODE_T *ny = FindNode(&l, y2, 2);
  ASSERT_NE(ny, nullptr);
  EXPECT_EQ(RemoveNode(&l, ny), 0);
  order.clear();
  for (LIST_NODE_T *n = GetNextNode(&l, nullptr); n; n = GetNextNode(&l, n)) order += GetNodeData(n)[0];
  EXPECT_EQ(order, "ZX");
  EXPECT_EQ(DeleteList(&l), 0);
  EXPECT_EQ(l.head, nullptr);
  // Deleting a list that is already empty succeeds, so cleanup may run twice.
  EXPECT_EQ(DeleteList(&l), 0);
}

TEST(ZvmapiList, EmptyElementsForeignNodesAndZeroSizeSearch) {
  _LIST_T l;
  ASSERT_EQ(InitList(&l), 0);
  char d[] = "abc";
  ASSERT_EQ(AddNode(&l, nullptr, 5), 0);
  ASSERT_EQ(AddNode(&l, d, 0), 0);
  ASSERT_EQ(AddNode(&l, d, 3), 0);
  // The walk starts at the newest element, so it meets the three-byte "abc" first, then the
  // zero-size one, then the one added with null data.
  LIST_NODE_T *first = GetNextNode(&l, nullptr);
  LIST_NODE_T *zero = GetNextNode(&l, first);
  LIST_NODE_T *nulldata = GetNextNode(&l, zero);
  EXPECT_EQ(zero->data, nullptr);
  EXPECT_EQ(zero->data_size, 0);
  EXPECT_EQ(nulldata->data, nullptr);
  EXPECT_EQ(nulldata->data_size, 5);
  // Both empty elements have null data and differ in their size, 0 against 5. The search compares
  // the size too, so it must pick the zero-size one.
  EXPECT_EQ(FindNode(&l, nullptr, 0), zero);
  LIST_NODE_T stranger{};
  // Removing a node that is not in the list also answers 0, so the status does not tell whether
  // anything was removed; the unchanged count does.
  EXPECT_EQ(RemoveNode(&l, &stranger), 0);
  EXPECT_EQ(l.node_count, 3);
  // This list record goes to FreeList straight from malloc and no free follows it, whereas the
  // stack record is emptied with DeleteList.
  _LIST_T *heap = static_cast<_LIST_T *>(malloc(sizeof(_LIST_T)));
  ASSERT_EQ(InitList(heap), 0);
  FreeList(heap);
  DeleteList(&l);
  EXPECT_EQ(IsEmptyList(nullptr), 1);
  char *b = AllocBuffer(16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[15], 0);
  ResetBuffer(&b);
  EXPECT_EQ(b, nullptr);
}

TEST(ZvmapiAdapterRecord, NewRecordDefaults) {
  ADAPTER_INFO *a = AllocateAdapter();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->adapter.nic_type, 3u);
  EXPECT_EQ(a->hDrv, -1);
  EXPECT_EQ(a->hMutex, -1);
  // These fields start with all bits set rather than 0, since 0 is a valid PCI bus or device
  // number and could not be told from a field nobody has filled in.
  for (U32 v : {a->vendor_id, a->device_id, a->subsystem_vendor_id, a->subsystem_id, a->revision,
                a->bus_no, a->device_no, a->ui_number, a->irq, a->media_type, a->bond_id})
    EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(a->function_no, 0u);
  EXPECT_EQ(a->function_per_port, 1u);
  EXPECT_EQ(a->mf_mode, 0u);
  EXPECT_EQ(a->nvram_size, 0u);
  FreeAdapter(a);
}

TEST(ZvmapiAdapterRecord, MapChipRevTable) {
  // want is the returned value and chipAfter what chip_rev_id holds afterwards. They can differ:
  // 0x1105 returns 0x1003 but stays stored as 0x1105, while 0x9001 with revision 0xA2 becomes
  // 0x9002 in both places.
  struct Case { U32 nic, vid, did, chip, rev, want, chipAfter; };
  const U32 chipVid = 0x7A10, maker = 0x7A11;
  // For nic_type 5 and 4 the result is the stored value shifted right by four bits, 0x16A10000
  // giving 0x016A1000, and type 6 returns it unchanged. Among the type 2 rows the vendor decides
  // as well: device 0x1645 with 0x1105 is mapped for chipVid and left alone for maker.
  const Case cases[] = {
      {5, maker, 0x16A1, 0x16A10000, 0, 0x016A1000, 0x16A10000},
      {4, chipVid, 0x164A, 0x74190000, 0, 0x07419000, 0x74190000},
      {6, maker, 0x8070, 0x80700010, 0, 0x80700010, 0x80700010},
      {2, maker, 0x1234, 0x9001, 0xA2, 0x9002, 0x9002},
      {2, maker, 0x1234, 0x9001, 0xA1, 0x9001, 0x9001},
      {2, chipVid, 0x1645, 0x1105, 0, 0x1003, 0x1105},
      {2, chipVid, 0x1645, 0x2107, 0, 0x2007, 0x2107},
      {2, chipVid, 0x1644, 0x7104, 0, 0x7103, 0x7104},
      {2, maker, 0x1645, 0x1105, 0, 0x1105, 0x1105},
      {2, chipVid, 0x165A, 0xA200, 0, 0xA000, 0xA200},
  };
  for (const Case &c : cases) {
    ADAPTER_INFO *a = AllocateAdapter();
    a->adapter.nic_type = c.nic;
    a->vendor_id = c.vid;
    a->device_id = c.did;
    a->chip_rev_id = c.chip;
    a->revision = c.rev;
    EXPECT_EQ(MapChipRev(a), c.want) << std::hex << c.chip;
    EXPECT_EQ(a->chip_rev_id, c.chipAfter) << std::hex << c.chip;
    FreeAdapter(a);
  }
}

TEST(ZvmapiAdapterRecord, ServiceNameNeedsRoomForItsTerminator) {
  ADAPTER_INFO *a = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(a->service_name), "vmnic12");
  U8 buf[16];
  memset(buf, 'x', sizeof buf);
  // "vmnic12" is 7 characters, so 8 bytes are just enough and 7 are one too few. The buffer is
  // filled with x before each call to show which bytes were written.
  EXPECT_EQ(GetNicServiceName(a, buf, 8), ZVMAPI_OK);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "vmnic12");
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetNicServiceName(a, buf, 7), ZVMAPI_BUFSHORT);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 'x') << "nothing beyond the first byte";
  EXPECT_EQ(GetNicServiceName(a, nullptr, 8), ZVMAPI_INVALID_PARAMETER);
  a->flags |= ZVMAPI_MINIPORT_NOT_INSTALLED;
  // The flag wins even though the name is present and 16 bytes would hold it, and the buffer is
  // left as an empty text.
  EXPECT_EQ(GetNicServiceName(a, buf, 16), ZVMAPI_DRIVER_NOT_INSTALLED);
  EXPECT_EQ(buf[0], 0);
  FreeAdapter(a);
}

TEST(ZvmapiAdapterRecord, SmallWordAndEnableRoutines) {
  EXPECT_EQ(SwapByteU32(0x11223344u), 0x44332211u);
  ADAPTER_INFO *a = AllocateAdapter();
  a->adapter.nic_type = 6;
  EXPECT_EQ(IsNICEnabled(a), 0);
  a->adapter.nic_type = 103;
  EXPECT_EQ(IsNICEnabled(a), 0) << "no iSCSI host is bound";
  ZV_INTERRUPT_INFO info{};
  info.IntType = 9;
  EXPECT_EQ(GetMsiInfo(a, &info), 0u);
  // A nonzero type is set beforehand to show that the call leaves the record alone although it
  // answers 0.
  EXPECT_EQ(info.IntType, 9u);
  FreeAdapter(a);
}

}  // namespace

// The upgrade library's trace: switched by PLRY_FWUPG_DEBUG_LEVEL, one line per message in
// /var/log//Plfwliblin.log of the simulated root, or on standard output above 255.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "FwUpgErrCodes.h"
#include "PlryDebug.h"
#include "test_root.h"

namespace {

std::string LogPath() { return zvtest::rootPath("/var/log/Plfwliblin.log"); }

// The first two date numbers may have one digit or two, while hours, minutes, seconds and
// milliseconds are zero-padded: 09:05:07.012 matches, 9:05:07.012 does not.
const std::string kStamp = R"(\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3})";
// The library runs inside the test process, so its lines carry this process's own id.
std::string Pid() { return std::to_string(getpid()); }
// A place text as a pattern: parentheses quoted, blanks up to 25 characters.
std::string Place(const std::string &place) {
  std::string out;
  for (char c : place) out += (c == '(' || c == ')' || c == '.') ? std::string("\\") + c : std::string(1, c);
  // The padding is counted on the raw text, since the added backslashes are not printed:
  // "parser(7)" has 9 characters and gets 16 blanks, while a place of 25 or more gets none.
  return out + std::string(place.size() < 25 ? 25 - place.size() : 0, ' ');
}

// Every test starts with the log off and no file.
class PlryLog : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(LogPath());
    unsetenv("PLRY_FWUPG_DEBUG_LEVEL");
    // Clearing the variable is not enough, because a level once set outlives an Initialize that
    // finds the variable unset.
    PlryDebug::UnInitialize();
  }
  // Clears again so that the variable, the level and the file do not leak into later tests.
  void TearDown() override { SetUp(); }
  static void Start(const char *level, const char *module = "FWUPGLIB") {
    // A null level leaves the variable unset, as SetUp left it. The variable has to be in place
    // before Initialize, which reads it.
    if (level) setenv("PLRY_FWUPG_DEBUG_LEVEL", level, 1);
    PlryDebug::Initialize(nullptr, module);
  }
};

TEST_F(PlryLog, UnsetLevelWritesNoFile) {
  Start(nullptr);
  LogLineno("a/b/parser", 7).Print(PLRY_DBG_ERROR, "text");
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
  EXPECT_EQ(PlryDebug::GetDebugLevel(), 0);
}

TEST_F(PlryLog, LevelOneAppendsFormattedLinesToTheVarLogFile) {
  Start("1");
  LogLineno("a/b/parser", 7).Print(PLRY_DBG_INFO, "text %d", 5);
  LogLineno("x.cpp", 12).Print(PLRY_DBG_WARNING, "w");
  LogLineno("x.cpp", 13).Print(PLRY_DBG_ERROR, "e");
  LogLineno("x.cpp", 14).Print(PLRY_DBG_DIAG_ERROR, "d");
  // Level 8 yields no line, while 5 is tagged INFO. The pattern below has to match the whole file,
  // so a line for 8 would fail the test.
  LogLineno("x.cpp", 15).Print(8, "dropped");
  LogLineno("x.cpp", 16).Print(5, "five is information");
  std::string text = zvtest::readFile(LogPath());
  std::string head = "FWUPGLIB " + kStamp;
  // Tags are padded to six characters and followed by one blank; DIAG_ERROR is longer and gets
  // just the blank.
  std::regex want(head + " INFO   " + Pid() + " " + Place("parser(7)") + ": text 5\r\n" +        //
                  head + " WARN   " + Pid() + " " + Place("x.cpp(12)") + ": w\r\n" +              //
                  head + " ERROR  " + Pid() + " " + Place("x.cpp(13)") + ": e\r\n" +              //
                  head + " DIAG_ERROR " + Pid() + " " + Place("x.cpp(14)") + ": d\r\n" +          //
                  head + " INFO   " + Pid() + " " + Place("x.cpp(16)") + ": five is information\r\n");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
  EXPECT_STREQ(PlryDebug::GetLogFilePath().c_str(), "/var/log/");
  // Private, as every log of the program.
  struct stat st;
  ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PlryLog, AboveTwoFiftyFiveLinesGoToStandardOutput) {
  Start("300");
  testing::internal::CaptureStdout();
  LogLineno("dir/common_nvm.cpp", 42).Print(PLRY_DBG_ERROR, "to stdout");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
  // Only the tail of the line is matched, up to its line end; the module name and the time stamp
  // before the tag are left unchecked.
  EXPECT_TRUE(std::regex_search(out, std::regex(" ERROR  " + Pid() + " " + Place("common_nvm.cpp(42)") + ": to stdout\r\n$")))
      << out;
}

TEST_F(PlryLog, EmptyModuleIsYzpAndLongMessagesAreCutAt1024) {
  Start("1", "");
  LogLineno("f", 1).Print(PLRY_DBG_INFO, "%s", std::string(3000, 'x').c_str());
  std::string text = zvtest::readFile(LogPath());
  // Guards the last check: with fewer than two characters, size() - 2 would wrap around and substr
  // would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.compare(0, 4, "YZP "), 0) << text.substr(0, 40);
  // The limit covers the whole line with module, stamp and place, not the message alone. The line
  // end comes on top of it, which gives 1026 bytes.
  EXPECT_EQ(text.size(), 1024u + 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(PlryLog, UnsetVariableKeepsTheLevelAndPlaceTextsPadToTwentyFive) {
  Start("1");
  unsetenv("PLRY_FWUPG_DEBUG_LEVEL");
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  EXPECT_EQ(PlryDebug::GetDebugLevel(), 1);
  setenv("PLRY_FWUPG_DEBUG_LEVEL", "junk", 1);
  // The returned 1 is not the level: the variable is present, but its text holds no number, so the
  // level drops to 0.
  EXPECT_EQ(PlryDebug::CheckEnvVariable("PLRY_FWUPG_DEBUG_LEVEL"), 1);
  EXPECT_EQ(PlryDebug::GetDebugLevel(), 0);
  EXPECT_EQ(LogLineno::GetFilenameLinenoStr("parser", 7), "parser(7)" + std::string(16, ' '));
  std::string longName(30, 'n');
  // The place has 33 characters, more than 25, and is neither cut nor padded.
  EXPECT_EQ(LogLineno::GetFilenameLinenoStr(longName.c_str(), 1), longName + "(1)");
}

// Row i holds code i; 62 and 162 end without a line end; the end mark has no text.
TEST(FwUpgErrCodes, RowsAreIndexedByCode) {
  // Stops one row short, because the last row is the end mark, whose null text could not be put
  // into a string.
  for (uint32_t i = 0; i < FWUPG_ERR_LIST_ROWS - 1; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Err_ListLx2[i].uErrCode, i);
    std::string t = Err_ListLx2[i].szErrorStr;
    bool crlf = t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0;
    EXPECT_EQ(crlf, i != 62 && i != 162);
  }
  EXPECT_EQ(Err_ListLx2[FWUPG_ERR_LIST_ROWS - 1].uErrCode, 0xFFFFFFFFu);
  EXPECT_EQ(Err_ListLx2[FWUPG_ERR_LIST_ROWS - 1].szErrorStr, nullptr);
  EXPECT_EQ(FwUpgErrorText(170), nullptr);
  EXPECT_STREQ(FwUpgErrorText(95), "System reboot required.\r\n");
  // Different codes may share one text, so a text cannot be traced back to a single code.
  EXPECT_STREQ(FwUpgErrorText(89), FwUpgErrorText(90));
  EXPECT_STREQ(FwUpgErrorText(143), FwUpgErrorText(167));
  EXPECT_STREQ(FwUpgErrorText(8),
               "Failed to lock NIC/Device.\r\nPlease close all other instances of this application if they are open "
               "and try again.\r\n");
}

}  // namespace

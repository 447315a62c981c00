/*
 * Checks what the trace functions write and where: the OrbnDebug log under /var/tmp, the console
 * messages of CoreLogMessage, and the two trace files APILog.txt and HashLog.txt under /tmp. The
 * OrbnDebug tests set a mask through DebugLog, print, then compare the text that came back with
 * the time stamps taken off. The mask, the console switch and the files are shared by the whole
 * process, so a test first sets the mask it needs or removes the file it is about to measure. Real
 * files are reached through the test root, while the tested code is given or reports plain host
 * paths. Links and second names are planted on purpose to show that a line is dropped or reported,
 * not written through them.
 */
#include "OrbnDebug.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "test_root.h"

namespace {

using zvtest_utils::DebugLog;

// Expected lines are built with this number because the log puts the process id after the label.
const std::string kPid = std::to_string(getpid());

// The variable is read as a leading decimal number: "12x" gives 12, "abc" gives 0, and "-1" wraps
// to all 32 bits set. The mask changes only when Initialize runs, so each case calls it after
// setenv.
TEST(OrbnDebug, MaskFromDebugLevel) {
  const struct {
    const char *env;  // nullptr: unset
    U32 mask;
  } cases[] = {
      {"1", 1}, {"0", 0}, {"abc", 0}, {"12x", 12}, {"-1", 0xFFFFFFFFu}, {"31", 31},
  };
  for (const auto &c : cases) {
    setenv("DEBUG_LEVEL", c.env, 1);
    OrbnDebug::Initialize();
    EXPECT_EQ(OrbnDebug::GetLevelMask(), c.mask) << c.env;
  }
  // 5 differs from the last table value, 31, and from 0, so the final check can tell a kept mask
  // from a stale or cleared one.
  setenv("DEBUG_LEVEL", "5", 1);
  OrbnDebug::Initialize();
  unsetenv("DEBUG_LEVEL");
  OrbnDebug::Initialize();
  EXPECT_EQ(OrbnDebug::GetLevelMask(), 5u) << "an unset variable keeps the mask";
}

TEST(OrbnDebug, OffWritesNoFile) {
  DebugLog log;
  // Removes any file already at the log's name, so that the existence check at the end speaks only
  // of the prints below.
  unlink(log.FilePath().c_str());
  // "abc" parses to mask 0, so both values switch logging off, for the label-less Print as well.
  for (const char *env : {"0", "abc"}) {
    log.SetMask(env);
    OrbnDebug::Print(1, "x");
    OrbnDebug::Print("y");
    // A level with all bits set still shares no bit with a mask of 0.
    ZV_Print(0xFFFFFFFFu, "z");
    LinenoLog("f.cpp", 1).Print(1, "w");
  }
  EXPECT_FALSE(std::filesystem::exists(log.FilePath()));
}

// A line passes when its level shares bits with the mask: 1 & 4 is 0 and nothing is written, while
// 7 & 5 is 5 and the line appears. Known labels are padded to 11 characters, the length of
// INFORMATION. Level 8 alone has an empty label, which leaves two spaces before the process id,
// and 24 (16 + 8) takes the label of 16.
TEST(OrbnDebug, LinesCarryTimeStampLabelPidAndText) {
  const struct {
    const char *mask;
    U32 level;  // 0: the label-less Print
    const char *expect;  // nullptr: nothing written
  } cases[] = {
      {"1", 1, "CIM Provider INFORMATION %P: msg 42\r\n"},
      {"1", 4, nullptr},
      {"1", 0, "CIM Provider %P: msg 42\r\n"},
      {"7", 5, "CIM Provider INFORMATION %P: msg 42\r\n"},
      {"2", 2, "CIM Provider WARNING     %P: msg 42\r\n"},
      {"4", 4, "CIM Provider DEBUG       %P: msg 42\r\n"},
      {"16", 16, "CIM Provider DIAG_ERROR  %P: msg 42\r\n"},
      {"8", 8, "CIM Provider  %P: msg 42\r\n"},
      {"24", 24, "CIM Provider DIAG_ERROR  %P: msg 42\r\n"},
  };
  for (const auto &c : cases) {
    // A new capture for each case keeps the text of one case out of the comparison of the next.
    DebugLog log;
    log.SetMask(c.mask);
    // Level 0 in the table only selects the overload without a level; it is never passed to Print.
    if (c.level)
      OrbnDebug::Print(c.level, "msg %d", 42);
    else
      OrbnDebug::Print("msg %d", 42);
    // A case that expects no output is compared with an empty string, so an unwanted line fails
    // too.
    std::string want = c.expect ? std::regex_replace(c.expect, std::regex("%P"), kPid) : "";
    EXPECT_EQ(log.NewTextWithoutStamps(), want) << "mask " << c.mask << " level " << c.level;
  }
}

TEST(OrbnDebug, FileLineFormatAndPath) {
  DebugLog log;
  log.SetMask("1");
  OrbnDebug::Print(1, "first");
  ZV_Print(1, "second %s", "c");
  std::string raw = log.NewRaw();
  // regex_match must cover the whole text, so an additional line or a missing line end fails. The
  // first two date fields may have one or two digits; the time is zero-padded and has three digits
  // of milliseconds.
  std::regex line(
      R"(\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} CIM Provider INFORMATION \d+: first\r\n)"
      R"(\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} CIM Provider INFORMATION \d+: second c\r\n)");
  EXPECT_TRUE(std::regex_match(raw, line)) << raw;

  // The log is the program's own name with .log in /var/tmp, only under the test root.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // LogFilePath gives the host path without the test root, which is why the stat below uses
  // log.FilePath() instead.
  EXPECT_EQ(std::string(OrbnDebug::LogFilePath()), "/var/tmp/" + exe + ".log");
  struct stat st;
  ASSERT_EQ(stat(log.FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The limit of 1024 characters counts the prefix but not the time stamp. With a four-digit process
// id the prefix "CIM Provider INFORMATION 1234: " takes 31 characters, which leaves 993 of the
// 5000 letters. The line end is cut off with the rest, so whatever is logged next continues on the
// same line.
TEST(OrbnDebug, LongLinesAreCutWithoutLineEnd) {
  DebugLog log;
  log.SetMask("1");
  OrbnDebug::Print(1, "%s", std::string(5000, 'q').c_str());
  std::string text = log.NewTextWithoutStamps();
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(text.size() - 2), "qq");
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(OrbnDebug, FormatFromStringAndEmptyFormats) {
  DebugLog log;
  log.SetMask("1");
  // The format may also be a string object, and the arguments after it are still expanded.
  OrbnStringT<char> fmt("from %s %d");
  OrbnDebug::Print(1, fmt, "string", 3);
  OrbnDebug::Print(OrbnStringT<char>("plain"));
  OrbnDebug::Print(1, "%s", "");  // empty text, non-empty format: written
  // A null format writes nothing, unlike the empty text above it, which still gives a line. The
  // cast picks the narrow overload.
  OrbnDebug::Print(1, (const char *)nullptr);
  EXPECT_EQ(log.NewTextWithoutStamps(), "CIM Provider INFORMATION " + kPid + ": from string 3\r\n" +
                                            "CIM Provider " + kPid + ": plain\r\n" +
                                            "CIM Provider INFORMATION " + kPid + ": \r\n");
}

TEST(OrbnDebug, LinenoLogPutsThePaddedLocation) {
  // The location is filled with spaces to 25 characters: " c.cpp (7)" has 10 and gets 15 more.
  EXPECT_EQ(GetFilenameLinenoStr("c.cpp", 7), " c.cpp (7)" + std::string(15, ' '));
  std::string longName(30, 'n');
  // This location has 37 characters (1 + 30 + 6), already over 25, so it is neither padded nor
  // cut.
  EXPECT_EQ(GetFilenameLinenoStr(longName.c_str(), 123), " " + longName + " (123)");

  DebugLog log;
  // Mask 3 is 1 + 2, which lets both the warning and the information line through.
  log.SetMask("3");
  // Only the last part of the path is printed, so the folders do not use up the padded width.
  LinenoLog("/a/b/c.cpp", 7).Print(2, "w%d", 1);
  LinenoLog("plain.cpp", 12).Print("p");
  // A null file name is treated as empty: two spaces stand before "(3)", and the padding still
  // brings the location to 25 characters.
  LinenoLog(nullptr, 3).Print(1, "n");
  EXPECT_EQ(log.NewTextWithoutStamps(),
            "CIM Provider WARNING     " + kPid + " c.cpp (7)" + std::string(15, ' ') + ": w1\r\n" +
                "CIM Provider " + kPid + " plain.cpp (12)" + std::string(10, ' ') + ": p\r\n" +
                "CIM Provider INFORMATION " + kPid + "  (3)" + std::string(20, ' ') + ": n\r\n");
}

TEST(OrbnDebug, WideMessagesAreWrittenLikeNarrowOnes) {
  DebugLog log;
  log.SetMask("1");
  OrbnDebug::Print(L"wide %d %ls", 5, L"text");
  OrbnDebug::Print(1, L"level %ls", L"one");
  OrbnDebug::Print(L"second");
  // Level 4 shares no bit with mask 1, so the expected text holds four lines for the five calls.
  OrbnDebug::Print(4, L"filtered");
  LinenoLog("w.cpp", 9).Print(1, L"at %d", 9);
  EXPECT_EQ(log.NewTextWithoutStamps(),
            "CIM Provider " + kPid + ": wide 5 text\r\n" + "CIM Provider INFORMATION " + kPid +
                ": level one\r\n" + "CIM Provider " + kPid + ": second\r\n" +
                "CIM Provider INFORMATION " + kPid + " w.cpp (9)" + std::string(15, ' ') +
                ": at 9\r\n");
}

// Each thread writes its own letter at its own length (200, 250, 300 or 350), so a line mixed from
// two threads shows as a wrong letter or length. All lines stay well below the 1024 limit and keep
// their line ends.
TEST(OrbnDebug, ConcurrentWritersKeepLinesWhole) {
  DebugLog log;
  log.SetMask("1");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      std::string body(200 + t * 50, char('a' + t));
      for (int i = 0; i < 100; ++i) OrbnDebug::Print(1, "w%d %s", t, body.c_str());
    });
  // The log is read only after all writers have ended, otherwise the count could miss lines still
  // to come.
  for (auto &w : writers) w.join();
  std::string text = log.NewTextWithoutStamps();
  std::regex line("CIM Provider INFORMATION " + kPid + ": w([0-3]) ([a-d]+)\r\n");
  size_t lines = 0;
  // The iterator searches, so it silently skips text that does not match. The two counts after the
  // loop make up for that: 4 × 100 whole lines and exactly as many newlines leave no room for a
  // broken one.
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it, ++lines) {
    int t = (*it)[1].str()[0] - '0';
    EXPECT_EQ((*it)[2].str(), std::string(200 + t * 50, char('a' + t)));
  }
  EXPECT_EQ(lines, 400u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 400);
}

// The log takes the name after the last slash. A module path without a slash, an empty one and a
// null one all fall back to wsplugin.
TEST(OrbnDebug, LogPathFromModulePath) {
  const struct {
    const char *module, *path;
  } cases[] = {
      {"/opt/zv/bin/fendrocli", "/var/tmp/fendrocli.log"},
      {"./fendrocli", "/var/tmp/fendrocli.log"},
      {"fendrocli", "/var/tmp/wsplugin.log"},
      {"", "/var/tmp/wsplugin.log"},
      {nullptr, "/var/tmp/wsplugin.log"},
  };
  for (const auto &c : cases) EXPECT_EQ(LogPathForModule(c.module), c.path);
  std::string longName = "/" + std::string(400, 'm');
  // The name is cut to 254 characters before ".log" is added, so the extension survives a name of
  // 400.
  EXPECT_EQ(LogPathForModule(longName.c_str()), "/var/tmp/" + std::string(254, 'm') + ".log");
}

TEST(OrbnDebug, RefusesLinksAndForeignFiles) {
  DebugLog log;
  log.SetMask("1");
  // symlink fails if the name is already taken, so an existing log has to go first.
  unlink(log.FilePath().c_str());
  std::string target = zvtest::hostDir() + "/victim";
  {
    int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ASSERT_EQ(symlink(target.c_str(), log.FilePath().c_str()), 0);
  OrbnDebug::Print(1, "through a link");
  // The target was created empty, so any text in it would have come through the link.
  EXPECT_EQ(zvtest::readFile(target), "");
  unlink(log.FilePath().c_str());

  // A second name of another file (hard link) is refused as well.
  ASSERT_EQ(link(target.c_str(), log.FilePath().c_str()), 0);
  OrbnDebug::Print(1, "through a hard link");
  EXPECT_EQ(zvtest::readFile(target), "");
  unlink(log.FilePath().c_str());
}

// The numbers are not contiguous: 100 is Debug, while 4 and 0 have no name and give "Unknown".
TEST(CoreLog, TypeNames) {
  const struct {
    int type;
    const char *name;
  } cases[] = {{1, "Info"}, {2, "Warning"}, {3, "Error"}, {100, "Debug"}, {4, "Unknown"}, {0, "Unknown"}};
  for (const auto &c : cases) EXPECT_STREQ(TranslateMessageTypeToString(c.type), c.name);
}

TEST(CoreLog, QuietByDefaultThenPrintsCutLines) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(CoreLogMessage(1, "hidden %d", 1), 0);
  // The switch works the other way round from what its name suggests: 0 turns the messages on and
  // 1 turns them off.
  ZV_setDebugMode(0);
  CoreLogMessage(3, "shown %s", "x");
  // The message is cut to 255 characters, "Debug: " (7) plus 248 letters, and loses its line end.
  CoreLogMessage(100, "%s", std::string(400, 'L').c_str());
  ZV_setDebugMode(1);
  CoreLogMessage(1, "hidden again");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Error: shown x\r\n" + ("Debug: " + std::string(248, 'L')));
}

TEST(TraceFiles, APILogAppendsQuotedTextPrivately) {
  std::string path = zvtest::rootPath("/tmp/APILog.txt");
  unlink(path.c_str());
  unlink(zvtest::rootPath("/tmp/HashLog.txt").c_str());
  EXPECT_EQ(APILog("one"), 0);
  // The text is quoted as it stands, so its own newline lands before the closing quote.
  EXPECT_EQ(APILog("two\n"), 0);
  EXPECT_EQ(HashLog("h"), 0);
  EXPECT_EQ(zvtest::readFile(path), "Debug:\"one\" \nDebug:\"two\n\" \n");
  EXPECT_EQ(zvtest::readFile(zvtest::rootPath("/tmp/HashLog.txt")), "Debug:\"h\" \n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TraceFiles, OpenFailureIsReportedOnStandardError) {
  std::string path = zvtest::rootPath("/tmp/APILog.txt");
  unlink(path.c_str());
  std::string target = zvtest::hostDir() + "/apilog-target";
  // The link points at a file that does not exist. Opening through it with creation would make
  // that file, which the last check rules out.
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(APILog("x"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  // Error 40 (0x28) is ELOOP on Linux, the result of refusing a link at the last part of a path.
  // APILog still returns 0, so a caller cannot learn of the failure from the result.
  EXPECT_EQ(err.rfind("Cannot open APILog.txt from APILog errno:  0x28, 40, ", 0), 0u) << err;
  EXPECT_NE(err.find("\nCurrent working dir: "), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(target));
  unlink(path.c_str());
}

// Between two lines the file may be removed, moved away, replaced by a link or given a second
// name: each line meets the file as a fresh open would.
TEST(TraceFiles, EachLineMeetsTheFileAsAFreshOpenWould) {
  const std::string path = zvtest::rootPath("/tmp/APILog.txt");
  const std::string aside = zvtest::hostDir() + "/apilog-aside";
  const struct {
    const char *name;
    // A plain function pointer is enough because the lambdas capture nothing and get both paths as
    // arguments.
    void (*change)(const std::string &path, const std::string &aside);
    const char *after;  // the trace file's text after the second line; nullptr: refused
    const char *aside;  // the text left at `aside`
  } cases[] = {
      {"removed", [](const std::string &p, const std::string &) { unlink(p.c_str()); }, "Debug:\"2\" \n", nullptr},
      {"moved away", [](const std::string &p, const std::string &a) { rename(p.c_str(), a.c_str()); },
       "Debug:\"2\" \n", "Debug:\"1\" \n"},
      {"replaced by a link",
       [](const std::string &p, const std::string &a) {
         // The link leads to the very file that held the first line, so a followed link would show
         // as a second line at the aside path.
         rename(p.c_str(), a.c_str());
         symlink(a.c_str(), p.c_str());
       },
       nullptr, "Debug:\"1\" \n"},
      {"given a second name", [](const std::string &p, const std::string &a) { link(p.c_str(), a.c_str()); },
       nullptr, "Debug:\"1\" \n"},
      {"left alone", [](const std::string &, const std::string &) {}, "Debug:\"1\" \nDebug:\"2\" \n", nullptr},
  };
  for (const auto &c : cases) {
    // Both names are cleared for each case, since the previous one may have left a link, a moved
    // file or a second name.
    unlink(path.c_str());
    unlink(aside.c_str());
    ASSERT_EQ(APILog("1"), 0);
    c.change(path, aside);
    // Capture starts after the first line, so a report can only come from the second.
    testing::internal::CaptureStderr();
    EXPECT_EQ(APILog("2"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.after) {
      EXPECT_EQ(err, "") << c.name;
      EXPECT_EQ(zvtest::readFile(path), c.after) << c.name;
    } else {
      EXPECT_EQ(err.rfind("Cannot open APILog.txt from APILog", 0), 0u) << c.name << ": " << err;
    }
    if (c.aside) {
      EXPECT_EQ(zvtest::readFile(aside), c.aside) << c.name;
    }
  }
  unlink(path.c_str());
  unlink(aside.c_str());
}

// A batch holds its lines, in order, until the last open batch ends or the held text grows
// large; a file that cannot be opened then is reported for each line.
TEST(TraceFiles, ABatchWritesItsLinesInOrderWhenTheLastBatchEnds) {
  const std::string path = zvtest::rootPath("/tmp/APILog.txt");
  const std::string hash = zvtest::rootPath("/tmp/HashLog.txt");
  unlink(path.c_str());
  unlink(hash.c_str());
  ASSERT_EQ(APILog("1"), 0);
  {
    OrbnTraceBatch outer;
    APILog("2");
    HashLog("h");
    {
      // Ending the inner batch writes nothing while the outer one is open, as the two checks after
      // this block show.
      OrbnTraceBatch inner;
      APILog("3");
    }
    EXPECT_EQ(zvtest::readFile(path), "Debug:\"1\" \n");
    EXPECT_FALSE(std::filesystem::exists(hash));
  }
  EXPECT_EQ(zvtest::readFile(path), "Debug:\"1\" \nDebug:\"2\" \nDebug:\"3\" \n");
  EXPECT_EQ(zvtest::readFile(hash), "Debug:\"h\" \n");

  unlink(path.c_str());
  const std::string line(200, 'x');
  {
    OrbnTraceBatch big;
    // Each line takes 210 bytes, 200 of text and 10 for the Debug:" and closing parts, so 400
    // lines make 84000 bytes. That is enough for some to be written early.
    for (int i = 0; i < 400; ++i) APILog(line.c_str());
    EXPECT_GT(zvtest::readFile(path).size(), 0u) << "a large batch is written before it ends";
  }
  EXPECT_EQ(zvtest::readFile(path).size(), 400 * (line.size() + 10));

  unlink(path.c_str());
  const std::string target = zvtest::hostDir() + "/apilog-target";
  testing::internal::CaptureStderr();
  {
    OrbnTraceBatch refused;
    APILog("a");
    APILog("b");
    // The link appears while both lines are still held, so the refusal happens when the batch ends
    // and is reported once for each line.
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  std::string err = testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = err.find("Cannot open APILog.txt from APILog"); at != std::string::npos;
       at = err.find("Cannot open APILog.txt from APILog", at + 1))
    ++reports;
  EXPECT_EQ(reports, 2u) << err;
  EXPECT_FALSE(std::filesystem::exists(target));
  unlink(path.c_str());
}

TEST(TraceFiles, DebugPrintGoesToTheTraceFile) {
  std::string path = zvtest::rootPath("/tmp/APILog.txt");
  unlink(path.c_str());
  // The second string is cut from 600 to 511 characters, and a newline is added inside the quotes.
  ZVDM_DebugPrint(OrbnStringT<char>("a"), OrbnStringT<char>(std::string(600, 'b')));
  EXPECT_EQ(zvtest::readFile(path),
            "Debug:\"ZVDM_DebugPrint: a : " + std::string(511, 'b') + "\n\" \n");
}

}  // namespace

// The real program, run with given words and input, compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"

namespace {

using zvtest::runFendrocli;

// The prompt and the command line share this text, but a prompt run ends after it, while a run
// with help in its arguments goes on with kReadme. Line ends are CR LF and belong to the
// comparison.
const std::string kHelp =
    "\r\nFollowing is the list of available commands.\r\nFor detailed information of each command, "
    "please type 'command ?'\r\n"
    "All commands are case insensitive.\r\n\r\n"
    "q           : quit the program\r\n"
    "log         : log all command input and output to a file\r\n"
    "version     : display version of this program\r\n"
    "help        : list of available commands\r\n"
    "adapter     : use this command to get/set/list Zavren adapters\r\n"
    "port        : use this command to get/set/list Zavren ports\r\n"
    "nic         : use this command to get/set/list NIC information of Zavren adapters\r\n"
    "fcoe        : use this command to get/set/list FCoE information of Zavren adapters\r\n"
    "iscsi       : use this command to get/set/list iSCSI information of Zavren adapters\r\n";
// Expected after kHelp for "help", "help ?" and "/H" given as arguments, and absent when the same
// list is asked for at the prompt.
const std::string kReadme =
    "\nFor a complete help. Please refer to ZESXCLI_Readme.txt in the same folder.\r\n";
// As an argument error this goes with status 7 in the debug log; at the prompt the same text
// leaves the final status at 0, because the later q ends the run normally.
const std::string kUnknown = "Unknown command or invalid target identifier!\r\n";
const std::string kParamError = "Command parameter Error!\r\n";
// Ends in a bare LF, unlike the CR LF of its neighbours, so the constants cannot share one
// line-end helper.
const std::string kParseError = "Error parsing command input string!\n";
const std::string kBanner = "Zavren Meridane ESX cli Plugin v1.0.0\r\n";
const std::string kVersionUsage = "Usage: version\r\n    display version of this program.\r\n";
const std::string kQuitUsage = "Usage: q\r\n    return to the parent prompt.\r\n";
const std::string kLogUsage =
    "Usage: log [<filename>]\r\n    filename    : The file to log all the output to. \r\n"
    "                    If no filename is supplied, the currently open log \r\n"
    "                    file will be closed.\r\n";

// The size test must come first: with a tail longer than s the subtraction would wrap around and
// compare would throw instead of returning false.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Builds the closing line of the debug log, for example "main: Program Exit Code: (7)" for status
// 7, followed by LF CR LF. The number is the command's status, not the exit code the shell sees.
std::string ExitLine(unsigned status) {
  return "main: Program Exit Code: (" + std::to_string(status) + ")\n\r\n";
}

// One run of the program: the words it gets, the bytes on its standard input and the whole of its
// standard output. The process exit code has no field because the table expects 0 throughout, even
// where status is 7.
struct Transcript {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected;
  int status;  // the command status in the debug log
};

// Each line read at the prompt costs one "$>" in the output, so "version\nq\n" gives a prompt, the
// banner and a second prompt that q answers. The prompt cases finish with q, since running out of
// input would lead to the wait and message tested in EndOfInputWaitsThenQuits.
TEST(FendrocliTranscript, CommandLineAndPromptTranscripts) {
  // Longer than the 2047 characters a prompt line may hold. The word "version" behind it must not
  // run, so a single parse error is expected and no banner.
  const std::string longLine(3000, 'a');
  // At the limit, 2040 blanks plus the 7 letters of "version" make 2047 characters: the command
  // runs and its line end is left over, which explains the third prompt. Inputs with a NUL give
  // their length explicitly, because a string built from a plain literal would stop at that byte;
  // 8 + 2039 again fills 2047 characters before the rest of the line.
  const std::vector<Transcript> cases = {
      {"help", {"help"}, "", kHelp + kReadme, 0},
      {"version does nothing", {"version"}, "", "", 0},
      {"q does nothing", {"q"}, "", "", 0},
      {"q as an option value", {"-t", "adapter", "list", "-x", "Q"}, "", "", 0},
      {"unknown target", {"-t", "nosuch", "list"}, "", kUnknown, 7},
      {"switch after a word is a word", {"-t", "adapter", "-eng", "list"}, "", kUnknown, 7},
      {"prompt version", {}, "version\nq\n", "$>" + kBanner + "$>", 0},
      {"switches then prompt", {"-ENG", "-Debug"}, "VERSION\nq\n", "$>" + kBanner + "$>", 0},
      {"prompt help", {}, "help\nq\n", "$>" + kHelp + "$>", 0},
      {"hidden help alias", {}, "/?\nq\n", "$>" + kHelp + "$>", 0},
      {"help ignores words", {}, "help me\nq\n", "$>" + kHelp + "$>", 0},
      {"version ?", {}, "version ?\nq\n", "$>" + kVersionUsage + "$>", 0},
      {"log ?", {}, "log ?\nq\n", "$>" + kLogUsage + "$>", 0},
      {"q ?", {}, "q ?\nq\n", "$>" + kQuitUsage + "$>", 0},
      {"help ? is the help", {"help", "?"}, "", kHelp + kReadme, 0},
      {"alias in another case", {"/H"}, "", kHelp + kReadme, 0},
      {"version with a word", {}, "version x\nq\n", "$>" + kParamError + kVersionUsage + "$>", 0},
      {"q with a word", {}, "q now\nq\n", "$>" + kParamError + kQuitUsage + "$>", 0},
      {"lone group", {}, "adapter\nq\n", "$>" + kUnknown + "$>", 0},
      {"group pair without verb", {}, "-t adapter info\nq\n", "$>" + kUnknown + "$>", 0},
      {"unbalanced quote", {}, "version \"x\nq\n", "$>" + kParseError + "$>", 0},
      {"blank lines", {}, "\n   \t\nq\n", "$>$>$>", 0},
      {"over-long line is not run", {}, longLine + " version\nq\n", "$>" + kParseError + "$>", 0},
      // Its line end is read on its own, as an empty line.
      {"2047 characters fit", {}, std::string(2040, ' ') + "version\nq\n", "$>" + kBanner + "$>$>", 0},
      // A NUL byte neither hides an over-long line nor leaves the rest of its line to run.
      {"over-long line with a NUL", {},
       std::string("version\0", 8) + std::string(2039, 'x') + " -t adapter listcli\nq\n", "$>" + kParseError + "$>",
       0},
      {"NUL ends the command", {}, std::string("version\0 -t adapter listcli\nq\n", 30), "$>" + kBanner + "$>", 0},
      {"NUL before the line end", {}, std::string("q x\0\nq\n", 8), "$>" + kParamError + kQuitUsage + "$>", 0},
  };
  for (const Transcript& t : cases) {
    SCOPED_TRACE(t.name);
    // DEBUG_LEVEL=1 goes with the check of the exit line, which is looked for in the debug log and
    // not in the output.
    zvtest::RunResult r = runFendrocli(t.args, t.input, {"DEBUG_LEVEL=1"});
    EXPECT_EQ(r.out, t.expected);
    // A failed command still exits with 0: "nosuch" as target gives 0 here and 7 in the log line
    // below.
    EXPECT_EQ(r.exitCode, 0);
    // The log is not cleared between cases, so just its end is compared.
    EXPECT_TRUE(EndsWith(zvtest::debugLog(), ExitLine(t.status))) << zvtest::debugLog();
  }
}

// Gives the content of a log the program created and stores its permission bits in *mode. If the
// file is not there, the result is "<missing>" and *mode keeps the caller's value.
std::string ReadPrivate(const std::string& hostPath, mode_t* mode) {
  std::string real = zvtest::rootPath(hostPath);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) return "<missing>";
  *mode = st.st_mode & 07777;
  // The log is created write-only (0200), so an ordinary user could not read it back. The mode has
  // to be recorded before this call changes it.
  chmod(real.c_str(), 0600);
  return zvtest::readFile(real);
}

TEST(FendrocliTranscript, LogCopiesPromptTextButNotItsOwnLine) {
  // Copying starts once the log command has run, so the file opens with the next prompt. The typed
  // words are written to the file although they do not show in the program's output. The second
  // log closes the file after its own line was copied, and the last prompt and q are missing from
  // it.
  zvtest::RunResult r = runFendrocli({}, "log /tmp/t.log\nhelp\nlog\nq\n");
  EXPECT_EQ(r.out, "$>$>" + kHelp + "$>$>");
  mode_t mode = 0;
  EXPECT_EQ(ReadPrivate("/tmp/t.log", &mode), "$>help\n" + kHelp + "$>log\n");
  // Owner write and nothing else: 0200 as the program left it, before ReadPrivate opened it up.
  EXPECT_EQ(mode, 0200u);
}

TEST(FendrocliTranscript, LogWithNewNameMovesTheCopy) {
  // The line that names b.log is still copied to a.log, and b.log takes over from the following
  // prompt. As no bare log closes b.log, it also receives the final q.
  zvtest::RunResult r = runFendrocli({}, "log /tmp/a.log\nlog /tmp/b.log\nversion\nq\n");
  EXPECT_EQ(r.out, "$>$>$>" + kBanner + "$>");
  mode_t mode = 0;
  EXPECT_EQ(ReadPrivate("/tmp/a.log", &mode), "$>log /tmp/b.log\n");
  EXPECT_EQ(ReadPrivate("/tmp/b.log", &mode), "$>version\n" + kBanner + "$>q\n");
}

TEST(FendrocliTranscript, LogThatCannotBeCreatedNamesTheFile) {
  // The searches below look anywhere in the log, so text from an earlier run must not be there to
  // satisfy them.
  zvtest::clearDebugLog();
  zvtest::RunResult r = runFendrocli({}, "log /tmp/no/such/dir/x.log\nq\n", {"DEBUG_LEVEL=1"});
  // A failed log command does not end the session: the prompt returns and q is still read.
  EXPECT_EQ(r.out, "$>Failed to create file /tmp/no/such/dir/x.log\n$>");
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = zvtest::debugLog();
  // The number is errno: 2 is ENOENT, from the missing folder /tmp/no/such/dir.
  EXPECT_NE(log.find(": open() /tmp/no/such/dir/x.log failed 2 (No such file or directory)\n\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(": Exiting the program...\r\n\r\n"), std::string::npos) << log;
}

TEST(FendrocliTranscript, EndOfInputWaitsThenQuits) {
  time_t before = time(nullptr);
  zvtest::RunResult r = runFendrocli({}, "", {"DEBUG_LEVEL=1"});
  // time() counts whole seconds, and a wait of 4 seconds or more can never measure less than 4
  // this way.
  EXPECT_GE(time(nullptr) - before, 4);
  EXPECT_EQ(r.out, "$>Unknown input problem!\r\nQuit...\r\n");
  EXPECT_EQ(r.exitCode, 0);
  // Status 4 marks the end of input in the log, while the process itself exits with 0.
  EXPECT_TRUE(EndsWith(zvtest::debugLog(), ExitLine(4)));
}

TEST(FendrocliTranscript, SigtermEndsTheProcessBySigint) {
  zvtest::clearDebugLog();
  zvtest::RunResult r = zvtest::runWithSignal({}, "$>", SIGTERM, "", "", {"DEBUG_LEVEL=1"});
  EXPECT_EQ(r.out, "$>");
  // SIGTERM is sent, yet the parent must see a death by SIGINT. A caller that checks the
  // terminating signal depends on this difference.
  EXPECT_EQ(r.termSignal, SIGINT);
  const std::string log = zvtest::debugLog();
  EXPECT_NE(log.find(" CIM Provider "), std::string::npos);
  // The closing text must be the last thing logged. Together with the absent exit line it shows
  // that the process did not leave through the normal end of main.
  EXPECT_TRUE(EndsWith(log, ": \r\nClosing...\r\n\r\n")) << log;
  EXPECT_EQ(log.find("Program Exit Code"), std::string::npos);
}

TEST(FendrocliTranscript, SigquitAtThePromptShowsItAgain) {
  zvtest::clearDebugLog();
  time_t before = time(nullptr);
  // The second "$>" is the prompt shown again after the break; the q that follows is then read as
  // usual, which gives exit code 0 and status 0.
  zvtest::RunResult r = zvtest::runWithSignal({}, "$>", SIGQUIT, "$>$>", "q\n", {"DEBUG_LEVEL=1"});
  EXPECT_EQ(r.out, "$>$>");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_LT(time(nullptr) - before, 4);  // no end-of-input wait
  const std::string log = zvtest::debugLog();
  EXPECT_NE(log.find("\r\nBreaking...\r\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(log, ExitLine(0)));
}

TEST(FendrocliTranscript, SigquitCutsTheEndOfInputWaitShort) {
  zvtest::clearDebugLog();
  time_t before = time(nullptr);
  // Input is already at its end here, so the signal meets the program in its end-of-input wait and
  // not in a read that could still deliver a line.
  zvtest::RunResult r = zvtest::runWithSignalAtEndOfInput({}, "$>", SIGQUIT, {"DEBUG_LEVEL=1"});
  const time_t took = time(nullptr) - before;
  // One wait cut short, then a full one after the prompt came back.
  EXPECT_EQ(r.out, "$>$>Unknown input problem!\r\nQuit...\r\n");
  EXPECT_EQ(r.exitCode, 0);
  // The lower bound comes from the one wait that runs in full, the upper bound from the one that
  // was cut: two full waits would take about twice as long as one.
  EXPECT_GE(took, 4);
  EXPECT_LT(took, 9);
  const std::string log = zvtest::debugLog();
  EXPECT_NE(log.find("\r\nBreaking...\r\n"), std::string::npos);
  // The break does not change how the session ends: the second wait runs out and leaves the
  // end-of-input status 4.
  EXPECT_TRUE(EndsWith(log, ExitLine(4))) << log;
}

// Every file of the host folder below `limit` bytes that holds `text`.
std::vector<std::string> HostFilesHolding(const std::string& text, size_t limit = 4u << 20) {
  // An empty result means that no file examined holds the text, which is what the callers compare
  // against.
  std::vector<std::string> hits;
  for (const auto& e : std::filesystem::recursive_directory_iterator(zvtest::hostDir())) {
    // The order matters: file_size is asked of regular files alone, as it fails on folders, and a
    // FIFO is skipped before readFile could block on it. The default limit is 4194304 bytes, and a
    // file of exactly that size is still read.
    if (!e.is_regular_file() || e.file_size() > limit) continue;
    if (zvtest::readFile(e.path().string()).find(text) != std::string::npos) hits.push_back(e.path().string());
  }
  return hits;
}

TEST(FendrocliTranscript, ClosedStandardStreamsAreOpenedOnDevNull) {
  // Output: the XML goes nowhere, and into no file of the host.
  zvtest::clearDebugLog();
  zvtest::RunResult r = zvtest::runWithClosedStream({"-t", "port", "list"}, 1, {}, {"DEBUG_LEVEL=1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(EndsWith(zvtest::debugLog(), ExitLine(0)));
  EXPECT_EQ(HostFilesHolding("<?xml version="), std::vector<std::string>{});

  // Errors: the library trace goes nowhere, the listing is as ever.
  const std::string list = runFendrocli({"-t", "adapter", "listcli"}, "").out;
  // Stream 2 is standard error, where DebugLevel=1 sends the library trace. The listing must match
  // the one from an undisturbed run.
  r = zvtest::runWithClosedStream({"-t", "adapter", "listcli"}, 2, {}, {"DebugLevel=1"});
  EXPECT_EQ(r.out, list);
  EXPECT_EQ(HostFilesHolding("XMAPI["), std::vector<std::string>{});

  // Input: the prompt reads the end of input, not a file of the host. A break shows the
  // prompt again without the end-of-input wait; SIGINT then ends it.
  const std::string lockBefore = zvtest::readFile(zvtest::hostDir() + "/lock");
  // With descriptor 0 free, a file such as the lock could become standard input and be read as
  // commands. SIGQUIT and SIGINT are used because no q can be typed on a closed input.
  r = zvtest::runWithClosedStream({}, 0, {{"$>", SIGQUIT}, {"$>$>", SIGINT}});
  EXPECT_EQ(r.out, "$>$>");
  EXPECT_EQ(r.termSignal, SIGINT);
  EXPECT_EQ(zvtest::readFile(zvtest::hostDir() + "/lock"), lockBefore);

  // The same when a library loaded before main opens a file of the host in its constructor:
  // the standard streams were there before it ran, so the prompt never reads that file.
  const std::string lines = zvtest::rootPath("/tmp/lines.txt");
  // The temporary stream is closed at the end of this statement, so the line is on disk before the
  // program starts. Were the file taken for standard input, its "help" would put kHelp in the
  // output.
  std::ofstream(lines) << "help\n";
  // May be null when the variable is unset; the options below then start with an empty part before
  // the colon.
  const char* asan = getenv("ASAN_OPTIONS");
  // AddressSanitizer refuses to start when another library is loaded ahead of its runtime, as
  // LD_PRELOAD does here, so that check is turned off while the options already set are kept.
  r = zvtest::runWithClosedStream({}, 0, {{"$>", SIGQUIT}, {"$>$>", SIGINT}},
                                  {"LD_PRELOAD=" OPEN_AT_LOAD_PATH, "ZVTEST_OPEN_AT_LOAD=" + lines,
                                   std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
  EXPECT_EQ(r.out, "$>$>");
  EXPECT_EQ(r.termSignal, SIGINT);
  unlink(lines.c_str());
}

TEST(FendrocliTranscript, LibraryLogsRefuseLinksAndFifos) {
  const std::vector<std::string> logs = {"/var/tmp/zvmapiesx.log", "/var/tmp/libzvbvis.log",
                                         "/var/tmp/libzvbvfc.log"};
  const std::vector<std::string> env = {"DebugLevel=1", "ZVBVIS_API_DEBUG=7", "ZVBVFC_API_DEBUG=7"};
  // Old logs go first, so that what is found after the next run was written by that run.
  for (const std::string& log : logs) unlink(zvtest::rootPath(log).c_str());
  const std::string list = runFendrocli({"-t", "adapter", "list"}, "", env).out;
  // Proves that these variables really switch the three logs on. Without it, the later checks that
  // nothing was written would pass even with logging off.
  for (const std::string& log : logs) EXPECT_NE(zvtest::readFile(zvtest::rootPath(log)), "") << log;

  // A second name of another file: that file is never appended to.
  const std::string victim = zvtest::rootPath("/var/tmp/victim");
  for (const std::string& log : logs) {
    unlink(zvtest::rootPath(log).c_str());
    // If open fails, close(-1) returns -1, so this one assertion covers both calls. All three log
    // names end up as hard links to the same victim.
    ASSERT_EQ(close(open(victim.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)), 0);
    ASSERT_EQ(link(victim.c_str(), zvtest::rootPath(log).c_str()), 0);
  }
  zvtest::RunResult r = runFendrocli({"-t", "adapter", "list"}, "", env);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(zvtest::readFile(victim), "");

  // A FIFO: no hang in open, nothing written.
  for (const std::string& log : logs) {
    unlink(zvtest::rootPath(log).c_str());
    // Opening a FIFO for writing blocks until a reader comes, and there is none here, so a plain
    // open would hang the run.
    ASSERT_EQ(mkfifo(zvtest::rootPath(log).c_str(), 0600), 0);
  }
  r = runFendrocli({"-t", "adapter", "list"}, "", env);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, list);
  // The FIFOs must not stay behind in the shared folder, where later tests run the program again.
  for (const std::string& log : logs) unlink(zvtest::rootPath(log).c_str());
  unlink(victim.c_str());
}

// Puts a file with exactly this content and mode at a host path. A failed assertion returns from
// this helper alone, and the calling test goes on.
void PlantFile(const std::string& hostPath, const std::string& text, mode_t mode) {
  const std::string path = zvtest::rootPath(hostPath);
  // Removing the name first means a link left there is not written through.
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  // The mode is set separately because open applies the umask: with 022, a request for 0666 would
  // yield 0644.
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A log others may write is left as it is, and the command says why on standard error.
TEST(FendrocliTranscript, LogsOthersMayWriteAreLeftAndNamed) {
  // The first four belong to the four variables set below or their libraries; the trace in /tmp is
  // written without a variable of its own, as the next test shows.
  const std::vector<std::string> logs = {"/var/tmp/zvmapiesx.log", "/var/tmp/fendrocli.log", "/var/tmp/libzvbvis.log",
                                         "/var/tmp/libzvbvfc.log", "/tmp/APILog.txt"};
  for (const std::string& log : logs) PlantFile(log, "keep\n", 0666);
  const zvtest::RunResult r = runFendrocli({"-t", "adapter", "list"}, "",
                                           {"DEBUG_LEVEL=1", "DebugLevel=1", "ZVBVIS_API_DEBUG=7", "ZVBVFC_API_DEBUG=7"});
  EXPECT_EQ(r.exitCode, 0);
  for (const std::string& log : logs) {
    const std::string path = zvtest::rootPath(log);
    EXPECT_EQ(zvtest::readFile(path), "keep\n") << log;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << log;
    // The program must not repair the mode either: 0666 stays 0666.
    EXPECT_EQ(st.st_mode & 0777, 0666u) << log;
    const std::string says = log + " is not used: it is writable by group or others\n";
    EXPECT_NE(r.err.find(says), std::string::npos) << says;
    // First and last position are equal when the text occurs once. They are also equal when it is
    // missing, so the check above is needed too.
    EXPECT_EQ(r.err.find(says), r.err.rfind(says)) << "said once: " << says;
    unlink(path.c_str());
  }
}

// The trace file is bounded: one that a line would take past 1 MiB becomes APILog.txt.1 (the
// one before goes), and the lines go on in a new one, as they were.
TEST(FendrocliTranscript, TheTraceFileIsBoundedKeepingOnePrevious) {
  const std::string trace = zvtest::rootPath("/tmp/APILog.txt"), prev = trace + ".1";
  // One record is 29 bytes, and 36155 of them make 1048495, the first multiple past 1048476. That
  // leaves 81 bytes below 1 MiB, room for two more such records, so an ordinary run has to move
  // the file.
  std::string full;
  while (full.size() < (1u << 20) - 100) full += "Debug:\"crc32() - crc = 1 \n\" \n";
  PlantFile("/tmp/APILog.txt", full, 0600);
  PlantFile("/tmp/APILog.txt.1", "older\n", 0600);
  EXPECT_EQ(runFendrocli({"-t", "adapter", "list"}, "").exitCode, 0);
  const std::string moved = zvtest::readFile(prev), now = zvtest::readFile(trace);
  // The moved file may be longer than `full`, because records that still fitted were added first.
  // That it starts with `full` also shows that "older" was replaced.
  EXPECT_EQ(moved.compare(0, full.size(), full), 0) << "the full file, with what still fitted";
  EXPECT_LE(moved.size(), 1u << 20);
  EXPECT_GT(now.size(), 0u);
  EXPECT_LE(now.size(), 1u << 20);
  // Searching backwards from position 0 tests for a prefix. A record holds a line break of its
  // own, so the new file is checked for a record's opening here and its ending below: no record
  // may be split between the files.
  EXPECT_EQ(now.rfind("Debug:\"", 0), 0u);
  EXPECT_EQ(now.substr(now.size() - 3), "\" \n");

  // A name that cannot be taken for the previous file: the full one is emptied instead.
  unlink(prev.c_str());
  // A file cannot be renamed onto a folder, which forces the fallback.
  ASSERT_EQ(mkdir(prev.c_str(), 0700), 0);
  PlantFile("/tmp/APILog.txt", full, 0600);
  EXPECT_EQ(runFendrocli({"-t", "adapter", "list"}, "").exitCode, 0);
  EXPECT_LE(zvtest::readFile(trace).size(), 1u << 20);
  // Succeeds on an empty folder alone, so it also shows that nothing was put inside.
  EXPECT_EQ(rmdir(prev.c_str()), 0);
}

// The program looks for its libraries beside it and in the system's folders, never in the
// folder it is started from: libraries planted there under the names it needs change nothing.
TEST(FendrocliTranscript, LibrariesAreNotLookedForInTheWorkingFolder) {
  // The reference run, made before the working folder changes.
  const zvtest::RunResult here = runFendrocli({"version"}, "");
  ASSERT_EQ(here.exitCode, 0);
  // Must be a writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/zvplant.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const char* planted[] = {"libtcl8.6.so", "libstdc++.so.6", "libgcc_s.so.1", "libc.so.6", "libz.so.1",
                           "libm.so.6",    "libzvos.so",     "libzvsim.so"};
  // Plain text under a library's name: if the loader picked one up, the program would fail to
  // start.
  for (const char* name : planted) std::ofstream(dir + "/" + name) << "not a library\n";
  char back[4096];
  ASSERT_NE(getcwd(back, sizeof back), nullptr);
  // The working folder belongs to the whole test process and is inherited by the program it
  // starts, so it is put back right after the run and before the results are checked.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const zvtest::RunResult there = runFendrocli({"version"}, "");
  ASSERT_EQ(chdir(back), 0);
  EXPECT_EQ(there.exitCode, 0) << there.err;
  EXPECT_EQ(there.out, here.out);
  for (const char* name : planted) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace

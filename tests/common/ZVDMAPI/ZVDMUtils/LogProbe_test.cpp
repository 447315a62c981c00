// Runs a real program against the test root and reads the files it wrote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_root.h"

// Starts the separate probe program with a chosen argv[0] and environment, waits for it and
// compares the log files it leaves below the test root. Each test removes old logs first, because
// runs share those files, then calls runProbe and strips times and process numbers with unstamped.
extern char **environ;

namespace {

struct ProbeRun {
  // Stays -1 if the program can't be started, which WIFEXITED doesn't take for a normal exit.
  int status = -1;
  std::string out;
};

// Runs the probe under the given argv[0]: the name the program sees as its own.
ProbeRun runProbe(const std::string &argv0, const std::vector<std::string> &extraEnv) {
  std::string outFile = zvtest::hostDir() + "/probe.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env{"ZV_SIMHOST=" + zvtest::hostDir()};
  // Inherited copies of both variables are dropped, so the caller's own debug level can't change
  // the result.
  for (char **e = environ; *e; ++e)
    if (strncmp(*e, "ZV_SIMHOST=", 11) && strncmp(*e, "DEBUG_LEVEL=", 12)) env.push_back(*e);
  for (auto &e : extraEnv) env.push_back(e);
  std::vector<char *> envp, argv{const_cast<char *>(argv0.c_str()), const_cast<char *>("hello"), nullptr};
  // These pointers borrow from env, which must not grow after this point.
  for (auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  ProbeRun r;
  // The file to run is given apart from argv[0], so a bare name there still starts the probe.
  if (posix_spawn(&pid, ZV_LOGPROBE, &fa, nullptr, argv.data(), envp.data()) == 0)
    waitpid(pid, &r.status, 0);
  posix_spawn_file_actions_destroy(&fa);
  r.out = zvtest::readFile(outFile);
  return r;
}

std::string unstamped(const std::string &s) {
  static const std::regex stamp(R"((^|\n)\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} )");
  static const std::regex pid(R"(CIM Provider (\S+ +)?\d+)");
  // $1 keeps the line break before a stamp, and the level word with its padding before the process
  // number.
  return std::regex_replace(std::regex_replace(s, stamp, "$1"), pid, "CIM Provider $1PID");
}

TEST(LogProbe, ProgramLogsUnderItsOwnNameAndTracesCrc) {
  const std::string name = std::filesystem::path(ZV_LOGPROBE).filename().string();
  std::string log = zvtest::rootPath("/var/tmp/" + name + ".log");
  std::filesystem::remove(log);
  std::filesystem::remove(zvtest::rootPath("/tmp/APILog.txt"));
  // Level 1 lets the INFORMATION line through but no WARNING; level 2 in the next test does the
  // reverse.
  ProbeRun r = runProbe(ZV_LOGPROBE, {"DEBUG_LEVEL=1"});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
  EXPECT_EQ(r.out, "") << "standard output stays clean";
  EXPECT_EQ(unstamped(zvtest::readFile(log)),
            "CIM Provider PID: STARTING probe::main()\r\n"
            "CIM Provider INFORMATION PID: probe hello\r\n"
            "CIM Provider PID: RETURNING probe::main()\r\n");
  EXPECT_EQ(zvtest::readFile(zvtest::rootPath("/tmp/APILog.txt")),
            "Debug:\"crc32() - crc = 3395655888 \n\" \n");
}

TEST(LogProbe, LevelSelectsAndBareNameFallsBackToWsplugin) {
  std::string log = zvtest::rootPath("/var/tmp/wsplugin.log");
  std::filesystem::remove(log);
  const std::string name = std::filesystem::path(ZV_LOGPROBE).filename().string();
  // With no directory in argv[0], the log goes to wsplugin.log.
  ProbeRun r = runProbe(name, {"DEBUG_LEVEL=2"});
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
  EXPECT_EQ(unstamped(zvtest::readFile(log)),
            "CIM Provider PID: STARTING probe::main()\r\n"
            "CIM Provider WARNING     PID logprobe.cpp (14)       : at line\r\n"
            "CIM Provider PID: RETURNING probe::main()\r\n");

  // The log of the first run must go, or the check for a missing file would find it.
  std::filesystem::remove(log);
  r = runProbe(name, {});
  EXPECT_FALSE(std::filesystem::exists(log)) << "no DEBUG_LEVEL, no log file";
}

}  // namespace

// zv-diag-hold, built beside the test binary, holding the diagnostic lock of one function of
// the simulated host in use: its first line is the status of its InitDiag; it releases the
// lock and ends when its input closes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libgen.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zvtest {

struct HoldProgram {
  pid_t pid = -1;
  int in = -1, out = -1;
  explicit HoldProgram(const char *service) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    std::string prog = std::string(dirname(self)) + "/zv-diag-hold";
    int toChild[2], fromChild[2];
    // Close-on-exec: no other holder keeps this one's input open.
    EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      execl(prog.c_str(), prog.c_str(), service, (char *)nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
  }
  std::string line() {
    std::string l;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') l += c;
    return l;
  }
  int release() {
    close(in);
    int st = 0;
    waitpid(pid, &st, 0);
    close(out);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

}  // namespace zvtest

// A program beside the test's binary (zv-fwreq, fendrocli) run as its own process: its
// standard output and whether a signal ended it (a `kill` fault).
#pragma once

#include <libgen.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zvtest {

struct FwReqRun {
  std::string out;
  bool killed = false;
};

inline FwReqRun runProgram(const char *name, const std::vector<std::string> &args) {
  FwReqRun r;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  const std::string prog = std::string(dirname(self)) + "/" + name;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<char *> argv{const_cast<char *>(prog.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char buf[256];
  ssize_t got;
  while ((got = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, (size_t)got);
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.killed = WIFSIGNALED(st);
  return r;
}

inline FwReqRun runFwReq(const std::vector<std::string> &args) { return runProgram("zv-fwreq", args); }

}  // namespace zvtest

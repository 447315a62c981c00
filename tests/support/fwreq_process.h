// A program beside the test's binary (zv-fwreq, fendrocli) run as its own process: its
// standard output and error, whether a signal ended it (a `kill` fault, a sanitizer's abort)
// and its peak memory.
#pragma once

#include <libgen.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zvtest {

struct FwReqRun {
  std::string out, err;
  bool killed = false;
  long maxRssKb = 0;
};

inline FwReqRun runProgram(const char *name, const std::vector<std::string> &args) {
  FwReqRun r;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  const std::string prog = std::string(dirname(self)) + "/" + name;
  int out[2], err[2];
  if (pipe(out) != 0) return r;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char *> argv{const_cast<char *>(prog.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // Both streams at once: a long report on one must not stall the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string *into[2] = {&r.out, &r.err};
  int live = 2;
  while (live > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        into[i]->append(buf, (size_t)got);
        continue;
      }
      close(fds[i].fd);
      fds[i].fd = -1;
      --live;
    }
  }
  int st = 0;
  rusage use{};
  wait4(pid, &st, 0, &use);
  r.killed = WIFSIGNALED(st);
  r.maxRssKb = use.ru_maxrss;
  return r;
}

inline FwReqRun runFwReq(const std::vector<std::string> &args) { return runProgram("zv-fwreq", args); }

}  // namespace zvtest

// Helpers shared by the library tests that start it against the simulated host: finding a
// function by its service name, running a body in a second process and driving zv-diag-hold,
// a second process that holds one function's diagnostic lock.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <libgen.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "zv_link.h"
#include "zvmapi_adapter.h"
#include "zvmapi_instance.h"

namespace zvmtest {

inline std::string svc(const ADAPTER_INFO *a) { return reinterpret_cast<const char *>(a->service_name); }

// The function of the running library's list with that service name, or null.
inline ADAPTER_INFO *byService(const std::string &name) {
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
    if (svc(a) == name) return a;
  return nullptr;
}

// A link-status record of that version: every other byte 0x5A, so untouched fields show.
constexpr U32 kUntouched = 0x5A5A5A5Au;
inline ZV_LINK_STATUS_EX linkRecord(U32 version, U32 handle = 0) {
  ZV_LINK_STATUS_EX r;
  memset(&r, 0x5A, sizeof r);
  r.version = version;
  r.handle = handle;
  return r;
}

// Runs `body` in a child process (a process of its own, as a second command would be) that
// ends with _exit; the child's exit status, -1 when it did not exit.
template <typename F>
int inChild(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// zv-diag-hold beside this test binary, holding the lock of `service`: its first line is the
// status of its InitDiag; it releases the lock and ends when its input closes.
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

}  // namespace zvmtest

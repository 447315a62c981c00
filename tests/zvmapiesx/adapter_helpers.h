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
#include "diag_hold.h"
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

using zvtest::HoldProgram;

}  // namespace zvmtest

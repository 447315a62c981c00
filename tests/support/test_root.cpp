#include "test_root.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zvsim/host.h"

namespace zvtest {
namespace {
std::string g_host;
}

const std::string &hostDir() { return g_host; }

std::string rootPath(const std::string &hostPath) { return g_host + "/root" + hostPath; }

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void makeHostDir() {
  const char *tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvtest-XXXXXX";
  char *made = mkdtemp(tmpl.data());
  if (!made) abort();
  g_host = made;
  std::filesystem::create_directories(g_host + "/state");
  std::filesystem::permissions(g_host + "/state", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(g_host + "/root/tmp");
  std::filesystem::create_directories(g_host + "/root/var/tmp");
  std::filesystem::create_directories(g_host + "/root/var/log");
  setenv("ZV_SIMHOST", g_host.c_str(), 1);
  // An empty host from the start (its lock page, made by a first load in a child of its own),
  // so that the test's own files in it never make it a folder of other files.
  const pid_t p = fork();
  if (p == 0) {
    zvsim::openHost(g_host);
    exit(0);
  }
  int st = 0;
  waitpid(p, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) abort();
}

int inChild(const std::function<int()> &fn) {
  pid_t p = fork();
  if (p == 0) _exit(fn());
  int st = 0;
  waitpid(p, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

void removeHostDir() {
  if (g_host.empty() || getenv("ZVSIM_KEEP")) return;
  std::error_code ec;
  std::filesystem::remove_all(g_host, ec);
}
}  // namespace zvtest

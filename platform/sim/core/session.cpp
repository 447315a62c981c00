// Test sessions and host folder removal.
#include "zvsim/session.h"

#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <sstream>

#include "core/internal.h"
#include "core/runtime.h"
#include "zvsim/fault.h"

namespace zvsim {

void setLive(const std::string &dir, const std::string &object, const std::vector<std::pair<std::string, std::string>> &kv);

void destroyHost(const std::string &dir) {
  // A folder of other files (a mistyped ZV_SIMHOST, `/`) is no host to take away.
  checkEmptyHostFolder(dir);
  // The folder goes last, as both calls before it still take its path.
  ipcRemoveAll(dir);
  retireHost(dir);
  removeHostFiles(dir);
}

void Session::start(const HostSpec &spec) {
  const char *tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvsim-XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable buffer. An empty TMPDIR counts as
  // unset.
  char *made = mkdtemp(&tmpl[0]);
  if (!made) throw LoadError(tmpl, 0, "cannot create a temporary host folder");
  dir_ = made;
  try {
    generate(spec, dir_);
  } catch (...) {
    removeTree(dir_);
    throw;
  }
  const char *prev = getenv("ZV_SIMHOST");
  hadPrev_ = prev != nullptr;
  // Copied before setenv, which may invalidate getenv's pointer. hadPrev_ tells an empty old value
  // from none.
  if (prev) prevEnv_ = prev;
  setenv("ZV_SIMHOST", dir_.c_str(), 1);
  // Set last, so the destructor acts on a completed start.
  active_ = true;
}

Session::Session(const HostSpec &spec) { start(spec); }

Session Session::fromFile(const std::string &path) {
  Session s{Empty{}};
  s.start(HostSpec::fromFile(path));
  return s;
}

Session::Session(Session &&o) noexcept
    : dir_(std::move(o.dir_)), prevEnv_(std::move(o.prevEnv_)), hadPrev_(o.hadPrev_), active_(o.active_) {
  // Otherwise the source's destructor would remove the folder the new session now uses.
  o.active_ = false;
}

Session::~Session() {
  if (!active_) return;
  // Restores the value seen at start, so nested sessions must end in reverse order. ZVSIM_KEEP,
  // even when empty, leaves the folder in place.
  if (hadPrev_) setenv("ZV_SIMHOST", prevEnv_.c_str(), 1);
  else unsetenv("ZV_SIMHOST");
  if (!getenv("ZVSIM_KEEP")) destroyHost(dir_);
}

HostPtr Session::host() const { return openHost(dir_); }

void Session::fault(const std::string &ruleText) { addFault(ruleText, dir_); }
void Session::clearFaults() { zvsim::clearFaults(dir_); }

void Session::set(const std::string &object, const std::string &key, const std::string &value) {
  setLive(dir_, object, {{key, value}});
}

}  // namespace zvsim

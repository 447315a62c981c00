// A simulated host for one test: a temporary host folder made by the same generator as
// zvsim-gen, exported as ZV_SIMHOST for the life of the Session.
//
//   zvsim::HostSpec h = zvsim::HostSpec::builtin();
//   h.function("0000:03:00.0").mtu(9000);
//   zvsim::Session s(h);
//   auto m = s.journal().mark();
//   ... run product code or a child process (it inherits ZV_SIMHOST) ...
//   EXPECT_EQ(s.journal().since(m).where("op=ethtool:GEEPROM").values("len"), ...);
//
// The destructor puts the previous ZV_SIMHOST back and removes the folder and the semaphore
// sets listed in its `ipc` file (ZVSIM_KEEP=1 keeps them, for a look after a failure).
#pragma once

#include <string>

#include "zvsim/host.h"
#include "zvsim/host_spec.h"
#include "zvsim/journal.h"

namespace zvsim {

class Session {
 public:
  explicit Session(const HostSpec &spec = HostSpec::builtin());
  // From a description file (e.g. tests/hosts/x.conf).
  static Session fromFile(const std::string &path);
  ~Session();
  Session(Session &&o) noexcept;
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  const std::string &dir() const { return dir_; }
  std::string root(const std::string &hostPath = "") const { return dir_ + "/root" + hostPath; }
  Journal journal() const { return Journal(dir_); }
  HostPtr host() const;

  // Arms a rule (the grammar of fault.h) now; its counter starts at 0.
  void fault(const std::string &ruleText);
  void clearFaults();
  // Live changes between runs, as zvsim-ctl does them: `object` is a service name, a PCI
  // address, "A.p" for a port, an adapter or "host"; the key's new value is stored and the
  // root re-rendered.
  void set(const std::string &object, const std::string &key, const std::string &value);

 private:
  struct Empty {};
  explicit Session(Empty) {}
  void start(const HostSpec &spec);
  std::string dir_;
  std::string prevEnv_;
  bool hadPrev_ = false;
  bool active_ = false;
};

// Removes a host folder and the semaphore sets recorded in its `ipc` file; throws LoadError
// for a folder that holds other files and is no host.
void destroyHost(const std::string &dir);

}  // namespace zvsim

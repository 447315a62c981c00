// The seam's view of the simulated host: identity, waits, IPC salt, mapper count.
#include "host_facts.h"

#include <grp.h>

#include "zvsim/host.h"

namespace zvos_internal {

HostFacts facts() {
  // Loads the host in use (following ZV_SIMHOST); a description that does not load ends the
  // process with status 78 and the file and line on stderr.
  zvsim::HostPtr h = zvsim::currentHostOrExit();
  const zvsim::HostInfo &i = h->info();
  HostFacts f;
  f.sysname = i.sysname;
  f.nodename = i.nodename;
  f.release = i.release;
  f.version = i.version;
  f.machine = i.machine;
  f.euid = i.euid;
  f.egid = i.euid == 0 ? 0 : i.euid;
  f.rootGroup = i.rootGroup;
  f.mappers = i.mappers;
  f.sleepCapUs = i.sleepCapUs;
  f.ipcSalt = i.ipcSalt;
  return f;
}

}  // namespace zvos_internal

// What the seam needs to know of the simulated host in use.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace zvsim {
class Host;
}

namespace zvos_internal {

struct HostFacts {
  std::string sysname = "VMkernel";
  std::string nodename = "localhost";
  std::string release = "6.7.0";
  std::string version = "#1 SMP Release build";
  std::string machine = "x86_64";
  uid_t euid = 0;
  gid_t egid = 0;  // the group of the simulated user (root's group for euid 0)
  std::string rootGroup = "root";
  long mappers = -1;          // -1: count the real mappers
  long sleepCapUs = 1000;
  unsigned long ipcSalt = 0;  // 0: derived from the host folder
};

// The facts of the host in use, loaded on first use and shared until the host changes. A host
// whose description does not load ends the process: "zvsim: FILE:LINE: message" on stderr,
// status 78.
std::shared_ptr<const HostFacts> facts();

// What a [file] section of the host says about a host path beyond its content.
struct FileOverride {
  bool openFails = false;  // open = fail
  mode_t type = 0;         // S_IFCHR or S_IFBLK from `type = chr|blk MAJ:MIN`, else 0
  dev_t rdev = 0;
};
FileOverride fileOverride(const std::string &hostPath);
// The same in model `h` (the host in use, held by the caller).
FileOverride fileOverride(const zvsim::Host &h, const std::string &hostPath);

// A stand-in descriptor its caller closed (the seam keeps it open for the next): EBADF.
bool closedStandIn(int fd);

}  // namespace zvos_internal

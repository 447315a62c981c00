// Syncing a file to the disk. A simulated host's files need no more than the page cache: every
// process sees them there, a killed process loses nothing of them, and the host's own state is
// made durable by the simulation itself. So a sync answers as the kernel would (the same
// checks of the descriptor or range) without waiting for the disk, as ESXi's in-memory /tmp does.
#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_facts.h"
#include "zvos.h"

namespace {

bool simulated() { return *zvos_host_dir() != '\0'; }

}  // namespace

int zvos_fsync(int fd) {
  if (!simulated()) return fsync(fd);
  if (zvos_internal::closedStandIn(fd)) {
    errno = EBADF;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;  // EBADF, as fsync answers
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return 0;
  return fsync(fd);  // a pipe, socket or device: what fsync answers for it
}

int zvos_msync(void *addr, size_t len, int flags) {
  if (!simulated() || !(flags & MS_SYNC) || (flags & MS_ASYNC)) return msync(addr, len, flags);
  return msync(addr, len, (flags & ~MS_SYNC) | MS_ASYNC);
}

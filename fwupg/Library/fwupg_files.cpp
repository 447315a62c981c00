#include "fwupg_files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OrbnHostFile.h"
#include "zvos.h"

bool fwupg_in_shared_tmp(const char *hostPath) {
  if (!hostPath || hostPath[0] != '/') return false;
  std::string p = std::filesystem::path(hostPath).lexically_normal().string();
  return p.rfind("/tmp/", 0) == 0 || p.rfind("/var/tmp/", 0) == 0;
}

int fwupg_open_input(const char *hostPath) {
  if (!hostPath) {
    errno = EINVAL;
    return -1;
  }
  if (fwupg_in_shared_tmp(hostPath)) return OrbnOpenOwnedFile(hostPath, O_RDONLY, 0);
  return zvos_open(hostPath, O_RDONLY | O_CLOEXEC);
}

int fwupg_create_output(const char *hostPath) {
  if (!hostPath) {
    errno = EINVAL;
    return -1;
  }
  return zvos_open(hostPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

Tcl_Channel fwupg_create_output_channel(Tcl_Interp *interp, const char *hostPath) {
  if (!hostPath) return nullptr;
  std::string mapped = zvos::path(hostPath);
  // Exclusive create: an existing name, a planted link included, is refused.
  Tcl_Channel ch = Tcl_OpenFileChannel(interp, mapped.c_str(), "WRONLY CREAT EXCL", 0600);
  if (!ch) return nullptr;
  if (Tcl_SetChannelOption(interp, ch, "-translation", "binary") != TCL_OK ||
      Tcl_SetChannelOption(interp, ch, "-encoding", "binary") != TCL_OK) {
    Tcl_Close(interp, ch);
    return nullptr;
  }
  return ch;
}

long fwupg_read_fd(int fd, void *buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, static_cast<char *>(buffer) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += (size_t)n;
  }
  return (long)got;
}

size_t fwupg_write_fd(int fd, const void *data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, static_cast<const char *>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  return done;
}

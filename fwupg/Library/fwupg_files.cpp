#include "fwupg_files.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "OrbnHostFile.h"
#include "common_nvm_manager.h"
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
  // The user names it: no link is followed, and in a shared folder only a file of ours is.
  return OrbnOpenInput(hostPath, ORBN_INPUT_NAMED, 0);
}

int fwupg_create_output(const char *hostPath) {
  if (!hostPath) {
    errno = EINVAL;
    return -1;
  }
  return zvos_open(hostPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int fwupg_open_own_output(const char *hostPath, bool append) {
  if (!hostPath) {
    errno = EINVAL;
    return -1;
  }
  const int mode = append ? O_APPEND : 0;
  int fd = zvos_open(hostPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | mode, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  fd = OrbnOpenOwnedFile(hostPath, O_WRONLY | mode, 0);
  if (fd < 0) {
    OrbnSayRefusedFile(hostPath, false);
    errno = EEXIST;
    return -1;
  }
  if (!append && ftruncate(fd, 0) != 0) {
    int e = errno;
    zvos_close(fd);
    errno = e;
    return -1;
  }
  return fd;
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

namespace {

// The request's folder and the files made in it (host paths).
std::string g_requestDir;
std::vector<std::string> g_privateFiles;

const char kTmp[] = "/var/tmp", kPrefix[] = "fwupg.";

const char kNameChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const size_t kNameTail = 8;

// The pid a private folder's name gives, 0 for any name but one of exactly the form an update
// makes ("fwupg.<pid>.<8 of kNameChars>"): another folder of a like shape is not ours.
pid_t ownerOf(const char *name) {
  if (strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  const char *p = name + sizeof kPrefix - 1;
  char *end = nullptr;
  if (!isdigit((unsigned char)*p) || *p == '0') return 0;
  errno = 0;
  const long pid = strtol(p, &end, 10);
  if (errno != 0 || *end != '.' || pid <= 0 || pid > INT_MAX) return 0;
  const char *tail = end + 1;
  if (strlen(tail) != kNameTail || strspn(tail, kNameChars) != kNameTail) return 0;
  return (pid_t)pid;
}

// The private folders of updates whose process is gone (killed before its end) go, with the
// files they made: the effective user's own folders of that name only, and in them only
// regular files.
void removeFoldersOfGoneUpdates() {
  struct dirent **list = nullptr;
  const int n = zvos_scandir(kTmp, &list, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ownerOf(list[i]->d_name);
    const std::string dir = std::string(kTmp) + "/" + list[i]->d_name;
    free(list[i]);
    struct stat st;
    if (pid == 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (zvos_lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != zvos_geteuid() ||
        (st.st_mode & 077))
      continue;
    struct dirent **files = nullptr;
    const int m = zvos_scandir(dir.c_str(), &files, nullptr, nullptr);
    for (int k = 0; k < m; ++k) {
      const std::string f = dir + "/" + files[k]->d_name;
      free(files[k]);
      if (zvos_lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) zvos_unlink(f.c_str());
    }
    free(files);
    zvos_remove(dir.c_str());
  }
  free(list);
}

bool makeRequestDir() {
  if (!g_requestDir.empty()) return true;
  removeFoldersOfGoneUpdates();
  std::random_device rd;
  for (int attempt = 0; attempt < 64; ++attempt) {
    // The name holds the owner's pid: the next update tells a folder left by a killed one.
    std::string dir = std::string(kTmp) + "/" + kPrefix + std::to_string(getpid()) + ".";
    for (size_t i = 0; i < kNameTail; ++i) dir += kNameChars[rd() % (sizeof kNameChars - 1)];
    // mkdir makes a new folder or fails: a name planted by another user is never used.
    if (zvos_mkdir(dir.c_str(), 0700) == 0) {
      g_requestDir = dir;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::string fwupg_private_file(const std::string &baseName, int *fd) {
  *fd = -1;
  if (baseName.empty() || baseName.find('/') != std::string::npos || baseName == "." || baseName == "..")
    return "";
  if (!makeRequestDir()) return "";
  std::string path = g_requestDir + "/" + baseName;
  // The folder is the request's own: a file of this name there is one it made before.
  if (std::find(g_privateFiles.begin(), g_privateFiles.end(), path) != g_privateFiles.end())
    zvos_unlink(path.c_str());
  int f = zvos_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (f < 0) return "";
  if (std::find(g_privateFiles.begin(), g_privateFiles.end(), path) == g_privateFiles.end())
    g_privateFiles.push_back(path);
  *fd = f;
  return path;
}

void fwupg_private_remove(const std::string &hostPath) {
  auto it = std::find(g_privateFiles.begin(), g_privateFiles.end(), hostPath);
  if (it == g_privateFiles.end()) return;
  zvos_unlink(hostPath.c_str());
  g_privateFiles.erase(it);
}

void fwupg_request_end() {
  for (const std::string &f : g_privateFiles) zvos_unlink(f.c_str());
  g_privateFiles.clear();
  if (!g_requestDir.empty()) zvos_remove(g_requestDir.c_str());
  g_requestDir.clear();
  // A put-back that failed belongs to the request that ends: the next one writes again.
  NvmUpdate::begin_request();
}

int fwupg_remove_regular(const char *hostPath) {
  struct stat st;
  if (!hostPath) {
    errno = EINVAL;
    return -1;
  }
  if (zvos_lstat(hostPath, &st) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EPERM;
    return -1;
  }
  // unlink removes the name itself, never what a link planted in between points to.
  return zvos_unlink(hostPath) == 0 || errno == ENOENT ? 0 : -1;
}

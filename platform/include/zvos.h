/* The OS seam: the only door from product code to the host.
 *
 * Every host-facing call of the program and its libraries goes through these functions.
 * On a real host they are plain pass-throughs. With a simulated host they map fixed host
 * paths (/tmp, /var, /etc, /proc, /sys, /dev, /vmfs, /opt, /usr/share) under the simulated
 * root, answer ioctls on simulated devices and sockets, and answer identity, IPC and syslog
 * from the simulation. Product code never asks which of the two it runs on. */
#ifndef ZVOS_H
#define ZVOS_H

#include <dirent.h>
#include <glob.h>
#include <grp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the host path `path` lives. Writes the mapped path to out (cap bytes).
 * Returns 0, or -1 with errno ENAMETOOLONG when it does not fit. */
int zvos_path(const char *path, char *out, size_t cap);

/* The folder of the simulated host in use, or NULL on a real host. */
const char *zvos_host_dir(void);

int zvos_open(const char *path, int flags, ...);
int zvos_close(int fd);
FILE *zvos_fopen(const char *path, const char *mode);
int zvos_stat(const char *path, struct stat *st);
int zvos_lstat(const char *path, struct stat *st);
int zvos_fstat(int fd, struct stat *st);
int zvos_access(const char *path, int mode);
int zvos_mkdir(const char *path, mode_t mode);
int zvos_unlink(const char *path);
int zvos_remove(const char *path);
int zvos_rename(const char *from, const char *to);
int zvos_chmod(const char *path, mode_t mode);
int zvos_chdir(const char *path);
DIR *zvos_opendir(const char *path);
/* Names in the results are entry names, as scandir gives them. */
int zvos_scandir(const char *path, struct dirent ***list,
                 int (*filter)(const struct dirent *),
                 int (*compar)(const struct dirent **, const struct dirent **));
/* Matched paths are given back in host form (without the simulated root). */
int zvos_glob(const char *pattern, int flags, int (*errfunc)(const char *, int), glob_t *g);

int zvos_ioctl(int fd, unsigned long request, void *arg);
int zvos_socket(int domain, int type, int protocol);
struct sockaddr;
int zvos_bind(int fd, const struct sockaddr *addr, socklen_t len);
int zvos_setsockopt(int fd, int level, int name, const void *value, socklen_t len);
ssize_t zvos_send(int fd, const void *buf, size_t len, int flags);
ssize_t zvos_recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *from, socklen_t *fromLen);

int zvos_uname(struct utsname *u);
int zvos_gethostname(char *name, size_t len);
uid_t zvos_geteuid(void);
int zvos_getgrnam_r(const char *name, struct group *grp, char *buf, size_t buflen,
                    struct group **result);

key_t zvos_ftok(const char *path, int proj);
int zvos_semget(key_t key, int nsems, int flags);
int zvos_semop(int semid, struct sembuf *ops, size_t nops);
int zvos_semtimedop(int semid, struct sembuf *ops, size_t nops, const struct timespec *timeout);
int zvos_semctl(int semid, int semnum, int cmd, ...);

void zvos_openlog(const char *ident, int option, int facility);
void zvos_syslog(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));
void zvos_closelog(void);

/* Waits on hardware and retries against it. */
int zvos_usleep(useconds_t usec);

/* fsync and msync. With a simulated host, a file's data is not waited for on the disk (the
 * same answers otherwise). */
int zvos_fsync(int fd);
int zvos_msync(void *addr, size_t len, int flags);

/* How many processes map the shared object whose file name is `libname`. */
int zvos_count_mappers(const char *libname);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
namespace zvos {
/* The mapped form of a host path, for code that opens it itself (Tcl channels, streams). */
inline std::string path(const std::string &p) {
  std::string out(p.size() + 4096, '\0');
  if (zvos_path(p.c_str(), &out[0], out.size()) != 0) return p;
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}
}  // namespace zvos
#endif

#endif

// Opening files that live in world-writable host folders.
#ifndef ORBN_HOST_FILE_H
#define ORBN_HOST_FILE_H

#include <sys/types.h>

// Opens hostPath through the OS seam without following a link and without blocking on a
// FIFO; keeps it only when it is a regular file, owned by the effective user, with one
// link. Returns the descriptor or -1 with errno set.
int OrbnOpenOwnedFile(const char *hostPath, int flags, mode_t mode);

// The same check on a descriptor already open; 0 when it passes, else -1 with errno set.
int OrbnCheckOwnedFile(int fd);

#endif

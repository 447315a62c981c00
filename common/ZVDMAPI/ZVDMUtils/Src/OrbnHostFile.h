// Opening files that live in world-writable host folders.
#ifndef ORBN_HOST_FILE_H
#define ORBN_HOST_FILE_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Opens hostPath through the OS seam without following a link and without blocking on a
// FIFO; keeps it only when it is a regular file, owned by the effective user, with one
// link, that neither the group nor others can write. Returns the descriptor or -1 with
// errno set.
int OrbnOpenOwnedFile(const char *hostPath, int flags, mode_t mode);

// The same check on a descriptor already open; 0 when it passes, else -1 with errno set.
int OrbnCheckOwnedFile(int fd);

// The same check on a status already had (of a descriptor, or of a name by lstat).
bool OrbnIsOwnedFile(const struct stat &st);

// Why the last OrbnOpenOwnedFile or OrbnCheckOwnedFile of this thread refused the file it
// met ("it is a link", "it is writable by group or others", ...); null when it refused none
// (the file was used, or could not be opened at all: a missing folder, say).
const char *OrbnOwnedFileRefusal();

// After a refusal: says on standard error that the file at hostPath is not used, and why;
// with `once`, only the first time for that path in the process (a log met line after
// line). Nothing when the last open refused no file.
void OrbnSayRefusedFile(const char *hostPath, bool once);

// OrbnOpenOwnedFile for a log: a refused file is named on standard error once.
int OrbnOpenOwnedLog(const char *hostPath, int flags, mode_t mode);

// Reads the rest of fd into out (appending); false with errno set on a read error.
bool OrbnReadAll(int fd, std::string &out);

// Results of OrbnReplaceFile; on a failure errno tells why.
enum {
  ORBN_REPLACE_OK = 0,
  ORBN_REPLACE_NO_TEMP = -1,  // no temporary file could be created beside the target
  ORBN_REPLACE_FAILED = -2,   // writing, syncing, setting the mode or renaming failed
};

// Replaces hostPath whole with data: the bytes go to a fresh private file beside it
// (exclusive create, no link followed), are synced, get mode, and the file is renamed
// over hostPath. A failed write never leaves half a file, and a link planted at the
// name is replaced rather than followed. The temporary file is removed on failure.
int OrbnReplaceFile(const char *hostPath, const void *data, size_t size, mode_t mode);

#endif

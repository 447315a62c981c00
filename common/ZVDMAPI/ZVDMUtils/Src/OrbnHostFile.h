// Opening files that live in world-writable host folders.
#ifndef ORBN_HOST_FILE_H
#define ORBN_HOST_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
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
// A new command at the prompt, which reads the host afresh: the paths said so far are said
// again when met.
void OrbnForgetSaidFiles();

// OrbnOpenOwnedFile for a log: a refused file is named on standard error once.
int OrbnOpenOwnedLog(const char *hostPath, int flags, mode_t mode);

// ---- outside files the product reads ----

// How the name of an outside file came to be, which decides what the file must be.
enum OrbnInputOrigin {
  // A name the product fixes in a folder of the system: a link there is the system's own.
  ORBN_INPUT_SYSTEM = 0,
  // A name the user gives (a word of the command, a variable of the environment): no link
  // is followed.
  ORBN_INPUT_NAMED = 1,
  // A name in a folder others can write, the working directory included: no link is
  // followed and the file must pass OrbnOpenOwnedFile's rules. A name of the other origins
  // in /tmp, /var/tmp, a folder anybody may write or relative to the working directory is
  // taken as this one.
  ORBN_INPUT_SHARED = 2,
};

// Opens an outside file to read, without blocking: kept only when it is a regular file of at
// most maxBytes (0: any size) that its origin allows. A file met but refused is named on
// standard error with the reason, once a process; a missing one is passed over in silence.
// Returns the descriptor (status in *st when given), or -1 with errno set (EPERM, EISDIR,
// EFBIG, ELOOP ... for a refused file).
int OrbnOpenInput(const char *hostPath, int origin, uint64_t maxBytes, struct stat *st = nullptr);
// The system calls OrbnOpenInput and OrbnOpenOwnedFile made in this process so far (opens,
// status reads, and the closes of what they refused).
uint64_t OrbnOpenerCalls();
// The same as a stream to read (closed with fclose).
FILE *OrbnOpenInputStream(const char *hostPath, int origin, uint64_t maxBytes);
// The whole file into out (replacing it); a file that turns out longer than maxBytes while
// it is read (a kernel file reports no size) is refused too. False with errno set.
bool OrbnReadInput(const char *hostPath, int origin, uint64_t maxBytes, std::string &out);

// Bounds of what outside files hold.
const uint64_t ORBN_INPUT_TEXT_MAX = 4u << 20;  // a database, lease, staging or table text
const uint64_t ORBN_INPUT_SMALL_MAX = 1u << 20;  // a parameter or version file

// ---- debug logs ----

// Opens a log of the program to append a line of `adding` bytes to, as OrbnOpenOwnedLog;
// a log that would pass maxBytes becomes "<name>.1" (the one before goes) and a new one is
// begun, so that a log every command appends to never fills its folder.
int OrbnOpenBoundedLog(const char *hostPath, uint64_t maxBytes, size_t adding, mode_t mode = 0600);

// The bound of each debug log (and of its older copy).
const uint64_t ORBN_LOG_MAX = 4u << 20;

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

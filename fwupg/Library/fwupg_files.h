// How the upgrade library opens the files it is named: image and dump files are read
// without writing them, and a file in a world-writable folder (/tmp, /var/tmp) is used only
// when it is a regular file of the effective user that no one else can write, reached
// without a link. Output files are always new (exclusive create, owner-only).
#ifndef FWUPG_FILES_H
#define FWUPG_FILES_H

#include <tcl.h>

#include <stddef.h>

#include <string>

// Whether a host path lies under /tmp or /var/tmp.
bool fwupg_in_shared_tmp(const char *hostPath);
// A read-only descriptor of an input file, or -1 with errno set. A file refused by the
// owned-file check (here and below) is named on standard error with the reason.
int fwupg_open_input(const char *hostPath);
// A descriptor of a new output file (mode 0600), or -1 with errno set (EEXIST when the
// name is taken, a link included).
int fwupg_create_output(const char *hostPath);
// A descriptor of an output file that may already exist (mode 0600 when new): an existing
// name is used only when it is the effective user's regular file with one link, writable by
// no one else, reached without a link, and is then truncated (append false) or appended to.
// -1 with errno set (EEXIST for a name that is not such a file).
int fwupg_open_own_output(const char *hostPath, bool append);
// The same as a Tcl channel with binary translation and encoding; null on failure.
Tcl_Channel fwupg_create_output_channel(Tcl_Interp *interp, const char *hostPath);
// Reads up to size bytes; the count read, or -1 on a read error.
long fwupg_read_fd(int fd, void *buffer, size_t size);
// Writes size bytes; the count written (short only on an error).
size_t fwupg_write_fd(int fd, const void *data, size_t size);

// The request's private folder: made under /var/tmp (mode 0700, named after the process) at
// its first use, gone when the request ends (fwupg_request_end); making it removes the
// folders of updates whose process is gone. Files the upgrade splits out of a package live
// there.
// The host path of a new file of that base name in it (one of the same name made before in
// this request is replaced), with its descriptor in *fd (mode 0600); empty on failure.
std::string fwupg_private_file(const std::string &baseName, int *fd);
// Removes a file made by fwupg_private_file (nothing else).
void fwupg_private_remove(const std::string &hostPath);
// The request's folder and every file made in it are removed.
void fwupg_request_end();
// A file named by the user is removed only when lstat shows a regular file: 0 (removed or
// absent), -1 otherwise (errno set).
int fwupg_remove_regular(const char *hostPath);

#endif

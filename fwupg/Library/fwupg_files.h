// How the upgrade library opens the files it is named: image and dump files are read
// without writing them, and a file in a world-writable folder (/tmp, /var/tmp) is used only
// when it is a regular file of the effective user, reached without a link. Output files
// are always new (exclusive create, owner-only).
#ifndef FWUPG_FILES_H
#define FWUPG_FILES_H

#include <tcl.h>

#include <stddef.h>

// Whether a host path lies under /tmp or /var/tmp.
bool fwupg_in_shared_tmp(const char *hostPath);
// A read-only descriptor of an input file, or -1 with errno set.
int fwupg_open_input(const char *hostPath);
// A descriptor of a new output file (mode 0600), or -1 with errno set (EEXIST when the
// name is taken, a link included).
int fwupg_create_output(const char *hostPath);
// The same as a Tcl channel with binary translation and encoding; null on failure.
Tcl_Channel fwupg_create_output_channel(Tcl_Interp *interp, const char *hostPath);
// Reads up to size bytes; the count read, or -1 on a read error.
long fwupg_read_fd(int fd, void *buffer, size_t size);
// Writes size bytes; the count written (short only on an error).
size_t fwupg_write_fd(int fd, const void *data, size_t size);

#endif

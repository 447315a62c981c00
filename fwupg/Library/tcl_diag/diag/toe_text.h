// Text helpers of the VPD and text-file code.
#ifndef TOE_TEXT_H
#define TOE_TEXT_H

#include <stdio.h>

#include <string>

#include "NvmInterface.h"

// The secondary message hook: shows and records nothing.
void print_msg(const char *text, u32 level);
// Lower-cases the text in place; 0.
int strtolwr(char *text);
// Upper-cases the text in place; 0.
int strtoupr(char *text);
// The first length bytes of token without their leading and trailing blanks, into out.
void remove_white_spaces(const char *token, u32 length, char *out);
// The text without its leading and trailing blanks.
std::string trim_blanks(const std::string &text);

// A text file named by the user, for reading: only one that exists and may be read and
// written (a file under /tmp or /var/tmp only when it is the user's own); null otherwise.
FILE *toe_open_text_input(const char *path);
// A text file to write into: a new one (mode 0600), or the user's own regular file when it is
// empty; one that already holds something is refused (exists_msg to print_msg). -1 on refusal.
int toe_open_new_text(const char *path, const char *exists_msg);
// Writes the text and closes the descriptor: 0, or 1 when not all of it was written.
int toe_finish_text(int fd, const std::string &text);
// A new list image {version word, count word, the entries} (free() it), with its byte count.
void *toe_new_list_image(u32 version, const void *entries, u32 count, u32 entry_bytes, u32 *byte_read);

#endif

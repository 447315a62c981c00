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
// A text file to write into: a new one (mode 0600), or the user's own regular file, which
// *empty says whether it holds anything yet. -1 when it cannot be opened.
int toe_open_text_output(const char *path, bool *empty);

#endif

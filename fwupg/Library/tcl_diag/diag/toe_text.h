// Text helpers of the VPD and text-file code.
#ifndef TOE_TEXT_H
#define TOE_TEXT_H

#include "NvmInterface.h"

// The secondary message hook: shows and records nothing.
void print_msg(const char *text, u32 level);
// Lower-cases the text in place; 0.
int strtolwr(char *text);

#endif

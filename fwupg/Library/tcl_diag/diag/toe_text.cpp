// Text helpers of the VPD and text-file code.
#include <ctype.h>

#include "toe_text.h"

void print_msg(const char *, u32) {}

int strtolwr(char *text) {
  if (!text) return 0;
  for (; *text; ++text) *text = (char)tolower((unsigned char)*text);
  return 0;
}

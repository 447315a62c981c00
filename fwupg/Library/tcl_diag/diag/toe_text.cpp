// Text helpers of the VPD and text-file code.
#include <ctype.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toe_text.h"

#include "fwupg_files.h"
#include "zvos.h"

void print_msg(const char *, u32) {}

int strtolwr(char *text) {
  if (!text) return 0;
  for (; *text; ++text) *text = (char)tolower((unsigned char)*text);
  return 0;
}

int strtoupr(char *text) {
  if (!text) return 0;
  for (; *text; ++text) *text = (char)toupper((unsigned char)*text);
  return 0;
}

void remove_white_spaces(const char *token, u32 length, char *out) {
  u32 b = 0, e = length;
  while (b < e && token[b] == ' ') ++b;
  while (e > b && token[e - 1] == ' ') --e;
  memcpy(out, token + b, e - b);
  out[e - b] = 0;
}

std::string trim_blanks(const std::string &text) {
  std::string out(text.size() + 1, '\0');
  remove_white_spaces(text.c_str(), (u32)text.size(), &out[0]);
  out.resize(strlen(out.c_str()));
  return out;
}

FILE *toe_open_text_input(const char *path) {
  if (!path || zvos_access(path, R_OK | W_OK) != 0) return nullptr;
  const int fd = fwupg_open_input(path);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "r");
  if (!f) zvos_close(fd);
  return f;
}

int toe_open_text_output(const char *path, bool *empty) {
  const int fd = fwupg_open_own_output(path, true);
  if (fd < 0) return -1;
  struct stat st;
  if (zvos_fstat(fd, &st) != 0) {
    zvos_close(fd);
    return -1;
  }
  *empty = st.st_size == 0;
  return fd;
}

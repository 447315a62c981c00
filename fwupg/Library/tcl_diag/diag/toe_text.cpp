// Text helpers of the VPD and text-file code.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toe_text.h"

#include "fwupg_files.h"
#include "zvos.h"

// Tidies strings, opens and finishes text files, and packs entry lists into images. A writer takes
// a descriptor from toe_open_new_text and hands it to toe_finish_text, which closes it whether or
// not the write succeeded. trim_blanks is a std::string wrapper over remove_white_spaces.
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

// Only spaces count as blanks, not tabs or line ends. out needs length + 1 bytes; a token of
// nothing but spaces gives an empty string.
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
  // Once fdopen succeeds the stream owns the descriptor, so only its failure closes it here.
  if (!f) zvos_close(fd);
  return f;
}

int toe_open_new_text(const char *path, const char *exists_msg) {
  const int fd = fwupg_open_own_output(path, true);
  if (fd < 0) return -1;
  struct stat st;
  if (zvos_fstat(fd, &st) != 0 || st.st_size != 0) {
    zvos_close(fd);
    if (exists_msg) print_msg(exists_msg, 0);
    return -1;
  }
  return fd;
}

int toe_finish_text(int fd, const std::string &text) {
  const bool ok = fwupg_write_fd(fd, text.data(), text.size()) == text.size();
  zvos_close(fd);
  return ok ? 0 : 1;
}

void *toe_new_list_image(u32 version, const void *entries, u32 count, u32 entry_bytes, u32 *byte_read) {
  // Two 40-byte entries give 88 bytes reported and 128 allocated; with count 0 it is 8 and 48, and
  // entries is not read.
  const size_t bytes = 8 + (size_t)entry_bytes * count;
  // Room for one entry even when there is none: the image types declare one.
  u8 *img = static_cast<u8 *>(calloc(1, bytes + entry_bytes));
  if (!img) return nullptr;
  memcpy(img, &version, 4);
  memcpy(img + 4, &count, 4);
  if (count) memcpy(img + 8, entries, (size_t)entry_bytes * count);
  *byte_read = (u32)bytes;
  return img;
}

/*
 * Thin wrappers give the NVM code one set of names for memory, word swapping, VPD conversion and
 * console output. Most pass straight to the C library or to a dg_ function, and the sc_ calls go
 * on to their os_if_ twins. They keep no state.
 */
#include "dg_nvm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// Bytes after the last whole word stay as they are: a count of 10 swaps two words.
void dg_os_swap_bytes(u32 *words, u32 byte_count) {
  for (u32 i = 0; i < byte_count / 4; ++i) words[i] = __builtin_bswap32(words[i]);
}

void common_nvm_memset(void *dst, int byte, size_t count) { memset(dst, byte, count); }
void common_nvm_memcpy(void *dst, const void *src, size_t count) { memcpy(dst, src, count); }
void *common_nvm_alloc_virt(size_t size) { return malloc(size); }
void common_nvm_free_virt(void *p) { free(p); }
void common_nvm_swap_bytes(u32 *words, u32 byte_count) { dg_os_swap_bytes(words, byte_count); }
void common_nvm_os_swap_bytes(u32 *words, u32 byte_count) { dg_os_swap_bytes(words, byte_count); }

void common_nvm_vpd_set_defaults(vpd_info_t *record, u32 mask) { dg_vpd_set_defaults(record, mask); }
int common_nvm_set_vpd_info(vpd_info_t *record, media_vpd_t *out) { return dg_set_vpd_info(record, out); }
void common_nvm_get_vpd_info(vpd_info_t *out, media_vpd_t *vpd, u8 report_missing_header) {
  dg_get_vpd_info(out, vpd, report_missing_header);
}

// The flush sends the escape sequence at once, in order with the text around it.
void os_if_save_cursor() {
  fputs("\033[s", stdout);
  fflush(stdout);
}

void os_if_restore_cursor() {
  fputs("\033[u", stdout);
  fflush(stdout);
}

// The length is ignored, so the text must end in a null byte.
void os_if_print(const char *text, u32) {
  if (text) fputs(text, stdout);
  fflush(stdout);
}

void sc_save_cursor() { os_if_save_cursor(); }
void sc_restore_cursor() { os_if_restore_cursor(); }
void sc_print(const char *text, u32 length) { os_if_print(text, length); }

void print_buffer(const u8 *bytes, u32 count) {
  std::string text = "\n";
  char one[8];
  for (u32 i = 0; i < count; ++i) {
    snprintf(one, sizeof one, " %x ", bytes[i]);
    text += one;
  }
  text += "\n";
  printfWrapper("%s", text.c_str());
}

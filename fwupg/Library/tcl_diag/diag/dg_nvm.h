// Small shims of the NVM manager: memory, word byte-reversal, the VPD codecs, console.
#ifndef DG_NVM_H
#define DG_NVM_H

#include <stddef.h>

#include "NvmInterface.h"
#include "toe_vpd.h"

// Byte-reverses each of the byte_count / 4 whole words in place.
void dg_os_swap_bytes(u32 *words, u32 byte_count);

void common_nvm_memset(void *dst, int byte, size_t count);
void common_nvm_memcpy(void *dst, const void *src, size_t count);
void *common_nvm_alloc_virt(size_t size);
void common_nvm_free_virt(void *p);
void common_nvm_swap_bytes(u32 *words, u32 byte_count);
void common_nvm_os_swap_bytes(u32 *words, u32 byte_count);

void common_nvm_vpd_set_defaults(vpd_info_t *record, u32 mask);
int common_nvm_set_vpd_info(vpd_info_t *record, media_vpd_t *out);
void common_nvm_get_vpd_info(vpd_info_t *out, media_vpd_t *vpd, u8 report_missing_header);

void os_if_save_cursor();
void os_if_restore_cursor();
void os_if_print(const char *text, u32 length);
void sc_save_cursor();
void sc_restore_cursor();
void sc_print(const char *text, u32 length);
void print_buffer(const u8 *bytes, u32 count);

#endif

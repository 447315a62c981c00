// The legacy NVRAM tool's NVM floor: the primary directory search, the NVM size, and its
// whole-file helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "fwupg_files.h"
#include "zvos.h"

namespace {
const u32 kDirAttrOffset = 0x18;  // attribute word of entry 0
const u32 kNotFound = 0xFFFFFFFFu;
}  // namespace

u32 nvm_find_dir_entry_internal(NVM_INTERFACE nvm, u32 type_word, u32 *out_index) {
  u32 scratch = 0;
  u32 *idx = out_index ? out_index : &scratch;
  *idx = 0;
  // The boot code's own type is never searched for in the directory.
  if (type_word > 0xEFFFFFFFu) return kNotFound;
  u32 dev = 0;
  if (!nvm.m_env_get_int || nvm.m_env_get_int(nvm.m_tcl_interp, const_cast<char *>("DEV"), &dev) != TCL_OK)
    return kNotFound;
  *idx = kNotFound;
  if (!nvm.m_td_read_nv_mem32) return kNotFound;
  for (u32 i = 0; i < 16; ++i) {
    u32 attr = 0;
    if (nvm.m_td_read_nv_mem32(dev, kDirAttrOffset + 12 * i, &attr, true) != 0) return kNotFound;
    if ((attr & 0xFFFFFCu) != 0 && (attr & 0xF0000001u) == type_word) {
      *idx = i;
      return 0;
    }
  }
  return kNotFound;
}

u32 nvm_size(Tcl_Interp *interp) { return (u32)toe_get_long_or(interp, "NVM_SIZE", 0); }

void swap_buffer_if_big_endian_host(u32 *words, u32 count) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (u32 i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
#else
  (void)words;
  (void)count;
#endif
}

namespace toe {

u32 get_file_size(unsigned char *path, u32 *out_size) {
  struct stat st;
  if (!path || !out_size || zvos_stat(reinterpret_cast<char *>(path), &st) != 0) return 1;
  *out_size = (u32)st.st_size;
  return 0;
}

u32 read_bin_file(NVM_INTERFACE, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count) {
  if (!path || !buffer || size == 0 || !out_count) return 1;
  *out_count = 0;
  int fd = fwupg_open_input(reinterpret_cast<char *>(path));
  if (fd < 0) return 1;
  long n = fwupg_read_fd(fd, buffer, size);
  zvos_close(fd);
  if (n < 0) return 1;
  *out_count = (u32)n;
  return 0;
}

u32 write_bin_file(NVM_INTERFACE, unsigned char *path, unsigned char *buffer, u32 size, u32 *out_count) {
  if (!path || !buffer) return 1;
  if (out_count) *out_count = 0;
  int fd = fwupg_create_output(reinterpret_cast<char *>(path));
  if (fd < 0) return 1;
  size_t n = fwupg_write_fd(fd, buffer, size);
  zvos_close(fd);
  if (out_count) *out_count = (u32)n;
  return 0;
}

}  // namespace toe

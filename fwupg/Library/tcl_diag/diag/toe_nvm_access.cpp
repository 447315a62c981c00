// The legacy NVRAM tool's NVM floor: the map's tables, the adapter context, directory reads,
// dumps, the NVM form of CRC-32, buffered-flash addresses, the whole-file helpers and the
// console hex dump.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "fwupg_files.h"
#include "toe_nvm.h"
#include "zvos.h"

namespace toe {

// Supplies the NVM access the other routines build on, with small file and console helpers beside
// it. The functions that take an NVM_INTERFACE get the device number through toe_dev and then read
// through the record's callbacks; those that take a Tcl_Interp mostly fetch the record with
// current() and pass the call on. Dumps and CRC checks ask in_nvm about their range before they
// read. The rows of img_table must stay in the order of the IMG_ constants, which index it.
const image_map_t img_table[IMG_ROWS] = {
    {"BC1", "-bc1", 0x07000000u, 0xF0000000u, 0x31636200u},
    {"BC2", "-bc2", 0x07000000u, 0x00000000u, 0x32636200u},
    {"WBA", "-wba", 0x01000000u, 0x10000000u, 0x61627700u},
    {"L2_RXP", "-rxp", 0x05000000u, 0x20000000u, 0x7872326Cu},
    {"ISCSI_B", "-ib", 0x01000000u, 0xD0000000u, 0x62690000u},
    {"ISB_CFG", "", 0x01000000u, 0xC0000000u, 0x63626900u},
    {"ISB_CFG2", "", 0x01000000u, 0xE0000000u, 0x63626900u},
    {"ISB_CPRG", "", 0x01000000u, 0xB0000000u, 0x70636269u},
    {"IPMI_CFG", "", 0x07000000u, 0x70000000u, 0x63706900u},
    {"IPMI_INIT", "", 0x07000000u, 0x80000000u, 0x69706900u},
    {"IPMI_SERV", "", 0x07000000u, 0x90000000u, 0x73706900u},
    {"YMP", "-ymp", 0x07000000u, 0x30000000u, 0x646D6900u},
    {"NCSI_CMN", "", 0x07000000u, 0x40000000u, 0x6D63636Eu},
    {"NCSI_XLIB", "", 0x07000000u, 0x50000000u, 0x786C636Eu},
    {"NCSI_ELIB", "", 0x07000000u, 0x60000000u, 0x656C636Eu},
    {"USR_BLK", "", 0x01000000u, 0xA0000000u, 0x60627275u},
    {"FCOE_B", "-feb", 0x01000000u, 0x20000001u, 0x62656600u},
    {"FEB_CFG", "", 0x01000000u, 0x10000001u, 0x63626566u},
    {"FEB_CFG2", "", 0x01000000u, 0x30000001u, 0x63626566u},
    {"FEB_CPRG", "", 0x01000000u, 0x00000001u, 0x70626566u},
    {"WCM", "-wcm", 0x01000000u, 0x40000001u, 0x6D637700u},
};

// The blocks follow one another without gaps: 0x14 + 0xEC = 0x100, then 0x200, and the last ends
// at 0x300, where TOE_VPD starts.
const block_entry_t block_table[4] = {
    {"BOOTSTRAP", 0x0u, 0x14u, 0},
    {"DIRECTORY", 0x14u, 0xECu, 0},
    {"HW_INFO", 0x100u, 0x100u, 0},
    {"FEAT_INFO", 0x200u, 0x100u, 0},
};

}  // namespace toe

// ---- context ----

bool toe_dev(const NVM_INTERFACE &nvm, u32 *dev) {
  u32 scratch = 0;
  // A caller that only wants to know whether DEV is set may pass null; the callback still gets a
  // place to write.
  u32 *out = dev ? dev : &scratch;
  return nvm.m_env_get_int && nvm.m_env_get_int(nvm.m_tcl_interp, const_cast<char *>("DEV"), out) == TCL_OK;
}

u32 toe_board(Tcl_Interp *interp) {
  const char *t = toe_get_text(interp, "BOARD");
  return t ? (u32)strtoul(t, nullptr, 10) : 0;
}

bool toe_two_port_board(u32 board) { return board == 7419 || board == 7423 || board == 86390; }

bool toe_first_port(Tcl_Interp *interp) {
  const char *t = toe_get_text(interp, "PORT0");
  // Base 10 matters: "0x1" stops at the x, reads as 0 and gives false.
  return t && strtol(t, nullptr, 10) != 0;
}

void toe_append(const NVM_INTERFACE &nvm, const char *text) {
  // The cast is needed because the argument list is variadic: the end marker has to be passed as a
  // pointer.
  if (nvm.m_tcl_interp) Tcl_AppendResult(nvm.m_tcl_interp, text, (char *)nullptr);
}

void toe_error(const NVM_INTERFACE &nvm, u32 code) {
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

// Works at any alignment. The casts come before the shifts so that a top byte of 0x80 or more does
// not shift into the sign bit of an int.
u32 toe_le32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

void toe_put_le32(u8 *p, u32 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
  p[2] = (u8)(v >> 16);
  p[3] = (u8)(v >> 24);
}

// ---- directory ----

u32 nvm_find_dir_entry_internal(NVM_INTERFACE nvm, u32 type_word, u32 *out_index) {
  // Scans the 16 entries for the first one of the given type. Callers must go by the return value,
  // not the index: 0 means found, and the early refusals leave the index at 0, which is also a
  // valid entry.
  u32 scratch = 0;
  u32 *idx = out_index ? out_index : &scratch;
  *idx = 0;
  // The boot code's own type is never searched for in the directory.
  if (type_word > 0xEFFFFFFFu) return TOE_NOT_FOUND;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return TOE_NOT_FOUND;
  *idx = TOE_NOT_FOUND;
  if (!nvm.m_td_read_nv_mem32) return TOE_NOT_FOUND;
  for (u32 i = 0; i < TOE_DIR_ENTRIES; ++i) {
    u32 attr = 0;
    // Reads just the middle word of each 12-byte entry, which holds length, agent and type; for
    // entry 2 that is 0x14 + 4 + 24 = 0x30. A failed read ends the search with its own code, so
    // that it isn't mistaken for a missing image.
    if (nvm.m_td_read_nv_mem32(dev, TOE_DIR + 4 + 12 * i, &attr, true) != 0) return TOE_READ_FAILED;
    // A zero length marks an unused entry. Without that test a blank entry would match BC2, whose
    // type is 0.
    if ((attr & TOE_ATTR_LEN) != 0 && (attr & TOE_ATTR_TYPE) == type_word) {
      *idx = i;
      return 0;
    }
  }
  return TOE_NOT_FOUND;
}

// Each output pointer may be null. An unused entry is not an error and comes back with length 0.
// After a failed read, the address outputs may already have been written.
u32 nvm_get_dir_info_internal(NVM_INTERFACE nvm, u32 entry_idx, u32 *nvm_addr_ptr, u32 *byte_cnt_ptr,
                              u32 *sram_addr_ptr, u32 *image_type_ptr, u32 *agent_ptr) {
  if (entry_idx >= TOE_DIR_ENTRIES) {
    toe_error(nvm, 30);
    toe_append(nvm, "Invalid NVM directory index.");
    return TOE_NOT_FOUND;
  }
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return TOE_NOT_FOUND;
  }
  const u32 e = TOE_DIR + 12 * entry_idx;
  // Collects the status of up to three reads, so that one test covers them all.
  int st = 0;
  u32 attr = 0;
  if (sram_addr_ptr) st |= nvm.m_td_read_nv_mem32(dev, e, sram_addr_ptr, true);
  if (nvm_addr_ptr) st |= nvm.m_td_read_nv_mem32(dev, e + 8, nvm_addr_ptr, true);
  st |= nvm.m_td_read_nv_mem32(dev, e + 4, &attr, true);
  if (st != 0) {
    toe_error(nvm, 4);
    toe_append(nvm, "NVM read failed.");
    return TOE_NOT_FOUND;
  }
  // One word holds three values: 0x21000401 splits into agent 0x01000000, type 0x20000001 (FCOE_B)
  // and length 0x400. Lengths are multiples of 4, which leaves bit 0 free for the type.
  if (agent_ptr) *agent_ptr = attr & TOE_ATTR_AGENT;
  if (image_type_ptr) *image_type_ptr = attr & TOE_ATTR_TYPE;
  if (byte_cnt_ptr) *byte_cnt_ptr = attr & TOE_ATTR_LEN;
  return 0;
}

namespace {
// Whether n bytes at address lie in the NVM: lengths and addresses the NVM's own records give
// are checked before they size a buffer or a read. An unknown size (0) checks nothing.
bool in_nvm(const NVM_INTERFACE &nvm, u64 address, u64 n) {
  const u64 size = nvm.m_tcl_interp ? (u64)toe_get_long_or(nvm.m_tcl_interp, "NVM_SIZE", 0) : 0;
  // Compares with the space left instead of adding address and n. With a size of 0x40000 and
  // address 0x3FFF0, 0x10 bytes are left, so n = 0x20 fails.
  return size == 0 || (address <= size && n <= size - address);
}
}  // namespace

u32 nvm_dump_nvm_internal(NVM_INTERFACE nvm, u8 *buf, u32 big_endian, u32 byte_cnt, u32 offset, u32 *byte_dumped) {
  // Widens the range to whole words: offset 5 with 6 bytes becomes 4 to 12, so 8 bytes are copied
  // and buf[0] is the byte at address 4. The buffer needs room for up to 6 bytes more than
  // byte_cnt, and *byte_dumped reports the widened length.
  const u32 start = offset & ~3u;
  const u32 end = (offset + byte_cnt + 3) & ~3u;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return 1;
  const u32 n = end - start;
  if (!in_nvm(nvm, start, (u64)(offset - start) + byte_cnt)) {
    toe_append(nvm, "NVM read failed.");
    return 1;
  }
  // The extra word keeps the vector from being empty, so data() is a usable pointer even when n is
  // 0.
  std::vector<u32> words(n / 4 + 1);
  if (n && nvm.m_td_read_nv_mem_blk(dev, start, n, words.data(), true) != 0) {
    toe_append(nvm, "NVM read failed.");
    return 1;
  }
  // The words arrive as numbers in host order. On a little-endian host this swap puts the bytes
  // back in the order the NVM holds them.
  if (big_endian)
    for (u32 i = 0; i < n / 4; ++i) words[i] = __builtin_bswap32(words[i]);
  memcpy(buf, words.data(), n);
  if (byte_dumped) *byte_dumped = n;
  return 0;
}

// ---- CRC-32 ----

u32 compute_crc(Tcl_Interp *, u8 *buf, u32 byte_cnt, u32 big_endian, u32 *crc_ptr) {
  if (byte_cnt == 0) return 0;  // no bytes: the register stays as it is
  // Rounds up, so 6 bytes take two words, the second padded with zeroes. The CRC routine works on
  // this copy, which also gives it aligned words whatever the alignment of buf.
  const u32 n = (byte_cnt + 3) / 4;
  std::vector<u32> words(n);
  memcpy(words.data(), buf, byte_cnt);  // a trailing partial word is fed whole
  common_nvm_compute_crc(words.data(), byte_cnt, big_endian, crc_ptr);
  return 0;
}

// Starts the register with all ones, inverts it at the end and swaps the bytes: an inverted value
// of 0x11223344 is returned as 0x44332211. The const_cast is harmless because compute_crc copies
// the words first.
u32 toe_stored_crc(const u32 *words, u32 byte_cnt) {
  u32 reg = 0xFFFFFFFFu;
  compute_crc(nullptr, reinterpret_cast<u8 *>(const_cast<u32 *>(words)), byte_cnt, 0, &reg);
  return __builtin_bswap32(~reg);
}

// byte_cnt includes the CRC word at the end: for a block of 0x100 bytes the CRC runs over 0xFC and
// the stored value is the word at 0xFC. A return of 0 only means that the data was read; the
// caller has to compare the two values.
u32 compute_image_crc(NVM_INTERFACE nvm, u32 start_nvm_addr, u32 byte_cnt, u32 *computed, u32 *stored) {
  if (byte_cnt < 4 || (byte_cnt & 3) != 0 || !in_nvm(nvm, start_nvm_addr, byte_cnt)) return TOE_NOT_FOUND;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return TOE_NOT_FOUND;
  std::vector<u32> words(byte_cnt / 4);
  if (nvm.m_td_read_nv_mem_blk(dev, start_nvm_addr, byte_cnt, words.data(), true) != 0) return TOE_NOT_FOUND;
  if (computed) *computed = toe_stored_crc(words.data(), byte_cnt - 4);
  if (stored) *stored = words.back();
  return 0;
}

// ---- buffered flash ----

u32 xlate_flash_virt_addr(NVM_INTERFACE nvm, u32 phy_addr, u8 override_type) {
  const char *t = toe_get_text(nvm.m_tcl_interp, "NVM_TYPE");
  // Maps addresses with 512 bytes per page to pages of 264 bytes: 0x405 is page 2, byte 5, and
  // becomes 2 * 264 + 5 = 533.
  if (override_type || (t && strcmp(t, "BUFFERED") == 0)) return (phy_addr >> 9) * 264 + (phy_addr & 0x1FF);
  return phy_addr;
}

// ---- interpreter forms ----

namespace {
NVM_INTERFACE current(Tcl_Interp *interp) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  // toe_append and in_nvm do nothing useful without an interpreter, so a record that lacks one
  // gets the caller's.
  if (!nvm.m_tcl_interp) nvm.m_tcl_interp = interp;
  return nvm;
}
}  // namespace

u32 nvm_find_dir_entry(Tcl_Interp *interp, u32 image_type, u32 *entry_idx) {
  return nvm_find_dir_entry_internal(current(interp), image_type, entry_idx);
}

u32 nvm_get_dir_info(Tcl_Interp *interp, u32 entry_idx, u32 *nvm_addr_ptr, u32 *byte_cnt_ptr, u32 *sram_addr_ptr,
                     u32 *image_type_ptr, u32 *agent_ptr) {
  return nvm_get_dir_info_internal(current(interp), entry_idx, nvm_addr_ptr, byte_cnt_ptr, sram_addr_ptr,
                                   image_type_ptr, agent_ptr);
}

u32 nvm_dump_nvm(Tcl_Interp *interp, u8 *buf, u32 big_endian, u32 byte_cnt, u32 offset, u32 *byte_dumped) {
  return nvm_dump_nvm_internal(current(interp), buf, big_endian, byte_cnt, offset, byte_dumped);
}

u32 nvm_program_image(Tcl_Interp *interp, u8 *buf, u32 byte_cnt, u32 code_image) {
  return nvm_program_image_internal(current(interp), buf, byte_cnt, code_image);
}

// 0 when NVM_SIZE is not set, which in_nvm takes as unknown.
u32 nvm_size(Tcl_Interp *interp) { return (u32)toe_get_long_or(interp, "NVM_SIZE", 0); }

void swap_buffer_if_big_endian_host(u32 *words, u32 count) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (u32 i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
#else
  (void)words;
  (void)count;
#endif
}

// Clears the interpreter's result before running the command, so a caller must save any text it
// still needs. The command's status is not passed on.
void exec_dev(NVM_INTERFACE nvm, u32 dev_idx) {
  if (!nvm.m_tcl_interp) return;
  Tcl_ResetResult(nvm.m_tcl_interp);
  char text[48];
  snprintf(text, sizeof text, "device %u -no_display", dev_idx);
  if (nvm.m_tm_exec_cmd) nvm.m_tm_exec_cmd(nvm.m_tcl_interp, reinterpret_cast<u8 *>(text), 0);
}

// ---- console ----

void disp_8bit_array(const u8 *array, u32 start_addr, u32 count) {
  if (!array || count == 0) return;
  // Kept in 64 bits so that a range reaching the top of the address space does not wrap to 0 and
  // end the loop early.
  const u64 end = (u64)start_addr + count;
  std::string text;
  text.reserve((size_t)((count / 16 + 2) * 80));
  char one[16];
  // Lines start on multiples of 16: for start_addr 0x12 the first is labelled 00000010 and shows
  // two ".." places before the first byte.
  for (u64 line = start_addr & ~15u; line < end; line += 16) {
    snprintf(one, sizeof one, "%08x:", (u32)line);
    text += one;
    u32 skipped = 0;
    std::string shown;
    for (u32 pos = 0; pos < 16; ++pos) {
      const u64 a = line + pos;
      if (a < start_addr) {
        text += " ..";
        if (pos % 4 == 3) text += ' ';
        ++skipped;
        continue;
      }
      if (a >= end) {
        text += "   ";
        if (pos % 4 == 3) text += ' ';
        continue;
      }
      if (pos % 4 == 0) text += ' ';
      const u8 b = array[a - start_addr];
      snprintf(one, sizeof one, "%02x ", b);
      text += one;
      // Bytes outside printable ASCII become dots, since control characters would upset the
      // console.
      shown += (b >= 0x20 && b < 0x7F) ? (char)b : '.';
    }
    text += ' ';
    // Indents the character column by the places skipped at the front of the first line.
    text.append(skipped, ' ');
    text += shown;
    text += '\n';
  }
  // The text is passed as an argument, not as the format, because the dumped bytes may contain
  // '%'.
  printfWrapper("%s", text.c_str());
  fflush(stdout);
}

void disp_32bit_array(const u32 *, u32, u32, u8) {}

int disp_pause(Tcl_Interp *interp, const char *message) {
  NVM_INTERFACE nvm = current(interp);
  printfWrapper("%s", message ? message : "");
  // The prompt may not end in a newline, so it is flushed before the wait for a key. Without a
  // getch callback there is no wait and the result is 0.
  if (nvm.m_toe_flush) nvm.m_toe_flush();
  int c = nvm.m_toe_getch ? nvm.m_toe_getch() : 0;
  printfWrapper("\n");
  return c;
}

// ---- files ----

namespace toe {

u32 get_file_size(unsigned char *path, u32 *out_size) {
  struct stat st;
  if (!path || !out_size || zvos_stat(reinterpret_cast<char *>(path), &st) != 0) return 1;
  *out_size = (u32)st.st_size;
  return 0;
}

// A file shorter than size still counts as success, so callers must use *out_count for the number
// of valid bytes. A size of 0 is refused.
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

// Returns 0 once the file could be created; how much was written is told only by *out_count, which
// may be null.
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

// The legacy NVM tool's byte commands: the help text, read, show, write, fill and dump.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "fwupg_files.h"
#include "toe_nvm.h"
#include "zvos.h"

namespace {

// Address and byte count of the last show; the next bare show continues after them.
u32 old_offset = 0;
// After "nvm show 0x0 0x100" a bare show prints 0x100 bytes from 0x100, and the next one goes on
// from 0x200. Both values are updated only by a show that succeeded.
u32 old_length = 4;

const char kHelp[] =
    "nvm             Access non-volatile memory.\n"
    "\n"
    "Usage: nvm read <addr> [bytecount]\n"
    "       nvm write <addr> <value32 | byte_list>\n"
    "       nvm show [<addr> [bytecount]]\n"
    "       nvm fill <addr> <bytecount> <value32|inc|addr>\n"
    "           <addr>     : memory offset\n"
    "           <value32>  : a 32-bit value\n"
    "           inc      : for dword incremental pattern\n"
    "           addr     : for address pattern\n"
    "           <byte_list>: a Tcl list of byte values\n"
    "           <bytecount>: number of bytes\n"
    "       nvm upgrade [-F] <image_type> <filename>\n"
    "           <image_type> : -bc, -ipmi, -ymp, -ncsi -wba [-p [-n <value>]] [-d], -rxp, "
    "-ib|-ib_ipv6|-ib_ipv4n6 [-c|-p|-cp], -wcm\n"
    "           [-d]         : bypass device check (for -wba debug)\n"
    "           [-p]         : force WBA to use a certain PFN (for -wba debug)\n"
    "           [-n <value>] : force WBA to use <value> as the PFN (for -wba debug)\n"
    "           [-c|-p|-cp]  : forced config/program/both updates (for -ib|-ib_ipv6|-ib_ipv4n6)\n"
    "           <filename>   : binary file\n"
    "       nvm cfg [item=choice] [-otherfn]\n"
    "               [-otherfn] : specify the other function/port on dual port device\n"
    "       nvm rescfg [item=choice]\n"
    "       nvm prg [options] <offset> [<filename>|<hostaddr>] [size]\n"
    "           option -mem               : input from host memory\n"
    "           option -l                 : little endian file format\n"
    "           option -force_mac         : force to update MAC addresses\n"
    "           option -force_smbus       : force to update SMBus address\n"
    "           option -force_ibcfg       : force to update iscsi boot cfg block\n"
    "           option -force_febcfg      : force to update fcoe boot cfg block\n"
    "           option -skip_ec           : preserve EC field in VPD block\n"
    "           option -skip_sn           : preserve SN field in VPD block\n"
    "           option -raw               : program the complete raw image\n"
    "           option -no_chip_chk       : skip device ID check\n"
    "           option -skip_options <lst>: perserve a list of specific NVRAM config\n"
    "                                       parameters\n"
    "           option -noidmatch         : same as -no_chip_chk\n"
    "           option -idmatch           : match device VID,DID,SSID and SVID\n"
    "           <offset>                  : where in NVM to start programming\n"
    "           [<filename>|<hostaddr>]   : binary file or host memory address\n"
    "           <size>                    : the number of bytes read from host memory\n"
    "       nvm dump [-l] [-a|-s] [<offset> <length>] <filename>\n"
    "           [-l]         : little endian format\n"
    "           [-a]         : output ATMEL based image\n"
    "           [-s]         : output ST Micro based image\n"
    "           <offset>     : where in NVM to start dumping\n"
    "           <length>     : bytes to dump (multiple of 4)\n"
    "           <filename>   : output binary file\n"
    "       nvm dir [[-delete] entry] # Display NVM directory of images\n"
    "       nvm crc [[-fix] entry] # Display NVM directory of images and check CRCs, correct if '-fix' is "
    "included\n"
    "       nvm usrblk byte_cnt    # Create/expand a user block image in NVRAM (byte_cnt being multiple of 4).\n"
    "Note: \"nvm show\" takes previous addr+bytecount as new addr\n"
    "Example: nvm read 0x0 0x100\n"
    "         nvm write 0x0 0xffff\n"
    "         nvm write 0x0 {0x01 0x02}\n"
    "         nvm show 0x0 0x100\n"
    "         nvm fill 0x0 0x100 0xfeed\n"
    "         nvm upgrade -bc bc.bin\n"
    "         nvm cfg 1=02:7a:11:03:00:0a 17=1\n"
    "         nvm prg 0 image.bin\n"
    "         nvm dump 0 0x100 output.bin\n"
    "         nvm dir bc1\n"
    "         nvm dir -delete wba\n"
    "         nvm crc -fix bc1\n";

// Makes a Tcl integer and, when the interface offers the callback, sets its display type to 1. The
// object starts without a reference, so it must be handed to a list or a result.
Tcl_Obj *int_obj(const NVM_INTERFACE &nvm, long v) {
  Tcl_Obj *o = Tcl_NewLongObj(v);
  if (nvm.m_Tcl_SetIntObjDispType) nvm.m_Tcl_SetIntObjDispType(o, 1);
  return o;
}

// Accepts what Tcl takes as an integer and keeps its 32 bits, so -1 becomes 0xFFFFFFFF. With a
// null interpreter a failure leaves no message, which lets callers try a word as a number first.
bool parse_u32(Tcl_Interp *interp, Tcl_Obj *obj, u32 *out) {
  int v = 0;
  // *out is left as it was on failure.
  if (Tcl_GetIntFromObj(interp, obj, &v) != TCL_OK) return false;
  *out = (u32)v;
  return true;
}

}  // namespace

u32 toe_nvm_what_cb(char *buf, void *, u32 offset, u32 *len) {
  // The whole text goes out in the first call; a later offset gets 0xFFFFFFFF, as there is nothing
  // more to give.
  if (offset != 0) return 0xFFFFFFFFu;
  // Copies the closing zero too, while the reported length leaves it out. The buffer must hold all
  // of kHelp, since no size is checked here.
  memcpy(buf, kHelp, sizeof kHelp);
  if (len) *len = (u32)(sizeof kHelp - 1);
  return 0;
}

// With an address alone, returns the 32-bit word that contains it. With a byte count, returns a
// list that starts with the address and a colon, followed by single bytes.
int toe_nvm_read_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (objc != 2 && objc != 3) {
    Tcl_WrongNumArgs(interp, 1, objv, "addr ?nbytes?");
    return TCL_ERROR;
  }
  u32 dev = 0, addr = 0;
  if (!toe_dev(nvm, &dev)) return TCL_ERROR;
  if (!parse_u32(interp, objv[1], &addr)) return TCL_ERROR;
  if (objc == 2) {
    u32 w = 0;
    // The address is rounded down, so reading address 6 returns the word at 4.
    if (nvm.m_td_read_nv_mem32(dev, addr & ~3u, &w, true) != 0) {
      toe_append(nvm, "Bad device or address");
      return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, int_obj(nvm, (long)w));
    return TCL_OK;
  }
  int nbytes = 0;
  if (Tcl_GetIntFromObj(interp, objv[2], &nbytes) != TCL_OK) return TCL_ERROR;
  Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
  char head[16];
  // The heading is decimal and ends in a colon. toe_nvm_write_cmd skips items with a colon, so
  // this list can be given back to it unchanged.
  snprintf(head, sizeof head, "%u:", addr);
  Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(head, -1));
  u32 a = addr;
  // A count of zero or less gives the heading alone.
  for (int left = nbytes; left > 0;) {
    u32 w = 0;
    if (nvm.m_td_read_nv_mem32(dev, a & ~3u, &w, true) != 0) {
      // The list has not been handed to the interpreter yet, so it is freed here.
      Tcl_DecrRefCount(list);
      toe_append(nvm, "Bad device or address");
      return TCL_ERROR;
    }
    // Starts inside the first word when the address is not aligned. Four bytes from address 6 are
    // bytes 2 and 3 of the word at 4, then 0 and 1 of the word at 8; byte 0 is the most
    // significant.
    for (u32 p = a & 3u; p < 4 && left > 0; ++p, ++a, --left)
      Tcl_ListObjAppendElement(interp, list, int_obj(nvm, (long)((w >> (8 * (3 - p))) & 0xFF)));
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

// Prints memory as words or bytes and leaves an empty result. Unlike read, it remembers where it
// stopped, for the next call without arguments.
int toe_nvm_show_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (objc < 1 || objc > 3) {
    toe_error(nvm, 2);
    Tcl_WrongNumArgs(interp, 1, objv, "?addr? ?nbytes?");
    return TCL_ERROR;
  }
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return TCL_ERROR;
  }
  const char *byte_mode = Tcl_GetVar2(interp, "::sys", "DISP_BYTE", TCL_GLOBAL_ONLY);
  // Only the first character of the setting counts; a missing variable selects words.
  const bool bytes = byte_mode && byte_mode[0] == '1';
  u32 addr = 0, count = 0;
  if (objc == 1) {
    count = old_length;
    // Repeats the last count from the address just after it, rounded down to a word.
    addr = (old_offset + old_length) & ~3u;
  } else if (objc == 2) {
    if (!parse_u32(interp, objv[1], &addr)) {
      toe_error(nvm, 2);
      return TCL_ERROR;
    }
    count = 4;
  } else {
    if (!parse_u32(interp, objv[1], &addr) || !parse_u32(interp, objv[2], &count)) {
      toe_error(nvm, 2);
      return TCL_ERROR;
    }
    addr &= ~3u;
    // Byte mode has half the limit of word mode. A larger request is cut with a notice and does
    // not fail.
    const u32 limit = bytes ? 0xCC0u : 0x1980u;
    if (count > limit) {
      printfWrapper("Bytecount exceeded, only 0x%x bytes will be displayed\n", limit);
      count = limit;
    }
    // Rounded up to whole words, so 5 becomes 8. Coming after the limit, the addition cannot
    // overflow.
    count = (count + 3) & ~3u;
  }
  // The extra word keeps the array from being empty when the count is 0.
  std::vector<u32> words(count / 4 + 1);
  for (u32 i = 0; i < (count + 3) / 4; ++i) {
    // All words are read before anything is printed, so a failed read shows no partial output and
    // leaves the remembered position alone.
    if (nvm.m_td_read_nv_mem32(dev, addr + 4 * i, &words[i], true) != 0) {
      toe_error(nvm, 4);
      Tcl_SetObjResult(interp, Tcl_NewStringObj("Bad device or address", -1));
      return TCL_ERROR;
    }
  }
  if (bytes) {
    std::vector<u8> b(count + 4);
    // Takes the most significant byte of each word first: byte 0 is shifted down by 24 bits and
    // byte 3 by none.
    for (u32 i = 0; i < count; ++i) b[i] = (u8)(words[i / 4] >> (8 * (3 - i % 4)));
    disp_8bit_array(b.data(), addr, count);
  } else {
    disp_32bit_array(words.data(), addr, (count + 3) / 4, 0);
  }
  old_offset = addr;
  old_length = count;
  // The data was printed, so the command's result is emptied.
  Tcl_ResetResult(interp);
  return TCL_OK;
}

int toe_nvm_write_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (objc != 3) {
    toe_error(nvm, 2);
    Tcl_WrongNumArgs(interp, 1, objv, "addr arg (arg can be a value or a list)");
    return TCL_ERROR;
  }
  u32 dev = 0, addr = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    return TCL_ERROR;
  }
  if (!parse_u32(interp, objv[1], &addr)) {
    toe_error(nvm, 2);
    toe_error(nvm, 18);
    return TCL_ERROR;
  }
  // Shared failure path: records the specific code and then 18, the code for a failed write,
  // without recording 18 twice.
  auto bad = [&](u32 code) {
    toe_error(nvm, code);
    if (code != 18) toe_error(nvm, 18);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("Bad device or address", -1));
    return TCL_ERROR;
  };
  u32 value = 0;
  // A plain number is a whole word, so 0xff writes 0x000000ff to the aligned address and replaces
  // all four bytes. The null interpreter keeps a list from leaving a conversion message.
  if (parse_u32(nullptr, objv[2], &value)) {
    if (nvm.m_td_write_nv_mem32(dev, addr & ~3u, value, true) != 0) return bad(18);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
    return TCL_OK;
  }
  int n = 0;
  Tcl_Obj **items = nullptr;
  // A single item that is not a number is refused here; a single number was handled above.
  if (Tcl_ListObjGetElements(nullptr, objv[2], &n, &items) != TCL_OK || n < 2) {
    toe_error(nvm, 18);
    return TCL_ERROR;
  }
  int i = 0;
  u32 a = addr;
  while (i < n) {
    u32 w = 0;
    // Each word is read before it is changed, so bytes in front of the first item and behind the
    // last one keep their contents.
    const int rd = nvm.m_td_read_nv_mem32(dev, a & ~3u, &w, true);
    if (rd != 0) return bad(rd == (int)0xFFFFFFFE ? 7 : 4);
    const u32 word_at = a & ~3u;
    // Fills one word at a time. Three bytes at address 6 change bytes 2 and 3 of the word at 4,
    // then byte 0 of the word at 8.
    while (i < n && a < word_at + 4) {
      const char *t = Tcl_GetString(items[i]);
      ++i;
      // Skipped without moving the address, so the heading from a read does not take up a byte.
      if (strchr(t, ':')) continue;
      int b = 0;
      // An item that is not a number leaves its byte as it was, but the address still moves on.
      if (Tcl_GetIntFromObj(nullptr, items[i - 1], &b) == TCL_OK) {
        const u32 shift = 8 * (3 - (a & 3u));
        w = (w & ~(0xFFu << shift)) | ((u32)(b & 0xFF) << shift);
      }
      ++a;
    }
    // Words are written as they are completed, so a failure part way leaves the earlier ones
    // already changed.
    if (nvm.m_td_write_nv_mem32(dev, word_at, w, true) != 0) return bad(18);
  }
  Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
  return TCL_OK;
}

// Builds the whole pattern in memory and hands it to program_nvm, unlike write, which stores word
// by word.
int toe_nvm_fill_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (objc != 4) {
    Tcl_WrongNumArgs(interp, 1, objv, "addr bytecount dword_pttrn");
    return TCL_ERROR;
  }
  u32 dev = 0, addr = 0, count = 0, constant = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_append(nvm, "Bad device");
    return TCL_ERROR;
  }
  if (!parse_u32(nullptr, objv[1], &addr)) {
    toe_append(nvm, ": Bad address");
    return TCL_ERROR;
  }
  if (!parse_u32(nullptr, objv[2], &count)) {
    toe_append(nvm, ": Bad byte_cnt");
    return TCL_ERROR;
  }
  const char *pattern = Tcl_GetString(objv[3]);
  // The words are searched for inside the argument before a number is tried, and "inc" wins over
  // "addr".
  const bool inc = strstr(pattern, "inc") != nullptr;
  const bool by_addr = !inc && strstr(pattern, "addr") != nullptr;
  if (!inc && !by_addr && !parse_u32(nullptr, objv[3], &constant)) {
    toe_append(nvm, ": Bad value or pattern");
    return TCL_ERROR;
  }
  // The start is rounded down and the count up to whole words: a count of 5 fills 8 bytes.
  addr &= ~3u;
  count = (u32)(((u64)count + 3) & ~3ull);
  std::vector<u32> words(count / 4 + 1);
  // For a fill at 0x100, "inc" gives 0, 1, 2 and so on, "addr" gives 0x100, 0x104, 0x108, and a
  // number is repeated.
  for (u32 i = 0; i < count / 4; ++i) words[i] = inc ? i : by_addr ? addr + 4 * i : constant;
  u32 done = 0;
  const u32 rc = program_nvm(nvm, reinterpret_cast<u8 *>(words.data()), count, addr,
                             PRG_MAC | PRG_SKIP_CHIP_CHK | PRG_SMBUS, &done);
  // A return of 0 is not enough; the number of bytes programmed must match as well.
  if (rc == 0 && done == count) {
    toe_append(nvm, "done");
    return TCL_OK;
  }
  toe_append(nvm, "Fill fails");
  return TCL_ERROR;
}

namespace {

int dump_usage(const NVM_INTERFACE &nvm, Tcl_Obj *const objv[]) {
  toe_error(nvm, 2);
  Tcl_WrongNumArgs(nvm.m_tcl_interp, 1, objv, "?-l? ?-a|-s? offset length filename");
  return TCL_ERROR;
}

}  // namespace

// Reads the memory into a buffer, adjusts the boot header when another flash type's format is
// wanted, and creates the file last. A failed read therefore leaves no file behind.
int toe_nvm_dump_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (objc <= 1) return dump_usage(nvm, objv);
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return TCL_ERROR;
  const u32 board = toe_board(interp);
  bool little = false, st = false, atmel = false;
  int i = 1;
  for (; i < objc; ++i) {
    const char *w = Tcl_GetString(objv[i]);
    // Options end at the first word without a dash, and only the letter after the dash is looked
    // at.
    if (w[0] != '-') break;
    switch (w[1]) {
      case 'l': little = true; break;
      case 's': st = true; break;
      case 'a': atmel = true; break;
      default: return dump_usage(nvm, objv);
    }
  }
  // On two-port boards the -s form is used whatever option was given.
  if (toe_two_port_board(board)) {
    st = true;
    atmel = false;
  }
  const int left = objc - i;
  u32 offset = 0, length = 0;
  const char *file = nullptr;
  // A file name alone dumps from 0 for the size that nvm_size reports.
  if (left == 1) {
    length = nvm_size(interp);
    file = Tcl_GetString(objv[i]);
  } else if (left == 3) {
    if (!parse_u32(interp, objv[i], &offset) || !parse_u32(interp, objv[i + 1], &length)) return TCL_ERROR;
    offset &= ~3u;
    // Rounded down, so a length of 10 dumps 8 bytes.
    length &= ~3u;
    file = Tcl_GetString(objv[i + 2]);
  } else {
    return dump_usage(nvm, objv);
  }
  if (!file || !*file) {
    toe_error(nvm, 13);
    return TCL_ERROR;
  }
  std::vector<u8> buf;
  try {
    // The four spare bytes keep the buffer from being empty for a length of 0; they are not
    // written to the file.
    buf.resize((size_t)length + 4);
  } catch (const std::bad_alloc &) {
    // The length can come from the command line, so an allocation that fails is reported as an
    // error instead of ending the tool.
    toe_error(nvm, 34);
    toe_append(nvm, "No more host memory.");
    return TCL_ERROR;
  }
  u32 dumped = 0;
  if (length && nvm_dump_nvm_internal(nvm, buf.data(), little ? 0 : 1, length, offset, &dumped) != 0) {
    toe_error(nvm, 11);
    toe_append(nvm, "Dump from NVM failed.");
    return TCL_ERROR;
  }
  // The adjustment touches the word at 12 and the checksum at 16, so the dump must start at 0 and
  // contain the header.
  if (offset == 0 && length > 20) {
    if (!toe_dev(nvm, &dev)) {
      toe_error(nvm, 7);
      return TCL_ERROR;
    }
    const char *type = toe_get_text(interp, "NVM_TYPE");
    // A missing NVM_TYPE makes both tests false, and the header stays as it was read.
    const bool buffered = type && strcmp(type, "BUFFERED") == 0;
    const bool nonbuffered = type && strcmp(type, "NONBUFFERED") == 0;
    // get and put convert between the buffer's byte order and host values, so the code below is
    // the same for both file formats. memcpy avoids any alignment demand.
    auto get = [&](u32 off) {
      u32 w;
      memcpy(&w, buf.data() + off, 4);
      return little ? w : __builtin_bswap32(w);
    };
    auto put = [&](u32 off, u32 v) {
      if (!little) v = __builtin_bswap32(v);
      memcpy(buf.data() + off, &v, 4);
    };
    const u32 code = get(12);
    bool changed = false;
    if (st && buffered) {
      put(12, xlate_flash_virt_addr(nvm, code, 1));
      changed = true;
    } else if (atmel && nonbuffered) {
      // Turns a linear address into page and offset form for 264-byte pages, with the page number
      // from bit 9 up. Address 600 is page 2, byte 72, which gives 1024 + 72 = 1096.
      put(12, ((code / 264) << 9) + code % 264);
      changed = true;
    }
    if (changed) {
      u32 words[4];
      for (u32 k = 0; k < 4; ++k) words[k] = get(4 * k);
      // The checksum covers the 16 bytes before it, including the word at 12, so it is computed
      // after that word was replaced. Otherwise the header would no longer match its checksum.
      put(16, toe_stored_crc(words, 16));
    }
  }
  // Dumps may hold boot secrets: owner-only, no link followed, only over the user's own file.
  const int fd = fwupg_open_own_output(file, false);
  if (fd < 0) {
    toe_error(nvm, 11);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("Can't write to file, already exists?", -1));
    return TCL_ERROR;
  }
  const size_t wrote = fwupg_write_fd(fd, buf.data(), length);
  zvos_close(fd);
  // Fewer bytes than asked is an error, although the incomplete file remains.
  if (wrote != length) {
    toe_error(nvm, 11);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("Can't write to file, already exists?", -1));
    return TCL_ERROR;
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

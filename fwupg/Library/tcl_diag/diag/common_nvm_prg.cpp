// The 86531/864xx programming command: a whole NVM image file written over the NVM, the
// board's own data kept unless the options take it from the file; and the VPD helpers it
// shares with the configuration options.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "zvos.h"

namespace {

constexpr u32 kFiller = 0x86208620u;

// The image without the filler words of a "-a" dump: after each 256-byte block one or two
// words, after each 512-byte block of a large NVM four.
u32 strip_fillers(u8 *data, u32 length) {
  std::vector<u8> in(data, data + length);
  u32 out = 0;
  auto filler_at = [&](u64 at) {
    if (at + 4 > length) return false;
    u32 w;
    memcpy(&w, &in[at], 4);
    return w == kFiller || w == __builtin_bswap32(kFiller);
  };
  for (u64 at = 0; at < length;) {
    const u32 n = length - at < 256 ? (u32)(length - at) : 256;
    memcpy(data + out, &in[at], n);
    out += n;
    at += n;
    for (int k = 0; k < 4 && filler_at(at); ++k) at += 4;
  }
  return out;
}

const char *const kOptions[] = {"-mem",     "-l",          "-force_mac",  "-skip_config", "-force_ibcfg",
                                "-force_febcfg", "-force_niv", "-skip_sn", "-skip_ec",     "-skip_vpd",
                                "-no_idmatch", "-idmatch",   "-raw",        "-skip_options", "-iffe",
                                nullptr};

}  // namespace

int is_vpd_image_exist(NVM_INTERFACE, u32 *nvm_offset, u32 *length) {
  u32 row = IMAGE_MAP_IDX_COUNT;
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT && row == IMAGE_MAP_IDX_COUNT; ++i)
    if (strstr(img_table[i].name, "VPD")) row = i;
  if (row == IMAGE_MAP_IDX_COUNT) return 0;
  u32 s = 0, l = 0, t = 0;
  extended_dir_image_t dir;
  if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &s, &l, nullptr, &t, nullptr) != 0 ||
      t != NVM_TYPE_EXTENDED_DIR || common_nvm_nvm_parse_extended_dir_image(s, l, &dir) != 0)
    return 0;
  return common_nvm_nvm_find_extended_dir_entry(img_table[row].type, &dir, nullptr, nvm_offset, nullptr, length,
                                                nullptr) == 0
             ? 1
             : 0;
}

int common_nvm_read_nvram_wrapper(u32 nvm_offset, u32 *buffer, u32 length, bool swap) {
  u32 done = 0;
  for (; length - done >= 4096; done += 4096) {
    if (common_nvm_read_nvram(nvm_offset + done, buffer + done / 4, 4096, swap) != 0) return 1;
    zvos_usleep(2000);
  }
  if (length > done && common_nvm_read_nvram(nvm_offset + done, buffer + done / 4, length - done, swap) != 0) return 1;
  return 0;
}

int tcl_al_nvm_prg_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  if (objc < 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "?options? offset <file|mem_addr> ?size?");
    return 1;
  }
  if (!COMMON_NVM_IS_B3() && !COMMON_NVM_IS_B3_86443()) {
    // Only the 86531/864xx NVM layout is programmed whole.
    if (nvm.m_error_handler) nvm.m_error_handler(FWUPG_ERR_NOT_SUPPORTED);
    Tcl_SetResult(interp, const_cast<char *>("This feature is not supported on this adapter."), TCL_STATIC);
    return 1;
  }
  u32 flags = NVM_PROG_NVM_ORDER;
  bool mem = false, skip_vpd = false, raw = false;
  int offset = -1, size = -1;
  const char *file = nullptr;
  int positional = 0;
  for (int i = 1; i < objc; ++i) {
    const char *w = Tcl_GetString(objv[i]);
    if (w[0] == '-') {
      int index = 0;
      if (Tcl_GetIndexFromObj(interp, objv[i], kOptions, "option", TCL_EXACT, &index) != TCL_OK) return 1;
      switch (index) {
        case 0: mem = true, flags &= ~NVM_PROG_NVM_ORDER; break;
        case 1: flags &= ~NVM_PROG_NVM_ORDER; break;
        case 2: flags |= NVM_PROG_NO_MAC; break;
        case 3: flags |= NVM_PROG_KEEP_CFG; break;
        case 4: flags |= NVM_PROG_NO_ISCSI_CFG; break;
        case 5: flags |= NVM_PROG_NO_FCOE_CFG; break;
        case 6: flags |= NVM_PROG_NIV_TAKE_NEW; break;
        case 7: flags |= NVM_PROG_KEEP_SERIAL; break;
        case 8: flags |= NVM_PROG_KEEP_EC; break;
        case 9: skip_vpd = true; break;
        case 10: case 11: break;
        case 12: raw = true; break;
        default:
          Tcl_SetResult(interp, const_cast<char *>("Unknown option"), TCL_STATIC);
          return 1;
      }
      continue;
    }
    if (positional == 0) {
      if (Tcl_GetIntFromObj(nullptr, objv[i], &offset) != TCL_OK || offset < 0) {
        Tcl_AppendResult(interp, "Offset: expect an integer, but got ", w, (char *)nullptr);
        return 1;
      }
      offset &= ~3;
    } else if (positional == 1) {
      if (mem)
        Tcl_SetResult(interp, const_cast<char *>("nvm prg -mem option is not supported in fwupg tool"), TCL_STATIC);
      else
        file = w;
    } else if (Tcl_GetIntFromObj(nullptr, objv[i], &size) != TCL_OK || size < 0) {
      Tcl_AppendResult(interp, "Size: expect an integer, but got ", w, (char *)nullptr);
      return 1;
    }
    ++positional;
  }
  if (!file) {
    Tcl_AppendResult(interp, "Neither memory location nor file name specified.", (char *)nullptr);
    return 1;
  }
  if (skip_vpd) {
    // The fields are saved and written back through the VPD commands; without them the
    // board's VPD would be lost, so the option is refused.
    if (nvm.m_error_handler) nvm.m_error_handler(FWUPG_ERR_NOT_SUPPORTED);
    Tcl_AppendResult(interp, "-skip_vpd is not supported on this adapter.", (char *)nullptr);
    return 1;
  }
  struct VpdFlag {
    Tcl_Interp *interp;
    NVM_INTERFACE nvm;
    ~VpdFlag() {
      u32 s = 0, l = 0;
      Tcl_SetVar2(interp, "::toe", "IS_VPD_IMAGE", is_vpd_image_exist(nvm, &s, &l) ? "1" : "0", TCL_GLOBAL_ONLY);
    }
  } vpd_flag{interp, nvm};
  u32 file_size = 0, count = 0;
  if (get_file_size(file, &file_size) != 0) {
    Tcl_AppendResult(interp, "File does not exist.", (char *)nullptr);
    return 1;
  }
  const u64 n = common_nvm_nvm_size();
  if (file_size > n && file_size != n + 8 * (n / 256) && file_size != n + 16 * (n / 512)) {
    Tcl_AppendResult(interp, "Failed to program NVM!! Image file size is larger than NVM size!!", (char *)nullptr);
    return 1;
  }
  std::vector<u8> buf(((file_size + 3) & ~3u) + 4, 0);
  if (file_size == 0 || read_bin_file(file, buf.data(), file_size, &count) != 0) {
    Tcl_AppendResult(interp, "Can't read file.", (char *)nullptr);
    return 1;
  }
  count = strip_fillers(buf.data(), count);
  if (size >= 0 && (u32)size < count) count = (u32)size;
  if (count > n) {
    Tcl_AppendResult(interp, "Failed to program NVM!! Image file size is larger than NVM size!!", (char *)nullptr);
    return 1;
  }
  if (raw) {
    flags &= ~(NVM_PROG_KEEP_CFG | NVM_PROG_KEEP_EC | NVM_PROG_KEEP_SERIAL);
    flags |= NVM_PROG_NO_MAC | NVM_PROG_NO_ISCSI_CFG | NVM_PROG_NO_FCOE_CFG | NVM_PROG_NIV_TAKE_NEW;
  }
  u32 word0 = 0;
  if (common_nvm_read_nvram(0, &word0, 4, true) != 0 || word0 != NVM_BOOTSTRAP_MAGIC) {
    printfWrapper("Detected a blank board.\n");
    flags |= NVM_PROG_NIV_TAKE_NEW;
  }
  flags |= NVM_PROG_PARTITIONS;
  Tcl_AppendResult(interp, "Programming NVM ...\n", (char *)nullptr);
  if (common_nvm_program_nvm(buf.data(), count, (u32)offset, flags, nullptr) != 0) {
    Tcl_AppendResult(interp, "Programming NVM failed.", (char *)nullptr);
    return 1;
  }
  add_shadow_morrin_ncsi_image();
  add_bdn_image();
  if (!nvm.m_td_write_reg32 || nvm.m_td_write_reg32(nvm.m_current_dev_index, 0xA470, 1) != 0) {
    Tcl_AppendResult(interp, "Failed to set MISC_REG_GENERIC_POR_0 register. \n", (char *)nullptr);
    return 1;
  }
  set_options_if_harket(interp);
  Tcl_AppendResult(interp, "info burned into nvm successfully. \n", (char *)nullptr);
  return 0;
}

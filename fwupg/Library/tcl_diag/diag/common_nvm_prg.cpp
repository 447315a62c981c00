// The 86531/864xx programming command: a whole NVM image file written over the NVM, the
// board's own data kept unless the options take it from the file; and the VPD helpers it
// shares with the configuration options.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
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
#include "dg_nvm.h"
#include "toe_text.h"
#include "toe_vpd.h"
#include "toe_vpd_store.h"
#include "zvos.h"

namespace {

// Programs a whole NVM image file over the adapter's NVM and can carry the board's VPD fields
// across the write. The command turns its options into flags, reads the file, takes out filler
// words, checks the size, saves the VPD fields if asked, programs, and then writes the fields
// back. Saving, restoring and releasing share one values array and one table: slot 0 is the
// product name and slot i+1 the value of tag i. The Tcl variable ::toe(IS_VPD_IMAGE) tells the
// save step which place to read, and it is refreshed after the write.
constexpr u32 kFiller = 0x86208620u;

// The image without the filler words of a "-a" dump: after each 256-byte block one or two
// words, after each 512-byte block of a large NVM four.
u32 strip_fillers(u8 *data, u32 length) {
  std::vector<u8> in(data, data + length);
  u32 out = 0;
  // A word is tested in both byte orders, and fewer than four bytes at the end are never filler.
  // The 64-bit index keeps at + 4 from wrapping.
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
    // Taking up to four words after each 256-byte block serves the different dump forms in one
    // loop: 520 bytes made of two blocks with one filler each shrink to 512. After a block without
    // filler nothing is skipped.
    for (int k = 0; k < 4 && filler_at(at); ++k) at += 4;
  }
  return out;
}

// The position of a word here is its case number in tcl_al_nvm_prg_cmd, so the two must be changed
// together. Positions 13 and 14 have no case and end in the Unknown option answer; the null entry
// closes the table for Tcl_GetIndexFromObj.
const char *const kOptions[] = {"-mem",     "-l",          "-force_mac",  "-skip_config", "-force_ibcfg",
                                "-force_febcfg", "-force_niv", "-skip_sn", "-skip_ec",     "-skip_vpd",
                                "-no_idmatch", "-idmatch",   "-raw",        "-skip_options", "-iffe",
                                nullptr};

typedef int (*VpdCommand)(Tcl_Interp *, int, Tcl_Obj *const[]);

// One VPD command with its words; its status, the answer in the interpreter's result.
int vpd_command(Tcl_Interp *interp, VpdCommand cmd, std::vector<Tcl_Obj *> words) {
  // New Tcl objects start with no reference. Holding one during the command keeps a command that
  // takes and drops its own from freeing them, and dropping it afterwards frees the fresh words.
  for (Tcl_Obj *w : words) Tcl_IncrRefCount(w);
  const int rc = cmd(interp, (int)words.size(), words.data());
  for (Tcl_Obj *w : words) Tcl_DecrRefCount(w);
  return rc;
}

Tcl_Obj *text_obj(const char *t) { return Tcl_NewStringObj(t, -1); }

bool image_vpd(Tcl_Interp *interp) {
  // The low byte of the decimal number counts: 1 is true, while 0, a text that is not a number and
  // a null text are false.
  const char *t = toe_get_text(interp, "IS_VPD_IMAGE");
  return t && (strtol(t, nullptr, 10) & 0xFF) != 0;
}

// The fixed area's fields that hold a value: on a board without a VPD image they are what
// the save step reads back. False when the area could not be read.
bool area_fields(vpd_table_t *table, bool *has_name) {
  media_vpd_t area;
  vpd_info_t info;
  *has_name = false;
  if (common_nvm_read_nvram(NVM_VPD_OFFSET, reinterpret_cast<u32 *>(&area), sizeof area, true) != 0) return false;
  common_nvm_get_vpd_info(&info, &area, 0);
  *has_name = info.product_name[0] != 0;
  const struct {
    const char *name;
    const char *value;
  } fields[] = {{"PN", info.part_number}, {"EC", info.ec_number},     {"SN", info.serial_number},
                {"MN", info.manufacturing_id}, {"YA", info.asset_tag}, {"V0", info.v0},
                {"V1", info.v1}};
  for (const auto &f : fields) {
    // Slot 0 of the values array belongs to the product name, so the table takes at most
    // VPD_SAVE_ENTRIES - 1 tags. Names alone are stored here; the values are read later by tag.
    if (!f.value[0] || table->no_tags >= VPD_SAVE_ENTRIES - 1) continue;
    memcpy(table->vpd_tags[table->no_tags++].tag_name, f.name, 3);
  }
  return true;
}

}  // namespace

// The values array must come in with null slots, since slots without a value are not written.
// After a failure the slots filled so far stay filled, so the caller has to run
// tcl_al_nvm_release_vpd on either outcome.
int tcl_al_nvm_preserve_vpd(Tcl_Interp *interp, char **values, vpd_table_t *table, int *yb_length) {
  memset(table, 0, sizeof *table);
  *yb_length = 0;
  bool named = true;
  auto failed = [&]() {
    Tcl_ResetResult(interp);
    return 1;
  };
  if (image_vpd(interp)) {
    // An image that cannot be read keeps nothing: the write would put the new one's fields in.
    if (get_vpd_info_from_image(interp, table) != 0) return failed();
  } else {
    // Without a VPD image the area's own fields are kept; an empty one answers a text that
    // is not its value, so only those that hold one are read.
    if (!area_fields(table, &named)) return 1;
  }
  if (named) {
    if (vpd_command(interp, tcl_al_vpd_read_cmd, {text_obj("read"), text_obj("PRODUCT_NAME")}) != 0) return failed();
    values[0] = strdup(Tcl_GetStringResult(interp));
  }
  for (u32 i = 0; i < table->no_tags && i + 1 < VPD_SAVE_ENTRIES; ++i) {
    const char *tag = table->vpd_tags[i].tag_name;
    // The tags were just decoded: a read of one that fails is a failed read, not a field to drop.
    if (vpd_command(interp, tcl_al_vpd_read_cmd, {text_obj("read"), text_obj(tag)}) != 0) return failed();
    // YB is taken as raw bytes, in which a zero does not end the value, so it is copied by length
    // and the length goes to yb_length for the restore.
    if (strcmp(tag, "YB") == 0) {
      int n = 0;
      const unsigned char *b = Tcl_GetByteArrayFromObj(Tcl_GetObjResult(interp), &n);
      values[i + 1] = static_cast<char *>(malloc(n > 0 ? (size_t)n : 1));
      if (values[i + 1]) memcpy(values[i + 1], b, (size_t)n), *yb_length = n;
    } else {
      values[i + 1] = strdup(Tcl_GetStringResult(interp));
    }
  }
  Tcl_ResetResult(interp);
  return 0;
}

// Must get the same table and values that the save step filled, as tags and slots are paired by
// index. The first failed write sets rc, after which no further write command is run.
int tcl_al_nvm_restore_vpd(Tcl_Interp *interp, char **values, vpd_table_t *table, int *yb_length) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  if (!COMMON_NVM_IS_B3() && !COMMON_NVM_IS_B3_86443()) {
    if (nvm.m_error_handler) nvm.m_error_handler(FWUPG_ERR_NOT_SUPPORTED);
    return 1;
  }
  // The writes answer in the result; what the caller had there stays.
  Tcl_Obj *kept = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(kept);
  int rc = 0;
  auto write = [&](const char *name, Tcl_Obj *value) {
    if (rc == 0 && vpd_command(interp, tcl_al_vpd_write_cmd, {text_obj("write"), text_obj(name), value}) != 0) {
      print_msg("Failed to program VPD field\n", 1);
      rc = 1;
    }
  };
  if (values[0]) write("PRODUCT_NAME", text_obj(values[0]));
  for (u32 i = 0; i < table->no_tags && i + 1 < VPD_SAVE_ENTRIES; ++i) {
    char *&v = values[i + 1];
    if (!v) continue;
    const char *tag = table->vpd_tags[i].tag_name;
    if (strcmp(tag, "YB") == 0) {
      // Tcl_NewByteArrayObj copies the bytes, so the buffer can be freed right after. The slot is
      // nulled because tcl_al_nvm_release_vpd frees the slots again.
      write(tag, Tcl_NewByteArrayObj(reinterpret_cast<unsigned char *>(v), *yb_length));
      free(v);
      v = nullptr;
    } else {
      write(tag, text_obj(v));
    }
  }
  Tcl_SetObjResult(interp, kept);
  Tcl_DecrRefCount(kept);
  return rc;
}

void tcl_al_nvm_release_vpd(char **values) {
  for (u32 i = 0; i < VPD_SAVE_ENTRIES; ++i) free(values[i]), values[i] = nullptr;
}

int prog_extended_vpd_v0(Tcl_Interp *interp, u32 vpd_offset, u32 vpd_length, const char *v0_text) {
  // Below 8 the unsigned subtraction of 8 further down would wrap, and the read would be too short
  // for the revision word.
  if (vpd_length < 8 || !v0_text) return 1;
  std::vector<u8> head(vpd_length, 0);
  u32 got = 0;
  if (common_nvm_dump_nvm_into_buf(head.data(), 0, vpd_length - 4, vpd_offset, &got) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "failed to read nvm");
    printfWrapper("VPD (V0): failed to dump nvm \n");
    return 1;
  }
  u32 revision = 0;
  memcpy(&revision, head.data(), 4);
  vpd_table_t table;
  memset(&table, 0, sizeof table);
  if (get_vpd_info_from_image(interp, &table) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "get_vpd_info_from_image() returned error");
    return 1;
  }
  const size_t n = strlen(v0_text) < sizeof table.vpd_tags[0].tag_data ? strlen(v0_text)
                                                                        : sizeof table.vpd_tags[0].tag_data;
  FWUPG_LOG(PLRY_DBG_INFO, "Find the tag within (%d) tags", (int)table.no_tags);
  bool found = false;
  for (u32 i = 0; i < table.no_tags; ++i) {
    vpd_tag_info_t &t = table.vpd_tags[i];
    if (strncmp(t.tag_name, "V0", 2) != 0) continue;
    memset(t.tag_data, 0, sizeof t.tag_data);
    memcpy(t.tag_data, v0_text, n);
    t.tag_len = (u8)n;
    found = true;
    FWUPG_LOG(PLRY_DBG_INFO, "Found VPD tag (V0) at (%d) index", (int)i);
  }
  // The size starts as the image length less 8, and the program call adds 4 back. For vpd_length
  // 100 a replaced V0 starts from 92, while a new one of 5 characters starts from 107 and is
  // rounded up to 108.
  u32 size = vpd_length - 8;
  if (!found) {
    FWUPG_LOG(PLRY_DBG_WARNING, "Couldn't find VPD tag (V0) adding it to VPD with value (%s)", v0_text);
    if (table.no_tags >= sizeof table.vpd_tags / sizeof table.vpd_tags[0]) return 1;
    vpd_tag_info_t &t = table.vpd_tags[table.no_tags++];
    memset(&t, 0, sizeof t);
    memcpy(t.tag_name, "V0", 3);
    memcpy(t.tag_data, v0_text, n);
    t.tag_len = (u8)n;
    size = vpd_length + (u32)n + 2;
  }
  // A longer text than the image had room for makes the image grow, rather than fail.
  const u32 need = calc_vpd_info_total_length(&table);
  if (size < need) size = (need + 3) & ~3u;
  size = (size + 3) & ~3u;
  vpd_image_t *image = create_vpd_image(&table, size, revision);
  if (!image) return 1;
  FWUPG_LOG(PLRY_DBG_INFO, "successfully created VPD image ");
  // IMAGE_MAP_IDX_COUNT stands for not found; the loop ends at the first match, and without one st
  // becomes -1 and nothing is programmed.
  u32 row = IMAGE_MAP_IDX_COUNT;
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT && row == IMAGE_MAP_IDX_COUNT; ++i)
    if (strcmp(img_table[i].opt, "-vpd") == 0) row = i;
  const int st = row == IMAGE_MAP_IDX_COUNT ? -1 : vpd_program_image(reinterpret_cast<u8 *>(image), size + 4, row);
  free(image);
  if (st != 0) return 1;
  FWUPG_LOG(PLRY_DBG_INFO, "successfully flashed VPD image ");
  return 0;
}

// Answers 1 for an entry, 0 for none and NVM_ST_READ_FAILED when the directory could not be read,
// so callers compare with 1 instead of testing for non-zero.
int is_vpd_image_exist(NVM_INTERFACE, u32 *nvm_offset, u32 *length) {
  u32 row = IMAGE_MAP_IDX_COUNT;
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT && row == IMAGE_MAP_IDX_COUNT; ++i)
    if (strstr(img_table[i].name, "VPD")) row = i;
  if (row == IMAGE_MAP_IDX_COUNT) return 0;
  bool present = false;
  extended_dir_image_t dir;
  const int st = common_nvm_load_extended_dir(&present, nullptr, nullptr, &dir);
  if (st == NVM_ST_READ_FAILED) return NVM_ST_READ_FAILED;
  if (st != 0 || !present) return 0;
  return common_nvm_nvm_find_extended_dir_entry(img_table[row].type, &dir, nullptr, nvm_offset, nullptr, length,
                                                nullptr) == 0
             ? 1
             : 0;
}

// Reads in blocks of 4096 bytes with a pause after each: 10000 bytes become 4096, 4096 and 1808.
// The NVM offset counts bytes and the buffer index words, hence done / 4.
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
    // A word with a leading minus is looked up as an option, so a negative offset or size is
    // refused by that lookup.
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
      // Rounded down to a whole word: 7 becomes 4.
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
  // The destructor refreshes IS_VPD_IMAGE on each return below this point, failures included;
  // earlier returns leave the variable as it was.
  struct VpdFlag {
    Tcl_Interp *interp;
    NVM_INTERFACE nvm;
    ~VpdFlag() {
      u32 s = 0, l = 0;
      Tcl_SetVar2(interp, "::toe", "IS_VPD_IMAGE", is_vpd_image_exist(nvm, &s, &l) == 1 ? "1" : "0", TCL_GLOBAL_ONLY);
    }
  } vpd_flag{interp, nvm};
  u32 file_size = 0, count = 0;
  if (get_file_size(file, &file_size) != 0) {
    Tcl_AppendResult(interp, "File does not exist.", (char *)nullptr);
    return 1;
  }
  const u64 n = common_nvm_nvm_size();
  // A dump with fillers is larger than the NVM, so exact sizes above it pass as well: for an NVM
  // of 1048576 bytes both formulas give 1081344.
  if (file_size > n && file_size != n + 8 * (n / 256) && file_size != n + 16 * (n / 512)) {
    Tcl_AppendResult(interp, "Failed to program NVM!! Image file size is larger than NVM size!!", (char *)nullptr);
    return 1;
  }
  // Rounded up to whole words plus one zero word, so a file of 10 bytes gets a buffer of 16 with
  // zeros after its end.
  std::vector<u8> buf(((file_size + 3) & ~3u) + 4, 0);
  if (file_size == 0 || read_bin_file(file, buf.data(), file_size, &count) != 0) {
    Tcl_AppendResult(interp, "Can't read file.", (char *)nullptr);
    return 1;
  }
  count = strip_fillers(buf.data(), count);
  // The size argument is applied after the fillers are gone, so it counts image bytes. The NVM
  // size is then checked again, because a larger file was let through on the expectation of
  // fillers.
  if (size >= 0 && (u32)size < count) count = (u32)size;
  if (count > n) {
    Tcl_AppendResult(interp, "Failed to program NVM!! Image file size is larger than NVM size!!", (char *)nullptr);
    return 1;
  }
  // Applied after the option loop, so -raw wins over -skip_config, -skip_sn and -skip_ec wherever
  // it stands. It leaves -skip_vpd in force.
  if (raw) {
    flags &= ~(NVM_PROG_KEEP_CFG | NVM_PROG_KEEP_EC | NVM_PROG_KEEP_SERIAL);
    flags |= NVM_PROG_NO_MAC | NVM_PROG_NO_ISCSI_CFG | NVM_PROG_NO_FCOE_CFG | NVM_PROG_NIV_TAKE_NEW;
  }
  u32 word0 = 0;
  // A word that cannot be read is no blank board: the board's NIV data would be given up.
  if (common_nvm_read_nvram(0, &word0, 4, true) != 0) {
    Tcl_AppendResult(interp, "NVM read failed.", (char *)nullptr);
    return 1;
  }
  if (word0 != NVM_BOOTSTRAP_MAGIC) {
    printfWrapper("Detected a blank board.\n");
    flags |= NVM_PROG_NIV_TAKE_NEW;
  }
  flags |= NVM_PROG_PARTITIONS;
  // Owns the saved strings, so each return after the save frees them. The table is left unset
  // here, as the save step clears it first.
  struct SavedVpd {
    char *values[VPD_SAVE_ENTRIES] = {};
    vpd_table_t table;
    int yb_length = 0;
    ~SavedVpd() { tcl_al_nvm_release_vpd(values); }
  };
  std::unique_ptr<SavedVpd> saved;
  if (skip_vpd) {
    saved.reset(new SavedVpd);
    if (tcl_al_nvm_preserve_vpd(interp, saved->values, &saved->table, &saved->yb_length) != 0) {
      Tcl_AppendResult(interp, "Failed to read the VPD fields to keep.", (char *)nullptr);
      return 1;
    }
  }
  Tcl_AppendResult(interp, "Programming NVM ...\n", (char *)nullptr);
  // A file is accepted only as the second positional word, after a checked offset, so offset is
  // not negative here.
  if (common_nvm_program_nvm(buf.data(), count, (u32)offset, flags, nullptr) != 0) {
    Tcl_AppendResult(interp, "Programming NVM failed.", (char *)nullptr);
    return 1;
  }
  add_shadow_morrin_ncsi_image();
  add_bdn_image();
  // From here on the new image is already in the NVM; a failure is reported but does not undo it.
  // A missing register callback counts as a failure.
  if (!nvm.m_td_write_reg32 || nvm.m_td_write_reg32(nvm.m_current_dev_index, 0xA470, 1) != 0) {
    Tcl_AppendResult(interp, "Failed to set MISC_REG_GENERIC_POR_0 register. \n", (char *)nullptr);
    return 1;
  }
  if (saved) {
    // The fields are written back into the VPD that the image brought.
    u32 s = 0, l = 0;
    // Looked up afresh, since the new image may keep its VPD in another place than the old one
    // did. The variable is set before the restore for that reason.
    const int image = is_vpd_image_exist(nvm, &s, &l);
    if (image >= 0) Tcl_SetVar2(interp, "::toe", "IS_VPD_IMAGE", image == 1 ? "1" : "0", TCL_GLOBAL_ONLY);
    // Unknown where the VPD lives now: the fields are not written to a guessed place.
    if (image < 0 || tcl_al_nvm_restore_vpd(interp, saved->values, &saved->table, &saved->yb_length) != 0) {
      Tcl_AppendResult(interp, "Failed to write the kept VPD fields back.", (char *)nullptr);
      return 1;
    }
  }
  set_options_if_harket(interp);
  Tcl_AppendResult(interp, "info burned into nvm successfully. \n", (char *)nullptr);
  return 0;
}

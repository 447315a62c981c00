// The legacy NVM tool's directory and CRC commands: the image listing, one entry, deleting
// an entry, and the CRC check of every block and image with its repair.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "FwUpgLib.h"
#include "toe_nvm.h"

// Answers two Tcl commands on the images held in NVM: one lists, queries or deletes directory
// entries, the other compares stored CRCs with computed ones and can rewrite a wrong one. Both
// locate the device first, match the typed name against tables, and use the image directory to
// turn a table row into an address and a length. BC1 is handled apart, through the bootstrap words
// at NVM offsets 4, 8 and 12. The flag below is shared: toe_nvm_crc_cmd sets it on entry and
// toe_nvm_crc_check reads it to decide whether to print.
u8 bPrintOnConsole = 1;

namespace {

const char *const exec_env_name[10] = {"NONE", "HOST", "TXP", "TPAT", "COM", "RXP", "CP", "MCP", "RV2P1", "RV2P2"};

// The top byte of the agent word is the index: 0x07000000 gives 7, which is MCP.
const char *cpu_name(u32 agent_bits) {
  const u32 n = agent_bits >> 24;
  // The agent field has four bits; the table names ten of them.
  return n < 10 ? exec_env_name[n] : "UNKNOWN";
}

const char kRule[] =
    "-----------------------------------------------------------------------------------------------\n";

std::string upper(const char *t) {
  std::string s = t;
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 0x7F can have.
  for (char &c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// The first image-table row (after BC1 when skip_bc1) whose name contains the text; -1 when none.
int image_row(const std::string &text, bool skip_bc1) {
  // This is a substring match, so a shortened name works; when several names contain the text, the
  // table order decides.
  for (int r = skip_bc1 ? 1 : 0; r < IMG_ROWS; ++r)
    if (strstr(img_table[r].name, text.c_str())) return r;
  return -1;
}

struct Bootstrap {
  u32 sram = 0, len = 0, code = 0;
};

// A failed word does not stop the loop, so the remaining words are still tried. With report set,
// an error is raised for each failed word; otherwise the caller raises its own.
bool read_bootstrap(const NVM_INTERFACE &nvm, u32 dev, Bootstrap *b, bool report) {
  bool ok = true;
  const u32 at[3] = {4, 8, 12};
  u32 *out[3] = {&b->sram, &b->len, &b->code};
  for (int i = 0; i < 3; ++i)
    if (nvm.m_td_read_nv_mem32(dev, at[i], out[i], true) != 0) {
      ok = false;
      if (report) toe_error(nvm, 4);
    }
  return ok;
}

std::string version_text(const NVM_INTERFACE &nvm, u32 addr, const char *name) {
  char text[TOE_VER_TEXT];
  // The text is built in a stack buffer and returned as a string, so callers may hold it across
  // further calls.
  toe_fw_ver_string(nvm, nullptr, 0, addr, name, text);
  return text;
}

// Scripts receive a flat list in this order: name, SRAM address, NVM offset, byte count, CPU,
// version. Wide integers keep addresses of 0x80000000 and above positive.
void set_entry_result(const NVM_INTERFACE &nvm, const char *name, u32 sram, u32 addr, u32 count, const char *cpu,
                      const std::string &ver) {
  Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
  Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(name, -1));
  Tcl_ListObjAppendElement(nullptr, list, Tcl_NewWideIntObj(sram));
  Tcl_ListObjAppendElement(nullptr, list, Tcl_NewWideIntObj(addr));
  Tcl_ListObjAppendElement(nullptr, list, Tcl_NewWideIntObj(count));
  Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(cpu, -1));
  Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(ver.c_str(), -1));
  Tcl_SetObjResult(nvm.m_tcl_interp, list);
}

void list_directory(const NVM_INTERFACE &nvm, u32 dev) {
  printfWrapper("%10s  %10s  %10s  %10s  %6s  %18s\n", "Image", "SRAM Addr", "NVM Offset", "Byte Cnt", "CPU",
                "Version");
  printfWrapper("%s", kRule);
  Bootstrap b;
  read_bootstrap(nvm, dev, &b, true);
  // The bootstrap length counts 32-bit words, hence the times four below: 0x100 words show as
  // 0x400 bytes. A zero length means no bootstrap, and the row is left out.
  if (b.len != 0) {
    const u32 at = xlate_flash_virt_addr(nvm, b.code, 0);
    printfWrapper("%10s  0x%08X  0x%08X  0x%08X  %6s  %18s\n", "BC1", b.sram, at, b.len * 4, "MCP",
                  version_text(nvm, at, "BC1").c_str());
  }
  for (int r = 1; r < IMG_ROWS; ++r) {
    const image_map_t &row = img_table[r];
    u32 idx = 0, addr = 0, count = 0, sram = 0, agent = 0;
    if (nvm_find_dir_entry_internal(nvm, row.type, &idx) != 0) continue;
    // A zero address counts as no image; deleting an entry passes zeros for its fields.
    if (nvm_get_dir_info_internal(nvm, idx, &addr, &count, &sram, nullptr, &agent) != 0 || addr == 0) continue;
    std::string ver = version_text(nvm, addr, row.name);
    const char *name = row.name;
    // This row ends without a version column or newline; the version text goes to
    // print_wba_ver_string instead.
    if (r == IMG_WBA) {
      printfWrapper("%10s  0x%08X  0x%08X  0x%08X  %6s", name, sram, addr, count, cpu_name(agent));
      print_wba_ver_string(reinterpret_cast<const u8 *>(ver.c_str()));
      continue;
    }
    if (r == IMG_NCSI_CMN) {
      unsigned a = 0, v = 0, c = 0;
      char word[64];
      // The three parts are read as hexadecimal and weighed into one number: 1.0.7 gives 10007 and
      // is shown as NCSI, while 1.0.6 gives 10006 and keeps the table name. The width 63 leaves
      // room for the terminator in word.
      if (sscanf(ver.c_str(), "%63s %x.%x.%x", word, &a, &v, &c) == 4 && (u64)a * 10000 + v * 100 + c >= 10007)
        name = "NCSI";
    }
    if (r == IMG_ISCSI_B) {
      u32 w = 0;
      const char *proto = "ipv4";
      // The low half of the word at image offset 12 selects the label; 0x86DD is the IPv6
      // EtherType. A failed read or another value leaves ipv4.
      if (toe_dev(nvm, nullptr) && nvm.m_td_read_nv_mem32(dev, addr + 12, &w, true) == 0) {
        if ((w & 0xFFFF) == 0x86DD) proto = "ipv6";
        if ((w & 0xFFFF) == 0xC0B0) proto = "ipv4/ipv6";
      }
      ver = std::string(proto) + " " + ver.substr(0, 20);
    }
    printfWrapper("%10s  0x%08X  0x%08X  0x%08X  %6s  %18s\n", name, sram, addr, count, cpu_name(agent), ver.c_str());
  }
  // Drops whatever result the calls above left, so the listing command returns an empty result.
  Tcl_ResetResult(nvm.m_tcl_interp);
}

}  // namespace

// The argument count picks the action: none lists the directory, one queries an entry, and -delete
// with a name deletes it. TCL_ERROR is kept for a missing device or wrong usage; other failures
// are reported through toe_error and return TCL_OK.
int toe_nvm_dir_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return TCL_ERROR;
  }
  if (objc < 1 || objc > 3 || (objc == 3 && strcmp(Tcl_GetString(objv[1]), "-delete") != 0)) {
    toe_error(nvm, 2);
    Tcl_WrongNumArgs(nvm.m_tcl_interp, 1, objv, "?" "?-delete? entry?");
    return TCL_ERROR;
  }
  if (objc == 1) {
    list_directory(nvm, dev);
    return TCL_OK;
  }
  // The typed name is matched upper-cased.
  const std::string typed = upper(Tcl_GetString(objv[objc - 1]));
  const int r = image_row(typed, false);
  u32 idx = TOE_NOT_FOUND;
  // The row test must come first, since r is -1 when no name matches and may not index the table.
  const bool present = r >= 0 && nvm_find_dir_entry_internal(nvm, img_table[r].type, &idx) == 0;
  const std::string name = r >= 0 ? img_table[r].name : typed;
  if (objc == 3) {
    if (present) {
      // Deleting overwrites the entry's fields with zeros; the image bytes are not touched by this
      // call's arguments.
      if (update_dir_entry(nvm, idx, 0, 0, 0, 0, 0) != 0) toe_error(nvm, 31);
    } else if (name == "BC1") {
      // BC1 is described by the bootstrap words, so without a directory entry it is deleted by
      // zeroing those.
      if (update_bootstrap(nvm, 0, 0, 0) != 0) toe_error(nvm, 18);
    } else {
      toe_error(nvm, 30);
      toe_append(nvm, "No entry to delete from NVM.");
    }
    return TCL_OK;
  }
  if (!present) {
    if (name == "BC1") {
      Bootstrap b;
      // Reporting is off here so that one error with its text is raised, not one per failed word.
      if (!read_bootstrap(nvm, dev, &b, false)) {
        toe_error(nvm, 4);
        toe_append(nvm, "Failed to get bootstrap entry.");
        return TCL_OK;
      }
      const u32 at = xlate_flash_virt_addr(nvm, b.code, 0);
      set_entry_result(nvm, "BC1", b.sram, at, b.len * 4, "MCP", version_text(nvm, at, "BC1"));
      return TCL_OK;
    }
    toe_error(nvm, 28);
    toe_append(nvm, ("Invalid image name: " + name).c_str());
    return TCL_OK;
  }
  u32 addr = 0, count = 0, sram = 0, agent = 0;
  if (nvm_get_dir_info_internal(nvm, idx, &addr, &count, &sram, nullptr, &agent) != 0 || addr == 0) {
    toe_error(nvm, 30);
    toe_append(nvm, "Failed to get directory entry.");
    return TCL_OK;
  }
  set_entry_result(nvm, img_table[r].name, sram, addr, count, cpu_name(agent),
                   version_text(nvm, addr, img_table[r].name));
  return TCL_OK;
}

int toe_nvm_crc_check(NVM_INTERFACE nvm) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return 1;
  }
  int marked = 0;
  const char *row_format = "%15s  0x%08X  0x%08X  0x%08X  0x%08X  %s\n";
  if (bPrintOnConsole) {
    printfWrapper("%15s  %10s  %10s  %10s  %10s  %s\n", "Region", "Start", "Length", "Content", "Computed", "Result");
    printfWrapper("%s", kRule);
  }
  // Compares one region and records the outcome. A mismatch sets marked and is printed even for a
  // region that hides its OK row, as long as console printing is on.
  auto row = [&](const char *name, u32 start, u32 len, u32 stored, u32 computed, bool print_ok) {
    const bool ok = stored == computed;
    if (!ok) {
      toe_error(nvm, 21);
      marked = 1;
    }
    if (bPrintOnConsole && (print_ok || !ok))
      printfWrapper(row_format, name, start, len, stored, computed, ok ? "OK" : "Mismatch");
  };
  for (const block_entry_t &b : block_table) {
    u32 computed = 0, stored = 0;
    if (compute_image_crc(nvm, b.offset, b.byte_cnt, &computed, &stored) != 0) {
      toe_error(nvm, 21);
      return marked;
    }
    row(b.name, b.offset, b.byte_cnt, stored, computed, !b.silent);
  }
  u32 code = 0, len = 0;
  // The bootstrap words are read again here, code address at 12 and word count at 8, as in
  // read_bootstrap.
  if (nvm.m_td_read_nv_mem32(dev, 12, &code, true) != 0 || nvm.m_td_read_nv_mem32(dev, 8, &len, true) != 0) {
    toe_error(nvm, 4);
    return marked;
  }
  // The range is in words, so at most 16384 bytes. It skips an absent bootstrap and an erased word
  // of 0xFFFFFFFF, and keeps the times four from overflowing.
  if (len >= 1 && len <= 4096) {
    u32 at = xlate_flash_virt_addr(nvm, code, 1), computed = 0, stored = 0;
    if (compute_image_crc(nvm, at, len * 4, &computed, &stored) != 0) {
      toe_error(nvm, 21);
      return marked;
    }
    // The stored code address may be one that needs no translation, so a mismatch at the
    // translated address is tried once more at the raw one. The printed row shows the second
    // attempt.
    if (computed != stored) {
      at = code;
      if (compute_image_crc(nvm, at, len * 4, &computed, &stored) != 0) {
        toe_error(nvm, 21);
        return marked;
      }
    }
    row("BC1", at, len * 4, stored, computed, true);
  }
  for (int r = 1; r < IMG_ROWS; ++r) {
    u32 idx = 0, addr = 0, count = 0;
    if (nvm_find_dir_entry_internal(nvm, img_table[r].type, &idx) != 0) continue;
    if (nvm_get_dir_info_internal(nvm, idx, &addr, &count, nullptr, nullptr, nullptr) != 0) {
      toe_error(nvm, 30);
      return marked;
    }
    u32 computed = 0, stored = 0;
    // A failure here marks this image and moves on to the next one. The row is printed directly
    // because both values start at zero, and row() would take two equal zeros for a match.
    if (compute_image_crc(nvm, addr, count, &computed, &stored) != 0) {
      toe_error(nvm, 21);
      marked = 1;
      if (bPrintOnConsole) printfWrapper(row_format, img_table[r].name, addr, count, stored, computed, "Mismatch");
      continue;
    }
    row(img_table[r].name, addr, count, stored, computed, true);
  }
  Tcl_ResetResult(nvm.m_tcl_interp);
  return marked;
}

namespace {

// An empty VPD area gains the default VPD.
void default_vpd(const NVM_INTERFACE &nvm, u32 dev) {
  u32 first = 0;
  if (nvm.m_td_read_nv_mem32(dev, TOE_VPD, &first, true) != 0) return;
  // Zero and all ones are taken as an empty area; any other first word means there is content,
  // which is left alone.
  if (first != 0 && first != 0xFFFFFFFFu) return;
  vpd_info_t info{};
  vpd_set_defaults(&info, 0x5F);
  media_vpd_t area;
  // Clearing first gives the bytes that set_vpd_info does not fill a fixed value before the whole
  // area is programmed.
  memset(&area, 0, sizeof area);
  set_vpd_info(&info, &area);
  u32 done = 0;
  if (program_nvm(nvm, reinterpret_cast<u8 *>(&area), sizeof area, TOE_VPD, 0, &done) == 0)
    toe_append(nvm, "Default VPD info programmed to NVM");
}

Tcl_Obj *disp_int(const NVM_INTERFACE &nvm, u32 v) {
  Tcl_Obj *o = Tcl_NewWideIntObj(v);
  // The display-type hook is optional, so it is tested before use; without it the number keeps
  // Tcl's usual form.
  if (nvm.m_Tcl_SetIntObjDispType) nvm.m_Tcl_SetIntObjDispType(o, 1);
  return o;
}

}  // namespace

int toe_nvm_crc_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  bPrintOnConsole = 1;
  // The switch is recognised only as the sole argument, in any letter case. Any other single
  // argument is taken as an entry name.
  const bool no_print = objc == 2 && strcasecmp(Tcl_GetString(objv[1]), "-no_print") == 0;
  if (no_print) bPrintOnConsole = 0;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    toe_append(nvm, "Failed to locate device.");
    return TCL_ERROR;
  }
  if (objc <= 1 || no_print) {
    toe_nvm_crc_check(nvm);
    default_vpd(nvm, dev);
    return TCL_OK;
  }
  if (objc > 3 || (objc == 3 && strcmp(Tcl_GetString(objv[1]), "-fix") != 0)) {
    toe_error(nvm, 21);
    Tcl_WrongNumArgs(interp, 1, objv, "?" "?-fix? entry?");
    return TCL_ERROR;
  }
  bool fix = objc == 3;
  const std::string text = upper(Tcl_GetString(objv[objc - 1]));
  const char *failure = nullptr;
  u32 offset = 0, length = 0;
  bool found = false;
  // Blocks are searched before ALL, BC1 and the images, so a text that fits several kinds selects
  // the block. The found test keeps the first match.
  for (const block_entry_t &b : block_table)
    if (!found && strstr(b.name, text.c_str())) {
      offset = b.offset;
      length = b.byte_cnt;
      found = true;
    }
  if (!found && text == "ALL") {
    length = nvm_size(interp);
    // Offset stays 0 and the length covers the whole NVM, so a repair would overwrite the last
    // word of the device; -fix is therefore ignored.
    fix = false;
    found = true;
  }
  // The search is turned round here: the typed text must be part of "BC1", so "BC" works too.
  if (!found && strstr("BC1", text.c_str())) {
    found = true;
    u32 code = 0, len = 0;
    if (nvm.m_td_read_nv_mem32(dev, 12, &code, true) != 0 || nvm.m_td_read_nv_mem32(dev, 8, &len, true) != 0) {
      toe_error(nvm, 30);
      failure = "Failed to access NVM.";
    }
    offset = xlate_flash_virt_addr(nvm, code, 0);
    length = len * 4;
  }
  if (!found) {
    // Row 0 is skipped because BC1 was dealt with above.
    const int r = image_row(text, true);
    if (r >= 0) {
      found = true;
      u32 idx = 0;
      if (nvm_find_dir_entry_internal(nvm, img_table[r].type, &idx) != 0 ||
          nvm_get_dir_info_internal(nvm, idx, &offset, &length, nullptr, nullptr, nullptr) != 0) {
        toe_error(nvm, 30);
        failure = "Failed to access NVM.";
      }
    }
  }
  if (!found) {
    toe_error(nvm, 30);
    failure = "No such entry found.";
  }
  if (!failure) {
    u32 computed = 0, stored = 0;
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    if (compute_image_crc(nvm, offset, length, &computed, &stored) != 0) {
      failure = "Failed to access NVM.";
    } else if (computed == stored) {
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("OK", -1));
      Tcl_ListObjAppendElement(nullptr, list, disp_int(nvm, computed));
    } else if (fix) {
      // The check word takes the last four bytes of the region: offset 0x200 with length 0x100
      // puts it at 0x2FC.
      if (nvm.m_td_write_nv_mem32(dev, offset + length - 4, computed, true) != 0) {
        toe_error(nvm, 18);
        failure = "Failed to access NVM.";
      } else {
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("Fixed", -1));
        Tcl_ListObjAppendElement(nullptr, list, disp_int(nvm, computed));
      }
    } else {
      // Without -fix a mismatch is no Tcl error: the result is the computed value followed by the
      // stored one.
      Tcl_ListObjAppendElement(nullptr, list, disp_int(nvm, computed));
      Tcl_ListObjAppendElement(nullptr, list, disp_int(nvm, stored));
    }
    if (failure)
      Tcl_DecrRefCount(list);
    else
      Tcl_SetObjResult(interp, list);
  }
  // Runs on success and failure alike, before the failure text is appended.
  default_vpd(nvm, dev);
  if (failure) {
    toe_error(nvm, 21);
    toe_append(nvm, failure);
    return TCL_ERROR;
  }
  return TCL_OK;
}

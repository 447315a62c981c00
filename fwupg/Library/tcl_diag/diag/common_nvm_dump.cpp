// The NVM dump and CRC commands of the 86531/864xx and 867xx families: a range or one image
// of the NVM into a new file, and the CRC-32 of every region and image, or of one, with its
// repair.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "dg_nvm.h"

namespace {

// Both CRC commands hand this value to the error handler and return it as their own result, so the
// two uses must stay equal.
constexpr u32 kCrcMismatch = 21;
// Appended by dump_b3 with -a, repeated until the pad after a full block is filled.
constexpr u32 kFiller = 0x86208620u;

// The handler is an optional hook in the interface, so a session that has not installed one simply
// gets no report and relies on the return code.
void error_code(const NVM_INTERFACE &nvm, u32 code) {
  if (nvm.m_error_handler) nvm.m_error_handler(code);
}

// Accepts 0 through 0xFFFFFFFF and leaves *out untouched on failure. The null interpreter keeps
// Tcl from writing its own message, since callers report in their own words. The range test has to
// come before the cast: -1 would otherwise turn into 0xFFFFFFFF.
bool parse_u32(Tcl_Obj *o, u32 *out) {
  long v = 0;
  if (Tcl_GetLongFromObj(nullptr, o, &v) != TCL_OK || v < 0 || v > 0xFFFFFFFFL) return false;
  *out = (u32)v;
  return true;
}

// The running bank of the management firmware, or -1.
int running_bank(Tcl_Interp *interp) {
  // Only banks 0 and 1 are accepted; any other value is treated like a failed query, so callers
  // need to test just for a negative result.
  long bank = -1;
  if (!toe_get_long(interp, "ACTIVE_BUNDLE", &bank) || bank < 0 || bank > 1) return -1;
  return (int)bank;
}

// Separates dash options from plain words, settles on one offset and length, reads that range and
// writes it out. An image option takes its range from the NVM directory and replaces any offset
// and length typed by the user.
int dump_b4(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  static const char *const kImages[] = {"-hw_set", "-vpd", "-mdump", "-mtrace", "-meta", "-iscsi_cfg", "-fcoe_cfg"};
  bool picked[7] = {};
  std::vector<Tcl_Obj *> words;
  for (int i = 0; i < objc; ++i) {
    const char *w = Tcl_GetString(objv[i]);
    // Index 0 is the command name and is kept as a word. Any later argument with a leading dash is
    // taken as an option, so an offset such as -4 ends up as "Invalid option" and never reaches
    // parse_u32.
    if (i > 0 && w[0] == '-') {
      bool known = false;
      for (int k = 0; k < 7; ++k)
        if (strcmp(w, kImages[k]) == 0) picked[k] = known = true;
      if (!known) {
        printfWrapper("Invalid option.\n");
        return FWUPG_ERR_USAGE;
      }
      continue;
    }
    words.push_back(objv[i]);
  }
  // The command name is counted here: two words mean just a filename, four mean offset, length and
  // filename. dump_b3 drops the name first and therefore tests for one and three.
  if (words.size() != 2 && words.size() != 4) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Param error");
    printfWrapper("Invalid option or missing input argument.\n");
    printfWrapper("Usage: nvm dump [-<image_type>] <filename>\n");
    printfWrapper("       nvm dump [<offset> <length>] <filename>\n");
    return FWUPG_ERR_USAGE;
  }
  u32 offset = 0, length = 0;
  const char *file = Tcl_GetString(words.back());
  if (words.size() == 4) {
    if (!parse_u32(words[1], &offset)) {
      printfWrapper("Can't parse offset.\n");
      return FWUPG_ERR_USAGE;
    }
    if (!parse_u32(words[2], &length)) {
      printfWrapper("Can't parse length.\n");
      return FWUPG_ERR_USAGE;
    }
  }
  if (!file || !*file) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Bad file name");
    Tcl_SetResult(interp, const_cast<char *>("Bad file name"), TCL_STATIC);
    return FWUPG_ERR_USAGE;
  }
  // Row order is the precedence when several image options are given: "-mdump -vpd" dumps neither
  // in the order typed but selects -vpd, because its row comes first. The option field indexes
  // kImages, so both tables must be changed together.
  struct Pick {
    int option;
    u32 type;
    const char *missing;
  } const kPicks[] = {{0, NVM_TYPE_HW_SET, "Can't find HW_SET image\n"},  {1, NVM_TYPE_VPD, "Can't find VPD image\n"},
                      {2, NVM_TYPE_MDUMP, "Can't find MDUMP image\n"},    {3, 0, "Can't find NVM_TYPE_MFW_TRACE image\n"},
                      {4, NVM_TYPE_NVM_META, "Can't find META image\n"},  {5, NVM_TYPE_ISCSI_CFG, "Can't find ISCSI_CFG image\n"},
                      {6, NVM_TYPE_FCOE_CFG, "Can't find FCOE_CFG image\n"}};
  int chosen = -1;
  for (const Pick &p : kPicks) {
    if (!picked[p.option]) continue;
    u32 type = p.type;
    // The trace row carries type 0 because the real type depends on the running bank: bank 0
    // selects MFW_TRACE1 and bank 1 MFW_TRACE2. Without a known bank there is no way to choose, so
    // the command stops.
    if (p.option == 3) {
      const int bank = running_bank(interp);
      if (bank < 0) {
        printfWrapper("Failed to get running MFW bundle ID.\n");
        return 77;
      }
      type = bank ? NVM_TYPE_MFW_TRACE2 : NVM_TYPE_MFW_TRACE1;
    }
    if (nvm_find_image(type, &offset, &length, nullptr) != 0) {
      printfWrapper("%s", p.missing);
      FWUPG_LOG(PLRY_DBG_ERROR, "%s", p.missing);
      return 77;
    }
    chosen = p.option;
    break;
  }
  const u32 nvm_size = common_nvm_nvm_size();
  // Only a dump without an image option falls back to the whole NVM. An image whose directory
  // entry has length 0 keeps that length, and the read below is skipped.
  if (chosen < 0 && length == 0) {
    length = nvm_size;
    FWUPG_LOG(PLRY_DBG_INFO, "Dump whole NVM size %u bytes.", length);
  }
  // Reads go in whole words, so the length is rounded up: 10 bytes become a 12-byte read into a
  // buffer of 4 words. The extra word also keeps the buffer non-empty when the length is 0.
  std::vector<u32> buf((length + 3) / 4 + 1, 0);
  int st = length ? common_nvm_read_nvram(offset, buf.data(), (length + 3) & ~3u, true) : 0;
  if (st != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "failed to read from nvm");
    Tcl_SetResult(interp, const_cast<char *>("failed to read from nvm "), TCL_STATIC);
    return st;
  }
  // Every selection except -meta has its bytes swapped before it goes to the file; the META image
  // keeps the order in which it was read. The rounded length is used so that the last partial word
  // is swapped as a whole.
  if (chosen != 4) dg_os_swap_bytes(buf.data(), (length + 3) & ~3u);
  u8 *bytes = reinterpret_cast<u8 *>(buf.data());
  // Options -hw_set, -vpd, -iscsi_cfg and -fcoe_cfg end here, before write_bin_file, so no file is
  // created for them. Only -mdump, -mtrace, -meta and plain ranges go on.
  if (chosen == 0 || chosen == 1 || chosen == 5 || chosen == 6) {
    // Text dumps of these images come with the VPD, HW_SET and storage-boot text writers.
    error_code(nvm, FWUPG_ERR_NOT_SUPPORTED);
    Tcl_SetResult(interp, const_cast<char *>("This feature is not supported on this adapter."), TCL_STATIC);
    return FWUPG_ERR_NOT_SUPPORTED;
  }
  // A dump as long as the NVM records the running bank in the first byte of its last word, or 0xFF
  // when the bank is unknown. This must follow the swap, or the byte would move to another place
  // in that word. The file therefore differs from the NVM there.
  if (length == nvm_size && length >= 4) {
    const int bank = running_bank(interp);
    bytes[length - 4] = bank < 0 ? 0xFF : (u8)bank;
  }
  u32 written = 0;
  const u32 ws = write_bin_file(interp, file, bytes, length, &written);
  if (ws != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Can't write to file. File already exist ?");
    Tcl_SetResult(interp, const_cast<char *>("Can't write to file. File already exist ?"), TCL_STATIC);
    return (int)ws;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "Dump %u bytes in %s.", length, file);
  printfWrapper("Dump %u bytes in %s.\n", length, file);
  return 0;
}

// Same job as dump_b4 for the other family, but options are resolved by the last one given,
// unknown dash options are skipped without an error, and failures return 1 instead of a specific
// code. -l and -b set the raw flag of the read; -s and -a decide whether filler is inserted.
int dump_b3(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  u32 raw = 1;
  bool append = false;
  std::string image;
  std::vector<Tcl_Obj *> words;
  for (int i = 1; i < objc; ++i) {
    const std::string w = Tcl_GetString(objv[i]);
    if (w == "-l")
      raw = 0;
    else if (w == "-b")
      raw = 1;
    else if (w == "-s")
      append = false;
    else if (w == "-a")
      append = true;
    else if (w == "-m_pn" || w == "-vpd" || w == "-hw_set" || w == "-mdump")
      image = w;
    else if (!w.empty() && w[0] == '-')
      continue;
    else
      words.push_back(objv[i]);
  }
  if (words.size() != 1 && words.size() != 3) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Invalid option provide");
    Tcl_WrongNumArgs(interp, 1, objv, "?-l|-b? ?-s|-a? ?-m_pn|-vpd|-hw_set|-mdump? ?offset length? filename");
    return 1;
  }
  u32 offset = 0, length = 0;
  // An explicit range is tested first and so wins over an image option. -m_pn is found through the
  // plain directory by type, the other images by name through the extended directory, and with
  // neither a range nor an image the whole NVM is taken.
  if (words.size() == 3) {
    if (!parse_u32(words[0], &offset) || !parse_u32(words[1], &length)) return 1;
    // Both values are rounded down to whole words: offset 0x103 with length 10 becomes offset
    // 0x100 with length 8.
    offset &= ~3u, length &= ~3u;
  } else if (image == "-m_pn") {
    u32 index = 0;
    if (common_nvm_nvm_find_dir_entry(img_table[IMAGE_MAP_IDX_MODULES_PN].type, &index, nullptr) != 0 ||
        common_nvm_nvm_get_dir_info(index, &offset, &length, nullptr, nullptr, nullptr) != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Dump -m_pn option failed! image MODULES_PN does not exist");
      return 1;
    }
  } else if (!image.empty()) {
    const char *name = image == "-vpd" ? "VPD" : image == "-hw_set" ? "HW_SET" : "MDUMP";
    u32 row = 0;
    if (common_nvm_get_image_in_extended_dir_info(name, &offset, &length, &row) != 0) {
      const char *text = image == "-vpd"      ? "Can't dump VPD image, does not exist."
                         : image == "-hw_set" ? "Can't dump HW_SWT image, does not exist."
                                              : "Can't dump MDUMP image, does not exist.\n";
      FWUPG_LOG(PLRY_DBG_ERROR, "%s", text);
      Tcl_SetResult(interp, const_cast<char *>(text), TCL_STATIC);
      return 1;
    }
  } else {
    length = common_nvm_nvm_size();
  }
  FWUPG_LOG(PLRY_DBG_INFO, "offset_arg (%u)", offset);
  const char *file = Tcl_GetString(words.back());
  if (!file || !*file) {
    FWUPG_LOG(PLRY_DBG_ERROR, "filename not provided");
    return 1;
  }
  // Of the image options only -mdump gets past this point. The test looks at the option alone, so
  // adding an explicit range to -vpd does not avoid the refusal.
  if (image == "-vpd" || image == "-m_pn" || image == "-hw_set") {
    // Their text writers belong to the VPD and module-list tools.
    error_code(nvm_interface(interp), FWUPG_ERR_NOT_SUPPORTED);
    Tcl_SetResult(interp, const_cast<char *>("This feature is not supported on this adapter."), TCL_STATIC);
    return 1;
  }
  // The four spare bytes keep the buffer non-empty for a zero length; the resize after the read
  // cuts them off so that they never reach the file.
  std::vector<u8> data((size_t)length + 4, 0);
  u32 got = 0;
  if (length && common_nvm_dump_nvm_into_buf(data.data(), raw, length, offset, &got) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Dump from NVM failed");
    Tcl_SetResult(interp, const_cast<char *>("Dump from NVM failed."), TCL_STATIC);
    return 1;
  }
  data.resize(length);
  if (append) {
    // The NVM size, rounded down to 4096 bytes, picks the layout: below 2 MiB each 256-byte block
    // gets 8 bytes of filler, otherwise each 512-byte block gets 16. The choice follows the size
    // of the NVM, not the length of the dump.
    const u32 block = (common_nvm_nvm_size() & ~4095u) < 0x200000u ? 256 : 512;
    const u32 pad = block == 256 ? 8 : 16;
    std::vector<u8> out;
    out.reserve(data.size() + (data.size() / block) * pad);
    for (size_t at = 0; at < data.size(); at += block) {
      // A short last block is copied without filler. With 256-byte blocks, 600 bytes become 256 +
      // 8 + 256 + 8 + 88 = 616.
      const size_t n = data.size() - at < block ? data.size() - at : block;
      out.insert(out.end(), data.begin() + at, data.begin() + at + n);
      if (n == block)
        for (u32 k = 0; k < pad; k += 4) {
          // The copy keeps the byte order of the host, so the bytes of the filler word appear in
          // the file as they lie in memory.
          u8 w[4];
          memcpy(w, &kFiller, 4);
          out.insert(out.end(), w, w + 4);
        }
    }
    data.swap(out);
  }
  u32 written = 0;
  // The length passed is that of the vector after any filler was added, not the length read from
  // NVM.
  const u32 ws = write_bin_file(interp, file, data.data(), (u32)data.size(), &written);
  if (ws != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Can't write to file, already exists?, status (%u)", ws);
    Tcl_SetResult(interp, const_cast<char *>("Can't write to file, already exists?"), TCL_STATIC);
    return 1;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "File created succesfully");
  return 0;
}

// ---- CRC, 86531/864xx ----

struct B3Item {
  std::string name;
  // Byte offset and byte length in NVM. The length includes the stored CRC, which is the last four
  // bytes of the item.
  u32 start, length;
  bool checked;  // false: listed "N/A"
};

// Every region and image in the order of the table; false when the NVM cannot be read.
bool b3_items(std::vector<B3Item> *items, std::string *error) {
  // Fixed regions that need no directory lookup. Lookup by name takes the first match, so HW_INFO
  // has to stay ahead of HW_INFO_2 for the shorter name to reach the first copy.
  static const struct {
    const char *name;
    u32 start, length;
  } kRegions[] = {{"BOOTSTRAP", 0x0, 0x14},  {"DIRECTORY", 0x14, 0xEC},   {"HW_INFO", 0x100, 0x350},
                  {"FEAT_INFO", 0x450, 0xF0}, {"HW_INFO_2", 0x7E8, 0x350}, {"FEAT_INFO_2", 0xB38, 0xF0}};
  for (const auto &r : kRegions) {
    // On B1x chips the second copies are left out, which is decided by the "_2" in the name; a new
    // region with that text in its name would be skipped there too.
    if (COMMON_NVM_IS_B1x() && strstr(r.name, "_2")) continue;
    items->push_back({r.name, r.start, r.length, true});
  }
  // The boot code in row 0 of the table is listed only when the extended directory has no MFW1
  // image. Its address and length are then read from NVM offsets 12 and 8.
  u32 found = 0;
  common_nvm_nvm_find_image_in_extended_dir(&found, NVM_TYPE_MFW1, nullptr, nullptr, nullptr);
  if (!found) {
    u32 start = 0, words = 0;
    if (common_nvm_read_nvram(12, &start, 4, true) != 0 || common_nvm_read_nvram(8, &words, 4, true) != 0) {
      *error = "Failed to access NVM.";
      return false;
    }
    // The length is kept in 32-bit words and is converted to bytes here, so 0x1000 words give
    // 0x4000 bytes. The start is a virtual address and must be translated before it can serve as
    // an NVM offset.
    if (words == 0)
      FWUPG_LOG(PLRY_DBG_WARNING, "BC1 with length 0, bogus, skip");
    else
      items->push_back({img_table[0].name, common_nvm_xlate_flash_virt_addr(start), words * 4, true});
  }
  // Rows 1 to 14 of img_table are looked up in the plain directory and rows from 15 on in the
  // extended one, so a new row must be placed on the right side of that border. A type with no
  // entry, or with length 0, is passed over.
  for (u32 r = 1; r <= 14; ++r) {
    u32 index = 0, s = 0, l = 0;
    if (common_nvm_nvm_find_dir_entry(img_table[r].type, &index, nullptr) != 0) continue;
    if (common_nvm_nvm_get_dir_info(index, &s, &l, nullptr, nullptr, nullptr) != 0) {
      *error = "Failed to access NVM.";
      return false;
    }
    if (l) items->push_back({img_table[r].name, s, l, true});
  }
  u32 s = 0, l = 0, t = 0;
  // The entry counts only if its type field confirms that it is an extended directory; without one
  // the list simply ends with the plain images and the function still succeeds.
  if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &s, &l, nullptr, &t, nullptr) == 0 &&
      t == NVM_TYPE_EXTENDED_DIR) {
    items->push_back({"EXTENDED_DIR", s, l, true});
    extended_dir_image_t dir;
    if (common_nvm_nvm_parse_extended_dir_image(s, l, &dir) != 0) {
      *error = "Failed to parse extended dir image";
      return false;
    }
    for (u32 r = 15; r < common_nvm_image_table_size(); ++r) {
      u32 es = 0, el = 0;
      if (common_nvm_nvm_find_extended_dir_entry(img_table[r].type, &dir, nullptr, &es, nullptr, &el, nullptr) != 0)
        continue;
      // The mask clears bits 28 and 23 before the comparison, so 0xC0000003, 0xD0000003,
      // 0xC0800003 and 0xD0800003 are all listed without a CRC check.
      items->push_back({img_table[r].name, es, el, (img_table[r].type & 0xEF7FFFFFu) != 0xC0000003u});
    }
  }
  return true;
}

// Without a name, or with just -no_print, it checks the whole list from b3_items and reports
// through a table and the return code. With a name it checks one item and reports through a Tcl
// list, optionally after rewriting the stored CRC.
int crc_b3(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  const bool whole = objc == 1 || (objc == 2 && strcasecmp(Tcl_GetString(objv[1]), "-no_print") == 0);
  if (whole) {
    const bool print = objc == 1;
    if (print) {
      printfWrapper("%15s  %10s  %10s  %10s  %10s  %s\n", "Region", "Start", "Length", "Content", "Computed", "Result");
      printfWrapper("%s\n", std::string(79, '-').c_str());
    }
    std::vector<B3Item> items;
    std::string error;
    const bool listed = b3_items(&items, &error);
    // The error text is what tells the two failures of b3_items apart, so it must match the string
    // set there exactly. An extended directory that cannot be parsed ends the command before any
    // item is checked.
    if (!listed && error == "Failed to parse extended dir image") {
      Tcl_SetResult(interp, const_cast<char *>("Failed to parse extended dir image"), TCL_STATIC);
      return 1;
    }
    bool mismatch = false;
    for (const B3Item &it : items) {
      u32 computed = 0, stored = 0;
      // Unchecked items keep their row in the table but are never read for a CRC, so they cannot
      // raise a mismatch.
      if (!it.checked) {
        if (print) printfWrapper("%15s  0x%08X  0x%08X  %10s  %10s  %s\n", it.name.c_str(), it.start, it.length, "N/A", "N/A", "N/A");
        continue;
      }
      const int st = common_nvm_compute_image_crc(it.start, it.length, &computed, &stored);
      if (st != 0) {
        FWUPG_LOG(PLRY_DBG_ERROR, "common_nvm_compute_image_crc(), status (%u)", (u32)st);
        break;
      }
      FWUPG_LOG(PLRY_DBG_INFO, "image type (%u), offset (%u), length (%u), computed (%u), stored (%u), (%s)", 0u,
                it.start, it.length, computed, stored, it.name.c_str());
      // A mismatch is only remembered, so the remaining items are still checked and shown before
      // the command returns its error.
      if (computed != stored) mismatch = true;
      if (print)
        printfWrapper("%15s  0x%08X  0x%08X  0x%08X  0x%08X  %s\n", it.name.c_str(), it.start, it.length, stored,
                      computed, computed == stored ? "OK" : "Mismatch");
    }
    FWUPG_LOG(PLRY_DBG_INFO, "CRC Check completed");
    common_nvm_repair_blank_vpd();
    if (mismatch) {
      FWUPG_LOG(PLRY_DBG_ERROR, "CRC Mismatch found!!!");
      error_code(nvm, kCrcMismatch);
      return kCrcMismatch;
    }
    FWUPG_LOG(PLRY_DBG_INFO, "CRC check passed successfully!");
    return 0;
  }
  if (objc > 3 || (objc == 3 && strcmp(Tcl_GetString(objv[1]), "-fix") != 0)) {
    Tcl_WrongNumArgs(interp, 1, objv, "?-fix? entry?");
    return 1;
  }
  const bool fix = objc == 3;
  // The name is upper-cased and matched as a substring, and the first checked item containing it
  // wins: "feat" finds FEAT_INFO, while FEAT_INFO_2 needs its suffix. Items listed as "N/A" cannot
  // be selected.
  std::string name = Tcl_GetString(objv[objc - 1]);
  for (char &c : name) c = (char)toupper((unsigned char)c);
  std::vector<B3Item> items;
  std::string error;
  // A false result still leaves the items gathered before the failure, so a region near the start
  // can be checked by name even if a later directory read failed. The error text is used only when
  // nothing matches.
  const bool listed = b3_items(&items, &error);
  const B3Item *hit = nullptr;
  for (const B3Item &it : items)
    if (!hit && it.checked && it.name.find(name) != std::string::npos) hit = &it;
  if (!hit) {
    // TCL_VOLATILE makes Tcl copy the text, which is required because it may point into the local
    // error string that is destroyed on return.
    Tcl_SetResult(interp, const_cast<char *>(listed ? "No such entry found." : error.c_str()), TCL_VOLATILE);
    common_nvm_repair_blank_vpd();
    return 1;
  }
  u32 computed = 0, stored = 0;
  if (common_nvm_compute_image_crc(hit->start, hit->length, &computed, &stored) != 0) {
    Tcl_SetResult(interp, const_cast<char *>("Failed to access NVM."), TCL_STATIC);
    common_nvm_repair_blank_vpd();
    return 1;
  }
  // Goes through a wide integer so that a CRC with its top bit set stays positive. The
  // display-type hook is optional and is applied only when the interface provides it.
  auto int_obj = [&](u32 v) {
    Tcl_Obj *o = Tcl_NewWideIntObj((Tcl_WideInt)v);
    if (nvm.m_Tcl_SetIntObjDispType) nvm.m_Tcl_SetIntObjDispType(o, 1);
    return o;
  };
  // The result has two elements: "Fixed" or "OK" followed by the computed CRC, or, for a mismatch,
  // the computed and then the stored value. Scripts tell the cases apart by the first element.
  Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
  if (fix) {
    // The stored CRC is the last word of the item: for DIRECTORY, 0x14 + 0xEC - 4 gives offset
    // 0xFC.
    common_nvm_write_nvram(hit->start + hit->length - 4, &computed, 4, true);
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj("Fixed", -1));
    Tcl_ListObjAppendElement(interp, list, int_obj(computed));
  } else if (computed == stored) {
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj("OK", -1));
    Tcl_ListObjAppendElement(interp, list, int_obj(computed));
  } else {
    Tcl_ListObjAppendElement(interp, list, int_obj(computed));
    Tcl_ListObjAppendElement(interp, list, int_obj(stored));
  }
  Tcl_SetObjResult(interp, list);
  common_nvm_repair_blank_vpd();
  FWUPG_LOG(PLRY_DBG_INFO, "CRC check passed successfully!");
  return 0;
}

// ---- CRC, 867xx ----

int crc_b4(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // Works from the image directory instead of a fixed table. It first loads the directory, then
  // checks either all entries or the one named, using the same crc_of helper for both.
  NVM_INTERFACE nvm = nvm_interface(interp);
  FWUPG_LOG(PLRY_DBG_INFO, "Inside CRC cmd, objc (%u)", (u32)objc);
  if (objc >= 4) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Invalid Params");
    Tcl_WrongNumArgs(interp, 1, objv, "[[specicif image] [-fix]]");
    return -1;
  }
  nvm_dir *dir = nullptr;
  u32 copy = 0, next = 0;
  const int loaded = alloc_and_get_nvm_dir(&dir, &copy, &next);
  // Frees the directory on every return below, so it has to be declared before the first of them.
  struct Free {
    nvm_dir *d;
    ~Free() { os_if_free(d); }
  } release{dir};
  if (!dir) return FWUPG_ERR_NO_MEMORY;
  // A directory that could not be read is checked by no one: neither passed nor mismatched.
  if (loaded == B4_READ_FAILED) {
    printfWrapper("Failed to read the NVM directory.\n");
    error_code(nvm, FWUPG_ERR_NVRAM_READ);
    return FWUPG_ERR_NVRAM_READ;
  }
  const nvm_code_entry *e = nvm_dir_entries_c(dir);
  // The count comes from the loaded directory and is capped, so that neither the loop nor the
  // lookup by name goes beyond the usable entries.
  const u32 n = dir->num_images < B4_DIR_MAX_USABLE ? dir->num_images : B4_DIR_MAX_USABLE;
  // Computes the CRC over all but the last four bytes and reads the stored value from those four.
  // Returns 0 when both values are valid, B4_READ_FAILED when NVM could not be read, and -1 for an
  // image too short to hold a CRC.
  auto crc_of = [](const nvm_code_entry &x, u32 *computed, u32 *stored) {
    u32 len = x.len;
    // Longer BDN images are checked only over their first 36864 bytes: the CRC covers 36860 bytes
    // and the stored word is read at offset 36860. The -fix branch repeats this cap so that it
    // writes to the same word.
    if (x.image_type == NVM_TYPE_BDN && len > 36864) len = 36864;
    if (len < 4) return -1;
    if (nvm_compute_crc(x.nvm_start_addr, len - 4, computed) != 0 ||
        common_nvm_read_nvram(x.nvm_start_addr + len - 4, stored, 4, false) != 0)
      return B4_READ_FAILED;
    return 0;
  };
  const bool whole = objc == 1 || (objc == 2 && strcasecmp(Tcl_GetString(objv[1]), "-no_print") == 0);
  if (whole) {
    // The table is collected in a string and printed at the end, so -no_print can drop it while
    // all checks and log entries still take place.
    std::string table;
    char line[256];
    snprintf(line, sizeof line, "%12s %12s  %11s  %14s  %12s  %10s\n", "Image", "start", "Length", "Content",
             "Computed", "Result");
    table += line;
    table += std::string(82, '-') + "\n";
    bool mismatch = false, unread = false;
    for (u32 i = 0; i < n; ++i) {
      char name[64] = {};
      find_image_name_by_type(e[i].image_type, name);
      u32 computed = 0, stored = 0;
      const int got = crc_of(e[i], &computed, &stored);
      const bool mdump = e[i].image_type == NVM_TYPE_MDUMP;
      // "Mismatch" is the starting value, so an image too short for a CRC is counted as one. MDUMP
      // is shown as "N/A" whatever its CRC says and affects neither flag.
      const char *verdict = "Mismatch";
      if (mdump)
        verdict = "N/A";
      else if (got == B4_READ_FAILED)
        verdict = "Unread";
      else if (got == 0 && computed == stored)
        verdict = "OK";
      // The flags are taken from the first letter of the verdict, so a new verdict text must not
      // begin with M or U unless it is meant to count as one of these.
      if (!mdump && verdict[0] == 'M') mismatch = true;
      if (!mdump && verdict[0] == 'U') unread = true;
      snprintf(line, sizeof line, "%11s    0x%08X   0x%08X     0x%08X     0x%08x      %s\n", name,
               e[i].nvm_start_addr, e[i].len, stored, computed, verdict);
      table += line;
      FWUPG_LOG(PLRY_DBG_INFO, "image type (%u), offset (%u), length (%u), computed (%u), stored (%u), (%s)",
                e[i].image_type, e[i].nvm_start_addr, e[i].len, computed, stored, verdict);
    }
    table += mismatch ? "\nCRC mismatch found!!!.\n"
                      : unread ? "\nFailed to read NVM, CRC not checked.\n" : "\nCRC check passed successfully.\n";
    if (objc == 1) printfWrapper("%s", table.c_str());
    // Leaves the interpreter result empty; callers learn the outcome from the return code and the
    // printed table.
    Tcl_ResetResult(interp);
    // A mismatch outranks a failed read: with one of each the command returns kCrcMismatch, and
    // the read error is returned only when no mismatch was found.
    if (unread && !mismatch) {
      error_code(nvm, FWUPG_ERR_NVRAM_READ);
      return FWUPG_ERR_NVRAM_READ;
    }
    if (mismatch) {
      error_code(nvm, kCrcMismatch);
      return kCrcMismatch;
    }
    return 0;
  }
  if (objc == 3 && strcmp(Tcl_GetString(objv[1]), "-fix") != 0) {
    printfWrapper("param can only be '-fix'\n");
    return FWUPG_ERR_USAGE;
  }
  const char *name = Tcl_GetString(objv[objc - 1]);
  u32 index = 0;
  // The lookup searches the directory itself, so an index beyond the capped count is treated as
  // not found.
  if (find_image_by_name_in_dir(dir, name, &index) != 0 || index >= n) {
    printfWrapper("couldn't find image named %s\n", name);
    return 30;
  }
  u32 computed = 0, stored = 0;
  if (crc_of(e[index], &computed, &stored) == B4_READ_FAILED) {
    printfWrapper("Failed to read image %s.\n", name);
    error_code(nvm, FWUPG_ERR_NVRAM_READ);
    return FWUPG_ERR_NVRAM_READ;
  }
  if (objc == 3) {
    // Must follow the same length rule as crc_of. For a BDN image of 40000 bytes the CRC goes to
    // offset 36860, where the check reads it, not to 39996.
    u32 len = e[index].len;
    if (e[index].image_type == NVM_TYPE_BDN && len > 36864) len = 36864;
    // A refused write fixed nothing: the failure is told, never the fix.
    if (common_nvm_write_nvram(e[index].nvm_start_addr + len - 4, &computed, 4, false) != 0) {
      printfWrapper("Failed to write the CRC of %s.\n", name);
      return 1;
    }
    printfWrapper("Fixed 0x%x instead of 0x%x\n", computed, stored);
    printfWrapper("\nCRC check passed successfully.\n");
  } else if (computed == stored) {
    printfWrapper("OK 0x%x\n", computed);
    printfWrapper("\nCRC check passed successfully.\n");
  } else {
    printfWrapper("Mismatch 0x%x 0x%x\n", stored, computed);
  }
  return 0;
}

// Picks the family for both commands, so dump and CRC always agree on which set of routines serves
// a chip.
bool b3_road() { return COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443(); }

}  // namespace

// Tcl entry point that hands its arguments on unchanged; the result of the chosen routine becomes
// the command's return code.
int tcl_al_nvm_dump_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  return b3_road() ? dump_b3(interp, objc, objv) : dump_b4(interp, objc, objv);
}

// The two routines differ in how they report: crc_b3 returns a Tcl list for a named item, while
// crc_b4 prints its answer.
int tcl_al_nvm_crc_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  return b3_road() ? crc_b3(interp, objc, objv) : crc_b4(interp, objc, objv);
}

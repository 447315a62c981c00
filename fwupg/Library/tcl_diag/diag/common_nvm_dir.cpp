// The NVM directory command: the listing of the 86531/864xx directory and extended directory
// with each image's place, processor and version, and the display and deletion of one entry;
// on an 867xx board the listing of the directory in force with the running bundle marked.
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_upgrade_b4.h"
#include "common_nvm_tcl.h"

namespace {

// Text::line refuses a line that would bring the total to this size, so the text holds at most
// 4095 characters and leaves room for a terminator.
constexpr size_t kTextLimit = 4096;

// The position in this table is the processor number taken from the attribute word, so the order
// must not change.
const char *const kCpu[] = {"NONE", "HOST", "MCP", "TSTORM", "CSTORM", "XSTORM", "USTORM", "WC", "PCIEuc", "HOSTBCV"};

const char *cpu_name(u32 agent) {
  // The number sits from bit 24 up: 2 gives "MCP". Numbers past the end of the table read as
  // "NONE".
  const u32 k = (agent & NVM_ATTR_AGENT_MASK) >> 24;
  return k < sizeof kCpu / sizeof kCpu[0] ? kCpu[k] : "NONE";
}

// The listing: whole lines only, within the buffer the console takes.
struct Text {
  std::string s;
  bool full = false;
  void line(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    // Once one line has been refused, all later ones are dropped too; otherwise a shorter line
    // could still fit and appear after a gap.
    if (full) return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // A single line is cut at 511 characters, and the cut would take its newline with it.
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (s.size() + strlen(buf) >= kTextLimit) {
      full = true;
      return;
    }
    s += buf;
  }
};

// TCL_VOLATILE makes Tcl take its own copy, which is why callers may pass a temporary string.
void fail(Tcl_Interp *interp, const std::string &text) { Tcl_SetResult(interp, const_cast<char *>(text.c_str()), TCL_VOLATILE); }

// The extended directory, its load status in *ext; false (the failure said) when it cannot be read.
bool load_extended_dir(Tcl_Interp *interp, bool *present, extended_dir_image_t *dir, int *ext) {
  *ext = common_nvm_load_extended_dir(present, nullptr, nullptr, dir);
  // Only a failed read is handled here. Other load statuses go back through *ext, and the caller
  // has to test them once *present says there is a directory.
  if (*ext != NVM_ST_READ_FAILED) return true;
  fail(interp, "Failed to read from NVRAM");
  return false;
}

// Formats one table row for list_b3, from the regular or the extended directory alike. The version
// text is read from the image at `start`; three rows then get special treatment before the common
// line is written.
void image_line(Text &t, u32 row, u32 sram, u32 start, u32 length, u32 agent) {
  const char *name = img_table[row].name;
  char version[512] = {};
  common_nvm_fw_ver_string(start, name, version, 0);
  // The version text of this row may hold several parts separated by semicolons. For "A;B" the
  // first pass prints "A" beside the columns and moves to index 2; the second finds no semicolon,
  // prints "B" on a line of its own and ends the loop. An empty text still makes one pass, which
  // supplies the newline that the column line lacks.
  if (row == IMAGE_MAP_IDX_WBA) {
    t.line("%10s  0x%08X  0x%08X  0x%08X  %6s", name, sram, start, length & NVM_ATTR_LENGTH_MASK, cpu_name(agent));
    std::string v = version;
    size_t at = 0;
    bool first = true;
    do {
      const size_t semi = v.find(';', at);
      const std::string part = v.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      t.line(first ? "%20s\n" : "%74s\n", part.c_str());
      first = false;
      at = semi == std::string::npos ? std::string::npos : semi + 1;
    } while (at != std::string::npos);
    return;
  }
  std::string shown = name, ver = version;
  if (row == IMAGE_MAP_IDX_NCSI_CMN) {
    char word[64] = {};
    unsigned a = 0, b = 0, c = 0;
    // The three parts are read as hexadecimal and all of them must parse. Version 1.0.6 gives
    // 10006 and keeps the table's name, while 1.0.7 gives 10007 and is shown as "NCSI".
    if (sscanf(version, "%63s %x.%x.%x", word, &a, &b, &c) == 4 && a * 10000 + b * 100 + c > 10006) shown = "NCSI";
  }
  if (row == IMAGE_MAP_IDX_ISCSI_BOOT) {
    u32 w = 0;
    common_nvm_read_nvram(start + 12, &w, 4, true);
    // The low half of the word at offset 12 of the image picks the prefix; values other than the
    // two tested give "ipv4".
    const u32 m = w & 0xFFFF;
    ver = std::string(m == 0x86DD ? "ipv6" : m == 0xC0B0 ? "ipv4_ipv6" : "ipv4") + " " + ver;
  }
  t.line("%11s  0x%08X  0x%08X  0x%08X  %6s  %18s\n", shown.c_str(), sram, start, length, cpu_name(agent), ver.c_str());
}

// The listing is collected in `t` and printed once at the end, so a failure on the way sets the
// Tcl result and returns 1 without showing half a table. Rows come from three places in turn: the
// bootstrap fields, the regular directory and the extended directory.
int list_b3(Tcl_Interp *interp) {
  Text t;
  u32 version = 0, date = 0;
  if (get_wbi_version(&version, &date) != 0) {
    fail(interp, "Failed to read from NVRAM");
    return 1;
  }
  const std::string rule(78, '-');
  if (version && date) {
    // The year is stored with its low byte first: low bits of 0xE407 become 0x07E4, which prints
    // as 2020. The month and day are the two upper bytes.
    t.line("WBI version: %d.%d.%d    WBI date: %d/%d/%d\n", (int)(version >> 24), (int)((version >> 16) & 0xFF),
           (int)((version >> 8) & 0xFF), (int)(date >> 24), (int)((date >> 16) & 0xFF),
           (int)(((date & 0xFF) << 8) | ((date >> 8) & 0xFF)));
    t.line("%s\n", rule.c_str());
  }
  t.line("%11s  %10s  %10s  %10s  %6s  %18s\n", "Image", "SRAM Addr", "NVM Offset", "Byte Cnt", "CPU", "Version");
  t.line("%s\n", rule.c_str());
  u32 found = 0;
  // When the extended directory has an MFW1 entry, the bootstrap row is left out; the entry itself
  // is listed with the extended rows further down.
  const int mfw = common_nvm_nvm_find_image_in_extended_dir(&found, NVM_TYPE_MFW1, nullptr, nullptr, nullptr);
  if (mfw == NVM_ST_READ_FAILED) {
    fail(interp, "Failed to read from NVRAM");
    return 1;
  }
  if (!found) {
    u32 sram = 0, words = 0, start = 0;
    if (common_nvm_read_nvram(4, &sram, 4, true) != 0 || common_nvm_read_nvram(8, &words, 4, true) != 0 ||
        common_nvm_read_nvram(12, &start, 4, true) != 0) {
      fail(interp, "Failed to read from NVRAM");
      return 1;
    }
    // A zero word count means there is no bootstrap image. The count is in 32-bit words, hence the
    // factor of 4 in the byte column.
    if (words) {
      const u32 at = common_nvm_xlate_flash_virt_addr(start);
      char version_text[256] = {};
      common_nvm_fw_ver_string(at, img_table[0].name, version_text, 0);
      t.line("%11s  0x%08X  0x%08X  0x%08X  %6s  %18s\n", img_table[0].name, sram, at, words * 4, "MCP", version_text);
    }
  }
  // Table rows 1 to 14 live in the regular directory, row 0 is the bootstrap image, and rows from
  // 15 on are looked up in the extended directory. The same split is used in entry(), so the
  // table's order matters to both.
  for (u32 r = 1; r <= 14; ++r) {
    u32 index = 0, start = 0, length = 0, sram = 0, agent = 0;
    const int st = common_nvm_nvm_find_dir_entry(img_table[r].type, &index, nullptr);
    // Here -1 means the image is absent and its row is skipped; any other nonzero status is a read
    // failure and ends the command.
    if (st == -1) continue;
    if (st != 0 || common_nvm_nvm_get_dir_info(index, &start, &length, &sram, nullptr, &agent) != 0) {
      fail(interp, "Failed to read from NVRAM");
      return 1;
    }
    if (start == 0) continue;
    image_line(t, r, sram, start, length, agent);
  }
  bool present = false;
  extended_dir_image_t dir;
  int ext = 0;
  if (!load_extended_dir(interp, &present, &dir, &ext)) return 1;
  if (present) {
    if (ext != 0) {
      fail(interp, "Failed to parse extended dir image");
      return 1;
    }
    for (u32 r = 15; r < common_nvm_image_table_size(); ++r) {
      u32 start = 0, sram = 0, length = 0, agent = 0;
      if (common_nvm_nvm_find_extended_dir_entry(img_table[r].type, &dir, nullptr, &start, &sram, &length, &agent) == 0)
        image_line(t, r, sram, start, length, agent);
    }
  }
  // The text goes through "%s" because version strings read from NVM could contain percent signs.
  printfWrapper("%s", t.s.c_str());
  return 0;
}

// The entry of one image: display or deletion.
int entry(Tcl_Interp *interp, const char *word, bool remove) {
  std::string name = word;
  // The cast matters because toupper is undefined for a negative char. The comparison below then
  // relies on the table's names being in upper case.
  for (char &c : name) c = (char)toupper((unsigned char)c);
  // IMAGE_MAP_IDX_COUNT stands for "no match" and also keeps the loop going, so the first matching
  // row wins.
  u32 row = IMAGE_MAP_IDX_COUNT;
  for (u32 i = 0; i < common_nvm_image_table_size() && row == IMAGE_MAP_IDX_COUNT; ++i)
    if (name == img_table[i].name) row = i;
  // Shared exit for an unknown name and for an image with no directory entry. Row 0 can still
  // succeed here, because its data is in the bootstrap fields and not in the directory: deletion
  // zeroes the three fields, display prints them.
  auto missing = [&]() {
    if (row == 0) {
      u32 sram = 0, words = 0, start = 0;
      if (remove) {
        common_nvm_update_bootstrap(0, 0, 0);
        return 0;
      }
      // Three zero fields are what a deletion leaves behind, so they count as no entry.
      if (common_nvm_read_nvram(4, &sram, 4, true) != 0 || common_nvm_read_nvram(8, &words, 4, true) != 0 ||
          common_nvm_read_nvram(12, &start, 4, true) != 0 || (!sram && !words && !start)) {
        fail(interp, "Failed to get bootstrap entry.");
        return 0;
      }
      char version[256] = {};
      common_nvm_fw_ver_string(start, img_table[0].name, version, 0);
      printfWrapper("%s 0x%X 0x%X 0x%X %s %s\n", img_table[0].name, sram, start, words * 4, "MCP", version);
      return 0;
    }
    fail(interp, remove ? "No entry to delete from NVM." : std::string("Invalid image name: ") + word);
    return 0;
  };
  if (row == IMAGE_MAP_IDX_COUNT) return missing();
  auto show = [&](u32 sram, u32 start, u32 length, u32 agent) {
    char version[512] = {};
    common_nvm_fw_ver_string(start, img_table[row].name, version, 0);
    printfWrapper("%s 0x%X 0x%X 0x%X %s %s\n", img_table[row].name, sram, start, length, cpu_name(agent), version);
  };
  // The regular directory covers the rows up to 14; everything later falls through to the extended
  // directory below.
  if (row <= 14) {
    u32 index = 0;
    const int st = common_nvm_nvm_find_dir_entry(img_table[row].type, &index, nullptr);
    if (st == -1) return missing();
    if (st != 0) {
      fail(interp, "Failed to read from NVRAM");
      return 1;
    }
    if (remove) {
      // An entry is deleted by writing zeros over it. list_b3 skips entries whose start is 0, and
      // the display path below reports them as a failure.
      if (common_nvm_update_dir_entry(index, 0, 0, 0, 0, 0) != 0) fail(interp, "Failed to update directory entry.");
      return 0;
    }
    u32 start = 0, length = 0, sram = 0, agent = 0;
    if (common_nvm_nvm_get_dir_info(index, &start, &length, &sram, nullptr, &agent) != 0 || start == 0) {
      fail(interp, "Failed to get directory entry.");
      return 0;
    }
    show(sram, start, length, agent);
    return 0;
  }
  bool present = false;
  extended_dir_image_t dir;
  int ext = 0;
  if (!load_extended_dir(interp, &present, &dir, &ext)) return 1;
  if (!present) return missing();
  if (ext != 0) {
    fail(interp, "Failed to parse extended dir image");
    return 1;
  }
  u32 index = 0, start = 0, sram = 0, length = 0, agent = 0;
  // The lookup also yields the entry's index in `dir`, which the deletion below needs together
  // with the same loaded directory.
  if (common_nvm_nvm_find_extended_dir_entry(img_table[row].type, &dir, &index, &start, &sram, &length, &agent) != 0)
    return missing();
  if (!remove) {
    show(sram, start, length, agent);
    return 0;
  }
  if (common_nvm_nvm_delete_extended_dir_entry(&dir, index, 0) != 0) {
    fail(interp, "Failed to delete extended dir entry !! \n");
    return 0;
  }
  // These follow-ups run only after the entry is really gone: the bridge's VPD flag is cleared,
  // and for MFW1 the bootstrap fields are zeroed so that they no longer point at the deleted
  // image.
  if (row == IMAGE_MAP_IDX_VPD) toe_set_text(interp, "IS_VPD_IMAGE", "0");
  if (row == IMAGE_MAP_IDX_MFW1) common_nvm_update_bootstrap(0, 0, 0);
  return 0;
}

// The running management firmware's bundle (0 for bundle 1, 1 for bundle 2) as the bridge
// learned it; -1 when unknown.
int get_running_mfw(Tcl_Interp *interp, u32 *bundle) {
  const long version = toe_get_long_or(interp, "RUNNING_MFW_VER", -1);
  const long active = toe_get_long_or(interp, "ACTIVE_BUNDLE", -1);
  if (version < 0 || active < 0 || active > 1) return -1;
  *bundle = (u32)active;
  return 0;
}

// The bundle (0 or 1) an image type belongs to, -1 for images outside the bundles.
int bundle_of(u32 type) {
  // The rows hold the same pairs as kBankPairs in common_nvm_dir_b4.cpp, so a new banked type has
  // to be added in both places.
  static const u32 kBundle[2][8] = {{1, 3, 8, 13, 14, 15, 18, 32}, {2, 4, 9, 21, 22, 23, 24, 33}};
  for (int b = 0; b < 2; ++b)
    for (u32 t : kBundle[b])
      if (t == type) return b;
  return -1;
}

// Builds the table in memory from one loaded copy of the directory and prints it at the end. The
// buffer must be freed on each way out, including a failed load, since alloc_and_get_nvm_dir hands
// it over in that case too.
int list_b4(Tcl_Interp *interp) {
  nvm_dir *dir = nullptr;
  u32 copy = 0, next = 0;
  if (alloc_and_get_nvm_dir(&dir, &copy, &next) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to read DIR image !");
    printfWrapper("Failed to read DIR image !\n");
    os_if_free(dir);
    return 30;
  }
  u32 running = 0;
  // An unknown running bundle does not stop the listing; it only means that bundle images get no
  // mark.
  const bool known = get_running_mfw(interp, &running) == 0;
  if (!known) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to get_running_mfw!");
    printfWrapper("Failed to get_running_mfw!\n");
  }
  Text t;
  const std::string rule(78, '-');
  u32 version = 0, date = 0;
  const int wbi = access_wbi_version_b4(interp, &version, &date, false, 10);
  // A listing with a blank where a read failed would pass for the NVM's own.
  auto unread = [&]() {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to read NVM image versions !");
    printfWrapper("Failed to read NVM image versions !\n");
    os_if_free(dir);
    return (int)FWUPG_ERR_NVRAM_READ;
  };
  // A failed read ends the command, while any other nonzero status just leaves the WBI line out.
  if (wbi == B4_READ_FAILED) return unread();
  if (wbi == 0 && version)
    t.line("WBI version: %d.%d.%d    WBI date: %d/%d/%d\n", (int)((version >> 16) & 0xFF), (int)((version >> 8) & 0xFF),
           (int)(version & 0xFF), (int)(date >> 24), (int)((date >> 16) & 0xFF),
           (int)(((date & 0xFF) << 8) | ((date >> 8) & 0xFF)));
  t.line("%s\n", rule.c_str());
  t.line("%12s  %10s  %10s  %10s  %6s  %8s\n", "Image", "SRAM Addr", "SRAM Run Addr", "NVM Offset", "Byte Cnt",
         "Version");
  t.line("%s\n", rule.c_str());
  bool pending = false;
  const nvm_code_entry *e = nvm_dir_entries_c(dir);
  // The count comes from NVM, so it is capped at the usable maximum before it drives the loop.
  const u32 n = dir->num_images < B4_DIR_MAX_USABLE ? dir->num_images : B4_DIR_MAX_USABLE;
  for (u32 i = 0; i < n; ++i) {
    char name[32] = "";
    // Entries whose type is not in the image table have no name to show and are skipped.
    if (find_image_name_by_type(e[i].image_type, name) != 0 || !name[0]) continue;
    char mark = ' ';
    const int b = bundle_of(e[i].image_type);
    // The directory copies are marked by which of them was loaded, so DIR1 goes with copy 0 and
    // DIR2 with copy 1, whatever bundle is running.
    if ((e[i].image_type == NVM_TYPE_DIR1 && copy == 0) || (e[i].image_type == NVM_TYPE_DIR2 && copy == 1)) {
      mark = '*';
    } else if (known && b >= 0) {
      // Only a known running bundle tells the pending one apart from the running one.
      if ((u32)b == running) {
        mark = '*';
      } else if ((u32)b == next) {
        // With bundle 0 running and `next` at 1, MIM1 gets '*' and MIM2 gets '!'. When both
        // numbers agree, the first test catches the image and nothing is pending.
        mark = '!';
        pending = true;
      }
    }
    u32 start = 0, length = 0;
    if (nvm_find_image(e[i].image_type, &start, &length, dir) != 0 || length == 0) continue;
    char text[256] = "";
    if (read_fw_version(image_src_nvm(start), e[i].image_type, text, sizeof text) != 0) return unread();
    t.line("%11s%c  0x%08X    0x%08X   0x%08X  0x%05x   %6s\n", name, mark, e[i].sram_start_addr, e[i].sram_run_addr,
           start, length, text);
  }
  t.line("%s\n", std::string(14, '-').c_str());
  t.line("* Running Image\n");
  if (pending) t.line("! Pending till reboot\n");
  printfWrapper("%s", t.s.c_str());
  FWUPG_LOG(PLRY_DBG_INFO, "%s", t.s.c_str());
  os_if_free(dir);
  return 0;
}

}  // namespace

// No argument lists the directory, one names an entry to show, and two must be "-delete" and an
// entry.
int tcl_al_nvm_dir_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside dir cmd, objc (%u)", (u32)objc);
  const bool b3 = COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443();
  if (objc == 1) return b3 ? list_b3(interp) : list_b4(interp);
  if (objc > 3 || (objc == 3 && strcmp(Tcl_GetString(objv[1]), "-delete") != 0)) {
    Tcl_WrongNumArgs(interp, 1, objv, "?delete? entry?");
    return 1;
  }
  // The entry forms know the 86531/864xx layout only.
  if (!b3) return fwupg_not_built_cmd(interp, "tcl_al_nvm_dir_cmd");
  // The entry name is the last word in both forms, and three words can only mean deletion after
  // the check above.
  return entry(interp, Tcl_GetString(objv[objc - 1]), objc == 3);
}

// The single-image upgrade command: the 86531/864xx road through the NVM directories, and
// the 867xx road through the management firmware's secure upgrade.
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
#include "common_nvm_dir_b4.h"
#include "common_nvm_putback_b4.h"
#include "common_nvm_upgrade_b4.h"
#include "toe_text.h"
#include "toe_text_files.h"
#include "toe_vpd.h"
#include "common_nvm_tcl.h"

namespace {

// Names must be shorter than this, so 519 characters is the longest accepted.
constexpr u32 kMaxFileName = 520;


// Accepted as options whether or not img_table has a row for them.
const char *const kGroupOptions[] = {"-bc", "-ib", "-ib_ipv4n6", "-ib_ipv6", "-l2", "-mfw", "-mfw1"};

bool known_option(const std::string &w) {
  for (const char *g : kGroupOptions)
    if (w == g) return true;
  // Rows with an empty option text cannot be asked for by name and are passed over.
  for (u32 i = 0; i < common_nvm_image_table_size(); ++i)
    if (img_table[i].opt[0] && w == img_table[i].opt) return true;
  return false;
}

}  // namespace

int b3_upgrade_usage(Tcl_Interp *interp, const NVM_INTERFACE &nvm, Tcl_Obj *const objv[]) {
  std::string text = "[-F] -bc|-l2|-mfw";
  // The choices come from img_table, so a new row with an option shows up here by itself; the
  // sub-options of -wba and -feb are spelled out by hand and must follow the parser in upgrade_b3.
  for (u32 i = 0; i < common_nvm_image_table_size(); ++i) {
    const std::string o = img_table[i].opt;
    if (o.empty()) continue;
    text += "|" + o;
    if (o == "-wba") text += "[-d -p [-n <pfn_val>]";
    if (o == "-feb") text += "[-c|-p|-cp]";
  }
  text += "|-ib_ipv6|-ib_ipv4n6 filename";
  Tcl_WrongNumArgs(interp, 1, objv, text.c_str());
  common_nvm_error_code(nvm, FWUPG_ERR_USAGE);
  return 1;
}

namespace {

// The NC-SI package: a chain of NC-SI images with the common part among them.
bool ncsi_package_ok(Tcl_Interp *interp, const u8 *buf, u32 len) {
  bool common = false, brava = false, pendle = false;
  const char *reason = nullptr;
  // Each image is a 20-byte header, with its payload size in the word at byte 16, followed by that
  // payload. The first fault ends the walk and is the one reported.
  for (u32 off = 0; off < len && !reason;) {
    if (len - off < 20) {
      reason = "missing magic value.\n";
      break;
    }
    const u32 magic = common_nvm_le32(buf + off), version = common_nvm_le32(buf + off + 4), type = common_nvm_le32(buf + off + 8),
              cnt = common_nvm_le32(buf + off + 16);
    if (magic != NVM_BOOTSTRAP_MAGIC)
      reason = "missing magic value.\n";
    else if (version != 1 && version != 2)
      reason = "incorrect format version.\n";
    else if (type == 0x6D63636Eu)
      common = true;
    else if (type == 0x656C636Eu)
      brava = true;
    else if (type == 0x786C636Eu)
      pendle = true;
    else
      reason = "incorrect file type.\n";
    // The sum is taken in 64 bits so a huge count cannot wrap past the test. In a 100-byte file a
    // first image with count 80 ends exactly at the end and passes; 81 is refused. The 32-bit step
    // below may then wrap, but the set reason stops the loop.
    if ((u64)off + 20 + cnt > len && !reason) reason = "incorrect file length.\n";
    off += 20 + cnt;
  }
  if (reason) {
    common_nvm_append(interp, "Improper file format, ", reason);
  } else {
    printfWrapper("NCSI images found:  ");
    if (common) printfWrapper("common,  ");
    if (brava) printfWrapper("brava lib,  ");
    if (pendle) printfWrapper("pendle lib (will be skipped)  ");
    printfWrapper("\n");
    // An empty file also ends here, since no image was seen. The text put in reason is not shown;
    // it only makes the result false.
    if (!common) {
      common_nvm_append(interp, "NCSI common is missing.", "cannot burn image on Brava NVM.\n");
      reason = "no common";
    }
  }
  return reason == nullptr;
}

// The -wba sub-options as typed. has_n tells an explicit "-n 0" from no -n, because n is 0 in both
// cases.
struct WbaEdits {
  bool d = false, p = false, has_n = false;
  int n = 0;
};

// Checks and edits of an option ROM file; 0, or 1 with the result and the code recorded.
int wba_file_ok(b3_upgrade_run *run, const WbaEdits &e) {
  Tcl_Interp *interp = run->interp;
  u8 *buf = run->buf;
  const u32 len = run->length;
  auto refuse = [&]() {
    FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, Not intended for -wba option");
    common_nvm_error_code(run->nvm, 35);
    common_nvm_append(interp, "Improper file format, ", "Not intended for -wba option.");
    return 1;
  };
  // Ten bytes are needed to reach the header offset at bytes 8 and 9. The signature is stored low
  // byte first, as 55 AA.
  if (len < 10 || (buf[0] | (buf[1] << 8)) != 0xAA55) return refuse();
  const u32 h = buf[8] | (buf[9] << 8);
  // Bytes up to h + 35 are read below, so the whole header must lie inside the file: an offset of
  // 32 needs at least 68 bytes.
  if ((u64)h + 36 > len) return refuse();
  u8 &flags = buf[h];
  const u8 control = buf[h + 1];
  // With bit 0 of the control byte set, the ROM is bound to a chip family: its flags must be zero
  // or, on B2 and B3, carry that chip's bit. With the bit clear, flags are not examined.
  if (control & 1) {
    bool ok = true;
    if (COMMON_NVM_IS_B1x())
      ok = flags == 0;
    else if (COMMON_NVM_IS_B2())
      ok = flags == 0 || (flags & 0x10);
    else if (COMMON_NVM_IS_B3())
      ok = flags == 0 || (flags & 0x20);
    if (!ok) {
      common_nvm_append(interp, "This WBA image is not for this device type.\n");
      return refuse();
    }
  }
  // Set after the device test, which would otherwise see a zero flag byte turned into 4 and refuse
  // a ROM that fits.
  if (e.p) flags |= 4;
  // Stored low byte first and cut to 16 bits: 300 (0x12C) becomes 2C 01.
  if (e.has_n) buf[h + 32] = (u8)e.n, buf[h + 33] = (u8)(e.n >> 8);
  // A ROM without a WBA header (offset 0) has no flag byte: byte 0 is its signature. The WCM
  // image goes only once the boot agent is written.
  if (h != 0 && (flags & 1)) {
    // This offset is stored high byte first, unlike the one at byte 8, and counts from the header:
    // bytes 01 00 mean 256 past h. A target beyond the file leaves delete_wcm alone and is not an
    // error.
    const u32 off = (buf[h + 34] << 8) | buf[h + 35];
    const u64 at = (u64)h + off;
    if (at + 2 <= len && (buf[at] | (buf[at + 1] << 8)) != 0) run->delete_wcm = 1;
  }
  // Comes last so that it works on the buffer with the -p and -n edits in it; -d leaves the step
  // out.
  if (!e.d && common_nvm_update_wba_hdr(buf, run->vid, run->did, len) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Not a valid Lorexa II WBA image");
    common_nvm_append(interp, "Not a valid Lorexa II WBA image.");
    return 1;
  }
  return 0;
}

// Collects the port, board ids, options and file image in run, then lets b3_upgrade_walk act on
// them. Checks that fail before the walk return 1 without starting it. run only borrows its
// buffers and option text, which live in this function, so nothing may keep them after the return.
int upgrade_b3(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  // The walk and its closing steps stand or fall together, with what was read to decide them.
  NvmUpdate update;
  b3_upgrade_run run{};
  run.interp = interp;
  run.objv = objv;
  run.nvm = nvm;
  run.validate = 1;
  u32 port = 0;
  if (common_nvm_get_port_num(&port) != 0) {
    common_nvm_error_code(nvm, 7);
    common_nvm_append(interp, "Failed to get port number of current device.");
    return 1;
  }
  if (objc < 3) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Invalid number of parameters");
    return b3_upgrade_usage(interp, nvm, objv);
  }
  // Whether a management firmware is installed decides a step after the walk: an unread
  // directory answers neither.
  u32 found = 0;
  int mfw = common_nvm_nvm_find_image_in_extended_dir(&found, NVM_TYPE_MFW1, nullptr, nullptr, nullptr);
  // The second image is looked up only if the first exists, and overwrites found, so had_mfw ends
  // up 1 only when both are present. A status other than a read failure counts as not installed.
  if (mfw == 0 && found) mfw = common_nvm_nvm_find_image_in_extended_dir(&found, NVM_TYPE_MFW2, nullptr, nullptr, nullptr);
  if (mfw == NVM_ST_READ_FAILED) {
    common_nvm_error_code(nvm, FWUPG_ERR_NVRAM_READ);
    common_nvm_append(interp, "Reading the NVM directory failed.");
    return 1;
  }
  run.had_mfw = mfw == 0 && found ? 1 : 0;
  // Each port's id block is 400 bytes apart, starting at 300 on path 0 and 2068 on path 1: path 1,
  // port 1 is read at 2468. The subsystem word follows the vendor and device word.
  const u32 id_at = (DG_PATH_NUM() ? 2068u : 300u) + 400u * port;
  u32 pci_id = 0, pci_sub_id = 0;
  if (common_nvm_read_nvram(id_at + 4, &pci_sub_id, 4, true) != 0) {
    common_nvm_append(interp, "Reading VID from NVM failed.");
    return 1;
  }
  if (common_nvm_read_nvram(id_at, &pci_id, 4, true) != 0) {
    common_nvm_append(interp, "Reading VID/DID from NVM failed.");
    return 1;
  }
  // The two words have opposite halves. 0x12345678 as pci_id is vendor 0x1234, device 0x5678; as
  // pci_sub_id it is subsystem vendor 0x5678, subsystem device 0x1234.
  run.vid = (u16)(pci_id >> 16), run.did = (u16)pci_id, run.svid = (u16)pci_sub_id, run.ssid = (u16)(pci_sub_id >> 16);

  // The words: [-F] option [sub-options] file.
  int i = 1;
  // -F is recognised only ahead of the option, and repeating it changes nothing.
  while (i < objc && strcmp(Tcl_GetString(objv[i]), "-F") == 0) {
    run.validate = 0;
    ++i;
  }
  // At least two words must remain, the option and the file.
  if (i >= objc - 1) return b3_upgrade_usage(interp, nvm, objv);
  const std::string opt = Tcl_GetString(objv[i++]);
  if (opt.empty() || opt[0] != '-' || !known_option(opt)) return b3_upgrade_usage(interp, nvm, objv);
  WbaEdits wba;
  // Sub-options are taken until a word that is none of them, which should be the file. "-wba -d
  // rom.bin" stops with i on rom.bin.
  if (opt == "-wba") {
    for (; i < objc; ++i) {
      const std::string w = Tcl_GetString(objv[i]);
      if (w == "-d") {
        wba.d = true;
      } else if (w == "-p") {
        wba.p = true;
      } else if (w == "-n") {
        // The null interpreter keeps Tcl's own number error out of the result, so the usage text
        // stands alone.
        if (i + 1 >= objc || Tcl_GetIntFromObj(nullptr, objv[i + 1], &wba.n) != TCL_OK)
          return b3_upgrade_usage(interp, nvm, objv);
        wba.has_n = true;
        ++i;
      } else {
        break;
      }
    }
  } else if (opt == "-feb") {
    for (; i < objc; ++i) {
      const std::string w = Tcl_GetString(objv[i]);
      if (w == "-c")
        run.feb_c = 1;
      else if (w == "-p")
        run.feb_p = 1;
      else if (w == "-cp")
        run.feb_c = run.feb_p = 1;
      else
        break;
    }
  }
  // Exactly one word may be left. This catches both a missing file, when the sub-options used up
  // every word, and extra words after it.
  if (i != objc - 1) return b3_upgrade_usage(interp, nvm, objv);
  const char *file = Tcl_GetString(objv[i]);
  if (strlen(file) >= kMaxFileName) return b3_upgrade_usage(interp, nvm, objv);
  // A prefix test, so -ibc and -ibpe set iscsi too, not just the three -ib group options that also
  // set ib_opt.
  if (opt.compare(0, 3, "-ib") == 0) run.iscsi = 1;
  if (opt == "-ib") run.ib_opt = 1, run.plain_boot = 1;
  if (opt == "-ib_ipv6") run.ib_opt = 2;
  if (opt == "-ib_ipv4n6") run.ib_opt = 3;
  if (opt == "-ibc") run.plain_boot = 1;
  if (opt == "-ibpe") run.iscsi_prog = 1;
  // Points into opt, so opt must stay unchanged until the walk is over.
  run.option = opt.c_str();
  FWUPG_LOG(PLRY_DBG_INFO, "File to upgrade (%s)", file);

  u32 size = 0;
  if (get_file_size(file, &size) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "File does not exist");
    common_nvm_error_code(nvm, 13);
    common_nvm_append(interp, "File does not exist.");
    return 1;
  }
  // Rounded up to whole words with one spare word, all zeroed: a 5-byte file gets 8 + 4 = 12
  // bytes, and the padding after its data reads as zero.
  const u32 rounded = (size + 3) & ~3u;
  // The attempt form returns null when memory runs out, where Tcl_Alloc would abort the process.
  char *raw = Tcl_AttemptAlloc(rounded + 4);
  if (!raw) {
    common_nvm_error_code(nvm, FWUPG_ERR_NO_MEMORY);
    common_nvm_append(interp, "No more host memory.");
    return 1;
  }
  memset(raw, 0, rounded + 4);
  // Frees both buffers on every return below. They come from different allocators, so each needs
  // its own release call.
  struct Release {
    char *buf;
    u8 *text;
    ~Release() {
      FWUPG_LOG(PLRY_DBG_INFO, "Cleanup everything");
      Tcl_Free(buf);
      free(text);
    }
  } release{raw, nullptr};
  int status = -1;
  u32 length = 0;
  u8 *image = reinterpret_cast<u8 *>(raw);
  u8 *text_image = nullptr;
  // These three options name text files, which a parser turns into binary data. The image and its
  // length then come from the parser, and raw goes unused.
  if (opt == "-m_pn" || opt == "-vpd" || opt == "-hw_set") {
    text_image = opt == "-m_pn"  ? reinterpret_cast<u8 *>(tcl_al_read_fmodules(file, &length))
                 : opt == "-vpd" ? reinterpret_cast<u8 *>(tcl_al_read_vpd_text_file(file, &length, nullptr, nullptr, nullptr, 1))
                                 : reinterpret_cast<u8 *>(tcl_al_read_hw_set_text_file(file, &length));
    // Handed over before the null test, which is fine because free accepts null.
    release.text = text_image;
    if (!text_image) {
      FWUPG_LOG(PLRY_DBG_ERROR, "%s: File not found or Improper file format",
                opt == "-m_pn" ? "fmodules" : opt == "-vpd" ? "VPD" : "hw_set");
      common_nvm_error_code(nvm, 13);
      common_nvm_append(interp, "File not found or Improper file format\n");
      return 1;
    }
    image = text_image;
  } else if (size == 0 || read_bin_file(file, image, size, &length) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Can't read binary file");
    common_nvm_error_code(nvm, 13);
    common_nvm_append(interp, "Can't read file.");
    return 1;
  }
  run.buf = image;
  // The bytes actually delivered, not the rounded allocation, so the padding is not counted as
  // image data.
  run.length = length;
  // The content checks precede the walk, so a file meant for another option is refused before the
  // walk begins.
  if (opt == "-ncsi" && !ncsi_package_ok(interp, image, length)) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Improper file format, Not intended for -ncsi option");
    common_nvm_error_code(nvm, 35);
    common_nvm_append(interp, "Improper file format, ", "Not intended for -ncsi option.");
    return 1;
  }
  if (opt == "-wba" && wba_file_ok(&run, wba) != 0) return 1;
  status = b3_upgrade_walk(&run);
  // A walk can report success although update refused something; the code for that is recorded
  // here, before finish settles the result. finish may itself turn a zero status into a failure.
  if (status == 0 && update.refused())
    common_nvm_error_code(nvm, update.read_failed() ? FWUPG_ERR_NVRAM_READ : FWUPG_ERR_NVRAM_UPDATE);
  status = update.finish(status) == 0 ? 0 : 1;
  FWUPG_LOG(PLRY_DBG_INFO, "status = 0x%x\n", (u32)status);
  if (status != 0) FWUPG_LOG(PLRY_DBG_INFO, "Final status = 0x%x\n", (u32)status);
  return status;
}

// The 867xx road: one image or one management-firmware bundle through the secure upgrade.
int upgrade_b4(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE nvm = nvm_interface(interp);
  auto usage = [&]() {
    std::string text = "[-F] -<image_type> <filename>\nimage_type: -mfw, -wbi";
    for (u32 i = 0; i < common_nvm_image_table_size_b4(); ++i) text += std::string(", ") + g_image_table_b4[i].option;
    Tcl_WrongNumArgs(interp, 1, objv, text.c_str());
    FWUPG_LOG(PLRY_DBG_ERROR, "Param Error objc (%u)", (u32)objc);
    FWUPG_LOG(PLRY_DBG_ERROR, "%s", text.c_str());
    common_nvm_error_code(nvm, FWUPG_ERR_USAGE);
    return -1;
  };
  if (objc < 3) return usage();
  bool typed = false, validate = true;
  upgrade_type_e type = NVM_UPGRADE_IMAGE;
  // The last word is left out as the file name. If several dashed words are given, the last one
  // other than -F sets the type; any word but -mfw is provisionally an image and is looked up in
  // the table later.
  for (int i = 1; i < objc - 1; ++i) {
    const char *w = Tcl_GetString(objv[i]);
    if (strcmp(w, "-F") == 0) {
      validate = false;
    } else if (w[0] == '-') {
      typed = true;
      type = strcmp(w, "-mfw") == 0 ? NVM_UPGRADE_MFW : NVM_UPGRADE_IMAGE;
    }
  }
  const char *file = Tcl_GetString(objv[objc - 1]);
  if (!typed || !file || strlen(file) >= kMaxFileName) return usage();
  FWUPG_LOG(PLRY_DBG_INFO, "File to upgrade (%s)", file);
  u32 size = 0, count = 0;
  if (get_file_size(file, &size) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Couldn't find file named (%s)", file);
    printfWrapper("Couldn't find file named %s\n", file);
    common_nvm_error_code(nvm, FWUPG_ERR_NO_FILE);
    return -1;
  }
  // Rounded up to whole words, zero-padded: the put-file sends 32-bit words.
  std::vector<u8> buf(((size + 3) & ~3u) + 4, 0);
  int status = -1;
  // Holds a reference, so it logs the value status has when the function is left. That is why
  // later returns assign status in the return statement.
  struct Final {
    const int &status;
    ~Final() { FWUPG_LOG(PLRY_DBG_INFO, "Final status (%u)", (u32)status); }
  } final{status};
  if (size == 0 || read_bin_file(file, buf.data(), size, &count) != 0 || count == 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Failed to read input file");
    printfWrapper("Failed to read input file\n");
    // An empty file is reported as a bad image (78), an unreadable one as missing.
    common_nvm_error_code(nvm, size == 0 ? 78u : (u32)FWUPG_ERR_NO_FILE);
    return -1;
  }
  // Taken from the position just before the file, so -F has to come ahead of the option.
  const char *option = Tcl_GetString(objv[objc - 2]);
  if (strcmp(option, "-wbi") == 0) return status = 0;
  u32 row = 0;
  // A management-firmware bundle has no table row; row stays 0 for it.
  if (type == NVM_UPGRADE_IMAGE && find_image_in_table(option, &row) != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Invalid file type, not found in table");
    common_nvm_error_code(nvm, 78);
    return -1;
  }
  image_header record;
  image_header *header = create_image_header(buf.data(), count, row, type, &record);
  if (!header) {
    common_nvm_error_code(nvm, 78);
    return -1;
  }
  FWUPG_LOG(PLRY_DBG_INFO, "file size (%u), read (%u), buffer (%p), header (%p), bundle magic (0x%X)", size, count,
            (void *)buf.data(), (void *)header, B4_BUNDLE_MAGIC);
  // An image that carries its own header is sent as header, then what follows it.
  const bool own = type == NVM_UPGRADE_IMAGE && reinterpret_cast<u8 *>(header) == buf.data();
  // A region of a package is part of the package's update, whose room the package found.
  const bool region = B4Update::open();
  B4Update update(interp);
  // The room test needs the whole command, since it also counts the writes that follow the image;
  // the words are therefore joined again into one line.
  if (!region) {
    B4Puts puts;
    std::string command = "upgrade";
    for (int i = 1; i < objc; ++i) command += std::string(" ") + Tcl_GetString(objv[i]);
    int room = b4_command_puts(interp, command, &puts);
    if (room == 0) room = b4_room_check(interp, puts);
    if (room != 0) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Not enough room in NVM for the image and the writes after it (%d)", room);
      printfWrapper("Not enough space in NVM.\n");
      // A failed read gets the NVRAM read code; any other result of the room check is passed on as
      // the error code itself.
      common_nvm_error_code(nvm, room == B4_READ_FAILED ? (u32)FWUPG_ERR_NVRAM_READ : (u32)room);
      update.finish(0);
      return -1;
    }
  }
  // For a file with its own header the payload starts after it and count shrinks by the same
  // amount, so the header is not sent twice. Otherwise the complete file is the payload.
  status = own ? secure_nvm_upgrade(interp, header, buf.data() + sizeof record, count - (u32)sizeof record, type,
                                    validate)
               : secure_nvm_upgrade(interp, header, buf.data(), count, type, validate);
  char text[512];
  if (status != 0) {
    update.finish(status);
    snprintf(text, sizeof text, "\r\nUpgrading %s failed\r\n", file);
    FWUPG_LOG(PLRY_DBG_ERROR, "%s", text);
    print_msg(text, 1);
    return status;
  }
  // The NVM no longer holds one whole multi-boot package: a version left standing would claim
  // one.
  u32 none = 0, no_date = 0;
  const int cleared = access_wbi_version_b4(interp, &none, &no_date, true, 10);
  // Both 0 and -1 let the upgrade go on; any other status means the old package version may still
  // stand.
  if (cleared != 0 && cleared != -1) {
    const u32 code = cleared == B4_READ_FAILED ? (u32)FWUPG_ERR_NVRAM_READ : (u32)FWUPG_ERR_NVRAM_UPDATE;
    // Closed as failed first, because pending is asked afterwards for what could not be withdrawn.
    // Inside a package the failure is returned instead, leaving the answer to the package.
    update.finish(-1);
    if (!region && !update.pending().empty()) {
      // The firmware could not be withdrawn and runs after the next reboot: that is the answer,
      // with the write that failed named.
      snprintf(text, sizeof text,
               "\r\nUpgrading %s is success, but the package version in NVM_CFG1 was not cleared (%u)\r\n", file,
               code);
      FWUPG_LOG(PLRY_DBG_WARNING, "%s", text);
      printfWrapper("Warning: the package version in NVM_CFG1 was not cleared; %s run after the next reboot.\n",
                    update.pending().c_str());
      print_msg(text, 6);
      // The command returns 0 here, so this recorded code is what tells the caller that a reboot
      // is still due.
      common_nvm_error_code(nvm, FWUPG_REBOOT_REQUIRED);
      return status = 0;
    }
    snprintf(text, sizeof text, "\r\nUpgrading %s failed: the package version in NVM_CFG1 was not cleared\r\n", file);
    FWUPG_LOG(PLRY_DBG_ERROR, "%s", text);
    print_msg(text, 1);
    common_nvm_error_code(nvm, code);
    // The image itself was accepted, yet the command fails, because success would leave a package
    // version that no longer describes the NVM.
    return status = -1;
  }
  update.finish(0);
  snprintf(text, sizeof text, "\r\nUpgrading %s is success\r\n", file);
  FWUPG_LOG(PLRY_DBG_INFO, "%s", text);
  print_msg(text, 6);
  return status;
}

}  // namespace

int tcl_al_nvm_upgrade_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  FWUPG_LOG(PLRY_DBG_INFO, "Inside tcl_al_nvm_upgrade_cmd, objc (%u)", (u32)objc);
  // The chip alone picks the road, and whatever is not one of these two takes the 867xx one.
  // Failures are 1 on the first road but -1 or the secure upgrade's own status on the second, so
  // callers should test for non-zero.
  if (COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443()) return upgrade_b3(interp, objc, objv);
  return upgrade_b4(interp, objc, objv);
}

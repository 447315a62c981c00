// The bridge's other commands: the family dispatcher of "_upgrade", "_prg", "_dump", "_crc"
// and "dir", and "phy", "crc", "update_cfg", "_update_cfg", "xml" and "dumpnvram".
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FilterDevices.h"
#include "FwUpgErrCodes.h"
#include "OrbnDebug.h"
#include "OrbnStringT.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "fwupg_files.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_keys.h"
#include "zvos.h"

namespace {

// Runs bridge commands by checking their words, testing the family of the adapter selected in
// g_AdapterInfoEx and handing the request to the matching library entry in gpIFwUpgLx2. Family 4
// goes to the toe_ entries, families 5 and 6 to the tcl_al_ ones. A refusal records its code
// through internal_error_handler and returns TCL_ERROR, while a library failure is passed on as a
// plain TCL_ERROR, except that the CRC command also records the library's code. The configuration
// update goes through the interpreter a second time: the outer command sorts its words and
// evaluates "_update_cfg", whose handler calls the library.
const U32 kNicType7412 = 4, kNicType86531 = 5, kNicType867xx = 6;
const U32 kKitePFlag = 0x40;
const U32 kFailed = 1, kNotApplicable = 3, kUnknownCommand = 17, kPhyCorrupted = 106;

// Read afresh on each call, so a command follows the adapter selected at that moment.
U32 nicType() { return g_AdapterInfoEx.adap_info.nic_type; }
bool b3OrB4() { return nicType() == kNicType86531 || nicType() == kNicType867xx; }

// Records the code and yields TCL_ERROR in one expression, so a check can leave its command with a
// single return.
int refuse(U32 code) {
  internal_error_handler(code);
  return TCL_ERROR;
}

// A word of at most 511 characters, or false.
bool wordAt(Tcl_Obj *const objv[], int i, std::string *out) {
  // The length is in bytes, and the text still belongs to the Tcl object, so it is copied. A
  // refused word leaves *out as it was.
  int length = 0;
  const char *w = Tcl_GetStringFromObj(objv[i], &length);
  if (length > UPG_COMMAND_MAX) return false;
  out->assign(w, (size_t)length);
  return true;
}

bool noCase(const std::string &a, const char *b) { return OrbnStringT<char>(a.c_str()).CompareNoCase(b) == 0; }

// Success of the stat call is the whole test; the kind of file in st is not looked at.
bool fileExists(const std::string &path) {
  struct stat st;
  return zvos_stat(path.c_str(), &st) == 0;
}

// Folds a library code into a Tcl result without recording it, unlike refuse.
int libraryResult(u32 rc) { return rc == 0 ? TCL_OK : TCL_ERROR; }

}  // namespace

int _toe_eval_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // The position in this table is the case number in both switches below, so a new word needs the
  // same place in each, and the loop bound of 5 must grow with it.
  static const char *const kWords[] = {"_upgrade", "_prg", "_dump", "_crc", "dir"};
  const std::string command = Tcl_GetString(objv[0]);
  int which = -1;
  for (int i = 0; i < 5; ++i)
    if (command == kWords[i]) which = i;
  if (which < 0) return refuse(kUnknownCommand);
  const NVM_INTERFACE nvm = nvm_interface_internal(interp, cd);
  IFwUpgLx2 *lib = gpIFwUpgLx2;
  if (nicType() == kNicType7412) {
    switch (which) {
      case 0: return libraryResult(lib->toe_nvm_upgrade_cmd(nvm, objc, objv));
      case 1: return libraryResult(lib->toe_nvm_prg_cmd(nvm, objc, objv));
      case 2: return libraryResult(lib->toe_nvm_dump_cmd(nvm, objc, objv));
      case 3: return libraryResult(lib->toe_nvm_crc_cmd(nvm, objc, objv));
      default: return libraryResult(lib->toe_nvm_dir_cmd(nvm, objc, objv));
    }
  }
  // Past the 7412 branch, families 5 and 6 share one set of entries; other types end here.
  if (!b3OrB4()) return refuse(FWUPG_ERR_NOT_SUPPORTED);
  switch (which) {
    case 0:
      // Words are taken in order and the first "-wbi" ends the scan. With "_upgrade -mfw -wbi f"
      // on an 867xx that has flag 0x40, the marker is set to "-mfw", then to "-wbi", and the wbi
      // entry runs. Without that flag the wbi entry still runs, but "-wbi" sets no marker.
      for (int i = 1; i < objc; ++i) {
        const char *w = Tcl_GetString(objv[i]);
        if (strcmp(w, "-wbi") == 0) {
          if (nicType() == kNicType867xx && (g_AdapterInfoEx.flags & kKitePFlag)) Vrn2Helper::SetPutFileMarker("-wbi");
          return libraryResult(lib->tcl_al_nvm_wbi_upgrade_cmd(nvm, objc, objv));
        }
        if (strcmp(w, "-mfw") == 0 && nicType() == kNicType867xx) Vrn2Helper::SetPutFileMarker("-mfw");
      }
      // Reached when no word was "-wbi", also after "-mfw" has set its marker.
      return libraryResult(lib->tcl_al_nvm_upgrade_cmd(nvm, objc, objv));
    case 1: return libraryResult(lib->tcl_al_nvm_prg_cmd(nvm, objc, objv));
    case 2: return libraryResult(lib->tcl_al_nvm_dump_cmd(nvm, objc, objv));
    case 3: return libraryResult(lib->tcl_al_nvm_crc_cmd(nvm, objc, objv));
    default: return libraryResult(lib->tcl_al_nvm_dir_cmd(nvm, objc, objv));
  }
}

int FWUPG_Crc_Cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  std::vector<std::string> words;
  for (int i = 0; i < objc; ++i) {
    std::string w;
    if (!wordAt(objv, i, &w)) return refuse(FWUPG_ERR_USAGE);
    if (w == "-fix") return refuse(FWUPG_ERR_USAGE);
    words.push_back(w);
  }
  // One optional word is allowed, "-no_print" in either case; it reaches the library unchanged,
  // because objv is passed on as it came.
  if (objc > 2 || (objc == 2 && !noCase(words[1], "-no_print"))) return refuse(FWUPG_ERR_USAGE);
  const NVM_INTERFACE nvm = nvm_interface_internal(interp, cd);
  u32 rc = 0;
  if (nicType() == kNicType7412)
    rc = gpIFwUpgLx2->toe_nvm_crc_cmd(nvm, objc, objv);
  else if (b3OrB4())
    rc = gpIFwUpgLx2->tcl_al_nvm_crc_cmd(nvm, objc, objv);
  else
    return refuse(kFailed);
  if (rc == 0) return TCL_OK;
  // The CRC outcome (21, 103, ...) is the request's result; a plain Tcl failure has
  // recorded its own code.
  if (rc != TCL_ERROR) internal_error_handler(rc);
  return TCL_ERROR;
}

int FWUPG_Phy_Cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // The checks are ordered: "phy" alone is a usage error on any adapter, while "phy -upg f" on a
  // 7412 gives 3 before the words are read.
  if (objc < 2) return refuse(FWUPG_ERR_USAGE);
  if (!b3OrB4()) return refuse(kNotApplicable);
  std::string option, file;
  // The count is tested first, since the wordAt calls after it index objv[1] and objv[2].
  if (objc != 3 || !wordAt(objv, 1, &option) || option != "-upg" || !wordAt(objv, 2, &file))
    return refuse(FWUPG_ERR_USAGE);
  if (!fileExists(file)) return refuse(FWUPG_ERR_NO_FILE);
  // The filter supplies the image bytes for the write below, so it must stay alive until that call
  // returns. It also supplies the code when the image does not fit the device.
  FwupgLx2CMPI::FilterDevices filter(interp, file.c_str(), FwupgLx2CMPI::kPHY, false);
  if (!filter.mValid || !filter.isPHYValidForDevice(gpToolHlp->mSelectedDevice)) return refuse(filter.mStatus);
  // Whatever error the write returns, the request reports 106.
  if (ZVmapiWritePhyFirmware(g_AdapterInfoEx.adap_info.handle, filter.mBuffer, filter.mFileSize,
                             ZVMAPI_NVRAM_ACCESS_KEY) != 0)
    return refuse(kPhyCorrupted);
  return TCL_OK;
}

int FWUPG_Update_Cfg_Cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc < 3) return refuse(FWUPG_ERR_USAGE);
  // Cleared so that a "-noreset" from an earlier request does not carry over.
  g_bNoReset = false;
  if (nicType() != kNicType867xx) return refuse(FWUPG_ERR_NOT_SUPPORTED);
  // Every "-F" goes first, wherever it stands: the library reads the force word there.
  std::vector<std::string> command{"_update_cfg"}, files;
  // "-f" in either case becomes "-F", empty words are dropped, and the rest must name existing
  // files. So "update_cfg a.bin -f b.bin" becomes "_update_cfg -F a.bin b.bin", with the files in
  // their given order.
  for (int i = 1; i < objc; ++i) {
    std::string w;
    if (!wordAt(objv, i, &w)) return refuse(FWUPG_ERR_USAGE);
    if (noCase(w, "-F")) {
      command.push_back("-F");
    } else if (!w.empty()) {
      if (!fileExists(w)) return refuse(FWUPG_ERR_NO_FILE);
      files.push_back(w);
    }
  }
  command.insert(command.end(), files.begin(), files.end());
  // Leaves the result free for what the nested command puts there.
  Tcl_ResetResult(interp);
  std::string text;
  // This joined text serves the trace; EvalWords gets the word list itself.
  for (const std::string &w : command) text += w + " ";
  OrbnDebug::Print(4, "%s(): <%d> before Tcl_Eval call---- szCmd=%s, uRet=%d\r\n", __func__, __LINE__, text.c_str(),
                   (int)g_uUpgRetCode);
  int rc = TCL_ERROR;
  // A C++ exception must not unwind through Tcl's C frames, so it ends here as an ordinary
  // failure.
  try {
    rc = EvalWords(interp, command);
  } catch (...) {
    rc = TCL_ERROR;
  }
  OrbnDebug::Print(4, "%s(): <%d> After Tcl_Eval  call---- szCmd=%s, uRet=%d\r\n", __func__, __LINE__, text.c_str(),
                   (int)g_uUpgRetCode);
  return rc;
}

int _toe_nvm_cfg_upgrade_cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // The count is checked again because the outer command drops empty words: one empty word and one
  // file pass its test but arrive here as two words.
  if (objc < 3) return refuse(FWUPG_ERR_USAGE);
  if (nicType() != kNicType867xx) return refuse(FWUPG_ERR_NOT_SUPPORTED);
  try {
    return libraryResult(gpIFwUpgLx2->tcl_al_nvm_cfg_upgrade_cmd(nvm_interface_internal(interp, cd), objc, objv));
  } catch (...) {
    return TCL_ERROR;
  }
}

int FWUPG_Dump_Cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc < 2) return refuse(FWUPG_ERR_USAGE);
  std::vector<std::string> words;
  for (int i = 0; i < objc; ++i) {
    std::string w;
    if (!wordAt(objv, i, &w)) return refuse(FWUPG_ERR_USAGE);
    words.push_back(w);
  }
  if (words[1] == "?" || words[1] == "help") return TCL_OK;
  if (noCase(words[1], "-a") || noCase(words[1], "-s") || noCase(words[1], "-l")) return refuse(FWUPG_ERR_USAGE);
  static const char *const kRegions[] = {"-hw_set", "-vpd", "-mdump", "-mtrace", "-meta", "-iscsi_cfg", "-fcoe_cfg"};
  std::vector<std::string> positional;
  // The command name has no leading dash and counts as positional, so two entries mean a file
  // alone and four mean offset, length and file. A negative number begins with a dash and is
  // refused as an unknown option.
  for (const std::string &w : words) {
    if (w.empty() || w[0] != '-') {
      positional.push_back(w);
      continue;
    }
    bool known = false;
    for (const char *r : kRegions) known = known || w == r;
    if (!known) return refuse(FWUPG_ERR_USAGE);
  }
  std::string file;
  if (positional.size() == 2) {
    file = positional[1];
  } else if (positional.size() == 4) {
    int offset = 0, length = 0;
    // The numbers are parsed just to prove they are integers; the library reads objv itself. They
    // must directly follow the command: "dumpnvram 0 256 -vpd f" passes, while "dumpnvram -vpd 0
    // 256 f" fails on objv[1]. The null interpreter keeps Tcl from leaving an error message in the
    // result.
    if (Tcl_GetIntFromObj(nullptr, objv[1], &offset) != TCL_OK || Tcl_GetIntFromObj(nullptr, objv[2], &length) != TCL_OK)
      return refuse(FWUPG_ERR_USAGE);
    file = positional[3];
  } else {
    return refuse(FWUPG_ERR_USAGE);
  }
  // An output file of that name goes first; what is not a regular file stays and is refused.
  if (fwupg_remove_regular(file.c_str()) != 0) return refuse(FWUPG_ERR_OUTPUT_EXISTS);
  const NVM_INTERFACE nvm = nvm_interface_internal(interp, cd);
  try {
    if (nicType() == kNicType7412) return libraryResult(gpIFwUpgLx2->toe_nvm_dump_cmd(nvm, objc, objv));
    if (b3OrB4()) return libraryResult(gpIFwUpgLx2->tcl_al_nvm_dump_cmd(nvm, objc, objv));
  } catch (...) {
    return TCL_ERROR;
  }
  g_Vrn2Helper.Output(1, "Unsupported adapter\n");
  return refuse(FWUPG_ERR_NOT_SUPPORTED);
}

int FWUPG_ExportToXml_Cmd(ClientData, Tcl_Interp *, int objc, Tcl_Obj *const objv[]) {
  if (objc < 2) return refuse(FWUPG_ERR_USAGE);
  std::string file, image;
  if (!wordAt(objv, 1, &file) || (objc > 2 && !wordAt(objv, 2, &image))) return refuse(FWUPG_ERR_USAGE);
  if (file == "?" || file == "help") return TCL_OK;
  static const char kTitle[] = "Kessa FwUpg Library Test Application";
  // The image argument is left out altogether when no second word was given, which selects the
  // shorter call.
  U32 rc = objc > 2 ? g_Vrn2Helper.ExportToXml(kTitle, file.c_str(), image.c_str())
                    : g_Vrn2Helper.ExportToXml(kTitle, file.c_str());
  // A missing file is recorded without the console message that other failures print first.
  if (rc == FWUPG_ERR_NO_FILE) return refuse(FWUPG_ERR_NO_FILE);
  if (rc == 0)
    g_Vrn2Helper.Output(1, "%s is successfully created\n", file.c_str());
  else
    g_Vrn2Helper.Output(1, "Error occured while creating %s\n", file.c_str());
  return rc == 0 ? TCL_OK : refuse(rc);
}

// The bridge's "cfg" command and the option functions of the object model built on it.
#include "UpgLx2NvmCfg.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "FwUpgErrCodes.h"
#include "OrbnDebug.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "zv_ids.h"
#include "zv_fronts.h"

// Reads and writes NVM options of the selected adapter by two routes. The text functions put a
// "cfg" command in g_szUpgCommand, clear g_uUpgRetCode and run ProcessCommand; FWUPG_NvmCfg_Cmd
// parses such words into a FWUPG_CFG_DATA record for the library. A successful show copies its
// record into this global, where the caller picks up the value. The functions ending in Ex pass
// the caller's records straight to the library inside a diagnostic session. Command text, return
// code and record are shared globals, so one request must finish before the next starts.
FWUPG_CFG_DATA gcfg_data;

namespace {

const U32 kNicType7412 = 4, kNicType86531 = 5, kNicType867xx = 6;
const U32 kKitePFlag = 0x40;
const U32 kRebootRequired = 95;
const int kWordBuffer = 512;  // a word has at most 511 characters

const u64 kShowByNumber = 0x80, kSetByNumber = 0x4000, kVpdV0 = 0x2000000, kVpdYb = 0x8000000;
// Goes into param_value of a show request; after a successful show the same field holds the value
// read.
const u64 kShowOne = 0x10;

// Ties a word accepted after "-show" to the option_flag and param_index of its request.
struct ShowName {
  const char *name;
  u64 flag;
  u32 option;
};
// Each flag is 0x4080, the sum of kSetByNumber and kShowByNumber, plus one higher bit that differs
// from row to row.
const ShowName kShowNames[] = {
    {"fec_force_mode", 0x1004080, 145}, {"fec_an_mode", 0x2004080, 212}, {"keenan", 0x4004080, 239}};

int refuse(U32 code) {
  internal_error_handler(code);
  return TCL_ERROR;
}

// Word i into a buffer of 512 bytes; false when it is longer than 511 characters.
bool takeWord(Tcl_Obj *const objv[], int i, char (&out)[kWordBuffer]) {
  // The length is in bytes and must leave room for the terminator, which memcpy does not bring
  // along and the line after it adds.
  int length = 0;
  const char *w = Tcl_GetStringFromObj(objv[i], &length);
  if (length >= kWordBuffer) return false;
  memcpy(out, w, (size_t)length);
  out[length] = '\0';
  return true;
}

// The Kessa boards whose option numbers 4 and 0x20000000 are selectors of their own.
bool kessaSelectorBoard() {
  const ZV_ADAPTER_INFO_EX &a = g_AdapterInfoEx;
  // Either device id may pair with either subsystem id, so four combinations match.
  return a.vendor_id == ZV_VID_MAKER && a.subsystem_vendor_id == ZV_VID_KESSA &&
         (a.device_id == 0x16A4 || a.device_id == 0x16A1) && (a.subsystem_id == 0x22ED || a.subsystem_id == 0x00EC);
}

int libraryResult(u32 rc) { return rc == 0 ? TCL_OK : TCL_ERROR; }

bool success(U32 code) { return code == 0 || code == kRebootRequired; }

void writeCommand(const char *format, ...) __attribute__((format(printf, 1, 2)));
void writeCommand(const char *format, ...) {
  // A text longer than UPG_COMMAND_MAX is cut there and still ends in a zero byte.
  memset(g_szUpgCommand, 0, UPG_COMMAND_MAX + 1);
  va_list ap;
  va_start(ap, format);
  vsnprintf(g_szUpgCommand, UPG_COMMAND_MAX + 1, format, ap);
  va_end(ap);
}

// One "cfg -show" text on its own interpreter: the value of gcfg_data, or 1.
int showOne(const char *who, int *value) {
  // The caller must have written g_szUpgCommand already. On each failing path *value keeps its old
  // content.
  if (!value) {
    internal_error_handler(FWUPG_ERR_USAGE);
    return 1;
  }
  // Both globals are cleared because they are the sole answer of ProcessCommand used here; a value
  // or code left by an earlier request would otherwise pass for this one's.
  memset(&gcfg_data, 0, sizeof gcfg_data);
  g_uUpgRetCode = 0;
  Tcl_Interp *interp = CreateInterp();
  if (!interp) return 1;
  OrbnDebug::Print(4, "%s calling ProcessCommand(%s).\n", who, g_szUpgCommand);
  ProcessCommand(interp);
  Tcl_DeleteInterp(interp);
  // The value comes from gcfg_data, so the interpreter can already be gone. The low 32 bits are
  // returned: 0xFFFFFFFF reads as -1.
  if (!success(g_uUpgRetCode)) return 1;
  *value = (int)(u32)gcfg_data.param_value;
  OrbnDebug::Print(4, "%s() Tcl_Eval(%s) returned value [%u].\n", who, g_szUpgCommand, (unsigned)*value);
  return 0;
}

// The 867xx operations on records, in a diagnostic session of their own.
int recordsCall(bool set, FWUPG_CFG_DATA *records, int count) {
  const char *who = set ? "SetNvmCfgOptionsByNumberEx" : "GetNvmCfgOptionsByNumberEx";
  if (!records || count == 0) {
    OrbnDebug::Print(4, "%s No value.\n", who);
    internal_error_handler(FWUPG_ERR_USAGE);
    return 1;
  }
  // Taken once, so the session is closed on the same handle it was opened on.
  const U32 handle = g_AdapterInfoEx.adap_info.handle;
  if (ZVmapiInitDiag(handle) != 0) {
    OrbnDebug::Print(4, "%s ZVmapiInitDiag failed.\n", who);
    return 1;
  }
  // The flag mirrors the open session. Each exit from here on must close the session and clear the
  // flag, as the path without an interpreter does.
  g_bIsInDiag = true;
  Tcl_Interp *interp = CreateInterp();
  if (!interp) {
    OrbnDebug::Print(4, "%s No interp.\n", who);
    ZVmapiUnInitDiag(handle);
    g_bIsInDiag = false;
    return 1;
  }
  // A failed selection skips the library operation, and its code becomes the outcome.
  u32 rc = g_Vrn2Helper.SetSelectedNIC(nvm_interface_internal(interp, nullptr), 0);
  if (!set) OrbnDebug::Print(4, "%s() g_Vrn2Helper.SetSelectedNIC() returned [%u].\n", who, (unsigned)rc);
  if (rc == 0) {
    const NVM_INTERFACE nvm = nvm_interface_internal(interp, nullptr);
    rc = set ? gpIFwUpgLx2->set_nvm_cfg_b4(nvm, records, (u32)count)
             : gpIFwUpgLx2->show_nvm_cfg_b4(nvm, records, (u32)count);
  }
  OrbnDebug::Print(4, set ? "%s() gpIFwUpgLx2->set_nvm_cfg_b4() returned [%u].\n"
                          : "%s() gpIFwUpgLx2->show_nvm_cfg_b4() returned [%u].\n",
                   who, (unsigned)rc);
  // Taken down in reverse order: the interpreter, the session, then the flag.
  Tcl_DeleteInterp(interp);
  ZVmapiUnInitDiag(handle);
  g_bIsInDiag = false;
  // A write also succeeds with 95, reboot required; a read succeeds with 0 alone.
  if (set) return success(rc) ? 0 : 1;
  return rc == 0 ? 0 : 1;
}

// Builds one show request from "#number" or a listed name and publishes the answered record in
// gcfg_data.
int showCmd(ClientData cd, Tcl_Interp *interp, const char *what) {
  FWUPG_CFG_DATA request;
  memset(&request, 0, sizeof request);
  if (what[0] == '#') {
    if (!IsValidHexaDecimalStr(what + 1)) return refuse(FWUPG_ERR_USAGE);
    request.option_flag = kShowByNumber;
    request.param_value = kShowOne;
    // Base 0 lets the prefix decide: "#16" and "#0x10" both ask for option 16, and "#" alone asks
    // for option 0.
    request.param_index = (u32)strtoul(what + 1, nullptr, 0);
  } else {
    const ShowName *row = nullptr;
    for (const ShowName &n : kShowNames)
      if (strcmp(what, n.name) == 0) row = &n;
    if (!row) return refuse(FWUPG_ERR_USAGE);
    request.option_flag = row->flag;
    request.param_value = kShowOne;
    request.param_index = row->option;
    // The name is a string literal, so the pointer stays valid in the copy kept in gcfg_data after
    // this request is gone.
    request.pStr = const_cast<char *>(row->name);
  }
  const u32 rc = gpIFwUpgLx2->show_nvm_cfg_b4(nvm_interface_internal(interp, cd), &request, 1);
  if (rc != 0) return libraryResult(rc);
  // Copied after success alone; a failed show leaves the global as the caller prepared it.
  gcfg_data = request;
  return TCL_OK;
}

}  // namespace

// Takes "-show" with an option, "-vpdv0" with a dotted text, "-vpdyb" with hex bytes, or
// "number=value". "-noreset" may stand first or, for the writing forms, after the request. The
// family is checked before the words.
int FWUPG_NvmCfg_Cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  const U32 type = g_AdapterInfoEx.adap_info.nic_type;
  if (type != kNicType7412 && type != kNicType86531 && type != kNicType867xx)
    return refuse(FWUPG_ERR_NOT_SUPPORTED);
  if (objc < 2) return refuse(FWUPG_ERR_USAGE);
  // Index of the word that selects the form; a leading "-noreset" moves it to 2.
  int at = 1;
  if (strcmp(Tcl_GetString(objv[1]), "-noreset") == 0) {
    g_bNoReset = true;
    if (objc < 3) return refuse(FWUPG_ERR_USAGE);
    at = 2;
  }
  char word[kWordBuffer], value[kWordBuffer];
  if (!takeWord(objv, at, word)) return refuse(FWUPG_ERR_USAGE);
  if (strcmp(word, "-show") == 0) {
    if (at + 1 >= objc || !takeWord(objv, at + 1, value)) return refuse(FWUPG_ERR_USAGE);
    return showCmd(cd, interp, value);
  }

  FWUPG_CFG_DATA request;
  memset(&request, 0, sizeof request);
  // Holds a count byte and up to 255 values, 256 bytes in use at most. request.pStr may point here
  // or into value, so both buffers must last until the library call returns.
  char ybList[kWordBuffer] = {0};
  int next = at + 1;
  if (strcmp(word, "-vpdv0") == 0 || strcmp(word, "-vpdyb") == 0) {
    // Character 5 is the last one of either word: '0' in "-vpdv0", 'b' in "-vpdyb".
    const bool v0 = word[5] == '0';
    if (next >= objc || !takeWord(objv, next, value)) return refuse(FWUPG_ERR_USAGE);
    ++next;
    if (v0) {
      int dots = 0;
      for (int i = 0; i < 255 && value[i]; ++i) dots += value[i] == '.';
      if (dots != 2 && dots != 3) return refuse(FWUPG_ERR_USAGE);
      request.option_flag = kVpdV0;
      request.pStr = value;
    } else {
      // The first byte counts the values: at most 255.
      char *save = nullptr;
      // "0A ff 3" becomes the bytes 03 0A FF 03, the count first. strtok_r cuts value in place,
      // which is fine because the request points at ybList instead.
      for (char *piece = strtok_r(value, " \t\r\n", &save); piece; piece = strtok_r(nullptr, " \t\r\n", &save)) {
        char *end = nullptr;
        const unsigned long b = strtoul(piece, &end, 16);
        // A piece must be hexadecimal to its end, and a 256th value is refused because the count
        // byte is full.
        if (*end != '\0' || (unsigned char)ybList[0] == 255) return refuse(FWUPG_ERR_USAGE);
        // The casts matter where char is signed: a count above 127 would otherwise become a
        // negative index.
        ybList[1 + (unsigned char)ybList[0]] = (char)(b & 0xFF);
        ybList[0] = (char)((unsigned char)ybList[0] + 1);
      }
      request.option_flag = kVpdYb;
      request.pStr = ybList;
    }
  } else {
    const char *eq = strrchr(word, '=');
    if (!eq) return refuse(FWUPG_ERR_USAGE);
    request.option_flag = kSetByNumber;
    // The number stops at the equals sign, so "0x10=2" gives index 16 and value 2. A value of "-1"
    // becomes 64 one bits, whose low 32 bits read back as -1.
    request.param_index = (u32)strtoul(word, nullptr, 0);
    request.param_value = (u64)strtoull(eq + 1, nullptr, 0);
    // On these boards the number itself becomes the flag: "4=1" is sent with option_flag 4,
    // elsewhere with 0x4000. param_index is 4 in both cases.
    if (kessaSelectorBoard() && (request.param_index == 0x20000000u || request.param_index == 4))
      request.option_flag = request.param_index;
  }
  for (int i = next; i < objc; ++i)
    if (strcmp(Tcl_GetString(objv[i]), "-noreset") == 0) g_bNoReset = true;

  const NVM_INTERFACE nvm = nvm_interface_internal(interp, cd);
  u32 rc;
  // Each family has its own entry: the 7412 takes the record as a u32 pointer, the 86531 also
  // needs the multi-function mode, and an 867xx with flag 0x40 has a separate one.
  if (type == kNicType7412)
    rc = gpIFwUpgLx2->set_nvm_cfg(nvm, reinterpret_cast<u32 *>(&request));
  else if (type == kNicType86531)
    rc = gpIFwUpgLx2->set_nvm_cfg_86531(nvm, &request, g_OrbnAdapterInfoEx.mf_mode);
  else if (g_AdapterInfoEx.flags & kKitePFlag)
    rc = gpIFwUpgLx2->set_nvm_cfg_b4_kitep(nvm, &request, 1);
  else
    rc = gpIFwUpgLx2->set_nvm_cfg_b4(nvm, &request, 1);
  return libraryResult(rc);
}

bool SetNvmCfgOptionByNumber(bool noReset, int option, int value) {
  // Option 12 with value 1 and noReset gives "cfg 12=1 -noreset ", which the command above parses
  // back into the same numbers.
  writeCommand("cfg %d=%d%s", option, value, noReset ? " -noreset " : "");
  g_uUpgRetCode = 0;
  Tcl_Interp *interp = CreateInterp();
  if (!interp) return false;
  OrbnDebug::Print(4, "SetNvmCfgOptionByNumber calling ProcessCommand(%s).\n", g_szUpgCommand);
  ProcessCommand(interp);
  Tcl_DeleteInterp(interp);
  OrbnDebug::Print(4, "SetNvmCfgOptionByNumber() Tcl_Eval(%s) returned [%u].\n", g_szUpgCommand,
                   (unsigned)g_uUpgRetCode);
  // Judged by the recorded code, since the command's Tcl result cannot tell 95 from a failure.
  if (!success(g_uUpgRetCode)) return false;
  OrbnDebug::Print(4, "SetNvmCfgOptionByNumber() Tcl_Eval(%s) successfully completed.\n", g_szUpgCommand);
  return true;
}

int GetNvmCfgOptionByNumber(int option, int *value) {
  // A negative option fails in the command, as the minus sign is not accepted after "#".
  writeCommand("cfg -show #%d", option);
  return showOne("GetNvmCfgOptionByNumber", value);
}

int GetNvmCfgOptionByName(const char *name, int *value) {
  // A null name is replaced by an empty text because %s needs a valid pointer.
  writeCommand("cfg -show %s", name ? name : "");
  return showOne("GetNvmCfgOptionByName", value);
}

int GetNvmCfgOptionsByNumber(int *options, int *values, int count) {
  // options may be null when count is zero or less; values may not.
  if (!values || (count > 0 && !options)) {
    OrbnDebug::Print(4, "GetNvmCfgOptionByNumber No value.\n");
    internal_error_handler(FWUPG_ERR_USAGE);
    return 1;
  }
  Tcl_Interp *interp = CreateInterp();
  if (!interp) {
    OrbnDebug::Print(4, "GetNvmCfgOptionByNumber No interp.\n");
    return 1;
  }
  bool failed = false;
  // A failed option does not stop the loop: its entry in values stays untouched, the rest are
  // still read, and the function returns 1. Record and code are cleared per option so that one
  // answer cannot pass for the next.
  for (int i = 0; i < count; ++i) {
    writeCommand("cfg -show #%d", options[i]);
    memset(&gcfg_data, 0, sizeof gcfg_data);
    g_uUpgRetCode = 0;
    OrbnDebug::Print(4, "GetNvmCfgOptionByNumber calling ProcessCommand(%s).\n", g_szUpgCommand);
    ProcessCommand(interp);
    if (success(g_uUpgRetCode)) {
      values[i] = (int)(u32)gcfg_data.param_value;
      OrbnDebug::Print(4, "GetNvmCfgOptionByNumber() ProcessCommand(%s), returned value [%u].\n", g_szUpgCommand,
                       (unsigned)values[i]);
    } else {
      OrbnDebug::Print(4, "GetNvmCfgOptionByNumber() Failed [%u].\n", (unsigned)g_uUpgRetCode);
      failed = true;
    }
  }
  Tcl_DeleteInterp(interp);
  return failed ? 1 : 0;
}

int GetNvmCfgOptionsByNumberEx(FWUPG_CFG_DATA *records, int count) { return recordsCall(false, records, count); }

int SetNvmCfgOptionsByNumberEx(FWUPG_CFG_DATA *records, int count) { return recordsCall(true, records, count); }

bool IsValidHexaDecimalStr(const char *text) {
  if (!text) return false;
  const size_t n = strlen(text);
  if (n > 127) return false;
  bool hex = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    // An x counts as a prefix just at index 1 after a '0': "0x1F" switches to hexadecimal digits
    // there, while "1x2" fails. "0x" with no digits passes.
    if (!hex && i == 1 && text[0] == '0' && (c == 'x' || c == 'X')) {
      hex = true;
      continue;
    }
    const bool ok = hex ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                        : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

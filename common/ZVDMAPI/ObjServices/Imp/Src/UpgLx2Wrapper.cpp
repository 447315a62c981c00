/*
 * Hosts Tcl for one firmware request at a time. A command is stored as a Tcl list in
 * g_szUpgCommand, CreateInterp builds an interpreter holding the command table, and ProcessCommand
 * enters diagnostic mode, fills in the adapter context, evaluates the list and finishes with `q`.
 * The commands and the NVRAM callbacks share the request through globals: the flags tell `q`
 * whether to restart the device, and g_uUpgRetCode carries the outcome. Since that state is global
 * and unlocked, requests must run one after another.
 */
#include "UpgLx2Wrapper.h"

#include <stdarg.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "FwUpgErrCodes.h"
#include "OrbnDebug.h"
#include "Vrn2Helper.h"
#include "common_nvm_manager.h"
#include "fwupg_files.h"
#include "zv_control.h"
#include "zv_fronts.h"

char g_szUpgCommand[UPG_COMMAND_SIZE];
U32 g_uUpgRetCode = 0;
ZV_ADAPTER_INFO_EX g_AdapterInfoEx;
ZV_ORBN_ADAPTER_INFO_EX g_OrbnAdapterInfoEx;

bool g_bIsInDiag = false;
bool g_bDriverReload = false;
bool g_bNoReset = false;
bool g_bIsEEPROMUpdate = false;
bool g_bIsEEPROMUpdateFailed = false;

// CreateInterp registers the rows until it meets the null name, so that row must stay last.
// Several names share _toe_eval_cmd, which can tell them apart by the first word of the command.
const CMD_INFO Cmd_List[] = {
    {"cfg", FWUPG_NvmCfg_Cmd, "Configure NVRAM"},
    {"upgrade", FWUPG_Upgrade_Cmd, "upgrades the firmware or bootcode"},
    {"_upgrade", _toe_eval_cmd, "tolmar upgrade"},
    {"_prg", _toe_eval_cmd, "tolmar prg"},
    {"_dump", _toe_eval_cmd, "tolmar dump"},
    {"_crc", _toe_eval_cmd, "tolmar crc"},
    {"dir", _toe_eval_cmd, "display file directory in NVRAM"},
    {"q", FWUPG_Quit_Cmd, "exit the program"},
    {"_reset", FWUPG_Reset_Cmd, "resets the device"},
    {"phy", FWUPG_Phy_Cmd, "upgrades the PHY firmware"},
    {"crc", FWUPG_Crc_Cmd, "check/update NVRAM checksum"},
    {"update_cfg", FWUPG_Update_Cfg_Cmd, "upgrades nvm_cfg and default_cfg"},
    {"_update_cfg", _toe_nvm_cfg_upgrade_cmd, "update def_cfg and meta"},
    {"xml", FWUPG_ExportToXml_Cmd, "Export firmware ver information to xml file"},
    {"dumpnvram", FWUPG_Dump_Cmd, "save NVRAM content to a file"},
    {nullptr, nullptr, nullptr},
};

namespace {

const U32 kNicType86531 = 5, kNicType867xx = 6;

U32 handle() { return g_AdapterInfoEx.adap_info.handle; }

// The Tcl library of the process: initialised by the first request, never again.
bool EnsureTclLibrary() {
  // The flag is set after Tcl_FindExecutable returns, so a call that ended in an exception is
  // tried again by the next request.
  if (g_TclInitialized) return true;
  char name[256] = {0};
  snprintf(name, sizeof name, "%s", "VrnCmpiProvider");
  try {
    Tcl_FindExecutable(name);
  } catch (...) {
    OrbnDebug::Print("Tcl_FindExecutable() failed!!!");
    return false;
  }
  g_TclInitialized = 1;
  // Tcl cannot start again in a process it was finalised in, and every host of the process
  // probes adapters through it: it is finalised once, when the process ends.
  atexit(Tcl_Finalize);
  return true;
}

// Tells a failed display of the configuration from a failed change, for the code ProcessCommand
// reports: "cfg -show" gives true, "cfg" or "crc -show" false. Text that is not a well-formed list
// counts as false.
bool IsCfgShow(const char *text) {
  int argc = 0;
  const char **argv = nullptr;
  if (Tcl_SplitList(nullptr, text, &argc, &argv) != TCL_OK) return false;
  bool show = argc > 0 && strcmp(argv[0], "cfg") == 0;
  bool hasShow = false;
  for (int i = 1; i < argc; ++i) hasShow = hasShow || strcmp(argv[i], "-show") == 0;
  // Tcl_SplitList allocates the pointers and the strings as one block, so a single free releases
  // both.
  Tcl_Free(reinterpret_cast<char *>(argv));
  return show && hasShow;
}

}  // namespace

U32 SetUpgCommand(int count, const char *const words[]) {
  if (!EnsureTclLibrary()) return FWUPG_ERR_INIT;
  // Tcl_Merge quotes where needed, so that EvalWordList later splits the text into the same words:
  // "upgrade" and "a b" become "upgrade {a b}", still two words.
  char *list = Tcl_Merge(count, words);
  const size_t len = strlen(list);
  U32 rc = FWUPG_ERR_USAGE;
  if (len <= UPG_COMMAND_MAX) {
    // Clearing 512 bytes leaves a terminator even behind a list of the full 511 characters, and
    // removes what a longer earlier command left there.
    memset(g_szUpgCommand, 0, UPG_COMMAND_MAX + 1);
    memcpy(g_szUpgCommand, list, len);
    rc = 0;
  }
  Tcl_Free(list);
  return rc;
}

// A null text is treated as an empty list, which EvalWords answers with TCL_OK without running
// anything. The words are copied into strings because the block from Tcl_SplitList is freed before
// the command runs.
int EvalWordList(Tcl_Interp *interp, const char *text) {
  int argc = 0;
  const char **argv = nullptr;
  if (Tcl_SplitList(interp, text ? text : "", &argc, &argv) != TCL_OK) return TCL_ERROR;
  std::vector<std::string> words(argv, argv + argc);
  Tcl_Free(reinterpret_cast<char *>(argv));
  return EvalWords(interp, words);
}

int EvalWords(Tcl_Interp *interp, const std::vector<std::string> &words) {
  std::vector<Tcl_Obj *> objv;
  for (const std::string &w : words) {
    objv.push_back(Tcl_NewStringObj(w.data(), (int)w.size()));
    // Tcl_EvalObjv needs its arguments to be referenced for the whole call; a new object starts
    // with a count of zero, and the command could otherwise free it while it is still in use.
    Tcl_IncrRefCount(objv.back());
  }
  int rc = objv.empty() ? TCL_OK : Tcl_EvalObjv(interp, (int)objv.size(), objv.data(), 0);
  for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
  return rc;
}

Tcl_Interp *CreateInterp() {
  if (!EnsureTclLibrary()) return nullptr;
  Tcl_Interp *interp = Tcl_CreateInterp();
  if (!interp) {
    OrbnDebug::Print("Tcl_CreateInterp() returned NULL!!!");
    return nullptr;
  }
  // Marks the interpreter as non-interactive, so that Tcl does not treat an unknown command name
  // as something to look up and run as a shell program.
  Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);
  for (const CMD_INFO *row = Cmd_List; row->name; ++row)
    Tcl_CreateObjCommand(interp, row->name, row->proc, nullptr, nullptr);
  return interp;
}

void ProcessCommand(Tcl_Interp *interp) {
  // g_uUpgRetCode is not cleared here: the caller sets it to 0 beforehand, and the checks below
  // keep a code that is already there.
  g_bIsInDiag = g_bDriverReload = g_bNoReset = g_bIsEEPROMUpdate = g_bIsEEPROMUpdateFailed = false;
  Vrn2Helper::BeginRequest();
  NvmUpdate::begin_request();
  // A command text is at most 511 characters; a longer one is refused, never cut.
  if (memchr(g_szUpgCommand, '\0', UPG_COMMAND_MAX + 1) == nullptr) {
    // This return and the one after a failed ZVmapiInitDiag come before diagnostic mode is
    // entered, so there is nothing for `q` to undo.
    internal_error_handler(FWUPG_ERR_USAGE);
    return;
  }
  OrbnDebug::Print(4, "[%s] %s(): <Line=%d>, g_szUpgCommand=%s, g_uUpgRetCode=%d \n", __FILE__, __func__, __LINE__,
                   g_szUpgCommand, (int)g_uUpgRetCode);
  if (ZVmapiInitDiag(handle()) != 0) {
    OrbnDebug::Print(4, "[%s] %s(): <Line=%d>, ZVmapiInitDiag() Failed !!! \n", __FILE__, __func__, __LINE__);
    error_handler(FWUPG_ERR_INIT);
    return;
  }
  // `q` leaves diagnostic mode when it finds this flag set.
  g_bIsInDiag = true;
  try {
    NVM_INTERFACE record = nvm_interface_internal(interp, nullptr);
    // A context the NVRAM could not be read for is no context to run the command in.
    const U32 selected = g_Vrn2Helper.SetSelectedNIC(record, 0);
    // Of the codes SetSelectedNIC can return, the read failure alone stops the command; after an
    // unsupported NIC, for example, the command still runs with the keys set so far.
    const bool unread = selected == FWUPG_ERR_NVRAM_READ;
    if (unread && g_uUpgRetCode == 0) internal_error_handler(selected);
    int rc = unread ? TCL_OK : EvalWordList(interp, g_szUpgCommand);
    OrbnDebug::Print(4, "[%s] %s(): <Line=%d>, After -- Tcl_Eval(%s) call , uRet=%d, g_uUpgRetCode=%d \n", __FILE__,
                     __func__, __LINE__, g_szUpgCommand, rc, (int)g_uUpgRetCode);
    if (rc != TCL_OK) {
      // Keeps `q` from restarting the device after a failed command: with writes done it returns
      // TCL_ERROR, and without writes it returns early unless a reload was requested.
      g_bIsEEPROMUpdateFailed = true;
      // A failure is never read as success.
      if (g_uUpgRetCode == 0)
        internal_error_handler(IsCfgShow(g_szUpgCommand) ? FWUPG_ERR_NVM_CFG_READ : FWUPG_ERR_NVRAM_UPDATE);
    }
    OrbnDebug::Print(4, "ProcessCommand() Tcl_Eval(%s) returned [%u].\n", g_szUpgCommand, (unsigned)rc);
  } catch (U32 e) {
    OrbnDebug::Print(4, "[%s] %s(): <Line=%d>, caught exception [%u]\n", __FILE__, __func__, __LINE__, (unsigned)e);
    OrbnDebug::Print(4, "ProcessCommand() caught exception [%u].\n", (unsigned)e);
  }
  OrbnDebug::Print(4, "[%s] %s(): <Line=%d>, Before -- Tcl_Eval(q) call, g_uUpgRetCode=%d \n", __FILE__, __func__,
                   __LINE__, (int)g_uUpgRetCode);
  // Runs after a caught exception too, so diagnostic mode is also left on that path. Its Tcl
  // result is dropped, since whatever it has to report goes into g_uUpgRetCode.
  EvalWordList(interp, "q");
  OrbnDebug::Print(4, "[%s] %s(): <Line=%d>, After -- Tcl_Eval(q) call, g_uUpgRetCode=%d \n", __FILE__, __func__,
                   __LINE__, (int)g_uUpgRetCode);
  // Whatever code a step answered, a request whose put-back failed says the NVRAM holds part of it.
  if (NvmUpdate::request_partly_written()) internal_error_handler(FWUPG_ERR_NVRAM_PARTLY_WRITTEN);
  // The files the request split out of its packages go with it.
  fwupg_request_end();
}

// ---- q and _reset ----

int FWUPG_Quit_Cmd(ClientData, Tcl_Interp *, int objc, Tcl_Obj *const[]) {
  if (objc > 1) {
    internal_error_handler(FWUPG_ERR_USAGE);
    return TCL_ERROR;
  }
  // The flag is cleared when leaving succeeds, so a later `q` in the same request does not leave
  // twice, while a failed attempt can be repeated.
  if (g_bIsInDiag && ZVmapiUnInitDiag(handle()) == 0) g_bIsInDiag = false;
  if (g_bIsEEPROMUpdate && g_bIsEEPROMUpdateFailed) return TCL_ERROR;
  // Past this line either a reload was requested or the NVRAM was written without a failure. With
  // neither there is nothing new for the device to load.
  if (!g_bDriverReload && (!g_bIsEEPROMUpdate || g_bIsEEPROMUpdateFailed)) return TCL_OK;
  if (g_bNoReset) return TCL_OK;
  const U32 type = g_AdapterInfoEx.adap_info.nic_type;
  // The chip number sits in bits 12 to 27, so a chip word of 0x07419002 gives 0x7419. These
  // adapters are restarted when `_reset` asked for it; after a plain update the request reports
  // that a reboot is required.
  const bool onRequestOnly =
      ((g_AdapterInfoEx.chip_rev_id >> 12) & 0xFFFFu) == 0x7419 || type == kNicType86531 || type == kNicType867xx;
  if (onRequestOnly && !g_bDriverReload) {
    internal_error_handler(FWUPG_REBOOT_REQUIRED);
    return TCL_OK;
  }
  // A failed restart is reported as a needed reboot, not as a failed update, because the NVRAM
  // already holds the new content. The read cache is dropped either way.
  if (ZVmapiEnableDevice(handle(), ZV_DEVICE_RESTART) != 0) internal_error_handler(FWUPG_REBOOT_REQUIRED);
  Vrn2Helper::DropReadCache();
  return TCL_OK;
}

int FWUPG_Reset_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]) {
  // Nothing is reset here: the flag makes the closing `q` restart the device even if nothing was
  // written. A failed update or g_bNoReset still prevents it.
  g_bDriverReload = true;
  return TCL_OK;
}

int UpgCommandNotBuilt(Tcl_Interp *interp) {
  // Setting the code here keeps ProcessCommand from replacing it with the general NVRAM update
  // failure when it sees TCL_ERROR.
  internal_error_handler(FWUPG_ERR_NOT_SUPPORTED);
  Tcl_SetObjResult(interp, Tcl_NewStringObj("This feature is not supported on this adapter.", -1));
  return TCL_ERROR;
}

// ---- the record and its callbacks ----

void error_handler(U32 code) { g_uUpgRetCode = code; }
// The last code stored wins, so a caller that wants to keep an earlier one has to test
// g_uUpgRetCode first, as ProcessCommand does.
void internal_error_handler(U32 code) { g_uUpgRetCode = code; }

bool _CanUpgradeFW(ZV_ADAPTER_INFO_EX *adapter) { return g_Vrn2Helper.CanUpgradeFW(adapter); }

void printfWrapper(const char *format, ...) {
  char text[5120];
  va_list ap;
  va_start(ap, format);
  if (format)
    vsnprintf(text, sizeof text, format, ap);
  else
    text[0] = '\0';
  va_end(ap);
  // The finished text is passed as an argument, not as a format, so a percent sign in it is
  // printed as it is. Output beyond 5119 characters is cut.
  OrbnDebug::Print("%s", text);
}

int env_get_int(Tcl_Interp *interp, char *key, u32 *out) { return g_Vrn2Helper.env_get_int(interp, key, out); }
void toe_flush() { g_Vrn2Helper.toe_flush(); }
int toe_getch() { return getc(stdin); }
// Does nothing, like the three empty device-information callbacks further down; the record still
// needs a function to point to.
void tcl_setintobjdisptype(Tcl_Obj *, int) {}
int td_read_nv_mem32(u32 device, u32 offset, u32 *value, bool swap) {
  return g_Vrn2Helper.td_read_nv_mem32(device, offset, value, swap);
}
int td_write_nv_mem32(u32 device, u32 offset, u32 value, bool swap) {
  return g_Vrn2Helper.td_write_nv_mem32(device, offset, value, swap);
}
int td_read_nv_mem_blk(u32 device, u32 offset, u32 byte_count, u32 *buffer, bool swap) {
  return g_Vrn2Helper.td_read_nv_mem_blk(device, offset, byte_count, buffer, swap);
}
int td_write_nv_mem_blk(u32 device, u32 offset, u32 byte_count, u32 *buffer, bool swap) {
  return g_Vrn2Helper.td_write_nv_mem_blk(device, offset, byte_count, buffer, swap);
}
int td_read_reg32(u32 device, u32 reg, u32 *value) { return g_Vrn2Helper.td_read_reg32(device, reg, value); }
int td_write_reg32(u32 device, u32 reg, u32 value) { return g_Vrn2Helper.td_write_reg32(device, reg, value); }
int tm_exec_cmd(Tcl_Interp *interp, u8 *text, u8 flag) { return g_Vrn2Helper.tm_exec_cmd(interp, text, flag); }
void collect_dev_info(u32, u8) {}
void disp_dev_title() {}
void disp_dev_info(int) {}

NVM_INTERFACE nvm_interface_internal(Tcl_Interp *interp, void *client_data) {
  NVM_INTERFACE r;
  // Fields that are not assigned below stay zero or null.
  memset(&r, 0, sizeof r);
  r.m_tcl_interp = interp;
  r.m_env_get_int = env_get_int;
  r.m_toe_flush = toe_flush;
  r.m_toe_getch = toe_getch;
  r.m_Tcl_SetIntObjDispType = tcl_setintobjdisptype;
  r.m_td_read_nv_mem32 = td_read_nv_mem32;
  r.m_td_write_nv_mem32 = td_write_nv_mem32;
  r.m_td_read_nv_mem_blk = td_read_nv_mem_blk;
  r.m_td_write_nv_mem_blk = td_write_nv_mem_blk;
  r.m_td_read_reg32 = td_read_reg32;
  r.m_td_write_reg32 = td_write_reg32;
  r.m_tm_exec_cmd = tm_exec_cmd;
  r.m_collect_dev_info = collect_dev_info;
  r.m_disp_dev_title = disp_dev_title;
  r.m_disp_dev_info = disp_dev_info;
  r.m_error_handler = error_handler;
  // The index stays 0 because a request works on one function; the NVRAM and register callbacks
  // ignore their device argument and take the handle from g_AdapterInfoEx.
  r.m_current_dev_index = 0;
  r.m_chip_rev_id = g_AdapterInfoEx.chip_rev_id;
  r.m_client_data = client_data;
  // The bridge offers no NVM-configuration access of its own.
  r.m_td_read_nvm_cfg = nullptr;
  r.m_td_write_nvm_cfg = nullptr;
  return r;
}

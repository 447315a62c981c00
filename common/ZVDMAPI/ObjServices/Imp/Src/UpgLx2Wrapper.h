// The Tcl host of the firmware bridge: one interpreter per request with the command table
// Cmd_List, the request globals and flags, the NVM_INTERFACE the upgrade library works
// through, and the end-of-request step `q`.
//
// A request: copy the function's records into g_AdapterInfoEx / g_OrbnAdapterInfoEx, write
// the command words with SetUpgCommand, set g_uUpgRetCode to 0, CreateInterp (null: the
// caller's failure), ProcessCommand, Tcl_DeleteInterp, read g_uUpgRetCode (0 success, 95
// success needing a reboot, else the failure code).
#ifndef UPG_LX2_WRAPPER_H
#define UPG_LX2_WRAPPER_H

#include <tcl.h>

#include <string>
#include <vector>

#include "IFwUpgLx2.h"
#include "NvmInterface.h"
#include "zv_inventory.h"

#define UPG_COMMAND_SIZE 1536
#define UPG_COMMAND_MAX 511  // characters of a command text

extern char g_szUpgCommand[UPG_COMMAND_SIZE];
extern U32 g_uUpgRetCode;
extern ZV_ADAPTER_INFO_EX g_AdapterInfoEx;
extern ZV_ORBN_ADAPTER_INFO_EX g_OrbnAdapterInfoEx;
extern IFwUpgLx2 *gpIFwUpgLx2;

// The request flags, cleared at every request's start.
extern bool g_bIsInDiag;
extern bool g_bDriverReload;
extern bool g_bNoReset;
extern bool g_bIsEEPROMUpdate;
extern bool g_bIsEEPROMUpdateFailed;

// One row of the command table; the last row's name is null.
typedef struct _CMD_INFO {
  const char *name;
  Tcl_ObjCmdProc *proc;
  const char *help;
} CMD_INFO;
extern const CMD_INFO Cmd_List[];

// Writes the words as one canonical Tcl list into g_szUpgCommand: 0, or 2 when the list
// would be longer than 511 characters (nothing is written then).
U32 SetUpgCommand(int count, const char *const words[]);

// A fresh interpreter with the command table; null when Tcl cannot give one.
Tcl_Interp *CreateInterp();
// Runs g_szUpgCommand on the function in g_AdapterInfoEx; the outcome is g_uUpgRetCode.
void ProcessCommand(Tcl_Interp *interp);
// Runs a command text as a list of words: nothing in it is substituted or parsed again.
int EvalWordList(Tcl_Interp *interp, const char *text);
// Runs the words as one command (Tcl_EvalObjv).
int EvalWords(Tcl_Interp *interp, const std::vector<std::string> &words);

// "crc -no_print" on the interpreter: its Tcl code (1 when an exception passed); the CRC
// outcome is then in g_uUpgRetCode (21 or 103 for a mismatch).
int CheckCRConWBIUprgade(Tcl_Interp *interp);
// Programs a backup dump back at NVRAM offset 0 after checking it against the function: the
// Tcl code of "_prg 0", 1 when the dump is refused; the dump file is removed.
int DoRestoreWithDumpFile(Tcl_Interp *interp, const char *dump_file);

NVM_INTERFACE nvm_interface_internal(Tcl_Interp *interp, void *client_data);
void error_handler(U32 code);
void internal_error_handler(U32 code);
bool _CanUpgradeFW(ZV_ADAPTER_INFO_EX *adapter);

// The callbacks of the record, each forwarding to g_Vrn2Helper.
int env_get_int(Tcl_Interp *interp, char *key, u32 *out);
void toe_flush();
int toe_getch();
void tcl_setintobjdisptype(Tcl_Obj *obj, int type);
int td_read_nv_mem32(u32 device, u32 offset, u32 *value, bool swap);
int td_write_nv_mem32(u32 device, u32 offset, u32 value, bool swap);
int td_read_nv_mem_blk(u32 device, u32 offset, u32 byte_count, u32 *buffer, bool swap);
int td_write_nv_mem_blk(u32 device, u32 offset, u32 byte_count, u32 *buffer, bool swap);
int td_read_reg32(u32 device, u32 reg, u32 *value);
int td_write_reg32(u32 device, u32 reg, u32 value);
int tm_exec_cmd(Tcl_Interp *interp, u8 *text, u8 flag);
void collect_dev_info(u32, u8);
void disp_dev_title();
void disp_dev_info(int);

// The commands of Cmd_List.
int FWUPG_NvmCfg_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Upgrade_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int _toe_eval_cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Quit_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Reset_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Phy_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Crc_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Update_Cfg_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int _toe_nvm_cfg_upgrade_cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_ExportToXml_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int FWUPG_Dump_Cmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

// What a command that is not built yet answers: code 60, TCL_ERROR.
int UpgCommandNotBuilt(Tcl_Interp *interp);

#endif

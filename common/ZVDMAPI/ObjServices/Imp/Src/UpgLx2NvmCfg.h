// NVM configuration options of the selected adapter function (the one whose records are
// in g_AdapterInfoEx and g_OrbnAdapterInfoEx), by option number: through the bridge's "cfg"
// command, or with option records straight to the 867xx operations of the library.
#ifndef UPG_LX2_NVM_CFG_H
#define UPG_LX2_NVM_CFG_H

#include "NvmInterface.h"

// The record of the last successful "cfg -show": its param_value is the value read.
extern FWUPG_CFG_DATA gcfg_data;

// Writes the option, without a reset of the adapter when noReset is set: true when it was
// stored, also when a reboot is needed (95).
bool SetNvmCfgOptionByNumber(bool noReset, int option, int value);
// 0 with the option's value stored in *value, or 1 (the output untouched).
int GetNvmCfgOptionByNumber(int option, int* value);
// Every option in one interpreter: 0 when all were read, else 1.
int GetNvmCfgOptionsByNumber(int* options, int* values, int count);
// "fec_force_mode", "fec_an_mode" or "keenan": as GetNvmCfgOptionByNumber.
int GetNvmCfgOptionByName(const char* name, int* value);
// The records straight to the 867xx show and set operations, in a diagnostic session of
// their own and without the end-of-request step: 0 or 1.
int GetNvmCfgOptionsByNumberEx(FWUPG_CFG_DATA* records, int count);
int SetNvmCfgOptionsByNumberEx(FWUPG_CFG_DATA* records, int count);
// A decimal number or a "0x" hexadecimal one (the empty text too), at most 127 characters.
bool IsValidHexaDecimalStr(const char* text);

#endif

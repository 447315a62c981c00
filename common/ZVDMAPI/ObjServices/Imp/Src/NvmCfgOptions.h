// NVM configuration options of the selected adapter function (the one whose records are
// in g_AdapterInfoEx and g_OrbnAdapterInfoEx), by option number.
#ifndef NVM_CFG_OPTIONS_H
#define NVM_CFG_OPTIONS_H

// 0 with the option's value stored in *value, or 1.
int GetNvmCfgOptionByNumber(int option, int* value);
// Writes the option, without a reset of the adapter when noReset is set: true when it was
// stored, also when a reboot is needed.
bool SetNvmCfgOptionByNumber(bool noReset, int option, int value);

#endif

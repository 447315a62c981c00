// Least form: no option request reaches the firmware engine yet, so every read answers 1
// and every write fails.
#include "NvmCfgOptions.h"

int GetNvmCfgOptionByNumber(int, int*) { return 1; }

bool SetNvmCfgOptionByNumber(bool, int, int) { return false; }

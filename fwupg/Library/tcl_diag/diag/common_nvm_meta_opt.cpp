// Metadata-driven NVM option access. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int nvm_cfg_ex_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA_EX_T *, u32) { return fwupg_not_built(nvm); }

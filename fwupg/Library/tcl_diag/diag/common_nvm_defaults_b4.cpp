// 867xx factory defaults and storage boot defaults. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int restore_factory_default_cfg_b4(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }

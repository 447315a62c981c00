// B3 SWIM group operations. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

int show_active_swim_group(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }
int delete_same_ver_swimb_group(NVM_INTERFACE nvm) { return fwupg_not_built(nvm); }

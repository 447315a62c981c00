// Versions of legacy images. Not built yet: each answers as an unsupported feature.
#include "FwUpgLib.h"

u32 fw_ver_string(NVM_INTERFACE nvm, unsigned char *, u32, const unsigned char *, unsigned char *) { return (u32)fwupg_not_built(nvm); }

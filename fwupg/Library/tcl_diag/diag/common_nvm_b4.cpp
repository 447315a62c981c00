// 867xx NVM directory and image services.
#include "common_nvm_b4.h"

wba_versions g_wba_versions;
int g_mfw_version[4];

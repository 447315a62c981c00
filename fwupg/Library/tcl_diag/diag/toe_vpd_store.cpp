// Programming the newer families' VPD. The NVM manager's programming is not built yet: each
// answers as an unsupported feature and writes nothing.
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "toe_vpd_store.h"

int vpd_program_area(u8 *, u32, u32) { return fwupg_not_built(nvm_interface(nullptr)); }
int vpd_delete_image() { return fwupg_not_built(nvm_interface(nullptr)); }
int vpd_program_image(u8 *, u32, u32) { return fwupg_not_built(nvm_interface(nullptr)); }

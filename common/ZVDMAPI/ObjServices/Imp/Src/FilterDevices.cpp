// The image/device compatibility filter. Not built yet: the object stays invalid and the
// directory probe answers as an unsupported feature.
#include "FilterDevices.h"

#include "FwUpgErrCodes.h"

namespace FwupgLx2CMPI {

FilterDevices::FilterDevices(Tcl_Interp *interp, const char *, U32, bool) : mStatus(78), mInterp(interp) {}

FilterDevices::~FilterDevices() = default;

bool FilterDevices::isDirEntryThere(U32) {
  mStatus = FWUPG_ERR_NOT_SUPPORTED;
  return false;
}

}  // namespace FwupgLx2CMPI

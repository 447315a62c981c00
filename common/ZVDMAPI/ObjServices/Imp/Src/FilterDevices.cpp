// The image/device compatibility filter. Image files are not checked yet: an object made
// for one stays invalid. The directory probe is whole.
#include "FilterDevices.h"

#include <stdio.h>

#include "FwUpgErrCodes.h"
#include "ToeContext.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"

namespace FwupgLx2CMPI {

namespace {
const U32 kNoFileType = 25, kInvalidImage = 78, kNoDirEntry = 30;

// Older 864xx chips keep the NC-SI image where the probe finds no entry of its own.
bool ncsiWithoutEntry(U32 dirType) {
  const U32 d = g_AdapterInfoEx.device_id;
  return dirType == 0x20000000u && (d == 0x1651 || d == 0x1652 || d == 0x1662 || d == 0x1663);
}
}  // namespace

FilterDevices::FilterDevices(Tcl_Interp *interp, const char *, U32, bool)
    : mStatus(kInvalidImage), mInterp(interp), mNvm(nvm_interface_internal(interp, nullptr)) {}

FilterDevices::~FilterDevices() = default;

bool FilterDevices::isDirEntryThere(U32 dirType) {
  mNvm.m_current_dev_index = gpToolHlp->mSelectedDevice;
  mNvm.m_chip_rev_id = g_AdapterInfoEx.chip_rev_id;
  toe_set_int(mInterp, "DEV", 0);
  char func[16];
  snprintf(func, sizeof func, "%u", g_AdapterInfoEx.function_no);
  toe_set_text(mInterp, "FUNC_NUM", func);
  U32 index = 0;
  bool found = false;
  switch (g_AdapterInfoEx.adap_info.nic_type) {
    case 4:
      found = gpIFwUpgLx2->nvm_find_dir_entry_internal(mNvm, dirType & 0xF0000001u, &index) == 0;
      break;
    case 5:
      found = gpIFwUpgLx2->nvm_find_dir_entry_86531(mNvm, dirType & 0xF0800003u, &index) == 0 ||
              ncsiWithoutEntry(dirType);
      break;
    default:
      break;
  }
  if (!found) mStatus = kNoDirEntry;
  return found;
}

}  // namespace FwupgLx2CMPI

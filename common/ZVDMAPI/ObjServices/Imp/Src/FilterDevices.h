// The image/device compatibility filter of the bridge.
#ifndef FILTER_DEVICES_H
#define FILTER_DEVICES_H

#include <tcl.h>

#include "NvmInterface.h"
#include "OrbnTypes.h"

namespace FwupgLx2CMPI {

class FilterDevices {
 public:
  // An object for an image file of a type, or with no file and type 25 only for the
  // directory probe of the selected adapter (g_AdapterInfoEx).
  FilterDevices(Tcl_Interp *interp, const char *file, U32 fileType, bool share);
  virtual ~FilterDevices();
  // Whether the selected adapter's NVM directory holds an entry of that type (7412 and
  // 86531/864xx families); the caller holds the function's diagnostic lock.
  bool isDirEntryThere(U32 dirType);
  // The last refusal's upgrade result code.
  U32 mStatus;

 private:
  Tcl_Interp *mInterp;
  NVM_INTERFACE mNvm;
};

}  // namespace FwupgLx2CMPI

#endif

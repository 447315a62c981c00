// The image/device compatibility filter of the bridge.
#ifndef FILTER_DEVICES_H
#define FILTER_DEVICES_H

#include <tcl.h>

#include "OrbnTypes.h"

namespace FwupgLx2CMPI {

class FilterDevices {
 public:
  // An object for an image file of a type, or with no file and type 25 only for the
  // directory probe of the selected adapter.
  FilterDevices(Tcl_Interp *interp, const char *file, U32 fileType, bool share);
  virtual ~FilterDevices();
  // Whether the selected adapter's NVM directory holds an entry of that type.
  bool isDirEntryThere(U32 dirType);
  U32 mStatus;

 private:
  Tcl_Interp *mInterp;
};

}  // namespace FwupgLx2CMPI

#endif

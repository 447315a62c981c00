// The LUN information document, one for the iSCSI and the FCoE LUN records, whose fields
// have one layout.
#ifndef ZESXCLI_LUNINFODISPLAY_H
#define ZESXCLI_LUNINFODISPLAY_H

#include <stdint.h>

#include "CmdProcessor.h"
#include "XmOrbnObjImp.h"

// The LUN number: ScsiLunNumExt in the high half, ScsiLunNum in the low half.
template <typename Lun>
uint64_t LunNumber(const Lun& lun) {
  return static_cast<uint64_t>(lun.ScsiLunNumExt) << 32 | lun.ScsiLunNum;
}

// The name of a SCSI peripheral device type, by the whole byte.
const char* ScsiDeviceTypeText(uint8_t type);

// The fields of the document.
struct LunDisplayFields {
  uint64_t number;
  uint64_t capacity;
  OrbnStringT<char> vendor, product, revision;
  uint8_t type;
};

// Prints one LunInformation document; the debug lines name `cls`.
void DisplayLunFields(MultipleCmdsProcessor* parent, const LunDisplayFields& lun, Serializer::eOutputFormat format,
                      const char* cls);

template <typename Lun>
void DisplayLunRecord(MultipleCmdsProcessor* parent, const Lun& lun, Serializer::eOutputFormat format,
                      const char* cls) {
  const LunDisplayFields f = {LunNumber(lun), lun.Capacity, XmFieldText(lun.VendorName), XmFieldText(lun.ProductName),
                              XmFieldText(lun.ProductRevision), lun.DeviceType};
  DisplayLunFields(parent, f, format, cls);
}

#endif

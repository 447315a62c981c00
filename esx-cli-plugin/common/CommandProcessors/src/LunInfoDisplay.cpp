/*
 * Prints the fields of one LUN as a structured document and repeats each value in the debug log.
 * The header's template flattens a LUN record into LunDisplayFields, and DisplayLunFields writes
 * those fields through the parent's output calls. The document is a message followed by a list
 * with a single entry, so the begin and end calls must stay paired and nested. Device type codes
 * become words through a table indexed by the code.
 */
#include "LunInfoDisplay.h"

#include "OrbnDebug.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "LunInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_LUN_INFO = "LunInfo";
const OrbnStringT<char> OUT_LUN_INFO_LIST = "LunInfoList";
const OrbnStringT<char> OUT_SCSI_UNIT_NUM = "Scsi Unit Number";
const OrbnStringT<char> OUT_CAPACITY_IN_MB = "Capacity In MB";
const OrbnStringT<char> OUT_VENDOR_ID = "Vendor ID";
const OrbnStringT<char> OUT_PRODUCT_ID = "Product ID";
const OrbnStringT<char> OUT_DEVICE_TYPE = "Device Type";
const OrbnStringT<char> OUT_PRODUCT_REV_LEVEL = "Product Rev Level";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";

// The position is the device type code, so entries can't be reordered or dropped: code 12 must
// stay "Storage Array Controller". The two invalid entries hold places 10 and 11 so that the later
// names keep their codes.
const char* const kDeviceTypes[] = {"Disk",
                                    "Tape",
                                    "Printer",
                                    "Processor",
                                    "Write Once Device",
                                    "Cd Dvd",
                                    "Scanner",
                                    "Optical Memory",
                                    "Medium Changer",
                                    "Comminucation Device",
                                    "Invalid 1",
                                    "Invalid 2",
                                    "Storage Array Controller",
                                    "Enclosure",
                                    "Simplified Direct Access",
                                    "Optical Card",
                                    "Bridge Controller",
                                    "Object Based Storage"};

}  // namespace

// The bound follows the table's size: 17 is the last named code and 18 upwards gives "Unknown".
// The text is static storage, so callers must not free it.
const char* ScsiDeviceTypeText(uint8_t type) {
  return type < sizeof kDeviceTypes / sizeof kDeviceTypes[0] ? kDeviceTypes[type] : OUT_UNKNOWN.c_str();
}

void DisplayLunFields(MultipleCmdsProcessor* parent, const LunDisplayFields& lun, Serializer::eOutputFormat format,
                      const char* cls) {
  OrbnDebug::Print(1, "%s::%s: Entered", cls, "DisplayLunInfo");
  // Writes the value to the document and the log under the same label, so the two can't drift
  // apart.
  auto number = [&](const OrbnStringT<char>& label, uint64_t v) {
    parent->output_field(label, v, Serializer::INT_U64);
    OrbnDebug::Print(1, "%s::%s: %s=%llu", cls, "DisplayLunInfo", label.c_str(), static_cast<unsigned long long>(v));
  };
  auto text = [&](const OrbnStringT<char>& label, const OrbnStringT<char>& v) {
    parent->output_field(label, v);
    OrbnDebug::Print(1, "%s::%s: %s=%s", cls, "DisplayLunInfo", label.c_str(), v.c_str());
  };
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_LUN_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_LUN_INFO_LIST);
  // The two halves print as one decimal number: a high half of 1 and a low half of 5 give
  // 4294967301.
  number(OUT_SCSI_UNIT_NUM, lun.number);
  number(OUT_CAPACITY_IN_MB, lun.capacity / 1024000);
  text(OUT_VENDOR_ID, lun.vendor);
  text(OUT_PRODUCT_ID, lun.product);
  text(OUT_PRODUCT_REV_LEVEL, lun.revision);
  text(OUT_DEVICE_TYPE, ScsiDeviceTypeText(lun.type));
  // Closes in reverse order of opening: list entry, list, LunInfo field, outer structure,
  // document.
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", cls, "DisplayLunInfo");
}

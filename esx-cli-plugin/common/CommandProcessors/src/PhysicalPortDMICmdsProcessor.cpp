/*
 * Reads the SFP module memory of one physical port and prints it either as a decoded report or as
 * hex bytes. The four get commands differ only in output format and display function, and all go
 * through Common, which finds the port, checks the adapter's type, reads the data and hands it to
 * the display function. Both display functions refuse an all-zero image before they open the
 * output frame, then write their own fields and the cage flags and close the frame. Failures go to
 * DisplayError, which turns the status code into a message. The table of subcommands is built on
 * first request and reused afterwards.
 */
#include "PhysicalPortDMICmdsProcessor.h"

#include <stdio.h>
#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"

namespace {

const char kCls[] = "PhysicalPortDMICmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "DMIInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_DMI_INFO = "Dmi Info";
const OrbnStringT<char> OUT_DMI_INFO_LIST = "DMIInfoList";
const OrbnStringT<char> OUT_DMI_DATA = "Dmi Data";
const OrbnStringT<char> OUT_DMI_A0_DATA = "Dmi A0Data In Hex";
const OrbnStringT<char> OUT_DMI_A2_DATA = "Dmi A2Data In Hex";
const OrbnStringT<char> OUT_SFP_INSERTED = "Sfp Inserted";
const OrbnStringT<char> OUT_SFP_TX_DISABLE = "Sfp Txdisable";
const OrbnStringT<char> OUT_SFP_TX_RESET = "Sfp Txreset";
const OrbnStringT<char> OUT_SFP_RX_LOS = "Sfp Rxlos";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_INVALID_CMD = "Failed, Data not available";
const OrbnStringT<char> OUT_CFG_READ_FAILED = "Failed, SFP DMI data read failed";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_FEATURE_NOT_SUPPORTED = "Failed, Feature not supported for adapter";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

typedef PhysicalPortDMICmdsProcessor Dmi;

// The two pages as one image, A0 half first.
void Image(const PHYSICAL_PORT_DMI_DATA& d, U8* image) {
  // There is no bounds check: the two arrays together must fill exactly kImageSize (512) bytes. If
  // they were larger the copy would overrun the callers' buffers, and if smaller AllZero would
  // read bytes that were never set.
  memcpy(image, d.dataA0, sizeof d.dataA0);
  memcpy(image + sizeof d.dataA0, d.dataA2, sizeof d.dataA2);
}

// A single non-zero byte in either half is enough to make the image count as data.
bool AllZero(const U8* image) {
  for (U16 i = 0; i < Dmi::kImageSize; ++i)
    if (image[i] != 0) return false;
  return true;
}

// The cage state bytes: set for 1 to 254.
void CageFlags(MultipleCmdsProcessor* parent, U32 sfp) {
  // The label order is the byte order of the state word, lowest byte first, so reordering the
  // labels would attach them to the wrong signals.
  const OrbnStringT<char>* labels[4] = {&OUT_SFP_INSERTED, &OUT_SFP_TX_DISABLE, &OUT_SFP_TX_RESET, &OUT_SFP_RX_LOS};
  for (int i = 0; i < 4; ++i) {
    // Both 0 and 255 count as not set. For 0x00FF0001 the bytes are 01, 00, FF and 00, so Sfp
    // Inserted is true and the other three are false.
    const U8 b = static_cast<U8>(sfp >> (8 * i));
    parent->output_field(*labels[i], b >= 1 && b <= 254);
  }
}

// Writes the success message and leaves five levels open: output, struct, field, list and inner
// struct. Call it only once the data is known to be printable, and match it with one CloseFrame on
// every path.
void OpenFrame(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format) {
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_DMI_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_DMI_INFO_LIST);
}

// Closes the levels in the reverse of the order in which OpenFrame opened them. A field begun by
// the caller must be ended before this call.
void CloseFrame(MultipleCmdsProcessor* parent) {
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

// The shared command: the port, its family, its module data, then `show`.
U32 Common(const char* fn, MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format,
           void (*show)(MultipleCmdsProcessor*, PHYSICAL_PORT_DMI_DATA, Serializer::eOutputFormat)) {
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  U32 r = PhysicalPortCmdsProcessor::GetPhyPortFromPortString(args, portCount, portIndex, adapter, adapterInfo, port,
                                                              portInfo);
  // The lookup's own code is shown and returned unchanged, so a missing host and a missing adapter
  // give different messages.
  if (r != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Get phy port failed err=%d", kCls, fn, static_cast<int>(r));
    Dmi::DisplayError(parent, r, format);
    return r;
  }
  // Checked before the read, so the module is queried only on adapters with nic_type 6.
  if (adapterInfo.nic_type != 6) {
    OrbnDebug::Print(1, "%s::%s: Adapter not supported, nic_type=%d", kCls, fn, static_cast<int>(adapterInfo.nic_type));
    Dmi::DisplayError(parent, CMD_NOT_SUPPORTED, format);
    return CMD_NOT_SUPPORTED;
  }
  PHYSICAL_PORT_DMI_DATA data;
  r = port->GetPhyPortDMIData(data);
  // Any non-zero driver status becomes CMD_CFG_READ_FAILED for the caller; the original number
  // survives only in the debug log.
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Get phy port DMI Data failed err=%d", kCls, fn, static_cast<int>(r));
    Dmi::DisplayError(parent, CMD_CFG_READ_FAILED, format);
    return CMD_CFG_READ_FAILED;
  }
  // show returns nothing, so the result of the command covers the lookup and the read, not what
  // show printed.
  show(parent, data, format);
  return CMD_SUCCESS;
}

}  // namespace

PhysicalPortDMICmdsProcessor::PhysicalPortDMICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                           OrbnStringT<char> option, OrbnStringT<char> description,
                                                           U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortDMICmdsProcessor::PhysicalPortDMICmdsProcessor()");
}

PhysicalPortDMICmdsProcessor::~PhysicalPortDMICmdsProcessor() {
  OrbnSmartTimer trace("PhysicalPortDMICmdsProcessor::~PhysicalPortDMICmdsProcessor()");
}

U32 PhysicalPortDMICmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDMICmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

// Gives the same answer for every argument list; whether the adapter is supported is decided
// later, in Common, when a command runs.
U32 PhysicalPortDMICmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortDMICmdsProcessor::GetSubCmdProcessors() {
  // The list is built once per object. Without this test a second call would allocate a new list
  // and add the leaves to mLeaves again.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The ids tie this table to kUsages in Usage: getcli (3) and getrawcli (4) find their texts
  // there, so change both together.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "Get Zavren Physical Port SFP DMI information", &kOneArgument, RefuseBy<DisplayError>},
      {"getraw", 1, CmdGetRaw, nullptr, "Get Zavren Physical Port SFP DMI information as raw hex data", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 2, CmdHelp, Usage, "List of available commands"},
      {"getcli", 3, CmdGetCli, Usage, "Get Zavren Physical Port SFP DMI information", &kOneArgument, RefuseBy<DisplayError>},
      {"getrawcli", 4, CmdGetRawCli, Usage, "Get Zavren Physical Port SFP DMI information as raw hex data", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortDMICmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDMICmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortDMICmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDMICmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 PhysicalPortDMICmdsProcessor::CmdGetRaw(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDMICmdsProcessor::CmdGetRaw: Entered");
  return CmdGetRawCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortDMICmdsProcessor::CmdGetRawCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDMICmdsProcessor::CmdGetRawCli: Entered");
  return CmdGetRawCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 PhysicalPortDMICmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                               Serializer::eOutputFormat format) {
  return Common("CmdGetCommon", parent, args, format, DisplayDMIInfo);
}

U32 PhysicalPortDMICmdsProcessor::CmdGetRawCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                  Serializer::eOutputFormat format) {
  return Common("CmdGetRawCommon", parent, args, format, DisplayRawDMIInfo);
}

void PhysicalPortDMICmdsProcessor::DisplayDMIInfo(MultipleCmdsProcessor* parent, PHYSICAL_PORT_DMI_DATA data,
                                                  Serializer::eOutputFormat format) {
  U8 image[kImageSize];
  Image(data, image);
  // Tested before OpenFrame, so the error is not written inside a frame that already says Success.
  if (AllZero(image)) {
    OrbnDebug::Print(1, "%s::%s: Got all 0's data", kCls, "DisplayDMIInfo");
    DisplayError(parent, CMD_NOT_VALID_FOR_ADAPTER, format);
    return;
  }
  OpenFrame(parent, format);
  parent->begin_field_output(OUT_DMI_DATA);
  std::string report;
  // The frame and the data field are already open here, so both are closed to keep the output well
  // formed; the cage flags are left out.
  if (!Report(image, kImageSize, report)) {
    parent->end_field_output();
    CloseFrame(parent);
    return;
  }
  // The report is data, never a format.
  parent->output_string(static_cast<U32>(report.size()), "%s", report.c_str());
  parent->end_field_output();
  CageFlags(parent, data.sfp);
  CloseFrame(parent);
}

void PhysicalPortDMICmdsProcessor::DisplayRawDMIInfo(MultipleCmdsProcessor* parent, PHYSICAL_PORT_DMI_DATA data,
                                                     Serializer::eOutputFormat format) {
  // The joined image serves only the all-zero test; the hex text is made from the two pages
  // separately.
  U8 image[kImageSize];
  Image(data, image);
  if (AllZero(image)) {
    OrbnDebug::Print(1, "%s::%s: Got all 0's data", kCls, "DisplayRawDMIInfo");
    DisplayError(parent, CMD_NOT_VALID_FOR_ADAPTER, format);
    return;
  }
  auto hex = [](const U8* page) {
    OrbnStringT<char> t;
    // Room for two hex digits, a space and the terminator. Byte 0x0A becomes "0A ", so a page of
    // 256 bytes gives 768 characters, the last one a space.
    char b[4];
    for (int i = 0; i < 256; ++i) {
      snprintf(b, sizeof b, "%02hhX ", page[i]);
      t += b;
    }
    return t;
  };
  OpenFrame(parent, format);
  parent->output_field(OUT_DMI_A0_DATA, hex(data.dataA0));
  parent->output_field(OUT_DMI_A2_DATA, hex(data.dataA2));
  CageFlags(parent, data.sfp);
  CloseFrame(parent);
}

void PhysicalPortDMICmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                Serializer::eOutputFormat format) {
  // The rows keep raw pointers into the file's constant strings, which outlive every call. A code
  // without a row is shown as "Failed, Unknown", so a new status needs a row here to get its own
  // text.
  static const CmdMessage kMessages[] = {
      {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},   {CMD_NOT_VALID_FOR_ADAPTER, OUT_INVALID_CMD.c_str()},
      {CMD_CFG_READ_FAILED, OUT_CFG_READ_FAILED.c_str()},   {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
      {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()}, {CMD_NOT_SUPPORTED, OUT_FEATURE_NOT_SUPPORTED.c_str()},
  };
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_DMI_INFO, kCls);
}

U32 PhysicalPortDMICmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port dmi");
}

U32 PhysicalPortDMICmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "PhysicalPortDMICmdsProcessor::Usage: Entered");
  // The texts name get and getraw although ids 3 and 4 belong to getcli and getrawcli. Ids 0 and 1
  // have no row, as their leaves carry no usage handler.
  static const CmdUsage kUsages[] = {
      {2, nullptr}, {3, "Usage: get [port identifier]\r\n"}, {4, "Usage: getraw [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}

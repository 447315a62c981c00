/*
 * Shows and sets the boot-agent record of one port. A get resolves the port, reads its record and
 * prints it. A set applies the options to a copy in memory, checks that the chosen boot protocol
 * is possible and finishes the reads it depends on before it writes. The writes go to the port's
 * record, to storage partitions that would still boot, and to the link settings, in that order. A
 * failure after the first write puts the old boot records back last to first, and a put-back that
 * fails has a status of its own.
 */
#include "PhysicalPortWBABootCfgCmdsProcessor.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmISCSIDevice.h"
#include "XmNdisDevice.h"
#include "XmPhysicalPort.h"
#include "zv_ids.h"
#include "zvmapi_config.h"

namespace {

const char kCls[] = "PhysicalPortWBABootCfgCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "WBABootConfiguration";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_WBABOOT_INFO = "WBABootInfo";
const OrbnStringT<char> OUT_WBABOOT_INFO_LIST = "WBABootInfoList";
const OrbnStringT<char> OUT_OPTION_ROM = "Option ROM";
const OrbnStringT<char> OUT_BOOT_PROTOCOL = "Boot Protocol";
const OrbnStringT<char> OUT_BOOT_STRAP_TYPE = "Boot Strap Type";
const OrbnStringT<char> OUT_HIDE_SETUP_PROMPT = "Hide Setup Prompt";
const OrbnStringT<char> OUT_SETUP_KEY_STROKE = "Setup Key Stroke";
const OrbnStringT<char> OUT_BANNER_TIMEOUT = "Banner Message Timeout";
const OrbnStringT<char> OUT_LINK_SPEED = "Link Speed";
const OrbnStringT<char> OUT_WOL = "Pre-boot Wake on LAN";
const OrbnStringT<char> OUT_VLAN_MODE = "VLAN Mode";
const OrbnStringT<char> OUT_VLAN_ID = "VLANID";
const OrbnStringT<char> OUT_BOOT_RETRY = "Boot Retry Count";
const OrbnStringT<char> OUT_NVM = "NVM";
// A choice text of the NVM link setting. The word for the --link-speed option is
// LINK_SPEED_AUTO_NEG, "Auto_Neg", with an underscore; the two are not interchangeable.
const OrbnStringT<char> OUT_AUTO_NEG = "AutoNeg";
const OrbnStringT<char> OUT_FEC_FORCE_MODE = "FECForceMode";
const OrbnStringT<char> OUT_STR_ENABLED = "Enabled";
const OrbnStringT<char> OUT_STR_DISABLED = "Disabled";
const OrbnStringT<char> OUT_STR_SUCCESS = "Success";
const OrbnStringT<char> OUT_NA = "NA";
const OrbnStringT<char> OUT_CFG_INVALID = "Command Successful, Cfg invalid";
const OrbnStringT<char> BOOT_PROTOCOL_NONE = "None";
const OrbnStringT<char> BOOT_PROTOCOL_PXE = "PXE";
const OrbnStringT<char> BOOT_PROTOCOL_ISCSI = "iSCSI";
const OrbnStringT<char> BOOT_PROTOCOL_IBFT = "iBFT";
const OrbnStringT<char> BOOT_PROTOCOL_FCOE = "FCoE";
const OrbnStringT<char> BOOT_PROTOCOL_RPL = "RPL";
const OrbnStringT<char> BOOT_STRAP_TYPE_INT19 = "Int_19h";
const OrbnStringT<char> BOOT_STRAP_TYPE_INT18 = "Int_18h";
const OrbnStringT<char> BOOT_STRAP_TYPE_BBS = "BBS";
const OrbnStringT<char> BOOT_STRAP_TYPE_AUTO = "Auto";
const OrbnStringT<char> HOT_KEY_CTRL_S = "Ctrl-S";
const OrbnStringT<char> HOT_KEY_CTRL_B = "Ctrl-B";
const OrbnStringT<char> LINK_SPEED_AUTO_NEG = "Auto_Neg";
// Name of the parameter in the link settings list, while LINK_SPEED_KEENAN_TM is the option value
// and the text shown. Comparisons through Is ignore case, so there the two are equal.
const OrbnStringT<char> LINK_SPEED_KEENAN = "KeenAn";
const OrbnStringT<char> LINK_SPEED_KEENAN_TM = "KeenAN";

const U32 kNic7412 = 4, kNic864xx = 5, kNic867xx = 6;
// A bit of uSupportedFlags. Where it is set, a set refuses --pre-boot-wol and the display shows NA
// for it.
const U32 kNoVaux = 0x2000;
const U32 kMediaKR = 10;
// The LinkSpeed code of "10_Gbps" in kSpeeds, not the number by which the NVM link setting stores
// a speed.
const U32 kSpeed10G = 8;

// The speed texts with their codes and the bit of the adapter's speed capability word.
struct Speed {
  const char* text;
  // capBit is tested for 867xx adapters; the other families choose their speeds by adapter kind
  // and port interface.
  U32 code, capBit;
};
// Serves both ways: LinkSpeedRule goes from text to code, DisplayWBABootCfgInfo from code back to
// text. Codes above 9 are shown for the 867xx family alone.
const Speed kSpeeds[] = {{"1_Gbps", 6, 0x01},   {"10_Gbps", 8, 0x02},  {"20_Gbps", 9, 0x04},
                         {"25_Gbps", 10, 0x08}, {"40_Gbps", 11, 0x10}, {"50_Gbps", 12, 0x20},
                         {"100_Gbps", 13, 0x40}};

const CmdMessage kMessages[] = {
    {CMD_PARAM_ERROR, "Failed, Parameter Not Supported"},
    {CMD_INVALID_PARAM, "Failed, Invalid Parameter"},
    {CMD_CFG_READ_FAILED, "Failed, Cfg Read Error"},
    {CMD_HOST_NOT_FOUND, "Failed, Host Not Found"},
    {CMD_CFG_UPDATE_FAILED, "Failed, Cfg Update Error"},
    {CMD_CFG_PARTLY_UPDATED, "Failed, Cfg Update Error, NVRAM Partly Written"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter Not Found"},
    {CMD_FUNCTION_NOT_FOUND, "Failed, Storage Function Not Found"},
    {CMD_NOT_SUPPORTED, "Failed, Feature not supported"},
    {CMD_ADV_PARAMS_FAILED, "Failed, Link Settings Adv Params Error"},
    {CMD_PX_MODE, "Failed, Feature Not supported in PX config"},
    {CMD_READ_ONLY, "Failed, Read-only parameter for this adapter"},
};

bool Is(const OrbnStringT<char>& value, const OrbnStringT<char>& text) {
  return value.CompareNoCase(text.c_str()) == 0;
}

bool KeenAnCapable(const PHYSICAL_ADAPTER_R_INFO& a, const PHYSICAL_PORT_R_INFO& p) {
  // Each part can rule KeenAN out: another family, a port without the capability, a 1G port or a
  // Brennic board. The answer decides whether the link settings list is read at all.
  return a.nic_type == kNic867xx && p.keen_an_capability != 0 && p.one_gig_only == 0 &&
         !AdapterCmdsProcessor::Is867xxBrennicAdapter(a);
}

// The port's KeenAN capability could not be told: the adapter's KeenAN support was unreadable.
bool KeenAnUnknown(const PHYSICAL_ADAPTER_R_INFO& a, const PHYSICAL_PORT_R_INFO& p) {
  // Mirrors KeenAnCapable but for the flag, so an unread capability matters just where KeenAN
  // could have applied. Both commands test this before they rely on KeenAnCapable.
  return a.nic_type == kNic867xx && p.keen_an_unknown != 0 && p.one_gig_only == 0 &&
         !AdapterCmdsProcessor::Is867xxBrennicAdapter(a);
}

bool Is4x10Board(const PHYSICAL_ADAPTER_R_INFO& a) {
  // Vendor, subsystem vendor and device must match together with one of three subsystem ids;
  // LinkSpeedRule then refuses every link speed for the board.
  return a.vendor_id == ZV_VID_MAKER && a.subsystem_vendor_id == ZV_VID_MAKER && a.device_id == 0x1666 &&
         (a.subsystem_id == 0xE4F3 || a.subsystem_id == 0xE4F4 || a.subsystem_id == 0xE4F8);
}

ADVANCED_PARAM_INFO* FindParam(std::vector<ADVANCED_PARAM_INFO>& params, const OrbnStringT<char>& name,
                               bool ignoreCase) {
  // The pointer returned goes into params, so callers edit the list through it.
  for (ADVANCED_PARAM_INFO& p : params)
    if (ignoreCase ? Is(p.ParamName, name) : p.ParamName == name) return &p;
  return nullptr;
}

// The port and its records as the identifier names them.
struct PortRef {
  U8 portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
};

U32 Resolve(OrbnStringArray& args, const char* fn, PortRef& r) {
  U8 portCount = 0;
  const U32 st = PhysicalPortCmdsProcessor::GetPhyPortFromPortString(args, portCount, r.portIndex, r.adapter,
                                                                     r.adapterInfo, r.port, r.portInfo);
  if (st != CMD_SUCCESS)
    OrbnDebug::Print(4, "%s::%s: GetPhyPortFromPortString failed with uRet=%d", kCls, fn, static_cast<int>(st));
  return st;
}

// The port's link settings, which must hold the KeenAN parameter: 0, or 39.
U32 ReadLinkSettings(XmPhysicalPort* port, const char* fn, std::vector<ADVANCED_PARAM_INFO>& params) {
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
  const U32 st = port->GetLinkSettingsAdvancedParams(params, choices, true);
  if (st != 0) {
    OrbnDebug::Print(1, "%s::%s: Get Link Settings Adv params failed with error=%d", kCls, fn, static_cast<int>(st));
    return CMD_ADV_PARAMS_FAILED;
  }
  // Callers depend on this: PrepareLinkSettings uses the KeenAN record without a null test of its
  // own.
  if (FindParam(params, LINK_SPEED_KEENAN, true) == nullptr) {
    OrbnDebug::Print(1, "%s::%s: KeenAn Advanced param not found", kCls, fn);
    return CMD_ADV_PARAMS_FAILED;
  }
  return 0;
}

// KeenAN on and some "NVM" parameter at AutoNeg.
bool InKeenAnMode(std::vector<ADVANCED_PARAM_INFO>& params) {
  const ADVANCED_PARAM_INFO* keenAn = FindParam(params, LINK_SPEED_KEENAN, true);
  if (keenAn == nullptr || keenAn->IntCurrentValue == 0) return false;
  // Looks at each parameter rather than the first NVM record, so a later one at AutoNeg is enough.
  for (const ADVANCED_PARAM_INFO& p : params)
    if (Is(p.ParamName, OUT_NVM) && Is(CurrentChoice(p), OUT_AUTO_NEG)) return true;
  return false;
}

// The port's first function with a NIC device, and its record. 0 when there is none.
U32 FindNicFunction(XmPhysicalPort* port, FUNCTION_R_INFO& info, const char* fn) {
  // Functions that cannot be fetched or have no NIC device are passed over. The first one with
  // such a device ends the search, with a failure if its record cannot be read.
  for (U32 i = 0; i < port->GetFunctionCount(); ++i) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    if (port->GetFunction(static_cast<U16>(i), f) != 0 || f.IsEmpty()) continue;
    VrnAutoRefCountObjPtr<XmNdisDevice> nic;
    if (f->GetNdisDevice(nic) != 0 || nic.IsEmpty()) continue;
    const U32 st = f->GetFunctionInfo(info);
    if (st != 0) {
      OrbnDebug::Print(4, "%s::%s: GetFunctionInfo failed with error=%d", kCls, fn, static_cast<int>(st));
      return CMD_CFG_READ_FAILED;
    }
    return 0;
  }
  // Finding none is no error: info stays as the caller made it.
  return 0;
}

// The boot record of the port's first storage partition of that personality, when it boots:
// read before anything is written, since a partition left booting is a failure of the set.
// 0 with nothing found or nothing to switch off.
U32 ReadStoragePartition(XmPhysicalPort* port, const PHYSICAL_ADAPTER_R_INFO& a, const PHYSICAL_PORT_R_INFO& p,
                         U8 portIndex, const ZV_867XX_NIC_PART_CFG& part, U8 personality,
                         std::vector<WBA_BOOT_CFG_INFO>& booting) {
  // Without this a count of zero would be a division by zero in the loop.
  if (a.max_phy_ports == 0) return 0;
  for (U32 i = 0; i < 16; ++i) {
    // Partitions are dealt to ports in turn: with 2 ports, index 1 covers partitions 1, 3, 5 up to
    // 15. The personality bit then picks the storage kind asked for.
    if (i % a.max_phy_ports != portIndex || (part.func_cfg[i].flags & personality) == 0) continue;
    WBA_BOOT_CFG_INFO cfg;
    cfg.BusNo = p.bus_no;
    cfg.DeviceNo = p.device_no;
    cfg.DomainNo = p.domain_no;
    cfg.FunctionNo = i;
    const U32 st = port->GetBootCfgInfo(cfg);
    if (st != 0) {
      OrbnDebug::Print(1, "%s::%s: boot record of partition %u not read, status %d", kCls, "CmdSetCommon", i,
                       static_cast<int>(st));
      return CMD_CFG_READ_FAILED;
    }
    // A record that does not boot needs no switching off. The search ends at the first match
    // either way, so at most one record is added per call.
    if (cfg.BootProtocol != 0) booting.push_back(cfg);
    return 0;
  }
  return 0;
}

// The link settings with KeenAN on or off as the link speed chose, and the speed and FEC it
// needs: read and made before anything is written, so a port whose list cannot be read or
// lacks the KeenAN row refuses the command whole.
U32 PrepareLinkSettings(XmPhysicalPort* port, const PHYSICAL_PORT_R_INFO& p, const WBA_BOOT_CFG_INFO& cfg,
                        bool keenAnSelected, std::vector<ADVANCED_PARAM_INFO>& params) {
  const char* fn = "CmdSetCommon";
  // Reads the list afresh on each call. CmdSetCommon relies on that when it calls this a second
  // time after the boot record has been written.
  U32 st = ReadLinkSettings(port, fn, params);
  if (st != 0) return st;
  ADVANCED_PARAM_INFO* keenAn = FindParam(params, LINK_SPEED_KEENAN, true);
  if (keenAnSelected) {
    keenAn->IntCurrentValue = 1;
    // KeenAN counts as active just with the speed at AutoNeg, which is choice 0 of NVM; a list
    // without NVM is accepted as it is.
    if (ADVANCED_PARAM_INFO* nvm = FindParam(params, OUT_NVM, false)) {
      OrbnDebug::Print(1, "%s::%s: setting %s to AutoNeg", kCls, fn, OUT_NVM.c_str());
      nvm->EnumCurrentValue = 0;
    }
  } else {
    keenAn->IntCurrentValue = 0;
    // A 10G boot speed or KR media goes with FECForceMode at 0. With LinkSpeed 8 the reset
    // happens; with 10 it happens on KR media alone.
    if (cfg.LinkSpeed == kSpeed10G || p.media_type == kMediaKR) {
      if (ADVANCED_PARAM_INFO* fec = FindParam(params, OUT_FEC_FORCE_MODE, false)) {
        OrbnDebug::Print(1, "%s::%s: setting %s to None", kCls, fn, OUT_FEC_FORCE_MODE.c_str());
        fec->EnumCurrentValue = 0;
      }
    }
  }
  return 0;
}

U32 WriteLinkSettings(XmPhysicalPort* port, std::vector<ADVANCED_PARAM_INFO>& params) {
  // Writes the whole list, so the KeenAN change and the speed or FEC change that goes with it
  // travel together.
  const U32 st = port->SetLinkSettingsAdvancedParams(params, true, true);
  if (st != 0) {
    OrbnDebug::Print(1, "%s::%s: Set Link Settings Adv params failed with error=%d", kCls, "CmdSetCommon",
                     static_cast<int>(st));
    return CMD_ADV_PARAMS_FAILED;
  }
  return 0;
}

// The options of set, in the order they are applied.
const CmdOption kSetOptions[] = {
    {"--option-rom", "-o"},        {"--boot-protocol", "-p"},    {"--boot-strap-type", "-y"},
    {"--hide-setup-prompt", "-e"}, {"--setup-key-stroke", "-k"}, {"--banner-msg-timeout", "-n"},
    {"--link-speed", "-s"},        {"--pre-boot-wol", "-w"},     {"--vlan-mode", "-m"},
    {"--vlan-id", "-d"},           {"--boot-retry-count", "-c"},
};
const size_t kSetOptionCount = sizeof kSetOptions / sizeof kSetOptions[0];

void Row(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, "DisplayWBABootCfgInfo", label.c_str(), value.c_str());
}

void Row(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, U32 value) {
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%d", kCls, "DisplayWBABootCfgInfo", label.c_str(), static_cast<int>(value));
}

const OrbnStringT<char>& EnabledText(bool on) { return on ? OUT_STR_ENABLED : OUT_STR_DISABLED; }

// "Enabled" 1, "Disabled" 0; any other value leaves the field.
template <typename T>
bool SetFlag(const OrbnStringT<char>& v, T& field) {
  // A template because the flag fields need not share one type. Returning false lets the caller
  // word the refusal for its own option.
  if (Is(v, OUT_STR_ENABLED))
    field = 1;
  else if (Is(v, OUT_STR_DISABLED))
    field = 0;
  else
    return false;
  return true;
}

// Logs why an option value is refused and answers the status.
__attribute__((format(printf, 2, 3))) U32 Refuse(U32 status, const char* format, ...) {
  // A longer message is cut at 511 characters; vsnprintf still ends it with a zero.
  char line[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  OrbnDebug::Print(1, "%s::%s: %s", kCls, "SetWBABootCfgInfoStruct", line);
  // Goes to stderr as well as the log, so the reason appears beside the general message of
  // DisplayError without entering the XML or text answer.
  fprintf(stderr, "fendrocli: %s\n", line);
  return status;
}

U32 BootProtocolRule(const OrbnStringT<char>& v, const PHYSICAL_ADAPTER_R_INFO& a, bool npar15Board,
                     WBA_BOOT_CFG_INFO& cfg) {
  // The 867xx family knows iBFT, PXE and None; FCoE, iSCSI and RPL are refused for it. Code 4 is
  // iBFT here and iSCSI below, which is why the display also needs the family.
  if (a.nic_type == kNic867xx) {
    if (Is(v, BOOT_PROTOCOL_IBFT)) {
      if (AdapterCmdsProcessor::Is867xxMorrinAdapter(a) || AdapterCmdsProcessor::Is867xxTelvioAdapter(a) ||
          AdapterCmdsProcessor::Is867xxKessaAdapter(a) || AdapterCmdsProcessor::IsKessaneOpenAdapter(a))
        return Refuse(CMD_PARAM_ERROR, "iBFT BootProtocol not supported for this 867xx adapter");
      cfg.BootProtocol = 4;
    } else if (Is(v, BOOT_PROTOCOL_PXE)) {
      if (AdapterCmdsProcessor::Is867xxKitePMorrinAdapter(a))
        return Refuse(CMD_PARAM_ERROR, "boot-protocol=%s not supported for KiteP adapter", v.c_str());
      cfg.BootProtocol = 1;
    } else if (Is(v, BOOT_PROTOCOL_NONE)) {
      cfg.BootProtocol = 0;
    } else {
      return Refuse(CMD_PARAM_ERROR, "boot-protocol=%s not supported for 867xx adapter", v.c_str());
    }
    return 0;
  }
  // Checked before the word is stored, so a refused storage protocol leaves cfg as it was. Whether
  // the port has a matching storage device is tested later, in CmdSetCommon.
  const bool storage = Is(v, BOOT_PROTOCOL_FCOE) || Is(v, BOOT_PROTOCOL_ISCSI);
  if (storage && npar15Board)
    return Refuse(CMD_NOT_SUPPORTED, "boot-protocol=%s not supported for 864xx adapter in this mode", v.c_str());
  if (Is(v, BOOT_PROTOCOL_FCOE))
    cfg.BootProtocol = 5;
  else if (Is(v, BOOT_PROTOCOL_ISCSI))
    cfg.BootProtocol = 4;
  else if (Is(v, BOOT_PROTOCOL_RPL))
    cfg.BootProtocol = 2;
  else if (Is(v, BOOT_PROTOCOL_PXE))
    cfg.BootProtocol = 1;
  else if (Is(v, BOOT_PROTOCOL_NONE))
    cfg.BootProtocol = 0;
  else
    return Refuse(CMD_PARAM_ERROR, "boot-protocol=%s not supported for 864xx adapter", v.c_str());
  return 0;
}

U32 LinkSpeedRule(const OrbnStringT<char>& v, const PHYSICAL_ADAPTER_R_INFO& a, const PHYSICAL_PORT_R_INFO& p,
                  const FUNCTION_R_INFO& f, WBA_BOOT_CFG_INFO& cfg, bool& linkSpeedGiven, bool& keenAnSelected) {
  const char* text = v.c_str();
  if (a.nic_type == kNic867xx) {
    // These two refusals come before the value is read, so such an adapter takes no speed, not
    // even Auto_Neg.
    if (Is4x10Board(a)) return Refuse(CMD_PARAM_ERROR, "%s not supported in 4x10 mode", text);
    if (AdapterCmdsProcessor::IsKessaPloverAdapter(a))
      return Refuse(CMD_READ_ONLY, "read-only parameter for this adapter");
    for (const Speed& s : kSpeeds) {
      if (!Is(v, s.text)) continue;
      const bool exact1G = strcmp(text, "1_Gbps") == 0;
      if (AdapterCmdsProcessor::Is1GOnlyPortAdapter(a) && p.one_gig_only != 0 && !exact1G)
        return Refuse(CMD_PARAM_ERROR, "%s Speed not supported for this specific port", text);
      if (p.one_gig_only == 0 && AdapterCmdsProcessor::IsNo1GSpeedSupported(a) && exact1G)
        return Refuse(CMD_PARAM_ERROR, "%s Speed not supported for non 1G port", text);
      // With a mask of 0x0A, 10_Gbps (0x02) and 25_Gbps (0x08) pass while 40_Gbps (0x10) is
      // refused.
      if ((a.speed_cap_mask & s.capBit) == 0) return Refuse(CMD_PARAM_ERROR, "%s Speed not supported for this port", text);
      cfg.LinkSpeed = s.code;
      // Tells CmdSetCommon to rewrite the link settings of a KeenAN port too; a plain speed leaves
      // keenAnSelected false, which switches KeenAN off there.
      linkSpeedGiven = true;
      return 0;
    }
    if (Is(v, LINK_SPEED_AUTO_NEG)) {
      cfg.LinkSpeed = 0;
    } else if (Is(v, LINK_SPEED_KEENAN_TM) && KeenAnCapable(a, p)) {
      // Stores the same code as Auto_Neg. The difference travels in keenAnSelected, which later
      // sets the KeenAN parameter.
      cfg.LinkSpeed = 0;
      keenAnSelected = true;
    } else {
      // An unknown text would only switch KeenAN off.
      return Refuse(CMD_PARAM_ERROR, "%s not supported for this adapter", text);
    }
    linkSpeedGiven = true;
    return 0;
  }
  // Decides between two sets of words: an SFP port takes fixed speeds, any other port takes
  // Auto_Neg alone. linkSpeedGiven stays false here because the link settings are rewritten for
  // the 867xx family alone.
  const bool sfp = PhysicalPortCmdsProcessor::IsSFPInterface(a.nic_type, p, f) &&
                   !PhysicalPortCmdsProcessor::IsMultiPhy(a.nic_type, p);
  const bool kessa = AdapterCmdsProcessor::IsKessaAdapter(a);
  // Example on a Kessa adapter with an SFP port: 1_Gbps stores 6, 10_Gbps 8 and 20_Gbps 9, whereas
  // Auto_Neg falls through to the refusal.
  if (Is(v, "1_Gbps") && sfp &&
      (kessa || AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(a) || AdapterCmdsProcessor::Is864xxMorrinAdapter(a)))
    cfg.LinkSpeed = 6;
  else if (Is(v, "10_Gbps") && sfp)
    cfg.LinkSpeed = 8;
  else if (Is(v, "20_Gbps") && sfp && kessa)
    cfg.LinkSpeed = 9;
  else if (Is(v, LINK_SPEED_AUTO_NEG) && !sfp)
    cfg.LinkSpeed = 0;
  else
    return Refuse(CMD_PARAM_ERROR, "%s not supported for this adapter", text);
  return 0;
}

}  // namespace

PhysicalPortWBABootCfgCmdsProcessor::PhysicalPortWBABootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortWBABootCfgCmdsProcessor::PhysicalPortWBABootCfgCmdsProcessor()");
}

PhysicalPortWBABootCfgCmdsProcessor::~PhysicalPortWBABootCfgCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortWBABootCfgCmdsProcessor::~PhysicalPortWBABootCfgCmdsProcessor()"); }

U32 PhysicalPortWBABootCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortWBABootCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortWBABootCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortWBABootCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  const char* kGet = "get Zavren Physical Port WBA Boot Configuration";
  const char* kSet = "Set Zavren Physical Port WBA Boot Configuration";
  // One plain word, the port id, and then options. It is static because the leaves take its
  // address.
  static const CmdWords kSetWords = {1, kSetOptions, kSetOptionCount, "<port-id>"};
  // The ids in the second column are the ones Usage looks up. Set leaves refuse with the flag true
  // and get leaves with false, as the two common methods do for the reboot field.
  const CmdLeaf leaves[] = {
      {"get", 0, CmdGet, nullptr, kGet, &kOneArgument, RefuseIn<DisplayError, false>},
      {"set", 1, CmdSet, nullptr, kSet, &kSetWords, RefuseIn<DisplayError, true>},
      {"help", 2, CmdHelp, Usage, "list of available commands"},
      {"getcli", 3, CmdGetCli, Usage, kGet, &kOneArgument, RefuseIn<DisplayError, false>},
      {"setcli", 4, CmdSetCli, Usage, kSet, &kSetWords, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, leaves, sizeof leaves / sizeof leaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// Each use defines one command method; #Name puts the method's name into the log line. XML and
// text forms share a common method, so they differ in format alone.
#define WBA_VERB(Name, Common, Format)                                                                   \
  U32 PhysicalPortWBABootCfgCmdsProcessor::Name(MultipleCmdsProcessor* parent, OrbnStringArray& args) { \
    OrbnDebug::Print(1, "%s::%s: Entered", kCls, #Name);                                                 \
    return Common(parent, args, Serializer::Format);                                                     \
  }
WBA_VERB(CmdGet, CmdGetCommon, OUTPUT_XML)
WBA_VERB(CmdGetCli, CmdGetCommon, OUTPUT_TEXT)
WBA_VERB(CmdSet, CmdSetCommon, OUTPUT_XML)
WBA_VERB(CmdSetCli, CmdSetCommon, OUTPUT_TEXT)
#undef WBA_VERB

U32 PhysicalPortWBABootCfgCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port WBA boot cfg");
}

U32 PhysicalPortWBABootCfgCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "%s::Usage: Entered", kCls);
  static const CmdUsage kUsage[] = {{2, nullptr}, {3, "Usage: get [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

U32 PhysicalPortWBABootCfgCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                      Serializer::eOutputFormat format) {
  const char* fn = "CmdGetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Shows the error and hands the code back, so each failure is one return statement. A get passes
  // false for both reboot arguments.
  auto fail = [&](U32 code) {
    DisplayError(parent, code, format, false, false);
    return code;
  };
  PortRef r;
  U32 st = Resolve(args, fn, r);
  if (st != CMD_SUCCESS) return fail(st);
  XmPhysicalPort* port = r.port;
  const PHYSICAL_ADAPTER_R_INFO& adapterInfo = r.adapterInfo;
  const PHYSICAL_PORT_R_INFO& portInfo = r.portInfo;
  const U8 portIndex = r.portIndex;
  FUNCTION_R_INFO funcInfo;
  // funcInfo is needed for its supported flags, which decide how wake-on-LAN is shown. Without a
  // NIC function it keeps its initial content and the get goes on.
  if ((st = FindNicFunction(port, funcInfo, fn)) != 0) return fail(st);
  WBA_BOOT_CFG_INFO cfg;
  // The record to read is named by the port's bus position and, as function number, its index.
  // Other families pass cfg as constructed.
  if (adapterInfo.nic_type == kNic867xx) {
    cfg.BusNo = portInfo.bus_no;
    cfg.DeviceNo = portInfo.device_no;
    cfg.DomainNo = portInfo.domain_no;
    cfg.FunctionNo = portIndex;
  }
  if ((st = port->GetBootCfgInfo(cfg)) != 0) {
    OrbnDebug::Print(4, "%s::%s: GetBootCfgInfo failed with error=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  bool keenAnMode = false;
  // Has to precede KeenAnCapable: ending here keeps an unread capability from being taken for a
  // port without KeenAN.
  if (KeenAnUnknown(adapterInfo, portInfo)) {
    OrbnDebug::Print(1, "%s::%s: KeenAN support of the port not read", kCls, fn);
    return fail(CMD_CFG_READ_FAILED);
  }
  if (KeenAnCapable(adapterInfo, portInfo)) {
    std::vector<ADVANCED_PARAM_INFO> params;
    // Read for the KeenAN mode alone, which the boot record does not hold; it replaces the link
    // speed shown.
    if ((st = ReadLinkSettings(port, fn, params)) != 0) return fail(st);
    keenAnMode = InKeenAnMode(params);
  }
  DisplayWBABootCfgInfo(parent, funcInfo, adapterInfo.nic_type, cfg, format, keenAnMode, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Everything up to the first SetBootCfgInfo works in memory, so an early failure can return
// through fail. From then on failures must go through failAfterWrites, which restores the old
// records.
U32 PhysicalPortWBABootCfgCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                      Serializer::eOutputFormat format) {
  const char* fn = "CmdSetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Stays false until a put-back fails. Being captured by reference, the change reaches the answer
  // that fail writes.
  bool written = false;
  auto fail = [&](U32 code) {
    // What could not be put back needs the reboot.
    DisplayError(parent, code, format, true, written);
    return code;
  };
  PortRef r;
  U32 st = Resolve(args, fn, r);
  if (st != CMD_SUCCESS) return fail(st);
  // A set with nothing to set would write the record back as it was.
  if (CmdLineParser::CountOptionWords(args, 1, kSetOptions, kSetOptionCount) == 0) {
    ReportRefusal(args[0].c_str(), "no option given: nothing to set");
    return fail(CMD_INVALID_PARAM);
  }
  XmPhysicalPort* port = r.port;
  const PHYSICAL_ADAPTER_R_INFO& adapterInfo = r.adapterInfo;
  const PHYSICAL_PORT_R_INFO& portInfo = r.portInfo;
  const U8 portIndex = r.portIndex;
  if (AdapterCmdsProcessor::IsKessaAdapter(adapterInfo) && (adapterInfo.oem_mode == 6 || adapterInfo.oem_mode == 7)) {
    OrbnDebug::Print(4, "%s::%s: Changing WBA Boot Config settings not supported in PX mode", kCls, fn);
    return fail(CMD_PX_MODE);
  }
  WBA_BOOT_CFG_INFO cfg;
  if ((st = port->GetBootCfgInfo(cfg)) != 0) {
    OrbnDebug::Print(1, "%s::%s: GetBootCfgInfo failed with error=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  // Kept for the put-back; taken before any option is applied to cfg.
  const WBA_BOOT_CFG_INFO oldCfg = cfg;
  const bool is867xx = adapterInfo.nic_type == kNic867xx;
  FUNCTION_R_INFO funcInfo;
  ZV_867XX_NIC_PART_CFG part867;
  ZV_NIC_PART_CFG part;
  // Left at zero when no NIC function is found, which means no NPAR15 flag and no storage
  // personality in the later tests.
  memset(&part867, 0, sizeof part867);
  memset(&part, 0, sizeof part);
  // Looks for the first function with a NIC device whose records can be read. Its flags and
  // partition record then stand for the port, so the loop breaks after one.
  for (U32 i = 0; i < port->GetFunctionCount(); ++i) {
    const int n = static_cast<int>(i);
    VrnAutoRefCountObjPtr<XmFunction> f;
    if ((st = port->GetFunction(static_cast<U16>(i), f)) != 0 || f.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed in NIC for instance=%d, err=%d", kCls, fn, n, static_cast<int>(st));
      continue;
    }
    OrbnDebug::Print(1, "%s::%s: Got function in NIC for instance=%d", kCls, fn, n);
    VrnAutoRefCountObjPtr<XmNdisDevice> nic;
    if ((st = f->GetNdisDevice(nic)) != 0 || nic.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", kCls, fn, n, static_cast<int>(st));
      continue;
    }
    FUNCTION_R_INFO info;
    if ((st = f->GetFunctionInfo(info)) != 0) {
      OrbnDebug::Print(1, "%s::%s: GetFunctionInfo failed for instance=%d, err=%d", kCls, fn, n, static_cast<int>(st));
      continue;
    }
    if (is867xx) {
      ZV_867XX_NIC_PART_CFG p;
      memset(&p, 0, sizeof p);
      p.version = 8;
      // A partition record that cannot be read fails the set: passing the function over would
      // let another function, or none, decide what the port supports.
      if ((st = f->Get867XXNicPartCfg(p)) != 0) {
        OrbnDebug::Print(1, "%s::%s: Get Get867XXNicPartCfg failed for instance=%d, err=%d", kCls, fn, n,
                         static_cast<int>(st));
        return fail(CMD_CFG_READ_FAILED);
      }
      part867 = p;
    } else {
      ZV_NIC_PART_CFG p;
      memset(&p, 0, sizeof p);
      p.version = 5;
      // Outside the 867xx family an unreadable partition record just moves the search to the next
      // function.
      if ((st = f->GetNicPartCfg(p)) != 0) {
        OrbnDebug::Print(1, "%s::%s: Get GetNicPartCfg failed for instance=%d, err=%d", kCls, fn, n,
                         static_cast<int>(st));
        continue;
      }
      part = p;
    }
    funcInfo = info;
    break;
  }
  // BootProtocolRule refuses FCoE and iSCSI boot when this holds.
  const bool npar15Board =
      adapterInfo.nic_type == kNic864xx && AdapterCmdsProcessor::IsKessaAdapter(adapterInfo) && (part.flags & ZV_NIC_PART_NPAR15) != 0;
  // The link speed rule and the answer both need the port's KeenAN capability.
  if (KeenAnUnknown(adapterInfo, portInfo)) {
    OrbnDebug::Print(1, "%s::%s: KeenAN support of the port not read", kCls, fn);
    return fail(CMD_CFG_READ_FAILED);
  }
  bool linkSpeedGiven = false, keenAnSelected = false;
  // Applies the options to cfg in memory. A refusal leaves the port untouched, even if earlier
  // options have already changed cfg.
  st = SetWBABootCfgInfoStruct(args, adapterInfo, portInfo, funcInfo, cfg, linkSpeedGiven, keenAnSelected, npar15Board);
  if (st != 0) {
    OrbnDebug::Print(4, "%s::%s: SetWBABootCfgInfoStruct failed with uRet=%d", kCls, fn, static_cast<int>(st));
    return fail(st);
  }
  // Tests the resulting protocol, not the option: a record that already holds 4 or 5 is checked
  // even when another setting is being changed.
  if ((adapterInfo.nic_type == kNic7412 || adapterInfo.nic_type == kNic864xx) &&
      (cfg.BootProtocol == 4 || cfg.BootProtocol == 5)) {
    if (adapterInfo.nic_type == kNic7412) {
      OrbnDebug::Print(1, "%s::%s: Storage boot protocol not supported for 7412 devices", kCls, fn);
      return fail(CMD_INVALID_PARAM);
    }
    // Two flags, as the two devices may sit on different functions of the port; the loop therefore
    // visits all functions instead of stopping at a hit.
    bool haveFcoe = false, haveIscsi = false;
    for (U32 i = 0; i < port->GetFunctionCount(); ++i) {
      const int n = static_cast<int>(i);
      VrnAutoRefCountObjPtr<XmFunction> f;
      if ((st = port->GetFunction(static_cast<U16>(i), f)) != 0 || f.IsEmpty()) {
        OrbnDebug::Print(1, "%s::%s: Get function failed in B3 FCoE for instance=%d, err=%d", kCls, fn, n,
                         static_cast<int>(st));
        continue;
      }
      OrbnDebug::Print(1, "%s::%s: Got function in B3 Storage for instance=%d", kCls, fn, n);
      VrnAutoRefCountObjPtr<XmFCoEDevice> fcoe;
      if (f->GetFCoEDevice(fcoe) == 0 && !fcoe.IsEmpty()) {
        OrbnDebug::Print(1, "%s::%s: Got B3 FCoE device for instance=%d", kCls, fn, n);
        haveFcoe = true;
      }
      VrnAutoRefCountObjPtr<XmISCSIDevice> iscsi;
      if (f->GetISCSIDevice(iscsi) == 0 && !iscsi.IsEmpty()) {
        OrbnDebug::Print(1, "%s::%s: Got B3 iSCSI device for instance=%d", kCls, fn, n);
        haveIscsi = true;
      }
    }
    // Protocol 5 needs an FCoE device and 4 an iSCSI device; having the other kind does not help.
    if ((cfg.BootProtocol == 5 && !haveFcoe) || (cfg.BootProtocol == 4 && !haveIscsi)) {
      OrbnDebug::Print(1, "%s::%s: Storage device not present for storage boot protocol", kCls, fn);
      return fail(CMD_FUNCTION_NOT_FOUND);
    }
  }
  // Every read the set needs comes before its first write, so that a failed read leaves the
  // port as it was.
  const bool keenAnPort = is867xx && KeenAnCapable(adapterInfo, portInfo);
  const bool linkSettings = keenAnPort && linkSpeedGiven;
  std::vector<ADVANCED_PARAM_INFO> links;
  // A trial run: it shows that the list can be read and has its KeenAN row while nothing has been
  // written. The real preparation follows after the boot record is stored.
  if (linkSettings && (st = PrepareLinkSettings(port, portInfo, cfg, keenAnSelected, links)) != 0) return fail(st);
  // Without a new link speed the answer shows the KeenAN mode the port keeps.
  bool keenAnShown = keenAnSelected;
  if (keenAnPort && !linkSpeedGiven) {
    if ((st = ReadLinkSettings(port, fn, links)) != 0) return fail(st);
    keenAnShown = InKeenAnMode(links);
  }
  std::vector<WBA_BOOT_CFG_INFO> partitions;
  // When the port itself is to boot, a storage partition that also boots is switched off. With
  // protocol None, or on the adapters excluded here, the vector stays empty.
  if (is867xx && cfg.BootProtocol != 0 && !AdapterCmdsProcessor::Is867xxKessaAdapter(adapterInfo)) {
    OrbnDebug::Print(1, "%s::%s: Going to disable FCoE boot protocol", kCls, fn);
    if ((st = ReadStoragePartition(port, adapterInfo, portInfo, portIndex, part867, ZV_867XX_FUNC_FCOE, partitions)) != 0)
      return fail(st);
    OrbnDebug::Print(1, "%s::%s: Going to disable iSCSI boot protocol", kCls, fn);
    if ((st = ReadStoragePartition(port, adapterInfo, portInfo, portIndex, part867, ZV_867XX_FUNC_ISCSI, partitions)) != 0)
      return fail(st);
  }
  // The records as they were, in the order written; a failure after the first write puts them
  // back last to first. A put-back that fails ends it: the answer says the NVRAM is partly
  // written and needs the reboot.
  std::vector<WBA_BOOT_CFG_INFO> putBack;
  auto failAfterWrites = [&](U32 code) {
    // With the port's record and one partition written, the partition is restored first and the
    // port last.
    for (auto it = putBack.rbegin(); it != putBack.rend(); ++it) {
      const U32 rc = port->SetBootCfgInfo(*it);
      if (rc != 0) {
        OrbnDebug::Print(1, "%s::%s: put-back of function %u failed with error=%d", kCls, fn, it->FunctionNo,
                         static_cast<int>(rc));
        // Set before fail is called, because fail reads it for the reboot field.
        written = true;
        return fail(CMD_CFG_PARTLY_UPDATED);
      }
    }
    return fail(code);
  };
  // The first write: as nothing has been stored before it, its failure needs no put-back.
  if ((st = port->SetBootCfgInfo(cfg)) != 0) {
    OrbnDebug::Print(1, "%s::%s: SetBootCfgInfo failed with error=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_UPDATE_FAILED);
  }
  // Added after the write has succeeded, as with the partitions below, so a record whose write
  // failed is not put back.
  putBack.push_back(oldCfg);
  for (const WBA_BOOT_CFG_INFO& old : partitions) {
    WBA_BOOT_CFG_INFO off = old;
    off.BootProtocol = 0;
    st = port->SetBootCfgInfo(off);
    OrbnDebug::Print(1, "%s::%s: boot protocol of partition %u off, status %d", kCls, fn, old.FunctionNo,
                     static_cast<int>(st));
    if (st != 0) return failAfterWrites(CMD_CFG_UPDATE_FAILED);
    putBack.push_back(old);
  }
  // The list read before the boot record was written still holds the old link speed: read it
  // again so that writing it back keeps the speed just stored.
  if (linkSettings && ((st = PrepareLinkSettings(port, portInfo, cfg, keenAnSelected, links)) != 0 ||
                       (st = WriteLinkSettings(port, links)) != 0))
    return failAfterWrites(st);
  OrbnDebug::Print(1, "%s::%s: SetBootCfgInfo successful", kCls, fn);
  // Shows cfg as written, without reading it again. Reboot is reported as due on each successful
  // set.
  DisplayWBABootCfgInfo(parent, funcInfo, adapterInfo.nic_type, cfg, format, keenAnShown, true, true);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Goes through the options in a fixed order, whatever their order on the command line, and stops
// at the first refusal. With --boot-strap-type and --vlan-id both wrong, the boot strap type is
// the one reported. The caller must drop cfg after a failure, since earlier options are already in
// it.
U32 PhysicalPortWBABootCfgCmdsProcessor::SetWBABootCfgInfoStruct(OrbnStringArray& args,
                                                                 PHYSICAL_ADAPTER_R_INFO adapterInfo,
                                                                 PHYSICAL_PORT_R_INFO portInfo,
                                                                 FUNCTION_R_INFO funcInfo, WBA_BOOT_CFG_INFO& cfg,
                                                                 bool& linkSpeedGiven, bool& keenAnSelected,
                                                                 bool npar15Board) {
  const char* fn = "SetWBABootCfgInfoStruct";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Cleared here so that the caller sees true only after LinkSpeedRule accepted a speed.
  linkSpeedGiven = false;
  keenAnSelected = false;
  const bool is867xx = adapterInfo.nic_type == kNic867xx;
  auto logged = [&](const char* field, U32 value) {
    OrbnDebug::Print(1, "%s::%s: cfg.%s=%d", kCls, fn, field, static_cast<int>(value));
  };
  // One variable for the current option's value: given fills it, and invalid and number read it,
  // so they must be called after given for the same option.
  OrbnStringT<char> v;
  auto given = [&](const char* longForm, const char* shortForm) {
    return CmdLineParser::GetCommandValueFromArgs(args, longForm, shortForm, v);
  };
  // The settings the 867xx boot agent does not have.
  auto not867xx = [&](const char* what) {
    return Refuse(CMD_PARAM_ERROR, "%s not supported for 867xx adapters", what);
  };
  // A value outside its words or its range is refused, never left out or cut.
  auto invalid = [&](const char* option) { return Refuse(CMD_INVALID_PARAM, "%s=%s is not valid", option, v.c_str()); };
  // With max 15, "15" is stored while "16" is refused and the field keeps its old value.
  auto number = [&](const char* option, unsigned long long max, U32& field) {
    unsigned long long n = 0;
    if (!ArgNumberAtMost(v, max, n)) return Refuse(CMD_INVALID_PARAM, "%s=%s is not a number from 0 to %llu", option, v.c_str(), max);
    field = static_cast<U32>(n);
    // The suffix matters: the lambda has no declared return type, so both returns must have the
    // type that Refuse gives.
    return 0u;
  };
  U32 st;
  if (given("--option-rom", "-o")) {
    if (!SetFlag(v, cfg.WBAEnable)) return invalid("option-rom");
    logged("OptionROM", cfg.WBAEnable);
  }
  if (given("--boot-protocol", "-p")) {
    if ((st = BootProtocolRule(v, adapterInfo, npar15Board, cfg)) != 0) return st;
    logged("BootProtocol", cfg.BootProtocol);
  }
  if (given("--boot-strap-type", "-y")) {
    // The family is tested before the value, so an 867xx gets this message even for a word that is
    // valid elsewhere.
    if (is867xx) return not867xx("BootStrapType");
    if (Is(v, BOOT_STRAP_TYPE_INT19))
      cfg.BootStrapType = 3;
    else if (Is(v, BOOT_STRAP_TYPE_INT18))
      cfg.BootStrapType = 2;
    else if (Is(v, BOOT_STRAP_TYPE_BBS))
      cfg.BootStrapType = 1;
    else if (Is(v, BOOT_STRAP_TYPE_AUTO))
      cfg.BootStrapType = 0;
    else
      return invalid("boot-strap-type");
    logged("BootStrapType", cfg.BootStrapType);
  }
  if (given("--hide-setup-prompt", "-e")) {
    if (is867xx) return not867xx("Hide Setup Prompt");
    if (!SetFlag(v, cfg.BannerEnable)) return invalid("hide-setup-prompt");
    logged("BannerEnabled", cfg.BannerEnable);
  }
  if (given("--setup-key-stroke", "-k")) {
    if (is867xx) return not867xx("Setup Key Stroke");
    if (Is(v, HOT_KEY_CTRL_B))
      cfg.HotKey = 1;
    else if (Is(v, HOT_KEY_CTRL_S))
      cfg.HotKey = 0;
    else
      return invalid("setup-key-stroke");
    logged("HotKey", cfg.HotKey);
  }
  if (given("--banner-msg-timeout", "-n")) {
    if (is867xx) return not867xx("Banner Message Timeout");
    // Accepts 0, though the display shows a stored 0 as 1.
    if ((st = number("banner-msg-timeout", 15, cfg.BannerTimeout)) != 0) return st;
    logged("BannerTimeout", cfg.BannerTimeout);
  }
  if (given("--link-speed", "-s")) {
    if ((st = LinkSpeedRule(v, adapterInfo, portInfo, funcInfo, cfg, linkSpeedGiven, keenAnSelected)) != 0) return st;
    logged("LinkSpeed", cfg.LinkSpeed);
  }
  if (given("--pre-boot-wol", "-w")) {
    // Depends on funcInfo from the NIC function found earlier, and is decided before the value is
    // looked at.
    if ((funcInfo.uSupportedFlags & kNoVaux) != 0) return Refuse(CMD_PARAM_ERROR, "%s not supported for this adapter", v.c_str());
    if (!SetFlag(v, cfg.WOLEnable)) return invalid("pre-boot-wol");
    logged("PrebootWakeOnLAN", cfg.WOLEnable);
  }
  if (given("--vlan-mode", "-m")) {
    if (!SetFlag(v, cfg.VLANEnable)) return invalid("vlan-mode");
    logged("VLANMode", cfg.VLANEnable);
  }
  // The boot-agent record takes VLAN ids below 1024.
  if (given("--vlan-id", "-d")) {
    if ((st = number("vlan-id", 1023, cfg.VLANID)) != 0) return st;
    logged("VLANID", cfg.VLANID);
  }
  if (given("--boot-retry-count", "-c")) {
    if (is867xx) return Refuse(CMD_PARAM_ERROR, "%s not supported for 867xx adapters", "boot-retry-count");
    // Stored in three bits.
    if ((st = number("boot-retry-count", 7, cfg.BootRetry)) != 0) return st;
    logged("BootRetryCount", cfg.BootRetry);
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return 0;
}

// Prints the record given, which is the one read for a get and the one written for a set. The
// frame is written in either case; rows follow just for a valid record.
void PhysicalPortWBABootCfgCmdsProcessor::DisplayWBABootCfgInfo(MultipleCmdsProcessor* parent, FUNCTION_R_INFO funcInfo,
                                                                U32 nicType, WBA_BOOT_CFG_INFO cfg,
                                                                Serializer::eOutputFormat format, bool keenAnMode,
                                                                bool showRebootRequired, bool rebootRequired) {
  const bool is867xx = nicType == kNic867xx;
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  // A record with Valid 0 is not a failure of the command: the message says the configuration is
  // invalid and the list stays empty.
  Row(parent, OUT_MESSAGE, cfg.Valid != 0 ? OUT_STR_SUCCESS : OUT_CFG_INVALID);
  if (showRebootRequired) parent->output_field(OUT_REBOOT_REQUIRED, rebootRequired);
  parent->begin_field_output(OUT_WBABOOT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  if (cfg.Valid != 0) {
    parent->begin_struct_output(OUT_WBABOOT_INFO_LIST);
    Row(parent, OUT_OPTION_ROM, EnabledText(cfg.WBAEnable != 0));
    // The default also covers codes without a name in this family, such as 2 or 5 on an 867xx.
    const OrbnStringT<char>* protocol = &BOOT_PROTOCOL_NONE;
    if (cfg.BootProtocol == 1)
      protocol = &BOOT_PROTOCOL_PXE;
    else if (cfg.BootProtocol == 4)
      protocol = is867xx ? &BOOT_PROTOCOL_IBFT : &BOOT_PROTOCOL_ISCSI;
    else if (!is867xx && cfg.BootProtocol == 2)
      protocol = &BOOT_PROTOCOL_RPL;
    else if (!is867xx && cfg.BootProtocol == 5)
      protocol = &BOOT_PROTOCOL_FCOE;
    Row(parent, OUT_BOOT_PROTOCOL, *protocol);
    // The fields stay in the answer with fixed values, so both families give the same set of rows.
    // They are settings that an 867xx set refuses.
    if (is867xx) {
      Row(parent, OUT_BOOT_STRAP_TYPE, OUT_NA);
      Row(parent, OUT_HIDE_SETUP_PROMPT, OUT_NA);
      Row(parent, OUT_SETUP_KEY_STROKE, OUT_NA);
      Row(parent, OUT_BANNER_TIMEOUT, 0u);
    } else {
      const OrbnStringT<char>* strap = &BOOT_STRAP_TYPE_AUTO;
      if (cfg.BootStrapType == 1)
        strap = &BOOT_STRAP_TYPE_BBS;
      else if (cfg.BootStrapType == 2)
        strap = &BOOT_STRAP_TYPE_INT18;
      else if (cfg.BootStrapType == 3)
        strap = &BOOT_STRAP_TYPE_INT19;
      Row(parent, OUT_BOOT_STRAP_TYPE, *strap);
      Row(parent, OUT_HIDE_SETUP_PROMPT, EnabledText(cfg.BannerEnable != 0));
      Row(parent, OUT_SETUP_KEY_STROKE, cfg.HotKey == 0 ? HOT_KEY_CTRL_S : HOT_KEY_CTRL_B);
      Row(parent, OUT_BANNER_TIMEOUT, cfg.BannerTimeout == 0 ? 1u : cfg.BannerTimeout);
    }
    // Stays in place for code 0 and for any code the loop does not match.
    OrbnStringT<char> speed = LINK_SPEED_AUTO_NEG;
    // KeenAN is stored as speed code 0, so without this test it would read "Auto_Neg".
    if (is867xx && keenAnMode) {
      speed = LINK_SPEED_KEENAN_TM;
    } else {
      // Code 10 gives "25_Gbps" on an 867xx, while on another family it fails the limit of 9 and
      // leaves "Auto_Neg".
      for (const Speed& s : kSpeeds)
        if (s.code == cfg.LinkSpeed && (is867xx || s.code <= 9)) speed = s.text;
    }
    Row(parent, OUT_LINK_SPEED, speed);
    OrbnDebug::Print(1, "%s::%s: SupportedFlags=0x%X, No_VAUX=0x%X", kCls, "DisplayWBABootCfgInfo",
                     funcInfo.uSupportedFlags, kNoVaux);
    // NA marks a function whose flags rule the setting out, by the same bit for which a set
    // refuses it.
    Row(parent, OUT_WOL, (funcInfo.uSupportedFlags & kNoVaux) != 0 ? OUT_NA : EnabledText(cfg.WOLEnable != 0));
    Row(parent, OUT_VLAN_MODE, EnabledText(cfg.VLANEnable != 0));
    Row(parent, OUT_VLAN_ID, cfg.VLANID);
    Row(parent, OUT_BOOT_RETRY, is867xx ? 0u : cfg.BootRetry);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

// Writes the same frame as a success with an empty list, so a reader finds the same outer fields.
// The reboot field comes before the message here and after it in DisplayWBABootCfgInfo.
void PhysicalPortWBABootCfgCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                                       Serializer::eOutputFormat format, bool showRebootRequired,
                                                       bool rebootRequired) {
  const OrbnStringT<char> text =
      CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  if (showRebootRequired) parent->output_field(OUT_REBOOT_REQUIRED, rebootRequired);
  parent->output_field(OUT_MESSAGE, text);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, "DisplayError", OUT_MESSAGE.c_str(), text.c_str());
  parent->begin_field_output(OUT_WBABOOT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

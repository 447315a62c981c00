/*
 * Builds the adapter command group and tells which kind of board an adapter is. The constructor
 * creates the subordinate groups, held in class-wide pointers, and the sub-command list is
 * assembled on first request from the leaf commands and those groups. Listing walks host, adapters
 * and ports and prints identifiers such as Adapter_0_3_0; the lookup leads from such an identifier
 * back to the adapter and port. The board tests work on the PCI IDs of an already filled adapter
 * info, largely by searching identification tables.
 */
#include "AdapterCmdsProcessor.h"

#include <stdio.h>

#include "AdapterDefaultCfgCmdsProcessor.h"
#include "AdapterInfoCmdsProcessor.h"
#include "AdapterModeCmdsProcessor.h"
#include "AdapterNParCfgCmdsProcessor.h"
#include "AdapterPortModeCmdsProcessor.h"
#include "AdapterQinQCmdsProcessor.h"
#include "AdapterSRIOVCmdsProcessor.h"
#include "AdapterVPDCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmHost.h"
#include "ZesxcliAdapterIdTables.h"
#include "zv_boards.h"
#include "zv_format.h"

// These pointers belong to the class, not to an object: the constructor sets them and the
// destructor clears them. Only one AdapterCmdsProcessor may therefore live at a time, or the
// second would replace the first one's groups.
AdapterInfoCmdsProcessor* AdapterCmdsProcessor::mpAdapterInfoCmdsProcessor = nullptr;
AdapterNParCfgCmdsProcessor* AdapterCmdsProcessor::mpAdapterNParCfgCmdsProcessor = nullptr;
AdapterModeCmdsProcessor* AdapterCmdsProcessor::mpAdapterModeCmdsProcessor = nullptr;
AdapterDefaultCfgCmdsProcessor* AdapterCmdsProcessor::mpAdapterDefaultCfgCmdsProcessor = nullptr;
AdapterSRIOVCmdsProcessor* AdapterCmdsProcessor::mpAdapterSRIOVCmdsProcessor = nullptr;
AdapterVPDCmdsProcessor* AdapterCmdsProcessor::mpAdapterVPDCmdsProcessor = nullptr;
AdapterPortModeCmdsProcessor* AdapterCmdsProcessor::mpAdapterPortModeCmdsProcessor = nullptr;
AdapterQinQCmdsProcessor* AdapterCmdsProcessor::mpAdapterQinQCmdsProcessor = nullptr;

// The Kessa 864xx boards and the device ID each shows in the NPAR 1.5 configuration.
const KESSA_DEVICE_ENTRY kessa_devices[20] = {
    {zv::board::kB3nKessa2P.vid, zv::board::kB3nKessa2P.did, zv::board::kB3nKessa2P.svid,
     zv::board::kB3nKessa2P.sdid, 0x03, 0x16AB},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x22ED, 0x01, 0x16AA},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x00EC, 0x01, 0x16AA},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_KESSA, 0x00EC, 0x03, 0x16AB},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22F0, 0x02, 0x16AC},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22F1, 0x00, 0x16AC},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22F2, 0x03, 0x16AD},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22F3, 0x01, 0x16AD},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_KESSA, 0x22F4, 0x02, 0x16AE},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_KESSA, 0x22F5, 0x00, 0x16AE},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x22F6, 0x03, 0x16AA},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_KESSA, 0x22F7, 0x01, 0x16AB},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22F8, 0x02, 0x16AC},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22F9, 0x00, 0x16AD},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_KESSA, 0x22FA, 0x03, 0x16AE},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x22FB, 0x02, 0x16AA},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_KESSA, 0x22FC, 0x00, 0x16AB},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22FD, 0x01, 0x16AC},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22FE, 0x02, 0x16AD},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x00, 0xFFFF},
};

namespace {

// Both names go to OutputIdList for list and listcli alike, so changing them changes what readers
// of that output see.
const OrbnStringT<char> OUT_STRUCT_NAME = "AdapterList";
const OrbnStringT<char> OUT_ADAPTERS = "Adapters";

// The list and the lookup by identifier share this filter, so they agree on which adapters exist
// for the user. A new family has to be added here to appear in either.
bool IsManagedFamily(U32 nicType) { return nicType == 4 || nicType == 5 || nicType == 6; }

// Searches one table for the adapter's four PCI IDs and gives the matching row, or null. Callers
// pass flags a row needs together in allBits and a set of alternatives in anyBits; with both left
// at 0, being in the table is the whole test.
const ADAPTER_ID_ENTRY* Find(const ADAPTER_ID_ENTRY* table, const PHYSICAL_ADAPTER_R_INFO& info,
                             u64 allBits = 0, u64 anyBits = 0) {
  return ZesxcliFindAdapterIdEntry(table, info.vendor_id, info.device_id, info.subsystem_vendor_id,
                                   info.subsystem_id, allBits, anyBits);
}

// The family and OEM tests below differ only in the flags they hand over here, so a board changes
// its answers through its row in the main table, not through code.
bool InMainTable(const PHYSICAL_ADAPTER_R_INFO& info, u64 allBits, u64 anyBits = 0) {
  return Find(ZesxcliDeviceIdToAsicVersionList, info, allBits, anyBits) != nullptr;
}

}  // namespace

// The groups are created here and given this object as parent; GetSubCmdProcessors only adds the
// pointers to its list, so they must be set before it first runs.
AdapterCmdsProcessor::AdapterCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterCmdsProcessor::AdapterCmdsProcessor()");
  mpAdapterInfoCmdsProcessor = new AdapterInfoCmdsProcessor(
      this, "info", "-s", "use this command to get Zavren Adapter info", 0, 0);
  mpAdapterNParCfgCmdsProcessor = new AdapterNParCfgCmdsProcessor(
      this, "nparCfg", "-s", "use this command to get/set Zavren Adapter NPAR info", 0, 0);
  mpAdapterModeCmdsProcessor = new AdapterModeCmdsProcessor(
      this, "mode", "-s", "use this command to get/set Zavren Adapter mode", 0, 0);
  mpAdapterDefaultCfgCmdsProcessor = new AdapterDefaultCfgCmdsProcessor(
      this, "defCfg", "-s", "use this command to get/set Zavren Adapter default config info", 0, 0);
  mpAdapterSRIOVCmdsProcessor = new AdapterSRIOVCmdsProcessor(
      this, "sriov", "-s", "use this command to get/set Zavren Adapter SRIOV info", 0, 0);
  mpAdapterVPDCmdsProcessor = new AdapterVPDCmdsProcessor(
      this, "vpd", "-s", "use this command to get Zavren Adapter VPD info", 0, 0);
  mpAdapterPortModeCmdsProcessor = new AdapterPortModeCmdsProcessor(
      this, "portmode", "-s", "use this command to get/set Zavren Adapter port mode", 0, 0);
  mpAdapterQinQCmdsProcessor = new AdapterQinQCmdsProcessor(
      this, "qinq", "-s", "use this command to get/set Zavren Adapter VLAN QinQ info", 0, 0);
}

// The pointers are cleared because they outlive the object. The list built by GetSubCmdProcessors
// holds the same addresses and must not be walked after this.
AdapterCmdsProcessor::~AdapterCmdsProcessor() {
  OrbnSmartTimer trace("AdapterCmdsProcessor::~AdapterCmdsProcessor()");
  delete mpAdapterInfoCmdsProcessor;
  mpAdapterInfoCmdsProcessor = nullptr;
  delete mpAdapterNParCfgCmdsProcessor;
  mpAdapterNParCfgCmdsProcessor = nullptr;
  delete mpAdapterModeCmdsProcessor;
  mpAdapterModeCmdsProcessor = nullptr;
  delete mpAdapterDefaultCfgCmdsProcessor;
  mpAdapterDefaultCfgCmdsProcessor = nullptr;
  delete mpAdapterSRIOVCmdsProcessor;
  mpAdapterSRIOVCmdsProcessor = nullptr;
  delete mpAdapterVPDCmdsProcessor;
  mpAdapterVPDCmdsProcessor = nullptr;
  delete mpAdapterPortModeCmdsProcessor;
  mpAdapterPortModeCmdsProcessor = nullptr;
  delete mpAdapterQinQCmdsProcessor;
  mpAdapterQinQCmdsProcessor = nullptr;
}

U32 AdapterCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// At most two arguments and no options, shared by update and updatecli so that both accept the
// same words.
const CmdWords kUpdateWords = {2, nullptr, 0, "<adapter-id> <file>"};

// Reports an update that was turned down through DisplayUpdateInfo, in the output format of the
// verb that was called. The words themselves are not needed for that.
void RefuseUpdate(MultipleCmdsProcessor* parent, const OrbnStringArray&, U32 status, Serializer::eOutputFormat format) {
  AdapterCmdsProcessor::DisplayUpdateInfo(parent, status, 0, format, false);
}
}  // namespace

// Builds the list on the first call and returns the same vector afterwards, so leaves and groups
// are not added twice. The leaves come first, in table order, then the groups. The number in each
// leaf row is the id Usage switches on: 2, 3 and 4 must stay in step with its cases, while list
// and update name no usage function.
std::vector<CmdProcessor*>& AdapterCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren adapters"},
      {"update", 1, CmdUpdate, nullptr, "Update firmware on the Zavren Adapter", &kUpdateWords, RefuseUpdate},
      {"help", 2, CmdHelp, Usage, "List of available commands"},
      {"listcli", 3, CmdListCli, Usage, "Discover list of Zavren adapters"},
      {"updatecli", 4, CmdUpdateCli, Usage, "Update firmware on the Zavren Adapter", &kUpdateWords, RefuseUpdate},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  mpSubCmds->push_back(mpAdapterInfoCmdsProcessor);
  mpSubCmds->push_back(mpAdapterNParCfgCmdsProcessor);
  mpSubCmds->push_back(mpAdapterModeCmdsProcessor);
  mpSubCmds->push_back(mpAdapterDefaultCfgCmdsProcessor);
  mpSubCmds->push_back(mpAdapterSRIOVCmdsProcessor);
  mpSubCmds->push_back(mpAdapterVPDCmdsProcessor);
  mpSubCmds->push_back(mpAdapterPortModeCmdsProcessor);
  mpSubCmds->push_back(mpAdapterQinQCmdsProcessor);
  return *mpSubCmds;
}

U32 AdapterCmdsProcessor::CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdList: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterCmdsProcessor::CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdListCli: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Shared body of list and listcli, which differ only in the output format. An adapter or port that
// cannot be read is skipped rather than ending the walk, so one bad device does not hide the
// others.
U32 AdapterCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                        Serializer::eOutputFormat format) {
  XmReadPass reads;  // a list only reads
  VrnAutoRefCountObjPtr<XmHost> host;
  // On success this has set host, which the loops below use without a further check; any other
  // status ends the command before a list is written.
  const U32 start = BeginListWalk("AdapterCmdsProcessor", args, host);
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    PHYSICAL_ADAPTER_R_INFO adapterInfo;
    if (host->GetPhyAdapter(i, adapter) != 0 || adapter.IsEmpty()) continue;
    if (adapter->GetPhyAdapterInfo(adapterInfo) != 0 || !IsManagedFamily(adapterInfo.nic_type))
      continue;
    // Looks for the first port whose info can be read, since the identifier is made from port
    // data. An adapter without such a port is left out of the list.
    for (U16 j = 0; j < adapter->GetPhyPortsCount(); ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      PHYSICAL_PORT_R_INFO portInfo;
      U32 r = adapter->GetPhyPort(j, port);
      if (r != 0 || port.IsEmpty()) {
        OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdListCommon: Get Phy Port failed for Instance=%d, err=%d",
                         j, static_cast<int>(r));
        continue;
      }
      if ((r = port->GetPhyPortCachedInfo(portInfo)) != 0) {
        OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdListCommon: Get Phy Port info failed for Instance=%d, err=%d",
                         j, static_cast<int>(r));
        continue;
      }
      // Domain 0, bus 3 and device 0 give "Adapter_0_3_0". GetPhyPortFromAdapterString compares
      // the same three numbers, so the order here must match the order it scans them in.
      OrbnStringT<char> id("Adapter_");
      zvfmt::appendULong(id, static_cast<unsigned>(portInfo.domain_no));
      id += '_';
      zvfmt::appendULong(id, static_cast<unsigned>(portInfo.bus_no));
      id += '_';
      zvfmt::appendULong(id, static_cast<unsigned>(portInfo.device_no));
      OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdListCommon: Got Adapter=%s", id.c_str());
      ids.push_back(id);
      // One port is enough: without this the adapter would be listed once for each readable port.
      break;
    }
  }
  // Reached with an empty ids too, so a host without managed adapters still gets an output and
  // CMD_SUCCESS.
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_ADAPTERS, ids);
  OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdListCommon: Exiting");
  return CMD_SUCCESS;
}

U32 AdapterCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "Adapter");
}

// Prints the usage of the leaf with this id; ids without a case give CMD_NO_USAGE.
U32 AdapterCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  switch (id) {
    // CmdHelp takes its arguments by non-const reference, so an empty named array is passed, which
    // also keeps this call's own arguments out of the group help.
    case 2: {
      OrbnStringArray none;
      return CmdHelp(parent, none);
    }
    case 3:
      Output(15, "Usage: list\r\n");
      return 0;
    case 4:
      Output(15, "Usage: [identifier] [flashfile]\r\n");
      return 0;
    default:
      return CMD_NO_USAGE;
  }
}

// Resolves args[0], such as "Adapter_0_3_0", to an adapter and one of its ports. The output
// parameters double as loop variables, so after any result but CMD_SUCCESS they may hold the last
// adapter or port visited and must not be used. A help word gives CMD_HELP, leaving the usage to
// the caller.
U32 AdapterCmdsProcessor::GetPhyPortFromAdapterString(OrbnStringArray& args, U8& portCount,
                                                      VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                                      PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                                      VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                                      PHYSICAL_PORT_R_INFO& portInfo) {
  OrbnDebug::Print(1, "AdapterCmdsProcessor::GetPhyPortFromAdapterString: Entered");
  U32 domain = 0xFFFFFFFF, bus = 0xFFFFFFFF, device = 0xFFFFFFFF;
  char prefix[16] = {0};
  OrbnStringT<char> text;
  if (!args.empty()) {
    if (IsInvokingHelp(args[0])) {
      OrbnDebug::Print(1, "AdapterCmdsProcessor::GetPhyPortFromAdapterString: Invoking Help");
      return CMD_HELP;
    }
    text = args[0];
  }
  // The scan fills an array, so the three numbers are passed in together and copied back in the
  // order domain, bus, device.
  U32 n[3] = {domain, bus, device};
  const bool fits = ScanIdentifier(text.c_str(), prefix, n, 3);
  domain = n[0], bus = n[1], device = n[2];
  // The prefix is compared without regard to case, so "adapter_0_3_0" is accepted as well. It is
  // checked before the range of the numbers, so a wrong prefix is answered first even when a
  // number is also too large.
  if (OrbnStringT<char>(prefix).CompareNoCase("Adapter") != 0) {
    OrbnDebug::Print(4, "AdapterCmdsProcessor::GetPhyPortFromAdapterString: Invalid Adapter identifier %s",
                     text.c_str());
    return CMD_INVALID_PARAM;
  }
  if (!fits) {
    ReportRefusal(text.c_str(), "a number of the identifier is past 32 bits");
    return CMD_INVALID_PARAM;
  }
  VrnAutoRefCountObjPtr<XmHost> host = HostForAdapterAt(domain, bus, device);
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "AdapterCmdsProcessor::GetPhyPortFromAdapterString: Host is NULL");
    return CMD_HOST_NOT_FOUND;
  }
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    if (host->GetPhyAdapter(i, adapter) != 0 || adapter.IsEmpty()) continue;
    if (adapter->GetPhyAdapterInfo(adapterInfo) != 0 || !IsManagedFamily(adapterInfo.nic_type))
      continue;
    // This is the adapter's full port count, including ports whose info cannot be read, not the
    // number of ports that match.
    portCount = static_cast<U8>(adapter->GetPhyPortsCount());
    for (U16 j = 0; j < portCount; ++j) {
      if (adapter->GetPhyPort(j, port) != 0 || port.IsEmpty()) continue;
      if (port->GetPhyPortInfo(portInfo) != 0) continue;
      // The first port with these three numbers wins. Any port of the adapter may match, not just
      // the one the list took its identifier from.
      if (portInfo.domain_no == domain && portInfo.bus_no == bus && portInfo.device_no == device) {
        OrbnDebug::Print(1, "AdapterCmdsProcessor::GetPhyPortFromAdapterString: Adapter Identifier=%s",
                         text.c_str());
        return CMD_SUCCESS;
      }
    }
  }
  OrbnDebug::Print(1, "AdapterCmdsProcessor::GetPhyPortFromAdapterString: No valid adapter found");
  return CMD_ADAPTER_NOT_FOUND;
}

// Covers both the 864xx and the 867xx boards flagged for this OEM; the next two tests narrow it to
// one family.
bool AdapterCmdsProcessor::IsKessaAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_KESSA);
}

bool AdapterCmdsProcessor::Is864xxKessaAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_KESSA | ZESXCLI_FLAG_864XX);
}

// The OEM bit is required and any one of the Wren, Kite and KiteP bits completes it, as a board
// belongs to just one of those families.
bool AdapterCmdsProcessor::Is867xxKessaAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_KESSA, ZESXCLI_FLAG_ANY_867XX);
}

// The catalogue gives this board the maker's own subsystem vendor and the flags of an ordinary
// Kite, so neither tells it apart; a table of its own does.
bool AdapterCmdsProcessor::IsKessaneOpenAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return Find(ZesxcliKessaneOpenDevices, info, ZESXCLI_FLAG_OWN_BRAND) != nullptr;
}

// Goes through all matching 864xx rows instead of taking the first, because an earlier match may
// lack the Morrin flag that a later one has. With Morrin as subsystem vendor, the first match
// already decides.
bool AdapterCmdsProcessor::Is864xxMorrinAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  // A Morrin board is known by its row's flag or, failing that, by its subsystem vendor.
  const ADAPTER_ID_ENTRY* t = ZesxcliDeviceIdToAsicVersionList;
  for (const ADAPTER_ID_ENTRY* row = t; row->deviceId != 0xFFFFFFFFu; ++row) {
    // The search resumes at the current row and jumps to the next match; the loop's ++row then
    // steps past it, so the same row is not found again.
    row = ZesxcliFindAdapterIdEntry(row, info.vendor_id, info.device_id, info.subsystem_vendor_id,
                                    info.subsystem_id, ZESXCLI_FLAG_864XX);
    // No match from here to the end of the table, so going on could not find one.
    if (row == nullptr) return false;
    if ((row->flags & ZESXCLI_FLAG_MORRIN) != 0 || info.subsystem_vendor_id == ZV_VID_MORRIN)
      return true;
  }
  return false;
}

bool AdapterCmdsProcessor::Is867xxMorrinAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_MORRIN, ZESXCLI_FLAG_ANY_867XX);
}

// Narrower than Is867xxMorrinAdapter, which also accepts Wren and Kite boards: here both bits must
// be on the same row.
bool AdapterCmdsProcessor::Is867xxKitePMorrinAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_MORRIN | ZESXCLI_FLAG_KITEP);
}

bool AdapterCmdsProcessor::IsWrenAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_WREN);
}

bool AdapterCmdsProcessor::IsKiteAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_KITE);
}

bool AdapterCmdsProcessor::IsKitePAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return InMainTable(info, ZESXCLI_FLAG_KITEP);
}

// In the catalogue the Brennic Kite has the same flags as Zavren's own Kite boards, so the
// subsystem vendor has to be tested apart from the table.
bool AdapterCmdsProcessor::Is867xxBrennicAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  if (info.subsystem_vendor_id != ZV_VID_BRENNIC) return false;
  return InMainTable(info, ZESXCLI_FLAG_OWN_BRAND, ZESXCLI_FLAG_ANY_867XX);
}

// No flag bit stands for this OEM, so the boards are listed by ID, and being in the list is
// enough.
bool AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return Find(ZesxcliTavorn864xxKFPList, info) != nullptr;
}

// Flags cannot express this: two Morrin Kite boards in the catalogue share device ID, vendors and
// flags and differ only in subsystem device, 0x1015 for the 1GbE one and 0x1016 for the 25GbE one.
bool AdapterCmdsProcessor::Is1GOnlyPortAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return Find(Zesxcli1GOnlyPortAdapterList, info) != nullptr;
}

// The catalogue's Telvio Kite has the maker's subsystem vendor, not ZV_VID_TELVIO, so testing the
// vendor would miss it.
bool AdapterCmdsProcessor::Is867xxTelvioAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  return Find(ZesxcliTelvio867xxList, info) != nullptr;
}

// True when a matching row of kessa_devices has flag bit 0x02. The walk ends at the row with
// vendor 0xFFFF, which must stay last.
bool AdapterCmdsProcessor::IsNPAR15ToSFSupportedForKessaAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  for (const KESSA_DEVICE_ENTRY* row = kessa_devices; row->vendorId != 0xFFFF; ++row) {
    if (row->vendorId != info.vendor_id || row->subVendorId != info.subsystem_vendor_id ||
        row->subDeviceId != info.subsystem_id)
      continue;
    // A board may show its normal or its NPAR 1.5 device ID, and both must find the same row. With
    // subsystem 0x22ED, device 0x16A4 and device 0x16AB both reach the first row, whose flags 0x03
    // include 0x02.
    if (row->deviceId != info.device_id && row->npar15DeviceId != info.device_id) continue;
    if ((row->flags & 0x02) != 0) return true;
  }
  return false;
}

bool AdapterCmdsProcessor::IsPortSplitSupported(PHYSICAL_ADAPTER_R_INFO info) {
  return Find(ZesxcliPortSplitAdapterList, info) != nullptr;
}

bool AdapterCmdsProcessor::IsNo1GSpeedSupported(PHYSICAL_ADAPTER_R_INFO info) {
  return Find(ZesxcliNO1GSpeedSupportList, info) != nullptr;
}

// Decides by fixed IDs without a table: one subsystem, 0x0245, under four device IDs. A further
// variant has to be added to the switch.
bool AdapterCmdsProcessor::IsKessaPloverAdapter(PHYSICAL_ADAPTER_R_INFO info) {
  if (info.vendor_id != ZV_VID_MAKER || info.subsystem_vendor_id != ZV_VID_KESSA ||
      info.subsystem_id != 0x0245)
    return false;
  switch (info.device_id) {
    case 0x1656:
    case 0x165E:
    case 0x165C:
    case 0x1664:
      return true;
    default:
      return false;
  }
}

bool AdapterCmdsProcessor::Is867xxKessaNPARSupported(VrnAutoRefCountObjPtr<XmPhysicalAdapter>) {
  return false;
}

// Rules out only boards known to need newer firmware; every other adapter gets true, including
// those of other families, so the caller must have settled the family first. The adapter object is
// read only for devices 0x16A1 and 0x16A4 with subsystem 0x22ED or 0x00EC.
bool AdapterCmdsProcessor::Is864xxKessaNPARSupported(PHYSICAL_ADAPTER_R_INFO info,
                                                     VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter) {
  if (info.subsystem_vendor_id != ZV_VID_KESSA) return true;
  if (info.vendor_id != ZV_VID_MAKER) return true;
  if (info.device_id != 0x16A1 && info.device_id != 0x16A4) return true;
  if (info.subsystem_id != 0x22ED && info.subsystem_id != 0x00EC) return true;
  // Multi-Function partitioning on these boards needs management firmware 7.15 or later.
  FwVersionMap versions;
  // From here on, a version that cannot be read counts as not supported.
  if (adapter.IsEmpty() || adapter->GetFwVersion(versions) != 0) return false;
  auto mfw = versions.find(FW_TYPE_MFW);
  if (mfw == versions.end()) return false;
  unsigned major = 0, minor = 0, beta = 0;
  // The numbers start at 0, so a text that does not fit the pattern leaves 0.0 and fails the test
  // below.
  sscanf(mfw->second.c_str(), "MFW2 %u.%u.%u", &major, &minor, &beta);
  // Major and minor are compared as numbers, not as text: 7.9 fails since 9 < 15, 7.15 passes, and
  // 8.0 passes whatever its minor number.
  return major > 7 || (major == 7 && minor >= 15);
}

// Gives the speed text of the board's row, or an empty string without one. This table is separate
// from the one IsPortSplitSupported reads, so a board added there needs a row here too, or its
// speed comes back empty.
OrbnStringT<char> AdapterCmdsProcessor::GetSplitPortSpeed(PHYSICAL_ADAPTER_R_INFO info) {
  const ADAPTER_ID_ENTRY* row = Find(ZesxcliPortSplitAdapterSpeedList, info);
  return row ? OrbnStringT<char>(row->text) : OrbnStringT<char>();
}

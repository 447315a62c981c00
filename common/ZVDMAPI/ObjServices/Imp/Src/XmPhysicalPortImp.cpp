/*
 * Builds and serves the picture of one network port: its cached facts, its live link state and the
 * PCI functions that sit on it. One of the SetIdAndHandles overloads stores handles and records
 * first; refresh then turns them into XmFunction objects and fills m_info through initPhyPortInfo.
 * Storage ports for FCoE and iSCSI are merged into the function at the same PCI location, or get a
 * function of their own. GetPhyPortInfo later overlays the live link data on m_info and applies
 * the KeenAN rules before copying it out, so the getters have little to give before refresh has
 * run.
 */
#include "XmPhysicalPortImp.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFunction.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "XmStorageUtil.h"
#include "XmUtility.h"
#include "zv_ids.h"
#include "zv_link.h"
#include "zvmapi_status.h"

namespace {
// Marks a storage handle that was never set; refresh skips the FCoE or iSCSI side while its handle
// still has this value.
const U32 kNoHandle = 0xFFFFFFFFu;

// One row of the board table. A board matches when all four PCI identifiers agree; the name is not
// used for matching.
struct BOARD_10GBASE_ENTRY {
  U32 vendorId, deviceId, subVendorId, subDeviceId;
  const char* name;
};

// The 10GBASE-T boards of the Kite sub-family, ended by a row of 0xFFFFFFFF.
const BOARD_10GBASE_ENTRY Device10GBaseList[] = {
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5000, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5001, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5002, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5003, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5004, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5005, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5006, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5007, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5008, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5009, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x500A, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x500B, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x500C, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x500D, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x500E, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x500F, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5010, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5011, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5012, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5013, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5014, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5015, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5016, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5017, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5018, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5019, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x501A, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x501B, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x501C, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x501D, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x501E, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x501F, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5020, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5021, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5022, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5023, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5024, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5025, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5026, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5027, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5028, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5029, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x502A, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x502B, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x502C, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x502D, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x502E, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x502F, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5030, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5031, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5032, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5033, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5034, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x5035, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x5036, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x5037, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8080, ZV_VID_MAKER, 0x5038, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8084, ZV_VID_MAKER, 0x5039, "Zavren 86710 Single Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x808C, ZV_VID_MAKER, 0x503A, "Zavren 86712 Dual Port 10GBASE-T Kite Adapter"},
    {ZV_VID_MAKER, 0x8090, ZV_VID_MAKER, 0x503B, "Zavren 86714 Quad Port 10GBASE-T Kite Adapter"},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "N/A"},
};

// The Kessa Plover board.
bool IsKessaPlover(const ZV_ADAPTER_INFO_EX& r) {
  // Several device IDs share one subsystem ID here, so the vendor, subsystem vendor and subsystem
  // must match together with one of the four device IDs. The answer decides the link-setting
  // lists, the way settings are read and written, and the final KeenAN value.
  return r.vendor_id == ZV_VID_MAKER && r.subsystem_vendor_id == ZV_VID_KESSA && r.subsystem_id == 0x0245 &&
         (r.device_id == 0x1656 || r.device_id == 0x165C || r.device_id == 0x165E || r.device_id == 0x1664);
}

// Strict order by bus, then device, then function: 3/0/1 comes before 3/1/0, and equal locations
// give false both ways, so the sort does not swap them.
bool Before(const ZV_ADAPTER_INFO_EX& a, const ZV_ADAPTER_INFO_EX& b) {
  if (a.bus_no != b.bus_no) return a.bus_no < b.bus_no;
  if (a.device_no != b.device_no) return a.device_no < b.device_no;
  return a.function_no < b.function_no;
}
}  // namespace

// Both storage handles start as unset and the NIC type starts at 3. Since the link-setting calls
// demand type 6, they refuse the port until refresh has stored the real type.
XmPhysicalPortImp::XmPhysicalPortImp(XmPhysicalPort* api)
    : XmOrbnObjImp(api, eXmPhysicalPort), mFCoEHandle(kNoHandle), mISCSIHandle(kNoHandle), mNicType(3) {
  OrbnSmartTimer trace("XmPhysicalPortImp::XmPhysicalPortImp()", 300);
  memset(&mFCoEInfo, 0, sizeof mFCoEInfo);
  memset(&mISCSIInfo, 0, sizeof mISCSIInfo);
}

XmPhysicalPortImp::~XmPhysicalPortImp() {
  OrbnSmartTimer trace("XmPhysicalPortImp::~XmPhysicalPortImp()", 300);
  // The port owns its functions through raw pointers, so they must be deleted here; clearing the
  // vector alone would free nothing but the pointers.
  for (XmFunction* f : mFunctions) delete f;
  mFunctions.clear();
}

// The port record from the first function's records.
U32 XmPhysicalPortImp::initPhyPortInfo(const ZV_ADAPTER_INFO_EX& rec, const ZV_ORBN_ADAPTER_INFO_EX* orbn) {
  // Valid stays 0 while the fields are being filled and becomes 1 near the end, once the facts
  // that the link-setting lists depend on are in place.
  m_info.valid = 0;
  m_info.description = XmFieldText(rec.adap_info.description);
  m_info.title = XmFieldText(rec.adap_info.title);
  // This record reports an active link as 4, while the live link status read in GetPhyPortInfo
  // uses 1. The two tests belong to different library records and must not be unified.
  m_info.link_up = rec.link_status == 4 ? 1 : 0;
  m_info.speed = rec.line_speed;
  m_info.bus_no = rec.bus_no;
  m_info.device_no = rec.device_no;
  m_info.domain_no = rec.domain_no;
  // These Wren boards offer no KeenAN whatever the driver says.
  const bool noKeenAN = rec.vendor_id == ZV_VID_MAKER && rec.device_id == 0x1666 &&
                        rec.subsystem_vendor_id == ZV_VID_MAKER &&
                        (rec.subsystem_id == 0xE4F3 || rec.subsystem_id == 0xE4F4 || rec.subsystem_id == 0xE4F8);
  m_info.keen_an_capability = noKeenAN ? 0 : static_cast<U8>(rec.keen_an_capability);
  m_info.keen_an_state = static_cast<U8>(rec.keen_an_state);
  m_info.drvr_speed = static_cast<U8>(rec.drvr_speed);
  m_info.mfw_speed = static_cast<U8>(rec.mfw_speed);
  m_info.fec_an_mode = static_cast<U8>(rec.fec_an_mode);
  m_info.fec_an_mode_type = static_cast<U8>(rec.fec_an_mode_type);
  m_info.fec_force_mode = static_cast<U8>(rec.fec_force_mode);
  m_info.fec_force_mode_type = static_cast<U8>(rec.fec_force_mode_type);
  m_info.fec_mode = static_cast<U8>(rec.fec_mode);
  m_info.port_shut_down_mode = rec.port_shut_down_mode & 0xFF;
  m_info.port_speed_caps = rec.port_speed_caps;
  // The speed-capability bits arrive in the field called reserved. They must be stored before the
  // link-setting lists are built below, because those lists offer speeds by this mask;
  // ApplyKeenANRules reads it too.
  m_nSpeedCapMask = rec.reserved;
  // The second test overrides the first: a mask of 0x01 gives 1, while 0x03 is first set to 1 and
  // then cleared because the 10G bit is present. A mask with none of the tested bits leaves the
  // field as it was.
  if ((m_nSpeedCapMask & 0x01) != 0) m_info.one_gig_only = 1;
  if ((m_nSpeedCapMask & (0x02 | 0x08 | 0x10 | 0x20 | 0x40)) != 0) m_info.one_gig_only = 0;
  if (orbn != nullptr) {
    const U32 family = rec.adap_info.nic_type;
    // The library's count is taken only in a multi-function mode, on family 5 or 6 and with
    // arch_type 1; in other cases the port counts as having a single function.
    m_info.function_per_port =
        orbn->mf_mode != 0 && (family == 5 || family == 6) && rec.arch_type == 1 ? orbn->function_per_port : 1;
    m_info.duplex_mode = orbn->orbn_info.duplex_mode;
    m_info.ext_phy_config = orbn->ext_phy_config;
    m_info.ext_phy_config2 = orbn->ext_phy_config2;
  } else {
    // Without the extra record the port is taken as single-function with duplex mode 0, and the
    // two external PHY fields keep whatever they held.
    m_info.function_per_port = 1;
    m_info.duplex_mode = 0;
  }
  // Media codes outside 1 to 10 become 0, so later comparisons with 1 and 10 see a known code or
  // none.
  m_info.media_type = rec.media_type >= 1 && rec.media_type <= 10 ? rec.media_type : 0;
  m_info.valid = 1;
  // The list builders take the board flags from mAdapterInfos[0] and not from rec, so rec should
  // be that same first record, as it is at both calls in refresh.
  if (IsKessaPlover(rec))
    initLinkSettingsParamsForKessaPlover();
  else
    initLinkSettingsParams();
  return 0;
}

bool XmPhysicalPortImp::IsKessaPloverPort() const { return !mAdapterInfos.empty() && IsKessaPlover(mAdapterInfos[0]); }

U32 XmPhysicalPortImp::refresh(U32 mask) {
  OrbnSmartTimer trace("XmPhysicalPortImp::refresh()", 300);
  // Bit 0 selects the port itself. A mask without it, such as 0x2, returns success and leaves the
  // functions and the port record untouched.
  if (mask != 0xFFFFFFFFu && (mask & 0x1) == 0) return 0;
  // The functions are rebuilt from nothing, so a raw XmFunction pointer kept from before a refresh
  // must not be used after it.
  for (XmFunction* f : mFunctions) delete f;
  mFunctions.clear();

  // Handles and records are parallel lists and the shorter one ends the loop. A storage-only port
  // has no NIC handles, so nothing is built here and the storage step below fills the port record
  // instead.
  for (size_t i = 0; i < mHandles.size() && i < mAdapterInfos.size(); ++i) {
    const ZV_ADAPTER_INFO_EX& rec = mAdapterInfos[i];
    const U32 family = rec.adap_info.nic_type;
    ZV_ORBN_ADAPTER_INFO_EX* orbn = nullptr;
    // Only families 4, 5 and 6 have the extra record; for the others, or where that list is
    // shorter, the function is built with a null pointer.
    if ((family == 4 || family == 5 || family == 6) && i < mOrbnAdapterInfos.size())
      orbn = &mOrbnAdapterInfos[i];
    // The lists were sorted by PCI location when they were stored, so entry 0 is the function with
    // the lowest location, and it speaks for the whole port.
    if (i == 0) {
      initPhyPortInfo(rec, orbn);
      mNicType = family;
    }
    OrbnStringT<char> id;
    XmUtility::GetUniqueID(rec, id, false);
    XmFunction* f = new XmFunction();
    f->SetParent(mpApiObj);
    f->SetIdAndHandle(id.c_str(), mHandles[i], rec, orbn);
    mFunctions.push_back(f);
  }

  // A storage record joins the NIC function at its PCI location, else becomes its own.
  auto attach = [&](bool fcoe) {
    const U32 handle = fcoe ? mFCoEHandle : mISCSIHandle;
    if (handle == kNoHandle) return;
    // The identifier is bus, device and function in decimal, so bus 3, device 0, function 2 gives
    // "3:0:2". Joining works because it is compared with the text that the NIC functions received
    // as their identifier; changing the format on one side would split a function in two.
    OrbnStringT<char> id;
    if (fcoe)
      id.Format("%lu:%lu:%lu", static_cast<unsigned long>(mFCoEInfo.PciBusNum),
                static_cast<unsigned long>(mFCoEInfo.PciDeviceNum),
                static_cast<unsigned long>(mFCoEInfo.PciFunctionNum));
    else
      id.Format("%lu:%lu:%lu", static_cast<unsigned long>(mISCSIInfo.PciBusNum),
                static_cast<unsigned long>(mISCSIInfo.PciDeviceNum),
                static_cast<unsigned long>(mISCSIInfo.PciFunctionNum));
    XmFunction* found = nullptr;
    for (XmFunction* f : mFunctions)
      if (f && strcasecmp(f->GetId(), id.c_str()) == 0) {
        found = f;
        break;
      }
    if (found) {
      if (!fcoe)
        OrbnDebug::Print(1, "XmPhysicalPortImp::refresh(): Found Function %s for iSCSI device = %s\r\n",
                         found->GetId(), id.c_str());
      OrbnDebug::Print(1, "Found Function with id = %s.\r\n", id.c_str());
    } else {
      OrbnDebug::Print(1, "Did not find Function with id = %s.\r\n", id.c_str());
      // The new function goes into the same list as the NIC functions, so it is counted, refreshed
      // and deleted with them.
      found = new XmFunction();
      found->SetParent(mpApiObj);
      mFunctions.push_back(found);
    }
    if (fcoe)
      found->SetIdAndHandle(id.c_str(), handle, mFCoEInfo);
    else
      found->SetIdAndHandle(id.c_str(), handle, mISCSIInfo);
    // A port known only through its storage side has adapter records but no NIC handles, so the
    // loop above never filled m_info. The extra record is fetched through the storage library
    // instead, zeroed first so that fields the call does not fill read as 0.
    if (mHandles.empty() && !mAdapterInfos.empty()) {
      ZV_ORBN_ADAPTER_INFO_EX orbn;
      memset(&orbn, 0, sizeof orbn);
      orbn.version = 13;
      if (fcoe)
        util_ZVBVFC_GetOrbnAdapterInfo(handle, &orbn);
      else
        util_ZVBVIS_GetOrbnAdapterInfo(handle, &orbn);
      if (mAdapterInfos[0].adap_info.nic_type == 6) {
        mOrbnAdapterInfos.push_back(orbn);
        // The pointer passed on refers to the stored element and not to the local record, which
        // ends with this call.
        initPhyPortInfo(mAdapterInfos[0], &mOrbnAdapterInfos[0]);
        mNicType = 6;
      }
    }
  };
  // FCoE goes first. If it creates a function at a location and the iSCSI record names the same
  // location, the second call finds that function and joins it.
  attach(true);
  attach(false);

  // The functions are refreshed last, when both storage records have been handed over, so each one
  // sees its full set of handles.
  for (XmFunction* f : mFunctions) f->refresh(0xFFFFFFFFu);
  return 0;
}

void XmPhysicalPortImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmPhysicalPortImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "mFunctions", &mFunctions, sizeof mFunctions);
  for (size_t i = 0; i < mFunctions.size(); ++i) {
    char label[512];
    // Each child gets a label built from this object's prefix and its index, which keeps the
    // dumped paths of sibling functions apart.
    XmChildLabel(label, prefix, "mFunctions", static_cast<int>(i));
    mFunctions[i]->PrintMemory(label);
  }
}

// The KeenAN capability as the port can use it: the adapter's support, the port's speeds
// and media, and the fixed board exceptions.
void XmPhysicalPortImp::ApplyKeenANRules() {
  const U32 mask = m_nSpeedCapMask;
  const U32 media = m_info.media_type;
  bool kr10G = false;
  m_info.keen_an_unknown = 0;
  // The adapter is asked only while the port itself reports no capability. Without a parent
  // adapter the support flag stays false, so the capability stays 0 and is not marked unknown.
  if (m_info.keen_an_capability == 0) {
    XmPhysicalAdapter* adapter = static_cast<XmPhysicalAdapter*>(GetParent(eXmPhysicalAdapter));
    bool supported = false;
    // Unknown only where the answer would decide: a port of none of these speeds has no KeenAN.
    if (adapter != nullptr && adapter->ReadKeenANSupport(supported) != 0 &&
        (((mask & 0x02) != 0 && media == 10) || (mask & (0x08 | 0x10 | 0x20 | 0x40)) != 0))
      m_info.keen_an_unknown = 1;
    if (supported) {
      // A 10G port needs media type 10 to gain KeenAN, while the 25G, 40G, 50G and 100G bits
      // suffice without a media test. A mask of 0x02 with media 1 therefore stays at 0, and 0x08
      // with media 1 becomes 1.
      if ((mask & 0x02) != 0 && media == 10) {
        m_info.keen_an_capability = 1;
        kr10G = true;
      } else if ((mask & (0x08 | 0x10 | 0x20 | 0x40)) != 0) {
        m_info.keen_an_capability = 1;
      }
    }
  }
  // A low mask of 7 or less means that no speed bit above 20G is set. Mask 0x03 with media 1 is
  // switched off here, while 0x0A is 10 and passes by. The unknown mark is cleared as well,
  // because the answer is now certain.
  if (!kr10G && (mask & 0xFFFF) <= 7 && (mask & 0x02) != 0 && media == 1) {
    OrbnDebug::Print(8, "XmPhysicalPortImp::GetPhyPortInfo() 10G-basedT device has keen_an_capability disabled.\n");
    m_info.keen_an_capability = 0;
    m_info.keen_an_unknown = 0;
  }
  if (!mAdapterInfos.empty()) {
    const ZV_ADAPTER_INFO_EX& r = mAdapterInfos[0];
    if (r.vendor_id == ZV_VID_MAKER && r.subsystem_vendor_id == ZV_VID_MAKER) {
      // Device and subsystem are matched as pairs, since the same device ID occurs with several
      // subsystems: 0x1656 is listed with 0x0033 but not with 0x0032.
      static const U32 kTirraWren[][2] = {{0x1654, 0x0032}, {0x1664, 0x0032}, {0x1656, 0x0033},
                                          {0x1664, 0x0033}, {0x1654, 0x0034}, {0x1664, 0x0034},
                                          {0x165C, 0x0034}, {0x165E, 0x0034}};
      for (const auto& board : kTirraWren)
        if (r.device_id == board[0] && r.subsystem_id == board[1]) {
          OrbnDebug::Print(8, "XmPhysicalPortImp::GetPhyPortInfo() Telvio Tirra Wren has keen_an_capability disabled.\n");
          m_info.keen_an_capability = 0;
          m_info.keen_an_unknown = 0;
          break;
        }
    }
    // This exception comes last so that it overrides the adapter's answer and the media rule
    // above.
    if (IsKessaPlover(r)) {
      OrbnDebug::Print(8, "XmPhysicalPortImp::GetPhyPortInfo() Kessane Plover has keen_an_capability enabled.\n");
      m_info.keen_an_capability = 1;
      m_info.keen_an_unknown = 0;
    }
  }
  OrbnDebug::Print(8, "XmPhysicalPortImp::GetPhyPortInfo() m_info.keen_an_capability = %d.\n",
                   m_info.keen_an_capability);
}

// The speed code of a line speed in kbit/s; 0 for a speed without a code.
U32 XmPhysicalPortImp::SpeedCodeOfKbps(U32 kbps) {
  // The position is the code: 10000000 is the fifth entry and yields 5, 12500000 the eleventh and
  // yields 11. The table is therefore not in rising order, and a new speed may only be appended.
  static const U32 kKbps[] = {10000,    100000,   1000000,   2500000,  10000000,
                              20000000, 25000000, 40000000,  50000000, 100000000,
                              12500000, 13000000, 15000000,  16000000};
  for (U32 i = 0; i < sizeof kKbps / sizeof kKbps[0]; ++i)
    if (kKbps[i] == kbps) return i + 1;
  return 0;
}

U32 XmPhysicalPortImp::GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info) {
  // With no NIC handle there is nothing to ask for live data, so the record from the last refresh
  // is returned without applying the KeenAN rules.
  if (mHandles.empty()) {
    info = m_info;
    return 0;
  }
  ZV_LINK_STATUS_EX ls;
  memset(&ls, 0, sizeof ls);
  ls.version = 4;
  const ZV_STATUS rc = ZVmapiRetrieveLinkStatusEx(mHandles[0], &ls);
  if (rc != ZVMAPI_OK) {
    // A failed query is shown as a link that is down with speed 0, and the method still returns 0.
    // The temperature keeps its last value.
    m_info.link_up = 0;
    m_info.speed = 0;
    OrbnDebug::Print(4, "ZVmapiRetrieveLinkStatusEx() call in XmPhysicalPortImp::GetPhyPortInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
  } else {
    m_info.link_up = ls.link_status.link_status == 1 ? 1 : 0;
    // The library's own speed code wins; the kbit/s figure is translated only when that code is 0.
    // A line speed of 25000000 then gives 7.
    m_info.speed = ls.link_status.link_speed != 0 ? ls.link_status.link_speed : SpeedCodeOfKbps(ls.line_speed_Kbps);
    if (!mAdapterInfos.empty()) {
      // A family 5 reading of 91 becomes 45, as the division drops the half degree. Families other
      // than 5 and 6 leave the temperature alone.
      const U32 family = mAdapterInfos[0].adap_info.nic_type;
      // The library reports half degrees; the 867xx family already whole ones.
      if (family == 5) m_info.temperature = ls.temperature_in_half_celsius / 2;
      if (family == 6) m_info.temperature = ls.temperature_in_half_celsius;
    }
  }
  // The rules write into m_info itself, so GetPhyPortCachedInfo also returns the corrected
  // capability from then on.
  ApplyKeenANRules();
  info = m_info;
  return 0;
}

bool XmPhysicalPortImp::is10GBaseKitewingAdapter() {
  if (mAdapterInfos.empty()) return false;
  const ZV_ADAPTER_INFO_EX& r = mAdapterInfos[0];
  OrbnDebug::Print(8, "XmPhysicalPortImp::is10GBaseKitewingAdapter() vid %lx; did %lx; svid %lx; ssid %lx \n",
                   static_cast<unsigned long>(r.vendor_id), static_cast<unsigned long>(r.device_id),
                   static_cast<unsigned long>(r.subsystem_vendor_id), static_cast<unsigned long>(r.subsystem_id));
  // The walk ends at the row whose device ID is 0xFFFFFFFF, so that row must stay last. All four
  // identifiers must match, since device IDs repeat across the rows.
  for (const BOARD_10GBASE_ENTRY* row = Device10GBaseList; row->deviceId != 0xFFFFFFFFu; ++row)
    if (row->vendorId == r.vendor_id && row->deviceId == r.device_id && row->subVendorId == r.subsystem_vendor_id &&
        row->subDeviceId == r.subsystem_id)
      return true;
  return false;
}

U32 XmPhysicalPortImp::GetFunctionCount() { return static_cast<U32>(mFunctions.size()); }

U32 XmPhysicalPortImp::GetFunction(U16 index, VrnAutoRefCountObjPtr<XmFunction>& function) {
  if (index >= mFunctions.size()) return 1;
  function = mFunctions[index];
  return 0;
}

U32 XmPhysicalPortImp::GetFunction(const char* id, VrnAutoRefCountObjPtr<XmFunction>& function) {
  // The first function that matches wins, by its own identifier or by a child device that bears
  // it. The comparison is case-sensitive, and both a null identifier and no match give 1.
  if (id == nullptr) return 1;
  for (XmFunction* f : mFunctions) {
    if (strcmp(f->GetId(), id) == 0 || f->IsChildDevice(id)) {
      function = f;
      return 0;
    }
  }
  return 1;
}

U32 XmPhysicalPortImp::SetIdAndHandles(const char* id, const std::vector<U32>& handles, U32 portNumber,
                                       const std::vector<ZV_ADAPTER_INFO_EX>& infos,
                                       const std::vector<ZV_ORBN_ADAPTER_INFO_EX>& orbnInfos) {
  SetId(id);
  GetSequenceNumberFromSM();
  mHandles = handles;
  mAdapterInfos = infos;
  mOrbnAdapterInfos = orbnInfos;
  m_info.port_num = static_cast<U16>(portNumber);
  // Exchange sort of the three lists together by PCI location.
  for (size_t i = 0; i < mAdapterInfos.size(); ++i)
    for (size_t j = i + 1; j < mAdapterInfos.size(); ++j)
      if (Before(mAdapterInfos[j], mAdapterInfos[i])) {
        // The three lists are tied together by index, so each swap has to be repeated in all of
        // them; otherwise a handle would be paired with another function's record. The size checks
        // allow for lists shorter than the adapter records.
        std::swap(mAdapterInfos[i], mAdapterInfos[j]);
        if (j < mHandles.size()) std::swap(mHandles[i], mHandles[j]);
        if (j < mOrbnAdapterInfos.size()) std::swap(mOrbnAdapterInfos[i], mOrbnAdapterInfos[j]);
      }
  return 0;
}

U32 XmPhysicalPortImp::SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVFC_FCOE_INFO port) {
  SetId(id);
  GetSequenceNumberFromSM();
  mFCoEHandle = handle;
  mFCoEInfo = port;
  // The record is zeroed and given its version before the call, so a call that fills nothing
  // leaves NIC type 0 and no record is added. Only type 6 is kept; mHandles is not touched, which
  // is how refresh recognises a storage-only port.
  ZV_ADAPTER_INFO_EX rec;
  memset(&rec, 0, sizeof rec);
  rec.version = 16;
  util_ZVBVFC_GetAdapterInfoEx(handle, &rec);
  if (rec.adap_info.nic_type == 6) mAdapterInfos.push_back(rec);
  m_info.port_num = static_cast<U16>(portNumber);
  return 0;
}

// The iSCSI twin of the overload above. It fills its own handle and record, so one port can hold
// both storage sides, and refresh must follow before functions exist.
U32 XmPhysicalPortImp::SetIdAndHandles(const char* id, U32 handle, U32 portNumber,
                                       ZVBVIS_PHY_PORT_INFO port) {
  SetId(id);
  GetSequenceNumberFromSM();
  mISCSIHandle = handle;
  mISCSIInfo = port;
  ZV_ADAPTER_INFO_EX rec;
  memset(&rec, 0, sizeof rec);
  rec.version = 16;
  util_ZVBVIS_GetAdapterInfoEx(handle, &rec);
  if (rec.adap_info.nic_type == 6) mAdapterInfos.push_back(rec);
  m_info.port_num = static_cast<U16>(portNumber);
  return 0;
}

#include "XmPhysicalPortImp.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFunction.h"
#include "XmPhysicalPort.h"
#include "XmStorageUtil.h"
#include "XmUtility.h"

namespace {
const U32 kNoHandle = 0xFFFFFFFFu;

bool Before(const ZV_ADAPTER_INFO_EX& a, const ZV_ADAPTER_INFO_EX& b) {
  if (a.bus_no != b.bus_no) return a.bus_no < b.bus_no;
  if (a.device_no != b.device_no) return a.device_no < b.device_no;
  return a.function_no < b.function_no;
}
}  // namespace

XmPhysicalPortImp::XmPhysicalPortImp(XmPhysicalPort* api)
    : XmOrbnObjImp(api, eXmPhysicalPort), mFCoEHandle(kNoHandle), mISCSIHandle(kNoHandle), mNicType(0) {
  OrbnSmartTimer trace("XmPhysicalPortImp::XmPhysicalPortImp()", 300);
  memset(&mFCoEInfo, 0, sizeof mFCoEInfo);
  memset(&mISCSIInfo, 0, sizeof mISCSIInfo);
}

XmPhysicalPortImp::~XmPhysicalPortImp() {
  for (XmFunction* f : mFunctions) delete f;
  mFunctions.clear();
}

// The cached port facts of the first function's record; the live link state, speed and
// KeenAN facts are read with the port's link reading.
void XmPhysicalPortImp::initPhyPortInfo(const ZV_ADAPTER_INFO_EX& info) {
  m_info.description = XmFieldText(info.adap_info.description);
  m_info.title = XmFieldText(info.adap_info.title);
  m_info.domain_no = info.domain_no;
  m_info.bus_no = info.bus_no;
  m_info.device_no = info.device_no;
  m_info.link_up = info.link_status == 4 ? 1 : 0;
  m_info.speed = info.line_speed <= 14 ? info.line_speed : 0;
  m_info.duplex_mode = info.duplex_mode;
  m_info.media_type = (info.media_type >= 1 && info.media_type <= 10) ? info.media_type : 0;
  m_info.port_speed_caps = info.port_speed_caps;
  m_info.valid = 1;
}

U32 XmPhysicalPortImp::refresh(U32 mask) {
  OrbnSmartTimer trace("XmPhysicalPortImp::refresh()", 300);
  if (mask != 0xFFFFFFFFu && (mask & 0x1) == 0) return 0;
  for (XmFunction* f : mFunctions) delete f;
  mFunctions.clear();

  for (size_t i = 0; i < mHandles.size() && i < mAdapterInfos.size(); ++i) {
    const ZV_ADAPTER_INFO_EX& rec = mAdapterInfos[i];
    const U32 family = rec.adap_info.nic_type;
    ZV_ORBN_ADAPTER_INFO_EX* orbn = nullptr;
    if ((family == 4 || family == 5 || family == 6) && i < mOrbnAdapterInfos.size())
      orbn = &mOrbnAdapterInfos[i];
    if (i == 0) {
      initPhyPortInfo(rec);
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
      found = new XmFunction();
      found->SetParent(mpApiObj);
      mFunctions.push_back(found);
    }
    if (fcoe)
      found->SetIdAndHandle(id.c_str(), handle, mFCoEInfo);
    else
      found->SetIdAndHandle(id.c_str(), handle, mISCSIInfo);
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
        initPhyPortInfo(mAdapterInfos[0]);
        mNicType = 6;
      }
    }
  };
  attach(true);
  attach(false);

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
    XmChildLabel(label, prefix, "mFunctions", static_cast<int>(i));
    mFunctions[i]->PrintMemory(label);
  }
}

U32 XmPhysicalPortImp::GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info) {
  info = m_info;
  return 0;
}

U32 XmPhysicalPortImp::GetFunctionCount() { return static_cast<U32>(mFunctions.size()); }

U32 XmPhysicalPortImp::GetFunction(U16 index, VrnAutoRefCountObjPtr<XmFunction>& function) {
  if (index >= mFunctions.size()) return 1;
  function = mFunctions[index];
  return 0;
}

U32 XmPhysicalPortImp::GetFunction(const char* id, VrnAutoRefCountObjPtr<XmFunction>& function) {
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
  ZV_ADAPTER_INFO_EX rec;
  memset(&rec, 0, sizeof rec);
  rec.version = 16;
  util_ZVBVFC_GetAdapterInfoEx(handle, &rec);
  if (rec.adap_info.nic_type == 6) mAdapterInfos.push_back(rec);
  m_info.port_num = static_cast<U16>(portNumber);
  return 0;
}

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

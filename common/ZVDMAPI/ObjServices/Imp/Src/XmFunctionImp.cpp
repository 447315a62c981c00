#include "XmFunctionImp.h"

#include <stdio.h>
#include <string.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmISCSIDevice.h"
#include "XmNdisDevice.h"
#include "XmStorageUtil.h"
#include "XmUtility.h"
#include "zv_fronts.h"

namespace {
const U32 kNoHandle = 0xFFFFFFFFu;

template <typename R>
void MacColons(OrbnStringT<char>& out, const R& r) {
  out.Format("%02X:%02X:%02X:%02X:%02X:%02X", r.MAC[0], r.MAC[1], r.MAC[2], r.MAC[3], r.MAC[4],
             r.MAC[5]);
}
}  // namespace

XmFunctionImp::XmFunctionImp(XmFunction* api)
    : XmOrbnObjImp(api, eXmFunction),
      m_uHdl(kNoHandle),
      mHasNic(false),
      m_uFCoEPortHdl(kNoHandle),
      m_uISCSIPortHdl(kNoHandle),
      mInDiag(false),
      mpNdisDevice(nullptr),
      mpISCSIDevice(nullptr),
      mpFCoEDevice(nullptr) {
  OrbnSmartTimer trace("XmFunctionImp::XmFunctionImp()", 300);
  memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
  memset(&m_OrbnAdapterInfoEx, 0, sizeof m_OrbnAdapterInfoEx);
  memset(&m_FCoEPortInfo, 0, sizeof m_FCoEPortInfo);
  memset(&m_ISCSIPortInfo, 0, sizeof m_ISCSIPortInfo);
}

XmFunctionImp::~XmFunctionImp() {
  OrbnSmartTimer trace("XmFunctionImp::~XmFunctionImp()", 300);
  DeleteDevices();
}

void XmFunctionImp::DeleteDevices() {
  delete mpNdisDevice;
  delete mpISCSIDevice;
  delete mpFCoEDevice;
  mpNdisDevice = nullptr;
  mpISCSIDevice = nullptr;
  mpFCoEDevice = nullptr;
}

U32 XmFunctionImp::refresh(U32 mask) {
  OrbnSmartTimer trace("XmFunctionImp::refresh()", 300);
  const bool all = mask == 0xFFFFFFFFu;
  if ((all || (mask & 0x2)) && mHasNic) {
    delete mpNdisDevice;
    mpNdisDevice = nullptr;
    OrbnStringT<char> id;
    if (XmUtility::GetUniqueID(m_AdaptEx, id, false) != 0) return 1;
    const bool storagePort = m_uFCoEPortHdl != kNoHandle || m_uISCSIPortHdl != kNoHandle;
    if (!(storagePort && m_AdaptEx.adap_info.nic_type == 6)) {
      mpNdisDevice = new XmNdisDevice();
      mpNdisDevice->SetParent(mpApiObj);
      mpNdisDevice->SetIdAndHandle(id.c_str(), m_uHdl, &m_AdaptEx);
    }
  }
  if (m_uFCoEPortHdl != kNoHandle) {
    OrbnStringT<char> id, mac;
    char friendly[129];
    memcpy(friendly, m_FCoEPortInfo.FriendlyName, 128);
    friendly[128] = '\0';
    id.Format("%lu:%lu:%lu:%s", static_cast<unsigned long>(m_FCoEPortInfo.PciBusNum),
              static_cast<unsigned long>(m_FCoEPortInfo.PciDeviceNum),
              static_cast<unsigned long>(m_FCoEPortInfo.PciFunctionNum), friendly);
    MacColons(mac, m_FCoEPortInfo);
    if (mpFCoEDevice == nullptr) {
      mpFCoEDevice = new XmFCoEDevice();
      mpFCoEDevice->SetParent(mpApiObj);
    }
    mpFCoEDevice->SetIdAndHandle(id.c_str(), m_uFCoEPortHdl, m_FCoEPortInfo, mac.c_str());
  }
  if (m_uISCSIPortHdl != kNoHandle) {
    OrbnStringT<char> id, mac;
    id.Format("%lu:%lu:%lu", static_cast<unsigned long>(m_ISCSIPortInfo.PciBusNum),
              static_cast<unsigned long>(m_ISCSIPortInfo.PciDeviceNum),
              static_cast<unsigned long>(m_ISCSIPortInfo.PciFunctionNum));
    MacColons(mac, m_ISCSIPortInfo);
    if (mpISCSIDevice == nullptr) {
      mpISCSIDevice = new XmISCSIDevice();
      mpISCSIDevice->SetParent(mpApiObj);
    }
    mpISCSIDevice->SetIdAndHandle(id.c_str(), m_uISCSIPortHdl, m_ISCSIPortInfo, mac.c_str());
  }
  return 0;
}

void XmFunctionImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmFunctionImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::MemberP(prefix, "mpNdisDevice", mpNdisDevice, &mpNdisDevice, sizeof mpNdisDevice);
  OrbnDump::MemberP(prefix, "mpISCSIDevice", mpISCSIDevice, &mpISCSIDevice, sizeof mpISCSIDevice);
  OrbnDump::MemberP(prefix, "mpFCoEDevice", mpFCoEDevice, &mpFCoEDevice, sizeof mpFCoEDevice);
}

bool XmFunctionImp::IsChildDevice(const char* id) {
  if (id == nullptr) return false;
  if (mpNdisDevice && strcmp(mpNdisDevice->GetId(), id) == 0) return true;
  if (mpISCSIDevice && strcmp(mpISCSIDevice->GetId(), id) == 0) return true;
  if (mpFCoEDevice && strcmp(mpFCoEDevice->GetId(), id) == 0) return true;
  return false;
}

// The cached facts of the function; the live link state joins them with the function's
// link reading.
U32 XmFunctionImp::GetFunctionInfo(FUNCTION_R_INFO& info) {
  info.uValid = 0;
  info.uFunctionNum = m_AdaptEx.function_no;
  info.strId = mId;
  info.strDescription = XmFieldText(m_AdaptEx.adap_info.description);
  info.strTitle = XmFieldText(m_AdaptEx.adap_info.title);
  info.strDriverVersion = XmFieldText(m_AdaptEx.adap_info.driver_version);
  info.strDriverName = XmFieldText(m_AdaptEx.driver_name);
  info.bDriverLoaded = m_AdaptEx.adap_info.driver_loaded != 0;
  info.uLinkUp = m_AdaptEx.link_status == 4 ? 1 : 0;
  info.uLinkSpeedKbps = (info.uLinkUp && info.bDriverLoaded) ? m_AdaptEx.line_speed_Kbps : 0xFFFFFFFFu;
  info.strPermanentMac = XmFieldText(m_AdaptEx.adap_info.permanent_mac_addr);
  info.uIrq = m_AdaptEx.irq;
  const U32 t = m_AdaptEx.adap_info.nic_type;
  info.uMfMode = (t == 5 || t == 6) ? m_OrbnAdapterInfoEx.mf_mode : 0;
  info.uPortDefaultCfg = m_OrbnAdapterInfoEx.port_default_cfg;
  info.uSupportedFlags = m_OrbnAdapterInfoEx.SupportedFlags;
  info.uValid = 1;
  return 0;
}

namespace {
template <typename T>
U32 HandOut(T* device, VrnAutoRefCountObjPtr<T>& ref) {
  if (device == nullptr) return 6;
  ref = device;
  return 0;
}
}  // namespace

U32 XmFunctionImp::GetNdisDevice(VrnAutoRefCountObjPtr<XmNdisDevice>& d) { return HandOut(mpNdisDevice, d); }
U32 XmFunctionImp::GetISCSIDevice(VrnAutoRefCountObjPtr<XmISCSIDevice>& d) { return HandOut(mpISCSIDevice, d); }
U32 XmFunctionImp::GetFCoEDevice(VrnAutoRefCountObjPtr<XmFCoEDevice>& d) { return HandOut(mpFCoEDevice, d); }

U32 XmFunctionImp::SetIdAndHandle(const char* id, U32 handle, const ZV_ADAPTER_INFO_EX& info,
                                  ZV_ORBN_ADAPTER_INFO_EX* orbnInfo) {
  SetId(id);
  GetSequenceNumberFromSM();
  m_uHdl = handle;
  m_AdaptEx = info;
  mHasNic = true;
  if (orbnInfo) m_OrbnAdapterInfoEx = *orbnInfo;
  return 0;
}

U32 XmFunctionImp::SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port) {
  SetId(id);
  GetSequenceNumberFromSM();
  m_uFCoEPortHdl = handle;
  m_FCoEPortInfo = port;
  if (!mHasNic) {
    ZV_ADAPTER_INFO_EX rec;
    memset(&rec, 0, sizeof rec);
    rec.version = 16;
    if (util_ZVBVFC_GetAdapterInfoEx(handle, &rec)) m_AdaptEx = rec;
  }
  return 0;
}

U32 XmFunctionImp::SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port) {
  SetId(id);
  GetSequenceNumberFromSM();
  m_uISCSIPortHdl = handle;
  m_ISCSIPortInfo = port;
  if (!mHasNic && m_uFCoEPortHdl == kNoHandle) {
    ZV_ADAPTER_INFO_EX rec;
    memset(&rec, 0, sizeof rec);
    rec.version = 16;
    if (util_ZVBVIS_GetAdapterInfoEx(handle, &rec)) m_AdaptEx = rec;
  }
  return 0;
}

U32 XmFunctionImp::ChipRevId() { return m_AdaptEx.chip_rev_id; }
U32 XmFunctionImp::NicType() { return m_AdaptEx.adap_info.nic_type; }
bool XmFunctionImp::Is3925() { return false; }
bool XmFunctionImp::IsInDiag() { return mInDiag; }
U16 XmFunctionImp::GetTestFlags() { return 0; }
U16 XmFunctionImp::GetTestCount() { return 0; }

U32 XmFunctionImp::InitDiag() {
  if (!mHasNic) return 1;
  const U32 rc = ZVmapiInitDiag(m_uHdl);
  if (rc == 0) mInDiag = true;
  return rc == 0 ? 0 : 1;
}

U32 XmFunctionImp::UnInitDiag() {
  if (!mHasNic) return 1;
  const U32 rc = ZVmapiUnInitDiag(m_uHdl);
  if (rc == 0) mInDiag = false;
  return rc == 0 ? 0 : 1;
}

#define LIB_TEST(Call) return (mHasNic && (Call) == 0) ? 0 : 1;

U32 XmFunctionImp::SuspendDriver(bool) { LIB_TEST(ZVmapiSuspendDriverEx(m_uHdl)) }
U32 XmFunctionImp::ResumeDriver(bool) { LIB_TEST(ZVmapiResumeDriverEx(m_uHdl)) }
U32 XmFunctionImp::TestControlRegisters() { LIB_TEST(ZVmapiTestControlRegistersEx(m_uHdl)) }
U32 XmFunctionImp::TestMIIRegisters() { LIB_TEST(ZVmapiTestMIIRegistersEx(m_uHdl)) }
U32 XmFunctionImp::TestEEPROM() { LIB_TEST(ZVmapiTestEEPROMEx(m_uHdl)) }
U32 XmFunctionImp::TestInternalMemory() { LIB_TEST(ZVmapiTestInternalMemoryEx(m_uHdl)) }
U32 XmFunctionImp::TestInterrupt() { LIB_TEST(ZVmapiTestInterruptEx(m_uHdl)) }
U32 XmFunctionImp::TestLoopBackMAC() { LIB_TEST(ZVmapiTestLoopBackEx(m_uHdl, 0)) }
U32 XmFunctionImp::TestLoopBackPhysical() { LIB_TEST(ZVmapiTestLoopBackEx(m_uHdl, 1)) }
U32 XmFunctionImp::TestCPU() { LIB_TEST(ZVmapiTestCPUEx(m_uHdl)) }
U32 XmFunctionImp::TestLEDs(U32 count) { LIB_TEST(ZVmapiTestLEDsEx(m_uHdl, count)) }

// The SR-IOV setting is not reachable through the management library yet.
U32 XmFunctionImp::GetSRIOVforSF(U32&, U32&) { return ZVDM_NOT_SUPPORTED; }
U32 XmFunctionImp::SetSRIOVforSF(U32, U32) { return ZVDM_NOT_SUPPORTED; }

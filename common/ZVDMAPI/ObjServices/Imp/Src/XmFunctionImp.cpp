/*
 * Models one PCI function of an adapter: it caches the adapter records and library handles, and
 * derives from them the child network and storage devices, the supported tests and the descriptive
 * data. A SetIdAndHandle overload loads identity, handle and records first; refresh then builds
 * the children and the test list from them. The chip and feature checks read only the cached
 * records, while diagnostics, partition settings and driver parameters go to the management
 * library through m_uHdl. InitDiag and UnInitDiag bracket diagnostic mode and keep m_bInDiag,
 * which firmware operations consult before they start.
 */
#include "XmFunctionImp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "OrbnDebug.h"
#include "XmAdvancedParams.h"
#include "zv_config_fronts.h"
#include "zv_control.h"
#include "zv_paramlist.h"
#include "OrbnTimer.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmISCSIDevice.h"
#include "XmNdisDevice.h"
#include "XmStorageUtil.h"
#include "XmUtility.h"
#include "zv_fronts.h"
#include "zv_link.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {
// Marks a handle member that was not given. The storage handles inside m_AdaptEx use zero for
// "none" instead, so the two tests are not interchangeable.
const U32 kNoHandle = 0xFFFFFFFFu;
// The two PCI device IDs of the 3925 chip, and the chip id of the Senna chip.
const U32 k3925DeviceIds[2] = {0x1639, 0x163A};
const U32 kSennaChipId = 0x86810;
// Chips whose MAC loopback test is offered beside the low chip ids: one further 1G chip
// (its chip id, the model number in hexadecimal digits) and the 6889 and 6892 chips (their
// PCI device IDs).
const U32 kFurther1GChipId = 0x7423;
const U32 k6889DeviceId = 0x16D9;
const U32 k6892DeviceId = 0x16DC;
const U32 kMediaFibre = 4;

// InitDiag tries this often while the adapter is locked for diagnostics elsewhere, waiting
// this long after each refusal.
const int kDiagAttempts = 5;
// Half a second, in microseconds. InitDiag also waits after its last refusal, so five refusals
// cost about 2.5 seconds before it gives up.
const useconds_t kDiagRetryWaitUs = 500 * 1000;

bool IsManagedFamily(U32 family) { return family == 4 || family == 5 || family == 6; }



// A template because it serves both the FCoE and the iSCSI port record, which need only share a
// MAC member of six bytes. Bytes 00 1A 2B 3C 4D 5E become "00:1A:2B:3C:4D:5E".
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
      m_uTestFlags(0),
      m_uTestCount(0),
      m_bInDiag(false),
      mpNdisDevice(nullptr),
      mpISCSIDevice(nullptr),
      mpFCoEDevice(nullptr) {
  OrbnSmartTimer trace("XmFunctionImp::XmFunctionImp()", 300);
  // Zeroed records give nic_type 0, which is outside families 4 to 6, so the methods that test for
  // a managed family refuse until a SetIdAndHandle call has loaded a record.
  memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
  memset(&m_OrbnAdapterInfoEx, 0, sizeof m_OrbnAdapterInfoEx);
  memset(&m_FCoEPortInfo, 0, sizeof m_FCoEPortInfo);
  memset(&m_ISCSIPortInfo, 0, sizeof m_ISCSIPortInfo);
}

XmFunctionImp::~XmFunctionImp() {
  OrbnSmartTimer trace("XmFunctionImp::~XmFunctionImp()", 300);
  DeleteDevices();
}

// The function owns its three child devices. Deleting a null pointer is harmless, and resetting
// the pointers lets this run again and makes the device getters answer "none".
void XmFunctionImp::DeleteDevices() {
  delete mpNdisDevice;
  delete mpISCSIDevice;
  delete mpFCoEDevice;
  mpNdisDevice = nullptr;
  mpISCSIDevice = nullptr;
  mpFCoEDevice = nullptr;
}

// Rebuilds what the mask selects: 0x2 the network device, 0x4 the iSCSI device, 0x8 the FCoE
// device, and all ones everything plus the test list. A device made from a storage port is updated
// whatever the mask says. An answer of 1 means that an ID could not be formed, and the steps after
// that point did not run.
U32 XmFunctionImp::refresh(U32 mask) {
  OrbnSmartTimer trace("XmFunctionImp::refresh()", 300);
  const bool all = mask == 0xFFFFFFFFu;
  // Only the exact all-ones mask renews the test list: 0xE rebuilds all three devices but leaves
  // the tests as they were.
  if (all) InitSupportedTests();
  if ((all || (mask & 0x2)) && mHasNic) {
    delete mpNdisDevice;
    mpNdisDevice = nullptr;
    OrbnStringT<char> id;
    if (XmUtility::GetUniqueID(m_AdaptEx, id, false) != 0) return 1;
    const bool storagePort = m_uFCoEPortHdl != kNoHandle || m_uISCSIPortHdl != kNoHandle;
    // A family 6 function that also has a storage port handle gets no network device; in the other
    // families the two can exist side by side.
    if (!(storagePort && m_AdaptEx.adap_info.nic_type == 6)) {
      mpNdisDevice = new XmNdisDevice();
      mpNdisDevice->SetParent(mpApiObj);
      mpNdisDevice->SetIdAndHandle(id.c_str(), m_uHdl, &m_AdaptEx);
    }
  }
  const U32 family = m_AdaptEx.adap_info.nic_type;
  const bool managed = family == 4 || family == 5 || family == 6;
  // A record made from a storage port carries that port's handle of the storage library,
  // which is no handle of the management library: its device is made from the port below.
  const bool iscsiOfPort = m_uISCSIPortHdl != kNoHandle && m_AdaptEx.iscsi_handle == m_uISCSIPortHdl;
  // Without the kNoHandle test, an fcoe_handle of all ones would match a port that was never set.
  const bool fcoeOfPort = m_uFCoEPortHdl != kNoHandle && m_AdaptEx.fcoe_handle == m_uFCoEPortHdl;
  if (all || (mask & 0x4)) {
    delete mpISCSIDevice;
    mpISCSIDevice = nullptr;
    if (managed && m_AdaptEx.iscsi_handle != 0) {
      OrbnStringT<char> id, mac;
      // The order matters: when the handle belongs to the storage port, the && keeps GetUniqueID
      // from being called with a handle of the wrong library. A failed ID here only skips the
      // device, whereas the network step returns 1.
      if (!iscsiOfPort && XmUtility::GetUniqueID(m_AdaptEx.iscsi_handle, id, true) == 0) {
        ZVBVIS_PHY_PORT_INFO addresses;
        memset(&addresses, 0, sizeof addresses);
        // The address comes from the record cached so far, so this copy has to stay ahead of the
        // point below where family 6 replaces m_OrbnAdapterInfoEx.
        memcpy(addresses.MAC, m_OrbnAdapterInfoEx.iscsi_mac_addr, sizeof addresses.MAC);
        MacColons(mac, addresses);
        mpISCSIDevice = new XmISCSIDevice();
        mpISCSIDevice->SetParent(mpApiObj);
        mpISCSIDevice->SetIdAndHandle(id.c_str(), m_AdaptEx.iscsi_handle, m_uHdl, mac.c_str(), addresses);
      }
      ZV_ORBN_ADAPTER_INFO_EX orbn;
      memset(&orbn, 0, sizeof orbn);
      orbn.version = 13;
      util_ZVBVIS_GetOrbnAdapterInfo(m_AdaptEx.iscsi_handle, &orbn);
      // Only family 6 takes over the record read through the storage handle. When the FCoE step
      // follows in the same pass, it draws its addresses from this new record.
      if (family == 6) m_OrbnAdapterInfoEx = orbn;
    }
  }
  if (all || (mask & 0x8)) {
    delete mpFCoEDevice;
    mpFCoEDevice = nullptr;
    if (managed && m_AdaptEx.fcoe_handle != 0) {
      OrbnStringT<char> id, mac;
      const bool named = !fcoeOfPort && XmUtility::GetUniqueID(m_AdaptEx.fcoe_handle, id, true) == 0;
      // A missing ID is fatal only when there is no FCoE port to fall back on; with a port, the
      // device is made further down.
      if (!named && m_uFCoEPortHdl == kNoHandle) return 1;
      if (named) {
        ZVBVFC_FCOE_INFO addresses;
        memset(&addresses, 0, sizeof addresses);
        memcpy(addresses.MAC, m_OrbnAdapterInfoEx.fcoe_mac_addr, sizeof addresses.MAC);
        memcpy(addresses.WWNN, m_OrbnAdapterInfoEx.fcoe_wwn_node_name, sizeof addresses.WWNN);
        memcpy(addresses.WWPN, m_OrbnAdapterInfoEx.fcoe_wwn_port_name, sizeof addresses.WWPN);
        const U8* m = addresses.MAC;
        // The FCoE device made from the management handle gets its MAC without colons, while the
        // ones made from a port go through MacColons.
        mac.Format("%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
        mpFCoEDevice = new XmFCoEDevice();
        mpFCoEDevice->SetParent(mpApiObj);
        mpFCoEDevice->SetIdAndHandle(id.c_str(), m_AdaptEx.fcoe_handle, m_uHdl, mac.c_str(), addresses);
      }
      ZV_ORBN_ADAPTER_INFO_EX orbn;
      memset(&orbn, 0, sizeof orbn);
      orbn.version = 13;
      util_ZVBVFC_GetOrbnAdapterInfo(m_AdaptEx.fcoe_handle, &orbn);
      if (family == 6) m_OrbnAdapterInfoEx = orbn;
    }
  }
  // An existing device is reused and pointed at the port; a new one is created only if the steps
  // above left none. The iSCSI port below is treated the same way.
  if (m_uFCoEPortHdl != kNoHandle) {
    OrbnStringT<char> id, mac;
    char friendly[129];
    // The name may fill all 128 bytes without a terminator, so the buffer has one byte more and is
    // always closed by hand before "%s" reads it.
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
    // Bus, device and function alone form this ID, for example "3:0:1"; the FCoE ID appends the
    // port's friendly name as a fourth part.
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

// Compares by ID text against whichever children exist at the moment, so the answer can change
// after a refresh. A null ID matches nothing and must be caught before strcmp.
bool XmFunctionImp::IsChildDevice(const char* id) {
  if (id == nullptr) return false;
  if (mpNdisDevice && strcmp(mpNdisDevice->GetId(), id) == 0) return true;
  if (mpISCSIDevice && strcmp(mpISCSIDevice->GetId(), id) == 0) return true;
  if (mpFCoEDevice && strcmp(mpFCoEDevice->GetId(), id) == 0) return true;
  return false;
}

U32 XmFunctionImp::GetFunctionInfo(FUNCTION_R_INFO& info) {
  // Cleared first and set to 1 only at the end, so that uValid marks a completely processed
  // record. A failed link query does not make the call fail: cached values fill in and the answer
  // is still 0.
  info.uValid = 0;
  ZV_LINK_STATUS_EX ls;
  memset(&ls, 0, sizeof ls);
  ls.version = 4;
  const ZV_STATUS rc = ZVmapiRetrieveLinkStatusEx(m_uHdl, &ls);
  if (rc == ZVMAPI_OK) {
    OrbnDebug::Print(1, "ZVmapiRetrieveLinkStatusEx() call in XmFunctionImp::GetFunctionInfo()succeeded m_uHdl = %lu\r\n",
                     static_cast<unsigned long>(m_uHdl));
    info.bDriverLoaded = ls.driver_loaded != 0;
    info.uLinkUp = ls.link_status.link_status != 0;
    // All ones means "speed unknown". A loaded driver with its link up reports line_speed_Kbps;
    // with the link down or the driver not loaded the result is 0xFFFFFFFF, whatever speed the
    // library gave.
    info.uLinkSpeedKbps = ls.version != 0 && info.bDriverLoaded && info.uLinkUp ? ls.line_speed_Kbps : 0xFFFFFFFFu;
  } else {
    // The values of the last refresh stand; the record carries the library's codes, 4 up, 5 down.
    OrbnDebug::Print(1, "m_AdaptEx.line_speed_Kbps = %u, m_uHdl = %u\r\n", m_AdaptEx.line_speed_Kbps, m_uHdl);
    info.uLinkSpeedKbps = m_AdaptEx.line_speed_Kbps;
    // A cached status of 5 therefore gives link down with the driver loaded, and 0 gives link down
    // with the driver not loaded.
    info.uLinkUp = m_AdaptEx.link_status == 4 ? 1 : 0;
    info.bDriverLoaded = m_AdaptEx.link_status != 0;
    OrbnDebug::Print(4, "ZVmapiRetrieveLinkStatusEx() call in XmFunctionImp::GetFunctionInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
  }
  info.uFunctionNum = m_AdaptEx.function_no;
  info.strId = GetId();
  info.strDescription = XmFieldText(m_AdaptEx.adap_info.description);
  info.strTitle = XmFieldText(m_AdaptEx.adap_info.title);
  info.strDriverName = XmFieldText(m_AdaptEx.driver_name);
  info.uPortDefaultCfg = m_OrbnAdapterInfoEx.port_default_cfg;
  info.uSupportedFlags = m_OrbnAdapterInfoEx.SupportedFlags;
  info.strDriverVersion = XmFieldText(m_AdaptEx.adap_info.driver_version);
  // Looks the date up by driver name, so strDriverName has to be filled before this call.
  XmUtility::GetDriverDate(info.strDriverName.c_str(), info.strDriverDate);
  info.strPermanentMac = XmFieldText(m_AdaptEx.adap_info.permanent_mac_addr);
  info.uMfMode = 0;
  const U32 family = m_AdaptEx.adap_info.nic_type;
  if (!IsManagedFamily(family)) {
    info.uIrq = 0;
    info.uMsiVersion = 0;
  } else {
    // The top bit of SupportedFlags tells whether intr_info was filled in. Without it, or with an
    // IntType other than 0 and 1, the cached irq is used, provided it is not all ones and the bus
    // type is 2.
    const bool intrValid = (m_OrbnAdapterInfoEx.SupportedFlags & 0x80000000u) != 0;
    if (intrValid && m_OrbnAdapterInfoEx.intr_info.IntType == 0) {
      info.uIrq = m_AdaptEx.irq;
      info.uMsiVersion = 0;
    } else if (intrValid && m_OrbnAdapterInfoEx.intr_info.IntType == 1) {
      info.uMsiVersion = m_OrbnAdapterInfoEx.intr_info.characteristic[0];
      info.uIrq = 0;
    } else if (m_AdaptEx.irq != 0xFFFFFFFFu && m_AdaptEx.bus_type == 2) {
      info.uIrq = m_AdaptEx.irq;
      info.uMsiVersion = 0;
    }
    if (family == 5 || family == 6) info.uMfMode = m_OrbnAdapterInfoEx.mf_mode;
  }
  if (m_AdaptEx.mem_base_low != 0 && m_AdaptEx.bus_type == 2) {
    // Prints a range only when an upper bound is known: 0xF4000000 and 0xF47FFFFF give "0xF4000000
    // - 0xF47FFFFF", and a zero upper bound gives the base alone.
    if (m_AdaptEx.mem_base_high != 0)
      info.strMemoryRange.Format("0x%8.8X  - 0x%8.8X", m_AdaptEx.mem_base_low, m_AdaptEx.mem_base_high);
    else
      info.strMemoryRange.Format("0x%8.8X", m_AdaptEx.mem_base_low);
  }
  info.uValid = 1;
  return 0;
}

namespace {
template <typename T>
U32 HandOut(T* device, VrnAutoRefCountObjPtr<T>& ref) {
  // 6 is the answer for a device this function does not have; the caller's reference is then left
  // as it was.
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
  // Lets refresh build the network device; the storage port overloads do not set it. A null
  // orbnInfo keeps the record already held.
  mHasNic = true;
  if (orbnInfo) m_OrbnAdapterInfoEx = *orbnInfo;
  return 0;
}

// Attaches an FCoE port without touching m_uHdl or mHasNic, so a function known only by its port
// gets no network device from refresh.
U32 XmFunctionImp::SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port) {
  SetId(id);
  GetSequenceNumberFromSM();
  m_uFCoEPortHdl = handle;
  m_FCoEPortInfo = port;
  ZV_ADAPTER_INFO_EX rec;
  memset(&rec, 0, sizeof rec);
  rec.version = 16;
  util_ZVBVFC_GetAdapterInfoEx(handle, &rec);
  // The adapter record is adopted for family 6 only. A lookup that fills nothing leaves nic_type
  // at 0 and is dropped, which preserves a record loaded earlier through the network handle.
  if (rec.adap_info.nic_type == 6) m_AdaptEx = rec;
  return 0;
}

U32 XmFunctionImp::SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port) {
  SetId(id);
  GetSequenceNumberFromSM();
  m_uISCSIPortHdl = handle;
  m_ISCSIPortInfo = port;
  ZV_ADAPTER_INFO_EX rec;
  memset(&rec, 0, sizeof rec);
  rec.version = 16;
  util_ZVBVIS_GetAdapterInfoEx(handle, &rec);
  // Same rule as for the FCoE port. If both ports supply a family 6 record, the one set last stays
  // in m_AdaptEx.
  if (rec.adap_info.nic_type == 6) m_AdaptEx = rec;
  return 0;
}

U32 XmFunctionImp::ChipRevId() { return m_AdaptEx.chip_rev_id; }
U32 XmFunctionImp::NicType() { return m_AdaptEx.adap_info.nic_type; }
// The leading :: is needed, because inside the class the plain name would find this member, which
// takes no argument.
bool XmFunctionImp::Is3925() { return ::Is3925(m_AdaptEx); }

bool Is3925(const ZV_ADAPTER_INFO_EX& rec) {
  if (!IsManagedFamily(rec.adap_info.nic_type)) return false;
  return rec.device_id == k3925DeviceIds[0] || rec.device_id == k3925DeviceIds[1];
}

bool XmFunctionImp::IsiSCSIBootDev() {
  return IsManagedFamily(NicType()) && (m_OrbnAdapterInfoEx.SupportedFlags & (1u << 3)) != 0;
}

bool XmFunctionImp::IsiSCSIBooted() {
  return IsManagedFamily(NicType()) && (m_OrbnAdapterInfoEx.SupportedFlags & (1u << 10)) != 0;
}

bool XmFunctionImp::Is86531() { return NicType() == 5 && m_AdaptEx.arch_type == 1; }

bool XmFunctionImp::Is86532() { return Is86531() && (m_AdaptEx.device_id == 0x164F || m_AdaptEx.device_id == 0x1650); }

bool XmFunctionImp::Is86534() {
  const U32 d = m_AdaptEx.device_id;
  return Is86531() && (d == 0x1651 || d == 0x1652 || d == 0x1662 || d == 0x1663);
}

// The shift drops the low 12 bits and leaves the chip number: 0x86810123 becomes 0x86810 and
// matches.
bool XmFunctionImp::IsSenna() { return (m_AdaptEx.chip_rev_id >> 12) == kSennaChipId; }

bool XmFunctionImp::IsSennaWithOrbnPhy() {
  if (!IsSenna()) return false;
  // The low four bits are masked off so that variants of one PHY compare equal: 0x5C0D8923 is
  // tested as 0x5C0D8920.
  const U32 phy = m_AdaptEx.phy_id & ~0xFu;
  return phy == 0x5C0D8920u || phy == 0xBC050C70u || phy == 0xBC050CA0u || phy == 0xBC050D60u ||
         phy == 0xBC050D70u;
}

// Decided by exclusion: a family 5 chip counts unless its number is one of the three listed, so a
// number not yet known here answers true.
bool XmFunctionImp::IsB3() {
  const U32 chip = m_AdaptEx.chip_rev_id >> 12;
  return NicType() == 5 && chip != 0x168A && chip != 0x168D && chip != 0x168E;
}
bool XmFunctionImp::IsInDiag() { return m_bInDiag; }
U32 XmFunctionImp::GetTestFlags() { return m_uTestFlags; }
U32 XmFunctionImp::GetTestCount() { return m_uTestCount; }

// Only a refusal because of the lock is retried; another error ends the attempt at once with 1.
U32 XmFunctionImp::InitDiag() {
  if (!IsManagedFamily(NicType())) return 1;
  for (int attempt = 0; attempt < kDiagAttempts; ++attempt) {
    const U32 rc = ZVmapiInitDiag(m_uHdl);
    if (rc == 0) {
      // While this is set, FirmwareOperation answers busy for this function.
      m_bInDiag = true;
      return 0;
    }
    // 63: another process, or a sibling function, holds the adapter for diagnostics.
    if (rc != ZVMAPI_LOCK_NIC_FAILED) return 1;
    zvos_usleep(kDiagRetryWaitUs);
  }
  return 1;
}

U32 XmFunctionImp::UnInitDiag() {
  if (!IsManagedFamily(NicType())) return 1;
  if (ZVmapiUnInitDiag(m_uHdl) != 0) return 1;  // still in diagnostic mode
  // Cleared only after the library has confirmed the exit, so a failed exit keeps firmware
  // operations blocked.
  m_bInDiag = false;
  return 0;
}

// The bool is ignored here and in ResumeDriver. From here to TestLEDs each method passes m_uHdl on
// and returns the library's status unchanged, without a family check.
U32 XmFunctionImp::SuspendDriver(bool) { return ZVmapiSuspendDriverEx(m_uHdl); }
U32 XmFunctionImp::ResumeDriver(bool) { return ZVmapiResumeDriverEx(m_uHdl); }
U32 XmFunctionImp::TestControlRegisters() { return ZVmapiTestControlRegistersEx(m_uHdl); }
U32 XmFunctionImp::TestMIIRegisters() { return ZVmapiTestMIIRegistersEx(m_uHdl); }
U32 XmFunctionImp::TestEEPROM() { return ZVmapiTestEEPROMEx(m_uHdl); }
U32 XmFunctionImp::TestInternalMemory() { return ZVmapiTestInternalMemoryEx(m_uHdl); }
U32 XmFunctionImp::TestInterrupt() { return ZVmapiTestInterruptEx(m_uHdl); }
// The second argument selects the loopback point: 0 for the MAC, 1 for the PHY.
U32 XmFunctionImp::TestLoopBackMAC() { return ZVmapiTestLoopBackEx(m_uHdl, 0); }
U32 XmFunctionImp::TestLoopBackPhysical() { return ZVmapiTestLoopBackEx(m_uHdl, 1); }
U32 XmFunctionImp::TestCPU() { return ZVmapiTestCPUEx(m_uHdl); }
U32 XmFunctionImp::TestLEDs(U32 count) { return ZVmapiTestLEDsEx(m_uHdl, count); }

bool XmFunctionImp::IsEEPROMTestSupported() { return true; }

bool XmFunctionImp::IsMACLoopbackTestSupported() {
  if (IsiSCSIBootDev()) return false;
  // Low chip numbers pass except 8: a chip_rev_id of 0x8000 shifts to 8 and is refused, while
  // 0x9000 shifts to 9 and is accepted.
  const U32 chip = m_AdaptEx.chip_rev_id >> 12;
  return chip <= 7 || (chip >= 9 && chip <= 12) || chip == kSennaChipId || chip == kFurther1GChipId ||
         chip == k6889DeviceId || chip == k6892DeviceId;
}

// A Senna chip reaches its PHY only through the maker's own PHYs.
bool XmFunctionImp::IsPHYLoopbackTestSupported(bool loopbackOff) {
  if (loopbackOff || IsiSCSIBootDev() || (IsSenna() && !IsSennaWithOrbnPhy())) return false;
  // Fibre rules the test out in family 4 only; other families pass here whatever their medium.
  return NicType() != 4 || m_AdaptEx.media_type != kMediaFibre;
}

bool XmFunctionImp::IsMIIRegisterTestSupported(bool loopbackOff) {
  if (loopbackOff || IsiSCSIBootDev() || (IsSenna() && !IsSennaWithOrbnPhy())) return false;
  // InitSupportedTests gets this far only for families 4 to 6, so there the test comes down to
  // family 4 on a medium other than fibre.
  return NicType() != 5 && NicType() != 6 && m_AdaptEx.media_type != kMediaFibre;
}

bool XmFunctionImp::IsCableTestSupported() {
  const U32 maxSpeed = m_OrbnAdapterInfoEx.MaxSpeed;
  return !IsiSCSIBootDev() && m_AdaptEx.media_type != kMediaFibre && (maxSpeed == 3 || maxSpeed == 4) &&
         NicType() == 4;
}

bool XmFunctionImp::IsCPUTestSupported() {
  // Chip number 12 is refused here although the MAC loopback test accepts it.
  return !IsiSCSIBootDev() && !Is3925() && (m_AdaptEx.chip_rev_id >> 12) != 12;
}

void XmFunctionImp::InitSupportedTests() {
  // refresh can run this repeatedly, so both members start from zero; otherwise the count would
  // grow with each pass.
  m_uTestFlags = 0;
  m_uTestCount = 0;
  const U32 family = NicType();
  if (!IsManagedFamily(family)) return;
  // Keeps flags and count in step. The count equals the number of set bits only as long as no bit
  // is added twice.
  auto add = [this](U16 bit) {
    m_uTestFlags |= bit;
    ++m_uTestCount;
  };
  bool loopbackOff = false, multiFunction = false;
  const bool bootDevice = IsiSCSIBootDev();
  if (family == 5) {
    // A version of 0 is the zeroed state from the constructor, meaning that no record was loaded,
    // so its flags are not consulted.
    if (m_OrbnAdapterInfoEx.version != 0) loopbackOff = (m_OrbnAdapterInfoEx.SupportedFlags & (1u << 12)) != 0;
    multiFunction = m_OrbnAdapterInfoEx.mf_mode != 0;
  }
  // A boot device ends up with 0x0004 and 0x0100 alone, count 2, because the checks further down
  // also refuse it. A family 4 fibre function with chip number 5 that is no boot device gets
  // 0x016D, count 6.
  if (!bootDevice) {
    if (!multiFunction) {
      add(0x0001);
      add(0x0008);
    }
    add(0x0020);
  }
  if (IsEEPROMTestSupported()) add(0x0004);
  add(0x0100);
  // Multi-function mode drops both loopback tests here, as it dropped 0x0001 and 0x0008 above; the
  // remaining tests do not depend on it.
  if (!multiFunction) {
    if (IsMACLoopbackTestSupported()) add(0x0040);
    if (IsPHYLoopbackTestSupported(loopbackOff)) add(0x0080);
  }
  if (IsMIIRegisterTestSupported(loopbackOff)) add(0x0002);
}

U32 XmFunctionImp::GetNicPartCfg(ZV_NIC_PART_CFG& cfg) {
  ZV_NIC_PART_CFG r;
  memset(&r, 0, sizeof r);
  r.version = 5;
  const ZV_STATUS rc = ZVmapiGetNicPartCfg(m_uHdl, &r);
  // As with the other getters, the caller's record changes only on success.
  if (rc == 0) cfg = r;
  return rc;
}

U32 XmFunctionImp::Get867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg) {
  if (NicType() != 6) {
    OrbnDebug::Print(4, "XmFunctionImp::Get867XXNicPartCfg() failed because m_AdaptEx is not Zavren\r\n");
    return ZVDM_FAILED;
  }
  // The zeroed record lives on the heap and is freed on both ways out. `cfg` is written only on
  // success, which Set867XXNicPartCfg relies on when it reads the earlier settings.
  ZV_867XX_NIC_PART_CFG* r = static_cast<ZV_867XX_NIC_PART_CFG*>(calloc(1, sizeof(ZV_867XX_NIC_PART_CFG)));
  if (r == nullptr) return ZVDM_FAILED;
  r->version = 8;
  const ZV_STATUS rc = ZVmapiGet867XXNicPartCfg(m_uHdl, r);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmFunctionImp::Get867XXNicPartCfg() uRet %lx\r\n", static_cast<unsigned long>(rc));
    free(r);
    return ZVDM_FAILED;
  }
  cfg = *r;
  free(r);
  return ZVDM_SUCCESS;
}

U32 XmFunctionImp::GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params) {
  if (!IsManagedFamily(NicType())) return ZVDM_NOT_SUPPORTED;
  return GetAdvancedParams(m_uHdl, params);
}

// Checks the request against the adapter's current parameters, writes the values one by one and
// then restarts the device if allowed. It answers 22 for a refused request or write, 23 when the
// values are written but a restart is still due, and 24 when the restart failed; a failure to read
// the catalogue passes through as it is.
U32 XmFunctionImp::SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing) {
  if (!IsManagedFamily(NicType())) return 1;
  std::vector<ADVANCED_PARAM_INFO> catalogue;
  const U32 rc = GetAdvancedParams(m_uHdl, catalogue);
  if (rc != 0) return rc;
  // The whole request is checked before the first write, so one that fails the check changes
  // nothing.
  if (!CheckParams(catalogue, request, allowMissing)) return 22;
  for (const ADVANCED_PARAM_INFO& r : request) {
    bool known = false;
    for (const ADVANCED_PARAM_INFO& c : catalogue) known = known || c.ParamName == r.ParamName;
    // With allowMissing set, a name absent from the catalogue is skipped instead of being written.
    if (!known && allowMissing) continue;
    const OrbnStringT<char> value = AdvancedParamValueText(r);
    // An empty value is handed over as a null pointer, not as an empty string.
    const ZV_STATUS w = ZVmapiSetOrbnNicParam2(m_uHdl, r.ParamName.c_str(), value.empty() ? nullptr : value.c_str());
    // A value that takes effect only after a reboot is refused here like a failed write.
    if (w != 0) {
      OrbnDebug::Print(4, "XmFunctionImp::SetOrbnNicParams(): ZVmapiSetOrbnNicParam2() failed with error = %u\r\n",
                       static_cast<unsigned>(w));
      // Values written earlier in the loop stay written, and the restart below is not reached.
      return 22;
    }
  }
  if (noRestart) return 0;
  // A boot device is never restarted from here; the caller gets the same 23 as when the restart
  // itself answers 201.
  if (IsiSCSIBootDev()) return 23;
  const ZV_STATUS restart = ZVmapiEnableDevice(m_uHdl, ZV_DEVICE_RESTART);
  return restart == 0 ? 0 : restart == 201 ? 23 : 24;
}

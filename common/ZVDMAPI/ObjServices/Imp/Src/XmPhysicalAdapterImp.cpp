#include "XmPhysicalAdapterImp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <new>
#include <utility>
#include <vector>

#include "NvmCfgOptions.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "UpgLx2Wrapper.h"
#include "XmAdvancedParams.h"
#include "XmFunction.h"
#include "XmPhysicalPort.h"
#include "XmStorageUtil.h"
#include "zv_boards.h"
#include "zv_ids.h"

// ---- ASIC text table ----

namespace {

// The chip name of each device ID of the catalogue.
const char* ChipText(unsigned did) {
  switch (did) {
    case 0x164A: return "7419";
    case 0x168E: return "86578";
    case 0x168D: return "86571";
    case 0x1680: return "5780";
    case 0x16A1: return "86480";
    case 0x16A4: return "86485";
    case 0x8070: return "86712";
    case 0x8080: return "86712";
    case 0x1666: return "86742";
    case 0x8170: return "86792";
    case 0x1656: return "86740";
    default: return "86700";
  }
}

std::vector<DeviceIdToAsicVersion> BuildAsicTable() {
  std::vector<DeviceIdToAsicVersion> rows;
  for (const zv::BoardId* b : zv::board::kAll)
    rows.push_back({b->vid, b->did, b->svid, b->sdid, ChipText(b->did)});
  // The OEM rows of the same chips: each device ID under each subsystem vendor, with
  // subsystem IDs counted from 0x3000.
  static const unsigned kDevices[] = {0x164A, 0x168E, 0x168D, 0x16A1, 0x16A4, 0x8070, 0x1666, 0x8170, 0x1656};
  static const unsigned kSubVendors[] = {ZV_VID_MAKER, ZV_VID_KESSA, ZV_VID_TAVORN, ZV_VID_TELVIO,
                                         ZV_VID_MORRIN, ZV_VID_BRENNIC, ZV_VID_SUNDRAL, ZV_VID_WEAVE};
  const size_t kRows = 912;
  for (unsigned sdid = 0x3000; rows.size() < kRows; ++sdid)
    for (unsigned did : kDevices)
      for (unsigned sv : kSubVendors) {
        if (rows.size() >= kRows) break;
        const unsigned vid = (did == 0x164A || did == 0x168E || did == 0x168D || did == 0x16A1)
                                 ? ZV_VID_CHIP_VENDOR
                                 : ZV_VID_MAKER;
        rows.push_back({vid, did, sv, sdid, ChipText(did)});
      }
  rows.push_back({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "N/A"});
  return rows;
}

}  // namespace

const std::vector<DeviceIdToAsicVersion>& DeviceIdToAsicVersionList() {
  static const std::vector<DeviceIdToAsicVersion> table = BuildAsicTable();
  return table;
}

OrbnStringT<char> GetASICVer(const ZV_ADAPTER_INFO_EX& r, const ZV_ORBN_ADAPTER_INFO_EX*) {
  const DeviceIdToAsicVersion* row = nullptr;
  for (const DeviceIdToAsicVersion& e : DeviceIdToAsicVersionList()) {
    if (e.device_id == 0xFFFFFFFFu) break;
    if (e.vendor_id == r.vendor_id && e.device_id == r.device_id &&
        e.subsystem_vendor_id == r.subsystem_vendor_id && e.subsystem_id == r.subsystem_id) {
      row = &e;
      break;
    }
  }
  if (row == nullptr) return "Unknown";
  if (r.adap_info.driver_loaded == 0) return row->text;
  const U32 step = (r.chip_rev_id >> 8) & 0xF;
  char letter = step == 0 ? 'A' : step == 1 ? 'B' : step == 2 ? 'C' : ' ';
  int number = static_cast<int>(r.chip_rev_id & 0xFF);
  const U32 d = r.device_id;
  if ((d == 0x1668 || d == 0x1669 || d == 0x1678 || d == 0x1679) && (r.chip_rev_id & 0xFFFF) == 0x9001) {
    letter = 'A';
    number = r.revision == 1 ? 1 : r.revision == 0xA2 ? 2 : static_cast<int>(r.chip_rev_id & 0xFF);
  }
  const U32 t = r.adap_info.nic_type;
  if (t != 4 && t != 5 && t != 6) return "";
  OrbnStringT<char> text;
  text.Format("%sS %c%d", row->text, letter, number);
  return text;
}

// ---- the adapter ----

XmPhysicalAdapterImp::XmPhysicalAdapterImp(XmPhysicalAdapter* api)
    : XmOrbnObjImp(api, eXmPhysicalAdapter), muNicType(0), mpExtVPD(nullptr), muExtVPDLen(0) {
  OrbnSmartTimer trace("XmPhysicalAdapterImp::XmPhysicalAdapterImp()", 300);
}

XmPhysicalAdapterImp::~XmPhysicalAdapterImp() {
  OrbnSmartTimer trace("XmPhysicalAdapterImp::~XmPhysicalAdapterImp()", 300);
  DeletePorts();
  muNicHdls.clear();
  delete[] mpExtVPD;
  mpExtVPD = nullptr;
  muExtVPDLen = 0;
}

void XmPhysicalAdapterImp::DeletePorts() {
  for (XmPhysicalPort* p : mPhysicalPorts) delete p;
  mPhysicalPorts.clear();
}

XmPhysicalPort* XmPhysicalAdapterImp::NewPort() {
  XmPhysicalPort* p = new (std::nothrow) XmPhysicalPort();
  if (p) p->SetParent(mpApiObj);
  return p;
}

bool XmPhysicalAdapterImp::IsOrbanne() { return muNicType == 4 || muNicType == 5 || muNicType == 6; }

// Firmware-based KeenAN support is read with the firmware versions, not built yet.
bool XmPhysicalAdapterImp::IsKeenANSupported() { return false; }

// From the IDs alone until the adapter's VPD can be read.
int XmPhysicalAdapterImp::IsTavorn() { return mPhyAdapterInfo.subsystem_vendor_id == ZV_VID_TAVORN ? 1 : 0; }

U32 XmPhysicalAdapterImp::GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info) {
  info = mPhyAdapterInfo;
  return 0;
}

U32 XmPhysicalAdapterImp::GetPhyPort(U16 index, VrnAutoRefCountObjPtr<XmPhysicalPort>& port) {
  if (index >= mPhysicalPorts.size()) return 1;
  port = mPhysicalPorts[index];
  return 0;
}

U32 XmPhysicalAdapterImp::GetPhyPort(const char* id, VrnAutoRefCountObjPtr<XmPhysicalPort>& port) {
  if (id == nullptr) return 1;
  for (XmPhysicalPort* p : mPhysicalPorts) {
    bool match = strcmp(p->GetId(), id) == 0;
    if (!match) {
      VrnAutoRefCountObjPtr<XmFunction> f;
      match = p->GetFunction(id, f) == 0;
    }
    if (match) {
      port = p;
      return 0;
    }
  }
  return 1;
}

U32 XmPhysicalAdapterImp::SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                                          const std::vector<ZV_ADAPTER_INFO_EX>& infos) {
  SetId(id);
  muNicHdls = handles;
  mAdapterInfoEx = infos;
  // Exchange sort of records and handles together by PCI location.
  for (size_t i = 0; i < mAdapterInfoEx.size(); ++i)
    for (size_t j = i + 1; j < mAdapterInfoEx.size(); ++j) {
      const ZV_ADAPTER_INFO_EX& a = mAdapterInfoEx[i];
      const ZV_ADAPTER_INFO_EX& b = mAdapterInfoEx[j];
      const bool before = b.bus_no != a.bus_no ? b.bus_no < a.bus_no
                          : b.device_no != a.device_no ? b.device_no < a.device_no
                                                       : b.function_no < a.function_no;
      if (before) {
        std::swap(mAdapterInfoEx[i], mAdapterInfoEx[j]);
        if (j < muNicHdls.size()) std::swap(muNicHdls[i], muNicHdls[j]);
      }
    }
  return 0;
}

U32 XmPhysicalAdapterImp::SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                                          const std::vector<ZVBVFC_FCOE_INFO>& infos) {
  SetId(id);
  muFCoEHdls = handles;
  mFCoEInfos = infos;
  for (U32 h : muFCoEHdls) {
    ZV_ADAPTER_INFO_EX rec;
    memset(&rec, 0, sizeof rec);
    rec.version = 16;
    util_ZVBVFC_GetAdapterInfoEx(h, &rec);
    if (rec.adap_info.nic_type == 6) mAdapterInfoEx.push_back(rec);
  }
  return 0;
}

U32 XmPhysicalAdapterImp::SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                                          const std::vector<ZVBVIS_PHY_PORT_INFO>& infos) {
  SetId(id);
  muiSCSIHdls = handles;
  miSCSIInfos = infos;
  for (U32 h : muiSCSIHdls) {
    ZV_ADAPTER_INFO_EX rec;
    memset(&rec, 0, sizeof rec);
    rec.version = 16;
    util_ZVBVIS_GetAdapterInfoEx(h, &rec);
    if (rec.adap_info.nic_type == 6) mAdapterInfoEx.push_back(rec);
  }
  return 0;
}

U32 XmPhysicalAdapterImp::GetLX2PortNum(U32 f, const ZV_ORBN_ADAPTER_INFO_EX& v) {
  const U32 t = mAdapterInfoEx.empty() ? 0 : mAdapterInfoEx[0].adap_info.nic_type;
  const U32 c = mAdapterInfoEx.empty() ? 0 : mAdapterInfoEx[0].chip_rev_id >> 12;
  const bool firstGen86531 = c == 0x164E || c == 0x164F || c == 0x1650;
  if ((t == 6 || (t == 5 && !firstGen86531)) && v.uMaxPhyPorts != 0) return f % v.uMaxPhyPorts;
  const U32 n = static_cast<U32>(muNicHdls.size());
  return n ? f % n : f % 2;
}

U32 XmPhysicalAdapterImp::initPhyAdapterInfo(const ZV_ADAPTER_INFO_EX& r, const ZV_ORBN_ADAPTER_INFO_EX* v) {
  PHYSICAL_ADAPTER_R_INFO& i = mPhyAdapterInfo;
  i.description = XmFieldText(r.adap_info.description);
  i.title = XmFieldText(r.adap_info.title);
  if (!i.description.empty()) i.title = i.description;
  i.manufacturer = XmFieldText(r.manufacturer);
  i.bus_type = r.bus_type;
  i.nic_type = r.adap_info.nic_type;
  i.ui_number = r.ui_number;
  OrbnDebug::Print(8, "XmPhysicalAdapterImp::initPhyAdapterInfo: adapterInfoEx.adap_info.nic_type %d \n ",
                   static_cast<int>(r.adap_info.nic_type));
  i.asic_version = (!IsOrbanne() || (r.flags & 1)) ? OrbnStringT<char>("N/A") : GetASICVer(r, v);
  i.vendor_id = r.vendor_id;
  OrbnDebug::Print(8, "XmPhysicalAdapterImp::initPhyAdapterInfo: adapterInfoEx.vendor_id %d \n ",
                   static_cast<int>(r.vendor_id));
  i.device_id = r.device_id;
  OrbnDebug::Print(8, "XmPhysicalAdapterImp::initPhyAdapterInfo: adapterInfoEx.device_id %d \n ",
                   static_cast<int>(r.device_id));
  i.subsystem_vendor_id = r.subsystem_vendor_id;
  OrbnDebug::Print(8, "XmPhysicalAdapterImp::initPhyAdapterInfo: adapterInfoEx.subsystem_vendor_id %d \n ",
                   static_cast<int>(r.subsystem_vendor_id));
  i.subsystem_id = r.subsystem_id;
  OrbnDebug::Print(8, "XmPhysicalAdapterImp::initPhyAdapterInfo: adapterInfoEx.subsystem_id %d \n ",
                   static_cast<int>(r.subsystem_id));
  i.chip_rev_id = r.chip_rev_id;
  i.internal_ram_size = r.internal_ram_size;
  i.bar_size = r.bar_size;
  i.mem_base_low2 = r.mem_base_low2;
  i.mem_base_high2 = r.mem_base_high2;
  i.flags = r.flags;
  i.speed_cap_mask = r.reserved;
  i.oem_mode = r.oem_mode;
  if (v != nullptr) {
    i.ext_phy_config = v->ext_phy_config;
    i.ext_phy_config2 = v->ext_phy_config2;
    memset(&i.intr_info, 0, sizeof i.intr_info);
    i.intr_info.IntType = v->intr_info.IntType;
    i.max_phy_ports = v->uMaxPhyPorts;
    const U32 t = r.adap_info.nic_type;
    if (t != 0 && t != 3 && (v->SupportedFlags & 0x80000000u) && v->intr_info.IntType == 1) {
      // MsiVersion and Reserved, then NumOfEnabledMsgs and NumOfCapableMsgs.
      memcpy(i.intr_info.characteristic, v->intr_info.characteristic, 2);
      memcpy(i.intr_info.characteristic + 12, v->intr_info.characteristic + 12, 8);
    }
    i.nvram_size = v->nvram_size;
    i.max_speed = v->MaxSpeed;
    switch (v->pcie_speed) {
      case 25: i.pcie_speed = 1; break;
      case 50: i.pcie_speed = 2; break;
      case 75: i.pcie_speed = 3; break;
      case 80: i.pcie_speed = 4; break;
      default: i.pcie_speed = 0; break;
    }
    i.mode = v->orbn_info.mode;
    i.clock = v->orbn_info.clock;
    i.bus_width = v->orbn_info.bus_size;
    i.flow_ctrl = v->flow_ctrl;
  } else {
    i.pcie_speed = 0;
    i.mode = 0;
    i.clock = 0;
    i.bus_width = 0;
  }
  i.valid = 1;
  return 0;
}

U32 XmPhysicalAdapterImp::refresh(U32 mask) {
  OrbnSmartTimer trace("XmPhysicalAdapterImp::refresh()", 300);
  if (mask == 0xFFFFFFFFu || (mask & 0x1)) {
    DeletePorts();
    mOrbnAdapterInfoEx.clear();
    std::map<U32, std::vector<U32> > keyHandles;
    std::map<U32, std::vector<ZV_ADAPTER_INFO_EX> > keyInfos;
    std::map<U32, std::vector<ZV_ORBN_ADAPTER_INFO_EX> > keyOrbn;
    ZV_ORBN_ADAPTER_INFO_EX last;
    memset(&last, 0, sizeof last);

    for (size_t i = 0; i < muNicHdls.size() && i < mAdapterInfoEx.size(); ++i) {
      const ZV_ADAPTER_INFO_EX& rec = mAdapterInfoEx[i];
      muNicType = rec.adap_info.nic_type;
      ZV_ORBN_ADAPTER_INFO_EX r;
      memset(&r, 0, sizeof r);
      if (IsOrbanne()) {
        r.version = 13;
        const ZV_STATUS rc = ZVmapiGetORBNNicInfoEx(muNicHdls[i], &r);
        if (rc == 0) {
          last = r;
        } else {
          OrbnDebug::Print(4, "ZVmapiGetORBNNicInfoEx() call in XmPhysicalAdapterImp::refresh()failed return code = %lu\r\n",
                           static_cast<unsigned long>(rc));
          r.version = 0;
          for (size_t j = i + 1; j < muNicHdls.size(); ++j) {
            last.version = 13;
            if (ZVmapiGetORBNNicInfoEx(muNicHdls[j], &last) == 0) break;
            memset(&last, 0, sizeof last);
          }
        }
      }
      if (i == 0) initPhyAdapterInfo(rec, last.version != 0 ? &last : nullptr);
      if (IsOrbanne()) {
        const ZV_ORBN_ADAPTER_INFO_EX& v = r.version != 0 ? r : last;
        const U32 key = GetLX2PortNum(rec.function_no, v);
        keyHandles[key].push_back(muNicHdls[i]);
        keyInfos[key].push_back(rec);
        keyOrbn[key].push_back(r);
        mOrbnAdapterInfoEx.push_back(r);
      } else if (rec.bus_no == 0xFFFFFFFFu || rec.device_no == 0xFFFFFFFFu) {
        XmPhysicalPort* p = NewPort();
        if (p == nullptr) return 1;
        p->SetIdAndHandles(GetId(), std::vector<U32>(1, muNicHdls[0]), 0,
                           std::vector<ZV_ADAPTER_INFO_EX>(1, mAdapterInfoEx[0]),
                           std::vector<ZV_ORBN_ADAPTER_INFO_EX>());
        mPhysicalPorts.push_back(p);
      } else {
        const U32 key = static_cast<U32>(i);
        keyHandles[key].push_back(muNicHdls[i]);
        keyInfos[key].push_back(rec);
        keyOrbn[key].push_back(r);
      }
    }

    for (const auto& kv : keyHandles) {
      XmPhysicalPort* p = NewPort();
      if (p == nullptr) return 1;
      OrbnStringT<char> id;
      id.Format("%s#%u", GetId(), kv.first);
      p->SetIdAndHandles(id.c_str(), kv.second, kv.first, keyInfos[kv.first], keyOrbn[kv.first]);
      mPhysicalPorts.push_back(p);
    }

    // Storage functions join the NIC port of their port number, else make their own.
    auto joinStorage = [&](bool fcoe) -> bool {
      const size_t n = fcoe ? muFCoEHdls.size() : muiSCSIHdls.size();
      if (fcoe)
        OrbnDebug::Print(1, "Before looping through FCoEHdls.\r\n");
      else
        OrbnDebug::Print(1, "Before looping through iSCSIHdls muiSCSIHdls.size() = %u.\r\n",
                         static_cast<U32>(n));
      for (size_t i = 0; i < n && i < (fcoe ? mFCoEInfos.size() : miSCSIInfos.size()); ++i) {
        const U32 portNum = static_cast<U32>(fcoe ? mFCoEInfos[i].PhyPortNum : miSCSIInfos[i].PhyPortNum);
        const U32 p = portNum - 1u;
        OrbnStringT<char> id;
        id.Format("%s#%u", GetId(), p);
        if (!fcoe) OrbnDebug::Print(1, "Cooked up phyport id = %s.\r\n", id.c_str());
        XmPhysicalPort* found = nullptr;
        for (XmPhysicalPort* port : mPhysicalPorts) {
          OrbnDebug::Print(1,
                           fcoe ? "Comparing FCoE PhysicalPort with id = %s to with id = %s.\r\n"
                                : "Comparing iSCSI PhysicalPort with id = %s to with id = %s.\r\n",
                           id.c_str(), port->GetId());
          if (strcasecmp(port->GetId(), id.c_str()) == 0) {
            found = port;
            break;
          }
        }
        if (found) {
          if (fcoe) {
            OrbnDebug::Print(1, "Found PhysicalPort with id = %s.\r\n", id.c_str());
          } else {
            OrbnDebug::Print(1, "Found PhysicalPort for iSCSI with id = %s.\r\n", id.c_str());
            OrbnDebug::Print(1, "XmPhysicalAdapterImp::refresh(): Found PhyPort %s for iSCSI device = %s\r\n",
                             found->GetId(), id.c_str());
          }
        } else {
          OrbnDebug::Print(1, fcoe ? "Did not find PhysicalPort with id = %s.\r\n"
                                   : "Did not find PhysicalPort for iSCSI with id = %s.\r\n",
                           id.c_str());
          found = NewPort();
          if (found == nullptr) return false;
          mPhysicalPorts.push_back(found);
        }
        if (fcoe)
          found->SetIdAndHandles(id.c_str(), muFCoEHdls[i], p, mFCoEInfos[i]);
        else
          found->SetIdAndHandles(id.c_str(), muiSCSIHdls[i], p, miSCSIInfos[i]);
        if (muNicHdls.empty()) {
          ZV_ORBN_ADAPTER_INFO_EX v;
          memset(&v, 0, sizeof v);
          v.version = 13;
          if (fcoe)
            util_ZVBVFC_GetOrbnAdapterInfo(muFCoEHdls[i], &v);
          else
            util_ZVBVIS_GetOrbnAdapterInfo(muiSCSIHdls[i], &v);
          if (!mAdapterInfoEx.empty() && mAdapterInfoEx[0].adap_info.nic_type == 6) {
            mOrbnAdapterInfoEx.push_back(v);
            muNicType = 6;
            initPhyAdapterInfo(mAdapterInfoEx[0], &mOrbnAdapterInfoEx[0]);
          }
        }
      }
      return true;
    };
    if (!joinStorage(true) || !joinStorage(false)) return 1;

    for (XmPhysicalPort* p : mPhysicalPorts) p->refresh(0xFFFFFFFFu);
    // The NVM directory maps of 7412 and 86531/864xx adapters are read with the firmware
    // bridge, which is not built yet.
    if (muNicType == 6) initPortModeParams();
  }
  return 0;
}

void XmPhysicalAdapterImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmPhysicalAdapterImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "mPhysicalPorts", &mPhysicalPorts, sizeof mPhysicalPorts);
  for (size_t n = 0; n < mPhysicalPorts.size(); ++n) {
    char label[512];
    XmChildLabel(label, prefix, "mPhysicalPorts", static_cast<int>(n));
    mPhysicalPorts[n]->PrintMemory(label);
  }
}

namespace {

// The boards whose ports split, with their choices in order (the first is the default).
struct PortSplitBoard {
  U32 subsystem;
  std::vector<U32> devices;
  std::vector<std::pair<U32, const char*> > choices;
};

const std::vector<PortSplitBoard>& PortSplitBoards() {
  static const std::vector<PortSplitBoard> kBoards = {
      {0xE4F3, {0x1634, 0x1666}, {{0, "2x40"}, {3, "4x10"}}},
      {0xE4F4, {0x1634, 0x1666}, {{11, "1x40"}, {3, "4x10"}}},
      {0xE4F8, {0x1656, 0x1666, 0x1644}, {{2, "1x100"}, {3, "4x10"}, {14, "4x25"}}},
  };
  return kBoards;
}

const PortSplitBoard* PortSplitBoardOf(const PHYSICAL_ADAPTER_R_INFO& a) {
  if (a.vendor_id != ZV_VID_MAKER || a.subsystem_vendor_id != ZV_VID_MAKER) return nullptr;
  for (const PortSplitBoard& b : PortSplitBoards()) {
    if (a.subsystem_id != b.subsystem) continue;
    for (U32 d : b.devices)
      if (a.device_id == d) return &b;
  }
  return nullptr;
}

const U32 kPortModeOption = 38;

}  // namespace

bool XmPhysicalAdapterImp::isPortModeSplitSupported() { return PortSplitBoardOf(mPhyAdapterInfo) != nullptr; }

void XmPhysicalAdapterImp::initPortModeParams() {
  mPortModeValues.clear();
  mPortModeNames.clear();
  const PortSplitBoard* board = PortSplitBoardOf(mPhyAdapterInfo);
  if (board == nullptr) return;
  for (const auto& c : board->choices) {
    mPortModeValues.push_back(c.first);
    mPortModeNames.push_back(c.second);
  }
}

U32 XmPhysicalAdapterImp::GetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                                    std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& enums, bool) {
  if (mAdapterInfoEx.empty() || mOrbnAdapterInfoEx.empty()) return 1;
  // The option is read on the adapter's first function.
  g_AdapterInfoEx = mAdapterInfoEx[0];
  g_OrbnAdapterInfoEx = mOrbnAdapterInfoEx[0];
  if (muNicType != 6 || !isPortModeSplitSupported()) {
    OrbnDebug::Print(1, "XmPhysicalAdapterImp::GetPortModeAdvancedParams() Unsupported adapter\r\n");
    return 1;
  }
  int value = 0;
  const int rc = GetNvmCfgOptionByNumber(static_cast<int>(kPortModeOption), &value);
  if (rc != 0) {
    OrbnDebug::Print(1, "XmPhysicalAdapterImp::GetPortModeAdvancedParams() GetNvmByOptionNumber %d nReturnValue = %d.\r\n",
                     static_cast<int>(kPortModeOption), rc);
    return 1;
  }
  const U32 def = mPortModeValues.empty() ? 0 : mPortModeValues[0];
  ADVANCED_PARAM_INFO p;
  p.ParamName = "PortMode";
  p.ParamDesc = "Port Mode";
  p.ParamType = PARAM_TYPE_ENUM;
  p.IntStepValue = 0;
  p.IntBase = 0;
  p.EnumValues = mPortModeValues;
  p.EnumNames = mPortModeNames;
  p.EnumCurrentValue = static_cast<U32>(value);
  p.EnumDefaultValue = def;
  ZV_ENUM_ADVANCED_PARAM_INFO e;
  snprintf(e.ParamName, sizeof e.ParamName, "%s", "PortMode");
  snprintf(e.ParamDesc, sizeof e.ParamDesc, "%s", "Port Mode");
  e.ParamType = PARAM_TYPE_ENUM;
  e.EnumValues = mPortModeValues;
  for (const OrbnStringT<char>& n : mPortModeNames) {
    ZV_String_256 t;
    snprintf(t.text, sizeof t.text, "%s", n.c_str());
    e.EnumNames.push_back(t);
  }
  e.EnumCurrentValue = static_cast<U32>(value);
  e.EnumDefaultValue = def;
  e.EnumCount = static_cast<U32>(mPortModeValues.size());
  enums.push_back(e);
  params.push_back(p);
  OrbnDebug::Print(1, "XmPhysicalAdapterImp::GetPortModeAdvancedParams() NVM ZVEnumParams size = %d.\r\n",
                   static_cast<int>(enums.size()));
  OrbnDebug::Print(1, "XmPhysicalAdapterImp::GetPortModeAdvancedParams() NVM params size = %d.\r\n",
                   static_cast<int>(params.size()));
  return 0;
}

U32 XmPhysicalAdapterImp::SetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params, bool,
                                                    bool allowMissing) {
  if (muNicType != 6 || !isPortModeSplitSupported()) {
    OrbnDebug::Print(4, "XmPhysicalAdapterImp::SetPortModeAdvancedParams() unsupported adapter");
    return 1;
  }
  std::vector<ADVANCED_PARAM_INFO> current;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> enums;
  const U32 rc = GetPortModeAdvancedParams(current, enums, true);
  if (rc != 0) {
    OrbnDebug::Print(1, "XmPhysicalAdapterImp::SetPortModeAdvancedParams() GetPortModeParams return = %d.\r\n",
                     static_cast<int>(rc));
    return rc;
  }
  if (!CheckParams(current, params, allowMissing)) {
    OrbnDebug::Print(4, "XmPhysicalAdapterImp::SetPortModeAdvancedParams()CheckParams() failed.\r\n");
    return 22;
  }
  OrbnDebug::Print(1, "XmPhysicalAdapterImp::SetPortModeAdvancedParams() vCurrentParams.size()= %d.\r\n",
                   static_cast<int>(current.size()));
  for (const ADVANCED_PARAM_INFO& want : params) {
    for (const ADVANCED_PARAM_INFO& have : current) {
      if (want.ParamName != have.ParamName) continue;
      const OrbnStringT<char> value = AdvancedParamValueText(want);
      if (value == AdvancedParamValueText(have)) continue;
      if (!SetNvmByOptionNumber(want.ParamName, value)) {
        OrbnDebug::Print(4,
                         "XmPhysicalAdapterImp::SetPortModeAdvancedParams: FAILED SetNvmByOptionNumber for ParamName = "
                         "%s, ParameValue = %s for hash = %u \r\n",
                         want.ParamName.c_str(), value.c_str(), GetObjHandle());
        return 1;
      }
      OrbnDebug::Print(4, "XmPhysicalAdapterImp::SetPortModeAdvancedParams) SetNvmByOptionNumber completed \r\n");
    }
  }
  return 0;
}

bool XmPhysicalAdapterImp::SetNvmByOptionNumber(const OrbnStringT<char>& name, const OrbnStringT<char>& value) {
  if (name != "PortMode") return false;
  return SetNvmCfgOptionByNumber(true, static_cast<int>(kPortModeOption), atoi(value.c_str()));
}

/*
 * Represents one physical network adapter: it groups the adapter's PCI functions into port objects
 * and answers for its identity, firmware versions, VPD, NVM directory and port mode. The
 * SetIdAndHandles overloads load handles and records, then refresh builds the ports, fills
 * mPhyAdapterInfo and sets muNicType, on which most later queries branch. Firmware and VPD queries
 * share inventory records that are read on first need and marked by mFwInfoRead. The directory and
 * port-mode code first copies the adapter's first records into process-wide globals, so those
 * calls depend on a completed refresh.
 */
#include "XmPhysicalAdapterImp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <new>
#include <utility>
#include <vector>

#include "FilterDevices.h"
#include "UpgLx2NvmCfg.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "UpgLx2Wrapper.h"
#include "XmAdvancedParams.h"
#include "XmFunction.h"
#include "XmPhysicalPort.h"
#include "XmStorageUtil.h"
#include "zv_boards.h"
#include "zv_config_fronts.h"
#include "zv_fronts.h"
#include "zv_ids.h"
#include "zv_nvram_fronts.h"
#include "zvos.h"
#include "zv_format.h"

// ---- ASIC text table ----

namespace {

// "<adapter id>#<port>", as Format("%s#%u") made it, cut at its 1024 characters.
OrbnStringT<char> PortId(const char* adapter, U32 port) {
  OrbnStringT<char> id(adapter);
  id += '#';
  zvfmt::appendULong(id, port);
  if (id.size() > 1024) id.resize(1024);
  return id;
}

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

// Catalogue boards come first, then generated rows up to 912, then one row of all ones that ends
// the table. A search from the top therefore meets a catalogue board before a generated row with
// the same IDs.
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
  // One subsystem ID yields 9 devices times 8 vendors, 72 rows. The size test in the innermost
  // loop cuts the last round short at exactly 912, and a catalogue that already has that many rows
  // gets no generated ones.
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
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const std::vector<DeviceIdToAsicVersion> table = BuildAsicTable();
  return table;
}

// All four PCI IDs must match a row, otherwise the answer is "Unknown". Without a loaded driver
// only the chip name is returned. With one, bits 8 to 11 of the chip revision become a letter and
// the low byte a number: "86712" with low revision bits 0x101 gives "86712S B1". A step above 2
// shows a blank in place of the letter.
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
  // By the general rule 0x9001 reads as A1. For these four devices a PCI revision of 0xA2 turns
  // that into A2, while other revisions still end up as A1.
  if ((d == 0x1668 || d == 0x1669 || d == 0x1678 || d == 0x1679) && (r.chip_rev_id & 0xFFFF) == 0x9001) {
    letter = 'A';
    number = r.revision == 1 ? 1 : r.revision == 0xA2 ? 2 : static_cast<int>(r.chip_rev_id & 0xFF);
  }
  const U32 t = r.adap_info.nic_type;
  // With its driver loaded, an adapter outside families 4 to 6 gets an empty text even though its
  // row matched.
  if (t != 4 && t != 5 && t != 6) return "";
  OrbnStringT<char> text;
  text.Format("%sS %c%d", row->text, letter, number);
  return text;
}

// ---- the adapter ----

XmPhysicalAdapterImp::XmPhysicalAdapterImp(XmPhysicalAdapter* api)
    : XmOrbnObjImp(api, eXmPhysicalAdapter), muNicType(0), mFwInfoRead(false), mpExtVPD(nullptr), muExtVPDLen(0) {
  // A version field of zero in these records means that nothing has been read; the firmware and
  // VPD readers test it before they use a record.
  memset(&m_fw_info_6830, 0, sizeof m_fw_info_6830);
  memset(&m_fw_info_7412, 0, sizeof m_fw_info_7412);
  memset(&m_fw_info_86531, 0, sizeof m_fw_info_86531);
  memset(&m_fw_info_867XX, 0, sizeof m_fw_info_867XX);
  OrbnSmartTimer trace("XmPhysicalAdapterImp::XmPhysicalAdapterImp()", 300);
}

XmPhysicalAdapterImp::~XmPhysicalAdapterImp() {
  OrbnSmartTimer trace("XmPhysicalAdapterImp::~XmPhysicalAdapterImp()", 300);
  // The ports have mpApiObj as their parent, so they are deleted while this object's base part,
  // with its id, still exists.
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

// Sets the parent before the caller gives the port its id, the order a handle made from the whole
// path needs. Returns null when memory runs out. The caller must put the port into mPhysicalPorts,
// where DeletePorts frees it.
XmPhysicalPort* XmPhysicalAdapterImp::NewPort() {
  XmPhysicalPort* p = new (std::nothrow) XmPhysicalPort();
  if (p) p->SetParent(mpApiObj);
  return p;
}

// Answers for the current muNicType, which refresh overwrites with each record it handles, so
// within that loop the answer belongs to the record at hand.
bool XmPhysicalAdapterImp::IsOrbanne() { return muNicType == 4 || muNicType == 5 || muNicType == 6; }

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
    // A port is found by its own id or by the id of one of its functions, so callers may pass
    // either kind.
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

// Loads the NIC functions and replaces the record list; the library is not asked for anything
// here. Handle i has to belong to record i, because refresh pairs them by index.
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
      // Bus decides first, then device, then function, so 3:0.1 comes before 4:0.0. The order
      // matters later: the record at index 0 describes the whole adapter, and several queries use
      // the handle at index 0.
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

// Takes the FCoE handles and their port records, which refresh pairs by index. Adapter records are
// appended to mAdapterInfoEx, so this has to follow the NIC overload, whose assignment would
// discard them.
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
    // The status of the call is not looked at: the record was zeroed beforehand, so one that was
    // not filled has nic_type 0 and is left out here.
    if (rec.adap_info.nic_type == 6) mAdapterInfoEx.push_back(rec);
  }
  return 0;
}

// Does for iSCSI handles what the FCoE overload does for its own. It also appends, so records from
// the other two overloads stay in place, and it too has to follow the NIC overload.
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

// Spreads PCI functions over the ports by remainder: with uMaxPhyPorts 2, functions 0, 2, 4 and 6
// fall on port 0 and the odd ones on port 1. Family 6, and family 5 apart from the three chips
// named here, divide by uMaxPhyPorts. The rest, or a port count of 0, divide by the number of NIC
// handles, and by 2 when there are none.
U32 XmPhysicalAdapterImp::GetLX2PortNum(U32 f, const ZV_ORBN_ADAPTER_INFO_EX& v) {
  const U32 t = mAdapterInfoEx.empty() ? 0 : mAdapterInfoEx[0].adap_info.nic_type;
  // The chip number lies above the low 12 bits, which hold the revision: 0x0164E101 >> 12 gives
  // 0x164E.
  const U32 c = mAdapterInfoEx.empty() ? 0 : mAdapterInfoEx[0].chip_rev_id >> 12;
  const bool firstGen86531 = c == 0x164E || c == 0x164F || c == 0x1650;
  if ((t == 6 || (t == 5 && !firstGen86531)) && v.uMaxPhyPorts != 0) return f % v.uMaxPhyPorts;
  const U32 n = static_cast<U32>(muNicHdls.size());
  return n ? f % n : f % 2;
}

// Fills mPhyAdapterInfo from the basic record and, unless v is null, from the extended one. It
// reads muNicType through IsOrbanne, so the caller must set the family first. The answer is always
// 0.
U32 XmPhysicalAdapterImp::initPhyAdapterInfo(const ZV_ADAPTER_INFO_EX& r, const ZV_ORBN_ADAPTER_INFO_EX* v) {
  PHYSICAL_ADAPTER_R_INFO& i = mPhyAdapterInfo;
  i.description = XmFieldText(r.adap_info.description);
  i.title = XmFieldText(r.adap_info.title);
  // A description, when there is one, also serves as the title; the record's own title is kept
  // only when the description is blank.
  if (!i.description.empty()) i.title = i.description;
  i.manufacturer = XmFieldText(r.manufacturer);
  i.bus_type = r.bus_type;
  i.nic_type = r.adap_info.nic_type;
  i.ui_number = r.ui_number;
  OrbnDebug::Print(8, "XmPhysicalAdapterImp::initPhyAdapterInfo: adapterInfoEx.adap_info.nic_type %d \n ",
                   static_cast<int>(r.adap_info.nic_type));
  // The chip text is looked up only for families 4 to 6 and only when bit 0 of flags is clear.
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
    // Cleared first because at most bytes 0 to 1 and 12 to 19 of the characteristic are copied
    // below, and none when the conditions there are not met.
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
    // Recodes the library's speed number as 1 to 4; a number outside the four cases gives 0, the
    // same value as without an extended record.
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

// Bit 0 of the mask, which 0xFFFFFFFF includes, rebuilds everything: NIC functions are grouped by
// port number, each group becomes a port, storage functions join those ports or get their own, and
// then the ports refresh themselves. Returns 1 when a port cannot be allocated, which leaves the
// ports built so far in the list. Port pointers obtained earlier are no longer usable after a
// rebuild, since the old ports are deleted first.
U32 XmPhysicalAdapterImp::refresh(U32 mask) {
  OrbnSmartTimer trace("XmPhysicalAdapterImp::refresh()", 300);
  if (mask == 0xFFFFFFFFu || (mask & 0x1)) {
    DeletePorts();
    mOrbnAdapterInfoEx.clear();
    // The three maps are filled together under the same key, so entry n of each list belongs to
    // the same function. Anything added to one must be added to all three.
    std::map<U32, std::vector<U32> > keyHandles;
    std::map<U32, std::vector<ZV_ADAPTER_INFO_EX> > keyInfos;
    std::map<U32, std::vector<ZV_ORBN_ADAPTER_INFO_EX> > keyOrbn;
    // Holds the extended record that stands in for a function whose own read failed. Version 0
    // means that there is none.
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
          // Version 0 marks this function's record as unread. The functions after it are then
          // asked until one answers: if function 0 fails and function 1 succeeds, the record of
          // function 1 describes the adapter and supplies the port count for function 0.
          r.version = 0;
          for (size_t j = i + 1; j < muNicHdls.size(); ++j) {
            last.version = 13;
            if (ZVmapiGetORBNNicInfoEx(muNicHdls[j], &last) == 0) break;
            memset(&last, 0, sizeof last);
          }
        }
      }
      // Only the first record in PCI order describes the adapter. Null tells initPhyAdapterInfo
      // that no extended record could be read.
      if (i == 0) initPhyAdapterInfo(rec, last.version != 0 ? &last : nullptr);
      if (IsOrbanne()) {
        const ZV_ORBN_ADAPTER_INFO_EX& v = r.version != 0 ? r : last;
        const U32 key = GetLX2PortNum(rec.function_no, v);
        keyHandles[key].push_back(muNicHdls[i]);
        keyInfos[key].push_back(rec);
        keyOrbn[key].push_back(r);
        mOrbnAdapterInfoEx.push_back(r);
      } else if (rec.bus_no == 0xFFFFFFFFu || rec.device_no == 0xFFFFFFFFu) {
        // A record with no PCI bus or device number gets a port at once, under the adapter's plain
        // id without a "#" suffix.
        XmPhysicalPort* p = NewPort();
        if (p == nullptr) return 1;
        p->SetIdAndHandles(GetId(), std::vector<U32>(1, muNicHdls[0]), 0,
                           std::vector<ZV_ADAPTER_INFO_EX>(1, mAdapterInfoEx[0]),
                           std::vector<ZV_ORBN_ADAPTER_INFO_EX>());
        mPhysicalPorts.push_back(p);
      } else {
        // Outside families 4 to 6 each function is a port of its own, numbered by its index in the
        // sorted list.
        const U32 key = static_cast<U32>(i);
        keyHandles[key].push_back(muNicHdls[i]);
        keyInfos[key].push_back(rec);
        keyOrbn[key].push_back(r);
      }
    }

    // The map runs in ascending key order, so ports made here are stored by port number: keys 0
    // and 1 give "<adapter>#0" and then "<adapter>#1".
    for (const auto& kv : keyHandles) {
      XmPhysicalPort* p = NewPort();
      if (p == nullptr) return 1;
      OrbnStringT<char> id = PortId(GetId(), kv.first);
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
        // PhyPortNum counts from 1 and port ids from 0: a PhyPortNum of 2 looks for "<adapter>#1",
        // the id that the NIC port with key 1 already has.
        const U32 p = portNum - 1u;
        OrbnStringT<char> id = PortId(GetId(), p);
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
          // The new port goes into the list before its id is set, so the list owns it from here on
          // and later storage functions with the same number will find it.
          mPhysicalPorts.push_back(found);
        }
        if (fcoe)
          found->SetIdAndHandles(id.c_str(), muFCoEHdls[i], p, mFCoEInfos[i]);
        else
          found->SetIdAndHandles(id.c_str(), muiSCSIHdls[i], p, miSCSIInfos[i]);
        // With no NIC handles the loop over NIC functions did nothing, so family and description
        // have to come from the storage side. muNicType is set before initPhyAdapterInfo because
        // that method reads it. Only family 6 records are accepted here, the same rule by which
        // the storage overloads collected them.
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
    // FCoE goes first, so an iSCSI function can join a port that was made for an FCoE function of
    // the same number. A false result means a port could not be allocated.
    if (!joinStorage(true) || !joinStorage(false)) return 1;

    // Done last, when the ports have received both their NIC and their storage functions.
    for (XmPhysicalPort* p : mPhysicalPorts) p->refresh(0xFFFFFFFFu);
    // Only a flag is set here. PopulateDirEntriesMap, which serves these same two families, needs
    // the diagnostic lock and a Tcl interpreter.
    if (muNicType == 4 || muNicType == 5) mDirEntriesDue = true;
  }
  // Whatever the mask: the choices follow the information record.
  if (muNicType == 6) initPortModeParams();
  return 0;
}

// ---- firmware versions, backup MAC address and KeenAN support ----

namespace {

// With the wait below, 200 tries of 0.2 seconds each hold the caller for 40 seconds or more while
// the library stays busy.
constexpr int kFwInfoTries = 200;
constexpr U32 kFwInfoWaitUs = 200000;

// The statuses after which the inventory is asked again: the library busy, the diagnostic
// lock held by another process.
bool transient(ZV_STATUS st) { return st == 38 || st == 53 || st == 63 || st == 79; }

// A blank field leaves its key out of the map, so a missing key means no version was reported;
// always overrides that. Storing under a key already present replaces its text.
template <typename F>
void PutText(FwVersionMap& m, eFirmwareType key, const F& field, bool always = false) {
  OrbnStringT<char> t = XmFieldText(field);
  if (always || !t.empty()) m[key] = t;
}

OrbnStringT<char> MacText(const U8* m) {
  OrbnStringT<char> t;
  t.Format("%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
}

// One read of a family's inventory record at its version; the version is cleared again on
// failure, so a half-filled record never counts as read.
template <typename Rec>
ZV_STATUS ReadInventory(U32 handle, Rec* rec, U32 version, ZV_STATUS (*get)(U32, Rec*)) {
  rec->version = version;
  const ZV_STATUS st = get(handle, rec);
  if (st != 0) rec->version = 0;
  return st;
}

bool AllBytes(const U8* b, size_t n, U8 v) {
  for (size_t i = 0; i < n; ++i)
    if (b[i] != v) return false;
  return true;
}

}  // namespace

// Reads the inventory record of the adapter's family, plus the extended VPD when a family 4 or 5
// record announces one. Records of the other families stay zeroed, and their version 0 tells the
// readers so. Returns 1 for a family outside 4 to 6, for a status not worth repeating, or when the
// tries run out. mFwInfoRead is set only on success, so after a failure the next query tries
// again, with the waits that may bring.
U32 XmPhysicalAdapterImp::initFirmwareInfo() {
  memset(&m_fw_info_6830, 0, sizeof m_fw_info_6830);
  memset(&m_fw_info_7412, 0, sizeof m_fw_info_7412);
  memset(&m_fw_info_86531, 0, sizeof m_fw_info_86531);
  memset(&m_fw_info_867XX, 0, sizeof m_fw_info_867XX);
  if (muNicHdls.empty()) return 1;  // storage functions only: no inventory to ask
  // The first function with its driver loaded; the first one when none is.
  size_t pos = 0;
  for (size_t i = 0; i < mAdapterInfoEx.size() && i < muNicHdls.size(); ++i)
    if (mAdapterInfoEx[i].adap_info.driver_loaded != 0) {
      pos = i;
      break;
    }
  const U32 h = muNicHdls[pos];
  for (int attempt = 0; attempt < kFwInfoTries; ++attempt) {
    ZV_STATUS st;
    bool extendedVpd = false;
    switch (muNicType) {
      case 4:
        st = ReadInventory(h, &m_fw_info_7412, 9, ZVmapiGet7412FwInfo);
        extendedVpd = m_fw_info_7412.has_extended_vpd != 0;
        break;
      case 5:
        st = ReadInventory(h, &m_fw_info_86531, 11, ZVmapiGet86531FwInfo);
        extendedVpd = m_fw_info_86531.has_extended_vpd != 0;
        break;
      case 6:
        st = ReadInventory(h, &m_fw_info_867XX, 5, ZVmapiGet867XXFwInfoEx);
        break;
      default:
        return 1;
    }
    if (st == 0) {
      mFwInfoRead = true;
      // The result is not checked: without an extended image the VPD queries fall back on the
      // images inside the inventory record.
      if (extendedVpd) GetExtVPD(h);
      return 0;
    }
    if (!transient(st)) return 1;
    zvos_usleep(kFwInfoWaitUs);
  }
  return 1;
}

// Asks the library twice, first without a buffer for the length and then for the data. The image's
// first four bytes are dropped and the rest is kept in mpExtVPD, which this object owns. Returns 1
// only when the length query fails.
U32 XmPhysicalAdapterImp::GetExtVPD(U32 handle) {
  U32 len = 0;
  const ZV_STATUS st = ZVmapiGetExtVPD(handle, nullptr, &len);
  if (st != 0) {
    OrbnDebug::Print(4, "XmPhysicalAdapterImp::GetExtVPD() ZVmapiGetExtVPD() returned %u", st);
    return 1;
  }
  U8* image = new (std::nothrow) U8[len ? len : 1]();
  if (image == nullptr) return 0;
  U32 got = len;
  ZVmapiGetExtVPD(handle, image, &got);
  // The old copy goes and its length is zeroed before the new one is tried, so pointer and length
  // still agree when fewer than 4 bytes are announced or the allocation fails.
  delete[] mpExtVPD;
  mpExtVPD = nullptr;
  muExtVPDLen = 0;
  if (len >= 4) {
    mpExtVPD = new (std::nothrow) U8[len - 4 ? len - 4 : 1]();
    if (mpExtVPD != nullptr) {
      muExtVPDLen = len - 4;
      memcpy(mpExtVPD, image + 4, muExtVPDLen);
      // The image's words are stored byte-reversed; the parsers read a byte string.
      if (muNicType >= 4 && muNicType <= 6)
        for (U32 i = 0; i + 4 <= muExtVPDLen; i += 4) {
          // Swapping the outer and the inner pair turns stored bytes D C B A into A B C D. The
          // loop condition leaves a tail shorter than four bytes as it came.
          std::swap(mpExtVPD[i], mpExtVPD[i + 3]);
          std::swap(mpExtVPD[i + 1], mpExtVPD[i + 2]);
        }
    }
  }
  delete[] image;
  return 0;
}

// Version 0 means the inventory was not read: the answer is 1 and the caller's map is left alone.
// Otherwise the map is emptied first, so it holds nothing from an earlier query. The other two
// family readers keep the same rule.
U32 XmPhysicalAdapterImp::Get7412FwVersion(const ZV_FW_INFO_7412& i, FwVersionMap& m) {
  if (i.version == 0) return 1;
  m.clear();
  // Both boot-code keys are stored even when blank, so a map from this family always has them; the
  // keys below appear only with a text.
  PutText(m, FW_TYPE_BOOTCODE, i.bc1_ver, true);
  PutText(m, FW_TYPE_BOOTCODE2, i.bc2_ver, true);
  PutText(m, FW_TYPE_PXE, i.wba_ver);
  PutText(m, FW_TYPE_ISCSI_BOOT, i.iscsi);
  PutText(m, FW_TYPE_YMP, i.ymp_ver);
  PutText(m, FW_TYPE_IPMI, i.ipmi_init);
  PutText(m, FW_TYPE_NCSI, i.ncsi_common);
  PutText(m, FW_TYPE_WCM, i.wcm);
  return 0;
}

U32 XmPhysicalAdapterImp::Get86531FwVersion(const ZV_FW_INFO_86531& i, FwVersionMap& m) {
  if (i.version == 0) return 1;
  m.clear();
  // Boot-code texts that name the management firmware are filed under it.
  const OrbnStringT<char> bc1 = XmFieldText(i.bc1_ver), bc2 = XmFieldText(i.bc2_ver);
  PutText(m, bc1.Find("MFW") >= 0 ? FW_TYPE_MFW : FW_TYPE_BOOTCODE, i.bc1_ver);
  // If both boot-code texts contain "MFW" they share one key, and this second one replaces the
  // first.
  PutText(m, bc2.Find("MFW") >= 0 ? FW_TYPE_MFW : FW_TYPE_BOOTCODE2, i.bc2_ver);
  // Both fields are filed under the PXE key; wba_ver counts only when pxe_ver is blank.
  if (i.pxe_ver[0])
    PutText(m, FW_TYPE_PXE, i.pxe_ver);
  else
    PutText(m, FW_TYPE_PXE, i.wba_ver);
  PutText(m, FW_TYPE_ISCSI_BOOT, i.iscsib);
  PutText(m, FW_TYPE_YMP, i.ymp_ver);
  PutText(m, FW_TYPE_IPMI, i.ipmi_ver);
  PutText(m, FW_TYPE_NCSI, i.ncsi_common);
  PutText(m, FW_TYPE_L2T, i.l2t_ver);
  PutText(m, FW_TYPE_L2C, i.l2c_ver);
  PutText(m, FW_TYPE_L2X, i.l2x_ver);
  PutText(m, FW_TYPE_L2U, i.l2u_ver);
  PutText(m, FW_TYPE_FCOE_BOOT, i.fcoe_boot);
  PutText(m, FW_TYPE_FCODE, i.fcode);
  PutText(m, FW_TYPE_EFI_X86, i.efi_x86);
  PutText(m, FW_TYPE_EFI_IPF, i.efi_ipf);
  PutText(m, FW_TYPE_EFI_EBC, i.efi_ebc);
  PutText(m, FW_TYPE_EFI_X64, i.efi_x64);
  PutText(m, FW_TYPE_WCM, i.wcm);
  if (i.wbi_version != 0) {
    OrbnStringT<char> t;
    // The top three bytes are the three parts and the low byte is dropped: 0x07080300 becomes
    // "7.8.3".
    t.Format("%d.%d.%d", (int)(i.wbi_version >> 24), (int)((i.wbi_version >> 16) & 0xFF),
             (int)((i.wbi_version >> 8) & 0xFF));
    m[FW_TYPE_WBI] = t;
  }
  return 0;
}

// The management firmware text serves twice: it is listed as the boot code and handed back in mfw.
// GetFwVersion passes m_strMFWVersion there, which is how the KeenAN check gets its version.
U32 XmPhysicalAdapterImp::Get867XXFwVersion(const ZV_FW_INFO_867XX_EX& i, FwVersionMap& m, OrbnStringT<char>& mfw) {
  if (i.version == 0) return 1;
  m.clear();
  const char* who = "XmPhysicalAdapterImp::Get867XXFwVersion";
  PutText(m, FW_TYPE_PXE, i.wba_ver);
  OrbnDebug::Print(1, "%s m_fw_info_867XX.wba_ver %s", who, XmFieldText(i.wba_ver).c_str());
  PutText(m, FW_TYPE_BOOTCODE, i.mfw_ver);
  mfw = XmFieldText(i.mfw_ver);
  if (!mfw.empty())
    OrbnDebug::Print(1, "%s m_fw_info_867XX.mfw_ver %s", who, mfw.c_str());
  else
    OrbnDebug::Print(1, "%s m_fw_info_867XX.mfw_ver is EMPTY\n", who);
  PutText(m, FW_TYPE_WCM, i.wcm_ver);
  OrbnDebug::Print(1, "%s m_fw_info_867XX.wcm_ver %s", who, XmFieldText(i.wcm_ver).c_str());
  PutText(m, FW_TYPE_WBI, i.wbi_ver);
  OrbnDebug::Print(1, "%s m_fw_info_867XX.wbi_ver %s", who, XmFieldText(i.wbi_ver).c_str());
  PutText(m, FW_TYPE_EXT_PHY, i.ext_phy_fw_ver);
  if (i.ext_phy_fw_ver[0])
    OrbnDebug::Print(1, "%s: m_fw_info_867XX.ext_phy_fw_ver  = %s \n ", who, XmFieldText(i.ext_phy_fw_ver).c_str());
  else
    OrbnDebug::Print(1, "%s: m_fw_info_867XX.ext_phy_fw_ver is EMPTY \n ", who);
  PutText(m, FW_TYPE_INIT_HW, i.init_hw);
  if (i.init_hw[0]) OrbnDebug::Print(1, "%s m_fw_info_867XX.init_hw %s", who, XmFieldText(i.init_hw).c_str());
  const U32 k = i.mfg_kit_version, t = i.mfg_timestamp;
  OrbnStringT<char> kit, time;
  // Five fields of 6 bits each, the highest at bit 24: 0x08042003 gives "08.01.02.00.03". The time
  // packs three such fields: 0xC785 gives "12:30:05".
  kit.Format("%02u.%02u.%02u.%02u.%02u", (k >> 24) & 63, (k >> 18) & 63, (k >> 12) & 63, (k >> 6) & 63, k & 63);
  time.Format("%02u:%02u:%02u", (t >> 12) & 63, (t >> 6) & 63, t & 63);
  // These two keys bypass the blank test, so they are present after each successful read; a zero
  // version appears as "00.00.00.00.00".
  m[FW_TYPE_MFG_KIT_VERSION] = kit;
  m[FW_TYPE_MFG_KIT_TIME] = time;
  OrbnDebug::Print(1, "%s m_fw_info_867XX.mfg_kit_version %s", who, kit.c_str());
  OrbnDebug::Print(1, "%s m_fw_info_867XX.mfg_time %s", who, time.c_str());
  PutText(m, FW_TYPE_PLDM, i.pldm_version);
  if (i.pldm_version[0])
    OrbnDebug::Print(1, "%s m_fw_info_867XX.pldm_version %s", who, XmFieldText(i.pldm_version).c_str());
  return 0;
}

// The result of the first read is not checked here: after a failure the record has version 0, and
// the family's reader then answers 1 itself.
U32 XmPhysicalAdapterImp::GetFwVersion(FwVersionMap& versions) {
  if (!mFwInfoRead) initFirmwareInfo();
  switch (muNicType) {
    case 4: return Get7412FwVersion(m_fw_info_7412, versions);
    case 5: return Get86531FwVersion(m_fw_info_86531, versions);
    case 6: return Get867XXFwVersion(m_fw_info_867XX, versions, m_strMFWVersion);
    default: return 1;
  }
}

OrbnStringT<char> XmPhysicalAdapterImp::GetBackupMACAddress() {
  if (!mFwInfoRead) initFirmwareInfo();
  if (muNicType != 4 && muNicType != 5) return mBackupMACAddress;
  const bool b7412 = muNicType == 4;
  // The address is the six bytes that follow the field's first two. All zeros or all 0xFF there
  // count as no address recorded.
  const U8* backup = (b7412 ? m_fw_info_7412.backup_mac_address : m_fw_info_86531.backup_mac_address) + 2;
  if (!AllBytes(backup, 6, 0x00) && !AllBytes(backup, 6, 0xFF)) {
    mBackupMACAddress = MacText(backup);
  } else {
    // No backup address recorded: the permanent one of the first port's first function.
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    VrnAutoRefCountObjPtr<XmFunction> function;
    FUNCTION_R_INFO info;
    // The fallback needs ports, so it works only after refresh. When one of these steps fails, the
    // text kept from an earlier call is returned, or an empty one.
    if (GetPhyPort(U16(0), port) == 0 && port->GetFunction(U16(0), function) == 0 &&
        function->GetFunctionInfo(info) == 0) {
      mBackupMACAddress.Format("%s", info.strPermanentMac.c_str());
      if (!b7412)
        OrbnDebug::Print(4, "XmPhysicalAdapterImp::GetBackupMACAddress() 86531 PermanentMacAddress =  %s",
                         mBackupMACAddress.c_str());
    }
  }
  OrbnDebug::Print(4, "XmPhysicalAdapterImp::GetBackupMACAddress() %s BackupMACAddress =  %s", b7412 ? "7412" : "86531",
                   mBackupMACAddress.c_str());
  return mBackupMACAddress;
}

bool XmPhysicalAdapterImp::KeenANVersion(const OrbnStringT<char>& mfw) {
  const char* who = "XmPhysicalAdapterImp::IsKeenANSupported";
  OrbnDebug::Print(1, "%s m_strMFWVersion %s", who, mfw.c_str());
  OrbnStringT<char> version = mfw;
  version.Trim();
  OrbnDebug::Print(1, "%s strVersion %s", who, version.c_str());
  static const char* const kNames[] = {"major", "medium", "minor", "patch"};
  unsigned n[4] = {0, 0, 0, 0};
  int pos = 0;
  for (int k = 0; k < 4; ++k) {
    OrbnStringT<char> token = version.Tokenize(".", pos);
    if (token.empty()) break;
    token.Trim();
    OrbnDebug::Print(1, "%s strToken %s", who, token.c_str());
    char digits[64];
    snprintf(digits, sizeof digits, "%s", token.c_str());
    // Conversion stops at the first character that is not a digit, so "10a" counts as 10 and a
    // token without leading digits as 0.
    n[k] = (unsigned)strtoul(digits, nullptr, 10);
  }
  for (int k = 0; k < 4; ++k) OrbnDebug::Print(1, "%s %s version number %d", who, kNames[k], (int)n[k]);
  if (n[0] != 8) return n[0] > 8;
  if (n[1] != 20) return n[1] > 20;
  if (n[2] != 2) return n[2] > 2;
  return n[3] != 0;
}

// An unreadable version comes out as false here. Callers that must tell "no" from "unknown" need
// ReadKeenANSupport.
bool XmPhysicalAdapterImp::IsKeenANSupported() {
  bool supported = false;
  ReadKeenANSupport(supported);
  return supported;
}

// 0 with the answer, or 1 when the management firmware version cannot be read: an unreadable
// version says nothing about KeenAN.
U32 XmPhysicalAdapterImp::ReadKeenANSupport(bool& supported) {
  supported = false;
  // Other families are a definite no, so the answer is 0 and no inventory read is started.
  if (muNicType != 6) return 0;
  if (m_strMFWVersion.empty()) {
    // The map is thrown away; the call is made because, for family 6, GetFwVersion also fills
    // m_strMFWVersion.
    FwVersionMap scratch;
    if (GetFwVersion(scratch) != 0) return 1;
  }
  // The inventory was read but names no management firmware. That counts as an answer of "not
  // supported", not as a failed read.
  if (m_strMFWVersion.empty()) return 0;
  supported = KeenANVersion(m_strMFWVersion);
  return 0;
}

// ---- VPD ----

namespace {

// VPD lengths are stored low byte first: bytes 0x10 0x01 mean 0x0110, which is 272.
U32 Le16(const U8* b) { return (U32)b[0] | (U32)b[1] << 8; }

// The value text of a field: its bytes up to the first zero, or for "YB" each byte as hex.
OrbnStringT<char> FieldValue(char k0, char k1, const U8* data, U32 n, U32 ybMax, bool keepBlank) {
  OrbnStringT<char> v;
  if (k0 == 'Y' && k1 == 'B') {
    for (U32 i = 0; i < n && i < ybMax; ++i) {
      char t[8];
      snprintf(t, sizeof t, "0x%02x ", data[i]);
      v += t;
    }
    // Each byte adds its hex text and a blank, so 01 ff first gives "0x01 0xff " and the last
    // blank is removed here. VPD867XX asks to keep it.
    if (!keepBlank && !v.empty()) v.erase(v.size() - 1);
    return v;
  }
  U32 len = 0;
  while (len < n && data[len] != 0) ++len;
  return OrbnStringT<char>(reinterpret_cast<const char*>(data), len);
}

// Visits each keyword field of a VPD image: the read-only area closed by "RV", the writable
// area closed by "RW", the end tag. Everything read lies inside the image; a field that would
// run past its end ends the walk.
template <typename Visit>
void VpdFields(const U8* image, U32 length, Visit visit) {
  // An image must open with tag 0x82. The two bytes after it give the length of the data to skip:
  // with a length of 5 the first area header is at 3 + 5 = 8.
  if (image == nullptr || length < 3 || image[0] != 0x82) return;
  U32 area = 3 + Le16(image + 1);
  while (area + 3 <= length) {
    const U8 tag = image[area];
    const U32 end = area + 3 + Le16(image + area + 1);
    U32 f = area + 3;
    bool moved = false;
    while (f < end) {
      // A field is two keyword bytes, a length byte and the data. The first test must stay in
      // front, because the second one reads the length byte at f + 2.
      if (f + 3 > length || f + 3 + image[f + 2] > length) return;
      const char k0 = (char)image[f], k1 = (char)image[f + 1];
      const U32 n = image[f + 2];
      // The closing keyword is not shown to the visitor. Its data is skipped, and the next area is
      // taken to start right behind it, whatever length the area header gave. The same keyword in
      // the other area is an ordinary field.
      if ((tag == 0x90 && k0 == 'R' && k1 == 'V') || (tag == 0x91 && k0 == 'R' && k1 == 'W')) {
        f += 3 + n;
        if (f >= length || image[f] == 0x78) return;
        area = f;
        moved = true;
        break;
      }
      if (!visit(k0, k1, image + f + 3, n)) return;
      f += 3 + n;
    }
    // An area that ends without its closing keyword stops the walk. This is also what makes the
    // loop finish, since area moves forward only when moved is set.
    if (!moved) return;
  }
}

constexpr U32 kVpdImageLen = 128;  // each of the record's two images
constexpr U32 kVpdYbMax = 120;

}  // namespace

// Looks for one two-letter keyword and takes its first occurrence; the visitor's false ends the
// walk there. When the answer is 1, value is left as it was.
U32 XmPhysicalAdapterImp::ReadVPDValue(const U8* image, U32 length, const char* keyword, OrbnStringT<char>& value) {
  if (keyword == nullptr || strlen(keyword) != 2 || image == nullptr) return 1;
  bool found = false;
  VpdFields(image, length, [&](char k0, char k1, const U8* data, U32 n) {
    if (k0 != keyword[0] || k1 != keyword[1]) return true;
    value = FieldValue(k0, k1, data, n, kVpdYbMax, false);
    found = true;
    return false;
  });
  if (!found) {
    OrbnDebug::Print(4, "XmPhysicalAdapterImp::ReadVPDValue(%s) cannot find value", keyword);
    return 1;
  }
  OrbnDebug::Print(4, "XmPhysicalAdapterImp::ReadVPDValue(%s) returning value %s", keyword, value.c_str());
  return 0;
}

// Collects all visited fields of one image. insert keeps the first value of a repeated keyword,
// while count rises for each field, so count can exceed the number of map entries. count is not
// reset here, which lets ZV_GetVPD add up two images; the caller starts it at 0.
void XmPhysicalAdapterImp::WalkVPD(const U8* image, U32 length, VpdMap& tags, U8& count) {
  VpdFields(image, length, [&](char k0, char k1, const U8* data, U32 n) {
    const char key[3] = {k0, k1, 0};
    const OrbnStringT<char> value = FieldValue(k0, k1, data, n, kVpdYbMax, false);
    OrbnDebug::Print(4, "XmPhysicalAdapterImp::GetVPDCnt(%s) value %s", key, value.c_str());
    tags.insert(std::make_pair(OrbnStringT<char>(key), value));
    ++count;
    return true;
  });
  OrbnDebug::Print(4, "XmPhysicalAdapterImp::GetVPDCnt count value %d", (int)count);
}

U32 XmPhysicalAdapterImp::GetVPDValue(const char* keyword, OrbnStringT<char>& value) {
  if (!mFwInfoRead) initFirmwareInfo();
  if (keyword == nullptr || strlen(keyword) != 2) return 1;
  // When an extended image is held it is the only source: a keyword missing there is not looked up
  // in the inventory record.
  if (mpExtVPD != nullptr && muExtVPDLen != 0) return ReadVPDValue(mpExtVPD, muExtVPDLen, keyword, value);
  if (muNicType != 4 && muNicType != 5) return 1;
  const ZV_FW_MEDIA_VPD& vpd = muNicType == 4 ? m_fw_info_7412.vpd : m_fw_info_86531.vpd;
  // Without an extended image, vpd_r is asked first and vpd_w only when the keyword is not found
  // there.
  if (ReadVPDValue(vpd.vpd_r, kVpdImageLen, keyword, value) == 0) return 0;
  return ReadVPDValue(vpd.vpd_w, kVpdImageLen, keyword, value);
}

// Lists all VPD fields, with the same preference for the extended image as GetVPDValue. Returns 1
// when the inventory cannot be read and 88 for a family that has no images here; family 6 has a
// ready-made table and is passed on to Get867XXVPDInfo.
U32 XmPhysicalAdapterImp::ZV_GetVPD(VpdMap& tags, U32& count) {
  if (!mFwInfoRead && initFirmwareInfo() != 0) return 1;
  if (muNicType == 6) return Get867XXVPDInfo(tags, count);
  U8 n = 0;
  if (mpExtVPD != nullptr && muExtVPDLen != 0) {
    WalkVPD(mpExtVPD, muExtVPDLen, tags, n);
    count = n;
    return 0;
  }
  OrbnDebug::Print(8, "ZV_GetVPD: muNicType:  %d.\n", (int)muNicType);
  if (muNicType != 4 && muNicType != 5) return 88;
  const ZV_FW_MEDIA_VPD& vpd = muNicType == 4 ? m_fw_info_7412.vpd : m_fw_info_86531.vpd;
  // vpd_w is walked first, and the map keeps the first value it gets. A keyword present in both
  // images therefore shows the vpd_w value here, while GetVPDValue prefers vpd_r. count includes
  // both occurrences.
  if (vpd.vpd_w[0] == 0x82) WalkVPD(vpd.vpd_w, kVpdImageLen, tags, n);
  if (vpd.vpd_r[0] == 0x82) WalkVPD(vpd.vpd_r, kVpdImageLen, tags, n);
  count = n;
  return 0;
}

// Turns the family 6 table into map entries. The product name is always entered, as "NONE" when
// its length is 0. count is the size of the whole map, so it includes the product name and
// whatever the caller's map already held, and a repeated tag name counts once.
U32 XmPhysicalAdapterImp::VPD867XX(const ZV_867XX_VPD_TABLE_T& vpd, VpdMap& tags, U32& count) {
  const char* who = "XmPhysicalAdapterImp::Get867XXVPDInfo";
  OrbnDebug::Print(1, "%s m_fw_info_867XX.vpd.product_name_len = %d", who, (int)vpd.product_name_len);
  if (vpd.product_name_len != 0) {
    tags.insert(std::make_pair(OrbnStringT<char>("ProductName"), XmFieldText(vpd.product_name)));
    OrbnDebug::Print(1, "%s m_fw_info_867XX.vpd.product_name %s", who, XmFieldText(vpd.product_name).c_str());
  } else {
    tags.insert(std::make_pair(OrbnStringT<char>("ProductName"), OrbnStringT<char>("NONE")));
  }
  // A tag count outside 1 to 20 is treated as no tags at all, so the index never goes beyond 19.
  if (vpd.no_tags >= 1 && vpd.no_tags <= 20) {
    for (U32 i = 0; i < vpd.no_tags; ++i) {
      const ZV_867XX_VPD_TAG_INFO_T& t = vpd.vpd_tags[i];
      const OrbnStringT<char> name = XmFieldText(t.tag_name);
      // The search accepts "YB" anywhere in the tag name. Such data is shown byte by byte in hex,
      // up to tag_len or the size of the field, whichever is smaller; other tags are read as text
      // up to the first zero.
      if (name.Find("YB") >= 0) {
        const OrbnStringT<char> value = FieldValue('Y', 'B', t.tag_data, t.tag_len, sizeof t.tag_data, true);
        tags.insert(std::make_pair(name, value));
        OrbnDebug::Print(1, "%s m_fw_info_867XX.vpd.vpd_tags[%d].tag_name %s Value = %s ", who, (int)i, name.c_str(),
                         value.c_str());
      } else {
        const OrbnStringT<char> value = XmFieldText(t.tag_data);
        tags.insert(std::make_pair(name, value));
        OrbnDebug::Print(1, "%s m_fw_info_867XX.vpd.vpd_tags[%d].tag_name %s m_fw_info_867XX.vpd.vpd_tags[%d].tag_data = %s ",
                         who, (int)i, name.c_str(), (int)i, value.c_str());
      }
    }
  }
  OrbnDebug::Print(1, "%s Number of  VPD Tag = %d and  vpd_len =  %d", who, (int)vpd.no_tags, (int)vpd.vpd_len);
  count = static_cast<U32>(tags.size());
  return 0;
}

U32 XmPhysicalAdapterImp::Get867XXVPDInfo(VpdMap& tags, U32& count) {
  if (!mFwInfoRead) initFirmwareInfo();
  // Version 0 covers both "never read" and "read failed", so the status of the call above is not
  // needed.
  if (m_fw_info_867XX.version == 0) return 1;
  return VPD867XX(m_fw_info_867XX.vpd, tags, count);
}

namespace {

// Boards built for the OEM Tavorn that carry the chip vendor's IDs.
struct TavornRow {
  U32 vendor_id, device_id, subsystem_vendor_id, subsystem_id;
};
const TavornRow tavorn_device_list[] = {
    {ZV_VID_CHIP_VENDOR, 0x1656, ZV_VID_CHIP_VENDOR, 0x1101}, {ZV_VID_CHIP_VENDOR, 0x1656, ZV_VID_CHIP_VENDOR, 0x1102},
    {ZV_VID_CHIP_VENDOR, 0x1656, ZV_VID_CHIP_VENDOR, 0x1103}, {ZV_VID_CHIP_VENDOR, 0x164E, ZV_VID_CHIP_VENDOR, 0x1101},
    {ZV_VID_CHIP_VENDOR, 0x164E, ZV_VID_CHIP_VENDOR, 0x1102}, {ZV_VID_CHIP_VENDOR, 0x164E, ZV_VID_CHIP_VENDOR, 0x1103},
    {ZV_VID_CHIP_VENDOR, 0x164F, ZV_VID_CHIP_VENDOR, 0x1101}, {ZV_VID_CHIP_VENDOR, 0x164F, ZV_VID_CHIP_VENDOR, 0x1102},
    {ZV_VID_CHIP_VENDOR, 0x164F, ZV_VID_CHIP_VENDOR, 0x1103}, {ZV_VID_CHIP_VENDOR, 0x1662, ZV_VID_CHIP_VENDOR, 0x1101},
    {ZV_VID_CHIP_VENDOR, 0x1662, ZV_VID_CHIP_VENDOR, 0x1102}, {ZV_VID_CHIP_VENDOR, 0x1662, ZV_VID_CHIP_VENDOR, 0x1103},
    {ZV_VID_CHIP_VENDOR, 0x1663, ZV_VID_CHIP_VENDOR, 0x1101}, {ZV_VID_CHIP_VENDOR, 0x1663, ZV_VID_CHIP_VENDOR, 0x1102},
    {ZV_VID_CHIP_VENDOR, 0x1663, ZV_VID_CHIP_VENDOR, 0x1103}, {ZV_VID_CHIP_VENDOR, 0x163A, ZV_VID_CHIP_VENDOR, 0x1101},
    {ZV_VID_CHIP_VENDOR, 0x163A, ZV_VID_CHIP_VENDOR, 0x1102}, {ZV_VID_CHIP_VENDOR, 0x163A, ZV_VID_CHIP_VENDOR, 0x1103},
    {ZV_VID_CHIP_VENDOR, 0x1639, ZV_VID_CHIP_VENDOR, 0x1101}, {ZV_VID_CHIP_VENDOR, 0x1639, ZV_VID_CHIP_VENDOR, 0x1102},
    {ZV_VID_CHIP_VENDOR, 0x1639, ZV_VID_CHIP_VENDOR, 0x1103},
};
static_assert(sizeof tavorn_device_list / sizeof tavorn_device_list[0] == 21, "Tavorn board rows");

}  // namespace

// Tries three grounds in turn: the MN text, the subsystem vendor ID, and the board table, where
// all four IDs must match. Without an MN text the first is skipped and the PCI IDs alone decide.
// Returns 1 or 0.
int XmPhysicalAdapterImp::TavornBoard(const PHYSICAL_ADAPTER_R_INFO& i, bool haveMN, const OrbnStringT<char>& mn) {
  if (haveMN) {
    char vid[8];
    snprintf(vid, sizeof vid, "0x%04x", ZV_VID_TAVORN);
    // Lower-casing a copy lets the vendor ID match whichever case its hex digits have. The name is
    // compared on the original text, so it must be spelled "Tavorn" and stand at the very start.
    OrbnStringT<char> lower = mn;
    lower.MakeLower();
    if (lower.Find(vid) >= 0 || mn.compare(0, 6, "Tavorn") == 0) return 1;
  }
  if (i.subsystem_vendor_id == ZV_VID_TAVORN) return 1;
  for (const TavornRow& r : tavorn_device_list)
    if (r.vendor_id == i.vendor_id && r.device_id == i.device_id && r.subsystem_vendor_id == i.subsystem_vendor_id &&
        r.subsystem_id == i.subsystem_id)
      return 1;
  return 0;
}

// Relies on mPhyAdapterInfo, so refresh must have run. The MN lookup can set off the first
// inventory read, with its waits when the library is busy.
int XmPhysicalAdapterImp::IsTavorn() {
  OrbnStringT<char> mn;
  const bool haveMN = GetVPDValue("MN", mn) == 0;
  return TavornBoard(mPhyAdapterInfo, haveMN, mn);
}

// ---- NVM directory-entry maps ----

namespace {

// The first character lands in the lowest byte: {0, 'b', 'c', '2'} gives 0x32636200. The casts to
// U8 keep a negative char from filling the higher bytes with sign bits.
constexpr U32 Tag(const char (&name)[4]) {
  return (U32)(U8)name[0] | (U32)(U8)name[1] << 8 | (U32)(U8)name[2] << 16 | (U32)(U8)name[3] << 24;
}
// Entries with this value still go into mDirEntriesTypeMap, so a stored 0 means "present, without
// a name" and not "absent".
constexpr U32 kNoTag = 0;

// One directory entry to look for. type is what FilterDevices is asked about and the key in both
// result maps; kind is stored in mDirEntriesMap and tag in mDirEntriesTypeMap.
struct DirProbe {
  U32 type;
  eFirmwareImageType kind;
  U32 tag;
};

// A tag spells its short name right-aligned in memory order, leading bytes zero.
#define ZV_TAG3(a, b, c) Tag({0, a, b, c})
#define ZV_TAG4(a, b, c, d) Tag({a, b, c, d})

const DirProbe kProbes7412[] = {
    {0x00000000, FW_IMAGE_BOOTCODE, ZV_TAG3('b', 'c', '2')},
    {0x10000000, FW_IMAGE_BOOT_AGENT, ZV_TAG3('w', 'b', 'a')},
    {0x20000000, FW_IMAGE_L2, ZV_TAG4('l', '2', 'r', 'x')},
    {0x30000000, FW_IMAGE_OTHER, kNoTag},
    {0x40000000, FW_IMAGE_NCSI, kNoTag},
    {0x50000000, FW_IMAGE_NCSI, kNoTag},
    {0x60000000, FW_IMAGE_NCSI, kNoTag},
    {0x70000000, FW_IMAGE_IPMI, kNoTag},
    {0x80000000, FW_IMAGE_IPMI, kNoTag},
    {0x90000000, FW_IMAGE_IPMI, kNoTag},
    {0xA0000000, FW_IMAGE_OTHER, kNoTag},
    {0xB0000000, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0xC0000000, FW_IMAGE_ISCSI_CFG, kNoTag},
    {0xD0000000, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0xE0000000, FW_IMAGE_ISCSI_CFG2, kNoTag},
    {0xF0000000, FW_IMAGE_BOOTCODE, ZV_TAG3('b', 'c', '1')},
    {0x00000001, FW_IMAGE_FCOE, kNoTag},
    {0x10000001, FW_IMAGE_FCOE, kNoTag},
    {0x20000001, FW_IMAGE_FCOE, kNoTag},
    {0x30000001, FW_IMAGE_FCOE, kNoTag},
    {0x40000001, FW_IMAGE_WCM, ZV_TAG3('w', 'c', 'm')},
};

// The same type number can mean another image in each family: 0x20000000 is FW_IMAGE_L2 in the
// 7412 table and FW_IMAGE_NCSI here. The two tables must therefore stay separate.
const DirProbe kProbes86531[] = {
    {0x00000000, FW_IMAGE_BOOTCODE, ZV_TAG3('b', 'c', '2')},
    {0x10000000, FW_IMAGE_BOOT_AGENT, ZV_TAG3('w', 'b', 'a')},
    {0x20000000, FW_IMAGE_NCSI, kNoTag},
    {0x30000000, FW_IMAGE_YMP, ZV_TAG3('y', 'm', 'p')},
    {0x40000000, FW_IMAGE_IPMI, ZV_TAG4('i', 'p', 'm', 'i')},
    {0x50000000, FW_IMAGE_OTHER, kNoTag},
    {0x60000000, FW_IMAGE_NCSI, kNoTag},
    {0x70000000, FW_IMAGE_L2, ZV_TAG3('l', '2', 't')},
    {0x80000000, FW_IMAGE_L2, ZV_TAG3('l', '2', 'c')},
    {0x90000000, FW_IMAGE_L2, ZV_TAG3('l', '2', 'x')},
    {0xA0000000, FW_IMAGE_L2, ZV_TAG3('l', '2', 'u')},
    {0xB0000000, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0xC0000000, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0xD0000000, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0x10000001, FW_IMAGE_FCOE, kNoTag},
    {0x20000001, FW_IMAGE_FCOE, kNoTag},
    {0x30000001, FW_IMAGE_FCOE, kNoTag},
    {0x40000001, FW_IMAGE_FCOE, kNoTag},
    {0x50000001, FW_IMAGE_OTHER, kNoTag},
    {0x60000001, FW_IMAGE_FCOE, kNoTag},
    {0x70000001, FW_IMAGE_FCOE, kNoTag},
    {0x80000001, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0x90000001, FW_IMAGE_ISCSI_BOOT, kNoTag},
    {0x10800001, FW_IMAGE_OTHER, kNoTag},
    {0xA0000001, FW_IMAGE_VPD, ZV_TAG3('V', 'P', 'D')},
    {0xB0000001, FW_IMAGE_OTHER, kNoTag},
    {0xC0000001, FW_IMAGE_OTHER, kNoTag},
    {0xD0000001, FW_IMAGE_OTHER, kNoTag},
    {0xE0000001, FW_IMAGE_OTHER, kNoTag},
    {0xF0000001, FW_IMAGE_OTHER, kNoTag},
    {0x10000003, FW_IMAGE_OTHER, kNoTag},
    {0x20000003, FW_IMAGE_MFW1, ZV_TAG4('m', 'f', 'w', '1')},
    {0x30000003, FW_IMAGE_MFW2, ZV_TAG4('m', 'f', 'w', '2')},
    {0x40000003, FW_IMAGE_OTHER, kNoTag},
    {0x50000003, FW_IMAGE_OTHER, kNoTag},
    {0x60000003, FW_IMAGE_OTHER, kNoTag},
    {0x70000003, FW_IMAGE_OTHER, kNoTag},
    {0x80000003, FW_IMAGE_OTHER, kNoTag},
    {0x90000003, FW_IMAGE_MFW2, ZV_TAG4('m', 'f', 'w', '3')},
    {0xA0000003, FW_IMAGE_OTHER, kNoTag},
    {0xD0000003, FW_IMAGE_OTHER, kNoTag},
    {0xE0000003, FW_IMAGE_OTHER, kNoTag},
    {0xF0000003, FW_IMAGE_OTHER, kNoTag},
    {0x00800003, FW_IMAGE_OTHER, kNoTag},
    {0x90800003, FW_IMAGE_WCM, ZV_TAG3('w', 'c', 'm')},
    {0x10800003, FW_IMAGE_OTHER, kNoTag},
    {0x20800003, FW_IMAGE_OTHER, kNoTag},
    {0x30800003, FW_IMAGE_OTHER, kNoTag},
    {0x40800003, FW_IMAGE_OTHER, kNoTag},
    {0x50800003, FW_IMAGE_OTHER, kNoTag},
    {0x60800003, FW_IMAGE_OTHER, kNoTag},
    {0x70800003, FW_IMAGE_OTHER, kNoTag},
    {0x80800003, FW_IMAGE_OTHER, kNoTag},
    {0xA0800003, FW_IMAGE_OTHER, kNoTag},
    {0xB0000003, FW_IMAGE_OTHER, kNoTag},
};
// The fixed row counts make the build fail when a row is dropped or added by accident; a
// deliberate change must update them too.
static_assert(sizeof kProbes7412 / sizeof kProbes7412[0] == 21, "7412 directory probes");
static_assert(sizeof kProbes86531 / sizeof kProbes86531[0] == 55, "86531 directory probes");

}  // namespace

// Asks for each known directory entry of the family and records those that exist, under the
// diagnostic lock of the first function. Needs the lists that refresh fills. Returns 1 when one of
// them is empty, for families other than 4 and 5, when the lock cannot be taken, or when no Tcl
// interpreter can be made.
U32 XmPhysicalAdapterImp::PopulateDirEntriesMap() {
  if (mAdapterInfoEx.empty() || mOrbnAdapterInfoEx.empty() || muNicHdls.empty()) return 1;
  const U32 family = mAdapterInfoEx[0].adap_info.nic_type, handle = muNicHdls[0];
  OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): Entered.\n");
  if (family != 4 && family != 5) {
    OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): Exited(1).\n");
    return 1;
  }
  // Once this succeeds the lock must be given back, so the code below reports failure through
  // result and runs on to ZVmapiUnInitDiag instead of returning early.
  const ZV_STATUS lock = ZVmapiInitDiag(handle);
  if (lock != 0) {
    OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): ZVmapiInitDiag Failed uRet = %u.\n", lock);
    return 1;
  }
  U32 result = 1;
  Tcl_Interp* interp = CreateInterp();
  if (interp != nullptr) {
    OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): Before FilterDevices.\n");
    {
      // The enclosing braces end the filter's life before Tcl_DeleteInterp destroys the
      // interpreter it was built with.
      FwupgLx2CMPI::FilterDevices filter(interp, nullptr, 25, false);
      // These globals are shared by the whole process and hold one adapter at a time, so they are
      // loaded before the first probe. GetPortModeAdvancedParams overwrites them in the same way.
      g_AdapterInfoEx = mAdapterInfoEx[0];
      g_OrbnAdapterInfoEx = mOrbnAdapterInfoEx[0];
      mDirEntriesMap.clear();
      const DirProbe* probes = nullptr;
      size_t n = 0;
      const U32 copied = g_AdapterInfoEx.adap_info.nic_type;
      if (copied == 4) {
        OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): Inside 7412 case.\n");
        probes = kProbes7412, n = sizeof kProbes7412 / sizeof kProbes7412[0];
      } else if (copied == 5) {
        OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): Inside 86531 case.\n");
        probes = kProbes86531, n = sizeof kProbes86531 / sizeof kProbes86531[0];
      } else {
        OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): unknown NIC type (%u).\n", copied);
      }
      for (size_t i = 0; i < n; ++i)
        if (filter.isDirEntryThere(probes[i].type)) {
          mDirEntriesMap.insert(std::make_pair(probes[i].type, probes[i].kind));
          mDirEntriesTypeMap.insert(std::make_pair(probes[i].type, probes[i].tag));
        }
      // Success means that a probe table was chosen; an adapter on which no entry is found still
      // gives 0 with an empty mDirEntriesMap.
      if (probes) result = 0;
    }
    Tcl_DeleteInterp(interp);
  }
  if (ZVmapiUnInitDiag(handle) == 0)
    OrbnDebug::Print("XmFunctionImp::PopulateDirEntriesMap(): ZVmapiUnInitDiag returned (%u).\n", 0u);
  return result;
}

void XmPhysicalAdapterImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmPhysicalAdapterImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "mPhysicalPorts", &mPhysicalPorts, sizeof mPhysicalPorts);
  for (size_t n = 0; n < mPhysicalPorts.size(); ++n) {
    char label[512];
    // Gives each port a label of its own, such as "<prefix>.mPhysicalPorts[0]", so its lines can
    // be told apart in the dump.
    XmChildLabel(label, prefix, "mPhysicalPorts", static_cast<int>(n));
    mPhysicalPorts[n]->PrintMemory(label);
  }
}

namespace {

// The boards whose ports split, with their choices in order (the first is the default). A
// board offers only the modes its firmware takes for option 38 on that device: a mode it
// refuses is not a choice.
struct PortSplitBoard {
  U32 subsystem, device;
  std::vector<std::pair<U32, const char*> > choices;
};

// Subsystem and device ID together select the choices: 0xE4F8 offers 1x100 and 4x10 on device
// 0x1656, but 1x100 and 4x25 on 0x1666. The numbers are the option values themselves, not list
// positions, so they need not be consecutive.
const std::vector<PortSplitBoard>& PortSplitBoards() {
  static const std::vector<PortSplitBoard> kBoards = {
      {0xE4F3, 0x1634, {{3, "4x10"}}},
      {0xE4F3, 0x1666, {{0, "2x40"}}},
      {0xE4F4, 0x1634, {{3, "4x10"}}},
      {0xE4F4, 0x1666, {{11, "1x40"}}},
      {0xE4F8, 0x1656, {{2, "1x100"}, {3, "4x10"}}},
      {0xE4F8, 0x1666, {{2, "1x100"}, {14, "4x25"}}},
      {0xE4F8, 0x1644, {{3, "4x10"}, {14, "4x25"}}},
  };
  return kBoards;
}

// Both vendor IDs must be ZV_VID_MAKER, so a board with another subsystem vendor never matches,
// even if its other two IDs do. Null means that the ports do not split.
const PortSplitBoard* PortSplitBoardOf(const PHYSICAL_ADAPTER_R_INFO& a) {
  if (a.vendor_id != ZV_VID_MAKER || a.subsystem_vendor_id != ZV_VID_MAKER) return nullptr;
  for (const PortSplitBoard& b : PortSplitBoards())
    if (a.subsystem_id == b.subsystem && a.device_id == b.device) return &b;
  return nullptr;
}

const U32 kPortModeOption = 38;

}  // namespace

bool XmPhysicalAdapterImp::isPortModeSplitSupported() { return PortSplitBoardOf(mPhyAdapterInfo) != nullptr; }

// Values and names stay in step: entry n of both lists is the same choice. They are emptied first,
// so an adapter whose ports do not split ends up with none.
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

// Appends one parameter, PortMode, to both lists, in two record forms with the same content. Its
// current value is read from the NVM option. Both lists are left unchanged when the answer is 1.
// The unnamed last argument has no effect.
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
  // The first choice is the default: 2, "1x100", for subsystem 0xE4F8 on device 0x1656.
  const U32 def = mPortModeValues.empty() ? 0 : mPortModeValues[0];
  ADVANCED_PARAM_INFO p;
  p.ParamName = "PortMode";
  p.ParamDesc = "Port Mode";
  p.ParamType = PARAM_TYPE_ENUM;
  p.IntStepValue = 0;
  p.IntBase = 0;
  p.EnumValues = mPortModeValues;
  p.EnumNames = mPortModeNames;
  // The value is passed on as read; it is not checked against the choices, so a caller may find it
  // missing from EnumValues.
  p.EnumCurrentValue = static_cast<U32>(value);
  p.EnumDefaultValue = def;
  ZV_ENUM_ADVANCED_PARAM_INFO e;
  snprintf(e.ParamName, sizeof e.ParamName, "%s", "PortMode");
  snprintf(e.ParamDesc, sizeof e.ParamDesc, "%s", "Port Mode");
  e.ParamType = PARAM_TYPE_ENUM;
  e.EnumValues = mPortModeValues;
  for (const OrbnStringT<char>& n : mPortModeNames) {
    ZV_String_256 t;
    // snprintf cuts a name that is too long for the fixed field and still terminates it.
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

// Reads the current setting, has CheckParams judge the request against it, and writes only what
// differs. Returns 0 also when nothing had to be written, 22 when the request is refused, and 1
// for an unsupported adapter or a failed read or write. The unnamed argument has no effect.
U32 XmPhysicalAdapterImp::SetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params, bool,
                                                    bool allowMissing) {
  if (muNicType != 6 || !isPortModeSplitSupported()) {
    OrbnDebug::Print(4, "XmPhysicalAdapterImp::SetPortModeAdvancedParams() unsupported adapter");
    return 1;
  }
  std::vector<ADVANCED_PARAM_INFO> current;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> enums;
  // Besides fetching the current value, this loads the globals with the adapter's first function,
  // ahead of the write further down.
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
      // Parameters are paired by name; a requested name with no counterpart in current is passed
      // over here without a write.
      if (want.ParamName != have.ParamName) continue;
      const OrbnStringT<char> value = AdvancedParamValueText(want);
      // Both sides are compared as text, the same form that is handed to the writer, and equal
      // values are skipped so that the NVM is not written for nothing.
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

// Only "PortMode" is tied to an option number here; other names answer false before anything is
// written. The text must be the choice's number, not its name: atoi turns "3" into 3, but would
// read "4x10" as 4.
bool XmPhysicalAdapterImp::SetNvmByOptionNumber(const OrbnStringT<char>& name, const OrbnStringT<char>& value) {
  if (name != "PortMode") return false;
  return SetNvmCfgOptionByNumber(true, static_cast<int>(kPortModeOption), atoi(value.c_str()));
}

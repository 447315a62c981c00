// Implementation of a physical adapter: the handles and records of its NIC, FCoE and
// iSCSI functions, the ports built from them and the cached information record.
#ifndef XM_PHYSICAL_ADAPTER_IMP_H
#define XM_PHYSICAL_ADAPTER_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "zvmapi_config.h"
#include "XmOrbnObjImp.h"
#include "XmPhysicalAdapter.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmPhysicalPort;

// One row of the ASIC text table.
struct DeviceIdToAsicVersion {
  U32 vendor_id, device_id, subsystem_vendor_id, subsystem_id;
  const char* text;
};
// The rows, ending with the row whose four IDs are 0xFFFFFFFF and whose text is "N/A".
const std::vector<DeviceIdToAsicVersion>& DeviceIdToAsicVersionList();

// The ASIC text of a function record (the vendor record is not used).
OrbnStringT<char> GetASICVer(const ZV_ADAPTER_INFO_EX& info, const ZV_ORBN_ADAPTER_INFO_EX* vendor);

class XmPhysicalAdapterImp : public XmOrbnObjImp {
 public:
  explicit XmPhysicalAdapterImp(XmPhysicalAdapter* api);
  ~XmPhysicalAdapterImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;

  bool IsKeenANSupported();
  U32 ReadKeenANSupport(bool& supported);
  bool IsOrbanne();
  int IsTavorn();
  U32 GetFwVersion(FwVersionMap& versions);
  U32 GetVPDValue(const char* keyword, OrbnStringT<char>& value);
  U32 ZV_GetVPD(VpdMap& tags, U32& count);
  U32 Get867XXVPDInfo(VpdMap& tags, U32& count);
  U32 Get6830FwVersion(FwVersionMap& versions) { return 1; }
  U32 PopulateDirEntriesMap();
  // The maps of the last refresh's probe, which runs when they are first asked for: nothing
  // else reads them, and the probe takes the adapter's lock, an interpreter and NVM reads.
  DirEntriesMap GetDirEntriesMap() {
    ProbeDirEntriesIfDue();
    return mDirEntriesMap;
  }
  DirEntriesTypeMap GetDirEntriesTypeMap() {
    ProbeDirEntriesIfDue();
    return mDirEntriesTypeMap;
  }
  void ProbeDirEntriesIfDue() {
    if (!mDirEntriesDue) return;
    mDirEntriesDue = false;
    PopulateDirEntriesMap();
  }
  U32 NicType() { return muNicType; }
  U32 GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info);
  U32 GetPhyPortsCount() { return static_cast<U32>(mPhysicalPorts.size()); }
  U32 GetPhyPort(U16 index, VrnAutoRefCountObjPtr<XmPhysicalPort>& port);
  U32 GetPhyPort(const char* id, VrnAutoRefCountObjPtr<XmPhysicalPort>& port);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                      const std::vector<ZV_ADAPTER_INFO_EX>& infos);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                      const std::vector<ZVBVFC_FCOE_INFO>& infos);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                      const std::vector<ZVBVIS_PHY_PORT_INFO>& infos);
  OrbnStringT<char> GetBackupMACAddress();

  // Fills the cached record from the first function's record and its vendor record.
  U32 initPhyAdapterInfo(const ZV_ADAPTER_INFO_EX& first, const ZV_ORBN_ADAPTER_INFO_EX* vendor);
  // The port number of a NIC function within the adapter.
  U32 GetLX2PortNum(U32 functionNo, const ZV_ORBN_ADAPTER_INFO_EX& vendor);

  // The 867xx port split. Whether the adapter is one of the boards whose ports split.
  bool isPortModeSplitSupported();
  // The board's split choices (option value and name), filled at each 867xx refresh.
  void initPortModeParams();
  // Appends the "PortMode" parameter and its choices, the current value read from NVM
  // option 38: 0, or 1 for another adapter or when the option cannot be read.
  U32 GetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& enums, bool flag);
  // Writes a changed port mode, the request checked against the choices first: 0, 1 for
  // another adapter or a failed write, 22 for a request the check refuses.
  U32 SetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params, bool flag, bool allowMissing);
  // Stores the option of a parameter name ("PortMode" only) without a reset: true when stored.
  bool SetNvmByOptionNumber(const OrbnStringT<char>& name, const OrbnStringT<char>& value);

  // The version maps of each family's record (1, the map untouched, when its version is 0).
  static U32 Get7412FwVersion(const ZV_FW_INFO_7412& info, FwVersionMap& versions);
  static U32 Get86531FwVersion(const ZV_FW_INFO_86531& info, FwVersionMap& versions);
  static U32 Get867XXFwVersion(const ZV_FW_INFO_867XX_EX& info, FwVersionMap& versions, OrbnStringT<char>& mfw);
  // Management firmware later than 8.20.2.0.
  static bool KeenANVersion(const OrbnStringT<char>& mfw);
  // One keyword of a VPD image of `length` bytes: 0 with its value text, 1 when absent.
  static U32 ReadVPDValue(const U8* image, U32 length, const char* keyword, OrbnStringT<char>& value);
  // Every keyword of a VPD image into the map (a keyword already there keeps its value);
  // *count is raised for each one, duplicates too, as an 8-bit counter.
  static void WalkVPD(const U8* image, U32 length, VpdMap& tags, U8& count);
  static U32 VPD867XX(const ZV_867XX_VPD_TABLE_T& vpd, VpdMap& tags, U32& count);
  // A board of the OEM Tavorn: by its VPD "MN" text (when found), else by its IDs.
  static int TavornBoard(const PHYSICAL_ADAPTER_R_INFO& info, bool haveMN, const OrbnStringT<char>& mn);

 private:
  void DeletePorts();
  XmPhysicalPort* NewPort();
  U32 initFirmwareInfo();
  U32 GetExtVPD(U32 handle);

  U32 muNicType;
  std::vector<U32> muNicHdls;
  std::vector<ZV_ADAPTER_INFO_EX> mAdapterInfoEx;
  std::vector<ZV_ORBN_ADAPTER_INFO_EX> mOrbnAdapterInfoEx;
  std::vector<U32> muFCoEHdls;
  std::vector<ZVBVFC_FCOE_INFO> mFCoEInfos;
  std::vector<U32> muiSCSIHdls;
  std::vector<ZVBVIS_PHY_PORT_INFO> miSCSIInfos;
  std::vector<XmPhysicalPort*> mPhysicalPorts;
  PHYSICAL_ADAPTER_R_INFO mPhyAdapterInfo;
  bool mFwInfoRead;
  ZV_FW_INFO m_fw_info_6830;
  ZV_FW_INFO_7412 m_fw_info_7412;
  ZV_FW_INFO_86531 m_fw_info_86531;
  ZV_FW_INFO_867XX_EX m_fw_info_867XX;
  U8* mpExtVPD;
  U32 muExtVPDLen;
  DirEntriesMap mDirEntriesMap;
  DirEntriesTypeMap mDirEntriesTypeMap;
  bool mDirEntriesDue = false;  // a refresh's directory probe not run yet
  OrbnStringT<char> mBackupMACAddress;
  OrbnStringT<char> m_strMFWVersion;
  std::vector<U32> mPortModeValues;
  std::vector<OrbnStringT<char> > mPortModeNames;
};

#endif

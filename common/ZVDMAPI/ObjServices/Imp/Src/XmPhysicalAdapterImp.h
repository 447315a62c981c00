// Implementation of a physical adapter: the handles and records of its NIC, FCoE and
// iSCSI functions, the ports built from them and the cached information record.
#ifndef XM_PHYSICAL_ADAPTER_IMP_H
#define XM_PHYSICAL_ADAPTER_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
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
  bool IsOrbanne();
  int IsTavorn();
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
  OrbnStringT<char> GetBackupMACAddress() { return mBackupMACAddress; }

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

 private:
  void DeletePorts();
  XmPhysicalPort* NewPort();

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
  U8* mpExtVPD;
  U32 muExtVPDLen;
  OrbnStringT<char> mBackupMACAddress;
  OrbnStringT<char> m_strMFWVersion;
  std::vector<U32> mPortModeValues;
  std::vector<OrbnStringT<char> > mPortModeNames;
};

#endif

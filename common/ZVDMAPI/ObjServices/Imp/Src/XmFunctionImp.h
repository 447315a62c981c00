// Implementation of a PCI function: its management-library handle and records, or the
// storage port it stands for, and its NIC, iSCSI and FCoE devices.
#ifndef XM_FUNCTION_IMP_H
#define XM_FUNCTION_IMP_H

#include "VrnAutoRefCountObjPtr.h"
#include <functional>
#include <set>
#include <vector>

#include "OrbnThread.h"
#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvmapi_config.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmFunction;
class XmNdisDevice;
class XmISCSIDevice;
class XmFCoEDevice;
class XmPhysicalPort;

// True when the record is of the 7412, 864xx or 867xx family and of the 3925 chip.
bool Is3925(const ZV_ADAPTER_INFO_EX& info);

// Firmware operations in progress in this process.
extern OrbnCounter gFwUpgCounter;

// The engine commands of the firmware operations, on the adapter in g_AdapterInfoEx.
U32 FwUpgLx2(bool bNoReset, bool bForce, const char* option, const char* file, const char* dumpPath, U32& code);
U32 FwDumpLx2(const char* file, U32& code);
U32 FwRestoreLx2(const char* file, U32& code);

class XmFunctionImp : public XmOrbnObjImp {
 public:
  explicit XmFunctionImp(XmFunction* api);
  ~XmFunctionImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;

  bool IsChildDevice(const char* id);
  U32 GetFunctionInfo(FUNCTION_R_INFO& info);
  U32 GetNdisDevice(VrnAutoRefCountObjPtr<XmNdisDevice>& device);
  U32 GetISCSIDevice(VrnAutoRefCountObjPtr<XmISCSIDevice>& device);
  U32 GetFCoEDevice(VrnAutoRefCountObjPtr<XmFCoEDevice>& device);
  U32 SetIdAndHandle(const char* id, U32 handle, const ZV_ADAPTER_INFO_EX& info,
                     ZV_ORBN_ADAPTER_INFO_EX* orbnInfo);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port);
  U32 ChipRevId();
  U32 NicType();
  bool Is3925();
  bool IsiSCSIBootDev();
  bool IsiSCSIBooted();
  bool Is86531();
  bool Is86532();
  bool Is86534();
  bool IsSenna();
  bool IsSennaWithOrbnPhy();
  bool IsB3();
  bool IsInDiag();
  U32 GetTestFlags();
  U32 GetTestCount();
  // Recomputes the supported-test mask and count from the cached records.
  void InitSupportedTests();
  bool IsEEPROMTestSupported();
  bool IsMACLoopbackTestSupported();
  bool IsPHYLoopbackTestSupported(bool loopbackOff);
  bool IsMIIRegisterTestSupported(bool loopbackOff);
  bool IsCableTestSupported();
  bool IsCPUTestSupported();
  U32 InitDiag();
  U32 UnInitDiag();
  U32 SuspendDriver(bool flag);
  U32 ResumeDriver(bool flag);
  U32 TestControlRegisters();
  U32 TestMIIRegisters();
  U32 TestEEPROM();
  U32 TestInternalMemory();
  U32 TestInterrupt();
  U32 TestLoopBackMAC();
  U32 TestLoopBackPhysical();
  U32 TestCPU();
  U32 TestLEDs(U32 count);
  // The driver's advanced parameters appended to params; 25 for an unmanaged family.
  U32 GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params);
  // Writes every request entry (the catalogue's unknown names skipped with allowMissing):
  // 0; 22 refused, or a write failed or needs a reboot; 23 for an iSCSI boot device, which
  // is not restarted; 24 the restart failed; 1 unmanaged family.
  U32 SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing);
  // The 864xx partition configuration: the library's code, the record copied on success.
  U32 GetNicPartCfg(ZV_NIC_PART_CFG& cfg);
  // The 867xx one: 0, or 1 for another family or a library failure.
  U32 Get867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg);
  // The partition writers: the library's code (201 written, reboot required; 1 for another
  // family on the 867xx form). After a write they take the boot protocol off the functions
  // and ports whose offload the new configuration switched off.
  U32 SetNicPartCfg(ZV_NIC_PART_CFG& cfg);
  U32 Set867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg);
  // The getters below copy their record out only on success, with the library's code.
  U32 GetNivCfg(ZV_NIV_CFG& cfg);
  U32 SetNivCfg(ZV_NIV_CFG& cfg);
  U32 GetNivPortProfile(ZV_NIV_PORT_PROFILES_CFG& cfg);
  U32 GetSRIOVforSF(U32& enabled, U32& vfCount);
  U32 SetSRIOVforSF(U32 enabled, U32 vfCount);
  U32 GetSRIOVSwitchInfo(ZV_SRIOV_SWITCH_INFO& info);
  U32 GetSRIOVSwitchStats(ZV_SRIOV_SWITCH_STATS& stats);
  // The switch's virtual functions, at most as many as it has available.
  U32 GetSRIOVVFInfo(std::vector<ZV_SRIOV_VF_INFO>& list);
  U32 GetSRIOVVFStats(std::vector<ZV_SRIOV_VF_STATS>& list);
  // 0 or 1, filled in the caller's record.
  U32 GetResCfg(ZV_RES_CFG& cfg);
  // 0, 16 written with a reboot required, or 1; then the port's boot clean-up.
  U32 SetResCfg(ZV_RES_CFG cfg);
  U32 GetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg);
  U32 SetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg);
  // Firmware operations through the upgrade engine: 0, 16 done with a reboot required, 1
  // failed with the reason in code (8 another operation runs or diagnostic mode, 13 VPD
  // value file, 14 no interpreter, 16 not allowed on this adapter, 2 command too long, else
  // the engine's code).
  U32 FwUpg(bool bNoReset, bool bForce, const char* option, const char* file, const char* dumpPath, U32& code);
  U32 FwDump(const char* file, U32& code);
  U32 FwRestore(const char* file, U32& code);

 private:
  void DeleteDevices();
  // The frame of the firmware operations: family gate, one at a time, this function's
  // records as the engine's adapter.
  template <typename Op>
  U32 FirmwareOperation(U32& code, Op run);
  // The adapter's ports in order, up to the first that cannot be had.
  void ForEachAdapterPort(const std::function<void(U32, XmPhysicalPort*)>& visit);
  std::set<U32> AdapterFunctionNumbers();
  // The boot clean-up after a partition or resource write.
  // `before`: the record the write replaced, null when it could not be read.
  void CleanUpBoot867xx(const ZV_867XX_NIC_PART_CFG& cfg, const ZV_867XX_NIC_PART_CFG* before);
  void CleanUpBoot864xx(const ZV_NIC_PART_CFG& cfg);
  U32 CleanUpBootResources(const ZV_RES_CFG& cfg);
  template <typename Rec, typename Fetch>
  U32 ReadVfList(const char* op, std::vector<Rec>& list, Fetch fetch);

  U32 m_uHdl;
  bool mHasNic;
  ZV_ADAPTER_INFO_EX m_AdaptEx;
  ZV_ORBN_ADAPTER_INFO_EX m_OrbnAdapterInfoEx;
  U32 m_uFCoEPortHdl;
  ZVBVFC_FCOE_INFO m_FCoEPortInfo;
  U32 m_uISCSIPortHdl;
  ZVBVIS_PHY_PORT_INFO m_ISCSIPortInfo;
  U16 m_uTestFlags;
  U16 m_uTestCount;
  bool m_bInDiag;  // diagnostic mode, or a firmware operation runs
  XmNdisDevice* mpNdisDevice;
  XmISCSIDevice* mpISCSIDevice;
  XmFCoEDevice* mpFCoEDevice;
};

#endif

// Implementation of a PCI function: its management-library handle and records, or the
// storage port it stands for, and its NIC, iSCSI and FCoE devices.
#ifndef XM_FUNCTION_IMP_H
#define XM_FUNCTION_IMP_H

#include "VrnAutoRefCountObjPtr.h"
#include <vector>

#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmFunction;
class XmNdisDevice;
class XmISCSIDevice;
class XmFCoEDevice;

// True when the record is of the 7412, 864xx or 867xx family and of the 3925 chip.
bool Is3925(const ZV_ADAPTER_INFO_EX& info);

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
  U32 GetSRIOVforSF(U32& enabled, U32& vfCount);
  U32 SetSRIOVforSF(U32 enabled, U32 vfCount);

 private:
  void DeleteDevices();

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

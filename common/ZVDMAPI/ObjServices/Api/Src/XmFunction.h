// API object of a PCI function.
#ifndef XM_FUNCTION_H
#define XM_FUNCTION_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvmapi_config.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmNdisDevice;
class XmISCSIDevice;
class XmFCoEDevice;

class XmFunction : public XmOrbnObj {
 public:
  XmFunction();
  ~XmFunction() override;

  bool IsChildDevice(const char* id);  // false without implementation
  U32 GetFunctionInfo(FUNCTION_R_INFO& info);
  U32 GetNdisDevice(VrnAutoRefCountObjPtr<XmNdisDevice>& device);
  U32 GetISCSIDevice(VrnAutoRefCountObjPtr<XmISCSIDevice>& device);
  U32 GetFCoEDevice(VrnAutoRefCountObjPtr<XmFCoEDevice>& device);
  U32 SetIdAndHandle(const char* id, U32 handle, const ZV_ADAPTER_INFO_EX& info,
                     ZV_ORBN_ADAPTER_INFO_EX* orbnInfo);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port);
  U32 ChipRevId();  // no guard
  U32 NicType();    // 3 without implementation
  bool Is3925();
  bool IsInDiag();
  U16 GetTestFlags();
  U16 GetTestCount();
  U32 InitDiag();
  U32 UnInitDiag();
  // The self-test operations answer 1 without implementation.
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
  // The SR-IOV setting answers 0 without implementation.
  U32 GetSRIOVforSF(U32& enabled, U32& vfCount);
  U32 SetSRIOVforSF(U32 enabled, U32 vfCount);
  U32 GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params);
  // Firmware upgrade, NVRAM dump and restore: 0, 16 reboot required, 1 failed (reason in code),
  // 17 failed with images left to run after the next reboot (named by FwUpgPending).
  U32 FwUpg(bool bNoReset, bool bForce, const char* option, const char* file, const char* dumpPath, U32& code);
  static const char* FwUpgPending();
  U32 FwDump(const char* file, U32& code);
  U32 FwRestore(const char* file, U32& code);
  U32 SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing);
  // The adapter's partition configuration; the 864xx form answers 0 without implementation.
  U32 GetNicPartCfg(ZV_NIC_PART_CFG& cfg);
  U32 Get867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg);
  // The adapter-wide configuration records (the writers answer 6 without implementation).
  U32 SetNicPartCfg(ZV_NIC_PART_CFG& cfg);
  U32 Set867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg);
  U32 GetNivCfg(ZV_NIV_CFG& cfg);
  U32 SetNivCfg(ZV_NIV_CFG& cfg);
  U32 GetNivPortProfile(ZV_NIV_PORT_PROFILES_CFG& cfg);
  U32 GetSRIOVSwitchInfo(ZV_SRIOV_SWITCH_INFO& info);
  U32 GetSRIOVSwitchStats(ZV_SRIOV_SWITCH_STATS& stats);
  U32 GetSRIOVVFInfo(std::vector<ZV_SRIOV_VF_INFO>& list);
  U32 GetSRIOVVFStats(std::vector<ZV_SRIOV_VF_STATS>& list);
  U32 GetResCfg(ZV_RES_CFG& cfg);
  U32 SetResCfg(ZV_RES_CFG cfg);
  U32 GetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg);
  U32 SetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg);
};

#endif

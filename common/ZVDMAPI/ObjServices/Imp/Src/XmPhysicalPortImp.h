// Implementation of a physical port: its NIC handles and records, the storage port that
// shares it, and the PCI functions built from them.
#ifndef XM_PHYSICAL_PORT_IMP_H
#define XM_PHYSICAL_PORT_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmPhysicalPort;
class XmFunction;

class XmPhysicalPortImp : public XmOrbnObjImp {
 public:
  explicit XmPhysicalPortImp(XmPhysicalPort* api);
  ~XmPhysicalPortImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;

  // The cached port facts.
  U32 GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info);
  U32 GetFunctionCount();
  U32 GetFunction(U16 index, VrnAutoRefCountObjPtr<XmFunction>& function);
  // The function of that identifier, or the one whose child device bears it.
  U32 GetFunction(const char* id, VrnAutoRefCountObjPtr<XmFunction>& function);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles, U32 portNumber,
                      const std::vector<ZV_ADAPTER_INFO_EX>& infos,
                      const std::vector<ZV_ORBN_ADAPTER_INFO_EX>& orbnInfos);
  U32 SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVFC_FCOE_INFO port);
  U32 SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVIS_PHY_PORT_INFO port);

  const std::vector<U32>& NicHandles() const { return mHandles; }
  // Fills the port record from the first function's records.
  U32 initPhyPortInfo(const ZV_ADAPTER_INFO_EX& info, const ZV_ORBN_ADAPTER_INFO_EX* orbnInfo);
  // True for the 10GBASE-T boards of the Kite sub-family.
  bool is10GBaseKitewingAdapter();
  // The port record's speed code of a line speed in kbit/s; 0 when it has none.
  static U32 SpeedCodeOfKbps(U32 kbps);

 private:
  void ApplyKeenANRules();

  std::vector<U32> mHandles;
  std::vector<ZV_ADAPTER_INFO_EX> mAdapterInfos;
  std::vector<ZV_ORBN_ADAPTER_INFO_EX> mOrbnAdapterInfos;
  U32 mFCoEHandle;
  ZVBVFC_FCOE_INFO mFCoEInfo;
  U32 mISCSIHandle;
  ZVBVIS_PHY_PORT_INFO mISCSIInfo;
  U32 mNicType;
  PHYSICAL_PORT_R_INFO m_info;
  std::vector<XmFunction*> mFunctions;
  U32 m_nSpeedCapMask = 0;  // 0x01 1G, 0x02 10G, 0x04 20G, 0x08 25G, 0x10 40G, 0x20 50G, 0x40 100G
};

#endif

// Implementation of the FCoE device of a PCI function: the port record and the caches of
// VN ports, their counters, targets and LUNs of the FC/FCoE library.
#ifndef XM_FCOE_DEVICE_IMP_H
#define XM_FCOE_DEVICE_IMP_H

#include <map>
#include <vector>

#include "XmOrbnObjImp.h"
#include "zvbvfc.h"

class XmFCoEDevice;

// VN-port positions a refresh asks for at most: the FC/FCoE library's bound on its ports.
constexpr U32 kMaxVNPortPositions = 256;

class XmFCoEDeviceImp : public XmOrbnObjImp {
 public:
  explicit XmFCoEDeviceImp(XmFCoEDevice* api);
  ~XmFCoEDeviceImp() override;
  U32 refresh(U32 mask) override;
  U32 SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                     const ZVBVFC_FCOE_INFO& addresses);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port, const char* name);
  U32 GetFCoEInfo(ZVBVFC_FCOE_INFO& port);
  U32 GetVNPortCount();
  U32 GetVNPortInfo(U32 index, ZVBVFC_VNPORT_INFO& vnPort);
  U32 GetVNPortStats(U32 index, ZVBVFC_PORT_STATS& stats);
  U32 GetVNPortTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& targets);
  U32 GetVNPortTargetLuns(U32 index, U32 targetNumber, std::vector<ZVBVFC_LUN_INFO>& luns);
  U32 GetTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& out);
  U32 GetLuns(U32 index, U32 targetNumber, U32 lunCount, std::vector<ZVBVFC_LUN_INFO>& out);

 private:
  U32 mHandle;
  U32 mSecondHandle;
  OrbnStringT<char> mName;
  ZVBVFC_FCOE_INFO mPort;
  std::vector<ZVBVFC_VNPORT_INFO> mVNPorts;
  std::vector<ZVBVFC_PORT_STATS> mStats;
  std::vector<std::vector<ZVBVFC_TGT_INFO> > mTargets;
  std::vector<std::map<U32, std::vector<ZVBVFC_LUN_INFO> > > mLuns;
};

#endif

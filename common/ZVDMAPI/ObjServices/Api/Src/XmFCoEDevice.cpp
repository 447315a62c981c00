/*
 * Forwards each call on the FCoE device to the XmFCoEDeviceImp object that the constructor makes,
 * and keeps no state of its own. A method first runs the guard, which leaves with
 * ZVDM_OBJECT_NOT_THERE when there is no implementation, and then returns what the implementation
 * answers. Output parameters can only be filled past the guard, so callers check the result before
 * they read them.
 */
#include "XmFCoEDevice.h"

#include "OrbnDebug.h"
#include "XmFCoEDeviceImp.h"

#define IMP static_cast<XmFCoEDeviceImp*>(mpObjImp)
// Op is just the method's name, so both SetIdAndHandle overloads pass the same word.
#define GUARD(Op) XM_FACADE_GUARD(XmFCoEDeviceImp, XmFCoEDevice, Op, ZVDM_OBJECT_NOT_THERE)

XmFCoEDevice::XmFCoEDevice() : XmOrbnObj(new XmFCoEDeviceImp(this)) {}
XmFCoEDevice::~XmFCoEDevice() {}

U32 XmFCoEDevice::SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                                 const ZVBVFC_FCOE_INFO& addresses) {
  GUARD(SetIdAndHandle);
  return IMP->SetIdAndHandle(id, handle, secondHandle, name, addresses);
}
U32 XmFCoEDevice::SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port, const char* name) {
  GUARD(SetIdAndHandle);
  return IMP->SetIdAndHandle(id, handle, port, name);
}
U32 XmFCoEDevice::GetFCoEInfo(ZVBVFC_FCOE_INFO& port) {
  GUARD(GetFCoEInfo);
  return IMP->GetFCoEInfo(port);
}
U32 XmFCoEDevice::GetVNPortCount() {
  GUARD(GetVNPortCount);
  return IMP->GetVNPortCount();
}
U32 XmFCoEDevice::GetVNPortInfo(U32 index, ZVBVFC_VNPORT_INFO& vnPort) {
  GUARD(GetVNPortInfo);
  return IMP->GetVNPortInfo(index, vnPort);
}
U32 XmFCoEDevice::GetVNPortStats(U32 index, ZVBVFC_PORT_STATS& stats) {
  GUARD(GetVNPortStats);
  return IMP->GetVNPortStats(index, stats);
}
U32 XmFCoEDevice::GetVNPortTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& targets) {
  GUARD(GetVNPortTargets);
  return IMP->GetVNPortTargets(index, targets);
}
U32 XmFCoEDevice::GetVNPortTargetLuns(U32 index, U32 targetNumber, std::vector<ZVBVFC_LUN_INFO>& luns) {
  GUARD(GetVNPortTargetLuns);
  return IMP->GetVNPortTargetLuns(index, targetNumber, luns);
}

/*
 * Passes each call on an iSCSI device to the XmISCSIDeviceImp that the constructor creates and the
 * base class owns and deletes. An operation first goes through GUARD, which answers 6 when there
 * is no implementation, and then returns the implementation's own answer. No state is kept here.
 */
#include "XmISCSIDevice.h"

#include "OrbnDebug.h"
#include "XmISCSIDeviceImp.h"

#define IMP static_cast<XmISCSIDeviceImp*>(mpObjImp)
#define GUARD(Op) XM_FACADE_GUARD(XmISCSIDeviceImp, XmISCSIDevice, Op, ZVDM_OBJECT_NOT_THERE)

XmISCSIDevice::XmISCSIDevice() : XmOrbnObj(new XmISCSIDeviceImp(this)) {}
XmISCSIDevice::~XmISCSIDevice() {}

U32 XmISCSIDevice::SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                                  const ZVBVIS_PHY_PORT_INFO& addresses) {
  GUARD(SetIdAndHandle);
  return IMP->SetIdAndHandle(id, handle, secondHandle, name, addresses);
}
// Unlike the five-argument form, the name comes last, after the port record, which is passed as a
// non-const reference.
U32 XmISCSIDevice::SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO& port, const char* name) {
  GUARD(SetIdAndHandle);
  return IMP->SetIdAndHandle(id, handle, port, name);
}
// Sends mask 0 straight to the implementation, without going through the virtual refresh(mask).
U32 XmISCSIDevice::refresh() {
  GUARD(refresh);
  return IMP->refresh(0);
}
U32 XmISCSIDevice::GetiSCSIInfo(ZVBVIS_PHY_PORT_INFO& port) {
  GUARD(GetiSCSIInfo);
  return IMP->GetiSCSIInfo(port);
}
// The 6 given without implementation is a status, not a number of portals; the counts of
// XmISCSITarget answer 0 there.
U32 XmISCSIDevice::GetiSCSIPortalCount() {
  GUARD(GetiSCSIPortalCount);
  return IMP->GetiSCSIPortalCount();
}
U32 XmISCSIDevice::GetiSCSIPortal(U32 index, ZVBVIS_ISCSI_PORTAL& portal) {
  GUARD(GetiSCSIPortal);
  return IMP->GetiSCSIPortal(index, portal);
}
U32 XmISCSIDevice::GetiSCSISessionCount() {
  GUARD(GetiSCSISessionCount);
  return IMP->GetiSCSISessionCount();
}
U32 XmISCSIDevice::GetiSCSISessionInfo(U32 index, ZVBVIS_SESS_INFO& session) {
  GUARD(GetiSCSISessionInfo);
  return IMP->GetiSCSISessionInfo(index, session);
}
U32 XmISCSIDevice::GetiSCSITargets(std::vector<ZVBVIS_TGT_INFO>& targets) {
  GUARD(GetiSCSITargets);
  return IMP->GetiSCSITargets(targets);
}
U32 XmISCSIDevice::GetiSCSITargetLuns(U32 targetNumber, std::vector<ZVBVIS_LUN_INFO>& luns) {
  GUARD(GetiSCSITargetLuns);
  return IMP->GetiSCSITargetLuns(targetNumber, luns);
}

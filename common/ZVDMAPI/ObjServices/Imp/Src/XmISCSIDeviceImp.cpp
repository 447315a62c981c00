#include "XmISCSIDeviceImp.h"

#include <string.h>

#include "XmISCSIDevice.h"

XmISCSIDeviceImp::XmISCSIDeviceImp(XmISCSIDevice* api)
    : XmOrbnObjImp(api, eXmISCSIDevice), mHandle(0xFFFFFFFFu), mSecondHandle(0xFFFFFFFFu) {
  memset(&mPort, 0, sizeof mPort);
}

XmISCSIDeviceImp::~XmISCSIDeviceImp() {}

// The caches stay empty until the device's reading of the iSCSI library is built.
U32 XmISCSIDeviceImp::refresh(U32) { return 0; }

U32 XmISCSIDeviceImp::SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name) {
  SetId(id);
  GetSequenceNumberFromSM();
  mHandle = handle;
  mSecondHandle = secondHandle;
  mName = name;
  return 0;
}

U32 XmISCSIDeviceImp::SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port, const char* name) {
  SetId(id);
  GetSequenceNumberFromSM();
  mHandle = handle;
  mPort = port;
  mName = name;
  return refresh(0xFFFFFFFFu);
}

U32 XmISCSIDeviceImp::GetiSCSIInfo(ZVBVIS_PHY_PORT_INFO& port) {
  port = mPort;
  return 0;
}

U32 XmISCSIDeviceImp::GetiSCSIPortalCount() { return static_cast<U32>(mPortals.size()); }

U32 XmISCSIDeviceImp::GetiSCSIPortal(U32 index, ZVBVIS_ISCSI_PORTAL& portal) {
  if (index >= mPortals.size()) return 22;
  portal = mPortals[index];
  return 0;
}

U32 XmISCSIDeviceImp::GetiSCSISessionCount() { return static_cast<U32>(mSessions.size()); }

U32 XmISCSIDeviceImp::GetiSCSISessionInfo(U32 index, ZVBVIS_SESS_INFO& session) {
  if (index >= mSessions.size()) return 22;
  session = mSessions[index];
  return 0;
}

U32 XmISCSIDeviceImp::GetiSCSITargets(std::vector<ZVBVIS_TGT_INFO>& targets) {
  targets = mTargets;
  return 0;
}

U32 XmISCSIDeviceImp::GetiSCSITargetLuns(U32 targetIndex, std::vector<ZVBVIS_LUN_INFO>& luns) {
  if (targetIndex >= mTargets.size()) return 22;
  auto it = mLuns.find(targetIndex);
  if (it != mLuns.end()) luns = it->second;
  return 0;
}

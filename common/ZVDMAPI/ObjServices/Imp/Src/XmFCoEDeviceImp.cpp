#include "XmFCoEDeviceImp.h"

#include <string.h>

#include "XmFCoEDevice.h"

XmFCoEDeviceImp::XmFCoEDeviceImp(XmFCoEDevice* api)
    : XmOrbnObjImp(api, eXmFCoEDevice), mHandle(0xFFFFFFFFu), mSecondHandle(0xFFFFFFFFu) {
  memset(&mPort, 0, sizeof mPort);
}

XmFCoEDeviceImp::~XmFCoEDeviceImp() {}

// The caches stay empty until the device's reading of the FC/FCoE library is built.
U32 XmFCoEDeviceImp::refresh(U32) { return 0; }

U32 XmFCoEDeviceImp::SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name) {
  SetId(id);
  GetSequenceNumberFromSM();
  mHandle = handle;
  mSecondHandle = secondHandle;
  mName = name;
  return 0;
}

U32 XmFCoEDeviceImp::SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port, const char* name) {
  SetId(id);
  GetSequenceNumberFromSM();
  mHandle = handle;
  mPort = port;
  mName = name;
  return refresh(0xFFFFFFFFu);
}

U32 XmFCoEDeviceImp::GetFCoEInfo(ZVBVFC_FCOE_INFO& port) {
  port = mPort;
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortCount() { return static_cast<U32>(mVNPorts.size()); }

U32 XmFCoEDeviceImp::GetVNPortInfo(U32 index, ZVBVFC_VNPORT_INFO& vnPort) {
  if (index >= mVNPorts.size()) return 22;
  vnPort = mVNPorts[index];
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortStats(U32 index, ZVBVFC_PORT_STATS& stats) {
  if (index >= mStats.size()) return 22;
  stats = mStats[index];
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& targets) {
  if (index >= mVNPorts.size() || index >= mTargets.size()) return 22;
  targets = mTargets[index];
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortTargetLuns(U32 index, U32 targetNumber, std::vector<ZVBVFC_LUN_INFO>& luns) {
  if (index >= mVNPorts.size() || index >= mLuns.size()) return 22;
  auto it = mLuns[index].find(targetNumber);
  if (it != mLuns[index].end()) luns = it->second;
  return 0;
}

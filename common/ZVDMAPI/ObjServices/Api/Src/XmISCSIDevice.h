// API object of the iSCSI device of a PCI function: the records of the iSCSI library.
#ifndef XM_ISCSI_DEVICE_H
#define XM_ISCSI_DEVICE_H

#include <vector>

#include "XmOrbnObj.h"
#include "zvbvis.h"

class XmISCSIDevice : public XmOrbnObj {
 public:
  XmISCSIDevice();
  ~XmISCSIDevice() override;
  // A child of the management library: `addresses` holds the storage addresses it goes by.
  U32 SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                     const ZVBVIS_PHY_PORT_INFO& addresses);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO& port, const char* name);
  using XmOrbnObj::refresh;
  U32 refresh();
  U32 GetiSCSIInfo(ZVBVIS_PHY_PORT_INFO& port);
  // The counts answer 6 without implementation.
  U32 GetiSCSIPortalCount();
  U32 GetiSCSIPortal(U32 index, ZVBVIS_ISCSI_PORTAL& portal);
  U32 GetiSCSISessionCount();
  U32 GetiSCSISessionInfo(U32 index, ZVBVIS_SESS_INFO& session);
  U32 GetiSCSITargets(std::vector<ZVBVIS_TGT_INFO>& targets);
  U32 GetiSCSITargetLuns(U32 targetNumber, std::vector<ZVBVIS_LUN_INFO>& luns);
};

#endif

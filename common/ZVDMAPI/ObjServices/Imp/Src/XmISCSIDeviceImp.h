// Implementation of the iSCSI device of a PCI function: the port record and the caches of
// portals, sessions, targets and LUNs of the iSCSI library.
#ifndef XM_ISCSI_DEVICE_IMP_H
#define XM_ISCSI_DEVICE_IMP_H

#include <map>
#include <vector>

#include "XmOrbnObjImp.h"
#include "zvbvis.h"

class XmISCSIDevice;

class XmISCSIDeviceImp : public XmOrbnObjImp {
 public:
  explicit XmISCSIDeviceImp(XmISCSIDevice* api);
  ~XmISCSIDeviceImp() override;
  U32 refresh(U32 mask) override;
  U32 SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                     const ZVBVIS_PHY_PORT_INFO& addresses);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port, const char* name);
  U32 GetiSCSIInfo(ZVBVIS_PHY_PORT_INFO& port);
  U32 GetiSCSIPortalCount();
  U32 GetiSCSIPortal(U32 index, ZVBVIS_ISCSI_PORTAL& portal);
  U32 GetiSCSISessionCount();
  U32 GetiSCSISessionInfo(U32 index, ZVBVIS_SESS_INFO& session);
  U32 GetiSCSITargets(std::vector<ZVBVIS_TGT_INFO>& targets);
  // The LUNs of the target with that SCSI target number; luns unchanged when none.
  U32 GetiSCSITargetLuns(U32 targetNumber, std::vector<ZVBVIS_LUN_INFO>& luns);
  U32 GetPortals(std::vector<ZVBVIS_ISCSI_PORTAL>& out);
  U32 GetSessions(std::vector<ZVBVIS_SESS_INFO>& out);
  U32 GetTargets(std::vector<ZVBVIS_TGT_INFO>& out);
  U32 GetLuns(U32 target, U32 lunCount, std::vector<ZVBVIS_LUN_INFO>& out);

 private:
  U32 mHandle;
  U32 mChildHandle;
  U32 mSecondHandle;
  OrbnStringT<char> mName;
  ZVBVIS_PHY_PORT_INFO mPort;
  std::vector<ZVBVIS_ISCSI_PORTAL> mPortals;
  std::vector<ZVBVIS_SESS_INFO> mSessions;
  std::vector<ZVBVIS_TGT_INFO> mTargets;
  std::map<U32, std::vector<ZVBVIS_LUN_INFO> > mLuns;
};

#endif

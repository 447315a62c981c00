// Implementation of a LUN of a host-level iSCSI target, reached through a connected session.
#ifndef XM_ISCSI_LUN_IMP_H
#define XM_ISCSI_LUN_IMP_H

#include <vector>

#include "XmOrbnObjImp.h"
#include "XmRecords.h"

class XmISCSILun;

class XmISCSILunImp : public XmOrbnObjImp {
 public:
  XmISCSILunImp(XmISCSILun* api, const char* targetName, HCTL_INFO hctl, const std::vector<LUN_SESSION>& sessions);
  ~XmISCSILunImp() override;
  // Reads the inquiry data of the LUN's SCSI device: 0, or 1 when a query fails.
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;
  U32 GetISCSILunInfo(LUN_R_INFO& info);

 private:
  LUN_R_INFO mInfo;
  OrbnStringT<char> mGenericName;
  HCTL_INFO mHctl;
};

#endif

// API object of a LUN of a host-level iSCSI target.
#ifndef XM_ISCSI_LUN_H
#define XM_ISCSI_LUN_H

#include <vector>

#include "XmOrbnObj.h"
#include "XmRecords.h"

class XmISCSILun : public XmOrbnObj {
 public:
  XmISCSILun(const char* targetName, HCTL_INFO hctl, const std::vector<LUN_SESSION>& sessions);
  ~XmISCSILun() override;
  U32 GetISCSILunInfo(LUN_R_INFO& info);
};

#endif

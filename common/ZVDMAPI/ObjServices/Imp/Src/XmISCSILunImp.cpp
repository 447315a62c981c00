/*
 * Represents one LUN of an iSCSI target by its SCSI address (host, channel, target, lun). The
 * constructor looks up the device name and builds the identifier; refresh later passes both
 * address and name to the shared inquiry reader, which works on mInfo. GetISCSILunInfo returns a
 * copy of that record, so before a refresh it holds little beyond the sessions and the LUN number.
 */
#include "XmISCSILunImp.h"

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFCoETopologyImp.h"
#include "XmISCSILun.h"
#include "XmUtility.h"

XmISCSILunImp::XmISCSILunImp(XmISCSILun* api, const char* targetName, HCTL_INFO hctl,
                             const std::vector<LUN_SESSION>& sessions)
    : XmOrbnObjImp(api, eXmISCSILun), mHctl(hctl) {
  OrbnSmartTimer trace("XmISCSILunImp::XmISCSILunImp()", 300);
  mInfo.sessions = sessions;
  mInfo.uLunNum = static_cast<U32>(hctl.lun);
  // A failed lookup is only logged: the object is still built, with an empty name. The identifier
  // does not depend on it; target "iqn.a" with LUN 3 gives "iqn.a_3".
  if (!XmUtility::GetDeviceName(mHctl, mGenericName, true)) {
    mGenericName.clear();
    OrbnDebug::Print(4, "GetDeviceName() call in XmISCSILunImp::ConstructorFailed to get the device name for %d:%d:%d:%lld",
                     static_cast<int>(hctl.host), static_cast<int>(hctl.channel), static_cast<int>(hctl.target),
                     static_cast<long long>(hctl.lun));
  }
  OrbnStringT<char> id;
  id.Format("%s_%u", targetName ? targetName : "", mInfo.uLunNum);
  SetId(id);
}

XmISCSILunImp::~XmISCSILunImp() { OrbnSmartTimer trace("XmISCSILunImp::~XmISCSILunImp()", 300); }

U32 XmISCSILunImp::refresh(U32) {
  OrbnSmartTimer trace("XmISCSILunImp::refresh()", 300);
  return XmReadLunInquiry("XmISCSILunImp", mHctl, mGenericName, mInfo);
}

void XmISCSILunImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmISCSILunImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
}

U32 XmISCSILunImp::GetISCSILunInfo(LUN_R_INFO& info) {
  info = mInfo;
  return 0;
}

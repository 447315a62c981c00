// API objects of the FCoE topology read from the operating system's FC classes: VN port,
// target and LUN.
#ifndef XM_FCOE_TOPOLOGY_H
#define XM_FCOE_TOPOLOGY_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"

// Declared ahead because XmVNPort hands out XmFCoETarget pointers, and XmFCoETarget hands out
// XmFCoELun pointers, before those classes are defined below.
class XmFCoETarget;
class XmFCoELun;

class XmVNPort : public XmOrbnObj {
 public:
  XmVNPort(const VNPORT_R_INFO& info, const std::vector<OrbnStringT<char> >& remotePorts);
  ~XmVNPort() override;
  U32 GetVNPortInfo(VNPORT_R_INFO& info);
  U32 GetPortState(U32& state);
  U32 GetFCoETargetsCount(bool refresh);  // 0 without implementation
  // The index is 16 bits wide while the count is a U32, so the positions that can be asked for are
  // 0 to 65535.
  U32 GetFCoETarget(U16 index, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh);
  U32 GetFCoETarget(const char* id, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh);
};

class XmFCoETarget : public XmOrbnObj {
 public:
  XmFCoETarget(const char* parentId, const FCOE_TARGET_R_INFO& info, const std::vector<HCTL_INFO>& hctls,
               U32 hostNo, U32 targetNo);
  ~XmFCoETarget() override;
  U32 GetFCoETargetInfo(FCOE_TARGET_R_INFO& info);
  U32 GetFCoELunCount();  // 0 without implementation
  U32 GetFCoELun(U16 index, VrnAutoRefCountObjPtr<XmFCoELun>& lun);
  U32 GetFCoELun(const char* id, VrnAutoRefCountObjPtr<XmFCoELun>& lun);
};

class XmFCoELun : public XmOrbnObj {
 public:
  // The reference to an array of 8 makes the compiler accept only a full 8-byte wwpn; a plain U8
  // pointer does not convert.
  XmFCoELun(const char* parentId, const U8 (&wwpn)[8], const HCTL_INFO& hctl);
  ~XmFCoELun() override;
  U32 GetFCoELunInfo(LUN_R_INFO& info);
};

#endif

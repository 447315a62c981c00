// The FCoE topology as the operating system's FC classes show it: a VN port (an FC host),
// its targets (remote ports with running SCSI devices) and their LUNs.
#ifndef XM_FCOE_TOPOLOGY_IMP_H
#define XM_FCOE_TOPOLOGY_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObjImp.h"
#include "XmRecords.h"

class XmVNPort;
class XmFCoETarget;
class XmFCoELun;

// The inquiry data of the SCSI device at an address: the generic and block device names,
// vendor, product, revision, type and, for a disk, the capacity (all ones when unread).
// The texts of failures name `owner`. 0 when every query answered, else 1.
U32 XmReadLunInquiry(const char* owner, const HCTL_INFO& hctl, OrbnStringT<char>& genericName, LUN_R_INFO& info);

class XmVNPortImp : public XmOrbnObjImp {
 public:
  // An FC host of the FC class with the names of its remote ports.
  XmVNPortImp(XmVNPort* api, const VNPORT_R_INFO& info, const std::vector<OrbnStringT<char> >& remotePorts);
  ~XmVNPortImp() override;
  U32 refresh(U32 mask) override;  // EnumerateTargets
  void PrintMemory(const char* owner) override;

  U32 GetVNPortInfo(VNPORT_R_INFO& info);
  // 1 online; 0 when the host's port_state could be read, else 1.
  U32 GetPortState(U32& state);
  U32 GetFCoETargetsCount(bool refresh);
  U32 GetFCoETarget(U16 index, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh);
  // The target of that identifier, or the one holding a LUN of that identifier.
  U32 GetFCoETarget(const char* id, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh);
  U32 EnumerateTargets();
  U32 ClearTargetList();

 private:
  VNPORT_R_INFO mInfo;
  std::vector<OrbnStringT<char> > mRemotePorts;
  std::vector<XmFCoETarget*> m_TargetList;
  bool mEnumerated;
};

class XmFCoETargetImp : public XmOrbnObjImp {
 public:
  // A remote port of VN port `parentId`; `hostNo` and `targetNo` are its SCSI numbers.
  XmFCoETargetImp(XmFCoETarget* api, const char* parentId, const FCOE_TARGET_R_INFO& info,
                  const std::vector<HCTL_INFO>& hctls, U32 hostNo, U32 targetNo);
  ~XmFCoETargetImp() override;
  U32 refresh(U32 mask) override;  // EnumerateLunList
  void PrintMemory(const char* owner) override;

  U32 GetFCoETargetInfo(FCOE_TARGET_R_INFO& info);
  U32 GetFCoELunCount() { return static_cast<U32>(m_LunList.size()); }
  U32 GetFCoELun(U16 index, VrnAutoRefCountObjPtr<XmFCoELun>& lun);
  U32 GetFCoELun(const char* id, VrnAutoRefCountObjPtr<XmFCoELun>& lun);
  U32 EnumerateLunList();
  U32 ClearLunList();

 private:
  OrbnStringT<char> mParentId;
  FCOE_TARGET_R_INFO mInfo;
  std::vector<HCTL_INFO> mHctls;
  std::vector<XmFCoELun*> m_LunList;
};

class XmFCoELunImp : public XmOrbnObjImp {
 public:
  XmFCoELunImp(XmFCoELun* api, const char* parentId, const U8 (&wwpn)[8], const HCTL_INFO& hctl);
  ~XmFCoELunImp() override;
  void PrintMemory(const char* owner) override;
  U32 GetFCoELunInfo(LUN_R_INFO& info);

 private:
  HCTL_INFO mHctl;
  OrbnStringT<char> mGenericName;
  LUN_R_INFO mInfo;
};

#endif

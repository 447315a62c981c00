/*
 * Builds a three-level tree from sysfs and SCSI inquiry data: an FC host, the remote ports found
 * online behind it, and one LUN per SCSI address of such a port. Control runs from the top:
 * enumerating targets reads the remote ports' directories and refreshes each new target,
 * enumerating LUNs creates the LUN objects, and a LUN runs its inquiry while it is constructed.
 * Ports and targets own their children through raw pointers and delete the old ones before
 * building a new list. Target and LUN identifiers contain the parent identifier they are given.
 */
#include "XmFCoETopologyImp.h"

#include <string.h>
#include <strings.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFCoETopology.h"
#include "XmUtility.h"

namespace {

const char kFcHostDir[] = "/sys/class/fc_host";
const char kRemotePortDir[] = "/sys/class/fc_remote_ports";

// Gives eight two-digit upper-case hex pairs joined by colons, so a byte 0x0A shows as 0A. Port,
// target and LUN identifiers embed this text and lookups compare them with strcmp, so a change of
// format changes those identifiers.
OrbnStringT<char> WwnText(const U8 (&w)[8]) {
  OrbnStringT<char> t;
  t.Format("%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return t;
}

bool IsOnline(const char* text) { return strcasecmp(text, "Online") == 0; }

// Runs one query of the inquiry data; a failure is logged with the text it left.
template <typename Query>
bool Ask(const char* owner, const char* name, Query query, OrbnStringT<char>& text) {
  if (query(text) == 0) return true;
  if (text.empty())
    OrbnDebug::Print(4, "%s() call in %s::PopulateInfo() Failed\r\n", name, owner);
  else
    OrbnDebug::Print(4, "%s() call in %s::PopulateInfo() Failed. The error is: %s\r\n", name, owner, text.c_str());
  return false;
}

}  // namespace

U32 XmReadLunInquiry(const char* owner, const HCTL_INFO& hctl, OrbnStringT<char>& genericName, LUN_R_INFO& info) {
  // uValid stays 0 and the capacity all ones until the queries have succeeded, so an early return
  // leaves a record marked as unread.
  info.uValid = 0;
  info.uCapacity = ~0ull;
  if (genericName.empty()) {
    OrbnDebug::Print(4, "Could not find device name in %s::PopulateInfo()\r\n", owner);
    return 1;
  }
  OrbnStringT<char> vendor, product, revision;
  // The queries run in order and stop at the first failure. Their answers go to local strings, so
  // info receives no partial set of texts.
  if (!Ask(owner, "GetVendorID", [&](OrbnStringT<char>& t) { return XmUtility::GetVendorID(genericName, t); }, vendor) ||
      !Ask(owner, "GetProductID", [&](OrbnStringT<char>& t) { return XmUtility::GetProductID(genericName, t); },
           product) ||
      !Ask(owner, "GetProductRevision",
           [&](OrbnStringT<char>& t) { return XmUtility::GetProductRevision(genericName, t); }, revision))
    return 1;
  _SCSI_DEVICE_TYPE type = SCSI_TYPE_UNKNOWN;
  if (XmUtility::GetDeviceType(genericName, type) != 0) {
    OrbnDebug::Print(4, "GetDeviceType() call in %s::PopulateInfo() Failed\r\n", owner);
    return 1;
  }
  info.strVendor = vendor;
  info.strProduct = product;
  info.strRevision = revision;
  info.uDeviceType = type;
  // Only a disk is asked for its capacity. A failed read gives all ones, which keeps it apart from
  // the 0 of other device types, and does not fail the call.
  if (type == SCSI_TYPE_DISK) {
    U64 bytes = 0;
    info.uCapacity = XmUtility::GetReadCapacity(genericName, bytes) == 0 ? bytes : ~0ull;
  } else {
    info.uCapacity = 0;
  }
  if (!XmUtility::GetDeviceName(hctl, info.strDeviceName, false))
    OrbnDebug::Print(4, "GetDeviceName() call in %s::ConstructorFailed to get the device name for %d:%d:%d:%lld", owner,
                     static_cast<int>(hctl.host), static_cast<int>(hctl.channel), static_cast<int>(hctl.target),
                     static_cast<long long>(hctl.lun));
  info.uValid = 1;
  return 0;
}

// ---- VN port ----

XmVNPortImp::XmVNPortImp(XmVNPort* api, const VNPORT_R_INFO& info, const std::vector<OrbnStringT<char> >& remotePorts)
    : XmOrbnObjImp(api, eXmVNPort), mInfo(info), mRemotePorts(remotePorts), mEnumerated(false) {
  OrbnSmartTimer trace("XmVNPortImp::XmVNPortImp()", 300);
  SetId(OrbnStringT<char>("Port ") + WwnText(mInfo.WWPN));
}

XmVNPortImp::~XmVNPortImp() {
  OrbnSmartTimer trace("XmVNPortImp::~XmVNPortImp()", 300);
  ClearTargetList();
}

U32 XmVNPortImp::refresh(U32) { return EnumerateTargets(); }

void XmVNPortImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmVNPortImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "m_TargetList", &m_TargetList, sizeof m_TargetList);
  for (size_t i = 0; i < m_TargetList.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "m_TargetList", static_cast<int>(i));
    m_TargetList[i]->PrintMemory(label);
  }
}

U32 XmVNPortImp::GetVNPortInfo(VNPORT_R_INFO& info) {
  info = mInfo;
  return 0;
}

// Reads sysfs at each call instead of answering from a stored value; state is untouched when the
// read fails.
U32 XmVNPortImp::GetPortState(U32& state) {
  OrbnStringT<char> dir;
  dir.Format("%s/%s", kFcHostDir, mInfo.strHostName.c_str());
  char line[64];
  if (!XmUtility::readLine(dir.c_str(), "port_state", line, sizeof line)) return 1;
  state = IsOnline(line) ? 1 : 0;
  return 0;
}

U32 XmVNPortImp::ClearTargetList() {
  while (!m_TargetList.empty()) {
    delete m_TargetList.back();
    m_TargetList.pop_back();
  }
  return 0;
}

// Builds the list for the online ports as all or nothing: if the third port has an unreadable
// attribute, the two targets already built are deleted and 1 is returned. Having no remote ports
// also gives 1, while ports that are all offline give 0 and an empty list.
U32 XmVNPortImp::EnumerateTargets() {
  // Set before anything is read, so the getters do not try again after a failure; an explicit
  // refresh() does.
  mEnumerated = true;
  ClearTargetList();
  if (mRemotePorts.empty()) return 1;
  for (const OrbnStringT<char>& name : mRemotePorts) {
    OrbnStringT<char> dir;
    dir.Format("%s/%s", kRemotePortDir, name.c_str());
    char state[64];
    U32 fcId = 0;
    HBA_wwn wwpn, wwnn;
    if (!XmUtility::readLine(dir.c_str(), "port_state", state, sizeof state)) {
      ClearTargetList();
      return 1;
    }
    if (!IsOnline(state)) continue;
    if (!XmUtility::read_u32(dir, "port_id", fcId) || !XmUtility::readWWN(dir, "port_name", wwpn) ||
        !XmUtility::readWWN(dir, "node_name", wwnn)) {
      ClearTargetList();
      return 1;
    }
    std::vector<HCTL_INFO> hctls;
    OrbnStringT<char> devices = dir + "/device";
    OrbnStringT<char> prefix = "target";
    // An empty list counts as a failure too, since hctls[0] supplies the host and target numbers
    // below.
    if (XmUtility::GetHctlList(devices, prefix, hctls) != 0 || hctls.empty()) {
      ClearTargetList();
      return 1;
    }
    FCOE_TARGET_R_INFO t;
    memcpy(t.WWPN, wwpn.wwn, 8);
    memcpy(t.WWNN, wwnn.wwn, 8);
    memcpy(t.ParentWWPN, mInfo.WWPN, 8);
    memcpy(t.ParentWWNN, mInfo.WWNN, 8);
    t.uFcId = fcId;
    XmFCoETarget* target = new XmFCoETarget(GetId(), t, hctls, hctls[0].host, hctls[0].target);
    target->SetParent(mpApiObj);
    target->refresh(0xFFFFFFFFu);
    m_TargetList.push_back(target);
  }
  return 0;
}

// The flag asks only for a first enumeration; once one has been tried, the count is that of the
// list as it stands.
U32 XmVNPortImp::GetFCoETargetsCount(bool refresh) {
  if (refresh && !mEnumerated) EnumerateTargets();
  return static_cast<U32>(m_TargetList.size());
}

U32 XmVNPortImp::GetFCoETarget(U16 index, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh) {
  if (refresh && !mEnumerated) EnumerateTargets();
  if (index >= m_TargetList.size()) return 1;
  target = m_TargetList[index];
  return 0;
}

// The LUN lookup serves only as a test, so the target is what the caller gets for either kind of
// identifier. The first match in list order wins.
U32 XmVNPortImp::GetFCoETarget(const char* id, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh) {
  if (refresh && !mEnumerated) EnumerateTargets();
  if (id == nullptr) return 1;
  for (XmFCoETarget* t : m_TargetList) {
    VrnAutoRefCountObjPtr<XmFCoELun> lun;
    if (strcmp(t->GetId(), id) == 0 || t->GetFCoELun(id, lun) == 0) {
      target = t;
      return 0;
    }
  }
  return 1;
}

// ---- target ----

XmFCoETargetImp::XmFCoETargetImp(XmFCoETarget* api, const char* parentId, const FCOE_TARGET_R_INFO& info,
                                 const std::vector<HCTL_INFO>& hctls, U32 hostNo, U32 targetNo)
    : XmOrbnObjImp(api, eXmFCoETarget), mParentId(parentId ? parentId : ""), mInfo(info), mHctls(hctls) {
  OrbnSmartTimer trace("XmFCoETargetImp::XmFCoETargetImp()", 300);
  OrbnStringT<char> id;
  // The SCSI numbers keep apart identifiers that share a parent and a WWPN: host 3 with target 1
  // ends in _3_1.
  id.Format("Target %s_%s_%u_%u", mParentId.c_str(), WwnText(mInfo.WWPN).c_str(), hostNo, targetNo);
  SetId(id);
}

XmFCoETargetImp::~XmFCoETargetImp() {
  OrbnSmartTimer trace("XmFCoETargetImp::~XmFCoETargetImp()", 300);
  ClearLunList();
}

U32 XmFCoETargetImp::refresh(U32) { return EnumerateLunList(); }

void XmFCoETargetImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmFCoETargetImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "m_LunList", &m_LunList, sizeof m_LunList);
  for (size_t i = 0; i < m_LunList.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "m_LunList", static_cast<int>(i));
    m_LunList[i]->PrintMemory(label);
  }
}

U32 XmFCoETargetImp::GetFCoETargetInfo(FCOE_TARGET_R_INFO& info) {
  info = mInfo;
  return 0;
}

U32 XmFCoETargetImp::ClearLunList() {
  while (!m_LunList.empty()) {
    delete m_LunList.back();
    m_LunList.pop_back();
  }
  return 0;
}

// Makes one LUN per stored address, in that order, without checking the inquiry, and always
// returns 0. The list is therefore as long as mHctls.
U32 XmFCoETargetImp::EnumerateLunList() {
  ClearLunList();
  for (const HCTL_INFO& h : mHctls) {
    XmFCoELun* lun = new XmFCoELun(GetId(), mInfo.WWPN, h);
    lun->SetParent(mpApiObj);
    m_LunList.push_back(lun);
  }
  return 0;
}

U32 XmFCoETargetImp::GetFCoELun(U16 index, VrnAutoRefCountObjPtr<XmFCoELun>& lun) {
  if (index >= m_LunList.size()) return 1;
  lun = m_LunList[index];
  return 0;
}

U32 XmFCoETargetImp::GetFCoELun(const char* id, VrnAutoRefCountObjPtr<XmFCoELun>& lun) {
  if (id == nullptr) return 1;
  for (XmFCoELun* l : m_LunList)
    if (strcmp(l->GetId(), id) == 0) {
      lun = l;
      return 0;
    }
  return 1;
}

// ---- LUN ----

XmFCoELunImp::XmFCoELunImp(XmFCoELun* api, const char* parentId, const U8 (&wwpn)[8], const HCTL_INFO& hctl)
    : XmOrbnObjImp(api, eXmFCoELun), mHctl(hctl) {
  OrbnSmartTimer trace("XmFCoELunImp::XmFCoELunImp()", 300);
  mInfo.uLunNum = static_cast<U32>(hctl.lun);
  OrbnStringT<char> id;
  id.Format("LUN %s_%s_%u", parentId ? parentId : "", WwnText(wwpn).c_str(), mInfo.uLunNum);
  SetId(id);
  // The generic name has to be looked up first, because XmReadLunInquiry() directs its queries to
  // it and gives up on an empty one. Clearing the name after a failed lookup makes sure of that
  // early return.
  if (!XmUtility::GetDeviceName(mHctl, mGenericName, true)) mGenericName.clear();
  // The status is not kept, as a constructor has nothing to return; a failed inquiry shows as
  // uValid 0 in the record.
  XmReadLunInquiry("XmFCoELunImp", mHctl, mGenericName, mInfo);
}

XmFCoELunImp::~XmFCoELunImp() { OrbnSmartTimer trace("XmFCoELunImp::~XmFCoELunImp()", 300); }

void XmFCoELunImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmFCoELunImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
}

U32 XmFCoELunImp::GetFCoELunInfo(LUN_R_INFO& info) {
  info = mInfo;
  return 0;
}

/*
 * Keeps a snapshot of what the iSCSI library reports for one storage port: portals, sessions,
 * targets and the LUNs under each target. The SetIdAndHandle overload that takes a port record
 * stores the library handle and loads the snapshot through refresh; the overload for a child
 * stores its handles and addresses and queries nothing. Refresh gathers everything into local
 * containers and then replaces the members together. The GetiSCSI* getters answer from those
 * members without calling the library, so their results are as old as the last refresh.
 */
#include "XmISCSIDeviceImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmISCSIDevice.h"

XmISCSIDeviceImp::XmISCSIDeviceImp(XmISCSIDevice* api)
    : XmOrbnObjImp(api, eXmISCSIDevice), mHandle(0xFFFFFFFFu), mChildHandle(0xFFFFFFFFu), mSecondHandle(0xFFFFFFFFu) {
  // GetiSCSIInfo copies mPort out unconditionally, so it must hold zeros until SetIdAndHandle
  // supplies a record.
  memset(&mPort, 0, sizeof mPort);
}

XmISCSIDeviceImp::~XmISCSIDeviceImp() {}

namespace {

// A list of the iSCSI library, count then fill: records of Version 1 behind an array of
// pointers to them; appends what the library filled, never more than was allocated.
template <typename R, typename Getter>
void LoadList(Getter get, std::vector<R>& out, const char* first, const char* second, const char* adding) {
  uint32_t count = 0;
  // The first call passes no array and only asks for the count. MORE_DATA is accepted here because
  // it still comes with a count to allocate for; after the second call only 0 is accepted.
  uint32_t rc = get(&count, nullptr);
  OrbnDebug::Print(1, first, count, rc);
  if (rc != 0 && rc != ZVBVIS_STATUS_MORE_DATA) return;
  std::vector<R> records(count);
  std::vector<R*> pointers(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each record is cleared and given its Version before the library sees it, and the vectors are
    // not resized afterwards, so the pointers into records stay valid during the second call.
    memset(&records[i], 0, sizeof(R));
    records[i].Version = 1;
    pointers[i] = &records[i];
  }
  // The second call overwrites count, so the allocated size is kept apart. With 4 records
  // allocated, a returned count of 6 appends 4 and a returned count of 2 appends 2.
  const uint32_t allocated = count;
  rc = get(&count, count ? pointers.data() : nullptr);
  OrbnDebug::Print(1, second, count, rc);
  if (rc != 0) return;
  for (uint32_t i = 0; i < count && i < allocated; ++i) {
    OrbnDebug::Print(1, adding, i);
    out.push_back(records[i]);
  }
}

}  // namespace

U32 XmISCSIDeviceImp::GetPortals(std::vector<ZVBVIS_ISCSI_PORTAL>& out) {
  LoadList<ZVBVIS_ISCSI_PORTAL>(
      [&](uint32_t* n, ZVBVIS_ISCSI_PORTAL** a) { return ZVBVIS_GetIscsiPortal(mHandle, n, a); }, out,
      "XmISCSIDeviceImp::GetPortals(): ZVBVIS_GetIscsiPortal() returns PortalCount = %u and uRet = %u\r\n",
      "XmISCSIDeviceImp::GetPortals(): ZVBVIS_GetIscsiPortal_2() returns PortalCount = %u and uRet = %u\r\n",
      "XmISCSIDeviceImp::GetPortals(): Adding iSCSIPortal %u\r\n");
  return 0;
}

U32 XmISCSIDeviceImp::GetSessions(std::vector<ZVBVIS_SESS_INFO>& out) {
  LoadList<ZVBVIS_SESS_INFO>(
      [&](uint32_t* n, ZVBVIS_SESS_INFO** a) { return ZVBVIS_GetSessionInfo(mHandle, n, a); }, out,
      "XmISCSIDeviceImp::GetSessions(): ZVBVIS_GetSessionInfo() returns SessionsCount = %u and uRet = %u\r\n",
      "XmISCSIDeviceImp::GetSessions(): ZVBVIS_GetSessionInfo_2() returns SessionsCount = %u and uRet = %u\r\n",
      "XmISCSIDeviceImp::GetSessions(): Adding iSCSISEssion %u\r\n");
  return 0;
}

U32 XmISCSIDeviceImp::GetTargets(std::vector<ZVBVIS_TGT_INFO>& out) {
  LoadList<ZVBVIS_TGT_INFO>(
      [&](uint32_t* n, ZVBVIS_TGT_INFO** a) { return ZVBVIS_GetTgtInfo(mHandle, n, a); }, out,
      "XmISCSIDeviceImp::GetTargets(): ZVBVIS_GetTgtInfo() returns TgtCount = %u and uRet = %u\r\n",
      "XmISCSIDeviceImp::GetTargets(): ZVBVIS_GetTgtInfo_2() returns TgtCount = %u and uRet = %u\r\n",
      "XmISCSIDeviceImp::GetTargets(): Adding iSCSITgt %u\r\n");
  return 0;
}

// Needs one library call, since the caller already has the LUN count from the target record. These
// records carry Version 2, unlike the Version 1 records of LoadList. On a library error out is
// left as it was and the result is still 0.
U32 XmISCSIDeviceImp::GetLuns(U32 target, U32 lunCount, std::vector<ZVBVIS_LUN_INFO>& out) {
  std::vector<ZVBVIS_LUN_INFO> records(lunCount);
  std::vector<ZVBVIS_LUN_INFO*> pointers(lunCount);
  for (U32 i = 0; i < lunCount; ++i) {
    memset(&records[i], 0, sizeof records[i]);
    records[i].Version = 2;
    pointers[i] = &records[i];
  }
  uint32_t count = lunCount;
  const uint32_t rc = ZVBVIS_GetLunInfo(mHandle, target, &count, lunCount ? pointers.data() : nullptr);
  OrbnDebug::Print(1, "XmISCSIDeviceImp::GetLuns(): ZVBVIS_GetLunInfo() returns LunCount = %u and uRet = %u\r\n",
                   count, rc);
  if (rc != 0) return 0;
  for (U32 i = 0; i < count && i < lunCount; ++i) {
    OrbnDebug::Print(1, "XmISCSIDeviceImp::GetLuns(): Adding iSCSILun %u\r\n", i);
    out.push_back(records[i]);
  }
  return 0;
}

// The caches are read again from the iSCSI library through the storage-port handle.
U32 XmISCSIDeviceImp::refresh(U32) {
  OrbnSmartTimer trace("XmISCSIDeviceImp::refresh()", 300);
  std::vector<ZVBVIS_ISCSI_PORTAL> portals;
  std::vector<ZVBVIS_SESS_INFO> sessions;
  std::vector<ZVBVIS_TGT_INFO> targets;
  std::map<U32, std::vector<ZVBVIS_LUN_INFO> > luns;
  // The getters return 0 even when the library refuses a query, so such a list arrives here empty
  // and replaces the earlier cache.
  U32 rc = GetPortals(portals);
  if (rc == 0) rc = GetSessions(sessions);
  if (rc == 0) rc = GetTargets(targets);
  if (rc != 0) return rc;
  for (const ZVBVIS_TGT_INFO& t : targets) {
    std::vector<ZVBVIS_LUN_INFO> list;
    GetLuns(t.ScsiTgtNum, t.LunCount, list);
    // insert keeps the first entry for a key: if two targets report the same ScsiTgtNum, the LUNs
    // of the first one stay.
    luns.insert(std::make_pair(static_cast<U32>(t.ScsiTgtNum), list));
  }
  // The members change only after all queries are done, so an early return above leaves the
  // previous snapshot whole.
  mPortals = portals;
  mSessions = sessions;
  mTargets = targets;
  mLuns = luns;
  return 0;
}

// The iSCSI library has no port record of a management-library child: the child is named by
// the storage addresses its parent's family layer read.
U32 XmISCSIDeviceImp::SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                                     const ZVBVIS_PHY_PORT_INFO& addresses) {
  OrbnDebug::Print(1, "Entering XmISCSIDeviceImp::SetIdAndHandle()\r\n");
  SetId(id);
  GetSequenceNumberFromSM();
  // mHandle is not touched and no refresh follows, so the caches stay as they are.
  mChildHandle = handle;
  mSecondHandle = secondHandle;
  mPort = addresses;
  mName = name ? name : "";
  return 0;
}

U32 XmISCSIDeviceImp::SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port, const char* name) {
  OrbnDebug::Print(1, "Entering XmISCSIDeviceImp::SetIdAndHandle()\r\n");
  SetId(id);
  GetSequenceNumberFromSM();
  // The handle must be stored before refresh, because each library query in it goes through
  // mHandle.
  mHandle = handle;
  mPort = port;
  mName = name ? name : "";
  const U32 rc = refresh(0xFFFFFFFFu);
  OrbnDebug::Print(1, "Leaving XmISCSIDeviceImp::SetIdAndHandle()\r\n");
  return rc;
}

U32 XmISCSIDeviceImp::GetiSCSIInfo(ZVBVIS_PHY_PORT_INFO& port) {
  port = mPort;
  return 0;
}

U32 XmISCSIDeviceImp::GetiSCSIPortalCount() { return static_cast<U32>(mPortals.size()); }

U32 XmISCSIDeviceImp::GetiSCSIPortal(U32 index, ZVBVIS_ISCSI_PORTAL& portal) {
  // Valid indexes run from 0 to the count minus 1; beyond that the result is 22 and portal is not
  // written.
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

U32 XmISCSIDeviceImp::GetiSCSITargetLuns(U32 targetNumber, std::vector<ZVBVIS_LUN_INFO>& luns) {
  auto it = mLuns.find(targetNumber);
  if (it != mLuns.end()) luns = it->second;
  return 0;
}

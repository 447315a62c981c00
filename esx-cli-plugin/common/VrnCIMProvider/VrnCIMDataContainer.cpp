/*
 * Keeps one process-wide container around the XmHost tree and decides when that tree may be
 * refreshed. GetContainer creates the container on demand, and VrnCIMDataContainer passes its
 * calls on to VrnCIMDataContainerImp, which holds the host pointer, the named data locks and the
 * job threads. A refresh runs only while no host reference, data lock or job thread exists;
 * otherwise it stays pending. Locks nest in the order g_containerCS, mRefreshCS, then mAccessMapCS
 * or mJobThreadsCS, so code holding an inner one must not call GetContainer.
 */
#include "VrnCIMDataContainer.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "OrbnDebug.h"
#include "OrbnThread.h"
#include "OrbnTimer.h"
#include "XmHost.h"

namespace {

CCriticalSection g_containerCS;
VrnCIMDataContainer* g_pContainer = nullptr;

const char kAll[] = "ALL";

void Sleep100ms() {
  struct timespec ts = {0, 100 * 1000 * 1000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

VrnCIMDataContainerImp::VrnCIMDataContainerImp(VrnCIMDataContainer* api)
    : mbRefreshNeeded(true), mpHost(nullptr), mpApiObj(api) {
  OrbnSmartTimer trace("VrnCIMDataContainerImp::VrnCIMDataContainerImp()", 300);
}

VrnCIMDataContainerImp::~VrnCIMDataContainerImp() {
  OrbnSmartTimer trace("VrnCIMDataContainerImp::~VrnCIMDataContainerImp()", 300);
  // Job threads go before the tree is destroyed. DestroyXmHost is called only for the host this
  // object took; if another now stands in its place, LiveHost() gives null and that one is left
  // alone.
  DeleteAllJobThreads();
  if (LiveHost() != nullptr) DestroyXmHost();
  mpHost = nullptr;
  OrbnDebug::Print("VrnCIMDataContainerImp::~VrnCIMDataContainerImp(): deleting all instance providers");
}

XmHost* VrnCIMDataContainerImp::LiveHost() {
  // The host may have been destroyed by someone else since it was taken: never hand out
  // a pointer to a deleted tree.
  if (mpHost != nullptr && GetXmHostIfExists() != mpHost) mpHost = nullptr;
  return mpHost;
}

void VrnCIMDataContainerImp::setRefreshPending(bool pending) {
  CSingleLock lock(&mRefreshCS);
  lock.Lock();
  mbRefreshNeeded = pending;
}

bool VrnCIMDataContainerImp::refresh() {
  OrbnSmartTimer trace("VrnCIMDataContainerImp::refresh()", 300);
  if (LiveHost() == nullptr) {
    // Taken and released at once: the count below must not include this reference.
    VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
    mpHost = host.get();
  }
  if (mpHost == nullptr) {
    OrbnDebug::Print(4, "VrnCIMDataContainerImp::refresh(): failed to get XmHost!!!");
    return false;
  }
  // Each of these means that someone may still be using the tree while it would be refreshed. One
  // kept GetHost() result is enough: the reference count is 1 and the answer is false.
  if (mpHost->GetRefCount() != 0 || GetDataLockCount() != 0 || GetJobThreadCount() != 0) return false;
  mpHost->refresh(0xFFFFFFFF);
  return true;
}

void VrnCIMDataContainerImp::refreshIfNeeded() {
  CSingleLock lock(&mRefreshCS);
  lock.Lock();
  // Cleared only after a refresh that ran, so a blocked one is tried again at the next call. A
  // setRefreshPending(true) arriving meanwhile waits for mRefreshCS and sets the flag after the
  // clearing, so it is not lost.
  if (mbRefreshNeeded && refresh()) mbRefreshNeeded = false;
}

VrnAutoRefCountObjPtr<XmHost> VrnCIMDataContainerImp::GetHost() {
  return VrnAutoRefCountObjPtr<XmHost>(LiveHost());
}

// Takes a named lock and returns its stamp, or 0 when every try failed. A null or empty name
// stands for everything and needs an empty map; another name needs only its own entry and the ALL
// entry to be absent, so two different names can be held together.
U64 VrnCIMDataContainerImp::LockDataObj(const char* name, U32 retries) {
  const OrbnStringT<char> key = (name && *name) ? name : kAll;
  const bool all = !(name && *name);
  // retries counts the tries after the first, so 3 gives four. attempt is 64-bit because a 32-bit
  // counter would wrap and never end the loop for retries of 0xFFFFFFFF.
  for (U64 attempt = 0; attempt <= retries; ++attempt) {
    mAccessMapCS.Lock();
    bool free = all ? mAccessMap.empty()
                    : (mAccessMap.count(key) == 0 && mAccessMap.count(kAll) == 0);
    if (free) {
      U64 stamp = OrbnTimer::GetTimeStamp();
      // 0 is the failure answer, so a lock that was taken must not carry it.
      if (stamp == 0) stamp = 1;
      mAccessMap[key] = stamp;
      mAccessMapCS.Unlock();
      return stamp;
    }
    Sleep100ms();
    mAccessMapCS.Unlock();
  }
  return 0;
}

void VrnCIMDataContainerImp::ReleaseDataObj(const char* name, U64 stamp) {
  const OrbnStringT<char> key = (name && *name) ? name : kAll;
  CSingleLock lock(&mAccessMapCS);
  lock.Lock();
  auto it = mAccessMap.find(key);
  // The stamp must match too, so a late release cannot drop a lock that another holder has since
  // taken under the same name.
  if (it != mAccessMap.end() && it->second == stamp) mAccessMap.erase(it);
}

bool VrnCIMDataContainerImp::CreateJobThread(const char* name, void* (*start)(void*), void* param) {
  OrbnSmartTimer trace("VrnCIMDataContainerImp::CreateJobThread()", 300);
  const OrbnStringT<char> key = name;
  CSingleLock lock(&mJobThreadsCS);
  lock.Lock();
  // A name stays taken after start returns, until DeleteJobThread or DeleteAllJobThreads drops the
  // entry; till then the entry also holds back refresh().
  if (mJobThreads.count(key) != 0) return false;
  mJobThreads[key] = new OrbnThread(start, param);
  return true;
}

bool VrnCIMDataContainerImp::DeleteJobThread(const char* name, bool detach) {
  OrbnSmartTimer trace("VrnCIMDataContainerImp::DeleteJobThread()", 300);
  const OrbnStringT<char> key = name;
  CSingleLock lock(&mJobThreadsCS);
  lock.Lock();
  auto it = mJobThreads.find(key);
  if (it == mJobThreads.end()) return false;
  if (detach) it->second->Detach();
  delete it->second;
  mJobThreads.erase(it);
  return true;
}

void VrnCIMDataContainerImp::DeleteAllJobThreads() {
  CSingleLock lock(&mJobThreadsCS);
  lock.Lock();
  if (mJobThreads.empty()) return;
  OrbnDebug::Print("VrnCIMDataContainerImp::~VrnCIMDataContainerImp(): deleting all job threads");
  for (auto& entry : mJobThreads) delete entry.second;
  mJobThreads.clear();
}

void VrnCIMDataContainerImp::UnSubscribePnpEvents() {}

U32 VrnCIMDataContainerImp::GetDataLockCount() {
  CSingleLock lock(&mAccessMapCS);
  lock.Lock();
  return static_cast<U32>(mAccessMap.size());
}

U32 VrnCIMDataContainerImp::GetJobThreadCount() {
  CSingleLock lock(&mJobThreadsCS);
  lock.Lock();
  return static_cast<U32>(mJobThreads.size());
}

void VrnCIMDataContainerImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "VrnCIMDataContainerImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::MemberD(prefix, "mbRefreshNeeded", mbRefreshNeeded, &mbRefreshNeeded, sizeof mbRefreshNeeded);
  OrbnDump::Member(prefix, "mRefreshCS", &mRefreshCS, sizeof mRefreshCS);
  OrbnDump::MemberP(prefix, "mpHost", mpHost, &mpHost, sizeof mpHost);
  OrbnDump::MemberU(prefix, "mAccessMap", GetDataLockCount(), &mAccessMap, sizeof mAccessMap);
  OrbnDump::Member(prefix, "mAccessMapCS", &mAccessMapCS, sizeof mAccessMapCS);
  OrbnDump::MemberU(prefix, "mJobThreads", GetJobThreadCount(), &mJobThreads, sizeof mJobThreads);
  OrbnDump::Member(prefix, "mJobThreadsCS", &mJobThreadsCS, sizeof mJobThreadsCS);
  OrbnDump::MemberP(prefix, "mpApiObj", mpApiObj, &mpApiObj, sizeof mpApiObj);
}

VrnCIMDataContainer::VrnCIMDataContainer() : mpObjImp(nullptr) {
  OrbnSmartTimer trace("VrnCIMDataContainer::VrnCIMDataContainer()", 300);
  mpObjImp = new VrnCIMDataContainerImp(this);
}

VrnCIMDataContainer::~VrnCIMDataContainer() {
  OrbnSmartTimer trace("VrnCIMDataContainer::~VrnCIMDataContainer()", 300);
  if (mpObjImp == nullptr) {
    fprintf(stderr, "assertion failed: __null != mpObjImp\n");
    abort();
  }
  delete mpObjImp;
}

VrnCIMDataContainer* VrnCIMDataContainer::GetContainer(bool refresh) {
  CSingleLock lock(&g_containerCS);
  lock.Lock();
  if (g_pContainer == nullptr) g_pContainer = new VrnCIMDataContainer();
  if (refresh) g_pContainer->mpObjImp->refreshIfNeeded();
  // A container without a host is deleted again, so callers must expect null. mpHost is set only
  // in refresh(), so a first call with refresh false creates a container, deletes it and returns
  // null.
  if (g_pContainer->mpObjImp->GetHost().IsEmpty()) {
    delete g_pContainer;
    g_pContainer = nullptr;
  }
  return g_pContainer;
}

void VrnCIMDataContainer::DestroyContainer() {
  OrbnSmartTimer trace("VrnCIMDataContainer::DestroyContainer()", 300);
  if (g_pContainer == nullptr) return;
  g_pContainer->UnSubscribePnpEvents();
  // Done before g_containerCS is taken; the destructor's own DeleteAllJobThreads call then finds
  // the map empty and returns.
  g_pContainer->DeleteAllJobThreads();
  CSingleLock lock(&g_containerCS);
  lock.Lock();
  delete g_pContainer;
  g_pContainer = nullptr;
}

void VrnCIMDataContainer::setRefreshPending(bool pending) {
  if (mpObjImp) mpObjImp->setRefreshPending(pending);
}

VrnAutoRefCountObjPtr<XmHost> VrnCIMDataContainer::GetHost() {
  return mpObjImp ? mpObjImp->GetHost() : VrnAutoRefCountObjPtr<XmHost>();
}

U64 VrnCIMDataContainer::LockDataObj(const char* name, U32 retries) {
  return mpObjImp ? mpObjImp->LockDataObj(name, retries) : 0;
}

void VrnCIMDataContainer::ReleaseDataObj(const char* name, U64 stamp) {
  if (mpObjImp) mpObjImp->ReleaseDataObj(name, stamp);
}

bool VrnCIMDataContainer::CreateJobThread(const char* name, void* (*start)(void*), void* param) {
  return mpObjImp ? mpObjImp->CreateJobThread(name, start, param) : false;
}

bool VrnCIMDataContainer::DeleteJobThread(const char* name, bool detach) {
  return mpObjImp ? mpObjImp->DeleteJobThread(name, detach) : false;
}

void VrnCIMDataContainer::DeleteAllJobThreads() {
  if (mpObjImp) mpObjImp->DeleteAllJobThreads();
}

void VrnCIMDataContainer::UnSubscribePnpEvents() {
  if (mpObjImp) mpObjImp->UnSubscribePnpEvents();
}

void VrnCIMDataContainer::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "VrnCIMDataContainer");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::MemberP(prefix, "mpObjImp", mpObjImp, &mpObjImp, sizeof mpObjImp);
  if (mpObjImp) mpObjImp->PrintMemory(prefix);
}

VrnAutoDataObjLock::VrnAutoDataObjLock(const char* name, U32 retries) : mName(name), mStamp(0) {
  // With refresh false this needs a container that already has its host; otherwise mStamp stays 0
  // and the destructor has nothing to release.
  VrnCIMDataContainer* c = VrnCIMDataContainer::GetContainer(false);
  if (c) mStamp = c->LockDataObj(name, retries);
}

VrnAutoDataObjLock::~VrnAutoDataObjLock() {
  if (mStamp == 0) return;
  // Looked up again rather than kept from the constructor, as the container may have been deleted
  // in the meantime.
  VrnCIMDataContainer* c = VrnCIMDataContainer::GetContainer(false);
  if (c) c->ReleaseDataObj(mName.c_str(), mStamp);
}

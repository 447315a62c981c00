/*
 * Keeps the shared host object and forwards its methods to an XmHostImp. GetXmHost builds the host
 * on first use, refreshes it once and hands out counted pointers to it; DestroyXmHost deletes it,
 * after which the next GetXmHost builds a new one. Both work on gpHost under gCS, so one thread at
 * a time makes or removes the host. The methods of the host itself take no lock here.
 */
#include "XmHost.h"

#include "OrbnDebug.h"
#include "OrbnSync.h"
#include "OrbnTimer.h"
#include "OrbnUtils.h"
#include "XmHostImp.h"
#include "XmISCSITarget.h"
#include "XmPhysicalAdapter.h"
#include "zv_native.h"
#include "zv_netinfo.h"
#include "zv_refresh_pass.h"

namespace {
// Held around the uses of gpHost and through the whole building of the host, so a second caller
// waits for the finished object instead of making another.
CCriticalSection gCS;
// Null before the first GetXmHost and again after DestroyXmHost.
XmHost* gpHost = nullptr;
}  // namespace

#define IMP static_cast<XmHostImp*>(mpObjImp)
#define GUARD(Op, missing) XM_FACADE_GUARD(XmHostImp, XmHost, Op, missing)
#define NOT_THERE ZVDM_OBJECT_NOT_THERE

XmHost::XmHost() : XmOrbnObj(new XmHostImp(this)) {}

XmHost::~XmHost() {}

std::uint32_t XmHost::refresh(std::uint32_t mask) {
  GUARD(refresh, NOT_THERE);
  return IMP->refresh(mask);
}

U32 XmHost::getOSVersion(OrbnStringT<char>& text) {
  GUARD(getOSVersion, NOT_THERE);
  return IMP->getOSVersion(text);
}

U32 XmHost::getOSType(eOSType& type) {
  GUARD(getOSType, NOT_THERE);
  return IMP->getOSType(type);
}

U32 XmHost::getPlatformType(ePlatform& platform) {
  GUARD(getPlatformType, NOT_THERE);
  return IMP->getPlatformType(platform);
}

U32 XmHost::getSystemGUID(OrbnStringT<char>& guid) {
  GUARD(getSystemGUID, NOT_THERE);
  return IMP->getSystemGUID(guid);
}

// The fallback is an empty literal and not null, so in that case the caller can still read the
// result as a string.
const char* XmHost::GetMgmtDevId() {
  GUARD(GetMgmtDevId, "");
  return IMP->GetMgmtDevId();
}

U32 XmHost::GetPhyAdaptersCount() {
  GUARD(GetPhyAdaptersCount, 0);
  return IMP->GetPhyAdaptersCount();
}

U32 XmHost::GetPhyAdapter(U16 index, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter) {
  GUARD(GetPhyAdapter, NOT_THERE);
  return IMP->GetPhyAdapter(index, adapter);
}

U32 XmHost::GetPhyAdapter(const char* id, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter) {
  GUARD(GetPhyAdapter, NOT_THERE);
  return IMP->GetPhyAdapter(id, adapter);
}

U32 XmHost::GetPhyAdapterFromMACAddress(const char* mac, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter) {
  GUARD(GetPhyAdapterFromMACAddress, NOT_THERE);
  return IMP->GetPhyAdapterFromMACAddress(mac, adapter);
}

U32 XmHost::refreshISCSITargets(bool flag) {
  GUARD(refreshISCSITargets, 0);
  return IMP->refreshISCSITargets(flag);
}

U32 XmHost::GetISCSITargetsCount(bool refresh) {
  GUARD(GetISCSITargetsCount, 0);
  return IMP->GetISCSITargetsCount(refresh);
}

U32 XmHost::GetISCSITarget(U16 index, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh) {
  GUARD(GetISCSITarget, NOT_THERE);
  return IMP->GetISCSITarget(index, target, refresh);
}

U32 XmHost::GetISCSITarget(const char* name, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh) {
  GUARD(GetISCSITarget, NOT_THERE);
  return IMP->GetISCSITarget(name, target, refresh);
}

U32 XmHost::GetISNSServerCount() {
  GUARD(GetISNSServerCount, 0);
  return IMP->GetISNSServerCount();
}

U32 XmHost::GetISNSServer(int index, OrbnStringT<char>& address) {
  GUARD(GetISNSServer, NOT_THERE);
  return IMP->GetISNSServer(index, address);
}

U32 XmHost::ISNSServerAdd(const OrbnStringT<char>& address) {
  GUARD(ISNSServerAdd, NOT_THERE);
  return IMP->ISNSServerAdd(address);
}

U32 XmHost::ISNSServerRemove(const OrbnStringT<char>& address) {
  GUARD(ISNSServerRemove, NOT_THERE);
  return IMP->ISNSServerRemove(address);
}

U32 XmHost::ISNSServerRefresh(const OrbnStringT<char>& address) {
  GUARD(ISNSServerRefresh, NOT_THERE);
  return IMP->ISNSServerRefresh(address);
}

U32 XmHost::EnumISCSITargets(bool flag) {
  GUARD(EnumISCSITargets, NOT_THERE);
  return IMP->EnumISCSITargets(flag);
}

U32 XmHost::ClearISCSITargetList() {
  GUARD(ClearISCSITargetList, NOT_THERE);
  return IMP->ClearISCSITargetList();
}

U32 XmHost::RemoveTarget(const char* id) {
  GUARD(RemoveTarget, NOT_THERE);
  return IMP->RemoveTarget(id);
}

// The new target comes back as a raw pointer, not a counted one as in GetISCSITarget. The guard
// leaves it untouched, so the caller should start it at null.
U32 XmHost::AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                                 XmISCSITarget*& target, const char* iface) {
  GUARD(AddISCSIStaticTarget, NOT_THERE);
  return IMP->AddISCSIStaticTarget(name, unused, portals, count, target, iface);
}

// The overloads with paths and run let the caller supply both; the shorter ones leave them to the
// implementation, under the same guard.
U32 XmHost::EnumISCSITargets(const ISCSI_PLATFORM_INFO& paths, const XmShellRunner& run) {
  GUARD(EnumISCSITargets, NOT_THERE);
  return IMP->EnumISCSITargets(paths, run);
}

U32 XmHost::AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                                 XmISCSITarget*& target, const char* iface, const ISCSI_PLATFORM_INFO& paths,
                                 const XmShellRunner& run) {
  GUARD(AddISCSIStaticTarget, NOT_THERE);
  return IMP->AddISCSIStaticTarget(name, unused, portals, count, target, iface, paths, run);
}

U32 XmHost::RemoveISCSIStaticTarget(OrbnStringT<char> name, const XmShellRunner& run) {
  GUARD(RemoveISCSIStaticTarget, NOT_THERE);
  return IMP->RemoveISCSIStaticTarget(name, run);
}

U32 XmHost::ISNSServerAdd(const OrbnStringT<char>& address, const ISCSI_PLATFORM_INFO& paths,
                          const XmShellRunner& run) {
  GUARD(ISNSServerAdd, NOT_THERE);
  return IMP->ISNSServerAdd(address, paths, run);
}

U32 XmHost::RemoveISCSIStaticTarget(OrbnStringT<char> name) {
  GUARD(RemoveISCSIStaticTarget, NOT_THERE);
  return IMP->RemoveISCSIStaticTarget(name);
}

U32 XmHost::SetISCSICHAPSharedSecret(const char* secret, U32 length) {
  GUARD(SetISCSICHAPSharedSecret, NOT_THERE);
  return IMP->SetISCSICHAPSharedSecret(secret, length);
}

U32 XmHost::GetISCSIInitiatorName(OrbnStringT<char>& name) {
  GUARD(GetISCSIInitiatorName, NOT_THERE);
  return IMP->GetISCSIInitiatorName(name);
}

U32 XmHost::SetISCSIInitiatorName(const OrbnStringT<char>& name) {
  GUARD(SetISCSIInitiatorName, NOT_THERE);
  return IMP->SetISCSIInitiatorName(name);
}

// Members are built from top to bottom and destroyed in reverse, so pass opens first and closes
// last, around reads and tables. Moving a member changes that nesting.
struct XmReadPass::Scopes {
  ZvRefreshPass pass;
  zvnative::ReadOnce reads;
  ZvNetTablesPass tables;
};

XmReadPass::XmReadPass() : scopes_(new Scopes) {}

// Defaulted here and not in the class, so that Scopes is a complete type at the point where
// scopes_ is destroyed.
XmReadPass::~XmReadPass() = default;

VrnAutoRefCountObjPtr<XmHost> GetXmHost() {
  // When the lock is not obtained the caller gets an empty pointer, so the result needs a test
  // before use.
  if (!gCS.Lock(0xFFFFFFFF)) return VrnAutoRefCountObjPtr<XmHost>();
  if (gpHost == nullptr) {
    OrbnHeapForModel();
    // Every object made writes a trace line: they go to the file together.
    OrbnTraceBatch lines;
    // The discovery and the first refresh read the same records and words.
    XmReadPass reads;
    // The pointer is set before refresh runs, and the result of refresh is not looked at: a host
    // whose first refresh reports an error stays in place, and later calls return it without
    // another refresh. The reads pass and the trace batch end with this block, in that order and
    // still under the lock.
    gpHost = new XmHost();
    gpHost->refresh(0xFFFFFFFF);
  }
  XmHost* host = gpHost;
  gCS.Unlock();
  return VrnAutoRefCountObjPtr<XmHost>(host);
}

// The scope lives just as long as the GetXmHost call, and so covers the building of the host. When
// a host already exists nothing is built or refreshed, and the caller gets that host whatever
// address was given; to build one under another address, DestroyXmHost has to run first.
VrnAutoRefCountObjPtr<XmHost> GetXmHostAt(U32 domain, U32 bus, U32 device) {
  XmHostImp::AdapterScope scope(domain, bus, device);
  return GetXmHost();
}

void DestroyXmHost() {
  OrbnSmartTimer trace("DestroyXmHost()", 300);
  // Every object released writes a trace line: they go to the file together.
  OrbnTraceBatch lines;
  gCS.Lock(0xFFFFFFFF);
  if (gpHost != nullptr) {
    delete gpHost;
    // Cleared so that the next GetXmHost builds a host again and GetXmHostIfExists answers null
    // instead of a dangling pointer.
    gpHost = nullptr;
  }
  gCS.Unlock();
}

// Builds nothing: null means that there is no host at the moment. The pointer is raw and is used
// after the lock is released, so it is good only until DestroyXmHost runs.
XmHost* GetXmHostIfExists() {
  gCS.Lock(0xFFFFFFFF);
  XmHost* host = gpHost;
  gCS.Unlock();
  return host;
}

#include "XmHost.h"

#include "OrbnSync.h"
#include "OrbnTimer.h"
#include "XmHostImp.h"

namespace {
CCriticalSection gCS;
XmHost* gpHost = nullptr;
}  // namespace

XmHost::XmHost() : XmOrbnObj(new XmHostImp(this)) {}

XmHost::~XmHost() {}

std::uint32_t XmHost::refresh(std::uint32_t mask) { return XmOrbnObj::refresh(mask); }

VrnAutoRefCountObjPtr<XmHost> GetXmHost() {
  if (!gCS.Lock(0xFFFFFFFF)) return VrnAutoRefCountObjPtr<XmHost>();
  if (gpHost == nullptr) {
    gpHost = new XmHost();
    gpHost->refresh(0xFFFFFFFF);
  }
  XmHost* host = gpHost;
  gCS.Unlock();
  return VrnAutoRefCountObjPtr<XmHost>(host);
}

void DestroyXmHost() {
  OrbnSmartTimer trace("DestroyXmHost()", 300);
  gCS.Lock(0xFFFFFFFF);
  delete gpHost;
  gpHost = nullptr;
  gCS.Unlock();
}

XmHost* GetXmHostIfExists() {
  gCS.Lock(0xFFFFFFFF);
  XmHost* host = gpHost;
  gCS.Unlock();
  return host;
}

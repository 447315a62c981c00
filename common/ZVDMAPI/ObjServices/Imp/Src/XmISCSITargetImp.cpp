#include "XmISCSITargetImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "OrbnUtils.h"
#include "XmPortal.h"

XmISCSITargetImp::XmISCSITargetImp(XmISCSITarget* api, const char* targetName, eTargetType type)
    : XmOrbnObjImp(api, eXmISCSITarget), mName(targetName ? targetName : ""), mTargetType(type) {}

XmISCSITargetImp::~XmISCSITargetImp() {
  for (XmPortal* p : mPortals) delete p;
  mPortals.clear();
}

U32 XmISCSITargetImp::refresh(U32) { return 0; }

void XmISCSITargetImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmISCSITargetImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "mPortals", &mPortals, sizeof mPortals);
  for (size_t i = 0; i < mPortals.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "mPortals", static_cast<int>(i));
    mPortals[i]->PrintMemory(label);
  }
}

U32 XmISCSITargetImp::SetTargetAlias(const char* alias) {
  mAlias = alias ? alias : "";
  return 0;
}

U32 XmISCSITargetImp::GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  if (index >= mPortals.size()) return 1;
  portal = mPortals[index];
  return 0;
}

U32 XmISCSITargetImp::GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  if (id == nullptr) return 1;
  for (XmPortal* p : mPortals)
    if (strcmp(p->GetId(), id) == 0) {
      portal = p;
      return 0;
    }
  return 1;
}

U32 XmISCSITargetImp::AddPortal(const char* address, U16 port) {
  if (address == nullptr) return 1;
  U32 v4 = 0;
  unsigned char v6[16];
  XmPortal* made = nullptr;
  if (IPv4StrToNum(address, v4)) {
    for (XmPortal* p : mPortals)
      if (p->IsMatch(v4, port)) return 0;
    made = new XmPortal(v4, port);
  } else if (IPv6StrToNum(address, v6)) {
    for (XmPortal* p : mPortals)
      if (p->IsMatch(v6, port)) return 0;
    made = new XmPortal(v6, port);
  } else {
    return 1;
  }
  made->SetParent(mpApiObj);
  mPortals.push_back(made);
  return 0;
}

#include "XmHostImp.h"

#include "XmHost.h"

XmHostImp::XmHostImp(XmHost* api) : XmOrbnObjImp(api, eXmHost) {}

XmHostImp::~XmHostImp() {}

// No management library is reached yet: the tree has no adapters.
std::uint32_t XmHostImp::refresh(std::uint32_t) {
  ++mRefreshCount;
  return 0;
}

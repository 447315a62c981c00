#include "XmHostImp.h"

#include <atomic>

#include "XmHost.h"

namespace {
std::atomic<std::uint32_t> g_refreshCount{0};
}

XmHostImp::XmHostImp(XmHost* api) : XmOrbnObjImp(api, eXmHost) {}

XmHostImp::~XmHostImp() {}

// No management library is reached yet: the tree has no adapters.
std::uint32_t XmHostImp::refresh(std::uint32_t) {
  ++g_refreshCount;
  return 0;
}

std::uint32_t XmHostImp::GetRefreshCount() { return g_refreshCount; }

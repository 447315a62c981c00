#include "XmOrbnObj.h"

#include <stdio.h>
#include <stdlib.h>

#include "XmOrbnObjImp.h"

namespace {
const std::uint32_t kObjectNotThere = 6;
}

XmOrbnObj::XmOrbnObj(XmOrbnObjImp* imp) : mpObjImp(imp) {
  if (mpObjImp == nullptr) {
    fprintf(stderr, "assertion failed: __null != mpObjImp\n");
    abort();
  }
}

XmOrbnObj::~XmOrbnObj() { delete mpObjImp; }

eObjectType XmOrbnObj::GetObjType() { return mpObjImp->GetObjType(); }

std::uint32_t XmOrbnObj::refresh(std::uint32_t mask) {
  return mpObjImp ? mpObjImp->refresh(mask) : kObjectNotThere;
}

void XmOrbnObj::AddRef() {
  if (mpObjImp) mpObjImp->mRefCount.Increment();
}

void XmOrbnObj::Release() {
  if (mpObjImp) mpObjImp->mRefCount.Decrement();
}

std::uint32_t XmOrbnObj::GetRefCount() { return mpObjImp ? mpObjImp->mRefCount.GetCount() : 0; }

#include "XmOrbnObjImp.h"

#include <stdio.h>
#include <stdlib.h>

XmOrbnObjImp::XmOrbnObjImp(XmOrbnObj* api, eObjectType type)
    : mpApiObj(api), mpParent(nullptr), mRefCount(0), mType(type) {
  if (mpApiObj == nullptr) {
    fprintf(stderr, "assertion failed: __null != mpApiObj\n");
    abort();
  }
}

XmOrbnObjImp::~XmOrbnObjImp() { mpParent = nullptr; }

std::uint32_t XmOrbnObjImp::refresh(std::uint32_t) { return 1; }

eObjectType XmOrbnObjImp::GetObjType() { return mType; }

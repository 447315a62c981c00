// Base of the object model's implementation objects.
#ifndef XM_ORBN_OBJ_IMP_H
#define XM_ORBN_OBJ_IMP_H

#include <cstdint>

#include "XmOrbnObj.h"

#include "OrbnThread.h"

class XmOrbnObjImp {
 public:
  XmOrbnObjImp(XmOrbnObj* api, eObjectType type);
  virtual ~XmOrbnObjImp();

  // The base has nothing to rebuild and answers 1.
  virtual std::uint32_t refresh(std::uint32_t mask);
  virtual eObjectType GetObjType();

  XmOrbnObj* mpApiObj;
  XmOrbnObj* mpParent;
  OrbnCounter mRefCount;

 private:
  eObjectType mType;
};

#endif

// Base of the object model's API objects: kind, counted reference and refresh, forwarded
// to the implementation object that each API object owns.
#ifndef XM_ORBN_OBJ_H
#define XM_ORBN_OBJ_H

#include <cstdint>

class XmOrbnObjImp;

// The kinds of objects of the object model (10 is not used).
enum eObjectType : std::uint32_t {
  eXmHost = 1,
  eXmPhysicalAdapter = 2,
  eXmPhysicalPort = 3,
  eXmFunction = 4,
  eXmNdisDevice = 5,
  eXmISCSIDevice = 6,
  eXmFCoEDevice = 7,
  eXmPortal = 8,
  eXmVNPort = 9,
  eXmISCSISession = 11,
  eXmISCSIConnection = 12,
  eXmISCSITarget = 13,
  eXmISCSILun = 14,
  eXmFCoETarget = 15,
  eXmFCoELun = 16,
};

class XmOrbnObj {
 public:
  // Takes ownership of imp, which must not be null.
  explicit XmOrbnObj(XmOrbnObjImp* imp);
  virtual ~XmOrbnObj();

  virtual eObjectType GetObjType();
  virtual std::uint32_t refresh(std::uint32_t mask);

  // Raise and lower the reference count; a count never deletes the object.
  void AddRef();
  void Release();
  std::uint32_t GetRefCount();

  XmOrbnObj(const XmOrbnObj&) = delete;
  XmOrbnObj& operator=(const XmOrbnObj&) = delete;

 protected:
  XmOrbnObjImp* mpObjImp;
};

#endif

// Base of the object model's API objects. Every call forwards to the implementation
// object that the API object owns; the answers in the comments are those given when the
// implementation object is missing, a guard that no ordinary run reaches.
#ifndef XM_ORBN_OBJ_H
#define XM_ORBN_OBJ_H

#include <cstdint>

#include "OrbnStringT.h"
#include "OrbnTypes.h"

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

// Status codes of the object model.
enum : std::uint32_t {
  ZVDM_SUCCESS = 0,
  ZVDM_FAILED = 1,
  ZVDM_NOT_IMPLEMENTED = 2,
  ZVDM_OBJECT_NOT_THERE = 6,
  ZVDM_INDEX_OUT_OF_RANGE = 22,
  ZVDM_NOT_SUPPORTED = 25,
  ZVDM_MEM_ALLOC_FAILED = 55,
  ZVDM_VERSION_TOO_OLD = 58,
};

class XmOrbnObj {
 public:
  // Takes ownership of imp, which must not be null.
  explicit XmOrbnObj(XmOrbnObjImp* imp);

  virtual const char* GetId();                                 // ""
  virtual void PrintMemory(const char* owner);
  virtual eObjectType GetObjType();
  virtual std::uint32_t refresh(std::uint32_t mask);           // 6
  virtual void SetSequenceNumber(std::uint32_t key, std::uint32_t value);
  virtual void GetSequenceNumberFromSM();
  virtual ~XmOrbnObj();
  virtual void SetObjHandle(std::uint32_t handle);
  virtual void SetId(OrbnStringT<char> id);

  XmOrbnObj* GetParent();                                      // null
  void SetParent(XmOrbnObj* parent);
  // Raise and lower the reference count; a count never deletes the object.
  void AddRef();
  void Release();
  std::uint32_t GetRefCount();                                 // 0
  std::uint32_t GetSequenceNumber(std::uint32_t key);          // 0
  std::uint32_t GetObjHandle();                                // 0
  // Handle of the nearest ancestor of that kind, 0 when none.
  std::uint32_t GetObjTypeHandle(eObjectType type);
  OrbnStringT<char> GetObjPath();                              // ""
  // Identifier of the nearest ancestor of that kind, else the object's own.
  OrbnStringT<char> GetObjStrId(eObjectType type);             // ""

  XmOrbnObj(const XmOrbnObj&) = delete;
  XmOrbnObj& operator=(const XmOrbnObj&) = delete;

 protected:
  XmOrbnObjImp* mpObjImp;
};

#endif

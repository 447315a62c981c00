// Base of the object model's implementation objects: kind, identifier, parent link,
// object path, 32-bit object handle, reference count and sequence numbers.
#ifndef XM_ORBN_OBJ_IMP_H
#define XM_ORBN_OBJ_IMP_H

#include <cstddef>
#include <cstdint>
#include <map>

#include "OrbnStringT.h"
#include "OrbnThread.h"
#include "XmOrbnObj.h"

class XmOrbnObjImp {
 public:
  XmOrbnObjImp(XmOrbnObj* api, eObjectType type);
  virtual ~XmOrbnObjImp();

  // The base has nothing to rebuild and answers 1.
  virtual std::uint32_t refresh(std::uint32_t mask);
  virtual void SetParent(XmOrbnObj* parent);
  virtual void PrintMemory(const char* owner);
  virtual const char* GetId();
  virtual eObjectType GetObjType();
  virtual void SetSequenceNumber(std::uint32_t key, std::uint32_t value);
  virtual void SetObjHandle(std::uint32_t handle);
  // Stores the identifier and gives the object the handle of its whole path: set the
  // parent first.
  virtual void SetId(OrbnStringT<char> id);
  virtual std::uint32_t GetObjHandle();
  // Stores 1 under each of the 32 single-bit keys.
  virtual void GetSequenceNumberFromSM();

  XmOrbnObj* GetParent() { return mpParent; }
  // The nearest ancestor of that kind (the object itself is never compared), or null.
  XmOrbnObj* GetParent(eObjectType type);
  std::uint32_t GetObjTypeHandle(eObjectType type);
  OrbnStringT<char> GetObjStrId(eObjectType type);
  // An absent key is created with 0.
  std::uint32_t GetSequenceNumber(std::uint32_t key);
  // The identifiers from the root down, joined by "/".
  OrbnStringT<char> GetObjPath();

  // The handle of a path: CRC-32 continued from 0xFFFFFFFF over the path's bytes. Always 0.
  static std::uint32_t associateHandle(std::uint32_t type, const char* path, void* object,
                                       std::uint32_t* handle);
  // Nothing is kept per handle, so there is nothing to give back. Always 0.
  static std::uint32_t unassociateHandle(std::uint32_t handle);

  std::uint32_t m_nObjHandle;
  XmOrbnObj* mpApiObj;
  XmOrbnObj* mpParent;
  OrbnCounter mRefCount;

 protected:
  OrbnStringT<char> mId;

 private:
  eObjectType mType;
  // The single-bit keys every object is seeded with are kept in place, by bit, so seeding
  // allocates nothing; any other key goes to the map.
  std::uint32_t& SequenceSlot(std::uint32_t key);
  std::uint32_t mBitSequenceNumbers[32] = {};
  std::map<std::uint32_t, std::uint32_t> mSequenceNumbers;
};

// A fixed-size text field of a library record as a string, never read beyond the field.
template <typename T, size_t N>
OrbnStringT<char> XmFieldText(const T (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return OrbnStringT<char>(reinterpret_cast<const char*>(field), n);
}

// The dump label "%s.%s[%d]" of a child in a list, cut to fit.
void XmChildLabel(char (&out)[512], const char* prefix, const char* member, int index);

// The missing-implementation guard of every facade operation: one debug line naming the
// implementation class, the API class and the operation, then the fixed answer.
#define XM_FACADE_GUARD(ImpClass, ApiClass, Op, missing)                                   \
  do {                                                                                     \
    if (mpObjImp == nullptr) {                                                             \
      OrbnDebug::Print(4, "impObj(" #ImpClass ") object is NULLin " #ApiClass "::" #Op     \
                          "()\r\n");                                                       \
      return missing;                                                                      \
    }                                                                                      \
  } while (0)

#endif

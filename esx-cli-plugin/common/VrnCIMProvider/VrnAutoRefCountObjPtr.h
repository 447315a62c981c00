// A holder of one counted reference to an object-model object. It counts, it never
// deletes: the tree's owners decide lifetimes.
#ifndef VRN_AUTO_REF_COUNT_OBJ_PTR_H
#define VRN_AUTO_REF_COUNT_OBJ_PTR_H

#include <stdio.h>
#include <stdlib.h>

template <class T>
class VrnAutoRefCountObjPtr {
 public:
  VrnAutoRefCountObjPtr() : p(nullptr) {}
  VrnAutoRefCountObjPtr(T* obj) : p(obj) {
    if (p) p->AddRef();
  }
  VrnAutoRefCountObjPtr(const VrnAutoRefCountObjPtr& other) : p(other.p) {
    if (p) p->AddRef();
  }
  ~VrnAutoRefCountObjPtr() {
    if (p) p->Release();
  }

  VrnAutoRefCountObjPtr& operator=(T* obj) {
    if (obj == p) return *this;
    if (obj) obj->AddRef();
    if (p) p->Release();
    p = obj;
    return *this;
  }
  VrnAutoRefCountObjPtr& operator=(const VrnAutoRefCountObjPtr& other) { return *this = other.p; }

  T* operator->() const {
    if (p == nullptr) {
      fprintf(stderr, "assertion failed: p != __null\n");
      abort();
    }
    return p;
  }
  operator T*() const { return p; }
  T* get() const { return p; }
  bool IsEmpty() const { return p == nullptr; }

 private:
  T* p;
};

#endif

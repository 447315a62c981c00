/*
 * Owns the implementation object behind every API object and forwards the common calls to it.
 * Identity, parent, handles and reference count all live in the implementation, so the API object
 * holds just the pointer. Construction and destruction abort on a null pointer, while the calls
 * between them answer a neutral value.
 */
#include "XmOrbnObj.h"

#include <stdio.h>
#include <stdlib.h>

#include "OrbnDebug.h"
#include "XmOrbnObjImp.h"

XmOrbnObj::XmOrbnObj(XmOrbnObjImp* imp) : mpObjImp(imp) {
  if (mpObjImp == nullptr) {
    fprintf(stderr, "assertion failed: __null != mpObjImp\n");
    // Aborts in every build, as this is not an assert that NDEBUG would remove.
    abort();
  }
}

XmOrbnObj::~XmOrbnObj() {
  if (mpObjImp == nullptr) {
    fprintf(stderr, "assertion failed: __null != mpObjImp\n");
    abort();
  }
  // Deletes through the base pointer, after the derived API class's destructor has run. Derived
  // classes must therefore not delete it themselves.
  delete mpObjImp;
}

const char* XmOrbnObj::GetId() { return mpObjImp ? mpObjImp->GetId() : ""; }

void XmOrbnObj::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmOrbnObj");
  // The size is that of XmOrbnObj, even when the object is of a derived class.
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::MemberP(prefix, "mpObjImp", mpObjImp, &mpObjImp, sizeof mpObjImp);
  if (mpObjImp) mpObjImp->PrintMemory(prefix);
}

eObjectType XmOrbnObj::GetObjType() {
  // 0 is no enumerator of eObjectType, whose values start at 1, so it cannot be mistaken for a
  // real kind.
  return mpObjImp ? mpObjImp->GetObjType() : static_cast<eObjectType>(0);
}

std::uint32_t XmOrbnObj::refresh(std::uint32_t mask) {
  return mpObjImp ? mpObjImp->refresh(mask) : ZVDM_OBJECT_NOT_THERE;
}

void XmOrbnObj::SetSequenceNumber(std::uint32_t key, std::uint32_t value) {
  if (mpObjImp) mpObjImp->SetSequenceNumber(key, value);
}

void XmOrbnObj::GetSequenceNumberFromSM() {
  if (mpObjImp) mpObjImp->GetSequenceNumberFromSM();
}

void XmOrbnObj::SetObjHandle(std::uint32_t handle) {
  if (mpObjImp) mpObjImp->SetObjHandle(handle);
}

void XmOrbnObj::SetId(OrbnStringT<char> id) {
  if (mpObjImp) mpObjImp->SetId(id);
}

XmOrbnObj* XmOrbnObj::GetParent() { return mpObjImp ? mpObjImp->GetParent() : nullptr; }

void XmOrbnObj::SetParent(XmOrbnObj* parent) {
  if (mpObjImp) mpObjImp->SetParent(parent);
}

void XmOrbnObj::AddRef() {
  if (mpObjImp) mpObjImp->mRefCount.Increment();
}

void XmOrbnObj::Release() {
  // Reaching 0 triggers nothing here; deletion is left to whoever owns the object.
  if (mpObjImp) mpObjImp->mRefCount.Decrement();
}

std::uint32_t XmOrbnObj::GetRefCount() { return mpObjImp ? mpObjImp->mRefCount.GetCount() : 0; }

std::uint32_t XmOrbnObj::GetSequenceNumber(std::uint32_t key) {
  return mpObjImp ? mpObjImp->GetSequenceNumber(key) : 0;
}

std::uint32_t XmOrbnObj::GetObjHandle() { return mpObjImp ? mpObjImp->GetObjHandle() : 0; }

std::uint32_t XmOrbnObj::GetObjTypeHandle(eObjectType type) {
  return mpObjImp ? mpObjImp->GetObjTypeHandle(type) : 0;
}

OrbnStringT<char> XmOrbnObj::GetObjPath() {
  return mpObjImp ? mpObjImp->GetObjPath() : OrbnStringT<char>();
}

OrbnStringT<char> XmOrbnObj::GetObjStrId(eObjectType type) {
  return mpObjImp ? mpObjImp->GetObjStrId(type) : OrbnStringT<char>();
}

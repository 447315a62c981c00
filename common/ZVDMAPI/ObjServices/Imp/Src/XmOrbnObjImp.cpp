/*
 * Gives each object in the tree its identity: an id, a parent link and a 32-bit handle hashed from
 * the ids from the root down. SetParent has to come before SetId, because SetId builds the path
 * through GetObjPath and hashes it just once; linking a parent afterwards leaves the handle as it
 * was. Ancestor lookups climb the parent links through the API objects, and sequence numbers are
 * split between a fixed array and a map by the form of their key.
 */
#include "XmOrbnObjImp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "OrbnDebug.h"
#include "OrbnHandleMgmt.h"
#include "zv_format.h"

XmOrbnObjImp::XmOrbnObjImp(XmOrbnObj* api, eObjectType type)
    : m_nObjHandle(0), mpApiObj(api), mpParent(nullptr), mRefCount(0), mType(type) {
  if (mpApiObj == nullptr) {
    fprintf(stderr, "assertion failed: __null != mpApiObj\n");
    abort();
  }
}

XmOrbnObjImp::~XmOrbnObjImp() {
  // The path is taken while mpParent is still set, since without the link GetObjPath yields only
  // the object's own id. The walk calls into the ancestors, so they must still exist at this
  // point.
  const OrbnStringT<char> path = GetObjPath();
  OrbnDebug::Print(1, "ObjectDestructor -  m_nObjHandle: %u  objectType = %d ObjectPath = %s \n ",
                   m_nObjHandle, static_cast<int>(mType), path.c_str());
  mpParent = nullptr;
  unassociateHandle(m_nObjHandle);
  // As the format "... %u ... %d ... %s \n " wrote it into 512 bytes: cut alike.
  std::string text = "Calling unassociateHandle -  m_nObjHandle: ";
  zvfmt::appendULong(text, m_nObjHandle);
  text += "  objectType = ";
  char num[12];
  text.append(num, static_cast<size_t>(zvfmt::putInt(num, static_cast<int>(mType)) - num));
  text += " ObjectPath = ";
  text += path.c_str();
  text += " \n ";
  if (text.size() > 511) text.resize(511);
  APILog(text.c_str());
}

std::uint32_t XmOrbnObjImp::refresh(std::uint32_t) { return 1; }

void XmOrbnObjImp::SetParent(XmOrbnObj* parent) { mpParent = parent; }

void XmOrbnObjImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmOrbnObjImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::MemberP(prefix, "mpApiObj", mpApiObj, &mpApiObj, sizeof mpApiObj);
  OrbnDump::MemberP(prefix, "mpParent", mpParent, &mpParent, sizeof mpParent);
  OrbnDump::Member(prefix, "mRefCount", &mRefCount, sizeof mRefCount);
  mRefCount.PrintMemory(prefix);
}

const char* XmOrbnObjImp::GetId() { return mId.c_str(); }

eObjectType XmOrbnObjImp::GetObjType() { return mType; }

std::uint32_t& XmOrbnObjImp::SequenceSlot(std::uint32_t key) {
  // A single-bit key goes to the slot of its bit number: 0x10 & 0x0F is 0, so 0x10 uses slot 4.
  // Zero is excluded first, because it would pass the mask test and __builtin_ctz(0) is undefined.
  if (key != 0 && (key & (key - 1)) == 0) return mBitSequenceNumbers[__builtin_ctz(key)];
  return mSequenceNumbers[key];
}

void XmOrbnObjImp::SetSequenceNumber(std::uint32_t key, std::uint32_t value) {
  SequenceSlot(key) = value;
}

void XmOrbnObjImp::SetObjHandle(std::uint32_t handle) { m_nObjHandle = handle; }

std::uint32_t XmOrbnObjImp::associateHandle(std::uint32_t, const char* path, void*,
                                            std::uint32_t* handle) {
  const char* p = path ? path : "";
  // Only the path's bytes decide the handle: a null path hashes like an empty one, and two objects
  // with equal paths get equal handles.
  const std::uint32_t h = crc32(0xFFFFFFFFu, p, strlen(p));
  if (handle) *handle = h;
  return 0;
}

std::uint32_t XmOrbnObjImp::unassociateHandle(std::uint32_t) { return 0; }

void XmOrbnObjImp::SetId(OrbnStringT<char> id) {
  mId = id;
  // A path that does not fit the buffer is cut; its handle is that of the cut text.
  char path[4096];
  {
    const OrbnStringT<char> full = GetObjPath();
    const size_t len = std::min(strlen(full.c_str()), sizeof path - 1);
    memcpy(path, full.c_str(), len);
    path[len] = '\0';
  }
  std::uint32_t handle = 0;
  const std::uint32_t rc = associateHandle(mType, path, mpApiObj, &handle);
  if (rc != 0) {
    OrbnDebug::Print(8, "XmOrbnObjImp:SetId: associateHandle Failed! Result: %d mpApiObj %p\n",
                     static_cast<int>(rc), static_cast<void*>(mpApiObj));
    return;
  }
  OrbnDebug::Print(8, "Handle Associated Successfully - Hash: %u ObjectPath = %s ObjType = %d \n",
                   handle, path, static_cast<int>(mType));
  // Zero is also what GetObjTypeHandle answers when there is no such ancestor, so this case is
  // traced, but the handle is stored all the same.
  if (handle == 0)
    OrbnDebug::Print(8, "Hash value of zero was ssigned to ObjectPath = %s\n", path);
  SetObjHandle(handle);
}

std::uint32_t XmOrbnObjImp::GetObjHandle() { return m_nObjHandle; }

void XmOrbnObjImp::GetSequenceNumberFromSM() {
  for (std::uint32_t& n : mBitSequenceNumbers) n = 1;
}

XmOrbnObj* XmOrbnObjImp::GetParent(eObjectType type) {
  for (XmOrbnObj* p = mpParent; p != nullptr; p = p->GetParent())
    if (p->GetObjType() == type) return p;
  return nullptr;
}

std::uint32_t XmOrbnObjImp::GetObjTypeHandle(eObjectType type) {
  XmOrbnObj* p = GetParent(type);
  return p ? p->GetObjHandle() : 0;
}

OrbnStringT<char> XmOrbnObjImp::GetObjStrId(eObjectType type) {
  XmOrbnObj* p = GetParent(type);
  // With no ancestor of that kind the object's own id is the answer, where GetObjTypeHandle gives
  // 0.
  return p ? OrbnStringT<char>(p->GetId()) : mId;
}

std::uint32_t XmOrbnObjImp::GetSequenceNumber(std::uint32_t key) { return SequenceSlot(key); }

OrbnStringT<char> XmOrbnObjImp::GetObjPath() {
  // The ancestors' ids, root first, then this one's, joined by '/': built in place in one
  // piece (every handle and every trace line of an object asks for it).
  size_t len = strlen(mId.c_str());
  // Ids "A", "B" and "C" from the root down need 1 + 2 + 2 = 5 characters for "A/B/C". The string
  // starts as all slashes, and the ids are then copied in from the right end towards the front.
  for (XmOrbnObj* p = mpParent; p != nullptr; p = p->GetParent()) len += strlen(p->GetId()) + 1;
  OrbnStringT<char> path(len, '/');
  size_t at = len - strlen(mId.c_str());
  memcpy(&path[at], mId.c_str(), len - at);
  for (XmOrbnObj* p = mpParent; p != nullptr; p = p->GetParent()) {
    const char* id = p->GetId();
    const size_t n = strlen(id);
    at -= n + 1;  // its '/' stays
    memcpy(&path[at], id, n);
  }
  return path;
}

void XmChildLabel(char (&out)[512], const char* prefix, const char* member, int index) {
  std::string label = prefix ? prefix : "";
  label += '.';
  label += member;
  label += '[' + std::to_string(index) + ']';
  if (label.size() > sizeof out - 1) label.resize(sizeof out - 1);
  memcpy(out, label.c_str(), label.size() + 1);
}

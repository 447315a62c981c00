/*
 * Keeps a process-wide table that maps a 32-bit handle, computed as a CRC of an object's path, to
 * the object's address and type. Registering, removing and looking up a handle all run their table
 * work inside locked(), which takes one shared lock and turns lock trouble into a return code.
 * initHandleMgmt has to run first, because without the lock these calls return
 * ZVDM_HANDLE_NO_LOCK; cleanupHandleMgmt brings that state back. The table holds plain addresses,
 * and nothing here deletes the objects behind them.
 */
#include "OrbnHandleMgmt.h"

#include <stdio.h>
#include <string.h>

#include "OrbnCMutex.h"
#include "OrbnDebug.h"

namespace {

// Remainders for each byte value under the reflected CRC-32 polynomial, so that crc32 can take a
// whole byte per step instead of eight single bits.
struct Crc32Table {
  U32 v[256];
  constexpr Crc32Table() : v() {
    for (U32 n = 0; n < 256; ++n) {
      U32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[n] = c;
    }
  }
};
constexpr Crc32Table crc32_tab;

// Built on first use and never deleted, so it stays usable during static construction and
// destruction.
OrbnHandleMap &table() {
  static OrbnHandleMap *m = new OrbnHandleMap();
  return *m;
}

// Null before initMutex and after cleanupHandleMgmt; locked() refuses to run the work while it is
// null.
cmutex *ghZVMutex = nullptr;

// The common frame: lock, work, release; a failed release overrides success.
template <typename Work>
U32 locked(Work work) {
  cmutex *m = ghZVMutex;
  if (!m) return ZVDM_HANDLE_NO_LOCK;
  if (!cmutex_lock(m, ORBN_INFINITE)) return ZVDM_HANDLE_LOCK_FAILED;
  bool keep = false;  // not-found and duplicate results survive a failed release
  U32 rc = work(keep);
  // cleanupHandleMgmt deletes the lock before it clears the pointer, so once the pointer is null m
  // must not be unlocked.
  if (!ghZVMutex) return keep ? rc : ZVDM_HANDLE_NO_LOCK;
  // cmutex_unlock gives 1 only when the last level is released, so work run while the thread
  // already holds this lock ends in ZVDM_HANDLE_UNLOCK_FAILED unless keep is set. The work's
  // changes to the table stay in place even then.
  if (!cmutex_unlock(m) && !keep) return ZVDM_HANDLE_UNLOCK_FAILED;
  return rc;
}

void dump(OrbnHandleMap &map, const char *who) {
  OrbnDebug::Print(ORBN_DBG_INFORMATION, "*****Begin dump of HandlesMap*****\n");
  OrbnDebug::Print(ORBN_DBG_INFORMATION, "%sPrintHandleInformations(): Total Handles Count = %u\n",
                   who, unsigned(map.size()));
  for (const auto &e : map)
    OrbnDebug::Print(ORBN_DBG_INFORMATION,
                     "%sPrintHandleInformations(): Hash = %u, \t Object Type = %d\n", who, e.first,
                     int(e.second.type));
  OrbnDebug::Print(ORBN_DBG_INFORMATION, "*****End dump of HandlesMap*****\n");
}

}  // namespace

// The seed is inverted on entry and the register on return, so passing an earlier result as the
// seed continues that CRC. With seed 0xFFFFFFFF the register starts at 0: an empty text logs 0 and
// returns 4294967295. A null data pointer counts as empty.
U32 crc32(U32 seed, const void *data, size_t length) {
  U32 reg = ~seed;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  if (!p) length = 0;
  for (size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ crc32_tab.v[(reg ^ p[i]) & 0xFFu];
  char text[64];
  static const char kHead[] = "crc32() - crc = ";
  memcpy(text, kHead, sizeof kHead - 1);
  char digits[10];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse: 305 is stored as 5, 0, 3. The n
  // == 0 test makes a zero register still yield one digit.
  for (U32 v = reg; n == 0 || v != 0; v /= 10u) digits[n++] = static_cast<char>('0' + v % 10u);
  char *end = text + sizeof kHead - 1;
  while (n > 0) *end++ = digits[--n];
  // Three bytes, so the terminating null is copied too.
  memcpy(end, " \n", 3);
  // The logged number is the register before the final inversion, so it is not the handle: the two
  // add up to 4294967295.
  APILog(text);
  CoreLogMessage(ORBN_CORE_DEBUG, "%s", text);
  return ~reg;
}

extern "C" int initMutex(void) {
  // A repeated call keeps the existing lock and reports success.
  if (ghZVMutex) return 1;
  ghZVMutex = new_cmutex();
  if (!ghZVMutex) {
    OrbnDebug::Print(ORBN_DBG_DEBUG, "initMutex(): CreateMutex ghZVMutex failed\n");
    return 0;
  }
  return 1;
}

extern "C" void dllInit_lnx(void) { OrbnDebug::Initialize(); }

extern "C" void initHandleMgmt(void) {
  initMutex();
  table().clear();
  dllInit_lnx();
}

extern "C" void cleanupHandleMgmt(void) {
  if (!table().empty())
    OrbnDebug::Print(ORBN_DBG_WARNING,
                     "cleanupHandleMgmt(): %u handles still registered, dropped\n",
                     unsigned(table().size()));
  table().clear();
  delete_cmutex(ghZVMutex);
  ghZVMutex = nullptr;
}

// On a duplicate the earlier entry stays and *handle is not written. A duplicate is judged by the
// hash alone, so a second object under the same path is refused, as is a different path with an
// equal CRC. A null path is hashed as an empty one, so only one such object fits at a time.
U32 associateHandle(eZVDM_ObjectType type, char *path, void *object, U32 *handle, void *) {
  if (!object) {
    OrbnDebug::Print(ORBN_DBG_DETAIL, "associateHandle() - Object Pointer is NULL\n");
    return ZVDM_HANDLE_NULL_OBJECT;
  }
  const char *p = path ? path : "";
  // Kept outside the lambda so that the result messages below can be written after the lock is
  // released.
  U32 computed = 0;
  bool duplicate = false;
  U32 rc = locked([&](bool &keep) {
    computed = crc32(0xFFFFFFFFu, p, strlen(p));
    auto &map = table();
    if (map.count(computed)) {
      duplicate = keep = true;
      return ZVDM_HANDLE_DUPLICATE;
    }
    if (handle) *handle = computed;
    map[computed] = _handle_info{object, type};
    return ZVDM_HANDLE_OK;
  });
  if (duplicate)
    OrbnDebug::Print(ORBN_DBG_DETAIL,
                     "associateHandle(): - **DUPLICATE HANDLE** object address = %p - Computed "
                     "Hash: %u objectType = %d objectPath = %s\n",
                     object, computed, int(type), p);
  else if (rc == ZVDM_HANDLE_OK)
    OrbnDebug::Print(ORBN_DBG_DETAIL,
                     "associateHandle(): Success - object address = %p - Computed Hash: %u "
                     "objectType = %d objectPath = %s\n",
                     object, computed, int(type), p);
  return rc;
}

extern "C" U32 associateHandle(U32 type, char *path, void *object, U32 *handle) {
  // The fifth argument, which is otherwise ignored, selects the C++ overload; without it this
  // function would call itself.
  return associateHandle(convertObjectTypeToZVDMObjectType(type), path, object, handle,
                         static_cast<void *>(nullptr));
}

extern "C" U32 unassociateHandle(U32 handle) {
  bool found = false;
  U32 rc = locked([&](bool &keep) {
    auto &map = table();
    auto it = map.find(handle);
    if (it == map.end()) {
      keep = true;
      return ZVDM_HANDLE_NOT_FOUND;
    }
    found = true;
    map.erase(it);
    return ZVDM_HANDLE_OK;
  });
  if (rc == ZVDM_HANDLE_NOT_FOUND)
    OrbnDebug::Print(ORBN_DBG_DETAIL, "unassociateHandle(): - **HASH_NOT_FOUND** Hash: %u \n",
                     handle);
  else if (found)
    OrbnDebug::Print(ORBN_DBG_DETAIL, "unassociateHandle(): - Hash removed successfully: %u \n",
                     handle);
  return rc;
}

// The outputs are optional and are left untouched when the handle is not registered.
extern "C" U32 getHandleAndType(U32 *type, U32 handle, void **object) {
  _handle_info info{nullptr, 0};
  U32 rc = locked([&](bool &keep) {
    auto &map = table();
    auto it = map.find(handle);
    if (it == map.end()) {
      keep = true;
      return ZVDM_HANDLE_NOT_FOUND;
    }
    info = it->second;
    if (type) *type = info.type;
    if (object) *object = info.object;
    return ZVDM_HANDLE_OK;
  });
  if (rc == ZVDM_HANDLE_NOT_FOUND)
    OrbnDebug::Print(ORBN_DBG_DEBUG, "getHandleAndType(): - **HASH_NOT_FOUND** Hash: %u \n",
                     handle);
  else if (rc == ZVDM_HANDLE_OK)
    OrbnDebug::Print(ORBN_DBG_INFORMATION,
                     "getHandleAndType(): Success - object address = %p - Computed Hash: %u "
                     "objectType = %d\n",
                     info.object, handle, int(info.type));
  return rc;
}

extern "C" U32 lookupHandle(U32 type, U32 handle, void **object) {
  bool absent = false, mismatch = false;
  void *found = nullptr;
  U32 rc = locked([&](bool &keep) {
    auto &map = table();
    auto it = map.find(handle);
    if (it == map.end()) {
      absent = keep = true;
      return ZVDM_HANDLE_NOT_FOUND;
    }
    if (it->second.type != type) {
      // keep stays false here, unlike for an absent handle, so a failed release replaces this
      // result. Otherwise both cases return ZVDM_HANDLE_NOT_FOUND, and only the log tells them
      // apart.
      mismatch = true;
      return ZVDM_HANDLE_NOT_FOUND;
    }
    found = it->second.object;
    if (object) *object = found;
    return ZVDM_HANDLE_OK;
  });
  if (absent)
    OrbnDebug::Print(ORBN_DBG_DEBUG, "lookupHandle(): - **HASH_NOT_FOUND** Hash: %u \n", handle);
  else if (mismatch)
    OrbnDebug::Print(ORBN_DBG_DEBUG, "lookupHandle(): **HASH_NOT_FOUND** - Hash: %u objectType = %d\n",
                     handle, int(type));
  else if (rc == ZVDM_HANDLE_OK)
    OrbnDebug::Print(ORBN_DBG_INFORMATION,
                     "lookupHandle(): Success - object address = %p - Computed Hash: %u "
                     "objectType = %d.\n",
                     found, handle, int(type));
  return rc;
}

extern "C" void PrintHashInformations(void) { dump(table(), ""); }

extern "C" size_t handleCount(void) { return table().size(); }

AutoCompareHandles::AutoCompareHandles(OrbnStringT<char>) {}

// Dumps the map the caller passes, not the shared table.
void AutoCompareHandles::PrintHandleInformations(OrbnHandleMap &map) {
  dump(map, "AutoCompareHandles::");
}

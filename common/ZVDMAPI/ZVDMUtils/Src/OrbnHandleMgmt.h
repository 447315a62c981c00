/* CRC-32 of object paths and the process-wide table from object handles to objects. */
#ifndef ORBN_HANDLE_MGMT_H
#define ORBN_HANDLE_MGMT_H

#include <stddef.h>

#include "OrbnTypes.h"

/* Object kinds, as the object model numbers them. */
typedef U32 eZVDM_ObjectType;

/* Status values of the table operations. */
#define ZVDM_HANDLE_OK 0u
#define ZVDM_HANDLE_NULL_OBJECT 2u
#define ZVDM_HANDLE_DUPLICATE 4u
#define ZVDM_HANDLE_NOT_FOUND 6u
#define ZVDM_HANDLE_NO_LOCK 10u
#define ZVDM_HANDLE_LOCK_FAILED 11u
#define ZVDM_HANDLE_UNLOCK_FAILED 12u

#ifdef __cplusplus
/* Reflected CRC-32 (polynomial 0xEDB88320) continued from seed: crc32(0, ...) is the
 * standard CRC-32; object handles use seed 0xFFFFFFFF over the path without its NUL.
 * Each call appends a trace to /tmp/APILog.txt. C++ linkage, so that it never takes the
 * place of the compression library's crc32 in the same process. */
U32 crc32(U32 seed, const void *data, size_t length);

inline eZVDM_ObjectType convertObjectTypeToZVDMObjectType(U32 type) { return type; }

U32 associateHandle(eZVDM_ObjectType type, char *path, void *object, U32 *handle, void *reserved);

extern "C" {
#endif

int initMutex(void);
void initHandleMgmt(void);
void cleanupHandleMgmt(void);
void dllInit_lnx(void);
/* The C form: the object model's type, no reserved argument. */
U32 associateHandle(U32 type, char *path, void *object, U32 *handle);
U32 unassociateHandle(U32 handle);
U32 getHandleAndType(U32 *type, U32 handle, void **object);
U32 lookupHandle(U32 type, U32 handle, void **object);
void PrintHashInformations(void);
/* Number of handles in the table. */
size_t handleCount(void);

#ifdef __cplusplus
}

#include <map>

#include "OrbnStringT.h"

struct _handle_info {
  void *object;
  U32 type;
};

typedef std::map<U32, _handle_info> OrbnHandleMap;

class AutoCompareHandles {
 public:
  explicit AutoCompareHandles(OrbnStringT<char> name);
  virtual ~AutoCompareHandles() = default;
  void PrintHandleInformations(OrbnHandleMap &map);

 private:
  OrbnHandleMap m_before;
  OrbnHandleMap m_after;
  OrbnStringT<char> m_text;
};
#endif

#endif

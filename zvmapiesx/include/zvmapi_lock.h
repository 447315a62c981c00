/* The library lock and the per-function diagnostic lock, on System V semaphores. */
#ifndef ZVMAPI_LOCK_H
#define ZVMAPI_LOCK_H

#include <sys/types.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counted set: [0] lock value, [1] user counter from 32000 down, [2] create/close guard. */
#define ZV_SEM_USERS_BASE 32000
#define ZV_SEM_UNDO 0x1000
#define ZV_SEM_NOWAIT 0x800

int SemCreate(key_t key, int initval);
int SemOpen(key_t key);
int SemClose(int id);
int SemRemove(int id);
int SemOperation(int id, int value, int flag);
int SemWait(int id, int flag);
int SemSignal(int id);
int LockCreate(key_t key, int flags);
int LockRemove(int id);
int LockClose(int id);
int LockEnter(int id);
int LockLeave(int id);
/* How often the library lock was taken in this process: every front takes it. */
unsigned zv_library_lock_takings(void);

typedef struct {
  U32 state[4];
  U32 count[2];
  U8 buffer[64];
} MD5_CTX;
typedef MD5_CTX MD5Context;

void MD5Init(MD5_CTX *ctx);
void MD5Update(MD5_CTX *ctx, const unsigned char *input, unsigned int len);
void MD5Final(unsigned char digest[16], MD5_CTX *ctx);
/* The 32-bit key of a byte string: MD5 words w0 ^ w1 ^ w2 (little-endian). */
U32 md_32(const unsigned char *string, int length);

/* hDrv markers of a native function whose device file does not open. They are kept apart
 * from descriptors: hDrvMarker says which, hDrv then stays -1. */
#define ZV_HDRV_MARKER_NONE 0u

ZV_STATUS InitDiag(ADAPTER_INFO *pAdapter);
ZV_STATUS UnInitDiag(ADAPTER_INFO *pAdapter);
/* Whether no process holds the diagnostic lock of a management-capable function, told without
 * making its set: the set of its key (*pKey) does not exist, and a process that holds the lock
 * keeps it. False when that does not tell (the set exists, or the key is not the MAC's). */
BOOL DiagLockUnmade(ADAPTER_INFO *pAdapter, U32 *pKey);
/* The marker of a function in diagnostics without a device file, or 0. */
U32 DiagMarker(const ADAPTER_INFO *pAdapter);
/* Hands the marker of `from` to `to` (a refresh gives a held function a new record). */
void zv_diag_move(const ADAPTER_INFO *from, const ADAPTER_INFO *to);

#ifdef __cplusplus
}
#endif

#endif

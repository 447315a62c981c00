/* The shared steps of the library's API fronts (library state, lookup by handle, the
 * diagnostic admission checks, the on-demand diagnostic lock, the access-key check), and
 * the diagnostic-mode and self-test fronts. */
#ifndef ZV_FRONTS_H
#define ZV_FRONTS_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lists a plain front searches; always in this order. */
#define ZV_LIST_PHY 0x1u
#define ZV_LIST_VIR 0x2u
#define ZV_LIST_ISCSI 0x4u
#define ZV_LIST_FCOE 0x8u
#define ZV_LIST_ALL 0xFu

/* Steps 2 and 3 of a plain front: under the library lock, the started check (39) and the
 * lookup on the given lists (4, traced as "<front>(): invalid adapter handle"). On success
 * the list record is returned, `snapshot` (when given) holds a copy and *pStatus is 0; on
 * failure null and *pStatus the code. The lock is released either way. */
ADAPTER_INFO *zv_front_lookup(const char *front, U32 handle, U32 lists, ADAPTER_INFO *snapshot,
                              ZV_STATUS *pStatus);

/* The admission checks of the diagnostic kinds of front (physical list only). */
ZV_STATUS CanDoDiag(U32 handle, U32 *pHeld, ADAPTER_INFO *pSnapshot);
ZV_STATUS ValidateDiag(U32 handle, ADAPTER_INFO *pAdapter);

/* The on-demand diagnostic lock: taken unless the caller holds it (held 1); *pTaken says
 * whether this call took it. A failure is traced "<front>() ZVmapiInitDiag() failed (%lu)"
 * and returned. zv_front_diag_release gives back only what was taken. */
ZV_STATUS zv_front_diag_take(const char *front, U32 handle, U32 held, U32 *pTaken);
void zv_front_diag_release(U32 handle, U32 taken);

/* Access-key check of the raw NVRAM, firmware and NIC-memory fronts: 0 when pChk is the
 * NVRAM access key (without regard to case), else `refused`. */
ZV_STATUS zv_front_check_key(const char *front, const char *pChk, ZV_STATUS refused);
/* The same with the refusal traced as "<front>(): <refusal>", or "<front>(): <eepromRefusal>"
 * when pChk is the EEPROM key (refused like any other text); a null eepromRefusal traces
 * `refusal` for it too. Neither text holds the key. */
ZV_STATUS zv_front_check_key_traced(const char *front, const char *pChk, ZV_STATUS refused, const char *refusal,
                                    const char *eepromRefusal);

/* Whether ZVmapiInitDiag of the list record would take its lock and its port's siblings', told
 * without making a set: every one of them is free in this process and its own lock was never
 * made (DiagLockUnmade), the siblings' keys their own and their families' answer without a
 * device file. False when that does not tell. */
BOOL zv_diag_locks_unmade(ADAPTER_INFO *rec);

/* Diagnostic mode. */
ZV_STATUS ZVmapiInitDiag(U32 handle);
ZV_STATUS ZVmapiUnInitDiag(U32 handle);
ZV_STATUS ZVmapiSuspendDriverEx(U32 handle);
ZV_STATUS ZVmapiResumeDriverEx(U32 handle);

/* Self-tests; each needs the diagnostic lock taken with ZVmapiInitDiag (79 otherwise). */
ZV_STATUS ZVmapiTestControlRegistersEx(U32 handle);
ZV_STATUS ZVmapiTestMIIRegistersEx(U32 handle);
ZV_STATUS ZVmapiTestInternalMemoryEx(U32 handle);
ZV_STATUS ZVmapiTestExternalMemoryEx(U32 handle, U32 ExtMemSize);
ZV_STATUS ZVmapiTestInterruptEx(U32 handle);
/* Lbtype 0 MAC, 1 PHY, 3 external. */
ZV_STATUS ZVmapiTestLoopBackEx(U32 handle, U32 Lbtype);
ZV_STATUS ZVmapiTestCPUEx(U32 handle);
ZV_STATUS ZVmapiTestLEDsEx(U32 handle, U32 BlinkDurationSec);
ZV_STATUS ZVmapiTestEEPROMEx(U32 handle);
ZV_STATUS ZVmapiTestASF(U32 handle);

#ifdef __cplusplus
}
#endif

#endif

/* C view of the CMutex lock, for the C-style modules. */
#ifndef ORBN_CMUTEX_H
#define ORBN_CMUTEX_H

#include "OrbnTypes.h"

#ifdef __cplusplus
struct cmutex {};
extern "C" {
#else
typedef struct cmutex cmutex;
#endif

cmutex *new_cmutex(void);
/* Process-shared, recursive lock; the name is not used. */
cmutex *new_named_cmutex(char *name);
void delete_cmutex(cmutex *m);
/* 1 when taken within ms milliseconds (ORBN_INFINITE: no limit), 0 otherwise or for NULL. */
int cmutex_lock(cmutex *m, U32 ms);
/* 1 when the last level was released, 0 otherwise or for NULL. */
int cmutex_unlock(cmutex *m);

#ifdef __cplusplus
}
#endif

#endif

/* A watch over the library's own NVRAM access of the 86531/864xx family, for a caller whose
 * larger NVRAM update a library change is a step of (the partition rewrite inside a firmware
 * package): before each write the watch is handed the bytes the write replaces, in NVRAM
 * order, and may refuse the write; every read or write the driver refuses is reported to it.
 * One watch per thread; the caller removes it (null) when its step is done. */
#ifndef ZV_NVRAM_WATCH_H
#define ZV_NVRAM_WATCH_H

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _ZV_NVRAM_WATCH {
  void *context;
  /* Zero: the write is not made (the change fails). */
  BOOL (*before_write)(void *context, U32 offset, const U8 *before, U32 len);
  void (*refused)(void *context, BOOL write);
} ZV_NVRAM_WATCH;

void ZVmapiSetNvramWatch(const ZV_NVRAM_WATCH *watch);

#ifdef __cplusplus
}
#endif

#endif

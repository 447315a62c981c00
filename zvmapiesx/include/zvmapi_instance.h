/* The management library's single process-wide state. The library start and stop fill
 * the lists and counters; the base parts own the fields named in their headers. */
#ifndef ZVMAPI_INSTANCE_H
#define ZVMAPI_INSTANCE_H

#include "zvmapi_log.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _ADAPTER_INFO;

typedef struct _ZVMAPI_INSTANCE {
  /* trace and parameters */
  U32 dwDbgLevel;
  S32 rc_argc;
  ZVMAPI_PARAM *rc_argv;
  /* library lock: semaphore-set id, -1 when none */
  int global_lock;
  /* the lists of managed functions */
  struct _ADAPTER_INFO *phy_list_head, *phy_list_tail;
  struct _ADAPTER_INFO *iscsi_list_head, *iscsi_list_tail;
  struct _ADAPTER_INFO *fcoe_list_head, *fcoe_list_tail;
  U32 handle_count;
  U32 init_count;
  U32 iscsi_mode;
  void *ibft_loc;
  void *pIfiHead;
  /* virtual functions: searched, re-handled and freed like the others; nothing adds to it */
  struct _ADAPTER_INFO *vir_list_head, *vir_list_tail;
} ZVMAPI_INSTANCE;

extern ZVMAPI_INSTANCE xmapi;

#ifdef __cplusplus
}
#endif

#endif

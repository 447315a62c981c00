/* The VMkernel management user library, as this project uses it.
 * A driver publishes an API signature; each function it drives is an instance; a request
 * is a synchronous callback over one or two parameter records. */
#ifndef ZV_VMKMGMT_H
#define ZV_VMKMGMT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VMK_MISC_NAME_MAX 32

typedef struct vmk_Name {
  char string[VMK_MISC_NAME_MAX];
} vmk_Name;

typedef uint64_t vmk_uint64;
typedef uint32_t vmk_uint32;
typedef uint64_t vmk_MgmtCookie;
typedef uint64_t vmk_MgmtInstanceId;

typedef enum {
  VMK_MGMT_CALLBACK_KERNEL = 1,
  VMK_MGMT_CALLBACK_USER = 2
} vmk_MgmtCallbackLocation;

typedef enum {
  VMK_MGMT_PARMTYPE_IN = 1,
  VMK_MGMT_PARMTYPE_OUT = 2,
  VMK_MGMT_PARMTYPE_INOUT = 3
} vmk_MgmtParmType;

#define VMK_MGMT_MAX_CALLBACK_PARMS 4

typedef struct vmk_MgmtCallbackInfo {
  vmk_MgmtCallbackLocation location;
  void *callback;            /* user-space function; NULL for kernel callbacks */
  int synchronous;           /* 1: runs to completion before the invoke returns */
  vmk_uint32 numParms;
  vmk_uint32 parmSizes[VMK_MGMT_MAX_CALLBACK_PARMS];
  vmk_MgmtParmType parmTypes[VMK_MGMT_MAX_CALLBACK_PARMS];
  vmk_uint64 callbackId;
} vmk_MgmtCallbackInfo;

typedef struct vmk_MgmtApiSignature {
  vmk_uint32 version;
  vmk_Name name;
  vmk_Name vendor;
  vmk_uint32 numCallbacks;
  vmk_MgmtCallbackInfo *callbacks;
} vmk_MgmtApiSignature;

typedef struct vmk_MgmtInstances {
  vmk_MgmtInstanceId instanceId;
  vmk_Name instanceName;
} vmk_MgmtInstances;

typedef struct vmk_MgmtUserHandleOpaque *vmk_MgmtUserHandle;

#define VMK_MGMT_VERSION(major, minor, update, patch) \
  (((major) << 24) | ((minor) << 16) | ((update) << 8) | (patch))

/* 0 on success; any other value is a failure. */
int vmk_MgmtUserInit(vmk_MgmtApiSignature *sig, vmk_MgmtCookie cookie, vmk_MgmtUserHandle *handle);
/* On entry *count is the room in `instances`; on return the number filled. */
int vmk_MgmtUserGetInstances(vmk_MgmtUserHandle handle, vmk_uint32 *count,
                             vmk_MgmtInstances *instances);
/* Runs callback `callbackId` on instance `instanceId` with `numParms` record pointers
 * following, each as large as the signature declares. */
int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, vmk_MgmtInstanceId instanceId,
                                  vmk_uint64 callbackId, vmk_uint32 numParms, ...);
int vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle);
const char *vmk_NameToString(vmk_Name *name);

#ifdef __cplusplus
}
#endif

#endif

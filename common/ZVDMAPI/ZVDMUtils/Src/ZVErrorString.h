/* Texts of the ZVDM status codes of the management object layer. */
#ifndef ZV_ERROR_STRING_H
#define ZV_ERROR_STRING_H

#include <stddef.h>

#include "OrbnTypes.h"

/* Size of the text buffer ZV_getErrorString fills. */
#define ZV_ERROR_STRING_SIZE 128
#define ZVDM_STATUS_CODE_COUNT 382u

#define ZVDM_STATUS_OK 0u
#define ZVDM_STATUS_OBJECT_NOT_THERE 6u
#define ZVDM_STATUS_MEM_ALLOC_FAILED 55u
#define ZVDM_STATUS_VERSION_TOO_OLD 58u
#define ZVDM_STATUS_NOT_FOUND 84u
#define ZVDM_STATUS_BAD_SECOND_PARAM 90u

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "Error Code <n>: <name>\n" into buffer, which must hold ZV_ERROR_STRING_SIZE
 * bytes (the whole size is written, NUL-filled). 0, 84 for a code without a name, 90 for
 * a NULL buffer. */
U32 ZV_getErrorString(U32 code, char *buffer);
/* The same into a buffer of size bytes (at most ZV_ERROR_STRING_SIZE are written, always
 * terminated). */
U32 ZV_getErrorStringEx(U32 code, char *buffer, size_t size);

#ifdef __cplusplus
}

/* The bare name of a code, or nullptr when it has none. */
const char *ZVDMStatusName(U32 code);
#endif

#endif

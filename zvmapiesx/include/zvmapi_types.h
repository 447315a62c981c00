/* Basic types of the management library. */
#ifndef ZVMAPI_TYPES_H
#define ZVMAPI_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t U8;
typedef uint16_t U16;
typedef uint32_t U32;
typedef uint64_t U64;
typedef char S8;
typedef int16_t S16;
typedef int32_t S32;
typedef int BOOL;
typedef U32 ZV_STATUS;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifdef __cplusplus
#define ZV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* The two numbers are one-based argument positions: ZV_PRINTF(2, 3) on LogMsg() has the compiler
   check the arguments from the third on against the format in the second. */
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))

#endif

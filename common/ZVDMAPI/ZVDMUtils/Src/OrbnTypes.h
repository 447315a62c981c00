/* Fixed-width integer names shared by the class-based layers. */
#ifndef ORBN_TYPES_H
#define ORBN_TYPES_H

#include <stdint.h>

typedef uint8_t U8;
typedef uint16_t U16;
typedef uint32_t U32;
typedef uint64_t U64;

/* Time-out value meaning "wait without limit". */
#define ORBN_INFINITE 0xFFFFFFFFu

#endif

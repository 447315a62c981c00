// Fixed-width names used by the command framework.
#ifndef ZESXCLI_TYPES_H
#define ZESXCLI_TYPES_H

#include "OrbnTypes.h"

typedef U64 u64;

#endif

// Recording form of a family operation: the call goes to the call record and the operation
// answers its test setting, else `def`.
#pragma once

#include "zvmapi_family.h"

#define ZV_RECORDED(p, def)                \
  do {                                     \
    zvmapi_family_record(__func__, p);     \
    return zvmapi_family_answer(__func__, def); \
  } while (0)

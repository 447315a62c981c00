// The started check of the library's entry points.
#pragma once

#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_status.h"

// Takes the library lock when the library is started; false, with the lock not held, when it
// never was or has stopped.
inline bool zvLockIfStarted() {
  if (xmapi.global_lock == -1) return false;
  LockEnter(xmapi.global_lock);
  if (ZVmapiIsInitialized() == ZVMAPI_OK) return true;
  LockLeave(xmapi.global_lock);
  return false;
}

// Kept apart from the library's headers: the fronts are looked up by name only.
#include "XmLibraryFronts.h"

extern "C" uint32_t ZVmapiGetServiceName(uint32_t handle, char* buffer, uint32_t size) __attribute__((weak));
extern "C" uint32_t ZVmapiGetBIOS(uint64_t address, void* buffer, uint32_t length) __attribute__((weak));

bool XmFrontGetServiceName(uint32_t handle, char* buffer, uint32_t size, uint32_t* status) {
  if (!ZVmapiGetServiceName) return false;
  *status = ZVmapiGetServiceName(handle, buffer, size);
  return true;
}

bool XmFrontGetBIOS(uint64_t address, void* buffer, uint32_t length, uint32_t* status) {
  if (!ZVmapiGetBIOS) return false;
  *status = ZVmapiGetBIOS(address, buffer, length);
  return true;
}

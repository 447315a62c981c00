// Management-library fronts that not every build of the library has yet. Each answers
// false when the library lacks it, so that the caller takes its other road.
#ifndef XM_LIBRARY_FRONTS_H
#define XM_LIBRARY_FRONTS_H

#include <stdint.h>

// The function's service name into buffer; *status is the library's answer.
bool XmFrontGetServiceName(uint32_t handle, char* buffer, uint32_t size, uint32_t* status);
// Physical memory into buffer; *status is the library's answer.
bool XmFrontGetBIOS(uint64_t address, void* buffer, uint32_t length, uint32_t* status);

#endif

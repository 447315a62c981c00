/* The chip-family layers as the library base calls them. This folder holds their least
 * form: the routines the base needs a real answer from work; the rest answer 200
 * (feature not available). Every call is recorded (see zvmapi_family_calls). */
#ifndef ZVMAPI_FAMILY_H
#define ZVMAPI_FAMILY_H

#include "zv_family.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The diagnostic fronts the write-protected NVRAM write calls for the partner function. */
#include "zv_fronts.h"

/* The call record: one line "name service nic_type" per call, oldest first. */
const char *zvmapi_family_calls(void);
void zvmapi_family_clear_calls(void);
/* Sets the status a recorded stub returns instead of its default; "" resets all. */
void zvmapi_family_set_status(const char *name, U32 status);
/* For the stubs of other files: record a call; the status set for `name`, else `def`. */
void zvmapi_family_record(const char *name, const ADAPTER_INFO *p);
U32 zvmapi_family_answer(const char *name, U32 def);

#ifdef __cplusplus
}
#endif


#endif

// Least form of the 864xx external-PHY download: recorded, answering 200 unless a test sets
// otherwise.
#include "stub_record.h"
#include "zvmapi_family_fronts.h"
#include "zvmapi_status.h"

extern "C" {

ZV_STATUS Write86531PhyFirmware(ADAPTER_INFO *p, const U8 *, U32) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }

}  // extern "C"

// Least form of the 867xx family operations behind the boot, configuration, partitioning,
// firmware-information, transceiver and NVM option fronts: recorded, answering 200 unless a
// test sets otherwise.
#include "stub_record.h"
#include "zvmapi_family_fronts.h"
#include "zvmapi_status.h"


extern "C" {


}  // extern "C"

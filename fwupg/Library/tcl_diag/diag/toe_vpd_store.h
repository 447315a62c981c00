// Programming the newer families' VPD for the VPD commands: the fixed 256-byte area and the
// extended directory's VPD image (the builder's form: revision word, then the stream).
#ifndef TOE_VPD_STORE_H
#define TOE_VPD_STORE_H

#include "NvmInterface.h"

// 0, or non-zero when the NVM was not written.
int vpd_program_area(u8 *area, u32 byte_count, u32 offset);
int vpd_program_image(u8 *image, u32 byte_count, u32 row);

#endif

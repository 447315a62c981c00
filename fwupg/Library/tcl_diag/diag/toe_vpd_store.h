// Programming the newer families' VPD for the VPD commands: the fixed 256-byte area and the
// extended directory's VPD image (the builder's form: revision word, then the stream); and the
// NVM manager's request state for the legacy engine's own put-backs.
#ifndef TOE_VPD_STORE_H
#define TOE_VPD_STORE_H

#include "NvmInterface.h"

// 0, or non-zero when the NVM was not written.
int vpd_program_area(u8 *area, u32 byte_count, u32 offset);
int vpd_program_image(u8 *image, u32 byte_count, u32 row);

// A put-back the legacy engine made itself failed: the request answers that the NVRAM holds
// part of the change.
void toe_note_put_back_failed();

#endif

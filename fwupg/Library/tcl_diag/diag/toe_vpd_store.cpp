// Programming the newer families' VPD through the NVM manager: the fixed area in place, the
// extended directory's image by its row; the legacy engine's failed put-backs noted with it.
#include "toe_vpd_store.h"

#include "common_nvm_manager.h"

int vpd_program_area(u8 *area, u32 byte_count, u32 offset) {
  u32 written = 0;
  return common_nvm_program_nvm(area, byte_count, offset, 0, &written);
}

int vpd_program_image(u8 *image, u32 byte_count, u32 row) {
  return common_nvm_prog_image_in_extended_dir(image, byte_count, row, 0, 0, 0, 0);
}

void toe_note_put_back_failed() { NvmUpdate::note_put_back_failed(); }

// Writes over the fixed 256-byte VPD area that keep what the decoders cannot take: an area is
// written only when a field changes, re-encoded only when the decoder took all of it, and
// otherwise edited keyword by keyword in its own stream (a long name, other keywords, a VPD-W
// part stay as they are).
#ifndef TOE_VPD_EDIT_H
#define TOE_VPD_EDIT_H

#include "toe_vpd.h"

enum vpd_store_t { VPD_STORE_UNCHANGED, VPD_STORE_WRITE, VPD_STORE_REFUSED };

// Storing the record over the area (the stream in order, as read with the swap flag): with
// VPD_STORE_WRITE the area then holds what to write; VPD_STORE_REFUSED leaves it as it was and
// names the reason in *why (a line of text). tool selects the NVRAM tool's codec (7412 family),
// else the commands' one.
// asked: the fields the request set; each is compared with the area's own field, so that a value
// is written even when it equals a placeholder the decoder gives for an area it cannot take.
// Other fields count as changed when they differ from the decoded area.
// defaulted: the fields a default action reset (not asked after it). An area that holds a VPD
// keeps its identity and loses its V0; an empty area gets the placeholders; an area that is no
// VPD is left as it is (VPD_STORE_UNCHANGED when nothing else was asked).
vpd_store_t vpd_store_area(const vpd_info_t *record, media_vpd_t *area, bool tool, const char **why, u32 asked = 0,
                           u32 defaulted = 0);

// The part number a configuration store copies into the manufacturing block (16 bytes, zero
// padded): the record's when the decoder took the area or the record changes it, else the
// stream's own "PN". false when neither can be told: the block keeps its own.
bool vpd_store_part_number(const vpd_info_t *record, const media_vpd_t *area, bool tool, char out[16]);

// A whole-image programming that keeps the board's serial and / or EC number: the board area's
// values go into the image's area, which keeps everything else it holds (an image area that is
// no VPD stays as it is). false (the image area unchanged) when they do not fit.
bool vpd_keep_board_fields(media_vpd_t *image, const media_vpd_t *board, bool serial, bool ec, bool tool);

#endif

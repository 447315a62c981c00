// The header of an image in an image file of the older families and of the 86531 upgrade
// (an appended image): little-endian words, the image's bytes after it.
#ifndef IMAGE_HEADER_H
#define IMAGE_HEADER_H

#include "NvmInterface.h"

typedef struct _image_header_t {
  u32 magic;
  u32 version;
  u32 type;
  u32 image_info;
  u32 byte_cnt;
} image_header_t;
static_assert(sizeof(image_header_t) == 20, "image header");

#endif

/* The test firmware the Harrow3 CPU test loads into the on-chip CPUs, one image per chip class:
 * a header of 19 words (magic 0x45901011, start address, then offset, load address and byte
 * length of the text, read-only data and data sections) and the sections. A test program
 * reports through the hardware breakpoint register (0xAA in bits 23-16 when finished, the low
 * 16 bits 0 when passed). */
#ifndef HR3_CPU_IMAGES_H
#define HR3_CPU_IMAGES_H

#include "zvmapi_types.h"

namespace zvhr3 {

constexpr U32 kCpuImageMagic = 0x45901011;
constexpr U32 kCpuHeaderWords = 19;

struct CpuImage {
  const U32 *words;
  U32 count;
};

extern const CpuImage kCpuImageBase;     // cpu_tst_code
extern const CpuImage kCpuImage6841;
extern const CpuImage kCpuImage6844;
extern const CpuImage kCpuImageHalvik;   // Halvik and Oriel parts

}  // namespace zvhr3

#endif

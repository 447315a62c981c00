/* Decompression of UEFI images (the EFI 1.1 form, position-bit count 4, and its Tiano
 * variant, 5). A compressed image is a little-endian u32 compressed size, a u32 original
 * size, then the bit stream. The routines answer UEFI status values. */
#ifndef ZV_UEFI_H
#define ZV_UEFI_H

#include <stddef.h>

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_EFI_SUCCESS 0u
#define ZV_EFI_INVALID_PARAMETER 0x80000002u
#define ZV_EFI_OUT_OF_RESOURCES 0x80000009u

/* The work area the caller gives the decompressor; cleared at the start of each call. */
typedef struct _SCRATCH_DATA {
  const U8 *mSrcBase;
  U8 *mDstBase;
  U32 mOutBuf;
  U32 mInBuf;
  U16 mBitCount;
  U32 mBitBuf;
  U32 mSubBitBuf;
  U16 mBlockSize;
  U32 mCompSize;
  U32 mOrigSize;
  U16 mBadTableFlag;
  U16 mLeft[2 * 510 - 1];
  U16 mRight[2 * 510 - 1];
  U8 mCLen[510];
  U8 mPTLen[31];
  U16 mCTable[4096];
  U16 mPTTable[256];
} SCRATCH_DATA;

ZV_STATIC_ASSERT(sizeof(SCRATCH_DATA) == 13376, "SCRATCH_DATA size");

/* *ScratchSize is always set; *DstSize receives the original size. 0, or invalid parameter
 * for a source shorter than its 8-byte head. */
U32 EfiGetInfo(const void *Source, U32 SrcSize, U32 *DstSize, U32 *ScratchSize);
U32 TianoGetInfo(const void *Source, U32 SrcSize, U32 *DstSize, U32 *ScratchSize);
/* DstSize must equal the original size and ScratchSize be at least sizeof(SCRATCH_DATA);
 * damaged input answers invalid parameter and never reaches outside the three areas. */
U32 EfiDecompress(const void *Source, U32 SrcSize, void *Destination, U32 DstSize, void *Scratch,
                  U32 ScratchSize);
U32 TianoDecompress(const void *Source, U32 SrcSize, void *Destination, U32 DstSize, void *Scratch,
                    U32 ScratchSize);
/* Algorithm 0 copies the source into a new buffer (DstSize not set); 1 EFI, 2 Tiano
 * decompress into a new buffer of the original size. The caller frees *Destination. */
U32 Extract(const void *Source, U32 SrcSize, void **Destination, U32 *DstSize, U32 Algorithm);

#ifdef __cplusplus
}
#endif

#endif

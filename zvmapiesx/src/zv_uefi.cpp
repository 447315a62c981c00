// UEFI decompression: an LZ77 window with Huffman-coded literals and lengths, positions and
// code lengths, in blocks. Every table index and copy is checked, so damaged input can only
// end the decode as invalid.
#include "zv_uefi.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr U32 kBitBufBits = 32;
constexpr U32 kThreshold = 3;
constexpr U32 kCodeBits = 16;
// 510 symbols: 0 to 255 are literal bytes, and 256 to 509 are copy lengths 3 to 256.
constexpr U32 kNC = 0xFF + 256 + 2 - kThreshold;  // literals and lengths
constexpr U32 kCBits = 9;
constexpr U32 kTBits = 5;
constexpr U32 kMaxNP = (1u << 5) - 1;  // positions
constexpr U32 kNT = kCodeBits + 3;     // code-length codes
constexpr U32 kNPT = kMaxNP > kNT ? kMaxNP : kNT;
// A binary tree with 510 leaves has 509 inner nodes, 1019 in all. Leaves keep their symbol
// numbers, and inner nodes are numbered from the symbol count upwards.
constexpr U32 kNodes = 2 * kNC - 1;
constexpr U16 kNoSpecial = 0xFFFF;

// The number of position bits, shared by the whole library and set by each entry point.
U32 mPbit = 4;

// Drops the top n bits of the 32-bit window and refills it from below. mBitCount is how many low
// bits of mSubBitBuf have not entered the window yet. The 64-bit intermediate makes n = 32 a valid
// shift, and the final cast discards the consumed bits.
void fillBuf(SCRATCH_DATA *sd, U32 n) {
  U64 buf = static_cast<U64>(sd->mBitBuf) << n;
  while (n > sd->mBitCount) {
    n -= sd->mBitCount;
    // Bits of this byte that already entered the window land on their own shifted copies, so the
    // OR needs no masking.
    buf |= static_cast<U64>(sd->mSubBitBuf) << n;
    if (sd->mCompSize > 0) {
      sd->mCompSize--;
      sd->mSubBitBuf = sd->mSrcBase[sd->mInBuf++];
    } else {
      sd->mSubBitBuf = 0;  // past the end: zeros
    }
    sd->mBitCount = 8;
  }
  sd->mBitCount = static_cast<U16>(sd->mBitCount - n);
  buf |= sd->mSubBitBuf >> sd->mBitCount;
  sd->mBitBuf = static_cast<U32>(buf);
}

// Returns the top n bits and consumes them. Zero is handled apart because shifting a 32-bit value
// by 32 is undefined.
U32 getBits(SCRATCH_DATA *sd, U32 n) {
  U32 out = n ? sd->mBitBuf >> (kBitBufBits - n) : 0;
  fillBuf(sd, n);
  return out;
}

// Builds the lookup table (and the tree below it) of a canonical code; false for a length
// above 16 or lengths that do not make a complete code.
bool makeTable(SCRATCH_DATA *sd, U32 numChar, const U8 *bitLen, U32 tableBits, U16 *table) {
  U32 count[17] = {0}, start[18] = {0}, weight[17] = {0};
  for (U32 i = 0; i < numChar; ++i) {
    if (bitLen[i] > 16) return false;
    count[bitLen[i]]++;
  }
  // start[i] is the first code of length i, left-aligned in 16 bits. Lengths 1, 2, 2 give start[2]
  // = 32768 and start[3] = 65536, and start[17] stays at 65536, which marks a complete code.
  for (U32 i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
  if (start[17] != (1u << 16)) return false;
  const U32 juBits = 16 - tableBits;
  // Codes that fit the table now count in table slots: with 12 table bits, a 10-bit code fills 4
  // slots. Longer codes stay in 16-bit units.
  for (U32 i = 1; i <= tableBits; ++i) {
    start[i] >>= juBits;
    weight[i] = 1u << (tableBits - i);
  }
  for (U32 i = tableBits + 1; i <= 16; ++i) weight[i] = 1u << (16 - i);
  const U32 tableSize = 1u << tableBits;
  // Slots shared by longer codes are cleared because zero means "no node yet" in the tree building
  // below. Inner nodes start at numChar, so a real node is never zero.
  for (U32 i = start[tableBits + 1] >> juBits; i != 0 && i < tableSize; ++i) table[i] = 0;
  U32 avail = numChar;
  // Selects the first code bit after the table index. The code is shifted left at each level, so
  // the mask stays fixed.
  const U32 mask = 1u << (15 - tableBits);
  for (U32 ch = 0; ch < numChar; ++ch) {
    const U32 len = bitLen[ch];
    if (len == 0) continue;
    const U32 next = start[len] + weight[len];
    if (len <= tableBits) {
      if (next > tableSize) return false;
      for (U32 i = start[len]; i < next; ++i) table[i] = static_cast<U16>(ch);
    } else {
      U32 code = start[len];
      if ((code >> juBits) >= tableSize) return false;
      U16 *p = &table[code >> juBits];
      // One level per bit beyond the table index: a 10-bit code under an 8-bit table takes two
      // steps, and the symbol is stored where the last step ends.
      for (U32 k = len - tableBits; k != 0; --k) {
        if (*p == 0) {
          if (avail >= kNodes) return false;
          sd->mRight[avail] = sd->mLeft[avail] = 0;
          *p = static_cast<U16>(avail++);
        }
        if (*p >= kNodes) return false;
        p = (code & mask) ? &sd->mRight[*p] : &sd->mLeft[*p];
        code <<= 1;
      }
      *p = static_cast<U16>(ch);
    }
    start[len] = next;
  }
  return true;
}

// Follows the tree below a table entry; false when it leads nowhere.
bool walk(const SCRATCH_DATA *sd, U32 leafs, U32 tableBits, U32 *sym) {
  // Starts at the first window bit after the table index. Nothing is consumed here; the caller
  // drops the symbol's whole code length afterwards.
  U32 mask = 1u << (kBitBufBits - 1 - tableBits);
  while (*sym >= leafs) {
    if (*sym >= kNodes || mask == 0) return false;
    *sym = (sd->mBitBuf & mask) ? sd->mRight[*sym] : sd->mLeft[*sym];
    mask >>= 1;
  }
  return true;
}

// The code lengths of the code-length or position code; false for a bad table.
bool readPTLen(SCRATCH_DATA *sd, U32 nn, U32 nbit, U16 special) {
  const U32 number = getBits(sd, nbit);
  // A count of zero means one symbol fills every slot. Its length is 0, so decoding it consumes no
  // bits.
  if (number == 0) {
    const U32 c = getBits(sd, nbit);
    if (c >= nn) return false;
    for (U32 i = 0; i < 256; ++i) sd->mPTTable[i] = static_cast<U16>(c);
    for (U32 i = 0; i < nn; ++i) sd->mPTLen[i] = 0;
    return true;
  }
  if (number > nn) return false;
  U32 i = 0;
  while (i < number) {
    U32 c = sd->mBitBuf >> (kBitBufBits - 3);
    // Lengths of 7 and up continue in unary: 1110 is 7 and 11110 is 8, taking c - 3 bits, here 4
    // and 5. The mask runs out at zero, so the loop ends even on all ones.
    if (c == 7) {
      U32 mask = 1u << (kBitBufBits - 1 - 3);
      while (mask & sd->mBitBuf) {
        mask >>= 1;
        c++;
      }
    }
    fillBuf(sd, c < 7 ? 3 : c - 3);
    if (c > 16) return false;
    sd->mPTLen[i++] = static_cast<U8>(c);
    // After the third length of the code-length code, two bits give a run of 0 to 3 zero lengths.
    // The position code passes kNoSpecial, which i never reaches.
    if (i == special) {
      U32 zeros = getBits(sd, 2);
      while (zeros-- > 0 && i < nn) sd->mPTLen[i++] = 0;
    }
  }
  while (i < nn) sd->mPTLen[i++] = 0;
  return makeTable(sd, nn, sd->mPTLen, 8, sd->mPTTable);
}

bool readCLen(SCRATCH_DATA *sd) {
  const U32 number = getBits(sd, kCBits);
  if (number == 0) {
    const U32 c = getBits(sd, kCBits);
    if (c >= kNC) return false;
    for (U32 i = 0; i < kNC; ++i) sd->mCLen[i] = 0;
    for (U32 i = 0; i < 4096; ++i) sd->mCTable[i] = static_cast<U16>(c);
    return true;
  }
  if (number > kNC) return false;
  U32 i = 0;
  while (i < number) {
    // Here mPTTable and mPTLen still hold the code-length code that decodeC read just before.
    U32 c = sd->mPTTable[sd->mBitBuf >> (kBitBufBits - 8)];
    if (!walk(sd, kNT, 8, &c) || c >= kNT) return false;
    fillBuf(sd, sd->mPTLen[c]);
    // Symbols 0, 1 and 2 are runs of zero lengths: one, 3 to 18, or 20 to 531, cut off at the
    // table's end. Other symbols are a length plus 2, so 18 means 16 bits.
    if (c <= 2) {
      U32 zeros = c == 0 ? 1 : c == 1 ? getBits(sd, 4) + 3 : getBits(sd, kCBits) + 20;
      while (zeros-- > 0 && i < kNC) sd->mCLen[i++] = 0;
    } else {
      sd->mCLen[i++] = static_cast<U8>(c - 2);
    }
  }
  while (i < kNC) sd->mCLen[i++] = 0;
  return makeTable(sd, kNC, sd->mCLen, 12, sd->mCTable);
}

// The next literal or length symbol; sets the bad-table flag on damage.
U32 decodeC(SCRATCH_DATA *sd) {
  if (sd->mBlockSize == 0) {
    sd->mBlockSize = static_cast<U16>(getBits(sd, 16));
    // The order matters: the code-length code is needed to read the literal and length code, and
    // the position code then overwrites it in the same tables.
    if (!readPTLen(sd, kNT, kTBits, 3) || !readCLen(sd) || !readPTLen(sd, kMaxNP, mPbit, kNoSpecial)) {
      sd->mBadTableFlag = 1;
      return 0;
    }
  }
  sd->mBlockSize--;
  U32 sym = sd->mCTable[sd->mBitBuf >> (kBitBufBits - 12)];
  if (!walk(sd, kNC, 12, &sym)) {
    sd->mBadTableFlag = 1;
    return 0;
  }
  fillBuf(sd, sd->mCLen[sym]);
  return sym;
}

// A copy's distance less one; sets the bad-table flag on damage.
U32 decodeP(SCRATCH_DATA *sd) {
  U32 val = sd->mPTTable[sd->mBitBuf >> (kBitBufBits - 8)];
  if (!walk(sd, kMaxNP, 8, &val) || val >= kNPT) {
    sd->mBadTableFlag = 1;
    return 0;
  }
  fillBuf(sd, sd->mPTLen[val]);
  // Values 0 and 1 stand for themselves. Above that the symbol gives the bit width: 5 means 16
  // plus four extra bits, so 16 to 31.
  if (val > 1) val = (1u << (val - 1)) + getBits(sd, val - 1);
  return val;
}

// The output size alone ends a good decode; input left over after that is ignored.
void decode(SCRATCH_DATA *sd) {
  while (sd->mOutBuf < sd->mOrigSize) {
    const U32 c = decodeC(sd);
    if (sd->mBadTableFlag) return;
    if (c < 256) {
      sd->mDstBase[sd->mOutBuf++] = static_cast<U8>(c);
      continue;
    }
    // Symbol 256 becomes length 3, and 509 becomes 256.
    U32 len = c - (256 - kThreshold);
    const U32 back = decodeP(sd);
    if (sd->mBadTableFlag) return;
    // A copy from before the start of the output is damage, not a read outside it.
    if (back >= sd->mOutBuf) {
      sd->mBadTableFlag = 1;
      return;
    }
    // The copy goes byte by byte because source and target may overlap: with back = 0 the previous
    // byte is repeated len times.
    U32 from = sd->mOutBuf - back - 1;
    while (len-- > 0 && sd->mOutBuf < sd->mOrigSize) sd->mDstBase[sd->mOutBuf++] = sd->mDstBase[from++];
  }
}

U32 getInfo(const void *Source, U32 SrcSize, U32 *DstSize, U32 *ScratchSize) {
  // Written before the other checks, so the scratch size is reported even when the call fails.
  if (ScratchSize) *ScratchSize = sizeof(SCRATCH_DATA);
  if (!Source || !DstSize || !ScratchSize || SrcSize < 8) return ZV_EFI_INVALID_PARAMETER;
  const U8 *s = static_cast<const U8 *>(Source);
  *DstSize = s[4] | s[5] << 8 | s[6] << 16 | static_cast<U32>(s[7]) << 24;
  return ZV_EFI_SUCCESS;
}

U32 decompress(const void *Source, U32 SrcSize, void *Destination, U32 DstSize, void *Scratch, U32 ScratchSize,
               U32 pbit) {
  mPbit = pbit;
  if (!Source || !Scratch || ScratchSize < sizeof(SCRATCH_DATA) || SrcSize < 8) return ZV_EFI_INVALID_PARAMETER;
  const U8 *s = static_cast<const U8 *>(Source);
  const U32 compSize = s[0] | s[1] << 8 | s[2] << 16 | static_cast<U32>(s[3]) << 24;
  const U32 origSize = s[4] | s[5] << 8 | s[6] << 16 | static_cast<U32>(s[7]) << 24;
  // SrcSize is at least 8 here, so the subtraction cannot wrap. The caller's size must match the
  // header exactly, since decode writes up to mOrigSize bytes.
  if (compSize > SrcSize - 8 || DstSize != origSize) return ZV_EFI_INVALID_PARAMETER;
  if (origSize && !Destination) return ZV_EFI_INVALID_PARAMETER;
  SCRATCH_DATA *sd = static_cast<SCRATCH_DATA *>(Scratch);
  // The first fillBuf relies on a zero mBitCount to load a fresh byte.
  memset(sd, 0, sizeof *sd);
  sd->mSrcBase = s + 8;
  sd->mDstBase = static_cast<U8 *>(Destination);
  sd->mCompSize = compSize;
  sd->mOrigSize = origSize;
  // Fills the whole window, with the first input byte on top, before any code is looked up.
  fillBuf(sd, kBitBufBits);
  decode(sd);
  return sd->mBadTableFlag ? ZV_EFI_INVALID_PARAMETER : ZV_EFI_SUCCESS;
}

}  // namespace

extern "C" {

U32 EfiGetInfo(const void *Source, U32 SrcSize, U32 *DstSize, U32 *ScratchSize) {
  return getInfo(Source, SrcSize, DstSize, ScratchSize);
}

U32 TianoGetInfo(const void *Source, U32 SrcSize, U32 *DstSize, U32 *ScratchSize) {
  return getInfo(Source, SrcSize, DstSize, ScratchSize);
}

U32 EfiDecompress(const void *Source, U32 SrcSize, void *Destination, U32 DstSize, void *Scratch,
                  U32 ScratchSize) {
  // The last argument is the width of the position code's count field: 4 bits reach 15 and 5 bits
  // reach 31, which allows longer copy distances.
  return decompress(Source, SrcSize, Destination, DstSize, Scratch, ScratchSize, 4);
}

U32 TianoDecompress(const void *Source, U32 SrcSize, void *Destination, U32 DstSize, void *Scratch,
                    U32 ScratchSize) {
  return decompress(Source, SrcSize, Destination, DstSize, Scratch, ScratchSize, 5);
}

// Algorithm 0 copies, 1 uses EfiDecompress and 2 uses TianoDecompress. On success the caller owns
// *Destination, which comes from malloc; on failure it is null.
U32 Extract(const void *Source, U32 SrcSize, void **Destination, U32 *DstSize, U32 Algorithm) {
  if (!Destination) return ZV_EFI_INVALID_PARAMETER;
  *Destination = nullptr;
  if (Algorithm == 0) {
    if (!Source) return ZV_EFI_INVALID_PARAMETER;
    // At least one byte is requested, so an empty input still yields a block and null means only
    // that allocation failed.
    void *copy = malloc(SrcSize ? SrcSize : 1);
    if (!copy) return ZV_EFI_OUT_OF_RESOURCES;
    memcpy(copy, Source, SrcSize);
    *Destination = copy;
    return ZV_EFI_SUCCESS;
  }
  if (Algorithm != 1 && Algorithm != 2) return ZV_EFI_INVALID_PARAMETER;
  U32 size = 0, scratchSize = 0;
  U32 st = getInfo(Source, SrcSize, &size, &scratchSize);
  if (st != ZV_EFI_SUCCESS) return st;
  // Set before decoding, so it holds the header's size even if the decode then fails.
  if (DstSize) *DstSize = size;
  void *dst = malloc(size ? size : 1);
  void *scratch = malloc(scratchSize);
  if (!dst || !scratch) {
    // Either pointer may be null here, which free accepts.
    free(dst);
    free(scratch);
    return ZV_EFI_OUT_OF_RESOURCES;
  }
  st = Algorithm == 1 ? EfiDecompress(Source, SrcSize, dst, size, scratch, scratchSize)
                      : TianoDecompress(Source, SrcSize, dst, size, scratch, scratchSize);
  free(scratch);
  if (st != ZV_EFI_SUCCESS) {
    free(dst);
    return st;
  }
  *Destination = dst;
  return ZV_EFI_SUCCESS;
}

}  // extern "C"

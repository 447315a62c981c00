// MD5 message digest, used only to fold a function's identity into a semaphore key.
#include <string.h>

#include "zvmapi_lock.h"

namespace {

inline U32 rotl(U32 x, int c) { return (x << c) | (x >> (32 - c)); }

const U32 kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void transform(U32 state[4], const U8 block[64]) {
  U32 m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = (U32)block[i * 4] | ((U32)block[i * 4 + 1] << 8) | ((U32)block[i * 4 + 2] << 16) |
           ((U32)block[i * 4 + 3] << 24);
  U32 a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    U32 f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    U32 tmp = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kT[i] + m[g], kS[i]);
    a = tmp;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

extern "C" {

void MD5Init(MD5_CTX *ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->count[0] = ctx->count[1] = 0;
  memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void MD5Update(MD5_CTX *ctx, const unsigned char *input, unsigned int len) {
  unsigned idx = (ctx->count[0] >> 3) & 0x3F;
  U32 bits = (U32)len << 3;
  ctx->count[0] += bits;
  if (ctx->count[0] < bits) ctx->count[1]++;
  ctx->count[1] += (U32)len >> 29;
  unsigned i = 0;
  unsigned part = 64 - idx;
  if (len >= part) {
    memcpy(ctx->buffer + idx, input, part);
    transform(ctx->state, ctx->buffer);
    for (i = part; i + 63 < len; i += 64) transform(ctx->state, input + i);
    idx = 0;
  }
  memcpy(ctx->buffer + idx, input + i, len - i);
}

void MD5Final(unsigned char digest[16], MD5_CTX *ctx) {
  unsigned char bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = (unsigned char)(ctx->count[0] >> (8 * i));
    bits[i + 4] = (unsigned char)(ctx->count[1] >> (8 * i));
  }
  unsigned idx = (ctx->count[0] >> 3) & 0x3F;
  unsigned padLen = idx < 56 ? 56 - idx : 120 - idx;
  static const unsigned char kPad[64] = {0x80};
  MD5Update(ctx, kPad, padLen);
  MD5Update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = (unsigned char)(ctx->state[i] >> (8 * j));
}

U32 md_32(const unsigned char *string, int length) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  if (string && length > 0) MD5Update(&ctx, string, (unsigned)length);
  unsigned char d[16];
  MD5Final(d, &ctx);
  U32 w[4];
  for (int i = 0; i < 4; ++i)
    w[i] = (U32)d[i * 4] | ((U32)d[i * 4 + 1] << 8) | ((U32)d[i * 4 + 2] << 16) | ((U32)d[i * 4 + 3] << 24);
  return w[0] ^ w[1] ^ w[2];
}

}  // extern "C"

// Sums of texts that a build can take of its embedded description already (constexpr): a
// start compares with them instead of summing the text again.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace zvsim {
namespace digest {

__extension__ typedef unsigned __int128 U128;

constexpr uint64_t kP0 = 0xa0761d6478bd642full, kP1 = 0xe7037ed1a0b428dbull, kP2 = 0x8ebc6af09c88c6e3ull;

constexpr uint64_t mum(uint64_t a, uint64_t b) {
  U128 r = (U128)a * b;
  return (uint64_t)r ^ (uint64_t)(r >> 64);
}

// Up to 8 bytes, little-endian.
constexpr uint64_t bytes(const char *p, size_t n) {
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= (uint64_t)(unsigned char)p[i] << (8 * i);
  return w;
}

constexpr uint64_t word(const char *p) {
  if (!__builtin_is_constant_evaluated()) {
    uint64_t w = 0;
    memcpy(&w, p, 8);
    return w;
  }
  return bytes(p, 8);
}

}  // namespace digest

namespace digest {

// A text of `n` bytes summed in parts: start(n), then blocks of 16 bytes, then the rest.
constexpr uint64_t start(size_t n) { return mum((uint64_t)n ^ kP0, kP2); }
constexpr uint64_t blocks(uint64_t h, const char *p, size_t nblocks) {
  for (size_t i = 0; i < nblocks; ++i, p += 16) h = mum(word(p) ^ kP1, word(p + 8) ^ h);
  return h;
}
constexpr uint64_t finish(uint64_t h, const char *p, size_t rest) {  // rest < 16
  const size_t lo = rest < 8 ? rest : 8;
  const uint64_t a = bytes(p, lo), b = bytes(p + lo, rest - lo);
  return mum(mum(a ^ kP1, b ^ h ^ kP0), (uint64_t)rest ^ kP2);
}

}  // namespace digest

// 64 bits of a text: sixteen bytes per multiply (a change of any bytes shows).
constexpr uint64_t textDigest(const char *p, size_t n) {
  const uint64_t h = digest::blocks(digest::start(n), p, n / 16);
  return digest::finish(h, p + (n & ~(size_t)15), n % 16);
}

namespace digest {

struct CrcTable {
  uint32_t t[256];
};

constexpr CrcTable crcTable() {
  CrcTable c{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = r & 1 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    c.t[i] = r;
  }
  return c;
}

}  // namespace digest

// The CRC-32 of zlib's crc32(), for texts known at build time.
constexpr uint32_t crc32Of(const char *p, size_t n) {
  constexpr digest::CrcTable table = digest::crcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table.t[(c ^ (unsigned char)p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace zvsim

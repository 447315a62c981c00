// The fixgen images compiled into the library (transceiver pages of the modules a port may
// carry, drivers' DCBX and LLDP answers, expanded on first use; NVM recipes and their companion
// blobs, read in place).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/internal.h"

namespace zvsim {
namespace images {
struct Embedded {
  const char *name;
  const unsigned char *gz;
  size_t size;
};
struct Piece {
  uint32_t off, stored, size;  // in kNvmBlob, as it is
};
struct Recipe {
  const char *name;
  size_t size;
  const int32_t *pieces;  // of kNvmPieceSize bytes each: a number in kNvmPieces, or -1 - the byte repeated
};
extern const unsigned char kNvmBlob[];
extern const Piece kNvmPieces[];
extern const size_t kNvmPieceCount, kNvmPieceSize;
extern const Embedded kModules[];
extern const Recipe kNvm[];
extern const unsigned long kNvmSum;
extern const Embedded kDcbx[];
extern const Embedded kLldp[];
extern const Embedded kMem[];
}  // namespace images

namespace {

bool gunzip(const unsigned char *gz, size_t size, std::string *out) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef *>(gz);
  z.avail_in = (uInt)size;
  out->clear();
  int rc;
  do {
    unsigned char buf[4096];
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out->append(reinterpret_cast<char *>(buf), sizeof buf - z.avail_out);
  } while (rc != Z_STREAM_END);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

// One image of an embedded table by name, expanded once per process.
static bool embedded(const images::Embedded *table, const std::string &name, std::string *bytes) {
  static std::mutex lock;
  static std::map<std::pair<const void *, std::string>, std::string> cache;
  std::lock_guard<std::mutex> g(lock);
  auto key = std::make_pair(static_cast<const void *>(table), name);
  auto it = cache.find(key);
  if (it != cache.end()) {
    if (bytes) *bytes = it->second;
    return true;
  }
  for (const images::Embedded *e = table; e->name; ++e) {
    if (name != e->name) continue;
    if (!bytes) return true;  // only whether it is there
    std::string b;
    if (!gunzip(e->gz, e->size, &b)) return false;
    if (bytes) *bytes = b;
    cache[key] = std::move(b);
    return true;
  }
  return false;
}

bool moduleImage(const std::string &name, std::string *bytes) { return embedded(images::kModules, name, bytes); }
bool memImage(const std::string &name, std::string *bytes) { return embedded(images::kMem, name, bytes); }

namespace {

// zlib's crc32(), sixteen bytes at a time by carry-less multiplication where the processor has
// it (the same sum: a start takes that of the built-in host's 32 KB host.conf).
#if defined(__x86_64__)
__attribute__((target("sse4.1,pclmul")))
uint32_t foldCrc(const unsigned char *buf, size_t len, uint32_t crc) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4ull, 0x01c6e41596ull};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0ull, 0x00ccaa009eull};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124ull, 0};
  alignas(16) static const uint64_t poly[] = {0x01db710641ull, 0x01f7011641ull};
  __m128i x0, x1, x2, x3, x4, x5, x6, x7, x8, y5, y6, y7, y8;
  x1 = _mm_loadu_si128((const __m128i *)(buf + 0x00));
  x2 = _mm_loadu_si128((const __m128i *)(buf + 0x10));
  x3 = _mm_loadu_si128((const __m128i *)(buf + 0x20));
  x4 = _mm_loadu_si128((const __m128i *)(buf + 0x30));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
  x0 = _mm_load_si128((const __m128i *)k1k2);
  buf += 64; len -= 64;
  while (len >= 64) {
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x7 = _mm_clmulepi64_si128(x3, x0, 0x00); x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11); x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11); x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    y5 = _mm_loadu_si128((const __m128i *)(buf + 0x00)); y6 = _mm_loadu_si128((const __m128i *)(buf + 0x10));
    y7 = _mm_loadu_si128((const __m128i *)(buf + 0x20)); y8 = _mm_loadu_si128((const __m128i *)(buf + 0x30));
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), y5); x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), y6);
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), y7); x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), y8);
    buf += 64; len -= 64;
  }
  x0 = _mm_load_si128((const __m128i *)k3k4);
  x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11); x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
  x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11); x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
  x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11); x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);
  while (len >= 16) {
    x2 = _mm_loadu_si128((const __m128i *)buf);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11); x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    buf += 16; len -= 16;
  }
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_loadl_epi64((const __m128i *)k5k0);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_load_si128((const __m128i *)poly);
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return (uint32_t)_mm_extract_epi32(x1, 1);
}

#endif

uLong crcOf(uLong crc, const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
#if defined(__x86_64__)
  static const bool fold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  if (n >= 64 && fold) {
    const size_t m = n & ~(size_t)15;
    crc = ~foldCrc(b, m, ~(uint32_t)crc) & 0xFFFFFFFFu;
    b += m;
    n -= m;
  }
#endif
  return crc32(crc, b, (uInt)n);
}

}  // namespace

const std::string &formatStamp() {
  static const std::string stamp = [] {
    extern const int kHostFormat;
    uLong crc = images::kNvmSum;  // the recipes', taken when they were compiled in
    auto add = [&](const void *p, size_t n) { crc = crcOf(crc, p, n); };
    for (const images::Embedded *e = images::kMem; e->name; ++e) {
      add(e->name, strlen(e->name));
      add(e->gz, e->size);
    }
    char t[64];
    snprintf(t, sizeof t, "%d images=%08lx\n", kHostFormat, (unsigned long)crc);
    return std::string(t);
  }();
  return stamp;
}

// What the built-in host's folder was made from: the embedded description and the host.conf
// written for it (sums and sizes), so that a start knows the folder current without parsing.
std::string builtinStamp(const std::string &conf) {
  auto sum = [](unsigned long crc, size_t size) {
    char s[48];
    snprintf(s, sizeof s, "%08lx/%zu", crc, size);
    return std::string(s);
  };
  // The embedded text's sum was taken when it was compiled in.
  static const std::string text = sum(builtinTextCrc(), builtinTextView().size());
  const uLong crc = crcOf(crc32(0L, Z_NULL, 0), conf.data(), conf.size());
  return "builtin " + text + " conf " + sum(crc, conf.size()) + "\n";
}

bool answerImage(const std::string &kind, const std::string &name, std::string *bytes) {
  if (kind == "dcbx") return embedded(images::kDcbx, name, bytes);
  if (kind == "lldp") return embedded(images::kLldp, name, bytes);
  return false;
}

namespace {
const images::Recipe *recipeEntry(const std::string &recipe, const std::string &kind);
}  // namespace

bool recipeImage(const std::string &recipe, const std::string &kind, std::string *bytes) {
  if (!bytes) return recipeEntry(recipe, kind) != nullptr;  // only whether it is there
  std::shared_ptr<const LazyImage> img = recipeImageLazy(recipe, kind);
  if (!img) return false;
  if (!bytes) return true;
  bytes->resize(img->size());
  return img->read(0, &(*bytes)[0], img->size());
}

namespace {

// The table by name: it is compiled in sorted (the files' order), else sorted here once.
const std::vector<const images::Recipe *> &recipesByName() {
  static const std::vector<const images::Recipe *> *const v = [] {
    auto *t = new std::vector<const images::Recipe *>;
    for (const images::Recipe *r = images::kNvm; r->name; ++r) t->push_back(r);
    auto less = [](const images::Recipe *a, const images::Recipe *b) { return strcmp(a->name, b->name) < 0; };
    if (!std::is_sorted(t->begin(), t->end(), less)) std::sort(t->begin(), t->end(), less);
    return t;
  }();
  return *v;
}

const images::Recipe *recipeEntry(const std::string &recipe, const std::string &kind) {
  // "RECIPE.KIND", in a buffer of the stack when it fits; no table name holds a NUL.
  if (recipe.find('\0') != std::string::npos || kind.find('\0') != std::string::npos) return nullptr;
  char small[96];
  std::string large;
  const size_t n = recipe.size() + 1 + kind.size();
  char *key = small;
  if (n >= sizeof small) {
    large.resize(n + 1);
    key = &large[0];
  }
  memcpy(key, recipe.data(), recipe.size());
  key[recipe.size()] = '.';
  memcpy(key + recipe.size() + 1, kind.data(), kind.size());
  key[n] = '\0';
  const auto &t = recipesByName();
  auto it = std::lower_bound(t.begin(), t.end(), key,
                             [](const images::Recipe *r, const char *k) { return strcmp(r->name, k) < 0; });
  return it != t.end() && strcmp((*it)->name, key) == 0 ? *it : nullptr;
}
}  // namespace

bool recipeImageSize(const std::string &recipe, const std::string &kind, uint32_t *size) {
  const images::Recipe *r = recipeEntry(recipe, kind);
  if (r) *size = (uint32_t)r->size;
  return r != nullptr;
}

namespace {

// The bytes of distinct piece `i`, kept as they are in the library (the pages a read takes
// are the library's own, mapped from its file: nothing expanded, no page of the process filled).
inline const uint8_t *pieceBytes(size_t i) { return images::kNvmBlob + images::kNvmPieces[i].off; }

}  // namespace

LazyImage::LazyImage(const images::Recipe &r) : recipe_(r) {}

LazyImage::~LazyImage() = default;

size_t LazyImage::size() const { return recipe_.size; }

bool LazyImage::read(size_t off, void *buf, size_t len) const {
  const size_t size = recipe_.size, piece = images::kNvmPieceSize;
  if (off > size || len > size - off) return false;
  uint8_t *out = static_cast<uint8_t *>(buf);
  for (size_t at = off, end = off + len; at < end;) {
    size_t k = at / piece;
    size_t n = std::min(end, std::min(size, (k + 1) * piece)) - at;
    int32_t p = recipe_.pieces[k];
    if (p < 0) {
      memset(out, -1 - p, n);
    } else {
      memcpy(out, pieceBytes((size_t)p) + (at - k * piece), n);
    }
    out += n;
    at += n;
  }
  return true;
}

bool LazyImage::append(size_t off, size_t len, std::string *out) const {
  const size_t size = recipe_.size, piece = images::kNvmPieceSize;
  if (off > size || len > size - off) return false;
  out->reserve(out->size() + len);
  for (size_t at = off, end = off + len; at < end;) {
    size_t k = at / piece;
    size_t n = std::min(end, std::min(size, (k + 1) * piece)) - at;
    int32_t p = recipe_.pieces[k];
    if (p < 0) {
      out->append(n, (char)(-1 - p));
    } else {
      out->append(reinterpret_cast<const char *>(pieceBytes((size_t)p)) + (at - k * piece), n);
    }
    at += n;
  }
  return true;
}

std::shared_ptr<const LazyImage> recipeImageLazy(const std::string &recipe, const std::string &kind) {
  static std::mutex lock;
  static auto *cache = new std::map<std::string, std::shared_ptr<const LazyImage>>;
  std::lock_guard<std::mutex> g(lock);
  std::string key = recipe + "." + kind;
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  const images::Recipe *r = recipeEntry(recipe, kind);
  std::shared_ptr<const LazyImage> img(r ? new LazyImage(*r) : nullptr);
  (*cache)[key] = img;
  return img;
}

}  // namespace zvsim

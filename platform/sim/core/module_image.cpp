// The fixgen images compiled into the library (transceiver pages of the modules a port may
// carry, NVM recipes and their companion blobs, drivers' DCBX and LLDP answers), expanded on
// first use.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>

#include "core/internal.h"

namespace zvsim {
namespace images {
struct Embedded {
  const char *name;
  const unsigned char *gz;
  size_t size;
};
extern const Embedded kModules[];
extern const Embedded kNvm[];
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

const std::string &formatStamp() {
  static const std::string stamp = [] {
    extern const int kHostFormat;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const images::Embedded *table : {images::kNvm, images::kMem})
      for (const images::Embedded *e = table; e->name; ++e) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(e->name), (uInt)strlen(e->name));
        crc = crc32(crc, e->gz, (uInt)e->size);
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
  auto sum = [](const std::string &t) {
    uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(t.data()), (uInt)t.size());
    char s[48];
    snprintf(s, sizeof s, "%08lx/%zu", (unsigned long)crc, t.size());
    return std::string(s);
  };
  static const std::string text = sum(HostSpec::builtinText());
  return "builtin " + text + " conf " + sum(conf) + "\n";
}

bool answerImage(const std::string &kind, const std::string &name, std::string *bytes) {
  if (kind == "dcbx") return embedded(images::kDcbx, name, bytes);
  if (kind == "lldp") return embedded(images::kLldp, name, bytes);
  return false;
}

bool recipeImage(const std::string &recipe, const std::string &kind, std::string *bytes) {
  return embedded(images::kNvm, recipe + "." + kind, bytes);
}

namespace {

const images::Embedded *recipeEntry(const std::string &recipe, const std::string &kind, uint32_t *size) {
  std::string name = recipe + "." + kind;
  for (const images::Embedded *e = images::kNvm; e->name; ++e) {
    if (name != e->name) continue;
    // The gzip trailer ends with the expanded size (images are far below 4 GiB).
    if (e->size < 18) return nullptr;
    const unsigned char *t = e->gz + e->size - 4;
    *size = (uint32_t)t[0] | (uint32_t)t[1] << 8 | (uint32_t)t[2] << 16 | (uint32_t)t[3] << 24;
    return e;
  }
  return nullptr;
}

}  // namespace

bool recipeImageSize(const std::string &recipe, const std::string &kind, uint32_t *size) {
  return recipeEntry(recipe, kind, size) != nullptr;
}

// An image expanded only as far as it has been read: a start reads the directory and a few
// images at the head of a recipe's NVM, whose rest is erased flash.
struct LazyImage::Stream {
  std::mutex mu;
  z_stream z{};
  bool open = false, failed = false;
};

LazyImage::LazyImage(const void *gz, size_t gzSize, size_t size)
    : size_(size), bytes_(new uint8_t[size ? size : 1]), stream_(new Stream) {
  Stream &s = *stream_;
  s.z.next_in = const_cast<Bytef *>(static_cast<const Bytef *>(gz));
  s.z.avail_in = (uInt)gzSize;
  s.open = inflateInit2(&s.z, 16 + MAX_WBITS) == Z_OK;
  s.failed = !s.open;
}

LazyImage::~LazyImage() {
  if (stream_->open) inflateEnd(&stream_->z);
}

bool LazyImage::read(size_t off, void *buf, size_t len) const {
  if (off > size_ || len > size_ - off) return false;
  size_t want = off + len;
  if (want > have_.load(std::memory_order_acquire)) {
    Stream &s = *stream_;
    std::lock_guard<std::mutex> g(s.mu);
    size_t have = have_.load(std::memory_order_relaxed);
    if (want > have) {
      // In steps of 64 KiB, so that words read one after another do not each resume it.
      size_t to = std::min(size_, std::max(want, have + (64u << 10)));
      while (have < to && !s.failed) {
        s.z.next_out = bytes_.get() + have;
        s.z.avail_out = (uInt)(to - have);
        int rc = inflate(&s.z, Z_NO_FLUSH);
        have = (size_t)(s.z.next_out - bytes_.get());
        if (rc == Z_STREAM_END && have < size_) s.failed = true;
        else if (rc != Z_OK && rc != Z_STREAM_END) s.failed = true;
      }
      have_.store(have, std::memory_order_release);
    }
    if (want > have) return false;
  }
  memcpy(buf, bytes_.get() + off, len);
  return true;
}

std::shared_ptr<const LazyImage> recipeImageLazy(const std::string &recipe, const std::string &kind) {
  static std::mutex lock;
  static auto *cache = new std::map<std::string, std::shared_ptr<const LazyImage>>;
  std::lock_guard<std::mutex> g(lock);
  std::string key = recipe + "." + kind;
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  uint32_t size = 0;
  const images::Embedded *e = recipeEntry(recipe, kind, &size);
  std::shared_ptr<const LazyImage> img(e ? new LazyImage(e->gz, e->size, size) : nullptr);
  (*cache)[key] = img;
  return img;
}

}  // namespace zvsim

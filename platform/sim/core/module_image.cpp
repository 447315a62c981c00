// The fixgen images compiled into the library (transceiver pages of the modules a port may
// carry, NVM recipes and their companion blobs, drivers' DCBX and LLDP answers), expanded on
// first use.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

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

std::string formatStamp() {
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

bool answerImage(const std::string &kind, const std::string &name, std::string *bytes) {
  if (kind == "dcbx") return embedded(images::kDcbx, name, bytes);
  if (kind == "lldp") return embedded(images::kLldp, name, bytes);
  return false;
}

bool recipeImage(const std::string &recipe, const std::string &kind, std::string *bytes) {
  return embedded(images::kNvm, recipe + "." + kind, bytes);
}

bool recipeImageSize(const std::string &recipe, const std::string &kind, uint32_t *size) {
  std::string name = recipe + "." + kind;
  for (const images::Embedded *e = images::kNvm; e->name; ++e) {
    if (name != e->name) continue;
    // The gzip trailer ends with the expanded size (images are far below 4 GiB).
    if (e->size < 18) return false;
    const unsigned char *t = e->gz + e->size - 4;
    *size = (uint32_t)t[0] | (uint32_t)t[1] << 8 | (uint32_t)t[2] << 16 | (uint32_t)t[3] << 24;
    return true;
  }
  return false;
}

}  // namespace zvsim

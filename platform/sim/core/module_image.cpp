// Transceiver pages of the modules a port may carry: the fixgen images compiled into the
// library, expanded on first use.
#include <zlib.h>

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

bool moduleImage(const std::string &name, std::string *bytes) {
  static std::mutex lock;
  static std::map<std::string, std::string> cache;
  std::lock_guard<std::mutex> g(lock);
  auto it = cache.find(name);
  if (it != cache.end()) {
    if (bytes) *bytes = it->second;
    return true;
  }
  for (const images::Embedded *e = images::kModules; e->name; ++e) {
    if (name != e->name) continue;
    std::string b;
    if (!gunzip(e->gz, e->size, &b)) return false;
    cache[name] = b;
    if (bytes) *bytes = b;
    return true;
  }
  return false;
}

}  // namespace zvsim

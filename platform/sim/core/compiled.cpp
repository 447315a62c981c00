// A description's compiled form, kept in its host folder (state/host.bin): the sections as the
// parser made them, and the texts they were made from (path, size, digest). A load that finds
// it current takes the sections from it, without parsing or checking them again: they passed
// every check when it was written. A form that does not match, does not read whole or is not
// the effective user's own plain file is passed over, and the next load writes it again.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "core/internal.h"

namespace zvsim {

namespace {

// Moves whenever what the parser makes of a text may change: the form, its parse, the schema.
constexpr uint32_t kCompiledForm = 2;
constexpr char kMagic[8] = {'Z', 'V', 'S', 'P', 'E', 'C', '\n', '\0'};
constexpr uint64_t kMaxCompiled = 64u << 20;

thread_local std::vector<SpecSource> *t_sources = nullptr;

// What the schema makes of a text: the sum of its sources, taken by the build.
constexpr uint64_t kSchemaSum = ZVSIM_SCHEMA_SUM;

void put32(std::string &o, uint32_t v) { o.append(reinterpret_cast<const char *>(&v), 4); }
void put64(std::string &o, uint64_t v) { o.append(reinterpret_cast<const char *>(&v), 8); }
void putText(std::string &o, const std::string &t) {
  put32(o, (uint32_t)t.size());
  o += t;
}

struct Reader {
  const char *p, *end;
  bool ok = true;
  bool take(void *out, size_t n) {
    if (!ok || (size_t)(end - p) < n) return ok = false;
    memcpy(out, p, n);
    p += n;
    return true;
  }
  uint32_t u32() {
    uint32_t v = 0;
    take(&v, 4);
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    take(&v, 8);
    return v;
  }
  std::string_view view() {
    uint32_t n = u32();
    if (!ok || (size_t)(end - p) < n) {
      ok = false;
      return {};
    }
    p += n;
    return {p - n, n};
  }
  std::string text() {
    std::string_view v = view();
    return std::string(v.data(), v.size());
  }
};

// The stamp of what wrote a form: a form of another library or schema is not read.
const std::string &header() {
  static const std::string head = [] {
    std::string o(kMagic, sizeof kMagic);
    put32(o, kCompiledForm);
    put64(o, kSchemaSum);
    putText(o, formatStamp());
    return o;
  }();
  return head;
}

std::string compiledPath(const std::string &dir) { return dir + "/state/host.bin"; }

// The form's bytes, mapped, when it is a plain file of the effective user's that nobody else
// may write. Its writers put a new file in place (never one cut or written over in place), so
// the mapping reads the form whole as it was when opened; nothing is copied, few pages faulted.
class OwnFile {
 public:
  explicit OwnFile(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)) &&
        st.st_nlink == 1 && st.st_size > 0 && (uint64_t)st.st_size <= kMaxCompiled) {
      void *m = ::mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (m != MAP_FAILED) p_ = static_cast<const char *>(m), n_ = (size_t)st.st_size;
    }
    ::close(fd);
  }
  ~OwnFile() {
    if (p_) ::munmap(const_cast<char *>(p_), n_);
  }
  OwnFile(const OwnFile &) = delete;
  OwnFile &operator=(const OwnFile &) = delete;
  const char *data() const { return p_; }
  size_t size() const { return n_; }

 private:
  const char *p_ = nullptr;
  size_t n_ = 0;
};

// Whether a regular file (read as a description would be) has `size` bytes of sum `digest`:
// summed as it is read, through one buffer, and not read at all when its size differs.
bool fileDigestIs(const std::string &path, uint64_t size, uint64_t digest) {
  if (size > kMaxDescriptionBytes) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size != size) {
    ::close(fd);
    return false;
  }
  alignas(16) char buf[32768];
  uint64_t h = digest::start((size_t)size), seen = 0;
  size_t have = 0;  // bytes in buf not summed yet
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buf + have, sizeof buf - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    have += (size_t)n;
    seen += (uint64_t)n;
    if (seen > size) break;
    if (have == sizeof buf) {  // a whole number of blocks
      h = digest::blocks(h, buf, sizeof buf / 16);
      have = 0;
    }
  }
  ::close(fd);
  if (!ok || seen != size) return false;
  h = digest::blocks(h, buf, have / 16);
  return digest::finish(h, buf + (have & ~(size_t)15), have % 16) == digest;
}

// Whether a source is as it was: the embedded description, or a file of the same size and digest.
bool sourceCurrent(const SpecSource &s) {
  if (s.path.empty()) return s.size == builtinTextView().size() && s.digest == builtinTextDigest();
  return fileDigestIs(s.path, s.size, s.digest);
}

}  // namespace

SpecSources::SpecSources(std::vector<SpecSource> *into) : was_(t_sources) { t_sources = into; }
SpecSources::~SpecSources() { t_sources = was_; }

void noteSpecSource(const std::string &path, const std::string &text) {
  if (t_sources) t_sources->push_back({path, text.size(), textDigest(text.data(), text.size())});
}

bool readCompiledSpec(const std::string &dir, const std::string &source, HostSpec *out) {
  OwnFile bytes(compiledPath(dir));
  if (!bytes.data()) return false;
  const std::string &head = header();
  if (bytes.size() < head.size() + 8 || memcmp(bytes.data(), head.data(), head.size()) != 0) return false;
  uint64_t sum;
  memcpy(&sum, bytes.data() + bytes.size() - 8, 8);
  if (sum != textDigest(bytes.data(), bytes.size() - 8)) return false;  // cut or spoilt
  Reader r{bytes.data() + head.size(), bytes.data() + bytes.size() - 8};
  uint32_t nsources = r.u32();
  for (uint32_t i = 0; r.ok && i < nsources; ++i) {
    SpecSource s;
    s.path = r.text();
    s.size = r.u64();
    s.digest = r.u64();
    if (!r.ok || (i == 0 && s.path != source) || !sourceCurrent(s)) return false;
  }
  if (nsources == 0) return false;
  HostSpec spec;
  std::vector<Section> &secs = spec.sections();
  secs.clear();
  uint32_t nsecs = r.u32();
  if (!r.ok || nsecs > (uint32_t)(r.end - r.p)) return false;
  secs.resize(nsecs);
  for (Section &s : secs) {
    s.kind = r.text();
    s.name = r.text();
    s.file = r.text();
    s.line = (int)r.u32();
    uint32_t nkeys = r.u32();
    if (!r.ok || nkeys > (uint32_t)(r.end - r.p)) return false;
    s.keys.reserve(nkeys);
    for (uint32_t k = 0; k < nkeys && r.ok; ++k) {
      std::string_view key = r.view(), value = r.view();
      s.keys.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                          std::forward_as_tuple(value.data(), value.size()));
    }
  }
  if (!r.ok || r.p != r.end) return false;
  *out = std::move(spec);
  return true;
}

void writeCompiledSpec(const std::string &dir, const HostSpec &spec, const std::vector<SpecSource> &sources) {
  if (sources.empty()) return;
  std::string o = header();
  put32(o, (uint32_t)sources.size());
  for (const SpecSource &s : sources) {
    putText(o, s.path);
    put64(o, s.size);
    put64(o, s.digest);
  }
  put32(o, (uint32_t)spec.sections().size());
  for (const Section &s : spec.sections()) {
    putText(o, s.kind);
    putText(o, s.name);
    putText(o, s.file);
    put32(o, (uint32_t)s.line);
    put32(o, (uint32_t)s.keys.size());
    for (const auto &kv : s.keys) {
      putText(o, kv.first);
      putText(o, kv.second);
    }
  }
  put64(o, textDigest(o.data(), o.size()));
  // Every writer writes the same bytes; a reader sees the old form or the new one whole.
  struct stat st;
  if (::stat((dir + "/state").c_str(), &st) == 0) writeFileAtomic(compiledPath(dir), o);
}

}  // namespace zvsim

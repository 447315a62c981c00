// A description's compiled form, kept in its host folder (state/host.bin): the sections as the
// parser made them, and the texts they were made from (path, size, digest). A load that finds
// it current takes the sections from it, without parsing or checking them again: they passed
// every check when it was written. A form that does not match, does not read whole or is not
// the effective user's own plain file is passed over, and the next load writes it again.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal.h"
#include "core/schema.h"

namespace zvsim {

namespace {

// Moves whenever what the parser makes of a text may change: the form, its parse, the schema.
constexpr uint32_t kCompiledForm = 1;
constexpr char kMagic[8] = {'Z', 'V', 'S', 'P', 'E', 'C', '\n', '\0'};
constexpr uint64_t kMaxCompiled = 64u << 20;

thread_local std::vector<SpecSource> *t_sources = nullptr;

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// What the schema makes of a text: its kinds and keys in order, their types and choices.
uint64_t schemaDigest() {
  static const uint64_t d = [] {
    std::string s;
    for (const KindDef &k : schema()) {
      s += k.kind;
      s += k.named ? "+" : "-";
      for (const KeyDef &key : k.keys) {
        s += key.key;
        s += (char)('A' + (int)key.type);
        s += key.list ? "*" : ".";
        for (const std::string &c : key.choices) s += c + "|";
      }
      s += "\n";
    }
    return textDigest(s.data(), s.size());
  }();
  return d;
}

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
  bool text(std::string *t) {
    uint32_t n = u32();
    if (!ok || (size_t)(end - p) < n) return ok = false;
    t->assign(p, n);
    p += n;
    return true;
  }
};

// The stamp of what wrote a form: a form of another library or schema is not read.
std::string header() {
  std::string o(kMagic, sizeof kMagic);
  put32(o, kCompiledForm);
  put64(o, schemaDigest());
  putText(o, formatStamp());
  return o;
}

std::string compiledPath(const std::string &dir) { return dir + "/state/host.bin"; }

// The form's bytes, when it is a plain file of the effective user's that nobody else may write.
bool readOwnFile(const std::string &path, std::string *out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            !(st.st_mode & (S_IWGRP | S_IWOTH)) && st.st_nlink == 1 && (uint64_t)st.st_size <= kMaxCompiled;
  if (ok) {
    out->resize((size_t)st.st_size);
    size_t got = 0;
    while (got < out->size()) {
      ssize_t n = ::pread(fd, &(*out)[got], out->size() - got, (off_t)got);
      if (n <= 0) break;
      got += (size_t)n;
    }
    ok = got == out->size();
  }
  ::close(fd);
  return ok;
}

// Whether a source is as it was: the embedded description, or a file of the same size and digest.
bool sourceCurrent(const SpecSource &s) {
  if (s.path.empty()) {
    const std::string &t = HostSpec::builtinText();
    return s.size == t.size() && s.digest == textDigest(t.data(), t.size());
  }
  std::string t;
  return readRegular(s.path, kMaxDescriptionBytes, &t) && s.size == t.size() && s.digest == textDigest(t.data(), t.size());
}

}  // namespace

uint64_t textDigest(const char *p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    h = (h ^ mix(w)) * 0x9E3779B97F4A7C15ull;
  }
  uint64_t w = 0;
  memcpy(&w, p + i, n - i);
  return mix(h ^ mix(w ^ (uint64_t)(n - i)));
}

SpecSources::SpecSources(std::vector<SpecSource> *into) : was_(t_sources) { t_sources = into; }
SpecSources::~SpecSources() { t_sources = was_; }

void noteSpecSource(const std::string &path, const std::string &text) {
  if (t_sources) t_sources->push_back({path, text.size(), textDigest(text.data(), text.size())});
}

bool readCompiledSpec(const std::string &dir, const std::string &source, HostSpec *out) {
  std::string bytes;
  if (!readOwnFile(compiledPath(dir), &bytes)) return false;
  const std::string head = header();
  if (bytes.size() < head.size() + 8 || bytes.compare(0, head.size(), head) != 0) return false;
  uint64_t sum;
  memcpy(&sum, bytes.data() + bytes.size() - 8, 8);
  if (sum != textDigest(bytes.data(), bytes.size() - 8)) return false;  // cut or spoilt
  Reader r{bytes.data() + head.size(), bytes.data() + bytes.size() - 8};
  uint32_t nsources = r.u32();
  for (uint32_t i = 0; r.ok && i < nsources; ++i) {
    SpecSource s;
    r.text(&s.path);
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
    r.text(&s.kind);
    r.text(&s.name);
    r.text(&s.file);
    s.line = (int)r.u32();
    uint32_t nkeys = r.u32();
    if (!r.ok || nkeys > (uint32_t)(r.end - r.p)) return false;
    s.keys.resize(nkeys);
    for (auto &kv : s.keys) {
      r.text(&kv.first);
      r.text(&kv.second);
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

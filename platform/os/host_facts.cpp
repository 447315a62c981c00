// The seam's view of the simulated host: identity, waits, IPC salt, mapper count.
#include "host_facts.h"

#include <grp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "zvsim/host.h"

namespace zvos_internal {

namespace {

// The facts a thread found last and the model they are of (a number no other model has).
__thread uint64_t t_factsOf __attribute__((tls_model("initial-exec"))) = 0;
__thread const std::shared_ptr<const HostFacts> *t_facts __attribute__((tls_model("initial-exec"))) = nullptr;

// Works out the facts of model `h`. Facts equal to some worked out before are those (kept for
// the process, never freed: a few per process), so that what a thread remembers stays valid.
__attribute__((noinline)) std::shared_ptr<const HostFacts> factsOf(const zvsim::Host &h) {
  const zvsim::HostInfo &i = h.info();
  HostFacts f;
  f.sysname = i.sysname;
  f.nodename = i.nodename;
  f.release = i.release;
  f.version = i.version;
  f.machine = i.machine;
  f.euid = i.euid;
  f.egid = i.euid == 0 ? 0 : i.euid;
  f.rootGroup = i.rootGroup;
  f.mappers = i.mappers;
  f.sleepCapUs = i.sleepCapUs;
  f.ipcSalt = i.ipcSalt;
  static std::mutex m;
  static auto *kept = new std::deque<std::shared_ptr<const HostFacts>>;
  std::lock_guard<std::mutex> g(m);
  const std::shared_ptr<const HostFacts> *found = nullptr;
  for (const auto &k : *kept)
    if (k->sysname == f.sysname && k->nodename == f.nodename && k->release == f.release &&
        k->version == f.version && k->machine == f.machine && k->euid == f.euid && k->egid == f.egid &&
        k->rootGroup == f.rootGroup && k->mappers == f.mappers && k->sleepCapUs == f.sleepCapUs &&
        k->ipcSalt == f.ipcSalt)
      found = &k;
  if (!found) {
    kept->push_back(std::make_shared<const HostFacts>(std::move(f)));
    found = &kept->back();
  }
  t_factsOf = h.serial();
  t_facts = found;
  return *found;
}

}  // namespace

std::shared_ptr<const HostFacts> facts() {
  // Loads the host in use (following ZV_SIMHOST); a description that does not load ends the
  // process with status 78 and the file and line on stderr. Worked out once per loaded model.
  zvsim::HostLease h;
  if (t_facts && h->serial() == t_factsOf) return *t_facts;
  return factsOf(*h);
}

namespace {

// The [file] sections of the host in use by path, gathered once per loaded model: every open
// of a host path asks. A thread keeps which path lengths (mod 64) they have: most paths asked
// are of none, and take no lock.
const zvsim::Section *fileSection(const zvsim::Host &h, const std::string &hostPath) {
  static thread_local uint64_t lengthsOf = 0, lengths = 0;  // the model's serial, the mask
  const uint64_t bit = 1ull << (hostPath.size() & 63);
  if (lengthsOf == h.serial() && !(lengths & bit)) return nullptr;
  static std::mutex m;
  static uint64_t seen = 0, seenLengths = 0;
  static std::unordered_map<std::string, const zvsim::Section *> byPath;
  std::lock_guard<std::mutex> g(m);
  if (seen != h.serial()) {
    byPath.clear();
    seenLengths = 0;
    for (const zvsim::Section *s : h.sections("file")) {
      byPath.emplace(s->name, s);  // the first of a name
      seenLengths |= 1ull << (s->name.size() & 63);
    }
    seen = h.serial();
  }
  lengthsOf = seen;
  lengths = seenLengths;
  if (!(lengths & bit)) return nullptr;
  auto it = byPath.find(hostPath);
  return it == byPath.end() ? nullptr : it->second;
}

}  // namespace

FileOverride fileOverride(const std::string &hostPath) {
  zvsim::HostLease h;
  return fileOverride(*h, hostPath);
}

FileOverride fileOverride(const zvsim::Host &h, const std::string &hostPath) {
  FileOverride o;
  const zvsim::Section *s = fileSection(h, hostPath);
  if (!s) {
    unsigned type, maj, min;
    if (hostPath.size() > 5 && memcmp(hostPath.data(), "/dev/", 5) == 0 && h.deviceNode(hostPath, &type, &maj, &min)) {
      o.type = type;
      o.rdev = makedev(maj, min);
    }
    return o;
  }
  o.openFails = s->get("open") == "fail";
  std::string t = s->get("type");  // "chr 246:0"
  if (!t.empty()) {
    size_t sp = t.find(' ');
    std::string kind = t.substr(0, sp);
    unsigned maj = 0, min = 0;
    if (sp != std::string::npos) {
      const char *p = t.c_str() + sp + 1;
      char *end;
      maj = (unsigned)strtoul(p, &end, 0);
      if (*end == ':') min = (unsigned)strtoul(end + 1, nullptr, 0);
    }
    if (kind == "chr") o.type = S_IFCHR;
    if (kind == "blk") o.type = S_IFBLK;
    if (o.type) o.rdev = makedev(maj, min);
  }
  return o;
}

}  // namespace zvos_internal

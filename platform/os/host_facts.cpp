// The seam's view of the simulated host: identity, waits, IPC salt, mapper count.
#include "host_facts.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "zvsim/host.h"

namespace zvos_internal {

std::shared_ptr<const HostFacts> facts() {
  // Loads the host in use (following ZV_SIMHOST); a description that does not load ends the
  // process with status 78 and the file and line on stderr. Worked out once per loaded model.
  zvsim::HostPtr h = zvsim::currentHostOrExit();
  static std::mutex m;
  static std::weak_ptr<zvsim::Host> seen;
  static std::shared_ptr<const HostFacts> cached;
  std::lock_guard<std::mutex> g(m);
  if (cached && seen.lock() == h) return cached;
  const zvsim::HostInfo &i = h->info();
  auto f = std::make_shared<HostFacts>();
  f->sysname = i.sysname;
  f->nodename = i.nodename;
  f->release = i.release;
  f->version = i.version;
  f->machine = i.machine;
  f->euid = i.euid;
  f->egid = i.euid == 0 ? 0 : i.euid;
  f->rootGroup = i.rootGroup;
  f->mappers = i.mappers;
  f->sleepCapUs = i.sleepCapUs;
  f->ipcSalt = i.ipcSalt;
  seen = h;
  cached = f;
  return cached;
}

namespace {

// The [file] sections of the host in use by path, gathered once per loaded model: every open
// of a host path asks.
const zvsim::Section *fileSection(const zvsim::HostPtr &h, const std::string &hostPath) {
  static std::mutex m;
  static std::weak_ptr<zvsim::Host> seen;
  static std::unordered_map<std::string, const zvsim::Section *> byPath;
  std::lock_guard<std::mutex> g(m);
  if (seen.lock() != h) {
    byPath.clear();
    for (const zvsim::Section *s : h->sections("file")) byPath.emplace(s->name, s);  // the first of a name
    seen = h;
  }
  auto it = byPath.find(hostPath);
  return it == byPath.end() ? nullptr : it->second;
}

}  // namespace

FileOverride fileOverride(const std::string &hostPath) {
  FileOverride o;
  zvsim::HostPtr h = zvsim::currentHostOrExit();
  const zvsim::Section *s = fileSection(h, hostPath);
  if (!s) {
    unsigned type, maj, min;
    if (h->deviceNode(hostPath, &type, &maj, &min)) {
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

// What the kill sweeps share: zv-fwreq's code, a host of one built-in adapter, the adapter's
// NVM file and a folder for the NVMs the kills leave, verified in one fixgen run at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fwreq_process.h"
#include "test_root.h"
#include "zvsim/host_spec.h"
#include "zvsim/session.h"

namespace zvtest {

// One zv-fwreq run as its own process: its "result=N" code, or -1 when it was killed.
inline int fwreqCode(const std::vector<std::string> &args) {
  const FwReqRun r = runFwReq(args);
  if (r.killed) return -1;
  size_t p = r.out.rfind("result=");
  return p == std::string::npos ? -2 : atoi(r.out.c_str() + p + 7);
}

inline void putBytes(const std::string &path, const std::string &data) {
  std::ofstream(path, std::ios::binary) << data;
}

// An NVM's images by name: their bytes.
using NamedImages = std::map<std::string, std::string>;

// What must read old or new of an image: its bytes, or what a path that rewrites an image in
// several steps keeps whole (given the image's key and bytes).
using ImageReading = std::function<std::string(const std::string &key, const std::string &bytes)>;

// The images of `now` that read neither as their `before` nor as their `after` (absent counts
// as a value of its own).
inline std::string mixedImages(const NamedImages &before, const NamedImages &after, const NamedImages &now,
                               const ImageReading &reading = nullptr) {
  std::set<std::string> keys;
  for (const NamedImages *m : {&before, &after, &now})
    for (const auto &kv : *m) keys.insert(kv.first);
  auto get = [&](const NamedImages &m, const std::string &k) {
    auto it = m.find(k);
    if (it == m.end()) return std::string("absent");
    return "+" + (reading ? reading(k, it->second) : it->second);
  };
  std::string out;
  for (const std::string &k : keys)
    if (get(now, k) != get(before, k) && get(now, k) != get(after, k)) out += k + "; ";
  return out;
}

// A folder for the NVMs the kills left.
struct KillScratch {
  KillScratch() {
    const char *tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-crash-XXXXXX";
    dir = mkdtemp(&t[0]) ? t : "";
  }
  ~KillScratch() { std::filesystem::remove_all(dir); }
  // A copy of `file` named `name`; its path.
  std::string keep(const std::string &file, const std::string &name) {
    const std::string to = dir + "/" + name;
    putBytes(to, readFile(file));
    return to;
  }
  std::string dir;
};

// The built-in host's `adapter` alone, with its ports and functions: one host per case stays
// cheap.
inline zvsim::HostSpec oneAdapterHost(const std::string &adapter) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  auto ours = [&](const std::string &a) { return a == adapter; };
  std::vector<zvsim::Section> kept;
  for (const zvsim::Section &s : h.sections())
    if (s.kind == "host" || (s.kind == "adapter" && ours(s.name)) ||
        (s.kind == "port" && ours(s.name.substr(0, s.name.find('.')))) ||
        (s.kind == "function" && ours(s.get("adapter"))))
      kept.push_back(s);
  h.sections() = kept;
  return h;
}

inline std::string nvmPath(const zvsim::Session &s, const char *adapter) {
  return s.dir() + "/state/adapters/" + adapter + "/nvm.bin";
}

}  // namespace zvtest

// The host in use: its folder, lock page, generation cache and the live stores.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "core/internal.h"
#include "core/schema.h"
#include "zvsim/board.h"

namespace zvsim {

extern const int kHostFormat;

// ---------------------------------------------------------------- files

bool readFileText(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

bool readImage(const std::string &path, std::string *out) {
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) return readFileText(path, out);
  gzFile g = gzopen(path.c_str(), "rb");
  if (!g) return false;
  out->clear();
  char buf[65536];
  int n;
  while ((n = gzread(g, buf, sizeof buf)) > 0) out->append(buf, (size_t)n);
  bool ok = n == 0;
  gzclose(g);
  return ok;
}

bool writeFileAtomic(const std::string &path, const std::string &data, mode_t mode) {
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    off += (size_t)n;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

int mkdirs(const std::string &dir, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return -1;
  ::chmod(dir.c_str(), mode);
  return 0;
}

void removeTree(const std::string &path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// ---------------------------------------------------------------- stores

bool Store::has(const std::string &k) const {
  for (const auto &c : cleared)
    if (c == k) return true;
  for (const auto &kv : entries)
    if (kv.first == k) return true;
  return false;
}

std::vector<std::string> Store::all(const std::string &k) const {
  std::vector<std::string> v;
  for (const auto &kv : entries)
    if (kv.first == k) v.push_back(kv.second);
  return v;
}

static std::string unquoteStored(const std::string &v) {
  if (v.empty() || v[0] != '"') return v;
  std::string o;
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < v.size()) {
      char e = v[++i];
      o += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else {
      o += c;
    }
  }
  return o;
}

Store readStore(const std::string &path) {
  Store s;
  std::string text;
  if (!readFileText(path, &text)) return s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '-') {
      s.cleared.push_back(line.substr(1));
      continue;
    }
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    s.entries.emplace_back(line.substr(0, eq), unquoteStored(line.substr(eq + 3)));
  }
  return s;
}

void writeStore(const std::string &path, const Store &s) {
  std::string out;
  for (const auto &c : s.cleared) out += "-" + c + "\n";
  for (const auto &kv : s.entries) out += kv.first + " = " + quoteValue(kv.second) + "\n";
  size_t slash = path.rfind('/');
  mkdirs(path.substr(0, slash));
  writeFileAtomic(path, out);
}

// ---------------------------------------------------------------- lock page and lock

namespace {
std::mutex g_pageMutex;
struct MappedPage {
  std::string dir;
  int fd;  // kept open: a lock file removed since (nlink 0) means the folder was made again
  LockPage *page;
};
std::vector<MappedPage> g_pages;

uint32_t newSalt() {
  std::random_device rd;
  uint32_t s = 0;
  while ((s & 0x7FFF0000u) == 0) s = rd() & 0x7FFFFFFFu;
  return s;
}
}  // namespace

LockPage *lockPage(const std::string &dir) {
  std::string path = dir + "/lock";
  std::lock_guard<std::mutex> g(g_pageMutex);
  for (size_t i = 0; i < g_pages.size(); ++i) {
    if (g_pages[i].dir != dir) continue;
    struct stat cur;
    if (fstat(g_pages[i].fd, &cur) == 0 && cur.st_nlink > 0) return g_pages[i].page;
    // The folder was removed (and maybe made again): map the new lock file. The old mapping
    // stays, since another thread may still be reading its word.
    ::close(g_pages[i].fd);
    g_pages.erase(g_pages.begin() + i);
    break;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (st.st_size < 4096) {
    // First user: size the page and write the salt under the lock, so two first users agree.
    flock(fd, LOCK_EX);
    if (fstat(fd, &st) == 0 && st.st_size < 4096) {
      LockPage p{};
      memcpy(p.magic, "ZVSIMLK1", 8);
      p.generation = 1;
      p.salt = newSalt();
      p.format = (uint32_t)kHostFormat;
      std::string page(4096, '\0');
      memcpy(&page[0], &p, sizeof p);
      if (pwrite(fd, page.data(), page.size(), 0) != (ssize_t)page.size()) {
        flock(fd, LOCK_UN);
        ::close(fd);
        return nullptr;
      }
    }
    flock(fd, LOCK_UN);
  }
  void *m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  LockPage *lp = static_cast<LockPage *>(m);
  g_pages.push_back({dir, fd, lp});
  return lp;
}

uint64_t readGeneration(const std::string &dir) {
  LockPage *p = lockPage(dir);
  if (!p) return 0;
  return __atomic_load_n(&p->generation, __ATOMIC_ACQUIRE);
}

void bumpGeneration(const std::string &dir) {
  LockPage *p = lockPage(dir);
  if (p) __atomic_add_fetch(&p->generation, 1, __ATOMIC_ACQ_REL);
}

StateLock::StateLock(const std::string &hostDir, Mode m) {
  std::string path = hostDir + "/lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ >= 0) {
    while (flock(fd_, m == Shared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

StateLock::~StateLock() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

// ---------------------------------------------------------------- which host

std::string builtinLocation() {
  const char *state = getenv("XDG_STATE_HOME");
  std::string base;
  if (state && *state) {
    base = state;
  } else {
    const char *home = getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/state";
  }
  return base + "/fendrocli/host";
}

std::string currentHostDir() {
  const char *env = getenv("ZV_SIMHOST");
  std::string d = env && *env ? env : builtinLocation();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

namespace {

bool exists(const std::string &p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The built-in host's folder is remade when the embedded description changed.
void ensureBuiltin(const std::string &dir) {
  std::string want = HostSpec::builtin().text();
  std::string have, format;
  auto current = [&] {
    return readFileText(dir + "/host.conf", &have) && have == want && readFileText(dir + "/state/format", &format) &&
           format == formatStamp();
  };
  if (current()) return;
  std::string parent = dir.substr(0, dir.rfind('/'));
  mkdirs(parent);
  std::string tmp = dir + ".new." + std::to_string(getpid());
  removeTree(tmp);
  generate(HostSpec::builtin(), tmp);
  if (::rename(tmp.c_str(), dir.c_str()) == 0) return;
  // An older folder is in the way: move it aside, then put the new one in place. When another
  // first user won the race, its folder is as good as ours.
  std::string old = dir + ".old." + std::to_string(getpid());
  if (current()) {
    removeTree(tmp);
    return;
  }
  if (::rename(dir.c_str(), old.c_str()) == 0) {
    if (::rename(tmp.c_str(), dir.c_str()) != 0) removeTree(tmp);
    removeTree(old);
  } else {
    removeTree(tmp);
  }
}

HostPtr load(const std::string &dir) {
  if (dir == builtinLocation() && !getenv("ZV_SIMHOST")) ensureBuiltin(dir);
  HostSpec spec;
  std::string conf = dir + "/host.conf";
  if (exists(conf)) {
    if (!exists(dir + "/state")) {
      // A folder holding only its description: generate it once, whoever comes first.
      mkdirs(dir);
      int fd = ::open(conf.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) flock(fd, LOCK_EX);
      if (!exists(dir + "/state")) {
        HostSpec s = HostSpec::fromFile(conf);
        generate(s, dir);
      }
      if (fd >= 0) {
        flock(fd, LOCK_UN);
        ::close(fd);
      }
    }
    std::string ov = dir + "/state/overrides.conf";
    spec = exists(ov) ? HostSpec::fromFile(ov) : HostSpec::fromFile(conf);
  } else {
    mkdirs(dir);
  }
  HostPtr h = makeHost();
  LockPage *page = lockPage(dir);
  uint64_t gen = page ? __atomic_load_n(&page->generation, __ATOMIC_ACQUIRE) : 0;
  buildModel(spec, dir, *h);
  setHostRuntime(*h, gen, page ? page->salt : 0x5A5A0000u);
  return h;
}

std::mutex g_curMutex;
HostPtr g_cur;
LockPage *g_curPage = nullptr;  // the page g_cur was loaded under

}  // namespace

HostPtr openHost(const std::string &dir) { return load(dir); }

HostPtr currentHost() {
  std::string dir = currentHostDir();
  std::lock_guard<std::mutex> g(g_curMutex);
  LockPage *page = lockPage(dir);
  if (g_cur && g_cur->dir() == dir && page == g_curPage && page &&
      __atomic_load_n(&page->generation, __ATOMIC_ACQUIRE) == g_cur->generation())
    return g_cur;
  g_cur = load(dir);
  g_curPage = lockPage(dir);
  return g_cur;
}

HostPtr currentHostOrExit() {
  try {
    return currentHost();
  } catch (const LoadError &e) {
    fprintf(stderr, "zvsim: %s\n", e.what());
    fflush(stderr);
    _exit(78);
  }
}

// ---------------------------------------------------------------- lookups

Host::~Host() = default;

bool HostInfo::driverOff(const std::string &name) const {
  for (const auto &d : driversOff)
    if (d == name) return true;
  return false;
}

std::string Host::rootPath(const std::string &hostPath) const { return dir_ + "/root" + hostPath; }

const Adapter *Host::adapter(const std::string &name) const {
  for (const auto &a : adapters_)
    if (a.name == name) return &a;
  return nullptr;
}

const Port *Host::port(const std::string &adapter, unsigned index) const {
  for (const auto &p : ports_)
    if (p.adapterName == adapter && p.index == index) return &p;
  return nullptr;
}

const Function *Host::functionByNic(const std::string &nic) const {
  if (nic.empty()) return nullptr;
  for (const auto &f : functions_)
    if (f.nic == nic) return &f;
  return nullptr;
}

const Function *Host::functionByPci(const std::string &pci) const {
  std::string p = pci;
  for (auto &c : p) c = (char)tolower(c);
  for (const auto &f : functions_)
    if (f.pci == p) return &f;
  return nullptr;
}

std::vector<const Function *> Host::nativeFunctions(const std::string &driver) const {
  std::vector<const Function *> v;
  for (const auto &f : functions_)
    if (f.native && f.driver == driver && v.size() < 32) v.push_back(&f);
  return v;
}

const Function *Host::functionByInstance(const std::string &driver, uint64_t instance) const {
  for (const auto &f : functions_)
    if (f.native && f.driver == driver && f.instance == instance) return &f;
  return nullptr;
}

const Hba *Host::hba(const std::string &name) const {
  for (const auto &b : hbas_)
    if (b.name == name) return &b;
  return nullptr;
}

std::vector<const Section *> Host::sections(const std::string &kind) const {
  std::vector<const Section *> v;
  for (const auto &s : spec_.sections())
    if (s.kind == kind) v.push_back(&s);
  return v;
}

const Section *Host::fileSection(const std::string &hostPath) const { return spec_.find("file", hostPath); }

std::vector<std::string> Host::faultTargets(const Function &f) const {
  std::vector<std::string> t;
  if (!f.nic.empty()) t.push_back(f.nic);
  t.push_back(f.pci);
  t.push_back(f.adapter->name);
  if (!f.driver.empty()) t.push_back(f.driver);
  return t;
}

std::string Function::devicePath() const { return legacy ? "/vmfs/devices/char/vmkdriver/" + nic : ""; }

// ---------------------------------------------------------------- live stores

static std::string fnStorePath(const Host &h, const Function &f) { return h.dir() + "/state/functions/" + f.pci + "/settings"; }
static std::string portStorePath(const Host &h, const Port &p) { return h.dir() + "/state/ports/" + p.id + "/state"; }

static std::string joinLines(const std::vector<std::string> &v) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) o += (i ? "\n" : "") + v[i];
  return o;
}

std::vector<std::string> Host::settingList(const Function &f, const std::string &key) const {
  if (!dir_.empty()) {
    StateLock l(dir_, StateLock::Shared);
    Store s = readStore(fnStorePath(*this, f));
    if (s.has(key)) return s.all(key);
  }
  return f.spec->all(key);
}

std::string Host::setting(const Function &f, const std::string &key) const {
  return joinLines(settingList(f, key));
}

static void storeSet(const std::string &dir, const std::string &path, const std::string &kind, const std::string &key,
                     const std::vector<std::string> &values) {
  StateLock l(dir, StateLock::Exclusive);
  Store s = readStore(path);
  Fields kept;
  for (auto &kv : s.entries)
    if (kv.first != key) kept.push_back(kv);
  s.entries.swap(kept);
  std::vector<std::string> cl;
  for (auto &c : s.cleared)
    if (c != key) cl.push_back(c);
  s.cleared.swap(cl);
  if (values.empty()) s.cleared.push_back(key);
  for (const auto &v : values) s.entries.emplace_back(key, v);
  (void)kind;
  writeStore(path, s);
}

void Host::setSetting(const Function &f, const std::string &key, const std::string &value) {
  setSettingList(f, key, {value});
}

void Host::setSettingList(const Function &f, const std::string &key, const std::vector<std::string> &v) {
  if (dir_.empty()) return;
  storeSet(dir_, fnStorePath(*this, f), "function", key, v);
}

std::string Host::portState(const Port &p, const std::string &key) const {
  if (!dir_.empty()) {
    StateLock l(dir_, StateLock::Shared);
    Store s = readStore(portStorePath(*this, p));
    if (s.has(key)) return joinLines(s.all(key));
  }
  return p.spec->get(key);
}

void Host::setPortState(const Port &p, const std::string &key, const std::string &value) {
  if (dir_.empty()) return;
  storeSet(dir_, portStorePath(*this, p), "port", key, {value});
}

Link Host::link(const Function &f) const {
  Link l = Link::down();
  std::string t = portState(*f.port, "link");
  if (!t.empty()) parseLink(t, &l);
  return l;
}

std::array<uint8_t, 256> Host::configSpace(const Function &f) const { return board(f).configSpace(f); }

BoardModel &Host::board(const Adapter &a) const {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  auto it = boards_.find(a.name);
  if (it != boards_.end()) return *it->second;
  // Chip-family boards replace the generic one as they are written.
  std::unique_ptr<BoardModel> b;
  if (a.family == Family::F86531)
    b = makeBoard86531(*this, a);
  else if (a.family == Family::F867xx)
    b = makeBoard867xx(*this, a);
  else
    b.reset(new GenericBoard(*this, a));
  BoardModel &ref = *b;
  boards_[a.name] = std::move(b);
  return ref;
}

}  // namespace zvsim

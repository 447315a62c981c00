// The host in use: its folder, lock page, generation cache and the live stores.
#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/internal.h"
#include "core/runtime.h"
#include "core/schema.h"
#include "core/thread_host.h"
#include "zvsim/board.h"

namespace zvsim {

extern const int kHostFormat;

// ---------------------------------------------------------------- files

bool readFileText(const std::string &path, std::string *out) {
  // Never waits on a FIFO, follows no link, and reads only a regular file of a size a
  // host's file may have.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  out->clear();
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t)kHostFileMax) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  if (st.st_size > 0) out->reserve((size_t)st.st_size + 1);
  char buf[16384];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out->append(buf, (size_t)n);
  ::close(fd);
  return n == 0;
}

// A file a description names: opened without blocking (a FIFO), read only when it is a
// regular file, and at most `max` bytes (a device or a huge file is an error, never an
// endless read). The descriptor is checked, not the name, so nothing changes in between.
static int openRegular(const std::string &path, uint64_t max, std::string *why, uint64_t *size = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = errno == ENOENT ? "" : strerror(errno);  // a missing file says so by itself
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
    ::close(fd);
    return -1;
  }
  if ((uint64_t)st.st_size > max) {
    *why = "is larger than " + std::to_string(max) + " bytes";
    ::close(fd);
    return -1;
  }
  if (size) *size = (uint64_t)st.st_size;
  return fd;
}

bool readRegular(const std::string &path, uint64_t max, std::string *out, std::string *why) {
  std::string ignored;
  if (!why) why = &ignored;
  uint64_t size = 0;
  int fd = openRegular(path, max, why, &size);
  if (fd < 0) return false;
  // Straight into the string, sized by the file and one byte more (a file that grew since is
  // read on): no buffer between, no copy of a doubling.
  const size_t limit = (size_t)std::min<uint64_t>(max, SIZE_MAX / 4);
  std::string &o = *out;
  o.resize((size_t)std::min<uint64_t>(size, limit) + 1);
  size_t have = 0;
  ssize_t n = 0;
  while (have <= limit) {
    if (have == o.size()) o.resize(std::min(limit + 1, 2 * o.size()));
    if ((n = ::read(fd, &o[have], o.size() - have)) <= 0) break;
    have += (size_t)n;
  }
  o.resize(have);
  ::close(fd);
  if (n < 0) {
    *why = strerror(errno);
    return false;
  }
  if (out->size() > max) {
    *why = "is larger than " + std::to_string(max) + " bytes";
    return false;
  }
  return true;
}

bool readImage(const std::string &path, std::string *out, uint64_t max, std::string *why) {
  std::string ignored;
  if (!why) why = &ignored;
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) return readRegular(path, max, out, why);
  int fd = openRegular(path, UINT64_MAX, why);
  if (fd < 0) return false;
  gzFile g = gzdopen(fd, "rb");
  if (!g) {
    ::close(fd);
    *why = "cannot be read";
    return false;
  }
  out->clear();
  char buf[65536];
  int n;
  while ((n = gzread(g, buf, sizeof buf)) > 0 && out->size() <= max) out->append(buf, (size_t)n);
  bool ok = n >= 0;
  gzclose(g);
  if (!ok) *why = "is not a readable gzip image";
  if (ok && out->size() > max) {
    *why = "expands to more than " + std::to_string(max) + " bytes";
    ok = false;
  }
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

Store lastRegWrites(const Store &s) {
  std::map<std::string, size_t> last;  // address text -> index of its last entry
  for (size_t i = 0; i < s.entries.size(); ++i)
    if (s.entries[i].first == "reg") last[s.entries[i].second.substr(0, s.entries[i].second.find('='))] = i;
  Store out;
  for (size_t i = 0; i < s.entries.size(); ++i) {
    const auto &kv = s.entries[i];
    if (kv.first == "reg" && last[kv.second.substr(0, kv.second.find('='))] == i) out.entries.push_back(kv);
  }
  return out;
}

void writeStore(const std::string &path, const Store &s) {
  std::string out;
  for (const auto &c : s.cleared) out += "-" + c + "\n";
  for (const auto &kv : s.entries) out += kv.first + " = " + quoteValue(kv.second) + "\n";
  size_t slash = path.rfind('/');
  mkdirs(path.substr(0, slash));
  writeFileAtomic(path, out);
}

// ---------------------------------------------------------------- which host

// Without HOME, the home folder of the effective user from the password database (never a
// shared folder such as /tmp, where another user could make the host first).
static std::string homeFolder() {
  const char *home = getenv("HOME");
  if (home && *home) return home;
  struct passwd pw, *res = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir && *res->pw_dir)
    return res->pw_dir;
  return "/nonexistent-home-of-uid-" + std::to_string(geteuid());
}

std::string builtinLocation() {
  const char *state = getenv("XDG_STATE_HOME");
  std::string base = state && *state ? std::string(state) : homeFolder() + "/.local/state";
  return base + "/fendrocli/host";
}

// A host folder steers every process that uses it: it, its state/ (all of it) and root/ and
// its shared files are used only when they are the effective user's own, not writable by
// group or others, real folders and files (no link, no FIFO), files with one link and within
// a bound (a sparse file of gigabytes is never read whole). The NVM files are mapped and
// written in place, the rest read whole by every process.
void checkHostFolder(const std::string &dir) {
  uid_t me = geteuid();
  auto check = [&](const std::string &path, bool folder, bool mustExist, uint64_t max, struct stat *out) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (mustExist) throw LoadError(path, 0, "host folder missing");
      if (errno != ENOENT) throw LoadError(path, 0, std::string(folder ? "host folder" : "host file") + " cannot be read: " + strerror(errno));
      return false;
    }
    std::string what = folder ? "host folder" : "host file";
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
      throw LoadError(path, 0, what + " is not a " + (folder ? "folder" : "regular file") + " (a link, FIFO or device is not used)");
    if (st.st_uid != me)
      throw LoadError(path, 0, what + " is owned by uid " + std::to_string(st.st_uid) + ", not by the effective user (uid " +
                                   std::to_string(me) + ")");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) throw LoadError(path, 0, what + " is writable by group or others");
    if (!folder && st.st_nlink != 1) throw LoadError(path, 0, what + " has " + std::to_string(st.st_nlink) + " links");
    if (!folder && (uint64_t)st.st_size > max)
      throw LoadError(path, 0, what + " is larger than " + std::to_string(max) + " bytes");
    if (out) *out = st;
    return true;
  };
  check(dir, true, true, 0, nullptr);
  check(dir + "/root", true, false, 0, nullptr);
  // Files read whole by every process are small; the journals rotate at 8 MiB.
  const uint64_t kList = 1u << 20, kJournal = 64u << 20;
  for (const char *f : {"ipc", "users", "lock"}) check(dir + "/" + f, false, false, kList, nullptr);
  for (const char *f : {"journal", "journal.1", "journal.spare", "host.conf", "syslog"})
    check(dir + "/" + f, false, false, f[0] == 's' ? UINT64_MAX : kJournal, nullptr);
  // state/: every folder and file, to a bounded depth.
  std::function<void(const std::string &, int)> walk = [&](const std::string &folder, int depth) {
    if (!check(folder, true, false, 0, nullptr)) return;
    DIR *d = ::opendir(folder.c_str());
    if (!d) throw LoadError(folder, 0, std::string("host folder cannot be read: ") + strerror(errno));
    std::vector<std::pair<std::string, bool>> names;
    while (dirent *e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st;
      bool sub = e->d_type == DT_DIR ||
                 (e->d_type == DT_UNKNOWN && ::lstat((folder + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      names.emplace_back(n, sub);
    }
    ::closedir(d);
    for (const auto &n : names) {
      const std::string path = folder + "/" + n.first;
      // A folder where the host keeps a file is refused as that file.
      const bool file = n.first == "faults" || n.first == "format" || n.first == "host.bin" || n.first == "rendered" ||
                        n.first == "overrides.conf" || n.first == "render-due" || n.first == "nvm.bin";
      if (n.second && !file && depth < 8) walk(path, depth + 1);
      else if (n.second && !file) throw LoadError(path, 0, "host folder is nested too deep");
      else check(path, false, false, n.first == "faults" ? kList : kJournal, nullptr);
    }
  };
  walk(dir + "/state", 0);
}

// A folder without a description is taken as an empty host only when it is empty or already
// one: files of a host written into some other folder (`/` too) would mix with what is there.
void checkEmptyHostFolder(const std::string &dir) {
  if (mayHoldHost(dir)) return;
  bool other = false;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && !hostFolderName(n)) other = true;
    }
    ::closedir(d);
  }
  if (other) throw LoadError(dir, 0, "not a host folder: it holds other files and no host description (host.conf)");
  throw LoadError(dir, 0, "not a host folder: it holds files but no host description (host.conf) and no host lock");
}

void removeHostFiles(const std::string &dir) {
  std::vector<std::string> ours;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && hostFolderName(n)) ours.push_back(n);
    }
    ::closedir(d);
  }
  for (const auto &n : ours) removeTree(dir + "/" + n);
  ::rmdir(dir.c_str());  // kept when the user's own files are beside the host's
}

__thread ThreadHost *t_host __attribute__((tls_model("initial-exec"))) = nullptr;

// The folder named by the environment, worked out again only when one of the variables that
// name it changed (a Session exports another ZV_SIMHOST): most requests ask for it.
namespace {

const char *const kNoEntry = nullptr;

void noteSeen(SeenEnv &t) {
  t.fastEnv = &t;
  if (!t.valid || !t.envp) return;
  for (int i = 0; i < 3; ++i) {
    t.at[i] = t.idx[i] >= 0 ? &t.envp[t.idx[i]] : &kNoEntry;
    t.want[i] = t.idx[i] >= 0 ? t.entry[i] : nullptr;
  }
  t.at[3] = t.n ? &t.envp[t.n - 1] : &kNoEntry;
  t.want[3] = t.n ? t.lastEntry : nullptr;
  t.fastEnv = t.envp;
}

// The thread's object, found once per call (each thread-local access is a call otherwise).
__attribute__((noinline)) SeenEnv &seenEnv() {
  thread_local SeenEnv seen __attribute__((tls_model("initial-exec")));  // linked, not loaded: no lookup
  return seen;
}

}  // namespace

const std::string &hostDirRef() {
  uint64_t serial;
  return hostDirRef(&serial);
}

const std::string &hostDirRef(uint64_t *serial) {
  SeenEnv &t = seenEnv();
  *serial = t.serial;
  if (envSame(t)) return t.dir;
  char **env = environ;
  // One pass over the environment for the three names (getenv would make three).
  const char *now[3] = {nullptr, nullptr, nullptr};
  t.envp = env;
  t.n = 0;
  t.lastEntry = nullptr;
  for (int i = 0; i < 3; ++i) t.idx[i] = -1, t.entry[i] = nullptr;
  for (char **e = env; e && *e; ++e, ++t.n) {
    const char *v = *e;
    t.lastEntry = v;
    int i = v[0] == 'Z' ? 0 : v[0] == 'X' ? 1 : v[0] == 'H' ? 2 : -1;
    static const char *const kPrefix[3] = {"ZV_SIMHOST=", "XDG_STATE_HOME=", "HOME="};
    static const size_t kLen[3] = {11, 15, 5};
    if (i >= 0 && !now[i] && strncmp(v, kPrefix[i], kLen[i]) == 0) {
      now[i] = v + kLen[i];
      t.idx[i] = (long)t.n;
      t.entry[i] = v;
    }
  }
  bool same = t.valid;
  for (int i = 0; i < 3 && same; ++i)
    if (t.set[i] != (now[i] != nullptr) || (now[i] && t.env[i] != now[i])) {
      same = i > 0 && now[0] && *now[0] && t.env[0] == now[0];  // ZV_SIMHOST alone decides
      break;
    }
  if (same) {
    noteSeen(t);
    return t.dir;
  }
  for (int i = 0; i < 3; ++i) {
    t.set[i] = now[i] != nullptr;
    t.env[i] = now[i] ? now[i] : "";
  }
  std::string d = now[0] && *now[0] ? now[0] : builtinLocation();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  t.dir = d;
  t.valid = true;
  *serial = ++t.serial;
  if (ThreadHost *th = t_host) ++th->lane;  // the thread's model was found for another name
  noteSeen(t);
  return t.dir;
}

std::string currentHostDir() { return hostDirRef(); }

namespace {

bool exists(const std::string &p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

void sweepBuiltinAside(const std::string &dir);

// The files of an older folder's root that no render of it wrote (the product's and the
// user's own: staging files, packages, logs) are copied into the folder made to replace it,
// where its own render did not write that path: making the folder again empties no folder
// the user wrote into. Without the list of rendered files nothing is known to be the user's.
void carryUserFiles(const std::string &from, const std::string &to) {
  std::string listed;
  if (!readFileText(from + "/state/rendered", &listed)) return;
  std::set<std::string> rendered;
  std::istringstream in(listed);
  for (std::string p; std::getline(in, p);)
    if (!p.empty()) rendered.insert(p);
  namespace fs = std::filesystem;
  const fs::path root = from + "/root";
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code entry;
    if (it->is_symlink(entry) || !it->is_regular_file(entry)) continue;
    const std::string host = "/" + it->path().lexically_relative(root).generic_string();
    const std::string dest = to + "/root" + host;
    struct stat st;
    if (rendered.count(host) || ::lstat(dest.c_str(), &st) == 0 || ::lstat(it->path().c_str(), &st) != 0) continue;
    const mode_t mode = st.st_mode & 07777;
    std::string data;
    if (!readFileText(it->path().string(), &data)) continue;
    const std::string parent = dest.substr(0, dest.rfind('/'));
    if (::lstat(parent.c_str(), &st) != 0) mkdirs(parent);
    writeFileAtomic(dest, data, mode);
  }
}

// The built-in host's folder is remade when the embedded description, the folder format or
// its host.conf changed: its format stamp says what it was made from (no parse to tell).
// False when the folder in place was current.
bool ensureBuiltin(const std::string &dir) {
  sweepBuiltinAside(dir);
  std::string have, format;
  auto current = [&] {
    const std::string &stamp = formatStamp();
    return readFileText(dir + "/state/format", &format) && format.compare(0, stamp.size(), stamp) == 0 &&
           readFileText(dir + "/host.conf", &have) && format.compare(stamp.size(), std::string::npos, builtinStamp(have)) == 0;
  };
  if (current()) return false;
  std::string parent = dir.substr(0, dir.rfind('/'));
  mkdirs(parent);
  std::string tmp = dir + ".new." + std::to_string(getpid());
  removeTree(tmp);
  generateBuiltin(tmp);
  carryUserFiles(dir, tmp);
  if (::rename(tmp.c_str(), dir.c_str()) == 0) return true;
  // An older folder is in the way: move it aside, then put the new one in place. When another
  // first user won the race, its folder is as good as ours.
  std::string old = dir + ".old." + std::to_string(getpid());
  if (current()) {
    removeTree(tmp);
    return true;
  }
  if (::rename(dir.c_str(), old.c_str()) == 0) {
    retireHost(old);
    if (::rename(tmp.c_str(), dir.c_str()) != 0) removeTree(tmp);
    removeTree(old);
  } else {
    removeTree(tmp);
  }
  return true;
}

// The description's own flock while a folder holding only host.conf is generated; released on
// every way out, a description that does not load included.
class ConfLock {
 public:
  explicit ConfLock(const std::string &conf) : fd_(::open(conf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ConfLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ConfLock(const ConfLock &) = delete;
  ConfLock &operator=(const ConfLock &) = delete;

 private:
  int fd_;
};

// The pid of a temporary name "<name>.tmp.<pid>", "host.new.<pid>" ..., or 0.
pid_t writerOf(const std::string &name, const char *infix) {
  size_t at = name.rfind(infix);
  if (at == std::string::npos) return 0;
  const char *num = name.c_str() + at + strlen(infix);
  char *end;
  long pid = strtol(num, &end, 10);
  return end != num && *end == 0 && pid > 0 ? (pid_t)pid : 0;
}

// Removes the temporary files and folders of writers that are gone, in `dir` and (deep) below.
void sweepTemporaries(const std::string &dir, bool deep) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> gone, below;
  while (dirent *e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    pid_t w = writerOf(n, ".tmp.");
    if (w && processGone(w)) gone.push_back(n);
    else if (deep && e->d_type == DT_DIR) below.push_back(n);
  }
  ::closedir(d);
  for (const auto &n : gone) removeTree(dir + "/" + n);
  for (const auto &n : below) sweepTemporaries(dir + "/" + n, true);
}

// A write killed half-way leaves the state word odd: with the lock free, nobody is writing.
// Its temporary files go, and a live change that did not get to its render is rendered.
void settleStateWord(const std::string &dir) {
  HostRuntime *rt = hostRuntime(dir);
  if (!rt) return;
  std::string due;
  bool renderDue = readFileText(dir + "/state/render-due", &due) && processGone((pid_t)atol(due.c_str()));
  if (!(stateWord(*rt) & 1) && !renderDue) {
    sweepTemporaries(dir, false);
    return;
  }
  StateLock l(dir, StateLock::Exclusive);
  sweepTemporaries(dir, true);
  if (readFileText(dir + "/state/render-due", &due) && processGone((pid_t)atol(due.c_str()))) {
    ::unlink((dir + "/state/render-due").c_str());
    bumpGeneration(dir);
    openHost(dir)->render();
    bumpGeneration(dir);
  }
}

// The built-in host's first users make it aside ("host.new.<pid>") and move an older one
// away ("host.old.<pid>"): what a killed one left goes.
void sweepBuiltinAside(const std::string &dir) {
  std::string parent = dir.substr(0, dir.rfind('/'));
  std::string base = dir.substr(dir.rfind('/') + 1);
  DIR *d = ::opendir(parent.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  while (dirent *e = ::readdir(d)) {
    std::string n = e->d_name;
    for (const char *infix : {".new.", ".old."}) {
      pid_t w = n.compare(0, base.size(), base) == 0 ? writerOf(n, infix) : 0;
      if (w && n.size() > base.size() && n.compare(base.size(), strlen(infix), infix) == 0 && processGone(w))
        gone.push_back(n);
    }
  }
  ::closedir(d);
  for (const auto &n : gone) {
    retireHost(parent + "/" + n);
    removeTree(parent + "/" + n);
  }
}

HostPtr load(const std::string &dir) {
  struct stat st;
  // Checked again below only when something was made in between.
  bool checked = false;
  if (::lstat(dir.c_str(), &st) == 0) checkHostFolder(dir), checked = true;
  bool builtin = dir == builtinLocation() && !getenv("ZV_SIMHOST");
  if (builtin && ensureBuiltin(dir)) checked = false;
  HostSpec spec;
  std::string source;
  bool compiled = false;
  std::vector<SpecSource> sources;
  std::string conf = dir + "/host.conf";
  if (exists(conf)) {
    if (!exists(dir + "/state/format")) {
      // A folder holding only its description (or one whose generation did not end):
      // generate it once, whoever comes first.
      mkdirs(dir);
      checked = false;
      ConfLock hold(conf);
      if (!exists(dir + "/state/format")) {
        HostSpec s = HostSpec::fromFile(conf);
        generate(s, dir);
      }
    }
    std::string ov = dir + "/state/overrides.conf";
    // host.conf is the built-in host's text (ensureBuiltin): it is made of the embedded one.
    source = exists(ov) ? ov : builtin ? "" : conf;
    compiled = readCompiledSpec(dir, source, &spec);
    if (!compiled) {
      SpecSources note(&sources);
      spec = source.empty() ? HostSpec::builtin() : HostSpec::fromFile(source);
    }
  } else {
    // An empty host: its root holds the folders every render makes, so the product's own
    // files (the handle trace, logs) are written there as on any host.
    if (checked) checkEmptyHostFolder(dir);
    mkdirs(dir);
    for (const char *d : {"/root", "/root/var", "/root/tmp", "/root/var/tmp", "/root/var/log"}) mkdirs(dir + d);
    checked = false;
  }
  if (!checked) checkHostFolder(dir);
  HostPtr h = makeHost();
  LockPage *page = lockPage(dir);
  uint64_t gen = page ? __atomic_load_n(&page->generation, __ATOMIC_ACQUIRE) : 0;
  settleStateWord(dir);
  journalRecover(dir);
  ipcSweepGone(dir);
  buildModel(std::move(spec), dir, *h, compiled);
  if (!compiled) writeCompiledSpec(dir, h->spec(), sources);
  setHostRuntime(*h, gen, page ? page->salt : 0x5A5A0000u);
  noteJournalMode(dir, gen, h->info().journal);
  return h;
}

std::mutex g_curMutex;
// The model in use, never destroyed: at the process's end its teardown (every board's NVM
// mapping, every string) would only be work the exit does anyway.
HostPtr &curModel() {
  static HostPtr *const m = new HostPtr;
  return *m;
}
LockPage *g_curPage = nullptr;  // the page the model in use was loaded under

}  // namespace

HostPtr openHost(const std::string &dir) { return load(dir); }

namespace {

// The thread's model is to become `h`: one a lease may still use is kept until the last ends.
void replaceThreadHost(ThreadHost &t, HostPtr h) {
  ++t.lane;
  if (t.leases.count && t.host && t.host != h) {
    t.kept.push_back(std::move(t.host));
    t.leases.kept = true;
  }
  t.host = std::move(h);
}

__attribute__((noinline)) ThreadHost &newThreadHost() {
  static std::mutex m;
  static auto *all = new std::vector<ThreadHost *>;  // keeps every block reachable
  ThreadHost *t = new ThreadHost;
  t->env = &seenEnv();
  {
    std::lock_guard<std::mutex> g(m);
    all->push_back(t);
  }
  struct Drop {
    ThreadHost *t;
    ~Drop() { replaceThreadHost(*t, nullptr); }
  };
  static thread_local Drop drop{t};
  t_host = t;
  return *t;
}

inline ThreadHost &threadHost() {
  if (ThreadHost *t = t_host) return *t;
  return newThreadHost();
}

}  // namespace

HostPtr currentHost() {
  ThreadHost &t = threadHost();
  if (threadHostCurrent(t)) return t.host;
  ++t.lane;
  uint64_t serial;
  const std::string &dir = hostDirRef(&serial);
  if (t.host && t.rt && t.serial == serial && !__atomic_load_n(&t.rt->page->retired, __ATOMIC_ACQUIRE) &&
      __atomic_load_n(&t.rt->page->generation, __ATOMIC_ACQUIRE) == t.host->generation())
    return t.host;
  HostRuntime *rt = hostRuntime(dir);
  if (t.host && rt && rt == t.rt && __atomic_load_n(&rt->page->generation, __ATOMIC_ACQUIRE) == t.host->generation()) {
    t.serial = serial;
    return t.host;
  }
  std::lock_guard<std::mutex> g(g_curMutex);
  HostPtr &cur = curModel();
  LockPage *page = lockPage(dir);
  if (!(cur && cur->dir() == dir && page == g_curPage && page &&
        __atomic_load_n(&page->generation, __ATOMIC_ACQUIRE) == cur->generation())) {
    cur = load(dir);
    g_curPage = lockPage(dir);
  }
  replaceThreadHost(t, cur);
  t.generation = cur->generation();
  t.rt = hostRuntime(dir);
  t.serial = serial;
  if (t.rt && t.rt->page != g_curPage) t.rt = nullptr;
  t.page = t.rt ? t.rt->page : nullptr;
  return cur;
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

namespace {

// Finds the thread's model again (kept out of the lease's own frame).
__attribute__((noinline)) void refreshThreadHost() { currentHostOrExit(); }  // leaves it in t.host

}  // namespace

HostLease::HostLease() {
  ThreadHost &t = threadHost();
  if (__builtin_expect(!threadHostCurrent(t), 0)) refreshThreadHost();
  h_ = t.host.get();
  open_ = &t.leases;
  ++t.leases.count;
}

void HostLease::dropKept() { dropKeptModels(threadHost()); }

void dropKeptModels(ThreadHost &t) {
  t.leases.kept = false;
  std::vector<HostPtr> gone;
  gone.swap(t.kept);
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
  auto it = std::lower_bound(byNic_.begin(), byNic_.end(), nic,
                             [](const Function *f, const std::string &n) { return f->nic < n; });
  return it != byNic_.end() && (*it)->nic == nic ? *it : nullptr;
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
    if (f.native && f.driver == driver) v.push_back(&f);
  return v;
}

const Function *Host::functionByInstance(const std::string &driver, uint64_t instance) const {
  auto it = std::lower_bound(byInstance_.begin(), byInstance_.end(), instance,
                             [](const Function *f, uint64_t i) { return f->instance < i; });
  for (; it != byInstance_.end() && (*it)->instance == instance; ++it)
    if ((*it)->driver == driver) return *it;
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

std::string Function::devicePath() const { return legacy ? "/vmfs/devices/char/vmkdriver/" + nic : ""; }

// ---------------------------------------------------------------- live stores

// The names in a folder ("." and ".." left out); none when it cannot be listed.
static std::set<std::string> folderNames(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// dir + mid + name + leaf, in room taken once.
static std::string storePath(const std::string &dir, std::string_view mid, const std::string &name,
                             std::string_view leaf) {
  std::string p;
  p.reserve(dir.size() + mid.size() + name.size() + leaf.size());
  p.append(dir).append(mid).append(name).append(leaf);
  return p;
}
static std::string fnStorePath(const Host &h, const Function &f) {
  return storePath(h.dir(), "/state/functions/", f.pci, "/settings");
}
static std::string portStorePath(const Host &h, const Port &p) { return storePath(h.dir(), "/state/ports/", p.id, "/state"); }

template <typename Path>
std::shared_ptr<const Store> Host::liveStore(const void *obj, const void *base, size_t count, size_t size,
                                             size_t first, Path path) const {
  HostRuntime *rt = runtime_;
  uintptr_t at = (uintptr_t)obj, b = (uintptr_t)base;
  // A writer reads what it is about to change from the file itself (cachedStore()); so do
  // objects of another model and a folder removed since.
  if (!rt || at < b || at - b >= count * size || (at - b) % size || rt->holder.load() == std::this_thread::get_id() ||
      __atomic_load_n(&rt->page->retired, __ATOMIC_ACQUIRE))
    return cachedStore(dir_, path());
  size_t i = first + (at - b) / size;
  std::lock_guard<std::mutex> g(storeMu_);
  uint64_t w = stateWord(*rt);
  if (w != storesAt_) {
    stores_.assign(functions_.size() + ports_.size(), nullptr);
    storeFolders_.clear();
    storesAt_ = w;
  }
  std::shared_ptr<const Store> &s = stores_[i];
  if (!s) {
    // A store's folder is made by its first write: one listing of the folders tells which
    // objects have one, where each would be asked for its file.
    const std::string file = path();
    const size_t leaf = file.rfind('/'), name = file.rfind('/', leaf - 1);
    const std::string kind = file.substr(0, name);
    auto listed = storeFolders_.find(kind);
    if (listed == storeFolders_.end()) listed = storeFolders_.emplace(kind, folderNames(kind)).first;
    static const std::shared_ptr<const Store> kEmpty = std::make_shared<const Store>();
    s = listed->second.count(file.substr(name + 1, leaf - name - 1)) ? cachedStore(dir_, file) : kEmpty;
  }
  return s;
}

// Whether a key is `key`: its length and first byte before a compare of the rest (most keys of
// a section differ there).
static inline bool sameKey(const std::string &k, std::string_view key) {
  return k.size() == key.size() && (key.empty() || (k[0] == key[0] && memcmp(k.data(), key.data(), key.size()) == 0));
}

// The live value of `key` in a store, its lines joined ("" when the store clears it): false
// when the store does not have it. One pass, no list made.
static bool storedValue(const Store &s, std::string_view key, std::string *out) {
  bool found = false;
  for (const auto &kv : s.entries) {
    if (!sameKey(kv.first, key)) continue;
    if (found) out->push_back('\n');
    else out->clear();
    out->append(kv.second);
    found = true;
  }
  if (found) return true;
  for (const auto &c : s.cleared)
    if (c == key) {
      out->clear();
      return true;
    }
  return false;
}

// out[i] for keys[i]: the store's value, else the description's (all its lines joined, or the
// first only), without a list made: most keys asked are not stored.
static void liveValues(const Store *s, const Section &spec, const char *const *keys, size_t n, std::string *out,
                       bool allLines) {
  for (size_t i = 0; i < n; ++i) {
    const std::string_view key = keys[i];
    if (s && storedValue(*s, key, &out[i])) continue;
    out[i].clear();
    bool found = false;
    for (const auto &kv : spec.keys) {
      if (!sameKey(kv.first, key)) continue;
      if (found) out[i].push_back('\n');
      out[i].append(kv.second);
      found = true;
      if (!allLines) break;
    }
  }
}

std::vector<std::string> Host::settingList(const Function &f, const std::string &key) const {
  std::vector<std::string> v;
  eachSetting(f, key, [](void *out, const std::string &e) { static_cast<std::vector<std::string> *>(out)->push_back(e); },
              &v);
  return v;
}

void Host::eachSetting(const Function &f, const std::string &key, void (*each)(void *, const std::string &),
                       void *arg) const {
  std::shared_ptr<const Store> s = functionStore(f);
  eachSetting(f, s.get(), key, each, arg);
}

void Host::eachSetting(const Function &f, const Store *s, const std::string &key,
                       void (*each)(void *, const std::string &), void *arg) const {
  const Fields &from = s && s->has(key) ? s->entries : f.spec->keys;
  for (const auto &kv : from)
    if (kv.first == key) each(arg, kv.second);
}

std::shared_ptr<const Store> Host::functionStore(const Function &f) const {
  if (dir_.empty()) return nullptr;
  return liveStore(&f, functions_.data(), functions_.size(), sizeof(Function), 0, [&] { return fnStorePath(*this, f); });
}

uint64_t Host::storesWord() const {
  // The cases where liveStore() reads the file itself (a new store each time) promise nothing.
  HostRuntime *rt = runtime_;
  if (dir_.empty() || !rt || __atomic_load_n(&rt->page->retired, __ATOMIC_ACQUIRE) ||
      rt->holder.load() == std::this_thread::get_id())
    return 0;
  uint64_t w = stateWord(*rt);
  return (w & 1) ? 0 : w | (1ull << 63);
}

std::string Host::setting(const Function &f, const std::string &key) const {
  std::string v;
  const char *k = key.c_str();
  settings(f, &k, 1, &v);
  return v;
}

void Host::settings(const Function &f, const char *const *keys, size_t n, std::string *out) const {
  std::shared_ptr<const Store> s = functionStore(f);
  liveValues(s.get(), *f.spec, keys, n, out, true);
}

void Host::settings(const Function &f, const Store *s, const char *const *keys, size_t n, std::string *out) const {
  liveValues(s, *f.spec, keys, n, out, true);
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
  std::string v;
  const char *k = key.c_str();
  portStates(p, &k, 1, &v);
  return v;
}

std::shared_ptr<const Store> Host::portStore(const Port &p) const {
  if (dir_.empty()) return nullptr;
  return liveStore(&p, ports_.data(), ports_.size(), sizeof(Port), functions_.size(),
                   [&] { return portStorePath(*this, p); });
}

void Host::portStates(const Port &p, const Store *s, const char *const *keys, size_t n, std::string *out) const {
  liveValues(s, *p.spec, keys, n, out, false);
}

void Host::portStates(const Port &p, const char *const *keys, size_t n, std::string *out) const {
  std::shared_ptr<const Store> s = portStore(p);
  portStates(p, s.get(), keys, n, out);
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

BoardModel &Host::makeBoardOf(const Adapter &a) const {
  // An adapter of this host gets its slot once the board is made.
  std::atomic<BoardModel *> *slot = nullptr;
  for (size_t i = 0; boardSlots_ && i < adapters_.size(); ++i)
    if (&adapters_[i] == &a) slot = &boardSlots_[i];
  if (slot)
    if (BoardModel *b = slot->load(std::memory_order_acquire)) return *b;
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  auto it = boards_.find(a.name);
  if (it != boards_.end()) return *it->second;
  std::unique_ptr<BoardModel> b = makeBoard(*this, a);
  BoardModel &ref = *b;
  boards_[a.name] = std::move(b);
  if (slot) slot->store(&ref, std::memory_order_release);
  return ref;
}

}  // namespace zvsim

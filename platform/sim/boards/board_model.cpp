// The board frame: reads from the in-memory model (registers, NVM mapping, state files),
// writes to state under the exclusive lock; the board registry by chip kind.
#include "zvsim/board.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/internal.h"
#include "core/runtime.h"

namespace zvsim {

struct BoardModel::Model {
  std::recursive_mutex mu;
  HostRuntime *rt = nullptr;  // null for a host without a folder (validation)
  uint64_t seen = ~0ull;      // state word the copies below belong to
  bool synced = false;

  std::atomic<bool> describedParsed{false};  // `described` is never changed after
  std::unordered_map<uint32_t, uint32_t> described;
  bool storedLoaded = false;
  std::unordered_map<uint32_t, uint32_t> stored;
  std::atomic<uint64_t> storedEmptyAt{~0ull};  // state word at which `stored` was found empty
  std::map<std::string, std::pair<bool, std::string>> files;  // name -> (present, bytes)
  std::unordered_map<const Function *, std::array<uint8_t, 256>> config;  // derived from settings

  // NVM: the store mapped read-only (its pages are the page cache every process shares), or
  // none yet (blank: reads 0xFF). Looked for again whenever the state word moves.
  bool nvmLooked = false;
  bool nvmBroken = false;  // a store that is there but no regular file: a failure, never a blank
  const uint8_t *nvm = nullptr;
  size_t nvmLen = 0;
  int nvmFd = -1;  // read-write, opened by the first write
  bool recipeLooked = false;
  std::shared_ptr<const LazyImage> recipe;  // a recipe's NVM until the store is made

  ~Model() {
    if (nvm) munmap(const_cast<uint8_t *>(nvm), nvmLen);
    if (nvmFd >= 0) ::close(nvmFd);
  }
};

namespace {

bool parseRegEntry(const std::string &e, uint32_t *addr, uint32_t *val) {
  size_t eq = e.find('=');
  uint64_t a, x;
  if (eq == std::string::npos || !parseNumber(e.substr(0, eq), &a) || !parseNumber(e.substr(eq + 1), &x)) return false;
  *addr = (uint32_t)a;
  *val = (uint32_t)x;
  return true;
}

// The size past which the register store is written whole again.
constexpr uint64_t kRegsWhole = 64 * 1024;

// This thread holds the host's exclusive lock: it reads what it writes from the files.
bool writing(const HostRuntime *rt) { return rt && rt->holder.load() == std::this_thread::get_id() && rt->writeBase; }

std::mutex g_registryMu;
std::map<std::string, BoardFactory> &factories() {
  static auto *m = new std::map<std::string, BoardFactory>;
  return *m;
}

}  // namespace

BoardModel::BoardModel(const Host &host, const Adapter &adapter)
    : host_(host), adapter_(adapter), model_(new Model) {
  static const uint64_t kNoFolder = 0;
  word_ = &kNoFolder;
  if (!host_.dir().empty()) model_->rt = hostRuntime(host_.dir());
  if (model_->rt) word_ = &model_->rt->page->state;
}

BoardModel::~BoardModel() = default;

std::string BoardModel::stateDir() const { return host_.dir() + "/state/adapters/" + adapter_.name; }

void BoardModel::sync() const {
  Model &m = *model_;
  uint64_t s = m.rt ? stateWord(*m.rt) : 0;
  bool own = writing(m.rt);
  if (m.synced && s == m.seen && !own) return;
  m.storedLoaded = false;
  m.files.clear();
  m.config.clear();
  if (!m.nvm) m.nvmLooked = false, m.nvmBroken = false;
  m.seen = own ? ~0ull : s;
  m.synced = !own;
  const_cast<BoardModel *>(this)->refresh();
}

void BoardModel::noteRegs(uint64_t word) const {
  Model &m = *model_;
  if (word & 1 || regsAt_.load(std::memory_order_relaxed) == word) return;
  parseDescribed();
  auto note = [this](uint32_t addr) {
    uint32_t h = regBit(addr);
    regBits_[h >> 6].fetch_or(1ull << (h & 63), std::memory_order_relaxed);
  };
  for (const auto &kv : m.described) note(kv.first);
  for (const auto &kv : m.stored) note(kv.first);
  regsAt_.store(word, std::memory_order_release);
}

uint64_t BoardModel::syncedWord() const {
  Model &m = *model_;
  if (!m.rt) return 0;
  std::lock_guard<std::recursive_mutex> g(m.mu);
  sync();
  return m.synced ? m.seen : 1;
}

bool BoardModel::readView(ReadView *v) const {
  uint64_t w = stateNow();
  if (!model_->rt || (w & 1)) return false;
  if (regsAt_.load(std::memory_order_acquire) != w) {
    uint32_t x;
    storedReg(0, &x);  // notes the stored and described registers as of the word now
  }
  if (regsAt_.load(std::memory_order_acquire) != w || !viewAt(w, v) || stateNow() != w) return false;
  v->at = w;
  return true;
}

bool BoardModel::describedReg(uint32_t addr, uint32_t *value) const {
  Model &m = *model_;
  parseDescribed();
  if (m.described.empty()) return false;  // most descriptions give none: no hashing
  auto it = m.described.find(addr);
  if (it == m.described.end()) return false;
  *value = it->second;
  return true;
}

void BoardModel::parseDescribed() const {
  Model &m = *model_;
  if (!m.describedParsed.load(std::memory_order_acquire)) {
    std::lock_guard<std::recursive_mutex> g(m.mu);
    if (!m.describedParsed.load(std::memory_order_relaxed)) {
      for (const auto &e : adapter_.spec->all("reg")) {
        uint32_t a, v;
        if (parseRegEntry(e, &a, &v)) m.described[a] = v;
      }
      m.describedParsed.store(true, std::memory_order_release);
    }
  }
}

bool BoardModel::storedReg(uint32_t addr, uint32_t *value) const {
  Model &m = *model_;
  if (host_.dir().empty()) {
    std::lock_guard<std::recursive_mutex> g(m.mu);
    noteRegs(0);
    return false;
  }
  // No register written as of this state word: a load and a compare (a writer reads its files).
  if (m.rt && m.storedEmptyAt.load(std::memory_order_acquire) == stateWord(*m.rt) && !writing(m.rt)) return false;
  std::lock_guard<std::recursive_mutex> g(m.mu);
  sync();
  if (!m.storedLoaded) {
    m.stored.clear();
    for (const auto &e : readStore(stateDir() + "/regs").all("reg")) {
      uint32_t a, v;
      if (parseRegEntry(e, &a, &v)) m.stored[a] = v;
    }
    m.storedLoaded = true;
  }
  if (m.synced && m.stored.empty()) m.storedEmptyAt.store(m.seen, std::memory_order_release);
  if (m.synced) noteRegs(m.seen);
  auto it = m.stored.find(addr);
  if (it == m.stored.end()) return false;
  *value = it->second;
  return true;
}

bool BoardModel::stateFile(const std::string &name, std::string *data) const {
  if (host_.dir().empty()) return false;
  Model &m = *model_;
  std::lock_guard<std::recursive_mutex> g(m.mu);
  sync();
  auto it = m.files.find(name);
  if (it == m.files.end()) {
    std::pair<bool, std::string> e;
    e.first = readFileText(stateDir() + "/" + name, &e.second);
    it = m.files.emplace(name, std::move(e)).first;
  }
  if (!it->second.first) return false;
  *data = it->second.second;
  return true;
}

int BoardModel::nvmBytes(uint32_t offset, void *buf, uint32_t len) const {
  if ((uint64_t)offset + len > adapter_.nvmSize) return EINVAL;
  if (len == 0) return 0;
  Model &m = *model_;
  std::lock_guard<std::recursive_mutex> g(m.mu);
  // A seqlock on the state word: a copy is good when the word was even and did not move
  // while it was taken; otherwise (another process is writing) read under the shared lock.
  for (int attempt = 0;; ++attempt) {
    uint64_t before = m.rt ? stateWord(*m.rt) : 0;
    bool own = writing(m.rt);
    bool locked = attempt >= 2 || ((before & 1) && !own);
    std::unique_ptr<StateLock> l;
    if (locked && m.rt) l.reset(new StateLock(host_.dir(), StateLock::Shared));
    sync();
    if (!m.nvmLooked) {
      m.nvmLooked = true;
      int fd = ::open((stateDir() + "/nvm.bin").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0 && errno != ENOENT) m.nvmBroken = true;
      if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kHostFileMax) m.nvmBroken = true;
        else if (st.st_size > 0) {
          void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
          if (p != MAP_FAILED) {
            m.nvm = static_cast<const uint8_t *>(p);
            m.nvmLen = (size_t)st.st_size;
          }
        }
        ::close(fd);
      }
    }
    if (m.nvmBroken) return EIO;
    if (m.nvm) {
      if ((uint64_t)offset + len > m.nvmLen) return EIO;
      memcpy(buf, m.nvm + offset, len);
    } else if (const LazyImage *img = recipeNvm()) {
      if (!img->read(offset, buf, len)) return EIO;
    } else {
      memset(buf, 0xFF, len);
    }
    if (locked || own || !m.rt) return 0;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (stateWord(*m.rt) == before) return 0;
  }
}

// The image of a compiled-in NVM recipe (`nvm = NAME`), expanded as far as it is read (one
// copy per process, whatever the number of boards and generations); null for a blank NVM or
// one from a file.
const LazyImage *BoardModel::recipeNvm() const {
  Model &m = *model_;
  if (!m.recipeLooked) {
    m.recipeLooked = true;
    const std::string &n = adapter_.nvm;
    if (!n.empty() && n.compare(0, 6, "blank:") != 0 && n.compare(0, 5, "file:") != 0) {
      m.recipe = recipeImageLazy(n, "nvm");
      if (m.recipe && m.recipe->size() != adapter_.nvmSize) m.recipe.reset();
    }
  }
  return m.recipe.get();
}

// ---------------------------------------------------------------- writes

struct BoardModel::Update::Hold {
  StateLock lock;
  explicit Hold(const std::string &dir) : lock(dir, StateLock::Exclusive) {}
};

BoardModel::Update::Update(const BoardModel &b) {
  if (!b.host_.dir().empty()) hold_.reset(new Hold(b.host_.dir()));
}
BoardModel::Update::~Update() = default;

// A register write appends one line to the store, whose last line for an address holds its
// value: a run of writes (a firmware update makes hundreds) does not write the whole store
// again each time. The store is written whole, without the lines later ones replaced, once it
// has grown past kRegsWhole.
bool BoardModel::storeReg(uint32_t addr, uint32_t value) {
  if (host_.dir().empty()) return false;
  std::lock_guard<std::recursive_mutex> g(model_->mu);
  Update u(*this);
  const std::string path = stateDir() + "/regs";
  const std::string line = "reg = " + hexText(addr) + "=" + hexText(value) + "\n";
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0 && errno == ENOENT && mkdirs(stateDir()) == 0) fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && ::write(fd, line.data(), line.size()) != (ssize_t)line.size()) {
    // A short write takes its part back: no line is left half written.
    ok = false;
    int rc = ftruncate(fd, st.st_size);
    (void)rc;
  }
  ::close(fd);
  if (ok && (uint64_t)st.st_size + line.size() > kRegsWhole) writeStore(path, lastRegWrites(readStore(path)));
  return ok;
}

int BoardModel::storeNvm(uint32_t offset, const void *data, uint32_t len) {
  if ((uint64_t)offset + len > adapter_.nvmSize) return EINVAL;
  if (len == 0) return 0;
  if (host_.dir().empty()) return EIO;
  Model &m = *model_;
  std::lock_guard<std::recursive_mutex> g(m.mu);
  Update u(*this);
  std::string path = stateDir() + "/nvm.bin";
  if (m.nvmFd < 0) {
    m.nvmFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (m.nvmFd >= 0 && (fstat(m.nvmFd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(m.nvmFd);
      m.nvmFd = -1;
      return EIO;
    }
    if (m.nvmFd < 0 && errno == ENOENT) {
      // The store is made on the first write: the recipe's image, or erased flash.
      mkdirs(stateDir());
      const LazyImage *img = recipeNvm();
      std::string bytes(adapter_.nvmSize, '\xFF');
      if ((img && !img->read(0, &bytes[0], bytes.size())) || !writeFileAtomic(path, bytes)) return EIO;
      m.nvmFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (m.nvmFd < 0) return EIO;
  }
  ssize_t n = pwrite(m.nvmFd, data, len, offset);
  return n == (ssize_t)len ? 0 : EIO;
}

bool BoardModel::writeStateFile(const std::string &name, const std::string &data) {
  if (host_.dir().empty()) return false;
  std::lock_guard<std::recursive_mutex> g(model_->mu);
  Update u(*this);
  std::string path = stateDir() + "/" + name;
  mkdirs(path.substr(0, path.rfind('/')));
  return writeFileAtomic(path, data);
}

bool BoardModel::removeStateFile(const std::string &name) {
  if (host_.dir().empty()) return false;
  std::lock_guard<std::recursive_mutex> g(model_->mu);
  Update u(*this);
  return ::unlink((stateDir() + "/" + name).c_str()) == 0 || errno == ENOENT;
}

// ---------------------------------------------------------------- the generic answers

// Read four bytes at a time by the product: built once per state word.
std::string BoardModel::firmwareText(const Function &f) const { return host_.setting(f, "fw"); }

std::array<uint8_t, 256> BoardModel::configSpace(const Function &f) const {
  Model &m = *model_;
  std::lock_guard<std::recursive_mutex> g(m.mu);
  sync();
  auto it = m.config.find(&f);
  if (it != m.config.end()) return it->second;
  std::array<uint8_t, 256> c = buildConfigSpace(host_, f);
  if (m.synced) m.config.emplace(&f, c);
  return c;
}

bool BoardModel::regRead(uint32_t addr, uint32_t *value) const {
  *value = 0;
  ownReg(addr, value);
  return true;
}

bool BoardModel::regWrite(uint32_t addr, uint32_t value) { return storeReg(addr, value); }

uint32_t BoardModel::nvmSize() const { return adapter_.nvmSize; }

int BoardModel::nvmRead(uint32_t offset, void *buf, uint32_t len) const { return nvmBytes(offset, buf, len); }

int BoardModel::nvmWrite(uint32_t offset, const void *buf, uint32_t len, NvmWriteForm form) {
  if ((uint64_t)offset + len > adapter_.nvmSize) return EINVAL;
  if (len == 0) return 0;
  if (form == NvmWriteForm::Raw) return storeNvm(offset, buf, len);
  if (len % 4 || offset % 4) return EINVAL;
  std::vector<uint8_t> data(static_cast<const uint8_t *>(buf), static_cast<const uint8_t *>(buf) + len);
  for (size_t i = 0; i < data.size(); i += 4) {
    std::swap(data[i], data[i + 3]);
    std::swap(data[i + 1], data[i + 2]);
  }
  return storeNvm(offset, data.data(), len);
}

// ---------------------------------------------------------------- registry

void registerBoard(const std::string &kind, BoardFactory make) {
  std::lock_guard<std::mutex> g(g_registryMu);
  factories()[kind] = make;
}

std::unique_ptr<BoardModel> makeBoard(const Host &h, const Adapter &a) {
  BoardFactory make = nullptr;
  {
    std::lock_guard<std::mutex> g(g_registryMu);
    auto it = factories().find(a.kind);
    if (it != factories().end()) make = it->second;
  }
  if (make) return make(h, a);
  return std::unique_ptr<BoardModel>(new GenericBoard(h, a));
}

}  // namespace zvsim

// The generic board: configuration space from the model, stored registers, a flat NVM file.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "core/internal.h"
#include "zvsim/board.h"

namespace zvsim {

// Backs a board with files under the adapter's state directory: registers as text entries in
// `regs`, NVM as the flat `nvm.bin`. Each register or NVM access that reaches the files opens them
// afresh under a StateLock, shared for reads and exclusive for writes, so processes using the same
// host directory see each other's changes.
std::string BoardModel::stateDir() const { return host_.dir() + "/state/adapters/" + adapter_.name; }

std::array<uint8_t, 256> BoardModel::configSpace(const Function &f) const { return buildConfigSpace(host_, f); }

// Entries are "addr=value"; those that do not parse are skipped, and the last match wins. `*v` is
// left alone when nothing matches.
static bool regFromList(const std::vector<std::string> &list, uint32_t addr, uint32_t *v) {
  bool found = false;
  for (const auto &e : list) {
    size_t eq = e.find('=');
    uint64_t a, x;
    if (eq == std::string::npos || !parseNumber(e.substr(0, eq), &a) || !parseNumber(e.substr(eq + 1), &x)) continue;
    if (a == addr) {
      *v = (uint32_t)x;
      found = true;
    }
  }
  return found;
}

bool BoardModel::regRead(uint32_t addr, uint32_t *value) const {
  *value = 0;
  if (!host_.dir().empty()) {
    StateLock l(host_.dir(), StateLock::Shared);
    Store s = readStore(stateDir() + "/regs");
    // A stored write hides the description's value; an address in neither reads 0 and still
    // succeeds.
    if (regFromList(s.all("reg"), addr, value)) return true;
  }
  regFromList(adapter_.spec->all("reg"), addr, value);
  return true;
}

bool BoardModel::regWrite(uint32_t addr, uint32_t value) {
  if (host_.dir().empty()) return false;
  // Held from the read to the write of the store, so that two writers cannot lose each other's
  // entries.
  StateLock l(host_.dir(), StateLock::Exclusive);
  std::string path = stateDir() + "/regs";
  Store s = readStore(path);
  Fields kept;
  for (auto &kv : s.entries) {
    uint32_t v;
    // A one-entry list tests whether this entry is for `addr`; dropping the old ones leaves a
    // single value per address.
    if (!regFromList({kv.second}, addr, &v)) kept.push_back(kv);
  }
  kept.emplace_back("reg", hexText(addr) + "=" + hexText(value));
  s.entries.swap(kept);
  writeStore(path, s);
  return true;
}

uint32_t BoardModel::nvmSize() const { return adapter_.nvmSize; }

int BoardModel::nvmRead(uint32_t offset, void *buf, uint32_t len) const {
  // Summed in 64 bits, as offset 0xFFFFFFFF with len 2 would wrap to 1 and pass.
  if ((uint64_t)offset + len > adapter_.nvmSize) return EINVAL;
  if (len == 0) return 0;
  StateLock l(host_.dir(), StateLock::Shared);
  int fd = ::open((stateDir() + "/nvm.bin").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return EIO;
  ssize_t n = pread(fd, buf, len, offset);
  ::close(fd);
  return n == (ssize_t)len ? 0 : EIO;
}

int BoardModel::nvmWrite(uint32_t offset, const void *buf, uint32_t len, NvmWriteForm form) {
  if ((uint64_t)offset + len > adapter_.nvmSize) return EINVAL;
  if (len == 0) return 0;
  std::vector<uint8_t> data(static_cast<const uint8_t *>(buf), static_cast<const uint8_t *>(buf) + len);
  if (form == NvmWriteForm::WordReversed) {
    if (len % 4 || offset % 4) return EINVAL;
    // Reverses each 4-byte word in the copy, leaving the caller's buffer as it was: 11 22 33 44 is
    // stored as 44 33 22 11.
    for (size_t i = 0; i < data.size(); i += 4) {
      std::swap(data[i], data[i + 3]);
      std::swap(data[i + 1], data[i + 2]);
    }
  }
  StateLock l(host_.dir(), StateLock::Exclusive);
  // Without O_CREAT a missing image gives EIO and is not created.
  int fd = ::open((stateDir() + "/nvm.bin").c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return EIO;
  ssize_t n = pwrite(fd, data.data(), len, offset);
  ::close(fd);
  return n == (ssize_t)len ? 0 : EIO;
}

}  // namespace zvsim

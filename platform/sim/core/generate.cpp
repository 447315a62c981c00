// The one generator of host folders (zvsim-gen, Session, the built-in host).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/internal.h"
#include "core/runtime.h"
#include "zvsim/board.h"
#include "zvsim/fault.h"

namespace zvsim {

extern const int kHostFormat;
void generateIn(const HostSpec &spec, const std::string &dir);
thread_local bool g_recipesInMemory = false;

void generateBuiltin(const std::string &dir) {
  g_recipesInMemory = true;
  try {
    generate(HostSpec::builtin(), dir);
  } catch (...) {
    g_recipesInMemory = false;
    throw;
  }
  g_recipesInMemory = false;
}

// A folder is made under the exclusive lock, its format stamp written last: a load that finds
// no stamp (a generation that failed or was killed) makes it again. A failed generation
// leaves nothing of what it wrote, and no folder that it created.
void generate(const HostSpec &spec, const std::string &dir) {
  spec.validate();
  struct stat before;
  bool fresh = ::stat(dir.c_str(), &before) != 0;
  if (mkdirs(dir, 0700) != 0) throw LoadError(dir, 0, "cannot create the host folder");
  try {
    generateIn(spec, dir);
  } catch (...) {
    removeTree(dir + "/state");
    removeTree(dir + "/root");
    ::unlink((dir + "/journal").c_str());
    if (fresh) {
      retireHost(dir);
      removeTree(dir);
    }
    throw;
  }
}

void generateIn(const HostSpec &spec, const std::string &dir) {
  HostPtr h = makeHost();
  buildModel(spec, dir, *h);
  std::string conf;

  lockPage(dir);
  StateLock lock(dir, StateLock::Exclusive);
  {
  removeTree(dir + "/state");
  removeTree(dir + "/root");
  ::unlink((dir + "/journal").c_str());
  ::unlink((dir + "/journal.1").c_str());
  if (LockPage *p = lockPage(dir)) __atomic_store_n(&p->journalBase, 0, __ATOMIC_RELEASE);
  conf = spec.text();
  if (!writeFileAtomic(dir + "/host.conf", conf)) throw LoadError(dir, 0, "cannot write host.conf");
  mkdirs(dir + "/state");
  mkdirs(dir + "/root");
  // A store's folder is made by its first write (an empty folder for every adapter, function
  // and port would take a disk block each).
  for (const Adapter &a : h->adapters()) {
    std::string ad = dir + "/state/adapters/" + a.name;
    // A blank NVM (erased flash) is made by its first write and read as 0xFF until then; a
    // compiled-in recipe's too in the built-in host's folder (read from memory: the user's
    // disk keeps only what was written), expanded in state elsewhere; a file's is expanded.
    bool file = a.nvm.compare(0, 5, "file:") == 0;
    if (a.nvm.empty() || a.nvm.compare(0, 6, "blank:") == 0 || (!file && g_recipesInMemory)) continue;
    std::string image;
    if (file ? !readImage(a.nvm.substr(5), &image, a.nvmSize) : !recipeImage(a.nvm, "nvm", &image))
      throw LoadError(dir, 0, "cannot read the NVM of adapter " + a.name);
    mkdirs(ad);
    if (!writeFileAtomic(ad + "/nvm.bin", image)) throw LoadError(dir, 0, "cannot write the NVM of adapter " + a.name);
  }
  std::string faults;
  for (const Section &s : spec.sections())
    if (s.kind == "fault")
      for (const auto &r : s.all("rule")) faults += "0\t" + FaultRule::parse(r).text() + "\n";
  if (!writeFileAtomic(dir + "/state/faults", faults)) throw LoadError(dir, 0, "cannot write the fault plan");
  int fd = ::open((dir + "/journal").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  }
  // First power-on: each board takes its boot-time state from what is stored.
  for (const Adapter &a : h->adapters()) h->board(a).reboot();
  h->render();
  std::string format = formatStamp() + (g_recipesInMemory ? builtinStamp(conf) : "");
  if (!writeFileAtomic(dir + "/state/format", format)) throw LoadError(dir, 0, "cannot write the format stamp");
  bumpGeneration(dir);
}

}  // namespace zvsim

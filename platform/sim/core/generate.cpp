// The one generator of host folders (zvsim-gen, Session, the built-in host).
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "core/internal.h"
#include "zvsim/board.h"
#include "zvsim/fault.h"

namespace zvsim {

extern const int kHostFormat;

void generate(const HostSpec &spec, const std::string &dir) {
  spec.validate();
  if (mkdirs(dir, 0700) != 0) throw LoadError(dir, 0, "cannot create the host folder");
  HostPtr h = makeHost();
  buildModel(spec, dir, *h);

  lockPage(dir);
  {
  StateLock lock(dir, StateLock::Exclusive);
  removeTree(dir + "/state");
  removeTree(dir + "/root");
  ::unlink((dir + "/journal").c_str());
  ::unlink((dir + "/journal.1").c_str());
  if (LockPage *p = lockPage(dir)) __atomic_store_n(&p->journalBase, 0, __ATOMIC_RELEASE);
  if (!writeFileAtomic(dir + "/host.conf", spec.text())) throw LoadError(dir, 0, "cannot write host.conf");
  mkdirs(dir + "/state");
  mkdirs(dir + "/root");
  for (const Adapter &a : h->adapters()) {
    std::string ad = dir + "/state/adapters/" + a.name;
    mkdirs(ad);
    // An NVM from a file is kept expanded; a blank one (erased flash) or a compiled-in
    // recipe's is made by its first write and read from memory until then.
    if (a.nvm.compare(0, 5, "file:") != 0) continue;
    std::string image;
    readImage(a.nvm.substr(5), &image);
    if (!writeFileAtomic(ad + "/nvm.bin", image)) throw LoadError(dir, 0, "cannot write the NVM of adapter " + a.name);
  }
  for (const Function &f : h->functions()) mkdirs(dir + "/state/functions/" + f.pci);
  for (const Port &p : h->ports()) mkdirs(dir + "/state/ports/" + p.id);
  std::string faults;
  for (const Section &s : spec.sections())
    if (s.kind == "fault")
      for (const auto &r : s.all("rule")) faults += "0\t" + FaultRule::parse(r).text() + "\n";
  writeFileAtomic(dir + "/state/faults", faults);
  writeFileAtomic(dir + "/state/format", formatStamp());
  int fd = ::open((dir + "/journal").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  }
  // First power-on: each board takes its boot-time state from what is stored.
  for (const Adapter &a : h->adapters()) h->board(a).reboot();
  // Rendering reads the stores, each read under the lock of its own.
  h->render();
  bumpGeneration(dir);
}

}  // namespace zvsim

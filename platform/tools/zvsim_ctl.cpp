// zvsim-ctl: inspect and change a simulated host between runs.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/internal.h"
#include "zvsim/board.h"
#include "zvsim/fault.h"
#include "zvsim/host.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

// Runs one command on a simulated host's folder and turns the outcome into an exit status: 0 when
// done, 2 for wrong words, 78 for a host that does not load and 1 for other failures. main settles
// the folder, strips the command name and hands the remaining words to a cmd function or straight
// to the library. Live values come partly from the opened host and partly from the stores under
// its state folder. Errors the library throws travel up to main, except a bad fault rule, which
// cmdFault reports itself.
const char kUsage[] =
    "usage: zvsim-ctl [--host DIR] COMMAND ...\n"
    "  journal [--mark | --since MARK] [FILTER...]   FILTER: key=value, key=prefix*, key, !key=value\n"
    "  fault add RULE | fault clear | fault list\n"
    "  set OBJECT KEY=VALUE...                          OBJECT: vmnicN, PCI address, A.p, adapter, HBA, host\n"
    "  show [OBJECT]\n"
    "  hotplug add KIND NAME KEY=VALUE... | hotplug remove KIND NAME\n"
    "  nvm read ADAPTER OFFSET LENGTH [FILE] | nvm write ADAPTER OFFSET FILE | nvm dir ADAPTER\n"
    "  reboot ADAPTER\n"
    "  export-builtin | reset | destroy\n";

// Returns the status so that callers can write return usage(). The text goes to stderr, which
// keeps it out of output piped from stdout.
int usage() {
  fputs(kUsage, stderr);
  return 2;
}

bool num(const std::string &s, uint64_t *v) { return zvsim::parseNumber(s, v); }

zvsim::Fields keyValues(int argc, char **argv, int from) {
  zvsim::Fields kv;
  for (int i = from; i < argc; ++i) {
    const char *eq = strchr(argv[i], '=');
    // The first '=' splits the word, so "a=b=c" gives key a with value "b=c", and "mtu=" gives an
    // empty value. A word without '=' or with nothing before it ends the whole command with status
    // 2, before any change is asked for.
    if (!eq || eq == argv[i]) throw zvsim::RefusedChange(std::string("expected KEY=VALUE, got '") + argv[i] + "'");
    kv.emplace_back(std::string(argv[i], (size_t)(eq - argv[i])), std::string(eq + 1));
  }
  return kv;
}

int cmdJournal(const std::string &dir, int argc, char **argv) {
  zvsim::Journal j(dir);
  int i = 0;
  if (i < argc && strcmp(argv[i], "--mark") == 0) {
    printf("%llu\n", (unsigned long long)j.mark());
    return 0;
  }
  zvsim::Journal view = j;
  if (i < argc && strcmp(argv[i], "--since") == 0) {
    uint64_t m;
    // The mark has to be a number as printed by --mark. The check also ensures that i stays within
    // argc after the step of two, which the filter range below relies on.
    if (i + 1 >= argc || !num(argv[i + 1], &m)) return usage();
    view = j.since(m);
    i += 2;
  }
  std::vector<std::string> filters(argv + i, argv + argc);
  // A string_view need not end in a zero byte, so the line is written by its length. Nothing is
  // added, so any newline has to be part of the view.
  view.eachLine(filters, [](std::string_view line) { fwrite(line.data(), 1, line.size(), stdout); });
  return 0;
}

int cmdFault(const std::string &dir, int argc, char **argv) {
  if (argc < 1) return usage();
  std::string sub = argv[0];
  if (sub == "add") {
    std::string rule;
    // Joins the words with single spaces, so a rule can be typed without quotes.
    for (int i = 1; i < argc; ++i) rule += (i > 1 ? " " : "") + std::string(argv[i]);
    // Caught here because main would give an invalid_argument status 1, while a malformed rule is
    // a usage mistake and gets 2.
    try {
      zvsim::addFault(rule, dir);
    } catch (const std::invalid_argument &e) {
      fprintf(stderr, "zvsim-ctl: fault: %s\n", e.what());
      return 2;
    }
    return 0;
  }
  if (sub == "clear" && argc == 1) {
    zvsim::clearFaults(dir);
    return 0;
  }
  if (sub == "list" && argc == 1) {
    for (const auto &r : zvsim::listFaults(dir)) printf("%llu\t%s\n", (unsigned long long)r.count, r.rule.text().c_str());
    return 0;
  }
  return usage();
}

void showFunction(const zvsim::Host &h, const zvsim::Function &f) {
  printf("[function %s]\n", f.pci.c_str());
  // settingList gives all the values of a key at once, so each key must be handled once. A key
  // written twice in the spec with two values would otherwise print four lines.
  std::vector<std::string> seen;
  for (const auto &kv : f.spec->keys) {
    bool dup = false;
    for (const auto &s : seen) dup |= s == kv.first;
    if (dup) continue;
    seen.push_back(kv.first);
    for (const auto &v : h.settingList(f, kv.first)) printf("%s = %s\n", kv.first.c_str(), zvsim::quoteValue(v).c_str());
  }
  // Adds settings found only in the state store. Keys of the spec are skipped because the loop
  // above has already printed them through settingList.
  zvsim::Store st = zvsim::readStore(h.dir() + "/state/functions/" + f.pci + "/settings");
  for (const auto &kv : st.entries) {
    bool dup = false;
    for (const auto &s : seen) dup |= s == kv.first;
    if (!dup) printf("%s = %s\n", kv.first.c_str(), zvsim::quoteValue(kv.second).c_str());
  }
}

int cmdShow(const std::string &dir, int argc, char **argv) {
  zvsim::HostPtr h = zvsim::openHost(dir);
  if (argc == 0) {
    fputs(h->spec().text().c_str(), stdout);
    return 0;
  }
  std::string o = argv[0];
  // Names are tried as NIC, then PCI address, then port, then section, and the first match wins.
  const zvsim::Function *f = h->functionByNic(o);
  if (!f) f = h->functionByPci(o);
  if (f) {
    showFunction(*h, *f);
    return 0;
  }
  for (const auto &p : h->ports())
    if (p.id == o) {
      printf("[port %s]\n", p.id.c_str());
      // The stored state overrides the spec: a key present in both is left out of the first loop
      // and printed once, from the store.
      zvsim::Store st = zvsim::readStore(dir + "/state/ports/" + p.id + "/state");
      for (const auto &kv : p.spec->keys)
        if (!st.has(kv.first)) printf("%s = %s\n", kv.first.c_str(), zvsim::quoteValue(kv.second).c_str());
      for (const auto &kv : st.entries) printf("%s = %s\n", kv.first.c_str(), zvsim::quoteValue(kv.second).c_str());
      return 0;
    }
  for (const auto &s : h->spec().sections())
    if (s.name == o || (o == "host" && s.kind == "host")) {
      printf("%s\n", s.header().c_str());
      for (const auto &kv : s.keys) printf("%s = %s\n", kv.first.c_str(), zvsim::quoteValue(kv.second).c_str());
      if (const zvsim::Adapter *a = h->adapter(o)) {
        // Registers written since the host was made.
        zvsim::Store st = zvsim::lastRegWrites(zvsim::readStore(dir + "/state/adapters/" + a->name + "/regs"));
        for (const auto &kv : st.entries) printf("# written reg = %s\n", kv.second.c_str());
      }
      return 0;
    }
  fprintf(stderr, "zvsim-ctl: show: no object %s\n", o.c_str());
  return 2;
}

int cmdNvm(const std::string &dir, int argc, char **argv) {
  // Only dir may come with fewer than four words. The first test has to stay in front, since it
  // guarantees that argv[0] and argv[1] exist.
  if (argc < 2 || (argc < 4 && strcmp(argv[0], "dir") != 0)) return usage();
  std::string sub = argv[0];
  zvsim::HostPtr h = zvsim::openHost(dir);
  const zvsim::Adapter *a = h->adapter(argv[1]);
  if (!a) {
    fprintf(stderr, "zvsim-ctl: nvm: no adapter %s\n", argv[1]);
    return 2;
  }
  if (sub == "dir") {
    if (argc != 2) return usage();
    std::string text = h->board(*a).nvmDirectory();
    if (text.empty()) {
      fprintf(stderr, "zvsim-ctl: nvm: adapter %s has no NVM directory\n", argv[1]);
      return 1;
    }
    fputs(text.c_str(), stdout);
    return 0;
  }
  uint64_t off;
  // An offset equal to the NVM size passes, but then only a length of 0 fits. The limit also keeps
  // nvmSize - off below from wrapping: with a size of 0x1000 and an offset of 0xFF0, at most 16
  // bytes are allowed.
  if (!num(argv[2], &off) || off > a->nvmSize) {
    fprintf(stderr, "zvsim-ctl: nvm: bad offset %s (NVM size %u)\n", argv[2], a->nvmSize);
    return 1;
  }
  zvsim::BoardModel &b = h->board(*a);
  if (sub == "read" && (argc == 4 || argc == 5)) {
    uint64_t len;
    if (!num(argv[3], &len) || len > a->nvmSize - off) {  // no overflow of off + len
      fprintf(stderr, "zvsim-ctl: nvm: bad length %s (NVM size %u)\n", argv[3], a->nvmSize);
      return 1;
    }
    std::string buf(len, '\0');
    int e = b.nvmRead((uint32_t)off, &buf[0], (uint32_t)len);
    if (e) {
      fprintf(stderr, "zvsim-ctl: nvm: read failed: %s\n", strerror(e));
      return 1;
    }
    if (argc == 5) {
      if (!zvsim::writeFileAtomic(argv[4], buf, 0644)) {
        fprintf(stderr, "zvsim-ctl: nvm: cannot write %s\n", argv[4]);
        return 1;
      }
      return 0;
    }
    for (size_t i = 0; i < buf.size(); i += 16) {
      // Labels each row with its NVM offset, not its place in the buffer: a read from 0x14 prints
      // rows 00000014, 00000024 and so on.
      printf("%08llx:", (unsigned long long)(off + i));
      // Without the cast a byte such as 0xFF could be sign-extended and print as ffffffff.
      for (size_t j = i; j < i + 16 && j < buf.size(); ++j) printf(" %02x", (unsigned char)buf[j]);
      printf("\n");
    }
    return 0;
  }
  if (sub == "write" && argc == 4) {
    std::string data;
    std::string why;
    if (!zvsim::readRegular(argv[3], zvsim::kHostFileMax, &data, &why)) {
      fprintf(stderr, "zvsim-ctl: nvm: cannot read %s%s%s\n", argv[3], why.empty() ? "" : ": ", why.c_str());
      return 1;
    }
    // The file may end exactly at the end of the NVM. The test comes before the write, so a file
    // that is too long changes nothing.
    if (data.size() > a->nvmSize - off) {
      fprintf(stderr, "zvsim-ctl: nvm: %zu bytes at %llu pass the NVM size %u\n", data.size(), (unsigned long long)off,
              a->nvmSize);
      return 1;
    }
    int e = b.nvmWrite((uint32_t)off, data.data(), (uint32_t)data.size());
    if (e) {
      fprintf(stderr, "zvsim-ctl: nvm: write failed: %s\n", strerror(e));
      return 1;
    }
    return 0;
  }
  // An unknown subcommand with enough words gets here only after the host was opened and the
  // adapter and offset were accepted, so errors in those are reported first.
  return usage();
}

}  // namespace

int main(int argc, char **argv) {
  int i = 1;
  std::string dir;
  // Recognised only as the first word; after the command, --host is an ordinary argument.
  if (i + 1 < argc && strcmp(argv[i], "--host") == 0) {
    dir = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return usage();
  // Must be worked out before dir is filled in below, or the built-in host would count as named
  // too. A ZV_SIMHOST that is set but empty still counts.
  bool named = !dir.empty() || getenv("ZV_SIMHOST");
  if (dir.empty()) dir = zvsim::currentHostDir();
  std::string cmd = argv[i++];
  // A named folder must exist: a mistyped name must not make an empty host. The built-in
  // host's folder is made on first use as everywhere else.
  struct stat st;
  // export-builtin is exempt because it prints a built-in text and does not touch the folder.
  if (named && cmd != "export-builtin" && ::stat(dir.c_str(), &st) != 0) {
    fprintf(stderr, "zvsim-ctl: no host folder %s\n", dir.c_str());
    return 1;
  }
  int n = argc - i;
  char **rest = argv + i;
  try {
    if (cmd == "export-builtin" && n == 0) {
      fputs(zvsim::HostSpec::builtinText().c_str(), stdout);
      return 0;
    }
    if (cmd == "journal") return cmdJournal(dir, n, rest);
    if (cmd == "fault") return cmdFault(dir, n, rest);
    if (cmd == "show") return n <= 1 ? cmdShow(dir, n, rest) : usage();
    if (cmd == "nvm") return cmdNvm(dir, n, rest);
    if (cmd == "reboot" && n == 1) {
      zvsim::HostPtr h = zvsim::openHost(dir);
      const zvsim::Adapter *a = h->adapter(rest[0]);
      if (!a) {
        fprintf(stderr, "zvsim-ctl: reboot: no adapter %s\n", rest[0]);
        return 2;
      }
      // Written before the reboot, so the entry is there even if the reboot throws.
      zvsim::journalAppend(dir, "ctl", "ctl:reboot", {{"adapter", a->name}}, {}, {});
      h->board(*a).reboot();
      return 0;
    }
    if (cmd == "set") {
      if (n < 2) return usage();
      zvsim::setLive(dir, rest[0], keyValues(n, rest, 1));
      return 0;
    }
    if (cmd == "hotplug") {
      if (n < 3) return usage();
      std::string act = rest[0];
      if (act != "add" && act != "remove") return usage();
      // remove takes just a kind and a name, so keyValues starts past the last word and returns
      // nothing. add may also come without any pairs.
      if (act == "remove" && n != 3) return usage();
      zvsim::hotplug(dir, rest[1], rest[2], act == "add", keyValues(n, rest, 3));
      return 0;
    }
    if (cmd == "reset" && n == 0) {
      // The built-in host's folder is made as its first use makes it: a folder stamped
      // otherwise would be out of date to the next load, which would make it again.
      if (dir == zvsim::builtinLocation() && !getenv("ZV_SIMHOST")) {
        zvsim::ipcSweepGone(dir);
        zvsim::generateBuiltin(dir);
        return 0;
      }
      // Read before the folder is changed, so a host.conf that fails to load leaves the existing
      // state as it was.
      zvsim::HostSpec spec = zvsim::HostSpec::fromFile(dir + "/host.conf");
      zvsim::ipcSweepGone(dir);
      zvsim::generate(spec, dir);
      return 0;
    }
    if (cmd == "destroy" && n == 0) {
      zvsim::destroyHost(dir);
      return 0;
    }
  } catch (const zvsim::RefusedChange &e) {
    // The words asked for what the host has not: a usage mistake.
    fprintf(stderr, "zvsim-ctl: %s\n", e.what());
    return 2;
  } catch (const zvsim::LoadError &e) {
    fprintf(stderr, "zvsim: %s\n", e.what());
    // The value of EX_CONFIG in sysexits.h, which lets a script tell a broken host description
    // from a failed command.
    return 78;
  } catch (const std::exception &e) {
    fprintf(stderr, "zvsim-ctl: %s\n", e.what());
    return 1;
  }
  // Reached by unknown commands and by known ones with the wrong number of words, such as reset
  // with an argument.
  return usage();
}

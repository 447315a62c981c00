// zvsim-gen and zvsim-ctl run as programs against host folders.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/utsname.h>

#include "shell.h"
#include "test_root.h"
#include "zvos.h"
#include "zvsim/fault.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

std::string ctl(const std::string &dir) { return std::string(ZVSIM_CTL) + " --host " + dir + " "; }

// Every file of a folder with its bytes (symlinks as their targets), lock page aside.
void collect(const std::string &base, const std::string &rel, std::map<std::string, std::string> *out) {
  DIR *d = opendir((base + rel).c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string r = rel + "/" + n, full = base + r;
    struct stat st;
    lstat(full.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      (*out)[r + "/"] = "";
      collect(base, r, out);
    } else if (S_ISLNK(st.st_mode)) {
      char t[512];
      ssize_t k = readlink(full.c_str(), t, sizeof t);
      (*out)[r] = "-> " + std::string(t, k > 0 ? (size_t)k : 0);
    } else if (r != "/lock") {
      (*out)[r] = zvtest::readFile(full);
    }
  }
  closedir(d);
}

TEST(Tools, GeneratorAndSessionMakeIdenticalFolders) {
  // The built-in host and every scenario host.
  const std::string hosts = std::string(ZV_SOURCE_DIR) + "/tests/hosts";
  struct Case {
    std::string arg;
    zvsim::HostSpec spec;
  };
  std::vector<Case> cases = {{"builtin", zvsim::HostSpec::builtin()}};
  if (DIR *d = opendir(hosts.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0)
        cases.push_back({hosts + "/" + n, zvsim::HostSpec::fromFile(hosts + "/" + n)});
    }
    closedir(d);
  }
  ASSERT_GE(cases.size(), 3u);
  int i = 0;
  for (const auto &c : cases) {
    std::string dir = zvtest::hostDir() + "/gen" + std::to_string(i++);
    Ran r = run(std::string(ZVSIM_GEN) + " " + c.arg + " " + dir);
    ASSERT_EQ(r.status, 0) << r.err;
    zvsim::Session s(c.spec);
    std::map<std::string, std::string> a, b;
    collect(dir, "", &a);
    collect(s.dir(), "", &b);
    EXPECT_GT(a.size(), 20u);
    EXPECT_TRUE(a == b) << c.arg;
    for (const auto &kv : a)
      if (!b.count(kv.first) || b[kv.first] != kv.second) ADD_FAILURE() << c.arg << ": differs: " << kv.first;
  }
}

TEST(Tools, MalformedDescriptionGivesFileLineAndStatus78) {
  std::string bad = zvtest::hostDir() + "/bad.conf";
  std::ofstream(bad) << "[host]\nnodename = x\n\n[adapter A]\nboard = ZV_BOARD_KITE_25G_2P\npci = 0000:3b:00\nports = 2\n"
                        "[port A.9]\nlink = down\n";
  Ran r = run(std::string(ZVSIM_GEN) + " " + bad + " " + zvtest::hostDir() + "/out");
  EXPECT_EQ(r.status, 78);
  EXPECT_EQ(r.err, "zvsim: " + bad + ":8: [port A.9]: port 9 out of range (adapter A has 2 ports)\n");
  // A folder holding only a bad host.conf fails the same way when a tool opens it.
  std::string dir = zvtest::hostDir() + "/only-conf";
  mkdir(dir.c_str(), 0700);
  std::ofstream(dir + "/host.conf") << "[host]\nbogus = 1\n";
  r = run(ctl(dir) + "show");
  EXPECT_EQ(r.status, 78);
  EXPECT_EQ(r.err, "zvsim: " + dir + "/host.conf:2: [host]: unknown key 'bogus'\n");
  EXPECT_EQ(run(std::string(ZVSIM_GEN) + " " + bad).status, 2);
  r = run(std::string(ZVSIM_GEN) + " " + bad + ".none " + zvtest::hostDir() + "/out");
  EXPECT_EQ(r.status, 78);
  EXPECT_EQ(r.err, "zvsim: " + bad + ".none: cannot read the host description\n");
}

TEST(Tools, TheSeamEndsAProcessWithStatus78OnAHostThatDoesNotLoad) {
  std::string dir = zvtest::hostDir() + "/bad-host";
  mkdir(dir.c_str(), 0700);
  std::ofstream(dir + "/host.conf") << "[host]\n[adapter A]\nboard = ZV_BOARD_KITE_25G_2P\n";
  std::string err = zvtest::hostDir() + "/seam-stderr.txt";
  pid_t p = fork();
  if (p == 0) {
    setenv("ZV_SIMHOST", dir.c_str(), 1);
    if (!freopen(err.c_str(), "w", stderr)) _exit(1);
    struct utsname u;
    zvos_uname(&u);
    _exit(0);
  }
  int st = 0;
  waitpid(p, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 78);
  EXPECT_EQ(zvtest::readFile(err), "zvsim: " + dir + "/host.conf:2: [adapter A]: needs pci\n");
}

TEST(Tools, EndOfSessionRemovesTheFolderAndTheSemaphoreSetsOfItsHost) {
  std::string dir;
  int shared = -1, priv = -1;
  {
    zvsim::Session s;
    dir = s.dir();
    shared = zvos_semget(0x1234, 3, IPC_CREAT | 0600);
    priv = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    ASSERT_GE(shared, 0);
    ASSERT_GE(priv, 0);
  }
  struct semid_ds ds;
  EXPECT_EQ(semctl(shared, 0, IPC_STAT, &ds), -1);
  EXPECT_EQ(semctl(priv, 0, IPC_STAT, &ds), -1);
  struct stat st;
  EXPECT_NE(stat(dir.c_str(), &st), 0);
}

TEST(Tools, FolderWithOnlyHostConfIsGeneratedOnFirstUse) {
  std::string dir = zvtest::hostDir() + "/first-use";
  mkdir(dir.c_str(), 0700);
  std::ofstream(dir + "/host.conf") << zvsim::HostSpec::builtinText();
  Ran r = run(ctl(dir) + "show vmnic30");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("nic = vmnic30\n"), std::string::npos) << r.out;
  EXPECT_EQ(zvtest::readFile(dir + "/root/sys/class/net/vmnic30/address"), "02:7a:11:3b:00:00\n");
}

TEST(Tools, CtlChangesStateAndReadsItBack) {
  zvsim::Session s;
  std::string c = ctl(s.dir());
  // set and show: a function setting, a port key, a host key.
  ASSERT_EQ(run(c + "set vmnic2 mtu=9000 stat=rx_bytes=1 stat=tx_bytes=2").status, 0);
  ASSERT_EQ(run(c + "set BX2.1 link='up 10000 full'").status, 0);
  ASSERT_EQ(run(c + "set host nodename=other").status, 0);
  Ran r = run(c + "show vmnic2");
  EXPECT_NE(r.out.find("mtu = 9000\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stat = rx_bytes=1\nstat = tx_bytes=2\n"), std::string::npos) << r.out;
  EXPECT_NE(run(c + "show BX2.1").out.find("link = up 10000 full\n"), std::string::npos);
  EXPECT_NE(run(c + "show").out.find("nodename = other\n"), std::string::npos);
  EXPECT_EQ(s.host()->info().nodename, "other");
  // A change the host does not take is a usage mistake (2), not a host that cannot be used.
  const struct {
    const char *words, *err;
  } refused[] = {
      {"set vmnic2 colour=red", "zvsim-ctl: set: vmnic2: unknown key 'colour'\n"},
      {"set K25.0 lnk=down", "zvsim-ctl: set: K25.0: unknown key 'lnk'\n"},
      {"set K25.0 link", "zvsim-ctl: expected KEY=VALUE, got 'link'\n"},
      {"set K25.9 link=down", "zvsim-ctl: set: no port K25.9\n"},
      {"set host euid=zero", "zvsim-ctl: set: host: [host]: bad number 'zero' for euid\n"},
      {"hotplug add function 0000:99:00.0 adapter=NOPE", "zvsim-ctl: hotplug: [function 0000:99:00.0]: no adapter NOPE\n"},
      {"show NOPE", "zvsim-ctl: show: no object NOPE\n"},
  };
  for (const auto &b : refused) {
    Ran bad = run(c + b.words);
    EXPECT_EQ(bad.status, 2) << b.words;
    EXPECT_EQ(bad.err, b.err) << b.words;
  }
  // A host change the description refuses is neither kept nor journalled.
  EXPECT_EQ(s.journal().where("op=ctl:set", "key=euid").size(), 0u);
  EXPECT_EQ(s.journal().where("op=ctl:set", "key=nodename").size(), 1u);

  // hotplug remove and add of a function.
  ASSERT_EQ(run(c + "hotplug remove function 0000:04:00.7").status, 0);
  EXPECT_FALSE(s.host()->functionByNic("vmnic9"));
  struct stat st;
  EXPECT_NE(stat(s.root("/vmfs/devices/char/vmkdriver/vmnic9").c_str(), &st), 0);
  ASSERT_EQ(run(c + "hotplug add function 0000:04:00.7 adapter=BX2 nic=vmnic60 'driver=vrn2x 7.15.2'").status, 0);
  EXPECT_TRUE(s.host()->functionByNic("vmnic60"));
  EXPECT_EQ(stat(s.root("/vmfs/devices/char/vmkdriver/vmnic60").c_str(), &st), 0);
  EXPECT_EQ(s.journal().where("op=ctl:hotplug").size(), 2u);

  // nvm write and read.
  std::string img = zvtest::hostDir() + "/img.bin";
  std::ofstream(img) << std::string("\x01\x02\x03\x04", 4);
  ASSERT_EQ(run(c + "nvm write K25 0x1000 " + img).status, 0);
  r = run(c + "nvm read K25 0x1000 6");
  EXPECT_EQ(r.out, "00001000: 01 02 03 04 ff ff\n");
  std::string out = zvtest::hostDir() + "/out.bin";
  ASSERT_EQ(run(c + "nvm read K25 0x1002 2 " + out).status, 0);
  EXPECT_EQ(zvtest::readFile(out), std::string("\x03\x04", 2));
  EXPECT_EQ(run(c + "nvm read K25 0xFFFFF 2").status, 1);
  EXPECT_EQ(run(c + "nvm read K25 0x10 0xFFFFFFFFFFFFFFF8").status, 1) << "a length that wraps the offset";
  EXPECT_EQ(run(c + "nvm read NOPE 0 2").status, 2);

  // faults and the journal.
  ASSERT_EQ(run(c + "fault add vmnic30 cb23:0x50000 mcp=0x200000 nth=2").status, 0);
  EXPECT_EQ(run(c + "fault add vmnic30 cb23 nonsense").status, 2);
  EXPECT_EQ(run(c + "fault list").out, "0\tvmnic30 cb23:0x50000 mcp=0x200000 nth=2\n");
  uint64_t m = s.journal().mark();
  EXPECT_EQ(run(c + "journal --mark").out, std::to_string(m) + "\n");
  zvsim::Journal::append("dev", "ethtool:GLINK", {{"if", "vmnic2"}}, {}, {{"ret", "0"}});
  zvsim::Journal::append("dev", "ethtool:GSET", {{"if", "vmnic3"}}, {}, {{"ret", "0"}});
  r = run(c + "journal --since " + std::to_string(m) + " if=vmnic2");
  EXPECT_NE(r.out.find("\top=ethtool:GLINK\tif=vmnic2\t->\tret=0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("vmnic3"), std::string::npos) << r.out;
  // A position inside a record is no mark: refused, with nothing printed.
  r = run(c + "journal --since " + std::to_string(m + 7));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zvsim-ctl: journal position " + std::to_string(m + 7) + " is not a mark\n");
  ASSERT_EQ(run(c + "fault clear").status, 0);
  EXPECT_EQ(run(c + "fault list").out, "");
  EXPECT_EQ(run(c + "bogus").status, 2);
  Ran missing = run(ctl(s.dir() + "-typo") + "show");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zvsim-ctl: no host folder " + s.dir() + "-typo\n");
  struct stat st2;
  EXPECT_NE(stat((s.dir() + "-typo").c_str(), &st2), 0);
}

// The journal is read a record at a time: on a journal of several starts of the program (one
// start's requests, again and again) a reader adds little to its process's peak, whatever it
// keeps, and finds the lines that match. Each reads in a child of its own, whose peak begins
// where the test's memory stands.
TEST(Tools, TheJournalIsReadInLittleMemory) {
  zvsim::Session s;
  ASSERT_EQ(run("ZV_SIMHOST=" + s.dir() + " " + FENDROCLI + " -t nic list").status, 0);
  const std::string start = zvtest::readFile(s.dir() + "/journal");
  ASSERT_GT(start.size(), 50000u);  // a start's worth, repeated below to 8 MiB
  std::string journal;
  while (journal.size() + start.size() <= (8u << 20)) journal += start;
  std::ofstream(s.dir() + "/journal", std::ios::binary | std::ios::trunc) << journal;
  ASSERT_EQ(run(ctl(s.dir()) + "set vmnic2 mtu=9000").status, 0);

  // The MiB a read added to the peak (255: it did not find the one line).
  auto growth = [](const std::function<size_t()> &read) {
    return zvtest::inChild([&] {
      struct rusage before, after;
      getrusage(RUSAGE_SELF, &before);
      const size_t found = read();
      getrusage(RUSAGE_SELF, &after);
      return found == 1 ? (int)std::min<long>(254, (after.ru_maxrss - before.ru_maxrss) / 1024) : 255;
    });
  };
  const zvsim::Journal j(s.dir());
  EXPECT_LT(growth([&] { return j.since(0).where("op=ctl:set").size(); }), 64);
  EXPECT_LT(growth([&] {
              size_t n = 0;
              j.eachLine({"op=ctl:set"}, [&](std::string_view) { ++n; });
              return n;
            }),
            64);
  const Ran r = run(ctl(s.dir()) + "journal op=ctl:set");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("\tch=ctl\top=ctl:set\tobject=vmnic2\tkey=mtu\tvalue=9000\t->\n"), std::string::npos) << r.out;
}

// A host folder that does not exist is made an empty host, quietly, at the first start and
// the next: the program's own files go to its root as on any host.
TEST(Tools, AMissingHostFolderRunsQuietlyAsAnEmptyHost) {
  const std::string dir = zvtest::hostDir() + "/never-made";
  const std::string stars(52, '*');
  for (int start = 0; start < 2; ++start) {
    const Ran r = run("ZV_SIMHOST=" + dir + " " + FENDROCLI + " -t adapter listcli");
    EXPECT_EQ(r.status, 0) << start;
    EXPECT_EQ(r.out, stars + "\n" + stars + "\n") << start;
    EXPECT_EQ(r.err, "") << start;
  }
  struct stat st;
  EXPECT_EQ(stat((dir + "/root/tmp/APILog.txt").c_str(), &st), 0);
}

// The built-in host's folder after a reset is the one its first use makes: the next command
// neither makes it again nor empties a folder the user wrote into. Made again all the same
// (after a build with another embedded description), it keeps the files no render wrote.
TEST(Tools, AResetBuiltInHostKeepsWhatIsWrittenAfterIt) {
  const std::string state = zvtest::hostDir() + "/xdg";
  const std::string env = "env -u ZV_SIMHOST XDG_STATE_HOME=" + state + " ";
  const std::string host = state + "/fendrocli/host", mine = host + "/root/tmp/mine.txt";
  ASSERT_EQ(run(env + FENDROCLI + " -t adapter listcli").status, 0);
  std::ofstream(host + "/root/tmp/before.txt") << "gone\n";
  ASSERT_EQ(run(env + ZVSIM_CTL + " reset").status, 0);
  EXPECT_EQ(zvtest::readFile(host + "/root/tmp/before.txt"), "") << "a reset makes the host anew";
  std::ofstream(mine) << "hi\n";
  ASSERT_EQ(run(env + FENDROCLI + " -t adapter listcli").status, 0);
  EXPECT_EQ(zvtest::readFile(mine), "hi\n");
  std::ofstream(host + "/state/format", std::ios::trunc) << "stale\n";
  ASSERT_EQ(run(env + FENDROCLI + " -t adapter listcli").status, 0);
  EXPECT_NE(zvtest::readFile(host + "/state/format"), "stale\n") << "made again";
  EXPECT_EQ(zvtest::readFile(mine), "hi\n");
  EXPECT_EQ(zvtest::readFile(host + "/root/sys/class/net/vmnic30/address"), "02:7a:11:3b:00:00\n");
  ASSERT_EQ(run(env + ZVSIM_CTL + " destroy").status, 0);
}

TEST(Tools, ExportResetAndDestroy) {
  Ran r = run(std::string(ZVSIM_CTL) + " export-builtin");
  EXPECT_EQ(r.out, zvsim::HostSpec::builtinText());
  EXPECT_EQ(zvsim::HostSpec::fromText(r.out), zvsim::HostSpec::builtin());

  std::string dir = zvtest::hostDir() + "/h";
  ASSERT_EQ(run(std::string(ZVSIM_GEN) + " builtin " + dir).status, 0);
  std::string c = ctl(dir);
  ASSERT_EQ(run(c + "set vmnic2 mtu=9000").status, 0);
  ASSERT_EQ(run(c + "hotplug remove function 0000:04:00.7").status, 0);
  ASSERT_EQ(run(c + "reset").status, 0);
  zvsim::HostPtr h = zvsim::openHost(dir);
  EXPECT_EQ(h->setting(*h->functionByNic("vmnic2"), "mtu"), "1500");
  EXPECT_TRUE(h->functionByNic("vmnic9"));
  ASSERT_EQ(run(c + "destroy").status, 0);
  struct stat st;
  EXPECT_NE(stat(dir.c_str(), &st), 0);
}

}  // namespace

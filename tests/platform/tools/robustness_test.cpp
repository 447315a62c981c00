// The simulated host under bad input, kills and races, as the programs meet it: every
// program ends with 78 and one "zvsim: FILE:LINE:" line on a description that does not load,
// concurrent live changes are all kept, and what dead writers left is cleared by the next load.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "shell.h"
#include "test_root.h"
#include "zvos.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

void write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

pid_t goneProcess() {
  pid_t p = fork();
  if (p == 0) _exit(0);
  waitpid(p, nullptr, 0);
  return p;  // its id names no process now
}

TEST(Robustness, EveryProgramEndsWith78OnADescriptionThatDoesNotLoad) {
  const std::string root = zvtest::hostDir() + "/bad";
  mkdir(root.c_str(), 0700);
  struct Case {
    const char *what;
    std::string text;
    int line;
  } cases[] = {
      {"unknown key", "[host]\nbogus = 1\n", 2},
      {"bad number", "[host]\neuid = zero\n", 2},
      {"number beyond its field", "[host]\neuid = 4294967296\n", 2},
      {"duplicate key", "[host]\nnodename = a\nnodename = b\n", 3},
      {"missing reference", "[host]\n\n[function 0000:03:00.0]\nadapter = NOPE\nnic = vmnic0\n", 3},
      {"base cycle", "[host]\nbase = host.conf\n", 2},
      {"base = /dev/zero", "[host]\nbase = /dev/zero\n", 1},  // the line of the section that names it
      {"a directory", "[host]\nbase = /\n", 1},
      {"binary bytes", "[host]\nnodename = a\x01\x02" "b\n", 2},
      {"an over-long line", "[host]\nnodename = " + std::string(5000, 'x') + "\n", 2},
      {"a 300-character name", "[adapter " + std::string(300, 'A') + "]\nboard = ZV_BOARD_KITE_25G_2P\npci = 0000:3b:00\n", 1},
  };
  int i = 0;
  for (const auto &c : cases) {
    std::string dir = root + "/" + std::to_string(i++);
    mkdir(dir.c_str(), 0700);
    write(dir + "/host.conf", c.text);
    std::string env = "ZV_SIMHOST=" + dir + " timeout 20 ";
    for (const std::string &cmd : {std::string(FENDROCLI) + " -t port list",
                                   std::string(FENDROCLI) + " -t adapter list",
                                   "echo '-t adapter list' | " + env + FENDROCLI}) {
      Ran r = run(cmd.compare(0, 4, "echo") == 0 ? cmd : env + cmd);
      EXPECT_EQ(r.status, 78) << c.what << ": " << cmd << ": " << r.err;
      std::string want = "zvsim: " + dir + "/host.conf:" + std::to_string(c.line) + ": ";
      if (std::string(c.what) == "base cycle") want = "zvsim: " + dir + "/host.conf:";
      EXPECT_EQ(r.err.compare(0, want.size(), want), 0) << c.what << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
      EXPECT_LT(r.seconds, 10.0) << c.what;
    }
    // Help and quitting need no host.
    for (const std::string &cmd : {env + FENDROCLI + " help", "echo q | " + env + FENDROCLI}) {
      Ran r = run(cmd);
      EXPECT_EQ(r.status, 0) << c.what << ": " << cmd << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.what << ": " << cmd;
    }
    // Nothing was made of it, and a good description in its place works.
    struct stat st;
    EXPECT_NE(stat((dir + "/state").c_str(), &st), 0) << c.what;
    write(dir + "/host.conf", "[host]\nnodename = fixed\n");
    Ran ok = run(env + FENDROCLI + " -t adapter list");
    EXPECT_EQ(ok.status, 0) << c.what << ": " << ok.err;
  }
}

TEST(Robustness, ConcurrentLiveChangesAreAllKept) {
  zvsim::Session s;
  std::string ctl = std::string(ZVSIM_CTL) + " --host " + s.dir() + " ";
  std::string cmds;
  for (int i = 0; i < 16; ++i) {
    const char *obj = i % 3 == 0 ? "host" : i % 3 == 1 ? "K25" : "vmnic2";
    std::string kv = i % 3 == 0 ? "nodename=n" : i % 3 == 1 ? "temperature=" : "mtu=";
    cmds += "(" + ctl + "set " + obj + " " + kv + std::to_string(1500 + i) + "; echo $? >> " + s.dir() + "/rc." +
            std::to_string(i) + ") & ";
  }
  ASSERT_EQ(run(cmds + "wait").status, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zvtest::readFile(s.dir() + "/rc." + std::to_string(i)), "0\n") << i;
  EXPECT_EQ(s.journal().where("op=ctl:set").size(), 16u);
  Ran show = run(ctl + "show");
  EXPECT_NE(show.out.find("nodename = n"), std::string::npos);
  // The last change of each object is what shows; each one was made on the one before.
  EXPECT_EQ(run(ctl + "set host remove=yes").status, 2);
  EXPECT_EQ(run(ctl + "set host base=/tmp/x.conf").status, 2);
  EXPECT_EQ(zvsim::openHost(s.dir())->adapters().size(), 17u);
}

TEST(Robustness, TheNextLoadClearsWhatDeadWritersLeft) {
  zvsim::Session s;
  pid_t gone = goneProcess();
  std::string stale = s.dir() + "/state/functions/0000:03:00.0/settings.tmp." + std::to_string(gone);
  std::string staleRoot = s.root("/sys/class/net/vmnic0/mtu.tmp." + std::to_string(gone));
  write(stale, "mtu = 9000\n");
  write(staleRoot, "9000\n");
  write(s.dir() + "/state/render-due", std::to_string(gone) + "\n");
  write(s.root("/sys/class/net/vmnic0/mtu"), "stale\n");
  // A private set of a process that is gone, recorded in the registry.
  int id = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  struct semid_ds ds;
  ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
  write(s.dir() + "/ipc", "key=0x0 pid=" + std::to_string(gone) + " cuid=" + std::to_string(ds.sem_perm.cuid) +
                              " ctime=" + std::to_string(ds.sem_ctime) + " id=" + std::to_string(id) + "\n");
  ASSERT_EQ(run(std::string(ZVSIM_CTL) + " --host " + s.dir() + " show vmnic0").status, 0);
  struct stat st;
  EXPECT_NE(stat(stale.c_str(), &st), 0);
  EXPECT_NE(stat(staleRoot.c_str(), &st), 0);
  EXPECT_NE(stat((s.dir() + "/state/render-due").c_str(), &st), 0);
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/net/vmnic0/mtu")), "1500\n") << "rendered again";
  EXPECT_EQ(semctl(id, 0, IPC_STAT, &ds), -1) << "the set of a process that is gone was removed";
}

TEST(Robustness, HostFoldersAreTheEffectiveUsersOwn) {
  // Without HOME the built-in host is under the effective user's home.
  std::string keepSim = getenv("ZV_SIMHOST") ? getenv("ZV_SIMHOST") : "";
  std::string keepHome = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("ZV_SIMHOST");
  unsetenv("HOME");
  unsetenv("XDG_STATE_HOME");
  std::string where = zvsim::currentHostDir();
  setenv("HOME", keepHome.c_str(), 1);
  setenv("ZV_SIMHOST", keepSim.c_str(), 1);
  struct passwd *pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(where, std::string(pw->pw_dir) + "/.local/state/fendrocli/host");

  struct Case {
    const char *what;
    std::function<void(const std::string &)> spoil;
    const char *says;
  } cases[] = {
      {"writable by others", [](const std::string &d) { chmod(d.c_str(), 0777); }, "writable by group or others"},
      {"the root writable by others", [](const std::string &d) { chmod((d + "/root").c_str(), 0702); },
       "/root: host folder is writable by group or others"},
      {"a FIFO at the journal", [](const std::string &d) { unlink((d + "/journal").c_str()); mkfifo((d + "/journal").c_str(), 0600); },
       "not a regular file"},
      {"a hard link at the lock", [](const std::string &d) { link((d + "/lock").c_str(), (d + "/lock.2").c_str()); }, "2 links"},
      {"a link at the description",
       [](const std::string &d) {
         rename((d + "/host.conf").c_str(), (d + "/real.conf").c_str());
         symlink((d + "/real.conf").c_str(), (d + "/host.conf").c_str());
       },
       "not a regular file"},
      {"owned by another user",
       [](const std::string &d) {
         if (geteuid() == 0 && chown((d + "/host.conf").c_str(), 65534, 65534) != 0) {
         }
       },
       "owned by uid"},
  };
  bool needsRoot = false;
  for (const auto &c : cases) {
    if (std::string(c.what) == "owned by another user" && geteuid() != 0) {
      needsRoot = true;  // giving a file away needs root: said at the end, after the other rows
      continue;
    }
    zvsim::Session s;
    c.spoil(s.dir());
    Ran r = run("ZV_SIMHOST=" + s.dir() + " timeout 20 " + FENDROCLI + " -t adapter list");
    EXPECT_EQ(r.status, 78) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.compare(0, 7, "zvsim: "), 0) << c.what << ": " << r.err;
    chmod(s.dir().c_str(), 0700);
  }
  if (needsRoot) GTEST_SKIP() << "the row of another user's description needs root to give a file away";
}

// Every file of the host folder that processes read is a regular file of bounded size: a
// FIFO, a folder, a link or a sparse file of 4 GiB at `users`, `state/faults` or an NVM file is
// refused by its name at once, by the programs and by `zvsim-ctl fault list`, and never
// waited on or read whole.
TEST(Robustness, HostFilesThatAreNoBoundedRegularFileAreRefusedByName) {
  struct Plant {
    const char *what;
    const char *shell;  // made at "$F"
    const char *says;
  } plants[] = {
      {"FIFO", "mkfifo \"$F\"", "host file is not a regular file"},
      {"folder", "mkdir \"$F\"", "host file is not a regular file"},
      {"link", "ln -s /etc/hostname \"$F\"", "host file is not a regular file"},
      {"4 GiB sparse file", "truncate -s 4G \"$F\"", "host file is larger than"},
  };
  for (const char *file : {"users", "state/faults", "state/adapters/K25/nvm.bin"}) {
    for (const auto &p : plants) {
      zvsim::Session s;
      const std::string f = s.dir() + "/" + file;
      ASSERT_EQ(run("F='" + f + "'; mkdir -p \"$(dirname \"$F\")\" && rm -rf \"$F\" && " + p.shell).status, 0);
      const auto t0 = std::chrono::steady_clock::now();
      const Ran r = run("ZV_SIMHOST=" + s.dir() + " timeout 20 " + FENDROCLI + " -t adapter listcli");
      EXPECT_EQ(r.status, 78) << file << ", " << p.what << ": " << r.err;
      EXPECT_EQ(r.err.compare(0, 7 + f.size() + 2, "zvsim: " + f + ": "), 0) << file << ", " << p.what << ": " << r.err;
      EXPECT_NE(r.err.find(p.says), std::string::npos) << file << ", " << p.what << ": " << r.err;
      if (std::string(file) == "state/faults") {
        const Ran l = run("ZV_SIMHOST=" + s.dir() + " timeout 20 " + ZVSIM_CTL + " fault list");
        EXPECT_EQ(l.status, 78) << p.what << ": " << l.err;
        EXPECT_NE(l.err.find(f), std::string::npos) << p.what << ": " << l.err;
      }
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << file << ", " << p.what;
      run("rm -rf '" + f + "'");
    }
  }
}

// A folder is a host only when it holds a description or a host's lock page, or nothing but
// the names a host makes without data: a user's folder holding a `state` folder, a `lock` file,
// `root/`, a `journal...` or a `users` file is none, and neither a command nor `destroy`
// writes into or takes away any of it. `destroy` of a host takes only the host's names.
TEST(Robustness, OnlyAHostFolderIsUsedOrDestroyedAsOne) {
  const std::string base = zvtest::hostDir() + "/not-hosts";
  const std::string other = "not a host folder: it holds other files and no host description (host.conf)\n";
  const std::string bare = "not a host folder: it holds files but no host description (host.conf) and no host lock\n";
  struct Case {
    const char *folder;
    const char *make;  // shell run in the folder
    const char *says;  // the refusal, or null when it is a host
    const char *left;  // `find` after destroy (the refused: after both)
  } cases[] = {
      {"dot-local", "mkdir -p state share/app && echo data > share/app/db", other.c_str(), ".\n./share\n./share/app\n./share/app/db\n./state\n"},
      {"lock", "touch lock && echo precious > notes.txt", other.c_str(), ".\n./lock\n./notes.txt\n"},
      {"other", "mkdir bin && echo note > notes.txt", other.c_str(), ".\n./bin\n./notes.txt\n"},
      {"root", "mkdir -p root/etc && echo data > root/etc/f", bare.c_str(), ".\n./root\n./root/etc\n./root/etc/f\n"},
      {"journal", "echo entry > journal", bare.c_str(), ".\n./journal\n"},
      {"journal-notes", "echo entry > journal-2026.txt", other.c_str(), ".\n./journal-2026.txt\n"},
      {"users", "echo alice > users && echo x > syslog && echo y > ipc", bare.c_str(), ".\n./ipc\n./syslog\n./users\n"},
      {"a plain lock", "echo not-a-page > lock", bare.c_str(), ".\n./lock\n"},
      {"empty", "true", nullptr, ""},
      {"killed before its lock", "mkdir -p root/var/tmp root/tmp", nullptr, ""},
      {"description and notes", "printf '[host]\\n' > host.conf && echo mine > notes.txt", nullptr, ".\n./notes.txt\n"},
  };
  for (const auto &c : cases) {
    const std::string dir = base + "/" + c.folder;
    ASSERT_EQ(run("mkdir -p '" + dir + "' && cd '" + dir + "' && " + c.make).status, 0) << c.folder;
    const std::string before = run("cd '" + dir + "' && find . | sort").out;
    const Ran r = run("ZV_SIMHOST='" + dir + "' timeout 20 " + FENDROCLI + " -t adapter listcli");
    const Ran d = run("ZV_SIMHOST='" + dir + "' timeout 20 " + ZVSIM_CTL + " destroy");
    const std::string after = run("cd '" + dir + "' 2>/dev/null && find . | sort").out;
    if (c.says) {
      EXPECT_EQ(r.status, 78) << c.folder;
      EXPECT_EQ(r.err, "zvsim: " + dir + ": " + c.says) << c.folder;
      EXPECT_EQ(d.status, 78) << c.folder;
      EXPECT_EQ(d.err, "zvsim: " + dir + ": " + c.says) << c.folder;
      EXPECT_EQ(after, before) << c.folder << ": nothing written or removed";
    } else {
      EXPECT_EQ(r.status, 0) << c.folder << ": " << r.err;
      EXPECT_EQ(d.status, 0) << c.folder << ": " << d.err;
    }
    EXPECT_EQ(after, c.left) << c.folder;
  }
  // A host made by its first command (a lock page, no description) is one, the user's files
  // written beside it since included; destroy leaves those.
  const std::string made = base + "/made";
  EXPECT_EQ(run("ZV_SIMHOST='" + made + "' " + FENDROCLI + " -t adapter listcli").status, 0);
  EXPECT_EQ(run("echo mine > '" + made + "/notes.txt'").status, 0);
  EXPECT_EQ(run("ZV_SIMHOST='" + made + "' " + FENDROCLI + " -t adapter listcli").status, 0);
  EXPECT_EQ(run("ZV_SIMHOST='" + made + "' " + ZVSIM_CTL + " destroy").status, 0);
  EXPECT_EQ(run("cd '" + made + "' && find . | sort").out, ".\n./notes.txt\n");
  run("rm -rf " + base);
}

// A host folder copied whole (cp -a) draws an IPC salt of its own at its first load, so that
// its diagnostic locks never meet those of the host it was copied from; each keeps its own.
TEST(Robustness, ACopiedHostFolderDrawsItsOwnIpcSalt) {
  zvsim::Session s;
  const uint32_t salt = zvsim::openHost(s.dir())->info().ipcSalt;
  const std::string copy = zvtest::hostDir() + "/copied-host";
  ASSERT_EQ(run("cp -a " + s.dir() + " " + copy).status, 0);
  const uint32_t copied = zvsim::openHost(copy)->info().ipcSalt;
  EXPECT_NE(copied, salt);
  EXPECT_EQ(zvsim::openHost(copy)->info().ipcSalt, copied);
  EXPECT_EQ(zvsim::openHost(s.dir())->info().ipcSalt, salt);
  zvsim::destroyHost(copy);
}

}  // namespace

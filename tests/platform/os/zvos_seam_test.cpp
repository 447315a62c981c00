// The seam over a simulated host: identity, ownership, semaphores, syslog, waits, mapper
// count, and the end of a process whose host description does not load.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_root.h"
#include "zvos.h"
#include "zvsim/session.h"

namespace {

zvsim::HostSpec identityHost(uint32_t euid = 0) {
  zvsim::HostSpec h;
  h.host().nodename("sim-esx-01").sysname("VMkernel").release("6.0.0").machine("x86_64")
      .euid(euid).rootGroup("wheel").mappers(3).sleepCapUs(1000);
  return h;
}

std::string slurp(const std::string &p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ZvosIdentity, AnswersComeFromTheHostDescription) {
  zvsim::Session s(identityHost());
  struct utsname u;
  ASSERT_EQ(zvos_uname(&u), 0);
  EXPECT_STREQ(u.sysname, "VMkernel");
  EXPECT_STREQ(u.nodename, "sim-esx-01");
  EXPECT_STREQ(u.release, "6.0.0");
  EXPECT_STREQ(u.machine, "x86_64");
  char name[64];
  ASSERT_EQ(zvos_gethostname(name, sizeof name), 0);
  EXPECT_STREQ(name, "sim-esx-01");
  char small[4];
  EXPECT_EQ(zvos_gethostname(small, sizeof small), -1);
  EXPECT_EQ(zvos_geteuid(), 0u);

  struct group g, *res = nullptr;
  char buf[256];
  ASSERT_EQ(zvos_getgrnam_r("wheel", &g, buf, sizeof buf, &res), 0);
  ASSERT_EQ(res, &g);
  EXPECT_STREQ(g.gr_name, "wheel");
  EXPECT_EQ(g.gr_gid, 0u);
  EXPECT_EQ(zvos_getgrnam_r("root", &g, buf, sizeof buf, &res), 0);
  EXPECT_EQ(res, nullptr) << "the host's root group is named wheel";
  EXPECT_EQ(zvos_getgrnam_r("wheel", &g, buf, 4, &res), ERANGE);

  zvsim::Session other(identityHost(500));
  EXPECT_EQ(zvos_geteuid(), 500u) << "a new session's host is followed";
}

TEST(ZvosIdentity, FilesInsideTheRootBelongToTheSimulatedUser) {
  zvsim::Session s(identityHost(0));
  int fd = zvos_open("/tmp/owned", O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(zvos_fstat(fd, &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  zvos_close(fd);
  ASSERT_EQ(zvos_stat("/tmp/owned", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  ASSERT_EQ(zvos_lstat("/tmp/owned", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  // Outside the root the system's answer stands.
  ASSERT_EQ(zvos_stat(s.dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST(ZvosFiles, FileSectionsRefuseOpensAndGiveDeviceTypes) {
  zvsim::HostSpec h = identityHost();
  h.file("/etc/vmware-release").text("VMware ESXi 6.7.0 GA").openFail();
  h.file("/dev/char/vmkdriver/kpq").set("type", "chr 246:3");
  zvsim::Session s(h);
  EXPECT_LT(zvos_open("/etc/vmware-release", O_RDONLY), 0);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(zvos_fopen("/etc/vmware-release", "r"), nullptr);
  struct stat st;
  ASSERT_EQ(zvos_stat("/etc/vmware-release", &st), 0) << "the file is there";
  EXPECT_TRUE(S_ISREG(st.st_mode));

  ASSERT_EQ(zvos_stat("/dev/char/vmkdriver/kpq", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(major(st.st_rdev), 246u);
  EXPECT_EQ(minor(st.st_rdev), 3u);
  int fd = zvos_open("/dev/char/vmkdriver/kpq", O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(zvos_fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  zvos_close(fd);
}

// What the seam keeps of a host (its folder, root, [file] sections) follows the environment
// to another host and back, and a path given under the root is the same host path.
TEST(ZvosFiles, WhatTheSeamKeepsFollowsAnotherHostAndBack) {
  zvsim::HostSpec a = identityHost();
  a.file("/etc/only-a").text("a").openFail();
  a.file("/etc/only-b").text("a's");
  zvsim::HostSpec b = identityHost();
  b.file("/etc/only-b").text("b").openFail();
  b.file("/etc/only-a").text("b's");
  zvsim::Session sa(a);
  auto check = [](const zvsim::Session &in, const char *refused, const char *opens) {
    EXPECT_EQ(std::string(zvos_host_dir()), in.dir());
    char out[4096];
    ASSERT_EQ(zvos_path("/etc/x", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), in.dir() + "/root/etc/x");
    EXPECT_LT(zvos_open(refused, O_RDONLY), 0) << refused;
    EXPECT_EQ(zvos_fopen((in.dir() + "/root" + refused).c_str(), "r"), nullptr) << "the same path under the root";
    int fd = zvos_open(opens, O_RDONLY);
    EXPECT_GE(fd, 0) << opens;
    if (fd >= 0) zvos_close(fd);
  };
  check(sa, "/etc/only-a", "/etc/only-b");
  {
    zvsim::Session sb(b);
    check(sb, "/etc/only-b", "/etc/only-a");
  }
  check(sa, "/etc/only-a", "/etc/only-b");
}

TEST(ZvosIpc, KeysAreSaltedPerHostAndSharedByItsProcesses) {
  zvsim::Session s(identityHost());
  const key_t key = 0x33F;
  int id = zvos_semget(key, 3, IPC_CREAT | 0600);
  ASSERT_GE(id, 0) << strerror(errno);
  // The raw key names no set of this host.
  int raw = semget(key, 3, 0);
  EXPECT_TRUE(raw < 0 || raw != id);

  // A second process of the host meets the same set, and finds the lock this one holds.
  ASSERT_EQ(zvos_semctl(id, 0, SETVAL, 1), 0);
  struct sembuf hold = {0, -1, IPC_NOWAIT | SEM_UNDO};
  ASSERT_EQ(zvos_semop(id, &hold, 1), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int got[2];
    got[0] = zvos_semget(key, 3, 0);
    struct sembuf tryTake = {0, -1, IPC_NOWAIT | SEM_UNDO};
    got[1] = zvos_semop(got[0], &tryTake, 1) == 0 ? 0 : errno;
    ssize_t n = write(fds[1], got, sizeof got);
    _exit(n == sizeof got ? 0 : 1);
  }
  int got[2] = {-2, -2};
  ASSERT_EQ(read(fds[0], got, sizeof got), (ssize_t)sizeof got);
  int status;
  waitpid(pid, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(got[0], id);
  EXPECT_EQ(got[1], EAGAIN);
  struct sembuf release = {0, 1, SEM_UNDO};
  ASSERT_EQ(zvos_semop(id, &release, 1), 0);

  // The set is recorded for clean-up, and its owner is the simulated user.
  EXPECT_NE(slurp(s.dir() + "/ipc").find("id=" + std::to_string(id)), std::string::npos);
  struct semid_ds ds;
  ASSERT_EQ(zvos_semctl(id, 0, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.sem_perm.uid, 0u);
  ASSERT_EQ(zvos_semctl(id, 0, SETVAL, 1), 0);
  EXPECT_EQ(zvos_semctl(id, 0, GETVAL), 1);

  // A wait that the fault plan refuses: IPC_NOWAIT semantics without a second process.
  // Only a take that must not block counts: a blocking take and a give pass untouched.
  s.fault("* sem:wait errno=EAGAIN");
  struct sembuf give = {0, 1, SEM_UNDO}, wait = {0, -1, SEM_UNDO};
  EXPECT_EQ(zvos_semop(id, &wait, 1), 0);
  EXPECT_EQ(zvos_semop(id, &give, 1), 0);
  struct sembuf take = {0, -1, IPC_NOWAIT};
  EXPECT_EQ(zvos_semop(id, &take, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(zvos_semop(id, &take, 1), 0);

  int priv = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(priv, 0);
  EXPECT_EQ(zvos_semctl(priv, 0, IPC_RMID), 0);
  // Asked for again, the set is recorded twice; its removal clears both lines and no other.
  ASSERT_EQ(zvos_semget(key, 3, IPC_CREAT | 0600), id);
  int other = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(other, 0);
  EXPECT_EQ(zvos_semctl(id, 0, IPC_RMID), 0);
  const std::string reg = slurp(s.dir() + "/ipc");
  EXPECT_EQ(reg.find("id=" + std::to_string(id) + "\n"), std::string::npos) << "a removed set leaves the registry";
  EXPECT_NE(reg.find("id=" + std::to_string(other) + "\n"), std::string::npos) << reg;
  EXPECT_EQ(zvos_semctl(other, 0, IPC_RMID), 0);
}

// Each semaphore request leaves its line (seq, pid and time aside), fields in order, with its
// answer, a failure's errno or the fault that refused it.
TEST(ZvosIpc, SemaphoreRequestsLeaveTheirLines) {
  zvsim::Session s(identityHost());
  zvsim::Journal j;
  const uint64_t m = j.mark();
  const int id = zvos_semget(0x51, 1, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  struct sembuf give = {0, 1, SEM_UNDO}, take = {0, -1, SEM_UNDO}, tryTake = {0, -1, IPC_NOWAIT};
  EXPECT_EQ(zvos_semop(id, &give, 1), 0);
  EXPECT_EQ(zvos_semop(id, &take, 1), 0);
  EXPECT_EQ(zvos_semop(id, &tryTake, 1), -1);
  EXPECT_EQ(zvos_semop(id, &give, 0), -1);
  EXPECT_EQ(zvos_semop(id, &give, 1), 0);
  s.fault("* sem:wait errno=EBUSY once");
  EXPECT_EQ(zvos_semop(id, &tryTake, 1), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(zvos_semop(id, &tryTake, 1), 0);
  s.fault("* sem:get errno=ENOSPC once");
  EXPECT_EQ(zvos_semget(0x51, 1, IPC_CREAT | 0600), -1);
  EXPECT_EQ(zvos_semctl(id, 0, IPC_RMID), 0);
  EXPECT_EQ(zvos_semctl(id, 0, IPC_RMID), -1);

  const std::string n = std::to_string(id);
  const std::vector<std::string> want = {
      "ch=ipc\top=sem:get\tkey=0x51\tnsems=1\t->\tid=" + n,
      "ch=ipc\top=sem:op\tid=" + n + "\tsem=0\tval=1\t->\tret=0",
      "ch=ipc\top=sem:op\tid=" + n + "\tsem=0\tval=-1\t->\tret=0",
      "ch=ipc\top=sem:wait\tid=" + n + "\tsem=0\tval=-1\t->\tret=-1\terrno=11",
      "ch=ipc\top=sem:op\tid=" + n + "\t->\tret=-1\terrno=22",
      "ch=ipc\top=sem:op\tid=" + n + "\tsem=0\tval=1\t->\tret=0",
      "ch=ipc\top=sem:wait\tid=" + n + "\tsem=0\tval=-1\t->\tret=-1\terrno=16\tfault=* sem:wait errno=EBUSY once",
      "ch=ipc\top=sem:wait\tid=" + n + "\tsem=0\tval=-1\t->\tret=0",
      "ch=ipc\top=sem:get\tkey=0x51\tnsems=1\t->\tret=-1\terrno=28\tfault=* sem:get errno=ENOSPC once",
      "ch=ipc\top=sem:rm\tid=" + n + "\t->\tret=0",
      "ch=ipc\top=sem:rm\tid=" + n + "\t->\tret=-1\terrno=22",
  };
  std::vector<std::string> got;
  const zvsim::Journal lines = j.since(m).where("ch=ipc");
  for (const zvsim::JournalEntry &e : lines.entries()) {
    std::string line = e.line();
    got.push_back(line.substr(std::min(line.find("\tch="), line.size()) + 1));
  }
  EXPECT_EQ(got, want);
}

// A process that meets a set another one made uses it as much as its maker: the clean-up of a
// later load leaves the set while any process that made or met it lives, and takes it away
// once they are all gone. Met again and again, it is entered once.
TEST(ZvosIpc, ASetStaysWhileAProcessThatMetItLives) {
  zvsim::Session s(identityHost());
  const key_t key = 0x3A5;
  // A child that makes (or meets) the set, says its id and lives until told to end.
  struct Child {
    pid_t pid = -1;
    int said[2] = {-1, -1}, end[2] = {-1, -1};
  };
  auto start = [&](Child &c, int flags) {
    ASSERT_EQ(pipe(c.said), 0);
    ASSERT_EQ(pipe(c.end), 0);
    c.pid = fork();
    if (c.pid == 0) {
      close(c.end[1]);
      int id = zvos_semget(key, 1, flags | 0600);
      if (zvos_semget(key, 1, 0600) != id) id = -1;
      char x;
      if (write(c.said[1], &id, sizeof id) != sizeof id || read(c.end[0], &x, 1) != 1) _exit(2);
      _exit(0);
    }
    close(c.end[0]);
  };
  auto idOf = [](Child &c) {
    int id = -1;
    return read(c.said[0], &id, sizeof id) == (ssize_t)sizeof id ? id : -1;
  };
  auto stop = [](Child &c) {
    const bool told = write(c.end[1], "x", 1) == 1;  // a later child holds this pipe too
    EXPECT_TRUE(told);
    close(c.end[1]);
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.said[0]);
    close(c.said[1]);
  };
  Child maker, user;
  start(maker, IPC_CREAT);
  const int id = idOf(maker);
  ASSERT_GE(id, 0);
  start(user, 0);
  EXPECT_EQ(idOf(user), id);
  stop(maker);
  struct semid_ds ds;
  zvsim::ipcSweepGone(s.dir());  // as the next process's load does
  EXPECT_EQ(semctl(id, 0, IPC_STAT, &ds), 0) << "its maker is gone, the process that met it is not";
  const std::string reg = slurp(s.dir() + "/ipc"), met = "pid=" + std::to_string(user.pid) + " ";
  EXPECT_NE(reg.find(met), std::string::npos) << reg;
  EXPECT_EQ(reg.find(met), reg.rfind(met)) << reg;
  stop(user);
  zvsim::ipcSweepGone(s.dir());
  EXPECT_NE(semctl(id, 0, IPC_STAT, &ds), 0) << "every process that used it is gone";
}

// The registry stays open in a process: a set made after its file was removed, or by a forked
// child (which must not share the parent's flock), is still recorded where clean-up looks.
TEST(ZvosIpc, TheRegistryKeptOpenFollowsItsFileAndAForkedChild) {
  zvsim::Session s(identityHost());
  const std::string reg = s.dir() + "/ipc";
  auto recorded = [&](int id) { return slurp(reg).find("id=" + std::to_string(id) + "\n") != std::string::npos; };
  int a = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(a, 0);
  ASSERT_TRUE(recorded(a));
  ASSERT_EQ(unlink(reg.c_str()), 0);
  int b = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(recorded(b)) << "recorded in the file made again";
  pid_t pid = fork();
  if (pid == 0) {
    int c = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    bool ok = c >= 0 && recorded(c) && zvos_semctl(c, 0, IPC_RMID) == 0 && !recorded(c) && recorded(b);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(zvos_semctl(a, 0, IPC_RMID), 0);
  EXPECT_EQ(zvos_semctl(b, 0, IPC_RMID), 0);
  EXPECT_FALSE(recorded(b));
}

// A set's owner shows as the simulated user while the registry in the folder names the set:
// a file put in place of the one the process holds open is the one asked.
TEST(ZvosIpc, TheOwnerOfASetFollowsTheRegistryFileInPlace) {
  zvsim::Session s(identityHost(77));
  const std::string reg = s.dir() + "/ipc";
  auto owner = [](int id) {
    struct semid_ds ds;
    return zvos_semctl(id, 0, IPC_STAT, &ds) == 0 ? (long)ds.sem_perm.uid : -1L;
  };
  int a = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(a, 0);
  EXPECT_EQ(owner(a), 77);
  // The file put in place names another set of this test: a line naming a number nobody here
  // made would have the session's clean-up remove whatever set of the machine holds it.
  int named = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(named, 0);
  {
    std::ofstream other(reg + ".new");
    other << "key=0x0 pid=" << getpid() << " cuid=" << getuid() << " ctime=0 id=" << named << "\n";
  }
  ASSERT_EQ(rename((reg + ".new").c_str(), reg.c_str()), 0);
  EXPECT_EQ(owner(a), (long)getuid()) << "the file in place does not name the set";
  int b = zvos_semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GE(b, 0);
  EXPECT_EQ(owner(b), 77);
  EXPECT_NE(slurp(reg).find("id=" + std::to_string(b) + "\n"), std::string::npos);
  EXPECT_EQ(zvos_semctl(a, 0, IPC_RMID), 0);
  EXPECT_EQ(zvos_semctl(b, 0, IPC_RMID), 0);
  EXPECT_EQ(zvos_semctl(named, 0, IPC_RMID), 0);
}

TEST(ZvosSyslog, RecordsAreCapturedInTheHostFolder) {
  zvsim::Session s(identityHost());
  zvos_openlog("XMAPI", LOG_PID | LOG_CONS, LOG_USER);
  zvos_syslog(LOG_INFO, "%s %08lX:%08lX %s\n", "INFORMATION", 1ul, 2ul, "100% text");
  zvos_closelog();
  std::string want = "<14>XMAPI[" + std::to_string(getpid()) +
                     "]: INFORMATION 00000001:00000002 100% text\n";
  EXPECT_EQ(slurp(s.dir() + "/syslog"), want);
}

TEST(ZvosWaits, SleepsAreCappedAndMappersCounted) {
  zvsim::Session s(identityHost());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(zvos_usleep(5000000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(zvos_count_mappers("libzvbvis.so"), 3) << "the host's mappers key";

  zvsim::Session real{zvsim::HostSpec{}};
  EXPECT_GE(zvos_count_mappers("libzvos.so"), 1) << "this process maps the seam";
  EXPECT_EQ(zvos_count_mappers("libnothing-mapped.so"), 0);
}

TEST(ZvosLoad, AHostThatDoesNotLoadEndsTheProcessWithStatus78) {
  std::string dir = zvtest::hostDir() + "/broken";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  {
    std::ofstream conf(dir + "/host.conf");
    conf << "[host]\nnodename = a\nnodename = b\n";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    setenv("ZV_SIMHOST", dir.c_str(), 1);
    struct utsname u;
    zvos_uname(&u);
    _exit(0);
  }
  close(fds[1]);
  std::string err;
  char b[512];
  ssize_t n;
  while ((n = read(fds[0], b, sizeof b)) > 0) err.append(b, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 78);
  EXPECT_EQ(err.rfind("zvsim: ", 0), 0u) << err;
  EXPECT_NE(err.find("host.conf:3: "), std::string::npos) << err;
}

}  // namespace

// The seam's own descriptors: device stand-ins kept for reuse, and the host root that mapped
// paths are resolved from, against what the same calls give on the whole real path.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zv_boards.h"
#include "zvos.h"
#include "zvsim/session.h"

namespace {

const char kDev[] = "/vmfs/devices/char/vmkdriver/vmnic2";

zvsim::HostSpec legacyHost() {
  zvsim::HostSpec h;
  h.adapter("BX2").board(zv::board::kB3_10G2P).pci("0000:04:00").ports(2).nvm("blank:512K");
  h.function("0000:04:00.0").adapter("BX2").nic("vmnic2").driver("vrn2x", "7.15.2").mac("027A11040002");
  return h;
}

bool isOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

std::string readHost(const char *path) {
  int fd = zvos_open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<" + std::to_string(errno) + ">";
  char buf[64];
  ssize_t n = read(fd, buf, sizeof buf);
  zvos_close(fd);
  return std::string(buf, n > 0 ? (size_t)n : 0);
}

void put(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// More stand-ins open than are kept, closed and opened again: each number is open, close-on-exec
// and held by one of them only; a closed one refuses every use as a closed number does.
TEST(ZvosStandIns, NumbersStayUniqueAndClosedOnesAreRefused) {
  zvsim::Session s(legacyHost());
  for (int round = 0; round < 3; ++round) {
    std::vector<int> open;
    for (int i = 0; i < 40; ++i) {
      int fd = zvos_open(kDev, O_RDWR);
      ASSERT_GE(fd, 0) << strerror(errno);
      for (int o : open) ASSERT_NE(fd, o);
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
      struct stat st;
      ASSERT_EQ(zvos_fstat(fd, &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      open.push_back(fd);
    }
    {
      // The last one asked just before the closes: once closed it is refused all the same.
      struct stat st {};
      errno = 0;
      zvos_ioctl(open.back(), FIONREAD, &st);
      EXPECT_NE(errno, EBADF);
    }
    for (int fd : open) EXPECT_EQ(zvos_close(fd), 0);
    for (int fd : open) {
      struct stat st;
      errno = 0;
      EXPECT_EQ(zvos_fstat(fd, &st), -1);
      EXPECT_EQ(errno, EBADF);
      errno = 0;
      EXPECT_EQ(zvos_ioctl(fd, FIONREAD, &st), -1);
      EXPECT_EQ(errno, EBADF);
      errno = 0;
      EXPECT_EQ(zvos_fsync(fd), -1);
      EXPECT_EQ(errno, EBADF);
      errno = 0;
      EXPECT_EQ(zvos_close(fd), -1);
      EXPECT_EQ(errno, EBADF);
    }
  }
  // A kept stand-in does not outlive an exec.
  int fd = zvos_open(kDev, O_RDWR);
  ASSERT_GE(fd, 0);
  zvos_close(fd);
  const std::string probe = "test -e /proc/self/fd/" + std::to_string(fd);
  EXPECT_NE(system(probe.c_str()), 0);
}

// A stand-in closed with the system's own close, open or kept: the number the system gives
// next is a real file's, answered as one, and the next stand-in takes another number.
TEST(ZvosStandIns, OneClosedBehindTheSeamsBackIsForgotten) {
  zvsim::Session s(legacyHost());
  for (bool keptFirst : {false, true}) {
    int dev = zvos_open(kDev, O_RDWR);
    ASSERT_GE(dev, 0);
    if (keptFirst) {
      ASSERT_EQ(zvos_close(dev), 0);
    }
    ASSERT_EQ(close(dev), 0);
    std::vector<int> below;  // lower free numbers, taken until the system gives `dev`
    int file;
    while ((file = zvos_open("/tmp/behind", O_CREAT | O_RDWR | O_CLOEXEC, 0600)) >= 0 && file != dev)
      below.push_back(file);
    ASSERT_EQ(file, dev);
    for (int b : below) zvos_close(b);
    struct stat st;
    ASSERT_EQ(zvos_fstat(file, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << keptFirst;
    int n = 0;
    EXPECT_EQ(zvos_ioctl(file, FIONREAD, &n), 0) << "the file's own answer";
    int next = zvos_open(kDev, O_RDWR);
    ASSERT_GE(next, 0);
    EXPECT_NE(next, file);
    EXPECT_EQ(zvos_close(next), 0);
    EXPECT_EQ(zvos_close(file), 0);
    EXPECT_FALSE(isOpen(file));
  }
}

// Threads opening and closing at once never hold one number together.
TEST(ZvosStandIns, ThreadsNeverShareANumber) {
  zvsim::Session s(legacyHost());
  std::vector<std::atomic<int>> holder(4096);
  std::atomic<int> clashes{0}, failures{0};
  std::vector<std::thread> ts;
  for (int t = 1; t <= 4; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        int fd = zvos_open(kDev, O_RDWR);
        if (fd < 0 || fd >= 4096) {
          ++failures;
          continue;
        }
        int none = 0;
        if (!holder[fd].compare_exchange_strong(none, t)) ++clashes;
        std::this_thread::yield();
        holder[fd].store(0);
        if (zvos_close(fd) != 0) ++failures;
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(failures.load(), 0);
}

// Every mapped path answers from the root's descriptor what it answers on its whole real path:
// plain, "..", symlinks inside, out of the root and absolute, missing, through a file, long.
TEST(ZvosRoot, CallsAnswerAsOnTheWholePath) {
  zvsim::Session s(legacyHost());
  const std::string root = s.dir() + "/root";
  const std::string outside = s.dir() + ".outside";
  put(root + "/tmp/rr/plain", "p");
  put(root + "/tmp/rr/dir/f", "f");
  put(s.dir() + "/beside", "b");
  put(outside, "o");
  symlink("dir", (root + "/tmp/rr/in").c_str());
  symlink("../../../beside", (root + "/tmp/rr/out").c_str());
  symlink(outside.c_str(), (root + "/tmp/rr/abs").c_str());
  symlink("nowhere", (root + "/tmp/rr/dangling").c_str());
  const std::string name(100, 'n');
  std::string deep = "/tmp/rr";
  while (root.size() + deep.size() + 101 <= PATH_MAX - 60) deep += "/" + name;
  std::filesystem::create_directories(root + deep);
  put(root + deep + "/f", "deep");
  // A file whose whole path is longer than the system takes, its path from the root not.
  const std::string last(PATH_MAX + 10 - (root.size() + deep.size() + 1), 'l');
  const std::string tooLong = deep + "/" + last;
  int at = open((root + deep).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  int made = openat(at, last.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(made, 0);
  close(made);
  close(at);

  const std::vector<std::string> paths = {
      "/tmp/rr/plain", "/tmp/rr/../rr/plain", "/tmp//rr/./dir/f", "/tmp/rr/in/f", "/tmp/rr/in",
      "/tmp/rr/out", "/tmp/rr/abs", "/tmp/rr/dangling", "/tmp/rr/missing", "/tmp/rr/plain/x",
      "/tmp/rr/dir", deep + "/f", tooLong, root + "/tmp/rr/plain", root + "/tmp/rr/../rr/in/f",
      root + "/../beside", root, root + "/", "/tmp/rr/in/../plain",
  };
  for (const std::string &p : paths) {
    char whole[8192];
    ASSERT_EQ(zvos_path(p.c_str(), whole, sizeof whole), 0) << p;
    struct Got {
      int rc, err;
      ino_t ino;
      mode_t type;
    };
    auto got = [](int rc, const struct stat &st) {
      return Got{rc < 0 ? -1 : 0, rc < 0 ? errno : 0, rc < 0 ? 0 : st.st_ino, rc < 0 ? 0 : (st.st_mode & S_IFMT)};
    };
    auto same = [&](const char *what, Got a, Got b) {
      EXPECT_EQ(a.rc, b.rc) << what << " " << p.size() << " " << p.substr(0, 80);
      EXPECT_EQ(a.err, b.err) << what << " " << p.substr(0, 80);
      EXPECT_EQ(a.ino, b.ino) << what << " " << p.substr(0, 80);
      EXPECT_EQ(a.type, b.type) << what << " " << p.substr(0, 80);
    };
    struct stat a {}, b {};
    errno = 0;
    Got sa = got(zvos_stat(p.c_str(), &a), a);
    errno = 0;
    same("stat", sa, got(stat(whole, &b), b));
    errno = 0;
    Got la = got(zvos_lstat(p.c_str(), &a), a);
    errno = 0;
    same("lstat", la, got(lstat(whole, &b), b));
    errno = 0;
    int ra = zvos_access(p.c_str(), R_OK) == 0 ? 0 : errno;
    errno = 0;
    EXPECT_EQ(ra, access(whole, R_OK) == 0 ? 0 : errno) << "access " << p.substr(0, 80);
    errno = 0;
    int fa = zvos_open(p.c_str(), O_RDONLY | O_CLOEXEC);
    Got oa = fa < 0 ? Got{-1, errno, 0, 0} : got(fstat(fa, &a), a);
    errno = 0;
    int fb = open(whole, O_RDONLY | O_CLOEXEC);
    Got ob = fb < 0 ? Got{-1, errno, 0, 0} : got(fstat(fb, &b), b);
    same("open", oa, ob);
    if (fa >= 0) zvos_close(fa);
    if (fb >= 0) close(fb);
    struct dirent **la_ = nullptr, **lb = nullptr;
    errno = 0;
    int na = zvos_scandir(p.c_str(), &la_, nullptr, alphasort);
    int ea = errno;
    errno = 0;
    int nb = scandir(whole, &lb, nullptr, alphasort);
    EXPECT_EQ(na, nb) << "scandir " << p.substr(0, 80);
    if (na < 0 && nb < 0) {
      EXPECT_EQ(ea, errno) << "scandir " << p.substr(0, 80);
    }
    for (int i = 0; i < na; ++i) free(la_[i]);
    for (int i = 0; i < nb; ++i) free(lb[i]);
    if (na >= 0) free(la_);
    if (nb >= 0) free(lb);
    errno = 0;
    DIR *da = zvos_opendir(p.c_str());
    const int eda = errno;
    errno = 0;
    DIR *db = opendir(whole);
    EXPECT_EQ(da != nullptr, db != nullptr) << "opendir " << p.substr(0, 80);
    if (!da && !db) {
      EXPECT_EQ(eda, errno) << "opendir " << p.substr(0, 80);
    }
    if (da && db) {
      size_t ca = 0, cb = 0;
      while (readdir(da)) ++ca;
      while (readdir(db)) ++cb;
      EXPECT_EQ(ca, cb) << "opendir " << p.substr(0, 80);
    }
    if (da) closedir(da);
    if (db) closedir(db);
  }
  EXPECT_EQ(readHost("/tmp/rr/abs"), "o") << "an absolute link resolves from the real /";
  EXPECT_EQ(readHost("/tmp/rr/out"), "b");
  struct stat st;
  errno = 0;
  EXPECT_EQ(zvos_stat(tooLong.c_str(), &st), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  std::filesystem::remove(outside);
}

// The folder of the host in use is generated again in place, or replaced by another moved in
// its place (as the built-in host is remade), or another folder is named: the next call finds
// the root and the identity of the folder named now.
TEST(ZvosRoot, FollowsTheFolderNamedNow) {
  zvsim::Session s(legacyHost());
  const std::string dir = s.dir();
  put(dir + "/root/tmp/which", "first");
  EXPECT_EQ(readHost("/tmp/which"), "first");

  zvsim::generate(legacyHost(), dir);
  put(dir + "/root/tmp/which", "again");
  EXPECT_EQ(readHost("/tmp/which"), "again");

  zvsim::generate(legacyHost(), dir + ".new");
  put(dir + ".new/root/tmp/which", "moved in");
  ASSERT_EQ(rename(dir.c_str(), (dir + ".old").c_str()), 0);
  ASSERT_EQ(rename((dir + ".new").c_str(), dir.c_str()), 0);
  zvsim::destroyHost(dir + ".old");
  EXPECT_EQ(readHost("/tmp/which"), "moved in");
  struct stat a, b;
  ASSERT_EQ(zvos_stat("/tmp/which", &a), 0);
  ASSERT_EQ(stat((dir + "/root/tmp/which").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);

  zvsim::HostSpec named = legacyHost();
  named.host().nodename("sim-esx-other");
  zvsim::Session other(named);
  put(other.dir() + "/root/tmp/which", "other");
  auto nodename = [] {
    struct utsname u;
    return zvos_uname(&u) == 0 ? std::string(u.nodename) : "";
  };
  for (int i = 0; i < 2; ++i) {
    setenv("ZV_SIMHOST", other.dir().c_str(), 1);
    EXPECT_EQ(readHost("/tmp/which"), "other");
    EXPECT_EQ(nodename(), "sim-esx-other");
    setenv("ZV_SIMHOST", dir.c_str(), 1);
    EXPECT_EQ(readHost("/tmp/which"), "moved in");
    EXPECT_EQ(nodename(), "localhost");
  }
  setenv("ZV_SIMHOST", other.dir().c_str(), 1);
}

}  // namespace

/*
 * Checks how the seam maps host paths under a per-test root, and that the calls built on that
 * mapping act on the mapped place. The early tests feed zvos_path strings and compare the text it
 * returns, so most of those paths need not exist. The later ones create real files through
 * rootPath, then run zvos_scandir or zvos_glob beside the C library's own call on the mapped path
 * and require equal answers. The C library is thus the reference, and no expected listing is
 * written out by hand.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_root.h"
#include "zvos.h"

namespace {

struct PathCase {
  const char *host;
  const char *expectSuffix;  // under the root, or nullptr for unchanged
};

// The cases expect the decision to be made on the normalized path and on whole components:
// "/tmp/../home/x" means /home/x and stays outside, while "/tmpfoo/x" merely shares letters with
// /tmp. "..." is an ordinary name, not a step upwards.
TEST(ZvosPath, MapsFixedHostPathsUnderTheRoot) {
  const PathCase cases[] = {
      {"/tmp/APILog.txt", "/tmp/APILog.txt"},
      {"/var/tmp/zvmapiesx.log", "/var/tmp/zvmapiesx.log"},
      {"/etc/vmware-release", "/etc/vmware-release"},
      {"/proc/bus/pci/devices", "/proc/bus/pci/devices"},
      {"/sys/class/net", "/sys/class/net"},
      {"/dev/char/vmkdriver/kpq", "/dev/char/vmkdriver/kpq"},
      {"/vmfs/devices/char/vmkdriver/vmnic0", "/vmfs/devices/char/vmkdriver/vmnic0"},
      {"/usr/share/hwdata/pci.ids", "/usr/share/hwdata/pci.ids"},
      {"/tmp//a/./b/../c", "/tmp/a/c"},
      {"/tmp/a/", "/tmp/a"},
      {"/tmp/a/..", "/tmp"},
      {"/tmp/.a/...", "/tmp/.a/..."},
      {"/tmp", "/tmp"},
      {"/dev/null", nullptr},
      {"/proc/self/maps", nullptr},
      {"/tmpfoo/x", nullptr},
      {"/tmp/../home/x", nullptr},
      {"/..", nullptr},
      {"/home/user/img.bin", nullptr},
      {"relative/file", nullptr},
  };
  for (const auto &c : cases) {
    char out[4096];
    ASSERT_EQ(zvos_path(c.host, out, sizeof out), 0) << c.host;
    // An unmapped path must come back exactly as given, so "/tmp/../home/x" keeps its ".." and a
    // relative path stays relative.
    if (c.expectSuffix)
      EXPECT_EQ(std::string(out), zvtest::rootPath(c.expectSuffix)) << c.host;
    else
      EXPECT_EQ(std::string(out), c.host);
  }
}

TEST(ZvosPath, LongPathsMapAsShortOnes) {
  // Longer than a file name may be on common Linux file systems (255 bytes), which is fine because
  // only text is mapped. It still fits the 4096-byte buffers along with the root.
  const std::string longName(1500, 'n');
  const struct {
    std::string host, expectSuffix;
  } cases[] = {
      {"/tmp/" + longName, "/tmp/" + longName},
      {"/tmp/" + longName + "/../b", "/tmp/b"},
      {"/var/./" + longName + "//x/", "/var/" + longName + "/x"},
  };
  for (const auto &c : cases) {
    char out[4096];
    // Failures print the length, since the path itself would flood the log.
    ASSERT_EQ(zvos_path(c.host.c_str(), out, sizeof out), 0) << c.host.size();
    EXPECT_EQ(std::string(out), zvtest::rootPath(c.expectSuffix)) << c.host.size();
  }
  char out[4096];
  const std::string outside = "/home/" + longName;
  ASSERT_EQ(zvos_path(outside.c_str(), out, sizeof out), 0);
  EXPECT_EQ(std::string(out), outside);
}

TEST(ZvosPath, DotDotCannotClimbOutOfTheRoot) {
  char out[4096];
  // The first ".." cancels tmp, the other two stay at "/", and "tmp/x" is then resolved from
  // there, giving /tmp/x.
  ASSERT_EQ(zvos_path("/tmp/../../../tmp/x", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), zvtest::rootPath("/tmp/x"));
}

TEST(ZvosPath, ShortBufferIsRefused) {
  // The host path alone needs 16 bytes with its terminator, so 8 are too few whatever the root's
  // length.
  char out[8];
  EXPECT_EQ(zvos_path("/tmp/APILog.txt", out, sizeof out), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(ZvosPath, OpenWritesInsideTheRoot) {
  // O_EXCL makes the open fail if the file already exists, so the "x" read back below must come
  // from this write.
  int fd = zvos_open("/tmp/seam-probe", O_CREAT | O_WRONLY | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x", 1), 1);
  zvos_close(fd);
  EXPECT_EQ(zvtest::readFile(zvtest::rootPath("/tmp/seam-probe")), "x");
}

// The seam's listing gives what the C library's gives for the same folder: names, types and
// order (in directory order, filtered, sorted), a folder larger than one read, and errors.
TEST(ZvosPath, ScandirListsAsTheCLibraryDoes) {
  const std::string dir = zvtest::rootPath("/tmp/listing");
  // A run that stopped at a failed ASSERT leaves its folder behind, and mkdir would then fail with
  // EEXIST.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The names alone take over 36,000 bytes. The first letter repeats every 26 files, so sorted
  // order differs from creation order, and the number keeps the names distinct.
  for (int i = 0; i < 600; ++i) std::ofstream(dir + "/" + std::string(60, char('a' + i % 26)) + std::to_string(i));
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0700), 0);
  ASSERT_EQ(symlink("nowhere", (dir + "/link").c_str()), 0);
  // Consumes the list: each entry and then the array is freed, so a list can be passed only once.
  auto taken = [](int n, struct dirent **list) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
      v.push_back(std::string(list[i]->d_name) + ":" + std::to_string(list[i]->d_type));
      free(list[i]);
    }
    free(list);
    return v;
  };
  int (*noDots)(const struct dirent *) = [](const struct dirent *d) { return d->d_name[0] != '.' ? 1 : 0; };
  const struct {
    const char *host;
    int (*filter)(const struct dirent *);
    int (*compar)(const struct dirent **, const struct dirent **);
  } cases[] = {
      {"/tmp/listing", nullptr, alphasort}, {"/tmp/listing", noDots, alphasort},
      {"/tmp/listing", nullptr, nullptr},   {"/tmp/listing/empty", noDots, alphasort},
  };
  // Unfiltered, the folder gives 605 entries: 600 files, sub, empty, link, "." and "..". noDots
  // leaves 603, and 0 for the empty folder. With no comparator the raw directory order must agree,
  // so nothing may change the folder between the two calls.
  for (const auto &c : cases) {
    struct dirent **a = nullptr, **b = nullptr;
    int na = zvos_scandir(c.host, &a, c.filter, c.compar);
    int nb = scandir(zvtest::rootPath(c.host).c_str(), &b, c.filter, c.compar);
    ASSERT_GE(na, 0) << c.host;
    ASSERT_EQ(na, nb) << c.host;
    EXPECT_EQ(taken(na, a), taken(nb, b)) << c.host;
  }
  const struct {
    const char *host;
    int err;
  } refused[] = {{"/tmp/listing/none", ENOENT}, {"/tmp/listing/link", ENOENT}};
  // errno is cleared each time so that a value left by the previous case cannot pass. The link
  // gives ENOENT because its target does not exist.
  for (const auto &r : refused) {
    struct dirent **l = nullptr;
    errno = 0;
    EXPECT_EQ(zvos_scandir(r.host, &l, nullptr, alphasort), -1) << r.host;
    EXPECT_EQ(errno, r.err) << r.host;
  }
  std::ofstream(dir + "/plain") << "x";
  struct dirent **l = nullptr;
  EXPECT_EQ(zvos_scandir("/tmp/listing/plain", &l, nullptr, alphasort), -1);
  EXPECT_EQ(errno, ENOTDIR);
  std::filesystem::remove_all(dir);
}

// The seam's glob gives what the C library's glob gives on the real path, with the root
// taken off: literal names there or not (a link, a name below a file, a path to normalize),
// wildcards, folders marked, no match kept, appended results, and the fields it leaves.
TEST(ZvosPath, GlobMatchesAsTheCLibraryDoes) {
  const std::string dir = zvtest::rootPath("/var/lib/globbing");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/sub/deeper");
  for (const char *n : {"client6.leases", "client6_leases.1", "client6-leases", ".hidden", "sub/a.info"})
    std::ofstream(dir + "/" + n) << "x";
  ASSERT_EQ(symlink("client6.leases", (dir + "/link.leases").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling.leases").c_str()), 0);
  // Flattens a result into strings: return code, count and offset first, then the paths. With
  // unmap set, the root is cut off so that the C library's paths compare with host paths.
  auto paths = [](int rc, const glob_t &g, bool unmap) {
    std::vector<std::string> v{std::to_string(rc), std::to_string(g.gl_pathc), std::to_string(g.gl_offs)};
    const std::string root = zvtest::rootPath("");
    for (size_t i = 0; i < g.gl_offs + g.gl_pathc; ++i) {
      std::string p = g.gl_pathv && g.gl_pathv[i] ? g.gl_pathv[i] : "(null)";
      if (unmap && p.compare(0, root.size(), root) == 0) p = p.substr(root.size());
      v.push_back(p);
    }
    // Without GLOB_NOSORT both sides are put in byte order, so only their contents are compared.
    // The +3 keeps the three leading numbers in place.
    if (!(g.gl_flags & GLOB_NOSORT)) std::sort(v.begin() + 3, v.end());
    return v;
  };
  const struct {
    const char *pattern;
    int flags;
  } cases[] = {
      {"/var/lib/globbing/client6.leases", GLOB_NOSORT},
      {"/var/lib/globbing/none.leases", GLOB_NOSORT},
      {"/var/lib/globbing/dangling.leases", GLOB_NOSORT},
      {"/var/lib/globbing/link.leases", 0},
      {"/var/lib/globbing/sub", GLOB_NOSORT},
      {"/var/lib/globbing/client6.leases/x", GLOB_NOSORT},
      {"/var/lib/globbing//./sub/../client6_leases.1", GLOB_NOSORT},
      {"/var/lib/globbing/none.leases", GLOB_MARK},
      {"/var/lib/globbing/client6[._]leases*", GLOB_NOSORT},
      {"/var/lib/globbing/*", 0},
      {"/var/lib/globbing/*", GLOB_MARK},
      {"/var/lib/globbing/*/*", GLOB_MARK},
      {"/var/lib/globbing//./sub/../*.leases", 0},
      {"/var/lib/glob*/sub", GLOB_MARK},
      {"/var/lib/globbing/none*", GLOB_NOCHECK},
      {"/var/lib/globbing/none/*", GLOB_ERR},
      {"/var/lib/globbing/client6.leases/*", GLOB_ERR},
      {"/var/lib/globbing/\\*", GLOB_NOESCAPE | GLOB_NOCHECK},
  };
  for (const auto &c : cases) {
    glob_t a, b;
    // Zeroed because the fields are read and globfree runs even when nothing matched.
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    int ra = zvos_glob(c.pattern, c.flags, nullptr, &a);
    char real[4096];
    ASSERT_EQ(zvos_path(c.pattern, real, sizeof real), 0);
    int rb = glob(real, c.flags, nullptr, &b);
    EXPECT_EQ(paths(ra, a, false), paths(rb, b, true)) << c.pattern;
    // gl_flags is an output too: glibc sets GLOB_MAGCHAR in it when the pattern held wildcards.
    EXPECT_EQ(a.gl_flags, b.gl_flags) << c.pattern;
    globfree(&a);
    globfree(&b);
  }
  // Appended to the results of a glob before.
  glob_t a, b;
  memset(&a, 0, sizeof a);
  memset(&b, 0, sizeof b);
  ASSERT_EQ(zvos_glob("/var/lib/globbing/client6*", 0, nullptr, &a), 0);
  // GLOB_APPEND extends the earlier result, so a must not be freed in between. Three client6 names
  // plus a.info and deeper make five.
  ASSERT_EQ(zvos_glob("/var/lib/globbing/sub/*", GLOB_APPEND, nullptr, &a), 0);
  char real[4096];
  ASSERT_EQ(zvos_path("/var/lib/globbing/client6*", real, sizeof real), 0);
  ASSERT_EQ(glob(real, 0, nullptr, &b), 0);
  ASSERT_EQ(zvos_path("/var/lib/globbing/sub/*", real, sizeof real), 0);
  ASSERT_EQ(glob(real, GLOB_APPEND, nullptr, &b), 0);
  EXPECT_EQ(paths(0, a, false), paths(0, b, true));
  globfree(&a);
  globfree(&b);
  std::filesystem::remove_all(dir);
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_root.h"
#include "zvos.h"

namespace {

struct PathCase {
  const char *host;
  const char *expectSuffix;  // under the root, or nullptr for unchanged
};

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
      {"/tmp", "/tmp"},
      {"/dev/null", nullptr},
      {"/proc/self/maps", nullptr},
      {"/tmpfoo/x", nullptr},
      {"/home/user/img.bin", nullptr},
      {"relative/file", nullptr},
  };
  for (const auto &c : cases) {
    char out[4096];
    ASSERT_EQ(zvos_path(c.host, out, sizeof out), 0) << c.host;
    if (c.expectSuffix)
      EXPECT_EQ(std::string(out), zvtest::rootPath(c.expectSuffix)) << c.host;
    else
      EXPECT_EQ(std::string(out), c.host);
  }
}

TEST(ZvosPath, DotDotCannotClimbOutOfTheRoot) {
  char out[4096];
  ASSERT_EQ(zvos_path("/tmp/../../../tmp/x", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), zvtest::rootPath("/tmp/x"));
}

TEST(ZvosPath, ShortBufferIsRefused) {
  char out[8];
  EXPECT_EQ(zvos_path("/tmp/APILog.txt", out, sizeof out), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(ZvosPath, OpenWritesInsideTheRoot) {
  int fd = zvos_open("/tmp/seam-probe", O_CREAT | O_WRONLY | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x", 1), 1);
  zvos_close(fd);
  EXPECT_EQ(zvtest::readFile(zvtest::rootPath("/tmp/seam-probe")), "x");
}

}  // namespace
